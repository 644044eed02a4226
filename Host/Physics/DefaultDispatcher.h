#pragma once
// A dispatcher with threads of its own, for callers that bring no job system (tools, tests,
// benchmarks): each task is run, then released, on one of its threads.
#include <cstdint>
#include "Host/Physics/Simulation.h"

namespace host::physics
{
class PxDefaultCpuDispatcher : public PxCpuDispatcher
{
public:
    virtual void release() = 0;
    // Tasks handed in so far.
    virtual uint32_t getSubmittedCount() const = 0;
};
// `threads` ≥ 1; the scenes using it go first.
PxDefaultCpuDispatcher* PxDefaultCpuDispatcherCreate(uint32_t threads);
} // namespace host::physics
