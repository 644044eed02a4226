#include "Runtime/Camera/RenderLoops/Flares/FlareManager.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/GraphicsSettings.h"
#include "Runtime/Camera/Lighting/Light.h"
#include "Runtime/Camera/RenderLoops/Flares/Flare.h"
#include "Runtime/Camera/RenderLoops/RenderLoop.h"
#include "Runtime/Camera/RenderLoops/RenderSettings.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshVertexFormat.h"
#include "Runtime/Graphics/Mesh/SharedGeometry.h"
#include "Runtime/Graphics/TextureClasses/Texture.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Interfaces/IPhysics2D.h"
#include "Runtime/Geometry/Ray.h"
#include "Runtime/Interfaces/IRaycast.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/Base/FastPropertyName.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/Shaders/ShaderLab/Shader.h"
#include "Runtime/Shaders/ShaderLab/ShaderStateContext.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Transform/TransformHierarchyChangeDispatch.h"
#include "Runtime/Utilities/ModuleInterfaces.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"
#include "Runtime/Shaders/Base/PropertyIdsOfRun.h"


namespace
{
FlareManager* s_Manager = nullptr;

constexpr int32_t kSlotsPerVisibilityRecord = 10;
constexpr float kDirectionalRayLength = 10000.0f;

constexpr uint32_t kFlareChannels = (1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0);
StaticVertexFormat s_FlareFormat(kFlareChannels);

struct ViewportPoint
{
    float x, y, depth;
};

struct VisibilityRecord
{
    const FlareSlot* slots[kSlotsPerVisibilityRecord];
    ViewportPoint points[kSlotsPerVisibilityRecord];
    float* brightness[kSlotsPerVisibilityRecord];
    int32_t count;
    float farClip;
    Vector3f cameraPosition;
    int32_t scene3D, scene2D;
    float deltaTime;
};

bool HitsCollider(const VisibilityRecord& record, const Ray& ray, float length, int32_t layerMask)
{
    if (IRaycast* physics = gIRaycast.Get())
        if (physics->Raycast(record.scene3D, ray, length, layerMask))
            return true;
    if (IPhysics2D* physics2D = gIPhysics2D.Get())
    {
        RaycastHit2D hit;
        if (physics2D->GetFirstRayIntersection(record.scene2D, ray.origin, ray.direction, length, layerMask, hit))
            return true;
    }
    return false;
}

void VisibilityJob(void* data, unsigned index)
{
    const VisibilityRecord& record = static_cast<VisibilityRecord*>(data)[index];
    for (int32_t i = 0; i < record.count; ++i)
    {
        const FlareSlot& slot = *record.slots[i];
        const ViewportPoint& p = record.points[i];
        float target = 1.0f;
        if ((!slot.directional && p.depth >= record.farClip) || !(p.x > 0.0f && p.x < 1.0f) || !(p.y > 0.0f && p.y < 1.0f))
            target = 0.0f;
        else
        {
            const int32_t layers = int32_t(~slot.ignoredLayers);
            Ray ray;
            float length = kDirectionalRayLength;
            if (slot.directional)
                ray = Ray(record.cameraPosition, -slot.position);
            else
            {
                const Vector3f towards = slot.position - record.cameraPosition;
                length = Magnitude(towards);
                ray = Ray(record.cameraPosition, length > 0.0f ? towards / length : Vector3f(0, 0, 1));
            }
            if (HitsCollider(record, ray, length, layers))
                target = 0.0f;
        }
        float& b = *record.brightness[i];
        const float s = slot.fadeSpeed * record.deltaTime;
        if (target > b)
            b = std::min(b + s, 1.0f);
        else if (target < b)
            b = std::max(b - s * 0.5f, 0.0f);
    }
}

ViewportPoint ToViewport(const FlareCameraView& camera, const Vector3f& world)
{
    const Vector3f v = camera.worldToView.MultiplyPoint3(world);
    const Matrix4x4f& p = camera.projection;
    const float x = p.Get(0, 0) * v.x + p.Get(0, 1) * v.y + p.Get(0, 2) * v.z + p.Get(0, 3);
    const float y = p.Get(1, 0) * v.x + p.Get(1, 1) * v.y + p.Get(1, 2) * v.z + p.Get(1, 3);
    const float w = p.Get(3, 0) * v.x + p.Get(3, 1) * v.y + p.Get(3, 2) * v.z + p.Get(3, 3);
    if (w == 0.0f)
        return ViewportPoint{-1.0f, -1.0f, -v.z};
    return ViewportPoint{(x / w + 1.0f) * 0.5f, (y / w + 1.0f) * 0.5f, -v.z};
}

float LinearToGammaForFlare(float b)
{
    if (b <= 0.0f)
        return 0.0f;
    if (b <= 0.0031308f)
        return b * 12.92f;
    if (b < 1.0f)
        return 1.055f * std::pow(b, 1.0f / 2.4f) - 0.055f;
    if (b == 1.0f)
        return 1.0f;
    return std::pow(b, 0.45454547f);
}

ColorRGBAf Modulate(const ColorRGBAf& a, const ColorRGBAf& b) { return ColorRGBAf(a.r * b.r, a.g * b.g, a.b * b.b, a.a * b.a); }

uint8_t ToByte(float v) { return uint8_t(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }
uint8_t ToLinearByte(uint8_t v) { return ToByte(GammaToLinearSpace(float(v) / 255.0f)); }

// One flare's draw as the geometry job reads it.
struct alignas(16) FlareJobHeader
{
    FlareDrawJob job;
    int32_t texture;
};

struct FlareDrawBlock
{
    ForEachGeometryItem* items;
    FlareJobHeader* jobs;
    FlareElement* elements;
};

struct alignas(16) FlareBlockHeader
{
    FlareDrawBlock block;
};

FlareDrawBlock& BlockOf(void* items) { return reinterpret_cast<FlareBlockHeader*>(static_cast<uint8_t*>(items) - sizeof(FlareBlockHeader))->block; }
void FreeBlock(void* items) { VX_FREE(kMemTempJobAlloc, reinterpret_cast<FlareBlockHeader*>(static_cast<uint8_t*>(items) - sizeof(FlareBlockHeader))); }

void FlareGeometryJob(void* items, unsigned index)
{
    FlareDrawBlock& block = BlockOf(items);
    const ForEachGeometryItem& item = block.items[index];
    if (item.vertexWrite != nullptr && item.indexWrite != nullptr)
        BuildFlareQuads(block.jobs[index].job, static_cast<FlareVertex*>(item.vertexWrite), static_cast<uint16_t*>(item.indexWrite));
}

void AddFrameFence(ForEachGeometryItem*, const JobFence& fence)
{
    if (GfxDevice* device = GetUncheckedGfxDevice())
        device->AddPendingJobFence(fence);
}

void CreateFlareManager() { FlareManager::Create(); }
void DestroyFlareManager() { FlareManager::Destroy(); }
IFlareManager* LiveFlareManager() { return FlareManager::Get(); }
const FlareServices kFlareServices = {&CreateFlareManager, &DestroyFlareManager, &LiveFlareManager};

RuntimeInitCleanupNode s_FlareModuleNode;
void InstallFlareModule(void*) { gFlareServices.Install(&kFlareServices); }
void UninstallFlareModule(void*) { gFlareServices.Uninstall(&kFlareServices); }
} // namespace

REGISTER_RUNTIME_INIT_CLEANUP(s_FlareModuleNode, InstallFlareModule, UninstallFlareModule, 0, nullptr);

// ---- life ----

void FlareManager::Create()
{
    if (s_Manager != nullptr)
        return;
    s_Manager = VX_NEW(FlareManager, kMemRenderer);
}

void FlareManager::Destroy()
{
    if (s_Manager == nullptr)
        return;
    VX_DELETE(s_Manager, kMemRenderer);
    s_Manager = nullptr;
}

FlareManager* FlareManager::Get() { return s_Manager; }

FlareManager::FlareManager() : m_Slots(kMemRenderer), m_Watch("s_HierarchySystemFlareTransformReplacement%d", &OnTransformReplaced) {}

FlareManager::~FlareManager()
{
    for (FlareSlot& slot : m_Slots)
        SetTransform(slot, nullptr);
}

// ---- slots ----

int32_t FlareManager::AddFlare(int32_t hierarchySystem)
{
    for (size_t i = 0; i < m_Slots.size(); ++i)
        if (!m_Slots[i].used)
        {
            m_Slots[i].used = true;
            for (auto& camera : m_Brightness)
                camera.second[i] = 0.0f;
            return int32_t(i);
        }
    m_Slots.push_back(FlareSlot{ColorRGBAf(0, 0, 0, 0), Vector3f(0, 0, 0), 0, nullptr, ~0u, ~0u, 0.0f, 3.0f, hierarchySystem, false, true});
    for (auto& camera : m_Brightness)
        camera.second.push_back(0.0f);
    return int32_t(m_Slots.size()) - 1;
}

void FlareManager::SetTransform(FlareSlot& slot, Transform* transform) { m_Watch.Follow(slot.transform, transform, slot.hierarchySystem); }

void FlareManager::UpdateFlare(int32_t index, int32_t flare, Transform& transform, bool directional, const ColorRGBAf& color, uint32_t layerMask,
                               uint32_t ignoredLayers, float brightness, float fadeSpeed)
{
    if (index < 0 || size_t(index) >= m_Slots.size())
        return;
    FlareSlot& slot = m_Slots[size_t(index)];
    slot.used = true;
    SetTransform(slot, &transform);
    slot.flare = flare;
    slot.directional = directional;
    slot.color = color;
    slot.layerMask = layerMask;
    slot.ignoredLayers = ignoredLayers;
    slot.brightness = brightness;
    slot.fadeSpeed = fadeSpeed;
}

void FlareManager::DeleteFlare(int32_t index)
{
    if (index < 0 || size_t(index) >= m_Slots.size())
        return;
    SetTransform(m_Slots[size_t(index)], nullptr);
    m_Slots[size_t(index)].used = false;
}

void FlareManager::OnTransformReplaced(const TransformAccess* pairs, uint32_t count)
{
    if (s_Manager == nullptr)
        return;
    for (uint32_t i = 0; i < count; ++i)
    {
        Transform* transform = pairs[i].hierarchy->transforms[pairs[i].index];
        GameObject* go = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
        Light* light = go != nullptr ? go->QueryComponent<Light>() : nullptr;
        if (light != nullptr && light->GetFlareHandle() != -1 && size_t(light->GetFlareHandle()) < s_Manager->m_Slots.size())
            s_Manager->m_Slots[size_t(light->GetFlareHandle())].transform = transform;
    }
}

void FlareManager::AddCamera(int32_t cameraID)
{
    auto inserted = m_Brightness.emplace(cameraID, dynamic_array<float>(kMemRenderer));
    if (inserted.second)
        inserted.first->second.resize_initialized(m_Slots.size(), 0.0f);
}

void FlareManager::RemoveCamera(int32_t cameraID) { m_Brightness.erase(cameraID); }

const float* FlareManager::GetBrightness(int32_t cameraID) const
{
    auto it = m_Brightness.find(cameraID);
    return it != m_Brightness.end() ? it->second.data() : nullptr;
}

// ---- per camera ----

void FlareManager::Update(const FlareCameraView& camera)
{
    auto found = m_Brightness.find(camera.cameraID);
    if (found == m_Brightness.end())
        return;
    dynamic_array<float>& brightness = found->second;
    dynamic_array<VisibilityRecord> records(kMemTempJobAlloc);
    for (size_t i = 0; i < m_Slots.size(); ++i)
    {
        FlareSlot& slot = m_Slots[i];
        if (!slot.used || slot.transform == nullptr)
            continue;
        slot.position = slot.directional ? slot.transform->TransformDirection(Vector3f(0, 0, 1)) : slot.transform->GetPosition();
        if (records.empty() || records.back().count == kSlotsPerVisibilityRecord)
        {
            VisibilityRecord r{};
            r.farClip = camera.farClip;
            r.cameraPosition = camera.position;
            r.scene3D = camera.physicsScene3D;
            r.scene2D = camera.physicsScene2D;
            r.deltaTime = camera.deltaTime;
            records.push_back(r);
        }
        VisibilityRecord& r = records.back();
        r.slots[r.count] = &slot;
        r.points[r.count] = ToViewport(camera, slot.directional ? camera.position + slot.position : slot.position);
        r.brightness[r.count] = &brightness[i];
        ++r.count;
    }
    if (records.empty())
        return;
    // The 2D world answers queries from its last synchronised state while the jobs run.
    IPhysics2D* physics2D = gIPhysics2D.Get();
    const bool autoSync = physics2D != nullptr && physics2D->GetAutoSyncTransforms();
    if (physics2D != nullptr)
    {
        physics2D->AutoSyncTransforms();
        physics2D->SetAutoSyncTransforms(false);
    }
    if (GetJobQueue() != nullptr)
    {
        JobFence fence;
        ScheduleJobForEach(fence, &VisibilityJob, records.data(), uint32_t(records.size()));
        SyncJobFence(fence);
    }
    else
        for (unsigned i = 0; i < records.size(); ++i)
            VisibilityJob(records.data(), i);
    if (physics2D != nullptr)
        physics2D->SetAutoSyncTransforms(autoSync);
}

void FlareManager::RenderFlares(const Matrix4x4f& cameraMatrix)
{
    const GraphicsSettings* settings = GetGraphicsSettingsPtr();
    Shader* shader = settings != nullptr ? PPtr<Shader>(settings->GetBuiltinShaderSetting(kBuiltinShaderLensFlare).m_Shader).Get() : nullptr;
    RenderManager* manager = GetRenderManagerPtr();
    Camera* camera = manager != nullptr ? manager->GetCurrentCamera() : nullptr;
    GfxDevice* device = GetUncheckedGfxDevice();
    if (shader == nullptr || camera == nullptr || device == nullptr)
        return;
    const RenderSettings* render = GetRenderSettingsPtr();
    const float fogDensity = render != nullptr && render->GetUseFog() ? render->GetFogDensity() : 0.0f;

    FlareCameraView view;
    view.cameraID = camera->GetInstanceID();
    if (Transform* t = camera->GetCameraTransform())
        view.position = t->GetPosition();
    view.nearClip = camera->GetNear();
    view.farClip = camera->GetFar();
    view.worldToView = camera->GetWorldToCameraMatrix();
    view.projection = camera->GetProjectionMatrix();
    if (GameObject* go = camera->GetGameObjectPtr())
    {
        if (IRaycast* physics = gIRaycast.Get())
            view.physicsScene3D = physics->GetPhysicsSceneHandle(*go);
        if (IPhysics2D* physics2D = gIPhysics2D.Get())
            view.physicsScene2D = physics2D->GetPhysicsSceneHandle(*go);
    }
    TimeManager* time = GetTimeManagerPtr();
    view.deltaTime = IsWorldPlaying() && time != nullptr ? time->GetDeltaTime() : 1.0f;
    AddCamera(view.cameraID);
    Update(view);

    // The flares worth drawing: used, lit for this camera, with an asset and a texture.
    const float* brightness = GetBrightness(view.cameraID);
    if (brightness == nullptr)
        return;
    struct Drawn
    {
        size_t slot;
        FlareAssetView asset;
        Texture* texture;
    };
    dynamic_array<Drawn> drawn(kMemTempAlloc);
    int32_t elementTotal = 0;
    for (size_t i = 0; i < m_Slots.size(); ++i)
    {
        FlareAssetView asset;
        if (!m_Slots[i].used || !(brightness[i] > 0.0f) || !ResolveFlareAsset(m_Slots[i].flare, asset))
            continue;
        Texture* texture = PPtr<Texture>(asset.texture).Get();
        if (texture == nullptr || asset.elementCount <= 0)
            continue;
        drawn.push_back(Drawn{i, asset, texture});
        elementTotal += asset.elementCount;
    }
    if (drawn.empty())
        return;

    const int32_t count = int32_t(drawn.size());
    const size_t bytes = sizeof(FlareBlockHeader) + (sizeof(ForEachGeometryItem) + sizeof(FlareJobHeader)) * size_t(count) +
                         sizeof(FlareElement) * size_t(elementTotal);
    uint8_t* memory = static_cast<uint8_t*>(VX_MALLOC_ALIGNED(kMemTempJobAlloc, bytes, 16));
    FlareDrawBlock& block = (new (memory) FlareBlockHeader())->block;
    block.items = reinterpret_cast<ForEachGeometryItem*>(memory + sizeof(FlareBlockHeader));
    block.jobs = reinterpret_cast<FlareJobHeader*>(reinterpret_cast<uint8_t*>(block.items) + sizeof(ForEachGeometryItem) * size_t(count));
    block.elements = reinterpret_cast<FlareElement*>(reinterpret_cast<uint8_t*>(block.jobs) + sizeof(FlareJobHeader) * size_t(count));
    const bool linear = GetActiveColorSpace() == 1; // 1: linear
    int32_t elementAt = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        const Drawn& d = drawn[size_t(i)];
        const FlareSlot& slot = m_Slots[d.slot];
        FlareElement* elements = block.elements + elementAt;
        std::copy(d.asset.elements, d.asset.elements + d.asset.elementCount, elements);
        elementAt += d.asset.elementCount;
        const float width = float(std::max(d.texture->GetDataWidth(), 1)), height = float(std::max(d.texture->GetDataHeight(), 1));
        FlareDrawJob job{cameraMatrix, brightness[d.slot] * slot.brightness, slot.color, d.asset.textureLayout, fogDensity, 2.0f * view.nearClip,
                         slot.directional, d.asset.useFog, linear, slot.position, 0.5f / width, 0.5f / height, elements, d.asset.elementCount};
        new (&block.jobs[i]) FlareJobHeader{job, d.asset.texture};
        ForEachGeometryItem& item = *new (&block.items[i]) ForEachGeometryItem();
        item.vertexCount = uint32_t(4 * d.asset.elementCount);
        item.indexCount = uint32_t(6 * d.asset.elementCount);
        item.vertexStride = sizeof(FlareVertex);
        item.indexStride = 2;
    }
    const DynamicBufferRef vertexBuffer = AcquireTransientGeometryBuffer(*device, kGfxBufferTargetVertex, uint32_t(elementTotal) * 4 * sizeof(FlareVertex));
    const DynamicBufferRef indexBuffer = AcquireTransientGeometryBuffer(*device, kGfxBufferTargetIndex, uint32_t(elementTotal) * 6 * 2);
    if (vertexBuffer.buffer == nullptr || indexBuffer.buffer == nullptr)
    {
        FreeBlock(block.items);
        return;
    }
    dynamic_array<int32_t> textures(kMemTempAlloc);
    dynamic_array<GfxDrawArgs> ranges(kMemTempAlloc);
    uint32_t firstVertex = 0, firstIndex = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        GfxDrawArgs range;
        range.topology = kPrimitiveTriangles;
        range.firstIndexByte = firstIndex * 2;
        range.indexCount = block.items[i].indexCount;
        range.baseVertex = firstVertex;
        range.vertexCount = block.items[i].vertexCount;
        ranges.push_back(range);
        textures.push_back(block.jobs[i].texture);
        firstVertex += range.vertexCount;
        firstIndex += range.indexCount;
    }
    const int32_t fence = int32_t(AllocateGeometryJobFence());
    device->ScheduleGeometryJobsWithCallbacks(fence, &FlareGeometryJob, &FreeBlock, &AddFrameFence, block.items, count,
                                              GfxGeometryRange{ResolveSharedBufferRef(vertexBuffer), vertexBuffer.mapped, 0},
                                              GfxGeometryRange{ResolveSharedBufferRef(indexBuffer), indexBuffer.mapped, 0});

    Material* material = dynamic_cast<Material*>(Object::IDToPointer(m_Material));
    if (material == nullptr || material->GetShader() != shader)
    {
        material = Material::CreateMaterial(shader, 61);
        m_Material = material != nullptr ? material->GetInstanceID() : 0;
    }
    if (material == nullptr)
    {
        FinishGeometryJob(*device, uint32_t(fence));
        return;
    }
    const Matrix4x4f savedView = device->GetViewMatrix(), savedWorld = device->GetWorldMatrix();
    const bool stereo = camera->IsStereoEnabled();
    if (!stereo)
        device->SetViewMatrix(Matrix4x4f::identity);
    device->SetWorldMatrix(Matrix4x4f::identity);
    static PropertyIdsOfRun<FastPropertyName> flareTextureId;
    const FastPropertyName kFlareTexture = flareTextureId.Get([] { return ResolveFastPropertyName("_FlareTexture"); });
    // Consecutive flares of one texture go in one draw.
    for (int32_t first = 0; first < count;)
    {
        int32_t end = first + 1;
        while (end < count && textures[size_t(end)] == textures[size_t(first)])
            ++end;
        material->SetTexture(kFlareTexture, PPtr<Texture>(textures[size_t(first)]).Get());
        const uint32_t channels = material->SetPass(0, GetRenderPassContext(), 0);
        if (channels != 0xFFFFFFFFu)
        {
            MeshVertexFormat* format = s_FlareFormat.GetVertexFormat();
            device->DrawDynamicBuffers(GfxGeometryRange{ResolveSharedBufferRef(vertexBuffer), nullptr, 0}, sizeof(FlareVertex),
                                       GfxGeometryRange{ResolveSharedBufferRef(indexBuffer), nullptr, 0}, kGfxIndexFormat16, fence,
                                       ranges.data() + first, end - first, format != nullptr ? format->GetVertexDeclaration(*device, channels) : nullptr);
        }
        first = end;
    }
    if (!stereo)
        device->SetViewMatrix(savedView);
    device->SetWorldMatrix(savedWorld);
}

