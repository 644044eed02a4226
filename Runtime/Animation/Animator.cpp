#include "Runtime/Animation/Animator.h"
#include "Runtime/BaseClasses/ComponentListEpoch.h"
#include <algorithm>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/AnimatorBindingConstant.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/AvatarBindings.h"
#include "Runtime/Animation/Director/AnimatorControllerPlayable.h"
#include "Runtime/Animation/Evaluation/StateMachineEvaluation.h"
#include "Runtime/Animation/Human/HumanEvaluation.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"
#include "Runtime/BaseClasses/ClassNamedPPtr.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/Director/Core/PlayableManager.h"
#include "Runtime/Graphics/Renderer/Renderer.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformChangeDispatch.h"
#include "Runtime/Utilities/Crc32.h"
#include "Runtime/Utilities/Word.h"

namespace
{
struct AvatarClassName
{
    static const char* Get() { return "Avatar"; }
    static const RuntimeTypeInfo* Record() { return &TypeRecords::Avatar; }
};
typedef ClassNamedPPtr<AvatarClassName> AvatarPPtr;

// Fields the animation system itself never animates.
constexpr TransferMetaFlags kNotAnimatable = TransferMetaFlags(0x800000);

Animator& Receiver(void* receiver) { return *static_cast<Animator*>(receiver); }

void HandleControllerModified(void* receiver, int32_t, MessageData&) { Receiver(receiver).OnControllerModified(); }
void HandleOverrideClip(void* receiver, int32_t, MessageData&) { Receiver(receiver).OnOverrideClipModified(); }
void HandleMotionModified(void* receiver, int32_t, MessageData&) { Receiver(receiver).OnMotionModified(kDidModifyMotion); }
void HandleMotionDeleted(void* receiver, int32_t, MessageData&) { Receiver(receiver).OnMotionModified(kDidDeleteMotion); }
void HandleMotionEvents(void* receiver, int32_t, MessageData& data) { Receiver(receiver).OnMotionEventsChanged(data.objectValue); }
void HandleAvatarModified(void* receiver, int32_t, MessageData&) { Receiver(receiver).OnAvatarModified(); }
void HandleAddComponent(void* receiver, int32_t, MessageData& data)
{
    // A new component may receive the animator's messages ("OnAnimatorMove").
    Receiver(receiver).LeaveFlatPath();
    if (data.objectValue != nullptr && data.objectValue->Is<Renderer>())
        Receiver(receiver).RedoRendererWatching();
}

bool WorldPlaying() { return IsWorldPlaying(); }

PlayableGraph* GraphOf(const HPlayableGraph& handle) { return HandleTarget<PlayableGraph>(handle); }
AnimationPlayableOutput* OutputOf(const HPlayableOutput& handle) { return HandleTarget<AnimationPlayableOutput>(handle); }
} // namespace

VX_IMPLEMENT_OBJECT(Animator, Animator, kTypeFlagsNone, info.initCallback = &Animator::InitializeClass; info.cleanupCallback = &Animator::CleanupClass);

void Animator::InitializeClass()
{
    MessageHandlerTable& table = GetMessageHandlerTable();
    const RuntimeTypeInfo* type = Animator::GetTypeStatic();
    table.RegisterHandler(type, kDidModifyAnimatorController, &HandleControllerModified, nullptr);
    table.RegisterHandler(type, kDidModifyOverrideClip, &HandleOverrideClip, nullptr);
    table.RegisterHandler(type, kDidModifyMotion, &HandleMotionModified, nullptr);
    table.RegisterHandler(type, kDidDeleteMotion, &HandleMotionDeleted, nullptr);
    table.RegisterHandler(type, kDidChangeMotionEvents, &HandleMotionEvents, nullptr);
    table.RegisterHandler(type, kDidModifyAvatar, &HandleAvatarModified, nullptr);
    table.RegisterHandler(type, kDidAddComponent, &HandleAddComponent, nullptr);
    RegisterStateMachineBehaviourMethods();
    // Reloaded script classes change what state-machine behaviours and script fields bind to.
    GetDidLoadScriptingClassesCallbacks().Register(&RebindAllAnimators);
}

void Animator::CleanupClass() { GetDidLoadScriptingClassesCallbacks().Unregister(&RebindAllAnimators); }

// ---- Stored form ----

template <class TransferFunction>
void Animator::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(3);
    AvatarPPtr avatar{m_Avatar.GetInstanceID()};
    transfer.Transfer(avatar, "m_Avatar");
    m_Avatar = PPtr<Object>(avatar.instanceID);
    TRANSFER(m_Controller);
    // The remap back end visits the two references only.
    if constexpr (!TransferFunction::IsRemapPPtrTransfer())
    {
        TRANSFER(m_CullingMode);
        TRANSFER(m_UpdateMode);
        TRANSFER_WITH_FLAGS(m_ApplyRootMotion, kNotAnimatable);
        TRANSFER_WITH_FLAGS(m_LinearVelocityBlending, kNotAnimatable);
        if (transfer.IsVersionSmallerOrEqual(2))
        {
            bool animatePhysics = false;
            transfer.Transfer(animatePhysics, "m_AnimatePhysics", kNotAnimatable);
            m_UpdateMode = animatePhysics ? kAnimatorUpdateAnimatePhysics : kAnimatorUpdateNormal;
        }
        transfer.Align();
        TRANSFER_WITH_FLAGS(m_HasTransformHierarchy, kNotAnimatable);
        TRANSFER_WITH_FLAGS(m_AllowConstantClipSamplingOptimization, kNotAnimatable);
        TRANSFER_WITH_FLAGS(m_KeepAnimatorControllerStateOnDisable, kNotAnimatable);
        transfer.Align();
    }
}
IMPLEMENT_OBJECT_SERIALIZE(Animator)

