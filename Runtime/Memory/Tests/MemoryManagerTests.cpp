#include <gtest/gtest.h>
#include <malloc.h>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include "Runtime/Memory/DebugAllocator.h"
#include "Runtime/Memory/IphoneNewLabelAllocator.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/StackAllocator.h"
#include "Runtime/Memory/TLSAllocator.h"
#include "Runtime/Memory/Tests/MemoryTestSupport.h"
#include "Runtime/Utilities/CommandLine.h"

namespace
{
MemoryManager& Manager() { return GetMemoryManager(); }
bool Owns(MemLabelId label, const void* p) { return Manager().GetAllocator(label)->OwnsPointer(p); }

// Checks inside a child process: a failed check ends the child with a message.
#define CHILD_CHECK(cond) \
    do \
    { \
        if (!(cond)) \
        { \
            std::fprintf(stderr, "check failed: %s\n", #cond); \
            std::_Exit(1); \
        } \
    } while (0)
}

TEST(MemoryManager, LabelsRouteToTheirAllocators)
{
    struct Case
    {
        MemLabelId label;
        const char* allocator;
    };
    const Case cases[] = {
        {kMemDefault, "ALLOC_DEFAULT"},
        {kMemString, "ALLOC_DEFAULT"},
        {kMemTempOverflow, "ALLOC_DEFAULT"},
        {kMemTempJobAlloc, "ALLOC_TEMP_JOB"},
        {kMemTempBackgroundJobAlloc, "ALLOC_TEMP_BACKGROUND_JOB"},
        {kMemNewDelete, "IOS new_delete"},
        {kMemBaseObject, "ALLOC_GAMEOBJECT"},
        {kMemTexture, "ALLOC_GFX"},
        {kMemVertexData, "ALLOC_GFX"},
        {kMemBootstrap, "IOS new_delete"},
        {kMemTempAlloc, "ALLOC_TEMP_THREAD"},
    };
    for (const Case& c : cases)
    {
        BaseAllocator* allocator = Manager().GetAllocator(c.label);
        ASSERT_NE(allocator, nullptr) << GetMemLabelName(c.label);
        EXPECT_STREQ(allocator->GetName(), c.allocator) << GetMemLabelName(c.label);
        void* p = MemAlloc(48, c.label, 16, __FILE__, __LINE__);
        ASSERT_NE(p, nullptr);
        EXPECT_STREQ(Manager().FindOwner(p)->GetName(), c.allocator) << GetMemLabelName(c.label);
        MemFree(p, c.label);
    }
    EXPECT_NE(Manager().GetAllocator(kMemBootstrap), Manager().GetAllocator(kMemNewDelete)); // the pre-set-up one
    EXPECT_EQ(Manager().GetAllocator(kMemBootstrap), Manager().GetInitialFallbackAllocator());
    EXPECT_EQ(Manager().GetAllocator(MemLabelId(200u)), nullptr);
}

TEST(MemoryManager, SizeAndAlignmentRules)
{
    char* zero = static_cast<char*>(MemAlloc(0, kMemDefault, 16, __FILE__, __LINE__));
    ASSERT_NE(zero, nullptr);
    EXPECT_EQ(Manager().FindOwner(zero)->GetAllocationSize(zero), 1u);
    zero[0] = 1;
    MemFree(zero, kMemDefault);

    for (size_t align : {size_t(1), size_t(8), size_t(16), size_t(64), size_t(4096)})
    {
        void* p = MemAllocAligned(24, align, kMemDefault, kAllocateOptionsNone, __FILE__, __LINE__);
        const size_t expected = align < 16 ? 16 : align;
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % expected, 0u) << align;
        MemFree(p, kMemDefault);
    }
}

TEST(MemoryManager, OverflowingSizesAreRefusedWithErrorOrWarning)
{
    LogRecorder log;
    EXPECT_EQ(MemAllocAligned(~size_t(0) - 15, 16, kMemDefault, kAllocateOptionsNone, __FILE__, __LINE__), nullptr);
    EXPECT_EQ(MemAllocAligned(~size_t(0) - 15, 16, kMemDefault, kAllocateOptionsMayFail, __FILE__, __LINE__), nullptr);
    void* p = MemAlloc(16, kMemDefault, 16, __FILE__, __LINE__);
    EXPECT_EQ(MemRealloc(p, ~size_t(0) - 15, 16, kMemDefault, kAllocateOptionsNone, __FILE__, __LINE__), nullptr);
    EXPECT_TRUE(Owns(kMemDefault, p)); // the block stays valid
    MemFree(p, kMemDefault);
    const std::vector<RecordedLog> logs = log.Logs();
    ASSERT_EQ(logs.size(), 3u);
    for (const RecordedLog& r : logs)
        EXPECT_EQ(r.message, "Overflow in memory allocator.");
    EXPECT_EQ(logs[0].mode, 0x11);
    EXPECT_EQ(logs[1].mode, 0x200);
    EXPECT_EQ(logs[2].mode, 0x11);
}

