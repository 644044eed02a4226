#include "Runtime/Memory/TLSAllocator.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Memory/StackAllocator.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

template <class T>
constinit thread_local typename TLSAllocator<T>::Slot TLSAllocator<T>::tSlot;
template <class T>
std::atomic<uint32_t> TLSAllocator<T>::sGeneration{0};
template <class T>
std::atomic<int> TLSAllocator<T>::sInstanceCount{0};

template <class T>
void TLSAllocator<T>::ResetThreadSlots()
{
    sGeneration.fetch_add(1, std::memory_order_relaxed);
}

template <class T>
Mutex& TLSAllocator<T>::TableMutex()
{
    // Lives in static storage and is never destroyed: threads may still clean up during exit.
    alignas(Mutex) static unsigned char storage[sizeof(Mutex)];
    static Mutex* mutex = new (storage) Mutex();
    return *mutex;
}

template <class T>
TLSAllocator<T>::TLSAllocator(const char* name)
    : BaseAllocator(name)
{
    if (sInstanceCount.fetch_add(1, std::memory_order_relaxed) > 0)
        ErrorString("Only one instance of the TLS allocator is allowed because of TLS implementation");
}

template <class T>
TLSAllocator<T>::~TLSAllocator()
{
    {
        Mutex::AutoLock lock(TableMutex());
        for (T*& stack : m_Allocators)
        {
            if (stack)
            {
                stack->~T();
                MemFree(stack, kMemManager);
                stack = nullptr;
            }
        }
    }
    sInstanceCount.fetch_sub(1, std::memory_order_relaxed);
}

template <class T>
void* TLSAllocator<T>::Allocate(size_t size, size_t alignment)
{
    T* stack = GetCurrentAllocator();
    return stack ? stack->T::Allocate(size, alignment) : nullptr;
}

template <class T>
void* TLSAllocator<T>::Reallocate(void* p, size_t size, size_t alignment)
{
    T* stack = GetCurrentAllocator();
    return stack ? stack->T::Reallocate(p, size, alignment) : nullptr;
}

template <class T>
void TLSAllocator<T>::Deallocate(void* p)
{
    if (T* stack = GetCurrentAllocator())
        stack->T::DeallocateIfOwned(p);
}

template <class T>
bool TLSAllocator<T>::DeallocateIfOwned(void* p)
{
    T* stack = GetCurrentAllocator();
    return stack ? stack->T::DeallocateIfOwned(p) : false;
}

template <class T>
bool TLSAllocator<T>::OwnsPointer(const void* p)
{
    T* stack = GetCurrentAllocator();
    return stack ? stack->T::OwnsPointer(p) : false;
}

template <class T>
size_t TLSAllocator<T>::GetAllocationSize(const void* p)
{
    uint32_t word;
    __builtin_memcpy(&word, static_cast<const char*>(p) - 8, sizeof(word));
    return word >> 1;
}

template <class T>
template <class F>
size_t TLSAllocator<T>::SumOverStacks(F get)
{
    Mutex::AutoLock lock(TableMutex());
    size_t total = 0;
    for (T* stack : m_Allocators)
        if (stack)
            total += get(stack);
    return total;
}

template <class T>
size_t TLSAllocator<T>::GetUsedBytes()
{
    return SumOverStacks([](T* s) { return s->GetUsedBytes(); });
}

template <class T>
size_t TLSAllocator<T>::GetReservedBytes()
{
    return SumOverStacks([](T* s) { return s->GetReservedBytes(); });
}

template <class T>
size_t TLSAllocator<T>::GetOverheadBytes()
{
    return SumOverStacks([](T* s) { return s->GetOverheadBytes(); });
}

template <class T>
void TLSAllocator<T>::InitializeThread(void* argument)
{
    T* stack = static_cast<T*>(argument);
    tSlot.allocator = stack;
    tSlot.generation = sGeneration.load(std::memory_order_relaxed);
    Mutex::AutoLock lock(TableMutex());
    for (T*& entry : m_Allocators)
    {
        if (!entry)
        {
            entry = stack;
            return;
        }
    }
    // Table full: the stack still serves its thread, it is only left out of the totals.
}

template <class T>
void TLSAllocator<T>::CleanupThread()
{
    T* stack = GetCurrentAllocator();
    tSlot.allocator = nullptr;
    if (!stack)
        return;
    {
        Mutex::AutoLock lock(TableMutex());
        for (T*& entry : m_Allocators)
            if (entry == stack)
                entry = nullptr;
    }
    stack->~T();
    MemFree(stack, kMemManager);
}

template <class T>
void TLSAllocator<T>::EndFrame(bool final)
{
    if (T* stack = GetCurrentAllocator())
        stack->EndFrame(final);
}

template class TLSAllocator<StackAllocator>;

namespace
{
// Runs after every other clean-up: the slots must outlive all code that frees temp memory.
RuntimeInitCleanupNode gTLSSlotNode;
void ResetTLSSlots(void*) { TLSAllocator<StackAllocator>::ResetThreadSlots(); }
}
REGISTER_RUNTIME_INIT_CLEANUP(gTLSSlotNode, nullptr, ResetTLSSlots, -1000000, nullptr);
