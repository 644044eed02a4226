#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/GlobalManagerEpoch.h"
#include <cstdio>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/BaseClasses/TypeRegistry.h"

namespace
{
ManagerContext s_ManagerContext;

const char* const kSlotClassNames[kManagerSlotCount] = {
    "PlayerSettings",
    "InputManager",
    "TagManager",
    "AudioManager",
    "ScriptMapper",
    "MonoManager",
    "GraphicsSettings",
    "TimeManager",
    "DelayedCallManager",
    "PhysicsManager",
    "BuildSettings",
    "QualitySettings",
    "ResourceManager",
    "NavMeshProjectSettings",
    "Physics2DSettings",
    "ClusterInputManager",
    "RuntimeInitializeOnLoadManager",
    "VexalConnectSettings",
    "StreamingManager",
    "VFXManager",
    "OcclusionCullingSettings",
    "RenderSettings",
    "LightmapSettings",
    "NavMeshSettings",
};

bool IsValidSlot(int32_t slot) { return slot >= 0 && slot < kManagerSlotCount; }
}

const char* GetManagerSlotClassName(int32_t slot) { return IsValidSlot(slot) ? kSlotClassNames[slot] : ""; }

void ManagerContext::InitializeClasses()
{
    for (int32_t slot = 0; slot < kManagerSlotCount; ++slot)
        managerClasses[slot] = FindTypeByName(kSlotClassNames[slot]);
}

ManagerContext& GetManagerContext() { return s_ManagerContext; }
const RuntimeTypeInfo* GetManagerSlotClass(int32_t slot) { return IsValidSlot(slot) ? s_ManagerContext.managerClasses[slot] : nullptr; }
Object& GetGlobalManager(int32_t slot) { return *s_ManagerContext.managers[slot]; }
Object* GetGlobalManagerPtr(int32_t slot) { return IsValidSlot(slot) ? s_ManagerContext.managers[slot] : nullptr; }
bool HasGlobalManager(int32_t slot) { return GetGlobalManagerPtr(slot) != nullptr; }

void SetGlobalManager(int32_t slot, Object* manager)
{
    if (!IsValidSlot(slot))
        return;
    s_ManagerContext.managers[slot] = manager;
    gGlobalManagerEpoch.Advance();
}

Slot<PreloadDataAssetCollector> gPreloadDataAssetCollector("PreloadDataAssetCollector");

namespace
{
Object* ResolveFileObject(const char* path, int64_t localID)
{
    IPersistentManager* pm = GetIPersistentManager();
    if (pm == nullptr)
        return nullptr;
    PPtr<Object> reference(pm->GetInstanceIDFromPathAndFileID(path, localID));
    return reference.Dereference();
}

core::string FailedToLoad(int32_t slot)
{
    char message[512];
    std::snprintf(message, sizeof(message),
                  "Failed to load %s (internal index #%i).\r\nMost likely data file is corrupted, or built with mismatching\r\neditor and platform support versions.",
                  kSlotClassNames[slot], slot);
    return core::string(message);
}
}

core::string LoadGlobalManagersEarly(const char* path)
{
    static const int32_t kEarlySlots[] = {kPlayerSettingsSlot, kInputManagerSlot, kBuildSettingsSlot, kGraphicsSettingsSlot, kQualitySettingsSlot, kRuntimeInitializeOnLoadManagerSlot};
    for (int32_t slot : kEarlySlots)
    {
        // A slot whose class is not in the build stays empty for the whole run.
        const RuntimeTypeInfo* expected = GetManagerSlotClass(slot);
        if (expected == nullptr)
            continue;
        SetGlobalManager(slot, ResolveFileObject(path, slot + 1));
        Object* manager = GetGlobalManagerPtr(slot);
        if (manager == nullptr || !manager->GetRuntimeType()->IsDerivedFrom(expected))
            return FailedToLoad(slot);
    }
    return core::string();
}

core::string LoadGlobalManagersAndPreloadData(const char* path, const char* assetsPath, uint32_t slotMask)
{
    for (int32_t slot = 0; slot < kFirstLevelManagerSlot; ++slot)
        if ((slotMask >> slot) & 1u && GetManagerSlotClass(slot) != nullptr)
        {
            // A manager the file holds but that could not be read leaves the engine without it.
            IPersistentManager* pm = GetIPersistentManager();
            const bool held = pm != nullptr && pm->IsObjectAvailable(pm->GetInstanceIDFromPathAndFileID(path, slot + 1));
            SetGlobalManager(slot, ResolveFileObject(path, slot + 1));
            if (held && GetGlobalManagerPtr(slot) == nullptr)
                return FailedToLoad(slot);
        }

    Object* preload = ResolveFileObject(assetsPath, 1);
    if (preload == nullptr || !preload->GetRuntimeType()->IsDerivedFrom(&TypeRecords::PreloadData))
        return core::string("PreloadData is missing. It should always be there.");

    IPersistentManager* pm = GetIPersistentManager();
    dynamic_array<int32_t> assets;
    if (PreloadDataAssetCollector* collect = gPreloadDataAssetCollector.Get())
        collect(preload, assets);
    if (!assets.empty())
        pm->LoadObjectsThreaded(assets.data(), int32_t(assets.size()));

    if (pm->LoadFileCompletely(assetsPath) != 0)
        return core::string("PlayerInitEngineGraphics: Loading game manager assets failed");
    return core::string();
}
