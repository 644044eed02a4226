#pragma once
// What cameras and their stacks ask of an XR device: whether a camera renders stereo, the
// device's field of view, its eyes' matrices, viewports and textures, the begin and end of each
// eye's render and the hand-over of a finished stereo stack.
// Nothing in this player installs one, so every stereo question answers no.
#include <cstdint>
#include "Runtime/Camera/ICameraTargets.h"
#include "Runtime/Math/Matrix4x4.h"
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

    // ---- the eyes of a stereo render (eye 0 left, 1 right) ----
    virtual bool SupportsSinglePass() { return false; }
    // Single-pass by instancing (the player's stereo path 2).
    virtual bool SupportsSinglePassInstancing() { return false; }
    virtual float GetStereoSeparation() { return 0.0f; }
    // World to eye, the camera's convention (the eye looks down -z).
    virtual Matrix4x4f GetEyeViewMatrix(int32_t eye)
    {
        (void)eye;
        return Matrix4x4f::identity;
    }
    virtual Matrix4x4f GetEyeProjectionMatrix(int32_t eye, float zNear, float zFar)
    {
        (void)eye, (void)zNear, (void)zFar;
        return Matrix4x4f::identity;
    }
    // The eye's aspect; false keeps the camera's.
    virtual bool GetEyeAspect(int32_t eye, float& aspect)
    {
        (void)eye, (void)aspect;
        return false;
    }
    // What one cull of both eyes sees.
    virtual void GetCullingMatrices(float zNear, float zFar, Matrix4x4f& view, Matrix4x4f& projection)
    {
        view = GetEyeViewMatrix(0);
        projection = GetEyeProjectionMatrix(0, zNear, zFar);
    }
    // The eye viewports are this fraction of the target's pixels.
    virtual float GetRenderScale() { return 1.0f; }
    // Around each eye's render (eye 0 alone in single-pass); `rendered` is whether it drew.
    virtual void BeginEye(Camera& camera, int32_t eye, bool singlePass) { (void)camera, (void)eye, (void)singlePass; }
    virtual void EndEye(Camera& camera, int32_t eye, bool rendered) { (void)camera, (void)eye, (void)rendered; }
    // After a single-pass render of both eyes.
    virtual void EndSinglePassRender(Camera& camera, bool rendered) { (void)camera, (void)rendered; }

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
