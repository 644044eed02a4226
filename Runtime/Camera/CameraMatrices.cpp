// The camera's matrices, viewports and conversions between screen, viewport, camera and
// world space.
#include <cmath>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraProjection.h"
#include "Runtime/Camera/DeviceMatrixScopes.h"
#include "Runtime/Camera/ICameraTargets.h"
#include "Runtime/Camera/IXRCameraDevice.h"
#include "Runtime/Misc/ScreenManager.h"
#include "Runtime/GfxDevice/ScaledSurfaceRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Word.h"

namespace
{
constexpr float kRadiansToDoubleDegrees = 114.59156f;

bool HasOffDiagonal3x3(const Matrix4x4f& m)
{
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            if (r != c && m.Get(r, c) != 0.0f)
                return true;
    return false;
}

Matrix4x4f Inverse(const Matrix4x4f& m)
{
    Matrix4x4f out;
    if (!InvertMatrixGeneral(m, out))
        out = Matrix4x4f::identity;
    return out;
}

Matrix4x4f AffineInverse(const Matrix4x4f& m)
{
    Matrix4x4f out;
    if (!InvertMatrixAffine(m, out))
        out = Matrix4x4f::identity;
    return out;
}

Vector4f Transform4(const Matrix4x4f& m, const Vector4f& v)
{
    return Vector4f(m.Get(0, 0) * v.x + m.Get(0, 1) * v.y + m.Get(0, 2) * v.z + m.Get(0, 3) * v.w,
                    m.Get(1, 0) * v.x + m.Get(1, 1) * v.y + m.Get(1, 2) * v.z + m.Get(1, 3) * v.w,
                    m.Get(2, 0) * v.x + m.Get(2, 1) * v.y + m.Get(2, 2) * v.z + m.Get(2, 3) * v.w,
                    m.Get(3, 0) * v.x + m.Get(3, 1) * v.y + m.Get(3, 2) * v.z + m.Get(3, 3) * v.w);
}

Rectf Intersect(const Rectf& a, const Rectf& b)
{
    const float x0 = std::max(a.x, b.x), y0 = std::max(a.y, b.y);
    const float x1 = std::min(a.x + a.width, b.x + b.width), y1 = std::min(a.y + a.height, b.y + b.height);
    return Rectf{x0, y0, std::max(0.0f, x1 - x0), std::max(0.0f, y1 - y0)};
}

// A plane's distance from the origin along its normal.
float PlaneDistance(const Vector4f& p, float sign) { return sign * p.w / std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z); }

Transform* TransformOf(const Camera& camera) { return camera.GetCameraTransform(); }
} // namespace

// ---- view and projection ----

const Matrix4x4f& Camera::GetWorldToCameraMatrix()
{
    if (m_State.m_ImplicitWorldToCamera)
    {
        Matrix4x4f w = Matrix4x4f::identity;
        if (Transform* t = TransformOf(*this))
            w.MakeTranslationRotationInverse(t->GetPosition(), t->GetRotation());
        for (int c = 0; c < 4; ++c)
            w.Get(2, c) = -w.Get(2, c);
        m_State.m_WorldToCameraMatrix = w;
    }
    return m_State.m_WorldToCameraMatrix;
}

void Camera::SetWorldToCameraMatrix(const Matrix4x4f& matrix)
{
    m_State.m_WorldToCameraMatrix = matrix;
    m_State.m_ImplicitWorldToCamera = 0;
}

void Camera::ResetWorldToCameraMatrix() { m_State.m_ImplicitWorldToCamera = 1; }

Matrix4x4f Camera::GetCameraToWorldMatrix() { return Inverse(GetWorldToCameraMatrix()); }

