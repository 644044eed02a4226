#include "Managed/Packages/UI/Core/ScrollRect.h"
#include <cmath>
#include <limits>
#include "Managed/Engine/Canvas/RectTransformUtility.h"
#include "Managed/Engine/Time.h"

namespace VexalEngine::UI
{
namespace
{
// How far content dragged past an edge by `overStretching` follows: less the further it goes.
float RubberDelta(float overStretching, float viewSize)
{
    return (1.0f - 1.0f / ((std::fabs(overStretching) * 0.55f / viewSize) + 1.0f)) * viewSize * (overStretching < 0 ? -1.0f : 1.0f);
}

float MinOf(Rect r, int32_t axis) { return axis == 0 ? r.x : r.y; }
float SizeOf(Rect r, int32_t axis) { return axis == 0 ? r.width : r.height; }
} // namespace

void ScrollRect::Ctor()
{
    m_Horizontal = true;
    m_Vertical = true;
    m_MovementType = ScrollMovementType::Elastic;
    m_Elasticity = 0.1f;
    m_ScrollSensitivity = 1.0f;
    m_HorizontalScrollbarSpacing = -3;
    m_VerticalScrollbarSpacing = -3;
    MonoBehaviour::Ctor();
}

void ScrollRect::Hook(vexrt::Ref<Scrollbar>& slot, Scrollbar* value, ScrollPositionCallback*& callback)
{
    if (!callback)
        callback = &slot == &m_HorizontalScrollbar ? ScrollPositionCallback::Bind<&ScrollRect::HorizontalScrollbarMoved>(this)
                                                   : ScrollPositionCallback::Bind<&ScrollRect::VerticalScrollbarMoved>(this);
    if (!IsNull(slot))
        slot->get_onValueChanged()->RemoveCallback(callback);
    slot = value;
    if (!IsNull(slot))
        slot->get_onValueChanged()->AddCallback(callback);
}

RectTransform* ScrollRect::viewRect() { return IsNull(m_Viewport) ? static_cast<RectTransform*>(get_transform()) : m_Viewport.Get(); }

void ScrollRect::OnEnable()
{
    UIBehaviour::OnEnable();
    // Hooked again: a disabled scroll rect leaves its scrollbars alone.
    if (!IsNull(m_HorizontalScrollbar))
        Hook(m_HorizontalScrollbar, m_HorizontalScrollbar, m_HorizontalCallback);
    if (!IsNull(m_VerticalScrollbar))
        Hook(m_VerticalScrollbar, m_VerticalScrollbar, m_VerticalCallback);
}

void ScrollRect::OnDisable()
{
    if (!IsNull(m_HorizontalScrollbar) && m_HorizontalCallback)
        m_HorizontalScrollbar->get_onValueChanged()->RemoveCallback(m_HorizontalCallback);
    if (!IsNull(m_VerticalScrollbar) && m_VerticalCallback)
        m_VerticalScrollbar->get_onValueChanged()->RemoveCallback(m_VerticalCallback);
    m_Dragging = false;
    m_Velocity = Vector2{0, 0};
    UIBehaviour::OnDisable();
}

void ScrollRect::UpdateBounds()
{
    RectTransform* view = viewRect();
    m_ViewBounds = view->get_rect();
    if (IsNull(m_Content))
    {
        m_ContentBounds = Rect{};
        return;
    }
    // The content's corners in the viewport's space.
    auto* corners = Vector3Array::New(4);
    m_Content->GetWorldCorners(corners);
    Vector2 min{std::numeric_limits<float>::max(), std::numeric_limits<float>::max()};
    Vector2 max{-std::numeric_limits<float>::max(), -std::numeric_limits<float>::max()};
    for (int32_t i = 0; i < 4; ++i)
    {
        const Vector3 p = view->InverseTransformPoint(corners->Elements()[i]);
        min = Vector2{std::fmin(min.x, p.x), std::fmin(min.y, p.y)};
        max = Vector2{std::fmax(max.x, p.x), std::fmax(max.y, p.y)};
    }
    Rect content{min.x, min.y, max.x - min.x, max.y - min.y};
    // Content smaller than the view counts as the view's size, placed by its pivot.
    const Vector2 pivot = m_Content->get_pivot();
    for (int32_t axis = 0; axis < 2; ++axis)
    {
        const float excess = SizeOf(m_ViewBounds, axis) - SizeOf(content, axis);
        if (excess <= 0)
            continue;
        const float pivotOnAxis = axis == 0 ? pivot.x : pivot.y;
        if (axis == 0)
        {
            content.x -= excess * pivotOnAxis;
            content.width = m_ViewBounds.width;
        }
        else
        {
            content.y -= excess * pivotOnAxis;
            content.height = m_ViewBounds.height;
        }
    }
    m_ContentBounds = content;
}

Vector2 ScrollRect::CalculateOffset(Vector2 delta)
{
    Vector2 offset{0, 0};
    if (m_MovementType == ScrollMovementType::Unrestricted)
        return offset;
    for (int32_t axis = 0; axis < 2; ++axis)
    {
        if (!(axis == 0 ? m_Horizontal : m_Vertical))
            continue;
        const float d = axis == 0 ? delta.x : delta.y;
        const float min = MinOf(m_ContentBounds, axis) + d;
        const float max = min + SizeOf(m_ContentBounds, axis);
        const float viewMin = MinOf(m_ViewBounds, axis);
        const float viewMax = viewMin + SizeOf(m_ViewBounds, axis);
        float o = 0;
        if (min > viewMin)
            o = viewMin - min;
        else if (max < viewMax)
            o = viewMax - max;
        offset.set_Item(axis, o);
    }
    return offset;
}

void ScrollRect::SetContentAnchoredPosition(Vector2 position)
{
    const Vector2 current = m_Content->get_anchoredPosition();
    if (!m_Horizontal)
        position.x = current.x;
    if (!m_Vertical)
        position.y = current.y;
    if (position.x != current.x || position.y != current.y)
    {
        m_Content->set_anchoredPosition(position);
        UpdateBounds();
    }
}

void ScrollRect::OnBeginDrag(PointerEventData* eventData)
{
    if (vexrt::Ref(eventData)->button != InputButton::Left || !IsActive() || IsNull(m_Content))
        return;
    UpdateBounds();
    m_PointerStartLocalCursor = Vector2{0, 0};
    RectTransformUtility::ScreenPointToLocalPointInRectangle(viewRect(), eventData->position, eventData->get_pressEventCamera(), m_PointerStartLocalCursor);
    m_ContentStartPosition = m_Content->get_anchoredPosition();
    m_Dragging = true;
}

void ScrollRect::OnEndDrag(PointerEventData* eventData)
{
    if (vexrt::Ref(eventData)->button == InputButton::Left)
        m_Dragging = false;
}

void ScrollRect::OnDrag(PointerEventData* eventData)
{
    if (!m_Dragging || vexrt::Ref(eventData)->button != InputButton::Left || !IsActive())
        return;
    Vector2 localCursor{};
    if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(viewRect(), eventData->position, eventData->get_pressEventCamera(), localCursor))
        return;
    UpdateBounds();
    Vector2 position = m_ContentStartPosition + (localCursor - m_PointerStartLocalCursor);
    const Vector2 offset = CalculateOffset(position - m_Content->get_anchoredPosition());
    position = position + offset;
    if (m_MovementType == ScrollMovementType::Elastic)
    {
        if (offset.x != 0)
            position.x -= RubberDelta(offset.x, m_ViewBounds.width);
        if (offset.y != 0)
            position.y -= RubberDelta(offset.y, m_ViewBounds.height);
    }
    SetContentAnchoredPosition(position);
    UpdateScrollbars(CalculateOffset(Vector2{0, 0}));
}

