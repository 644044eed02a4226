#include "Runtime/Camera/RenderLoops/Halos/HaloManager.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Mesh/SharedGeometry.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/Shaders/ShaderLab/Shader.h"
#include "Runtime/Shaders/ShaderLab/ShaderStateContext.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
HaloManager* s_Manager = nullptr;

constexpr uint32_t kHaloChannels = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);
StaticVertexFormat s_HaloFormat(kHaloChannels);

// One job's input: copies of the visible records, so the jobs never read the live array.
struct HaloChunk
{
    Halo halos[kHalosPerChunk];
    Vector3f cameraPosition;
    int32_t count;
    bool stereo;
    bool linear;
};

// The draw's block: the geometry items first (the jobs find the block from them), then the
// chunks and one draw range per halo.
struct HaloDrawBlock
{
    ForEachGeometryItem* items;
    HaloChunk* chunks;
    GfxDrawArgs* draws;
};

struct alignas(16) HaloBlockHeader
{
    HaloDrawBlock block;
};

HaloDrawBlock* AllocateBlock(int32_t haloCount)
{
    const int32_t chunks = (haloCount + kHalosPerChunk - 1) / kHalosPerChunk;
    const size_t bytes = sizeof(HaloBlockHeader) + sizeof(ForEachGeometryItem) * size_t(chunks) + sizeof(HaloChunk) * size_t(chunks) +
                         sizeof(GfxDrawArgs) * size_t(haloCount);
    uint8_t* memory = static_cast<uint8_t*>(VX_MALLOC_ALIGNED(kMemTempJobAlloc, bytes, 16));
    HaloDrawBlock& block = (new (memory) HaloBlockHeader())->block;
    uint8_t* at = memory + sizeof(HaloBlockHeader);
    block.items = reinterpret_cast<ForEachGeometryItem*>(at);
    for (int32_t i = 0; i < chunks; ++i)
        new (&block.items[i]) ForEachGeometryItem();
    at += sizeof(ForEachGeometryItem) * size_t(chunks);
    block.chunks = reinterpret_cast<HaloChunk*>(at);
    at += sizeof(HaloChunk) * size_t(chunks);
    block.draws = reinterpret_cast<GfxDrawArgs*>(at);
    return &block;
}

HaloDrawBlock& BlockOf(void* items) { return reinterpret_cast<HaloBlockHeader*>(static_cast<uint8_t*>(items) - sizeof(HaloBlockHeader))->block; }
void FreeBlock(void* items) { VX_FREE(kMemTempJobAlloc, reinterpret_cast<HaloBlockHeader*>(static_cast<uint8_t*>(items) - sizeof(HaloBlockHeader))); }

void BuildChunkJob(void* items, unsigned index)
{
    HaloDrawBlock& block = BlockOf(items);
    const ForEachGeometryItem& item = block.items[index];
    if (item.vertexWrite == nullptr)
        return;
    const HaloChunk& chunk = block.chunks[index];
    BuildHaloVertices(chunk.halos, chunk.count, chunk.cameraPosition, chunk.stereo, chunk.linear, static_cast<HaloVertex*>(item.vertexWrite));
}

// The frame's sync point waits for the vertex jobs before the transient buffers go back.
void AddFrameFence(ForEachGeometryItem*, const JobFence& fence)
{
    if (GfxDevice* device = GetUncheckedGfxDevice())
        device->AddPendingJobFence(fence);
}

// (channel x f) >> 8 on the packed colour, red with blue and green with alpha.
uint32_t FadeColor(uint32_t packed, uint32_t f)
{
    const uint32_t redBlue = ((packed & 0x00FF00FFu) * f >> 8) & 0x00FF00FFu;
    const uint32_t greenAlpha = (((packed >> 8) & 0x00FF00FFu) * f) & 0xFF00FF00u;
    return redBlue | greenAlpha;
}

