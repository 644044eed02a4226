#pragma once
// The one object that runs realtime global illumination: it owns the kit's update manager and
// every piece of realtime-GI state, answers IEnlighten, and is driven once a frame by the
// "EnlightenRuntimeUpdate" system of PostLateUpdate.
#include <cstdint>
#include <map>
#include <mutex>
#include "Host/GI/GIKit.h"
#include "Runtime/GI/Enlighten/GIAtlasTextures.h"
#include "Runtime/GI/Enlighten/LightUpdates.h"
#include "Runtime/GI/Enlighten/RadiosityData.h"
#include "Runtime/GI/Enlighten/SortedKeySet.h"
#include "Runtime/Interfaces/IEnlighten.h"
#include "Runtime/Math/SphericalHarmonicsL2.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/Hash128.h"

class HLRTManager;
class LightProbes;
class Object;
struct ProbeSetLookup;
class AtlasedSystem;
class VexalInputLightFalloffTable;

// The loaded GI data of systems and probe sets: first per scene as the loaders leave it,
// then by key once a scene's data is claimed. The lock guards only the per-scene lists.
struct EnlightenDataStore
{
    ~EnlightenDataStore();

    void AddPendingSystem(int32_t scene, const RadiosityData& record);
    void AddPendingProbeSet(int32_t scene, const ProbeSetData& record);
    // Moves the scene's loaded records into the keyed maps; the first copy of a key stays.
    void ClaimSceneData(int32_t scene);
    // Null when the key's data is not held.
    RadiosityData* FindSystem(const Hash128& key);
    ProbeSetData* FindProbeSet(const Hash128& key);
    void ReleaseSystem(const Hash128& key);
    void ReleaseProbeSet(const Hash128& key);
    // Releases every held key that `keys` does not list.
    void RetainSystems(SortedKeySet& keys);
    void RetainProbeSets(SortedKeySet& keys);
    // Returns once a loader inside the lock has left it.
    void WaitForLoaders();

    std::mutex m_Lock;
    std::map<int32_t, dynamic_array<RadiosityData>> m_PendingSystems;
    std::map<int32_t, dynamic_array<ProbeSetData>> m_PendingProbeSets;
    SortedKeySet m_SystemKeys{kMemDefault};
    std::map<Hash128, RadiosityData> m_SystemData;
    SortedKeySet m_ProbeSetKeys{kMemDefault};
    std::map<Hash128, ProbeSetData> m_ProbeSetData;
};

typedef host::gi::Geo::GeoGuid GIGuid;

// Monotonic time in nanoseconds; tests give their own.
typedef uint64_t GIClockFunction();

class EnlightenRuntimeManager final : public IEnlighten
{
public:
    EnlightenRuntimeManager();
    ~EnlightenRuntimeManager();
    EnlightenRuntimeManager(const EnlightenRuntimeManager&) = delete;
    EnlightenRuntimeManager& operator=(const EnlightenRuntimeManager&) = delete;

    bool SetRendererEmissive(Renderer& renderer, const Vector4f& emission) override;
    bool MarkRendererAlbedoDirty(int32_t rendererInstanceID) override;
    void MarkAllAlbedoDirty() override;
    void SetEnvironmentDirty() override;
    void SetSceneDataPending() override { m_SceneDataPending = true; }
    EnlightenRuntimeManager* GetRuntimeManager() override { return this; }
    bool IsOutputUpToDate() override;
    VexalInputLightFalloffTable* GetSharedLightFalloffTable() override { return GetLightFalloffTable(); }
    bool GetSynchronousUpdates() override { return m_SynchronousUpdates; }
    void SetSynchronousUpdates(bool synchronous) override { m_SynchronousUpdates = synchronous; }
    int32_t GetEnvironmentResolution() override { return m_EnvironmentResolution; }
    bool SetEnvironmentData(const float* values, size_t count) override;
    int32_t GetPendingAlbedoRenderCount() override { return int32_t(m_PendingAlbedoRender.size()); }
    void GetSceneDataFolder(int32_t sceneHandle, core::string& folder) override;
    void OnSceneLoaded(int32_t sceneHandle) override;
    void UpdateSceneMapping(int32_t sceneHandle, const char* name, const EnlightenSceneMapping& mapping) override;
    bool LoadSceneData(int32_t sceneHandle, const char* folder, const EnlightenSceneMapping& mapping) override;
    void SetVisibleLights(const ActiveLights& lights) override;
    // The format outputs are made in: the manager's, else the one the device would get.
    void DrawDebugAfterCamera() override;
    bool IsRealtimeGIOutputRGB9E5() const override { return (m_UpdateManager != nullptr ? m_OutputFormat : GIOutputTextureFormats[0]) == kGIOutputFormatRGB9e5; }

