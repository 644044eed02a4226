#pragma once
// Counting semaphore that starts at zero: the blocking primitive under the
// engine's locks, job waiters and stream buffers.
//
// A waiter may spin a bounded number of steps before it sleeps in the kernel.
// While one spins, Signal leaves a token to it instead of waking a sleeper,
// so a thread that goes idle and is needed again a moment later costs no
// system call on either side.
#include <linux/futex.h>
#include <sys/syscall.h>
#include <sched.h>
#include <unistd.h>
#include <atomic>
#include <climits>
#include <cstdint>
#include "Runtime/Threads/SpinPause.h"

// Spin steps of the job system's waiters: some tens of microseconds, longer
// than the gap between one job and the next on a busy frame.
constexpr int kSemaphoreJobSpinCount = 2000;

class Semaphore
{
public:
    Semaphore() = default;
    explicit Semaphore(int spinCount) : m_SpinCount(spinCount) {}
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // Blocks until a signal is available and takes it; no time limit.
    void Wait()
    {
        if (TryTake())
            return;
        bool taken = false;
        if (m_SpinCount > 0)
        {
            // Beyond a few spinners more only burn processors the others need.
            const int steps = m_Spinners.fetch_add(1, std::memory_order_seq_cst) < kMaxSpinners ? m_SpinCount : 0;
            for (int i = 0; i < steps && !taken; ++i)
            {
                // Yielding now and then lets a busy processor run the thread
                // this one is waiting for.
                if ((i & 31) == 31)
                    sched_yield();
                else
                    SpinPause();
                taken = TryTake();
            }
            // Counted as a sleeper before leaving the spinners: a signal that
            // counted on this spinner then always finds someone to wake.
            if (!taken)
                m_Sleepers.fetch_add(1, std::memory_order_seq_cst);
            if (m_Spinners.fetch_sub(1, std::memory_order_seq_cst) == 1)
                WakeSleepersForTokens();
            if (taken)
                return;
        }
        else
            m_Sleepers.fetch_add(1, std::memory_order_seq_cst);
        while (!TryTake())
            Futex(FUTEX_WAIT_PRIVATE, 0);
        m_Sleepers.fetch_sub(1, std::memory_order_seq_cst);
    }

    void Signal(int count = 1)
    {
        if (count <= 0)
            return;
        m_Tokens.fetch_add(count, std::memory_order_seq_cst);
        // Each spinner takes a token, and the last to leave hands on any left
        // over; sleepers are woken at once only for the tokens beyond the spinners.
        const int wake = count - m_Spinners.load(std::memory_order_seq_cst);
        if (wake > 0 && m_Sleepers.load(std::memory_order_seq_cst) > 0)
            Futex(FUTEX_WAKE_PRIVATE, wake);
    }

    // Drops pending signals; nobody may be waiting.
    void Reset() { m_Tokens.store(0, std::memory_order_seq_cst); }

private:
    bool TryTake()
    {
        int32_t tokens = m_Tokens.load(std::memory_order_relaxed);
        while (tokens > 0)
            if (m_Tokens.compare_exchange_weak(tokens, tokens - 1, std::memory_order_acquire, std::memory_order_relaxed))
                return true;
        return false;
    }

    void WakeSleepersForTokens()
    {
        int32_t tokens = m_Tokens.load(std::memory_order_seq_cst);
        if (tokens > 0 && m_Sleepers.load(std::memory_order_seq_cst) > 0)
            Futex(FUTEX_WAKE_PRIVATE, tokens);
    }

    // Waiting returns at once when the tokens are no longer `value`.
    void Futex(int op, int value) { syscall(SYS_futex, reinterpret_cast<int32_t*>(&m_Tokens), op, value, nullptr, nullptr, 0); }

    std::atomic<int32_t> m_Tokens{0};
    std::atomic<int32_t> m_Spinners{0};
    std::atomic<int32_t> m_Sleepers{0};
    const int m_SpinCount = 0;
    static constexpr int kMaxSpinners = 2;
};
