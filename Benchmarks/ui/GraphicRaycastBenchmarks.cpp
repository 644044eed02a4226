// Raycasting a pointer against 1,000 graphics of one overlay canvas, 100 of them under it,
// through the graphic raycaster; the baseline tests the same rectangles in a plain loop and
// sorts the hits by depth. That loop holds the rectangles in screen space, where the raycaster
// must find each one through its rect transform and read its depth and cull from its renderer:
// the natives pair does that through the same engine objects, without the managed layer, the
// filter walk or the results. The filtered natives pair adds the filter walk each hit must make:
// every component of its object and of each ancestor searched and checked for a raycast filter.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <vector>
#include "Benchmarks/ui/UIBenchEngine.h"
#include "Host/ManagedRuntime/Handles.h"
#include "Managed/Engine/Canvas/Canvas.h"
#include "Managed/Packages/UI/Core/GraphicRaycaster.h"
#include "Managed/Packages/UI/Core/RawImage.h"
#include "Runtime/Misc/ScreenManager.h"
#include "Runtime/UI/Canvas.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/RectTransformUtil.h"
#include "Tests/Fixtures/InternalCallsByPrefix.h"

namespace
{
namespace ui = VexalEngine::UI;
using VexalEngine::RectTransform;
using VexalEngine::Vector2;

constexpr int kGraphics = 1000;
constexpr int kUnderPointer = 100;
const Vector2 kPointer{500, 400};

// The shell's 1334 x 750 view.
struct BenchScreen : ScreenManager
{
    int32_t GetWidth() override { return 1334; }
    int32_t GetHeight() override { return 750; }
};

struct Scene
{
    ui::GraphicRaycaster* raycaster = nullptr;
    std::vector<ui::RawImage*> graphics;
};

VexalEngine::GameObject* MakeObject(const char* name)
{
    auto* go = vexrt::New<VexalEngine::GameObject>();
    go->CtorNamed(vexrt::NewStringUTF8(name));
    vexrt::NewHandle(go, vexrt::HandleType::Strong);
    return go;
}

Scene& TheScene()
{
    static Scene scene = [] {
        uibench::StartEngineOnce();
        uibench::StartCanvasModuleOnce();
        static BenchScreen screen;
        static ScopedSlotInstall<ScreenManager> screenSlot(gScreenManagerInstance, &screen);
        RegisterInternalCallsStartingWith({"VexalEngine.Display::", "VexalEngine.Screen::", "VexalEngine.RectTransformUtility::", "VexalEngine.Camera::"});
        Scene made;
        VexalEngine::GameObject* root = MakeObject("Canvas");
        auto* rootRect = root->AddComponent<RectTransform>();
        rootRect->set_sizeDelta({1920, 1080});
        auto* canvas = root->AddComponent<VexalEngine::Canvas>();
        static_cast<UI::Canvas*>(canvas->m_CachedPtr)->SetStoredRenderMode(0);
        made.raycaster = root->AddComponent<ui::GraphicRaycaster>();
        // Every tenth graphic covers the pointer; the others lie to its left.
        for (int i = 0; i < kGraphics; ++i)
        {
            VexalEngine::GameObject* go = MakeObject("Graphic");
            auto* rect = go->AddComponent<RectTransform>();
            rect->SetParent(rootRect, false);
            rect->set_sizeDelta({40, 40});
            const bool under = i % (kGraphics / kUnderPointer) == 0;
            rect->set_position(VexalEngine::Vector3{under ? kPointer.x : 100.0f + float(i % 10) * 10, kPointer.y, 0});
            go->AddComponent<VexalEngine::CanvasRenderer>();
            made.graphics.push_back(go->AddComponent<ui::RawImage>());
        }
        static_cast<UI::Canvas*>(canvas->m_CachedPtr)->UpdateBatches(false);
        return made;
    }();
    return scene;
}

void BM_GraphicRaycast_Vx(benchmark::State& state)
{
    Scene& scene = TheScene();
    auto* data = VexalEngine::EventSystems::PointerEventData::Create(nullptr);
    vexrt::NewHandle(data, vexrt::HandleType::Strong);
    data->position = kPointer;
    auto* results = VexalEngine::EventSystems::RaycastResultList::Create();
    vexrt::NewHandle(results, vexrt::HandleType::Strong);
    for (auto _ : state)
    {
        results->Clear();
        scene.raycaster->Raycast(data, results);
    }
    state.counters["hits"] = double(results->get_Count());
}
BENCHMARK(BM_GraphicRaycast_Vx)->Unit(benchmark::kMicrosecond);

// The same rectangles in screen space, tested and sorted by depth in plain arrays.
void BM_GraphicRaycast_Base(benchmark::State& state)
{
    Scene& scene = TheScene();
    struct Box
    {
        float x0, y0, x1, y1;
        int32_t depth;
    };
    std::vector<Box> boxes;
    for (ui::RawImage* g : scene.graphics)
    {
        const VexalEngine::Vector3 p = g->get_rectTransform()->get_position();
        boxes.push_back(Box{p.x - 20, p.y - 20, p.x + 20, p.y + 20, g->get_depth()});
    }
    std::vector<const Box*> hits;
    for (auto _ : state)
    {
        hits.clear();
        for (const Box& b : boxes)
            if (kPointer.x >= b.x0 && kPointer.x <= b.x1 && kPointer.y >= b.y0 && kPointer.y <= b.y1)
                hits.push_back(&b);
        std::sort(hits.begin(), hits.end(), [](const Box* a, const Box* b) { return a->depth > b->depth; });
        benchmark::DoNotOptimize(hits.data());
    }
    state.counters["hits"] = double(hits.size());
}
BENCHMARK(BM_GraphicRaycast_Base)->Unit(benchmark::kMicrosecond);

// A graphic's renderer and rect transform as the engine holds them.
struct Native
{
    UI::CanvasRenderer* renderer;
    UI::RectTransform* rect;
    ui::RawImage* graphic;
};
std::vector<Native> NativesOf(const Scene& scene)
{
    std::vector<Native> natives;
    for (ui::RawImage* g : scene.graphics)
        natives.push_back(Native{static_cast<UI::CanvasRenderer*>(g->get_canvasRenderer()->m_CachedPtr),
                                 static_cast<UI::RectTransform*>(g->get_rectTransform()->m_CachedPtr), g});
    return natives;
}
struct NativeHit
{
    const Native* graphic;
    int32_t depth;
};

// Each graphic's renderer and rect transform asked, as the raycaster asks them, in a plain loop;
// onHit(native) runs for every hit before the sort.
template <class OnHit>
void RaycastNatives(benchmark::State& state, OnHit onHit)
{
    Scene& scene = TheScene();
    const std::vector<Native> natives = NativesOf(scene);
    std::vector<NativeHit> hits;
    for (auto _ : state)
    {
        hits.clear();
        for (const Native& n : natives)
        {
            const int32_t depth = n.renderer->GetAbsoluteDepth();
            if (depth == -1 || n.renderer->GetCull() || !UI::RectTransformUtility::PointInRectangle(Vector2f(kPointer.x, kPointer.y), n.rect, nullptr))
                continue;
            onHit(n);
            hits.push_back(NativeHit{&n, depth});
        }
        std::sort(hits.begin(), hits.end(), [](const NativeHit& a, const NativeHit& b) { return a.depth > b.depth; });
        benchmark::DoNotOptimize(hits.data());
    }
    state.counters["hits"] = double(hits.size());
}

void BM_GraphicRaycast_BaseNatives(benchmark::State& state)
{
    RaycastNatives(state, [](const Native&) {});
}
BENCHMARK(BM_GraphicRaycast_BaseNatives)->Unit(benchmark::kMicrosecond);

// The natives loop, then each hit's object and ancestors searched for their components into one
// list, each component checked for the raycast filter interface and for a canvas that ends the
// walk (no filter is found here, so none is called), up to the root.
void BM_GraphicRaycast_BaseNativesFiltered(benchmark::State& state)
{
    auto* components = vexrt::List<VexalEngine::Component*>::Create();
    vexrt::NewHandle(components, vexrt::HandleType::Strong);
    int32_t filters = 0;
    RaycastNatives(state, [&](const Native& n) {
        bool climb = true;
        for (VexalEngine::Transform* t = n.graphic->get_rectTransform(); t && climb; t = static_cast<VexalEngine::Transform*>(t->get_parent()))
        {
            t->GetComponents(vexrt::TypeObjectOf(vexrt::ClassOf<VexalEngine::Component>()), components);
            for (int32_t i = 0; i < components->get_Count(); ++i)
            {
                VexalEngine::Component* c = components->get_Item(i);
                if (c->GetClass() == vexrt::ClassOf<VexalEngine::Canvas>() && static_cast<VexalEngine::Canvas*>(c)->get_overrideSorting())
                    climb = false;
                filters += vexrt::FindInterfaceTable(c->GetClass(), vexrt::ClassOf<VexalEngine::ICanvasRaycastFilter>()) != nullptr;
            }
        }
        benchmark::DoNotOptimize(filters);
    });
    if (filters != 0)
        state.SkipWithError("a raycast filter was found where the scene has none");
}
BENCHMARK(BM_GraphicRaycast_BaseNativesFiltered)->Unit(benchmark::kMicrosecond);
} // namespace
