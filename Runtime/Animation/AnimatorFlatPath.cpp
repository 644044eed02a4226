// The flat path of the animator update: an animator whose controller plays one clip in a plain
// state, with no root motion, events, behaviours, IK or handles, and whose clip only holds
// object references (a sprite sheet), needs nothing of the two passes but the sampled key, and
// nothing of its graph's walk but the times the walk advances. Its record carries those times
// and advances them as the walk and the plain state step would, operation for operation, while
// the director leaves the graph alone; moving back writes them into the graph's objects, so the
// general path goes on from the state it would have reached. The target is written only when
// its key changes.
#include "Runtime/Animation/AnimatorFlatPath.h"
#include <algorithm>
#include <cmath>
#include <utility>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorBindingConstant.h"
#include "Runtime/Animation/Director/AnimationClipPlayable.h"
#include "Runtime/Animation/Director/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Evaluation/StateMachineEvaluation.h"
#include "Runtime/Animation/GenericAnimationBinding.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Director/Core/PlayableManager.h"
#include "Runtime/Director/Core/PlayableOutput.h"

namespace
{
struct FlatRecord
{
    const Animator* animator = nullptr;
    AnimationClipPlayable* clip = nullptr;
    const BoundCurve* target = nullptr;
    PlayableGraph* graph = nullptr;
    uint32_t topology = 0;
    // The key last written; -1 until the first flat frame writes.
    int32_t key = -1;
    // The playables' topology epoch at the last check: while no graph anywhere changed, the
    // record's graph stands without a look at it.
    uint64_t epoch = 0;
    uint64_t stage = 0;
    // What the graph's walk advances each frame. Every playable of the walk but the clip
    // shares one time, previous time, duration and done mark (entering checks they do).
    double time = 0, previousTime = 0, duration = 0;
    // The last step's delta and the director's time samples then; at entry, the director's walk
    // of that frame.
    double delta = 0;
    uint64_t stepped = 0;
    // The graph's frame id less the director's time samples: what the director would have
    // moved it to is this plus the samples of now.
    uint64_t frameBase = 0;
    // The plain state step: the state's normalized time, the step's speed and length, and the
    // clip's length that turns the state's time into the clip playable's.
    float stateTime = 0, speed = 0, length = 1, clipLength = 0;
    int32_t timeMode = 0;
    bool done = false;
    StateMachineMemory* memory = nullptr;
    StateMachineOutput* output = nullptr;
};

// The animators playing one object curve of one clip with one object table, side by side.
struct FlatClipGroup
{
    const ClipMuscleConstant* muscle = nullptr;
    uint32_t curve = 0;
    const int32_t* objects = nullptr;
    // Key k holds from times[k] on; key 0 is the value before the curve's first frame.
    dynamic_array<float> times{kMemAnimation};
    dynamic_array<int32_t> values{kMemAnimation};
    dynamic_array<FlatRecord> records{kMemAnimation};
};

// Main thread only, as the update and every move back.
dynamic_array<FlatClipGroup> s_Groups{kMemAnimation};
bool s_Enabled = true;
size_t s_Count = 0;
uint64_t s_Generation = 0, s_Leaves = 0;
// The stage every record was marked for at once.
uint64_t s_AllMarked = 0;

bool OutputWeightIsOne(const AnimatorBoundOutput& bound)
{
    const PlayableOutput* output = HandleTarget<PlayableOutput>(bound.output);
    return output != nullptr && output->weight == 1.0f;
}

// The rules that hold for as long as the animator stays bound and nothing reaches it.
bool FollowsTheFlatRules(const Animator& a)
{
    const AnimatorBindingConstant* b = a.GetBindingConstant();
    const AnimationPlayableEvaluationConstant& c = a.GetEvaluationConstant();
    AnimatorControllerPlayable* controller = a.GetControllerPlayable();
    if (b == nullptr || controller == nullptr || a.GetAvatarOutput() == nullptr || a.GetAvatarMemory() == nullptr)
        return false;
    if (a.GetCullingMode() != kCullAlwaysAnimate || a.GetApplyRootMotion() || a.ClipsHaveEvents() || a.HasStateMachineBehaviours() ||
        a.GetAvatarHumanOutput() != nullptr || const_cast<Animator&>(a).GetHandles().HasHandles() || a.HasAnimatorMoveReceiver())
        return false;
    if (b->transformBindingCount != 0 || b->floatBindingCount != 0 || b->intBindingCount != 0 || b->objectBindingCount != 1 || b->rootPositionIndex != -1 ||
        b->rootRotationIndex != -1 || b->rootScaleIndex != -1)
        return false;
    if (c.hasRootMotion || c.isHuman || c.gravityWeightIndex != -1 || c.rootPositionIndex != -1 || c.rootRotationIndex != -1 || c.rootScaleIndex != -1)
        return false;
    const BoundCurve& target = b->objectBindings[0];
    if (target.bindType == 0 || target.targetObject == nullptr)
        return false;
    if (a.GetBoundOutputs().size() != 1 || BoundSourceOf(a.GetBoundOutputs()[0]) != controller || !OutputWeightIsOne(a.GetBoundOutputs()[0]))
        return false;
    if (a.GetControllerPlayables().size() != 1 || a.GetControllerPlayables()[0] != controller || controller->HasCurveDrivenParameters())
        return false;
    // The layer's IK pass reaches human avatars only, which stay on the general path.
    const ControllerConstant* constant = controller->GetControllerConstant();
    return constant != nullptr && constant->m_LayerCount == 1;
}

// The animator's first frames settle the flags the general path reads once.
bool HasSettled(const Animator& a)
{
    const ControllerMemory* memory = a.GetControllerPlayable()->GetControllerMemory();
    return memory != nullptr && memory->m_FirstEval == 2 && !a.GetAvatarMemory()->m_FirstEvaluation;
}

int32_t FindGroup(const ClipMuscleConstant* muscle, uint32_t curve, const ClipBindings& bindings)
{
    for (size_t g = 0; g < s_Groups.size(); ++g)
        if (s_Groups[g].muscle == muscle && s_Groups[g].curve == curve && s_Groups[g].objects == bindings.m_ObjectReferences)
            return int32_t(g);
    FlatClipGroup group;
    group.muscle = muscle;
    group.curve = curve;
    group.objects = bindings.m_ObjectReferences;
    dynamic_array<float> times(kMemTempAlloc), values(kMemTempAlloc);
    if (!StreamedStepKeys(muscle->m_Clip->m_StreamedClip, curve, times, values))
        return -1;
    // Before its first frame a streamed curve reads as zero.
    group.times.push_back(-INFINITY);
    group.values.push_back(ObjectReferenceOf(bindings, 0.0f, kClipObjectReferenceStride));
    for (size_t k = 0; k < times.size(); ++k)
    {
        // A stream's frames are in time order; a frame at the time of the one before replaces it.
        if (times[k] < group.times.back() || std::isnan(times[k]))
            return -1;
        if (times[k] == group.times.back())
            group.values.back() = ObjectReferenceOf(bindings, values[k], kClipObjectReferenceStride);
        else
        {
            group.times.push_back(times[k]);
            group.values.push_back(ObjectReferenceOf(bindings, values[k], kClipObjectReferenceStride));
        }
    }
    s_Groups.push_back(std::move(group));
    return int32_t(s_Groups.size() - 1);
}

FlatRecord& RecordOf(const Animator& a) { return s_Groups[size_t(a.GetFlatGroup())].records[size_t(a.GetFlatSlot())]; }

// Whether the director's walk of the graph is, each frame, the steady advance of every playable
// below the controller and the controller's plain step; fills the record's times from the
// playables when it is.
bool CarriesTheWalk(FlatRecord& r, const AnimatorControllerPlayable& controller, const PlayableOutput& bound)
{
    const PlayableGraph& graph = *r.graph;
    if (graph.outputsFirst != &bound || bound.listNext != nullptr || !graph.HasFlag(kGraphIsPlaying) || !graph.inPlayingList || graph.isEvaluating ||
        graph.updatePhase != kDirectorUpdateAnimationBegin || (graph.timeUpdateMode != kDirectorUpdateGameTime && graph.timeUpdateMode != kDirectorUpdateUnscaledGameTime))
        return false;
    const ControllerMemory* memory = controller.GetControllerMemory();
    if (memory == nullptr || memory->m_Restored || !controller.GetPlainStep(r.memory, r.output, r.speed, r.length))
        return false;
    const StateMachineMemory& machine = *r.memory;
    if (machine.m_TransitionEnded || machine.m_InTransition || machine.m_InterruptedPoseActive || machine.m_StartTimePending || machine.m_PlayablesDirty)
        return false;
    const PlayableTraversalOrder& order = bound.order;
    if (!order.IsFlat() || !order.IsCurrent(graph, 0) || order.Root() != &controller)
        return false;
    bool clipFound = false, first = true;
    for (int32_t i = 0; i < order.size(); ++i)
    {
        const Playable& p = *order.Entries()[i].playable;
        if (p.speed != 1.0 || p.delay > 0 || p.playState != kPlayStatePlaying || p.lastNotifiedState != kPlayStatePlaying ||
            p.lastNotifiedEffectiveState != kPlayStatePlaying || p.HasFlag(kPlayableTimeSetThisFrame) || p.HasFlag(kPlayablePropagateSetTime) ||
            (&p != &controller && !p.IsQuiet()))
            return false;
        if (&p == r.clip)
        {
            clipFound = true;
            continue;
        }
        if (p.extrapolationMode != kDirectorWrapNone)
            return false;
        if (first)
        {
            r.time = p.time;
            r.previousTime = p.previousTime;
            r.duration = p.duration;
            r.done = p.HasFlag(kPlayableIsDone);
            first = false;
        }
        else if (p.time != r.time || p.previousTime != r.previousTime || p.duration != r.duration || p.HasFlag(kPlayableIsDone) != r.done)
            return false;
    }
    const ClipMuscleConstant* muscle = r.clip->GetClip() != nullptr ? r.clip->GetClip()->GetValidMuscleClip() : nullptr;
    if (!clipFound || first || muscle == nullptr)
        return false;
    r.clipLength = muscle->m_StopTime - muscle->m_StartTime;
    r.stateTime = machine.m_CurrentStatePreviousTime;
    r.timeMode = graph.timeUpdateMode;
    return true;
}

// The frame's step of the graph as the director's walk would take it: each playable advances
// by the frame's delta at speed 1, then the controller's plain step sets the clip's times.
void StepRecord(FlatRecord& r, const PlayableManager& manager)
{
    const uint64_t samples = manager.FrameSamples();
    // A second walk in one frame finds every playable visited.
    if (r.stepped == samples)
        return;
    const double delta = manager.FrameSource().DeltaFor(r.timeMode);
    const double t = std::min(r.time + delta * double(1.0f), r.duration);
    r.done |= r.duration - t <= 1e-30;
    r.previousTime = r.time;
    r.time = t;
    const float previous = r.stateTime;
    const float l = PlainStateTimeAfter(previous, r.speed, float(delta), r.length);
    AnimationClipPlayable& clip = *r.clip;
    clip.previousTime = clip.time;
    clip.time = double(l) * r.clipLength;
    clip.SetPreviousTime(r.clipLength * previous);
    clip.SetStateNormalizedTime(l);
    r.stateTime = l;
    r.delta = delta;
    r.stepped = samples;
}

// Writes the carried times into the graph's objects as the walk would have left them, and
// hands the graph back to the director.
void HandBack(const FlatRecord& r, PlayableManager& manager)
{
    PlayableGraph& graph = *r.graph;
    graph.frameId = r.frameBase + manager.FrameSamples();
    const PlayableOutput* output = graph.outputsFirst;
    if (r.stepped != 0 && graph.topologyVersion == r.topology && output != nullptr && output->order.IsCurrent(graph))
    {
        graph.lastDeltaTime = r.delta;
        const uint64_t visited = r.frameBase + r.stepped;
        const PlayableTraversalOrder& order = output->order;
        for (int32_t i = 0; i < order.size(); ++i)
        {
            Playable& p = *order.Entries()[i].playable;
            p.lastFrameId = visited;
            if (&p == r.clip)
                continue;
            p.previousTime = r.previousTime;
            p.time = r.time;
            const uint32_t kept = p.flags & ~(kPlayableLoopedThisFrame | kPlayableHeldAtEnd | kPlayableTimeSetThisFrame);
            p.flags = kept | kPlayableTimeAdvanced | (r.done ? uint32_t(kPlayableIsDone) : 0u);
            if (AnimationClipPlayable* clip = AnimationPlayableAs<AnimationClipPlayable>(&p))
                clip->SetPreviousTime(float(r.previousTime));
        }
        r.memory->m_CurrentStatePreviousTime = r.stateTime;
        r.output->m_CurrentStateMessages = kStateUpdateMessages;
    }
    manager.SetSteppedByOwner(graph, false);
}

// The director's call before anything reaches a graph a flat animator steps. Rare (a move
// back), so the record is looked for rather than kept in the graph.
void HandBackGraph(PlayableGraph& graph)
{
    for (const FlatClipGroup& group : s_Groups)
        for (const FlatRecord& r : group.records)
            if (r.graph == &graph)
            {
                r.animator->LeaveFlatPath();
                return;
            }
}
} // namespace

