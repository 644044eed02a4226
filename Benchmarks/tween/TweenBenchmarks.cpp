// The tweening kit's per-frame cost. 10,000 float tweens of mixed eases (through getter and
// setter delegates) stepped for 600 frames, against a plain loop that keeps the same clocks and
// writes the same eased values; and 1,000 world-position tweens of transforms for 600 frames,
// against the same eased positions written to the same transforms directly.
#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>
#include "Host/ManagedRuntime/ManagedRuntime.h"
#include "Host/ManagedRuntime/Runtime.h"
#include "Managed/Packages/Tween/TweenKit.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/Bindings/InternalCallRegistration.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"
#include "Tests/Fixtures/ObjectModelStartup.h"
#include "Tests/Fixtures/InternalCallsByPrefix.h"

namespace tweenbench
{
namespace FieldAttr = vexrt::FieldAttr;
namespace TypeAttr = vexrt::TypeAttr;
#define VX_MEMBERS_BenchFloat(F, S, M, X) F(float, value, FieldAttr::Public)
class BenchFloat : public vexrt::Object
{
    VX_CLASS(BenchFloat, vexrt::Object, "TweenBench", "BenchFloat", "TweenBench.dll", TypeAttr::Public)
    float Get() { return value; }
    void Set(float v) { value = v; }
};
} // namespace tweenbench