uint8_t ToLinearByte(uint8_t v)
{
    const float linear = std::clamp(GammaToLinearSpace(float(v) / 255.0f), 0.0f, 1.0f);
    return uint8_t(linear * 255.0f + 0.5f);
}

// Forward, right and up of the look rotation towards the camera.
void LookBasis(const Vector3f& forward, Vector3f& right, Vector3f& up)
{
    Vector3f r = Cross(Vector3f(0, 1, 0), forward);
    if (SqrMagnitude(r) < 1e-12f)
        r = Cross(Vector3f(1, 0, 0), forward);
    right = Normalize(r);
    up = Cross(forward, right);
}

constexpr float kRim[9][2] = {{-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}};
constexpr float kRimUV[9][2] = {{0, 0.5f}, {0, 0}, {0.5f, 0}, {1, 0}, {1, 0.5f}, {1, 1}, {0.5f, 1}, {0, 1}, {0, 0.5f}};

void InstallHaloManager()
{
    if (s_Manager == nullptr)
        InitializeHaloManager();
}
void UninstallHaloManager() { CleanupHaloManager(); }
IHaloManager* LiveHaloManager() { return s_Manager; }
const HaloServices kHaloServices = {&InstallHaloManager, &UninstallHaloManager, &LiveHaloManager};

RuntimeInitCleanupNode s_HaloModuleNode;
void InstallHaloModule(void*) { gHaloServices.Install(&kHaloServices); }
void UninstallHaloModule(void*) { gHaloServices.Uninstall(&kHaloServices); }
} // namespace

REGISTER_RUNTIME_INIT_CLEANUP(s_HaloModuleNode, InstallHaloModule, UninstallHaloModule, 0, nullptr);

// ---- the manager's life ----

HaloManager* GetHaloManager() { return s_Manager; }

void InitializeHaloManager()
{
    if (s_Manager != nullptr)
        return;
    s_Manager = VX_NEW(HaloManager, kMemDefault);
    GetRenderLoopPasses().halos = s_Manager;
}

void CleanupHaloManager()
{
    if (s_Manager == nullptr)
        return;
    ClearOwnEntry<IHaloRendering>(GetRenderLoopPasses().halos, s_Manager);
    VX_DELETE(s_Manager, kMemDefault);
    s_Manager = nullptr;
}

HaloManager::HaloManager() : m_Halos(kMemDefault), m_Watch("s_HierarchySystemHaloTransformReplacement%d", &OnTransformReplaced) {}

HaloManager::~HaloManager()
{
    for (Halo& halo : m_Halos)
        SetTransform(halo, nullptr);
}

// ---- records ----

int32_t HaloManager::AddHalo(int32_t hierarchySystem)
{
    // Handles restart from 1 once the array is empty and follow the last record otherwise.
    const int32_t handle = m_Halos.empty() ? 1 : m_Halos.back().handle + 1;
    m_Halos.push_back(Halo{nullptr, Vector3f(0, 0, 0), Vector3f(0, 0, 0), ColorRGBA32(0, 0, 0, 255), 1.0f, handle, 1u, hierarchySystem});
    return handle;
}

void HaloManager::SetTransform(Halo& halo, Transform* transform) { m_Watch.Follow(halo.transform, transform, halo.hierarchySystem); }

void HaloManager::SetHalo(int32_t handle, Transform& transform, const ColorRGBA32& color, uint32_t layerMask, float size)
{
    for (Halo& halo : m_Halos)
        if (halo.handle == handle)
        {
            SetTransform(halo, &transform);
            halo.color = color;
            halo.size = size;
            halo.layerMask = layerMask;
            return;
        }
}

void HaloManager::RemoveHalo(int32_t handle)
{
    for (size_t i = 0; i < m_Halos.size(); ++i)
        if (m_Halos[i].handle == handle)
        {
            SetTransform(m_Halos[i], nullptr);
            m_Halos.erase(m_Halos.begin() + i);
            return;
        }
}