void ScrollRect::OnScroll(PointerEventData* data)
{
    if (!IsActive() || IsNull(m_Content))
        return;
    UpdateBounds();
    Vector2 delta = vexrt::Ref(data)->scrollDelta;
    delta.y *= -1; // wheel up moves the content down
    if (m_Vertical && !m_Horizontal)
    {
        if (std::fabs(delta.x) > std::fabs(delta.y))
            delta.y = delta.x;
        delta.x = 0;
    }
    if (m_Horizontal && !m_Vertical)
    {
        if (std::fabs(delta.y) > std::fabs(delta.x))
            delta.x = delta.y;
        delta.y = 0;
    }
    Vector2 position = m_Content->get_anchoredPosition();
    position = position + Vector2{delta.x * m_ScrollSensitivity, delta.y * m_ScrollSensitivity};
    if (m_MovementType == ScrollMovementType::Clamped)
        position = position + CalculateOffset(position - m_Content->get_anchoredPosition());
    SetContentAnchoredPosition(position);
    UpdateScrollbars(CalculateOffset(Vector2{0, 0}));
}

void ScrollRect::LateUpdate()
{
    if (IsNull(m_Content))
        return;
    UpdateBounds();
    UpdateScrollbarVisibility();
    UpdateBounds();
    const float deltaTime = Time::get_unscaledDeltaTime();
    const Vector2 offset = CalculateOffset(Vector2{0, 0});
    if (!m_Dragging && (offset.x != 0 || offset.y != 0))
    {
        Vector2 position = m_Content->get_anchoredPosition();
        for (int32_t axis = 0; axis < 2; ++axis)
        {
            const float o = offset.get_Item(axis);
            if (o == 0)
                continue;
            if (m_MovementType == ScrollMovementType::Elastic)
            {
                float speed = m_Velocity.get_Item(axis);
                const float at = position.get_Item(axis);
                position.set_Item(axis, Mathf::SmoothDamp(at, at + o, speed, m_Elasticity, std::numeric_limits<float>::infinity(), deltaTime));
                m_Velocity.set_Item(axis, std::fabs(speed) < 1 ? 0 : speed);
            }
            else
                position.set_Item(axis, position.get_Item(axis) + o);
        }
        SetContentAnchoredPosition(position);
    }
    UpdateScrollbars(CalculateOffset(Vector2{0, 0}));
}

