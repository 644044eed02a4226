#include "Managed/Packages/UI/Layout/Fitters.h"
#include "Managed/Packages/UI/Layout/LayoutRebuilder.h"
#include "Managed/Packages/UI/Layout/LayoutUtility.h"

namespace VexalEngine::UI
{
namespace
{
RectTransform* Cached(vexrt::Ref<RectTransform>& rect, Component* owner)
{
    if (!rect)
        rect = OwnRectTransform(owner);
    return rect;
}
RectTransform::Axis AxisOf(int32_t axis) { return axis == 0 ? RectTransform::Axis::Horizontal : RectTransform::Axis::Vertical; }
} // namespace

// ---- ContentSizeFitter ----

RectTransform* ContentSizeFitter::rectTransform() { return Cached(m_Rect, this); }

void ContentSizeFitter::OnEnable()
{
    UIBehaviour::OnEnable();
    SetDirty();
}

void ContentSizeFitter::OnDisable()
{
    m_Tracker.Clear();
    LayoutRebuilder::MarkLayoutForRebuild(rectTransform());
    UIBehaviour::OnDisable();
}

void ContentSizeFitter::SetDirty()
{
    if (!IsActive())
        return;
    LayoutRebuilder::MarkLayoutForRebuild(rectTransform());
}

void ContentSizeFitter::HandleSelfFittingAlongAxis(int32_t axis)
{
    const FitMode fitting = axis == 0 ? m_HorizontalFit : m_VerticalFit;
    if (fitting == FitMode::Unconstrained)
        return;
    m_Tracker.Add(this, rectTransform(), axis == 0 ? DrivenTransformProperties::SizeDeltaX : DrivenTransformProperties::SizeDeltaY);
    // Any mode but the minimum one fits the preferred size.
    const float size = fitting == FitMode::MinSize ? LayoutUtility::GetMinSize(m_Rect, axis) : LayoutUtility::GetPreferredSize(m_Rect, axis);
    rectTransform()->SetSizeWithCurrentAnchors(AxisOf(axis), size);
}

// ---- AspectRatioFitter ----

RectTransform* AspectRatioFitter::rectTransform() { return Cached(m_Rect, this); }

void AspectRatioFitter::set_aspectMode(AspectMode value)
{
    if (m_AspectMode == value)
        return;
    m_AspectMode = value;
    UpdateRect();
}

void AspectRatioFitter::set_aspectRatio(float value)
{
    if (m_AspectRatio == value)
        return;
    m_AspectRatio = value;
    UpdateRect();
}

void AspectRatioFitter::OnDisable()
{
    m_Tracker.Clear();
    LayoutRebuilder::MarkLayoutForRebuild(rectTransform());
    UIBehaviour::OnDisable();
}

Vector2 AspectRatioFitter::GetParentSize()
{
    RectTransform* parent = AsManaged<RectTransform>(rectTransform()->get_parent());
    return EventSystems::IsNull(parent) ? Vector2{0, 0} : parent->get_rect().get_size();
}

float AspectRatioFitter::GetSizeDeltaToProduceSize(float size, int32_t axis)
{
    return size - GetParentSize().get_Item(axis) * (rectTransform()->get_anchorMax().get_Item(axis) - rectTransform()->get_anchorMin().get_Item(axis));
}

void AspectRatioFitter::UpdateRect()
{
    if (!IsActive())
        return;
    m_Tracker.Clear();
    RectTransform* rect = rectTransform();
    switch (m_AspectMode)
    {
        case AspectMode::WidthControlsHeight:
            m_Tracker.Add(this, rect, DrivenTransformProperties::SizeDeltaY);
            rect->SetSizeWithCurrentAnchors(RectTransform::Axis::Vertical, rect->get_rect().width / m_AspectRatio);
            break;
        case AspectMode::HeightControlsWidth:
            m_Tracker.Add(this, rect, DrivenTransformProperties::SizeDeltaX);
            rect->SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, rect->get_rect().height * m_AspectRatio);
            break;
        case AspectMode::FitInParent:
        case AspectMode::EnvelopeParent:
        {
            m_Tracker.Add(this, rect, DrivenTransformProperties::Anchors | DrivenTransformProperties::AnchoredPosition | DrivenTransformProperties::SizeDelta);
            rect->set_anchorMin({0, 0});
            rect->set_anchorMax({1, 1});
            rect->set_anchoredPosition({0, 0});
            const Vector2 parentSize = GetParentSize();
            Vector2 sizeDelta{0, 0};
            // The largest rectangle of the ratio inside the parent, or the smallest around it.
            if ((parentSize.y * m_AspectRatio < parentSize.x) != (m_AspectMode == AspectMode::FitInParent))
                sizeDelta.y = GetSizeDeltaToProduceSize(parentSize.x / m_AspectRatio, 1);
            else
                sizeDelta.x = GetSizeDeltaToProduceSize(parentSize.y * m_AspectRatio, 0);
            rect->set_sizeDelta(sizeDelta);
            break;
        }
        case AspectMode::None:
            break;
    }
}
} // namespace VexalEngine::UI
