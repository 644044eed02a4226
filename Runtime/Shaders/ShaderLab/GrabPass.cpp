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
// The shared texture a loop's record holds: replaced, it stays out of the pool until the camera ends.
bool s_SharedGrabPrepared = false;
std::vector<RenderTexture*> s_ReplacedPreparedGrabs;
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

FastPropertyName GrabName(const ShaderLabPass& pass)
{
    // Looked up each time: tests reset the name registry.
    return pass.grabTextureName != -1 ? FastPropertyName(pass.grabTextureName) : ResolveFastPropertyName("_GrabTexture");
}

// The pass's texture: a new shared one for an unnamed grab, this camera's one for a name.
// A new texture is created, not yet filled; `fresh` tells it was new.
RenderTexture* ObtainGrabTexture(const ShaderLabPass& pass, const GrabPassCamera& camera, RenderTexture* active, bool& fresh)
{
    fresh = false;
    RenderTexture* texture = nullptr;
    if (pass.grabTextureName == -1)
    {
        if (s_SharedGrabPrepared && s_SharedGrab != nullptr)
            s_ReplacedPreparedGrabs.push_back(std::exchange(s_SharedGrab, nullptr));
        Release(s_SharedGrab);
        s_SharedGrabPrepared = false;
        s_SharedGrab = texture = NewGrabTexture(GrabDescription(camera, active));
    }
    else
    {
        for (const auto& [id, named] : s_NamedGrabs)
            if (id == pass.grabTextureName)
                texture = named;
        if (texture != nullptr)
            return texture;
        if ((texture = NewGrabTexture(GrabDescription(camera, active))) != nullptr)
            s_NamedGrabs.emplace_back(pass.grabTextureName, texture);
    }
    if (texture == nullptr)
        return nullptr;
    fresh = true;
    texture->Create(false);
    CorrectVerticalTexelSize(*texture, true);
    return texture;
}

// The camera rectangle on screen, the whole texture otherwise.
RectInt GrabRect(const RenderTexture& texture, const GrabPassCamera& camera, const RenderTexture* active)
{
    return active != nullptr ? RectInt{0, 0, texture.GetDataWidth(), texture.GetDataHeight()} : camera.pixelRect;
}

void Fill(RenderTexture& texture, const RectInt& rect) { GrabPixels(texture, rect.x, rect.y, rect.width, rect.height); }
} // namespace

const GrabPassList::Record* GrabPassList::Find(int32_t name) const
{
    for (const Record& r : m_Records)
        if (r.name == name)
            return &r;
    return nullptr;
}

GrabPassList::Record* GrabPassList::Find(int32_t name) { return const_cast<Record*>(static_cast<const GrabPassList&>(*this).Find(name)); }

void GrabNow(const ShaderLabPass& pass, ShaderStateContext& context)
{
    GrabPassCamera camera;
    if (!CurrentCamera(camera))
        return;
    RenderTexture* active = GetActiveRenderTexture(0);
    bool fresh = false;
    RenderTexture* texture = ObtainGrabTexture(pass, camera, active, fresh);
    if (texture == nullptr)
        return;
    if (fresh)
    {
        Fill(*texture, GrabRect(*texture, camera, active));
        texture->SetFilterMode(kFilterBilinear);
    }
    SetTextureProperty(*texture, FastTexturePropertyName(GrabName(pass)), context.properties);
}

bool PrepareGrabPassTexture(GrabPassList& list, const ShaderLabPass& pass)
{
    const FastPropertyName name = GrabName(pass);
    if (list.Find(name.index) != nullptr)
        return true;
    GrabPassCamera camera;
    if (!CurrentCamera(camera))
        return false;
    RenderTexture* active = GetActiveRenderTexture(0);
    bool fresh = false;
    RenderTexture* texture = ObtainGrabTexture(pass, camera, active, fresh);
    if (texture == nullptr || texture->GetColorSurface() == nullptr)
        return false;
    if (fresh)
        texture->SetFilterMode(kFilterBilinear);
    s_SharedGrabPrepared = s_SharedGrabPrepared || pass.grabTextureName == -1;
    list.Add(GrabPassList::Record{name.index, texture, GrabRect(*texture, camera, active), pass.grabTextureName == -1 ? uint32_t(kGrabRecordUnnamed) : 0u});
    if (ShaderStateContext* global = ShaderStateContext::GetGlobal())
        SetTextureProperty(*texture, FastTexturePropertyName(name), global->properties);
    return true;
}

void ApplyPreparedGrab(GrabPassList& list, const ShaderLabPass& pass, ShaderStateContext& context)
{
    const FastPropertyName name = GrabName(pass);
    GrabPassList::Record* record = list.Find(name.index);
    if (record == nullptr || record->texture == nullptr)
        return;
    if ((record->flags & kGrabRecordUnnamed) != 0 || (record->flags & kGrabRecordCopied) == 0)
        Fill(*record->texture, record->rect);
    record->flags |= kGrabRecordCopied;
    SetTextureProperty(*record->texture, FastTexturePropertyName(name), context.properties);
}

void ReleaseGrabPassTextures()
{
    Release(s_SharedGrab);
    s_SharedGrabPrepared = false;
    for (RenderTexture*& texture : s_ReplacedPreparedGrabs)
        Release(texture);
    s_ReplacedPreparedGrabs.clear();
    for (auto& [id, texture] : s_NamedGrabs)
        Release(texture);
    s_NamedGrabs.clear();
}
