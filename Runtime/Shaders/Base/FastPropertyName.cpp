#include "Runtime/Shaders/Base/FastPropertyName.h"
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <map>
#include <new>
#include <pthread.h>
#include <unistd.h>
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/Base/BuiltinShaderParamNames.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"
#include "Runtime/Utilities/Crc32.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

// glibc's: the main thread's stack pointer when the process started.
extern "C" void* __libc_stack_end;

namespace
{
constexpr const char kNonInit[] = "<noninit>";

struct CStringLess
{
    bool operator()(const char* a, const char* b) const { return std::strcmp(a, b) < 0; }
};

uint64_t Load64(const char* p)
{
    uint64_t word;
    std::memcpy(&word, p, 8);
    return word;
}

uint64_t Load32(const char* p)
{
    uint32_t word;
    std::memcpy(&word, p, 4);
    return word;
}

uint64_t Mix(uint64_t h, uint64_t word)
{
    h = (h ^ word) * 0xBF58476D1CE4E5B9ull;
    return h ^ (h >> 31);
}

// Length plus the first, middle and last words: fixed-size loads, no loop. Names that differ
// only elsewhere share a hash and are told apart by the comparison.
uint64_t HashName(const char* name, size_t length)
{
    uint64_t h = 0x9E3779B97F4A7C15ull ^ length;
    if (length >= 8)
    {
        h = Mix(h, Load64(name));
        h = Mix(h, Load64(name + length / 2 - 4));
        h = Mix(h, Load64(name + length - 8));
    }
    else if (length >= 4)
        h = Mix(h, Load32(name) | Load32(name + length - 4) << 32);
    else if (length > 0)
        h = Mix(h, uint64_t(uint8_t(name[0])) | uint64_t(uint8_t(name[length / 2])) << 8 | uint64_t(uint8_t(name[length - 1])) << 16);
    return h ^ (h >> 29);
}

// Open-addressing table of every resolved name, read without a lock: a writer (holding the
// registry's write side) fills a slot's fields and then publishes its name with a release
// store, and replaces a full table by a larger copy. A reader that misses, even on a
// superseded table, falls back to the locked path, which looks again in the name map.
struct NameSlot
{
    std::atomic<const char*> name{nullptr};
    std::atomic<uint64_t> hash{0};
    std::atomic<uint32_t> length{0};
    std::atomic<int32_t> id{-1};
};

struct NameTable
{
    size_t mask;
    size_t used;
    NameSlot* slots;
};

NameTable* NewTable(size_t capacity)
{
    NameTable* table = VX_NEW(NameTable, kMemShader);
    table->mask = capacity - 1;
    table->used = 0;
    table->slots = static_cast<NameSlot*>(VX_MALLOC(kMemShader, capacity * sizeof(NameSlot)));
    for (size_t i = 0; i < capacity; ++i)
        new (table->slots + i) NameSlot();
    return table;
}

void DeleteTable(NameTable* table)
{
    VX_FREE(kMemShader, table->slots);
    VX_DELETE(table, kMemShader);
}

void PutInTable(NameTable& table, const char* name, uint32_t length, uint64_t hash, int32_t id)
{
    size_t at = size_t(hash) & table.mask;
    while (table.slots[at].name.load(std::memory_order_relaxed) != nullptr)
        at = (at + 1) & table.mask;
    NameSlot& slot = table.slots[at];
    slot.hash.store(hash, std::memory_order_relaxed);
    slot.length.store(length, std::memory_order_relaxed);
    slot.id.store(id, std::memory_order_relaxed);
    slot.name.store(name, std::memory_order_release);
    ++table.used;
}

bool FindInTable(const NameTable& table, const char* name, uint32_t length, uint64_t hash, int32_t& id)
{
    for (size_t at = size_t(hash) & table.mask;; at = (at + 1) & table.mask)
    {
        const NameSlot& slot = table.slots[at];
        const char* stored = slot.name.load(std::memory_order_acquire);
        if (stored == nullptr)
            return false;
        if (slot.hash.load(std::memory_order_relaxed) == hash && slot.length.load(std::memory_order_relaxed) == length && std::memcmp(stored, name, length) == 0)
        {
            id = slot.id.load(std::memory_order_relaxed);
            return true;
        }
    }
}

struct Registry
{
    // Every resolved name, built-ins included, in byte-wise order (FindByNameHash walks it).
    std::map<const char*, int32_t, CStringLess> map;
    // Entry i is the name of registered id i; shares the map's copies.
    dynamic_array<const char*> list{kMemDynamicArray};
    int32_t counter = 0;
    std::atomic<NameTable*> table{nullptr};
    // Superseded tables stay readable until shutdown; readers may still be on them.
    dynamic_array<NameTable*> retired{kMemShader};
};

ReadWriteSpinLock gLock;
std::atomic<Registry*> gRegistry{nullptr};
std::atomic<uint32_t> gRun{0};

// Requests made before start-up, many from static initialisers, so the list is plain C memory
// that needs no memory manager; it grows as far as it has to.
struct DeferredRequest
{
    int32_t* id;
    const char* name;
};
DeferredRequest* gDeferred = nullptr;
size_t gDeferredCount = 0;
size_t gDeferredCapacity = 0;

// An id on the calling thread's stack is gone by start-up: writing it then would hit whatever
// the stack holds by that time. Not inlined: its own frame lies below every caller's.
__attribute__((noinline)) bool IsOnCallingThreadsStack(const void* address)
{
    const char* p = static_cast<const char*>(address);
    // The main thread's callers lie between this frame and where its stack began; asking the
    // thread library instead would read the whole memory map.
    if (gettid() == getpid())
        return p >= static_cast<const char*>(__builtin_frame_address(0)) && p < static_cast<const char*>(__libc_stack_end);
    // Another thread's stack does not move: asked once per thread.
    struct StackBounds
    {
        bool asked = false;
        bool known = false;
        const char* base = nullptr;
        size_t size = 0;
    };
    thread_local StackBounds bounds;
    if (!bounds.asked)
    {
        bounds.asked = true;
        pthread_attr_t attributes;
        if (pthread_getattr_np(pthread_self(), &attributes) == 0)
        {
            void* base = nullptr;
            bounds.known = pthread_attr_getstack(&attributes, &base, &bounds.size) == 0;
            bounds.base = static_cast<const char*>(base);
            pthread_attr_destroy(&attributes);
        }
    }
    return bounds.known && p >= bounds.base && p < bounds.base + bounds.size;
}

void DeferRequest(int32_t* id, const char* name)
{
    if (gDeferredCount == gDeferredCapacity)
    {
        const size_t capacity = gDeferredCapacity == 0 ? 500 : gDeferredCapacity * 2;
        void* grown = std::realloc(gDeferred, capacity * sizeof(DeferredRequest));
        if (grown == nullptr)
            std::abort();
        gDeferred = static_cast<DeferredRequest*>(grown);
        gDeferredCapacity = capacity;
    }
    gDeferred[gDeferredCount++] = DeferredRequest{id, name};
}

int32_t BuiltinId(const char* name)
{
    int index = 0;
    if (FindBuiltinVectorParam(name, &index))
        return int32_t(kFastPropertyBuiltinVector | uint32_t(index));
    if (FindBuiltinMatrixParam(name, &index))
        return int32_t(kFastPropertyBuiltinMatrix | uint32_t(index));
    if (FindBuiltinTextureParam(name, &index))
        return int32_t(kFastPropertyBuiltinTexture | uint32_t(index));
    return -1;
}

// Under the write side: the id the name has, giving it one when it is new.
int32_t Register(Registry& registry, char* copy, uint32_t length, uint64_t hash, int32_t builtinId)
{
    auto found = registry.map.find(copy);
    if (found != registry.map.end())
    {
        VX_FREE(kMemShader, copy);
        return found->second;
    }
    int32_t id = builtinId;
    if (id == -1)
    {
        id = registry.counter++;
        registry.list.push_back(copy);
    }
    registry.map.emplace(copy, id);

    NameTable* table = registry.table.load(std::memory_order_relaxed);
    if ((table->used + 1) * 2 > table->mask + 1)
    {
        NameTable* larger = NewTable((table->mask + 1) * 2);
        for (const auto& [name, existing] : registry.map)
            if (name != copy)
                PutInTable(*larger, name, uint32_t(std::strlen(name)), HashName(name, std::strlen(name)), existing);
        registry.retired.push_back(table);
        registry.table.store(larger, std::memory_order_release);
        table = larger;
    }
    PutInTable(*table, copy, length, hash, id);
    return id;
}

// The id of a name once the registry runs.
int32_t Resolve(Registry& registry, const char* name)
{
    if (name[0] == '<' && std::strcmp(name, kNonInit) == 0)
        return -1;

    const size_t length = std::strlen(name);
    const uint64_t hash = HashName(name, length);
    int32_t id;
    if (FindInTable(*registry.table.load(std::memory_order_acquire), name, uint32_t(length), hash, id))
        return id;

    const int32_t builtinId = BuiltinId(name);
    char* copy = static_cast<char*>(VX_MALLOC_ALIGNED(kMemShader, length + 1, 16));
    std::memcpy(copy, name, length + 1);
    ReadWriteSpinLock::AutoWriteLock lock(gLock);
    return Register(registry, copy, uint32_t(length), hash, builtinId);
}
} // namespace

