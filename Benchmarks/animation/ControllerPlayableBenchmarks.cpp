// 200 controller playables of two layers, each stepping its state machines and evaluating its
// sub-graph over 40-value clips, against a plain loop that samples the same curves and blends
// the second layer over the first.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cmath>
#include <new>
#include <vector>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/Director/AnimationClipPlayable.h"
#include "Runtime/Animation/Director/AnimationMixerPlayable.h"
#include "Runtime/Animation/Director/AnimatorControllerPlayable.h"
#include "Runtime/Director/Core/PlayableManager.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threads/Thread.h"
#include "Tests/Fixtures/ObjectModelStartup.h"

namespace
{
constexpr int kAnimators = 200;
constexpr uint32_t kCurves = 40;
constexpr float kDelta = 1.0f / 60.0f;

float From(int layer, uint32_t c) { return float(c) * 0.1f + float(layer); }
float To(int layer, uint32_t c) { return float(c) * 0.1f + 1.0f - float(layer); }

void Start()
{
    static const bool started = [] {
        RecordMainThread();
        GetMemoryManager().InitializeMainThread();
        StartObjectModelAsTheEngineDoes();
        CreatePlayableManager();
        return true;
    }();
    (void)started;
}

template <class T>
T* InBlob(tessik::memory::ChainedAllocator& a, uint32_t& count, OffsetPtr<T>& pointer, uint32_t n)
{
    count = n;
    T* elements = static_cast<T*>(a.Allocate(sizeof(T) * n, 16));
    for (uint32_t i = 0; i < n; ++i)
        new (&elements[i]) T();
    pointer.Set(elements);
    return elements;
}

// Two layers, each with its own machine of one state whose tree is a single leaf.
ControllerConstant* TwoLayers(tessik::memory::ChainedAllocator& a)
{
    ControllerConstant* c = ConstructInBlob<ControllerConstant>(a);
    OffsetPtr<LayerConstant>* layers = InBlob(a, c->m_LayerCount, c->m_LayerArray, 2);
    OffsetPtr<StateMachineConstant>* machines = InBlob(a, c->m_StateMachineCount, c->m_StateMachineArray, 2);
    for (uint32_t i = 0; i < 2; ++i)
    {
        LayerConstant* layer = ConstructInBlob<LayerConstant>(a);
        layer->m_StateMachineIndex = i;
        layer->m_DefaultWeight = i == 0 ? 1.0f : 0.5f;
        layer->m_BodyMask = HumanPoseMaskRecord{HumanPoseMask::Full()};
        layers[i].Set(layer);
        StateMachineConstant* machine = ConstructInBlob<StateMachineConstant>(a);
        machine->m_SynchronizedLayerCount = 1;
        StateConstant* state = ConstructInBlob<StateConstant>(a);
        state->m_WriteDefaultValues = true;
        BlendTreeConstant* tree = ConstructInBlob<BlendTreeConstant>(a);
        BlendTreeNodeConstant* leaf = ConstructInBlob<BlendTreeNodeConstant>(a);
        leaf->m_ClipID = i;
        leaf->m_Duration = 1.0f;
        InBlob(a, tree->m_NodeCount, tree->m_NodeArray, 1)[0].Set(leaf);
        InBlob(a, state->m_BlendTreeCount, state->m_BlendTreeConstantArray, 1)[0].Set(tree);
        InBlob(a, state->m_BlendTreeConstantIndexCount, state->m_BlendTreeConstantIndexArray, 1)[0] = 0;
        InBlob(a, machine->m_StateConstantCount, machine->m_StateConstantArray, 1)[0].Set(state);
        machines[i].Set(machine);
    }
    c->m_Values.Set(ConstructInBlob<ValueArrayConstant>(a));
    c->m_DefaultValues.Set(ConstructInBlob<ValueArray>(a));
    return c;
}

struct Scene
{
    tessik::memory::HeapAllocator heap{kMemAnimation};
    AnimationClip* clips[2] = {};
    int16_t floatMap[kCurves];
    AnimationSetClip entries[2];
    ValueArrayConstant* values = nullptr;
    ValueArray* defaults = nullptr;
    AnimationPlayableEvaluationConstant constant;
    AnimatorController* controller = nullptr;
    PlayableGraph* graph = nullptr;
    std::vector<AnimatorControllerPlayable*> playables;
    std::vector<AnimationNodeOutput*> outputs;
    AnimationPlayableEvaluationInput input;