namespace
{
using namespace Tweening;
using tweenbench::BenchFloat;

constexpr int kFloatTweens = 10000;
constexpr int kPositionTweens = 1000;
constexpr int kFrames = 600;
constexpr float kFrame = 1.0f / 60.0f;
constexpr float kDuration = 20.0f; // none ends within the frames: every frame writes every value

// The object model, the transform natives and the managed runtime, once; the transforms, each
// on a game object of its own behind a managed wrapper.
std::vector<VexalEngine::Transform*>& Transforms()
{
    static std::vector<VexalEngine::Transform*> transforms = [] {
        StartObjectModelAsTheEngineDoes();
        ExecuteRuntimeInitializations();
        Transform::InstallGameObjectHierarchy();
        RegisterInternalCallsStartingWith({"VexalEngine.Transform::"});
        InitializeScriptingRuntime("Data/Managed", "Data/Managed", 0, nullptr);
        std::vector<VexalEngine::Transform*> made;
        for (int i = 0; i < kPositionTweens; ++i)
        {
            GameObject& go = *CreateObjectFromCode<GameObject>();
            auto* native = CreateObjectFromCode<::Transform>();
            go.AddComponentInternal(native);
            auto* wrapper = vexrt::New<VexalEngine::Transform>();
            Scripting::ConnectScriptingWrapperToObject(wrapper, native);
            made.push_back(wrapper); // the native object keeps its wrapper alive
        }
        return made;
    }();
    return transforms;
}

TweenRunner* NewRunner()
{
    auto* runner = vexrt::New<TweenRunner>();
    TweenKit::s_Runner = runner;
    return runner;
}

Tween* Added(TweenRunner* runner, Tween* tween, int32_t ease)
{
    tween->clock.duration = kDuration;
    tween->Initialise(0, true, nullptr, false);
    tween->SetEase(ease);
    runner->Add(tween);
    return tween;
}

void BM_FloatTweens_Vx(benchmark::State& state)
{
    Transforms();
    for (auto _ : state)
    {
        state.PauseTiming();
        TweenRunner* runner = NewRunner();
        for (int i = 0; i < kFloatTweens; ++i)
        {
            auto* box = vexrt::New<BenchFloat>();
            Added(runner, FloatTween::Make(FloatGetter::Bind<&BenchFloat::Get>(box), FloatSetter::Bind<&BenchFloat::Set>(box), 100.0f), i % host::tween::kEaseCount);
        }
        state.ResumeTiming();
        for (int frame = 1; frame <= kFrames; ++frame)
            runner->Step(kNormalUpdate, frame, kFrame, kFrame);
        benchmark::DoNotOptimize(runner->Tweens()->get_Item(kFloatTweens - 1)->clock.elapsed);
    }
    TweenKit::s_Runner = nullptr;
    state.SetItemsProcessed(state.iterations() * kFloatTweens * kFrames);
}

// The same eased values written into the same kind of managed objects, each made as the kit's
// side makes them, with the clocks and start values in plain arrays.
void BM_FloatTweens_Base(benchmark::State& state)
{
    Transforms();
    static vexrt::ArrayOf<BenchFloat*>* boxes = nullptr; // a root the collector scans
    std::vector<host::tween::TweenClock> clocks(kFloatTweens);
    std::vector<float> from(kFloatTweens);
    for (auto _ : state)
    {
        state.PauseTiming();
        boxes = vexrt::ArrayOf<BenchFloat*>::New(kFloatTweens);
        for (int i = 0; i < kFloatTweens; ++i)
        {
            clocks[size_t(i)] = {};
            clocks[size_t(i)].duration = kDuration;
            boxes->Elements()[i] = vexrt::New<BenchFloat>();
        }
        state.ResumeTiming();
        for (int frame = 1; frame <= kFrames; ++frame)
            for (int i = 0; i < kFloatTweens; ++i)
            {
                BenchFloat* box = boxes->Elements()[i];
                const host::tween::ClockPosition at = host::tween::Advance(clocks[size_t(i)], kFrame);
                if (frame == 1)
                    from[size_t(i)] = box->value;
                const float eased = host::tween::Ease(i % host::tween::kEaseCount, at.t);
                box->value = from[size_t(i)] + (100.0f - from[size_t(i)]) * eased;
            }
        benchmark::DoNotOptimize(boxes->Elements()[kFloatTweens - 1]->value);
    }
    boxes = nullptr;
    state.SetItemsProcessed(state.iterations() * kFloatTweens * kFrames);
}

void BM_PositionTweens_Vx(benchmark::State& state)
{
    std::vector<VexalEngine::Transform*>& transforms = Transforms();
    for (auto _ : state)
    {
        state.PauseTiming();
        TweenRunner* runner = NewRunner();
        for (int i = 0; i < kPositionTweens; ++i)
        {
            transforms[size_t(i)]->set_position({0.0f, 0.0f, 0.0f});
            Added(runner, VectorTween::Make(transforms[size_t(i)], VectorProperty::Position, {float(i), 10.0f, 0.0f}), 0);
        }
        state.ResumeTiming();
        for (int frame = 1; frame <= kFrames; ++frame)
            runner->Step(kNormalUpdate, frame, kFrame, kFrame);
    }
    TweenKit::s_Runner = nullptr;
    state.SetItemsProcessed(state.iterations() * kPositionTweens * kFrames);
}

void BM_PositionTweens_Base(benchmark::State& state)
{
    std::vector<VexalEngine::Transform*>& transforms = Transforms();
    std::vector<host::tween::TweenClock> clocks(kPositionTweens);
    std::vector<VexalEngine::Vector3> from(kPositionTweens);
    for (auto _ : state)
    {
        state.PauseTiming();
        for (int i = 0; i < kPositionTweens; ++i)
        {
            transforms[size_t(i)]->set_position({0.0f, 0.0f, 0.0f});
            clocks[size_t(i)] = {};
            clocks[size_t(i)].duration = kDuration;
        }
        state.ResumeTiming();
        for (int frame = 1; frame <= kFrames; ++frame)
            for (int i = 0; i < kPositionTweens; ++i)
            {
                VexalEngine::Transform* transform = transforms[size_t(i)];
                if (frame == 1)
                    from[size_t(i)] = transform->get_position();
                const float eased = host::tween::Ease(0, host::tween::Advance(clocks[size_t(i)], kFrame).t);
                const VexalEngine::Vector3 start = from[size_t(i)], end{float(i), 10.0f, 0.0f};
                transform->set_position({start.x + (end.x - start.x) * eased, start.y + (end.y - start.y) * eased, start.z + (end.z - start.z) * eased});
            }
    }
    state.SetItemsProcessed(state.iterations() * kPositionTweens * kFrames);
}

BENCHMARK(BM_FloatTweens_Vx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FloatTweens_Base)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PositionTweens_Vx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PositionTweens_Base)->Unit(benchmark::kMillisecond);
} // namespace
