#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include <algorithm>
#include <chrono>
#include <cstring>
#include <new>
#include <thread>
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/Lighting/LightFalloff.h"
#include "Runtime/Camera/Lighting/LightProbes.h"
#include "Runtime/GI/Enlighten/AlbedoEmissiveInputs.h"
#include "Runtime/GI/Enlighten/GIDebugView.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/Graphics/Lightmap/LightmapSettings.h"
#include "Runtime/Graphics/Renderer/Renderer.h"
#include "Runtime/Graphics/Texture/GISettings.h"
#include "Runtime/Graphics/Texture/GraphicsFormat.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Utilities/Word.h"
#include "Runtime/Utilities/TimeTicks.h"

using namespace host::gi;

int32_t GIOutputTextureFormats[3] = {kGIOutputFormatRGB9e5, kGIOutputFormatRGBM, kGIOutputFormatRGBM};

namespace
{
const char kSource[] = "Runtime/GI/Enlighten/HLRTManager";

int32_t CurrentLightmapsMode()
{
    const LightmapSettings* settings = GetLightmapSettings();
    return settings != nullptr ? settings->GetLightmapsMode() : 0;
}

bool RealtimeGIEnabled() { return GISettings::IsRealtimeGIEnabled(GetGISettings()); }

void InsertSorted(dynamic_array<GIGuid>& queue, const GIGuid& guid)
{
    GIGuid* at = std::lower_bound(queue.begin(), queue.end(), guid);
    if (at == queue.end() || *at != guid)
        queue.insert(at, guid);
}
} // namespace

EnlightenRuntimeManager::EnlightenRuntimeManager() : m_Clock(&MonotonicNanoseconds) { m_ProcessorCount = std::max(1, GetUsableProcessorCount()); }

EnlightenRuntimeManager::~EnlightenRuntimeManager()
{
    if (LightProbes* probes = GetCurrentLightProbes())
        probes->SetRealtimeCoefficients(nullptr);
    ReleaseAllData();
    if (m_UpdateManager != nullptr)
    {
        m_UpdateManager->Release();
        m_UpdateManager = nullptr;
    }
    if (m_EnvironmentData != nullptr)
        VX_FREE(kMemGI, m_EnvironmentData);
    m_EnvironmentData = nullptr;
    VexalInputLightFalloffTable::Store(m_LightFalloffTable, nullptr);
}

uint64_t EnlightenRuntimeManager::ElapsedMilliseconds(uint64_t start) const { return (m_Clock() - start) / 1000 / 1000; }

bool EnlightenRuntimeManager::SetRendererEmissive(Renderer& renderer, const Vector4f& emission)
{
    const LightmapSettings* settings = GetLightmapSettings();
    if (settings == nullptr)
        return false;
    const EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    const EnlightenRendererInformation* record = mapping.GetRendererInformation(renderer.GetInstanceID());
    if (record == nullptr || record->systemId < 0 || size_t(record->systemId) >= mapping.m_Systems.size())
        return false;
    const EnlightenSystemInformation& system = mapping.m_Systems[size_t(record->systemId)];
    RadiosityData* data = m_DataStore.FindSystem(system.radiositySystemHash);
    const Hash128& instance = record->instanceHash;
    if (!UpdateEmissiveColourFast(GIGuid{instance.hashData.u64[0], instance.hashData.u64[1]}, data, emission))
        return false;
    InsertSorted(m_PendingAlbedoApply, GIGuid{system.inputSystemHash.hashData.u64[0], system.inputSystemHash.hashData.u64[1]});
    return true;
}

void EnlightenRuntimeManager::DrawDebugAfterCamera()
{
    if (GIDebugView::Exists())
        GIDebugView::DrawAfterCamera(GIDebugView::Get());
}

bool EnlightenRuntimeManager::MarkRendererAlbedoDirty(int32_t rendererInstanceID)
{
    const LightmapSettings* settings = GetLightmapSettings();
    if (settings == nullptr)
        return false;
    const EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    const Hash128 system = mapping.GetInputSystemHash(rendererInstanceID);
    if (!system.IsValid())
        return false;
    const EnlightenSystemInformation* info = mapping.FindSystem(system);
    if (info == nullptr)
        return false;
    for (const auto& [guid, key] : m_KeyByGuid)
        if (key == info->radiositySystemHash)
        {
            InsertPendingAlbedoRender(guid);
            return true;
        }
    return false;
}