void HaloManager::OnTransformReplaced(const TransformAccess* pairs, uint32_t count)
{
    if (s_Manager == nullptr)
        return;
    for (uint32_t i = 0; i < count; ++i)
    {
        Transform* transform = pairs[i].hierarchy->transforms[pairs[i].index];
        GameObject* go = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        Light* light = go != nullptr ? go->QueryComponent<Light>() : nullptr;
        if (light == nullptr || light->GetHaloHandle() == 0)
            continue;
        for (Halo& halo : s_Manager->m_Halos)
            if (halo.handle == light->GetHaloHandle())
            {
                halo.transform = transform;
                break;
            }
    }
}

// ---- drawing ----

bool HaloManager::HasHalos(const CullResults* results) const { return !m_Halos.empty() && (results == nullptr || results->replacementShader == 0); }

Material* HaloManager::GetMaterial()
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    if (settings == nullptr)
        return nullptr;
    settings->GetBuiltinShaderSetting(kBuiltinShaderLightHalo).GetMaterial(m_Material, 1);
    return m_Material.Get();
}

void HaloManager::RenderHalos(const Matrix4x4f& worldToView)
{
    RenderManager* manager = GetRenderManagerPtr();
    Camera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
    if (camera == nullptr)
        return;
    HaloCameraView view;
    view.cullingMask = camera->GetCullingMask();
    if (Transform* t = camera->GetCameraTransform())
        view.position = t->GetPosition();
    view.stereo = camera->IsStereoEnabled();
    RenderHalos(nullptr, GetRenderPassContext(), worldToView, view);
}

void HaloManager::RenderHalos(const CullResults* results, ShaderStateContext& passContext, const Matrix4x4f& worldToView, const HaloCameraView& camera)
{
    if (!HasHalos(results))
        return;
    Material* material = GetMaterial();
    GfxDevice* device = GetUncheckedGfxDevice();
    if (material == nullptr || device == nullptr)
        return;

    HaloDrawBlock* block = AllocateBlock(int32_t(m_Halos.size()));
    const bool linear = GetActiveColorSpace() == 1; // 1: linear
    int32_t chunkCount = 0, drawCount = 0, vertexTotal = 0;
    HaloChunk* chunk = nullptr;
    auto closeChunk = [&]() {
        if (chunk == nullptr)
            return;
        GfxDrawArgs& draw = block->draws[drawCount++];
        draw = GfxDrawArgs();
        draw.topology = kPrimitiveTriangleStrip;
        draw.firstVertex = uint32_t(vertexTotal);
        draw.vertexCount = uint32_t(chunk->count * kHaloVertexCount);
        ForEachGeometryItem& item = block->items[chunkCount - 1];
        item.vertexCount = draw.vertexCount;
        item.vertexStride = sizeof(HaloVertex);
        item.indexStride = 2;
        vertexTotal += int32_t(draw.vertexCount);
        chunk = nullptr;
    };
    for (Halo& halo : m_Halos)
    {
        if (halo.transform == nullptr)
            continue;
        halo.worldPosition = halo.transform->GetPosition();
        halo.viewPosition = worldToView.MultiplyPoint3(halo.worldPosition);
        // At least its size in front of the camera, on a layer the camera renders.
        if (!(halo.viewPosition.z <= -halo.size) || (halo.layerMask & camera.cullingMask) == 0)
            continue;
        if (chunk == nullptr)
        {
            chunk = &block->chunks[chunkCount++];
            chunk->cameraPosition = camera.position;
            chunk->count = 0;
            chunk->stereo = camera.stereo;
            chunk->linear = linear;
        }
        chunk->halos[chunk->count++] = halo;
        if (chunk->count == kHalosPerChunk)
            closeChunk();
    }
    closeChunk();
    if (vertexTotal == 0)
    {
        FreeBlock(block->items);
        return;
    }

    const DynamicBufferRef buffer = AcquireTransientGeometryBuffer(*device, kGfxBufferTargetVertex, uint32_t(vertexTotal) * sizeof(HaloVertex));
    if (buffer.buffer == nullptr)
    {
        FreeBlock(block->items);
        return;
    }
    const int32_t fence = int32_t(AllocateGeometryJobFence());
    const GfxGeometryRange vertices{ResolveSharedBufferRef(buffer), buffer.mapped, 0};
    // Copied out first: the completion callback frees the block.
    dynamic_array<GfxDrawArgs> draws(kMemTempAlloc);
    draws.assign(block->draws, block->draws + drawCount);
    device->ScheduleGeometryJobsWithCallbacks(fence, &BuildChunkJob, &FreeBlock, &AddFrameFence, block->items, chunkCount, vertices, GfxGeometryRange());

    const Matrix4x4f savedView = device->GetViewMatrix();
    const Matrix4x4f savedWorld = device->GetWorldMatrix();
    // Outside stereo the vertices are in view space.
    if (!camera.stereo)
        device->SetViewMatrix(Matrix4x4f::identity);
    device->SetWorldMatrix(Matrix4x4f::identity);
    const uint32_t channels = material->SetPass(0, passContext, 0);
    if (channels != 0xFFFFFFFFu)
    {
        MeshVertexFormat* format = s_HaloFormat.GetVertexFormat();
        VertexDeclaration* declaration = format != nullptr ? format->GetVertexDeclaration(*device, channels) : nullptr;
        const GfxGeometryRange drawn{ResolveSharedBufferRef(buffer), nullptr, 0};
        device->DrawDynamicBuffers(drawn, sizeof(HaloVertex), GfxGeometryRange(), kGfxIndexFormat16, fence, draws.data(), drawCount, declaration);
    }
    if (!camera.stereo)
        device->SetViewMatrix(savedView);
    device->SetWorldMatrix(savedWorld);
}

