// The batched animator update of a director stage: records per animator, parallel-for jobs
// for the passes, main-thread steps for scripts and root motion, and the write-back of
// each transform hierarchy in one job.
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/Human/HumanEvaluation.h"
#include "Runtime/Animation/AnimatorBindingConstant.h"
#include "Runtime/Animation/AnimatorFlatPath.h"
#include "Runtime/Animation/Director/AnimatorControllerPlayable.h"
#include "Runtime/BaseClasses/ActivityEpoch.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Director/Core/PlayableManager.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/RootMotionData.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobRanges.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Transform/TransformHierarchy.h"

namespace
{
// An animator that outputs of the stage target, with their sources: the controller's playable
// (or the only one) first, then any further outputs' sources in output order. Held as pointers,
// not handles: the list is made again whenever an output, a source or a target may have changed.
struct AnimatorCandidate
{
    Animator* animator = nullptr;
    AnimationPlayable* firstPlayable = nullptr;
    // Most animators have one output, and no further sources.
    uint32_t moreFirst = 0, moreCount = 0;
};

struct CandidateList
{
    dynamic_array<AnimatorCandidate> animators{kMemAnimation};
    dynamic_array<AnimationPlayable*> morePlayables{kMemAnimation};
    // Outputs with a target and no source yet, whose animators the prepare stage binds.
    dynamic_array<AnimationPlayableOutput*> sourceless{kMemAnimation};
    // The candidates on the flat path at flat generation `flatGeneration`, one byte each, the
    // others' indices and how many were: found again by the stage that finds them stale.
    mutable dynamic_array<uint8_t> flatAtSplit{kMemAnimation};
    mutable dynamic_array<uint32_t> general{kMemAnimation};
    mutable uint32_t flatCount = 0;
    mutable uint64_t flatGeneration = UINT64_MAX;

    template <class F>
    void ForEachPlayable(const AnimatorCandidate& c, F f) const
    {
        f(*c.firstPlayable);
        for (uint32_t i = 0; i < c.moreCount; ++i)
            f(*morePlayables[c.moreFirst + i]);
    }
};

struct AnimatorJobRecord
{
    TransformHierarchy* hierarchy = nullptr;
    int32_t index = -1;
    uint64_t extraMask = 0;
    Animator* animator = nullptr;
    const AnimatorCandidate* candidate = nullptr;
    // The animator's own transform, looked up on the main thread for the jobs.
    Transform* own = nullptr;
    // The record's slot in the stage's extras, or -1 while it needs none.
    int32_t extras = -1;
    bool fireEvents = false;
    bool sendMessages = false;
    // Whether the write-back has transforms of this animator to write; one without any, a
    // sprite's, gets no write-back job.
    bool writesTransforms = false;
    // Prepare stage: whether the animator's bindings reach its root transform. Without, and
    // with no script run since the job, the root-motion step has nothing to write.
    bool writesRoot = true;
    // Evaluate stage: the animator's avatar is human and takes the IK passes.
    bool human = false;
    // Whether a controller playable stood in its first evaluation when the record's job ended.
    bool inFirstEvaluation = true;
};

typedef dynamic_array<AnimatorJobRecord> RecordList;

// A record's collected events, kept beside the records: most animators play clips without
// events, and their records, then plain values, are made and dropped without any array of their own.
struct RecordExtras
{
    dynamic_array<AnimationEventWindow> events{kMemTempJobAlloc};
};

struct StageExtras
{
    dynamic_array<RecordExtras> slots{kMemTempAlloc};