void EnlightenRuntimeManager::InsertPendingAlbedoRender(const GIGuid& system) { InsertSorted(m_PendingAlbedoRender, system); }

void EnlightenRuntimeManager::MarkAllAlbedoDirty()
{
    for (const auto& [guid, system] : m_SystemByGuid)
        InsertSorted(m_PendingAlbedoRender, guid);
}

bool EnlightenRuntimeManager::UpdateSystemAlbedo(const GIGuid& system)
{
    auto key = m_KeyByGuid.find(system);
    RadiosityData* data = key != m_KeyByGuid.end() ? m_DataStore.FindSystem(key->second) : nullptr;
    const LightmapSettings* settings = GetLightmapSettings();
    if (data == nullptr || settings == nullptr)
        return false;
    if (!RenderSystemAlbedoAndEmissive(*data, settings->GetEnlightenSceneMapping(), system, GISettings::IsRealtimeGIEnabled(GetGISettings())))
        return false;
    InsertSorted(m_PendingAlbedoApply, system);
    return true;
}

bool EnlightenRuntimeManager::ApplyAlbedo(const GIGuid& system)
{
    auto key = m_KeyByGuid.find(system);
    const Hash128 hash = key != m_KeyByGuid.end() ? key->second : Hash128();
    RadiosityData* data = key != m_KeyByGuid.end() ? m_DataStore.FindSystem(hash) : nullptr;
    if (data == nullptr)
    {
        ErrorString(Format("Failed to apply albedo. SystemCoreData %s not found.", hash.ToString().c_str()).c_str());
        return false;
    }
    void* albedo = data->albedoBuffer;
    void* emissive = data->emissiveBuffer;
    void* workspace = data->dynamicMaterialWorkspace;
    const void* material = data->materialData;
    if (albedo == nullptr || emissive == nullptr || workspace == nullptr || material == nullptr)
    {
        ErrorString(Format("ApplyAlbedo: missing buffer... albedo:%p emissive:%p materialWS:%p materialData:%p.", albedo, emissive, workspace, material).c_str());
        return false;
    }
    Enlighten::UpdateAlbedoBuffer(workspace, data->materialData, albedo);
    Enlighten::UpdateEmissiveBuffer(workspace, data->materialData, emissive);
    if (m_UpdateManager == nullptr)
        return false;
    m_UpdateManager->SetSystemAlbedoData(system, albedo, emissive);
    return true;
}

HLRTManager* EnlightenRuntimeManager::GetUpdateManager()
{
    if (m_UpdateManager == nullptr)
        RecreateUpdateManager();
    return m_UpdateManager;
}

void EnlightenRuntimeManager::RecreateUpdateManager()
{
    RemoveAllFromKit(false);
    const bool rebuilding = m_UpdateManager != nullptr;
    if (m_UpdateManager != nullptr)
    {
        m_UpdateManager->FlushCommands();
        m_UpdateManager->StopWorker();
        m_UpdateManager->Release();
        m_UpdateManager = nullptr;
    }
    m_SentLights.Clear();
    m_VisibleBounceLights.Clear();
    m_HeldVisibleLights.Clear();
    m_EnvironmentHash = Hash128();
    m_OutputFormat = GIOutputTextureFormats[0];
    m_LightmapsModeInUse = CurrentLightmapsMode();
    m_WorkerCount = ComputeEnlightenWorkerCount(m_ProcessorCount);
    HLRTThreadGroup* group = new (VX_MALLOC(kMemGI, sizeof(HLRTThreadGroup))) HLRTThreadGroup(m_WorkerCount);

    Enlighten::UpdateManagerProperties properties;
    properties.m_IrradianceOutputFormat = m_OutputFormat == kGIOutputFormatRGB9e5 ? 5 : 6;
    properties.m_CubemapOutputFormat = 0;
    properties.m_OutputFormatByteOrder = 1;
    properties.m_SolveType = m_LightmapsModeInUse == 1 ? 1 : 0;
    properties.m_Reserved2 = 4;
    properties.m_ThreadGroup = group;
    properties.m_WorkerThreadAffinity = -1;
    void* memory = Geo::Allocate(sizeof(HLRTManager), alignof(HLRTManager), "HLRTManager (properties)", kSource, __LINE__);
    m_UpdateManager = new (memory) HLRTManager(properties);
    UpdateWorkerProperties(true);
    // The units whose data is held go back into the new kit.
    const LightmapSettings* settings = GetLightmapSettings();
    if (rebuilding && settings != nullptr)
    {
        ProbeSetLookup ranges;
        if (LightProbes* probes = GetCurrentLightProbes())
            ProbeSetLookup::Build(probes->GetData(), ranges);
        SyncWithLoadedData(settings->GetEnlightenSceneMapping(), ranges);
    }
}