Matrix4x4f Camera::MakePhysicalProjection(Vector2f sensor, Vector2f lens, int32_t gateFit, float f, float zNear, float zFar, float aspect)
{
    const float g = sensor.y * aspect / sensor.x;
    if (g == 1.0f)
        gateFit = kGateFitStretch;
    else if ((gateFit == kGateFitFill && g > 1.0f) || (gateFit == kGateFitOverscan && g < 1.0f))
        gateFit = kGateFitHorizontal;
    else if (gateFit == kGateFitFill || gateFit == kGateFitOverscan)
        gateFit = kGateFitVertical;
    Matrix4x4f m;
    if (gateFit == kGateFitHorizontal)
    {
        const float fov = atanf(sensor.x / aspect * 0.5f / f) * kRadiansToDoubleDegrees;
        lens.y *= g;
        m.MakePerspective(fov, aspect, zNear, zFar);
    }
    else
    {
        const float fov = atanf(sensor.y * 0.5f / f) * kRadiansToDoubleDegrees;
        if (gateFit == kGateFitVertical)
            lens.x /= g;
        m.MakePerspective(fov, gateFit == kGateFitStretch ? sensor.x / sensor.y : aspect, zNear, zFar);
    }
    m.Get(0, 2) = 2.0f * lens.x;
    m.Get(1, 2) = 2.0f * lens.y;
    return m;
}

void Camera::UpdateImplicitProjection(Matrix4x4f& out, float zNear)
{
    const CameraState& s = m_State;
    if (s.m_projectionMatrixMode == kProjectionPhysical)
        out = MakePhysicalProjection(s.m_SensorSize, s.m_LensShift, s.m_GateFitMode, s.m_FocalLength, zNear, s.m_FarClip, s.m_Aspect);
    else if (s.m_Orthographic)
        out.MakeOrthographic(-s.m_OrthographicSize * s.m_Aspect, s.m_OrthographicSize * s.m_Aspect, -s.m_OrthographicSize, s.m_OrthographicSize, zNear,
                             s.m_FarClip);
    else
        out.MakePerspective(GetFieldOfView(), s.m_Aspect, zNear, s.m_FarClip);
}

const Matrix4x4f& Camera::GetProjectionMatrix()
{
    if (m_State.m_ProjectionDirty)
    {
        if (m_State.m_projectionMatrixMode != kProjectionExplicit)
            UpdateImplicitProjection(m_State.m_ProjectionMatrix, m_State.m_NearClip);
        m_State.m_ProjectionDirty = 0;
    }
    return m_State.m_ProjectionMatrix;
}

bool Camera::HasObliqueTerms(const Matrix4x4f& p) { return p.Get(2, 0) != 0.0f || p.Get(2, 1) != 0.0f; }

void Camera::SetProjectionMatrix(const Matrix4x4f& matrix)
{
    m_State.m_ProjectionMatrix = matrix;
    m_State.m_projectionMatrixMode = kProjectionExplicit;
    if (!HasObliqueTerms(matrix))
    {
        m_State.m_NonJitteredProjectionMatrix = matrix;
        m_State.m_ImplicitNonJittered = 0;
    }
}

void Camera::ResetProjectionMatrix()
{
    m_State.m_projectionMatrixMode = kProjectionImplicit;
    SetDirty();
    m_State.m_ImplicitNonJittered = 1;
}

void Camera::SetNonJitteredProjectionMatrix(const Matrix4x4f& matrix)
{
    m_ExplicitNonJitteredProjection = matrix;
    m_HasExplicitNonJittered = 1;
}

Matrix4x4f Camera::GetNonJitteredProjectionMatrix() { return m_HasExplicitNonJittered ? m_ExplicitNonJitteredProjection : GetProjectionMatrix(); }

Matrix4x4f Camera::GetNonJitteredProjectionWithNear(float zNear)
{
    if (m_State.m_ImplicitNonJittered && m_State.m_NonJitteredDirty)
    {
        UpdateImplicitProjection(m_State.m_NonJitteredProjectionMatrix, m_State.m_NearClip);
        m_State.m_NonJitteredDirty = 0;
    }
    Matrix4x4f m = m_State.m_NonJitteredProjectionMatrix;
    m.AdjustDepthRange(zNear, m_State.m_FarClip);
    return m;
}

Matrix4x4f Camera::GetStereoProjectionWithNear(int32_t eye, float zNear)
{
    Matrix4x4f m = GetStereoProjectionMatrix(eye);
    m.AdjustDepthRange(zNear, m_State.m_FarClip);
    return m;
}

