#include "Runtime/Animation/Director/AnimationPlayable.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/PPtr.h"
#include <unordered_map>
#include <vector>

void CreateEvaluationInput(AnimationPlayableEvaluationInput& input, const AnimationPlayableEvaluationConstant& constant, RuntimeBaseAllocator& allocator)
{
    input.bindingMask = CreateValueArrayMask(constant.valuesConstant, allocator);
    input.bodyMask = HumanPoseMask{};
}

void DestroyEvaluationInput(AnimationPlayableEvaluationInput& input, RuntimeBaseAllocator& allocator)
{
    DestroyValueArrayMask(input.bindingMask, allocator);
    input.bindingMask = nullptr;
}

AnimationPlayable::AnimationPlayable(int32_t outputType) : Playable(outputType, nullptr, nullptr)
{
    SetFlag(kPlayableAnimationClass, true);
    kindWord = kPlayableKindAnimation;
}

// The base destructors that follow see a plain playable.
AnimationPlayable::~AnimationPlayable()
{
    m_Kind = AnimationPlayableKind::kOther;
    SetFlag(kPlayableAnimationClass, false);
}

void AnimationPlayable::Destroy()
{
    DeallocateBindings();
    Playable::Destroy();
}

bool AnimationPlayable::ConnectInput(Playable* source, int32_t port, int32_t sourcePort)
{
    bool connected = Playable::ConnectInput(source, port, sourcePort);
    m_TopologyChanged = true;
    return connected;
}

void AnimationPlayable::Bind(const AnimationPlayableEvaluationConstant& constant) { AllocateBindings(constant); }

void AnimationPlayable::ProcessRootMotion(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
                                          AnimationPlayableEvaluationOutput& output)
{
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* in = GetResolvedInput(*this, i))
            in->ProcessRootMotion(constant, input, output);
}

void AnimationPlayable::ProcessAnimation(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
                                         AnimationPlayableEvaluationOutput& output)
{
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* in = GetResolvedInput(*this, i))
            in->ProcessAnimation(constant, input, output);
}

void AnimationPlayable::CollectAnimationClips(dynamic_array<AnimationClip*>& clips)
{
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* in = GetResolvedInput(*this, i))
            in->CollectAnimationClips(clips);
}

void AnimationPlayable::CapturePose(const AnimationPlayableEvaluationConstant& constant, const AnimationNodeOutput* source)
{
    m_TopologyChanged = false;
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* in = GetResolvedInput(*this, i))
            in->CapturePose(constant, source);
}

void AnimationPlayable::CollectAnimationEvents(dynamic_array<AnimationEventWindow>& events, float weight)
{
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* in = GetResolvedInput(*this, i))
            in->CollectAnimationEvents(events, weight * ports->inputs[i].weight);
}

void AnimationPlayable::CollectControllerPlayables(dynamic_array<AnimatorControllerPlayable*>& playables)
{
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* in = GetResolvedInput(*this, i))
            in->CollectControllerPlayables(playables);
}

void AnimationPlayable::CollectClipPlayables(dynamic_array<AnimationClipPlayable*>& playables)
{
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* in = GetResolvedInput(*this, i))
            in->CollectClipPlayables(playables);
}

void AnimationPlayable::RegisterControllerUsers(UserList& users)
{
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* in = GetResolvedInput(*this, i))
            in->RegisterControllerUsers(users);
}

void AnimationPlayable::AllocateBindings(const AnimationPlayableEvaluationConstant&)
{
    m_Bound = true;
    m_BindingsDirty = false;
}

void AnimationPlayable::DeallocateBindings() { m_Bound = false; }

bool AnimationPlayable::HasTopologyChanged() const
{
    bool changed = m_TopologyChanged;
    for (int32_t i = 0; i < GetInputCount(); ++i)
        if (AnimationPlayable* in = GetResolvedInput(*this, i))
            changed = in->HasTopologyChanged() || changed;
    return changed;
}

