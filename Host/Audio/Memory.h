#pragma once
// Every allocation of the kit, routed through the callbacks the owner installs before the
// first system exists (malloc, realloc and free until then).
#include <cstddef>
#include <new>
#include <utility>
#include "Host/Audio/AudioTypes.h"

namespace host::audio
{
// Installs the owner's callbacks. Refused (ERR_INITIALIZED) while any kit object lives;
// a pool is not supported (ERR_UNSUPPORTED).
RESULT Memory_Initialize(void* poolmem, int poollen, MEMORY_ALLOCCALLBACK useralloc, MEMORY_REALLOCCALLBACK userrealloc, MEMORY_FREECALLBACK userfree, MEMORY_TYPE memtypeflags);

void* KitAlloc(size_t size, MEMORY_TYPE type, const char* source);
void* KitRealloc(void* ptr, size_t size, MEMORY_TYPE type, const char* source);
void KitFree(void* ptr, MEMORY_TYPE type, const char* source);

template <typename T, typename... Args>
T* KitNew(const char* source, Args&&... args)
{
    void* memory = KitAlloc(sizeof(T), MEMORY_NORMAL, source);
    return memory ? new (memory) T(std::forward<Args>(args)...) : nullptr;
}

template <typename T>
void KitDelete(T* object, const char* source)
{
    if (!object)
        return;
    object->~T();
    KitFree(object, MEMORY_NORMAL, source);
}

// Containers of the kit allocate through the callbacks too.
template <typename T, MEMORY_TYPE Type = MEMORY_NORMAL>
struct KitAllocator
{
    using value_type = T;
    KitAllocator() = default;
    template <typename U>
    KitAllocator(const KitAllocator<U, Type>&) {}
    T* allocate(size_t n)
    {
        void* p = KitAlloc(n * sizeof(T), Type, "container");
        if (!p)
            throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, size_t) { KitFree(p, Type, "container"); }
    template <typename U>
    struct rebind
    {
        using other = KitAllocator<U, Type>;
    };
    bool operator==(const KitAllocator&) const { return true; }
};

// Number of live kit objects (systems), to refuse re-routing memory under them.
void KitObjectCreated();
void KitObjectDestroyed();
} // namespace host::audio
