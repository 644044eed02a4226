#pragma once
// A per-thread stack for short-lived memory: allocation bumps a pointer, freeing
// the newest block pops it, freeing an older one only marks it. Requests that
// do not fit go to the fallback label's allocator.
#include <cstdint>
#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/MemoryLabels.h"

class StackAllocator final : public BaseAllocator
{
public:
    static constexpr size_t kHeaderSize = 16;
    // The size word keeps one bit for the freed mark.
    static constexpr size_t kMaxBlockSize = size_t(1) << 31;

    StackAllocator(size_t blockSize, MemLabelId fallbackLabel, const char* name);
    ~StackAllocator() override;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* p, size_t size, size_t alignment) override;
    void Deallocate(void* p) override;
    bool DeallocateIfOwned(void* p) override;
    bool OwnsPointer(const void* p) override;
    size_t GetAllocationSize(const void* p) override { return SizeOf(p); }
    void EndFrame(bool final) override {}

    // Bump allocation on this stack alone: null when the request does not fit.
    void* TryAllocate(size_t size, size_t alignment)
    {
        const uintptr_t block = reinterpret_cast<uintptr_t>(m_Block);
        const uintptr_t aligned = (reinterpret_cast<uintptr_t>(TopEnd()) + (alignment - 1)) & ~uintptr_t(alignment - 1);
        const size_t offset = aligned - block;
        if (offset >= m_BlockSize || size >= kMaxBlockSize)
            return nullptr;
        const size_t headerRoom = ((alignment - 1) + kHeaderSize) & ~(alignment - 1);
        const size_t need = (size + (alignment - 1) + headerRoom) & ~(alignment - 1);
        if (m_BlockSize - offset < need)
            return nullptr;
        char* result = reinterpret_cast<char*>(aligned + headerRoom);
        __builtin_memcpy(result - 16, &m_Top, sizeof(m_Top));
        SetWord(result, uint32_t(size << 1));
        m_Top = result;
        m_TopEnd = result + size;
        // Only this thread writes a stack's statistics, so no lock is needed.
        RegisterAllocationSingleWriter(size, kHeaderSize);
        return result;
    }

    // Pops or marks a block of this stack; false when the pointer is not in it.
    bool TryDeallocate(void* p)
    {
        if (p == m_Top)
        {
            RegisterDeallocationSingleWriter(SizeOf(p), kHeaderSize);
            SetWord(p, WordOf(p) | 1);
            do
                m_Top = PreviousOf(m_Top);
            while (m_Top && IsFreed(m_Top));
            m_TopEnd = m_Top ? m_Top + SizeOf(m_Top) : m_Block;
            return true;
        }
        if (!InBlock(p))
            return false;
        RegisterDeallocationSingleWriter(SizeOf(p), kHeaderSize);
        SetWord(p, WordOf(p) | 1);
        return true;
    }

    // Marks every live block as freed and empties the stack.
    void ReleaseAll();

    bool IsEmpty() const { return m_Top == nullptr; }
    const void* GetTop() const { return m_Top; }
    bool InBlock(const void* p) const
    {
        return static_cast<const char*>(p) > m_Block && static_cast<const char*>(p) < m_Block + m_BlockSize;
    }
    MemLabelId GetFallbackLabel() const { return m_FallbackLabel; }

private:
    static char* PreviousOf(const void* p)
    {
        char* prev;
        __builtin_memcpy(&prev, static_cast<const char*>(p) - 16, sizeof(prev));
        return prev;
    }
    static uint32_t WordOf(const void* p)
    {
        uint32_t word;
        __builtin_memcpy(&word, static_cast<const char*>(p) - 8, sizeof(word));
        return word;
    }
    static void SetWord(void* p, uint32_t word) { __builtin_memcpy(static_cast<char*>(p) - 8, &word, sizeof(word)); }
    static size_t SizeOf(const void* p) { return WordOf(p) >> 1; }
    static bool IsFreed(const void* p) { return WordOf(p) & 1; }
    char* TopEnd() const { return m_TopEnd; }
    BaseAllocator* Fallback() const;

    char* m_Block;
    size_t m_BlockSize;
    MemLabelId m_FallbackLabel;
    char* m_Top = nullptr;
    // End of the top block, kept so that allocation need not read the top's header.
    char* m_TopEnd = nullptr;
};
