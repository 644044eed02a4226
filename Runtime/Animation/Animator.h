#pragma once
// The component that animates a game object's hierarchy: it plays its controller through a
// private playable graph, binds the avatar and the animated values to its transforms and
// components, culls itself against its renderers and is updated in batches with the others.
#include <cstdint>
#include "Runtime/Animation/Director/AnimationPlayable.h"
#include "Runtime/Animation/Director/AnimationPlayableOutput.h"
#include "Runtime/Animation/Director/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Evaluation/AvatarConstant.h"
#include "Runtime/Animation/AnimatorHandles.h"
#include "Runtime/Animation/AvatarPlayback.h"
#include "Runtime/Animation/UserList.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Director/Core/HPlayable.h"
#include "Runtime/Jobs/JobTypes.h"

class RuntimeAnimatorController;
struct AnimationSetBindings;
struct AnimatorBindingConstant;
struct AvatarTransformBindings;
struct AvatarHumanOutput;
class Transform;

enum AnimatorCullingMode : int32_t
{
    kCullAlwaysAnimate = 0,
    kCullUpdateTransforms = 1, // animate while invisible, without the pose pass
    kCullCompletely = 2,
};

enum AnimatorActivity : uint32_t
{
    kAnimatorApplyingRootMotion = 2,
    kAnimatorDispatchingIK = 4,
    kAnimatorDispatchingEvents = 8,
    kAnimatorWritingBack = 16,
    kAnimatorGlobalRebind = 64,
};

struct AnimatorBoundOutput
{
    HPlayableOutput output;
    HPlayable source;
    int32_t sourcePort = 0;
};

// The output's source playable; null while its inputs lead into a ring, which nothing binds
// or evaluates.
AnimationPlayable* BoundSourceOf(const AnimatorBoundOutput& bound);

// What the root-motion pass leaves for the built-in move and scripts.
struct AnimatorRootMotion
{
    float4 deltaPosition;
    float4 deltaRotation = kQuatIdentity;
    float4 velocity;
    float4 angularVelocity;
    float4 bodyPosition;
    float4 bodyRotation = kQuatIdentity;
    float4 pivotPosition;
};

