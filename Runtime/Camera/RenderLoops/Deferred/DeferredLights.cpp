#include "Runtime/Camera/RenderLoops/Deferred/DeferredLights.h"
#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/DeviceMatrixScopes.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/Lighting/ActiveLights.h"
#include "Runtime/Camera/RenderLoops/Deferred/DeferredCommon.h"
#include "Runtime/Camera/RenderLoops/Deferred/ShadowPreparation.h"
#include "Runtime/Camera/RenderLoops/ForwardShaderRenderLoop.h"
#include "Runtime/Camera/RenderLoops/LightWriters.h"
#include "Runtime/Camera/RenderLoops/PassHelpers.h"
#include "Runtime/Camera/RenderLoops/Shadows/ScreenSpaceShadows.h"
#include "Runtime/Camera/RenderLoops/Shadows/ShadowMapRendering.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/Shadows/LightShadowCache.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/ImmediateMode.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshDraws.h"
#include "Runtime/Graphics/TextureClasses/BuiltinTextures.h"
#include "Runtime/Graphics/TextureClasses/RenderBufferManager.h"
#include "Runtime/Graphics/TextureClasses/RenderTargets.h"
#include "Runtime/Graphics/TextureClasses/RenderTexture.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/Shaders/ShaderLab/ShaderStateContext.h"

namespace
{
const char* const kVolumeMeshNames[3] = {"icosphere.fbx", "icosahedron.fbx", "pyramid.fbx"};
int32_t s_VolumeMeshes[3] = {};
constexpr float kQuadDepthScale = 1.001f;

Mesh* ResolveMesh(int32_t instanceID) { return instanceID != 0 ? dynamic_cast<Mesh*>(Object::IDToPointer(instanceID)) : nullptr; }

void SetVector(ShaderStateContext& context, const char* name, const Vector4f& value)
{
    context.properties.SetVector(ResolveFastPropertyName(name), value, 0);
}

void SetBuiltinVector(int32_t index, const Vector4f& value)
{
    BuiltinParamValues& builtins = GetGfxDevice().GetBuiltinParamValues();
    builtins.vectors[index] = value;
    builtins.changed = 1;
}

void ReleaseTemporary(RenderTexture* texture)
{
    if (texture != nullptr)
        if (RenderBufferManager* pool = GetRenderBufferManager())
            pool->GetTextures().ReleaseTempBuffer(texture);
}

bool UsesCascadedScreenShadows(const ActiveLight& light)
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    return light.lightType == kLightDirectional && settings != nullptr && settings->GetTierSettings(GetGraphicsCaps().activeTier).useCascadedShadowMaps;
}

void MakeTargetActive(DeferredLightPass& pass)
{
    RenderTexture* buffer = pass.lightBuffer;
    if (buffer == nullptr)
        buffer = dynamic_cast<RenderTexture*>(pass.context->camera->GetCurrentTarget());
    RenderSurfaceBase* depth = pass.depth != nullptr ? pass.depth : CameraDepthSurface(*pass.context->camera);
    SetDeferredTargets(1, &buffer, depth, 0);
}

