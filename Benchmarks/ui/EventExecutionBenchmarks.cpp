// Delivering a click through the event execution, against calling the same handlers directly.
// The target has four components (its transform, two click handlers and a script that handles
// nothing); the managed heap's growth per delivery is reported once the pools are warm.
#include <benchmark/benchmark.h>
#include "Host/ManagedRuntime/GCInclude.h"
#include "Host/ManagedRuntime/Handles.h"
#include <cstring>
#include <initializer_list>
#include "Host/ManagedRuntime/Runtime.h"
#include "Managed/Packages/UI/EventSystem/EventSystem.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Export/ScriptComponentAddition.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/Bindings/InternalCallRegistration.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"
#include "Tests/Fixtures/ObjectModelStartup.h"

namespace uibench
{
namespace FieldAttr = vexrt::FieldAttr;
namespace TypeAttr = vexrt::TypeAttr;
using namespace VexalEngine::EventSystems;

#define VX_MEMBERS_BenchClick(F, S, M, X) \
    F(int32_t, clicks, FieldAttr::Public) \
    X(EventHandlers<IPointerClickHandler>)
class BenchClick : public VexalEngine::MonoBehaviour
{
    VX_CLASS(BenchClick, VexalEngine::MonoBehaviour, "UIBench", "BenchClick", "UIBench.dll", TypeAttr::Public)
    void OnPointerClick(PointerEventData*) { ++clicks; }
};

#define VX_MEMBERS_BenchPlain(F, S, M, X)
class BenchPlain : public VexalEngine::MonoBehaviour
{
    VX_CLASS(BenchPlain, VexalEngine::MonoBehaviour, "UIBench", "BenchPlain", "UIBench.dll", TypeAttr::Public)
};
} // namespace uibench

namespace
{
using namespace uibench;

struct Scene
{
    VexalEngine::GameObject* target = nullptr;
    BenchClick* first = nullptr;
    BenchClick* second = nullptr;
    PointerEventData* data = nullptr;
};

// The object model, the natives of game objects, components and behaviours, and a scripting
// manager over the core module, so script components can be added as the player adds them.
void StartEngine()
{
    StartObjectModelAsTheEngineDoes();
    ExecuteRuntimeInitializations();
    const InternalCallEntry* entries = GetInternalCallEntries();
    for (size_t i = 0; i < GetInternalCallCount(); ++i)
        for (const char* prefix : {"VexalEngine.GameObject::", "VexalEngine.Component::", "VexalEngine.Behaviour::", "VexalEngine.Object::", "VexalEngine.Transform::"})
            if (std::strncmp(entries[i].name, prefix, std::strlen(prefix)) == 0)
                vexrt::RegisterInternalCall(entries[i].name, entries[i].function, *entries[i].signature);
    InitializeScriptingRuntime("Data/Managed", "Data/Managed", 0, nullptr);
    auto* manager = static_cast<MonoManager*>(ProduceObjectOfClass<MonoManager>(kMemBaseObject, CreationMode::Default));
    RegisterNewObject(manager);
    SetGlobalManager(kMonoManagerSlot, manager);
    for (const char* name : {"VexalEngine.dll", "VexalEngine.CoreModule.dll"})
    {
        manager->GetAssemblyNames().push_back(core::string(name));
        manager->GetAssemblyTypes().push_back(2);
    }
    manager->InitAfterLoad(0);
    vexrt::GetOrCreateImage("VexalEngine.dll");
    manager->LoadAssemblies();
    manager->RebuildClassTables();
    InstallComponentAdditionFromScripting();
}

Scene& TheScene()
{
    static Scene scene = [] {
        StartEngine();
        Scene made;
        made.target = vexrt::New<VexalEngine::GameObject>();
        made.target->CtorNamed(vexrt::NewStringUTF8("Target"));
        made.first = made.target->AddComponent<BenchClick>();
        made.second = made.target->AddComponent<BenchClick>();
        made.target->AddComponent<BenchPlain>();
        auto* system = vexrt::New<EventSystem>();
        made.data = PointerEventData::Create(system);
        // Held for the run.
        vexrt::NewHandle(made.target, vexrt::HandleType::Strong);
        vexrt::NewHandle(made.data, vexrt::HandleType::Strong);
        return made;
    }();
    return scene;
}

void BM_ExecuteClick(benchmark::State& state)
{
    Scene& scene = TheScene();
    for (int i = 0; i < 16; ++i) // warm the pools
        EventExecution::Execute(scene.target, scene.data, EventExecution::pointerClickHandler);
    const size_t before = GC_get_total_bytes();
    for (auto _ : state)
        benchmark::DoNotOptimize(EventExecution::Execute(scene.target, scene.data, EventExecution::pointerClickHandler));
    state.counters["managed_bytes_per_call"] = double(GC_get_total_bytes() - before) / double(state.iterations());
}
BENCHMARK(BM_ExecuteClick);

void BM_DirectHandlerCalls(benchmark::State& state)
{
    Scene& scene = TheScene();
    BenchClick* handlers[] = {scene.first, scene.second};
    for (auto _ : state)
    {
        for (BenchClick* handler : handlers)
            IPointerClickHandler::OnPointerClick(handler, scene.data);
        benchmark::DoNotOptimize(scene.first->clicks);
    }
}
BENCHMARK(BM_DirectHandlerCalls);
} // namespace
