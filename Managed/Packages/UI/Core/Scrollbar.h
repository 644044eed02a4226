// A scroll position between 0 and 1 shown by a handle whose length is the visible share,
// dragged along its direction and moved in steps.
#pragma once
#include "Managed/Packages/UI/Core/Slider.h"

namespace VexalEngine::UI
{
#define VX_MEMBERS_ScrollEvent(F, S, M, X) M(".ctor", &ScrollEvent::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
class ScrollEvent : public Events::VexalEvent<float>
{
    VX_CLASS(ScrollEvent, Events::VexalEvent<float>, "VexalEngine.UI", "ScrollEvent", kUIImage, TypeAttr::Public | TypeAttr::Serializable)
    void Ctor() { VexalEvent<float>::Ctor(); }
};

#define VX_MEMBERS_Scrollbar(F, S, M, X) \
    F(RectTransform*, m_HandleRect, FieldAttr::Private, SerializeField) \
    F(SliderDirection, m_Direction, FieldAttr::Private, SerializeField) \
    F(float, m_Value, FieldAttr::Private, SerializeField) \
    F(float, m_Size, FieldAttr::Private, SerializeField) \
    F(int32_t, m_NumberOfSteps, FieldAttr::Private, SerializeField) \
    F(ScrollEvent*, m_OnValueChanged, FieldAttr::Private, SerializeField) \
    F(RectTransform*, m_ContainerRect, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(Vector2, m_Offset, FieldAttr::Private | FieldAttr::NotSerialized) \
    M(".ctor", &Scrollbar::Ctor, kProtected | MethodAttr::SpecialName | MethodAttr::RTSpecialName) \
    M("get_handleRect", &Scrollbar::get_handleRect, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_handleRect", &Scrollbar::set_handleRect, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_direction", &Scrollbar::get_direction, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_direction", &Scrollbar::set_direction, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_value", &Scrollbar::get_value, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_value", &Scrollbar::set_value, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_size", &Scrollbar::get_size, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_size", &Scrollbar::set_size, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_numberOfSteps", &Scrollbar::get_numberOfSteps, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_numberOfSteps", &Scrollbar::set_numberOfSteps, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_onValueChanged", &Scrollbar::get_onValueChanged, MethodAttr::Public | MethodAttr::SpecialName) \
    M("SetValueWithoutNotify", &Scrollbar::SetValueWithoutNotify, MethodAttr::Public) \
    M("SetDirection", &Scrollbar::SetDirection, MethodAttr::Public) \
    M("OnBeginDrag", &Scrollbar::OnBeginDrag, MethodAttr::Public | MethodAttr::Virtual) \
    M("OnDrag", &Scrollbar::OnDrag, MethodAttr::Public | MethodAttr::Virtual) \
    M("OnInitializePotentialDrag", &Scrollbar::OnInitializePotentialDrag, MethodAttr::Public | MethodAttr::Virtual) \
    X(EventHandlers<IBeginDragHandler, IDragHandler, IInitializePotentialDragHandler>)
class Scrollbar : public Selectable
{
    VX_CLASS(Scrollbar, Selectable, "VexalEngine.UI", "Scrollbar", kUIImage, TypeAttr::Public)
    void Ctor();

    RectTransform* get_handleRect() { return m_HandleRect; }
    void set_handleRect(RectTransform* value);
    SliderDirection get_direction() const { return m_Direction; }
    void set_direction(SliderDirection value);
    // Snapped to the steps when there are more than one.
    float get_value();
    void set_value(float value) { Set(value, true); }
    void SetValueWithoutNotify(float input) { Set(input, false); }
    float get_size() const { return m_Size; }
    void set_size(float value);
    int32_t get_numberOfSteps() const { return m_NumberOfSteps; }
    void set_numberOfSteps(int32_t value);
    ScrollEvent* get_onValueChanged() { return m_OnValueChanged; }
    void SetDirection(SliderDirection direction, bool includeRectLayouts);

    virtual void OnBeginDrag(PointerEventData* eventData);
    virtual void OnDrag(PointerEventData* eventData);
    virtual void OnInitializePotentialDrag(PointerEventData* eventData) { vexrt::Ref(eventData)->useDragThreshold = false; }
    void OnMove(AxisEventData* eventData) override;

protected:
    void OnEnable() override;
    void OnRectTransformDimensionsChange() override;

private:
    void Set(float input, bool sendCallback);
    float StepSize() const { return m_NumberOfSteps > 1 ? 1.0f / float(m_NumberOfSteps - 1) : 0.1f; }
    void UpdateVisuals();
    void UpdateDrag(PointerEventData* eventData);
    bool MayDrag(PointerEventData* eventData) { return IsActive() && IsInteractable() && vexrt::Ref(eventData)->button == InputButton::Left; }
};
} // namespace VexalEngine::UI