Matrix4x4f Camera::MakeProjectionForRange(float zNear, float zFar, float fieldOfView, float aspect) const
{
    Matrix4x4f m;
    if (m_State.m_Orthographic)
        m.MakeOrthographic(-m_State.m_OrthographicSize * m_State.m_Aspect, m_State.m_OrthographicSize * m_State.m_Aspect, -m_State.m_OrthographicSize,
                           m_State.m_OrthographicSize, zNear, zFar);
    else
        m.MakePerspective(fieldOfView, aspect, zNear, zFar);
    return m;
}

const Matrix4x4f& Camera::GetWorldToClipMatrix()
{
    Matrix4x4f m = GetProjectionMatrix();
    m.MultiplyInPlace(GetWorldToCameraMatrix());
    m_State.m_WorldToClipMatrix = m;
    return m_State.m_WorldToClipMatrix;
}

float Camera::GetProjectionNear()
{
    const Matrix4x4f& p = GetProjectionMatrix();
    if (m_State.m_projectionMatrixMode == kProjectionImplicit || HasOffDiagonal3x3(p))
        return m_State.m_NearClip;
    const Vector4f r2(p.Get(2, 0), p.Get(2, 1), p.Get(2, 2), p.Get(2, 3)), r3(p.Get(3, 0), p.Get(3, 1), p.Get(3, 2), p.Get(3, 3));
    return PlaneDistance(r3 + r2, -1.0f);
}

float Camera::GetProjectionFar()
{
    const Matrix4x4f& p = GetProjectionMatrix();
    if (m_State.m_projectionMatrixMode == kProjectionImplicit || HasOffDiagonal3x3(p))
        return m_State.m_FarClip;
    const Vector4f r2(p.Get(2, 0), p.Get(2, 1), p.Get(2, 2), p.Get(2, 3)), r3(p.Get(3, 0), p.Get(3, 1), p.Get(3, 2), p.Get(3, 3));
    return PlaneDistance(r3 - r2, 1.0f);
}

CameraMatrixState Camera::GetMatrixState() const
{
    return CameraMatrixState{m_State.m_WorldToCameraMatrix, m_State.m_ProjectionMatrix, m_State.m_NonJitteredProjectionMatrix,
                             m_State.m_ImplicitWorldToCamera, m_State.m_projectionMatrixMode, m_State.m_ImplicitNonJittered};
}

void Camera::SetMatrixState(const CameraMatrixState& state)
{
    m_State.m_WorldToCameraMatrix = state.view;
    m_State.m_ProjectionMatrix = state.projection;
    m_State.m_NonJitteredProjectionMatrix = state.nonJitteredProjection;
    m_State.m_ImplicitWorldToCamera = uint8_t(state.implicitView);
    m_State.m_projectionMatrixMode = state.projectionMode;
    m_State.m_ImplicitNonJittered = uint8_t(state.implicitNonJittered);
    SetDirty();
}

void Camera::UpdatePhysicalProjectionValues()
{
    const CameraState& s = m_State;
    m_PhysicalLensShift = s.m_LensShift;
    const float a = s.m_Aspect;
    const float g = a * s.m_SensorSize.y / s.m_SensorSize.x;
    const int32_t fit = s.m_GateFitMode;
    if (fit == kGateFitHorizontal || (fit == kGateFitFill && g > 1.0f) || (fit == kGateFitOverscan && g < 1.0f))
    {
        m_PhysicalFieldOfView = atanf(s.m_SensorSize.x / a * 0.5f / s.m_FocalLength) * kRadiansToDoubleDegrees;
        m_PhysicalLensShift.y = g * m_PhysicalLensShift.y;
    }
    else
    {
        m_PhysicalLensShift.x = m_PhysicalLensShift.x / g;
        m_PhysicalFieldOfView = atanf(s.m_SensorSize.y * 0.5f / s.m_FocalLength) * kRadiansToDoubleDegrees;
    }
}

Vector3f Camera::GetPhysicalLensShiftOffset() const
{
    if (m_State.m_projectionMatrixMode != kProjectionPhysical)
        return Vector3f(0.0f, 0.0f, 1.0f);
    const float t = std::tan(m_PhysicalFieldOfView * 0.5f * 3.14159265f / 180.0f);
    return Vector3f(m_State.m_Aspect * m_PhysicalLensShift.x * 2.0f * t, 2.0f * t * m_PhysicalLensShift.y, 1.0f);
}

