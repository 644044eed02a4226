#include "Runtime/Threads/ProcessBarrier.h"

#include <linux/membarrier.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace processbarrier
{
std::atomic<bool> gCheap{false};
}

bool ProcessBarrierIsCheap()
{
    static const bool cheap = [] {
#if defined(__SANITIZE_THREAD__)
        // The thread sanitizer cannot see a fence made on another thread's behalf.
        const bool registered = false;
#else
        const bool registered = syscall(SYS_membarrier, MEMBARRIER_CMD_REGISTER_PRIVATE_EXPEDITED, 0, 0) == 0;
#endif
        processbarrier::gCheap.store(registered, std::memory_order_relaxed);
        return registered;
    }();
    return cheap;
}

namespace
{
// Decided while the process still has one thread: registering once others run waits for every
// processor to pass through the scheduler, tens of milliseconds on a busy machine.
[[maybe_unused]] const bool gDecidedAtStart = ProcessBarrierIsCheap();
} // namespace

void ProcessBarrier()
{
    if (!ProcessBarrierIsCheap() || syscall(SYS_membarrier, MEMBARRIER_CMD_PRIVATE_EXPEDITED, 0, 0) != 0)
        std::atomic_thread_fence(std::memory_order_seq_cst);
}
