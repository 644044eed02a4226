// The push button: a click with the primary button, or a submit, raises its click event.
#pragma once
#include "Managed/Packages/UI/Core/Selectable.h"

namespace VexalEngine::UI
{
#define VX_MEMBERS_ButtonClickedEvent(F, S, M, X) M(".ctor", &ButtonClickedEvent::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
class ButtonClickedEvent : public Events::VexalEvent<>
{
    VX_CLASS(ButtonClickedEvent, Events::VexalEvent<>, "VexalEngine.UI", "ButtonClickedEvent", kUIImage, TypeAttr::Public | TypeAttr::Serializable)
    void Ctor() { VexalEvent<>::Ctor(); }
};

#define VX_MEMBERS_Button(F, S, M, X) \
    F(ButtonClickedEvent*, m_OnClick, FieldAttr::Private, SerializeField) \
    M(".ctor", &Button::Ctor, kProtected | MethodAttr::SpecialName | MethodAttr::RTSpecialName) \
    M("get_onClick", &Button::get_onClick, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_onClick", &Button::set_onClick, MethodAttr::Public | MethodAttr::SpecialName) \
    M("OnPointerClick", &Button::OnPointerClick, MethodAttr::Public | MethodAttr::Virtual) \
    M("OnSubmit", &Button::OnSubmit, MethodAttr::Public | MethodAttr::Virtual) \
    X(EventHandlers<IPointerClickHandler, ISubmitHandler>)
class Button : public Selectable
{
    VX_CLASS(Button, Selectable, "VexalEngine.UI", "Button", kUIImage, TypeAttr::Public)
    void Ctor();

    ButtonClickedEvent* get_onClick() { return m_OnClick; }
    void set_onClick(ButtonClickedEvent* value) { m_OnClick = value; }
    virtual void OnPointerClick(PointerEventData* eventData);
    // Pressed look for at least the fade time of real time, then the look of the moment.
    virtual void OnSubmit(BaseEventData* eventData);

private:
    void Press();
    vexrt::Coroutine OnFinishSubmit();
};
} // namespace VexalEngine::UI
