#pragma once
// The base of every playable that produces animation: the records an evaluation hands down
// the graph, the bind/evaluate/collect operations each animation playable answers, and the
// walks that pass through non-animation playables to the animation inputs behind them.
#include <cstdint>
#include <type_traits>
#include "Runtime/Animation/Evaluation/AnimationMemory.h"
#include "Runtime/Animation/Evaluation/AvatarConstant.h"
#include "Runtime/Animation/Evaluation/TessikAllocators.h"
#include "Runtime/Director/Core/Playable.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Misc/AssetReferenceStorage.h"
#include "Runtime/Utilities/DynamicArray.h"

class AnimationClip;
class AnimationClipPlayable;
class AnimatorControllerPlayable;
class Object;
struct TransformHierarchy;
class UserList;
struct AnimationSetBindings;
struct GenericBinding;

// One per Animator; refilled when its bindings change.
struct AnimationPlayableEvaluationConstant
{
    int32_t bindingVersion = 0;
    const ValueArrayConstant* valuesConstant = nullptr;
    const ValueArray* defaultValues = nullptr;
    const AnimationSetBindings* animationSetBindings = nullptr;
    const AvatarConstant* avatar = nullptr;
    uint32_t floatBindingCount = 0;
    const GenericBinding* floatBindings = nullptr;
    uint32_t intBindingCount = 0;
    const GenericBinding* intBindings = nullptr;
    uint32_t objectBindingCount = 0;
    const GenericBinding* objectBindings = nullptr;
    const AnimationSetClip* clips = nullptr;
    int32_t clipCount = 0;
    int32_t gravityWeightIndex = -1;
    int32_t secondValueIndex = -1;
    int32_t rootPositionIndex = -1;
    int32_t rootRotationIndex = -1;
    int32_t rootScaleIndex = -1;
    bool hasRootMotion = false;
    bool boundCurvesOnly = false;
    bool isHuman = false;
    int32_t rootMotionBoneIndex = -1;
    // Per avatar skeleton node: position, rotation and scale value slot (-1: not animated).
    const int32_t* nodeSlots = nullptr;
    bool onePose = false;
    // The tree is a controller that plays one clip on one layer: its mixers bind no mixing
    // records, as they only hand their lone input the frame, and its poses no stored pose.
    bool loneInputs = false;
    Object* animator = nullptr;
};

struct AnimationPassRecord
{
    float deltaTime = 0.0f;
    int32_t ikPassIndex = -1;
    float ikPassTime = 0.0f;
};

// One per pass; playables hand modified copies to their inputs.
struct AnimationPlayableEvaluationInput
{
    bool evaluateGenericValues = false;
    ValueArrayMask* bindingMask = nullptr;
    AnimationPassRecord pass;
    bool additive = false;
    HumanPoseMask bodyMask = HumanPoseMask::Full();
    bool rootMotion = false;
    bool absoluteRoot = false;
    const ValueArray* defaultValues = nullptr;
    const ValueArray* valuesBelow = nullptr;
    TransformHierarchy* hierarchy = nullptr;
    int32_t transformIndex = -1;
    // The animator's count of root-motion passes: a clip's root-motion sample serves the values
    // pass of the same count only.
    uint32_t frame = 0;
};

struct AnimationPlayableEvaluationOutput
{
    AnimationNodeOutput* nodeOutput = nullptr;
    bool applyFootIK = false;
    bool secondFlag = false;
};

// The window of one clip's events that a pass crossed, for the event dispatch.
struct AnimationEventWindow
{
    AnimationClip* clip = nullptr;
    float toTime = 0.0f;
    float fromTime = 0.0f;
    uint32_t nameID = 0;
    uint32_t pathID = 0;
    uint32_t fullPathID = 0;
    float stateNormalizedTime = 0.0f;
    float stateDuration = 0.0f;
    float stateSpeed = 0.0f;
    float speedModifier = 0.0f;
    uint32_t tagID = 0;
    bool loop = false;
    int32_t clipInstanceID = 0;
    float weight = 0.0f;
    float direction = 0.0f;
    bool fire = true;
};

