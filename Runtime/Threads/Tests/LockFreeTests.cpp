#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>
#include "Runtime/Threads/AtomicSemaphore.h"
#include "Runtime/Threads/ConcurrentRingBuffer.h"
#include "Runtime/Threads/IndexFreeList.h"
#include "Runtime/Threads/LockFreeQueue.h"
#include "Runtime/Threads/LockFreeStack.h"
#include "Runtime/Threads/Semaphore.h"
#include "Runtime/Threads/Tests/ThreadTestHelpers.h"

namespace
{
uintptr_t Payload(const AtomicNode* node)
{
    return reinterpret_cast<uintptr_t>(node->m_Data[0]);
}
}

// ---- LockFreeStack ----

TEST(LockFreeStack, EmptyStackPopsNothing)
{
    LockFreeStack* stack = CreateLockFreeStack();
    EXPECT_EQ(reinterpret_cast<uintptr_t>(stack) % 64, 0u);
    EXPECT_TRUE(stack->IsEmpty());
    EXPECT_EQ(stack->Pop(), nullptr);
    EXPECT_EQ(stack->PopAll(), nullptr);
    EXPECT_TRUE(stack->IsEmpty());
    DestroyLockFreeStack(stack);
}

TEST(LockFreeStack, LastInFirstOutWithRangesAndPopAll)
{
    LockFreeStack stack;
    AtomicNode nodes[5] = {};
    stack.Push(&nodes[0]);
    // A chain 1 -> 2 -> 3 lands on top as a block.
    nodes[1].m_Next = &nodes[2];
    nodes[2].m_Next = &nodes[3];
    stack.PushRange(&nodes[1], &nodes[3]);
    stack.Push(&nodes[4]);
    EXPECT_FALSE(stack.IsEmpty());

    EXPECT_EQ(stack.Pop(), &nodes[4]);
    EXPECT_EQ(stack.Pop(), &nodes[1]);
    AtomicNode* rest = stack.PopAll();
    EXPECT_TRUE(stack.IsEmpty());
    ASSERT_EQ(rest, &nodes[2]);
    ASSERT_EQ(rest->Next(), &nodes[3]);
    ASSERT_EQ(rest->Next()->Next(), &nodes[0]);
    EXPECT_EQ(nodes[0].ExchangeNext(nullptr), nullptr);
    EXPECT_EQ(nodes[2].ExchangeNext(nullptr), &nodes[3]);

    stack.Push(&nodes[0]);
    stack.Reset();
    EXPECT_TRUE(stack.IsEmpty());
}

// Threads pop nodes from a shared pool and push them back. A node handed to two
// threads at once (the ABA fault) trips its owner flag; a lost node shows in the count.
TEST(LockFreeStack, StressPoolKeepsEveryNodeExactlyOnce)
{
    constexpr int kNodes = 64;
    constexpr int kThreads = 4;
    constexpr int kIterations = 20000;
    LockFreeStack pool;
    std::vector<AtomicNode> nodes(kNodes);
    std::vector<std::atomic<int>> owner(kNodes);
    for (int i = 0; i < kNodes; ++i)
    {
        nodes[i].m_Data[0] = reinterpret_cast<void*>(uintptr_t(i));
        owner[i] = -1;
        pool.Push(&nodes[i]);
    }
    std::atomic<int> doubleOwned{0};
    RunThreads(kThreads, [&](int self) {
        AtomicNode* held[2];
        for (int i = 0; i < kIterations; ++i)
        {
            int count = 0;
            for (int k = 0; k < 2; ++k)
                if (AtomicNode* node = pool.Pop())
                {
                    int expected = -1;
                    if (!owner[Payload(node)].compare_exchange_strong(expected, self))
                        doubleOwned.fetch_add(1);
                    held[count++] = node;
                }
            for (int k = 0; k < count; ++k)
            {
                owner[Payload(held[k])].store(-1);
                pool.Push(held[k]);
            }
        }
    });
    EXPECT_EQ(doubleOwned.load(), 0);
    std::vector<int> seen(kNodes, 0);
    int total = 0;
    for (AtomicNode* node = pool.PopAll(); node; node = node->Next(), ++total)
        seen[Payload(node)] += 1;
    EXPECT_EQ(total, kNodes);
    for (int i = 0; i < kNodes; ++i)
        EXPECT_EQ(seen[i], 1) << i;
}

