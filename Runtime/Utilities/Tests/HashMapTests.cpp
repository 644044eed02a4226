#include <gtest/gtest.h>
#include <string>
#include <unordered_map>
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/HashMap.h"
#include "Runtime/Utilities/Tests/ContainerTestSupport.h"

namespace
{
TEST(HashFunctions, KnownValues)
{
    EXPECT_EQ(core::HashInteger32(0), 0x6b4ed927u);
    EXPECT_EQ(core::HashInteger32(1), 0xb48681b6u);
    EXPECT_EQ(core::HashInteger32(42), 0xc343bb70u);
    EXPECT_EQ(core::HashInteger32(0xffffffffu), 0xfe64c182u);
    EXPECT_EQ(core::HashFNV1a32("", 0), 0x811c9dc5u);
    EXPECT_EQ(core::HashFNV1a32("a", 1), 0xe40c292cu);
    EXPECT_EQ(core::HashFNV1a32("foobar", 6), 0xbf9cf968u);
    EXPECT_EQ(core::hash<core::string>()(core::string("foobar")), 0xbf9cf968u);
    EXPECT_EQ(core::HashPointer(reinterpret_cast<void*>(uintptr_t(0x100000003))), 3u * 0x5497FDB5u);
}

TEST(HashMap, GrowthAtTwoThirdsLoad)
{
    ContainerMemoryRecorder memory;
    InstanceIDToIndexMap map(kMemUtility);
    EXPECT_EQ(map.bucket_count(), 0u);
    EXPECT_TRUE(map.insert(100, 0).second);
    EXPECT_EQ(map.bucket_count(), 64u);
    EXPECT_EQ(map.free_buckets(), 41u);
    ASSERT_EQ(memory.allocations.size(), 1u);
    EXPECT_EQ(memory.allocations[0].size, 64u * 12u);
    EXPECT_EQ(memory.allocations[0].label, kMemUtility);

    for (int k = 1; k < 42; ++k)
        map.insert(100 + k, k);
    EXPECT_EQ(map.bucket_count(), 64u);
    EXPECT_EQ(map.free_buckets(), 0u);
    map.insert(100 + 42, 42);
    EXPECT_EQ(map.bucket_count(), 128u);
    EXPECT_EQ(map.free_buckets(), 42u);
    EXPECT_EQ(map.size(), 43u);
    for (int k = 0; k < 43; ++k)
    {
        auto it = map.find(100 + k);
        ASSERT_NE(it, map.end());
        EXPECT_EQ(it->second, k);
    }
    EXPECT_EQ(map.find(99), map.end());

    // An existing key is returned, not inserted again.
    auto again = map.insert(105, 999);
    EXPECT_FALSE(again.second);
    EXPECT_EQ(again.first->second, 5);
}

TEST(HashMap, RehashGrowsToAPowerOfTwoInOneAllocationAndNeverShrinks)
{
    ContainerMemoryRecorder memory;
    InstanceIDToIndexMap map(kMemUtility);
    map.rehash(65536);
    ASSERT_EQ(memory.allocations.size(), 1u);
    EXPECT_EQ(memory.allocations[0].size, 65536u * 12u);
    EXPECT_EQ(map.bucket_count(), 65536u);
    EXPECT_EQ(map.free_buckets(), 43690u);
    EXPECT_TRUE(map.empty());

    InstanceIDToIndexMap small;
    for (int k = 0; k < 30; ++k)
        small.insert(k, k * 2);
    small.rehash(100);
    EXPECT_EQ(small.bucket_count(), 128u);
    EXPECT_EQ(small.free_buckets(), 85u - 30u);
    small.rehash(10);
    EXPECT_EQ(small.bucket_count(), 128u);
    ASSERT_EQ(small.size(), 30u);
    for (int k = 0; k < 30; ++k)
        EXPECT_EQ(small.find(k)->second, k * 2);
}

TEST(HashMap, ChurnRebuildsAtTheSameSize)
{
    InstanceIDToIndexMap map;
    for (int k = 0; k < 10; ++k)
        map.insert(k, k);
    int next = 10;
    // Each insert of a fresh key into an empty bucket costs one free bucket; erasing gives none back.
    while (map.free_buckets() > 0)
    {
        map.insert(next, next);
        map.erase(map.find(next));
        ++next;
    }
    EXPECT_EQ(map.bucket_count(), 64u);
    map.insert(next, next);
    EXPECT_EQ(map.bucket_count(), 64u);
    EXPECT_EQ(map.free_buckets(), 42u - 11u);
    EXPECT_EQ(map.size(), 11u);
    for (int k = 0; k < 10; ++k)
        EXPECT_EQ(map.find(k)->second, k);
}

TEST(HashMap, DeletedBucketsAreReused)
{
    InstanceIDToIndexMap map;
    for (int k = 0; k < 20; ++k)
        map.insert(k, k);
    size_t freeBefore = map.free_buckets();
    map.erase(map.find(7));
    EXPECT_EQ(map.free_buckets(), freeBefore);
    EXPECT_EQ(map.find(7), map.end());
    map.insert(7, 70);
    EXPECT_EQ(map.free_buckets(), freeBefore);
    EXPECT_EQ(map.find(7)->second, 70);
    EXPECT_EQ(map.erase(12), 1u);
    EXPECT_EQ(map.erase(12), 0u);
}

template <uint32_t Value>
struct FixedHash
{
    uint32_t operator()(int) const { return Value; }
};

TEST(HashMap, HashesThatLookLikeMarkersStillWork)
{
    core::hash_map<int, int, FixedHash<0xFFFFFFFFu>> empties;
    core::hash_map<int, int, FixedHash<0xFFFFFFFEu>> deleteds;
    for (int k = 0; k < 50; ++k)
    {
        empties.insert(k, -k);
        deleteds.insert(k, -k);
    }
    for (int k = 0; k < 50; ++k)
    {
        ASSERT_NE(empties.find(k), empties.end());
        EXPECT_EQ(empties.find(k)->second, -k);
        EXPECT_EQ(deleteds.find(k)->second, -k);
        EXPECT_EQ(empties.find(k).get_bucket()->storedHash, 0xFFFFFFFCu);
    }
    size_t seen = 0;
    for (auto& kv : empties)
        seen += kv.first >= 0 ? 1 : 0;
    EXPECT_EQ(seen, 50u);
}

TEST(HashMap, EmptyMapOwnsNothing)
{
    ContainerMemoryRecorder memory;
    {
        core::hash_map<core::string, uint64_t> map;
        EXPECT_EQ(map.find(core::string("x")), map.end());
        EXPECT_EQ(map.begin(), map.end());
        EXPECT_EQ(map.erase(core::string("x")), 0u);
        map.clear();
        core::hash_map<core::string, uint64_t> copy(map);
        EXPECT_TRUE(copy.empty());
    }
    EXPECT_TRUE(memory.allocations.empty());
    EXPECT_TRUE(memory.frees.empty());
}

TEST(HashMap, StringKeysAreOwnedByTheMap)
{
    ContainerMemoryRecorder memory;
    {
        core::hash_map<core::string, uint64_t> map(kMemUtility);
        for (int i = 0; i < 200; ++i)
        {
            std::string key = "a key long enough for the heap " + std::to_string(i);
            map.insert(core::string(key.c_str()), uint64_t(i));
        }
        EXPECT_EQ(map.size(), 200u);
        EXPECT_EQ(map.find("a key long enough for the heap 17")->second, 17u);
        EXPECT_EQ(map.find(core::string("a key long enough for the heap 199"))->second, 199u);
        EXPECT_EQ(map.find("missing"), map.end());
        EXPECT_EQ(map.erase("a key long enough for the heap 17"), 1u);
        map["short"] = 5;
        map["short"] += 1;
        EXPECT_EQ(map.find("short")->second, 6u);

        core::hash_set<core::string> set;
        EXPECT_TRUE(set.insert(core::string("one")).second);
        EXPECT_FALSE(set.insert(core::string("one")).second);
        EXPECT_TRUE(set.contains("one"));
        set.erase(set.find("one"));
        EXPECT_FALSE(set.contains("one"));
    }
    EXPECT_TRUE(memory.live.empty());
}

// The map against the standard one over a fixed pseudo-random sequence.
TEST(HashMap, AgreesWithReferenceMap)
{
    core::hash_map<int, int> map;
    std::unordered_map<int, int> reference;
    uint32_t state = 12345;
    auto next = [&state]() {
        state = state * 1664525u + 1013904223u;
        return state >> 8;
    };
    for (int step = 0; step < 20000; ++step)
    {
        int key = int(next() % 3000);
        switch (next() % 3)
        {
            case 0:
            {
                auto r = map.insert(key, step);
                auto e = reference.emplace(key, step);
                ASSERT_EQ(r.second, e.second);
                ASSERT_EQ(r.first->second, e.first->second);
                break;
            }
            case 1:
                ASSERT_EQ(map.erase(key), reference.erase(key));
                break;
            default:
            {
                auto it = map.find(key);
                auto e = reference.find(key);
                ASSERT_EQ(it == map.end(), e == reference.end());
                if (e != reference.end())
                {
                    ASSERT_EQ(it->second, e->second);
                }
            }
        }
        ASSERT_EQ(map.size(), reference.size());
    }
    size_t walked = 0;
    for (const auto& kv : map)
    {
        ASSERT_EQ(reference.at(kv.first), kv.second);
        ++walked;
    }
    EXPECT_EQ(walked, reference.size());

    core::hash_map<int, int> copy(map);
    core::hash_map<int, int> moved(std::move(copy));
    EXPECT_EQ(moved.size(), reference.size());
    for (const auto& kv : reference)
        EXPECT_EQ(moved.find(kv.first)->second, kv.second);
}

struct HugeValue
{
    char bytes[size_t(1) << 40];
};

void InsertHugeValue()
{
    core::hash_map<int, HugeValue>* map = new core::hash_map<int, HugeValue>();
    map->emplace(1);
}

TEST(HashMapDeathTest, OutOfMemoryEndsTheProcess)
{
    SKIP_WHERE_ALLOCATOR_CANNOT_FAIL();
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(InsertHugeValue(), "out of memory");
}
}
