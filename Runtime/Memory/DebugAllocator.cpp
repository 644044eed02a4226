#include "Runtime/Memory/DebugAllocator.h"
#include <sys/mman.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include "Runtime/Memory/MemoryDiagnostics.h"

namespace
{
constexpr uintptr_t kEmpty = 0;
constexpr uintptr_t kRemoved = 1;
constexpr size_t kInitialTableCapacity = 4096;

inline size_t HashPointer(uintptr_t p) { return size_t((p >> 4) * 0x9E3779B97F4A7C15ull >> 20); }

void* MapAnonymous(void* hint, size_t length)
{
    void* m = mmap(hint, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return m == MAP_FAILED ? nullptr : m;
}
}

DebugAllocator::DebugAllocator(const char* name)
    : BaseAllocator(name)
{
    m_PageSize = size_t(getpagesize());
    m_Granularity = m_PageSize;
    if (void* probe = MapAnonymous(nullptr, m_PageSize))
    {
        m_NextAddress.store(reinterpret_cast<uint64_t>(probe) + m_PageSize, std::memory_order_relaxed);
        munmap(probe, m_PageSize);
    }
}

DebugAllocator::~DebugAllocator()
{
    Mutex::AutoLock lock(m_Mutex);
    if (m_Table)
        munmap(m_Table, m_TableCapacity * sizeof(Mapping));
    m_Table = nullptr;
    m_TableCapacity = 0;
    m_TableUsed = 0;
}

void* DebugAllocator::MapBlock(size_t length)
{
    for (int i = 0; i <= 32; ++i)
    {
        const size_t step = m_PageSize << i;
        const size_t gap = ((length - 1) - m_PageSize + step + m_Granularity) & ~(m_Granularity - 1);
        const uint64_t address = m_NextAddress.fetch_add(gap, std::memory_order_relaxed);
        void* m = MapAnonymous(reinterpret_cast<void*>(address), length);
        if (!m)
        {
            // Give the address range back: a request too large to map must not
            // push every later block out of the address space.
            uint64_t expected = address + gap;
            m_NextAddress.compare_exchange_strong(expected, address, std::memory_order_relaxed);
            if (errno == ENOMEM && !m_ReportedMapFailure.exchange(true))
                LogAllocatorError("DebugAllocator could not map memory: the process is out of address space or has reached "
                                  "the system's limit on memory mappings (vm.max_map_count); allocations fail from here on",
                                  0x11);
            return nullptr;
        }
        if (reinterpret_cast<uint64_t>(m) + m_Granularity >= address)
            return m;
        munmap(m, length);
    }
    return nullptr;
}

void* DebugAllocator::Allocate(size_t size, size_t alignment)
{
    size_t total;
    if (__builtin_add_overflow(size, alignment + 2 * m_PageSize + 15, &total))
        return nullptr;
    const size_t length = total & ~(m_PageSize - 1);
    char* start = static_cast<char*>(MapBlock(length));
    if (!start)
        return nullptr;
    char* guard = start + length - m_PageSize;
    bool guarded = true;
    if (m_GuardMode == kGuardInaccessible)
        guarded = mprotect(guard, m_PageSize, PROT_NONE) == 0 && (madvise(guard, m_PageSize, MADV_DONTNEED), true);
    else if (m_GuardMode == kGuardReadOnly)
        guarded = mprotect(guard, m_PageSize, PROT_READ) == 0;
    if (!guarded)
    {
        // Splitting the mapping for its guard page needs another map entry.
        munmap(start, length);
        if (!m_ReportedMapFailure.exchange(true))
            LogAllocatorError("DebugAllocator could not protect a guard page: the process has reached the system's limit on "
                              "memory mappings (vm.max_map_count); allocations fail from here on",
                              0x11);
        return nullptr;
    }

    const uintptr_t end = reinterpret_cast<uintptr_t>(start) + length;
    const uintptr_t u = ((end & ~uintptr_t(m_PageSize - 1)) - m_PageSize - size) & ~uintptr_t(alignment - 1);
    char* p = reinterpret_cast<char*>(u);
    // The header's 16-bit fields are informative only; unmapping uses the record.
    const uint64_t size64 = size;
    const uint16_t distance = uint16_t(u - reinterpret_cast<uintptr_t>(start));
    const uint16_t slack = uint16_t(length - size);
    const uint32_t magic = kMagic;
    memcpy(p - 16, &size64, 8);
    memcpy(p - 8, &distance, 2);
    memcpy(p - 6, &slack, 2);
    memcpy(p - 4, &magic, 4);

    {
        Mutex::AutoLock lock(m_Mutex);
        if (!InsertMapping(u, reinterpret_cast<uintptr_t>(start), length))
        {
            munmap(start, length);
            return nullptr;
        }
        ReadWriteSpinLock::AutoWriteLock statsLock(m_StatsLock);
        RegisterAllocationSingleWriter(size, length - size);
        AddRelaxed(m_ReservedBytes, int64_t(length));
    }
    return p;
}

void* DebugAllocator::Reallocate(void* p, size_t size, size_t alignment)
{
    void* q = Allocate(size, alignment);
    if (p && q)
    {
        const size_t old = GetAllocationSize(p);
        memcpy(q, p, old < size ? old : size);
        Deallocate(p);
    }
    return q;
}

void DebugAllocator::Deallocate(void* p)
{
    if (!p)
        return;
    uintptr_t start;
    size_t length;
    {
        Mutex::AutoLock lock(m_Mutex);
        Mapping* m = FindMapping(reinterpret_cast<uintptr_t>(p));
        if (!m)
            return; // not ours: leave it alone rather than unmap a guess
        start = m->start;
        length = m->length;
        m->pointer = kRemoved;
        const size_t size = GetAllocationSize(p);
        ReadWriteSpinLock::AutoWriteLock statsLock(m_StatsLock);
        RegisterDeallocationSingleWriter(size, length - size);
        AddRelaxed(m_ReservedBytes, -int64_t(length));
    }
    munmap(reinterpret_cast<void*>(start), length);
}

bool DebugAllocator::OwnsPointer(const void* p)
{
    if (!p)
        return false;
    Mutex::AutoLock lock(m_Mutex);
    return FindMapping(reinterpret_cast<uintptr_t>(p)) != nullptr;
}

size_t DebugAllocator::GetAllocationSize(const void* p)
{
    if (!p)
        return 0;
    uint64_t size;
    memcpy(&size, static_cast<const char*>(p) - 16, 8);
    return size_t(size);
}

// ---- record of mappings: open addressing over memory mapped for it ----

DebugAllocator::Mapping* DebugAllocator::FindMapping(uintptr_t p)
{
    if (!m_Table || p <= kRemoved)
        return nullptr;
    const size_t mask = m_TableCapacity - 1;
    for (size_t i = HashPointer(p) & mask, n = 0; n < m_TableCapacity; i = (i + 1) & mask, ++n)
    {
        if (m_Table[i].pointer == p)
            return &m_Table[i];
        if (m_Table[i].pointer == kEmpty)
            return nullptr;
    }
    return nullptr;
}

bool DebugAllocator::GrowTable()
{
    size_t live = 0;
    for (size_t i = 0; i < m_TableCapacity; ++i)
        live += m_Table[i].pointer > kRemoved;
    size_t capacity = m_TableCapacity ? m_TableCapacity : kInitialTableCapacity;
    while (live * 4 >= capacity)
        capacity *= 2;
    Mapping* table = static_cast<Mapping*>(MapAnonymous(nullptr, capacity * sizeof(Mapping)));
    if (!table)
        return false;
    const size_t mask = capacity - 1;
    for (size_t i = 0; i < m_TableCapacity; ++i)
    {
        const Mapping& m = m_Table[i];
        if (m.pointer <= kRemoved)
            continue;
        size_t j = HashPointer(m.pointer) & mask;
        while (table[j].pointer != kEmpty)
            j = (j + 1) & mask;
        table[j] = m;
    }
    if (m_Table)
        munmap(m_Table, m_TableCapacity * sizeof(Mapping));
    m_Table = table;
    m_TableCapacity = capacity;
    m_TableUsed = live;
    return true;
}

bool DebugAllocator::InsertMapping(uintptr_t p, uintptr_t start, size_t length)
{
    if ((m_TableUsed + 1) * 2 > m_TableCapacity && !GrowTable())
        return false;
    const size_t mask = m_TableCapacity - 1;
    size_t i = HashPointer(p) & mask;
    while (m_Table[i].pointer > kRemoved)
        i = (i + 1) & mask;
    if (m_Table[i].pointer == kEmpty)
        ++m_TableUsed;
    m_Table[i] = Mapping{p, start, length};
    return true;
}
