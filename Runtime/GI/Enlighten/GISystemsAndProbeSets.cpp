// The bookkeeping that keeps the kit's systems and probe sets in step with the merged scene
// mapping: the loaded data by scene and by key, registration and removal, the realtime probe
// output the probe sets write, and the atlas textures handed to the lightmap settings.
#include <algorithm>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Camera/Lighting/LightProbes.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/EnvironmentInput.h"
#include "Runtime/GI/Enlighten/GIDataFiles.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/Enlighten/ProbeSetPositions.h"
#include "Runtime/GI/Enlighten/VexalGPUTexture.h"
#include "Runtime/Graphics/Lightmap/LightmapSettings.h"
#include "Runtime/Graphics/TextureClasses/BuiltinTextures.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/Word.h"

using namespace host::gi;

namespace
{
void CollectSystemKeys(const EnlightenSceneMapping& mapping, SortedKeySet& keys)
{
    for (const EnlightenSystemInformation& system : mapping.m_Systems)
        keys.Add(system.radiositySystemHash);
}

void CollectProbeSetKeys(const EnlightenSceneMapping& mapping, SortedKeySet& keys)
{
    for (const Hash128& key : mapping.m_Probesets)
        keys.Add(key);
}

// Moves the records of one scene's pending list into the keyed map; a key already held
// keeps its first copy and the newer one is released.
template <class Record>
void ClaimList(std::map<int32_t, dynamic_array<Record>>& pending, int32_t scene, std::map<Hash128, Record>& held, SortedKeySet& keys)
{
    auto list = pending.find(scene);
    if (list == pending.end())
        return;
    for (Record& record : list->second)
    {
        if (held.emplace(record.key, record).second)
            keys.Add(record.key);
        else
            record.Release();
    }
    pending.erase(list);
}

template <class Record>
void ReleaseKey(std::map<Hash128, Record>& held, SortedKeySet& keys, const Hash128& key)
{
    auto it = held.find(key);
    if (it != held.end())
    {
        it->second.Release();
        held.erase(it);
    }
    keys.RemoveKeys(&key, 1);
}

template <class Record>
void RetainKeys(std::map<Hash128, Record>& held, SortedKeySet& keys, SortedKeySet& wanted)
{
    dynamic_array<Hash128> added(kMemTempAlloc), removed(kMemTempAlloc);
    if (Difference(keys, wanted, added, removed) == 0)
        return;
    for (const Hash128& key : removed)
        ReleaseKey(held, keys, key);
}

size_t IndexOf(SortedKeyTable& table, const Hash128& key)
{
    const SortedKeyTableEntry* entry = table.Find(key);
    return entry != nullptr ? size_t(entry - table.begin()) : table.size();
}

void EraseKey(SortedKeyTable& table, const Hash128& key)
{
    const size_t index = IndexOf(table, key);
    if (index < table.size())
        table.Erase(index);
}

void EraseGuid(dynamic_array<GIGuid>& queue, const GIGuid& guid)
{
    GIGuid* at = std::lower_bound(queue.begin(), queue.end(), guid);
    if (at != queue.end() && *at == guid)
        queue.erase(at);
}

core::string GetScenePath(int32_t sceneHandle)
{
    RuntimeSceneManager* scenes = GetRuntimeSceneManager();
    RuntimeScene* scene = scenes != nullptr ? scenes->GetSceneByHandle(sceneHandle) : nullptr;
    if (scene == nullptr)
        return core::string();
    if (scene->buildIndex == -1)
        return scene->path;
    const BuildSettings* build = GetBuildSettingsPtr();
    if (build == nullptr || scene->buildIndex < 0 || scene->buildIndex >= build->GetSceneCount())
        return core::string();
    return build->scenes[size_t(scene->buildIndex)];
}
} // namespace

core::string GetDataFolderForScenePath(std::string_view scenePath)
{
    return JoinPath(JoinPath(GetPathParent(scenePath), "GI"), StripPathExtension(GetPathLastComponent(scenePath)));
}

// ---- the data store ----

EnlightenDataStore::~EnlightenDataStore()
{
    WaitForLoaders();
    for (auto& [scene, list] : m_PendingSystems)
        for (RadiosityData& record : list)
            record.Release();
    for (auto& [scene, list] : m_PendingProbeSets)
        for (ProbeSetData& record : list)
            record.Release();
    for (auto& [key, record] : m_SystemData)
        record.Release();
    for (auto& [key, record] : m_ProbeSetData)
        record.Release();
}

