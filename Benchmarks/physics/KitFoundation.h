#pragma once
// The kit foundation the physics benchmarks share: the one already running, else one over plain
// aligned new with every report dropped.
#include <new>
#include "Host/Physics/PhysicsKit.h"

namespace kit_benchmarks
{
struct KitAllocator : host::physics::PxAllocatorCallback
{
    void* allocate(size_t size, const char*, const char*, int) override { return ::operator new(size, std::align_val_t(16)); }
    void deallocate(void* block) override { ::operator delete(block, std::align_val_t(16)); }
};
struct QuietErrors : host::physics::PxErrorCallback
{
    void reportError(host::physics::ErrorCode, const char*, const char*, int) override {}
};

inline host::physics::PxFoundation& Foundation()
{
    using namespace host::physics;
    static KitAllocator allocator;
    static QuietErrors errors;
    static PxFoundation* foundation = PxGetFoundation() ? PxGetFoundation() : PxCreateFoundation(kFoundationVersion, allocator, errors);
    return *foundation;
}
} // namespace kit_benchmarks
