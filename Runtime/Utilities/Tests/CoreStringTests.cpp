#include <gtest/gtest.h>
#include <string>
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/Tests/ContainerTestSupport.h"

namespace
{
const char* const k15 = "abcdefghijklmno";
const char* const k16 = "abcdefghijklmnop";

TEST(CoreString, StorageModesFollowLength)
{
    ContainerMemoryRecorder memory;
    {
        core::string inlineText(k15, kMemUtility);
        EXPECT_TRUE(inlineText.is_inline());
        EXPECT_EQ(inlineText.capacity(), 15u);
        EXPECT_TRUE(memory.allocations.empty());

        core::string heapText(k16, kMemUtility);
        EXPECT_FALSE(heapText.is_inline());
        EXPECT_TRUE(heapText.owns_data());
        ASSERT_EQ(memory.allocations.size(), 1u);
        EXPECT_EQ(memory.allocations[0].size, 17u);
        EXPECT_EQ(memory.allocations[0].alignment, 16u);
        EXPECT_EQ(memory.allocations[0].label, kMemUtility);
        EXPECT_STREQ(heapText.c_str(), k16);

        core::string defaultLabel(k16);
        EXPECT_EQ(memory.allocations.back().label, kMemString);
    }
    EXPECT_TRUE(memory.live.empty());
}

TEST(CoreString, AssignFromOwnCharactersMovesThemAndCutsTheSize)
{
    for (const char* text : {"abcdefgh", "abcdefghijklmnopqrstuvwxyz"})
    {
        core::string s(text);
        size_t size = s.size();
        s.assign(s.data() + 3, 1000);
        EXPECT_EQ(s.size(), size - 3);
        EXPECT_EQ(std::string(s.c_str()), std::string(text + 3));
    }
    core::string t("abcdefgh");
    t.assign(t.data() + 2, 3);
    EXPECT_EQ(t, "cde");
    EXPECT_EQ(t.c_str()[3], '\0');
}

TEST(CoreString, ExternalReferenceCopiesStayExternalUntilWritten)
{
    ContainerMemoryRecorder memory;
    char buffer[] = "external characters here";
    {
        core::string original(kMemUtility);
        original.AssignExternal(buffer, 8);
        EXPECT_TRUE(original.is_external());
        EXPECT_EQ(original.capacity(), 8u);

        core::string copy(original);
        EXPECT_TRUE(copy.is_external());
        EXPECT_EQ(static_cast<const core::string&>(copy).data(), buffer);

        core::string assigned;
        assigned = original;
        EXPECT_TRUE(assigned.is_external());
        EXPECT_TRUE(memory.allocations.empty());

        copy.begin()[0] = 'E';
        EXPECT_FALSE(copy.is_external());
        EXPECT_EQ(copy, "External");
        EXPECT_TRUE(original.is_external());
        EXPECT_EQ(buffer[0], 'e');
    }
    // Only the written copy was owned: inline, so nothing to free either.
    EXPECT_TRUE(memory.frees.empty());
}

TEST(CoreString, ExternalReferenceIsNeverWrittenOrFreed)
{
    ContainerMemoryRecorder memory;
    char buffer[] = "0123456789abcdefghijXYZ";
    {
        core::string s;
        s.AssignExternal(buffer, 20);
        // The referenced text is not terminated after 20 characters.
        EXPECT_STREQ(s.c_str(), "0123456789abcdefghij");
        EXPECT_FALSE(s.is_external());
    }
    {
        core::string s;
        s.AssignExternal(buffer, 20);
        s.erase(0, 5);
        s.append("!");
        s.resize(3);
        EXPECT_EQ(s, "567");
    }
    {
        core::string s;
        s.AssignExternal(buffer, 20);
        s.Destroy();
        s.AssignExternal(buffer, 0); // leave nothing for the destructor
    }
    EXPECT_STREQ(buffer, "0123456789abcdefghijXYZ");
    EXPECT_TRUE(memory.live.empty());
}

TEST(CoreString, GrowthDoublesOnAppendAndIsExactOtherwise)
{
    const std::string twenty(20, 'x');
    core::string s;
    s.assign(twenty.data(), twenty.size());
    EXPECT_EQ(s.capacity(), 20u);
    s.append("y", 1);
    EXPECT_EQ(s.capacity(), 40u);
    EXPECT_EQ(s.size(), 21u);

    core::string r;
    r.assign(twenty.data(), twenty.size());
    r.resize(25);
    EXPECT_EQ(r.capacity(), 25u);
    EXPECT_EQ(r.c_str()[25], '\0');

    // Assignment allocates exactly, also when shrinking does not free.
    core::string a;
    a.assign(std::string(30, 'a').c_str());
    EXPECT_EQ(a.capacity(), 30u);
    a.assign("short");
    EXPECT_EQ(a.capacity(), 30u);
}

TEST(CoreString, ReallocateMovesBetweenHeapAndInline)
{
    ContainerMemoryRecorder memory;
    core::string s(k16, kMemUtility);
    s.resize(4);
    s.reallocate(15);
    EXPECT_TRUE(s.is_inline());
    EXPECT_EQ(s, "abcd");
    EXPECT_EQ(memory.frees.size(), 1u);
    s.reserve(100);
    EXPECT_EQ(s.capacity(), 100u);
    EXPECT_EQ(memory.allocations.back().size, 101u);
    s.deallocate();
    EXPECT_TRUE(s.is_inline());
    EXPECT_TRUE(s.empty());
    EXPECT_TRUE(memory.live.empty());
}

TEST(CoreString, EditingWithTextFromItself)
{
    core::string s("0123456789");
    s.append(s); // inline to heap while reading itself
    EXPECT_EQ(s, "01234567890123456789");

    s.replace(0, 2, s.data() + 10, 5);
    EXPECT_EQ(s, "0123423456789"
                 "0123456789");

    core::string big(std::string(3000, 'q').c_str());
    big.replace(0, 1, big.data(), big.size()); // larger than the stack copy
    EXPECT_EQ(big.size(), 5999u);

    core::string e("hello world");
    e.erase(5, 100);
    EXPECT_EQ(e, "hello");
    e.erase(99, 1);
    EXPECT_EQ(e, "hello");
    e.insert(0, "oh ");
    EXPECT_EQ(e, "oh hello");
    e.replace(3, 5, "hi");
    EXPECT_EQ(e, "oh hi");
}

TEST(CoreString, ReplaceWithLongSelfTextUsesTemporaryBlock)
{
    ContainerMemoryRecorder memory;
    core::string big(std::string(2500, 'q').c_str());
    big.replace(10, 0, big.data(), 2000);
    bool sawTemp = false;
    for (const RecordedBlock& b : memory.allocations)
        sawTemp |= b.label == kMemTempAlloc && b.size == 2000;
    EXPECT_TRUE(sawTemp);
    EXPECT_EQ(big.size(), 4500u);
}

TEST(CoreString, Searches)
{
    core::string s("a/b/c.png");
    EXPECT_EQ(s.find("/"), 1u);
    EXPECT_EQ(s.find("/", 2), 3u);
    EXPECT_EQ(s.find("x"), core::string::npos);
    EXPECT_EQ(s.rfind("/"), 3u);
    EXPECT_EQ(s.rfind("/", 2), 1u);
    EXPECT_EQ(s.find('.'), 5u);

    EXPECT_EQ(core::string("a/b").find_last_of("/", 100), 1u);
    EXPECT_EQ(core::string("a/b").find_last_of("/", 0), core::string::npos);
    EXPECT_EQ(core::string("").find_last_of("/"), core::string::npos);
    EXPECT_EQ(core::string("a/b").find_last_of(""), core::string::npos);
    EXPECT_EQ(s.find_last_of("./"), 5u);
    EXPECT_EQ(s.substr(6), "png");
    EXPECT_EQ(s.substr(2, 1), "b");
    EXPECT_EQ(s.substr(100), "");
}

TEST(CoreString, CompareAndOrder)
{
    struct Case
    {
        const char* a;
        const char* b;
        int sign;
        int signIgnoringCase;
    };
    const Case cases[] = {
        {"abc", "abc", 0, 0},
        {"abc", "abd", -1, -1},
        {"ab", "abc", -1, -1},
        {"abc", "ab", 1, 1},
        {"ABC", "abc", -1, 0},
        {"Zeta", "alpha", -1, 1},
        {"\xff", "a", 1, 1},
        {"", "", 0, 0},
    };
    auto sign = [](int v) { return (v > 0) - (v < 0); };
    for (const Case& c : cases)
    {
        core::string a(c.a), b(c.b);
        EXPECT_EQ(sign(a.compare(c.b)), c.sign) << c.a << " / " << c.b;
        EXPECT_EQ(sign(a.compare(b)), c.sign) << c.a << " / " << c.b;
        EXPECT_EQ(sign(a.compare(c.b, core::kComparisonIgnoreCase)), c.signIgnoringCase) << c.a << " / " << c.b;
        EXPECT_EQ(sign(a.compare(b, core::kComparisonIgnoreCase)), c.signIgnoringCase) << c.a << " / " << c.b;
        EXPECT_EQ(a < b, c.sign < 0) << c.a << " / " << c.b;
        EXPECT_EQ(a == b, c.sign == 0) << c.a << " / " << c.b;
    }
    EXPECT_EQ(core::string("abc").compare("ab"), 'c');
    // Equal bytes but a shorter size are not equal.
    EXPECT_NE(core::string("ab\0", 3), core::string("ab"));
}

TEST(CoreString, EqualitySeesEveryByteAtEveryLength)
{
    for (size_t n = 0; n <= 40; ++n)
    {
        std::string text(n, 'k');
        core::string a(text.c_str(), n);
        EXPECT_TRUE(a == core::string(text.c_str(), n)) << n;
        for (size_t i = 0; i < n; ++i)
        {
            std::string other = text;
            other[i] = 'j';
            EXPECT_FALSE(a == core::string(other.c_str(), n)) << "length " << n << " byte " << i;
        }
    }
}

TEST(CoreString, ConcatenationTakesTheStringOperandsLabel)
{
    core::string left("left", kMemUtility);
    core::string right("right", kMemManager);
    EXPECT_EQ((left + "x").get_memory_label(), kMemUtility);
    EXPECT_EQ((left + right).get_memory_label(), kMemUtility);
    EXPECT_EQ(("x" + right).get_memory_label(), kMemManager);
    EXPECT_EQ("x" + right, "xright");
    EXPECT_EQ(left + right, "leftright");

    core::string mixed("MiXed 1!", kMemUtility);
    EXPECT_EQ(ToLower(mixed), "mixed 1!");
    EXPECT_EQ(mixed.ToUpper(), "MIXED 1!");
    EXPECT_EQ(ToLower(mixed).get_memory_label(), kMemUtility);
}

TEST(CoreString, IsPathUnder)
{
    struct Case
    {
        const char* path;
        const char* prefix;
        bool under;
    };
    const Case cases[] = {
        {"Assets/Tex.png", "Assets/", true},
        {"assets", "Assets/", true},
        {"ASSETS/", "Assets/", true},
        {"AssetsX/a", "Assets/", false},
        {"Asset", "Assets/", false},
        {"Other/Assets/a", "Assets/", false},
        {"anything", "", true},
        {"Assets/Sub/a", "assets/sub", true},
        {"Assets/SubX", "Assets/Sub", false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(IsPathUnder(core::string(c.path), core::string(c.prefix)), c.under) << c.path << " under " << c.prefix;
}

TEST(CoreString, MovesAndSwapsKeepBlocksWithTheirLabels)
{
    ContainerMemoryRecorder memory;
    {
        core::string a(k16, kMemUtility);
        core::string b("short", kMemManager);
        a.swap(b);
        EXPECT_EQ(a.get_memory_label(), kMemManager);
        EXPECT_EQ(b.get_memory_label(), kMemUtility);
        EXPECT_EQ(a, "short");
        EXPECT_EQ(b, k16);

        core::string moved(std::move(b));
        EXPECT_EQ(moved, k16);
        EXPECT_TRUE(b.empty());

        // A move between labels copies, so the block stays with its label.
        core::string other(kMemString);
        other = std::move(moved);
        EXPECT_EQ(other.get_memory_label(), kMemString);
        EXPECT_EQ(other, k16);

        core::string relabel(k16, kMemUtility);
        relabel.set_memory_label(kMemManager);
        EXPECT_EQ(memory.allocations.back().label, kMemManager);
    }
    EXPECT_TRUE(memory.live.empty());
}

TEST(CoreStringDeathTest, OutOfMemoryEndsTheProcess)
{
    SKIP_WHERE_ALLOCATOR_CANNOT_FAIL();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    core::string s;
    EXPECT_DEATH(s.reserve(size_t(1) << 60), "out of memory");
    EXPECT_DEATH(s.reserve(~size_t(0)), "out of memory");
}
}