// ---- LockFreeQueue ----

TEST(LockFreeQueue, OneElementArrivesInTheFormerDummy)
{
    LockFreeQueue* queue = CreateLockFreeQueue(kMemThread);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(queue) % 64, 0u);
    EXPECT_TRUE(queue->IsEmpty());
    EXPECT_EQ(queue->Dequeue(), nullptr);

    AtomicNode* element = static_cast<AtomicNode*>(VX_MALLOC_ALIGNED(kMemThread, sizeof(AtomicNode), 8));
    element->m_Data[0] = reinterpret_cast<void*>(uintptr_t(11));
    element->m_Data[1] = reinterpret_cast<void*>(uintptr_t(22));
    element->m_Data[2] = reinterpret_cast<void*>(uintptr_t(33));
    queue->Enqueue(element);
    EXPECT_FALSE(queue->IsEmpty());

    AtomicNode* out = queue->Dequeue();
    ASSERT_NE(out, nullptr);
    EXPECT_NE(out, element); // the element's node is now the queue's dummy
    EXPECT_EQ(Payload(out), 11u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(out->m_Data[1]), 22u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(out->m_Data[2]), 33u);
    EXPECT_TRUE(queue->IsEmpty());
    EXPECT_EQ(queue->GetTail(), element);
    EXPECT_EQ(queue->Dequeue(), nullptr);

    VX_FREE(kMemThread, out);
    DestroyLockFreeQueue(queue, kMemThread); // frees the element's node, now the dummy
}

TEST(LockFreeQueue, FirstInFirstOutWithRanges)
{
    LockFreeQueue* queue = CreateLockFreeQueue(kMemThread);
    AtomicNode nodes[4] = {};
    for (int i = 0; i < 4; ++i)
        nodes[i].m_Data[0] = reinterpret_cast<void*>(uintptr_t(i + 1));
    queue->Enqueue(&nodes[0]);
    nodes[1].m_Next = &nodes[2];
    queue->EnqueueRange(&nodes[1], &nodes[2]);
    queue->Enqueue(&nodes[3]);
    AtomicNode* returned[4];
    for (uintptr_t expected = 1; expected <= 4; ++expected)
    {
        // A peek names the element the next dequeue returns and takes nothing.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(queue->PeekFront()), expected);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(queue->PeekFront()), expected);
        AtomicNode* out = queue->Dequeue();
        ASSERT_NE(out, nullptr);
        EXPECT_EQ(Payload(out), expected);
        returned[expected - 1] = out;
    }
    EXPECT_TRUE(queue->IsEmpty());
    EXPECT_EQ(queue->PeekFront(), nullptr);
    // Each element comes back in the node before it; the last one stays as the dummy.
    EXPECT_EQ(returned[1], &nodes[0]);
    EXPECT_EQ(returned[2], &nodes[1]);
    EXPECT_EQ(returned[3], &nodes[2]);
    EXPECT_EQ(queue->GetTail(), &nodes[3]);

    // Put the heap dummy back in front so destruction frees it.
    queue->Enqueue(returned[0]);
    EXPECT_EQ(queue->Dequeue(), &nodes[3]);
    DestroyLockFreeQueue(queue, kMemThread);
}