    // Made on the main thread only, before the jobs that fill them.
    RecordExtras& Of(AnimatorJobRecord& r)
    {
        if (r.extras < 0)
        {
            r.extras = int32_t(slots.size());
            slots.emplace_back();
        }
        return slots[size_t(r.extras)];
    }
    RecordExtras* Find(const AnimatorJobRecord& r) { return r.extras < 0 ? nullptr : &slots[size_t(r.extras)]; }
};

float4 NormalizeOrIdentity(const float4& q)
{
    const float d = dot(q, q);
    return d > 1e-30f ? q * (1.0f / std::sqrt(d)) : kQuatIdentity;
}

bool InFirstEvaluation(const Animator& a)
{
    for (const AnimatorControllerPlayable* playable : a.GetControllerPlayables())
        if (const ControllerMemory* memory = playable->GetControllerMemory(); memory && memory->m_FirstEval == 1)
            return true;
    return false;
}

void EndFirstEvaluation(const Animator& a)
{
    for (AnimatorControllerPlayable* playable : a.GetControllerPlayables())
        if (ControllerMemory* memory = playable->GetControllerMemory(); memory && memory->m_FirstEval == 1)
            memory->m_FirstEval = 2;
}

void RefreshAccess(AnimatorJobRecord& r)
{
    const TransformAccess a = r.own->GetTransformAccess();
    r.hierarchy = a.hierarchy;
    r.index = a.index;
}

Animator* AnimatorOf(const AnimationPlayableOutput& output) { return output.GetTarget() != nullptr ? output.GetTarget()->AsAnimator() : nullptr; }

// The frame's delta times, which the prepare stage hands each animator's avatar input.
struct StageTimes
{
    float dt, unscaledDt;
    bool worldPlaying;
};

// The prepare stage's own step for a new record, taken while its animator is at hand.
void PrepareAnimator(Animator& a, const StageTimes& times)
{
    const bool unscaled = a.GetUpdateMode() == kAnimatorUpdateUnscaledTime && times.worldPlaying;
    a.GetAvatarInput()->m_DeltaTime = unscaled ? times.unscaledDt : times.dt;
    a.GetAvatarInput()->m_LinearVelocityBlending = a.GetLinearVelocityBlending() ? 1 : 0;
    SyncJobFence(a.GetJobFence());
    a.GetAvatarMemory()->m_SkeletonPoseReady = false;
}

void CollectCandidates(PlayableOutput* const* outputs, size_t count, CandidateList& list)
{
    list.animators.clear();
    list.morePlayables.clear();
    list.sourceless.clear();
    list.flatGeneration = UINT64_MAX;
    // An animator's further sources, gathered apart while the list grows.
    dynamic_array<dynamic_array<AnimationPlayable*>> more(kMemTempAlloc);
    dynamic_array<int32_t> moreOf(kMemTempAlloc);
    for (size_t i = 0; i < count; ++i)
    {
        auto* output = static_cast<AnimationPlayableOutput*>(outputs[i]);
        AnimationPlayable* source = output->GetResolvedSource();
        Animator* animator = AnimatorOf(*output);
        if (source == nullptr && animator != nullptr)
            list.sourceless.push_back(output);
        if (source == nullptr || animator == nullptr || source->LeadsIntoRing())
            continue;
        // Only an animator with several outputs can be listed already.
        auto existing = animator->GetBoundOutputs().size() >= 2 ? std::find_if(list.animators.begin(), list.animators.end(),
                                                                               [&](const AnimatorCandidate& c) { return c.animator == animator; })
                                                                : list.animators.end();
        if (existing == list.animators.end())
        {
            list.animators.push_back(AnimatorCandidate{animator, source, 0, 0});
            moreOf.push_back(-1);
            continue;
        }
        int32_t& slot = moreOf[size_t(existing - list.animators.begin())];
        if (slot < 0)
        {
            slot = int32_t(more.size());
            more.emplace_back(kMemTempAlloc);
        }
        dynamic_array<AnimationPlayable*>& further = more[size_t(slot)];
        if (source == animator->GetControllerPlayable())
        {
            further.insert(further.begin(), existing->firstPlayable);
            existing->firstPlayable = source;
        }
        else
            further.push_back(source);
    }
    for (size_t i = 0; i < list.animators.size(); ++i)
        if (moreOf[i] >= 0)
        {
            const dynamic_array<AnimationPlayable*>& further = more[size_t(moreOf[i])];
            list.animators[i].moreFirst = uint32_t(list.morePlayables.size());
            list.animators[i].moreCount = uint32_t(further.size());
            list.morePlayables.insert(list.morePlayables.end(), further.begin(), further.end());
        }
}

uint64_t g_AnimatorCandidateCollections = 0;

// The candidates of the last stages' output lists, kept from one stage and frame to the next
// while no output, source or target has changed: walking every output and its source each
// stage touched memory the stage otherwise leaves alone.
struct CandidateCache
{
    dynamic_array<PlayableOutput*> outputs{kMemAnimation};
    uint64_t topology = 0, targets = 0;
    bool made = false;
    uint64_t lastUse = 0;
    CandidateList list;

