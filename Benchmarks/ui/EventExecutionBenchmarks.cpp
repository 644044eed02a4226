// Delivering a click through the event execution, against calling the same handlers directly.
// The target has four components (its transform, two click handlers and a script that handles
// nothing); the managed heap's growth per delivery is reported once the pools are warm. The
// search alone, the one step of a delivery that finds the handlers, shows how much of a delivery
// no change to the delivery itself can take away.
#include <benchmark/benchmark.h>
#include "Host/ManagedRuntime/GCInclude.h"
#include "Host/ManagedRuntime/Handles.h"
#include "Benchmarks/ui/UIBenchEngine.h"
#include "Managed/Packages/UI/EventSystem/EventSystem.h"

namespace uibench
{
namespace FieldAttr = vexrt::FieldAttr;
namespace TypeAttr = vexrt::TypeAttr;
using namespace VexalEngine::EventSystems;
// Declared here, found before the package's flag and the global one, which the directive makes ambiguous.
inline constexpr bool kVxCheckedReferences = true;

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

Scene& TheScene()
{
    static Scene scene = [] {
        StartEngineOnce();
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

// The handler search a delivery makes, into a pooled list, with nothing delivered.
void BM_HandlerSearchAlone(benchmark::State& state)
{
    Scene& scene = TheScene();
    vexrt::Object* type = VexalEngine::GameObject::TypeOf<IPointerClickHandler>();
    int32_t found = 0;
    for (auto _ : state)
    {
        ComponentList* components = VexalEngine::UI::ListPool<VexalEngine::Component*>::Get();
        scene.target->GetComponentsInternal(type, false, false, true, false, components);
        found = components->get_Count();
        VexalEngine::UI::ListPool<VexalEngine::Component*>::Release(components);
        benchmark::DoNotOptimize(found);
    }
    state.counters["handlers"] = double(found);
}
BENCHMARK(BM_HandlerSearchAlone);
} // namespace
