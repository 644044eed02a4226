#include "Runtime/Graphics/Streaming/TextureStreamingManager.h"
#include <algorithm>
#include <cfloat>
#include <cmath>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Camera/RenderManager.h"
#include "Runtime/Graphics/Lightmap/LightmapSettings.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Renderer/Renderer.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/ITextureSystem.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
TextureStreamingManager* s_Manager = nullptr;

bool DeviceSupportsStreaming() { return GetGraphicsCaps().supportsMipStreaming; }

TextureStreamingSettings CurrentSettings()
{
    TextureStreamingSettings s;
    if (const QualitySettings* quality = GetQualitySettingsPtr())
    {
        const QualitySetting& level = quality->GetCurrent();
        s.maxFileIORequests = level.streamingMipmapsMaxFileIORequests;
        s.maxLevelReduction = level.streamingMipmapsMaxLevelReduction;
        s.addAllCameras = level.streamingMipmapsAddAllCameras;
    }
    s.masterTextureLimit = GetMasterTextureLimit();
    return s;
}

void GatherAllCameras(dynamic_array<TextureStreamingCamera>& out)
{
    RenderManager* manager = GetRenderManagerPtr();
    if (manager == nullptr)
        return;
    dynamic_array<Camera*> cameras(kMemTempAlloc);
    manager->GetAllCameras(cameras);
    for (Camera* camera : cameras)
    {
        const LODParameters lod = camera->GetLODParameters();
        TextureStreamingCamera c;
        c.orthographic = lod.orthographic ? 1 : 0;
        c.position = lod.cameraPosition;
        c.fieldOfView = lod.fieldOfView;
        c.orthographicSize = lod.orthoSize;
        c.pixelHeight = lod.cameraPixelHeight;
        out.push_back(c);
    }
}

bool QueueTextureUpload(Texture2D* texture, int32_t, int32_t level) { return texture != nullptr && texture->QueueStreamingUpload(level); }
bool IsTextureUploadDone(Texture2D* texture, int32_t) { return texture == nullptr || texture->IsAsyncUploadDone(); }

Texture2D* AsStreamable(Texture* texture) { return texture != nullptr && texture->Is<Texture2D>() ? static_cast<Texture2D*>(texture) : nullptr; }

float ColumnLength(const Matrix4x4f& m, int column)
{
    const float x = m.Get(0, column), y = m.Get(1, column), z = m.Get(2, column);
    return std::sqrt(x * x + y * y + z * z);
}

// The mesh's UV distribution for a UV set with the texture's tiling, scaled by the world matrix.
float UVMetric(const Mesh& mesh, int uvSet, const Matrix4x4f& world, float tilingX, float tilingY)
{
    const float area = tilingX * tilingY;
    if (area <= 1e-6f)
        return 1.0f;
    const float m = mesh.GetMeshMetric(uvSet) * ColumnLength(world, 0) * ColumnLength(world, 1) * ColumnLength(world, 2) / area;
    return m < 1e-6f ? 1.0f : m;
}

void BuildRendererTextureList(Renderer& renderer, dynamic_array<std::pair<Texture2D*, float>>& out)
{
    if (!renderer.Is<MeshRenderer>())
        return;
    Object* object = Object::IDToPointer(static_cast<MeshRenderer&>(renderer).GetSharedMesh());
    if (object == nullptr || !object->Is<Mesh>())
        return;
    const Mesh* mesh = static_cast<Mesh*>(object);
    const Matrix4x4f& world = renderer.GetTransformInfo().worldMatrix;
    const bool uv0 = mesh->GetVertexData().HasChannel(kShaderChannelTexCoord0);
    const bool uv1 = mesh->GetVertexData().HasChannel(kShaderChannelTexCoord0 + 1);
    if (uv0)
        for (int32_t i = 0; i < renderer.GetMaterialCount(); ++i)
            if (Material* material = renderer.GetMaterial(i))
                for (const auto& [name, env] : material->GetSavedProperties().m_TexEnvs)
                    if (Texture2D* texture = AsStreamable(env.m_Texture))
                        out.push_back({texture, UVMetric(*mesh, 0, world, env.m_Scale.x, env.m_Scale.y)});
    const LightmapSettings* lightmaps = GetLightmapSettings();
    const uint16_t index = renderer.GetRendererData().lightmapIndex;
    if ((uv0 || uv1) && lightmaps != nullptr && index < lightmaps->GetLightmaps().size())
    {
        const Vector4f& st = renderer.GetRendererData().lightmapST;
        const LightmapData& data = lightmaps->GetLightmaps()[index];
        for (Texture2D* texture : {static_cast<Texture2D*>(data.m_Lightmap), static_cast<Texture2D*>(data.m_DirLightmap)})
            if (texture != nullptr)
                out.push_back({texture, UVMetric(*mesh, 1, world, st.x, st.y)});
    }
}

