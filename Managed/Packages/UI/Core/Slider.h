// A value between a minimum and a maximum, shown by a fill and a handle placed by the
// normalised value, set by pressing and dragging along its direction and by moves in tenths.
#pragma once
#include "Managed/Packages/UI/Core/Selectable.h"

namespace VexalEngine::UI
{
#define VX_MEMBERS_SliderEvent(F, S, M, X) M(".ctor", &SliderEvent::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
class SliderEvent : public Events::VexalEvent<float>
{
    VX_CLASS(SliderEvent, Events::VexalEvent<float>, "VexalEngine.UI", "SliderEvent", kUIImage, TypeAttr::Public | TypeAttr::Serializable)
    void Ctor() { VexalEvent<float>::Ctor(); }
};

// Which way a slider or scrollbar grows, and so its axis and whether its value runs backwards.
#define VX_VALUES_SliderDirection(V) V(LeftToRight, 0) V(RightToLeft, 1) V(BottomToTop, 2) V(TopToBottom, 3)
VX_ENUM(SliderDirection, int32_t, "VexalEngine.UI", "Direction", kUIImage)
inline int32_t AxisOf(SliderDirection d) { return d == SliderDirection::LeftToRight || d == SliderDirection::RightToLeft ? 0 : 1; }
inline bool IsReversed(SliderDirection d) { return d == SliderDirection::RightToLeft || d == SliderDirection::TopToBottom; }
// Changes the direction; with the rect layouts, the widget's children flip to match.
void FlipForDirection(RectTransform* rect, SliderDirection oldDirection, SliderDirection newDirection);
// The value a move along an active widget's own axis steps to; false when the move goes across
// the axis or to an explicit link, and so navigates.
bool StepAlongAxis(Selectable* widget, MoveDirection move, SliderDirection direction, float value, float step, float& stepped);
// The parent rect transform of a part, or null.
RectTransform* ContainerOf(RectTransform* part);

#define VX_MEMBERS_Slider(F, S, M, X) \
    F(RectTransform*, m_FillRect, FieldAttr::Private, SerializeField) \
    F(RectTransform*, m_HandleRect, FieldAttr::Private, SerializeField) \
    F(SliderDirection, m_Direction, FieldAttr::Private, SerializeField) \
    F(float, m_MinValue, FieldAttr::Private, SerializeField) \
    F(float, m_MaxValue, FieldAttr::Private, SerializeField) \
    F(bool, m_WholeNumbers, FieldAttr::Private, SerializeField) \
    F(float, m_Value, FieldAttr::Family, SerializeField) \
    F(SliderEvent*, m_OnValueChanged, FieldAttr::Private, SerializeField) \
    F(RectTransform*, m_FillContainerRect, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(RectTransform*, m_HandleContainerRect, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(Vector2, m_Offset, FieldAttr::Private | FieldAttr::NotSerialized) \
    M(".ctor", &Slider::Ctor, kProtected | MethodAttr::SpecialName | MethodAttr::RTSpecialName) \
    M("get_fillRect", &Slider::get_fillRect, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_fillRect", &Slider::set_fillRect, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_handleRect", &Slider::get_handleRect, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_handleRect", &Slider::set_handleRect, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_direction", &Slider::get_direction, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_direction", &Slider::set_direction, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_minValue", &Slider::get_minValue, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_minValue", &Slider::set_minValue, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_maxValue", &Slider::get_maxValue, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_maxValue", &Slider::set_maxValue, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_wholeNumbers", &Slider::get_wholeNumbers, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_wholeNumbers", &Slider::set_wholeNumbers, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_value", &Slider::get_value, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::SpecialName) \
    M("set_value", &Slider::set_value, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::SpecialName) \
    M("get_normalizedValue", &Slider::get_normalizedValue, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_normalizedValue", &Slider::set_normalizedValue, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_onValueChanged", &Slider::get_onValueChanged, MethodAttr::Public | MethodAttr::SpecialName) \
    M("SetDirection", &Slider::SetDirection, MethodAttr::Public) \
    M("OnDrag", &Slider::OnDrag, MethodAttr::Public | MethodAttr::Virtual) \
    M("OnInitializePotentialDrag", &Slider::OnInitializePotentialDrag, MethodAttr::Public | MethodAttr::Virtual) \
    X(EventHandlers<IDragHandler, IInitializePotentialDragHandler>)
class Slider : public Selectable
{
    VX_CLASS(Slider, Selectable, "VexalEngine.UI", "Slider", kUIImage, TypeAttr::Public)
    void Ctor();

    RectTransform* get_fillRect() { return m_FillRect; }
    void set_fillRect(RectTransform* value);
    RectTransform* get_handleRect() { return m_HandleRect; }
    void set_handleRect(RectTransform* value);
    SliderDirection get_direction() const { return m_Direction; }
    void set_direction(SliderDirection value);
    float get_minValue() const { return m_MinValue; }
    void set_minValue(float value);
    float get_maxValue() const { return m_MaxValue; }
    void set_maxValue(float value);
    bool get_wholeNumbers() const { return m_WholeNumbers; }
    void set_wholeNumbers(bool value);
    virtual float get_value();
    virtual void set_value(float value) { Set(value, true); }
    float get_normalizedValue();
    void set_normalizedValue(float value) { set_value(Mathf::Lerp(m_MinValue, m_MaxValue, value)); }
    SliderEvent* get_onValueChanged() { return m_OnValueChanged; }
    void SetDirection(SliderDirection direction, bool includeRectLayouts);

    void OnPointerDown(PointerEventData* eventData) override;
    virtual void OnDrag(PointerEventData* eventData);
    virtual void OnInitializePotentialDrag(PointerEventData* eventData) { vexrt::Ref(eventData)->useDragThreshold = false; }
    void OnMove(AxisEventData* eventData) override;

protected:
    void OnEnable() override;
    void OnRectTransformDimensionsChange() override;

private:
    void Set(float input, bool sendCallback);
    float ClampValue(float input);
    float StepSize() const { return m_WholeNumbers ? 1.0f : (m_MaxValue - m_MinValue) * 0.1f; }
    void UpdateCachedReferences();
    void UpdateVisuals();
    void UpdateDrag(PointerEventData* eventData, Camera* cam);
    bool MayDrag(PointerEventData* eventData) { return IsActive() && IsInteractable() && vexrt::Ref(eventData)->button == InputButton::Left; }
};
} // namespace VexalEngine::UI
