#pragma once
// What the player asks of the XR device, reached through GetIVRDevice(); nothing in this
// player installs one, and every caller has a path for no device.
#include <cstdint>
#include <vector>
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/CoreString.h"

struct RenderSurfaceBase;

// What an active XR device says of itself for the device-information reports.
struct VRDeviceDescription
{
    core::string name;
    core::string model;
    float refreshRate = 0.0f;
    Vector3f playAreaDimension = Vector3f::zero;
    Vector3f trackedAreaDimension = Vector3f::zero;
    std::vector<Vector3f> playAreaGeometry;
    std::vector<Vector3f> trackedAreaGeometry;
    float renderScale = 0.0f;
    float aspectRatio = -1.0f;
    float fieldOfView = 0.0f;
    float userDeviceIpd = 0.0f;
    int32_t mirrorMode = -1;
    int32_t stereoRenderingMode = -1;
};

class IVRDeviceShim
{
public:
    virtual ~IVRDeviceShim() = default;

    // Whether the player's pause state may move from `current` to `next`.
    virtual bool AllowPauseChange(int32_t current, int32_t next) = 0;
    virtual void SetPaused(bool paused) = 0;
    // True when the device presented the frame itself.
    virtual bool PresentFrame() = 0;
    // Whether the device loads the first scene itself, and the load.
    virtual bool LoadsFirstScene() = 0;
    virtual void LoadFirstScene() = 0;
    // Which eye the device renders next, as the graphics device hands it on.
    virtual void SetStereoEyeForXR(int32_t eye, int32_t flags) { (void)eye, (void)flags; }
    // An eye texture's GL storage (render surfaces flagged 0x400), when the device makes it:
    // `glName` may be replaced; true when the storage exists afterwards.
    virtual bool CreateEyeTextureStorage(RenderSurfaceBase* surface, uint32_t& glName) { return (void)surface, (void)glName, false; }
    // True when the device releases the eye texture itself.
    virtual bool DestroyEyeTexture(RenderSurfaceBase* surface) { return (void)surface, false; }
    // The display link runs at the device's own rate unless the device leaves the rate to the
    // player (a target frame rate set by scripts still wins).
    virtual bool UsesDefaultFrameRate() const { return true; }
    virtual int32_t GetFrameRate() const { return 0; }
    // Whether the device runs now; an inactive device reports nothing of itself.
    virtual bool IsActive() const { return false; }
    virtual VRDeviceDescription Describe() const { return VRDeviceDescription(); }
};
