// A camera's depth, depth-normals and world-position textures, rendered once per camera render
// before its render loop from the same culled scene, and published as global shader textures.
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/ICameraTargets.h"
#include "Runtime/Camera/RenderLoops/DepthPasses/DepthPass.h"
#include "Runtime/Camera/RenderLoops/DepthPasses/ReplacementPass.h"
#include "Runtime/Camera/RenderLoops/PassHelpers.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/SharedRendererScene.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Helpers/GraphicsHelper.h"
#include "Runtime/Graphics/Quality/QualitySettings.h"
#include "Runtime/Graphics/Texture/GraphicsFormat.h"
#include "Runtime/Graphics/TextureClasses/RenderTargets.h"
#include "Runtime/Graphics/TextureClasses/RenderTexture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderLab/ScriptMapper.h"
#include "Runtime/Shaders/ShaderLab/Shader.h"
#include "Runtime/Shaders/ShaderLab/ShaderStateContext.h"
#include "Runtime/Shaders/Base/PropertyIdsOfRun.h"

namespace
{
enum : int32_t
{
    kSoftDepthKeyword = 22,
    kOmniStereoKeyword = 31,
    kDepthTextureGraphicsFormat = 144,
    kDepth24 = 2,
    kColorFormatFloat = 11,
    kDepthEventBefore = 0,
    kDepthEventAfter = 1,
    kDepthNormalsEventBefore = 2,
    kDepthNormalsEventAfter = 3,
};

struct DepthTextureNames
{
    FastTexturePropertyName depth, lastDepth, depthNormals, lastDepthNormals, odsWorld;
};

const DepthTextureNames& Names()
{
    static PropertyIdsOfRun<DepthTextureNames> names;
    return names.Get([] {
        return DepthTextureNames{FastTexturePropertyName(ResolveFastPropertyName("_CameraDepthTexture")),
                                 FastTexturePropertyName(ResolveFastPropertyName("_LastCameraDepthTexture")),
                                 FastTexturePropertyName(ResolveFastPropertyName("_CameraDepthNormalsTexture")),
                                 FastTexturePropertyName(ResolveFastPropertyName("_LastCameraDepthNormalsTexture")),
                                 FastTexturePropertyName(ResolveFastPropertyName("_CameraODSWorldTexture"))};
    });
}

bool IsGLESRenderer(int32_t renderer) { return renderer == 8 || renderer == 11 || renderer == 17; }

// Cascaded screen-space shadows of a visible directional light read the camera depth.
bool WantsScreenSpaceShadowDepth(const CullResults& results)
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (settings == nullptr || !settings->GetTierSettings(GetGraphicsCaps().activeTier).useCascadedShadowMaps)
        return false;
    const BuiltinShaderSettings& collect = settings->GetBuiltinShaderSetting(kBuiltinShaderScreenSpaceShadows);
    if (collect.m_Mode == 0 || collect.m_Shader == 0)
        return false;
    return results.activeLights.hasDirectionalShadows && CanRenderShadows(true);
}

// A pooled texture at the camera's size, named, point filtered and made active.
Object* TakeCameraTexture(Camera& camera, int32_t depthFormat, int32_t colorFormat, const char* name)
{
    ICameraTargets* targets = GetCameraTargets();
    if (targets == nullptr)
        return nullptr;
    RenderTextureDescriptor d;
    d.width = d.height = -1;
    d.depthFormat = depthFormat;
    d.colorFormat = colorFormat;
    d.flags |= kRTFlagSRGB | (camera.UsesDynamicResolution() ? kRTFlagDynamicallyScaled : 0u);
    Object* texture = targets->GetTemporary(d);
    if (RenderTexture* rt = dynamic_cast<RenderTexture*>(texture))
    {
        rt->SetName(name);
        rt->GetSettingsForWriting().m_FilterMode = kTexFilterNearest;
        rt->ApplySettings();
        SetActiveRenderTexture(rt, 0, -1, 0, 0);
    }
    return texture;
}