// ---- Life ----

namespace
{
// Main thread only, as every change that moves it.
uint64_t s_OutputsEpoch = 0;
void MoveOutputsEpoch() { ++s_OutputsEpoch; }
uint64_t s_RecordsEpoch = 0;
} // namespace

uint64_t AnimatorOutputsEpoch() { return s_OutputsEpoch; }
uint64_t AnimatorRecordsEpoch() { return s_RecordsEpoch; }

void Animator::SetBound(bool bound)
{
    if (bound != m_Bound)
        ++s_RecordsEpoch;
    m_Bound = bound;
}

Animator::Animator(MemLabelId label, CreationMode mode) : Behaviour(label, mode), m_AvatarUsers(this), m_ClipUsers(this), m_ControllerUsers(this), m_Dependents(this)
{
    m_EvaluationConstant.bindingVersion = 1;
}

Animator::~Animator() { MoveOutputsEpoch(); }

void Animator::CleanupBeforeDestroy()
{
    MoveOutputsEpoch();
    m_Handles.ReleaseHandles();
    ClearBindings();
    ReleaseSavedControllerValues();
    DestroyControllerPlayable();
    DestroyGraph();
    m_Dependents.Clear();
    StopWatchingRenderers();
    // Outputs of other graphs lose their target.
    dynamic_array<AnimatorBoundOutput> outputs(m_BoundOutputs);
    for (const AnimatorBoundOutput& bound : outputs)
        if (AnimationPlayableOutput* output = OutputOf(bound.output))
            output->SetAnimationTarget(nullptr);
    m_BoundOutputs.clear();
    Super::CleanupBeforeDestroy();
}

void Animator::InitAfterLoad(int32_t mode)
{
    const uint32_t builds = m_BindingBuilds;
    Super::InitAfterLoad(mode);
    // An enabled animator was bound as it joined the manager, from the same loaded state:
    // binding again would lay every record out a second time.
    if (m_BindingBuilds == builds)
        BuildBindings();
}

void Animator::ResetToDefaults()
{
    m_CullingMode = kCullAlwaysAnimate;
    m_UpdateMode = kAnimatorUpdateNormal;
    m_ApplyRootMotion = false;
    m_HasTransformHierarchy = true;
    m_KeepAnimatorControllerStateOnDisable = false;
}

void Animator::Deactivate(DeactivateMode mode)
{
    Super::Deactivate(mode);
    for (int32_t id : m_AnimatedMaterialRenderers)
        if (Renderer* renderer = dynamic_cast<Renderer*>(Object::IDToPointer(id)))
            renderer->ClearCustomProperties();
    m_AnimatedMaterialRenderers.clear();
    // A keep-state flag set after the binding saves here, before the binding goes.
    SaveControllerValues();
    ClearBindings();
    StopWatchingRenderers();
}

void Animator::AddToManager()
{
    LeaveFlatPath();
    if (GetRuntimeAnimatorController() == nullptr)
        return;
    if (GraphOf(m_Graph) == nullptr)
        BuildBindings();
    if (m_ControllerPlayable == nullptr)
        BuildBindings();
    if (m_AvatarMemory != nullptr)
        m_AvatarMemory->m_FirstEvaluation = true;
    if (PlayableGraph* graph = GraphOf(m_Graph); graph && WorldPlaying())
        PlayableGraph::Play(*graph);
}

void Animator::RemoveFromManager()
{
    LeaveFlatPath();
    if (PlayableGraph* graph = GraphOf(m_Graph))
        PlayableGraph::Stop(*graph);
}

void Animator::ApplyUpdateModeToGraph()
{
    if (PlayableGraph* graph = GraphOf(m_Graph))
        PlayableGraph::SetUpdatePhase(*graph, m_UpdateMode == kAnimatorUpdateAnimatePhysics ? kDirectorFixedUpdate : kDirectorUpdateAnimationBegin);
}

const dynamic_array<int32_t>* Animator::GetBehaviourData() const
{
    if (IsActive() && GetRuntimeAnimatorController() != nullptr && m_ControllerPlayable != nullptr)
        return &m_ControllerPlayable->GetBehaviours();
    return nullptr;
}

RuntimeAnimatorController* Animator::GetRuntimeAnimatorController() const { return m_Controller; }

void Animator::SetRuntimeAnimatorController(RuntimeAnimatorController* controller)
{
    if (controller == GetRuntimeAnimatorController())
        return;
    ReleaseSavedControllerValues();
    ClearBindings();
    DestroyControllerPlayable();
    m_Controller = controller;
    BuildBindings();
}

void Animator::SetAvatar(PPtr<Object> avatar)
{
    if (avatar == m_Avatar)
        return;
    ClearBindings();
    m_Avatar = avatar;
    BuildBindings();
}

void Animator::SetHasTransformHierarchy(bool value)
{
    if (value == m_HasTransformHierarchy)
        return;
    ClearBindings();
    m_HasTransformHierarchy = value;
    BuildBindings();
}