    bool Holds(PlayableOutput* const* o, size_t count) const
    {
        return made && outputs.size() == count && (count == 0 || std::memcmp(outputs.data(), o, count * sizeof(PlayableOutput*)) == 0);
    }
    bool Current() const { return topology == PlayableTopologyEpoch() && targets == AnimatorOutputsEpoch(); }
    void Make(PlayableOutput* const* o, size_t count)
    {
        outputs.assign(o, o + count);
        // Read first: collecting changes nothing, but a later change must find the list stale.
        topology = PlayableTopologyEpoch();
        targets = AnimatorOutputsEpoch();
        made = true;
        CollectCandidates(o, count, list);
        ++g_AnimatorCandidateCollections;
    }
};

// A frame's normal-time and physics-time stages have output lists of their own.
constexpr size_t kCandidateCaches = 2;
CandidateCache s_CandidateCaches[kCandidateCaches];
uint64_t s_CandidateUses = 0;
// Nested updates (a script's Animator.Update from an event) leave the caches to the stage that runs.
int32_t s_UpdateDepth = 0;

// The candidates of the outputs, from the cache that holds them, made current.
const CandidateList& CachedCandidates(PlayableOutput* const* outputs, size_t count)
{
    CandidateCache* cache = nullptr;
    for (CandidateCache& c : s_CandidateCaches)
        if (c.Holds(outputs, count))
            cache = &c;
    if (cache == nullptr)
    {
        cache = &s_CandidateCaches[0];
        for (CandidateCache& c : s_CandidateCaches)
            if (c.lastUse < cache->lastUse)
                cache = &c;
        cache->Make(outputs, count);
    }
    else if (!cache->Current())
        cache->Make(outputs, count);
    cache->lastUse = ++s_CandidateUses;
    return cache->list;
}

uint64_t s_FlatStages = 0;

AnimatorJobRecord& StartRecord(RecordList& records, Animator& animator, const AnimatorCandidate& candidate)
{
    AnimatorJobRecord& r = records.emplace_back();
    r.animator = &animator;
    r.candidate = &candidate;
    r.own = &animator.GetOwnTransform();
    // The transform's access waits for the hierarchy's jobs.
    RefreshAccess(r);
    r.extraMask = animator.ExtraChangeInterest();
    return r;
}

void FinishEvaluateRecord(AnimatorJobRecord& r)
{
    Animator& animator = *r.animator;
    r.human = animator.IsHumanEvaluated();
    if (r.human)
    {
        animator.GetAvatarWorkspace()->m_FirstIK = true;
        animator.GetAvatarWorkspace()->m_IKPending = true;
    }
    if (AnimatorHandles& handles = animator.GetHandles(); handles.HasHandles())
    {
        handles.RefreshTransformAccess();
        handles.ReadPropertyHandles();
    }
}

// What the animators of a list answered a stage's walk stands while none of these moves.
struct RecordStamp
{
    uint64_t topology = 0, outputs = 0, records = 0, flat = 0;
    uint32_t activity = 0;