// Step 7 of a light: its shadow map, bound for the light pass; the texture to give back after
// the light, null when it is kept.
RenderTexture* SetupLightShadows(DeferredLightPass& pass, const ShadowPreparation& entry, bool& rendered)
{
    const ActiveLight& light = *entry.light;
    const SharedLightData& data = *light.lightData;
    ShaderStateContext& context = *pass.passContext;
    GfxDevice& device = GetGfxDevice();
    Camera& camera = *pass.context->camera;
    rendered = false;
    const int32_t shadowType = pass.qualityShadows == 1 ? std::min(data.shadows.m_Type, 1) : data.shadows.m_Type;
    SetLightShadowKeywords(context, light.lightType, shadowType, pass.shadowProjection, false, 1);
    if (light.lightType == kLightPoint)
    {
        context.keywords.Disable(kKeywordShadowsDepthBit);
        context.keywords.Enable(kKeywordShadowsCubeBit);
    }
    else
        context.keywords.Enable(kKeywordShadowsDepthBit);
    device.SetViewMatrix(camera.GetWorldToCameraMatrix());
    device.SetStencilState(pass.disabledStencil, 0);

    RenderTexture* texture = nullptr;
    Matrix4x4f worldToShadow[4] = {};
    float splitDistances[5] = {};
    Vector4f splitSpheres[4] = {};
    int32_t cascades = 1;
    if (entry.cached != nullptr)
    {
        texture = entry.cached->shadowMap;
        std::copy(entry.cached->worldToShadow, entry.cached->worldToShadow + 4, worldToShadow);
        std::copy(entry.cached->splitDistances, entry.cached->splitDistances + 5, splitDistances);
        std::copy(entry.cached->splitSpheres, entry.cached->splitSpheres + 4, splitSpheres);
        cascades = entry.cached->cascadeCount;
        if (light.lightType == kLightPoint)
        {
            const Vector3f p = data.GetPosition();
            const float f = data.range * 1.01f;
            const float n = std::max(data.shadows.m_NearPlane, std::min(data.range * 0.01f, 0.1f));
            SetBuiltinVector(kDeferredVecLightPositionRange, Vector4f(p.x, p.y, p.z, 1.0f / data.range));
            SetBuiltinVector(kDeferredVecLightProjectionParams, Vector4f(f / (n - f), n * f / (n - f), data.shadows.m_Bias, 0.97f));
        }
    }
    else if (entry.header != nullptr)
    {
        device.ClearLoadFlagsOnActiveTargets();
        texture = RenderShadowMap(*entry.header, context, 0);
        rendered = true;
        std::copy(entry.header->worldToShadow, entry.header->worldToShadow + 4, worldToShadow);
        std::copy(entry.header->splitDistances, entry.header->splitDistances + 5, splitDistances);
        std::copy(entry.header->splitSpheres, entry.header->splitSpheres + 4, splitSpheres);
        cascades = entry.header->cascadeCount;
    }
    RenderTexture* release = nullptr;
    if (texture != nullptr)
    {
        SetBuiltinVector(kDeferredVecLightShadowData, Vector4f(1.0f - data.shadows.m_Strength, 0, 0, 0));
        BuiltinParamValues& builtins = device.GetBuiltinParamValues();
        if (light.lightType == kLightDirectional || light.lightType == kLightSpot)
            builtins.matrices[kDeferredMatWorldToShadow0] = worldToShadow[0];
        if (light.lightType == kLightDirectional)
        {
            SetCascadedShadowShaderParams(worldToShadow, cascades, splitDistances, splitSpheres, context);
            if (entry.cached == nullptr && UsesCascadedScreenShadows(light))
            {
                camera.SetupRender(context, 0);
                texture = RenderScreenSpaceShadows(camera, *light.lightData, texture, shadowType, pass.shadowProjection, context, 0);
                if (texture != nullptr)
                {
                    context.keywords.Disable(kKeywordShadowsDepthBit);
                    context.keywords.Enable(kKeywordShadowsScreenBit);
                }
            }
        }
        if (entry.cached == nullptr && texture != nullptr)
        {
            const GraphicsSettings* settings = GetGraphicsSettingsPtr();
            const bool cascadedTier = settings != nullptr && settings->GetTierSettings(GetGraphicsCaps().activeTier).useCascadedShadowMaps;
            const bool keep = (pass.forwardReceivesShadows && !(!cascadedTier && light.lightType == kLightDirectional)) || camera.IsStereoEnabled();
            if (keep && pass.context->lightShadowCache != nullptr)
            {
                CachedLightShadow cached;
                cached.shadowMap = texture;
                std::copy(worldToShadow, worldToShadow + 4, cached.worldToShadow);
                std::copy(splitDistances, splitDistances + 5, cached.splitDistances);
                std::copy(splitSpheres, splitSpheres + 4, cached.splitSpheres);
                cached.cascadeCount = cascades;
                LightShadowCache::Insert(*pass.context->lightShadowCache, cached, data.instanceID);
            }
            else
                release = texture;
        }
        builtins.changed = 1;
    }
    if (texture != nullptr)
    {
        const float u = 0.5f / float(std::max(texture->GetDataWidth(), 1)), v = 0.5f / float(std::max(texture->GetDataHeight(), 1));
        SetBuiltinVector(kDeferredVecShadowOffsets0, Vector4f(-u, -v, 0, 0));
        SetBuiltinVector(kDeferredVecShadowOffsets0 + 1, Vector4f(u, -v, 0, 0));
        SetBuiltinVector(kDeferredVecShadowOffsets0 + 2, Vector4f(-u, v, 0, 0));
        SetBuiltinVector(kDeferredVecShadowOffsets0 + 3, Vector4f(u, v, 0, 0));
        context.properties.SetTextureFromId(ResolveFastPropertyName("_ShadowMapTexture"), texture->GetTextureID(), kTexDim2D, 0);
    }
    else
        ClearShadowKeywords(context);
    return release;
}
} // namespace

