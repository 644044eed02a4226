#pragma once
// What cameras and their stacks ask of an XR device: whether a camera renders stereo, the
// device's field of view, its eye textures and the hand-over of a finished stereo stack.
// Nothing in this player installs one, so every stereo question answers no.
#include <cstdint>
#include "Runtime/Camera/ICameraTargets.h"
#include "Runtime/Transform/RectTransform.h"
#include "Runtime/Utilities/Slot.h"

class Camera;
class Object;

class IXRCameraDevice
{
public:
    virtual ~IXRCameraDevice() = default;
    virtual bool RendersStereo(const Camera& camera) = 0;
    virtual bool DrivesFieldOfView() = 0;
    virtual float GetFieldOfView() = 0;
    // A loaded stereo camera is announced to the device.
    virtual void OnCameraLoaded(Camera& camera) = 0;
    virtual bool ShouldRender() = 0;
    virtual void StereoRender(Camera& camera, int32_t renderFlags) = 0;

    virtual bool HasEyeTexture(int32_t eye) = 0;
    virtual Object* GetEyeTexture(int32_t eye) = 0;
    virtual int32_t GetEyeTextureDimension() = 0;
    virtual RenderTextureDescriptor GetEyeTextureDescriptor() = 0;
    virtual bool CanMultisampleTextureArrays() = 0;
    virtual bool CanMultisampleEyeTexture() = 0;
    virtual bool HasEyeTextureCapability() = 0;
    virtual bool WantsIntermediateFlag() = 0;
    // The eye's part of a camera's normalized rectangle, normalized; false when the device
    // gives none.
    virtual bool GetEyeViewport(int32_t eye, const Rectf& cameraRect, Rectf& eyeRect) = 0;

    // The normalized viewport of the camera whose opaque forward pass is about to draw.
    virtual void SetViewportRect(const Rectf&) {}

    virtual void SetStackForwardRendered(bool forward) = 0;
    virtual void SubmitStereoIntermediate(Object* left, Object* right, bool isArray) = 0;
    virtual void SetStackCamera(Camera* camera) = 0;
    virtual void StackFinished() = 0;
};

extern Slot<IXRCameraDevice> gXRCameraDevice;