class Animator : public Behaviour, public IAnimationOutputTarget
{
    VX_DECLARE_OBJECT(Animator, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    Animator(MemLabelId label, CreationMode mode);
    ~Animator() override;

    static void InitializeClass();
    static void CleanupClass();

    void CleanupBeforeDestroy() override;
    void InitAfterLoad(int32_t mode) override;
    void ResetToDefaults() override;
    void Deactivate(DeactivateMode mode) override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // IAnimationOutputTarget
    Object* GetTargetObject() override { return this; }
    void AddBoundOutput(AnimationPlayableOutput& output) override;
    void RemoveBoundOutput(AnimationPlayableOutput& output) override;
    void OnOutputTopologyChanged(AnimationPlayableOutput& output) override;
    int32_t GetUpdateMode() const override { return m_UpdateMode; }
    Animator* AsAnimator() override { return this; }

    void BuildBindings();
    void ClearBindings();
    void CollectControllerPlayables();
    void ApplyUpdateModeToGraph();
    void SetVisible(bool visible);
    void RedoRendererWatching();
    Transform& GetAvatarRoot();
    // The game object's transform, remembered while no component list changes and nothing is freed.
    Transform& GetOwnTransform();
    bool HasAnimatorMoveReceiver() const;
    // The controller playable's behaviour list while it runs; null otherwise.
    const dynamic_array<int32_t>* GetBehaviourData() const;

    // Script-facing operations.
    static int32_t StringToHash(const char* name);
    int32_t SetTrigger(int32_t id);
    int32_t ResetTrigger(int32_t id);
    int32_t GetLayerCount() const;
    bool IsInTransition(int32_t layer) const;
    bool GetAnimatorStateInfo(int32_t layer, int32_t which, AnimatorStateInfo& info) const;
    int32_t GetAnimatorClipInfoCount(int32_t layer, bool current) const;
    void FillAnimatorClipInfo(int32_t layer, bool current, dynamic_array<AnimatorClipInfo>& infos) const;
    bool HasRootMotion() const;
    RuntimeAnimatorController* GetRuntimeAnimatorController() const;
    bool HasBoundPlayables() const { return !m_BoundOutputs.empty(); }

    void SetRuntimeAnimatorController(RuntimeAnimatorController* controller);
    void SetCullingMode(int32_t mode);
    int32_t GetCullingMode() const { return m_CullingMode; }
    void SetUpdateMode(int32_t mode)
    {
        LeaveFlatPath();
        m_UpdateMode = mode;
    }
    bool GetApplyRootMotion() const { return m_ApplyRootMotion; }
    void SetApplyRootMotion(bool on)
    {
        LeaveFlatPath();
        m_ApplyRootMotion = on;
    }
    bool GetKeepStateOnDisable() const { return m_KeepAnimatorControllerStateOnDisable; }
    // Takes effect at the next disable; turned off, nothing is kept.
    void SetKeepStateOnDisable(bool on);
    bool GetHasTransformHierarchy() const { return m_HasTransformHierarchy; }
    // Rebinds: without a hierarchy the bones live only in the evaluated pose.
    void SetHasTransformHierarchy(bool value);
    bool GetAllowConstantClipSamplingOptimization() const { return m_AllowConstantClipSamplingOptimization; }
    bool GetLinearVelocityBlending() const { return m_LinearVelocityBlending; }
    void SetFireEvents(bool on) { m_FireEvents = on; }
    // The systems told of its transform writes beside the usual ones: physics, when it animates physics.
    uint64_t ExtraChangeInterest() const;

    bool IsBound() const { return m_Bound; }
    bool IsVisible() const { return m_Visible; }
    uint32_t GetActivity() const { return m_Activity; }
    AnimatorControllerPlayable* GetControllerPlayable() const { return m_ControllerPlayable; }
    const dynamic_array<AnimatorControllerPlayable*>& GetControllerPlayables() const { return m_ControllerPlayables; }
    const dynamic_array<AnimatorBoundOutput>& GetBoundOutputs() const { return m_BoundOutputs; }
    const dynamic_array<int32_t>& GetWatchedRenderers() const { return m_Renderers; }
    HPlayableGraph GetGraphHandle() const { return m_Graph; }
    HPlayableOutput GetOutputHandle() const { return m_Output; }
    const AnimationPlayableEvaluationConstant& GetEvaluationConstant() const { return m_EvaluationConstant; }
    const AnimatorBindingConstant* GetBindingConstant() const { return m_BindingConstant; }
    const AvatarTransformBindings* GetAvatarBindings() const { return m_AvatarBindings; }
    const AvatarConstant* GetAvatarConstant() const { return m_AvatarConstant; }
    AvatarMemory* GetAvatarMemory() const { return m_AvatarMemory; }
    AvatarInput* GetAvatarInput() const { return m_AvatarInput; }
    AvatarWorkspace* GetAvatarWorkspace() const { return m_AvatarWorkspace; }
    AnimationNodeOutput* GetAvatarOutput() const { return m_AvatarOutput; }
    // The humanoid steps' output; null unless the bound avatar is human.
    AvatarHumanOutput* GetAvatarHumanOutput() const { return m_AvatarHumanOutput; }
    // The avatar asset ("m_Avatar"); rebinds.
    void SetAvatar(PPtr<Object> avatar);
    Object* GetAvatar() const { return m_Avatar; }
    const AnimatorRootMotion& GetRootMotion() const { return m_RootMotion; }
    JobFence& GetJobFence() { return m_Fence; }
    bool HasAnimationEvents() const { return m_HasAnimationEvents && m_FireEvents; }
    // Whether any clip the animator plays has events, fired or not.
    bool ClipsHaveEvents() const { return m_HasAnimationEvents; }
    bool HasStateMachineBehaviours() const { return m_HasStateMachineBehaviours; }
    int32_t GetMaxLayerCount() const { return m_MaxLayerCount; }
    float GetSpeed() const { return m_Speed; }

    // Parts of the update (AnimatorUpdate.cpp) and passes (AnimatorEvaluation.cpp).
    void EvaluateRootMotionPass(TransformHierarchy* hierarchy, int32_t index);
    // Whether the root-motion pass would leave nothing but cleared motion, so its walk can be left out.
    bool RootMotionPassGivesOnlyClearedMotion() const;
    void EvaluateAnimationPass(TransformHierarchy* hierarchy, int32_t index);
    // The humanoid steps after the animation pass: retargeting once, then the IK passes, each
    // solved and written into the avatar skeleton pose when the workspace has IK pending.
    bool IsHumanEvaluated() const;
    void EvaluateHumanPose();
    void ApplyIK();
    // The largest layer count of the controllers, or the avatar's IK flag without layers.
    int32_t GetIKPassCount() const;
    bool WantsIKPass(int32_t layer) const;
    // "OnAnimatorIK" and the states' IK messages of one layer.
    void DispatchIK(int32_t layer);
    void RestoreDefaultValues();
    void SetActivity(uint32_t flag, bool on) { m_Activity = on ? (m_Activity | flag) : (m_Activity & ~flag); }
    // Whether any behaviour ran.
    bool SendStateMachineMessages(uint32_t mask, int32_t layer);
    void ApplyBuiltinRootMotion();
    void RebindPlayables();

    // Message handlers.
    void OnControllerModified();
    void OnOverrideClipModified();
    void OnMotionModified(const EngineMessage& message);
    void OnMotionEventsChanged(Object* clip);
    void OnAvatarModified();

    int32_t m_CullingMode = kCullAlwaysAnimate;
    int32_t m_UpdateMode = kAnimatorUpdateNormal;

    // The recorder's frames; recording stays off in this engine, so it stays empty.
    AvatarPlayback& GetRecorder() { return m_Recorder; }
    // Transforms and properties that code outside the controller reads and writes each frame.
    AnimatorHandles& GetHandles() { return m_Handles; }

    // The flat path (AnimatorFlatPath.cpp): an animator that only flips held values of one clip
    // leaves its graph to step the state and has its values written from a flat record.
    bool IsOnFlatPath() const { return m_FlatSlot >= 0; }
    // Back to the general path, at the state the graph holds; it stays there until it is bound again.
    void LeaveFlatPath() const;
    // While bound, whether the update should try it on the flat path.
    bool WantsFlatPath() const { return m_FlatCheck; }
    void SetFlatPathChecked() { m_FlatCheck = false; }
    void SetFlatRecord(int32_t group, int32_t slot) const { m_FlatGroup = group, m_FlatSlot = slot; }
    int32_t GetFlatGroup() const { return m_FlatGroup; }
    int32_t GetFlatSlot() const { return m_FlatSlot; }

private:
    friend struct AnimatorTestAccess;
    void BindAvatar();
    void ReleaseAvatarBindings();
    void CreateGraph();
    void DestroyGraph();
    void CreateControllerPlayable();
    void DestroyControllerPlayable();
    void BuildControllerBindings();
    void ReleaseControllerBindings();
    // The output, the evaluation input and the bound playables' records, in `allocator`; with
    // `capture`, each output's source captures its pose once bound, as a binding's last step.
    void MakeEvaluationRecords(RuntimeBaseAllocator& allocator, bool capture);
    void LayOutEvaluationBlock();
    void ReleaseEvaluationBlock();
    void Unbind();
    void SetBound(bool bound);
    void RefreshEvaluationConstant();
    void ApplyCullingToPlayables();
    void StopWatchingRenderers();
    void RecomputeVisibility();
    void ReleaseSavedControllerValues();
    void SaveControllerValues();
    void CollectAnimatedMaterialRenderers();
    static void OnRendererEvent(void* userData, Object* sender, int32_t code);

    PPtr<Object> m_Avatar;
    PPtr<RuntimeAnimatorController> m_Controller;
    bool m_ApplyRootMotion = false;
    bool m_LinearVelocityBlending = false;
    bool m_HasTransformHierarchy = true;
    bool m_AllowConstantClipSamplingOptimization = true;
    bool m_KeepAnimatorControllerStateOnDisable = false;

    AnimationPlayableEvaluationConstant m_EvaluationConstant;
    dynamic_array<AnimatorBoundOutput> m_BoundOutputs{kMemDynamicArray};
    bool m_Bound = false;
    bool m_Visible = false;
    uint32_t m_Activity = 0;
    ValueArray* m_SavedControllerValues = nullptr;
    // What the passes read and write each frame, in one allocation sized when the playables are
    // bound and freed whole when they are unbound: the output, the evaluation input, and the
    // bindings of the playables bound through it, whose handles follow them in the block.
    tessik::memory::ChainedAllocator m_EvaluationBlock{kMemAnimation, 16};
    HPlayable* m_BlockPlayables = nullptr;
    uint32_t m_BlockPlayableCount = 0;

    AvatarConstant* m_AvatarConstant = nullptr;
    bool m_AvatarConstantGenerated = false;
    AvatarInput* m_AvatarInput = nullptr;
    AnimationNodeOutput* m_AvatarOutput = nullptr;
    AvatarHumanOutput* m_AvatarHumanOutput = nullptr;
    AvatarMemory* m_AvatarMemory = nullptr;
    AvatarWorkspace* m_AvatarWorkspace = nullptr;
    AvatarTransformBindings* m_AvatarBindings = nullptr;
    bool m_AvatarInitialized = false;
    // The generated constant, the memory, input, workspace and human output, in one allocation
    // from the avatar's binding to its release; the transform bindings, which watch the
    // transforms they find, come from the heap.
    tessik::memory::ChainedAllocator m_AvatarBlock{kMemAnimation, 16};
    tessik::memory::HeapAllocator m_AvatarAllocator{kMemAnimation};

    AnimatorBindingConstant* m_BindingConstant = nullptr;
    AnimationSetBindings* m_OwnSetBindings = nullptr; // null when the controller's own are used
    const AnimationSetBindings* m_SetBindings = nullptr;
    tessik::memory::HeapAllocator m_BindingAllocator{kMemAnimation};

    JobFence m_Fence;
    AnimatorRootMotion m_RootMotion;
    float m_Speed = 1.0f;
    bool m_FireEvents = true;
    bool m_HasAnimationEvents = false;
    bool m_HasStateMachineBehaviours = false;

    dynamic_array<AnimatorControllerPlayable*> m_ControllerPlayables{kMemAnimation};
    int32_t m_MaxLayerCount = 0;
    dynamic_array<int32_t> m_Renderers{kMemDynamicArray};
    dynamic_array<int32_t> m_AnimatedMaterialRenderers{kMemDynamicArray};

    UserList m_AvatarUsers;
    UserList m_ClipUsers;
    UserList m_ControllerUsers;
    UserList m_Dependents;
    dynamic_array<AnimationClip*> m_Clips{kMemAnimation};
    AvatarPlayback m_Recorder{kMemAnimation};
    AnimatorHandles m_Handles;

    AnimatorControllerPlayable* m_ControllerPlayable = nullptr;
    int32_t m_BindingGeneration = 1;
    HPlayableGraph m_Graph{nullptr, 0};
    HPlayableOutput m_Output{nullptr, 0};
    int32_t m_AvatarRootID = 0;
    // Pointers remembered at a component-list epoch (null: not yet looked up).
    Transform* m_OwnTransform = nullptr;
    uint32_t m_OwnTransformEpoch = 0;
    Transform* m_AvatarRoot = nullptr;
    uint32_t m_AvatarRootEpoch = 0;
    AnimationPlayableEvaluationInput m_EvaluationInput;
    bool m_EvaluationInputMade = false;
    // Never reset, so that no clip's sample from before a rebind matches a later pass.
    uint32_t m_RootMotionPassCount = 0;
    // The root pass left the output's motion and mask to be cleared by the values pass.
    bool m_OutputClearPending = false;
    bool m_FlatCheck = false;
    // Bindings built so far; the load finds whether being added to the manager built them.
    uint32_t m_BindingBuilds = 0;
    // The animator's record in the flat path's table; a record stands for work the general
    // path would do, so queries may drop it.
    mutable int32_t m_FlatGroup = -1;
    mutable int32_t m_FlatSlot = -1;
};

// Rebuilds every animator's bindings, marked as the global rebind while it runs.
void RebindAllAnimators();

// On by default; off, every animator takes the general path (tests and benchmarks compare both).
void SetAnimatorFlatPathEnabled(bool on);
bool AnimatorFlatPathEnabled();
// How many animators the flat path holds.
size_t AnimatorsOnFlatPath();
// The batched update of all animators whose outputs registered a stage (AnimatorUpdate.cpp).
void AnimatorUpdate(PlayableOutput* const* outputs, size_t count, bool prepare, bool evaluate, bool force);
// Moves whenever an animation output's target or source or an animator's own controller
// playable changes, or an animator goes: the update's lists of animators per output list stand
// only while it and the playables' topology stay.
uint64_t AnimatorOutputsEpoch();
// Moves whenever an animator is bound, unbound or tried, or turns visible or invisible: with the
// outputs', the topology's, the activity's and the flat path's epochs, what the update's
// stages find in the animators of a list stands while it stays.
uint64_t AnimatorRecordsEpoch();
// How many evaluate stages took the prepare stage's records (tests and benchmarks).
uint64_t AnimatorRecordsReused();
// How many times the update has walked an output list for its animators (tests and benchmarks).
uint64_t AnimatorCandidateCollections();
// The minimum records per job of a parallel loop over `count` records.
int32_t AnimatorJobMinimum(size_t count);
// The world transform of a hierarchy slot: position, rotation and lossy scale.
xform WorldTransformOf(const TransformHierarchy& hierarchy, int32_t index);

// Behaviour messages (AnimatorBehaviourMessages.cpp).
bool SendStateMessage(StateMachineBehaviourContext& context, const AnimatorStateInfo& info, int32_t layer, int32_t message);
bool SendStateMachineMessage(StateMachineBehaviourContext& context, int32_t pathHash, int32_t layer, int32_t message);
bool IsSenderValid(const StateMachineBehaviourContext& context);
void RegisterStateMachineBehaviourMethods();
