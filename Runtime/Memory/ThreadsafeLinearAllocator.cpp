#include "Runtime/Memory/ThreadsafeLinearAllocator.h"
#include <cstdlib>
#include <cstring>
#include <new>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryManager.h"

namespace
{
constexpr int kNoBlock = -1;
// The header keeps the distance to the chunk start in 23 bits.
constexpr size_t kMaxAlignment = (size_t(1) << 22);
constexpr int32_t kLeakLogMode = kLogModeDontExtractStacktrace | kLogModeWarning;
const char kDebugLine[] =
    "To Debug, enable the define: TLA_DEBUG_STACK_LEAK in ThreadsafeLinearAllocator.cpp. This will output the callstacks of the leaked allocations";
}

ThreadsafeLinearAllocator::ThreadsafeLinearAllocator(uint32_t blockSize, uint32_t maxBlockCount, bool leakWarnings, const char* name)
    : BaseAllocator(name), m_BlockSize(blockSize), m_MaxBlockCount(maxBlockCount < 256 ? maxBlockCount : 256) // the header keeps the index in 8 bits
      ,
      m_LeakWarnings(leakWarnings)
{
    // Blocks come straight from the system heap so that this allocator never
    // recurses into the memory manager except for overflow.
    m_Blocks = static_cast<Block*>(malloc(sizeof(Block) * (m_MaxBlockCount ? m_MaxBlockCount : 1)));
    if (!m_Blocks)
    {
        m_MaxBlockCount = 0;
        return;
    }
    for (uint32_t i = 0; i < m_MaxBlockCount; ++i)
        new (&m_Blocks[i]) Block{nullptr, {0}, {0}};
    AcquireBlock();
}

ThreadsafeLinearAllocator::~ThreadsafeLinearAllocator()
{
    Mutex::AutoLock lock(m_Mutex);
    const int32_t created = m_BlocksCreated.load(std::memory_order_relaxed);
    for (int32_t i = 0; i < created; ++i)
        free(m_Blocks[i].memory);
    free(m_Blocks);
    m_Blocks = nullptr;
}

bool ThreadsafeLinearAllocator::AcquireBlock()
{
    const int32_t created = m_BlocksCreated.load(std::memory_order_acquire);
    for (int32_t i = 0; i < created; ++i)
    {
        int32_t current = m_CurrentBlock.load(std::memory_order_acquire);
        if (i == current || m_Blocks[i].liveCount.load(std::memory_order_acquire) != 0)
            continue;
        m_Blocks[i].used.store(0, std::memory_order_release);
        while (!m_CurrentBlock.compare_exchange_weak(current, i, std::memory_order_acq_rel))
        {
        }
        return true;
    }
    if (uint32_t(created) >= m_MaxBlockCount)
        return false;
    char* memory = static_cast<char*>(malloc(m_BlockSize));
    if (!memory)
        return false;
    m_Blocks[created].memory = memory;
    m_Blocks[created].used.store(0, std::memory_order_relaxed);
    m_Blocks[created].liveCount.store(0, std::memory_order_relaxed);
    m_BlocksCreated.fetch_add(1, std::memory_order_acq_rel);
    m_CurrentBlock.store(created, std::memory_order_release);
    return true;
}

void* ThreadsafeLinearAllocator::Finish(char* chunk, size_t size, size_t alignment, uint64_t blockBits)
{
    const uintptr_t p = (reinterpret_cast<uintptr_t>(chunk) + alignment + 15) & ~uintptr_t(alignment - 1);
    const uint64_t distance = p - reinterpret_cast<uintptr_t>(chunk);
    const uint32_t frame = m_FrameIndex.load(std::memory_order_relaxed);
    const uint64_t word = blockBits | (distance << 9) | (uint64_t(kLiveMagic) << 32) | (uint64_t(frame) << 60);
    const uint64_t size64 = size;
    memcpy(reinterpret_cast<char*>(p) - 16, &size64, sizeof(size64));
    memcpy(reinterpret_cast<char*>(p) - 8, &word, sizeof(word));
    m_FrameCounts[frame].fetch_add(1, std::memory_order_relaxed);
    return reinterpret_cast<void*>(p);
}