RuntimeInitCleanupNode s_TextureStreamingNode;
void CreateTextureStreamingManager(void*)
{
    s_Manager = VX_NEW(TextureStreamingManager, kMemTextureStreaming, GetDefaultTextureStreamingServices());
    gTextureStreaming.Install(s_Manager);
}
void DestroyTextureStreamingManager(void*)
{
    gTextureStreaming.Uninstall(s_Manager);
    VX_DELETE(s_Manager, kMemTextureStreaming);
    s_Manager = nullptr;
}

// Per-level bytes of the top nine levels, summed from each level down.
void LevelSizes(const Texture2D& texture, int32_t (&sizes)[kStreamingLevelSizes])
{
    const TextureFormat format = GetUncrunchedTextureFormat(texture.GetTextureFormat());
    const int32_t mips = std::min(texture.GetMipmapCount(), kStreamingLevelSizes);
    int64_t running = 0;
    for (int32_t k = kStreamingLevelSizes - 1; k >= 0; --k)
    {
        if (k < mips)
            running += TextureFormatImageSize(std::max(1, texture.GetDataWidth() >> k), std::max(1, texture.GetDataHeight() >> k), format);
        sizes[k] = int32_t(std::min<int64_t>(running, INT32_MAX));
    }
}
} // namespace

REGISTER_RUNTIME_INIT_CLEANUP(s_TextureStreamingNode, CreateTextureStreamingManager, DestroyTextureStreamingManager, 0, nullptr);

TextureStreamingManager* GetTextureStreamingManager() { return s_Manager; }

TextureStreamingManager* ExchangeTextureStreamingManager(TextureStreamingManager* manager)
{
    TextureStreamingManager* previous = s_Manager;
    s_Manager = manager;
    return previous;
}

TextureStreamingServices GetDefaultTextureStreamingServices()
{
    return TextureStreamingServices{&DeviceSupportsStreaming, &CurrentSettings, &GatherAllCameras, &QueueTextureUpload, &IsTextureUploadDone, &BuildRendererTextureList};
}

TextureStreamingManager::TextureStreamingManager(const TextureStreamingServices& services)
    : m_Services(services), m_Data(VX_NEW(TextureStreamingData, kMemTextureStreaming, kMemTextureStreaming)), m_Results(kMemTextureStreaming),
      m_Levels(kMemTextureStreaming), m_NonStreamed(kMemTextureStreaming), m_Streamed(kMemTextureStreaming), m_Renderers(kMemTextureStreaming),
      m_Job{TextureStreamingJobInput{}, dynamic_array<TextureStreamingCamera>(kMemTextureStreaming), &m_Results}
{
}

TextureStreamingManager::~TextureStreamingManager()
{
    Sync();
    for (Texture2D* texture : m_Streamed)
        if (texture != nullptr)
            texture->SetStreamingIndex(-1);
    for (Texture2D* texture : m_NonStreamed)
        texture->SetStreamingIndex(-1);
    m_Data->Release();
}

void TextureStreamingManager::Sync()
{
    if (m_Fence.HasGroup())
        SyncJobFence(m_Fence);
}

TextureStreamingData& TextureStreamingManager::Unique()
{
    if (m_Data->refCount.load(std::memory_order_relaxed) != 1)
    {
        TextureStreamingData* copy = VX_NEW(TextureStreamingData, kMemTextureStreaming, *m_Data);
        m_Data->Release();
        m_Data = copy;
    }
    return *m_Data;
}

bool TextureStreamingManager::IsActive() const { return m_Services.isSupported() && m_Active && m_Budget != 0; }

int32_t TextureStreamingManager::GetMaxLevelReduction() const
{
    const TextureStreamingSettings s = m_Services.settings();
    return std::max(s.maxLevelReduction, s.masterTextureLimit);
}

// ---- registration ----

