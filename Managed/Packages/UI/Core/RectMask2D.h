// A rectangular mask: each frame it gives the common rectangle of its chain of rectangular
// masks to the maskable graphics below, which clip to it and hide when wholly outside.
#pragma once
#include "Managed/Packages/UI/Core/ClipperRegistry.h"
#include "Managed/Engine/Canvas/Canvas.h"
#include "Managed/Engine/RectTransform.h"
#include "Managed/Packages/UI/Core/MaskInterfaces.h"

namespace VexalEngine::UI
{
class RectMask2D;
using RectMask2DList = vexrt::List<RectMask2D*>;
using ClippableSet = IndexedSet<vexrt::Object*>; // of IClippable

#define VX_MEMBERS_RectMask2D(F, S, M, X) \
    F(RectTransform*, m_RectTransform, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(ClippableSet*, m_ClipTargets, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(bool, m_ShouldRecalculateClipRects, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(RectMask2DList*, m_Clippers, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(Rect, m_LastClipRectCanvasSpace, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(bool, m_LastValidClipRect, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(bool, m_ForceClip, FieldAttr::Private | FieldAttr::NotSerialized) \
    M(".ctor", &RectMask2D::Ctor, kProtected | MethodAttr::SpecialName | MethodAttr::RTSpecialName) \
    M("get_canvasRect", &RectMask2D::get_canvasRect, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_rectTransform", &RectMask2D::get_rectTransform, MethodAttr::Public | MethodAttr::SpecialName) \
    M("IsRaycastLocationValid", &RectMask2D::IsRaycastLocationValid, MethodAttr::Public | MethodAttr::Virtual) \
    M("PerformClipping", &RectMask2D::PerformClipping, MethodAttr::Public | MethodAttr::Virtual) \
    M("AddClippable", &RectMask2D::AddClippable, MethodAttr::Public) \
    M("RemoveClippable", &RectMask2D::RemoveClippable, MethodAttr::Public) \
    X(vexrt::Implements<IClipper>) \
    X(vexrt::Implements<ICanvasRaycastFilter>)
class RectMask2D : public EventSystems::UIBehaviour
{
    VX_CLASS(RectMask2D, EventSystems::UIBehaviour, "VexalEngine.UI", "RectMask2D", kUIImage, TypeAttr::Public)
    void Ctor();

    // The mask's rectangle in the space of the canvas it draws on.
    Rect get_canvasRect();
    RectTransform* get_rectTransform();
    virtual bool IsRaycastLocationValid(Vector2 sp, Camera* eventCamera);
    virtual void PerformClipping();
    void AddClippable(vexrt::Object* clippable);
    void RemoveClippable(vexrt::Object* clippable);

protected:
    void OnEnable() override;
    void OnDisable() override;
    void OnTransformParentChanged() override;
    void OnCanvasHierarchyChanged() override;
};

// The rectangle of a rect transform in a canvas's space, from its four world corners.
Rect CanvasSpaceRect(RectTransform* rect, Canvas* canvas);
} // namespace VexalEngine::UI