void* ThreadsafeLinearAllocator::Allocate(size_t size, size_t alignment)
{
    if (alignment >= kMaxAlignment)
        return nullptr;
    const size_t need = size + alignment + 15;
    if (need < m_BlockSize)
    {
        for (;;)
        {
            const int32_t cur = m_CurrentBlock.load(std::memory_order_acquire);
            if (cur == kNoBlock)
                break;
            Block& block = m_Blocks[cur];
            block.liveCount.fetch_add(1, std::memory_order_acq_rel);
            const uint32_t used = block.used.fetch_add(uint32_t(need), std::memory_order_acq_rel) + uint32_t(need);
            if (used <= m_BlockSize)
                return Finish(block.memory + used - need, size, alignment, uint64_t(cur));

            block.liveCount.fetch_sub(1, std::memory_order_acq_rel);
            Mutex::AutoLock lock(m_Mutex);
            if (m_CurrentBlock.load(std::memory_order_acquire) == cur && !AcquireBlock())
            {
                int32_t expected = cur;
                if (m_CurrentBlock.compare_exchange_strong(expected, kNoBlock, std::memory_order_acq_rel))
                    break;
            }
        }
    }

    m_OverflowCount.fetch_add(1, std::memory_order_acq_rel);
    char* chunk = static_cast<char*>(AllocateOverflow(need));
    void* p = chunk ? Finish(chunk, size, alignment, kOverflowBit) : nullptr;
    bool recorded = false;
    if (p)
    {
        Mutex::AutoLock lock(m_OverflowMutex);
        recorded = m_OverflowPointers.Insert(reinterpret_cast<uintptr_t>(p));
    }
    if (!recorded)
    {
        if (chunk)
        {
            m_FrameCounts[m_FrameIndex.load(std::memory_order_relaxed)].fetch_sub(1, std::memory_order_relaxed);
            DeallocateOverflow(chunk);
        }
        m_OverflowCount.fetch_sub(1, std::memory_order_acq_rel);
        return nullptr;
    }
    return p;
}

void* ThreadsafeLinearAllocator::Reallocate(void* p, size_t size, size_t alignment)
{
    if (!p)
        return Allocate(size, alignment);
    const size_t old = GetAllocationSize(p);
    if (old >= size && (reinterpret_cast<uintptr_t>(p) & (alignment - 1)) == 0)
        return p;
    void* q = Allocate(size, alignment);
    if (!q)
        return nullptr;
    memcpy(q, p, old < size ? old : size);
    Deallocate(p);
    return q;
}

void ThreadsafeLinearAllocator::Deallocate(void* p)
{
    if (!p)
        return;
    const uint64_t word = HeaderWord(p);
    const bool overflow = (word & kOverflowBit) != 0;
    const uint32_t index = uint32_t(word & 0xFF);
    if (((word >> 32) & 0xFFFFFFF) != kLiveMagic || (!overflow && index >= uint32_t(m_BlocksCreated.load(std::memory_order_acquire))))
    {
        ErrorString("Invalid memory pointer was detected in ThreadsafeLinearAllocator::Deallocate!");
        return;
    }
    const uint64_t freedWord = (word & ~(uint64_t(0xFFFFFFF) << 32)) | (uint64_t(kFreedMagic) << 32);
    memcpy(static_cast<char*>(p) - 8, &freedWord, sizeof(freedWord));
    std::atomic<int32_t>& swept = m_SweptCounts[word >> 60];
    int32_t stale = swept.load(std::memory_order_relaxed);
    while (stale > 0 && !swept.compare_exchange_weak(stale, stale - 1, std::memory_order_relaxed))
    {
    }
    if (stale <= 0)
        m_FrameCounts[word >> 60].fetch_sub(1, std::memory_order_relaxed);

    if (overflow)
    {
        {
            Mutex::AutoLock lock(m_OverflowMutex);
            m_OverflowPointers.Erase(reinterpret_cast<uintptr_t>(p));
        }
        const uint64_t distance = (word >> 9) & 0x7FFFFF;
        DeallocateOverflow(static_cast<char*>(p) - distance);
        m_OverflowCount.fetch_sub(1, std::memory_order_acq_rel);
        return;
    }

    Block& block = m_Blocks[index];
    if (block.liveCount.fetch_sub(1, std::memory_order_acq_rel) == 1 && m_CurrentBlock.load(std::memory_order_acquire) == kNoBlock)
    {
        // Every block had run out: the one just emptied takes over at once. Checked again
        // under the lock: meanwhile the block may have been taken up and filled again.
        Mutex::AutoLock lock(m_Mutex);
        if (m_CurrentBlock.load(std::memory_order_acquire) == kNoBlock && block.liveCount.load(std::memory_order_acquire) == 0)
        {
            block.used.store(0, std::memory_order_release);
            m_CurrentBlock.store(int32_t(index), std::memory_order_release);
        }
    }
}

