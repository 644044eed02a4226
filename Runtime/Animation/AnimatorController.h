#pragma once
// The controller asset: the compiled controller in its own blob allocator, the table of
// strings behind its IDs, the clips its motions index, and its states' behaviours.
#include <map>
#include "Runtime/Animation/Evaluation/TessikAllocators.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"

struct StateKey
{
    uint32_t m_StateID = 0;
    int32_t m_LayerIndex = -1;
    DECLARE_SERIALIZE(StateKey)
};

struct StateRange
{
    uint32_t m_StartIndex = 0;
    uint32_t m_Count = 0;
    DECLARE_SERIALIZE(StateRange)
};

struct StateMachineBehaviourVectorDescription
{
    struct Entry
    {
        StateKey first;
        StateRange second;
        DECLARE_SERIALIZE(pair)
    };
    // Sorted by (state ID, layer) once read, so a state's range is found by binary search.
    dynamic_array<Entry> m_StateMachineBehaviourRanges{kMemDynamicArray};
    dynamic_array<uint32_t> m_StateMachineBehaviourIndices{kMemDynamicArray};

    // Null when the state has no behaviours.
    const StateRange* FindRange(uint32_t stateID, int32_t layer) const;
    void Clear();
    DECLARE_SERIALIZE(StateMachineBehaviourVectorDescription)
};

class AnimatorController : public RuntimeAnimatorController
{
    VX_DECLARE_OBJECT(AnimatorController, RuntimeAnimatorController)
    DECLARE_OBJECT_SERIALIZE()
public:
    AnimatorController(MemLabelId label, CreationMode mode);
    ~AnimatorController() override;
    // Registers the handlers through which the clips' messages reach the controller's users.
    static void InitializeClass();

    void CleanupBeforeDestroy() override;
    void InitAfterLoad(int32_t mode) override;
    void CheckConsistency() override {}

    const ControllerConstant* GetControllerConstant(bool = false) const override { return m_Controller; }
    const AnimationSetBindings* GetAnimationSetBindings() const override { return m_AnimationSetBindings; }
    const AnimationClipVector& GetAnimationClips() const override { return m_AnimationClips; }
    core::string StringFromID(uint32_t id) const override;
    const dynamic_array<PPtr<MonoBehaviour>>& GetStateMachineBehaviours() const override { return m_StateMachineBehaviours; }
    const StateMachineBehaviourVectorDescription& GetStateMachineBehaviourVectorDescription() const override { return m_StateMachineBehaviourVectorDescription; }
    bool GetMultiThreadedStateMachine() const override { return m_MultiThreadedStateMachine; }
    AnimationClipVector GetAnimationClipsCopy() const override { return AnimationClipVector(m_AnimationClips, m_AnimationClips.get_memory_label()); }

    // What the data tool fills before writing.
    tessik::memory::ChainedAllocator& GetAllocator() { return m_Allocator; }
    void SetControllerConstant(ControllerConstant* constant, uint32_t size);
    AnimationClipVector& GetAnimationClipsForEdit() { return m_AnimationClips; }
    dynamic_array<PPtr<MonoBehaviour>>& GetStateMachineBehavioursForEdit() { return m_StateMachineBehaviours; }
    StateMachineBehaviourVectorDescription& GetStateMachineBehaviourVectorDescriptionForEdit() { return m_StateMachineBehaviourVectorDescription; }
    std::map<uint32_t, core::string>& GetTOS() { return m_TOS; }

private:
    void ClearController();

    AnimationClipVector m_AnimationClips{kMemDynamicArray};
    tessik::memory::ChainedAllocator m_Allocator;
    ControllerConstant* m_Controller = nullptr;
    uint32_t m_ControllerSize = 0;
    const AnimationSetBindings* m_AnimationSetBindings = nullptr;
    std::map<uint32_t, core::string> m_TOS;
    bool m_MultiThreadedStateMachine = true;
    StateMachineBehaviourVectorDescription m_StateMachineBehaviourVectorDescription;
    dynamic_array<PPtr<MonoBehaviour>> m_StateMachineBehaviours{kMemDynamicArray};
};