// ---- geometry ----

FlareUVRect GetFlareImageRect(int32_t layout, int32_t image, float du, float dv)
{
    auto cell = [&](float u0, float v0, float w, float h) { return FlareUVRect{u0 + du, u0 + w - du, v0 + dv, v0 + h - dv}; };
    if (layout == 0)
    {
        if (image >= 1 && image <= 4)
            return cell(0.5f * float((image - 1) % 2), 0.5f + 0.25f * float((image - 1) / 2), 0.5f, 0.25f);
        return FlareUVRect{du, 1.0f - du, dv, 0.5f - dv};
    }
    if (layout == 1)
    {
        if (image == 1)
            return FlareUVRect{0.0f, 0.5f - du, 0.5f, 0.75f - dv};
        if (image == 2)
            return FlareUVRect{0.0f, 0.5f - du, 0.75f, 1.0f - dv};
        if (image >= 3 && image <= 10)
            return cell(0.5f + 0.25f * float((image - 3) % 2), 0.5f + 0.125f * float((image - 3) / 2), 0.25f, 0.125f);
        return FlareUVRect{0.0f, 1.0f - du, 0.0f, 0.5f - dv};
    }
    const int32_t n = std::max(layout - 1, 1);
    const int32_t o = std::clamp(image, 0, n * n - 1);
    const float size = 1.0f / float(n);
    return cell(size * float(o % n), size * float(o / n), size, size);
}