void Animator::SetCullingMode(int32_t mode)
{
    LeaveFlatPath();
    m_CullingMode = mode;
    RedoRendererWatching();
}

// ---- Binding ----

void Animator::BuildBindings()
{
    // Tried again after a change, a binding may take where the last walk's did not.
    ++s_RecordsEpoch;
    if ((m_Activity & kAnimatorWritingBack) != 0 || !IsActive())
        return;
    ++m_BindingBuilds;
    ClearBindings();
    BindAvatar();
    if (m_AvatarConstant != nullptr)
    {
        RuntimeAnimatorController* controller = GetRuntimeAnimatorController();
        // Graphs live in the playable manager; a tool that only loads data has none.
        if (GraphOf(m_Graph) == nullptr && controller != nullptr && GetPlayableManagerPtr() != nullptr)
            CreateGraph();
        for (AnimatorControllerPlayable* playable : m_ControllerPlayables)
            if (playable != m_ControllerPlayable && playable->GetController() != controller && playable->GetControllerMemory() == nullptr)
                playable->Rebuild();
        if (m_ControllerPlayable == nullptr && controller != nullptr && GraphOf(m_Graph) != nullptr)
            CreateControllerPlayable();
        BuildControllerBindings();
        RebindPlayables();
        CollectAnimatedMaterialRenderers();
    }
    RedoRendererWatching();
    m_FlatCheck = m_Bound;
}

void Animator::CreateGraph()
{
    PlayableGraph* graph = PlayableGraph::Create(Format("%s.Animator", GetGameObject().GetName()).c_str());
    m_Graph = graph->GetHandle();
    AnimationPlayableOutput* output = AnimationPlayableOutput::Create(*graph, "AnimatorOuput");
    m_Output = output->GetHandle();
    output->SetAnimationTarget(this);
    if (m_ControllerPlayable != nullptr)
        output->SetSourcePlayable(m_ControllerPlayable);
    PlayableGraph::SetTimeUpdateMode(*graph, m_UpdateMode == kAnimatorUpdateUnscaledTime ? kDirectorUpdateUnscaledGameTime : kDirectorUpdateGameTime);
    ApplyUpdateModeToGraph();
}

void Animator::DestroyGraph()
{
    if (PlayableGraph* graph = GraphOf(m_Graph))
    {
        if (AnimationPlayableOutput* output = OutputOf(m_Output))
            output->SetAnimationTarget(nullptr);
        (void)graph;
        GetPlayableManager().DestroyGraph(m_Graph);
    }
    m_Graph = HPlayableGraph{nullptr, 0};
    m_Output = HPlayableOutput{nullptr, 0};
    m_ControllerPlayable = nullptr;
}

void Animator::CreateControllerPlayable()
{
    PlayableGraph* graph = GraphOf(m_Graph);
    RuntimeAnimatorController* controller = GetRuntimeAnimatorController();
    if (graph == nullptr || controller == nullptr)
        return;
    AnimatorControllerPlayable* playable = CreateAnimationPlayable<AnimatorControllerPlayable>(*graph);
    playable->SetController(controller);
    playable->GetBehaviourContext().animator = this;
    m_ControllerPlayable = playable;
    MoveOutputsEpoch();
    controller->GetUsers().AddUser(m_ControllerUsers);
    if (AnimationPlayableOutput* output = OutputOf(m_Output))
        output->SetSourcePlayable(playable);
    if (IsAddedToManager() && WorldPlaying())
        PlayableGraph::Play(*graph);
}

void Animator::DestroyControllerPlayable()
{
    AnimatorControllerPlayable* playable = m_ControllerPlayable;
    if (playable == nullptr)
        return;
    m_ControllerUsers.Clear();
    if (AnimationPlayableOutput* output = OutputOf(m_Output))
        output->SetSourcePlayable(nullptr);
    m_ControllerPlayable = nullptr;
    MoveOutputsEpoch();
    if (PlayableGraph* graph = GraphOf(m_Graph))
        PlayableGraph::DestroySubgraphDeferred(*graph, playable->GetHandle());
    CollectControllerPlayables();
}

void Animator::BindAvatar()
{
    // Without a usable avatar asset, an animator with a transform hierarchy binds a generated,
    // empty avatar; one without binds nothing.
    Avatar* avatar = dynamic_cast<Avatar*>(m_Avatar.Get());
    const AvatarConstant* stored = avatar ? avatar->GetAvatarConstant() : nullptr;
    if (stored == nullptr && !m_HasTransformHierarchy)
        return;
    // The constant lives in the avatar: its changes must reach the animator before it is read again.
    if (stored != nullptr)
        avatar->GetUsers().AddUser(m_AvatarUsers);
    m_AvatarConstantGenerated = stored == nullptr;
    // The records each frame reads, in one block: made through the sizer, which tallies them, and
    // then in the block that size reserves.
    auto make = [&](RuntimeBaseAllocator& allocator) {
        m_AvatarConstant = stored != nullptr ? const_cast<AvatarConstant*>(stored)
                                             : CreateAvatarConstant(nullptr, nullptr, nullptr, nullptr, nullptr, -1, XformIdentity(), allocator);
        m_AvatarHumanOutput = CreateAvatarHumanOutput(*m_AvatarConstant, allocator);
        m_AvatarMemory = CreateAvatarMemory(allocator);
        m_AvatarInput = CreateAvatarInput(allocator);
        m_AvatarWorkspace = CreateAvatarWorkspace(*m_AvatarConstant, allocator);
    };
    {
        tessik::memory::SizingAllocator sizer;
        make(sizer);
        m_AvatarBlock.Reserve(sizer.GetSize());
    }
    make(m_AvatarBlock);
    Transform& root = GetAvatarRoot();
    m_AvatarBindings = m_HasTransformHierarchy ? CreateAvatarTransformBindings(root, *m_AvatarConstant, m_AvatarAllocator)
                                               : CreateOptimizedAvatarTransformBindings(root, *m_AvatarConstant, m_AvatarAllocator);
    m_AvatarInitialized = true;
    const TransformAccess access = GetOwnTransform().GetTransformAccess();
    m_AvatarMemory->m_AvatarX = WorldTransformOf(*access.hierarchy, access.index);
}

