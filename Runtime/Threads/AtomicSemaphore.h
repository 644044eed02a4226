#pragma once
// Counting semaphore with a cap that stays in user space while tokens are
// available; blocked waiters park on a Semaphore, spinning a moment first.
#include <atomic>
#include <climits>
#include <cstdint>
#include "Runtime/Threads/Semaphore.h"

// The count and the tokens beneath it, touched on every signal, on one line of their own.
class alignas(64) AtomicSemaphore
{
public:
    explicit AtomicSemaphore(int32_t maxCount = INT_MAX, int32_t initialCount = 0)
        : m_Count(initialCount), m_MaxCount(maxCount), m_Semaphore(kSemaphoreJobSpinCount)
    {
    }
    AtomicSemaphore(const AtomicSemaphore&) = delete;
    AtomicSemaphore& operator=(const AtomicSemaphore&) = delete;

    // The sequentially consistent compare-and-swap is the full barrier on both sides.
    // Returns how many of the waiters it let go.
    int32_t Signal(int32_t n = 1)
    {
        int32_t old = m_Count.load(std::memory_order_relaxed);
        int32_t next;
        do
        {
            int64_t sum = int64_t(old) + n;
            next = sum > m_MaxCount ? m_MaxCount : int32_t(sum);
            if (next == old)
                return 0;
        } while (!m_Count.compare_exchange_weak(old, next, std::memory_order_seq_cst, std::memory_order_relaxed));

        int32_t wake = (next < 0 ? next : 0) - (old < 0 ? old : 0);
        if (wake > 0)
            m_Semaphore.Signal(wake);
        return wake > 0 ? wake : 0;
    }

    void Wait()
    {
        if (!TakeOrJoinWaiters())
            Park();
    }

    // Wait in two steps, for a caller that must act between joining the waiters, when a signal
    // already counts it as let go, and blocking: true when a token was taken, else Park follows.
    bool TakeOrJoinWaiters()
    {
        int32_t old = m_Count.load(std::memory_order_relaxed);
        do
        {
            if (old == INT_MIN + 1)
                return true; // no room to count another waiter
        } while (!m_Count.compare_exchange_weak(old, old - 1, std::memory_order_seq_cst, std::memory_order_relaxed));
        return old > 0;
    }
    void Park() { m_Semaphore.Wait(); }

    // Tokens available (positive) or minus the blocked waiters (negative).
    int32_t GetCount() const { return m_Count.load(std::memory_order_relaxed); }

private:
    std::atomic<int32_t> m_Count;
    int32_t m_MaxCount;
    Semaphore m_Semaphore;
};