void EnlightenDataStore::AddPendingSystem(int32_t scene, const RadiosityData& record)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_PendingSystems.try_emplace(scene, kMemGI).first->second.push_back(record);
}

void EnlightenDataStore::AddPendingProbeSet(int32_t scene, const ProbeSetData& record)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    m_PendingProbeSets.try_emplace(scene, kMemGI).first->second.push_back(record);
}

void EnlightenDataStore::ClaimSceneData(int32_t scene)
{
    std::lock_guard<std::mutex> lock(m_Lock);
    ClaimList(m_PendingSystems, scene, m_SystemData, m_SystemKeys);
    ClaimList(m_PendingProbeSets, scene, m_ProbeSetData, m_ProbeSetKeys);
}

RadiosityData* EnlightenDataStore::FindSystem(const Hash128& key)
{
    auto it = m_SystemData.find(key);
    return it != m_SystemData.end() ? &it->second : nullptr;
}

ProbeSetData* EnlightenDataStore::FindProbeSet(const Hash128& key)
{
    auto it = m_ProbeSetData.find(key);
    return it != m_ProbeSetData.end() ? &it->second : nullptr;
}

void EnlightenDataStore::ReleaseSystem(const Hash128& key) { ReleaseKey(m_SystemData, m_SystemKeys, key); }
void EnlightenDataStore::ReleaseProbeSet(const Hash128& key) { ReleaseKey(m_ProbeSetData, m_ProbeSetKeys, key); }
void EnlightenDataStore::RetainSystems(SortedKeySet& keys) { RetainKeys(m_SystemData, m_SystemKeys, keys); }
void EnlightenDataStore::RetainProbeSets(SortedKeySet& keys) { RetainKeys(m_ProbeSetData, m_ProbeSetKeys, keys); }

void EnlightenDataStore::WaitForLoaders() { std::lock_guard<std::mutex> lock(m_Lock); }

// ---- the scene-data operations ----

void EnlightenRuntimeManager::GetSceneDataFolder(int32_t sceneHandle, core::string& folder) { folder = GetDataFolderForScenePath(GetScenePath(sceneHandle)); }

void EnlightenRuntimeManager::OnSceneLoaded(int32_t sceneHandle)
{
    const LightmapSettings* settings = GetLightmapSettings();
    if (settings == nullptr)
        return;
    UpdateSceneMapping(sceneHandle, "", settings->GetEnlightenSceneMapping());
}

void EnlightenRuntimeManager::UpdateSceneMapping(int32_t sceneHandle, const char*, const EnlightenSceneMapping& mapping)
{
    if (m_UpdateManager != nullptr)
        m_UpdateManager->FlushCommands();
    SortedKeySet systems(kMemTempAlloc), probeSets(kMemTempAlloc);
    CollectSystemKeys(mapping, systems);
    CollectProbeSetKeys(mapping, probeSets);
    m_DataStore.ClaimSceneData(sceneHandle);

    LightProbes* probes = GetCurrentLightProbes();
    ProbeSetLookup ranges;
    SyncProbeOutput(probes, ranges);
    // The kit (and its worker threads) is made once there is a unit to hold: a game without
    // realtime GI data never starts it.
    if (!systems.empty() || !probeSets.empty())
        GetUpdateManager();
    SyncSystems(systems, mapping, true);
    SyncProbeSets(probeSets, ranges, true);
    m_DataStore.RetainSystems(systems);
    m_DataStore.RetainProbeSets(probeSets);
    SyncWithLoadedData(mapping, ranges);
    if (probes != nullptr)
        probes->SetRealtimeCoefficients(&m_RealtimeProbeOutput);
    PublishRealtimeLightmaps();
}

