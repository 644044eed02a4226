#include "Runtime/Animation/AnimatorOverrideController.h"
#include <algorithm>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"

namespace
{
void HandleChange(void* receiver, int32_t, MessageData&) { static_cast<AnimatorOverrideController*>(receiver)->OnControllerOrClipChanged(); }

const StateMachineBehaviourVectorDescription& EmptyBehaviourDescription()
{
    static const StateMachineBehaviourVectorDescription empty;
    return empty;
}

const dynamic_array<PPtr<MonoBehaviour>>& EmptyBehaviours()
{
    static const dynamic_array<PPtr<MonoBehaviour>> empty(kMemDynamicArray);
    return empty;
}

const AnimationClipOverride* FindOverride(const AnimationClipOverrideVector& overrides, const PPtr<AnimationClip>& original)
{
    for (const AnimationClipOverride& entry : overrides)
        if (entry.m_OriginalClip == original)
            return &entry; // the first entry for a clip is the one that counts
    return nullptr;
}
} // namespace

void AnimatorOverrideController::InitializeClass()
{
    MessageHandlerTable& table = GetMessageHandlerTable();
    for (const EngineMessage* message : {&kDidModifyAnimatorController, &kDidModifyMotion, &kDidDeleteMotion})
        table.RegisterHandler(AnimatorOverrideController::GetTypeStatic(), *message, &HandleChange, nullptr);
}

VX_IMPLEMENT_OBJECT(AnimatorOverrideController, AnimatorOverrideController, kTypeFlagsNone, info.initCallback = &AnimatorOverrideController::InitializeClass);

template <class TransferFunction>
void AnimationClipOverride::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_OriginalClip);
    TRANSFER(m_OverrideClip);
}

AnimatorOverrideController::AnimatorOverrideController(MemLabelId label, CreationMode mode)
    : RuntimeAnimatorController(label, mode), m_Allocator(label), m_BaseLink(this)
{
}

AnimatorOverrideController::~AnimatorOverrideController()
{
    if (m_CachedBindings != nullptr)
        DestroyAnimationSetBindings(const_cast<AnimationSetBindings*>(m_CachedBindings), m_Allocator);
}

void AnimatorOverrideController::CleanupBeforeDestroy()
{
    m_BaseLink.Clear();
    Super::CleanupBeforeDestroy();
}

void AnimatorOverrideController::LinkToBase()
{
    m_BaseLink.Clear();
    if (RuntimeAnimatorController* base = m_Controller)
        base->GetUsers().AddUser(m_BaseLink);
}

void AnimatorOverrideController::InitAfterLoad(int32_t mode)
{
    Super::InitAfterLoad(mode);
    LinkToBase();
    NotifyUsers(kDidModifyAnimatorController);
    if (m_CachedBindings == nullptr)
        BuildCachedBindings();
}

void AnimatorOverrideController::SetController(RuntimeAnimatorController* controller)
{
    m_Controller = controller;
    LinkToBase();
    OnControllerOrClipChanged();
}

void AnimatorOverrideController::OnControllerOrClipChanged()
{
    ClearCaches();
    NotifyUsers(kDidModifyAnimatorController);
}

const ControllerConstant* AnimatorOverrideController::GetControllerConstant(bool forWorkerThread) const
{
    const RuntimeAnimatorController* base = m_Controller;
    return base != nullptr ? base->GetControllerConstant(forWorkerThread) : nullptr;
}

const AnimationSetBindings* AnimatorOverrideController::GetAnimationSetBindings() const
{
    if (m_CachedBindings == nullptr)
        BuildCachedBindings();
    return m_CachedBindings;
}

const AnimationClipVector& AnimatorOverrideController::GetSortedBaseClips() const
{
    const RuntimeAnimatorController* base = m_Controller;
    if (m_SortedBaseClips.empty() && base != nullptr)
    {
        m_SortedBaseClips = base->GetAnimationClips();
        std::sort(m_SortedBaseClips.begin(), m_SortedBaseClips.end(), [](const PPtr<AnimationClip>& a, const PPtr<AnimationClip>& b) { return a.GetInstanceID() < b.GetInstanceID(); });
        m_SortedBaseClips.resize_uninitialized(size_t(std::unique(m_SortedBaseClips.begin(), m_SortedBaseClips.end()) - m_SortedBaseClips.begin()));
    }
    return m_SortedBaseClips;
}

const AnimationClipVector& AnimatorOverrideController::GetAnimationClips() const
{
    const RuntimeAnimatorController* base = m_Controller;
    if (m_EffectiveClips.empty() && base != nullptr)
    {
        const AnimationClipVector& baseClips = base->GetAnimationClips();
        m_EffectiveClips.reserve(baseClips.size());
        for (const PPtr<AnimationClip>& clip : baseClips)
        {
            const AnimationClipOverride* entry = FindOverride(m_Clips, clip);
            m_EffectiveClips.push_back(entry != nullptr && entry->m_OverrideClip.Get() != nullptr ? entry->m_OverrideClip : clip);
        }
    }
    return m_EffectiveClips;
}

AnimationClipVector AnimatorOverrideController::GetAnimationClipsCopy() const
{
    AnimationClipVector copy(kMemDynamicArray);
    for (const PPtr<AnimationClip>& clip : GetSortedBaseClips())
    {
        const AnimationClipOverride* entry = FindOverride(m_Clips, clip);
        copy.push_back(entry != nullptr ? entry->m_OverrideClip : PPtr<AnimationClip>());
    }
    return copy;
}

core::string AnimatorOverrideController::StringFromID(uint32_t id) const
{
    const RuntimeAnimatorController* base = m_Controller;
    return base != nullptr ? base->StringFromID(id) : core::string();
}

const dynamic_array<PPtr<MonoBehaviour>>& AnimatorOverrideController::GetStateMachineBehaviours() const
{
    const RuntimeAnimatorController* base = m_Controller;
    return base != nullptr ? base->GetStateMachineBehaviours() : EmptyBehaviours();
}

const StateMachineBehaviourVectorDescription& AnimatorOverrideController::GetStateMachineBehaviourVectorDescription() const
{
    const RuntimeAnimatorController* base = m_Controller;
    return base != nullptr ? base->GetStateMachineBehaviourVectorDescription() : EmptyBehaviourDescription();
}

bool AnimatorOverrideController::GetMultiThreadedStateMachine() const
{
    const RuntimeAnimatorController* base = m_Controller;
    return base != nullptr && base->GetMultiThreadedStateMachine();
}

void AnimatorOverrideController::ClearCaches() const
{
    m_SortedBaseClips.clear();
    m_EffectiveClips.clear();
    if (m_CachedBindings != nullptr)
        DestroyAnimationSetBindings(const_cast<AnimationSetBindings*>(m_CachedBindings), m_Allocator);
    m_CachedBindings = nullptr;
}

void AnimatorOverrideController::BuildCachedBindings() const
{
    ClearCaches();
    // An override loaded before its base keeps its list: the base's arrival rebuilds.
    const RuntimeAnimatorController* base = m_Controller;
    if (base == nullptr || base->GetControllerConstant() == nullptr)
        return;
    const_cast<AnimatorOverrideController*>(this)->RelinkClipUsers();
    m_CachedBindings = CreateAnimationSetBindings(GetAnimationClips(), m_Allocator);
}

template <class TransferFunction>
void AnimatorOverrideController::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(1);
    TRANSFER(m_Controller);
    TRANSFER(m_Clips);
    transfer.Align();
}
IMPLEMENT_OBJECT_SERIALIZE(AnimatorOverrideController)
