#pragma once
// The fixture of the command-buffer and render-context tests: shaders with real passes on the
// recording device, render textures it can create, and the temporary pool around each test.
#include "Runtime/GfxDevice/RenderSurfaceOwners.h"
#include "Runtime/Graphics/TextureClasses/RenderBufferManager.h"
#include "Runtime/Graphics/TextureClasses/Tests/RenderTextureTestSupport.h"
#include "Runtime/Shaders/ShaderLab/Tests/ShaderSystemTestSupport.h"

class RenderTargetShaderTest : public ShaderSystemTest
{
protected:
    FixedCameras cameras;
    ScopedSlotInstall<IRenderTextureCameras> installCameras{gRenderTextureCameras, &cameras};

    void SetUp() override
    {
        ShaderSystemTest::SetUp();
        CreateRenderSurfaceOwners();
        GraphicsCaps& caps = device.Caps();
        caps.maxRenderTextureSize = 4096;
        caps.renderTextureSupport = 2;
        for (uint32_t& usage : caps.formatUsage)
            usage |= 1u << kUsageRender;
        RenderBufferManager::Initialize();
    }
    void TearDown() override
    {
        for (RenderTexture* t : targets)
            DeleteObjectInternal(t);
        targets.clear();
        GetRenderBufferManager()->CleanupTemporaries();
        RenderBufferManager::Destroy();
        DestroyRenderSurfaceOwners();
        ShaderSystemTest::TearDown();
    }
    // A created square render texture, deleted after the test.
    RenderTexture* MakeTarget(int32_t size = 64)
    {
        RenderTexture* t = CreateObjectFromCode<RenderTexture>(kInitAfterLoadInstantiate, kMemTexture);
        t->SetWidth(size);
        t->SetHeight(size);
        t->Create();
        targets.push_back(t);
        return t;
    }

    std::vector<RenderTexture*> targets;
};
