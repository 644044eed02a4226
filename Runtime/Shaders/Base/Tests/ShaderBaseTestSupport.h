#pragma once
// A running property-name registry for each test, with the log captured; a fresh registry
// hands out ids from 0 again, so tests may rely on the ids of the names they register.
#include <gtest/gtest.h>
#include <string>
#include "Runtime/Logging/Tests/LogCapture.h"
#include "Runtime/Shaders/Base/FastPropertyName.h"

class PropertyNameTest : public LogCaptureTest
{
protected:
    void SetUp() override
    {
        LogCaptureTest::SetUp();
        InitializeFastPropertyNames();
    }
    void TearDown() override
    {
        CleanupFastPropertyNames();
        LogCaptureTest::TearDown();
    }

    static FastPropertyName Id(const char* name) { return ResolveFastPropertyName(name); }

    // The log lines of a type that contain `text`.
    static int CountLogged(LogType type, const std::string& text)
    {
        int count = 0;
        for (const CapturedWrite& write : writes)
            count += write.type == type && write.text.find(text) != std::string::npos;
        return count;
    }
};