int32_t TextureStreamingManager::AddStreamedRecord(Texture2D* texture, float texelCount, int32_t priority, const int32_t (&sizes)[kStreamingLevelSizes])
{
    TextureStreamingData& data = Unique();
    const int32_t index = data.AllocateTexture();
    TextureStreamingTexture& record = data.textures[index];
    record.texelCount = texelCount;
    record.priority = int8_t(std::clamp(priority, -128, 127));
    std::copy(sizes, sizes + kStreamingLevelSizes, record.sizes);
    const int32_t initial = m_Initialized && IsActive() ? GetMaxLevelReduction() : 0;
    record.SetRequested(initial);
    record.SetLoaded(initial);
    if (m_Streamed.size() <= size_t(index))
        m_Streamed.resize_initialized(size_t(index) + 1, nullptr);
    m_Streamed[index] = texture;
    if (m_Levels.size() <= size_t(index))
        m_Levels.resize_initialized(size_t(index) + 1, {0, 0});
    m_Levels[index] = {uint8_t(initial), uint8_t(initial)};
    m_Dirty = true;
    return index;
}

void TextureStreamingManager::AddTexture(Texture2D& texture)
{
    if (!m_Initialized || texture.GetStreamingIndex() != -1)
        return;
    if (texture.GetStreamingMipmaps() && texture.GetMipmapCount() > 1 && texture.GetStreamData().size != 0)
    {
        int32_t sizes[kStreamingLevelSizes];
        LevelSizes(texture, sizes);
        const float texels = float(texture.GetDataWidth()) * float(texture.GetDataHeight());
        texture.SetStreamingIndex(AddStreamedRecord(&texture, texels, texture.GetStreamingMipmapsPriority(), sizes));
        return;
    }
    texture.SetStreamingIndex(int32_t(m_NonStreamed.size()));
    m_NonStreamed.push_back(&texture);
    m_NonStreamedTotal += int64_t(texture.GetCompleteImageSize());
    m_Dirty = true;
}

void TextureStreamingManager::RemoveTexture(Texture2D& texture)
{
    const int32_t index = texture.GetStreamingIndex();
    if (index == -1)
        return;
    if (size_t(index) < m_Streamed.size() && m_Streamed[index] == &texture)
    {
        Sync();
        Unique().FreeTexture(index);
        m_Streamed[index] = nullptr;
    }
    else if (size_t(index) < m_NonStreamed.size() && m_NonStreamed[index] == &texture)
    {
        m_NonStreamedTotal -= int64_t(texture.GetCompleteImageSize());
        m_NonStreamed[index] = m_NonStreamed.back();
        m_NonStreamed[index]->SetStreamingIndex(index);
        m_NonStreamed.pop_back();
    }
    texture.SetStreamingIndex(-1);
    m_Dirty = true;
}

int32_t TextureStreamingManager::AddRendererRecord(const Vector3f& centre, const Vector3f& extent, const TextureStreamingListEntry* entries, int32_t count)
{
    TextureStreamingData& data = Unique();
    TextureStreamingRenderer record;
    record.boundsCentre = centre;
    record.boundsExtent = extent;
    record.countAndFlags = kStreamingRendererActive;
    if (count > 0)
    {
        record.listStart = data.AllocateBlock(count);
        std::copy(entries, entries + count, data.entries.begin() + record.listStart);
        record.countAndFlags |= uint32_t(count);
        for (int32_t i = 0; i < count; ++i)
            data.textures[entries[i].textureIndex].SetUsed();
    }
    const int32_t index = data.AppendRenderer(record);
    m_Renderers.push_back(0);
    return index;
}

void TextureStreamingManager::AddRenderer(Renderer& renderer)
{
    if (!m_Initialized || m_RendererIndices.count(renderer.GetInstanceID()) != 0)
        return;
    if (m_Data->freeEntries > 0 && float(m_Data->freeEntries) > 0.2f * float(m_Data->usedEntries + m_Data->freeEntries))
        CompactData();
    const int32_t index = AddRendererRecord(Vector3f(0, 0, 0), Vector3f(0, 0, 0), nullptr, 0);
    m_Renderers[index] = renderer.GetInstanceID();
    m_RendererIndices[renderer.GetInstanceID()] = index;
    RefreshRenderer(index);
}

void TextureStreamingManager::RemoveRenderer(Renderer& renderer)
{
    auto found = m_RendererIndices.find(renderer.GetInstanceID());
    if (found != m_RendererIndices.end())
        RemoveRendererAt(found->second);
}