void BuildFlareQuads(const FlareDrawJob& job, FlareVertex* vertices, uint16_t* indices)
{
    for (int32_t k = 0; k < job.elementCount; ++k)
    {
        const uint16_t base = uint16_t(4 * k);
        const uint16_t quad[6] = {base, uint16_t(base + 1), uint16_t(base + 2), base, uint16_t(base + 2), uint16_t(base + 3)};
        std::copy(quad, quad + 6, indices + 6 * k);
    }
    const Vector3f anchor = job.directional ? job.cameraMatrix.MultiplyVector3(-job.position) * job.twiceNear : job.cameraMatrix.MultiplyPoint3(job.position);
    const Vector2f e(anchor.x, anchor.y);
    const float d = anchor.z;
    const float length = std::sqrt(e.x * e.x + e.y * e.y);
    const Vector2f g = length > 1e-5f ? Vector2f(e.x / length, e.y / length) : Vector2f(1.0f, 0.0f);
    float b = job.brightness;
    if (job.useFog)
    {
        const float fd = job.fogDensity * d;
        b *= 1.0f - (1.0f - std::exp(-(fd * fd)));
    }
    const float B = LinearToGammaForFlare(b);
    for (int32_t k = 0; k < job.elementCount; ++k)
    {
        const FlareElement& element = job.elements[k];
        const float h = -d * element.size * 0.01f * (element.zoom ? b : 1.0f);
        const Vector2f axis = element.rotate ? Vector2f(1.4f * h * g.x, 1.4f * h * g.y) : Vector2f(h, h);
        ColorRGBAf c = element.useLightColor ? Modulate(element.color, job.color) * (element.fade ? B : 1.0f) : element.color * B;
        ColorRGBA32 color(ToByte(c.r), ToByte(c.g), ToByte(c.b), ToByte(c.a));
        if (job.linear)
            color = ColorRGBA32(ToLinearByte(color.r), ToLinearByte(color.g), ToLinearByte(color.b), ToLinearByte(color.a));
        const Vector3f centre(e.x * (1.0f - element.position), e.y * (1.0f - element.position), d);
        const FlareUVRect r = GetFlareImageRect(job.textureLayout, element.imageIndex, job.halfTexelU, job.halfTexelV);
        const float vMin = 1.0f - r.vMin, vMax = 1.0f - r.vMax;
        FlareVertex* v = vertices + 4 * k;
        v[0] = FlareVertex{centre - Vector3f(axis.x, axis.y, 0), color, Vector2f(r.uMax, vMin)};
        v[1] = FlareVertex{centre + Vector3f(axis.y, -axis.x, 0), color, Vector2f(r.uMin, vMin)};
        v[2] = FlareVertex{centre + Vector3f(axis.x, axis.y, 0), color, Vector2f(r.uMin, vMax)};
        v[3] = FlareVertex{centre + Vector3f(-axis.y, axis.x, 0), color, Vector2f(r.uMax, vMax)};
    }
}
