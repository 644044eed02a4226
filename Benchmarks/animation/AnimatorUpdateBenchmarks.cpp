// 1,000 animators on hierarchies of 8 transforms, each playing a 2 s looping clip of position,
// rotation and scale of all 8 through a one-state controller: one frame of both animation
// stages, against a plain loop that evaluates the same curves and writes the same transforms.
// The argument is the number of job workers (the plain loop always runs on one thread).
// Beside it, the peers' sprite scene: 2,000 sprites flipping through four frames at 10 a
// second, a frame of the director and both stages against a flat flip-book loop.
#include <benchmark/benchmark.h>
#include <cmath>
#include <new>
#include <string>
#include <vector>
#include "Runtime/Animation/AnimationBindingRegistry.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorBindingConstant.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/Director/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Evaluation/AnimationMath.h"
#include "Runtime/Animation/GenericAnimationBinding.h"
#include "Runtime/Animation/TessikAnimation.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/SpriteFrame/Sprite.h"
#include "Runtime/Graphics/SpriteFrame/SpriteRenderer.h"
#include "Runtime/Graphics/SpriteFrame/SpriteRendererAnimationBinding.h"
#include "Runtime/Director/Core/PlayableManager.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Misc/ComponentAddition.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchy.h"
#include "Runtime/Utilities/ModuleInterfaces.h"
#include "Tests/Fixtures/ObjectModelStartup.h"

namespace
{
constexpr int kAnimators = 1000;
constexpr int kBones = 8;
constexpr float kDelta = 1.0f / 60.0f;
const char* const kBoneNames[kBones] = {"", "B1", "B1/B2", "B1/B2/B3", "B4", "B4/B5", "B4/B5/B6", "B4/B5/B6/B7"};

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

void UseWorkers(int workers)
{
    static int current = 0;
    if (current == workers)
        return;
    if (current != 0)
        CleanupJobSystem();
    InitializeJobSystem(workers);
    current = workers;
}

// Keys every 0.25 s over 2 s, different per bone.
struct BoneCurves
{
    AnimationCurveVec3 position, scale;
    AnimationCurveQuat rotation;
};

BoneCurves MakeCurves(int bone)
{
    BoneCurves c;
    for (int k = 0; k <= 8; ++k)
    {
        const float t = 0.25f * float(k);
        const float phase = t * 3.14159265f + float(bone);
        c.position.AddKey(KeyframeTpl<Vector3f>(t, Vector3f(std::sin(phase), float(bone) * 0.5f, std::cos(phase))));
        c.scale.AddKey(KeyframeTpl<Vector3f>(t, Vector3f(1.0f + 0.25f * std::sin(phase), 1.0f, 1.0f)));
        const float half = 0.5f * std::sin(phase);
        c.rotation.AddKey(KeyframeTpl<Quaternionf>(t, Quaternionf(0.0f, std::sin(half), 0.0f, std::cos(half))));
    }
    c.position.SetAllLinearSlopes();
    c.scale.SetAllLinearSlopes();
    return c;
}

struct Scene
{
    std::vector<BoneCurves> curves;
    AnimationClip* clip = nullptr;
    AnimatorController* controller = nullptr;
    std::vector<GameObject*> roots;
    std::vector<Transform*> bones; // kBones per animator

    Scene()
    {
        Start();
        for (int b = 0; b < kBones; ++b)
            curves.push_back(MakeCurves(b));
        clip = CreateObjectFromCode<AnimationClip>();
        clip->SetSampleRate(60.0f);
        for (int b = 0; b < kBones; ++b)
        {
            clip->AddPositionCurve(curves[b].position, kBoneNames[b]);
            clip->AddRotationCurve(curves[b].rotation, kBoneNames[b]);
            clip->AddScaleCurve(curves[b].scale, kBoneNames[b]);
        }
        clip->GetSettings().m_StopTime = 2.0f;
        clip->GetSettings().m_LoopTime = true;
        clip->GenerateMuscleClip();
        controller = CreateObjectFromCode<AnimatorController>();
        controller->SetName("Bench");
        controller->SetControllerConstant(OneState(controller->GetAllocator()), 1);
        controller->GetAnimationClipsForEdit().push_back(PPtr<AnimationClip>(clip));
        controller->InitAfterLoad(0);
        for (int i = 0; i < kAnimators; ++i)
            MakeAnimator();
    }