float ScrollRect::NormalizedPosition(int32_t axis)
{
    UpdateBounds();
    const float contentSize = SizeOf(m_ContentBounds, axis);
    const float viewSize = SizeOf(m_ViewBounds, axis);
    const float viewMin = MinOf(m_ViewBounds, axis);
    const float contentMin = MinOf(m_ContentBounds, axis);
    if (contentSize <= viewSize)
        return viewMin > contentMin ? 1.0f : 0.0f;
    return (viewMin - contentMin) / (contentSize - viewSize);
}

void ScrollRect::SetNormalizedPosition(float value, int32_t axis)
{
    if (IsNull(m_Content))
        return;
    UpdateBounds();
    const float hiddenLength = SizeOf(m_ContentBounds, axis) - SizeOf(m_ViewBounds, axis);
    const float contentBoundsMinPosition = MinOf(m_ViewBounds, axis) - value * hiddenLength;
    Vector2 position = m_Content->get_anchoredPosition();
    const float moved = contentBoundsMinPosition - MinOf(m_ContentBounds, axis);
    if (std::fabs(moved) > 0.01f)
    {
        position.set_Item(axis, position.get_Item(axis) + moved);
        m_Content->set_anchoredPosition(position);
        m_Velocity.set_Item(axis, 0);
        UpdateBounds();
    }
}

void ScrollRect::UpdateScrollbars(Vector2 offset)
{
    Scrollbar* bars[2] = {m_HorizontalScrollbar, m_VerticalScrollbar};
    for (int32_t axis = 0; axis < 2; ++axis)
    {
        Scrollbar* bar = bars[axis];
        if (IsNull(bar))
            continue;
        const float contentSize = SizeOf(m_ContentBounds, axis);
        bar->set_size(contentSize > 0 ? Mathf::Clamp01((SizeOf(m_ViewBounds, axis) - std::fabs(offset.get_Item(axis))) / contentSize) : 1.0f);
        bar->SetValueWithoutNotify(NormalizedPosition(axis));
    }
}

void ScrollRect::UpdateScrollbarVisibility()
{
    // Laid out against the whole scroll rect, as if no scrollbar took room.
    const Rect full = static_cast<RectTransform*>(get_transform())->get_rect();
    struct Bar
    {
        Scrollbar* bar;
        ScrollbarVisibility visibility;
        int32_t axis;
        float spacing;
    } bars[2] = {{m_HorizontalScrollbar, m_HorizontalScrollbarVisibility, 0, m_HorizontalScrollbarSpacing},
                 {m_VerticalScrollbar, m_VerticalScrollbarVisibility, 1, m_VerticalScrollbarSpacing}};
    for (const Bar& b : bars)
    {
        if (IsNull(b.bar) || b.visibility == ScrollbarVisibility::Permanent)
            continue;
        const bool needed = SizeOf(m_ContentBounds, b.axis) > SizeOf(full, b.axis) + 0.01f;
        GameObject* go = OwnGameObject(b.bar);
        if (go->get_activeSelf() != needed)
            go->SetActive(needed);
        if (b.visibility != ScrollbarVisibility::AutoHideAndExpandViewport || IsNull(m_Viewport))
            continue;
        // A vertical bar takes width from the viewport, a horizontal one height.
        const Rect barRect = static_cast<RectTransform*>(b.bar->get_transform())->get_rect();
        Vector2 sizeDelta = m_Viewport->get_sizeDelta();
        const float taken = needed ? -((b.axis == 1 ? barRect.width : barRect.height) + b.spacing) : 0.0f;
        sizeDelta.set_Item(b.axis == 1 ? 0 : 1, taken);
        m_Viewport->set_sizeDelta(sizeDelta);
    }
}
} // namespace VexalEngine::UI
