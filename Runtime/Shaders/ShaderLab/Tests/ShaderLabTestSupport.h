#pragma once
// Fresh shader name registries (property names, keywords, tags) for each test, with the log
// captured, and the transfer helpers of the serialization tests.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include "Runtime/Logging/Tests/LogCapture.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Shaders/Base/FastPropertyName.h"
#include "Runtime/Shaders/Base/ShaderKeywords.h"
#include "Runtime/Shaders/Base/ShaderTags.h"
#include "Tests/Fixtures/HandLaidBytes.h"

class ShaderNamesTest : public LogCaptureTest
{
protected:
    void SetUp() override
    {
        LogCaptureTest::SetUp();
        Restart();
    }
    void TearDown() override
    {
        Restart();
        LogCaptureTest::TearDown();
    }
    static void Restart()
    {
        ShaderTagRegistry::Cleanup();
        ShaderKeywordRegistry::Cleanup();
        CleanupFastPropertyNames();
        InitializeFastPropertyNames();
        ShaderKeywordRegistry::Initialize();
        ShaderTagRegistry::Initialize();
    }

    static FastPropertyName Property(const char* name) { return ResolveFastPropertyName(name); }

    template <class T>
    static void ExpectBytes(T& value, const HandLaidBytes& expected)
    {
        dynamic_array<uint8_t> bytes = WriteDirectBytes(value);
        ASSERT_EQ(bytes.size(), expected.data.size());
        EXPECT_EQ(std::memcmp(bytes.data(), expected.data.data(), bytes.size()), 0);
    }

    static int CountLogged(const std::string& text)
    {
        int count = 0;
        for (const CapturedWrite& write : writes)
            count += write.text.find(text) != std::string::npos;
        return count;
    }
};