// ---- viewports ----

bool Camera::UsesDynamicResolution() const
{
    ICameraTargets* targets = GetCameraTargets();
    if (m_CurrentTarget != nullptr && targets != nullptr)
        return targets->IsDynamicallyScalable(*m_CurrentTarget);
    if (const RenderSurfaceBase* surface = m_State.m_TargetColorBuffers[0] != nullptr ? m_State.m_TargetColorBuffers[0] : m_State.m_TargetDepthBuffer)
        return (surface->flags & 0x400u) != 0;
    return m_State.m_AllowDynamicResolution && GetGraphicsCaps().supportsDynamicResolution;
}

Rectf Camera::GetRenderTargetSize(bool stereo, bool allowDynamicScaling) const
{
    ICameraTargets* targets = GetCameraTargets();
    if (Object* texture = GetTargetTexture())
    {
        int32_t w = 0, h = 0;
        targets->GetSize(*texture, allowDynamicScaling, w, h);
        return Rectf{0.0f, 0.0f, float(w), float(h)};
    }
    const RenderSurfaceBase* color = m_State.m_TargetColorBuffers[0];
    if (color != nullptr && !color->isBackBuffer)
    {
        if (allowDynamicScaling && (color->flags & 0x400u) != 0)
            return Rectf{0.0f, 0.0f, float(color->scaledWidth), float(color->scaledHeight)};
        return Rectf{0.0f, 0.0f, float(color->width), float(color->height)};
    }
    if (stereo && IsStereoEnabled())
    {
        const RenderTextureDescriptor eye = gXRCameraDevice.Get()->GetEyeTextureDescriptor();
        return Rectf{0.0f, 0.0f, float(eye.width), float(eye.height)};
    }
    if (color != nullptr)
        return Rectf{0.0f, 0.0f, float(color->width), float(color->height)};
    ScreenManager* screen = GetScreenManagerPtr();
    return screen != nullptr ? Rectf{0.0f, 0.0f, float(screen->GetWidth()), float(screen->GetHeight())} : Rectf{0.0f, 0.0f, 0.0f, 0.0f};
}

Rectf Camera::GetScreenViewportRect(bool allowDynamicScaling) const
{
    const Rectf t = GetRenderTargetSize(IsStereoEnabled(), allowDynamicScaling);
    const Rectf& r = m_State.m_NormalizedViewPortRect;
    return Intersect(Rectf{t.x + t.width * r.x, t.y + t.height * r.y, t.width * r.width, t.height * r.height}, t);
}

RectInt Camera::GetScreenViewportRectInt() const { return RoundRectToPixelRect(GetScreenViewportRect()); }

void Camera::SetScreenViewportRect(const Rectf& rect)
{
    const Rectf t = GetRenderTargetSize(IsStereoEnabled(), UsesDynamicResolution());
    Rectf r{0.0f, 0.0f, 0.0f, 0.0f};
    if (t.width > 0.0f && t.height > 0.0f)
        r = Rectf{(rect.x - t.x) / t.width, (rect.y - t.y) / t.height, rect.width / t.width, rect.height / t.height};
    SetNormalizedViewportRect(r);
}

void Camera::SetNormalizedViewportRect(const Rectf& rect)
{
    m_State.m_NormalizedViewPortRect = rect;
    if (m_State.m_ImplicitAspect)
        UpdateImplicitAspect();
    if (m_State.m_projectionMatrixMode == kProjectionPhysical)
        RecomputeFieldOfViewFromFocalLength();
}

// ---- conversions ----

// ---- stereo eyes ----

const Matrix4x4f& Camera::GetStereoViewMatrix(int32_t eye)
{
    eye = eye == 1 ? 1 : 0;
    if (m_State.m_StereoViewMode == 0 && IsStereoEnabled())
        m_State.m_StereoViewMatrices[eye] = gXRCameraDevice.Get()->GetEyeViewMatrix(eye);
    return m_State.m_StereoViewMatrices[eye];
}