void Animator::ReleaseAvatarBindings()
{
    DestroyAvatarTransformBindings(m_AvatarBindings, m_AvatarAllocator);
    m_AvatarBindings = nullptr;
    DestroyAvatarHumanOutput(m_AvatarHumanOutput, m_AvatarBlock);
    m_AvatarHumanOutput = nullptr;
    DestroyAvatarWorkspace(m_AvatarWorkspace, m_AvatarBlock);
    m_AvatarWorkspace = nullptr;
    DestroyAvatarInput(m_AvatarInput, m_AvatarBlock);
    m_AvatarInput = nullptr;
    DestroyAvatarMemory(m_AvatarMemory, m_AvatarBlock);
    m_AvatarMemory = nullptr;
    if (m_AvatarConstantGenerated)
        DestroyAvatarConstant(m_AvatarConstant, m_AvatarBlock);
    m_AvatarConstant = nullptr;
    m_AvatarBlock.Reset();
    m_AvatarConstantGenerated = false;
    m_AvatarInitialized = false;
}

Transform& Animator::GetOwnTransform()
{
    const uint32_t epoch = GetComponentListEpoch();
    if (m_OwnTransform == nullptr || m_OwnTransformEpoch != epoch)
    {
        m_OwnTransform = GetGameObject().QueryComponent<Transform>();
        m_OwnTransformEpoch = epoch;
    }
    return *m_OwnTransform;
}

Transform& Animator::GetAvatarRoot()
{
    const uint32_t epoch = GetComponentListEpoch();
    if (m_AvatarRoot != nullptr && m_AvatarRootEpoch == epoch && m_AvatarRootID != 0)
        return *m_AvatarRoot;
    Transform& own = GetOwnTransform();
    m_AvatarRootEpoch = epoch;
    // Most avatars are rooted at their own transform: no ID look-up for it.
    if (m_AvatarRootID == own.GetInstanceID())
        return *(m_AvatarRoot = &own);
    if (m_AvatarRootID != 0)
        if (Transform* cached = dynamic_cast<Transform*>(Object::IDToPointer(m_AvatarRootID)))
            return *(m_AvatarRoot = cached);
    Transform* root = &own;
    const Skeleton* skeleton = m_AvatarConstant ? m_AvatarConstant->m_AvatarSkeleton.Get() : nullptr;
    if (skeleton != nullptr && skeleton->m_Count > 0)
        if (Transform* found = FindAvatarRoot(*skeleton, m_AvatarConstant->m_SkeletonNameIDArray.Get(), m_AvatarConstant->m_SkeletonNameIDCount, own,
                                              m_HasTransformHierarchy))
            root = found;
    m_AvatarRootID = root->GetInstanceID();
    m_AvatarRoot = root;
    return *root;
}

void Animator::ClearBindings()
{
    if ((m_Activity & kAnimatorWritingBack) != 0)
        return;
    InvokeEvent(kAnimatorClearEvent);
    SyncJobFence(m_Fence);
    m_AvatarRootID = 0;
    ReleaseAvatarBindings();
    Unbind();
    m_EvaluationConstant = AnimationPlayableEvaluationConstant();
    m_EvaluationConstant.bindingVersion = 1;
    if (PlayableGraph* graph = GraphOf(m_Graph); graph && !IsAddedToManager())
    {
        PlayableGraph::Stop(*graph);
        if (!m_KeepAnimatorControllerStateOnDisable)
            DestroyControllerPlayable();
    }
    m_AvatarUsers.Clear();
    SetBound(false);
}

AnimationPlayable* BoundSourceOf(const AnimatorBoundOutput& bound)
{
    AnimationPlayable* source = HandleTarget<AnimationPlayable>(bound.source);
    return source != nullptr && !source->LeadsIntoRing() ? source : nullptr;
}

void Animator::Unbind()
{
    LeaveFlatPath();
    m_FlatCheck = false;
    SetBound(false);
    m_Clips.clear();
    ReleaseControllerBindings();
    for (const AnimatorBoundOutput& bound : m_BoundOutputs)
        if (AnimationPlayable* source = BoundSourceOf(bound))
        {
            struct Walk
            {
                static void Run(AnimationPlayable& p)
                {
                    p.ReleaseBindings();
                    for (int32_t i = 0; i < p.GetInputCount(); ++i)
                        if (AnimationPlayable* in = AnimationPlayable::GetResolvedInput(p, i))
                            Run(*in);
                }
            };
            Walk::Run(*source);
        }
    ReleaseEvaluationBlock();
    m_ClipUsers.Clear();
}