void EnsureLightVolumeMeshes()
{
    for (int i = 0; i < 3; ++i)
        if (ResolveMesh(s_VolumeMeshes[i]) == nullptr)
        {
            // Loaded from the built-in resources on first use.
            Object* mesh = GetBuiltinResourceManager().IsInitialized() ? GetBuiltinResourceManager().GetResource(&TypeRecords::Mesh, kVolumeMeshNames[i]) : nullptr;
            s_VolumeMeshes[i] = mesh != nullptr ? mesh->GetInstanceID() : 0;
        }
}

void GetLightVolumeMeshes(int32_t out[3])
{
    for (int i = 0; i < 3; ++i)
        out[i] = s_VolumeMeshes[i];
}

bool DeferredWorldToLight(const ActiveLight& light, Matrix4x4f& out)
{
    const SharedLightData& data = *light.lightData;
    const Matrix4x4f& worldToLight = data.worldToLocal;
    Matrix4x4f m;
    switch (light.lightType)
    {
        case kLightPoint: out = worldToLight; return true;
        case kLightDirectional:
            m.MakeTranslation(Vector3f(0.5f, 0.5f, 0.0f));
            m.ScaleColumns(Vector3f(1.0f / data.cookieSize, 1.0f / data.cookieSize, 0.0f));
            m.MultiplyInPlace(worldToLight);
            out = m;
            return true;
        case kLightSpot:
        {
            m.MakeTranslation(Vector3f(0.5f, 0.5f, 0.0f));
            m.ScaleColumns(Vector3f(-0.5f, -0.5f, 1.0f));
            Matrix4x4f perspective;
            perspective.MakePerspectiveCotan(data.spotCotangent, 0.0f, data.range);
            m.MultiplyInPlace(perspective);
            m.MultiplyInPlace(worldToLight);
            out = m;
            return true;
        }
        default: return false;
    }
}

void SetLightCookieTexture(const ActiveLight& light, ShaderStateContext& context)
{
    const FastPropertyName name = ResolveFastPropertyName("_LightTexture0");
    if (light.hasCookie && light.cookie.textureID != 0)
    {
        context.properties.SetTextureFromId(name, TextureID{light.cookie.textureID}, TextureDimension(light.cookie.dimension), 0);
        return;
    }
    const TextureBindingRecord* spot = nullptr;
    if (IForwardEnvironment* environment = GetForwardEnvironment())
        spot = environment->GetDefaultSpotCookie();
    if (spot != nullptr)
        context.properties.SetTextureFromId(name, spot->textureID, spot->dimension, 0);
    else if (Texture2D* white = GetWhiteTexture())
        context.properties.SetTextureFromId(name, white->GetTextureID(), kTexDim2D, 0);
}

uint32_t BeginLightVolumeMarking(GfxDevice& device, ShaderStateContext& passContext, uint32_t excludedBits, uint32_t baseReference)
{
    Material* marking = Material::GetStencilWriteMaterial();
    uint32_t channels = ~0u;
    if (marking != nullptr)
    {
        const bool allowed = passContext.stencilAllowed;
        passContext.stencilAllowed = true;
        channels = marking->SetPass(0, passContext, 0);
        passContext.stencilAllowed = allowed;
    }
    device.SetStencilState(device.CreateStencilState(MarkingStencilDescription(excludedBits != 0)), int32_t(excludedBits | baseReference));
    device.SetBlendState(device.CreateBlendState(MarkingBlendDescription()));
    device.SetRasterState(device.CreateRasterState(VolumeRasterDescription(0)));
    device.SetDepthState(device.CreateDepthState(VolumeDepthDescription(kCompareLessEqual)));
    return channels;
}

