#pragma once
// Tools for drawing outside a camera's own setup (full-screen quads, blits, shadow maps, GUI
// rectangles): scopes that put the device's matrices and stereo globals back, orthographic
// set-ups, pixel rounding of rectangles and the scissor that clips a light to its extent.
#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Transform/RectTransform.h"

class GfxDevice;

// Restores world, view and projection, then the clip-plane built-ins.
class GfxMatricesScope
{
public:
    explicit GfxMatricesScope(GfxDevice& device);
    ~GfxMatricesScope();
    GfxMatricesScope(const GfxMatricesScope&) = delete;
    GfxMatricesScope& operator=(const GfxMatricesScope&) = delete;

private:
    GfxDevice& m_Device;
    Matrix4x4f m_World;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
};

// Restores view and projection, then the clip-plane built-ins.
class GfxViewProjectionScope
{
public:
    explicit GfxViewProjectionScope(GfxDevice& device);
    ~GfxViewProjectionScope();
    GfxViewProjectionScope(const GfxViewProjectionScope&) = delete;
    GfxViewProjectionScope& operator=(const GfxViewProjectionScope&) = delete;

private:
    GfxDevice& m_Device;
    Matrix4x4f m_View;
    Matrix4x4f m_Projection;
};

// World, view and projection with the viewport and scissor, saved to be put back by hand.
struct GfxViewState
{
    Matrix4x4f world, view, projection;
    RectInt viewport, scissor;
    bool scissored;
    static GfxViewState Save(GfxDevice& device);
    void Restore(GfxDevice& device) const;
};

// Saves and restores the single-pass stereo globals, only while single-pass stereo is on.
class GfxStereoGlobalsScope
{
public:
    explicit GfxStereoGlobalsScope(GfxDevice& device);
    ~GfxStereoGlobalsScope();
    GfxStereoGlobalsScope(const GfxStereoGlobalsScope&) = delete;
    GfxStereoGlobalsScope& operator=(const GfxStereoGlobalsScope&) = delete;

private:
    GfxDevice& m_Device;
    bool m_Saved;
};

// The six world-space clip planes of the current view and device projection, into the
// "vexal_CameraWorldClipPlanes" built-ins.
void UpdateCameraClipPlanes(GfxDevice& device);

void SetFullScreenOrthoMatrices(GfxDevice& device, float zNear, float zFar);
void SetRectOrthoMatrices(const Rectf& rect, GfxDevice& device, bool setViewIdentity);
// Pixel-space drawing over a whole display of the given size.
void SetDisplayPixelMatrices(GfxDevice& device, int32_t displayWidth, int32_t displayHeight);
void SetViewportFromRect(GfxDevice& device, const Rectf& rect);

// Left and top edges round to nearest, right and bottom truncate (never below 0).
RectInt RoundRectToPixelRect(const Rectf& rect);
RectInt NormalizedRectToPixelRect(const Rectf& normalized, const Rectf& viewport, bool addViewportOrigin);

// A light's normalised screen extent per eye, (0, 0, 1, 1) for the whole view.
struct LightScreenExtents
{
    Rectf eyes[2];
};
void SetLightScissorRect(const LightScreenExtents& extents, bool useCurrentEye, const Rectf& viewport, bool addViewportOrigin, int32_t targetWidth,
                         GfxDevice& device);
void SetOrDisableScissor(bool enable, const RectInt& rect, GfxDevice& device);