    static RecordStamp Now()
    {
        return RecordStamp{PlayableTopologyEpoch(), AnimatorOutputsEpoch(), AnimatorRecordsEpoch(), AnimatorFlatGeneration(), GetActivityEpoch()};
    }
    bool operator==(const RecordStamp&) const = default;
};

// The last prepare stage's records of a cached list, which the evaluate stage after it takes
// while their stamp stands: scripts may run between the stages, and whatever they change that
// the walk reads moves one of the epochs.
struct KeptRecords
{
    const CandidateList* list = nullptr;
    RecordStamp stamp;
    RecordList records{kMemAnimation};
};
KeptRecords s_Kept;
uint64_t s_RecordsReused = 0;

// The evaluate stage's records from the prepare stage's: the visible ones, in their order, each
// with what the evaluate walk reads afresh. False when the kept records no longer stand.
bool TakeKeptRecords(const CandidateList& list, uint64_t flatStage, RecordList& records)
{
    if (s_Kept.list != &list || s_Kept.stamp != RecordStamp::Now() || list.flatGeneration != AnimatorFlatGeneration() ||
        list.flatCount != AnimatorsOnFlatPath())
        return false;
    MarkAllFlatAnimators(flatStage);
    for (const AnimatorJobRecord& kept : s_Kept.records)
        if (kept.animator->IsVisible())
            FinishEvaluateRecord(StartRecord(records, *kept.animator, *kept.candidate));
    ++s_RecordsReused;
    return true;
}

// `prepare` is the prepare stage's times, or null in the evaluate stage; `flatStage` is the
// stage's number, which its flat animators are marked with. A forced update is a script's call,
// which moves the animator back to the general path.
void BuildRecords(const CandidateList& list, const StageTimes* prepare, bool force, uint64_t flatStage, RecordList& records, StageExtras& extras)
{
    const auto visit = [&](const AnimatorCandidate& candidate) {
        Animator* animator = candidate.animator;
        // A flat animator is enabled and bound: disabling or unbinding it moves it back.
        if (animator->IsOnFlatPath() && !force)
        {
            MarkFlatAnimator(*animator, flatStage);
            return;
        }
        if (!animator->GetEnabled() && !force)
            return;
        if (!animator->IsBound())
            animator->BuildBindings();
        if (force)
            animator->LeaveFlatPath();
        else if (prepare && animator->IsBound() && animator->WantsFlatPath() && TryEnterFlatPath(*animator))
            return;
        if (AnimatorControllerPlayable* own = animator->GetControllerPlayable(); own && own->GetControllerInput())
            own->GetControllerInput()->m_Speed = animator->GetSpeed();
        if (!animator->IsBound())
            return;
        if (prepare)
        {
            if (!animator->GetAvatarMemory()->m_FirstEvaluation && !animator->IsVisible() && animator->GetCullingMode() == kCullCompletely)
                return;
        }
        else if (!animator->IsVisible())
            return;
        AnimatorJobRecord& r = StartRecord(records, *animator, candidate);
        if (prepare)
        {
            r.fireEvents = animator->HasAnimationEvents();
            r.sendMessages = animator->HasStateMachineBehaviours();
            // The job collects events into them; nothing runs between that could give the
            // animator's clips events.
            if (animator->ClipsHaveEvents())
                extras.Of(r);
            PrepareAnimator(*animator, *prepare);
        }
        else
            FinishEvaluateRecord(r);
    };
    // Most stages find every flat animator among the candidates and none entered or left since
    // the last: the flat ones are marked at once, and the walk reads only the others.
    if (!force)
    {
        if (list.flatGeneration != AnimatorFlatGeneration())
        {
            list.flatAtSplit.resize_uninitialized(list.animators.size());
            list.general.clear();
            list.flatCount = 0;
            for (size_t i = 0; i < list.animators.size(); ++i)
            {
                const bool flat = list.animators[i].animator->IsOnFlatPath();
                list.flatAtSplit[i] = flat ? 1 : 0;
                list.flatCount += flat ? 1 : 0;
                if (!flat)
                    list.general.push_back(uint32_t(i));
            }
            list.flatGeneration = AnimatorFlatGeneration();
        }
        if (list.flatCount == AnimatorsOnFlatPath())
        {
            MarkAllFlatAnimators(flatStage);
            const uint64_t leaves = AnimatorFlatLeaves();
            for (uint32_t i : list.general)
                visit(list.animators[i]);
            // One moved back meanwhile (a binding's messages) takes the general path now.
            if (AnimatorFlatLeaves() != leaves)
                for (size_t i = 0; i < list.animators.size(); ++i)
                    if (list.flatAtSplit[i] != 0 && !list.animators[i].animator->IsOnFlatPath())
                        visit(list.animators[i]);
            return;
        }
    }
    for (const AnimatorCandidate& candidate : list.animators)
        visit(candidate);
}

typedef dynamic_array<AnimatorJobRecord*> RecordPointers;

// Records sorted by transform hierarchy; group i is records[starts[i]] up to records[starts[i + 1]].
struct HierarchyGroups
{
    RecordPointers records{kMemTempAlloc};
    dynamic_array<uint32_t> starts{kMemTempAlloc};

