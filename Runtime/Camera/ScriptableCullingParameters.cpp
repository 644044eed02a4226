// Filling a camera's culling parameters for one cull.
#include "Runtime/Camera/ScriptableCullingParameters.h"
#include <algorithm>
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Graphics/Quality/QualitySettings.h"
#include "Runtime/Math/EulerAngles.h"
#include "Runtime/Transform/Transform.h"

namespace
{
Vector3f NormalizedOrZero(const Vector3f& v)
{
    const float length = Magnitude(v);
    return length <= 1e-5f ? Vector3f(0, 0, 0) : v / length;
}

Vector3f ClipToWorld(const Matrix4x4f& m, float x, float y, float z)
{
    const float w = m.Get(3, 0) * x + m.Get(3, 1) * y + m.Get(3, 2) * z + m.Get(3, 3);
    const Vector3f p = m.MultiplyPoint3(Vector3f(x, y, z));
    return w != 0.0f ? p / w : p;
}

// False when some near/far corner pair does not lie on a ray from the camera position: the
// projection is not a plain perspective from there (orthographic, oblique, off-centre).
bool IsPlainPerspectiveFrom(const Vector3f& position, const Matrix4x4f& clipToWorld, float ratio)
{
    const float corners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    for (const auto& c : corners)
    {
        const Vector3f n = ClipToWorld(clipToWorld, c[0], c[1], -1.0f);
        const Vector3f f = ClipToWorld(clipToWorld, c[0], c[1], 1.0f);
        if (SqrMagnitude(position + (n - position) * ratio - f) > 0.01f * SqrMagnitude(f - n))
            return false;
    }
    return true;
}
} // namespace

bool Camera::GetScriptableCullingParameters(bool stereo, ScriptableCullingParameters& out)
{
    if (!IsValidToRender())
        return false;
    out.minusOne = -1.0f;
    // No XR device here can combine the eyes' frusta, so every cull is a mono one.
    (void)stereo;
    CalculateCullingParameters(out.scene);
    out.position = out.scene.lodParameters.cameraPosition;
    out.farDistance = GetFar();
    out.reserved0 = 0;
    out.flags |= kCullingFlagsAlways;
    out.cullingMask = GetCullingMask();
    out.cameraInstanceID = GetInstanceID();
    out.reserved1 = 0;

    out.scene.cullingMask = GetCullingMask();
    out.scene.sceneMask = uint64_t(1) << 63;
    const Rectf rect = GetScreenViewportRect();
    out.screenRect[0] = rect.x;
    out.screenRect[1] = rect.y;
    out.screenRect[2] = rect.width;
    out.screenRect[3] = rect.height;
    const Matrix4x4f cameraToWorld = GetCameraToWorldMatrix();
    out.viewDirection = NormalizedOrZero(cameraToWorld.GetAxisZ()) * -1.0f;
    out.projectionNear = GetProjectionNear();
    out.projectionFar = GetProjectionFar();
    out.cameraNear = GetNear();
    out.cameraFar = GetFar();
    out.aspect = GetAspect();

    out.worldToCamera = GetWorldToCameraMatrix();
    out.worldToClip = GetWorldToClipMatrix();
    InvertMatrixGeneral(out.worldToCamera, out.cameraToWorld);
    InvertMatrixGeneral(out.worldToClip, out.clipToWorld);

    if (Transform* transform = GetCameraTransform())
    {
        Vector3f localUp = transform->InverseTransformDirection(Vector3f(0, 1, 0));
        localUp.z = 0;
        out.up = NormalizedOrZero(transform->TransformDirection(localUp));
        out.forward = transform->TransformDirection(Vector3f(0, 0, 1));
        out.right = NormalizedOrZero(Cross(out.up, out.forward));
        out.eulerAngles = QuaternionToEulerByOrder(transform->GetRotation(), RotationOrder(4));
    }
    out.velocity = GetVelocity();
    out.frustumWidth = GetFrustumWidthAtFarPlane();

    const float fieldOfView = out.scene.lodParameters.fieldOfView;
    out.cameraWorldToClip = out.worldToClip;
    const float ratio = out.projectionNear != 0.0f ? out.projectionFar / out.projectionNear : 0.0f;
    if (!IsPlainPerspectiveFrom(out.position, out.clipToWorld, ratio))
    {
        out.cameraWorldToClip = MakeProjectionForRange(out.cameraNear, out.cameraFar, fieldOfView, out.aspect);
        out.cameraWorldToClip.MultiplyInPlace(out.worldToCamera);
        InvertMatrixGeneral(out.cameraWorldToClip, out.clipToWorld);
    }
    out.implicitProjection = MakeProjectionForRange(out.projectionNear, out.projectionFar, fieldOfView, out.aspect);
    out.hasObliqueProjection = HasObliqueTerms(GetProjectionMatrix()) ? 1 : 0;
    out.projectionNotExplicit = GetProjectionMatrixMode() != 0 ? 1 : 0;

    const GraphicsSettings* graphics = GetGraphicsSettingsPtr();
    const bool pipelineAsset = graphics != nullptr && DereferenceInstanceIDUntyped(graphics->GetCustomRenderPipeline()) != nullptr;
    float shadowDistance = GetFar();
    if (pipelineAsset)
        out.flags |= kCullingFlagShadowCasters;
    else if (const QualitySettings* quality = GetQualitySettingsPtr())
    {
        shadowDistance = std::min(shadowDistance, quality->GetShadowDistance());
        if (quality->GetCurrent().shadows != 0)
            out.flags |= kCullingFlagShadowCasters;
    }
    ExtractCullingPlanes(*this, out.shadowCullingPlanes, out.cameraWorldToClip, out.planeValues[0], true, shadowDistance);
    std::copy(out.shadowCullingPlanes, out.shadowCullingPlanes + 6, out.cameraCullingPlanes);

    std::copy(GetState().m_LayerCullDistances, GetState().m_LayerCullDistances + 32, out.layerCullDistances);
    out.layerCullSpherical = GetState().m_LayerCullSpherical != 0 ? 1 : 0;
    out.stereoWorldToClip[0] = GetEyeWorldToClip(0);
    out.stereoWorldToClip[1] = GetEyeWorldToClip(1);
    out.cameraType = m_State.m_CameraKind;
    if (m_State.m_OwningScene != nullptr)
        out.scene.sceneMask = GetOwningSceneCullingMask();
    return true;
}
