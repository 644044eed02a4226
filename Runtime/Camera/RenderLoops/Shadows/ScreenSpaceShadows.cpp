#include "Runtime/Camera/RenderLoops/Shadows/ScreenSpaceShadows.h"
#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/DeviceMatrixScopes.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/Camera/RenderLoops/PassHelpers.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/ImmediateMode.h"
#include "Runtime/Graphics/Helpers/GraphicsHelper.h"
#include "Runtime/Graphics/Quality/QualitySettings.h"
#include "Runtime/Graphics/TextureClasses/RenderBufferManager.h"
#include "Runtime/Graphics/TextureClasses/RenderTargets.h"
#include "Runtime/Graphics/TextureClasses/RenderTexture.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Shaders/Base/ShaderTags.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/Shaders/ShaderLab/Shader.h"
#include "Runtime/Shaders/ShaderLab/ShaderLabShader.h"
#include "Runtime/Shaders/ShaderLab/ShaderStateContext.h"

namespace
{
enum : int32_t
{
    kMatWorldToShadow0 = 6,
    kVecLightSplitsNear = 54,
    kVecLightSplitsFar = 55,
    kVecShadowSplitSpheres0 = 56,
    kVecShadowSplitSqRadii = 60,
    kVecShadowCascadeScales = 61,
    kScreenSpaceShadowsSetting = 3,
    kClearColorOnly = 1,
    kHideAndDontSave = 61,
};
constexpr char kDisabledMessage[] = "Screenspace cascaded shadow map support is disabled in graphics settings";

// The one engine material of the collect pass, remade when its shader changes or it is gone.
int32_t s_MaterialID = 0;

Material* GetScreenSpaceShadowMaterial(bool& enabled)
{
    enabled = false;
    GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (settings == nullptr)
        return nullptr;
    const BuiltinShaderSettings& setting = settings->GetBuiltinShaderSetting(kScreenSpaceShadowsSetting);
    Shader* shader = setting.m_Shader != 0 ? dynamic_cast<Shader*>(Object::IDToPointer(setting.m_Shader)) : nullptr;
    if (setting.m_Mode == 0 || shader == nullptr)
        return nullptr;
    Material* material = s_MaterialID != 0 ? dynamic_cast<Material*>(Object::IDToPointer(s_MaterialID)) : nullptr;
    if (material == nullptr || material->GetShader() != shader)
    {
        material = Material::CreateMaterial(shader, kHideAndDontSave);
        s_MaterialID = material != nullptr ? material->GetInstanceID() : 0;
    }
    enabled = material != nullptr && material->GetPassCount() > 0;
    return material;
}

void ReleaseTemporary(RenderTexture* texture)
{
    if (RenderBufferManager* pool = GetRenderBufferManager())
        pool->GetTextures().ReleaseTempBuffer(texture);
}

float FirstColumnLength(const Matrix4x4f& m) { return std::sqrt(m[0] * m[0] + m[1] * m[1] + m[2] * m[2]); }

void SetKeyword(ShaderStateContext& context, int32_t keyword, bool on)
{
    if (on)
        context.keywords.Enable(keyword);
    else
        context.keywords.Disable(keyword);
}
} // namespace

void SetCascadedShadowShaderParams(const Matrix4x4f worldToShadow[4], int32_t cascadeCount, const float splitDistances[5], const Vector4f splitSpheres[4],
                                   ShaderStateContext& passContext)
{
    BuiltinParamValues& b = GetGfxDevice().GetBuiltinParamValues();
    for (int32_t i = 1; i < 4; ++i)
        b.matrices[kMatWorldToShadow0 + i] = worldToShadow[i];
    b.vectors[kVecLightSplitsNear] = Vector4f(splitDistances[0], splitDistances[1], splitDistances[2], splitDistances[3]);
    b.vectors[kVecLightSplitsFar] = Vector4f(splitDistances[1], splitDistances[2], splitDistances[3], splitDistances[4]);
    for (int32_t i = 0; i < 4; ++i)
        b.vectors[kVecShadowSplitSpheres0 + i] = splitSpheres[i];
    b.vectors[kVecShadowSplitSqRadii] = Vector4f(splitSpheres[0].w, splitSpheres[1].w, splitSpheres[2].w, splitSpheres[3].w);
    const float first = FirstColumnLength(worldToShadow[0]) + 0.000001f;
    float scales[4] = {1, 1, 1, 1};
    for (int32_t i = 1; i < 4; ++i)
        scales[i] = first / (FirstColumnLength(worldToShadow[i]) + 0.000001f);
    b.vectors[kVecShadowCascadeScales] = Vector4f(scales[0], scales[1], scales[2], scales[3]);
    b.changed = 1;
    SetKeyword(passContext, kKeywordShadowsSingleCascade, cascadeCount < 2);
}

int32_t ChooseScreenSpaceShadowPass(const ShaderLabShader& form, int32_t subShader, bool softPCF, bool forceInvProjection)
{
    const char* wanted = softPCF && forceInvProjection ? "PCF_SOFT_FORCE_INV_PROJECTION_IN_PS"
                         : softPCF                     ? "PCF_SOFT"
                         : forceInvProjection          ? "HardShadow_FORCE_INV_PROJECTION_IN_PS"
                                                       : nullptr;
    if (wanted == nullptr || subShader < 0 || size_t(subShader) >= form.subShaders.size())
        return 0;
    const ShaderTag key = ShaderTagRegistry::Intern("ShadowmapFilter");
    auto find = [&](const char* value) {
        const ShaderTag tag = ShaderTagRegistry::Intern(value);
        const ShaderLabSubShader& sub = *form.subShaders[size_t(subShader)];
        for (size_t p = 0; p < sub.passes.size(); ++p)
        {
            auto it = sub.passes[p]->tags.find(key);
            if (it != sub.passes[p]->tags.end() && it->second == tag)
                return int32_t(p);
        }
        return -1;
    };
    int32_t pass = find(wanted);
    if (pass < 0 && softPCF && forceInvProjection)
        pass = find("PCF_SOFT");
    return pass < 0 ? 0 : pass;
}

