#pragma once
// The one allocator the memory manager sees for TempAlloc: it finds the calling
// thread's own stack through a thread-local slot and forwards to it.
#include <atomic>
#include <cstdint>
#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Threads/Mutex.h"

template <class T>
class TLSAllocator : public BaseAllocator
{
public:
    static constexpr int kMaxThreads = 128;

    explicit TLSAllocator(const char* name);
    ~TLSAllocator() override;

    void* Allocate(size_t size, size_t alignment) override;
    void* Reallocate(void* p, size_t size, size_t alignment) override;
    void Deallocate(void* p) override;
    bool DeallocateIfOwned(void* p) override;
    bool OwnsPointer(const void* p) override;
    size_t GetAllocationSize(const void* p) override;
    bool IsActive() override { return GetCurrentAllocator() != nullptr; }
    bool VerifyIntegrity() override { return true; }

    size_t GetUsedBytes() override;
    size_t GetReservedBytes() override;
    size_t GetOverheadBytes() override;
    size_t GetPeakUsedBytes() override { return BaseAllocator::GetPeakUsedBytes(); }
    uint32_t GetAllocationCount() override { return BaseAllocator::GetAllocationCount(); }

    void InitializeThread(void* stack) override;
    void CleanupThread() override;
    void EndFrame(bool final) override;

    // The calling thread's stack, or null when it has none.
    static T* GetCurrentAllocator()
    {
        // A copy, not a reference: the sanitizer build takes a reference to this
        // thread-local for a null one.
        const Slot slot = tSlot;
        return slot.generation == sGeneration.load(std::memory_order_relaxed) ? slot.allocator : nullptr;
    }
    // Makes every thread forget its stack at once, as if the slot key were
    // deleted and created afresh.
    static void ResetThreadSlots();

private:
    struct Slot
    {
        T* allocator = nullptr;
        uint32_t generation = 0;
    };
    template <class F>
    size_t SumOverStacks(F get);

    T* m_Allocators[kMaxThreads] = {};

    // Constant-initialised, so other units reach it without a thread-local init call.
    static constinit thread_local Slot tSlot;
    static std::atomic<uint32_t> sGeneration;
    static std::atomic<int> sInstanceCount;
    static Mutex& TableMutex();
};

class StackAllocator;
extern template class TLSAllocator<StackAllocator>;