    template <class T>
    static T* InBlob(tessik::memory::ChainedAllocator& a, uint32_t& count, OffsetPtr<T>& pointer, uint32_t n)
    {
        count = n;
        T* elements = static_cast<T*>(a.Allocate(sizeof(T) * n, 16));
        for (uint32_t i = 0; i < n; ++i)
            new (&elements[i]) T();
        pointer.Set(elements);
        return elements;
    }
    static ControllerConstant* OneState(tessik::memory::ChainedAllocator& a, float clipLength = 2.0f)
    {
        ControllerConstant* c = ConstructInBlob<ControllerConstant>(a);
        LayerConstant* layer = ConstructInBlob<LayerConstant>(a);
        layer->m_DefaultWeight = 1.0f;
        layer->m_BodyMask = HumanPoseMaskRecord{HumanPoseMask::Full()};
        InBlob(a, c->m_LayerCount, c->m_LayerArray, 1)[0].Set(layer);
        StateMachineConstant* machine = ConstructInBlob<StateMachineConstant>(a);
        machine->m_SynchronizedLayerCount = 1;
        StateConstant* state = ConstructInBlob<StateConstant>(a);
        state->m_WriteDefaultValues = true;
        state->m_Loop = true;
        BlendTreeConstant* tree = ConstructInBlob<BlendTreeConstant>(a);
        BlendTreeNodeConstant* leaf = ConstructInBlob<BlendTreeNodeConstant>(a);
        leaf->m_ClipID = 0;
        leaf->m_Duration = clipLength;
        InBlob(a, tree->m_NodeCount, tree->m_NodeArray, 1)[0].Set(leaf);
        InBlob(a, state->m_BlendTreeCount, state->m_BlendTreeConstantArray, 1)[0].Set(tree);
        InBlob(a, state->m_BlendTreeConstantIndexCount, state->m_BlendTreeConstantIndexArray, 1)[0] = 0;
        InBlob(a, machine->m_StateConstantCount, machine->m_StateConstantArray, 1)[0].Set(state);
        InBlob(a, c->m_StateMachineCount, c->m_StateMachineArray, 1)[0].Set(machine);
        c->m_Values.Set(ConstructInBlob<ValueArrayConstant>(a));
        c->m_DefaultValues.Set(ConstructInBlob<ValueArray>(a));
        return c;
    }
    void MakeAnimator()
    {
        const char* rootClasses[] = {"Transform", "Animator", nullptr};
        const char* boneClasses[] = {"Transform", nullptr};
        GameObject& root = CreateGameObject("Root", rootClasses);
        roots.push_back(&root);
        Transform* transforms[kBones] = {root.QueryComponent<Transform>()};
        const int parents[kBones] = {-1, 0, 1, 2, 0, 4, 5, 6};
        for (int b = 1; b < kBones; ++b)
        {
            const std::string path = kBoneNames[b];
            GameObject& bone = CreateGameObject(path.substr(path.rfind('/') + 1).c_str(), boneClasses);
            transforms[b] = bone.QueryComponent<Transform>();
            transforms[b]->SetParent(transforms[parents[b]]);
        }
        for (Transform* t : transforms)
            bones.push_back(t);
        root.QueryComponent<Animator>()->SetRuntimeAnimatorController(controller);
    }
};

Scene& TheScene()
{
    static Scene scene;
    return scene;
}

void Frame()
{
    GetPlayableManager().SampleTime(1.0f, kDelta, kDelta);
    GetPlayableManager().RunPhase(kDirectorUpdateAnimationBegin);
    GetPlayableManager().RunPhase(kDirectorUpdateAnimationEnd);
}

// Whether the last animator's bones stand where their curves put them at some time of the
// loop: a scene that wrote anything else (defaults, a clip that is not bound) would time less
// work than the plain loop does.
bool PlaysTheCurves(Scene& scene)
{
    Frame();
    Transform* const* last = &scene.bones[scene.bones.size() - kBones];
    for (int b = 0; b < kBones; ++b)
    {
        BoneCurves& c = scene.curves[size_t(b)];
        const Vector3f q = last[b]->GetLocalPosition(), r = last[b]->GetLocalScale();
        bool found = false;
        for (int step = 0; step < 1200 && !found; ++step)
        {
            const float t = float(step) / 600.0f;
            const Vector3f p = c.position.Evaluate(t), s = c.scale.Evaluate(t);
            found = std::fabs(p.x - q.x) + std::fabs(p.y - q.y) + std::fabs(p.z - q.z) + std::fabs(s.x - r.x) < 1e-2f;
        }
        if (!found)
            return false;
    }
    return true;
}

void BM_AnimatorFrame_Vx(benchmark::State& state)
{
    Scene& scene = TheScene();
    UseWorkers(int(state.range(0)));
    if (!PlaysTheCurves(scene))
    {
        state.SkipWithError("the animators do not play their clip");
        return;
    }
    for (auto _ : state)
    {
        Frame();
        benchmark::DoNotOptimize(scene.bones[1]->GetLocalPosition());
    }
    // Elapsed time over a millionth of the animators updated: microseconds per animator.
    state.counters["us_per_animator"] = benchmark::Counter(1e-6 * double(kAnimators) * double(state.iterations()),
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AnimatorFrame_Vx)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);

// One animator's curves evaluated with AnimationCurve::Evaluate and written as local transforms.
void WriteBonesDirectly(Scene& scene, int animator, float time)
{
    for (int b = 0; b < kBones; ++b)
    {
        BoneCurves& c = scene.curves[size_t(b)];
        Transform& t = *scene.bones[size_t(animator * kBones + b)];
        t.SetLocalPosition(c.position.Evaluate(time));
        t.SetLocalRotation(NormalizeRotationForStorage(c.rotation.Evaluate(time)));
        t.SetLocalScale(c.scale.Evaluate(time));
    }
}

// The same curves evaluated with AnimationCurve::Evaluate and written as local transforms.
void BM_AnimatorFrame_Base(benchmark::State& state)
{
    Scene& scene = TheScene();
    float time = 0.0f;
    for (auto _ : state)
    {
        time = std::fmod(time + kDelta, 2.0f);
        for (int i = 0; i < kAnimators; ++i)
            WriteBonesDirectly(scene, i, time);
        benchmark::DoNotOptimize(scene.bones[1]->GetLocalPosition());
    }
}
BENCHMARK(BM_AnimatorFrame_Base)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);

