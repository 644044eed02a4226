#pragma once
// A spin-wait on a condition another thread is about to make true.
#include <cstdint>
#include "Runtime/Threads/SpinPause.h"
#include "Runtime/Threads/Thread.h"

// Spins until `ready()`, yielding now and again in case the thread it waits for lost its
// processor.
template <class Ready>
void SpinUntil(Ready&& ready)
{
    for (uint32_t spins = 1; !ready(); ++spins)
    {
        if (spins % 256 == 0)
            Thread::Yield();
        else
            SpinPause();
    }
}