void ReleaseTexture(Object*& texture)
{
    ICameraTargets* targets = GetCameraTargets();
    if (texture != nullptr && targets != nullptr)
        targets->ReleaseTemporary(*texture);
    texture = nullptr;
}

ReplacementShaderInfo ResultsReplacement(const CullResults& results)
{
    ReplacementShaderInfo info;
    info.shader = results.replacementShader != 0 ? dynamic_cast<Shader*>(Object::IDToPointer(results.replacementShader)) : nullptr;
    info.tag = results.replacementTagHash;
    return info;
}
} // namespace

void Camera::PrepareDepthTextures(CullResults& results, SharedRendererScene& scene, int32_t renderFlags)
{
    ShaderStateContext& passContext = GetRenderPassContext();
    passContext.keywords.Disable(kSoftDepthKeyword);
    const QualitySettings* quality = GetQualitySettingsPtr();
    const bool soft = !GetOrthographic() && quality != nullptr && quality->GetCurrent().softParticles;
    const int32_t path = results.parameters.renderingPath;
    const bool deferred = path == kRenderPathLegacyDeferred || path == kRenderPathDeferred;
    const GraphicsCaps& caps = GetGraphicsCaps();
    const bool deviceGivesDepth = caps.gbufferDepthIsDepthTexture;
    if (deferred && soft)
        passContext.keywords.Enable(kSoftDepthKeyword);
    int32_t mode = GetDepthTextureMode();
    if (deferred && !deviceGivesDepth)
        mode |= kDepthTextureDepth;
    if (!deferred)
    {
        const Object* replacement = results.replacementShader != 0 ? Object::IDToPointer(results.replacementShader) : nullptr;
        if (replacement == nullptr && WantsScreenSpaceShadowDepth(results))
            mode |= kDepthTextureDepth;
    }
    else
    {
        if (deviceGivesDepth)
            mode &= ~kDepthTextureDepth;
        mode &= ~kDepthTextureDepthNormals;
    }
    mode &= kDepthTextureDepth | kDepthTextureDepthNormals;
    if (mode == 0 || !caps.IsFormatSupported(GraphicsFormat(kDepthTextureGraphicsFormat), kUsageRender, 0) || !IsValidToRender())
        return;
    if ((mode & kDepthTextureDepth) != 0 && soft)
        passContext.keywords.Enable(kSoftDepthKeyword);
    if ((mode & kDepthTextureDepth) != 0)
        RenderDepthTexture(results, scene, renderFlags);
    if ((mode & kDepthTextureDepthNormals) != 0)
        RenderDepthNormalsTexture(results, scene, renderFlags);
    if (passContext.keywords.IsEnabled(kOmniStereoKeyword))
        RenderODSWorldTexture(results, scene, renderFlags);
    GfxDevice& device = GetGfxDevice();
    if (IsGLESRenderer(device.GetRenderer()))
        SetActiveRenderTexture(dynamic_cast<RenderTexture*>(m_CurrentTarget), 0, -1, 0, 0);
}

void Camera::RenderDepthTexture(CullResults& results, SharedRendererScene& scene, int32_t renderFlags)
{
    ReleaseTexture(m_DepthTexture);
    Object* texture = TakeCameraTexture(*this, kDepth24, kRTFormatDepth, "Camera DepthTexture");
    if (texture == nullptr)
        return;
    m_DepthTexture = texture;
    GraphicsHelper::Clear(kClearTargetColor | kClearTargetDepth, ColorRGBAf(1, 1, 1, 1), 1.0f, 0, nullptr);
    ShaderStateContext& passContext = GetRenderPassContext();
    SetupRender(passContext, 0);
    BeginSinglePassStereo(passContext, renderFlags);
    ExecuteCommandBuffers(kDepthEventBefore, passContext, scene.commandBufferNodeQueue);
    RenderDepthPassAllNodes(scene, ResultsReplacement(results), false, passContext);
    EndSinglePassStereo(passContext, renderFlags);
    passContext.properties.SetTexture(Names().depth, dynamic_cast<Texture*>(texture));
    passContext.properties.SetTexture(Names().lastDepth, dynamic_cast<Texture*>(texture));
    ExecuteCommandBuffers(kDepthEventAfter, passContext, scene.commandBufferNodeQueue);
}