// Producers enqueue (producer, sequence) from a shared node pool; consumers
// recycle what they receive. Every item arrives exactly once, and each consumer
// sees every producer's items in order.
TEST(LockFreeQueue, StressManyProducersManyConsumers)
{
    constexpr int kProducers = 3;
    constexpr int kConsumers = 2;
    constexpr int kPerProducer = 20000;
    constexpr int kPoolSize = 256;
    LockFreeQueue* queue = CreateLockFreeQueue(kMemThread);
    LockFreeStack pool;
    std::vector<AtomicNode> nodes(kPoolSize);
    for (AtomicNode& node : nodes)
        pool.Push(&node);

    std::vector<std::atomic<int>> received(kProducers * kPerProducer);
    std::atomic<int> outOfOrder{0};
    std::atomic<int> consumed{0};
    RunThreads(kProducers + kConsumers, [&](int self) {
        if (self < kProducers)
        {
            for (int seq = 0; seq < kPerProducer; ++seq)
            {
                AtomicNode* node = nullptr;
                ASSERT_TRUE(WaitUntil([&] { return (node = pool.Pop()) != nullptr; }));
                // Atomic stores: a consumer that lost a race may still read a recycled node.
                __atomic_store_n(&node->m_Data[0], reinterpret_cast<void*>(uintptr_t(self)), __ATOMIC_RELAXED);
                __atomic_store_n(&node->m_Data[1], reinterpret_cast<void*>(uintptr_t(seq)), __ATOMIC_RELAXED);
                queue->Enqueue(node);
            }
            return;
        }
        std::vector<int> last(kProducers, -1);
        while (consumed.load() < kProducers * kPerProducer)
        {
            AtomicNode* node = nullptr;
            ASSERT_TRUE(WaitUntil([&] { return (node = queue->Dequeue()) != nullptr || consumed.load() >= kProducers * kPerProducer; }))
                << consumed.load() << " nodes of " << kProducers * kPerProducer;
            if (node == nullptr)
                continue;
            int producer = int(reinterpret_cast<uintptr_t>(node->m_Data[0]));
            int seq = int(reinterpret_cast<uintptr_t>(node->m_Data[1]));
            if (seq <= last[producer])
                outOfOrder.fetch_add(1);
            last[producer] = seq;
            received[producer * kPerProducer + seq].fetch_add(1);
            consumed.fetch_add(1);
            pool.Push(node);
        }
    });
    EXPECT_EQ(outOfOrder.load(), 0);
    int wrong = 0;
    for (auto& count : received)
        wrong += count.load() != 1;
    EXPECT_EQ(wrong, 0);
    EXPECT_TRUE(queue->IsEmpty());

    // The heap dummy went round the pool like any node: it is either in the pool
    // or the queue's dummy again. Destruction frees the dummy, so swap it back in.
    auto fromHeap = [&](AtomicNode* node) { return node < nodes.data() || node >= nodes.data() + kPoolSize; };
    AtomicNode* heapDummy = nullptr;
    for (AtomicNode* node = pool.PopAll(); node; node = node->Next())
        if (fromHeap(node))
            heapDummy = node;
    if (heapDummy)
    {
        queue->Enqueue(heapDummy);
        queue->Dequeue();
    }
    ASSERT_TRUE(fromHeap(queue->GetTail()));
    DestroyLockFreeQueue(queue, kMemThread);
}

// ---- TaggedListHead ----

TEST(TaggedListHead, PushIfTagAndTakeIfUnchanged)
{
    TaggedListHead head;
    head.Clear();
    AtomicNode a = {}, b = {}, c = {};
    head.Store(nullptr, 7);
    EXPECT_EQ(head.LoadTag(), 7u);

    EXPECT_TRUE(head.PushIfTag(&a, &a, 7));
    b.m_Next = &c;
    EXPECT_TRUE(head.PushIfTag(&b, &c, 7));
    EXPECT_EQ(head.LoadFirst(), &b);
    EXPECT_EQ(c.Next(), &a);

    // The tag moved on: nothing is linked.
    AtomicNode d = {};
    d.m_Next = &d;
    EXPECT_FALSE(head.PushIfTag(&d, &d, 6));
    EXPECT_EQ(d.m_Next, &d);
    EXPECT_EQ(head.LoadFirst(), &b);

    // Either word differing fails; a match succeeds once.
    EXPECT_EQ(head.TakeIfUnchanged(&a, 7), nullptr);
    EXPECT_EQ(head.TakeIfUnchanged(&b, 8), nullptr);
    EXPECT_EQ(head.TakeIfUnchanged(&b, 7), &b);
    EXPECT_EQ(head.TakeIfUnchanged(&b, 7), nullptr);
    AtomicNode* first;
    uint64_t tag;
    head.Load(first, tag);
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(tag, 8u);

    EXPECT_TRUE(head.PushIfTag(&a, &a, 8));
    EXPECT_EQ(head.ExchangeForTag(20), &a);
    head.Load(first, tag);
    EXPECT_EQ(first, nullptr);
    EXPECT_EQ(tag, 20u);
}

