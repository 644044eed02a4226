#include "Runtime/GI/Enlighten/GIDebugView.h"
#include <algorithm>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Camera/Lighting/LightProbeContext.h"
#include "Runtime/Camera/RenderLoops/BatchRenderer.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GI/Enlighten/AlbedoEmissiveInputs.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/GIAtlasTextures.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/ImmediateMode.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Graphics/Lightmap/LightmapSettings.h"
#include "Runtime/Graphics/Mesh/MeshDraws.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/TextureClasses/Texture.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/ScreenManager.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/Shaders/ShaderLab/ScriptMapper.h"
#include "Runtime/Shaders/ShaderLab/ShaderStateContext.h"

namespace
{
constexpr uint32_t kNoPass = 0xFFFFFFFFu;
constexpr uint32_t kDebugMaterialHideFlags = 61;
const Vector4f kBoundsColour(0.2f, 0.43529412f, 0.95686275f, 0.37254903f);
const Vector4f kUVLayoutColour(0.98039216f, 0.98039216f, 0.0f, 0.37254903f);
const Vector4f kFrameColour(1, 1, 1, 1);
const Vector4f kUnscaledFrameColour(0.94901961f, 0.72156864f, 0.26666668f, 1);

GIDebugView* s_View = nullptr;

enum DebugMaterial
{
    kTextureUVMaterial,
    kUnlitColorMaterial,
    kUV1sAsPositionsMaterial,
    kDebugMaterialCount,
};
const char* const kDebugShaders[kDebugMaterialCount] = {"Hidden/GIDebug/TextureUV", "Unlit/Color", "Hidden/GIDebug/UV1sAsPositions"};
// Kept by instance ID: a material destroyed under the view (a test's clean-up) is made again,
// and so is one whose shader is no longer the one its name finds (the shaders were reloaded).
int32_t s_Materials[kDebugMaterialCount] = {};

Material* GetDebugMaterial(DebugMaterial which)
{
    ScriptMapper* mapper = GetScriptMapper();
    Shader* shader = mapper != nullptr ? mapper->FindShader(kDebugShaders[which]) : nullptr;
    if (Material* kept = dynamic_cast<Material*>(DereferenceInstanceIDUntyped(s_Materials[which])))
    {
        if (shader != nullptr && kept->GetShader() == shader)
            return kept;
        DeleteObjectInternal(kept);
        s_Materials[which] = 0;
    }
    if (shader == nullptr)
        return nullptr;
    Material* material = Material::CreateMaterial(shader, kDebugMaterialHideFlags);
    s_Materials[which] = material != nullptr ? material->GetInstanceID() : 0;
    return material;
}

uint32_t ApplyPassZero(Material* material)
{
    ShaderStateContext* context = ShaderStateContext::GetGlobal();
    return material != nullptr && context != nullptr ? material->SetPass(0, *context, 0) : kNoPass;
}

ColorRGBAf Colour(const Vector4f& v) { return ColorRGBAf(v.x, v.y, v.z, v.w); }

void DrawUnitQuad(GfxDevice& device, uint32_t pass)
{
    const float corners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    device.ImmediateBegin(kImmediateQuads, pass);
    for (const auto& c : corners)
    {
        device.ImmediateTexCoordAll(c[0], c[1], 0.0f);
        device.ImmediateVertex(c[0], c[1], 0.0f);
    }
    device.ImmediateEnd();
}

int32_t ActiveColorSpaceOfPlayer()
{
    const PlayerSettings* player = GetPlayerSettingsPtr();
    return player != nullptr ? player->GetActiveColorSpace() : 0;
}

Vector4f LightmapDecodeValues()
{
    const LightmapSettings* settings = GetLightmapSettings();
    return settings != nullptr ? settings->GetLightmapDecodeValues() : Vector4f(-1, 1, 0, 0);
}
} // namespace

GIOverlaySize ComputeGITextureOverlaySize(int32_t width, int32_t height, int32_t screenWidth, int32_t screenHeight, float scale)
{
    if (!(scale > 0.0f) || width <= 0 || height <= 0)
        return GIOverlaySize{width, height};
    const int32_t maxWidth = int32_t((float(screenWidth - 10) + 0.5f) * scale);
    const int32_t maxHeight = int32_t((float(screenHeight - 10) + 0.5f) * scale);
    const float aspect = float(height) / float(width);
    const int32_t fitted = std::min(int32_t(aspect * float(maxWidth)), maxHeight);
    return GIOverlaySize{int32_t(float(fitted) / aspect), fitted};
}