TEST(MemoryManager, ReallocateEdgeCases)
{
    char* p = static_cast<char*>(MemRealloc(nullptr, 40, 16, kMemString, kAllocateOptionsNone, __FILE__, __LINE__));
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(Owns(kMemString, p));
    memset(p, 9, 40);
    p = static_cast<char*>(MemRealloc(p, 4000, 16, kMemString, kAllocateOptionsNone, __FILE__, __LINE__));
    EXPECT_EQ(p[39], 9);
    EXPECT_EQ(MemRealloc(p, 0, 16, kMemString, kAllocateOptionsNone, __FILE__, __LINE__), nullptr);
    EXPECT_FALSE(Owns(kMemString, p));

    // A block of another allocator moves into the label's allocator.
    char* texture = static_cast<char*>(MemAlloc(64, kMemTexture, 16, __FILE__, __LINE__));
    memset(texture, 4, 64);
    char* moved = static_cast<char*>(MemRealloc(texture, 128, 16, kMemString, kAllocateOptionsNone, __FILE__, __LINE__));
    EXPECT_TRUE(Owns(kMemString, moved));
    EXPECT_FALSE(Owns(kMemTexture, texture));
    EXPECT_EQ(moved[63], 4);
    MemFree(moved, kMemString);

    // TempAlloc reallocation grows on the stack.
    char* temp = static_cast<char*>(MemAlloc(32, kMemTempAlloc, 16, __FILE__, __LINE__));
    memset(temp, 2, 32);
    char* grown = static_cast<char*>(MemRealloc(temp, 256, 16, kMemTempAlloc, kAllocateOptionsNone, __FILE__, __LINE__));
    EXPECT_EQ(grown, temp);
    EXPECT_EQ(grown[31], 2);
    MemFree(grown, kMemTempAlloc);
}

TEST(IphoneNewLabelAllocator, ReallocationKeepsTheBytesAndTheAlignment)
{
    IphoneNewLabelAllocator allocator("test");
    for (size_t alignment : {size_t(8), size_t(16), size_t(64), size_t(4096)})
    {
        SCOPED_TRACE(alignment);
        unsigned char* p = static_cast<unsigned char*>(allocator.Allocate(100, alignment));
        ASSERT_NE(p, nullptr);
        for (int i = 0; i < 100; ++i)
            p[i] = (unsigned char)i;
        // Large enough that the system heap maps it apart, where growing can move it.
        for (size_t size : {size_t(3) << 20, size_t(9) << 20, size_t(50)})
        {
            p = static_cast<unsigned char*>(allocator.Reallocate(p, size, alignment));
            ASSERT_NE(p, nullptr);
            EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u) << size;
            EXPECT_EQ(p[0], 0);
            EXPECT_EQ(p[49], 49);
        }
        allocator.Deallocate(p);
    }
}

TEST(MemoryManager, FreeingUnderAnotherLabelFindsTheOwner)
{
    void* gfx = MemAlloc(100, kMemTexture, 16, __FILE__, __LINE__);
    void* object = MemAlloc(100, kMemBaseObject, 16, __FILE__, __LINE__);
    void* job = MemAlloc(100, kMemTempJobAlloc, 16, __FILE__, __LINE__);
    const size_t gfxUsed = Manager().GetAllocator(kMemTexture)->GetUsedBytes();
    MemFree(gfx, kMemString);
    MemFree(object, kMemNewDelete); // the malloc allocator must not take an engine block for its own
    MemFree(job, kMemDefault);
    EXPECT_EQ(Manager().GetAllocator(kMemTexture)->GetUsedBytes(), gfxUsed - 100);
    EXPECT_FALSE(Owns(kMemTexture, gfx));
    EXPECT_FALSE(Owns(kMemBaseObject, object));
    MemFree(nullptr, kMemDefault);
    MemFree(nullptr, kMemTempAlloc);
}