void BuildHaloVertices(const Halo* halos, int32_t count, const Vector3f& cameraPosition, bool stereo, bool linear, HaloVertex* out)
{
    for (int32_t h = 0; h < count; ++h)
    {
        const Halo& halo = halos[h];
        const float s = halo.size;
        const float z = halo.viewPosition.z;
        uint32_t packed = halo.color.GetUInt32();
        // Fades to 1/256 at exactly its size in front of the camera, full from twice that.
        if (z > -2.0f * s)
        {
            const float fade = std::floor(z * -255.0f / s - 255.0f + 0.5f) + 1.0f;
            const uint32_t f = uint32_t(std::clamp(fade, 1.0f, 256.0f));
            packed = FadeColor(packed, f);
        }
        ColorRGBA32 color = ColorRGBA32::FromUInt32(packed);
        if (linear)
            color = ColorRGBA32(ToLinearByte(color.r), ToLinearByte(color.g), ToLinearByte(color.b), color.a);

        Vector3f centre, right(s, 0, 0), up(0, s, 0), origin;
        if (!stereo)
        {
            origin = halo.viewPosition;
            centre = Vector3f(origin.x, origin.y, origin.z + 0.333f * s);
        }
        else
        {
            origin = halo.worldPosition;
            const Vector3f forward = Normalize(cameraPosition - origin);
            Vector3f r, u;
            LookBasis(forward, r, u);
            right = r * s;
            up = u * s;
            centre = origin - forward * (0.333f * s);
        }
        const HaloVertex c{centre, color, Vector2f(0.5f, 0.5f)};
        HaloVertex* v = out + size_t(h) * kHaloVertexCount;
        *v++ = c;
        for (int k = 0; k < 9; ++k)
        {
            *v++ = c;
            *v++ = HaloVertex{origin + right * kRim[k][0] + up * kRim[k][1], color, Vector2f(kRimUV[k][0], kRimUV[k][1])};
        }
        *v++ = c;
        *v++ = c;
    }
}
