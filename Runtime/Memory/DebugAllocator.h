#pragma once
// Guard-page allocator for hunting memory errors: every block gets its own
// mapping at ever-increasing addresses, ending in a guard page, and freed
// memory is unmapped so that it is never reused.
#include <atomic>
#include <cstdint>
#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Threads/Mutex.h"

class DebugAllocator : public BaseAllocator
{
public:
    static constexpr uint32_t kMagic = 0xD09F00D;
    enum GuardMode : int32_t
    {
        kGuardNone = 0,
        kGuardReadOnly = 1,
        kGuardInaccessible = 2,
    };

    explicit DebugAllocator(const char* name);
    ~DebugAllocator() override;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* p, size_t size, size_t alignment) override;
    void Deallocate(void* p) override;
    bool OwnsPointer(const void* p) override;
    size_t GetAllocationSize(const void* p) override;

    void SetGuardMode(int32_t mode) { m_GuardMode = mode; }
    int32_t GetGuardMode() const { return m_GuardMode; }
    size_t GetPageSize() const { return m_PageSize; }

private:
    struct Mapping
    {
        uintptr_t pointer; // 0 empty, 1 removed
        uintptr_t start;
        size_t length;
    };

    void* MapBlock(size_t length);
    // The record of live mappings; m_Mutex held.
    Mapping* FindMapping(uintptr_t p);
    bool InsertMapping(uintptr_t p, uintptr_t start, size_t length);
    bool GrowTable();

    size_t m_PageSize;
    size_t m_Granularity;
    int32_t m_GuardMode = kGuardInaccessible;
    Mutex m_Mutex;
    std::atomic<uint64_t> m_NextAddress{0};

    // Ownership comes from this table, never from reading memory in front of a pointer.
    Mapping* m_Table = nullptr;
    size_t m_TableCapacity = 0;
    size_t m_TableUsed = 0; // live and removed entries
    std::atomic<bool> m_ReportedMapFailure{false};
};
