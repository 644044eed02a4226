// An on/off switch: a click or a submit flips it, and its check-mark graphic shows the state
// by its alpha.
#pragma once
#include "Managed/Packages/UI/Core/Selectable.h"

namespace VexalEngine::UI
{
#define VX_MEMBERS_ToggleEvent(F, S, M, X) M(".ctor", &ToggleEvent::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
class ToggleEvent : public Events::VexalEvent<bool>
{
    VX_CLASS(ToggleEvent, Events::VexalEvent<bool>, "VexalEngine.UI", "ToggleEvent", kUIImage, TypeAttr::Public | TypeAttr::Serializable)
    void Ctor() { VexalEvent<bool>::Ctor(); }
};

#define VX_VALUES_ToggleTransition(V) V(None, 0) V(Fade, 1)
VX_ENUM(ToggleTransition, int32_t, "VexalEngine.UI", "ToggleTransition", kUIImage)

#define VX_MEMBERS_Toggle(F, S, M, X) \
    F(ToggleTransition, toggleTransition, FieldAttr::Public) \
    F(Graphic*, graphic, FieldAttr::Public) \
    F(ToggleEvent*, onValueChanged, FieldAttr::Public) \
    F(bool, m_IsOn, FieldAttr::Private, SerializeField) \
    M(".ctor", &Toggle::Ctor, kProtected | MethodAttr::SpecialName | MethodAttr::RTSpecialName) \
    M("get_isOn", &Toggle::get_isOn, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_isOn", &Toggle::set_isOn, MethodAttr::Public | MethodAttr::SpecialName) \
    M("OnPointerClick", &Toggle::OnPointerClick, MethodAttr::Public | MethodAttr::Virtual) \
    M("OnSubmit", &Toggle::OnSubmit, MethodAttr::Public | MethodAttr::Virtual) \
    X(EventHandlers<IPointerClickHandler, ISubmitHandler>)
class Toggle : public Selectable
{
    VX_CLASS(Toggle, Selectable, "VexalEngine.UI", "Toggle", kUIImage, TypeAttr::Public)
    void Ctor();

    bool get_isOn() const { return m_IsOn; }
    void set_isOn(bool value) { Set(value, true); }
    virtual void OnPointerClick(PointerEventData* eventData);
    virtual void OnSubmit(BaseEventData* eventData) { InternalToggle(); }

protected:
    void Start() override { PlayEffect(true); }
    void OnEnable() override;

private:
    void Set(bool value, bool sendCallback);
    void PlayEffect(bool instant);
    void InternalToggle();
};
} // namespace VexalEngine::UI