    // The frame update.
    void Update();
    // Renders queued albedo within the budget; true when the queue became empty.
    bool UpdatePendingAlbedo(int32_t budgetMilliseconds);
    bool NeedsUpdateManagerRecreate() const;
    void UpdateWorkerProperties(bool force);
    void RecreateUpdateManager();
    // The update manager, made first when there is none.
    HLRTManager* GetUpdateManager();
    HLRTManager* GetUpdateManagerIfAny() const { return m_UpdateManager; }

    void UpdateLights();
    void ApplyLightChanges(const LightChanges& changes);
    VexalInputLightFalloffTable*& GetLightFalloffTable();

    void UpdateEnvironment();
    Hash128 GetEnvironmentHashIfRealtime() const;
    bool ProcessSkybox(int32_t resolution, float* buffer);
    const Hash128& GetEnvironmentHash() const { return m_EnvironmentHash; }
    const float* GetEnvironmentData() const { return m_EnvironmentData; }
    const GIGuid& GetEnvironmentGuid() const { return m_EnvironmentGuid; }

    // Albedo work of one system (the meta pass renders it, the kit takes it); false while
    // the system has no loaded data.
    bool UpdateSystemAlbedo(const GIGuid& system);
    bool ApplyAlbedo(const GIGuid& system);
    // Queues a system's albedo for rendering, once.
    void InsertPendingAlbedoRender(const GIGuid& system);

    // Takes every unit out of the kit, releasing its loaded data when `release` is set.
    void RemoveAllFromKit(bool release);
    // Registers again every unit whose data is held and that the mapping lists.
    void SyncWithLoadedData(const EnlightenSceneMapping& mapping, const ProbeSetLookup& ranges);
    // Removes everything and releases the loaded data and the atlas records.
    void ReleaseAllData();

    // Registers one system with the kit; false, with its error, when it cannot be.
    bool AddSystem(const Hash128& key, const EnlightenSceneMapping& mapping);
    bool IsSystemRegistered(const Hash128& key);
    bool IsProbeSetRegistered(const Hash128& key);
    // Kind 0 irradiance, 1 directionality, 2 RGBX; null when the system has none.
    Object* GetSystemOutputTexture(const Hash128& key, int32_t kind);
    // Hands the lightmap settings the textures of every atlas of the merged mapping.
    void PublishRealtimeLightmaps();
    EnlightenDataStore& GetDataStore() { return m_DataStore; }
    // The output record of every atlas, by atlas hash.
    std::map<Hash128, GIAtlasTextures*>& GetAtlasTextures() { return m_AtlasTextures; }
    const dynamic_array<SphericalHarmonicsL2>& GetRealtimeProbeOutput() const { return m_RealtimeProbeOutput; }
    SortedKeyTable& GetActiveSystems() { return m_ActiveSystems; }
    SortedKeyTable& GetActiveProbeSets() { return m_ActiveProbeSets; }
    const std::map<GIGuid, AtlasedSystem*>& GetSystemsByGuid() const { return m_SystemByGuid; }
    const dynamic_array<GIGuid>& GetPendingAlbedoRender() const { return m_PendingAlbedoRender; }
    const dynamic_array<GIGuid>& GetPendingAlbedoApply() const { return m_PendingAlbedoApply; }

    int32_t GetWorkerCount() const { return m_WorkerCount; }
    int32_t GetOutputFormat() const { return m_OutputFormat; }
    int32_t GetAlbedoUpdateCount() const { return m_AlbedoUpdateCount; }
    int32_t GetOutputUpdateCount() const { return m_OutputUpdateCount; }
    const host::gi::Enlighten::UpdateManagerWorkerProperties& GetWorkerProperties() const { return m_WorkerProperties; }
    bool IsSceneDataPending() const { return m_SceneDataPending; }
    LightRecordSet& GetSentLights() { return m_SentLights; }
    LightRecordSet& GetVisibleBounceLights() { return m_VisibleBounceLights; }

