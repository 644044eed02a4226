// A viewport onto larger content: drags and the wheel move the content, free, clamped or eased
// back inside; scrollbars follow the position and set it, and can hide when all of it shows.
#pragma once
#include "Managed/Packages/UI/Core/Scrollbar.h"

namespace VexalEngine::UI
{
#define VX_VALUES_ScrollMovementType(V) V(Unrestricted, 0) V(Elastic, 1) V(Clamped, 2)
VX_ENUM(ScrollMovementType, int32_t, "VexalEngine.UI", "MovementType", kUIImage)
#define VX_VALUES_ScrollbarVisibility(V) V(Permanent, 0) V(AutoHide, 1) V(AutoHideAndExpandViewport, 2)
VX_ENUM(ScrollbarVisibility, int32_t, "VexalEngine.UI", "ScrollbarVisibility", kUIImage)

using ScrollPositionCallback = vexrt::Action<float>;

#define VX_MEMBERS_ScrollRect(F, S, M, X) \
    F(RectTransform*, m_Content, FieldAttr::Private, SerializeField) \
    F(bool, m_Horizontal, FieldAttr::Private, SerializeField) \
    F(bool, m_Vertical, FieldAttr::Private, SerializeField) \
    F(ScrollMovementType, m_MovementType, FieldAttr::Private, SerializeField) \
    F(float, m_Elasticity, FieldAttr::Private, SerializeField) \
    F(float, m_ScrollSensitivity, FieldAttr::Private, SerializeField) \
    F(RectTransform*, m_Viewport, FieldAttr::Private, SerializeField) \
    F(Scrollbar*, m_HorizontalScrollbar, FieldAttr::Private, SerializeField) \
    F(Scrollbar*, m_VerticalScrollbar, FieldAttr::Private, SerializeField) \
    F(ScrollbarVisibility, m_HorizontalScrollbarVisibility, FieldAttr::Private, SerializeField) \
    F(ScrollbarVisibility, m_VerticalScrollbarVisibility, FieldAttr::Private, SerializeField) \
    F(float, m_HorizontalScrollbarSpacing, FieldAttr::Private, SerializeField) \
    F(float, m_VerticalScrollbarSpacing, FieldAttr::Private, SerializeField) \
    F(Vector2, m_PointerStartLocalCursor, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(Vector2, m_ContentStartPosition, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(Rect, m_ViewBounds, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(Rect, m_ContentBounds, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(Vector2, m_Velocity, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(bool, m_Dragging, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(ScrollPositionCallback*, m_HorizontalCallback, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(ScrollPositionCallback*, m_VerticalCallback, FieldAttr::Private | FieldAttr::NotSerialized) \
    M(".ctor", &ScrollRect::Ctor, kProtected | MethodAttr::SpecialName | MethodAttr::RTSpecialName) \
    M("set_content", &ScrollRect::set_content, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_viewport", &ScrollRect::set_viewport, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_horizontal", &ScrollRect::set_horizontal, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_vertical", &ScrollRect::set_vertical, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_movementType", &ScrollRect::set_movementType, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_horizontalScrollbar", &ScrollRect::set_horizontalScrollbar, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_verticalScrollbar", &ScrollRect::set_verticalScrollbar, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_horizontalScrollbarVisibility", &ScrollRect::set_horizontalScrollbarVisibility, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_verticalScrollbarVisibility", &ScrollRect::set_verticalScrollbarVisibility, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_horizontalScrollbarSpacing", &ScrollRect::set_horizontalScrollbarSpacing, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_verticalScrollbarSpacing", &ScrollRect::set_verticalScrollbarSpacing, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_horizontalNormalizedPosition", &ScrollRect::get_horizontalNormalizedPosition, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_horizontalNormalizedPosition", &ScrollRect::set_horizontalNormalizedPosition, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_verticalNormalizedPosition", &ScrollRect::get_verticalNormalizedPosition, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_verticalNormalizedPosition", &ScrollRect::set_verticalNormalizedPosition, MethodAttr::Public | MethodAttr::SpecialName) \
    M("LateUpdate", &ScrollRect::LateUpdate, EventSystems::kHandler) \
    M("OnBeginDrag", &ScrollRect::OnBeginDrag, MethodAttr::Public | MethodAttr::Virtual) \
    M("OnDrag", &ScrollRect::OnDrag, MethodAttr::Public | MethodAttr::Virtual) \
    M("OnEndDrag", &ScrollRect::OnEndDrag, MethodAttr::Public | MethodAttr::Virtual) \
    M("OnScroll", &ScrollRect::OnScroll, MethodAttr::Public | MethodAttr::Virtual) \
    M("OnInitializePotentialDrag", &ScrollRect::OnInitializePotentialDrag, MethodAttr::Public | MethodAttr::Virtual) \
    X(EventHandlers<IInitializePotentialDragHandler, IBeginDragHandler, IDragHandler, IEndDragHandler, IScrollHandler>)
class ScrollRect : public UIBehaviour
{
    VX_CLASS(ScrollRect, UIBehaviour, "VexalEngine.UI", "ScrollRect", kUIImage, TypeAttr::Public)
    void Ctor();

    RectTransform* get_content() { return m_Content; }
    void set_content(RectTransform* value) { m_Content = value; }
    void set_viewport(RectTransform* value) { m_Viewport = value; }
    void set_horizontal(bool value) { m_Horizontal = value; }
    void set_vertical(bool value) { m_Vertical = value; }
    void set_movementType(ScrollMovementType value) { m_MovementType = value; }
    void set_elasticity(float value) { m_Elasticity = value; }
    void set_scrollSensitivity(float value) { m_ScrollSensitivity = value; }
    void set_horizontalScrollbar(Scrollbar* value) { Hook(m_HorizontalScrollbar, value, m_HorizontalCallback); }
    void set_verticalScrollbar(Scrollbar* value) { Hook(m_VerticalScrollbar, value, m_VerticalCallback); }
    void set_horizontalScrollbarVisibility(ScrollbarVisibility value) { m_HorizontalScrollbarVisibility = value; }
    void set_verticalScrollbarVisibility(ScrollbarVisibility value) { m_VerticalScrollbarVisibility = value; }
    void set_horizontalScrollbarSpacing(float value) { m_HorizontalScrollbarSpacing = value; }
    void set_verticalScrollbarSpacing(float value) { m_VerticalScrollbarSpacing = value; }

    // 0 shows the content's start (left, bottom), 1 its end.
    float get_horizontalNormalizedPosition() { return NormalizedPosition(0); }
    void set_horizontalNormalizedPosition(float value) { SetNormalizedPosition(value, 0); }
    float get_verticalNormalizedPosition() { return NormalizedPosition(1); }
    void set_verticalNormalizedPosition(float value) { SetNormalizedPosition(value, 1); }

    // Eases elastic content back inside, then brings the scrollbars up to date.
    void LateUpdate();
    virtual void OnInitializePotentialDrag(PointerEventData* eventData) { m_Velocity = Vector2{0, 0}; }
    virtual void OnBeginDrag(PointerEventData* eventData);
    virtual void OnDrag(PointerEventData* eventData);
    virtual void OnEndDrag(PointerEventData* eventData);
    virtual void OnScroll(PointerEventData* data);

protected:
    void OnEnable() override;
    void OnDisable() override;

private:
    void Hook(vexrt::Ref<Scrollbar>& slot, Scrollbar* value, ScrollPositionCallback*& callback);
    RectTransform* viewRect();
    void UpdateBounds();
    Vector2 CalculateOffset(Vector2 delta);
    void SetContentAnchoredPosition(Vector2 position);
    float NormalizedPosition(int32_t axis);
    void SetNormalizedPosition(float value, int32_t axis);
    void UpdateScrollbars(Vector2 offset);
    void UpdateScrollbarVisibility();
    void HorizontalScrollbarMoved(float value) { SetNormalizedPosition(value, 0); }
    void VerticalScrollbarMoved(float value) { SetNormalizedPosition(value, 1); }
};
} // namespace VexalEngine::UI
