// The forward loop's shadow maps: a light's map comes from the camera's shadow cache when an
// earlier pass of this render made it, else it is prepared for the receivers, rendered, and
// stored in the cache for the rest of the render.
#include <limits>
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/Lighting/ActiveLights.h"
#include "Runtime/Camera/RenderLoops/ForwardShaderRenderLoop.h"
#include "Runtime/Camera/RenderLoops/Shadows/ScreenSpaceShadows.h"
#include "Runtime/Camera/RenderLoops/Shadows/ShadowMapRendering.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderLab/ShaderStateContext.h"
#include "Runtime/Camera/Shadows/LightShadowCache.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/TextureClasses/RenderBufferManager.h"
#include "Runtime/Graphics/TextureClasses/RenderTexture.h"
#include "Runtime/Utilities/GeneratedRegistration.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
// Cascaded directional shadows reach the receivers through the screen-space mask.
bool UsesScreenSpaceShadows(const ActiveLight& light)
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    return light.lightType == kLightDirectional && settings != nullptr && settings->GetTierSettings(GetGraphicsCaps().activeTier).useCascadedShadowMaps;
}

void FillShadowEntry(ForwardShadowLight& entry, RenderTexture& texture, const Matrix4x4f& worldToShadow)
{
    entry.shadowMap = texture.GetTextureID();
    entry.width = texture.GetDataWidth();
    entry.height = texture.GetDataHeight();
    entry.worldToShadow = worldToShadow;
}

class ForwardShadowMaps : public IForwardShadowMaps
{
public:
    bool RenderLightShadow(RenderLoopContext& context, CullResults& results, ForwardShadowLight& entry) override
    {
        const ActiveLight& light = *entry.light;
        if (light.lightData == nullptr)
            return false;
        const int32_t lightID = light.lightData->instanceID;
        if (context.lightShadowCache != nullptr)
            if (CachedLightShadow* cached = LightShadowCache::Find(*context.lightShadowCache, lightID); cached != nullptr && cached->shadowMap != nullptr)
            {
                FillShadowEntry(entry, *cached->shadowMap, cached->worldToShadow[0]);
                entry.screenSpace = UsesScreenSpaceShadows(light);
                return true;
            }
        const float receivers[6] = {entry.receivers.min.x, entry.receivers.min.y, entry.receivers.min.z,
                                    entry.receivers.max.x, entry.receivers.max.y, entry.receivers.max.z};
        ShadowMapJobHeader* header = PrepareShadowMap(results, light, receivers);
        if (header == nullptr)
            return false;
        m_Headers.push_back(header);
        GetGfxDevice().SetViewMatrix(context.worldToCamera);
        ShaderStateContext& passContext = GetRenderPassContext();
        RenderTexture* texture = RenderShadowMap(*header, passContext, 0);
        if (texture == nullptr)
            return false;
        FillShadowEntry(entry, *texture, header->worldToShadow[0]);
        if (UsesScreenSpaceShadows(light) && context.camera != nullptr)
        {
            Camera& camera = *context.camera;
            camera.SetupRender(passContext, 0);
            SetupShadowReceiverConstants(light, entry, passContext);
            SetCascadedShadowShaderParams(header->worldToShadow, header->cascadeCount, header->splitDistances, header->splitSpheres, passContext);
            texture = RenderScreenSpaceShadows(camera, *light.lightData, texture, light.lightData->shadows.m_Type, header->shadowProjection, passContext, 0);
            if (texture == nullptr)
                return false;
            FillShadowEntry(entry, *texture, header->worldToShadow[0]);
            entry.screenSpace = true;
        }
        CachedLightShadow cached;
        cached.shadowMap = texture;
        std::copy(header->worldToShadow, header->worldToShadow + 4, cached.worldToShadow);
        std::copy(header->splitDistances, header->splitDistances + 5, cached.splitDistances);
        std::copy(header->splitSpheres, header->splitSpheres + 4, cached.splitSpheres);
        cached.cascadeCount = header->cascadeCount;
        if (context.lightShadowCache != nullptr)
            LightShadowCache::Insert(*context.lightShadowCache, cached, lightID);
        else
            m_Uncached.push_back(texture);
        return true;
    }

    void ReleaseShadowResources(RenderLoopContext&) override
    {
        for (ShadowMapJobHeader* header : m_Headers)
        {
            header->casterNodes.WaitForJobs();
            header->Release();
        }
        m_Headers.clear();
        // A render without a camera cache keeps its maps only for the pass.
        if (RenderBufferManager* pool = GetRenderBufferManager())
            for (RenderTexture* texture : m_Uncached)
                pool->GetTextures().ReleaseTempBuffer(texture);
        m_Uncached.clear();
    }

private:
    // The slot lives for the whole run: its lists keep their room under a lasting label, as
    // temporary-job memory must be given back within a few frames.
    dynamic_array<ShadowMapJobHeader*> m_Headers{kMemShadow};
    dynamic_array<RenderTexture*> m_Uncached{kMemShadow};
};

ForwardShadowMaps* s_ForwardShadowMaps = nullptr;
RuntimeInitCleanupNode s_ForwardShadowMapsNode;

void Install(void*) { InstallForwardShadowMaps(); }
void Uninstall(void*) { UninstallForwardShadowMaps(); }
} // namespace

void InstallForwardShadowMaps()
{
    if (s_ForwardShadowMaps == nullptr)
        s_ForwardShadowMaps = VX_NEW(ForwardShadowMaps, kMemShadow);
}

IForwardShadowMaps* GetForwardShadowMaps() { return s_ForwardShadowMaps; }

void UninstallForwardShadowMaps()
{
    if (s_ForwardShadowMaps != nullptr)
        VX_DELETE(s_ForwardShadowMaps, kMemShadow);
    s_ForwardShadowMaps = nullptr;
}

REGISTER_RUNTIME_INIT_CLEANUP(s_ForwardShadowMapsNode, Install, Uninstall, 0, nullptr);