// The work any arrangement of the two stages must do, on one thread and over the same
// animators: each controller's state step, the curves at its state's time into the animator's
// bound values (as the plain loop evaluates them), and those values written into the bound
// transforms through their change rules. No graph walk, no root-motion pass, no masks,
// defaults, records or jobs. With argument 1 only the state step runs; with 2 the state step
// and the plain loop's direct transform writes, which shows what the bound writes add.
struct BoundSlot
{
    int32_t kind, slot, bone; // kind 0 position, 1 rotation, 2 scale
};

struct FixedWork
{
    std::vector<Animator*> animators;
    std::vector<BoundSlot> slots; // 3 * kBones per animator, in binding order
    std::vector<float> times;     // the curve time each animator's last frame used

    explicit FixedWork(Scene& scene)
    {
        for (int i = 0; i < kAnimators; ++i)
        {
            Animator* a = scene.roots[size_t(i)]->QueryComponent<Animator>();
            animators.push_back(a);
            const AnimatorBindingConstant& binding = *a->GetBindingConstant();
            int32_t next[3] = {0, 0, 0};
            for (uint32_t j = 0; j < binding.transformBindingCount; ++j)
            {
                const BoundCurve& b = binding.transformBindings[j];
                const int32_t kind = b.bindType == kBindTransformPosition ? 0 : b.bindType == kBindTransformScale ? 2
                                                                                                                  : 1;
                int32_t bone = -1;
                for (int k = 0; k < kBones; ++k)
                    if (scene.bones[size_t(i * kBones + k)] == b.targetObject)
                        bone = k;
                slots.push_back(BoundSlot{kind, next[kind]++, bone});
            }
        }
        times.assign(size_t(kAnimators), 0.0f);
    }

    static float StateTime(const Animator& a)
    {
        AnimatorStateInfo info;
        a.GetControllerPlayable()->GetAnimatorStateInfo(0, kCurrentState, info);
        return (info.normalizedTime - std::floor(info.normalizedTime)) * info.length;
    }

    enum Parts
    {
        kAll = 0,
        kStateStepOnly = 1,
        kDirectWrites = 2,
    };

