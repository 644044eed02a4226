// A script's Material.SetColor through its managed wrapper and native binding (the cached
// internal-call slot, the receiver check, the property id and colour conversions) against the
// native material setter called directly: 1M calls each on one material.
#include <benchmark/benchmark.h>
#include <cstring>
#include "Host/ManagedRuntime/ManagedRuntime.h"
#include "Managed/Engine/Material.h"
#include "Runtime/Scripting/Bindings/InternalCallRegistration.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"
#include "Tests/Fixtures/ObjectModelStartup.h"

namespace
{
constexpr int kCalls = 1000000;

struct Bench
{
    ::Material* native;
    VexalEngine::Material* wrapper;
    int32_t id;
};

// The object model, the material natives and the managed runtime, once; one material behind a
// managed wrapper.
Bench& Started()
{
    static Bench bench = [] {
        StartObjectModelAsTheEngineDoes();
        ExecuteRuntimeInitializations();
        const InternalCallEntry* entries = GetInternalCallEntries();
        for (size_t i = 0; i < GetInternalCallCount(); ++i)
            if (std::strncmp(entries[i].name, "VexalEngine.Material::", 22) == 0 || std::strcmp(entries[i].name, "VexalEngine.Shader::PropertyToID") == 0)
                vexrt::RegisterInternalCall(entries[i].name, entries[i].function, *entries[i].signature);
        InitializeScriptingRuntime("Data/Managed", "Data/Managed", 0, nullptr);
        Bench made{};
        made.native = static_cast<::Material*>(ProduceObjectOfClass<::Material>(kMemBaseObject, CreationMode::Default));
        RegisterNewObject(made.native);
        made.wrapper = vexrt::New<VexalEngine::Material>();
        Scripting::ConnectScriptingWrapperToObject(made.wrapper, made.native);
        made.id = VexalEngine::Shader::PropertyToID(vexrt::NewStringUTF8("_Color"));
        return made;
    }();
    return bench;
}

void BM_MaterialSetColor_Vx(benchmark::State& state)
{
    Bench& b = Started();
    VexalEngine::Color color{0.25f, 0.5f, 0.75f, 1.0f};
    for (auto _ : state)
        for (int i = 0; i < kCalls; ++i)
        {
            color.r = float(i & 255) / 255.0f;
            b.wrapper->SetColor(b.id, color);
        }
    benchmark::DoNotOptimize(b.native->GetColor(FastPropertyName(b.id)));
    state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_MaterialSetColor_Vx)->Unit(benchmark::kMillisecond);

void BM_MaterialSetColor_Base(benchmark::State& state)
{
    Bench& b = Started();
    ColorRGBAf color(0.25f, 0.5f, 0.75f, 1.0f);
    for (auto _ : state)
        for (int i = 0; i < kCalls; ++i)
        {
            color.r = float(i & 255) / 255.0f;
            b.native->SetColor(FastPropertyName(b.id), color);
        }
    benchmark::DoNotOptimize(b.native->GetColor(FastPropertyName(b.id)));
    state.SetItemsProcessed(state.iterations() * kCalls);
}
BENCHMARK(BM_MaterialSetColor_Base)->Unit(benchmark::kMillisecond);
} // namespace
