#include <gtest/gtest.h>
#include <string>
#include "Runtime/Interfaces/IScriptingObjectBridge.h"
#include "Runtime/Utilities/Tests/ContainerTestSupport.h"
#include "Runtime/Utilities/UTF16String.h"

namespace
{
// Stand-ins for the text and scripting subsystems.
bool FakeConvert(const char* text, size_t length, uint16_t* output, int* outLength)
{
    const unsigned char* p = reinterpret_cast<const unsigned char*>(text);
    int n = 0;
    for (size_t i = 0; i < length;)
    {
        uint32_t c = p[i];
        size_t extra = c >= 0xF0 ? 3 : c >= 0xE0 ? 2
                                   : c >= 0xC0   ? 1
                                                 : 0;
        if (i + extra >= length + (extra ? 0 : 1))
            return false;
        c &= extra == 0 ? 0x7F : (0x3F >> extra);
        for (size_t k = 1; k <= extra; ++k)
            c = (c << 6) | (p[i + k] & 0x3F);
        i += extra + 1;
        if (c >= 0x10000)
        {
            c -= 0x10000;
            output[n++] = uint16_t(0xD800 + (c >> 10));
            output[n++] = uint16_t(0xDC00 + (c & 0x3FF));
        }
        else
            output[n++] = uint16_t(c);
    }
    *outLength = n;
    return true;
}

struct FakeManagedString
{
    std::u16string chars;
};
// A bridge that only knows managed strings.
struct FakeStringBridge final : IScriptingObjectBridge
{
    const uint16_t* StringChars(ScriptingString* s) override { return reinterpret_cast<const uint16_t*>(reinterpret_cast<FakeManagedString*>(s)->chars.data()); }
    int StringLength(ScriptingString* s) override { return int(reinterpret_cast<FakeManagedString*>(s)->chars.size()); }
};
FakeStringBridge s_FakeBridge;

struct UTF16StringTest : ::testing::Test
{
    ScopedTestHook<UTF8ToUTF16Converter> converter{gUTF8ToUTF16ConverterHook, &FakeConvert};
    ScopedSlotInstall<IScriptingObjectBridge> bridge{gScriptingObjectBridge, &s_FakeBridge};
};

TEST_F(UTF16StringTest, ConvertsIntoTwoBytesPerInputByte)
{
    ContainerMemoryRecorder memory;
    {
        UTF16String s("\xE2\x82\xAC", kMemUtility); // one three-byte character
        EXPECT_EQ(s.length(), 1);
        EXPECT_EQ(s[0], 0x20AC);
        EXPECT_TRUE(s.owns());
        ASSERT_EQ(memory.allocations.size(), 1u);
        EXPECT_EQ(memory.allocations[0].size, 6u);
        EXPECT_EQ(memory.allocations[0].alignment, 16u);
        EXPECT_EQ(memory.allocations[0].label, kMemUtility);

        UTF16String pair("a\xF0\x9F\x98\x80");
        EXPECT_EQ(pair.length(), 3);
        EXPECT_EQ(pair[1], 0xD83D);

        UTF16String copy(pair);
        EXPECT_NE(copy.data(), pair.data());
        EXPECT_EQ(copy.length(), 3);
        EXPECT_EQ(copy[2], 0xDE00);

        UTF16String empty("");
        EXPECT_EQ(empty.data(), nullptr);
        EXPECT_FALSE(empty.owns());
    }
    EXPECT_TRUE(memory.live.empty());
}

TEST_F(UTF16StringTest, AssignmentFreesTheOldBuffer)
{
    ContainerMemoryRecorder memory;
    UTF16String s("hello", kMemUtility);
    s.Assign(UTF16String());
    EXPECT_EQ(s.data(), nullptr);
    EXPECT_FALSE(s.owns());
    EXPECT_EQ(s.length(), 0);
    EXPECT_TRUE(memory.live.empty());

    s.AssignFromUTF8("abc", 2);
    EXPECT_EQ(s.length(), 2);
    s.AssignFromUTF8("abc", 0);
    EXPECT_EQ(s.data(), nullptr);
    const UTF16String& self = s; // assigned to itself through another name
    s = self;
    EXPECT_TRUE(memory.live.empty());

    UTF16String other("xyz", kMemManager);
    s.Assign(other);
    EXPECT_EQ(s.label(), kMemUtility);
    EXPECT_EQ(memory.allocations.back().label, kMemUtility);
}

TEST_F(UTF16StringTest, BorrowedManagedCharactersAreNotFreed)
{
    ContainerMemoryRecorder memory;
    FakeManagedString managed{u"managed"};
    FakeManagedString emptyManaged{u""};
    {
        UTF16String s("owned first");
        s.BorrowScriptingString(reinterpret_cast<ScriptingStringPtr>(&managed));
        EXPECT_EQ(s.data(), reinterpret_cast<const uint16_t*>(managed.chars.data()));
        EXPECT_EQ(s.length(), 7);
        EXPECT_FALSE(s.owns());
        EXPECT_EQ(memory.frees.size(), 1u); // the owned copy, nothing else

        UTF16String e;
        e.BorrowScriptingString(reinterpret_cast<ScriptingStringPtr>(&emptyManaged));
        EXPECT_EQ(e.data(), nullptr);
        e.BorrowScriptingString(nullptr);
        EXPECT_EQ(e.length(), 0);
    }
    EXPECT_EQ(memory.frees.size(), 1u);
    EXPECT_EQ(managed.chars, u"managed");
}

TEST(UTF16String, WithoutTextServicesStaysEmpty)
{
    ScopedTestHook<UTF8ToUTF16Converter> noConverter(gUTF8ToUTF16ConverterHook, nullptr);
    ScopedSlotInstall<IScriptingObjectBridge> noBridge(gScriptingObjectBridge, nullptr);
    UTF16String s("text");
    EXPECT_EQ(s.length(), 0);
    EXPECT_FALSE(s.owns());
}
}
