#include "Managed/Packages/UI/Core/Toggle.h"

namespace VexalEngine::UI
{
void Toggle::Ctor()
{
    toggleTransition = ToggleTransition::Fade;
    onValueChanged = vexrt::New<ToggleEvent>();
    onValueChanged->Ctor();
    Selectable::Ctor();
}

void Toggle::OnEnable()
{
    Selectable::OnEnable();
    PlayEffect(true);
}

void Toggle::Set(bool value, bool sendCallback)
{
    if (m_IsOn == value)
        return;
    m_IsOn = value;
    PlayEffect(toggleTransition == ToggleTransition::None);
    if (sendCallback)
    {
        UISystemProfilerApi::AddMarker(vexrt::NewStringUTF8("Toggle.value"), this);
        onValueChanged->Invoke(m_IsOn);
    }
}

void Toggle::PlayEffect(bool instant)
{
    if (IsNull(graphic))
        return;
    graphic->CrossFadeAlpha(m_IsOn ? 1.0f : 0.0f, instant ? 0.0f : 0.1f, true);
}

void Toggle::InternalToggle()
{
    if (!IsActive() || !IsInteractable())
        return;
    set_isOn(!m_IsOn);
}

void Toggle::OnPointerClick(PointerEventData* eventData)
{
    if (vexrt::Ref(eventData)->button != InputButton::Left)
        return;
    InternalToggle();
}
} // namespace VexalEngine::UI