// Pushers race a closer that swaps the tag: every node ends up either in the
// closed list or refused, never both and never lost.
TEST(TaggedListHead, StressPushersAgainstTagChange)
{
    constexpr int kPushers = 3;
    constexpr int kPerPusher = 4000;
    TaggedListHead head;
    head.Store(nullptr, 1);
    std::vector<AtomicNode> nodes(kPushers * kPerPusher);
    std::vector<char> refused(nodes.size(), 0);
    std::atomic<int> started{0};
    AtomicNode* closed = nullptr;
    RunThreads(kPushers + 1, [&](int self) {
        if (self == kPushers)
        {
            ASSERT_TRUE(WaitUntil([&] { return started.load() == kPushers; }));
            closed = head.ExchangeForTag(2);
            return;
        }
        started.fetch_add(1);
        for (int i = 0; i < kPerPusher; ++i)
        {
            size_t index = size_t(self) * kPerPusher + i;
            if (!head.PushIfTag(&nodes[index], &nodes[index], 1))
                refused[index] = 1;
        }
    });
    std::vector<int> inList(nodes.size(), 0);
    for (AtomicNode* node = closed; node; node = node->Next())
        inList[size_t(node - nodes.data())] += 1;
    int wrong = 0;
    for (size_t i = 0; i < nodes.size(); ++i)
        wrong += (inList[i] + refused[i]) != 1;
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(head.LoadFirst(), nullptr);
}

// ---- AtomicSemaphore ----

TEST(AtomicSemaphore, SignalWakesOnlyAsManyWaitersAsItCovers)
{
    AtomicSemaphore semaphore(4);
    std::atomic<int> woken{0};
    std::vector<std::thread> waiters = StartWaiters(semaphore, 3, woken);
    ASSERT_TRUE(WaitUntil([&] { return semaphore.GetCount() == -3; }));
    semaphore.Signal(1);
    ASSERT_TRUE(WaitUntil([&] { return woken.load() == 1; }));
    EXPECT_EQ(semaphore.GetCount(), -2);
    // Two waiters remain; five tokens wake them and leave the rest, capped.
    semaphore.Signal(5);
    for (auto& waiter : waiters)
        waiter.join();
    EXPECT_EQ(woken.load(), 3);
    EXPECT_EQ(semaphore.GetCount(), 3);
}

TEST(AtomicSemaphore, CapLimitsTokens)
{
    AtomicSemaphore semaphore(4);
    semaphore.Signal(4);
    EXPECT_EQ(semaphore.GetCount(), 4);
    semaphore.Signal(5); // at the cap: nothing changes
    EXPECT_EQ(semaphore.GetCount(), 4);
    for (int i = 0; i < 4; ++i)
        semaphore.Wait(); // tokens available: none of these blocks
    EXPECT_EQ(semaphore.GetCount(), 0);

    AtomicSemaphore nearFloor(4, INT_MIN + 1);
    nearFloor.Wait(); // no room to count one more waiter: returns at once
    EXPECT_EQ(nearFloor.GetCount(), INT_MIN + 1);
}