void SetAnimatorFlatPathEnabled(bool on) { s_Enabled = on; }
bool AnimatorFlatPathEnabled() { return s_Enabled; }
size_t AnimatorsOnFlatPath() { return s_Count; }

bool TryEnterFlatPath(Animator& a)
{
    if (!s_Enabled || !a.WantsFlatPath())
        return false;
    if (!FollowsTheFlatRules(a))
    {
        a.SetFlatPathChecked();
        return false;
    }
    if (!HasSettled(a))
        return false;
    // A state of another kind may come later only through what moves the animator back; one
    // that is not plain now is left to the general path until it is bound again.
    AnimationClipPlayable* clip = a.GetControllerPlayable()->SteadyPlainClip();
    if (clip == nullptr || clip->GetClipConstant() == nullptr || clip->GetClipBindings() == nullptr || clip->GetClipConstant()->m_Clip.Get() == nullptr)
    {
        a.SetFlatPathChecked();
        return false;
    }
    const ClipMuscleConstant* muscle = clip->GetClipConstant();
    const ClipBindings& bindings = *clip->GetClipBindings();
    // The object binding's value slot follows the int slots, of which there are none.
    const int32_t index = bindings.m_IntIndex != nullptr ? bindings.m_IntIndex[0] : -1;
    const bool object = bindings.m_IntIsObjectReference != nullptr && bindings.m_IntIsObjectReference[0] != 0;
    const int32_t group = index >= 0 && object && uint32_t(index) < muscle->m_Clip->m_StreamedClip.curveCount ? FindGroup(muscle, uint32_t(index), bindings) : -1;
    a.SetFlatPathChecked();
    if (group < 0)
        return false;
    FlatRecord record;
    record.animator = &a;
    record.clip = clip;
    record.target = &a.GetBindingConstant()->objectBindings[0];
    record.graph = HandleTarget<PlayableGraph>(a.GetGraphHandle());
    // The clip plays in the animator's own graph, which it is checked against every frame.
    const PlayableOutput* bound = HandleTarget<PlayableOutput>(a.GetBoundOutputs()[0].output);
    PlayableManager* manager = GetPlayableManagerPtr();
    if (record.graph == nullptr || clip->graph != record.graph || bound == nullptr || manager == nullptr ||
        !CarriesTheWalk(record, *a.GetControllerPlayable(), *bound))
        return false;
    record.topology = record.graph->topologyVersion;
    record.epoch = PlayableTopologyEpoch();
    record.frameBase = record.graph->frameId - manager->FrameSamples();
    // The director walked the graph this frame.
    record.stepped = manager->FrameSamples();
    record.delta = record.graph->lastDeltaTime;
    SetSteppedGraphOwner(&HandBackGraph);
    manager->SetSteppedByOwner(*record.graph, true);
    dynamic_array<FlatRecord>& records = s_Groups[size_t(group)].records;
    records.push_back(record);
    a.SetFlatRecord(group, int32_t(records.size() - 1));
    ++s_Count;
    ++s_Generation;
    return true;
}

