#pragma once
// Thin malloc/free allocator: serves every label before the manager is set up,
// and NewDelete afterwards. Keeps no statistics.
#include "Runtime/Memory/BaseAllocator.h"

class MemoryManager;

class IphoneNewLabelAllocator : public BaseAllocator
{
public:
    // With a manager, a pointer that one of the manager's own allocators owns is
    // never taken for a system-heap block: the heap size query is only safe on
    // pointers the system heap really handed out.
    explicit IphoneNewLabelAllocator(const char* name, MemoryManager* manager = nullptr);
    ~IphoneNewLabelAllocator() override;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* p, size_t size, size_t alignment) override;
    void Deallocate(void* p) override;
    bool OwnsPointer(const void* p) override;
    size_t GetAllocationSize(const void* p) override;

private:
    MemoryManager* m_Manager;
};