bool EnlightenRuntimeManager::NeedsUpdateManagerRecreate() const
{
    return m_WorkerCount != ComputeEnlightenWorkerCount(m_ProcessorCount) || m_OutputFormat != GIOutputTextureFormats[0] || m_LightmapsModeInUse != CurrentLightmapsMode();
}

void EnlightenRuntimeManager::UpdateWorkerProperties(bool force)
{
    float indirect = 1.0f, bounce = 1.0f, runtime = 1.0f;
    if (GetLightmapSettings() != nullptr)
    {
        const GISettings& settings = GetGISettings();
        indirect = settings.m_IndirectOutputScale;
        bounce = settings.m_BounceScale;
        runtime = settings.m_RuntimeWord1;
    }
    Enlighten::UpdateManagerWorkerProperties& p = m_WorkerProperties;
    if (!force && p.m_Version == 2 && p.m_IndirectOutputScale == indirect && p.m_BounceScale == bounce && p.m_RuntimeScale == runtime)
        return;
    p.m_TransparencyScale = 0.2f;
    p.m_Flags &= uint8_t(~0x40u);
    p.m_BounceScale = bounce;
    p.m_IndirectOutputScale = indirect;
    p.m_RuntimeScale = runtime;
    p.m_Version = 2;
    if (m_UpdateManager == nullptr)
        return;
    m_UpdateManager->SetWorkerProperties(p);
    m_UpdateManager->SetUpdateCounters(-1);
}

bool EnlightenRuntimeManager::UpdatePendingAlbedo(int32_t budget)
{
    const uint64_t start = m_Clock();
    do
    {
        if (m_PendingAlbedoRender.empty())
            return true;
        const GIGuid first = m_PendingAlbedoRender.front();
        UpdateSystemAlbedo(first);
        m_PendingAlbedoRender.erase(m_PendingAlbedoRender.begin());
    } while (uint64_t(std::max(budget, 0)) > ElapsedMilliseconds(start));
    return m_PendingAlbedoRender.empty();
}

// Frames of albedo deferral, kept across re-creations of the update manager.
static int32_t s_PreviousPendingCount = 0;
static int32_t s_DeferredFrames = 0;

void ResetGIFrameDeferral()
{
    s_PreviousPendingCount = 0;
    s_DeferredFrames = 0;
}

