#include "Runtime/Camera/RenderLoops/Deferred/DeferredReflections.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/DeviceMatrixScopes.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/ICameraTargets.h"
#include "Runtime/Camera/ReflectionProbes/ReflectionProbe.h"
#include "Runtime/Camera/ReflectionProbes/ReflectionProbes.h"
#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/Camera/RenderLoops/Deferred/DeferredCommon.h"
#include "Runtime/Camera/RenderLoops/Deferred/DeferredLights.h"
#include "Runtime/Camera/RenderLoops/Deferred/DeferredRenderLoop.h"
#include "Runtime/Camera/RenderLoops/ForwardShaderRenderLoop.h"
#include "Runtime/Camera/RenderLoops/PerObjectShadingState.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/SharedRendererScene.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Helpers/GraphicsHelper.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshDraws.h"
#include "Runtime/Graphics/TextureClasses/RenderTargets.h"
#include "Runtime/Graphics/TextureClasses/RenderTexture.h"
#include "Runtime/Graphics/TextureClasses/Texture.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/Shaders/ShaderLab/Shader.h"
#include "Runtime/Shaders/ShaderLab/ShaderLabShader.h"
#include "Runtime/Shaders/ShaderLab/ShaderStateContext.h"

namespace
{
constexpr float kQuadDepthScale = 1.001f;
constexpr uint32_t kMemoryless = 64;

void WriteVector(int32_t index, const Vector4f& value)
{
    BuiltinParamValues& b = GetGfxDevice().GetBuiltinParamValues();
    b.vectors[index] = value;
    b.changed = 1;
}

void SetBlend(Material& material, float source, float destination)
{
    material.SetFloat(ResolveFastPropertyName("_SrcBlend"), source);
    material.SetFloat(ResolveFastPropertyName("_DstBlend"), destination);
}

void SetAsQuad(ShaderStateContext& context, bool on) { context.properties.SetFloat(ResolveFastPropertyName("_LightAsQuad"), 0, on ? 1.0f : 0.0f); }

uint32_t TextureIDOf(const Texture* texture) { return texture != nullptr ? texture->GetTextureID().m_ID : 0u; }
} // namespace

bool CompareReflectionProbes(const ReflectionProbe* a, const ReflectionProbe* b)
{
    if (a->m_Importance != b->m_Importance)
        return a->m_Importance < b->m_Importance;
    return SqrMagnitude(a->GetBoxExtents()) > SqrMagnitude(b->GetBoxExtents());
}