    Scene()
    {
        Start();
        for (uint32_t c = 0; c < kCurves; ++c)
            floatMap[c] = int16_t(c);
        for (int layer = 0; layer < 2; ++layer)
        {
            AnimationClip* clip = CreateObjectFromCode<AnimationClip>();
            RuntimeBaseAllocator& a = clip->GetMuscleClipAllocator();
            ::Clip* data = CreateClip(a);
            data->m_DenseClip.m_FrameCount = 2;
            data->m_DenseClip.m_CurveCount = kCurves;
            data->m_DenseClip.m_SampleRate = 1.0f;
            data->m_DenseClip.m_SampleArraySize = 2 * kCurves;
            float* samples = static_cast<float*>(a.Allocate(sizeof(float) * 2 * kCurves, 16));
            for (uint32_t c = 0; c < kCurves; ++c)
                samples[c] = From(layer, c), samples[kCurves + c] = To(layer, c);
            data->m_DenseClip.m_SampleArray.Set(samples);
            clip->SetMuscleClip(CreateDefaultClipMuscleConstant(data, a));
            clips[layer] = clip;
            entries[layer].m_Clip = clip;
            entries[layer].m_CurveCount = int32_t(kCurves);
            entries[layer].m_Bindings.m_FloatIndex = floatMap;
        }
        values = CreateValueArrayConstant(kFloatType, kCurves, heap);
        defaults = CreateValueArray(values, heap);
        constant.valuesConstant = values;
        constant.defaultValues = defaults;
        constant.clips = entries;
        constant.clipCount = 2;
        controller = CreateObjectFromCode<AnimatorController>();
        controller->SetControllerConstant(TwoLayers(controller->GetAllocator()), 1);
        graph = PlayableGraph::Create("bench");
        CreateEvaluationInput(input, constant, heap);
        ValueArrayMaskSetAll(*input.bindingMask, true);
        input.evaluateGenericValues = true;
        for (int i = 0; i < kAnimators; ++i)
        {
            AnimatorControllerPlayable* p = CreateAnimationPlayable<AnimatorControllerPlayable>(*graph);
            p->SetController(controller);
            for (uint32_t layer = 0; layer < 2; ++layer)
                p->GetStateMixer(layer, 0)->StatePlayable(1)->GetClipInput(0)->SetClip(clips[layer]);
            Bind(*p);
            playables.push_back(p);
            outputs.push_back(CreateAnimationNodeOutput(values, false, true, heap));
        }
    }
    ~Scene()
    {
        for (AnimationNodeOutput* output : outputs)
            DestroyAnimationNodeOutput(output, heap);
        DestroyEvaluationInput(input, heap);
        PlayableGraph::DestroyAllPlayables(*graph);
        DestroyValueArray(defaults, heap);
        DestroyValueArrayConstant(values, heap);
    }
    void Bind(AnimationPlayable& p)
    {
        if (!p.IsBound() || p.AreBindingsDirty())
        {
            p.DeallocateBindings();
            p.AllocateBindings(constant);
        }
        for (int32_t i = 0; i < p.GetInputCount(); ++i)
            if (AnimationPlayable* in = AnimationPlayable::GetResolvedInput(p, i))
                Bind(*in);
    }
};

void Step(Scene& scene)
{
    for (int i = 0; i < kAnimators; ++i)
    {
        AnimatorControllerPlayable& p = *scene.playables[size_t(i)];
        p.UpdateStateMachines(kDelta);
        AnimationPlayableEvaluationOutput output;
        output.nodeOutput = scene.outputs[size_t(i)];
        p.ProcessAnimation(scene.constant, scene.input, output);
    }
}

// The two layers run from From to To and back by the same fraction, so half of the second
// over the first is From + 0.5 at every time: the defaults (0) or one layer alone are not.
bool BlendsBothLayers(Scene& scene)
{
    Step(scene);
    for (const AnimationNodeOutput* output : scene.outputs)
        for (uint32_t c = 0; c < kCurves; ++c)
            if (std::fabs(output->m_Values->m_FloatValues[c] - (From(0, c) + 0.5f)) > 1e-4f)
                return false;
    return true;
}

Scene& TheScene()
{
    static Scene scene;
    return scene;
}

void BM_ControllerPlayables_Vx(benchmark::State& state)
{
    Scene& scene = TheScene();
    if (!BlendsBothLayers(scene))
    {
        state.SkipWithError("the controllers do not blend their clips");
        return;
    }
    for (auto _ : state)
    {
        Step(scene);
        benchmark::DoNotOptimize(scene.outputs[0]->m_Values->m_FloatValues[0]);
    }
    state.SetItemsProcessed(state.iterations() * kAnimators);
}
BENCHMARK(BM_ControllerPlayables_Vx);

void BM_ControllerPlayables_Baseline(benchmark::State& state)
{
    std::vector<float> samples[2];
    for (int layer = 0; layer < 2; ++layer)
        for (int frame = 0; frame < 2; ++frame)
            for (uint32_t c = 0; c < kCurves; ++c)
                samples[layer].push_back(frame == 0 ? From(layer, c) : To(layer, c));
    std::vector<float> times(kAnimators, 0.0f);
    std::vector<float> out(size_t(kAnimators) * kCurves);
    float layer[2][kCurves];
    for (auto _ : state)
    {
        for (int i = 0; i < kAnimators; ++i)
        {
            float& t = times[size_t(i)];
            t += kDelta;
            const float u = std::min(t, 1.0f);
            for (int l = 0; l < 2; ++l)
                for (uint32_t c = 0; c < kCurves; ++c)
                    layer[l][c] = samples[l][c] + u * (samples[l][kCurves + c] - samples[l][c]);
            float* o = &out[size_t(i) * kCurves];
            for (uint32_t c = 0; c < kCurves; ++c)
                o[c] = layer[0][c] + (layer[1][c] - layer[0][c]) * 0.5f;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kAnimators);
}
BENCHMARK(BM_ControllerPlayables_Baseline);

// The two layers' clips as plain frames of floats (one a second), sampled as the controllers'
// clip playables sample them: both frames blended per value with its written flag, unwritten
// values filled from the defaults.
struct PlainTwoLayerClips
{
    static constexpr uint32_t kFrames = 2;
    static constexpr float kRate = 1.0f;
    std::vector<float> samples[2];
    std::vector<float> defaults = std::vector<float>(kCurves, 0.0f);
    PlainTwoLayerClips()
    {
        for (int layer = 0; layer < 2; ++layer)
            for (uint32_t frame = 0; frame < kFrames; ++frame)
                for (uint32_t c = 0; c < kCurves; ++c)
                    samples[layer].push_back(frame == 0 ? From(layer, c) : To(layer, c));
    }
    void Sample(int l, float normalized, float duration, float* __restrict values, bool* __restrict flags) const
    {
        const float position = std::min(std::max(normalized, 0.0f), 1.0f) * duration * kRate;
        const uint32_t frame = std::min(uint32_t(position), kFrames - 2);
        const float u = std::min(position - float(frame), 1.0f);
        const float* __restrict a = &samples[l][frame * kCurves];
        const float* __restrict b = a + kCurves;
        const float* __restrict fallback = defaults.data();
        for (uint32_t c = 0; c < kCurves; ++c)
        {
            values[c] = a[c] + u * (b[c] - a[c]);
            flags[c] = true;
        }
        for (uint32_t c = 0; c < kCurves; ++c)
            values[c] = flags[c] ? values[c] : fallback[c];
    }
};

// The loop above with the rest of what the controllers do per value: each layer's state time
// through its clip's frames, the clip sampled once (the root-motion pass samples it and the
// animation pass takes its floats) with their written flags, the unwritten ones filled with
// defaults, and the second layer blended over the first where it wrote.
void BM_ControllerPlayables_BaselineBothPasses(benchmark::State& state)
{
    constexpr float kDuration = 1.0f;
    const PlainTwoLayerClips clips;
    std::vector<float> times(size_t(kAnimators) * 2, 0.0f);
    std::vector<float> out(size_t(kAnimators) * kCurves);
    float layer[2][kCurves];
    bool written[2][kCurves];
    auto sample = [&](int l, float t, float* __restrict values, bool* __restrict flags) { clips.Sample(l, t / kDuration, kDuration, values, flags); };
    for (auto _ : state)
    {
        for (int i = 0; i < kAnimators; ++i)
        {
            for (int l = 0; l < 2; ++l)
            {
                float& t = times[size_t(i) * 2 + size_t(l)];
                t += kDelta;
                sample(l, t, layer[l], written[l]);
            }
            float* o = &out[size_t(i) * kCurves];
            for (uint32_t c = 0; c < kCurves; ++c)
                o[c] = written[1][c] ? layer[0][c] + (layer[1][c] - layer[0][c]) * 0.5f : layer[0][c];
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kAnimators);
}
BENCHMARK(BM_ControllerPlayables_BaselineBothPasses);

// The loop above with the plain state step each layer's machine needs in its place: the
// state's speed and duration from the animator's speed, its normalized time advanced, its
// transitions and the any-state ones checked (this controller has none), and the state's info
// written as the queries answer it; the clip sampled at the state's time.
void BM_ControllerPlayables_BaselineStateStep(benchmark::State& state)
{
    struct PlainTransition
    {
        float exitTime;
        uint32_t destination;
    };
    struct PlainState
    {
        float speed = 1.0f;
        float length = 1.0f;
        const PlainTransition* transitions = nullptr;
        uint32_t transitionCount = 0;
        uint32_t nameID = 0;
    };
    struct PlainMachine
    {
        PlainState state;
        const PlainTransition* anyState = nullptr;
        uint32_t anyStateCount = 0;
        float time = 0.0f;
        float previousTime = 0.0f;
        float duration = 1.0f;
        AnimatorStateInfo info;
        uint32_t next = UINT32_MAX;
    };
    const PlainTwoLayerClips clips;
    std::vector<PlainMachine> machines(size_t(kAnimators) * 2);
    std::vector<float> out(size_t(kAnimators) * kCurves);
    float layer[2][kCurves];
    bool written[2][kCurves];
    const float animatorSpeed = 1.0f;
    auto step = [&](PlainMachine& m) {
        const float speed = animatorSpeed * std::fabs(m.state.speed);
        m.duration = speed == 0.0f ? INFINITY : m.state.length / speed;
        m.previousTime = m.time;
        m.time += speed * kDelta / m.state.length;
        auto check = [&](const PlainTransition* list, uint32_t count) {
            for (uint32_t t = 0; t < count; ++t)
                if (m.previousTime < list[t].exitTime && m.time >= list[t].exitTime)
                    return list[t].destination;
            return UINT32_MAX;
        };
        m.next = check(m.anyState, m.anyStateCount);
        if (m.next == UINT32_MAX)
            m.next = check(m.state.transitions, m.state.transitionCount);
        m.info = AnimatorStateInfo{m.state.nameID, 0, 0, m.time, m.duration, m.state.speed, 1.0f, 0, 1};
    };
    for (auto _ : state)
    {
        for (int i = 0; i < kAnimators; ++i)
        {
            for (int l = 0; l < 2; ++l)
            {
                PlainMachine& m = machines[size_t(i) * 2 + size_t(l)];
                step(m);
                clips.Sample(l, m.info.normalizedTime, m.state.length, layer[l], written[l]);
            }
            float* o = &out[size_t(i) * kCurves];
            for (uint32_t c = 0; c < kCurves; ++c)
                o[c] = written[1][c] ? layer[0][c] + (layer[1][c] - layer[0][c]) * 0.5f : layer[0][c];
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::DoNotOptimize(machines.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kAnimators);
}
BENCHMARK(BM_ControllerPlayables_BaselineStateStep);

// The loop above with its times taken from the controllers' own state step, and its values
// written into each controller's output: what the controllers must do per frame without the
// graph walk between them. With argument 1 only the state step runs.
void BM_ControllerPlayables_FixedWork(benchmark::State& state)
{
    Scene& scene = TheScene();
    const PlainTwoLayerClips clips;
    float layer[2][kCurves];
    bool written[2][kCurves];
    auto sample = [&](int l, float normalized, float duration, float* __restrict values, bool* __restrict flags) { clips.Sample(l, normalized, duration, values, flags); };
    const bool stateStepOnly = state.range(0) == 1;
    auto step = [&] {
        for (int i = 0; i < kAnimators; ++i)
        {
            AnimatorControllerPlayable& p = *scene.playables[size_t(i)];
            p.UpdateStateMachines(kDelta);
            if (stateStepOnly)
                continue;
            for (int l = 0; l < 2; ++l)
            {
                AnimatorStateInfo info;
                p.GetAnimatorStateInfo(l, kCurrentState, info);
                sample(l, info.normalizedTime, info.length, layer[l], written[l]);
            }
            float* o = scene.outputs[size_t(i)]->m_Values->m_FloatValues.Get();
            for (uint32_t c = 0; c < kCurves; ++c)
                o[c] = written[1][c] ? layer[0][c] + (layer[1][c] - layer[0][c]) * 0.5f : layer[0][c];
        }
    };
    // Both layers' states one frame further on, and the outputs as the controllers leave them.
    AnimatorStateInfo before, after;
    scene.playables.back()->GetAnimatorStateInfo(1, kCurrentState, before);
    for (const AnimationNodeOutput* output : scene.outputs)
        std::fill_n(output->m_Values->m_FloatValues.Get(), kCurves, 0.0f);
    step();
    scene.playables.back()->GetAnimatorStateInfo(1, kCurrentState, after);
    bool same = std::fabs((after.normalizedTime - before.normalizedTime) * after.length - kDelta) < 1e-5f;
    for (const AnimationNodeOutput* output : scene.outputs)
        for (uint32_t c = 0; c < kCurves; ++c)
            same = same && std::fabs(output->m_Values->m_FloatValues[c] - (From(0, c) + 0.5f)) <= 1e-4f;
    if (!same && !stateStepOnly)
    {
        state.SkipWithError("the fixed work does not give the controllers' values");
        return;
    }
    for (auto _ : state)
    {
        step();
        benchmark::DoNotOptimize(scene.outputs[0]->m_Values->m_FloatValues[0]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kAnimators);
}
BENCHMARK(BM_ControllerPlayables_FixedWork)->Arg(0)->Arg(1);
} // namespace
