// How masks find what they clip: the root that restarts the stencil count, the stencil depth of
// a transform, the rectangular masks above a graphic, and the notices sent down when a mask
// changes.
#pragma once
#include "Managed/Packages/UI/Core/RectMask2D.h"

namespace VexalEngine::UI
{
#define VX_MEMBERS_MaskUtilities(F, S, M, X) \
    M("Notify2DMaskStateChanged", &MaskUtilities::Notify2DMaskStateChanged, MethodAttr::Public) \
    M("NotifyStencilStateChanged", &MaskUtilities::NotifyStencilStateChanged, MethodAttr::Public) \
    M("FindRootSortOverrideCanvas", &MaskUtilities::FindRootSortOverrideCanvas, MethodAttr::Public) \
    M("GetStencilDepth", &MaskUtilities::GetStencilDepth, MethodAttr::Public) \
    M("IsDescendantOrSelf", &MaskUtilities::IsDescendantOrSelf, MethodAttr::Public) \
    M("GetRectMaskForClippable", &MaskUtilities::GetRectMaskForClippable, MethodAttr::Public) \
    M("GetRectMasksForClip", &MaskUtilities::GetRectMasksForClip, MethodAttr::Public)
class MaskUtilities : public vexrt::Object
{
    VX_CLASS(MaskUtilities, vexrt::Object, "VexalEngine.UI", "MaskUtilities", kUIImage, TypeAttr::Public)

    // The clippables below the mask, not on its own object, recompute their clipping.
    static void Notify2DMaskStateChanged(Component* mask);
    // The maskables below the mask, not on its own object, recompute their stencil.
    static void NotifyStencilStateChanged(Component* mask);
    // The nearest active canvas above (or on) the transform that sorts on its own, else the
    // outermost; null without a canvas.
    static Transform* FindRootSortOverrideCanvas(Transform* start);
    // Enabled masks with an active graphic from the parent up to and including stopAfter.
    static int32_t GetStencilDepth(Transform* transform, Transform* stopAfter);
    static bool IsDescendantOrSelf(Transform* father, Transform* child);
    // The nearest enabled rectangular mask above the clippable that no sorting canvas separates.
    static RectMask2D* GetRectMaskForClippable(Component* clippable);
    // Every enabled rectangular mask above (or on) the clipper that no sorting canvas separates,
    // outermost first.
    static void GetRectMasksForClip(RectMask2D* clipper, RectMask2DList* masks);
};
} // namespace VexalEngine::UI
