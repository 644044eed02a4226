#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/ActivityEpoch.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"

VX_IMPLEMENT_OBJECT(Behaviour, Behaviour, kTypeAbstract,
                    info.initCallback = &InitializeBehaviourManagers;
                    info.cleanupCallback = &CleanupBehaviourManagers);

void Behaviour::SetEnabled(bool enabled)
{
    if (enabled == GetEnabled())
        return;
    m_Enabled = enabled ? 1 : 0;
    UpdateManagerState(IsActive());
}

void Behaviour::InitAfterLoad(int32_t mode)
{
    Vexal::Component::InitAfterLoad(mode);
    UpdateManagerState(IsActive());
}

void Behaviour::Deactivate(DeactivateMode)
{
    if (m_IsAdded)
    {
        m_IsAdded = 0;
        gActivityEpoch.Advance();
        RemoveFromManager();
    }
}

void Behaviour::UpdateManagerState(bool active)
{
    // The flag changes first so the subclass sees its new state.
    if (active && m_Enabled && !m_IsAdded)
    {
        m_IsAdded = 1;
        gActivityEpoch.Advance();
        AddToManager();
    }
    else if (m_IsAdded && (!active || !m_Enabled))
    {
        m_IsAdded = 0;
        gActivityEpoch.Advance();
        RemoveFromManager();
    }
}

// ---- update lists ----

BaseBehaviourManager::~BaseBehaviourManager()
{
    for (auto& entry : m_Lists)
        delete entry.second;
}

void BaseBehaviourManager::AddBehaviour(BehaviourListNode& node, int32_t executionOrder)
{
    auto it = m_Lists.find(executionOrder);
    if (it == m_Lists.end())
        it = m_Lists.emplace(executionOrder, new Lists).first;
    it->second->added.PushBack(node);
}

void BaseBehaviourManager::IntegrateLists()
{
    for (auto& entry : m_Lists)
        entry.second->main.Append(entry.second->added);
}

void BehaviourManager::Update()
{
    CommonUpdate([](Behaviour& b) { b.Update(); });
}

void FixedBehaviourManager::Update()
{
    CommonUpdate([](Behaviour& b) { b.FixedUpdate(); });
}

void LateBehaviourManager::Update()
{
    CommonUpdate([](Behaviour& b) { b.LateUpdate(); });
}

void UpdateManager::Update()
{
    CommonUpdate([](Behaviour& b) { b.Update(); });
}

namespace
{
BaseBehaviourManager* s_BehaviourManager = nullptr;
BaseBehaviourManager* s_FixedBehaviourManager = nullptr;
BaseBehaviourManager* s_LateBehaviourManager = nullptr;
BaseBehaviourManager* s_UpdateManager = nullptr;
}

void InitializeBehaviourManagers()
{
    if (s_BehaviourManager)
        return;
    s_BehaviourManager = new BehaviourManager;
    s_FixedBehaviourManager = new FixedBehaviourManager;
    s_LateBehaviourManager = new LateBehaviourManager;
    s_UpdateManager = new UpdateManager;
}

void CleanupBehaviourManagers()
{
    delete s_BehaviourManager;
    delete s_FixedBehaviourManager;
    delete s_LateBehaviourManager;
    delete s_UpdateManager;
    s_BehaviourManager = s_FixedBehaviourManager = s_LateBehaviourManager = s_UpdateManager = nullptr;
}

BaseBehaviourManager& GetBehaviourManager() { return *s_BehaviourManager; }
BaseBehaviourManager& GetFixedBehaviourManager() { return *s_FixedBehaviourManager; }
BaseBehaviourManager& GetLateBehaviourManager() { return *s_LateBehaviourManager; }
BaseBehaviourManager& GetUpdateManager() { return *s_UpdateManager; }

// The added flag is run-time state and is not stored.
template <class TransferFunction>
void Behaviour::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Enabled, "m_Enabled", kHideInEditorMask | kTreatIntegerValueAsBoolean);
    transfer.Align();
}
IMPLEMENT_OBJECT_SERIALIZE(Behaviour)