bool EnlightenRuntimeManager::LoadSceneData(int32_t sceneHandle, const char* folder, const EnlightenSceneMapping& mapping)
{
    SortedKeySet systems(kMemTempAlloc), probeSets(kMemTempAlloc);
    CollectSystemKeys(mapping, systems);
    CollectProbeSetKeys(mapping, probeSets);
    systems.Sort();
    probeSets.Sort();
    // The files are read outside the lock; only each append takes it.
    for (const Hash128& key : systems)
    {
        RadiosityData record;
        bool ok = LoadInputWorkspaceFile(record.inputWorkspace, folder, key, -1, false);
        ok &= LoadVisibilityFile(record.visibilityData, folder, key, -1, false);
        ok &= LoadRadSystemCoreFile(record.systemCore, folder, key, -1, false);
        ok &= LoadRGBXTextureFile(record.rgbxTexture, folder, key, -1, false);
        ok &= LoadEcmFile(record.ecmGrid, folder, key, -1, false);
        ok &= LoadClusterAlbedoFile(record.materialData, folder, key, -1, false);
        record.key = key;
        if (ok)
            m_DataStore.AddPendingSystem(sceneHandle, record);
        else
            record.Release();
    }
    for (const Hash128& key : probeSets)
    {
        ProbeSetData record;
        bool ok = LoadRadProbeSetCoreFile(record.probeSetCore, folder, key, -1, false);
        ok &= LoadProbeSetPositionsFile(record.positions, folder, key, -1, false);
        record.key = key;
        if (ok)
            m_DataStore.AddPendingProbeSet(sceneHandle, record);
        else
            record.Release();
    }
    m_SceneDataPending = false;
    return true;
}

// ---- systems ----

void EnlightenRuntimeManager::SyncWithLoadedData(const EnlightenSceneMapping& mapping, const ProbeSetLookup& ranges)
{
    if (!m_DataStore.m_SystemKeys.empty() || !m_DataStore.m_ProbeSetKeys.empty())
        GetUpdateManager();
    SyncSystems(m_DataStore.m_SystemKeys, mapping, true);
    SyncProbeSets(m_DataStore.m_ProbeSetKeys, ranges, true);
}

void EnlightenRuntimeManager::SyncSystems(SortedKeySet& keys, const EnlightenSceneMapping& mapping, bool release)
{
    dynamic_array<Hash128> added(kMemTempAlloc);
    dynamic_array<SortedKeyTableEntry> removed(kMemTempAlloc);
    if (Difference(m_ActiveSystems, keys, added, removed) == 0)
        return;
    for (const SortedKeyTableEntry& entry : removed)
        RemoveSystem(entry);
    for (const Hash128& key : added)
        AddSystem(key, mapping);
    FinishSync(removed, release, &EnlightenDataStore::ReleaseSystem);
}

void EnlightenRuntimeManager::RemoveSystem(const SortedKeyTableEntry& entry)
{
    auto object = m_SystemByGuid.find(entry.guid);
    if (m_UpdateManager != nullptr)
    {
        Enlighten::SystemSolutionSpace* space = object != m_SystemByGuid.end() && object->second != nullptr ? object->second->GetCurrentSolutionSpace() : nullptr;
        m_UpdateManager->ReleaseSystemSolutionSpaces(&space, 1);
        m_UpdateManager->RemoveSystem(entry.guid);
    }
    m_KeyByGuid.erase(entry.guid);
    m_SystemByGuid.erase(entry.guid);
    EraseKey(m_ActiveSystems, entry.key);
    EraseGuid(m_PendingAlbedoApply, entry.guid);
}

