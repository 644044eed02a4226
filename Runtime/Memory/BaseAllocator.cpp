#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
// The first allocator created gets 17.
std::atomic<uint32_t> gNextAllocatorIdentifier{16};
}

BaseAllocator::BaseAllocator(const char* name)
    : m_Name(name), m_AllocatorIdentifier(gNextAllocatorIdentifier.fetch_add(1, std::memory_order_relaxed) + 1)
{
}

BaseAllocator::~BaseAllocator() = default;

void BaseAllocator::operator delete(void* p)
{
    MemFree(p, kMemNewDelete);
}

bool BaseAllocator::DeallocateIfOwned(void* p)
{
    if (!OwnsPointer(p))
        return false;
    Deallocate(p);
    return true;
}

size_t BaseAllocator::GetUsedBytes()
{
    ReadWriteSpinLock::AutoReadLock lock(m_StatsLock);
    return m_UsedBytes.load(std::memory_order_relaxed);
}

size_t BaseAllocator::GetReservedBytes()
{
    ReadWriteSpinLock::AutoReadLock lock(m_StatsLock);
    return m_ReservedBytes.load(std::memory_order_relaxed);
}

size_t BaseAllocator::GetPeakUsedBytes()
{
    ReadWriteSpinLock::AutoReadLock lock(m_StatsLock);
    return m_PeakUsedBytes.load(std::memory_order_relaxed);
}

size_t BaseAllocator::GetOverheadBytes()
{
    ReadWriteSpinLock::AutoReadLock lock(m_StatsLock);
    return m_OverheadBytes.load(std::memory_order_relaxed);
}

uint32_t BaseAllocator::GetAllocationCount()
{
    ReadWriteSpinLock::AutoReadLock lock(m_StatsLock);
    return m_NumAllocations.load(std::memory_order_relaxed);
}

void BaseAllocator::RegisterAllocation(size_t size, size_t overhead)
{
    ReadWriteSpinLock::AutoWriteLock lock(m_StatsLock);
    RegisterAllocationSingleWriter(size, overhead);
}

void BaseAllocator::RegisterDeallocation(size_t size, size_t overhead)
{
    ReadWriteSpinLock::AutoWriteLock lock(m_StatsLock);
    RegisterDeallocationSingleWriter(size, overhead);
}

void BaseAllocator::AddOverhead(int64_t delta)
{
    ReadWriteSpinLock::AutoWriteLock lock(m_StatsLock);
    AddRelaxed(m_OverheadBytes, delta);
}

void BaseAllocator::AddReserved(int64_t delta)
{
    ReadWriteSpinLock::AutoWriteLock lock(m_StatsLock);
    AddRelaxed(m_ReservedBytes, delta);
}