const Matrix4x4f& Camera::GetStereoProjectionMatrix(int32_t eye)
{
    eye = eye == 1 ? 1 : 0;
    if (m_State.m_ImplicitStereoProjection && IsStereoEnabled())
        m_State.m_StereoProjectionMatrices[eye] = gXRCameraDevice.Get()->GetEyeProjectionMatrix(eye, m_State.m_NearClip, m_State.m_FarClip);
    return m_State.m_StereoProjectionMatrices[eye];
}

const Matrix4x4f& Camera::GetStereoWorldToClipMatrix(int32_t eye)
{
    eye = eye == 1 ? 1 : 0;
    Matrix4x4f m = GetStereoProjectionMatrix(eye);
    m.MultiplyInPlace(GetStereoViewMatrix(eye));
    m_State.m_StereoWorldToClipMatrices[eye] = m;
    return m_State.m_StereoWorldToClipMatrices[eye];
}

Matrix4x4f Camera::GetStereoNonJitteredProjectionMatrix(int32_t eye)
{
    eye = eye == 1 ? 1 : 0;
    return m_HasExplicitStereoNonJittered[eye] ? m_ExplicitStereoNonJittered[eye] : GetStereoProjectionMatrix(eye);
}

void Camera::SetStereoViewMatrix(int32_t eye, const Matrix4x4f& matrix)
{
    m_State.m_StereoViewMatrices[eye == 1 ? 1 : 0] = matrix;
    m_State.m_StereoViewMode = 1;
}

void Camera::ResetStereoViewMatrices() { m_State.m_StereoViewMode = 0; }

void Camera::SetStereoProjectionMatrix(int32_t eye, const Matrix4x4f& matrix)
{
    m_State.m_StereoProjectionMatrices[eye == 1 ? 1 : 0] = matrix;
    m_State.m_ImplicitStereoProjection = 0;
}

void Camera::ResetStereoProjectionMatrices() { m_State.m_ImplicitStereoProjection = 1; }

void Camera::SetStereoNonJitteredProjectionMatrix(int32_t eye, const Matrix4x4f& matrix)
{
    eye = eye == 1 ? 1 : 0;
    m_ExplicitStereoNonJittered[eye] = matrix;
    m_HasExplicitStereoNonJittered[eye] = 1;
}

bool Camera::DeviceSupportsSinglePass() const
{
    IXRCameraDevice* xr = gXRCameraDevice.Get();
    return xr != nullptr && xr->SupportsSinglePass();
}

float Camera::GetStereoSeparation() const
{
    if (IsStereoEnabled() && m_State.m_StereoViewMode != 1)
        return gXRCameraDevice.Get()->GetStereoSeparation();
    return m_State.m_StereoSeparation;
}

bool Camera::ExplicitEyeViewsMatchDevice()
{
    IXRCameraDevice* xr = gXRCameraDevice.Get();
    Transform* t = GetCameraTransform();
    if (xr == nullptr || t == nullptr)
        return false;
    const Vector3f position = t->GetPosition();
    const Vector3f scale = t->GetWorldScaleLossy();
    const float reach = xr->GetStereoSeparation() * 0.5f + 0.001f;
    for (int32_t eye = 0; eye < 2; ++eye)
    {
        const Matrix4x4f& own = m_State.m_StereoViewMatrices[eye];
        const Matrix4x4f device = xr->GetEyeViewMatrix(eye);
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                if (std::fabs(own.Get(r, c) - device.Get(r, c)) > 0.001f)
                    return false;
        const Matrix4x4f eyeToWorld = AffineInverse(own);
        Vector3f offset = Vector3f(eyeToWorld.Get(0, 3), eyeToWorld.Get(1, 3), eyeToWorld.Get(2, 3)) - position;
        offset = Vector3f(scale.x != 0.0f ? offset.x / scale.x : offset.x, scale.y != 0.0f ? offset.y / scale.y : offset.y,
                          scale.z != 0.0f ? offset.z / scale.z : offset.z);
        if (SqrMagnitude(offset) > reach * reach)
            return false;
    }
    return true;
}

Matrix4x4f Camera::GetEyeProjection(int32_t eye) { return eye == kCameraEyeNone ? GetProjectionMatrix() : GetStereoProjectionMatrix(eye); }
Matrix4x4f Camera::GetEyeCameraToWorld(int32_t eye) { return eye == kCameraEyeNone ? GetCameraToWorldMatrix() : AffineInverse(GetStereoViewMatrix(eye)); }