void TextureStreamingManager::RemoveRendererAt(int32_t index)
{
    m_RendererIndices.erase(m_Renderers[index]);
    TextureStreamingData& data = Unique();
    data.FreeBlock(data.renderers[index].listStart, data.renderers[index].GetCount());
    data.renderers[index] = data.renderers.back();
    data.renderers.pop_back();
    m_Renderers[index] = m_Renderers.back();
    m_Renderers.pop_back();
    if (size_t(index) < m_Renderers.size() && m_Renderers[index] != 0)
        m_RendererIndices[m_Renderers[index]] = index;
}

bool TextureStreamingManager::RefreshRenderer(int32_t index)
{
    if (m_Renderers[index] == 0)
        return true;
    Object* object = Object::IDToPointer(m_Renderers[index]);
    if (object == nullptr || !object->Is<Renderer>())
    {
        RemoveRendererAt(index);
        return false;
    }
    Renderer* renderer = static_cast<Renderer*>(object);
    TextureStreamingData& data = Unique();
    TextureStreamingRenderer& record = data.renderers[index];
    GameObject* go = renderer->GetGameObjectPtr();
    const bool active = go != nullptr && go->IsActiveInHierarchy() && renderer->GetEnabled();
    if (active && (record.countAndFlags & kStreamingRendererActive) == 0)
        record.countAndFlags |= kStreamingRendererRebuildList;
    record.countAndFlags = active ? (record.countAndFlags | kStreamingRendererActive) : (record.countAndFlags & ~kStreamingRendererActive);
    if (record.countAndFlags & kStreamingRendererRebuildList)
    {
        RebuildTextureList(*renderer, index);
        data.renderers[index].countAndFlags &= ~kStreamingRendererRebuildList;
    }
    const AABB& bounds = renderer->GetTransformInfo().worldAABB;
    data.renderers[index].boundsCentre = bounds.center;
    data.renderers[index].boundsExtent = bounds.extent;
    return true;
}

void TextureStreamingManager::RebuildTextureList(Renderer& renderer, int32_t index)
{
    dynamic_array<std::pair<Texture2D*, float>> found(kMemTempAlloc);
    m_Services.buildTextureList(renderer, found);
    dynamic_array<TextureStreamingListEntry> entries(kMemTempAlloc);
    TextureStreamingData& data = Unique();
    for (const auto& [texture, metric] : found)
    {
        const int32_t record = texture->GetStreamingIndex();
        if (record < 0 || size_t(record) >= m_Streamed.size() || m_Streamed[record] != texture)
            continue;
        entries.push_back(TextureStreamingListEntry{record, metric});
        data.textures[record].SetUsed();
    }
    TextureStreamingRenderer& r = data.renderers[index];
    data.FreeBlock(r.listStart, r.GetCount());
    r.listStart = -1;
    r.countAndFlags &= ~kStreamingRendererCountMask;
    if (!entries.empty())
    {
        const int32_t start = data.AllocateBlock(int32_t(entries.size()));
        std::copy(entries.begin(), entries.end(), data.entries.begin() + start);
        data.renderers[index].listStart = start;
        data.renderers[index].countAndFlags |= uint32_t(entries.size());
    }
}

void TextureStreamingManager::CompactData()
{
    TextureStreamingData& data = Unique();
    dynamic_array<TextureStreamingListEntry> packed(kMemTextureStreaming);
    packed.reserve(size_t(data.usedEntries));
    for (TextureStreamingRenderer& r : data.renderers)
    {
        if (r.listStart < 0)
            continue;
        const int32_t start = int32_t(packed.size());
        packed.insert(packed.end(), data.entries.begin() + r.listStart, data.entries.begin() + r.listStart + r.GetCount());
        r.listStart = start;
    }
    data.entries.swap(packed);
    std::fill(data.freeBlocks, data.freeBlocks + kStreamingFreeListCount, -1);
    data.usedEntries = int32_t(data.entries.size());
    data.freeEntries = 0;
}

// ---- settings ----

void TextureStreamingManager::StartReset(int32_t masterLimit)
{
    for (auto& levels : m_Levels)
        levels.second = uint8_t(std::max(masterLimit, 0));
    m_PendingReset = true;
    m_Dirty = true;
}

