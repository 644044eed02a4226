// Private helpers of the runtime's own tables, which live outside the engine's memory manager
// so that static initialisation can fill them in any order.
#pragma once
#include <cstdlib>
#include <new>
#include <string>
#include <unordered_map>
#include <vector>
#include "Host/ManagedRuntime/GCInclude.h"
#include "Host/ManagedRuntime/Metadata.h"

namespace vexrt::internal
{

template <class T>
struct MallocAllocator
{
    using value_type = T;
    MallocAllocator() = default;
    template <class U>
    MallocAllocator(const MallocAllocator<U>&) {}
    T* allocate(size_t n)
    {
        if (void* p = std::malloc(n * sizeof(T)))
            return static_cast<T*>(p);
        throw std::bad_alloc();
    }
    void deallocate(T* p, size_t) { std::free(p); }
    template <class U>
    bool operator==(const MallocAllocator<U>&) const { return true; }
};

using Text = std::basic_string<char, std::char_traits<char>, MallocAllocator<char>>;
template <class T>
using Vector = std::vector<T, MallocAllocator<T>>;
struct TextHash
{
    size_t operator()(const Text& s) const { return std::hash<std::string_view>()(std::string_view(s.data(), s.size())); }
};
template <class K, class V, class H = std::hash<K>>
using Map = std::unordered_map<K, V, H, std::equal_to<K>, MallocAllocator<std::pair<const K, V>>>;
template <class V>
using TextMap = Map<Text, V, TextHash>;

// Permanent metadata storage: never freed, never scanned for managed references.
void* PermanentAlloc(size_t size);
const char* PermanentString(const char* text);

void EnsureCollector();
extern std::atomic<bool> gInitialized;
extern std::atomic<uint32_t> gStressInterval;
extern constinit thread_local uint64_t t_AllocationCount;
void StressStep(uint32_t every);
// Counts, and collects in stress mode; inline, as every managed allocation starts here.
inline void OnManagedAllocation()
{
    ++t_AllocationCount;
    if (!gInitialized.load(std::memory_order_acquire)) [[unlikely]]
        EnsureCollector();
    if (const uint32_t every = gStressInterval.load(std::memory_order_relaxed)) [[unlikely]]
        StressStep(every);
}
void RegisterFinalizer(Object* object);
void RunStaticConstructor(Class* klass);

} // namespace vexrt::internal
