#pragma once
// Collects every log text written while it lives, for tests that count a message.
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>
#include "Runtime/Logging/LogAssert.h"

class ScopedLogCapture
{
public:
    ScopedLogCapture()
    {
        s_Lines = &lines;
        AddLogWriter(&Writer);
    }
    ~ScopedLogCapture()
    {
        RemoveLogWriter(&Writer);
        s_Lines = nullptr;
    }
    int Count(const std::string& fragment) const
    {
        int count = 0;
        for (const std::string& line : lines)
            count += line.find(fragment) != std::string::npos;
        return count;
    }
    std::vector<std::string> lines;

private:
    static void Writer(LogType, const char* format, va_list args)
    {
        if (s_Lines == nullptr)
            return;
        char buffer[2048];
        std::vsnprintf(buffer, sizeof(buffer), format, args);
        s_Lines->push_back(buffer);
    }
    static inline std::vector<std::string>* s_Lines = nullptr;
};
