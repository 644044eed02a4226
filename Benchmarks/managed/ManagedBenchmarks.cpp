// Managed allocation, internal calls and invokers against their plain C++ counterparts.
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include "Host/ManagedRuntime/ManagedRuntime.h"

namespace
{
using namespace vexrt;

#define VX_MEMBERS_Small(F, S, M, X) \
    F(Object*, a, FieldAttr::Public) \
    F(int64_t, b, FieldAttr::Public) \
    M("Sum", &Small::Sum, MethodAttr::Public)
class Small : public Object
{
    VX_CLASS(Small, Object, "Bench", "Small", "Bench.dll", TypeAttr::Public)
    // Out of line, so that both sides of a pair make the same call.
    __attribute__((noinline)) int64_t Sum(int32_t x, float y) { return b + x + int64_t(y); }
};
static_assert(sizeof(Small) == 32, "a 32-byte managed object");

constexpr int kBatch = 1000;

// Both sides allocate a batch and drop it: malloc frees it, the collector reclaims it.
void BM_Alloc32_Vx(benchmark::State& state)
{
    Initialize();
    for (auto _ : state)
        for (int i = 0; i < kBatch; ++i)
            benchmark::DoNotOptimize(New<Small>());
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_Alloc32_Vx);

void BM_Alloc32_Base(benchmark::State& state)
{
    void* blocks[kBatch];
    for (auto _ : state)
    {
        for (int i = 0; i < kBatch; ++i)
        {
            blocks[i] = std::calloc(1, 32);
            benchmark::DoNotOptimize(blocks[i]);
        }
        for (int i = 0; i < kBatch; ++i)
            std::free(blocks[i]);
    }
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_Alloc32_Base);

__attribute__((noinline)) int32_t NativeAdd(int32_t a, int32_t b)
{
    benchmark::ClobberMemory();
    return a + b;
}

void BM_InternalCall_Vx(benchmark::State& state)
{
    RegisterInternalCall("Bench.Calls::Add", &NativeAdd);
    static InternalCall<int32_t (*)(int32_t, int32_t)> add("Bench.Calls::Add(System.Int32,System.Int32)");
    int32_t x = 1;
    for (auto _ : state)
    {
        x = add(x, 1);
        benchmark::DoNotOptimize(x);
    }
}
BENCHMARK(BM_InternalCall_Vx);

void BM_InternalCall_Base(benchmark::State& state)
{
    int32_t x = 1;
    for (auto _ : state)
    {
        x = NativeAdd(x, 1);
        benchmark::DoNotOptimize(x);
    }
}
BENCHMARK(BM_InternalCall_Base);

// One receiver and argument array for both sides of the invoker pairs.
struct SumCall
{
    Small* s;
    const MethodInfo* sum;
    int32_t x = 2;
    float y = 3;
    void* args[2] = {&x, &y};
    Exception* exc = nullptr;

    SumCall()
    {
        Initialize();
        s = New<Small>();
        sum = FindMethod(ClassOf<Small>(), "Sum", 2);
    }
};

// A method through its invoker with an argument array, its result boxed, against the direct
// call whose result is boxed the same way.
void BM_InvokeBoxed_Vx(benchmark::State& state)
{
    SumCall c;
    for (auto _ : state)
        benchmark::DoNotOptimize(InvokeMethod(c.sum, c.s, c.args, &c.exc));
}
BENCHMARK(BM_InvokeBoxed_Vx);

void BM_InvokeBoxed_Base(benchmark::State& state)
{
    SumCall c;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(c.x);
        benchmark::DoNotOptimize(Box(c.s->Sum(c.x, c.y)));
    }
}
BENCHMARK(BM_InvokeBoxed_Base);

// The same invoker with room for the result, against the plain direct call.
void BM_InvokeUnboxed_Vx(benchmark::State& state)
{
    SumCall c;
    int64_t result = 0;
    for (auto _ : state)
    {
        InvokeMethod(c.sum, c.s, c.args, &c.exc, &result);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_InvokeUnboxed_Vx);

void BM_InvokeUnboxed_Base(benchmark::State& state)
{
    SumCall c;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(c.x);
        benchmark::DoNotOptimize(c.s->Sum(c.x, c.y));
    }
}
BENCHMARK(BM_InvokeUnboxed_Base);

// What any invoker costs at least: a call through a pointer into a function that makes the
// method's call and stores its result, with nothing else. The pair's direct side makes one
// call; an invoker makes two, below which no invoker goes.
__attribute__((noinline)) Object* BareInvoker(const MethodInfo*, void* target, void** args, Exception**, void* result)
{
    const int64_t value = static_cast<Small*>(target)->Sum(*static_cast<int32_t*>(args[0]), *static_cast<float*>(args[1]));
    std::memcpy(result, &value, sizeof(value));
    return nullptr;
}
using BareInvokerFunction = Object* (*)(const MethodInfo*, void*, void**, Exception**, void*);
BareInvokerFunction volatile gBareInvoker = &BareInvoker;

void BM_InvokeUnboxed_TwoCalls(benchmark::State& state)
{
    SumCall c;
    int64_t result = 0;
    const BareInvokerFunction invoker = gBareInvoker;
    for (auto _ : state)
    {
        invoker(c.sum, c.s, c.args, &c.exc, &result);
        benchmark::DoNotOptimize(result);
    }
}
BENCHMARK(BM_InvokeUnboxed_TwoCalls);
} // namespace