Matrix4x4f Camera::GetEyeWorldToClip(int32_t eye)
{
    if (eye == kCameraEyeNone)
        return GetWorldToClipMatrix();
    return GetStereoWorldToClipMatrix(eye);
}

CameraProjectionRecord Camera::MakeProjectionRecord(int32_t eye)
{
    CameraProjectionRecord r;
    r.screenRect = GetScreenViewportRect();
    r.pixelRect = RoundRectToPixelRect(r.screenRect);
    r.cameraToWorld = GetEyeCameraToWorld(eye);
    r.worldToClip = GetEyeWorldToClip(eye);
    r.noTargetTexture = GetTargetTexture() == nullptr;
    return r;
}

Vector3f Camera::WorldToScreenPoint(const Vector3f& p, int32_t eye, bool* inFront)
{
    const CameraProjectionRecord r = MakeProjectionRecord(eye);
    Vector3f out;
    const Rectf pixels{float(r.pixelRect.x), float(r.pixelRect.y), float(r.pixelRect.width), float(r.pixelRect.height)};
    const bool ok = ::WorldToScreenPoint(p, r.cameraToWorld, r.worldToClip, pixels, out);
    if (inFront != nullptr)
        *inFront = ok;
    return out;
}

Vector3f Camera::WorldToViewportPoint(const CameraProjectionRecord& r, const Vector3f& p)
{
    Vector3f s;
    const Rectf pixels{float(r.pixelRect.x), float(r.pixelRect.y), float(r.pixelRect.width), float(r.pixelRect.height)};
    ::WorldToScreenPoint(p, r.cameraToWorld, r.worldToClip, pixels, s);
    return Vector3f((s.x - r.screenRect.x) / r.screenRect.width, (s.y - r.screenRect.y) / r.screenRect.height, s.z);
}

bool Camera::Unproject(const Vector3f& p, int32_t eye, Vector3f& out)
{
    return ::ScreenToWorldPoint(p, GetEyeCameraToWorld(eye), Inverse(GetEyeWorldToClip(eye)), GetScreenViewportRectInt(), out);
}

Vector3f Camera::ScreenToWorldPoint(const Vector3f& p, int32_t eye)
{
    Vector3f out;
    if (!Unproject(p, eye, out))
    {
        const RectInt r = GetScreenViewportRectInt();
        ErrorString(Format("Screen position out of view frustum (screen pos %f, %f, %f) (Camera rect %d %d %d %d)", p.x, p.y, p.z, r.x, r.y, r.width, r.height)
                        .c_str());
        return Vector3f(0.0f, 0.0f, 0.0f);
    }
    return out;
}

Ray Camera::ScreenPointToRay(const Vector2f& p, int32_t eye)
{
    Vector3f nearPoint, farPoint;
    const bool nearOk = Unproject(Vector3f(p.x, p.y, m_State.m_NearClip), eye, nearPoint);
    const Matrix4x4f cameraToWorld = GetEyeCameraToWorld(eye);
    if (nearOk && m_State.m_Orthographic)
        return Ray(nearPoint, Normalize(-cameraToWorld.GetAxisZ()));
    if (nearOk && Unproject(Vector3f(p.x, p.y, m_State.m_NearClip + 1000.0f), eye, farPoint))
        return Ray(nearPoint, Normalize(farPoint - nearPoint));
    const RectInt r = GetScreenViewportRectInt();
    if (r.x > 0 || r.y > 0 || r.width > 0 || r.height > 0)
        ErrorString(Format("Screen position out of view frustum (screen pos %f, %f) (Camera rect %d %d %d %d)", p.x, p.y, r.x, r.y, r.width, r.height).c_str());
    Transform* t = TransformOf(*this);
    return Ray(t != nullptr ? t->GetPosition() : Vector3f(0.0f, 0.0f, 0.0f), Vector3f(0.0f, 0.0f, 1.0f));
}

Vector3f Camera::ViewportToWorldPoint(const Vector3f& v, int32_t eye)
{
    const Rectf r = GetScreenViewportRect();
    return ScreenToWorldPoint(Vector3f(r.x + v.x * r.width, r.y + v.y * r.height, v.z), eye);
}

