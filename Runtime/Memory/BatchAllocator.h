#pragma once
// Plans a record and the arrays it points to, then places them all in one
// allocation; the whole structure is freed with one free of the root pointer.
#include <cstddef>
#include <cstdint>
#include "Runtime/Memory/MemoryLabels.h"

class BatchAllocator
{
public:
    static constexpr size_t kMaxEntries = 64;

    BatchAllocator() = default;
    BatchAllocator(const BatchAllocator&) = delete;
    BatchAllocator& operator=(const BatchAllocator&) = delete;

    // `slot` is the address of a pointer variable when `parent` is -1, else
    // the byte offset of a pointer member inside the parent entry's field.
    // Parents must be planned before their children. A 65th field aborts.
    void AllocateField(uint64_t slot, int32_t parent, size_t elementSize, size_t elementCount, size_t alignment);

    // A field whose address goes into `pointer` itself.
    template <class T>
    void AllocateField(T*& pointer, size_t elementCount, size_t alignment = alignof(T))
    {
        AllocateField(reinterpret_cast<uintptr_t>(&pointer), -1, sizeof(T), elementCount, alignment);
    }

    // One allocation under `label`; out of memory ends in the manager's report
    // (a failing label leaves every slot untouched).
    void Commit(MemLabelId label);

    uint64_t GetTotalSize() const { return m_TotalSize; }
    uint64_t GetAlignment() const { return m_Alignment; }
    uint64_t GetEntryCount() const { return m_EntryCount; }

private:
    struct Entry
    {
        uint64_t slot;
        int32_t parent;
        uint64_t offset;
        uint64_t bytesToKeep; // copied from the slot's previous target at commit
    };

    uint64_t m_TotalSize = 0;
    uint64_t m_EntryCount = 0;
    uint64_t m_Alignment = 4;
    Entry m_Entries[kMaxEntries];
};