void Animator::LeaveFlatPath() const
{
    if (m_FlatSlot < 0)
        return;
    const size_t g = size_t(m_FlatGroup);
    dynamic_array<FlatRecord>& records = s_Groups[g].records;
    const size_t slot = size_t(m_FlatSlot);
    // A graph destroyed meanwhile has nothing to take back.
    if (PlayableManager* manager = GetPlayableManagerPtr(); manager && HandleTarget<PlayableGraph>(m_Graph) == records[slot].graph)
        HandBack(records[slot], *manager);
    if (slot + 1 != records.size())
    {
        records[slot] = records.back();
        records[slot].animator->SetFlatRecord(int32_t(g), int32_t(slot));
    }
    records.pop_back();
    SetFlatRecord(-1, -1);
    --s_Count;
    ++s_Generation;
    ++s_Leaves;
    // A clip's group goes with its last animator: the clip may go next.
    if (records.empty())
    {
        if (g + 1 != s_Groups.size())
        {
            s_Groups[g] = std::move(s_Groups.back());
            for (const FlatRecord& r : s_Groups[g].records)
                r.animator->SetFlatRecord(int32_t(g), r.animator->GetFlatSlot());
        }
        s_Groups.pop_back();
    }
}

void MarkFlatAnimator(const Animator& a, uint64_t stage) { RecordOf(a).stage = stage; }
void MarkAllFlatAnimators(uint64_t stage) { s_AllMarked = stage; }
uint64_t AnimatorFlatGeneration() { return s_Generation; }
uint64_t AnimatorFlatLeaves() { return s_Leaves; }