void Animator::BuildControllerBindings()
{
    m_Clips.clear();
    for (const AnimatorBoundOutput& bound : m_BoundOutputs)
        if (AnimationPlayable* source = BoundSourceOf(bound))
            source->CollectAnimationClips(m_Clips);
    m_HasAnimationEvents = false;
    for (AnimationClip* clip : m_Clips)
    {
        m_HasAnimationEvents |= !clip->GetEvents().empty();
        clip->AddUser(m_ClipUsers);
    }
    // The handles' clip keeps every handled value in the bindings, so they are the animator's own.
    AnimationClip* handlesClip = m_Handles.GetHandlesClip();
    if (handlesClip != nullptr)
        m_Clips.push_back(handlesClip);
    RuntimeAnimatorController* controller = GetRuntimeAnimatorController();
    if (m_BoundOutputs.size() == 1 && controller != nullptr && handlesClip == nullptr)
        m_SetBindings = controller->GetAnimationSetBindings();
    else
    {
        m_OwnSetBindings = CreateAnimationSetBindings(m_Clips.data(), m_Clips.size(), m_BindingAllocator);
        m_SetBindings = m_OwnSetBindings;
        for (const AnimatorBoundOutput& bound : m_BoundOutputs)
            if (AnimationPlayable* source = BoundSourceOf(bound))
                source->RegisterControllerUsers(m_ClipUsers);
    }
    if (m_SetBindings == nullptr || m_AvatarConstant == nullptr)
        return;
    Transform& root = GetAvatarRoot();
    m_BindingConstant = m_HasTransformHierarchy || m_AvatarBindings == nullptr
                            ? CreateAnimatorBindingConstant(*m_SetBindings, root, m_AvatarConstant, m_AllowConstantClipSamplingOptimization, m_BindingAllocator)
                            : CreateOptimizedAnimatorBindingConstant(*m_SetBindings, root, m_AvatarConstant, *m_AvatarBindings,
                                                                     m_AllowConstantClipSamplingOptimization, m_BindingAllocator);
    ValueArray* defaults = m_BindingConstant->values->defaultValues;
    if (m_KeepAnimatorControllerStateOnDisable && controller != nullptr && m_ControllerPlayable != nullptr && defaults != nullptr)
    {
        if (m_SavedControllerValues != nullptr)
            ValueArrayCopy(*m_SavedControllerValues, *defaults);
        else
            SaveControllerValues();
    }
    m_BindingGeneration = m_BindingGeneration == 0 || m_BindingGeneration == -1 ? 2 : m_BindingGeneration + 1;
    RefreshEvaluationConstant();
    m_Handles.ResolveHandles(AnimatorHandleConstant{m_AvatarConstant->m_AvatarSkeleton.Get(), m_BindingConstant->values, m_SetBindings});
    SetBound(m_AvatarInitialized && m_BindingConstant != nullptr);
}

void Animator::ReleaseControllerBindings()
{
    SyncJobFence(m_Fence);
    DestroyAnimatorBindingConstant(m_BindingConstant, m_BindingAllocator);
    m_BindingConstant = nullptr;
    DestroyAnimationSetBindings(m_OwnSetBindings, m_BindingAllocator);
    m_OwnSetBindings = nullptr;
    m_SetBindings = nullptr;
}

void Animator::RefreshEvaluationConstant()
{
    AnimationPlayableEvaluationConstant& c = m_EvaluationConstant;
    if (m_BindingConstant == nullptr || m_SetBindings == nullptr)
    {
        c = AnimationPlayableEvaluationConstant();
        c.bindingVersion = 1;
    }
    else if (c.bindingVersion != m_BindingGeneration)
    {
        const AnimatorBindingConstant& b = *m_BindingConstant;
        const AnimationSet* set = m_SetBindings->animationSet;
        c.bindingVersion = m_BindingGeneration;
        c.valuesConstant = b.values->valueConstant;
        c.defaultValues = b.values->defaultValues;
        c.animationSetBindings = m_SetBindings;
        c.avatar = m_AvatarConstant;
        c.floatBindingCount = uint32_t(m_SetBindings->floatBindingCount);
        c.floatBindings = m_SetBindings->floatBindings;
        c.intBindingCount = uint32_t(m_SetBindings->intBindingCount);
        c.intBindings = m_SetBindings->intBindings;
        c.objectBindingCount = uint32_t(m_SetBindings->objectBindingCount);
        c.objectBindings = m_SetBindings->objectBindings;
        c.clips = set ? set->m_ClipConstant : nullptr;
        c.clipCount = set ? int32_t(set->m_ClipCount) : 0;
        c.gravityWeightIndex = set ? set->m_GravityWeightIndex : -1;
        c.secondValueIndex = set ? set->m_IntegerRemapStride : -1;
        c.rootPositionIndex = b.rootPositionIndex;
        c.rootRotationIndex = b.rootRotationIndex;
        c.rootScaleIndex = b.rootScaleIndex;
        c.hasRootMotion = b.rootPositionIndex != -1 || b.rootRotationIndex != -1 || b.rootScaleIndex != -1;
        c.boundCurvesOnly = b.droppedConstants;
        c.isHuman = AvatarIsHuman(m_AvatarConstant);
        c.rootMotionBoneIndex = c.isHuman ? -1 : (m_AvatarConstant ? m_AvatarConstant->m_RootMotionBoneIndex : -1);
        c.nodeSlots = b.values->nodeSlots;
        c.onePose = m_AvatarInput != nullptr && m_AvatarInput->m_OnePose != 0;
        c.animator = this;
    }
    // Outputs come and go without a new binding generation.
    const ControllerConstant* controller = m_ControllerPlayable != nullptr ? m_ControllerPlayable->GetControllerConstant() : nullptr;
    c.loneInputs = controller != nullptr && !c.isHuman && m_BoundOutputs.size() == 1 && BoundSourceOf(m_BoundOutputs[0]) == m_ControllerPlayable &&
                   m_ControllerPlayable->IsValid() && PlaysOneClip(*controller);
}