Vector3f Camera::ScreenToViewportPoint(const Vector3f& s) const
{
    const Rectf r = GetScreenViewportRect();
    return Vector3f((s.x - r.x) / r.width, (s.y - r.y) / r.height, s.z);
}

Vector3f Camera::ViewportToCameraPoint(const Vector3f& v, int32_t eye)
{
    const Matrix4x4f inverse = Inverse(GetEyeProjection(eye));
    const Vector4f q = Transform4(inverse, Vector4f(2.0f * v.x - 1.0f, 2.0f * v.y - 1.0f, 2.0f * (v.z - m_State.m_NearClip) / m_State.m_FarClip - 1.0f, 1.0f));
    if (std::fabs(q.w) > 1e-7f)
        return Vector3f(q.x / q.w, q.y / q.w, v.z);
    return Vector3f(0.0f, 0.0f, v.z);
}

void Camera::CalculateFrustumCorners(const Rectf& viewport, float distance, int32_t eye, Vector3f corners[4])
{
    const Matrix4x4f inverse = Inverse(GetEyeProjection(eye));
    const Vector2f points[4] = {{viewport.x, viewport.y},
                                {viewport.x, viewport.y + viewport.height},
                                {viewport.x + viewport.width, viewport.y + viewport.height},
                                {viewport.x + viewport.width, viewport.y}};
    for (int i = 0; i < 4; ++i)
    {
        const Vector4f q = Transform4(inverse, Vector4f(2.0f * points[i].x - 1.0f, 2.0f * points[i].y - 1.0f, 0.95f, 1.0f));
        if (std::fabs(q.w) <= 1e-7f)
        {
            corners[i] = Vector3f(0.0f, 0.0f, 0.0f);
            continue;
        }
        Vector3f c(q.x / q.w, q.y / q.w, -(q.z / q.w));
        corners[i] = c * (distance / c.z);
    }
}

Vector3f Camera::ScreenCornerAtDepth(float x, float y, float depth)
{
    Vector3f out;
    Unproject(Vector3f(x, y, depth), kCameraEyeNone, out);
    return out;
}

Vector2f Camera::GetFrustumSizeAtDistance(float d)
{
    const CameraState& s = m_State;
    if (s.m_Orthographic)
        return Vector2f(2.0f * s.m_OrthographicSize * s.m_Aspect, 2.0f * s.m_OrthographicSize);
    if (s.m_projectionMatrixMode == kProjectionPhysical)
    {
        const float h = 2.0f * d * std::tan(m_PhysicalFieldOfView * 0.5f * 2.0f * 3.1415927f / 360.0f);
        return Vector2f(h * (s.m_GateFitMode == kGateFitStretch ? s.m_SensorSize.x / s.m_SensorSize.y : s.m_Aspect), h);
    }
    if (s.m_projectionMatrixMode == kProjectionImplicit)
    {
        const float h = 2.0f * d * std::tan(GetFieldOfView() * 0.5f * 2.0f * 3.1415927f / 360.0f);
        return Vector2f(h * s.m_Aspect, h);
    }
    const Matrix4x4f& p = GetProjectionMatrix();
    if (!HasOffDiagonal3x3(p))
    {
        const float h = 2.0f * d * std::tan(std::atan(1.0f / p.Get(1, 1)));
        return Vector2f(p.Get(1, 1) / p.Get(0, 0) * h, h);
    }
    const Rectf r = GetScreenViewportRect();
    return Vector2f(Magnitude(ScreenCornerAtDepth(r.x + r.width, r.y, d) - ScreenCornerAtDepth(r.x, r.y, d)), 0.0f);
}

float Camera::GetFrustumWidthAtFarPlane()
{
    if (m_State.m_projectionMatrixMode != kProjectionExplicit)
        return GetFrustumSizeAtDistance(m_State.m_FarClip).x;
    const Rectf r = GetScreenViewportRect();
    return Magnitude(ScreenCornerAtDepth(r.x + r.width, r.y, m_State.m_FarClip) - ScreenCornerAtDepth(r.x, r.y, m_State.m_FarClip));
}