void TextureStreamingManager::Initialize()
{
    if (m_Services.isSupported() && m_Active)
    {
        if (!m_Initialized)
        {
            m_Initialized = true;
            dynamic_array<Object*> textures(kMemTempAlloc);
            FindObjectsOfType(Texture2D::GetTypeStatic(), textures, false);
            for (Object* texture : textures)
                AddTexture(*static_cast<Texture2D*>(texture));
        }
        dynamic_array<Object*> renderers(kMemTempAlloc);
        FindObjectsOfType(Renderer::GetTypeStatic(), renderers, false);
        for (Object* object : renderers)
        {
            Renderer& renderer = *static_cast<Renderer*>(object);
            if (m_RendererIndices.count(renderer.GetInstanceID()) == 0 && renderer.GetSceneHandle() >= 0)
                AddRenderer(renderer);
        }
        return;
    }
    Sync();
    m_Results.Resize(0, 0, 0);
    m_Results.Compact();
}

void TextureStreamingManager::SetActive(bool active)
{
    if (active == m_Active)
        return;
    m_Active = active;
    Initialize();
    RefreshLoadReduction();
    if (!active)
        StartReset(m_Services.settings().masterTextureLimit);
}

void TextureStreamingManager::SetMemoryBudget(uint64_t bytes)
{
    const int64_t budget = int64_t(bytes);
    if (budget == m_Budget)
        return;
    m_Budget = budget;
    m_Dirty = true;
    RefreshLoadReduction();
    if (budget == 0)
        StartReset(m_Services.settings().masterTextureLimit);
}

void TextureStreamingManager::SetRenderersPerFrame(int32_t count)
{
    if (m_Services.isSupported() && m_Active)
        m_RenderersPerFrame = count;
}

// ---- the frame ----

void TextureStreamingManager::PollLoads()
{
    if (m_LoadsInFlight == 0)
        return;
    TextureStreamingData& data = Unique();
    int32_t still = 0;
    for (size_t i = 0; i < data.textures.size(); ++i)
    {
        TextureStreamingTexture& t = data.textures[i];
        if (t.IsFree() || t.GetRequested() == t.GetLoaded())
            continue;
        if (m_Services.isUploadDone(m_Streamed[i], int32_t(i)))
            t.SetLoaded(t.GetRequested());
        else
            ++still;
    }
    m_LoadsInFlight = still;
}

void TextureStreamingManager::IssueLoads(const TextureStreamingSettings& settings)
{
    const int32_t n = std::clamp(settings.maxFileIORequests - m_LoadsInFlight, 0, m_Results.loadOrderLength);
    TextureStreamingData& data = Unique();
    for (int32_t i = 0; i < n; ++i)
    {
        const int32_t record = m_Results.loadOrder[i];
        if (size_t(record) >= data.textures.size() || data.textures[record].IsFree())
            continue;
        TextureStreamingTexture& t = data.textures[record];
        const int32_t target = m_Levels[record].second;
        if (t.GetRequested() != t.GetLoaded() || target == t.GetLoaded())
            continue;
        if (m_Services.queueUpload(m_Streamed[record], record, target))
        {
            t.SetRequested(target);
            ++m_LoadsInFlight;
            ++m_Statistics.loadsIssued;
        }
    }
}

void TextureStreamingManager::ResetPass(const TextureStreamingSettings& settings)
{
    TextureStreamingData& data = Unique();
    int32_t budget = std::max(settings.maxFileIORequests - m_LoadsInFlight, 0);
    const bool sorted = m_Results.sortOrder.size() >= data.textures.size() && !data.textures.empty();
    bool pending = false;
    for (size_t n = 0; n < data.textures.size(); ++n)
    {
        const int32_t record = sorted ? m_Results.sortOrder[n] : int32_t(n);
        TextureStreamingTexture& t = data.textures[record];
        if (t.IsFree())
            continue;
        const int32_t target = m_Levels[record].second;
        pending = pending || t.GetLoaded() != target;
        if (budget == 0 || t.GetLoaded() <= 0 || t.GetRequested() <= 0 || t.GetRequested() != t.GetLoaded() || t.GetLoaded() == target)
            continue;
        --budget;
        if (m_Services.queueUpload(m_Streamed[record], record, target))
        {
            t.SetRequested(target);
            ++m_LoadsInFlight;
            ++m_Statistics.loadsIssued;
        }
    }
    m_PendingReset = pending;
}