bool EnlightenRuntimeManager::AddSystem(const Hash128& key, const EnlightenSceneMapping& mapping)
{
    const core::string name = key.ToString();
    RadiosityData* data = m_DataStore.FindSystem(key);
    if (data == nullptr || data->systemCore == nullptr)
    {
        ErrorString(Format("Error adding Enlighten system data: %s. RadiosityData is missing.", name.c_str()).c_str());
        return false;
    }
    const GIGuid guid = Enlighten::GetGuid(data->systemCore->m_Header);
    HLRTManager* kit = GetUpdateManager();
    Enlighten::CpuSystem* created = kit->AllocateSystem(data->inputWorkspace, data->visibilityData, 1);
    AtlasedSystem* system = dynamic_cast<AtlasedSystem*>(created);
    if (system == nullptr)
    {
        kit->ReleaseSystem(created);
        ErrorString(Format("Error adding Enlighten system %s: Failed to allocate system.", name.c_str()).c_str());
        return false;
    }
    // The tables name the system by its core's identifier; so does the kit.
    system->SetGuid(guid);
    if (!kit->AddSystem(system))
    {
        // A refusal leaves the unit registered under that identifier, if at all, by another
        // system: only the object made here goes.
        kit->ReleaseSystem(system);
        ErrorString(Format("Error adding Enlighten system %s: Failed to add system to manager.", name.c_str()).c_str());
        return false;
    }

    const bool rgb9e5 = GIOutputTextureFormats[0] == kGIOutputFormatRGB9e5;
    int32_t width = 0, height = 0;
    Enlighten::GetTextureSize(data->systemCore, 0, width, height);
    Enlighten::IGpuTexture* outputs[Enlighten::kSystemOutputCount] = {};
    bool pointerFailed = false;
    for (int32_t slot = kGIAtlasIrradiance; slot <= kGIAtlasDirectionality; ++slot)
    {
        const int32_t pitch = GetSystemTextureRowBytes(guid, slot, mapping);
        uint8_t* address = GetSystemTexturePointer(*this, guid, *system, slot, mapping);
        if (address == nullptr)
        {
            pointerFailed = true;
            continue;
        }
        const int32_t format = slot == kGIAtlasIrradiance && rgb9e5 ? Enlighten::kGpuTextureFormatRGB9E5 : Enlighten::kGpuTextureFormatRGBA8;
        VexalGPUTexture* wrapper = VexalGPUTexture::Create(VexalGPUTextureUpdater::Create(format, pitch, width, height, address, GetActiveColorSpace(), slot));
        // The system owns its wrappers from the start, so that its removal frees them.
        system->m_OutputTextures[slot] = wrapper;
        outputs[slot] = wrapper;
    }
    Enlighten::SystemSolutionSpace* space = nullptr;
    if (!pointerFailed)
        space = Enlighten::AllocateSystemSolutionSpace(data->systemCore, outputs, rgb9e5 ? Enlighten::kIrradianceOutputRGB9E5 : Enlighten::kIrradianceOutputRGBM);
    if (space == nullptr)
    {
        ErrorString(Format(pointerFailed ? "Error adding Enlighten system %s: Failed to get the system texture pointer." : "Error adding Enlighten system %s: Failed to allocate system solution space.", name.c_str()).c_str());
        // The kit took the system: without a solution space it must not stay registered.
        kit->RemoveSystem(guid);
        kit->FlushCommands();
        return false;
    }
    system->SetSolutionSpaces(&space, 1);
    kit->SetSystemParameter(guid, &SetSystemEnvironmentGuid, m_EnvironmentGuid);
    m_ActiveSystems.Add(SortedKeyTableEntry{key, guid});
    m_SystemByGuid[guid] = system;
    m_KeyByGuid[guid] = key;
    InsertPendingAlbedoRender(guid);
    return true;
}

bool EnlightenRuntimeManager::IsSystemRegistered(const Hash128& key)
{
    const SortedKeyTableEntry* entry = m_ActiveSystems.Find(key);
    return entry != nullptr && m_UpdateManager != nullptr && m_UpdateManager->IsSystemRegistered(entry->guid);
}

bool EnlightenRuntimeManager::IsProbeSetRegistered(const Hash128& key)
{
    const SortedKeyTableEntry* entry = m_ActiveProbeSets.Find(key);
    return entry != nullptr && m_UpdateManager != nullptr && m_UpdateManager->IsProbeSetRegistered(entry->guid);
}

void EnlightenRuntimeManager::FinishSync(const dynamic_array<SortedKeyTableEntry>& removed, bool release, void (EnlightenDataStore::*releaseKey)(const Hash128&))
{
    if (m_UpdateManager != nullptr)
        m_UpdateManager->SetUpdateCounters(-1);
    if (!release)
        return;
    // The worker may still read a removed unit's data until it has run the removal.
    for (const SortedKeyTableEntry& entry : removed)
    {
        if (m_UpdateManager != nullptr)
            m_UpdateManager->FlushCommands();
        (m_DataStore.*releaseKey)(entry.key);
    }
}

template <class Record>
void EnlightenRuntimeManager::ReleaseInactive(const std::map<Hash128, Record>& held, bool (EnlightenRuntimeManager::*registered)(const Hash128&), void (EnlightenDataStore::*releaseKey)(const Hash128&))
{
    dynamic_array<Hash128> inactive(kMemTempAlloc);
    for (const auto& [key, record] : held)
        if (!(this->*registered)(key))
            inactive.push_back(key);
    for (const Hash128& key : inactive)
        (m_DataStore.*releaseKey)(key);
}

// ---- probe sets ----

