#pragma once
// The asymmetric fence between a side that runs often and a side that runs rarely (a
// publisher and a thread about to sleep): the frequent side orders its store before its
// following load with LightBarrier, the rare side with ProcessBarrier, which makes every
// running thread of the process fence. Together they order like two full fences, and the
// frequent side pays no fence instruction where the system offers the process-wide one.
#include <atomic>

namespace processbarrier
{
// Set once, by the first call of IsCheap; read by every light barrier.
extern std::atomic<bool> gCheap;
}

// Whether ProcessBarrier can fence the other threads; the first call decides for the process,
// and the process makes it while it starts, before any thread but the first runs.
bool ProcessBarrierIsCheap();

// The frequent side's fence: a compiler fence where the rare side can fence it from afar.
inline void LightBarrier()
{
    if (processbarrier::gCheap.load(std::memory_order_relaxed))
        std::atomic_signal_fence(std::memory_order_seq_cst);
    else
        std::atomic_thread_fence(std::memory_order_seq_cst);
}

// The rare side's fence: every thread of the process, the caller included, fences before it returns.
void ProcessBarrier();