bool ThreadsafeLinearAllocator::DeallocateIfOwned(void* p)
{
    Deallocate(p);
    return true;
}

bool ThreadsafeLinearAllocator::OwnsPointer(const void* p)
{
    const char* c = static_cast<const char*>(p);
    const int32_t created = m_BlocksCreated.load(std::memory_order_acquire);
    for (int32_t i = 0; i < created; ++i)
        if (c >= m_Blocks[i].memory && c < m_Blocks[i].memory + m_BlockSize)
            return true;
    if (m_OverflowCount.load(std::memory_order_acquire) > 0)
        return OverflowOwnsPointer(p);
    return false;
}

size_t ThreadsafeLinearAllocator::GetAllocationSize(const void* p)
{
    uint64_t size;
    memcpy(&size, static_cast<const char*>(p) - 16, sizeof(size));
    return size_t(size);
}

size_t ThreadsafeLinearAllocator::GetUsedBytes()
{
    size_t total = 0;
    const int32_t created = m_BlocksCreated.load(std::memory_order_acquire);
    for (int32_t i = 0; i < created; ++i)
    {
        if (m_Blocks[i].liveCount.load(std::memory_order_acquire) == 0)
            continue;
        const uint32_t used = m_Blocks[i].used.load(std::memory_order_acquire);
        total += used < m_BlockSize ? used : m_BlockSize;
    }
    return total;
}

size_t ThreadsafeLinearAllocator::GetReservedBytes()
{
    return size_t(m_BlockSize) * size_t(m_BlocksCreated.load(std::memory_order_acquire));
}

void ThreadsafeLinearAllocator::EndFrame(bool final)
{
    const uint32_t next = (m_FrameIndex.load(std::memory_order_relaxed) + 1) % kFrameCount;
    const int32_t old = m_FrameCounts[next].exchange(0, std::memory_order_acq_rel);
    if (old > 0)
        m_SweptCounts[next].fetch_add(old, std::memory_order_relaxed);
    if (old > 0 && m_LeakWarnings)
    {
        LogMessageAt("Internal: JobTempAlloc has allocations that are more than 4 frames old - this is not allowed and likely a leak", __FILE__, __LINE__, kLeakLogMode);
        LogMessageAt(kDebugLine, __FILE__, __LINE__, kLeakLogMode);
    }
    m_FrameIndex.store(next, std::memory_order_relaxed);

    if (!final)
        return;
    const int32_t created = m_BlocksCreated.load(std::memory_order_acquire);
    for (int32_t i = 0; i < created; ++i)
    {
        if (m_Blocks[i].liveCount.load(std::memory_order_acquire) != 0)
        {
            LogMessageAt("Internal: There are remaining Allocations on the JobTempAlloc. This is a leak, and will impact performance", __FILE__, __LINE__, kLeakLogMode);
            LogMessageAt(kDebugLine, __FILE__, __LINE__, kLeakLogMode);
            return;
        }
    }
}

void* ThreadsafeLinearAllocator::AllocateOverflow(size_t size)
{
    return GetMemoryManager().Allocate(size, 16, kMemTempOverflow, kAllocateOptionsNone, "", 0);
}

void ThreadsafeLinearAllocator::DeallocateOverflow(void* p)
{
    GetMemoryManager().Deallocate(p, kMemTempOverflow);
}

bool ThreadsafeLinearAllocator::OverflowOwnsPointer(const void* p)
{
    // The overflow allocator knows the chunk, not the pointer inside it; the header
    // in front of p may not be ours to read, so the answer comes from our own records.
    Mutex::AutoLock lock(m_OverflowMutex);
    return m_OverflowPointers.Contains(reinterpret_cast<uintptr_t>(p));
}