    size_t size() const { return starts.empty() ? 0 : starts.size() - 1; }
};

// The last grouping's hierarchies, in record order, and its sorted order of the records. Frames
// mostly build the same records in the same order, which then need no sort.
struct GroupingOrder
{
    dynamic_array<const TransformHierarchy*> hierarchies{kMemAnimation};
    dynamic_array<uint32_t> sorted{kMemAnimation};
};

void GroupByHierarchy(const RecordPointers& list, HierarchyGroups& groups, GroupingOrder& last)
{
    bool same = last.hierarchies.size() == list.size();
    for (size_t i = 0; i < list.size() && same; ++i)
        same = last.hierarchies[i] == list[i]->hierarchy;
    if (!same)
    {
        last.hierarchies.resize_uninitialized(list.size());
        last.sorted.resize_uninitialized(list.size());
        for (size_t i = 0; i < list.size(); ++i)
        {
            last.hierarchies[i] = list[i]->hierarchy;
            last.sorted[i] = uint32_t(i);
        }
        const auto& h = last.hierarchies;
        std::stable_sort(last.sorted.begin(), last.sorted.end(), [&h](uint32_t a, uint32_t b) { return h[a] < h[b]; });
    }
    RecordPointers& sorted = groups.records;
    sorted.resize_uninitialized(list.size());
    for (size_t i = 0; i < list.size(); ++i)
    {
        sorted[i] = list[last.sorted[i]];
        if (i == 0 || sorted[i]->hierarchy != sorted[i - 1]->hierarchy)
            groups.starts.push_back(uint32_t(i));
    }
    if (!sorted.empty())
        groups.starts.push_back(uint32_t(sorted.size()));
}

// Runs `body` over the records as parallel-for jobs of at least AnimatorJobMinimum records.
template <class List, class Body>
void ParallelFor(List& records, Body body)
{
    if (records.empty())
        return;
    struct Work
    {
        List* records;
        Body* body;
        JobRange ranges[kMaxJobRangeCount];
        static void Run(void* userData, unsigned job)
        {
            Work& w = *static_cast<Work*>(userData);
            const JobRange& range = w.ranges[job];
            for (int64_t i = range.startIndex; i < range.startIndex + range.itemCount; ++i)
                (*w.body)((*w.records)[size_t(i)]);
        }
    } work{&records, &body, {}};
    const int jobs = ConfigureJobRanges(work.ranges, int64_t(records.size()), AnimatorJobMinimum(records.size()));
    if (GetJobQueue() == nullptr || jobs <= 1)
    {
        for (int j = 0; j < jobs; ++j)
            Work::Run(&work, unsigned(j));
        return;
    }
    JobFence fence;
    ScheduleJobForEach(fence, &Work::Run, &work, uint32_t(jobs));
    SyncJobFence(fence);
}

bool WritesTransforms(const Animator& a)
{
    const AnimatorBindingConstant* binding = a.GetBindingConstant();
    if (binding == nullptr || a.GetAvatarOutput() == nullptr || !a.GetHasTransformHierarchy())
        return false;
    return binding->transformBindingCount != 0 || (a.GetAvatarHumanOutput() != nullptr && a.GetAvatarBindings() != nullptr);
}

void WriteBackRecord(AnimatorJobRecord& r)
{
    Animator& a = *r.animator;
    AvatarWorkspace* workspace = a.GetAvatarWorkspace();
    if (!a.IsBound() || workspace == nullptr || !workspace->m_WritePending)
        return;
    workspace->m_WritePending = false;
    if (!WritesTransforms(a))
        return;
    const AnimatorBindingConstant* binding = a.GetBindingConstant();
    WriteBindingTransformsUnsynced(*binding, *a.GetAvatarOutput()->m_Values, r.own, r.extraMask);
    if (const AvatarHumanOutput* human = a.GetAvatarHumanOutput(); human != nullptr && a.GetAvatarBindings() != nullptr)
        WriteSkeletonPoseUnsynced(*a.GetAvatarBindings(), *human->m_SkeletonPoseOutput, 1, r.extraMask);
}

void WriteBack(HierarchyGroups& groups)
{
    if (groups.size() == 0)
        return;
    struct Work
    {
        HierarchyGroups* groups;
        static void Run(void* userData, unsigned index)
        {
            const HierarchyGroups& g = *static_cast<Work*>(userData)->groups;
            for (uint32_t i = g.starts[index]; i < g.starts[index + 1]; ++i)
                WriteBackRecord(*g.records[i]);
        }
    } work{&groups};
    if (GetJobQueue() == nullptr || groups.size() == 1)
    {
        for (size_t i = 0; i < groups.size(); ++i)
            Work::Run(&work, unsigned(i));
        return;
    }
    JobFence fence;
    ScheduleJobForEach(fence, &Work::Run, &work, uint32_t(groups.size()));
    SyncJobFence(fence);
}

void FireEvents(AnimatorJobRecord& r, RecordExtras* extras)
{
    Animator& a = *r.animator;
    if (extras == nullptr)
        return;
    if ((a.GetActivity() & kAnimatorDispatchingEvents) != 0)
        return;
    a.SetActivity(kAnimatorDispatchingEvents, true);
    for (const AnimationEventWindow& w : extras->events)
    {
        if (!a.IsBound() || w.clip == nullptr || !w.fire)
            continue;
        AnimatorStateInfo state;
        state.nameID = w.nameID;
        state.pathID = w.pathID;
        state.fullPathID = w.fullPathID;
        state.normalizedTime = w.stateNormalizedTime;
        state.length = w.stateDuration;
        state.speed = w.stateSpeed;
        state.speedMultiplier = w.speedModifier;
        state.tagID = w.tagID;
        state.loop = w.loop;
        AnimatorClipInfo clip{w.clipInstanceID, w.weight};
        AnimationClipEventInfo info;
        info.previousTime = w.fromTime;
        info.time = w.toTime;
        info.speed = w.direction;
        info.stateInfo = &state;
        info.clipInfo = &clip;
        w.clip->FireAnimationEvents(info, a);
    }
    extras->events.clear();
    a.SetActivity(kAnimatorDispatchingEvents, false);
}

bool WritesRoot(const Animator& a)
{
    const AnimatorBindingConstant* c = a.GetBindingConstant();
    return c != nullptr && (c->rootPositionIndex != -1 || c->rootRotationIndex != -1 || c->rootScaleIndex != -1);
}

// `scriptsRan`: a script may have run since the record's job, which leaves its reading of the
// bindings stale. `moveReceiver`: the game object has a receiver of "OnAnimatorMove", as the
// caller has just asked.
void ApplyRootMotion(AnimatorJobRecord& r, bool scriptsRan, bool moveReceiver)
{
    Animator& a = *r.animator;
    a.SetActivity(kAnimatorApplyingRootMotion, true);
    bool handled = false;
    if (moveReceiver)
    {
        MessageData none;
        a.GetGameObject().SendMessageAny(kAnimatorMove, none);
        handled = true;
    }
    if (a.HasStateMachineBehaviours())
    {
        ExecutionRestrictionScope restrict(kDisableImmediateDestruction);
        handled |= a.SendStateMachineMessages(kOnStateMove, -1);
    }
    if (a.IsBound() && !handled && a.GetApplyRootMotion())
        a.ApplyBuiltinRootMotion();
    if (a.IsBound() && (r.writesRoot || scriptsRan))
    {
        // A script may have replaced the transform.
        r.own = &a.GetOwnTransform();
        RefreshAccess(r);
        Transform& root = a.GetAvatarRoot();
        if (WriteBindingRootTransform(*a.GetBindingConstant(), *a.GetAvatarOutput()->m_Values, root, handled || a.GetApplyRootMotion(), r.extraMask))
            root.QueueHierarchyForChangeDispatch();
    }
    a.SetActivity(kAnimatorApplyingRootMotion, false);
}

void PostUpdate(AnimatorJobRecord& r, float dt)
{
    Animator& a = *r.animator;
    if (!a.IsActive())
        return;
    a.SetActivity(kAnimatorWritingBack, true);
    const AnimatorBindingConstant* binding = a.GetBindingConstant();
    const ValueArray* values = a.GetAvatarOutput() ? a.GetAvatarOutput()->m_Values : nullptr;
    if (binding && values && binding->floatBindingCount != 0)
        WriteBindingFloatProperties(*binding, *values);
    if (a.IsBound() && binding && values)
    {
        if (binding->objectBindingCount != 0)
            WriteBindingObjectProperties(*binding, *values);
        if (binding->intBindingCount != 0)
            WriteBindingIntProperties(*binding, *values);
        a.GetOwnTransform().QueueHierarchyForChangeDispatch();
    }
    if (AvatarMemory* memory = a.GetAvatarMemory())
        UpdateFirstEvaluation(*memory, dt);
    a.SetActivity(kAnimatorWritingBack, false);
}

float FrameDeltaOf(PlayableOutput* const* outputs, size_t count)
{
    const PlayableGraph* graph = count > 0 ? outputs[0]->graph : nullptr;
    if (graph == nullptr)
        return 0.0f;
    // A graph its flat animator steps has no delta of its own: the director's is the one its
    // walk would have taken.
    if (graph->HasFlag(kGraphSteppedByOwner))
        return float(GetPlayableManager().FrameSource().DeltaFor(graph->timeUpdateMode));
    return float(graph->lastDeltaTime);
}
} // namespace

