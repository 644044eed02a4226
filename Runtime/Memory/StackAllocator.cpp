#include "Runtime/Memory/StackAllocator.h"
#include <cstdlib>
#include <cstring>
#include "Runtime/Memory/MemoryManager.h"

namespace
{
inline uintptr_t AlignUp(uintptr_t v, size_t a) { return (v + (a - 1)) & ~uintptr_t(a - 1); }
inline size_t RaiseAlignment(size_t a) { return ((a - 1) | 15) + 1; }
}

StackAllocator::StackAllocator(size_t blockSize, MemLabelId fallbackLabel, const char* name)
    : BaseAllocator(name), m_Block(static_cast<char*>(malloc(blockSize))), m_BlockSize(m_Block ? blockSize : 0), m_FallbackLabel(fallbackLabel), m_TopEnd(m_Block)
{
    m_ReservedBytes.store(m_BlockSize, std::memory_order_relaxed);
}

StackAllocator::~StackAllocator()
{
    free(m_Block);
}

BaseAllocator* StackAllocator::Fallback() const
{
    return GetMemoryManager().GetAllocator(m_FallbackLabel);
}

void* StackAllocator::Allocate(size_t size, size_t alignment)
{
    if (void* p = TryAllocate(size, alignment))
        return p;
    BaseAllocator* fallback = Fallback();
    return fallback ? fallback->Allocate(size, RaiseAlignment(alignment)) : nullptr;
}

bool StackAllocator::DeallocateIfOwned(void* p)
{
    if (!p || TryDeallocate(p))
        return true;
    if (BaseAllocator* fallback = Fallback())
        fallback->Deallocate(p);
    return true;
}

void StackAllocator::Deallocate(void* p)
{
    DeallocateIfOwned(p);
}

bool StackAllocator::OwnsPointer(const void* p)
{
    if (!p)
        return false;
    if (p == m_Top || (m_Top && InBlock(p)))
        return true;
    BaseAllocator* fallback = Fallback();
    return fallback && fallback->OwnsPointer(p);
}

void* StackAllocator::Reallocate(void* p, size_t size, size_t alignment)
{
    if (!p)
        return Allocate(size, alignment);
    if (!InBlock(p))
    {
        BaseAllocator* fallback = Fallback();
        return fallback ? fallback->Reallocate(p, size, RaiseAlignment(alignment)) : nullptr;
    }
    const size_t old = SizeOf(p);
    const uintptr_t blockEnd = reinterpret_cast<uintptr_t>(m_Block) + m_BlockSize;
    const uintptr_t topEnd = AlignUp(reinterpret_cast<uintptr_t>(TopEnd()), alignment);
    const size_t room = topEnd < blockEnd ? blockEnd - topEnd : 0;
    const bool aligned = (reinterpret_cast<uintptr_t>(p) & (alignment - 1)) == 0;
    if ((old >= size || p == m_Top) && aligned && old + room > size && size < kMaxBlockSize)
    {
        SetWord(p, uint32_t(size << 1) | (WordOf(p) & 1));
        if (p == m_Top)
            m_TopEnd = static_cast<char*>(p) + size;
        ResizeAllocationSingleWriter(old, size);
        return p;
    }
    void* q = Allocate(size, alignment);
    if (!q)
        return nullptr;
    memcpy(q, p, old < size ? old : size);
    DeallocateIfOwned(p);
    return q;
}

void StackAllocator::ReleaseAll()
{
    for (char* p = m_Top; p; p = PreviousOf(p))
    {
        if (!IsFreed(p))
        {
            RegisterDeallocationSingleWriter(SizeOf(p), kHeaderSize);
            SetWord(p, WordOf(p) | 1);
        }
    }
    m_Top = nullptr;
    m_TopEnd = m_Block;
}