TEST(MemoryManager, SmallBlocksFreedOnAThreadCountAsFreedAndGoBackWhenItEnds)
{
    BaseAllocator* heap = Manager().GetAllocator(kMemString);
    const uint32_t count = heap->GetAllocationCount();
    const size_t used = heap->GetUsedBytes();
    std::thread([&] {
        void* blocks[8];
        for (int round = 0; round < 2; ++round) // the second round is served from the thread's cache
        {
            for (int i = 0; i < 8; ++i)
                blocks[i] = MemAlloc(size_t(24 + i * 40), kMemString, 16, __FILE__, __LINE__);
            EXPECT_EQ(heap->GetAllocationCount(), count + 8);
            EXPECT_EQ(heap->GetUsedBytes(), used + 8 * 24 + 40 * 28);
            for (void* p : blocks)
                MemFree(p, kMemString);
            EXPECT_EQ(heap->GetAllocationCount(), count);
            EXPECT_FALSE(Owns(kMemString, blocks[0]));
        }
        // Freed under another label: found through the owner search, and cached by its own heap.
        void* gfx = MemAlloc(48, kMemTexture, 16, __FILE__, __LINE__);
        MemFree(gfx, kMemString);
        EXPECT_FALSE(Owns(kMemTexture, gfx));
    }).join();
    EXPECT_EQ(heap->GetAllocationCount(), count);
    EXPECT_EQ(heap->GetUsedBytes(), used);
}

TEST(MemoryManager, OperatorNewUsesNewDelete)
{
    std::unique_ptr<int> single(new int(5));
    std::unique_ptr<char[]> array(new char[0]);
    EXPECT_TRUE(Owns(kMemNewDelete, single.get()));
    EXPECT_TRUE(Owns(kMemNewDelete, array.get()));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(single.get()) % 16, 0u);
    void* nothrowZero = ::operator new(0, std::nothrow);
    EXPECT_NE(nothrowZero, nullptr);
    ::operator delete(nothrowZero);
    // A system-heap pointer is freed under NewDelete too, by the route the engine's delete
    // takes (a sanitizer's own operator delete, where it replaces ours, would call it a mismatch).
    void* fromMalloc = malloc(24);
    EXPECT_TRUE(Owns(kMemNewDelete, fromMalloc));
    MemFree(fromMalloc, kMemNewDelete);
    void* temp = MemAlloc(8, kMemTempAlloc, 16, __FILE__, __LINE__);
    EXPECT_FALSE(Owns(kMemNewDelete, temp));
    MemFree(temp, kMemTempAlloc);
}

TEST(MemoryManager, RemapLabelGivesTheSubstitute)
{
    EXPECT_EQ(Manager().RemapLabel(kMemTempAlloc), kMemTempJobAlloc);
    EXPECT_EQ(Manager().RemapLabel(kMemString), kMemString);
    EXPECT_EQ(Manager().RemapLabel(MemLabelId(200u)), MemLabelId(200u));
    MemoryManager fresh;
    EXPECT_EQ(fresh.RemapLabel(kMemTempAlloc), kMemTempAlloc);
}

TEST(MemoryManager, BeforeSetUpEveryLabelIsMallocBacked)
{
    MemoryManager fresh;
    EXPECT_FALSE(fresh.IsRoutingActive());
    void* a = fresh.Allocate(100, 16, kMemTexture);
    void* b = fresh.Allocate(100, 64, kMemTempAlloc);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(b) % 64, 0u);
    EXPECT_GE(malloc_usable_size(a), 100u);
    EXPECT_EQ(fresh.FindOwner(a), fresh.GetInitialFallbackAllocator());
    void* c = fresh.Reallocate(a, 1000, 16, kMemString);
    ASSERT_NE(c, nullptr);
    fresh.Deallocate(c, kMemBaseObject);
    fresh.Deallocate(b, kMemDefault);
}