void EnlightenRuntimeManager::SyncProbeSets(SortedKeySet& keys, const ProbeSetLookup& ranges, bool release)
{
    dynamic_array<Hash128> added(kMemTempAlloc);
    dynamic_array<SortedKeyTableEntry> removed(kMemTempAlloc);
    if (Difference(m_ActiveProbeSets, keys, added, removed) == 0)
        return;
    for (const SortedKeyTableEntry& entry : removed)
    {
        if (m_UpdateManager != nullptr)
            m_UpdateManager->RemoveProbeSet(entry.guid);
        m_KeyByGuid.erase(entry.guid);
        m_ProbeSetByGuid.erase(entry.guid);
        EraseKey(m_ActiveProbeSets, entry.key);
    }
    for (const Hash128& key : added)
    {
        ProbeSetData* record = m_DataStore.FindProbeSet(key);
        if (record == nullptr || record->probeSetCore == nullptr)
        {
            ErrorString(Format("Error adding Enlighten probeset %s: Data not available.", key.ToString().c_str()).c_str());
            continue;
        }
        if (AddProbeSet(key, *record, ranges))
            m_ActiveProbeSets.Add(SortedKeyTableEntry{key, Enlighten::GetGuid(record->probeSetCore->m_Header)});
    }
    FinishSync(removed, release, &EnlightenDataStore::ReleaseProbeSet);
}

bool EnlightenRuntimeManager::AddProbeSet(const Hash128& key, ProbeSetData& record, const ProbeSetLookup& ranges)
{
    const ProbeSetLookup::Entry* range = ProbeSetLookup::Find(ranges, key);
    if (range == nullptr)
        return false;
    const core::string name = key.ToString();
    HLRTManager* kit = GetUpdateManager();
    // The slice the kit writes must lie within the output and agree with the light probes.
    const int64_t first = range->set.m_Offset;
    const int64_t count = Enlighten::GetProbeCount(*record.probeSetCore);
    Enlighten::ProbeSet* probeSet = nullptr;
    if (first >= 0 && count >= 0 && count == range->set.m_Size && first + count <= int64_t(m_RealtimeProbeOutput.size()))
    {
        const void* positions = record.positions != nullptr ? record.positions->m_Positions.data() : nullptr;
        probeSet = kit->AllocateProbeSet(record.probeSetCore, 0, positions, Enlighten::kProbeSetShOrder, m_RealtimeProbeOutput.data() + first, size_t(count) * sizeof(SphericalHarmonicsL2));
    }
    if (probeSet == nullptr)
    {
        ErrorString(Format("Error adding Enlighten probe set: Failed to allocate probe set %s.", name.c_str()).c_str());
        return false;
    }
    if (!kit->AddProbeSet(probeSet))
    {
        kit->ReleaseProbeSet(probeSet);
        ErrorString(Format("Error adding Enlighten probe set: Failed to add probe set %s to update manager.", name.c_str()).c_str());
        return false;
    }
    kit->SetProbeSetParameter(probeSet->m_Guid, &SetProbeSetEnvironmentGuid, m_EnvironmentGuid);
    m_ProbeSetByGuid[probeSet->m_Guid].probeSet = probeSet;
    m_KeyByGuid[probeSet->m_Guid] = key;
    return true;
}

void EnlightenRuntimeManager::SyncProbeOutput(LightProbes* probes, ProbeSetLookup& ranges)
{
    SortedKeySet present(kMemTempAlloc);
    int32_t count = 0;
    if (probes != nullptr)
    {
        ProbeSetLookup::Build(probes->GetData(), ranges);
        count = probes->GetData().GetProbeCount();
        for (const ProbeSetIndex& set : probes->GetData().m_ProbeSets)
            present.Add(set.m_Hash);
    }
    dynamic_array<Hash128> added(kMemTempAlloc);
    dynamic_array<SortedKeyTableEntry> removed(kMemTempAlloc);
    if (Difference(m_ActiveProbeSets, present, added, removed) != 0)
    {
        if (!removed.empty())
        {
            // Every probe set leaves; the resynchronisation brings them back at their new places.
            SortedKeySet none(kMemTempAlloc);
            SyncProbeSets(none, ranges, false);
            ResetProbeOutput(count);
        }
        else if (m_RealtimeProbeOutput.empty() || m_ActiveProbeSets.empty())
            ResetProbeOutput(count);
    }
    else if (present.empty())
        ResetProbeOutput(count);
}

void EnlightenRuntimeManager::ResetProbeOutput(int32_t count)
{
    if (m_UpdateManager != nullptr)
        m_UpdateManager->FlushCommands();
    const size_t n = size_t(std::max(count, 0));
    if (m_RealtimeProbeOutput.capacity() < n)
        m_RealtimeProbeOutput.reserve(n, true);
    m_RealtimeProbeOutput.resize_uninitialized(n);
    for (SphericalHarmonicsL2& record : m_RealtimeProbeOutput)
        record.SetZero();
}

// ---- outputs ----

