// The lock-free stack and queue against a mutex-guarded stack and a
// concurrent queue from a general-purpose library, one to four threads; the stack also against
// the strongest rival, a general-purpose library's lock-free stack.
#include <benchmark/benchmark.h>
#include <boost/lockfree/stack.hpp>

#include <mutex>
#include <vector>
#include <tbb/concurrent_queue.h>
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Threads/LockFreeQueue.h"
#include "Runtime/Threads/LockFreeStack.h"

namespace
{
constexpr int kNodesPerThread = 64;

LockFreeStack gStack;
std::mutex gStackMutex;
std::vector<AtomicNode*> gLockedStack;

void BM_StackPopPush_Vx(benchmark::State& state)
{
    std::vector<AtomicNode> nodes(kNodesPerThread);
    for (AtomicNode& node : nodes)
        gStack.Push(&node);
    for (auto _ : state)
    {
        AtomicNode* node = gStack.Pop();
        if (node)
            gStack.Push(node);
        benchmark::DoNotOptimize(node);
    }
    // Take back exactly our share before our nodes go out of scope.
    if (state.thread_index() == 0)
        gStack.PopAll();
}

void BM_StackPopPush_Base(benchmark::State& state)
{
    std::vector<AtomicNode> nodes(kNodesPerThread);
    {
        std::lock_guard<std::mutex> lock(gStackMutex);
        for (AtomicNode& node : nodes)
            gLockedStack.push_back(&node);
    }
    for (auto _ : state)
    {
        AtomicNode* node = nullptr;
        {
            std::lock_guard<std::mutex> lock(gStackMutex);
            if (!gLockedStack.empty())
            {
                node = gLockedStack.back();
                gLockedStack.pop_back();
            }
        }
        if (node)
        {
            std::lock_guard<std::mutex> lock(gStackMutex);
            gLockedStack.push_back(node);
        }
        benchmark::DoNotOptimize(node);
    }
    if (state.thread_index() == 0)
    {
        std::lock_guard<std::mutex> lock(gStackMutex);
        gLockedStack.clear();
    }
}

boost::lockfree::stack<AtomicNode*, boost::lockfree::capacity<4 * kNodesPerThread>> gRivalStack;

void BM_StackPopPush_Rival(benchmark::State& state)
{
    std::vector<AtomicNode> nodes(kNodesPerThread);
    for (AtomicNode& node : nodes)
        gRivalStack.bounded_push(&node);
    for (auto _ : state)
    {
        AtomicNode* node = nullptr;
        if (gRivalStack.pop(node))
            gRivalStack.bounded_push(node);
        benchmark::DoNotOptimize(node);
    }
    if (state.thread_index() == 0)
        gRivalStack.consume_all([](AtomicNode*) {});
}

LockFreeQueue* gQueue = nullptr;
LockFreeStack gQueuePool;
tbb::concurrent_queue<void*> gTbbQueue;

// Each iteration enqueues one element and dequeues one, recycling nodes.
void BM_QueueRoundTrip_Vx(benchmark::State& state)
{
    if (state.thread_index() == 0)
    {
        gQueue = CreateLockFreeQueue(kMemThread);
        for (int i = 0; i < kNodesPerThread * 8; ++i)
            gQueuePool.Push(static_cast<AtomicNode*>(VX_MALLOC_ALIGNED(kMemThread, sizeof(AtomicNode), 8)));
    }
    for (auto _ : state)
    {
        AtomicNode* node = gQueuePool.Pop();
        if (node)
        {
            __atomic_store_n(&node->m_Data[0], static_cast<void*>(node), __ATOMIC_RELAXED);
            gQueue->Enqueue(node);
        }
        AtomicNode* out = gQueue->Dequeue();
        if (out)
            gQueuePool.Push(out);
        benchmark::DoNotOptimize(out);
    }
    if (state.thread_index() == 0)
    {
        // Drain and free: the queue's dummy goes with the queue.
        while (AtomicNode* out = gQueue->Dequeue())
            gQueuePool.Push(out);
        for (AtomicNode* node = gQueuePool.PopAll(); node;)
        {
            AtomicNode* next = node->Next();
            VX_FREE(kMemThread, node);
            node = next;
        }
        DestroyLockFreeQueue(gQueue, kMemThread);
    }
}

void BM_QueueRoundTrip_Base(benchmark::State& state)
{
    void* item = &state;
    for (auto _ : state)
    {
        gTbbQueue.push(item);
        void* out = nullptr;
        gTbbQueue.try_pop(out);
        benchmark::DoNotOptimize(out);
    }
    if (state.thread_index() == 0)
        gTbbQueue.clear();
}
}

BENCHMARK(BM_StackPopPush_Vx)->ThreadRange(1, 4)->UseRealTime();
BENCHMARK(BM_StackPopPush_Base)->ThreadRange(1, 4)->UseRealTime();
BENCHMARK(BM_StackPopPush_Rival)->ThreadRange(1, 4)->UseRealTime();
BENCHMARK(BM_QueueRoundTrip_Vx)->ThreadRange(1, 4)->UseRealTime();
BENCHMARK(BM_QueueRoundTrip_Base)->ThreadRange(1, 4)->UseRealTime();
