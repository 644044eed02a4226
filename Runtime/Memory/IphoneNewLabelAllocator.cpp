#include "Runtime/Memory/IphoneNewLabelAllocator.h"
#include <malloc.h>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include "Runtime/Memory/MemoryManager.h"

IphoneNewLabelAllocator::IphoneNewLabelAllocator(const char* name, MemoryManager* manager)
    : BaseAllocator(name), m_Manager(manager)
{
}

IphoneNewLabelAllocator::~IphoneNewLabelAllocator() = default;

namespace
{
// What the system heap aligns every block to anyway; only a stricter alignment needs its own call,
// and only then can a reallocation not grow in place.
constexpr size_t kSystemHeapAlignment = alignof(std::max_align_t);
}

void* IphoneNewLabelAllocator::Allocate(size_t size, size_t alignment)
{
    if (alignment > kSystemHeapAlignment)
    {
        void* p = nullptr;
        if (posix_memalign(&p, alignment, size) != 0)
            return nullptr;
        return p;
    }
    return malloc(size);
}

void* IphoneNewLabelAllocator::Reallocate(void* p, size_t size, size_t alignment)
{
    if (size != 0 && alignment > kSystemHeapAlignment)
    {
        void* block = nullptr;
        if (posix_memalign(&block, alignment, size) != 0)
            return nullptr;
        if (p)
        {
            const size_t old = malloc_usable_size(p);
            if (old != 0)
            {
                memcpy(block, p, old < size ? old : size);
                free(p);
            }
        }
        return block;
    }
    return realloc(p, size);
}

void IphoneNewLabelAllocator::Deallocate(void* p)
{
    free(p);
}

bool IphoneNewLabelAllocator::OwnsPointer(const void* p)
{
    if (!p)
        return false;
    if (m_Manager && !m_Manager->MayBeSystemHeapPointer(p))
        return false;
    return malloc_usable_size(const_cast<void*>(p)) != 0;
}

size_t IphoneNewLabelAllocator::GetAllocationSize(const void* p)
{
    return p ? malloc_usable_size(const_cast<void*>(p)) : 0;
}
