#include "Host/ManagedRuntime/Handles.h"
#include <mutex>
#include "Host/ManagedRuntime/RuntimeInternal.h"

namespace vexrt
{
using namespace internal;

namespace
{
// Slots live in uncollectable chunks the collector scans: a strong slot holds the pointer, a
// weak slot holds it disguised, registered as a link the collector clears.
constexpr uint32_t kChunkBits = 12;
constexpr uint32_t kChunkSize = 1u << kChunkBits;
constexpr uint32_t kMaxChunks = 1u << 14; // 2^26 handles, well inside the 30 bits of a handle

std::atomic<void**> gChunks[kMaxChunks];
std::mutex gMutex;
Vector<uint32_t>& FreeSlots()
{
    alignas(Vector<uint32_t>) static unsigned char storage[sizeof(Vector<uint32_t>)];
    static auto* slots = new (storage) Vector<uint32_t>();
    return *slots;
}
uint32_t gNextSlot = 1; // slot 0 is never used, so handle 0 stays invalid
uint32_t gLive = 0;

void** SlotAt(uint32_t index)
{
    void** chunk = gChunks[index >> kChunkBits].load(std::memory_order_acquire);
    return chunk ? &chunk[index & (kChunkSize - 1)] : nullptr;
}

void* ReadWeak(void* slot)
{
    void* disguised = *static_cast<void**>(slot);
    return disguised ? GC_REVEAL_POINTER(reinterpret_cast<GC_hidden_pointer>(disguised)) : nullptr;
}
} // namespace

uint32_t NewHandle(Object* target, HandleType type)
{
    EnsureCollector();
    std::lock_guard<std::mutex> lock(gMutex);
    uint32_t index;
    if (!FreeSlots().empty())
    {
        index = FreeSlots().back();
        FreeSlots().pop_back();
    }
    else
    {
        if ((gNextSlot >> kChunkBits) >= kMaxChunks)
            return 0;
        index = gNextSlot++;
        auto& chunk = gChunks[index >> kChunkBits];
        if (!chunk.load(std::memory_order_relaxed))
        {
            void** memory = static_cast<void**>(GC_MALLOC_UNCOLLECTABLE(kChunkSize * sizeof(void*)));
            if (!memory)
                return 0;
            chunk.store(memory, std::memory_order_release);
        }
    }
    void** slot = SlotAt(index);
    if (type == HandleType::Weak)
    {
        *slot = target ? reinterpret_cast<void*>(GC_HIDE_POINTER(target)) : nullptr;
        if (target)
            GC_general_register_disappearing_link(slot, target);
    }
    else
        *slot = target;
    ++gLive;
    return (index << 2) | uint32_t(type);
}

Object* HandleTarget(uint32_t handle)
{
    void** slot = handle ? SlotAt(handle >> 2) : nullptr;
    if (!slot)
        return nullptr;
    if (HandleType(handle & 3) != HandleType::Weak)
        return static_cast<Object*>(__atomic_load_n(slot, __ATOMIC_ACQUIRE));
    // The collector clears weak links while holding its lock; read under it too.
    return static_cast<Object*>(GC_call_with_alloc_lock(&ReadWeak, slot));
}

HandleType HandleTypeOf(uint32_t handle) { return HandleType(handle & 3); }

void FreeHandle(uint32_t handle)
{
    void** slot = handle ? SlotAt(handle >> 2) : nullptr;
    if (!slot)
        return;
    std::lock_guard<std::mutex> lock(gMutex);
    if (HandleType(handle & 3) == HandleType::Weak)
        GC_unregister_disappearing_link(slot);
    *slot = nullptr;
    FreeSlots().push_back(handle >> 2);
    --gLive;
}

uint32_t LiveHandleCount()
{
    std::lock_guard<std::mutex> lock(gMutex);
    return gLive;
}

} // namespace vexrt
