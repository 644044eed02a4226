#pragma once
// Geometry the camera, culling and probes share: frustum planes of a matrix, projecting
// points between world and screen, growing a box by boxes, and the "OnWillRenderObject"
// message sent before a camera draws the renderers that asked for it. Pure functions
// apart from the dispatch; safe on culling jobs.
#include <cstddef>
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Geometry/Intersection.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Transform/RectTransform.h"

namespace Vexal
{
class Component;
}

enum FrustumPlane
{
    kPlaneFrustumLeft = 0,
    kPlaneFrustumRight,
    kPlaneFrustumBottom,
    kPlaneFrustumTop,
    kPlaneFrustumNear,
    kPlaneFrustumFar,
    kPlaneFrustumCount,
};

// Left, right, bottom, top, near, far; each normalised (no epsilon).
void FrustumPlanesFromMatrix(const Matrix4x4f& m, Plane planes[kPlaneFrustumCount]);
// As above, with the far plane normalised so that huge or vanishing terms survive; returns
// the far plane's distance.
float FrustumPlanesFromMatrixSafe(const Matrix4x4f& m, Plane planes[kPlaneFrustumCount]);

// Screen position of `p` with z the distance in front of the camera; false (and zero) when
// the point sits on the camera plane.
bool WorldToScreenPoint(const Vector3f& p, const Matrix4x4f& cameraToWorld, const Matrix4x4f& worldToClip, const Rectf& viewport, Vector3f& out);
// World point at `screen.z` in front of the camera under the screen point; false (and zero)
// when the unprojection degenerates.
bool ScreenToWorldPoint(const Vector3f& screen, const Matrix4x4f& cameraToWorld, const Matrix4x4f& clipToWorld, const RectInt& viewport, Vector3f& out);

// Grows `box` by each of `count` boxes; nothing when `box` is null.
void EncapsulateBoxes(const MinMaxAABB* boxes, size_t count, MinMaxAABB* box);

// Sends "OnWillRenderObject" to each renderer's game object with the renderer scene locked,
// so scripts that add or remove renderers meanwhile wait for the scene's next sync; a renderer
// destroyed by an earlier one's script hears nothing.
void DispatchOnWillRenderObject(Vexal::Component* const* renderers, size_t count);