namespace
{
// Moves back the animators of the records marked for `stage` whose graph changed since they
// entered: scripts may have changed or destroyed it through its handles, and destroying a graph
// destroys its playables, which moves the epoch too. With `step`, steps the others.
void CheckFlatAnimators(uint64_t stage, bool step)
{
    const uint64_t epoch = PlayableTopologyEpoch();
    const PlayableManager* manager = GetPlayableManagerPtr();
    dynamic_array<const Animator*> changed(kMemTempAlloc);
    for (FlatClipGroup& group : s_Groups)
        for (FlatRecord& r : group.records)
        {
            if (r.stage != stage && s_AllMarked != stage)
                continue;
            if (epoch != r.epoch) [[unlikely]]
            {
                const PlayableGraph* graph = HandleTarget<PlayableGraph>(r.animator->GetGraphHandle());
                r.epoch = epoch;
                if (graph != r.graph || graph->topologyVersion != r.topology)
                {
                    changed.push_back(r.animator);
                    continue;
                }
            }
            if (step && manager != nullptr)
                StepRecord(r, *manager);
        }
    // Moving back reorders the records.
    for (const Animator* a : changed)
        a->LeaveFlatPath();
}
} // namespace

void StepFlatAnimators(uint64_t stage) { CheckFlatAnimators(stage, true); }

void WriteFlatAnimators(uint64_t stage)
{
    CheckFlatAnimators(stage, false);
    // The keys first, the writes after: a target told of its change may run a script that
    // moves animators back, which reorders the records.
    dynamic_array<std::pair<const Animator*, int32_t>> writes(kMemTempAlloc);
    for (FlatClipGroup& group : s_Groups)
    {
        const float* times = group.times.data();
        const size_t count = group.times.size();
        for (FlatRecord& r : group.records)
        {
            if (r.stage != stage && s_AllMarked != stage)
                continue;
            const float t = r.clip->SampleTime();
            // The general path's sample holds its last value at a time that is not a number.
            if (std::isnan(t))
                continue;
            const int32_t key = int32_t(std::upper_bound(times, times + count, t) - times) - 1;
            if (key == r.key)
                continue;
            r.key = key;
            writes.emplace_back(r.animator, group.values[size_t(key)]);
        }
    }
    for (const auto& [animator, value] : writes)
    {
        if (!animator->IsOnFlatPath())
            continue;
        const BoundCurve& target = *RecordOf(*animator).target;
        if (SetBoundCurveIntValue(target, value))
            NotifyBoundTargetChanged(*target.targetObject);
    }
}