Object* EnlightenRuntimeManager::GetSystemOutputTexture(const Hash128& key, int32_t kind)
{
    if (kind < 0 || kind >= kGIAtlasSlotCount)
        return nullptr;
    const SortedKeyTableEntry* entry = m_ActiveSystems.Find(key);
    if (entry == nullptr)
        return nullptr;
    auto system = m_SystemByGuid.find(entry->guid);
    if (system == m_SystemByGuid.end() || system->second == nullptr || system->second->m_AtlasTextures == nullptr)
        return nullptr;
    return Object::IDToPointer(system->second->m_AtlasTextures->textureIds[kind]);
}

void EnlightenRuntimeManager::PublishRealtimeLightmaps()
{
    LightmapSettings* settings = GetLightmapSettings();
    if (settings == nullptr)
        return;
    const EnlightenSceneMapping& mapping = settings->GetEnlightenSceneMapping();
    const Texture2D* black = GetBlackTexture();
    const int32_t blackID = black != nullptr ? black->GetTextureID().m_ID : 0;
    dynamic_array<LightmapTextureIDs> triples(kMemTempAlloc);
    for (const EnlightenSystemAtlasInformation& atlas : mapping.m_SystemAtlases)
    {
        int32_t ids[kGIAtlasSlotCount] = {blackID, blackID, blackID};
        // A stored index that names no system leaves the atlas black.
        if (atlas.firstSystemId >= 0 && size_t(atlas.firstSystemId) < mapping.m_Systems.size())
        {
            const EnlightenSystemInformation& system = mapping.m_Systems[size_t(atlas.firstSystemId)];
            for (int32_t kind = 0; kind < kGIAtlasSlotCount; ++kind)
                if (const Texture* texture = dynamic_cast<Texture*>(GetSystemOutputTexture(system.radiositySystemHash, kind)))
                    ids[kind] = texture->GetTextureID().m_ID;
            if (dynamic_cast<Texture*>(GetSystemOutputTexture(system.radiositySystemHash, kGIAtlasIrradiance)) == nullptr)
                WarningString(Format("GI output for inputsystem: %s (%s) is missing.", system.inputSystemHash.ToString().c_str(), system.radiositySystemHash.ToString().c_str()).c_str());
        }
        triples.push_back(LightmapTextureIDs{ids[0], ids[1], ids[2]});
    }
    settings->SetRealtimeLightmapTextures(triples.data(), int32_t(triples.size()));
}

// ---- removal and release ----

void EnlightenRuntimeManager::RemoveAllFromKit(bool release)
{
    SortedKeySet none(kMemTempAlloc);
    EnlightenSceneMapping empty;
    SyncSystems(none, empty, release);
    ProbeSetLookup noRanges;
    SyncProbeSets(none, noRanges, release);
    // Units entered without the tables (none in normal running) leave the kit as well.
    if (m_UpdateManager != nullptr)
    {
        for (const auto& [guid, system] : m_SystemByGuid)
            m_UpdateManager->RemoveSystem(guid);
        for (const auto& [guid, entry] : m_ProbeSetByGuid)
            m_UpdateManager->RemoveProbeSet(guid);
        m_UpdateManager->FlushCommands();
    }
    m_SystemByGuid.clear();
    m_ProbeSetByGuid.clear();
    m_KeyByGuid.clear();
}

void EnlightenRuntimeManager::ReleaseAllData()
{
    ReleaseInactive(m_DataStore.m_SystemData, &EnlightenRuntimeManager::IsSystemRegistered, &EnlightenDataStore::ReleaseSystem);
    ReleaseInactive(m_DataStore.m_ProbeSetData, &EnlightenRuntimeManager::IsProbeSetRegistered, &EnlightenDataStore::ReleaseProbeSet);
    RemoveAllFromKit(true);
    if (m_UpdateManager != nullptr)
    {
        m_UpdateManager->Update();
        m_UpdateManager->FlushCommands();
    }
    m_PendingAlbedoRender.clear();
    m_PendingAlbedoApply.clear();
    for (auto& [hash, atlas] : m_AtlasTextures)
    {
        ReleaseAtlasTextures(*atlas);
        atlas->~GIAtlasTextures();
        VX_FREE(kMemGI, atlas);
    }
    m_AtlasTextures.clear();
    m_SentLights.Clear();
    m_VisibleBounceLights.Clear();
    m_HeldVisibleLights.Clear();
    m_EnvironmentHash = Hash128();
    m_DataStore.WaitForLoaders();
}
