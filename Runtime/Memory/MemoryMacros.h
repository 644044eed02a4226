#pragma once
// The engine-wide allocation entry points. Every allocation names its label and
// source position; the memory manager routes it to an allocator.
#include <cstddef>
#include <cstdint>
#include <new>
#include <utility>
#include "Runtime/Memory/MemoryLabels.h"

void* MemAlloc(size_t size, MemLabelId label, size_t alignment, const char* file, int line);
void* MemAllocAligned(size_t size, size_t alignment, MemLabelId label, AllocateOptions options, const char* file, int line);
void* MemRealloc(void* ptr, size_t size, size_t alignment, MemLabelId label, AllocateOptions options, const char* file, int line);
void MemFree(void* ptr, MemLabelId label);
void MemFreeNoexcept(void* ptr, MemLabelId label) noexcept;

#define VX_DEFAULT_ALIGN 16

#define VX_MALLOC(label, size) MemAlloc((size), (label), VX_DEFAULT_ALIGN, __FILE__, __LINE__)
#define VX_MALLOC_ALIGNED(label, size, align) MemAllocAligned((size), (align), (label), kAllocateOptionsNone, __FILE__, __LINE__)
#define VX_MALLOC_MAY_FAIL(label, size, align) MemAllocAligned((size), (align), (label), kAllocateOptionsMayFail, __FILE__, __LINE__)
#define VX_REALLOC_ALIGNED(label, ptr, size, align) MemRealloc((ptr), (size), (align), (label), kAllocateOptionsNone, __FILE__, __LINE__)
#define VX_FREE(label, ptr) MemFree((ptr), (label))

// Construct and destroy single objects under a label.
template <typename T, typename... Args>
T* VxNew(MemLabelId label, const char* file, int line, Args&&... args)
{
    void* mem = MemAlloc(sizeof(T), label, alignof(T) > VX_DEFAULT_ALIGN ? alignof(T) : VX_DEFAULT_ALIGN, file, line);
    try
    {
        return new (mem) T(std::forward<Args>(args)...);
    }
    catch (...)
    {
        MemFreeNoexcept(mem, label);
        throw;
    }
}

template <typename T>
void VxDelete(T* object, MemLabelId label)
{
    if (!object)
        return;
    object->~T();
    MemFree(object, label);
}

#define VX_NEW(T, label, ...) VxNew<T>((label), __FILE__, __LINE__, ##__VA_ARGS__)
#define VX_DELETE(ptr, label) VxDelete((ptr), (label))
