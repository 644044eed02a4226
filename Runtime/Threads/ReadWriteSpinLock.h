#pragma once
// Reader-writer lock that never blocks in the kernel: readers count up in one
// 64-bit word, a writer marks it with a sentinel; both spin, then yield.
#include <sched.h>
#include <atomic>
#include <cstdint>
#include "Runtime/Threads/ScopedLock.h"
#include "Runtime/Threads/SpinPause.h"

class ReadWriteSpinLock
{
public:
    static constexpr uint64_t kWriterValue = 0x00000000FFFFFFF1ull;

    ReadWriteSpinLock() = default;
    ReadWriteSpinLock(const ReadWriteSpinLock&) = delete;
    ReadWriteSpinLock& operator=(const ReadWriteSpinLock&) = delete;

    void ReadLock()
    {
        int spins = 0;
        uint64_t expected = 0;
        while (!m_Counter.compare_exchange_weak(expected, expected + 1, std::memory_order_acquire, std::memory_order_relaxed))
        {
            if (expected == kWriterValue)
            {
                SpinOnce(spins);
                expected = 0;
            }
        }
    }

    void ReadUnlock() { m_Counter.fetch_sub(1, std::memory_order_release); }

    void WriteLock()
    {
        int spins = 0;
        uint64_t expected = 0;
        while (!m_Counter.compare_exchange_weak(expected, kWriterValue, std::memory_order_acquire, std::memory_order_relaxed))
        {
            SpinOnce(spins);
            expected = 0;
        }
    }

    void WriteUnlock() { m_Counter.store(0, std::memory_order_release); }

    using AutoReadLock = ScopedLock<ReadWriteSpinLock, &ReadWriteSpinLock::ReadLock, &ReadWriteSpinLock::ReadUnlock>;
    using AutoWriteLock = ScopedLock<ReadWriteSpinLock, &ReadWriteSpinLock::WriteLock, &ReadWriteSpinLock::WriteUnlock>;

    uint64_t LoadCounter() const { return m_Counter.load(std::memory_order_relaxed); }

private:
    static void SpinOnce(int& spins)
    {
        if (++spins <= 99)
            SpinPause();
        else
        {
            sched_yield(); // Thread::Yield, without pulling in the thread header
            spins = 0;
        }
    }

    std::atomic<uint64_t> m_Counter{0};
};