void CreateEvaluationInput(AnimationPlayableEvaluationInput& input, const AnimationPlayableEvaluationConstant& constant, RuntimeBaseAllocator& allocator);
void DestroyEvaluationInput(AnimationPlayableEvaluationInput& input, RuntimeBaseAllocator& allocator);

// The leaf classes the evaluation steps to from an input; the rest are kOther.
enum class AnimationPlayableKind : uint8_t
{
    kOther,
    kClip,
    kBlendTree,
    kPose,
};

class AnimationPlayable : public Playable
{
public:
    explicit AnimationPlayable(int32_t outputType);
    ~AnimationPlayable() override;

    void PrepareFrame(const PlayableTraversalContext&) override {}
    void Destroy() override;
    bool ConnectInput(Playable* source, int32_t port, int32_t sourcePort) override;

    virtual void Bind(const AnimationPlayableEvaluationConstant& constant);
    virtual void ProcessRootMotion(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
                                   AnimationPlayableEvaluationOutput& output);
    virtual void ProcessAnimation(const AnimationPlayableEvaluationConstant& constant, const AnimationPlayableEvaluationInput& input,
                                  AnimationPlayableEvaluationOutput& output);
    virtual void CollectAnimationClips(dynamic_array<AnimationClip*>& clips);
    virtual void CapturePose(const AnimationPlayableEvaluationConstant& constant, const AnimationNodeOutput* source);
    virtual void CollectAnimationEvents(dynamic_array<AnimationEventWindow>& events, float weight);
    virtual void CollectControllerPlayables(dynamic_array<AnimatorControllerPlayable*>& playables);
    virtual void CollectClipPlayables(dynamic_array<AnimationClipPlayable*>& playables);
    virtual void RegisterControllerUsers(UserList& users);
    virtual void AllocateBindings(const AnimationPlayableEvaluationConstant& constant);
    virtual void DeallocateBindings();
    // Frees the bindings and makes them again from `allocator`, which must outlive them: the
    // playable's own heap, or the block of the animator that binds it.
    void Rebind(const AnimationPlayableEvaluationConstant& constant, RuntimeBaseAllocator& allocator)
    {
        DeallocateBindings();
        m_BindingAllocator = &allocator;
        AllocateBindings(constant);
    }
    void Rebind(const AnimationPlayableEvaluationConstant& constant) { Rebind(constant, m_Allocator); }
    // Frees the bindings; the next ones come from the playable's own heap.
    void ReleaseBindings()
    {
        DeallocateBindings();
        m_BindingAllocator = &m_Allocator;
    }
    // Whether the bindings, made or to be made, are `allocator`'s.
    bool BindsFrom(const RuntimeBaseAllocator& allocator) const { return m_BindingAllocator == &allocator; }
    virtual bool HasTopologyChanged() const;
    virtual void SetEventWeight(float) {}

    bool IsBound() const { return m_Bound; }
    bool AreBindingsDirty() const { return m_BindingsDirty; }
    bool AreSubtreeBindingsDirty() const { return m_SubtreeBindingsDirty; }
    void SetSubtreeBindingsDirty(bool dirty) { m_SubtreeBindingsDirty = dirty; }
    bool IsPoseCapturePending() const { return m_PoseCapturePending; }
    void SetPoseCapturePending(bool pending) { m_PoseCapturePending = pending; }
    void ClearTopologyChanged() { m_TopologyChanged = false; }
    int32_t GetAssetReference() const { return m_AssetReference.GetInstanceID(); }
    AnimationPlayableKind GetKind() const { return m_Kind; }
    // The clip whose curves name the properties a script playable animates; none by default.
    void SetAnimatedProperties(AnimationClip* clip);
    // Null once that clip is gone.
    AnimationClip* GetAnimatedProperties() const;