GITextureDisplaySettings GetGITextureDisplaySettings(int32_t kind, Vector4f& decode)
{
    const bool gamma = ActiveColorSpaceOfPlayer() == 0;
    switch (kind)
    {
        case kGITextureBaked: return GITextureDisplaySettings{false, true};
        case kGITextureIrradiance:
            // Without RGB9E5 the irradiance is RGBM-encoded with a range of 5.
            decode = Vector4f(IsRGB9e5Supported() ? -1.0f : 5.0f, 1, 0, 0);
            return GITextureDisplaySettings{gamma, false};
        case kGITextureEmissive: decode = Vector4f(-1, 1, 0, 0); return GITextureDisplaySettings{gamma, false};
        case kGITextureBakedDirectionality:
        case 8:
        case kGITextureBakedAlbedo:
        case kGITextureBakedEmissive:
        case kGITextureBakedCharting:
        case kGITextureBakedTexelValidity:
        case kGITextureBakedUVOverlap:
        case kGITextureBakedLightmapCulling: decode = Vector4f(-1, 1, 0, 0); return GITextureDisplaySettings{false, true};
        default: decode = Vector4f(-1, 1, 0, 0); return GITextureDisplaySettings{false, false};
    }
}

bool GIDebugView::Exists() { return s_View != nullptr; }
GIDebugView& GIDebugView::Get() { return *s_View; }

void GIDebugView::Create()
{
    if (s_View == nullptr)
        s_View = VX_NEW(GIDebugView, kMemGI);
}

void GIDebugView::Destroy()
{
    if (s_View == nullptr)
        return;
    if (s_View->texture.texture != nullptr)
        DeleteObjectInternal(s_View->texture.texture);
    VX_DELETE(s_View, kMemGI);
    s_View = nullptr;
}

std::vector<GIDebugView::StepEntry> GIDebugView::BuildStepList()
{
    std::vector<StepEntry> list;
    const LightmapSettings* settings = GetLightmapSettings();
    if (settings == nullptr)
        return list;
    const EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    for (const EnlightenRendererInformation& entry : mapping.m_Renderers)
    {
        StepEntry step{DereferenceInstanceIDUntyped(entry.renderer.GetInstanceID()), host::gi::Geo::GeoGuid{}};
        if (entry.systemId >= 0 && size_t(entry.systemId) < mapping.m_Systems.size())
        {
            const Hash128& hash = mapping.m_Systems[size_t(entry.systemId)].inputSystemHash;
            step.system = host::gi::Geo::GeoGuid{hash.hashData.u64[0], hash.hashData.u64[1]};
        }
        list.push_back(step);
    }
    return list;
}

void GIDebugView::Step(GIDebugView& view, int32_t step)
{
    const std::vector<StepEntry> list = BuildStepList();
    if (list.empty())
        return;
    const int32_t n = int32_t(list.size());
    int32_t index = view.stepIndex + step % n;
    if (index >= n)
        index -= n;
    if (index < 0)
        index += n;
    index = std::clamp(index, 0, n - 1);
    view.stepIndex = index;
    if (Object* renderer = list[size_t(index)].renderer)
    {
        view.target = renderer->GetInstanceID();
        view.system = list[size_t(index)].system;
    }
}

void GIDebugView::DrawAfterCamera(GIDebugView& view)
{
    EnlightenRuntimeManager* manager = GetEnlightenRuntimeManager();
    if (!IsWorldPlaying() || manager == nullptr)
        return;
    if (view.steppingOn && !view.steppingPaused)
    {
        const double now = view.time != nullptr ? view.time() : GetTimeSinceStartup();
        if (now > view.nextStepTime)
        {
            view.nextStepTime = now + view.stepInterval;
            Step(view, 1);
        }
    }
    Object* target = view.target != 0 ? DereferenceInstanceIDUntyped(view.target) : nullptr;
    if (target == nullptr)
        return;
    view.texture.kind = view.kind;
    view.texture.system = view.system;
    UpdateRuntimeTexture(*manager, view.texture);
    Texture2D* texture = view.texture.texture;
    if (texture == nullptr)
        return;
    const int32_t savedFilter = texture->GetSettings().m_FilterMode;
    texture->SetFilterMode(view.filterMode);
    Draw(texture, target, view.kind);
    texture->SetFilterMode(savedFilter);
}

