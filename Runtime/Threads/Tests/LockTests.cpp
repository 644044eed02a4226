#include <gtest/gtest.h>
#include <pthread.h>

#include <algorithm>
#include <atomic>
#include <thread>
#include <vector>
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Tests/ThreadTestHelpers.h"

namespace
{
bool TryLockFromOtherThread(Mutex& mutex)
{
    bool acquired = false;
    std::thread other([&] {
        acquired = mutex.TryLock();
        if (acquired)
            mutex.Unlock();
    });
    other.join();
    return acquired;
}

// Many threads bump a plain counter under the lock; any overlap loses updates.
template <typename Lock>
void ExpectMutualExclusion(Lock& lock)
{
    constexpr int kThreads = 4;
    constexpr int kIterations = 20000;
    int64_t counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kIterations; ++i)
            {
                lock.Lock();
                int64_t value = counter;
                counter = value + 1;
                lock.Unlock();
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(counter, int64_t(kThreads) * kIterations);
}
}

// Without a spin, with the shortest one, and with the job system's.
const int kSpinCounts[] = {0, 1, kSemaphoreJobSpinCount};

TEST(Semaphore, SignalsAreCountedAndWakeBlockedWaiters)
{
    for (int spin : kSpinCounts)
    {
        SCOPED_TRACE(spin);
        Semaphore semaphore(spin);
        semaphore.Signal(3);
        for (int i = 0; i < 3; ++i)
            semaphore.Wait();

        std::atomic<int> woken{0};
        std::vector<std::thread> waiters = StartWaiters(semaphore, 3, woken);
        semaphore.Signal();
        ASSERT_TRUE(WaitUntil([&] { return woken.load() == 1; }));
        semaphore.Signal(2);
        for (auto& waiter : waiters)
            waiter.join();
        EXPECT_EQ(woken.load(), 3);
    }
}

// Signals land while some waiters spin and others sleep: a signal left to a
// spinner that then gives up must still reach a sleeper, or a join hangs.
TEST(Semaphore, StressSpinnersAndSleepersTakeEverySignal)
{
    constexpr int kWaiters = 4;
    constexpr int kSignallers = 2;
    constexpr int kPerWaiter = 3000;
    for (int spin : kSpinCounts)
    {
        SCOPED_TRACE(spin);
        Semaphore semaphore(spin);
        std::atomic<int> taken{0};
        RunThreads(kWaiters + kSignallers, [&](int self) {
            if (self >= kWaiters)
            {
                for (int i = 0; i < kWaiters * kPerWaiter / kSignallers; ++i)
                {
                    semaphore.Signal();
                    if (i % 64 == 0)
                        std::this_thread::yield(); // let waiters fall asleep now and then
                }
                return;
            }
            for (int i = 0; i < kPerWaiter; ++i)
            {
                semaphore.Wait();
                taken.fetch_add(1);
            }
        });
        EXPECT_EQ(taken.load(), kWaiters * kPerWaiter);
    }
}

TEST(Semaphore, WaiterThatOutlastsItsSpinSleepsInTheKernel)
{
    Semaphore semaphore(kSemaphoreJobSpinCount);
    std::atomic<bool> done{false};
    std::thread waiter([&] {
        pthread_setname_np(pthread_self(), "SpinSleeper");
        semaphore.Wait();
        done = true;
    });
    ASSERT_TRUE(WaitUntil([] {
        std::vector<char> states = ThreadStatesNamed("SpinSleeper");
        return states.size() == 1 && states[0] == 'S';
    }));
    EXPECT_FALSE(done.load());
    semaphore.Signal();
    waiter.join();
    EXPECT_TRUE(done.load());
}