    // The animation playable behind input `index`, passing through the others; null for none.
    // An input that is itself an animation playable, the usual case, is answered inline.
    static AnimationPlayable* GetResolvedInput(const Playable& playable, int32_t index)
    {
        if (index < 0 || index >= playable.GetInputCount())
            return nullptr;
        const PlayableInputPort& port = playable.ports->inputs[index];
        if (port.playable == nullptr)
            return nullptr;
        if (port.playable->outputType == kOutputAnimation)
            return port.playable->HasFlag(kPlayableAnimationClass) ? static_cast<AnimationPlayable*>(port.playable) : nullptr;
        return ResolvePassingThrough(playable, port);
    }
    // The input a mixing pass evaluates: weighted above 0, resolved and not waiting out a
    // delay; null otherwise. Its weight in `weight`.
    static AnimationPlayable* GetMixedInput(const Playable& playable, int32_t index, float& weight)
    {
        weight = playable.ports->inputs[index].weight;
        if (!(weight > 0.0f))
            return nullptr;
        AnimationPlayable* in = GetResolvedInput(playable, index);
        return in == nullptr || in->delay > 0.0 ? nullptr : in;
    }
    // Whether the inputs below lead back into themselves. Scripts may connect such a ring, and
    // no walk of the bindings or passes over it would end, so its tree is never evaluated.
    // Looked at again after each change to the graph's connections; the standing answer is
    // read inline, as every pass asks it.
    bool LeadsIntoRing() const
    {
        if (m_RingCheckedVersion == (graph != nullptr ? graph->topologyVersion : 0))
            return m_LeadsIntoRing;
        return CheckForRing();
    }
    static void MarkBindingsDirty(AnimationPlayable& playable);
    // The top of the branch of `type` that `playable` belongs to; null when it has two outputs.
    static Playable* FindAnimationRoot(Playable& playable, int32_t type);
    // A connection the sub-graph builder makes, which counts as no topology change.
    static bool ConnectInternal(Playable* source, Playable* destination, int32_t sourcePort, int32_t destinationPort);
    static void SetAssetReference(AnimationPlayable& playable, const Object* asset);

protected:
    // What the bindings were made from, and are freed through.
    RuntimeBaseAllocator& BindingAllocator() const { return *m_BindingAllocator; }

    tessik::memory::HeapAllocator m_Allocator{kMemAnimation};
    RuntimeBaseAllocator* m_BindingAllocator = &m_Allocator;
    bool m_TopologyChanged = false;
    bool m_PoseCapturePending = false;
    bool m_BindingsDirty = false;
    bool m_SubtreeBindingsDirty = false;
    bool m_Bound = false;
    AnimationPlayableKind m_Kind = AnimationPlayableKind::kOther;
    AssetReference m_AssetReference;
    int32_t m_AnimatedPropertiesClip = 0;
    mutable uint32_t m_RingCheckedVersion = UINT32_MAX;
    mutable bool m_LeadsIntoRing = false;

private:
    // The walk of GetResolvedInput from a port whose playable is not of the animation type.
    static AnimationPlayable* ResolvePassingThrough(const Playable& playable, const PlayableInputPort& first);
    // Walks the inputs for a ring and caches the answer for the graph's current connections.
    bool CheckForRing() const;
};

inline bool IsAnimationPlayable(const Playable& playable) { return playable.outputType == kOutputAnimation; }

// `playable` as an animation-module playable; null for any other playable or null.
inline AnimationPlayable* AsAnimationPlayable(Playable* playable)
{
    return playable != nullptr && playable->HasFlag(kPlayableAnimationClass) ? static_cast<AnimationPlayable*>(playable) : nullptr;
}

// `playable` as the leaf class T (one with a kind of its own); null for any other.
template <class T>
T* AnimationPlayableAs(Playable* playable)
{
    static_assert(std::is_final_v<T>, "a kind names one class");
    AnimationPlayable* animation = AsAnimationPlayable(playable);
    return animation != nullptr && animation->GetKind() == T::kKind ? static_cast<T*>(animation) : nullptr;
}

// A new animation playable of class T in `graph`, constructed with `outputType`.
template <class T>
T* CreateAnimationPlayable(PlayableGraph& graph, int32_t outputType = kOutputAnimation, const PlayableDescriptor* userData = nullptr)
{
    void* storage = PlayableGraph::AllocatePlayableStorage(graph, sizeof(T), userData);
    T* playable = new (storage) T(outputType);
    PlayableGraph::AddPlayable(graph, playable, userData);
    return playable;
}