AnimationPlayable* AnimationPlayable::ResolvePassingThrough(const Playable& playable, const PlayableInputPort& first)
{
    const PlayableInputPort* port = &first;
    Playable* q = port->playable;
    int32_t sourcePort = port->sourcePort;
    // Scripts may connect playables in a ring: a walk longer than the graph is one, and ends.
    int32_t steps = playable.graph != nullptr ? playable.graph->playableCount : INT32_MAX;
    while (q != nullptr && !IsAnimationPlayable(*q))
    {
        if (sourcePort < 0 || sourcePort >= q->GetInputCount() || --steps < 0)
            return nullptr;
        port = &q->ports->inputs[sourcePort];
        q = port->playable;
        sourcePort = port->sourcePort;
    }
    // A plain playable of the animation type animates nothing.
    return AsAnimationPlayable(q);
}

bool AnimationPlayable::CheckForRing() const
{
    const uint32_t version = graph != nullptr ? graph->topologyVersion : 0;
    // Depth first with the playables of the current path marked 1 and finished ones 2: a
    // shared input (a diamond) is walked once and only an input on the path is a ring.
    std::unordered_map<const AnimationPlayable*, uint8_t> marks;
    struct Step
    {
        const AnimationPlayable* playable;
        int32_t next;
    };
    std::vector<Step> path{{this, 0}};
    marks[this] = 1;
    bool ring = false;
    while (!path.empty() && !ring)
    {
        Step& step = path.back();
        if (step.next >= step.playable->GetInputCount())
        {
            marks[step.playable] = 2;
            path.pop_back();
            continue;
        }
        const AnimationPlayable* in = GetResolvedInput(*step.playable, step.next++);
        if (in == nullptr)
            continue;
        uint8_t& mark = marks[in];
        ring = mark == 1;
        if (mark == 0)
        {
            mark = 1;
            path.push_back({in, 0});
        }
    }
    m_LeadsIntoRing = ring;
    m_RingCheckedVersion = version;
    return ring;
}

void AnimationPlayable::MarkBindingsDirty(AnimationPlayable& playable)
{
    playable.m_BindingsDirty = true;
    Playable* root = FindAnimationRoot(playable, kOutputAnimation);
    if (root != nullptr && root != &playable)
        if (AnimationPlayable* animationRoot = AsAnimationPlayable(root))
            animationRoot->m_SubtreeBindingsDirty = true;
}

Playable* AnimationPlayable::FindAnimationRoot(Playable& playable, int32_t type)
{
    Playable* p = &playable;
    // A ring has no top.
    for (int32_t steps = playable.graph != nullptr ? playable.graph->playableCount : INT32_MAX; steps >= 0; --steps)
    {
        if (p->GetOutputCount() > 1)
            return nullptr;
        Playable* parent = p->GetOutputCount() == 1 ? p->ports->outputs[0] : nullptr;
        if (parent == nullptr)
            return p->outputType == type ? p : nullptr;
        if (parent->outputType != type)
            return p;
        p = parent;
    }
    return nullptr;
}

bool AnimationPlayable::ConnectInternal(Playable* source, Playable* destination, int32_t sourcePort, int32_t destinationPort)
{
    bool connected = Playable::Connect(source, destination, sourcePort, destinationPort);
    if (AnimationPlayable* s = AsAnimationPlayable(source))
    {
        s->m_TopologyChanged = false;
        s->kindWord = kPlayableKindAnimationInternal;
    }
    if (AnimationPlayable* d = AsAnimationPlayable(destination))
        d->m_TopologyChanged = false;
    return connected;
}

void AnimationPlayable::SetAnimatedProperties(AnimationClip* clip)
{
    m_AnimatedPropertiesClip = clip != nullptr ? clip->GetInstanceID() : 0;
    MarkBindingsDirty(*this);
}

AnimationClip* AnimationPlayable::GetAnimatedProperties() const { return PPtr<AnimationClip>(m_AnimatedPropertiesClip).Get(); }

void AnimationPlayable::SetAssetReference(AnimationPlayable& playable, const Object* asset)
{
    playable.m_AssetReference = AssetReference(asset != nullptr ? asset->GetInstanceID() : 0);
}
