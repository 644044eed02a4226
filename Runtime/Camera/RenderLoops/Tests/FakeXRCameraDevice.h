#pragma once
// An XR device for the render tests: it says whether cameras render stereo, answers the eye
// matrices, separation, aspect and single-pass support it is given, logs the begin and end of
// each eye's render and keeps the viewports the forward loop hands it; everything else answers no.
#include <string>
#include <vector>
#include "Runtime/Camera/IXRCameraDevice.h"

struct FakeXRCameraDevice : IXRCameraDevice
{
    explicit FakeXRCameraDevice(bool stereoCameras) : stereo(stereoCameras) {}
    bool stereo;
    bool eyeViewports = false;
    std::vector<Rectf> viewports;
    bool singlePass = false, instancing = false;
    float separation = 0.064f;
    float aspect = 0; // 0 gives none
    Matrix4x4f views[2] = {Matrix4x4f::identity, Matrix4x4f::identity};
    Matrix4x4f projections[2] = {Matrix4x4f::identity, Matrix4x4f::identity};
    Matrix4x4f cullView = Matrix4x4f::identity, cullProjection = Matrix4x4f::identity;
    std::vector<std::string> calls;

    bool SupportsSinglePass() override { return singlePass; }
    bool SupportsSinglePassInstancing() override { return instancing; }
    float GetStereoSeparation() override { return separation; }
    Matrix4x4f GetEyeViewMatrix(int32_t eye) override { return views[eye]; }
    Matrix4x4f GetEyeProjectionMatrix(int32_t eye, float, float) override { return projections[eye]; }
    bool GetEyeAspect(int32_t, float& out) override
    {
        out = aspect;
        return aspect != 0;
    }
    void GetCullingMatrices(float, float, Matrix4x4f& view, Matrix4x4f& projection) override
    {
        view = cullView;
        projection = cullProjection;
    }
    void BeginEye(Camera&, int32_t eye, bool single) override { calls.push_back("begin " + std::to_string(eye) + (single ? " single-pass" : "")); }
    void EndEye(Camera&, int32_t eye, bool rendered) override { calls.push_back("end " + std::to_string(eye) + (rendered ? " drawn" : "")); }
    void EndSinglePassRender(Camera&, bool rendered) override { calls.push_back(std::string("end single-pass") + (rendered ? " drawn" : "")); }

    void SetViewportRect(const Rectf& rect) override { viewports.push_back(rect); }
    bool RendersStereo(const Camera&) override { return stereo; }
    bool DrivesFieldOfView() override { return false; }
    float GetFieldOfView() override { return 60; }
    void OnCameraLoaded(Camera&) override {}
    bool ShouldRender() override { return true; }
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
