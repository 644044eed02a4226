#pragma once
// What the device tests share: the recording device, a log capture, and matrix helpers.
#include <gtest/gtest.h>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"
#include "Tests/Fixtures/RecordingGfxDevice.h"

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
