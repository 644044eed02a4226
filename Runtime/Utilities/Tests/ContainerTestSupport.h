#pragma once
// Records every container block while alive, so tests can check sizes,
// alignments and labels, and that each block is freed under its own label.
#include <gtest/gtest.h>
#include <cstdint>
#include <map>
#include <vector>
#include "Runtime/Utilities/ContainerMemory.h"

// Out-of-memory paths need requests the allocator refuses with null; the address
// sanitizer's allocator stops the process itself instead (unless told otherwise).
#if defined(__SANITIZE_ADDRESS__)
#define SKIP_WHERE_ALLOCATOR_CANNOT_FAIL() GTEST_SKIP() << "the sanitizer's allocator ends the process on huge requests"
#else
#define SKIP_WHERE_ALLOCATOR_CANNOT_FAIL() (void)0
#endif

struct RecordedBlock
{
    void* ptr;
    size_t size;
    size_t alignment;
    MemLabelId label;
};

class ContainerMemoryRecorder : public ContainerMemoryObserver
{
public:
    ContainerMemoryRecorder() : m_Installed(gContainerMemoryObserver, this) {}

    void OnAllocate(void* ptr, size_t size, size_t alignment, MemLabelId label) override
    {
        RecordedBlock block = {ptr, size, alignment, label};
        live[ptr] = block;
        allocations.push_back(block);
        EXPECT_EQ(uintptr_t(ptr) % alignment, 0u);
    }
    void OnFree(void* ptr, MemLabelId label) override
    {
        auto it = live.find(ptr);
        if (it == live.end())
        {
            ADD_FAILURE() << "freed a block that was not allocated while recording";
            return;
        }
        EXPECT_EQ(it->second.label, label) << "freed under another label";
        frees.push_back(it->second);
        live.erase(it);
    }

    std::map<void*, RecordedBlock> live;
    std::vector<RecordedBlock> allocations;
    std::vector<RecordedBlock> frees;

private:
    ScopedSlotInstall<ContainerMemoryObserver> m_Installed;
};