TEST(MemoryManager, AllocatorIndexCoversListThenCustomSlots)
{
    const int count = Manager().GetAllocatorCount();
    EXPECT_EQ(count, 7);
    const char* names[] = {"ALLOC_DEFAULT", "ALLOC_TEMP_JOB", "ALLOC_TEMP_BACKGROUND_JOB", "IOS new_delete", "ALLOC_GAMEOBJECT", "ALLOC_GFX", "ALLOC_TEMP_THREAD"};
    for (int i = 0; i < count; ++i)
        EXPECT_STREQ(Manager().GetAllocatorByIndex(i)->GetName(), names[i]);
    EXPECT_EQ(Manager().GetAllocatorByIndex(count), nullptr); // free custom slot
    EXPECT_EQ(Manager().GetAllocatorByIndex(count + 600), nullptr);
    EXPECT_EQ(Manager().GetAllocatorByIndex(-1), nullptr);
    // Identifiers grow from the shared counter in creation order.
    for (int i = 1; i < count; ++i)
        EXPECT_GT(Manager().GetAllocatorByIndex(i)->GetAllocatorIdentifier(), Manager().GetAllocatorByIndex(i - 1)->GetAllocatorIdentifier());
}

TEST(MemoryManager, OutOfMemoryReportNamesLabelAndEveryAllocator)
{
    LogRecorder log;
    EXPECT_EQ(MemAlloc(size_t(1) << 60, kMemTexture, 16, "Gfx/Upload.cpp", 42), nullptr);
    std::vector<RecordedLog> logs = log.Logs();
    ASSERT_EQ(logs.size(), 1u);
    const std::string& text = logs[0].message;
    EXPECT_EQ(logs[0].mode, 0x8011);
    EXPECT_EQ(text.rfind("Could not allocate memory: System out of memory!\nTrying to allocate: 1152921504606846976B with 16 alignment. "
                         "MemoryLabel: Texture\nAllocation happened at: Line:42 in Gfx/Upload.cpp\nMemory overview\n\n",
                         0),
              0u);
    for (const char* name : {"[ ALLOC_DEFAULT ] used: ", "[ ALLOC_TEMP_JOB ]", "[ ALLOC_TEMP_BACKGROUND_JOB ]", "[ IOS new_delete ]", "[ ALLOC_GAMEOBJECT ]",
                             "[ ALLOC_GFX ]", "[ ALLOC_TEMP_THREAD ]"})
        EXPECT_NE(text.find(name), std::string::npos) << name;
    EXPECT_NE(text.find("B | peak: "), std::string::npos);

    // With the may-fail bit nothing is reported.
    EXPECT_EQ(MemAllocAligned(size_t(1) << 60, 16, kMemTexture, kAllocateOptionsMayFail, __FILE__, __LINE__), nullptr);
    EXPECT_EQ(log.Logs().size(), 1u);
}

TEST(MemoryManager, OutOfMemoryReportThatDoesNotFitGivesTheShortText)
{
    LogRecorder log;
    const std::string longFile(40000, 'f');
    EXPECT_EQ(MemAlloc(size_t(1) << 60, kMemAudio, 16, longFile.c_str(), 1), nullptr);
    std::vector<RecordedLog> logs = log.Logs();
    ASSERT_EQ(logs.size(), 1u);
    EXPECT_EQ(logs[0].message, "Could not allocate memory: System out of memory!\n");
    EXPECT_EQ(logs[0].mode, 0x8011);
}

TEST(MemoryManager, MainThreadStackFallsBackToJobMemory)
{
    StackAllocator* stack = TLSAllocator<StackAllocator>::GetCurrentAllocator();
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(stack->GetReservedBytes(), MemoryManager::kMainThreadTempSize);
    EXPECT_EQ(stack->GetFallbackLabel(), kMemTempJobAlloc);
    void* big = MemAlloc(2 * MemoryManager::kMainThreadTempSize, kMemTempAlloc, 16, __FILE__, __LINE__);
    EXPECT_FALSE(stack->InBlock(big));
    EXPECT_TRUE(Owns(kMemTempJobAlloc, big));
    MemFree(big, kMemTempAlloc);
    Manager().ThreadEndFrame();
    Manager().EndFrame(false);
}

