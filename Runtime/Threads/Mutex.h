#pragma once
// Blocking locks: the recursive Mutex with its scope guard, the user-space
// SimpleLock, and the single-counter ReadWriteLock.
#include <pthread.h>
#include <atomic>
#include <cstdint>
#include "Runtime/Threads/ScopedLock.h"
#include "Runtime/Threads/Semaphore.h"

// Recursive platform mutex: the same thread may lock again and unlocks as often.
class PlatformMutex
{
public:
    PlatformMutex();
    ~PlatformMutex();
    PlatformMutex(const PlatformMutex&) = delete;
    PlatformMutex& operator=(const PlatformMutex&) = delete;

    void Lock() { pthread_mutex_lock(&m_Mutex); }
    void Unlock() { pthread_mutex_unlock(&m_Mutex); }
    bool TryLock() { return pthread_mutex_trylock(&m_Mutex) == 0; }

private:
    pthread_mutex_t m_Mutex;
};

class Mutex
{
public:
    Mutex() = default;
    ~Mutex() = default;
    Mutex(const Mutex&) = delete;
    Mutex& operator=(const Mutex&) = delete;

    void Lock() { m_Mutex.Lock(); }
    void Unlock() { m_Mutex.Unlock(); }
    bool TryLock() { return m_Mutex.TryLock(); }

    using AutoLock = ScopedLock<Mutex, &Mutex::Lock, &Mutex::Unlock>;

private:
    PlatformMutex m_Mutex;
};

// Stays in user space while uncontended; contenders park on the semaphore.
class SimpleLock
{
public:
    SimpleLock() = default;
    SimpleLock(const SimpleLock&) = delete;
    SimpleLock& operator=(const SimpleLock&) = delete;

    void Lock()
    {
        if (m_Count.fetch_add(1, std::memory_order_acquire) > 0)
            m_Semaphore.Wait();
    }

    void Unlock()
    {
        if (m_Count.fetch_sub(1, std::memory_order_release) > 1)
            m_Semaphore.Signal();
    }

    using AutoLock = ScopedLock<SimpleLock, &SimpleLock::Lock, &SimpleLock::Unlock>;

private:
    std::atomic<int32_t> m_Count{0};
    Semaphore m_Semaphore;
};

// Reader-writer lock whose whole state is one 64-bit counter: active readers
// (bits 0-20), waiting readers (21-41), writers holding or waiting (42-62).
// A leaving writer hands the lock to every reader queued behind it first.
class ReadWriteLock
{
public:
    static constexpr int kFieldBits = 21;
    static constexpr uint64_t kFieldMask = (uint64_t(1) << kFieldBits) - 1;
    static constexpr int kWaitingReadersShift = 21;
    static constexpr int kWritersShift = 42;
    static constexpr uint64_t kOneReader = 1;
    static constexpr uint64_t kOneWaitingReader = uint64_t(1) << kWaitingReadersShift;
    static constexpr uint64_t kOneWriter = uint64_t(1) << kWritersShift;

    ReadWriteLock() = default;
    ReadWriteLock(const ReadWriteLock&) = delete;
    ReadWriteLock& operator=(const ReadWriteLock&) = delete;

    void ReadLock();
    void ReadUnlock();
    void WriteLock();
    void WriteUnlock();

    using AutoReadLock = ScopedLock<ReadWriteLock, &ReadWriteLock::ReadLock, &ReadWriteLock::ReadUnlock>;
    using AutoWriteLock = ScopedLock<ReadWriteLock, &ReadWriteLock::WriteLock, &ReadWriteLock::WriteUnlock>;

    static uint32_t ActiveReaders(uint64_t v) { return uint32_t(v & kFieldMask); }
    static uint32_t WaitingReaders(uint64_t v) { return uint32_t((v >> kWaitingReadersShift) & kFieldMask); }
    static uint32_t Writers(uint64_t v) { return uint32_t((v >> kWritersShift) & kFieldMask); }

    // The counter as it stands; for diagnostics and tests.
    uint64_t LoadCounter() const { return m_Counter.load(std::memory_order_acquire); }

private:
    std::atomic<uint64_t> m_Counter{0};
    Semaphore m_ReaderSemaphore;
    Semaphore m_WriterSemaphore;
};