void TextureStreamingManager::RecomputeStatistics()
{
    int64_t full = m_NonStreamedTotal;
    int32_t streamed = 0;
    for (const TextureStreamingTexture& t : m_Data->textures)
        if (!t.IsFree())
        {
            full += t.SizeAt(0);
            ++streamed;
        }
    m_Statistics.nonStreamed = m_NonStreamedTotal;
    m_Statistics.budget = m_Budget;
    m_Statistics.current = m_Statistics.target = m_Statistics.desired = m_Statistics.full = full;
    m_Statistics.streamedTextures = streamed;
}

void TextureStreamingManager::JobFunction(void* userData)
{
    JobData& job = *static_cast<JobData*>(userData);
    RunTextureStreamingJob(job.input, *job.results);
    const_cast<TextureStreamingData*>(job.input.data)->Release();
    job.input.data = nullptr;
}

void TextureStreamingManager::PrepareAndSchedule(const TextureStreamingSettings& settings)
{
    TextureStreamingData& data = *m_Data;
    if (data.textureCount == 0 || data.renderers.empty())
        return;
    m_Results.minimumLevel = settings.masterTextureLimit;
    m_Results.maximumLevel = std::max(settings.maxLevelReduction, settings.masterTextureLimit);
    if (m_Results.textures.size() != data.textures.size() || m_Results.rendererCount != int32_t(data.renderers.size()) ||
        int32_t(m_Results.loadOrder.size()) != settings.maxFileIORequests)
        m_Results.Resize(int32_t(data.textures.size()), int32_t(data.renderers.size()), settings.maxFileIORequests);
    if (m_BatchCounter >= m_Results.GetBatchCount())
        m_BatchCounter = 0;
    m_Job.cameras.clear();
    if (settings.addAllCameras)
        m_Services.gatherCameras(m_Job.cameras);
    data.RefreshValid();
    data.AddRef();
    m_Job.input = TextureStreamingJobInput{&data, m_Job.cameras.data(), int32_t(m_Job.cameras.size()), m_BatchCounter, m_Budget, m_NonStreamedTotal};
    if (GetJobQueue() != nullptr)
        ScheduleJob(m_Fence, &JobFunction, &m_Job);
    else
        JobFunction(&m_Job);
    ++m_BatchCounter;
}

void TextureStreamingManager::RefreshLoadReduction()
{
    m_LoadReduction.store(m_Initialized && IsActive() ? GetMaxLevelReduction() : 0, std::memory_order_relaxed);
}

void TextureStreamingManager::Update()
{
    if (!m_Initialized)
        return;
    Sync();
    PollLoads();
    RefreshLoadReduction();
    const TextureStreamingSettings settings = m_Services.settings();
    if (IsActive())
    {
        m_Levels.resize_initialized(m_Data->textures.size(), {0, 0});
        for (size_t i = 0; i < m_Results.textures.size() && i < m_Levels.size(); ++i)
            m_Levels[i] = {m_Results.textures[i].desiredLevel, m_Results.textures[i].targetLevel};
        if (m_RenderersPerFrame > 0 && m_RenderersPerFrame != m_Results.renderersPerBatch)
        {
            m_Results.renderersPerBatch = m_RenderersPerFrame;
            m_Results.Resize(int32_t(m_Data->textures.size()), int32_t(m_Data->renderers.size()), settings.maxFileIORequests);
        }
        m_Statistics.nonStreamed = m_NonStreamedTotal;
        m_Statistics.budget = m_Budget;
        m_Statistics.full = m_Results.fullTotal;
        m_Statistics.desired = m_Results.desiredTotal;
        m_Statistics.current = m_Results.currentTotal;
        m_Statistics.target = m_Results.targetTotal;
        IssueLoads(settings);
        if (m_Data->freeEntries > 0 && float(m_Data->freeEntries) > 0.1f * float(m_Data->usedEntries + m_Data->freeEntries))
            CompactData();
        m_Results.Compact();
        const int32_t batches = std::max(1, m_Results.GetBatchCount());
        if (m_BatchCounter >= batches)
            m_BatchCounter = 0;
        const size_t perBatch = size_t(std::max(m_Results.renderersPerBatch, 1));
        for (size_t r = size_t(m_BatchCounter) * perBatch; r < std::min(m_Renderers.size(), (size_t(m_BatchCounter) + 1) * perBatch);)
            r += RefreshRenderer(int32_t(r)) ? 1 : 0;
        PrepareAndSchedule(settings);
        return;
    }
    if (m_PendingReset)
        ResetPass(settings);
    if (m_Dirty)
    {
        RecomputeStatistics();
        m_Dirty = false;
    }
}
