#include "Host/Audio/Memory.h"
#include <atomic>
#include <cstdlib>

namespace host::audio
{
namespace
{
void* DefaultAlloc(unsigned int size, MEMORY_TYPE, const char*) { return std::malloc(size ? size : 1); }
void* DefaultRealloc(void* ptr, unsigned int size, MEMORY_TYPE, const char*) { return std::realloc(ptr, size ? size : 1); }
void DefaultFree(void* ptr, MEMORY_TYPE, const char*) { std::free(ptr); }

MEMORY_ALLOCCALLBACK gAlloc = DefaultAlloc;
MEMORY_REALLOCCALLBACK gRealloc = DefaultRealloc;
MEMORY_FREECALLBACK gFree = DefaultFree;
std::atomic<int> gLiveObjects{0};
} // namespace

RESULT Memory_Initialize(void* poolmem, int poollen, MEMORY_ALLOCCALLBACK useralloc, MEMORY_REALLOCCALLBACK userrealloc, MEMORY_FREECALLBACK userfree, MEMORY_TYPE)
{
    if (gLiveObjects.load() != 0)
        return ERR_INITIALIZED;
    if (poolmem || poollen)
        return ERR_UNSUPPORTED;
    if (!useralloc && !userrealloc && !userfree)
    {
        gAlloc = DefaultAlloc;
        gRealloc = DefaultRealloc;
        gFree = DefaultFree;
        return OK;
    }
    if (!useralloc || !userfree)
        return ERR_INVALID_PARAM;
    gAlloc = useralloc;
    gRealloc = userrealloc;
    gFree = userfree;
    return OK;
}

void* KitAlloc(size_t size, MEMORY_TYPE type, const char* source)
{
    return gAlloc((unsigned int)size, type, source);
}

void* KitRealloc(void* ptr, size_t size, MEMORY_TYPE type, const char* source)
{
    if (gRealloc)
        return gRealloc(ptr, (unsigned int)size, type, source);
    return nullptr;
}

void KitFree(void* ptr, MEMORY_TYPE type, const char* source)
{
    if (ptr)
        gFree(ptr, type, source);
}

void KitObjectCreated() { gLiveObjects.fetch_add(1); }
void KitObjectDestroyed() { gLiveObjects.fetch_sub(1); }
} // namespace host::audio