    void SetClock(GIClockFunction* clock) { m_Clock = clock; }

private:
    friend struct EnlightenRuntimeManagerAccess;
    uint64_t ElapsedMilliseconds(uint64_t start) const;
    void SyncSystems(SortedKeySet& keys, const EnlightenSceneMapping& mapping, bool release);
    void RemoveSystem(const SortedKeyTableEntry& entry);
    void SyncProbeSets(SortedKeySet& keys, const ProbeSetLookup& ranges, bool release);
    bool AddProbeSet(const Hash128& key, ProbeSetData& record, const ProbeSetLookup& ranges);
    void SyncProbeOutput(LightProbes* probes, ProbeSetLookup& ranges);
    void ResetProbeOutput(int32_t count);
    // Applies the kit's counters after a list change and releases the removed units' data.
    void FinishSync(const dynamic_array<SortedKeyTableEntry>& removed, bool release, void (EnlightenDataStore::*releaseKey)(const Hash128&));
    // Releases held data of units the kit does not hold.
    template <class Record>
    void ReleaseInactive(const std::map<Hash128, Record>& held, bool (EnlightenRuntimeManager::*registered)(const Hash128&), void (EnlightenDataStore::*releaseKey)(const Hash128&));

    bool m_SynchronousUpdates = false;
    dynamic_array<GIGuid> m_PendingAlbedoRender{kMemGI};
    dynamic_array<GIGuid> m_PendingAlbedoApply{kMemGI};
    int32_t m_AlbedoUpdateCount = 0;
    int32_t m_OutputUpdateCount = 0;
    EnlightenDataStore m_DataStore;
    int32_t m_WorkerCount = 1;
    HLRTManager* m_UpdateManager = nullptr;
    host::gi::Enlighten::UpdateManagerWorkerProperties m_WorkerProperties;
    std::map<GIGuid, Hash128> m_KeyByGuid;
    std::map<GIGuid, AtlasedSystem*> m_SystemByGuid;
    std::map<Hash128, GIAtlasTextures*> m_AtlasTextures;
    LightRecordSet m_SentLights{kMemDefault};
    LightRecordSet m_VisibleBounceLights{kMemDefault};
    HeldLightRecords m_HeldVisibleLights{kMemDefault}; // the records the visible-bounce set was made from
    struct ProbeSetEntry
    {
        host::gi::Enlighten::ProbeSet* probeSet = nullptr;
        int32_t lastOutputCounter = 0;
    };
    std::map<GIGuid, ProbeSetEntry> m_ProbeSetByGuid;
    dynamic_array<SphericalHarmonicsL2> m_RealtimeProbeOutput{kMemDynamicArray};
    SortedKeyTable m_ActiveSystems{kMemGI};
    SortedKeyTable m_ActiveProbeSets{kMemGI};
    Hash128 m_EnvironmentHash;
    int32_t m_EnvironmentResolution = 8;
    float* m_EnvironmentData = nullptr;
    int32_t m_EnvironmentDataSize = 0;
    GIGuid m_EnvironmentGuid{0, 8};
    bool m_SceneDataPending = false;
    int32_t m_ProcessorCount = 1;
    VexalInputLightFalloffTable* m_LightFalloffTable = nullptr;
    int32_t m_OutputFormat = kGIOutputFormatRGB9e5;
    int32_t m_LightmapsModeInUse = 0;
    GIClockFunction* m_Clock;
};

// "Assets/Levels/Forest.vexal" gives "Assets/Levels/GI/Forest": where a scene's GI data lies.
core::string GetDataFolderForScenePath(std::string_view scenePath);
// The kit's messages into the engine log: errors, warnings, the rest as plain lines.
void RouteGIKitLog(int level, const char* text);
// Forgets the albedo deferral the frame update carries from frame to frame.
void ResetGIFrameDeferral();
// Null before the module starts and after it stops.
EnlightenRuntimeManager* GetEnlightenRuntimeManager();
// The module's start-up and clean-up, run from the runtime initialisation list and the
// player clean-up.
void CreateEnlightenRuntime();
void DestroyEnlightenRuntime();
// Chooses the irradiance output format once the graphics capabilities are known.
void SelectGIOutputFormat();
// Destroys the record's textures unless a system still uses it.
void ReleaseAtlasTextures(GIAtlasTextures& atlas);