RenderTexture* RenderDeferredReflections(RenderLoopContext& context, bool hdr)
{
    Camera& camera = *context.camera;
    GfxDevice& device = GetGfxDevice();
    ShaderStateContext& passContext = GetRenderPassContext();
    Material* material = GetBuiltinDeferredMaterial(kBuiltinShaderDeferredReflections, 1);
    if (material == nullptr)
        return nullptr;
    const RectInt viewport = camera.GetScreenViewportRectInt();
    ICameraTargets* targets = GetCameraTargets();
    RenderTexture* cameraTarget = dynamic_cast<RenderTexture*>(camera.GetCurrentTarget());
    const int32_t format = targets != nullptr ? targets->ChooseCameraFormat(hdr, true) : 0;
    const uint32_t flags = cameraTarget != nullptr && cameraTarget->IsSampledSurfaceMemoryless() ? kMemoryless : 0u;
    RenderTexture* buffer = CreateDeferredTemporary(kDeferredReflectionsTemporary, "Deferred Reflections", std::max(viewport.width, 1),
                                                    std::max(viewport.height, 1), 0, format, 0, flags);
    if (buffer == nullptr)
        return nullptr;
    RenderSurfaceBase* depth = camera.GetTargetDepthBuffer() != nullptr ? camera.GetTargetDepthBuffer() : CameraDepthSurface(camera);
    SetDeferredTargets(1, &buffer, depth, kSetActiveKeepViewport);
    GraphicsHelper::Clear(kClearTargetColor, ColorRGBAf(0, 0, 0, 0), 1.0f, 0, nullptr);
    device.SetOddNegativeScale(false);

    passContext.keywords.Enable(kKeywordLightProbeSH);
    if (context.scene != nullptr)
    {
        const Vector4f* sh = context.scene->lightProbeContext.ambientShaderVectors;
        SetSHConstants(device.GetBuiltinParamValues(), passContext, sh, true);
    }
    camera.ExecuteCommandBuffers(21, passContext, *context.nodes);

    const float zNear = camera.GetNear(), zFar = camera.GetFar();
    const Matrix4x4f& cameraToWorld = camera.GetCameraToWorldMatrix();
    Vector3f forward(cameraToWorld.Get(0, 2), cameraToWorld.Get(1, 2), cameraToWorld.Get(2, 2));
    const float length = Magnitude(forward);
    forward = length > 0.00001f ? forward / -length : Vector3f(0, 0, 0);
    const Vector3f position = cameraToWorld.GetPosition();

    DeviceRasterState* frontCulling = device.CreateRasterState(VolumeRasterDescription(1));
    DeviceDepthState* greater = device.CreateDepthState(VolumeDepthDescription(kCompareGreater));
    DeviceDepthState* always = device.CreateDepthState(VolumeDepthDescription(kCompareAlways));
    DeviceStencilState* disabled = device.CreateStencilState(DisabledStencilDescription());
    DeviceStencilState* covered = device.CreateStencilState(LightStencilDescription(kStencilDeferredObject, false));
    DeviceStencilState* coveredAfterMarking = device.CreateStencilState(LightStencilDescription(kStencilDeferredObject, true));
    device.SetStencilState(disabled, 0);
    BuiltinResourceManager& resources = GetBuiltinResourceManager();
    Mesh* cube = resources.IsInitialized() ? dynamic_cast<Mesh*>(resources.GetResource(&TypeRecords::Mesh, "Cube.fbx")) : nullptr;

    ReflectionProbes& registry = GetReflectionProbes();
    bool fallback = false;
    Texture* defaultTexture = registry.GetDefaultReflectionTexture(fallback);
    BuiltinParamValues& builtins = device.GetBuiltinParamValues();
    const float inf = std::numeric_limits<float>::infinity();
    WriteBuiltinTexture(builtins, nullptr, kBuiltinTexSpecCube0, TextureIDOf(defaultTexture), kTexDimCube);
    WriteVector(kBuiltinVecSpecCube0HDR, registry.GetDefaultReflectionHDRDecodeValues(fallback ? nullptr : defaultTexture));
    WriteVector(kDeferredVecSpecCube0BoxMax, Vector4f(inf, inf, inf, 1));
    WriteVector(kDeferredVecSpecCube0BoxMin, Vector4f(-inf, -inf, -inf, 1));
    WriteVector(kDeferredVecSpecCube0ProbePosition, Vector4f(0, 0, 0, 0));
    WriteVector(kDeferredVecSpecCube1ProbePosition, Vector4f(0, 0, 0, 1));
    SetAsQuad(passContext, true);
    SetBlend(*material, 1, 0);
    const Rectf whole{0, 0, 1, 1};
    if (defaultTexture != nullptr && !fallback)
    {
        GfxMatricesScope matrices(device);
        SetFullScreenOrthoMatrices(device, 0.0f, zFar);
        const uint32_t channels = material->SetPass(0, passContext, 0);
        device.SetDepthState(always);
        device.SetStencilState(covered, int32_t(kStencilDeferredObject));
        DrawScreenRectQuad(device, camera, channels, whole, zNear * kQuadDepthScale);
    }

    dynamic_array<ReflectionProbe*> probes(registry.GetProbes());
    std::stable_sort(probes.begin(), probes.end(), &CompareReflectionProbes);
    SetBlend(*material, 5, 10);
    for (ReflectionProbe* probe : probes)
    {
        const float r = probe->m_BlendDistance;
        const Vector3f centre = probe->GetBoxCenter(), extents = probe->GetBoxExtents();
        const Vector3f e = extents + Vector3f(r, r, r);
        Matrix4x4f volume;
        volume.MakeTranslation(centre);
        volume.ScaleColumns(e * 2.0f);
        WriteBuiltinTexture(builtins, nullptr, kBuiltinTexSpecCube0, TextureIDOf(ResolveProbeTexture(probe->GetTextureInstanceID())), kTexDimCube);
        WriteVector(kBuiltinVecSpecCube0HDR, probe->GetHDRDecodeValues());
        const Vector3f lo = centre - extents, hi = centre + extents;
        WriteVector(kDeferredVecSpecCube0BoxMin, Vector4f(lo.x, lo.y, lo.z, 1));
        WriteVector(kDeferredVecSpecCube0BoxMax, Vector4f(hi.x, hi.y, hi.z, 1));
        const Vector3f p = probe->GetBoxCenter() - probe->m_BoxOffset;
        WriteVector(kDeferredVecSpecCube0ProbePosition, Vector4f(p.x, p.y, p.z, probe->m_BoxProjection ? 1.0f : 0.0f));
        WriteVector(kDeferredVecSpecCube1ProbePosition, Vector4f(0, 0, 0, std::max(r, 0.001f)));

        const float radius = Magnitude(e);
        const float d = Dot(centre - position, forward);
        const bool cutsNear = d - radius <= zNear * kQuadDepthScale;
        const bool cutsFar = d + radius >= zFar * 0.999f;
        const bool asQuad = cutsNear && cutsFar;
        GfxMatricesScope matrices(device);
        if (asQuad)
            SetFullScreenOrthoMatrices(device, 0.0f, zFar);
        SetAsQuad(passContext, asQuad);
        const bool marked = !cutsNear && !cutsFar;
        if (marked && cube != nullptr)
        {
            const uint32_t channels = BeginLightVolumeMarking(device, passContext, 0, kStencilDeferredObject);
            if (channels != ~0u)
                DrawMeshWithMatrix(channels, *cube, -1, volume);
            EndLightVolumeMarking(device);
        }
        const uint32_t channels = material->SetPass(0, passContext, 0);
        if (asQuad)
        {
            DrawScreenRectQuad(device, camera, channels, whole, zNear * kQuadDepthScale);
            continue;
        }
        if (cutsNear)
        {
            device.SetRasterState(frontCulling);
            device.SetDepthState(greater);
        }
        device.SetStencilState(marked ? coveredAfterMarking : covered, int32_t(marked ? kStencilDeferredObject | kStencilLightVolume : kStencilDeferredObject));
        if (cube != nullptr && channels != ~0u)
            DrawMeshWithMatrix(channels, *cube, -1, volume);
    }
    device.SetStencilState(disabled, 0);
    camera.ExecuteCommandBuffers(22, passContext, *context.nodes);
    return buffer;
}

