#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AnimationSetBindings.h"
#include <algorithm>
#include <cstdio>
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/Evaluation/ControllerConstant.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/MonoBehaviour.h"
#include "Runtime/Serialize/Transfers/PairListTransfer.h"

namespace
{
// A clip the controller plays changed or went away: the controller's users rebuild.
void HandleMotionChanged(void* receiver, int32_t, MessageData&) { static_cast<AnimatorController*>(receiver)->NotifyUsers(kDidModifyAnimatorController); }

} // namespace

void AnimatorController::InitializeClass()
{
    GetMessageHandlerTable().RegisterHandler(AnimatorController::GetTypeStatic(), kDidModifyMotion, &HandleMotionChanged, nullptr);
    GetMessageHandlerTable().RegisterHandler(AnimatorController::GetTypeStatic(), kDidDeleteMotion, &HandleMotionChanged, nullptr);
}

namespace
{

bool KeyLess(const StateKey& a, const StateKey& b) { return a.m_StateID != b.m_StateID ? a.m_StateID < b.m_StateID : a.m_LayerIndex < b.m_LayerIndex; }
} // namespace

VX_IMPLEMENT_OBJECT(AnimatorController, AnimatorController, kTypeFlagsNone, info.initCallback = &AnimatorController::InitializeClass);

template <class TransferFunction>
void StateKey::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_StateID);
    TRANSFER(m_LayerIndex);
}

template <class TransferFunction>
void StateRange::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_StartIndex);
    TRANSFER(m_Count);
}

template <class TransferFunction>
void StateMachineBehaviourVectorDescription::Entry::Transfer(TransferFunction& transfer)
{
    TRANSFER(first);
    TRANSFER(second);
}

template <class TransferFunction>
void StateMachineBehaviourVectorDescription::Transfer(TransferFunction& transfer)
{
    {
        // Data without the field keeps the current ranges.
        PairList<Entry> ranges;
        ranges.assign(m_StateMachineBehaviourRanges.begin(), m_StateMachineBehaviourRanges.end());
        transfer.Transfer(ranges, "m_StateMachineBehaviourRanges");
        if constexpr (TransferFunction::IsReading())
        {
            m_StateMachineBehaviourRanges.assign(ranges.begin(), ranges.end());
            std::stable_sort(m_StateMachineBehaviourRanges.begin(), m_StateMachineBehaviourRanges.end(),
                             [](const Entry& a, const Entry& b) { return KeyLess(a.first, b.first); });
        }
    }
    TRANSFER(m_StateMachineBehaviourIndices);
    transfer.Align();
}

const StateRange* StateMachineBehaviourVectorDescription::FindRange(uint32_t stateID, int32_t layer) const
{
    StateKey key;
    key.m_StateID = stateID;
    key.m_LayerIndex = layer;
    auto it = std::lower_bound(m_StateMachineBehaviourRanges.begin(), m_StateMachineBehaviourRanges.end(), key,
                               [](const Entry& e, const StateKey& k) { return KeyLess(e.first, k); });
    if (it == m_StateMachineBehaviourRanges.end() || it->first.m_StateID != stateID || it->first.m_LayerIndex != layer)
        return nullptr;
    return &it->second;
}

void StateMachineBehaviourVectorDescription::Clear()
{
    m_StateMachineBehaviourRanges.clear();
    m_StateMachineBehaviourIndices.clear_dealloc();
}

AnimatorController::AnimatorController(MemLabelId label, CreationMode mode) : RuntimeAnimatorController(label, mode), m_Allocator(label, 4096) {}

AnimatorController::~AnimatorController() = default;

core::string AnimatorController::StringFromID(uint32_t id) const
{
    auto it = m_TOS.find(id);
    return it == m_TOS.end() ? core::string() : it->second;
}

void AnimatorController::SetControllerConstant(ControllerConstant* constant, uint32_t size)
{
    m_Controller = constant;
    m_ControllerSize = size;
}

void AnimatorController::ClearController()
{
    GetDependents().NotifyDependents(DependentCallbackList::kCleared);
    m_AnimationSetBindings = nullptr;
    m_Controller = nullptr;
    m_TOS.clear();
    m_Allocator.Reset();
}

void AnimatorController::CleanupBeforeDestroy()
{
    ClearController();
    m_AnimationClips.clear_dealloc();
    m_StateMachineBehaviours.clear_dealloc();
    m_StateMachineBehaviourVectorDescription.Clear();
    m_MultiThreadedStateMachine = true;
    Super::CleanupBeforeDestroy();
}

void AnimatorController::InitAfterLoad(int32_t mode)
{
    Super::InitAfterLoad(mode);
    if (m_AnimationSetBindings || !m_Controller)
        return;
    // Evaluation trusts the constant: a damaged one is dropped once, here.
    const core::string fault = ValidateControllerConstant(*m_Controller, uint32_t(m_AnimationClips.size()));
    if (!fault.empty())
    {
        char message[512];
        std::snprintf(message, sizeof(message), "AnimatorController '%s' is damaged and plays nothing: %s", GetName(), fault.c_str());
        ErrorStringObject(message, GetInstanceID());
        m_Controller = nullptr;
        m_Allocator.Reset();
        return;
    }
    RelinkClipUsers();
    m_AnimationSetBindings = CreateAnimationSetBindings(m_AnimationClips, m_Allocator);
}

template <class TransferFunction>
void AnimatorController::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(5);
    transfer.Align();
    if constexpr (std::is_same_v<TransferFunction, DirectBinaryRead> || std::is_same_v<TransferFunction, DirectBinaryWrite> ||
                  std::is_same_v<TransferFunction, ConvertingBinaryRead> || std::is_same_v<TransferFunction, TypeTreeBuildTransfer>)
        TransferControllerConstant(transfer, m_Controller, m_ControllerSize, m_Allocator);
    else
        transfer.Transfer(m_ControllerSize, "m_ControllerSize");
    {
        PairList<StoredPair<uint32_t, core::string>> tos;
        for (const auto& entry : m_TOS)
            tos.push_back(StoredPair<uint32_t, core::string>{entry.first, entry.second});
        transfer.Transfer(tos, "m_TOS");
        if constexpr (TransferFunction::IsReading())
        {
            m_TOS.clear();
            for (const auto& pair : tos)
                m_TOS.emplace(pair.first, pair.second); // the first text of a key stays
        }
    }
    TRANSFER(m_AnimationClips);
    transfer.Align();
    TRANSFER(m_StateMachineBehaviourVectorDescription);
    TRANSFER(m_StateMachineBehaviours);
    transfer.Align();
    transfer.Transfer(m_MultiThreadedStateMachine, "m_MultiThreadedStateMachine", kHideInEditorMask);
    transfer.Align();
}
IMPLEMENT_OBJECT_SERIALIZE(AnimatorController)