void GIDebugView::Draw(Texture* texture, Object* target, int32_t kind)
{
    if (MeshRenderer* renderer = target != nullptr ? GetMeshRendererFromInstanceID(target->GetInstanceID()) : nullptr)
        DrawBoundsBox(renderer->GetWorldAABB());
    DrawGITextureOverlay(texture, target, kind, 1.0f);
}

void DrawBoundsBox(const AABB& bounds)
{
    GfxDevice& device = GetGfxDevice();
    const Matrix4x4f saved = device.GetWorldMatrix();
    device.SetWorldMatrix(Matrix4x4f::identity);
    const uint32_t pass = SetUnlitColorPass(kBoundsColour);
    if (pass == kNoPass)
    {
        device.SetWorldMatrix(saved);
        return;
    }
    const Vector3f centre = bounds.center, extents = bounds.extent;
    const Vector3f lo = centre - extents - extents * 0.01f, hi = centre + extents + extents * 0.01f;
    auto corner = [&](bool x, bool y, bool z) { return Vector3f(x ? hi.x : lo.x, y ? hi.y : lo.y, z ? hi.z : lo.z); };
    auto face = [&](bool y) {
        const Vector3f ring[5] = {corner(false, y, false), corner(true, y, false), corner(true, y, true), corner(false, y, true), corner(false, y, false)};
        device.ImmediateBegin(kImmediateLines, pass);
        for (int i = 0; i < 4; ++i)
        {
            device.ImmediateVertex(ring[i].x, ring[i].y, ring[i].z);
            device.ImmediateVertex(ring[i + 1].x, ring[i + 1].y, ring[i + 1].z);
        }
        device.ImmediateEnd();
    };
    face(false);
    face(true);
    for (int edge = 0; edge < 4; ++edge)
    {
        const bool x = edge == 1 || edge == 2, z = edge >= 2;
        const Vector3f a = corner(x, false, z), b = corner(x, true, z);
        device.ImmediateBegin(kImmediateLines, pass);
        device.ImmediateVertex(a.x, a.y, a.z);
        device.ImmediateVertex(b.x, b.y, b.z);
        device.ImmediateEnd();
    }
    device.SetWorldMatrix(saved);
}

void DrawGITextureOverlay(Texture* texture, Object* target, int32_t kind, float scale)
{
    if (texture == nullptr)
        return;
    GfxDevice& device = GetGfxDevice();
    const RectInt savedViewport = device.GetViewport();
    const Matrix4x4f savedView = device.GetViewMatrix(), savedWorld = device.GetWorldMatrix(), savedProjection = device.GetProjectionMatrix();
    ScreenManager* screen = GetScreenManagerPtr();
    const int32_t screenWidth = screen != nullptr ? screen->GetWidth() : savedViewport.width;
    const int32_t screenHeight = screen != nullptr ? screen->GetHeight() : savedViewport.height;
    const GIOverlaySize size = ComputeGITextureOverlaySize(texture->GetDataWidth(), texture->GetDataHeight(), screenWidth, screenHeight, scale);

    Matrix4x4f projection;
    projection.MakeOrthographic(0, 1, 1, 0, -1, 1);
    device.SetProjectionMatrix(projection);
    device.SetViewMatrix(Matrix4x4f::identity);
    device.SetWorldMatrix(Matrix4x4f::identity);
    const uint32_t frame = SetUnlitColorPass(scale > 0.0f ? kFrameColour : kUnscaledFrameColour);
    if (frame != kNoPass)
    {
        device.SetViewport(RectInt{4, 4, size.width + 2, size.height + 2});
        DrawUnitQuad(device, frame);
        const uint32_t pass = SetTextureUVPass(texture, kind, Vector4f(1, 1, 0, 0), LightmapDecodeValues(), 0.0f);
        if (pass != kNoPass)
        {
            device.SetViewport(RectInt{5, 5, size.width, size.height});
            DrawUnitQuad(device, pass);
            if (scale > 0.0f)
                if (MeshRenderer* renderer = target != nullptr ? GetMeshRendererFromInstanceID(target->GetInstanceID()) : nullptr)
                    DrawMeshRendererUVLayout(kind, *renderer, true);
        }
    }
    device.SetViewport(savedViewport);
    device.SetViewMatrix(savedView);
    device.SetWorldMatrix(savedWorld);
    device.SetProjectionMatrix(savedProjection);
}