void FastPropertyName::Init(const char* name)
{
    Registry* registry = gRegistry.load(std::memory_order_acquire);
    if (registry == nullptr)
    {
        if (IsOnCallingThreadsStack(&index))
            index = -1;
        else
            DeferRequest(&index, name);
    }
    else
        index = Resolve(*registry, name);
}

FastPropertyName ResolveFastPropertyName(const char* name)
{
    Registry* registry = gRegistry.load(std::memory_order_acquire);
    return FastPropertyName(registry != nullptr ? Resolve(*registry, name) : -1);
}

const char* FastPropertyName::GetName() const
{
    if (index == -1)
        return kNonInit;
    const int32_t builtinIndex = int32_t(uint32_t(index) & kFastPropertyIndexMask);
    switch (uint32_t(index) & kFastPropertyKindMask)
    {
        case kFastPropertyBuiltinMatrix: return GetBuiltinMatrixParamName(builtinIndex);
        case kFastPropertyBuiltinTexture: return GetBuiltinTextureParamName(builtinIndex);
        case kFastPropertyBuiltinVector: return GetBuiltinVectorParamName(builtinIndex);
        default: break;
    }
    Registry* registry = gRegistry.load(std::memory_order_acquire);
    if (registry == nullptr)
        return kNonInit;
    ReadWriteSpinLock::AutoReadLock lock(gLock);
    return size_t(index) < registry->list.size() ? registry->list[size_t(index)] : kNonInit;
}