// Two waiters spin as long as the test runs, so the third can only sleep; the
// signals that the spinners take first must still reach it.
TEST(Semaphore, AtMostTwoWaitersSpinAndTheLastToLeaveWakesASleeper)
{
    Semaphore semaphore(1 << 30);
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters;
    for (int i = 0; i < 3; ++i)
        waiters.emplace_back([&] {
            pthread_setname_np(pthread_self(), "CapSpinner");
            semaphore.Wait();
            woken.fetch_add(1);
        });
    ASSERT_TRUE(WaitUntil([] {
        std::vector<char> states = ThreadStatesNamed("CapSpinner");
        return states.size() == 3 && std::count(states.begin(), states.end(), 'S') == 1;
    }));
    semaphore.Signal(3);
    for (auto& waiter : waiters)
        waiter.join();
    EXPECT_EQ(woken.load(), 3);
}

TEST(Semaphore, ResetDropsPendingSignals)
{
    Semaphore semaphore;
    semaphore.Signal(2);
    semaphore.Reset();
    std::atomic<bool> done{false};
    std::thread waiter([&] {
        semaphore.Wait();
        done = true;
    });
    // Only this signal may release the waiter; a surviving one would have too.
    EXPECT_FALSE(done.load());
    semaphore.Signal();
    waiter.join();
    EXPECT_TRUE(done.load());
}

TEST(Mutex, IsRecursiveAndReleasedOnlyByTheLastUnlock)
{
    Mutex mutex;
    mutex.Lock();
    mutex.Lock();
    EXPECT_FALSE(TryLockFromOtherThread(mutex));
    mutex.Unlock();
    EXPECT_FALSE(TryLockFromOtherThread(mutex));
    mutex.Unlock();
    EXPECT_TRUE(TryLockFromOtherThread(mutex));
}

TEST(Mutex, AutoLockHoldsForItsScope)
{
    Mutex mutex;
    {
        Mutex::AutoLock lock(mutex);
        EXPECT_FALSE(TryLockFromOtherThread(mutex));
        EXPECT_TRUE(mutex.TryLock()); // recursive on the owning thread
        mutex.Unlock();
    }
    EXPECT_TRUE(TryLockFromOtherThread(mutex));
}

TEST(Mutex, ExcludesOtherThreads)
{
    Mutex mutex;
    ExpectMutualExclusion(mutex);
}

TEST(SimpleLock, ExcludesOtherThreadsUnderContention)
{
    SimpleLock lock;
    ExpectMutualExclusion(lock);
    // Every waiter was woken exactly once: the lock is free again.
    SimpleLock::AutoLock again(lock);
}

TEST(SimpleLock, SecondThreadEntersAfterTheFirstUnlocks)
{
    SimpleLock lock;
    Semaphore started;
    std::atomic<bool> entered{false};
    lock.Lock();
    std::thread second([&] {
        started.Signal();
        lock.Lock();
        entered = true;
        lock.Unlock();
    });
    started.Wait();
    EXPECT_FALSE(entered.load());
    lock.Unlock();
    second.join();
    EXPECT_TRUE(entered.load());
}

TEST(ReadWriteLock, WriterWaitsForReadersAndHandsOverToQueuedReader)
{
    ReadWriteLock lock;
    using L = ReadWriteLock;
    for (int i = 0; i < 3; ++i)
        lock.ReadLock(); // three readers hold it; the count is not per thread
    EXPECT_EQ(lock.LoadCounter(), 3u);

    Semaphore releaseWriter;
    std::atomic<bool> writerIn{false};
    std::atomic<bool> readerIn{false};
    std::atomic<bool> readerSeenDuringWrite{false};
    std::thread writer([&] {
        lock.WriteLock();
        writerIn = true;
        releaseWriter.Wait();
        readerSeenDuringWrite = readerIn.load();
        lock.WriteUnlock();
    });
    ASSERT_TRUE(WaitUntil([&] { return L::Writers(lock.LoadCounter()) == 1; }));
    EXPECT_FALSE(writerIn.load());

    std::thread reader([&] {
        lock.ReadLock();
        readerIn = true;
        lock.ReadUnlock();
    });
    ASSERT_TRUE(WaitUntil([&] { return L::WaitingReaders(lock.LoadCounter()) == 1; }));
    EXPECT_EQ(L::ActiveReaders(lock.LoadCounter()), 3u);
    EXPECT_FALSE(readerIn.load());

    for (int i = 0; i < 3; ++i)
        lock.ReadUnlock();
    ASSERT_TRUE(WaitUntil([&] { return writerIn.load(); }));
    uint64_t during = lock.LoadCounter();
    EXPECT_EQ(L::ActiveReaders(during), 0u);
    EXPECT_EQ(L::WaitingReaders(during), 1u);
    EXPECT_EQ(L::Writers(during), 1u);

    releaseWriter.Signal();
    writer.join();
    reader.join();
    EXPECT_FALSE(readerSeenDuringWrite.load());
    EXPECT_TRUE(readerIn.load());
    EXPECT_EQ(lock.LoadCounter(), 0u);
}

