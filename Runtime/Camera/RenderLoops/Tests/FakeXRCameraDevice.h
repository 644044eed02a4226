#pragma once
// An XR device for the render tests: it says whether cameras render stereo (eye by eye) and
// keeps the viewports the forward loop hands it; everything else answers no.
#include <vector>
#include "Runtime/Camera/IXRCameraDevice.h"

struct FakeXRCameraDevice : IXRCameraDevice
{
    explicit FakeXRCameraDevice(bool stereoCameras) : stereo(stereoCameras) {}
    bool stereo;
    bool eyeViewports = false;
    std::vector<Rectf> viewports;

    void SetViewportRect(const Rectf& rect) override { viewports.push_back(rect); }
    bool RendersStereo(const Camera&) override { return stereo; }
    bool DrivesFieldOfView() override { return false; }
    float GetFieldOfView() override { return 60; }
    void OnCameraLoaded(Camera&) override {}
    bool ShouldRender() override { return true; }
    void StereoRender(Camera&, int32_t) override {}
    bool HasEyeTexture(int32_t) override { return false; }
    Object* GetEyeTexture(int32_t) override { return nullptr; }
    int32_t GetEyeTextureDimension() override { return 2; }
    RenderTextureDescriptor GetEyeTextureDescriptor() override { return RenderTextureDescriptor{}; }
    bool CanMultisampleTextureArrays() override { return false; }
    bool CanMultisampleEyeTexture() override { return false; }
    bool HasEyeTextureCapability() override { return false; }
    bool WantsIntermediateFlag() override { return false; }
    // Halves of the camera's rectangle, when the device gives eye viewports.
    bool GetEyeViewport(int32_t eye, const Rectf& c, Rectf& out) override
    {
        if (!eyeViewports)
            return false;
        out = Rectf{c.x + (eye == 1 ? c.width / 2 : 0), c.y, c.width / 2, c.height};
        return true;
    }
    void SetStackForwardRendered(bool) override {}
    void SubmitStereoIntermediate(Object*, Object*, bool) override {}
    void SetStackCamera(Camera*) override {}
    void StackFinished() override {}
};
