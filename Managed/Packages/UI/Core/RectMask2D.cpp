#include "Managed/Packages/UI/Core/RectMask2D.h"
#include "Managed/Packages/UI/Core/MaskUtilities.h"
#include <algorithm>
#include "Managed/Engine/Canvas/RectTransformUtility.h"
#include "Managed/Packages/UI/Core/ObjectPool.h"

namespace VexalEngine::UI
{
using EventSystems::IsNull;

Rect CanvasSpaceRect(RectTransform* rect, Canvas* canvas)
{
    if (IsNull(canvas))
        return Rect{};
    auto* corners = Vector3Array::New(4);
    vexrt::Ref(rect)->GetWorldCorners(corners);
    auto* canvasTransform = static_cast<Transform*>(canvas->get_transform());
    Vector2 min{0, 0};
    Vector2 max{0, 0};
    for (int32_t i = 0; i < 4; ++i)
    {
        const Vector3 p = canvasTransform->InverseTransformPoint(corners->Elements()[i]);
        min = i == 0 ? Vector2{p.x, p.y} : Vector2{std::min(min.x, p.x), std::min(min.y, p.y)};
        max = i == 0 ? Vector2{p.x, p.y} : Vector2{std::max(max.x, p.x), std::max(max.y, p.y)};
    }
    return Rect{min.x, min.y, max.x - min.x, max.y - min.y};
}

void RectMask2D::Ctor()
{
    m_ClipTargets = ClippableSet::Create();
    m_Clippers = RectMask2DList::Create();
    m_ShouldRecalculateClipRects = true;
    MonoBehaviour::Ctor();
}

RectTransform* RectMask2D::get_rectTransform()
{
    if (!m_RectTransform)
        m_RectTransform = GetComponent<RectTransform>();
    return m_RectTransform;
}

Rect RectMask2D::get_canvasRect()
{
    // The outermost canvas, whose space every mask of a chain shares.
    auto* canvases = ListPool<Canvas*>::Get();
    EventSystems::OwnGameObject(this)->GetComponentsInParent(false, canvases);
    Canvas* canvas = canvases->get_Count() > 0 ? canvases->get_Item(canvases->get_Count() - 1) : nullptr;
    ListPool<Canvas*>::Release(canvases);
    return CanvasSpaceRect(get_rectTransform(), canvas);
}

bool RectMask2D::IsRaycastLocationValid(Vector2 sp, Camera* eventCamera)
{
    if (!get_isActiveAndEnabled())
        return true;
    return RectTransformUtility::RectangleContainsScreenPoint(get_rectTransform(), sp, eventCamera);
}

void RectMask2D::PerformClipping()
{
    if (m_ShouldRecalculateClipRects)
    {
        MaskUtilities::GetRectMasksForClip(this, m_Clippers);
        m_ShouldRecalculateClipRects = false;
    }
    bool validRect = true;
    const Rect clipRect = Clipping::FindCullAndClipWorldRect(m_Clippers.Get(), validRect);
    const bool clipRectChanged = !Rect::op_Equality(clipRect, m_LastClipRectCanvasSpace) || validRect != m_LastValidClipRect;
    if (clipRectChanged || m_ForceClip)
    {
        for (int32_t i = 0; i < m_ClipTargets->get_Count(); ++i)
            IClippable::SetClipRect(m_ClipTargets->get_Item(i), clipRect, validRect);
        m_LastClipRectCanvasSpace = clipRect;
        m_LastValidClipRect = validRect;
    }
    for (int32_t i = 0; i < m_ClipTargets->get_Count(); ++i)
        IClippable::Cull(m_ClipTargets->get_Item(i), m_LastClipRectCanvasSpace, m_LastValidClipRect);
    m_ForceClip = false;
}

void RectMask2D::AddClippable(vexrt::Object* clippable)
{
    if (!clippable)
        return;
    m_ShouldRecalculateClipRects = true;
    m_ClipTargets->AddUnique(clippable);
    m_ForceClip = true;
}

void RectMask2D::RemoveClippable(vexrt::Object* clippable)
{
    if (!clippable)
        return;
    m_ShouldRecalculateClipRects = true;
    IClippable::SetClipRect(clippable, Rect{}, false);
    m_ClipTargets->Remove(clippable);
    m_ForceClip = true;
}

void RectMask2D::OnEnable()
{
    UIBehaviour::OnEnable();
    m_ShouldRecalculateClipRects = true;
    ClipperRegistry::Register(this);
    MaskUtilities::Notify2DMaskStateChanged(this);
}

void RectMask2D::OnDisable()
{
    UIBehaviour::OnDisable();
    m_ClipTargets->Clear();
    m_Clippers->Clear();
    ClipperRegistry::Unregister(this);
    MaskUtilities::Notify2DMaskStateChanged(this);
}

void RectMask2D::OnTransformParentChanged()
{
    UIBehaviour::OnTransformParentChanged();
    m_ShouldRecalculateClipRects = true;
}

void RectMask2D::OnCanvasHierarchyChanged()
{
    UIBehaviour::OnCanvasHierarchyChanged();
    m_ShouldRecalculateClipRects = true;
}
} // namespace VexalEngine::UI