    void Frame(Scene& scene, int parts)
    {
        const size_t perAnimator = slots.size() / size_t(kAnimators);
        // Every state step before any sampling, as the director prepares all graphs before
        // the animators evaluate.
        for (Animator* a : animators)
            a->GetControllerPlayable()->UpdateStateMachines(kDelta);
        if (parts == kStateStepOnly)
            return;
        for (int i = 0; i < kAnimators; ++i)
        {
            Animator& a = *animators[size_t(i)];
            const float t = times[size_t(i)] = StateTime(a);
            if (parts == kDirectWrites)
            {
                WriteBonesDirectly(scene, i, t);
                continue;
            }
            ValueArray& values = *a.GetAvatarOutput()->m_Values;
            for (size_t j = 0; j < perAnimator; ++j)
            {
                const BoundSlot& s = slots[size_t(i) * perAnimator + j];
                BoneCurves& c = scene.curves[size_t(s.bone)];
                if (s.kind == 0)
                {
                    const Vector3f p = c.position.Evaluate(t);
                    values.m_PositionValues[s.slot] = float4(p.x, p.y, p.z, 0.0f);
                }
                else if (s.kind == 1)
                    values.m_QuaternionValues[s.slot] = ToFloat4(NormalizeRotationForStorage(c.rotation.Evaluate(t)));
                else
                {
                    const Vector3f v = c.scale.Evaluate(t);
                    values.m_ScaleValues[s.slot] = float4(v.x, v.y, v.z, 0.0f);
                }
            }
            WriteBindingTransformsUnsynced(*a.GetBindingConstant(), values, nullptr, 0);
        }
    }

    // Every bone bound once per channel, the state time advancing by a frame, and the last
    // animator's transforms at its curves' values for that time.
    bool DoesTheWork(Scene& scene, int parts)
    {
        for (const BoundSlot& s : slots)
            if (s.bone < 0)
                return false;
        if (slots.size() != size_t(kAnimators) * kBones * 3)
            return false;
        const float before = StateTime(*animators.back());
        Frame(scene, parts == kStateStepOnly ? kAll : parts);
        const float t = times.back();
        if (std::fabs(std::fmod(t - before + 2.0f, 2.0f) - kDelta) > 1e-4f)
            return false;
        Transform* const* last = &scene.bones[scene.bones.size() - kBones];
        for (int b = 0; b < kBones; ++b)
        {
            BoneCurves& c = scene.curves[size_t(b)];
            const Vector3f p = c.position.Evaluate(t), s = c.scale.Evaluate(t), q = last[b]->GetLocalPosition(), r = last[b]->GetLocalScale();
            const Quaternionf e = NormalizeRotationForStorage(c.rotation.Evaluate(t)), o = last[b]->GetLocalRotation();
            const float error = std::fabs(p.x - q.x) + std::fabs(p.y - q.y) + std::fabs(p.z - q.z) + std::fabs(s.x - r.x) + std::fabs(s.y - r.y) +
                                std::fabs(s.z - r.z) + std::fabs(e.x - o.x) + std::fabs(e.y - o.y) + std::fabs(e.z - o.z) + std::fabs(e.w - o.w);
            if (error > 1e-4f)
                return false;
        }
        return true;
    }
};

void BM_AnimatorFrame_FixedWork(benchmark::State& state)
{
    Scene& scene = TheScene();
    static FixedWork work(scene);
    const int parts = int(state.range(0));
    if (!work.DoesTheWork(scene, parts))
    {
        state.SkipWithError("the fixed work does not write the curves at the state's time");
        return;
    }
    for (auto _ : state)
    {
        work.Frame(scene, parts);
        benchmark::DoNotOptimize(scene.bones[1]->GetLocalPosition());
    }
    state.counters["us_per_animator"] = benchmark::Counter(1e-6 * double(kAnimators) * double(state.iterations()),
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_AnimatorFrame_FixedWork)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMicrosecond);

constexpr int kSprites = 2000;
constexpr int kSheetFrames = 4;
constexpr float kSheetRate = 10.0f;

// The peers' sprite scene: each sprite's animator plays one looping clip of its sprite through a
// one-state controller.
struct FlipBookScene
{
    TessikAnimation module;
    std::vector<Sprite*> frames;
    AnimationClip* clip = nullptr;
    AnimatorController* controller = nullptr;
    std::vector<SpriteRenderer*> renderers;

