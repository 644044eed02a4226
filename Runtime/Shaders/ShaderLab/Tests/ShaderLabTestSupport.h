#pragma once
// Fresh shader name registries (property names, keywords, tags) for each test, with the log
// captured, and the transfer helpers of the serialization tests.
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/Tests/LogCapture.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Runtime/Shaders/Base/FastPropertyName.h"
#include "Runtime/Shaders/Base/ShaderKeywords.h"
#include "Runtime/Shaders/Base/ShaderTags.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"
#include "Tests/Fixtures/HandLaidBytes.h"

// A raw LZ4 block of literals only: the token, the length past 15 in bytes of 255 and a
// remainder, then the bytes themselves.
inline std::vector<uint8_t> LiteralLz4Block(const std::vector<uint8_t>& bytes)
{
    std::vector<uint8_t> block;
    const size_t n = bytes.size();
    if (n < 15)
        block.push_back(uint8_t(n << 4));
    else
    {
        block.push_back(0xF0);
        size_t rest = n - 15;
        for (; rest >= 255; rest -= 255)
            block.push_back(255);
        block.push_back(uint8_t(rest));
    }
    block.insert(block.end(), bytes.begin(), bytes.end());
    return block;
}

// A decompressed blob: the entry count, (offset, length) per entry, then the entries.
inline std::vector<uint8_t> BlobOf(const std::vector<std::vector<uint8_t>>& entries)
{
    HandLaidBytes b;
    b.U32(uint32_t(entries.size()));
    uint32_t offset = 4 + 8 * uint32_t(entries.size());
    for (const auto& e : entries)
    {
        b.U32(offset).U32(uint32_t(e.size()));
        offset += uint32_t(e.size());
    }
    for (const auto& e : entries)
        b.data.insert(b.data.end(), e.begin(), e.end());
    return b.data;
}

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

    // The object model, then the start-up nodes (the services the shader system installs);
    // in the other order the object model would miss its classes.
    static void StartEngineParts()
    {
        StartObjectModel();
        ExecuteRuntimeInitializations();
    }
    static void StartObjectModel()
    {
        if (!ObjectRegistryExists())
        {
            InitializeObjectModel();
            AssignTypeIndices();
        }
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
