#pragma once
// A component that can be switched on and off; while enabled and active in the
// hierarchy it sits in the per-frame update lists, grouped by execution order.
#include <cstdint>
#include <map>
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/ManagedTempMemoryScope.h"
#include "Runtime/BaseClasses/BehaviourList.h"
#include "Runtime/Memory/LabelledSTLAllocator.h"

class Behaviour : public Vexal::Component
{
    VX_DECLARE_OBJECT(Behaviour, Vexal::Component)
    DECLARE_OBJECT_SERIALIZE()
public:
    Behaviour(MemLabelId label, CreationMode mode) : Vexal::Component(label, mode) {}

    void InitAfterLoad(int32_t mode) override;
    void Deactivate(DeactivateMode mode) override;
    bool SupportsEnabled() const override { return true; }
    bool GetEnabled() const override { return m_Enabled != 0; }
    void SetEnabled(bool enabled) override;

    virtual void Update() {}
    virtual void FixedUpdate() {}
    virtual void LateUpdate() {}
    virtual void AddToManager() = 0;
    virtual void RemoveFromManager() = 0;

    bool IsAddedToManager() const { return m_IsAdded != 0; }

protected:
    void UpdateManagerState(bool active);

private:
    uint8_t m_Enabled = 1; // "m_Enabled"
    uint8_t m_IsAdded = 0;
};

// Behaviours grouped by execution order, each order with the list run every pass and
// the list of those added since the last pass.
class BaseBehaviourManager
{
public:
    BaseBehaviourManager() = default;
    BaseBehaviourManager(const BaseBehaviourManager&) = delete;
    BaseBehaviourManager& operator=(const BaseBehaviourManager&) = delete;
    virtual ~BaseBehaviourManager();
    virtual void Update() = 0;

    void AddBehaviour(BehaviourListNode& node, int32_t executionOrder);
    void RemoveBehaviour(BehaviourListNode& node) { node.RemoveFromList(); }
    // Newcomers of an order whose pass is under way keep waiting for the next pass.
    void IntegrateLists();

protected:
    struct Lists
    {
        BehaviourList main;
        BehaviourList added; // joined since the last pass; first run in the next one
    };
    typedef std::map<int32_t, Lists*, std::less<int32_t>, LabelledSTLAllocator<std::pair<const int32_t, Lists*>, kMemManagerId>> Map;

    // One pass over every list in ascending order, calling `call` on each member.
    template <class Call>
    void CommonUpdate(Call call)
    {
        ManagedTempMemoryScope scope;
        IntegrateLists();
        for (auto& entry : m_Lists)
            entry.second->main.ForEach(call);
    }

    Map m_Lists;
};

class BehaviourManager : public BaseBehaviourManager
{
public:
    void Update() override;
};

class FixedBehaviourManager : public BaseBehaviourManager
{
public:
    void Update() override;
};

class LateBehaviourManager : public BaseBehaviourManager
{
public:
    void Update() override;
};

// Created with the others; nothing in this engine joins it.
class UpdateManager : public BaseBehaviourManager
{
public:
    void Update() override;
};

BaseBehaviourManager& GetBehaviourManager();
BaseBehaviourManager& GetFixedBehaviourManager();
BaseBehaviourManager& GetLateBehaviourManager();
BaseBehaviourManager& GetUpdateManager();

// Run by the Behaviour class's start-up and shut-down callbacks.
void InitializeBehaviourManagers();
void CleanupBehaviourManagers();
