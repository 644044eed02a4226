#include "Runtime/Threads/IndexFreeList.h"

IndexFreeList::IndexFreeList(MemLabelId label) : m_Entries(label), m_FirstFree(1)
{
    // Entry 0 is a sentinel and never handed out.
    m_Entries.push_back(kIndexMask);
}

IndexFreeList::~IndexFreeList()
{
    m_Entries.clear_dealloc();
    m_FirstFree = 0xFFFFFFFF;
}

uint32_t IndexFreeList::AcquireVersioned()
{
    const uint32_t index = m_FirstFree;
    if (index == m_Entries.size())
        m_Entries.push_back(index + 1);
    const uint32_t entry = m_Entries[index];
    m_FirstFree = entry & kIndexMask;
    const uint32_t version = ((entry >> kVersionShift) + 1) & 0xFF;
    m_Entries[index] = (version << kVersionShift) | index;
    return m_Entries[index];
}

void IndexFreeList::Release(uint32_t index)
{
    m_Entries[index] = (m_Entries[index] & kVersionMask) | m_FirstFree;
    m_FirstFree = index;
}