RenderTexture* RenderScreenSpaceShadows(Camera& camera, SharedLightData& light, RenderTexture* shadowMap, int32_t shadowType, int32_t shadowProjection,
                                        ShaderStateContext& passContext, uint32_t renderTargetFlags)
{
    bool enabled = false;
    Material* material = GetScreenSpaceShadowMaterial(enabled);
    if (!enabled)
    {
        static bool s_Logged = false;
        if (!s_Logged)
            WarningString(kDisabledMessage);
        s_Logged = true;
        ReleaseTemporary(shadowMap);
        return nullptr;
    }
    for (int32_t k = kKeywordShadowsDepthBit; k <= kKeywordShadowsSplitSpheres; ++k)
        passContext.keywords.Disable(k);
    SetKeyword(passContext, kKeywordShadowsSplitSpheres, shadowType != 0 && shadowProjection == 1);
    passContext.keywords.Enable(kKeywordShadowsDepthBit);

    GfxDevice& device = GetGfxDevice();
    RenderBufferManager* pool = GetRenderBufferManager();
    const RectInt viewport = camera.GetScreenViewportRectInt();
    RenderTexture* target =
        pool != nullptr ? pool->GetTextures().GetTempBufferWithSize(std::max(viewport.width, 1), std::max(viewport.height, 1), 0, 0, 1, 0, 1, 0) : nullptr;
    if (target == nullptr)
    {
        ReleaseTemporary(shadowMap);
        return nullptr;
    }
    target->SetName("Screenspace ShadowMap");
    SetActiveRenderTexture(target, 0, -1, 0, renderTargetFlags);
    GraphicsHelper::Clear(kClearColorOnly, ColorRGBAf(1, 0, 1, 0), 1.0f, 0, nullptr);
    SetFullScreenOrthoMatrices(device, -1.0f, 100.0f);
    if (shadowMap != nullptr)
        material->SetTexture(ResolveFastPropertyName("_ShadowMapTexture"), shadowMap);

    RenderNodeQueue emptyQueue(kMemTempJobAlloc);
    const uint8_t running = passContext.executingCommandBuffer;
    passContext.executingCommandBuffer = 1;
    light.commandBuffers.Execute(kLightEventBeforeScreenspaceMask, -1, passContext, emptyQueue);
    passContext.executingCommandBuffer = running;

    const BuildSettings* build = GetBuildSettingsPtr();
    const QualitySettings* quality = GetQualitySettingsPtr();
    const bool softPCF = (build == nullptr || (build->hasShadows && build->hasSoftShadows)) && shadowType == 2 && quality != nullptr &&
                         quality->GetCurrent().shadowDistance > 0.0f && quality->GetCurrent().shadows >= 2;
    const Matrix4x4f& projection = camera.GetProjectionMatrix();
    const bool forceInvProjection = camera.GetState().m_projectionMatrixMode == kProjectionExplicit &&
                                    !(projection.Get(3, 0) == 0.0f && projection.Get(3, 1) == 0.0f && projection.Get(3, 2) == 0.0f && projection.Get(3, 3) == 1.0f);
    const ShaderLabShader* form = material->GetShader()->GetShaderLabShader();
    const int32_t subShader = form != nullptr ? form->activeSubShader : 0;
    const int32_t pass = form != nullptr ? ChooseScreenSpaceShadowPass(*form, subShader, softPCF, forceInvProjection) : 0;
    material->SetPass(pass, passContext, subShader);

    // The far-plane corners in view space (z forward): (left, bottom), (right, bottom), (right, top), (left, top).
    const float farDistance = camera.GetFar();
    Matrix4x4f toView;
    toView.MakeScale(Vector3f(1, 1, -1));
    toView.MultiplyInPlace(camera.GetWorldToCameraMatrix());
    const Vector3f viewportCorners[4] = {Vector3f(0, 0, farDistance), Vector3f(1, 0, farDistance), Vector3f(1, 1, farDistance), Vector3f(0, 1, farDistance)};
    Vector3f rays[4];
    for (int32_t k = 0; k < 4; ++k)
        rays[k] = toView.MultiplyPoint3(camera.ViewportToWorldPoint(viewportCorners[k]));
    device.SetWorldMatrix(Matrix4x4f::identity);
    const float positions[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    device.ImmediateBegin(kImmediateQuads, 0);
    for (int32_t k = 0; k < 4; ++k)
    {
        device.ImmediateTexCoord(0, positions[k][0], positions[k][1], 0.0f);
        device.ImmediateTexCoord(1, rays[k].x, rays[k].y, rays[k].z);
        device.ImmediateVertex(positions[k][0], positions[k][1], 0.1f);
    }
    device.ImmediateEnd();

    ReleaseTemporary(shadowMap);
    passContext.keywords.Enable(kKeywordShadowsScreenBit);
    passContext.keywords.Disable(kKeywordShadowsDepthBit);
    passContext.keywords.Disable(kKeywordShadowsCubeBit);
    SetKeyword(passContext, kKeywordShadowsSoft, shadowType == 2);
    SetKeyword(passContext, kKeywordShadowsSplitSpheres, shadowType != 0 && shadowProjection == 1);
    passContext.executingCommandBuffer = 1;
    light.commandBuffers.Execute(kLightEventAfterScreenspaceMask, -1, passContext, emptyQueue);
    passContext.executingCommandBuffer = running;
    return target;
}