void EndLightVolumeMarking(GfxDevice& device) { device.SetBlendState(device.CreateBlendState(DefaultBlendDescription())); }

void DrawLightGeometry(GfxDevice& device, Camera& camera, const ActiveLight& light, bool asQuad, uint32_t channels)
{
    if (channels == ~0u)
        return;
    const SharedLightData& data = *light.lightData;
    if (!asQuad && (light.lightType == kLightPoint || light.lightType == kLightSpot))
    {
        Matrix4x4f matrix;
        Mesh* mesh;
        if (light.lightType == kLightPoint)
        {
            matrix.MakeTranslation(data.GetPosition());
            matrix.ScaleColumns(Vector3f(data.range, data.range, data.range));
            mesh = ResolveMesh(s_VolumeMeshes[light.screenRects[0].height > 0.25f ? 0 : 1]);
        }
        else
        {
            matrix = data.localToWorld;
            const float side = data.range / data.spotCotangent;
            matrix.ScaleColumns(Vector3f(side, side, data.range));
            mesh = ResolveMesh(s_VolumeMeshes[2]);
        }
        if (mesh != nullptr)
            DrawMeshWithMatrix(channels, *mesh, -1, matrix);
        return;
    }
    DrawScreenRectQuad(device, camera, channels, light.screenRects[0], camera.GetNear() * kQuadDepthScale);
}

void RenderDeferredLight(DeferredLightPass& pass, const ShadowPreparation& entry)
{
    if (entry.light == nullptr || entry.light->lightData == nullptr || pass.material == nullptr)
        return;
    const ActiveLight& light = *entry.light;
    const SharedLightData& data = *light.lightData;
    GfxDevice& device = GetGfxDevice();
    Camera& camera = *pass.context->camera;
    ShaderStateContext& context = *pass.passContext;
    if (!pass.anyLightDrawn && pass.beforeFirstLight != nullptr)
        pass.beforeFirstLight(pass);
    pass.anyLightDrawn = true;

    SetLightTypeKeywords(light, context);
    SetupLightShadowMaskState(pass.shadowmaskMode != 0, data, context);
    Matrix4x4f worldToLight;
    if (DeferredWorldToLight(light, worldToLight))
    {
        device.GetBuiltinParamValues().matrices[kDeferredMatWorldToLight] = worldToLight;
        device.GetBuiltinParamValues().changed = 1;
    }
    SetLightCookieTexture(light, context);
    const bool isVolume = light.lightType == kLightPoint || light.lightType == kLightSpot;
    const bool asQuad = (light.intersectsNear && light.intersectsFar) || light.lightType == kLightDirectional;
    context.properties.SetFloat(ResolveFastPropertyName("_LightAsQuad"), 0, asQuad ? 1.0f : 0.0f);
    const Vector3f p = data.GetPosition(), d = data.GetForward();
    SetVector(context, "_LightPos", Vector4f(p.x, p.y, p.z, 1.0f / (data.range * data.range)));
    SetVector(context, "_LightDir", Vector4f(d.x, d.y, d.z, 0.0f));
    SetVector(context, "_LightColor", Vector4f(data.finalColor.r, data.finalColor.g, data.finalColor.b, data.finalColor.a));
    if (Texture2D* attenuation = GetAttenuationTexture())
        context.properties.SetTextureFromId(ResolveFastPropertyName("_LightTextureB0"), attenuation->GetTextureID(), kTexDim2D, 0);

    RenderTexture* release = nullptr;
    bool rendered = false;
    if (pass.qualityShadows != 0 && (entry.header != nullptr || entry.cached != nullptr))
    {
        GfxViewProjectionScope matrices(device);
        release = SetupLightShadows(pass, entry, rendered);
    }
    else
        ClearShadowKeywords(context);
    // A shadow map made just now left its own target active.
    if (rendered || !pass.legacy)
        MakeTargetActive(pass);

    const int32_t bake = light.effectiveBakeType;
    const bool marking = !light.intersectsNear && !light.intersectsFar && bake == 0 && isVolume;
    const uint32_t excluded = pass.layerChannels != nullptr ? GetLightLayerStencilBits(light.cullingMask, *pass.layerChannels) : 0u;
    const bool forceCull = asQuad && pass.userBackfaceMode;
    if (forceCull)
        device.SetForceCullMode(0);
    GfxMatricesScope matrices(device);
    if (asQuad)
        SetFullScreenOrthoMatrices(device, 0.0f, camera.GetFar());
    const bool cubemapStereo = context.keywords.IsEnabled(kKeywordStereoCubemapRender);
    context.keywords.Disable(kKeywordStereoCubemapRender);

    if (marking)
    {
        const uint32_t channels = BeginLightVolumeMarking(device, context, excluded, kStencilDeferredObject | kStencilNotLightmapped);
        DrawLightGeometry(device, camera, light, false, channels);
        EndLightVolumeMarking(device);
    }
    const Vector4f& f = pass.lightmapFade;
    SetBuiltinVector(kDeferredVecLightmapFade, bake != 0 ? f : Vector4f(f.x, f.y, 0, 0));
    SetBuiltinVector(kDeferredVecLightShadowData, bake != 0 ? Vector4f(1.0f - data.shadows.m_Strength, f.y, 0, 0)
                                                            : Vector4f(1.0f - data.shadows.m_Strength, f.y, f.z, f.w));
    int32_t passIndex = 0;
    if (pass.legacy)
        passIndex = pass.hdr ? 1 : 0;
    else
    {
        pass.material->SetFloat(ResolveFastPropertyName("_SrcBlend"), pass.hdr ? 1.0f : 2.0f);
        pass.material->SetFloat(ResolveFastPropertyName("_DstBlend"), pass.hdr ? 1.0f : 0.0f);
    }
    const uint32_t channels = pass.material->SetPass(passIndex, context, 0);
    uint32_t readMask = excluded | kStencilDeferredObject;
    uint32_t reference = kStencilDeferredObject;
    if (bake == 1)
    {
        readMask |= kStencilNotLightmapped;
        reference |= kStencilNotLightmapped;
    }
    if (marking)
        reference |= kStencilLightVolume;
    device.SetStencilState(device.CreateStencilState(LightStencilDescription(readMask, marking)), int32_t(reference));
    const bool inside = light.intersectsNear && !light.intersectsFar && isVolume;
    device.SetRasterState(device.CreateRasterState(VolumeRasterDescription(inside ? 1 : 2)));
    device.SetDepthState(device.CreateDepthState(VolumeDepthDescription(inside ? kCompareGreater : kCompareLessEqual)));
    DrawLightGeometry(device, camera, light, asQuad, channels);
    if (forceCull)
        device.SetForceCullMode(-1);
    if (cubemapStereo)
        context.keywords.Enable(kKeywordStereoCubemapRender);
    ReleaseTemporary(release);
}