    FlipBookScene()
    {
        Start();
        if (GetIAnimation() == nullptr)
            SetIAnimation(&module);
        if (GetAnimationBindingRegistry() == nullptr)
            StartAnimationBindingRegistry();
        RegisterSpriteRendererAnimationBinding();
        for (int f = 0; f < kSheetFrames; ++f)
            frames.push_back(CreateObjectFromCode<Sprite>());
        clip = CreateObjectFromCode<AnimationClip>();
        clip->SetSampleRate(kSheetRate);
        dynamic_array<PPtrKeyframe> keys(kMemTempAlloc);
        for (int f = 0; f <= kSheetFrames; ++f)
        {
            PPtrKeyframe& k = keys.emplace_back();
            k.time = float(f) / kSheetRate;
            k.value.SetInstanceID(frames[size_t(f % kSheetFrames)]->GetInstanceID());
        }
        clip->AddPPtrCurve(keys, "", SpriteRenderer::GetTypeStatic(), "m_Sprite", 0);
        clip->GetSettings().m_StopTime = float(kSheetFrames) / kSheetRate;
        clip->GetSettings().m_LoopTime = true;
        clip->GenerateMuscleClip();
        controller = CreateObjectFromCode<AnimatorController>();
        controller->SetName("Walker");
        controller->SetControllerConstant(Scene::OneState(controller->GetAllocator(), float(kSheetFrames) / kSheetRate), 1);
        controller->GetAnimationClipsForEdit().push_back(PPtr<AnimationClip>(clip));
        controller->InitAfterLoad(0);
        const char* classes[] = {"Transform", "SpriteRenderer", "Animator", nullptr};
        for (int i = 0; i < kSprites; ++i)
        {
            GameObject& go = CreateGameObject("Sprite", classes);
            SpriteRenderer* renderer = go.QueryComponent<SpriteRenderer>();
            renderer->SetSprite(frames[0]->GetInstanceID());
            renderers.push_back(renderer);
            go.QueryComponent<Animator>()->SetRuntimeAnimatorController(controller);
        }
    }
};

FlipBookScene& TheFlipBookScene()
{
    static FlipBookScene scene;
    return scene;
}

// Whether every sprite shows one frame of the sheet and, over a loop, every frame is shown.
bool FlipsThroughTheSheet(FlipBookScene& scene)
{
    std::vector<bool> seen(size_t(kSheetFrames), false);
    for (int frame = 0; frame < 30; ++frame)
    {
        Frame();
        const int32_t shown = scene.renderers.back()->GetSpriteID();
        for (SpriteRenderer* r : scene.renderers)
            if (r->GetSpriteID() != shown)
                return false;
        for (int f = 0; f < kSheetFrames; ++f)
            if (scene.frames[size_t(f)]->GetInstanceID() == shown)
                seen[size_t(f)] = true;
    }
    return std::find(seen.begin(), seen.end(), false) == seen.end();
}

// Every animator on the general path, or bound again to take the flat path.
void UsePath(FlipBookScene& scene, bool flat)
{
    SetAnimatorFlatPathEnabled(flat);
    for (SpriteRenderer* r : scene.renderers)
    {
        Animator& a = *r->GetGameObject().QueryComponent<Animator>();
        a.LeaveFlatPath();
        if (flat)
            a.BuildBindings();
    }
}

void FlipBookFrames(benchmark::State& state, bool flat)
{
    FlipBookScene& scene = TheFlipBookScene();
    UseWorkers(int(state.range(0)));
    UsePath(scene, flat);
    if (!FlipsThroughTheSheet(scene))
    {
        state.SkipWithError("the animators do not flip through the sheet");
        return;
    }
    for (auto _ : state)
    {
        Frame();
        benchmark::DoNotOptimize(scene.renderers.back()->GetSpriteID());
    }
    if (flat && AnimatorsOnFlatPath() != size_t(kSprites))
        state.SkipWithError("the animators did not take the flat path");
    state.counters["us_per_animator"] = benchmark::Counter(1e-6 * double(kSprites) * double(state.iterations()),
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_FlipBookAnimators_Vx(benchmark::State& state) { FlipBookFrames(state, false); }
BENCHMARK(BM_FlipBookAnimators_Vx)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);

// The same scene with the animators on the flat path.
void BM_FlipBookAnimators_VxFlat(benchmark::State& state) { FlipBookFrames(state, true); }
BENCHMARK(BM_FlipBookAnimators_VxFlat)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);

// Each sprite's time stepped, its key found, and the sprite written when the key changes.
void BM_FlipBookAnimators_FlatLoop(benchmark::State& state)
{
    FlipBookScene& scene = TheFlipBookScene();
    const float length = float(kSheetFrames) / kSheetRate;
    std::vector<float> times(size_t(kSprites), 0.0f);
    std::vector<int> keys(size_t(kSprites), -1);
    for (auto _ : state)
    {
        for (size_t i = 0; i < size_t(kSprites); ++i)
        {
            float& t = times[i];
            t += kDelta;
            if (t >= length)
                t -= length;
            const int key = std::min(int(t * kSheetRate), kSheetFrames - 1);
            if (key != keys[i])
            {
                keys[i] = key;
                scene.renderers[i]->SetSprite(scene.frames[size_t(key)]->GetInstanceID());
            }
        }
        benchmark::DoNotOptimize(scene.renderers.back()->GetSpriteID());
    }
}
BENCHMARK(BM_FlipBookAnimators_FlatLoop)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);
} // namespace