void EnlightenRuntimeManager::Update()
{
    if (!RealtimeGIEnabled() || m_UpdateManager == nullptr)
        return;
    if (NeedsUpdateManagerRecreate())
        RecreateUpdateManager();
    if (m_SceneDataPending)
        return;
    if (m_UpdateManager->IsBusy() && !m_SynchronousUpdates)
        return;

    const int32_t budget = GetGISettings().m_RuntimeWord0;
    const int32_t count = int32_t(m_PendingAlbedoRender.size());
    const int32_t previous = s_PreviousPendingCount;
    s_PreviousPendingCount = count;
    if (!UpdatePendingAlbedo(budget))
    {
        ++s_DeferredFrames;
        // While the queue shrinks the kit waits; a queue that does not shrink gets an
        // update every fifth deferred frame.
        if (count < previous || s_DeferredFrames < 5)
            return;
        s_DeferredFrames = 0;
    }

    UpdateEnvironment();
    UpdateLights();
    UpdateWorkerProperties(false);

    if (!m_PendingAlbedoApply.empty())
    {
        const uint64_t start = m_Clock();
        bool drained = false;
        for (;;)
        {
            if (m_PendingAlbedoApply.empty())
            {
                drained = true;
                break;
            }
            if (ApplyAlbedo(m_PendingAlbedoApply.front()))
                m_PendingAlbedoApply.erase(m_PendingAlbedoApply.begin());
            else
                ErrorString("Failed to issue albedo update.");
            if (!(uint64_t(std::max(budget, 0)) > ElapsedMilliseconds(start)))
            {
                drained = m_PendingAlbedoApply.empty();
                break;
            }
        }
        if (drained)
            m_UpdateManager->ForceDependentUpdate();
        ++m_AlbedoUpdateCount;
    }

    if (!m_SynchronousUpdates)
        m_UpdateManager->Update();
    else
    {
        for (auto& [guid, system] : m_SystemByGuid)
            if (system != nullptr)
                system->SetUpdateCounter(1);
        m_UpdateManager->Update();
        auto anyPending = [this] {
            for (auto& [guid, system] : m_SystemByGuid)
                if (system != nullptr && system->GetUpdateCounter() > 0)
                    return true;
            return false;
        };
        while (!m_SystemByGuid.empty() && anyPending())
            m_UpdateManager->Update();
    }

    bool atlasChanged = false, probesChanged = false;
    for (auto& [hash, atlas] : m_AtlasTextures)
        for (int32_t slot = 0; slot < kGIAtlasSlotCount; ++slot)
        {
            if (!atlas->needsUpload[slot].exchange(false, std::memory_order_acq_rel))
                continue;
            atlasChanged = true;
            if (Texture2D* texture = dynamic_cast<Texture2D*>(Object::IDToPointer(atlas->textureIds[slot])))
                texture->ApplyWithoutMipmaps();
        }
    for (auto& [guid, entry] : m_ProbeSetByGuid)
    {
        if (entry.probeSet == nullptr)
            continue;
        const int32_t counter = entry.probeSet->m_OutputCounter.load(std::memory_order_acquire);
        if (counter != entry.lastOutputCounter)
            probesChanged = true;
        entry.lastOutputCounter = counter;
    }
    if (atlasChanged)
        ++m_OutputUpdateCount;

    dynamic_array<std::pair<Hash128, GIAtlasTextures*>> released(kMemTempAlloc);
    for (auto& [hash, atlas] : m_AtlasTextures)
        if (atlas->systemRefCount.load(std::memory_order_relaxed) == 0)
            released.push_back({hash, atlas});
    for (auto& [hash, atlas] : released)
    {
        ReleaseAtlasTextures(*atlas);
        atlas->~GIAtlasTextures();
        VX_FREE(kMemGI, atlas);
        m_AtlasTextures.erase(hash);
    }

    if (probesChanged)
        GlobalCallbacks::Get().lightProbesChanged.Invoke();
}

bool EnlightenRuntimeManager::IsOutputUpToDate()
{
    for (const auto& [guid, system] : m_SystemByGuid)
    {
        if (system == nullptr)
            continue;
        if (const void* buffer = system->GetLightingBuffer(); buffer != nullptr && !Enlighten::CpuSystem::IsLightingBufferReady(buffer))
            return false;
        const GIAtlasTextures* atlas = system->m_AtlasTextures;
        if (atlas == nullptr)
            continue;
        for (int32_t slot = 0; slot < kGIAtlasSlotCount; ++slot)
        {
            if (slot == kGIAtlasDirectionality && m_LightmapsModeInUse == 0)
                continue;
            if (Object::IDToPointer(atlas->textureIds[slot]) == nullptr)
                continue;
            if (atlas->needsUpload[slot].load(std::memory_order_acquire) || !atlas->hasOutput[slot].load(std::memory_order_acquire))
                return false;
        }
    }
    return true;
}

void ReleaseAtlasTextures(GIAtlasTextures& atlas)
{
    if (atlas.systemRefCount.load(std::memory_order_acquire) > 0)
    {
        ErrorString("Attempting to release atlas texture that is in use. Cannot release texture.");
        return;
    }
    for (int32_t id : atlas.textureIds)
        if (Object* texture = Object::IDToPointer(id))
            DeleteObjectInternal(texture);
}

void SelectGIOutputFormat()
{
    GIOutputTextureFormats[0] = IsRGB9e5Supported() ? kGIOutputFormatRGB9e5 : kGIOutputFormatRGBM;
}
