#include "Runtime/UI/CanvasGroup.h"
#include <algorithm>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/Misc/ModuleRegistry.h"
#include "Runtime/Transform/Transform.h"

VX_IMPLEMENT_OBJECT_WITH_RECORD(CanvasGroup, UI::CanvasGroup, TypeRecords::CanvasGroup, "CanvasGroup", CLASS_CanvasGroup, kTypeFlagsNone, );

namespace
{
const ModuleSpec kUIModuleSpec{nullptr, 0};
bool s_UIModuleInitialized = false; // nothing reads it
} // namespace

VX_REGISTER_MODULE(UI)
{
    RegisterModule(
        registry, &kUIModuleSpec, [] {}, [] { s_UIModuleInitialized = true; }, [] { s_UIModuleInitialized = false; });
}

namespace UI
{
template <class TransferFunction>
void CanvasGroup::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_Alpha, "m_Alpha");
    transfer.Transfer(m_Interactable, "m_Interactable");
    transfer.Transfer(m_BlocksRaycasts, "m_BlocksRaycasts");
    transfer.Transfer(m_IgnoreParentGroups, "m_IgnoreParentGroups");
    transfer.Align();
}
IMPLEMENT_OBJECT_SERIALIZE(CanvasGroup)

void CanvasGroup::InitAfterLoad(int32_t mode)
{
    Super::InitAfterLoad(mode);
    if ((mode & 1) == 0 || (mode & 4) == 0)
        NotifyChanged();
}

void CanvasGroup::CheckConsistency()
{
    Super::CheckConsistency();
    m_Alpha = std::clamp(m_Alpha, 0.0f, 1.0f);
}

void CanvasGroup::SetAlpha(float alpha)
{
    if (alpha == m_Alpha)
        return;
    m_Alpha = std::clamp(alpha, 0.0f, 1.0f);
    if (GetEnabled())
        NotifyChanged();
}

void CanvasGroup::NotifyChanged()
{
    if (!IsActive())
        return;
    Transform* transform = GetGameObject().QueryComponent<Transform>();
    if (transform == nullptr)
        return;
    MessageData data;
    transform->BroadcastMessageAny(kCanvasGroupChanged, data);
}

float CanvasGroup::GetGroupAlpha(Transform* start, Transform* stop, float factor)
{
    float r = 1.0f;
    for (Transform* t = start; t != nullptr; t = t->GetParent())
    {
        GameObject* go = t->GetGameObjectPtr();
        CanvasGroup* group = go != nullptr ? go->QueryComponent<CanvasGroup>() : nullptr;
        if (group != nullptr && group->GetEnabled())
        {
            r *= group->m_Alpha;
            if (group->m_IgnoreParentGroups)
                return r;
        }
        if (t == stop)
            break;
    }
    return r * factor;
}
} // namespace UI
