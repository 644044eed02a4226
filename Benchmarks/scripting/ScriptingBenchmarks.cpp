// A managed method called with two arguments through an invocation record, against a direct
// call of the same C++ function.
#include <benchmark/benchmark.h>
#include "Host/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingUtility.h"

namespace
{
#define VX_MEMBERS_Mixer(F, S, M, X) \
    F(int32_t, gain, vexrt::FieldAttr::Public) \
    M("Mix", &Mixer::Mix, vexrt::MethodAttr::Public)
class Mixer : public vexrt::Object
{
    VX_CLASS(Mixer, vexrt::Object, "Bench", "Mixer", "Bench.dll", vexrt::TypeAttr::Public)
    __attribute__((noinline)) int32_t Mix(int32_t a, float b) { return gain + a + int32_t(b); }
};

constexpr int kBatch = 1000;

// Both sides call the same out-of-line function; the managed side fills and invokes a record.
void BM_ScriptingInvocation_Vx(benchmark::State& state)
{
    vexrt::Initialize();
    auto* mixer = vexrt::New<Mixer>();
    ScriptingGCHandle keep;
    ScriptingGCHandleAcquireStrong(keep, mixer);
    ScriptingMethodPtr mix = GetScriptingMethodByName(reinterpret_cast<ScriptingClassPtr>(vexrt::ClassOf<Mixer>()), "Mix", 2);
    int64_t sum = 0;
    for (auto _ : state)
        for (int i = 0; i < kBatch; ++i)
        {
            ScriptingInvocation call(mixer, mix);
            call.arguments.AddInt(i);
            call.arguments.AddFloat(1.5f);
            sum += call.InvokeInt(nullptr);
        }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kBatch);
    ScriptingGCHandleReleaseAndClear(keep);
}
BENCHMARK(BM_ScriptingInvocation_Vx);

void BM_ScriptingInvocation_Base(benchmark::State& state)
{
    vexrt::Initialize();
    auto* mixer = vexrt::New<Mixer>();
    int64_t sum = 0;
    for (auto _ : state)
        for (int i = 0; i < kBatch; ++i)
        {
            benchmark::DoNotOptimize(mixer);
            sum += mixer->Mix(i, 1.5f);
        }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_ScriptingInvocation_Base);
} // namespace
