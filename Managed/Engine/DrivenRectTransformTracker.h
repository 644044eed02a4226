// Records which rect-transform values a layout component drives, so editing tools can lock
// them; the player keeps no record, so every operation is empty here.
#pragma once
#include "Managed/Engine/RectTransform.h"

namespace VexalEngine
{
#define VX_VALUES_DrivenTransformProperties(V) \
    V(None, 0) \
    V(AnchoredPositionX, 2) \
    V(AnchoredPositionY, 4) \
    V(AnchorMinX, 256) \
    V(AnchorMinY, 512) \
    V(AnchorMaxX, 1024) \
    V(AnchorMaxY, 2048) \
    V(SizeDeltaX, 4096) \
    V(SizeDeltaY, 8192) \
    V(AnchoredPosition, 6) \
    V(AnchorMin, 768) \
    V(AnchorMax, 3072) \
    V(Anchors, 3840) \
    V(SizeDelta, 12288)
VX_ENUM(DrivenTransformProperties, int32_t, "VexalEngine", "DrivenTransformProperties", "VexalEngine.CoreModule.dll")

inline DrivenTransformProperties operator|(DrivenTransformProperties a, DrivenTransformProperties b)
{
    return DrivenTransformProperties(int32_t(a) | int32_t(b));
}

#define VX_MEMBERS_DrivenRectTransformTracker(F, S, M, X) \
    M("Add", &DrivenRectTransformTracker::Add, vexrt::MethodAttr::Public) \
    M("Clear", &DrivenRectTransformTracker::Clear, vexrt::MethodAttr::Public)
struct DrivenRectTransformTracker
{
    VX_STRUCT(DrivenRectTransformTracker, "VexalEngine", "DrivenRectTransformTracker", "VexalEngine.CoreModule.dll", vexrt::TypeAttr::Public)
    void Add(Object*, RectTransform*, DrivenTransformProperties) {}
    void Clear() {}
};
} // namespace VexalEngine