void CompositeDeferredReflections(RenderLoopContext& context, RenderTexture* reflections, RenderTexture* lightBuffer, bool hdr)
{
    Material* material = GetBuiltinDeferredMaterial(kBuiltinShaderDeferredReflections, 1);
    const ShaderLabShader* form = material != nullptr && material->GetShader() != nullptr ? material->GetShader()->GetShaderLabShader() : nullptr;
    if (reflections == nullptr || form == nullptr || form->subShaders.empty() || form->subShaders[0]->passes.size() < 2)
        return;
    Camera& camera = *context.camera;
    GfxDevice& device = GetGfxDevice();
    ShaderStateContext& passContext = GetRenderPassContext();
    SetBlend(*material, hdr ? 1.0f : 2.0f, hdr ? 1.0f : 0.0f);
    SetTextureProperty(*reflections, FastTexturePropertyName(ResolveFastPropertyName("_CameraReflectionsTexture")), passContext.properties);
    SetAsQuad(passContext, true);
    RenderTexture* target = lightBuffer != nullptr ? lightBuffer : dynamic_cast<RenderTexture*>(camera.GetCurrentTarget());
    SetActiveRenderTexture(target, 0, -1, 0, kSetActiveKeepViewport);
    device.ClearLoadFlagsOnActiveTargets();
    GfxMatricesScope matrices(device);
    SetFullScreenOrthoMatrices(device, 0.0f, camera.GetFar());
    const uint32_t channels = material->SetPass(1, passContext, 0);
    DrawScreenRectQuad(device, camera, channels, Rectf{0, 0, 1, 1}, camera.GetNear() * kQuadDepthScale);
}