uint64_t AnimatorCandidateCollections() { return g_AnimatorCandidateCollections; }
uint64_t AnimatorRecordsReused() { return s_RecordsReused; }

int32_t AnimatorJobMinimum(size_t count)
{
    const float root = float(std::sqrt(double(count)));
    return int32_t(root + 0.99999994f);
}

xform WorldTransformOf(const TransformHierarchy& h, int32_t index)
{
    const TransformTRS& local = h.localTransforms[index];
    xform x{float4(local.t[0], local.t[1], local.t[2], 0.0f), float4(local.q[0], local.q[1], local.q[2], local.q[3]),
            float4(local.s[0], local.s[1], local.s[2], 0.0f)};
    for (int32_t p = h.parentIndices[index]; p >= 0; p = h.parentIndices[p])
    {
        const TransformTRS& parent = h.localTransforms[p];
        const float4 pt(parent.t[0], parent.t[1], parent.t[2], 0.0f);
        const float4 pq(parent.q[0], parent.q[1], parent.q[2], parent.q[3]);
        const float4 ps(parent.s[0], parent.s[1], parent.s[2], 0.0f);
        const Quaternionf mirrored = MirrorRotationByScale(Vector3f(ps.x, ps.y, ps.z), ToQuaternion(x.q));
        x.t = pt + quatMulVec(pq, ps * x.t);
        x.q = quatMul(pq, ToFloat4(mirrored));
        x.s = ps * x.s;
    }
    return x;
}