void Animator::MakeEvaluationRecords(RuntimeBaseAllocator& allocator, bool capture)
{
    m_AvatarOutput = nullptr;
    m_EvaluationInput = AnimationPlayableEvaluationInput();
    m_EvaluationInputMade = false;
    m_BlockPlayables = nullptr;
    m_BlockPlayableCount = 0;
    if (m_BindingConstant == nullptr || m_AvatarConstant == nullptr)
        return;
    m_AvatarOutput = CreateAnimationNodeOutput(m_BindingConstant->values->valueConstant, AvatarIsHuman(m_AvatarConstant), false, allocator);
    if (const ValueArray* defaults = m_BindingConstant->values->defaultValues; defaults != nullptr && m_AvatarOutput->m_Values != nullptr)
        ValueArrayCopy(*defaults, *m_AvatarOutput->m_Values);
    const AnimationPlayableEvaluationConstant& c = m_EvaluationConstant;
    if (c.valuesConstant == nullptr)
        return;
    CreateEvaluationInput(m_EvaluationInput, c, allocator);
    m_EvaluationInputMade = true;
    struct Walk
    {
        static void Run(AnimationPlayable& p, const AnimationPlayableEvaluationConstant& c, RuntimeBaseAllocator& allocator, dynamic_array<HPlayable>& bound)
        {
            p.Rebind(c, allocator);
            bound.push_back(p.GetHandle());
            for (int32_t i = 0; i < p.GetInputCount(); ++i)
                if (AnimationPlayable* in = AnimationPlayable::GetResolvedInput(p, i))
                    Run(*in, c, allocator, bound);
        }
    };
    dynamic_array<HPlayable> bound(kMemTempAlloc);
    for (const AnimatorBoundOutput& output : m_BoundOutputs)
        if (AnimationPlayable* source = BoundSourceOf(output))
        {
            Walk::Run(*source, c, allocator, bound);
            if (capture)
                source->CapturePose(c, nullptr);
        }
    m_BlockPlayableCount = uint32_t(bound.size());
    m_BlockPlayables = static_cast<HPlayable*>(allocator.Allocate(sizeof(HPlayable) * (bound.empty() ? 1 : bound.size()), alignof(HPlayable)));
    std::copy(bound.begin(), bound.end(), m_BlockPlayables);
}

void Animator::LayOutEvaluationBlock()
{
    ReleaseEvaluationBlock();
    // The records are made twice: through the sizer, which tallies them, and then in the one
    // block that size reserves, in the same order.
    tessik::memory::SizingAllocator sizer;
    MakeEvaluationRecords(sizer, false);
    if (sizer.GetSize() == 0)
        return;
    m_EvaluationBlock.Reserve(sizer.GetSize());
    MakeEvaluationRecords(m_EvaluationBlock, true);
}

void Animator::ReleaseEvaluationBlock()
{
    // A playable rebound since, from its own heap or another animator's block, keeps its bindings.
    for (uint32_t i = 0; i < m_BlockPlayableCount; ++i)
        if (AnimationPlayable* p = AsAnimationPlayable(HandleTarget<Playable>(m_BlockPlayables[i])); p && p->BindsFrom(m_EvaluationBlock))
            p->ReleaseBindings();
    m_BlockPlayables = nullptr;
    m_BlockPlayableCount = 0;
    m_AvatarOutput = nullptr;
    m_EvaluationInput = AnimationPlayableEvaluationInput();
    m_EvaluationInputMade = false;
    m_EvaluationBlock.Reset();
}

void Animator::RebindPlayables()
{
    RefreshEvaluationConstant();
    LayOutEvaluationBlock();
    m_HasStateMachineBehaviours = false;
    for (AnimatorControllerPlayable* playable : m_ControllerPlayables)
        m_HasStateMachineBehaviours |= playable->HasBehaviours();
}

void Animator::CollectAnimatedMaterialRenderers()
{
    m_AnimatedMaterialRenderers.clear();
    if (m_BindingConstant == nullptr)
        return;
    Object* previous = nullptr;
    for (uint32_t i = 0; i < m_BindingConstant->floatBindingCount; ++i)
    {
        const BoundCurve& b = m_BindingConstant->floatBindings[i];
        if (b.bindType == 22 && b.targetObject != nullptr && b.targetObject != previous)
            m_AnimatedMaterialRenderers.push_back(b.targetObject->GetInstanceID());
        previous = b.bindType == 22 ? b.targetObject : nullptr;
    }
}

void Animator::SetKeepStateOnDisable(bool on)
{
    m_KeepAnimatorControllerStateOnDisable = on;
    if (!on)
        ReleaseSavedControllerValues();
}

