// Plain heap use goes through the memory manager under NewDelete.
#include <new>
#include "Runtime/Memory/MemoryManager.h"

namespace
{
inline void* NewOrThrow(size_t size, const char* file)
{
    void* p = GetMemoryManager().Allocate(size, 16, kMemNewDelete, kAllocateOptionsNone, file, 0);
    // The manager has reported already; a throwing new must not hand back null.
    if (!p)
        throw std::bad_alloc();
    return p;
}
}

void* operator new(size_t size)
{
    return NewOrThrow(size == 0 ? 4 : size, "Overloaded New");
}

void* operator new[](size_t size)
{
    return NewOrThrow(size == 0 ? 4 : size, "Overloaded New[]");
}

void* operator new(size_t size, const std::nothrow_t&) noexcept
{
    return GetMemoryManager().Allocate(size, 16, kMemNewDelete, kAllocateOptionsNone, "Overloaded New", 0);
}

void* operator new[](size_t size, const std::nothrow_t&) noexcept
{
    return GetMemoryManager().Allocate(size, 16, kMemNewDelete, kAllocateOptionsNone, "Overloaded New[]", 0);
}

void operator delete(void* p) noexcept
{
    if (p)
        GetMemoryManager().Deallocate(p, kMemNewDelete);
}

void operator delete[](void* p) noexcept
{
    if (p)
        GetMemoryManager().Deallocate(p, kMemNewDelete);
}

void operator delete(void* p, size_t) noexcept
{
    if (p)
        GetMemoryManager().Deallocate(p, kMemNewDelete);
}

void operator delete[](void* p, size_t) noexcept
{
    if (p)
        GetMemoryManager().Deallocate(p, kMemNewDelete);
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
    if (p)
        GetMemoryManager().Deallocate(p, kMemNewDelete);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    if (p)
        GetMemoryManager().Deallocate(p, kMemNewDelete);
}
