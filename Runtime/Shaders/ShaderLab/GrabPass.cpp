#include "Runtime/Shaders/ShaderLab/GrabPass.h"
#include <utility>
#include <vector>
#include "Runtime/Graphics/TextureClasses/RenderBufferManager.h"
#include "Runtime/Graphics/TextureClasses/RenderTargets.h"
#include "Runtime/Graphics/TextureClasses/RenderTexture.h"
#include "Runtime/Graphics/TextureClasses/RenderTextureServices.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Shaders/Base/ShaderPropertySheet.h"
#include "Runtime/Shaders/ShaderLab/ShaderLabShader.h"
#include "Runtime/Shaders/ShaderLab/ShaderStateContext.h"

namespace
{
struct GrabPassCamera
{
    RectInt pixelRect;
    int32_t colorFormat = 0;
    bool isDefaultHDRFormat = false;
    bool allowDynamicResolution = false;
};

bool CurrentCamera(GrabPassCamera& camera)
{
    IRenderTextureCameras* cameras = gRenderTextureCameras.Get();
    return cameras != nullptr && cameras->IsCurrentCameraRendering() && cameras->GetCurrentCameraScreenRect(camera.pixelRect) &&
           cameras->GetCurrentCameraIntermediate(camera.colorFormat, camera.isDefaultHDRFormat, camera.allowDynamicResolution);
}

enum : uint32_t
{
    kGrabFlags = kRTFlagAutoGenerateMips | kRTFlagAllowVerticalFlip, // 130
    kFilterBilinear = 1,
};

// Main thread only: grabs happen while a camera renders.
RenderTexture* s_SharedGrab = nullptr;
std::vector<std::pair<int32_t, RenderTexture*>> s_NamedGrabs;

RenderTextureDescriptor GrabDescription(const GrabPassCamera& camera, RenderTexture* active)
{
    RenderTextureDescriptor desc;
    bool dynamic = false;
    if (active != nullptr)
    {
        desc = active->GetDescriptor();
        dynamic = active->IsDynamicallyScaled();
    }
    else
    {
        desc.width = camera.pixelRect.width;
        desc.height = camera.pixelRect.height;
        desc.colorFormat = camera.colorFormat;
        dynamic = camera.allowDynamicResolution;
    }
    desc.depthFormat = 0;
    desc.antiAliasing = 1;
    desc.flags = kGrabFlags | (camera.isDefaultHDRFormat ? 0u : uint32_t(kRTFlagSRGB));
    if (GetGraphicsCaps().supportsDynamicResolution && dynamic)
        desc.flags |= kRTFlagDynamicallyScaled;
    return desc;
}

RenderTexture* NewGrabTexture(const RenderTextureDescriptor& desc)
{
    RenderBufferManager* pool = GetRenderBufferManager();
    RenderTexture* texture = pool != nullptr ? pool->GetTextures().GetTempBuffer(desc) : nullptr;
    if (texture != nullptr)
        texture->SetName("GrabPass Temp");
    return texture;
}

void Release(RenderTexture*& texture)
{
    if (RenderBufferManager* pool = GetRenderBufferManager(); pool != nullptr && texture != nullptr)
        pool->GetTextures().ReleaseTempBuffer(texture);
    texture = nullptr;
}
} // namespace

void GrabNow(const ShaderLabPass& pass, ShaderStateContext& context)
{
    GrabPassCamera camera;
    if (!CurrentCamera(camera))
        return;
    static const FastPropertyName kDefaultName = ResolveFastPropertyName("_GrabTexture");
    const FastPropertyName name = pass.grabTextureName != -1 ? FastPropertyName(pass.grabTextureName) : kDefaultName;
    RenderTexture* active = GetActiveRenderTexture(0);
    RenderTexture* texture = nullptr;
    bool fresh = false;
    if (pass.grabTextureName == -1)
    {
        Release(s_SharedGrab);
        s_SharedGrab = texture = NewGrabTexture(GrabDescription(camera, active));
        fresh = true;
    }
    else
    {
        for (const auto& [id, named] : s_NamedGrabs)
            if (id == name.index)
                texture = named;
        if (texture == nullptr && (texture = NewGrabTexture(GrabDescription(camera, active))) != nullptr)
        {
            s_NamedGrabs.emplace_back(name.index, texture);
            fresh = true;
        }
    }
    if (texture == nullptr)
        return;
    if (fresh)
    {
        texture->Create(false);
        CorrectVerticalTexelSize(*texture, true);
        const RectInt rect = active != nullptr ? RectInt{0, 0, texture->GetDataWidth(), texture->GetDataHeight()} : camera.pixelRect;
        GrabPixels(*texture, rect.x, rect.y, rect.width, rect.height);
        texture->SetFilterMode(kFilterBilinear);
    }
    SetTextureProperty(*texture, FastTexturePropertyName(name), context.properties);
}

void ReleaseGrabPassTextures()
{
    Release(s_SharedGrab);
    for (auto& [id, texture] : s_NamedGrabs)
        Release(texture);
    s_NamedGrabs.clear();
}
