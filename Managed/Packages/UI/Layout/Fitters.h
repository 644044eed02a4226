// Self controllers: `ContentSizeFitter` sizes its own rect transform to its content's minimum or
// preferred size in the layout passes; `AspectRatioFitter` keeps it at an aspect ratio at once.
#pragma once
#include "Managed/Engine/DrivenRectTransformTracker.h"
#include "Managed/Packages/UI/Layout/LayoutElement.h"

namespace VexalEngine::UI
{
#define VX_VALUES_FitMode(V) V(Unconstrained, 0) V(MinSize, 1) V(PreferredSize, 2)
VX_ENUM(FitMode, int32_t, "VexalEngine.UI", "FitMode", kUIImage)

#define VX_MEMBERS_ContentSizeFitter(F, S, M, X) \
    F(FitMode, m_HorizontalFit, FieldAttr::Family) \
    F(FitMode, m_VerticalFit, FieldAttr::Family) \
    F(RectTransform*, m_Rect, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(DrivenRectTransformTracker, m_Tracker, FieldAttr::Private) \
    M("get_horizontalFit", &ContentSizeFitter::get_horizontalFit, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_horizontalFit", &ContentSizeFitter::set_horizontalFit, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_verticalFit", &ContentSizeFitter::get_verticalFit, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_verticalFit", &ContentSizeFitter::set_verticalFit, MethodAttr::Public | MethodAttr::SpecialName) \
    M("SetLayoutHorizontal", &ContentSizeFitter::SetLayoutHorizontal, MethodAttr::Public | MethodAttr::Virtual) \
    M("SetLayoutVertical", &ContentSizeFitter::SetLayoutVertical, MethodAttr::Public | MethodAttr::Virtual) \
    M("SetDirty", &ContentSizeFitter::SetDirty, kProtected) \
    X(vexrt::Implements<ILayoutController>) \
    X(vexrt::Implements<ILayoutSelfController>)
class ContentSizeFitter : public EventSystems::UIBehaviour
{
    VX_CLASS(ContentSizeFitter, EventSystems::UIBehaviour, "VexalEngine.UI", "ContentSizeFitter", kUIImage, TypeAttr::Public)
    FitMode get_horizontalFit() { return m_HorizontalFit; }
    void set_horizontalFit(FitMode value) { Store(m_HorizontalFit, value); }
    FitMode get_verticalFit() { return m_VerticalFit; }
    void set_verticalFit(FitMode value) { Store(m_VerticalFit, value); }

    void SetLayoutHorizontal()
    {
        m_Tracker.Clear();
        HandleSelfFittingAlongAxis(0);
    }
    void SetLayoutVertical() { HandleSelfFittingAlongAxis(1); }

    void OnEnable() override;
    void OnDisable() override;
    void OnRectTransformDimensionsChange() override { SetDirty(); }
    void SetDirty();

private:
    RectTransform* rectTransform();
    void HandleSelfFittingAlongAxis(int32_t axis);
    void Store(FitMode& field, FitMode value)
    {
        if (SetStruct(field, value))
            SetDirty();
    }
};

#define VX_VALUES_AspectMode(V) V(None, 0) V(WidthControlsHeight, 1) V(HeightControlsWidth, 2) V(FitInParent, 3) V(EnvelopeParent, 4)
VX_ENUM(AspectMode, int32_t, "VexalEngine.UI", "AspectMode", kUIImage)

#define VX_MEMBERS_AspectRatioFitter(F, S, M, X) \
    F(AspectMode, m_AspectMode, FieldAttr::Private) \
    F(float, m_AspectRatio, FieldAttr::Private) \
    F(RectTransform*, m_Rect, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(DrivenRectTransformTracker, m_Tracker, FieldAttr::Private) \
    M(".ctor", &AspectRatioFitter::Ctor, kProtected | MethodAttr::SpecialName | MethodAttr::RTSpecialName) \
    M("get_aspectMode", &AspectRatioFitter::get_aspectMode, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_aspectMode", &AspectRatioFitter::set_aspectMode, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_aspectRatio", &AspectRatioFitter::get_aspectRatio, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_aspectRatio", &AspectRatioFitter::set_aspectRatio, MethodAttr::Public | MethodAttr::SpecialName) \
    M("SetLayoutHorizontal", &AspectRatioFitter::SetLayoutHorizontal, MethodAttr::Public | MethodAttr::Virtual) \
    M("SetLayoutVertical", &AspectRatioFitter::SetLayoutVertical, MethodAttr::Public | MethodAttr::Virtual) \
    M("SetDirty", &AspectRatioFitter::SetDirty, kProtected) \
    X(vexrt::Implements<ILayoutController>) \
    X(vexrt::Implements<ILayoutSelfController>)
class AspectRatioFitter : public EventSystems::UIBehaviour
{
    VX_CLASS(AspectRatioFitter, EventSystems::UIBehaviour, "VexalEngine.UI", "AspectRatioFitter", kUIImage, TypeAttr::Public)
    void Ctor() { m_AspectRatio = 1; }
    AspectMode get_aspectMode() { return m_AspectMode; }
    void set_aspectMode(AspectMode value);
    float get_aspectRatio() { return m_AspectRatio; }
    void set_aspectRatio(float value);

    // It acts when its inputs change, not in the layout passes.
    void SetLayoutHorizontal() {}
    void SetLayoutVertical() {}

    void OnEnable() override { UpdateRect(); }
    void OnDisable() override;
    void OnRectTransformDimensionsChange() override { UpdateRect(); }
    void SetDirty() { UpdateRect(); }

private:
    RectTransform* rectTransform();
    void UpdateRect();
    float GetSizeDeltaToProduceSize(float size, int32_t axis);
    Vector2 GetParentSize();
};
} // namespace VexalEngine::UI
