#pragma once
// Helpers of the render-texture tests: a device whose caps let every descriptor through with
// its surface-owner registry, cameras with a given viewport, and render textures made and
// destroyed as the object model does.
#include "Runtime/GfxDevice/RenderSurfaceOwners.h"
#include <string>
#include "Runtime/Graphics/TextureClasses/RenderTargets.h"
#include "Runtime/Graphics/TextureClasses/RenderTexture.h"
#include "Runtime/Graphics/TextureClasses/RenderTextureServices.h"
#include "Runtime/Graphics/TextureClasses/Tests/TextureTestSupport.h"

struct FixedCameras : IRenderTextureCameras
{
    bool present = true, rendering = false;
    RectInt screen{0, 0, 1920, 1080};
    bool IsCurrentCameraRendering() override { return present && rendering; }
    RectInt GetCurrentCameraViewport(bool normalized, int32_t w, int32_t h) override { return normalized ? RectInt{0, 0, w, h} : screen; }
    bool GetCurrentCameraScreenRect(RectInt& out) override
    {
        out = screen;
        return present;
    }
    bool GetCurrentCameraNormalizedRect(float out[4]) override
    {
        out[0] = out[1] = 0.0f;
        out[2] = out[3] = 1.0f;
        return present;
    }
    bool GetEyeViewport(int32_t, const float*, float*) override { return false; }
    void ReleaseTargetBuffers(RenderSurfaceBase*, RenderTexture&) override {}
    void ReleaseTargetTexture(RenderTexture&) override {}
};

class RenderTextureTest : public TextureDeviceTest
{
protected:
    std::vector<RenderTexture*> made;

    void SetUp() override
    {
        TextureDeviceTest::SetUp();
        CreateRenderSurfaceOwners(); // as the device set-up does
        GraphicsCaps& caps = device.Caps();
        caps.maxRenderTextureSize = 4096;
        caps.renderTextureSupport = 2;
        caps.hasRenderTextureMipMaps = true;
        caps.hasRenderToCubemap = caps.hasRenderToDepthCubemap = caps.has3DTextures = caps.hasRenderTo3D = true;
        caps.textureArraySupport = 3;
        caps.hasMultiSampleRenderTargets = true;
        caps.hasMultiSampleAutoResolve = false;
        caps.hasDepthTextures = false;
        caps.hasNativeShadowMaps = false;
        for (uint32_t& usage : caps.formatUsage)
            usage |= (1u << kUsageRender) | (1u << kUsageMSAA2x) | (1u << kUsageMSAA4x) | (1u << kUsageMSAA8x);
    }
    void TearDown() override
    {
        for (RenderTexture* t : made)
            DeleteObjectInternal(t);
        DestroyRenderSurfaceOwners();
        TextureDeviceTest::TearDown();
    }
    RenderTexture* Make(int32_t width = 256, int32_t height = 256, int32_t antiAliasing = 1, int32_t depthFormat = 2)
    {
        RenderTexture* t = CreateObjectFromCode<RenderTexture>(kInitAfterLoadInstantiate, kMemTexture);
        t->SetWidth(width);
        t->SetHeight(height);
        t->SetAntiAliasing(antiAliasing);
        t->SetDepthFormat(depthFormat);
        made.push_back(t);
        return t;
    }
    std::string Tex(TextureID id) const { return "tex" + std::to_string(id.m_ID); }
};