void Animator::ApplyBuiltinRootMotion()
{
    if ((m_Activity & kAnimatorApplyingRootMotion) == 0 || !m_Bound)
        return;
    RootMotionData data;
    data.deltaPosition = Vector3f(m_RootMotion.deltaPosition.x, m_RootMotion.deltaPosition.y, m_RootMotion.deltaPosition.z);
    data.targetRotation = ToQuaternion(NormalizeOrIdentity(m_AvatarMemory->m_AvatarX.q));
    // A root pass left out stands for cleared motion.
    data.gravityWeight = m_AvatarInitialized && m_AvatarOutput && !m_OutputClearPending ? m_AvatarOutput->m_MotionOutput->m_GravityWeight : 0.0f;
    data.didApply = false;
    MessageData message = MessageData::Record(MessageParameterTypes::RootMotionData, &data);
    GetGameObject().SendMessageAny(kOnAnimatorMoveBuiltin, message);
    if (data.didApply)
        return;
    Transform& t = GetOwnTransform();
    const xform& X = m_AvatarMemory->m_AvatarX;
    const TransformAccess a = t.GetTransformAccess();
    Vector3f position(X.t.x, X.t.y, X.t.z);
    Quaternionf rotation = ToQuaternion(NormalizeOrIdentity(X.q));
    if (SetPositionAndRotationInHierarchy(*a.hierarchy, a.index, position, rotation))
        t.QueueHierarchyForChangeDispatch();
}

