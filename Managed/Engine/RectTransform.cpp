#include "Managed/Engine/RectTransform.h"
#include <atomic>
#include "Managed/Engine/Debug.h"

namespace VexalEngine
{
Vector3 RectTransform::get_anchoredPosition3D()
{
    Vector2 anchored = get_anchoredPosition();
    return {anchored.x, anchored.y, get_localPosition().z};
}

void RectTransform::set_anchoredPosition3D(Vector3 value)
{
    set_anchoredPosition(Vector2{value.x, value.y});
    Vector3 local = get_localPosition();
    local.z = value.z;
    set_localPosition(local);
}

void RectTransform::set_offsetMin(Vector2 value)
{
    Vector2 anchored = get_anchoredPosition();
    Vector2 size = get_sizeDelta();
    Vector2 pivot = get_pivot();
    Vector2 offset = value - (anchored - Vector2::Scale(size, pivot));
    set_sizeDelta(get_sizeDelta() - offset);
    Vector2 anchoredNow = get_anchoredPosition();
    Vector2 pivotNow = get_pivot();
    set_anchoredPosition(anchoredNow + Vector2::Scale(offset, Vector2::get_one() - pivotNow));
}

void RectTransform::set_offsetMax(Vector2 value)
{
    Vector2 anchored = get_anchoredPosition();
    Vector2 size = get_sizeDelta();
    Vector2 pivot = get_pivot();
    Vector2 offset = value - (anchored + Vector2::Scale(size, Vector2::get_one() - pivot));
    set_sizeDelta(get_sizeDelta() + offset);
    Vector2 anchoredNow = get_anchoredPosition();
    Vector2 pivotNow = get_pivot();
    set_anchoredPosition(anchoredNow + Vector2::Scale(offset, pivotNow));
}

bool RectTransform::CheckCornerArray(Vector3Array* corners, const char* message)
{
    if (corners && corners->Length() >= 4)
        return true;
    Debug::LogError(vexrt::NewStringUTF8(message));
    return false;
}

void RectTransform::GetLocalCorners(Vector3Array* fourCornersArray)
{
    if (!CheckCornerArray(fourCornersArray, "GetLocalCorners needs an array of at least four elements; nothing was written."))
        return;
    Rect r = get_rect();
    float x = r.get_x(), y = r.get_y(), w = r.get_width(), h = r.get_height();
    Vector3* c = fourCornersArray->Elements();
    c[0] = {x, y, 0.0f};
    c[1] = {x, y + h, 0.0f};
    c[2] = {x + w, y + h, 0.0f};
    c[3] = {x + w, y, 0.0f};
}

void RectTransform::GetWorldCorners(Vector3Array* fourCornersArray)
{
    if (!CheckCornerArray(fourCornersArray, "GetWorldCorners needs an array of at least four elements; nothing was written."))
        return;
    GetLocalCorners(fourCornersArray);
    Matrix4x4 localToWorld = get_localToWorldMatrix();
    Vector3* c = fourCornersArray->Elements();
    for (int i = 0; i < 4; ++i)
        c[i] = localToWorld.MultiplyPoint(c[i]);
}

void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float size)
{
    int32_t i = int32_t(axis);
    Vector2 sizeDelta = get_sizeDelta();
    float parentSize = GetParentSize().get_Item(i);
    float anchorMax = get_anchorMax().get_Item(i);
    float anchorMin = get_anchorMin().get_Item(i);
    sizeDelta.set_Item(i, size - parentSize * (anchorMax - anchorMin));
    set_sizeDelta(sizeDelta);
}

Vector2 RectTransform::GetParentSize()
{
    Transform* parent = get_parent();
    if (!parent || parent->GetClass() != vexrt::ClassOf<RectTransform>() || !Object::op_Implicit(parent))
        return {0.0f, 0.0f};
    Rect r = static_cast<RectTransform*>(parent)->get_rect();
    return {r.get_width(), r.get_height()};
}

void RectTransform::Publish(ReapplyDrivenProperties* handler, bool add)
{
    // Subscriptions from several threads must not lose one another.
    std::atomic_ref<ReapplyDrivenProperties*> slot(reapplyDrivenProperties);
    ReapplyDrivenProperties* seen = slot.load();
    for (;;)
    {
        ReapplyDrivenProperties* next = add ? ReapplyDrivenProperties::Combine(seen, handler) : ReapplyDrivenProperties::Remove(seen, handler);
        if (slot.compare_exchange_weak(seen, next))
            return;
    }
}

void RectTransform::SendReapplyDrivenProperties(RectTransform* driven)
{
    if (ReapplyDrivenProperties* handlers = reapplyDrivenProperties)
        handlers->Invoke(driven);
}
} // namespace VexalEngine
