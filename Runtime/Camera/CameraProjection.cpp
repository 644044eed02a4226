#include "Runtime/Camera/CameraProjection.h"
#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Camera/RendererScene.h"

namespace
{
Vector4f Row(const Matrix4x4f& m, int r) { return Vector4f(m.Get(r, 0), m.Get(r, 1), m.Get(r, 2), m.Get(r, 3)); }

Plane PlaneOf(const Vector4f& v) { return Plane(Vector3f(v.x, v.y, v.z), v.w); }

void Normalize(Plane& p)
{
    float length = Magnitude(p.normal);
    p.normal = Vector3f(p.normal.x / length, p.normal.y / length, p.normal.z / length);
    p.distance /= length;
}

// Far planes of very deep projections carry terms near float limits: scale by the largest
// component before squaring.
void NormalizeRobust(Plane& p)
{
    float n[3] = {p.normal.x, p.normal.y, p.normal.z};
    float largest = 0.0f;
    for (float& c : n)
    {
        if (std::fabs(c) <= 1e-16f)
            c = 0.0f;
        largest = std::max(largest, std::fabs(c));
    }
    if (largest == 0.0f)
    {
        p = Plane(Vector3f(0.0f, 1.0f, 0.0f), 0.0f);
        return;
    }
    for (float& c : n)
        c /= largest;
    float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    p.normal = Vector3f(n[0] / length, n[1] / length, n[2] / length);
    p.distance = p.distance / largest / length;
}

void RawPlanes(const Matrix4x4f& m, Plane planes[kPlaneFrustumCount])
{
    const Vector4f r0 = Row(m, 0), r1 = Row(m, 1), r2 = Row(m, 2), r3 = Row(m, 3);
    planes[kPlaneFrustumLeft] = PlaneOf(r3 + r0);
    planes[kPlaneFrustumRight] = PlaneOf(r3 - r0);
    planes[kPlaneFrustumBottom] = PlaneOf(r3 + r1);
    planes[kPlaneFrustumTop] = PlaneOf(r3 - r1);
    planes[kPlaneFrustumNear] = PlaneOf(r3 + r2);
    planes[kPlaneFrustumFar] = PlaneOf(r3 - r2);
}

} // namespace

void FrustumPlanesFromMatrix(const Matrix4x4f& m, Plane planes[kPlaneFrustumCount])
{
    RawPlanes(m, planes);
    for (int i = 0; i < kPlaneFrustumCount; ++i)
        Normalize(planes[i]);
}

float FrustumPlanesFromMatrixSafe(const Matrix4x4f& m, Plane planes[kPlaneFrustumCount])
{
    RawPlanes(m, planes);
    for (int i = 0; i < kPlaneFrustumFar; ++i)
        Normalize(planes[i]);
    NormalizeRobust(planes[kPlaneFrustumFar]);
    return planes[kPlaneFrustumFar].distance;
}

bool WorldToScreenPoint(const Vector3f& p, const Matrix4x4f& cameraToWorld, const Matrix4x4f& worldToClip, const Rectf& viewport, Vector3f& out)
{
    const Vector4f p4(p.x, p.y, p.z, 1.0f);
    float w = Dot(Row(worldToClip, 3), p4);
    if (std::fabs(w) <= 1e-7f)
    {
        out = Vector3f(0.0f, 0.0f, 0.0f);
        return false;
    }
    out.x = viewport.x + (1.0f + Dot(Row(worldToClip, 0), p4) / w) * viewport.width * 0.5f;
    out.y = viewport.y + (1.0f + Dot(Row(worldToClip, 1), p4) / w) * viewport.height * 0.5f;
    out.z = -Dot(p - cameraToWorld.GetPosition(), cameraToWorld.GetAxisZ());
    return true;
}

bool ScreenToWorldPoint(const Vector3f& screen, const Matrix4x4f& cameraToWorld, const Matrix4x4f& clipToWorld, const RectInt& viewport, Vector3f& out)
{
    out = Vector3f(0.0f, 0.0f, 0.0f);
    const float nx = (screen.x - float(viewport.x)) * 2.0f / float(viewport.width) - 1.0f;
    const float ny = (screen.y - float(viewport.y)) * 2.0f / float(viewport.height) - 1.0f;
    const Vector4f clip(nx, ny, 0.95f, 1.0f);
    const float w = Dot(Row(clipToWorld, 3), clip);
    if (std::fabs(w) <= 1e-7f)
        return false;
    const Vector3f q(Dot(Row(clipToWorld, 0), clip) / w, Dot(Row(clipToWorld, 1), clip) / w, Dot(Row(clipToWorld, 2), clip) / w);
    const Vector3f position = cameraToWorld.GetPosition();
    const Vector3f axisZ = cameraToWorld.GetAxisZ();
    const float t = -Dot(q - position, axisZ);
    if (std::fabs(t) < 1e-6f)
        return false;
    const bool orthographic = clipToWorld.Get(3, 0) == 0.0f && clipToWorld.Get(3, 1) == 0.0f && clipToWorld.Get(3, 2) == 0.0f && clipToWorld.Get(3, 3) == 1.0f;
    if (orthographic)
        out = q + axisZ * (t - screen.z);
    else
        out = position + (q - position) * (screen.z / t);
    return true;
}

void EncapsulateBoxes(const MinMaxAABB* boxes, size_t count, MinMaxAABB* box)
{
    if (box == nullptr)
        return;
    for (size_t i = 0; i < count; ++i)
    {
        box->min = Vector3f(std::min(box->min.x, boxes[i].min.x), std::min(box->min.y, boxes[i].min.y), std::min(box->min.z, boxes[i].min.z));
        box->max = Vector3f(std::max(box->max.x, boxes[i].max.x), std::max(box->max.y, boxes[i].max.y), std::max(box->max.z, boxes[i].max.z));
    }
}

void DispatchOnWillRenderObject(Vexal::Component* const* renderers, size_t count)
{
    RendererScene* scene = GetRendererScenePtr();
    if (scene != nullptr)
        scene->SetPreventAddRemove(true);
    // A script may destroy a renderer later in the list: each is looked up again before it hears.
    dynamic_array<int32_t> ids(kMemTempAlloc);
    ids.reserve(count);
    for (size_t i = 0; i < count; ++i)
        ids.push_back(renderers[i]->GetInstanceID());
    for (int32_t id : ids)
        if (Vexal::Component* renderer = static_cast<Vexal::Component*>(Object::IDToPointer(id)))
        {
            MessageData data;
            renderer->SendMessageAny(kOnWillRenderObject, data);
        }
    if (scene != nullptr)
        scene->SetPreventAddRemove(false);
}
