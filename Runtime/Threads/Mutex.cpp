#include "Runtime/Threads/Mutex.h"

PlatformMutex::PlatformMutex()
{
    pthread_mutexattr_t attr;
    pthread_mutexattr_init(&attr);
    pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE);
    pthread_mutex_init(&m_Mutex, &attr);
    pthread_mutexattr_destroy(&attr);
}

PlatformMutex::~PlatformMutex()
{
    pthread_mutex_destroy(&m_Mutex);
}

void ReadWriteLock::ReadLock()
{
    uint64_t old = m_Counter.load(std::memory_order_relaxed);
    uint64_t next;
    do
    {
        next = Writers(old) == 0 ? old + kOneReader : old + kOneWaitingReader;
    } while (!m_Counter.compare_exchange_weak(old, next, std::memory_order_acq_rel, std::memory_order_relaxed));

    // The writer that leaves turns us into an active reader before signalling.
    if (Writers(old) != 0)
        m_ReaderSemaphore.Wait();
}

void ReadWriteLock::ReadUnlock()
{
    uint64_t old = m_Counter.load(std::memory_order_relaxed);
    while (!m_Counter.compare_exchange_weak(old, old - kOneReader, std::memory_order_acq_rel, std::memory_order_relaxed))
    {
    }
    if (ActiveReaders(old) == 1 && Writers(old) != 0)
        m_WriterSemaphore.Signal();
}

void ReadWriteLock::WriteLock()
{
    uint64_t old = m_Counter.load(std::memory_order_relaxed);
    while (!m_Counter.compare_exchange_weak(old, old + kOneWriter, std::memory_order_acq_rel, std::memory_order_relaxed))
    {
    }
    if (ActiveReaders(old) != 0 || Writers(old) != 0)
        m_WriterSemaphore.Wait();
}

void ReadWriteLock::WriteUnlock()
{
    uint64_t old = m_Counter.load(std::memory_order_relaxed);
    uint64_t next;
    do
    {
        next = old - kOneWriter;
        uint32_t waiting = WaitingReaders(old);
        if (waiting != 0)
            next = (next & (kFieldMask << kWritersShift)) | waiting;
    } while (!m_Counter.compare_exchange_weak(old, next, std::memory_order_acq_rel, std::memory_order_relaxed));

    uint32_t readers = ActiveReaders(next);
    if (readers != 0)
        m_ReaderSemaphore.Signal(int(readers));
    else if (Writers(next) != 0)
        m_WriterSemaphore.Signal();
}
