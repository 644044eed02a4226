// Screen-point and layout maths over rect transforms: hits of screen points on a rect's plane,
// screen projections with or without a camera, mirroring a layout, and pixel snapping.
#pragma once
#include "Managed/Engine/Canvas/Canvas.h"
#include "Managed/Engine/Ray.h"
#include "Managed/Engine/RectTransform.h"

namespace VexalEngine::icalls
{
VX_MANAGED_ICALL(RectTransformUtility_PixelAdjustPoint_Injected,
                 "VexalEngine.RectTransformUtility::PixelAdjustPoint_Injected(VexalEngine.Vector2&,VexalEngine.Transform,VexalEngine.Canvas,VexalEngine.Vector2&)",
                 void (*)(const Vector2f*, ScriptingObjectPtr, ScriptingObjectPtr, Vector2f*));
VX_MANAGED_ICALL(RectTransformUtility_PixelAdjustRect_Injected,
                 "VexalEngine.RectTransformUtility::PixelAdjustRect_Injected(VexalEngine.RectTransform,VexalEngine.Canvas,VexalEngine.Rect&)",
                 void (*)(ScriptingObjectPtr, ScriptingObjectPtr, Rectf*));
VX_MANAGED_ICALL(RectTransformUtility_PointInRectangle_Injected,
                 "VexalEngine.RectTransformUtility::PointInRectangle_Injected(VexalEngine.Vector2&,VexalEngine.RectTransform,VexalEngine.Camera)",
                 ScriptingBool (*)(const Vector2f*, ScriptingObjectPtr, ScriptingObjectPtr));
} // namespace VexalEngine::icalls

namespace VexalEngine
{
#define VX_MEMBERS_RectTransformUtility(F, S, M, X) \
    M("RectangleContainsScreenPoint", &RectTransformUtility::RectangleContainsScreenPoint, MethodAttr::Public) \
    M("PointInRectangle", &RectTransformUtility::PointInRectangle, MethodAttr::Private) \
    M("ScreenPointToWorldPointInRectangle", &RectTransformUtility::ScreenPointToWorldPointInRectangle, MethodAttr::Public) \
    M("ScreenPointToLocalPointInRectangle", &RectTransformUtility::ScreenPointToLocalPointInRectangle, MethodAttr::Public) \
    M("ScreenPointToRay", &RectTransformUtility::ScreenPointToRay, MethodAttr::Public) \
    M("WorldToScreenPoint", &RectTransformUtility::WorldToScreenPoint, MethodAttr::Public) \
    M("FlipLayoutOnAxis", &RectTransformUtility::FlipLayoutOnAxis, MethodAttr::Public) \
    M("FlipLayoutAxes", &RectTransformUtility::FlipLayoutAxes, MethodAttr::Public) \
    M("GetTransposed", &RectTransformUtility::GetTransposed, MethodAttr::Private) \
    M("PixelAdjustPoint", &RectTransformUtility::PixelAdjustPoint, MethodAttr::Public) \
    M("PixelAdjustRect", &RectTransformUtility::PixelAdjustRect, MethodAttr::Public)
class RectTransformUtility : public vexrt::Object
{
    VX_CLASS(RectTransformUtility, vexrt::Object, "VexalEngine", "RectTransformUtility", kUIModuleImage,
             TypeAttr::Public | TypeAttr::Abstract | TypeAttr::Sealed)
    static bool RectangleContainsScreenPoint(RectTransform* rect, Vector2 screenPoint, Camera* cam) { return PointInRectangle(screenPoint, rect, cam); }
    static bool PointInRectangle(Vector2 screenPoint, RectTransform* rect, Camera* cam)
    {
        return icalls::RectTransformUtility_PointInRectangle_Injected(reinterpret_cast<const Vector2f*>(&screenPoint), rect, cam) != 0;
    }
    static bool ScreenPointToWorldPointInRectangle(RectTransform* rect, Vector2 screenPoint, Camera* cam, Vector3& worldPoint);
    static bool ScreenPointToLocalPointInRectangle(RectTransform* rect, Vector2 screenPoint, Camera* cam, Vector2& localPoint);
    static Ray ScreenPointToRay(Camera* cam, Vector2 screenPos);
    static Vector2 WorldToScreenPoint(Camera* cam, Vector3 worldPoint);
    static void FlipLayoutOnAxis(RectTransform* rect, int32_t axis, bool keepPositioning, bool recursive);
    static void FlipLayoutAxes(RectTransform* rect, bool keepPositioning, bool recursive);
    static Vector2 GetTransposed(Vector2 input) { return {input.y, input.x}; }
    static Vector2 PixelAdjustPoint(Vector2 point, Transform* elementTransform, Canvas* canvas)
    {
        Vector2 result{};
        icalls::RectTransformUtility_PixelAdjustPoint_Injected(reinterpret_cast<const Vector2f*>(&point), elementTransform, canvas,
                                                               reinterpret_cast<Vector2f*>(&result));
        return result;
    }
    static Rect PixelAdjustRect(RectTransform* rectTransform, Canvas* canvas)
    {
        Rect result{};
        icalls::RectTransformUtility_PixelAdjustRect_Injected(rectTransform, canvas, reinterpret_cast<Rectf*>(&result));
        return result;
    }
};
} // namespace VexalEngine
