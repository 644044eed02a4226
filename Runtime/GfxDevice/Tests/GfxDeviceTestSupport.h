#pragma once
// What the device tests share: the recording device, a log capture, and matrix helpers.
#include <gtest/gtest.h>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>
#include "Runtime/Logging/LogAssert.h"
#include "Tests/Fixtures/RecordingGfxDevice.h"

struct GfxLogCapture
{
    static inline std::vector<std::string> lines;
    static void Writer(LogType, const char* format, va_list args)
    {
        char text[2048];
        std::vsnprintf(text, sizeof(text), format, args);
        lines.push_back(text);
    }
    GfxLogCapture()
    {
        lines.clear();
        AddLogWriter(&Writer);
    }
    ~GfxLogCapture() { RemoveLogWriter(&Writer); }
    // How many captured lines hold the text.
    int Count(const std::string& text) const
    {
        int n = 0;
        for (const std::string& l : lines)
            n += l.find(text) != std::string::npos ? 1 : 0;
        return n;
    }
};

inline Matrix4x4f Translation(float x, float y, float z)
{
    Matrix4x4f m = Matrix4x4f::identity;
    m[12] = x;
    m[13] = y;
    m[14] = z;
    return m;
}

// Column-major elements 1, 2, ..., 16.
inline Matrix4x4f Counting()
{
    Matrix4x4f m;
    for (int i = 0; i < 16; ++i)
        m[i] = float(i + 1);
    return m;
}

inline void ExpectMatrix(const Matrix4x4f& actual, const std::vector<float>& expected)
{
    for (int i = 0; i < 16; ++i)
        EXPECT_FLOAT_EQ(actual[i], expected[size_t(i)]) << "element " << i;
}

inline std::vector<float> Elements(const Matrix4x4f& m) { return std::vector<float>(m.GetPtr(), m.GetPtr() + 16); }