void AnimatorUpdate(PlayableOutput* const* outputs, size_t count, bool prepare, bool evaluate, bool force)
{
    const float dt = FrameDeltaOf(outputs, count);
    TimeManager* time = GetTimeManagerPtr();
    const float unscaledDt = time ? time->GetActiveTime().unscaledDeltaTime : dt;
    // A forced update is one animator's own, outside the stages' lists.
    const bool cached = !force && s_UpdateDepth == 0;
    struct Depth
    {
        Depth() { ++s_UpdateDepth; }
        ~Depth() { --s_UpdateDepth; }
    } depth;
    CandidateList local;
    auto candidates = [&]() -> const CandidateList& {
        if (!cached)
        {
            CollectCandidates(outputs, count, local);
            return local;
        }
        return CachedCandidates(outputs, count);
    };
    if (prepare)
    {
        // Binding may give an output its source, which the candidates then take.
        const CandidateList& before = candidates();
        bool bound = false;
        for (AnimationPlayableOutput* output : before.sourceless)
            if (Animator* animator = AnimatorOf(*output); animator && !animator->IsBound() && output->GetResolvedSource() == nullptr)
            {
                animator->BuildBindings();
                bound = true;
            }
        const CandidateList& list = bound ? candidates() : before;
        // A cached list's records are kept for the evaluate stage; a walk that changed what it
        // reads (a binding, an animator entering the flat path) keeps none.
        RecordList local(kMemTempAlloc);
        RecordList& records = cached ? s_Kept.records : local;
        records.clear();
        records.reserve(list.animators.size());
        s_Kept.list = nullptr;
        StageExtras extras;
        const StageTimes times{dt, unscaledDt, IsWorldPlaying()};
        const uint64_t flatStage = ++s_FlatStages;
        const RecordStamp stamp = RecordStamp::Now();
        BuildRecords(list, &times, force, flatStage, records, extras);
        if (cached && stamp == RecordStamp::Now())
        {
            s_Kept.list = &list;
            s_Kept.stamp = stamp;
        }
        StepFlatAnimators(flatStage);
        ParallelFor(records,
                    [&extras, &list](AnimatorJobRecord& r) {
                        Animator& a = *r.animator;
                        if (a.IsBound())
                        {
                            a.GetAvatarMemory()->m_AvatarX = WorldTransformOf(*r.hierarchy, r.index);
                            a.EvaluateRootMotionPass(r.hierarchy, r.index);
                            r.writesRoot = WritesRoot(a);
                            // Clips without events leave nothing to collect; one that gains
                            // events marks the animator, which collects from then on.
                            RecordExtras* more = extras.Find(r);
                            if ((a.GetActivity() & kAnimatorDispatchingEvents) == 0 && a.ClipsHaveEvents() && more != nullptr)
                                list.ForEachPlayable(*r.candidate, [&](AnimationPlayable& p) { p.CollectAnimationEvents(more->events, 1.0f); });
                        }
                        // Read here, where the controllers are at hand, so that the main thread
                        // visits them below only when they need it.
                        r.inFirstEvaluation = InFirstEvaluation(a);
                    });
        // Scripts reached from the events, the messages and "OnAnimatorMove" may evaluate any
        // animator; after one has run, the flags read by the jobs no longer stand.
        bool scriptsRan = false;
        {
            ExecutionRestrictionScope restrict(kDisableImmediateDestruction);
            for (AnimatorJobRecord& r : records)
            {
                if (r.fireEvents && r.animator->IsBound())
                {
                    RecordExtras* more = extras.Find(r);
                    scriptsRan |= more != nullptr && !more->events.empty();
                    FireEvents(r, more);
                }
                if (r.sendMessages && r.animator->IsBound())
                {
                    scriptsRan = true;
                    r.animator->SendStateMachineMessages(kOnStateEnter | kOnStateExit | kOnStateUpdate, -1);
                }
            }
        }
        for (AnimatorJobRecord& r : records)
        {
            if (r.inFirstEvaluation || scriptsRan)
                EndFirstEvaluation(*r.animator);
            if (r.animator->IsBound())
            {
                const bool moveReceiver = r.animator->HasAnimatorMoveReceiver();
                scriptsRan |= r.sendMessages || moveReceiver;
                ApplyRootMotion(r, scriptsRan, moveReceiver);
            }
            if (!r.animator->IsVisible() && r.animator->GetAvatarMemory())
                UpdateFirstEvaluation(*r.animator->GetAvatarMemory(), dt);
        }
    }
    if (evaluate)
    {
        const CandidateList& list = candidates();
        RecordList records(kMemTempAlloc);
        records.reserve(list.animators.size());
        StageExtras extras;
        const uint64_t flatStage = ++s_FlatStages;
        if (!cached || !TakeKeptRecords(list, flatStage, records))
            BuildRecords(list, nullptr, force, flatStage, records, extras);
        RecordPointers all(kMemTempAlloc), ik(kMemTempAlloc);
        all.reserve(records.size());
        for (AnimatorJobRecord& r : records)
            if (r.human)
                ik.push_back(&r);
        // Only the main thread updates animators.
        static GroupingOrder allOrder, ikOrder;
        HierarchyGroups groups, ikGroups;
        GroupByHierarchy(ik, ikGroups, ikOrder);
        ParallelFor(records,
                    [](AnimatorJobRecord& r) {
                        Animator& a = *r.animator;
                        if (a.IsBound())
                        {
                            a.GetAvatarMemory()->m_AvatarX = WorldTransformOf(*r.hierarchy, r.index);
                            a.EvaluateAnimationPass(r.hierarchy, r.index);
                        }
                        // A write with nothing to write is left pending for no one. Read here,
                        // beside the animator's other records, rather than on the main thread.
                        r.writesTransforms = WritesTransforms(a);
                        if (AvatarWorkspace* workspace = a.GetAvatarWorkspace(); workspace && r.writesTransforms)
                            workspace->m_WritePending = true;
                    });
        // Only records with transforms to write are grouped for the write-back; scripts that
        // rebind an animator before it give it a new workspace, with nothing pending.
        for (AnimatorJobRecord& r : records)
            if (r.writesTransforms)
                all.push_back(&r);
        GroupByHierarchy(all, groups, allOrder);
        // The IK passes are counted over every record but run only for human ones.
        int32_t passCount = 0;
        if (!ik.empty())
            for (AnimatorJobRecord& r : records)
                passCount = std::max(passCount, r.animator->GetIKPassCount());
        ParallelFor(ik, [](AnimatorJobRecord* r) { r->animator->EvaluateHumanPose(); });
        ParallelFor(ik, [](AnimatorJobRecord* r) { r->animator->ApplyIK(); });
        WriteBack(ikGroups);
        // Scripts set their goals in "OnAnimatorIK"; each pass solves and writes them.
        for (int32_t layer = 0; layer < passCount && !ik.empty(); ++layer)
        {
            for (AnimatorJobRecord* r : ik)
            {
                Animator& a = *r->animator;
                const bool wanted = a.IsBound() && a.WantsIKPass(layer);
                if (wanted)
                    a.DispatchIK(layer);
                if (a.IsBound() && a.GetAvatarWorkspace() != nullptr)
                {
                    AvatarWorkspace& workspace = *a.GetAvatarWorkspace();
                    workspace.m_FirstIK = false;
                    workspace.m_IKPending = workspace.m_WritePending = wanted;
                }
            }
            ParallelFor(ik, [](AnimatorJobRecord* r) { r->animator->ApplyIK(); });
            WriteBack(ikGroups);
        }
        WriteBack(groups);
        ExecutionRestrictionScope restrict(kDisableImmediateDestruction);
        for (AnimatorJobRecord& r : records)
        {
            PostUpdate(r, dt);
            if (AnimatorHandles& handles = r.animator->GetHandles(); handles.HasHandles())
                handles.WriteBack();
        }
        WriteFlatAnimators(flatStage);
    }
}
