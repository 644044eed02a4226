#include "Runtime/Memory/BatchAllocator.h"
#include <cstdlib>
#include <cstring>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"

void BatchAllocator::AllocateField(uint64_t slot, int32_t parent, size_t elementSize, size_t elementCount, size_t alignment)
{
    // Writing past the table would corrupt the caller's stack.
    if (m_EntryCount >= kMaxEntries)
    {
        ErrorString("BatchAllocator: more than 64 fields in one plan.");
        abort();
    }
    const uint64_t offset = (m_TotalSize + alignment - 1) & ~uint64_t(alignment - 1);
    m_Entries[m_EntryCount++] = Entry{slot, parent, offset, 0};
    m_TotalSize = offset + uint64_t(elementSize) * elementCount;
    m_Alignment = ((alignment - 1) | (m_Alignment - 1)) + 1;
}

void BatchAllocator::Commit(MemLabelId label)
{
    char* block = static_cast<char*>(VX_MALLOC_ALIGNED(label, m_TotalSize, m_Alignment));
    if (block == nullptr)
        return;
    for (uint64_t i = 0; i < m_EntryCount; ++i)
    {
        const Entry& e = m_Entries[i];
        char* target = e.parent < 0 ? reinterpret_cast<char*>(uintptr_t(e.slot)) : block + m_Entries[e.parent].offset + e.slot;
        char* field = block + e.offset;
        if (e.bytesToKeep != 0)
        {
            char* previous;
            std::memcpy(&previous, target, sizeof(previous));
            std::memcpy(field, previous, e.bytesToKeep);
        }
        std::memcpy(target, &field, sizeof(field));
    }
}