TEST(AtomicSemaphore, StressEveryTokenIsTakenOnce)
{
    constexpr int kWaiters = 3;
    constexpr int kPerWaiter = 2000;
    AtomicSemaphore semaphore(2);
    std::atomic<int> taken{0};
    RunThreads(kWaiters + 1, [&](int self) {
        if (self == kWaiters)
        {
            // Keep signalling until every waiter has had its share.
            EXPECT_TRUE(WaitUntil([&] {
                semaphore.Signal(1);
                return taken.load() >= kWaiters * kPerWaiter;
            }));
            return;
        }
        for (int i = 0; i < kPerWaiter; ++i)
        {
            semaphore.Wait();
            taken.fetch_add(1);
        }
    });
    EXPECT_EQ(taken.load(), kWaiters * kPerWaiter);
    EXPECT_GE(semaphore.GetCount(), 0);
    EXPECT_LE(semaphore.GetCount(), 2);
}

// ---- ConcurrentRingBuffer ----

TEST(ConcurrentRingBuffer, RecordStraddlingTheEndReadsBackWhole)
{
    ConcurrentRingBuffer ring(64);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(ring.GetBuffer()) % 16, 0u);
    uint8_t first[40];
    std::memset(first, 0x11, sizeof(first));
    uint8_t* a = ring.Reserve(sizeof(first)); // stride 44
    ASSERT_EQ(a, ring.GetBuffer());
    ring.Commit(a, first, 0, sizeof(first));
    EXPECT_EQ(ring.GetCommitPosition(), 44u);
    ring.SetReadPosition(ring.NextRecord(0));

    uint8_t second[20];
    for (int i = 0; i < 20; ++i)
        second[i] = uint8_t(0xA0 + i);
    uint8_t* b = ring.Reserve(sizeof(second)); // header at 44, data 48..63 then 0..3
    ASSERT_EQ(b, ring.GetBuffer() + 44);
    ring.Write(b, second, 0, 10);
    ring.Commit(b, second + 10, 10, 10);
    EXPECT_EQ(ring.GetCommitPosition(), 4u);
    EXPECT_EQ(ring.GetBuffer()[0], 0xA0 + 16); // the tail wrapped to the start

    ASSERT_EQ(ring.RecordLength(44), 20u);
    uint8_t back[20];
    ring.Read(44, back, 0, sizeof(back));
    EXPECT_EQ(std::memcmp(back, second, sizeof(second)), 0);
}

TEST(ConcurrentRingBuffer, ReserveRefusesWhatWouldOverrunTheReader)
{
    ConcurrentRingBuffer ring(64);
    EXPECT_EQ(ring.Reserve(64), nullptr); // larger than the ring
    EXPECT_EQ(ring.Reserve(57), nullptr); // stride 64 fills it completely
    uint8_t* a = ring.Reserve(52);        // stride 56
    ASSERT_NE(a, nullptr);
    ring.Commit(a);
    // Reading at 0, reserve at 56: wrapping to 0 or beyond would reach the reader.
    EXPECT_EQ(ring.Reserve(4), nullptr);
    uint8_t* b = ring.Reserve(0); // stride 4 ends at 60
    ASSERT_NE(b, nullptr);
    ring.Commit(b);
    ring.SetReadPosition(56);
    // Reserve at 60, reader at 56: a wrap to 52 is fine, to 56 is not.
    EXPECT_EQ(ring.Reserve(56), nullptr);
    uint8_t* c = ring.Reserve(52);
    EXPECT_EQ(c, ring.GetBuffer() + 60);
}

TEST(ConcurrentRingBuffer, LaterCommitWaitsForEarlierReservation)
{
    ConcurrentRingBuffer ring(256);
    uint8_t* a = ring.Reserve(8);
    uint8_t* b = ring.Reserve(8);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    Semaphore aboutToCommit;
    std::atomic<bool> bDone{false};
    std::thread producerB([&] {
        uint32_t value = 0xB;
        aboutToCommit.Signal();
        ring.Commit(b, &value, 0, 4);
        bDone = true;
    });
    aboutToCommit.Wait();
    EXPECT_EQ(ring.GetCommitPosition(), 0u);
    EXPECT_FALSE(bDone.load());
    uint32_t value = 0xA;
    ring.Commit(a, &value, 0, 4);
    producerB.join();
    EXPECT_EQ(ring.GetCommitPosition(), 24u);
}