// While the state is kept, the first binding's defaults are saved once and every later binding
// starts from them, not from what the scene holds by then.
void Animator::SaveControllerValues()
{
    if (!m_KeepAnimatorControllerStateOnDisable || m_SavedControllerValues != nullptr || GetRuntimeAnimatorController() == nullptr ||
        m_ControllerPlayable == nullptr || m_BindingConstant == nullptr || m_BindingConstant->values->defaultValues == nullptr)
        return;
    m_SavedControllerValues = CreateValueArray(m_BindingConstant->values->valueConstant, m_BindingAllocator);
    ValueArrayCopy(*m_BindingConstant->values->defaultValues, *m_SavedControllerValues);
}

void Animator::ReleaseSavedControllerValues()
{
    if (m_SavedControllerValues != nullptr)
        DestroyValueArray(m_SavedControllerValues, m_BindingAllocator);
    m_SavedControllerValues = nullptr;
}

// ---- Bound outputs ----

void Animator::AddBoundOutput(AnimationPlayableOutput& output)
{
    MoveOutputsEpoch();
    const HPlayableOutput handle = output.GetHandle();
    for (const AnimatorBoundOutput& bound : m_BoundOutputs)
        if (bound.output.m_Handle == handle.m_Handle && bound.output.m_Version == handle.m_Version)
            return;
    AnimatorBoundOutput record;
    record.output = handle;
    AnimationPlayable* source = output.GetResolvedSource();
    record.source = source ? source->GetHandle() : HPlayable{nullptr, 0};
    record.sourcePort = output.sourceOutputPort < 0 ? 0 : output.sourceOutputPort;
    if (source == nullptr)
    {
        m_BoundOutputs.push_back(record);
        return;
    }
    if (source == m_ControllerPlayable)
        m_BoundOutputs.insert(m_BoundOutputs.begin(), record);
    else
        m_BoundOutputs.push_back(record);
    Unbind();
    ApplyCullingToPlayables();
    CollectControllerPlayables();
}

void Animator::RemoveBoundOutput(AnimationPlayableOutput& output)
{
    MoveOutputsEpoch();
    const HPlayableOutput handle = output.GetHandle();
    for (size_t i = 0; i < m_BoundOutputs.size(); ++i)
        if (m_BoundOutputs[i].output.m_Handle == handle.m_Handle)
        {
            const bool own = m_ControllerPlayable != nullptr && HandleTarget<Playable>(m_BoundOutputs[i].source) == m_ControllerPlayable;
            m_BoundOutputs.erase(m_BoundOutputs.begin() + i);
            if (own)
            {
                m_ControllerUsers.Clear();
                if (!IsValidHandle(m_Output) || OutputOf(m_Output) != &output)
                    m_ControllerPlayable = nullptr;
            }
            break;
        }
    CollectControllerPlayables();
}

void Animator::OnOutputTopologyChanged(AnimationPlayableOutput& output)
{
    MoveOutputsEpoch();
    if (!IsActive() || output.GetResolvedSource() == nullptr)
        return;
    for (AnimatorBoundOutput& bound : m_BoundOutputs)
        if (bound.output.m_Handle == output.GetHandle().m_Handle)
            bound.source = output.GetResolvedSource()->GetHandle();
    AnimationPlayable* source = output.GetResolvedSource();
    if ((source->LeadsIntoRing() || source->HasTopologyChanged()) && m_Bound)
    {
        RestoreDefaultValues();
        Unbind();
        BuildControllerBindings();
        RebindPlayables();
    }
    if (m_Bound)
        RefreshEvaluationConstant();
    CollectControllerPlayables();
}

void Animator::CollectControllerPlayables()
{
    m_ControllerPlayables.clear();
    for (const AnimatorBoundOutput& bound : m_BoundOutputs)
        if (AnimationPlayable* source = BoundSourceOf(bound))
            source->CollectControllerPlayables(m_ControllerPlayables);
    m_MaxLayerCount = 0;
    for (AnimatorControllerPlayable* playable : m_ControllerPlayables)
        m_MaxLayerCount = std::max(m_MaxLayerCount, playable->GetLayerCount());
}

void Animator::RestoreDefaultValues()
{
    if (m_BindingConstant == nullptr || m_AvatarBindings == nullptr)
        return;
    const ValueArray* defaults = m_BindingConstant->values->defaultValues;
    if (defaults == nullptr)
        return;
    if (GetRuntimeAnimatorController() != nullptr && m_ControllerPlayable != nullptr)
        m_ControllerPlayable->RestoreParameterDefaults(*m_BindingConstant->values->valueConstant, *defaults);
    WriteBindingFloatProperties(*m_BindingConstant, *defaults);
    WriteBindingObjectProperties(*m_BindingConstant, *defaults);
    WriteBindingIntProperties(*m_BindingConstant, *defaults);
    if (m_AvatarHumanOutput != nullptr)
        WriteSkeletonPose(*m_AvatarBindings, *m_AvatarHumanOutput->m_SkeletonPoseOutput, 1, ExtraChangeInterest());
    Transform* skip = m_ApplyRootMotion ? &GetOwnTransform() : nullptr;
    WriteBindingTransforms(*m_BindingConstant, *defaults, skip, 0);
}

