#include "Runtime/Camera/DeviceMatrixScopes.h"
#include <algorithm>
#include <cstdint>
#include "Runtime/Camera/CameraProjection.h"
#include "Runtime/GfxDevice/GfxDevice.h"

namespace
{
// Index of "vexal_CameraWorldClipPlanes0" in the device's built-in vectors.
constexpr int kCameraWorldClipPlanes = 90;

// Edges saturate at the int32 range (NaN gives 0): a script's rectangle may be any float, and
// converting one out of range is undefined.
int64_t Truncate(float v) { return v == v ? int64_t(std::clamp(double(v), double(INT32_MIN), double(INT32_MAX))) : 0; }
int32_t Saturate(int64_t v) { return int32_t(std::clamp<int64_t>(v, INT32_MIN, INT32_MAX)); }
int64_t RoundEdge(float v) { return v >= 0.0f ? Truncate(v) : Truncate(v - 0.99999994f); }
int64_t TruncateEdge(float v) { return v > 0.0f ? Truncate(v) : 0; }

bool IsEmpty(const RectInt& r) { return r.width <= 0 || r.height <= 0; }
} // namespace

GfxMatricesScope::GfxMatricesScope(GfxDevice& device)
    : m_Device(device), m_World(Matrix4x4f::identity), m_View(Matrix4x4f::identity), m_Projection(Matrix4x4f::identity)
{
    m_View = device.GetViewMatrix();
    m_World = device.GetWorldMatrix();
    m_Projection = device.GetProjectionMatrix();
}

GfxMatricesScope::~GfxMatricesScope()
{
    m_Device.SetProjectionMatrix(m_Projection);
    m_Device.SetViewMatrix(m_View);
    m_Device.SetWorldMatrix(m_World);
    UpdateCameraClipPlanes(m_Device);
}

GfxViewProjectionScope::GfxViewProjectionScope(GfxDevice& device)
    : m_Device(device), m_View(device.GetViewMatrix()), m_Projection(device.GetProjectionMatrix())
{
}

GfxViewProjectionScope::~GfxViewProjectionScope()
{
    m_Device.SetProjectionMatrix(m_Projection);
    m_Device.SetViewMatrix(m_View);
    UpdateCameraClipPlanes(m_Device);
}

GfxStereoGlobalsScope::GfxStereoGlobalsScope(GfxDevice& device) : m_Device(device), m_Saved(device.GetSinglePassStereo() != 0)
{
    if (m_Saved)
        m_Device.SaveStereoGlobals();
}

GfxStereoGlobalsScope::~GfxStereoGlobalsScope()
{
    if (m_Saved)
        m_Device.RestoreStereoGlobals();
}

void UpdateCameraClipPlanes(GfxDevice& device)
{
    Matrix4x4f m(device.GetDeviceProjectionMatrix());
    m.MultiplyInPlace(device.GetViewMatrix());
    Plane planes[kPlaneFrustumCount];
    FrustumPlanesFromMatrix(m, planes);
    BuiltinParamValues& builtins = device.GetBuiltinParamValues();
    for (int i = 0; i < kPlaneFrustumCount; ++i)
        builtins.vectors[kCameraWorldClipPlanes + i] = Vector4f(planes[i].normal.x, planes[i].normal.y, planes[i].normal.z, planes[i].distance);
    builtins.changed = 1;
}

GfxViewState GfxViewState::Save(GfxDevice& device)
{
    return GfxViewState{device.GetWorldMatrix(), device.GetViewMatrix(), device.GetProjectionMatrix(), device.GetViewport(), device.GetScissorRect(),
                        device.IsScissorEnabled()};
}

void GfxViewState::Restore(GfxDevice& device) const
{
    device.SetViewMatrix(view);
    device.SetProjectionMatrix(projection);
    device.SetWorldMatrix(world);
    device.SetViewport(viewport);
    if (scissored)
        device.SetScissorRect(scissor);
    else
        device.DisableScissor();
}

void SetFullScreenOrthoMatrices(GfxDevice& device, float zNear, float zFar)
{
    Matrix4x4f projection;
    projection.MakeOrthographic(0.0f, 1.0f, 0.0f, 1.0f, zNear, zFar);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(Matrix4x4f::identity);
}

void SetRectOrthoMatrices(const Rectf& rect, GfxDevice& device, bool setViewIdentity)
{
    Matrix4x4f projection;
    projection.MakeOrthographic(rect.x, rect.x + rect.width, rect.y, rect.y + rect.height, -1.0f, 100.0f);
    device.SetProjectionMatrix(projection);
    if (setViewIdentity)
        device.SetViewMatrix(Matrix4x4f::identity);
}

void SetDisplayPixelMatrices(GfxDevice& device, int32_t displayWidth, int32_t displayHeight)
{
    const Rectf display{0.0f, 0.0f, float(displayWidth), float(displayHeight)};
    device.SetViewport(RoundRectToPixelRect(display));
    SetRectOrthoMatrices(display, device, true);
}

void SetViewportFromRect(GfxDevice& device, const Rectf& rect) { device.SetViewport(RoundRectToPixelRect(rect)); }

RectInt RoundRectToPixelRect(const Rectf& rect)
{
    const int64_t x = RoundEdge(rect.x + 0.5f), y = RoundEdge(rect.y + 0.5f);
    RectInt r;
    r.x = Saturate(x);
    r.y = Saturate(y);
    r.width = Saturate(TruncateEdge(rect.x + rect.width + 0.5f) - x);
    r.height = Saturate(TruncateEdge(rect.y + rect.height + 0.5f) - y);
    return r;
}

RectInt NormalizedRectToPixelRect(const Rectf& normalized, const Rectf& viewport, bool addViewportOrigin)
{
    Rectf r{normalized.x * viewport.width, normalized.y * viewport.height, normalized.width * viewport.width, normalized.height * viewport.height};
    if (addViewportOrigin)
    {
        r.x += viewport.x;
        r.y += viewport.y;
    }
    return RoundRectToPixelRect(r);
}

void SetLightScissorRect(const LightScreenExtents& extents, bool useCurrentEye, const Rectf& viewport, bool addViewportOrigin, int32_t targetWidth,
                         GfxDevice& device)
{
    if (device.GetSinglePassStereo() == 0)
    {
        const int eye = useCurrentEye && device.GetActiveStereoEye() == 1 ? 1 : 0;
        device.SetScissorRect(NormalizedRectToPixelRect(extents.eyes[eye], viewport, addViewportOrigin));
        return;
    }
    const RectInt first = NormalizedRectToPixelRect(extents.eyes[0], viewport, addViewportOrigin);
    const RectInt second = NormalizedRectToPixelRect(extents.eyes[1], viewport, addViewportOrigin);
    RectInt both = first;
    if (IsEmpty(first))
        both = second;
    else if (second.width >= 1 && second.height >= 1)
    {
        both.x = std::min(first.x, second.x);
        both.y = std::min(first.y, second.y);
        both.width = std::max(first.x + first.width, second.x + second.width) - both.x;
        both.height = std::max(first.y + first.height, second.y + second.height) - both.y;
    }
    RectInt right = both;
    if (device.GetSinglePassStereo() == 1)
        right.x += std::max(targetWidth, 1) / 2;
    device.SetStereoEyeScissorRects(both, right);
}

void SetOrDisableScissor(bool enable, const RectInt& rect, GfxDevice& device)
{
    if (enable)
        device.SetScissorRect(rect);
    else
        device.DisableScissor();
}
