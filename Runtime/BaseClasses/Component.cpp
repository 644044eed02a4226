#include "Runtime/BaseClasses/Component.h"
#include <cstdio>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/Logging/LogAssert.h"

namespace Vexal
{
VX_IMPLEMENT_OBJECT(Component, Component, kTypeFlagsNone);

const char* Component::GetName() const
{
    return m_GameObject ? m_GameObject->GetName() : GetRuntimeType()->className;
}

void Component::SetName(const char* name)
{
    if (m_GameObject)
        m_GameObject->SetName(name);
}

void Component::SetEnabled(bool)
{
    char text[512];
    std::snprintf(text, sizeof(text), "Component of class '%s' does not support SetEnabled calls. Do not call SetEnabled on this class.", GetRuntimeType()->className);
    WarningString(text);
}

void Component::SendMessageAny(const EngineMessage& message, MessageData& data)
{
    if (m_GameObject)
        m_GameObject->SendMessageAny(message, data);
}

void Component::CheckConsistency()
{
    if (m_GameObject == nullptr || m_GameObject->GetComponentIndex(this) >= 0)
        return;
    char text[512];
    std::snprintf(text, sizeof(text), "CheckConsistency: GameObject does not reference component %s. Fixing.", GetRuntimeType()->className);
    ErrorStringObject(text, m_GameObject->GetInstanceID());
    m_GameObject->AddComponentInternal(this);
}
}

namespace Vexal
{
template <class TransferFunction>
void Component::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    if ((transfer.GetFlags() & kTransferSkipObjectLinks) == 0)
    {
        CheckedObjectLink<GameObject> link{m_GameObject};
        transfer.Transfer(link, "m_GameObject", kHideInEditorMask | kStrongPPtrMask);
        if constexpr (TransferFunction::IsReadingPPtr())
            m_GameObjectUnresolved = link.unresolved;
    }
}
IMPLEMENT_OBJECT_SERIALIZE(Component)
}