namespace
{
void FinalCleanupChild()
{
    MemoryManager& m = GetMemoryManager();
    void* retired = MemAlloc(64, kMemString, 16, __FILE__, __LINE__);
    void* texture = MemAlloc(33, kMemTexture, 16, __FILE__, __LINE__);
    m.EndFrame(true);
    m.ThreadCleanup();
    CHILD_CHECK(!m.IsRoutingActive());
    CHILD_CHECK(m.AreAllocatorsSetup());
    CHILD_CHECK(m.GetAllocatorCount() == 0);
    CHILD_CHECK(m.GetAllocator(kMemTexture) == m.GetInitialFallbackAllocator());
    // Blocks of the destroyed allocators are left alone, whatever the label.
    MemFree(retired, kMemString);
    MemFree(texture, kMemNewDelete);
    CHILD_CHECK(MemRealloc(retired, 100, 16, kMemString, kAllocateOptionsNone, __FILE__, __LINE__) == nullptr);
    // New requests are served by malloc, and no set-up happens again.
    void* late = MemAlloc(64, kMemTexture, 16, __FILE__, __LINE__);
    CHILD_CHECK(late != nullptr);
    m.ThreadInitialize(MemoryManager::kDefaultThreadTempSize);
    CHILD_CHECK(!m.IsRoutingActive());
    CHILD_CHECK(m.GetThreadTempAllocator() == nullptr);
    std::_Exit(0);
}

void DebugAllocatorSwitchChild()
{
    const char* args[] = {"player", "-DebugAllocator", "1"};
    ParseCommandLine(3, args);
    TLSAllocator<StackAllocator>::ResetThreadSlots(); // the fresh manager's threads start without stacks
    MemoryManager m;
    m.SetupAllocators();
    CHILD_CHECK(m.IsDebugAllocatorInUse());
    CHILD_CHECK(m.GetAllocatorCount() == 2);
    CHILD_CHECK(std::strcmp(m.GetAllocatorByIndex(0)->GetName(), "ALLOC_DEBUG") == 0);
    CHILD_CHECK(static_cast<DebugAllocator*>(m.GetAllocatorByIndex(0))->GetGuardMode() == DebugAllocator::kGuardReadOnly);
    for (MemLabelId label : {kMemString, kMemTexture, kMemNewDelete, kMemTempJobAlloc, kMemBootstrap})
        CHILD_CHECK(m.GetAllocator(label) == m.GetAllocatorByIndex(0));
    m.ThreadInitialize(MemoryManager::kMainThreadTempSize);
    CHILD_CHECK(TLSAllocator<StackAllocator>::GetCurrentAllocator() == nullptr);
    void* temp = m.Allocate(100, 16, kMemTempAlloc);
    CHILD_CHECK(m.GetAllocatorByIndex(0)->OwnsPointer(temp));
    m.Deallocate(temp, kMemTempAlloc);
    CHILD_CHECK(!m.GetAllocatorByIndex(0)->OwnsPointer(temp));
    std::_Exit(0);
}


// The job allocators' block for a run with these switches: a run that draws nothing takes the
// small one whatever the machine's memory.
void JobBlockChild(int argc, const char* const* args, size_t expected)
{
    ParseCommandLine(argc, args);
    TLSAllocator<StackAllocator>::ResetThreadSlots();
    MemoryManager m;
    m.SetupAllocators();
    for (int i : {1, 2})
    {
        CHILD_CHECK(std::strncmp(m.GetAllocatorByIndex(i)->GetName(), "ALLOC_TEMP_", 11) == 0);
        CHILD_CHECK(m.GetAllocatorByIndex(i)->GetReservedBytes() == expected);
    }
    std::_Exit(0);
}
}

// Final clean-up ends routing for good: run it in a child process.
TEST(MemoryManagerDeathTest, FinalCleanupReturnsToMallocAndLeavesRetiredBlocksAlone)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(FinalCleanupChild(), testing::ExitedWithCode(0), "");
}

TEST(MemoryManagerDeathTest, AHeadlessRunTakesTheSmallJobBlock)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const size_t drawing = GetPhysicalMemoryMBForAllocators() < 2048 ? 262144 : 1048576;
    const char* plain[] = {"player"};
    const char* nographics[] = {"player", "-nographics"};
    const char* batchmode[] = {"player", "-batchmode"};
    EXPECT_EXIT(JobBlockChild(1, plain, drawing), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(JobBlockChild(2, nographics, 262144), testing::ExitedWithCode(0), "");
    EXPECT_EXIT(JobBlockChild(2, batchmode, 262144), testing::ExitedWithCode(0), "");
}

TEST(MemoryManagerDeathTest, DebugAllocatorSwitchServesEveryLabel)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(DebugAllocatorSwitchChild(), testing::ExitedWithCode(0), "");
}