uint64_t Animator::ExtraChangeInterest() const
{
    if (m_UpdateMode != kAnimatorUpdateAnimatePhysics)
        return 0;
    TransformChangeDispatch* dispatch = GetTransformChangeDispatchIfExists();
    return dispatch ? dispatch->GetSystemsInterestedIn(kTransformChangeAnimated) : 0;
}

// ---- Culling ----

void Animator::StopWatchingRenderers()
{
    for (int32_t id : m_Renderers)
        if (Object* renderer = Object::IDToPointer(id))
            renderer->RemoveEvent(&Animator::OnRendererEvent, this);
    m_Renderers.clear();
}

void Animator::RedoRendererWatching()
{
    if (!IsActive())
        return;
    StopWatchingRenderers();
    if (m_CullingMode == kCullAlwaysAnimate)
    {
        SetVisible(true);
        return;
    }
    struct Walk
    {
        static void Run(Transform& t, Animator& animator, dynamic_array<int32_t>& list)
        {
            if (Renderer* renderer = t.GetGameObject().QueryComponent<Renderer>())
            {
                list.push_back(renderer->GetInstanceID());
                renderer->AddEvent(&Animator::OnRendererEvent, &animator);
            }
            for (size_t i = 0; i < t.GetChildrenCount(); ++i)
                Run(*t.GetChild(int(i)), animator, list);
        }
    };
    Walk::Run(*GetGameObject().QueryComponent<Transform>(), *this, m_Renderers);
    RecomputeVisibility();
}

void Animator::RecomputeVisibility()
{
    bool visible = m_CullingMode == kCullAlwaysAnimate;
    for (int32_t id : m_Renderers)
        if (Renderer* renderer = dynamic_cast<Renderer*>(Object::IDToPointer(id)))
            visible |= renderer->IsInScene() && renderer->IsVisible();
    SetVisible(visible);
}

void Animator::OnRendererEvent(void* userData, Object* sender, int32_t code)
{
    Animator& animator = *static_cast<Animator*>(userData);
    if (code == kBecameVisibleEvent)
        animator.SetVisible(true);
    else if (code == kBecameInvisibleEvent)
        animator.RecomputeVisibility();
    else if (code == kWillDestroyEvent)
    {
        dynamic_array<int32_t>& list = animator.m_Renderers;
        for (size_t i = 0; i < list.size(); ++i)
            if (list[i] == sender->GetInstanceID())
            {
                list[i] = list.back();
                list.pop_back();
                break;
            }
        animator.RecomputeVisibility();
    }
}

void Animator::SetVisible(bool visible)
{
    const bool became = visible && !m_Visible;
    if (visible != m_Visible)
        ++s_RecordsEpoch;
    m_Visible = visible;
    TimeManager* time = GetTimeManagerPtr();
    if (became && IsAddedToManager() && time != nullptr && time->GetDeltaTime() != 0.0f && m_Bound)
    {
        const bool firstEvaluation = m_AvatarMemory->m_FirstEvaluation;
        m_AvatarMemory->m_FirstEvaluation = true;
        m_AvatarMemory->m_SkeletonPoseReady = false;
        if (AnimationPlayableOutput* output = OutputOf(m_Output))
        {
            PlayableOutput* list[1] = {output};
            AnimatorUpdate(list, 1, m_CullingMode == kCullCompletely || firstEvaluation, true, true);
        }
    }
    ApplyCullingToPlayables();
}

void Animator::ApplyCullingToPlayables()
{
    if (!WorldPlaying())
        return;
    const bool pause = !m_Visible && m_CullingMode == kCullCompletely;
    for (const AnimatorBoundOutput& bound : m_BoundOutputs)
        if (Playable* source = HandleTarget<Playable>(bound.source))
        {
            if (pause)
                source->Pause();
            else
                source->Play();
        }
}

bool Animator::HasAnimatorMoveReceiver() const { return GetGameObjectPtr() != nullptr && GetGameObject().WillHandleMessage(kAnimatorMove); }

// ---- Messages ----

void Animator::OnControllerModified()
{
    ReleaseSavedControllerValues();
    ClearBindings();
    DestroyControllerPlayable();
}

void Animator::OnOverrideClipModified()
{
    for (AnimatorControllerPlayable* playable : m_ControllerPlayables)
        playable->RefreshClips();
    ReleaseSavedControllerValues();
    Unbind();
    BuildControllerBindings();
    RebindPlayables();
}

void Animator::OnMotionModified(const EngineMessage& message)
{
    ReleaseSavedControllerValues();
    ClearBindings();
    m_Dependents.SendMessage(message);
}

void Animator::OnMotionEventsChanged(Object* clip)
{
    LeaveFlatPath();
    if (AnimationClip* c = dynamic_cast<AnimationClip*>(clip); c && !c->GetEvents().empty())
        m_HasAnimationEvents = true;
}

void Animator::OnAvatarModified()
{
    m_AvatarRootID = 0;
    ClearBindings();
}

void RebindAllAnimators()
{
    dynamic_array<Object*> animators(kMemTempAlloc);
    FindObjectsOfType(Animator::GetTypeStatic(), animators, false);
    for (Object* object : animators)
    {
        Animator& animator = *static_cast<Animator*>(object);
        animator.SetActivity(kAnimatorGlobalRebind, true);
        animator.InitAfterLoad(kInitAfterLoadDefault);
        animator.SetActivity(kAnimatorGlobalRebind, false);
    }
}
