// The lock-free stack and queue against a mutex-guarded stack and a
// concurrent queue from a general-purpose library, one to four threads.
#include <benchmark/benchmark.h>

#include <mutex>
#include <vector>
#include <tbb/concurrent_queue.h>
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Threads/LockFreeQueue.h"
#include "Runtime/Threads/LockFreeStack.h"

namespace
{
constexpr int kNodesPerThread = 64;

LockFreeStack g_Stack;
std::mutex g_StackMutex;
std::vector<AtomicNode*> g_LockedStack;

void BM_StackPopPush_Vx(benchmark::State& state)
{
    std::vector<AtomicNode> nodes(kNodesPerThread);
    for (AtomicNode& node : nodes)
        g_Stack.Push(&node);
    for (auto _ : state)
    {
        AtomicNode* node = g_Stack.Pop();
        if (node)
            g_Stack.Push(node);
        benchmark::DoNotOptimize(node);
    }
    // Take back exactly our share before our nodes go out of scope.
    if (state.thread_index() == 0)
        g_Stack.PopAll();
}

void BM_StackPopPush_Base(benchmark::State& state)
{
    std::vector<AtomicNode> nodes(kNodesPerThread);
    {
        std::lock_guard<std::mutex> lock(g_StackMutex);
        for (AtomicNode& node : nodes)
            g_LockedStack.push_back(&node);
    }
    for (auto _ : state)
    {
        AtomicNode* node = nullptr;
        {
            std::lock_guard<std::mutex> lock(g_StackMutex);
            if (!g_LockedStack.empty())
            {
                node = g_LockedStack.back();
                g_LockedStack.pop_back();
            }
        }
        if (node)
        {
            std::lock_guard<std::mutex> lock(g_StackMutex);
            g_LockedStack.push_back(node);
        }
        benchmark::DoNotOptimize(node);
    }
    if (state.thread_index() == 0)
    {
        std::lock_guard<std::mutex> lock(g_StackMutex);
        g_LockedStack.clear();
    }
}

LockFreeQueue* g_Queue = nullptr;
LockFreeStack g_QueuePool;
tbb::concurrent_queue<void*> g_TbbQueue;

// Each iteration enqueues one element and dequeues one, recycling nodes.
void BM_QueueRoundTrip_Vx(benchmark::State& state)
{
    if (state.thread_index() == 0)
    {
        g_Queue = CreateLockFreeQueue(kMemThread);
        for (int i = 0; i < kNodesPerThread * 8; ++i)
            g_QueuePool.Push(static_cast<AtomicNode*>(VX_MALLOC_ALIGNED(kMemThread, sizeof(AtomicNode), 8)));
    }
    for (auto _ : state)
    {
        AtomicNode* node = g_QueuePool.Pop();
        if (node)
        {
            __atomic_store_n(&node->m_Data[0], static_cast<void*>(node), __ATOMIC_RELAXED);
            g_Queue->Enqueue(node);
        }
        AtomicNode* out = g_Queue->Dequeue();
        if (out)
            g_QueuePool.Push(out);
        benchmark::DoNotOptimize(out);
    }
    if (state.thread_index() == 0)
    {
        // Drain and free: the queue's dummy goes with the queue.
        while (AtomicNode* out = g_Queue->Dequeue())
            g_QueuePool.Push(out);
        for (AtomicNode* node = g_QueuePool.PopAll(); node;)
        {
            AtomicNode* next = node->Next();
            VX_FREE(kMemThread, node);
            node = next;
        }
        DestroyLockFreeQueue(g_Queue, kMemThread);
    }
}

void BM_QueueRoundTrip_Base(benchmark::State& state)
{
    void* item = &state;
    for (auto _ : state)
    {
        g_TbbQueue.push(item);
        void* out = nullptr;
        g_TbbQueue.try_pop(out);
        benchmark::DoNotOptimize(out);
    }
    if (state.thread_index() == 0)
        g_TbbQueue.clear();
}
}

BENCHMARK(BM_StackPopPush_Vx)->ThreadRange(1, 4)->UseRealTime();
BENCHMARK(BM_StackPopPush_Base)->ThreadRange(1, 4)->UseRealTime();
BENCHMARK(BM_QueueRoundTrip_Vx)->ThreadRange(1, 4)->UseRealTime();
BENCHMARK(BM_QueueRoundTrip_Base)->ThreadRange(1, 4)->UseRealTime();