// Producers write self-checking records while one consumer drains the ring.
TEST(ConcurrentRingBuffer, StressProducersAndOneConsumer)
{
    constexpr int kProducers = 3;
    constexpr int kPerProducer = 1000;
    ConcurrentRingBuffer ring(1024);
    std::atomic<int> bad{0};
    std::atomic<int> done{0};
    RunThreads(kProducers + 1, [&](int self) {
        if (self < kProducers)
        {
            for (int seq = 0; seq < kPerProducer; ++seq)
            {
                uint32_t words[8];
                uint32_t length = 4 * (2 + seq % 6);
                words[0] = uint32_t(self);
                words[1] = uint32_t(seq);
                for (uint32_t w = 2; w < length / 4; ++w)
                    words[w] = uint32_t(self * 1000003 + seq * 31 + w);
                uint8_t* record = nullptr;
                ASSERT_TRUE(WaitUntil([&] { return (record = ring.Reserve(length)) != nullptr; }));
                ring.Commit(record, words, 0, length);
            }
            done.fetch_add(1);
            return;
        }
        std::vector<int> next(kProducers, 0);
        int received = 0;
        while (received < kProducers * kPerProducer)
        {
            uint32_t read = 0, commit = 0;
            const bool arrived = WaitUntil([&] {
                read = ring.GetReadPosition();
                commit = ring.GetCommitPosition();
                return read != commit;
            });
            ASSERT_TRUE(arrived) << received << " records of " << kProducers * kPerProducer;
            while (read != commit)
            {
                uint32_t length = ring.RecordLength(read);
                uint32_t words[8] = {};
                if (length > sizeof(words))
                {
                    bad.fetch_add(1);
                    return;
                }
                ring.Read(read, words, 0, length);
                int producer = int(words[0]);
                int seq = int(words[1]);
                bool ok = producer < kProducers && seq == next[producer] && length == 4 * uint32_t(2 + seq % 6);
                for (uint32_t w = 2; ok && w < length / 4; ++w)
                    ok = words[w] == uint32_t(producer * 1000003 + seq * 31 + w);
                if (!ok)
                    bad.fetch_add(1);
                if (producer < kProducers)
                    next[producer] = seq + 1;
                ++received;
                read = ring.NextRecord(read);
            }
            ring.SetReadPosition(read);
        }
    });
    EXPECT_EQ(bad.load(), 0);
    EXPECT_EQ(done.load(), kProducers);
    EXPECT_EQ(ring.GetReadPosition(), ring.GetCommitPosition());
}

// ---- IndexFreeList ----

TEST(IndexFreeList, HandsOutIndicesAndAdvancesVersionsOnReuse)
{
    IndexFreeList list(kMemDynamicArray);
    EXPECT_EQ(list.GetEntryCount(), 1u);
    EXPECT_EQ(list.GetFirstFree(), 1u);
    EXPECT_EQ(list.Acquire(), 1u);
    EXPECT_EQ(list.AcquireVersioned(), 0x01000002u);
    list.Release(1);
    EXPECT_EQ(list.GetFirstFree(), 1u);
    uint32_t again = list.AcquireVersioned();
    EXPECT_EQ(again & IndexFreeList::kIndexMask, 1u);
    EXPECT_EQ(again >> 24, 2u);
    EXPECT_EQ(list.Acquire(), 3u);

    // Released indices come back newest first.
    list.Release(2);
    list.Release(3);
    EXPECT_EQ(list.Acquire(), 3u);
    EXPECT_EQ(list.Acquire(), 2u);
    EXPECT_EQ(list.Acquire(), 4u);
    EXPECT_EQ(list.GetEntryCount(), 5u);
}

TEST(IndexFreeList, VersionWrapsAt256)
{
    IndexFreeList list(kMemDynamicArray);
    for (int round = 1; round <= 256; ++round)
    {
        uint32_t v = list.AcquireVersioned();
        EXPECT_EQ(v & IndexFreeList::kIndexMask, 1u);
        EXPECT_EQ(v >> 24, uint32_t(round & 0xFF));
        list.Release(1);
    }
    EXPECT_EQ(list.GetVersion(1), 0u);
}
