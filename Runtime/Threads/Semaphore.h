#pragma once
// Counting semaphore that starts at zero: the blocking primitive under the
// engine's locks, job waiters and stream buffers.
#include <semaphore.h>
#include <cerrno>

class Semaphore
{
public:
    Semaphore() { sem_init(&m_Semaphore, 0, 0); }
    ~Semaphore() { sem_destroy(&m_Semaphore); }
    Semaphore(const Semaphore&) = delete;
    Semaphore& operator=(const Semaphore&) = delete;

    // Blocks until a signal is available and takes it; no time limit.
    void Wait()
    {
        while (sem_wait(&m_Semaphore) != 0 && errno == EINTR)
        {
        }
    }

    void Signal(int count = 1)
    {
        for (int i = 0; i < count; ++i)
            sem_post(&m_Semaphore);
    }

    // Drops pending signals; nobody may be waiting.
    void Reset()
    {
        sem_destroy(&m_Semaphore);
        sem_init(&m_Semaphore, 0, 0);
    }

private:
    sem_t m_Semaphore;
};