TEST(ReadWriteLock, LeavingWriterWakesTheWaitingWriter)
{
    ReadWriteLock lock;
    lock.WriteLock();
    std::atomic<bool> secondIn{false};
    std::thread second([&] {
        lock.WriteLock();
        secondIn = true;
        lock.WriteUnlock();
    });
    ASSERT_TRUE(WaitUntil([&] { return ReadWriteLock::Writers(lock.LoadCounter()) == 2; }));
    EXPECT_FALSE(secondIn.load());
    lock.WriteUnlock();
    second.join();
    EXPECT_TRUE(secondIn.load());
    EXPECT_EQ(lock.LoadCounter(), 0u);
}

// Writers keep two words equal; a reader that ever sees them differ saw a torn write.
template <typename Lock>
void ExpectReadersNeverSeeTornWrites(Lock& lock)
{
    constexpr int kIterations = 5000;
    int64_t a = 0, b = 0;
    std::atomic<int> torn{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 2; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kIterations; ++i)
            {
                lock.WriteLock();
                a = a + 1;
                b = a;
                lock.WriteUnlock();
            }
        });
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&] {
            for (int i = 0; i < kIterations; ++i)
            {
                lock.ReadLock();
                if (a != b)
                    torn.fetch_add(1);
                lock.ReadUnlock();
            }
        });
    for (auto& thread : threads)
        thread.join();
    EXPECT_EQ(torn.load(), 0);
    EXPECT_EQ(a, 2 * kIterations);
    EXPECT_EQ(lock.LoadCounter(), 0u);
}

TEST(ReadWriteLock, StressReadersAndWriters)
{
    ReadWriteLock lock;
    ExpectReadersNeverSeeTornWrites(lock);
}

TEST(ReadWriteSpinLock, ReadersShareAndWriterExcludes)
{
    ReadWriteSpinLock lock;
    lock.ReadLock();
    lock.ReadLock();
    EXPECT_EQ(lock.LoadCounter(), 2u);

    std::atomic<bool> writerIn{false};
    std::thread writer([&] {
        lock.WriteLock();
        writerIn = true;
        lock.WriteUnlock();
    });
    lock.ReadUnlock();
    EXPECT_FALSE(writerIn.load());
    lock.ReadUnlock();
    writer.join();
    EXPECT_TRUE(writerIn.load());
    EXPECT_EQ(lock.LoadCounter(), 0u);

    lock.WriteLock();
    EXPECT_EQ(lock.LoadCounter(), ReadWriteSpinLock::kWriterValue);
    std::atomic<bool> readerIn{false};
    std::thread reader([&] {
        ReadWriteSpinLock::AutoReadLock guard(lock);
        readerIn = true;
    });
    EXPECT_FALSE(readerIn.load());
    lock.WriteUnlock();
    reader.join();
    EXPECT_TRUE(readerIn.load());
}

TEST(ReadWriteSpinLock, StressReadersAndWriters)
{
    ReadWriteSpinLock lock;
    ExpectReadersNeverSeeTornWrites(lock);
}