bool DrawMeshRendererUVLayout(int32_t kind, MeshRenderer& renderer, bool highlight)
{
    Vector4f decode(-1, 1, 0, 0);
    const GITextureDisplaySettings display = GetGITextureDisplaySettings(kind, decode);
    Vector4f scaleOffset(1, 1, 0, 0);
    if (display.staticUVs)
    {
        if (!renderer.IsStaticBatched())
            scaleOffset = renderer.GetRendererData().lightmapST;
    }
    else if (const LightmapSettings* settings = GetLightmapSettings())
        if (const EnlightenRendererInformation* entry = settings->GetEnlightenSceneMapping().GetRendererInformation(renderer.GetInstanceID()))
            scaleOffset = entry->dynamicLightmapSTInSystem;
    const uint32_t pass = SetUV1sAsPositionsPass(highlight ? kUVLayoutColour : kBoundsColour, scaleOffset, !display.staticUVs);
    if (pass == kNoPass)
        return false;
    GfxDevice& device = GetGfxDevice();
    device.SetWireframe(true);
    RenderNodeQueue queue(kMemTempJobAlloc);
    queue.nodes.resize_initialized(1);
    queue.nodeCount = 1;
    PageAllocationCursor cursor(queue.pageAllocator);
    LightProbeContext probes;
    probes.InitFromScene();
    const int32_t index = renderer.AddAsRenderNode(queue, AddRenderNodeArgs{0.0f, 0, &cursor, &probes});
    // A renderer without a mesh adds no node: there is no layout to draw.
    if (index >= 0)
    {
        const RenderNode& node = queue.nodes[size_t(index)];
        const int32_t batchCount = renderer.GetStaticBatchSubMeshCount();
        MeshNodePass meshPass{pass};
        for (int32_t i = 0; i < renderer.GetMaterialCount(); ++i)
        {
            const int32_t slot = batchCount != 0 && i >= batchCount ? batchCount - 1 : i;
            if (node.drawCallback != nullptr)
                node.drawCallback(node, int32_t(renderer.GetStaticBatchFirstSubMesh()) + slot, &meshPass);
        }
    }
    else
        queue.nodes[0].cleanupCallback = nullptr;
    device.SetWireframe(false);
    return index >= 0;
}

void SetLightmapScaleOffsetBuiltins(const Vector4f& scaleOffset)
{
    BuiltinParamValues& builtins = GetGfxDevice().GetBuiltinParamValues();
    WriteBuiltinVector(builtins, nullptr, kBuiltinVecLightmapST, scaleOffset);
    WriteBuiltinVector(builtins, nullptr, kBuiltinVecDynamicLightmapST, scaleOffset);
}

uint32_t SetTextureUVPass(Texture* texture, int32_t kind, const Vector4f& scaleOffset, const Vector4f& decodeValues, float exposure)
{
    Material* material = GetDebugMaterial(kTextureUVMaterial);
    if (material == nullptr)
        return kNoPass;
    Vector4f decode = decodeValues;
    const GITextureDisplaySettings display = GetGITextureDisplaySettings(kind, decode);
    SetLightmapScaleOffsetBuiltins(scaleOffset);
    material->SetTexture(ResolveFastPropertyName("_MainTex"), texture);
    material->SetFloat(ResolveFastPropertyName("_StaticUV1"), display.staticUVs ? 1.0f : 0.0f);
    material->SetColorIndirect(ResolveFastPropertyName("_Decode_HDR"), Colour(decode));
    material->SetFloat(ResolveFastPropertyName("_ConvertToLinearSpace"), display.convertToLinear ? 1.0f : 0.0f);
    material->SetFloat(ResolveFastPropertyName("_Exposure"), exposure);
    return ApplyPassZero(material);
}

uint32_t SetUnlitColorPass(const Vector4f& colour)
{
    Material* material = GetDebugMaterial(kUnlitColorMaterial);
    if (material == nullptr)
        return kNoPass;
    material->SetColor(ResolveFastPropertyName("_Color"), Colour(colour));
    return ApplyPassZero(material);
}

uint32_t SetUV1sAsPositionsPass(const Vector4f& colour, const Vector4f& scaleOffset, bool realtimeUVs)
{
    Material* material = GetDebugMaterial(kUV1sAsPositionsMaterial);
    if (material == nullptr)
        return kNoPass;
    material->SetColor(ResolveFastPropertyName("_Color"), Colour(colour));
    material->SetFloat(ResolveFastPropertyName("_StaticUV1"), realtimeUVs ? 0.0f : 1.0f);
    SetLightmapScaleOffsetBuiltins(scaleOffset);
    return ApplyPassZero(material);
}
