#pragma once
// The component that fades a whole subtree of UI at once: an alpha multiplied up the hierarchy
// into every element below it, and the interactable and blocks-raycasts flags that the managed
// UI package reads.
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/ObjectSerializeDeclare.h"

class Transform;

namespace UI
{
class CanvasGroup : public Behaviour
{
    VX_DECLARE_OBJECT(CanvasGroup, Behaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    CanvasGroup(MemLabelId label, CreationMode mode) : Behaviour(label, mode) {}

    void InitAfterLoad(int32_t mode) override;
    void CheckConsistency() override;
    void AddToManager() override { NotifyChanged(); }
    void RemoveFromManager() override { NotifyChanged(); }

    float GetAlpha() const { return m_Alpha; }
    // Kept within 0..1; a value other than the stored one notifies while the group is enabled.
    void SetAlpha(float alpha);
    bool GetInteractable() const { return m_Interactable; }
    bool GetBlocksRaycasts() const { return m_BlocksRaycasts; }
    bool GetIgnoreParentGroups() const { return m_IgnoreParentGroups; }

    // "OnCanvasGroupChanged" to the group's transform and everything below it.
    void NotifyChanged();

    // The product of the enabled groups' alphas from `start` up to `stop` (included) or the top,
    // times `factor`; a group that ignores parent groups ends the walk without the factor.
    static float GetGroupAlpha(Transform* start, Transform* stop, float factor);

private:
    float m_Alpha = 1.0f;
    bool m_Interactable = true;
    bool m_BlocksRaycasts = true;
    bool m_IgnoreParentGroups = false;
};
} // namespace UI
