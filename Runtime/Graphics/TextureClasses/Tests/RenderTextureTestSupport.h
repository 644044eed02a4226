#pragma once
// Helpers of the render-texture tests: a device whose caps let every descriptor through, a
// surface-owner map standing in for the registry's owner, cameras with a given viewport, and
// render textures made and destroyed as the object model does.
#include <map>
#include <string>
#include "Runtime/Graphics/TextureClasses/RenderTargets.h"
#include "Runtime/Graphics/TextureClasses/RenderTexture.h"
#include "Runtime/Graphics/TextureClasses/RenderTextureServices.h"
#include "Runtime/Graphics/TextureClasses/Tests/TextureTestSupport.h"

struct MapSurfaceOwners : IRenderSurfaceOwners
{
    std::map<RenderSurfaceBase*, RenderTexture*> owners;
    void Register(RenderSurfaceBase* s, RenderTexture* o) override
    {
        if (s != nullptr)
            owners[s] = o;
    }
    void Unregister(RenderSurfaceBase* s) override { owners.erase(s); }
    RenderTexture* Find(RenderSurfaceBase* s) override
    {
        auto it = owners.find(s);
        return it != owners.end() ? it->second : nullptr;
    }
};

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
    MapSurfaceOwners owners;
    ScopedSlotInstall<IRenderSurfaceOwners> installOwners{gRenderSurfaceOwners, &owners};
    std::vector<RenderTexture*> made;

    void SetUp() override
    {
        TextureDeviceTest::SetUp();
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