void RenderDeferredLights(DeferredLightPass& pass, const ShadowPreparationList& lights)
{
    GfxDevice& device = GetGfxDevice();
    Camera& camera = *pass.context->camera;
    ShaderStateContext& context = *pass.passContext;
    EnsureLightVolumeMeshes();
    const bool wireframe = device.GetWireframe();
    device.SetWireframe(false);
    device.SetOddNegativeScale(false);
    DeviceStencilState* disabled = device.CreateStencilState(DisabledStencilDescription());
    pass.disabledStencil = disabled;
    DeviceStateSnapshot snapshot;
    device.SaveState(snapshot);
    pass.userBackfaceMode = snapshot.userBackfaceMode != 0;
    {
        GfxMatricesScope matrices(device);
        device.SetWorldMatrix(Matrix4x4f::identity);
        camera.ExecuteCommandBuffers(6, context, *pass.context->nodes);
        for (int32_t i = 0; i < lights.count; ++i)
            RenderDeferredLight(pass, lights.entries[i]);
        if (lights.mainLight.light != nullptr)
            RenderDeferredLight(pass, lights.mainLight);
        for (int32_t k : {int32_t(kKeywordSpotLight), int32_t(kKeywordDirectionalLight), 2, int32_t(kKeywordPointLight), 4})
            context.keywords.Disable(k);
        ClearShadowKeywords(context);
        device.SetStencilState(disabled, 0);
        camera.ExecuteCommandBuffers(7, context, *pass.context->nodes);
    }
    device.SetWireframe(wireframe);
}
