#pragma once
// A controller that plays a base controller with some of its clips swapped: every query goes
// to the base but the clip list and the set bindings, which it rebuilds from its overrides.
#include "Runtime/Animation/Evaluation/TessikAllocators.h"
#include "Runtime/Animation/RuntimeAnimatorController.h"

struct AnimationClipOverride
{
    PPtr<AnimationClip> m_OriginalClip;
    PPtr<AnimationClip> m_OverrideClip;
    DECLARE_SERIALIZE(AnimationClipOverride)
};
typedef dynamic_array<AnimationClipOverride> AnimationClipOverrideVector;

class AnimatorOverrideController : public RuntimeAnimatorController
{
    VX_DECLARE_OBJECT(AnimatorOverrideController, RuntimeAnimatorController)
    DECLARE_OBJECT_SERIALIZE()
public:
    AnimatorOverrideController(MemLabelId label, CreationMode mode);
    ~AnimatorOverrideController() override;
    // Registers the handlers through which the base's and the clips' changes reach the users.
    static void InitializeClass();

    void CleanupBeforeDestroy() override;
    void InitAfterLoad(int32_t mode) override;
    void CheckConsistency() override {}

    const ControllerConstant* GetControllerConstant(bool forWorkerThread = false) const override;
    const AnimationSetBindings* GetAnimationSetBindings() const override;
    const AnimationClipVector& GetAnimationClips() const override;
    core::string StringFromID(uint32_t id) const override;
    const dynamic_array<PPtr<MonoBehaviour>>& GetStateMachineBehaviours() const override;
    const StateMachineBehaviourVectorDescription& GetStateMachineBehaviourVectorDescription() const override;
    bool GetMultiThreadedStateMachine() const override;
    const void* GetClipOverrideList() const override { return &m_Clips; }
    AnimationClipVector GetAnimationClipsCopy() const override;

    virtual void BuildCachedBindings() const;
    virtual void ClearCaches() const;

    RuntimeAnimatorController* GetController() const { return m_Controller; }
    // Joins the new base's user list; the caches follow on first use.
    void SetController(RuntimeAnimatorController* controller);
    AnimationClipOverrideVector& GetClipsForEdit() { return m_Clips; }
    const AnimationClipOverrideVector& GetClips() const { return m_Clips; }
    // The base's clips sorted, each once.
    const AnimationClipVector& GetSortedBaseClips() const;
    // A change of the base or of a clip: the caches go and the users rebuild.
    void OnControllerOrClipChanged();

private:
    void LinkToBase();

    PPtr<RuntimeAnimatorController> m_Controller;
    AnimationClipOverrideVector m_Clips{kMemDynamicArray};
    mutable const AnimationSetBindings* m_CachedBindings = nullptr;
    mutable tessik::memory::HeapAllocator m_Allocator;
    UserList m_BaseLink;
    mutable AnimationClipVector m_SortedBaseClips{kMemDynamicArray};
    mutable AnimationClipVector m_EffectiveClips{kMemDynamicArray};
};