FastPropertyName FastPropertyName::FindByNameHash(uint32_t hash)
{
    FastPropertyName result;
    Registry* registry = gRegistry.load(std::memory_order_acquire);
    if (registry == nullptr)
        return result;
    ReadWriteSpinLock::AutoReadLock lock(gLock);
    for (const auto& [name, id] : registry->map)
        if (PropertyNameHash(name) == hash)
            result.index = id;
    return result;
}

uint32_t PropertyNameHash(const char* name)
{
    return ComputeCrc32(name, std::strlen(name)) & 0x0FFFFFFFu;
}

void InitializeFastPropertyNames()
{
    if (gRegistry.load(std::memory_order_relaxed) != nullptr)
        return;
    CreateBuiltinParamNames();
    Registry* registry = VX_NEW(Registry, kMemShader);
    registry->table.store(NewTable(256), std::memory_order_relaxed);
    gRegistry.store(registry, std::memory_order_release);
    gRun.fetch_add(1, std::memory_order_acq_rel);

    FastPropertyName empty;
    empty.Init("");
    for (size_t i = 0; i < gDeferredCount; ++i)
    {
        FastPropertyName resolved;
        resolved.Init(gDeferred[i].name);
        *gDeferred[i].id = resolved.index;
    }
    std::free(gDeferred);
    gDeferred = nullptr;
    gDeferredCount = gDeferredCapacity = 0;
}

uint32_t FastPropertyNamesRun()
{
    return gRun.load(std::memory_order_acquire);
}

void CleanupFastPropertyNames()
{
    Registry* registry = gRegistry.exchange(nullptr, std::memory_order_acq_rel);
    if (registry == nullptr)
        return;
    for (const auto& entry : registry->map)
        VX_FREE(kMemShader, const_cast<char*>(entry.first));
    for (NameTable* table : registry->retired)
        DeleteTable(table);
    DeleteTable(registry->table.load(std::memory_order_relaxed));
    VX_DELETE(registry, kMemShader);
    DestroyBuiltinParamNames();
}

namespace
{
RuntimeInitCleanupNode gFastPropertyNamesNode;
}
REGISTER_RUNTIME_INIT_CLEANUP(
    gFastPropertyNamesNode, [](void*) { InitializeFastPropertyNames(); }, [](void*) { CleanupFastPropertyNames(); }, 0, nullptr);
