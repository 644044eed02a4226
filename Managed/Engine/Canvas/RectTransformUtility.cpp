#include "Managed/Engine/Canvas/RectTransformUtility.h"
#include "Managed/Engine/Plane.h"

namespace VexalEngine
{
namespace
{
bool IsCamera(Camera* cam) { return Object::op_Inequality(cam, nullptr); }

// The children that are rect transforms, in order; a destroyed rect counts as none.
template <class Visit>
void ForEachRectChild(RectTransform* rect, Visit&& visit)
{
    const int32_t count = rect->get_childCount();
    for (int32_t i = 0; i < count; ++i)
    {
        Transform* child = rect->GetChild(i);
        if (child != nullptr && vexrt::IsSubclassOf(child->GetClass(), vexrt::ClassOf<RectTransform>()))
            visit(static_cast<RectTransform*>(child));
    }
}
} // namespace

Ray RectTransformUtility::ScreenPointToRay(Camera* cam, Vector2 screenPos)
{
    if (IsCamera(cam))
        return cam->ScreenPointToRay(Vector3{screenPos.x, screenPos.y, 0.0f}, Camera::Mono);
    return Ray::Make(Vector3{screenPos.x, screenPos.y, -100.0f}, Vector3::get_forward());
}

bool RectTransformUtility::ScreenPointToWorldPointInRectangle(RectTransform* rect, Vector2 screenPoint, Camera* cam, Vector3& worldPoint)
{
    worldPoint = Vector3{0.0f, 0.0f, 0.0f};
    if (rect == nullptr)
        vexrt::RaiseNullReference();
    const Ray ray = ScreenPointToRay(cam, screenPoint);
    const Plane plane = Plane::Make(Quaternion::op_Multiply(rect->get_rotation(), Vector3::get_back()), rect->get_position());
    float enter = 0.0f;
    if (!plane.Raycast(ray, enter))
        return false;
    worldPoint = ray.GetPoint(enter);
    return true;
}

bool RectTransformUtility::ScreenPointToLocalPointInRectangle(RectTransform* rect, Vector2 screenPoint, Camera* cam, Vector2& localPoint)
{
    localPoint = Vector2{0.0f, 0.0f};
    Vector3 world{};
    if (!ScreenPointToWorldPointInRectangle(rect, screenPoint, cam, world))
        return false;
    const Vector3 local = rect->InverseTransformPoint(world);
    localPoint = Vector2{local.x, local.y};
    return true;
}

Vector2 RectTransformUtility::WorldToScreenPoint(Camera* cam, Vector3 worldPoint)
{
    if (!IsCamera(cam))
        return {worldPoint.x, worldPoint.y};
    const Vector3 screen = cam->WorldToScreenPoint(worldPoint, Camera::Mono);
    return {screen.x, screen.y};
}

void RectTransformUtility::FlipLayoutOnAxis(RectTransform* rect, int32_t axis, bool keepPositioning, bool recursive)
{
    if (rect == nullptr)
        return;
    if (recursive)
        ForEachRectChild(rect, [axis](RectTransform* child) { FlipLayoutOnAxis(child, axis, false, true); });
    Vector2 pivot = rect->get_pivot();
    pivot.set_Item(axis, 1.0f - pivot.get_Item(axis));
    rect->set_pivot(pivot);
    if (keepPositioning)
        return;
    Vector2 anchoredPosition = rect->get_anchoredPosition();
    anchoredPosition.set_Item(axis, -anchoredPosition.get_Item(axis));
    rect->set_anchoredPosition(anchoredPosition);
    Vector2 anchorMin = rect->get_anchorMin();
    Vector2 anchorMax = rect->get_anchorMax();
    const float oldMin = anchorMin.get_Item(axis);
    anchorMin.set_Item(axis, 1.0f - anchorMax.get_Item(axis));
    anchorMax.set_Item(axis, 1.0f - oldMin);
    rect->set_anchorMin(anchorMin);
    rect->set_anchorMax(anchorMax);
}

void RectTransformUtility::FlipLayoutAxes(RectTransform* rect, bool keepPositioning, bool recursive)
{
    if (rect == nullptr)
        return;
    if (recursive)
        ForEachRectChild(rect, [](RectTransform* child) { FlipLayoutAxes(child, false, true); });
    rect->set_pivot(GetTransposed(rect->get_pivot()));
    rect->set_sizeDelta(GetTransposed(rect->get_sizeDelta()));
    if (keepPositioning)
        return;
    rect->set_anchoredPosition(GetTransposed(rect->get_anchoredPosition()));
    rect->set_anchorMin(GetTransposed(rect->get_anchorMin()));
    rect->set_anchorMax(GetTransposed(rect->get_anchorMax()));
}
} // namespace VexalEngine