void Camera::RenderDepthNormalsTexture(CullResults& results, SharedRendererScene& scene, int32_t renderFlags)
{
    (void)results;
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    const int32_t shaderID = settings != nullptr ? settings->GetBuiltinShaderSetting(kBuiltinShaderDepthNormals).m_Shader : 0;
    Shader* shader = shaderID != 0 ? dynamic_cast<Shader*>(Object::IDToPointer(shaderID)) : nullptr;
    if (shader == nullptr)
        return;
    ReleaseTexture(m_DepthNormalsTexture);
    Object* texture = TakeCameraTexture(*this, kDepth24, kRTFormatARGB32, "Camera DepthNormalsTexture");
    if (texture == nullptr)
        return;
    m_DepthNormalsTexture = texture;
    RenderReplacementTexture(scene, GetRenderPassContext(), renderFlags, shader, texture, Names().depthNormals.name.index, ColorRGBAf(0.5f, 0.5f, 1.0f, 1.0f),
                             Names().lastDepthNormals.name.index, kDepthNormalsEventBefore, kDepthNormalsEventAfter);
}

void Camera::RenderODSWorldTexture(CullResults& results, SharedRendererScene& scene, int32_t renderFlags)
{
    (void)results;
    Shader* shader = m_ODSShader != 0 ? dynamic_cast<Shader*>(Object::IDToPointer(m_ODSShader)) : nullptr;
    if (shader == nullptr)
    {
        ScriptMapper* mapper = GetScriptMapper();
        shader = mapper != nullptr ? mapper->FindShader("Hidden/Internal-ODSWorldTexture") : nullptr;
        if (shader == nullptr)
        {
            ErrorString("Unable to find ODSWorldTexture shader");
            shader = mapper != nullptr ? mapper->FindShader("Diffuse") : nullptr;
        }
        m_ODSShader = shader != nullptr ? shader->GetInstanceID() : 0;
    }
    if (shader == nullptr)
        return;
    ReleaseTexture(m_ODSWorldTexture);
    Object* texture = TakeCameraTexture(*this, kDepth24, kColorFormatFloat, "Camera ODSWorldTexture");
    if (texture == nullptr)
        return;
    m_ODSWorldTexture = texture;
    const int32_t property = Names().odsWorld.name.index;
    RenderReplacementTexture(scene, GetRenderPassContext(), renderFlags, shader, texture, property, ColorRGBAf(0, 0, 0, 1), property, kDepthNormalsEventBefore,
                             kDepthNormalsEventAfter);
}

void Camera::RenderReplacementTexture(SharedRendererScene& scene, ShaderStateContext& passContext, int32_t renderFlags, Shader* shader, Object* target,
                                      int32_t property, const ColorRGBAf& clearColor, int32_t secondProperty, int32_t beforeEvent, int32_t afterEvent)
{
    GraphicsHelper::Clear(kClearTargetColor | kClearTargetDepth | kClearTargetStencil, clearColor, 1.0f, 0, nullptr);
    SetupRender(passContext, 0);
    BeginSinglePassStereo(passContext, renderFlags);
    ExecuteCommandBuffers(beforeEvent, passContext, scene.commandBufferNodeQueue);
    if (shader != nullptr)
        RenderReplacementPassAllNodes(scene, *shader, "RenderType", passContext);
    EndSinglePassStereo(passContext, renderFlags);
    const Texture* texture = dynamic_cast<Texture*>(target);
    passContext.properties.SetTexture(FastTexturePropertyName(FastPropertyName(property)), texture);
    passContext.properties.SetTexture(FastTexturePropertyName(FastPropertyName(secondProperty)), texture);
    ExecuteCommandBuffers(afterEvent, passContext, scene.commandBufferNodeQueue);
}
