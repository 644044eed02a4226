#pragma once
// The fixed slots through which the engine reaches its singleton managers, and the
// start-up steps that load the global managers and the preload data into them.
#include <cstdint>
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/HashMap.h"
#include "Runtime/BaseClasses/RuntimeTypeInfo.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/Slot.h"

class Object;

enum ManagerSlot : int32_t
{
    kPlayerSettingsSlot = 0,
    kInputManagerSlot = 1,
    kTagManagerSlot = 2,
    kAudioManagerSlot = 3,
    kScriptMapperSlot = 4,
    kMonoManagerSlot = 5,
    kGraphicsSettingsSlot = 6,
    kTimeManagerSlot = 7,
    kDelayedCallManagerSlot = 8,
    kPhysicsManagerSlot = 9,
    kBuildSettingsSlot = 10,
    kQualitySettingsSlot = 11,
    kResourceManagerSlot = 12,
    kNavMeshProjectSettingsSlot = 13,
    kPhysics2DSettingsSlot = 14,
    kClusterInputManagerSlot = 15,
    kRuntimeInitializeOnLoadManagerSlot = 16,
    kVexalConnectSettingsSlot = 17,
    kStreamingManagerSlot = 18,
    kVFXManagerSlot = 19,
    kOcclusionCullingSettingsSlot = 20,
    kRenderSettingsSlot = 21,
    kLightmapSettingsSlot = 22,
    kNavMeshSettingsSlot = 23,
    kManagerSlotCount = 24,
    kFirstLevelManagerSlot = 20,
};

struct ManagerContext
{
    Object* managers[kManagerSlotCount] = {};
    const RuntimeTypeInfo* managerClasses[kManagerSlotCount] = {};

    // Binds each slot to its class by exact name; absent classes leave the slot unbound.
    void InitializeClasses();
};

// Class name expected in each slot.
const char* GetManagerSlotClassName(int32_t slot);
// Class bound to a slot, null when that class is not in the build.
const RuntimeTypeInfo* GetManagerSlotClass(int32_t slot);

ManagerContext& GetManagerContext();
Object& GetGlobalManager(int32_t slot);
Object* GetGlobalManagerPtr(int32_t slot);
bool HasGlobalManager(int32_t slot);
void SetGlobalManager(int32_t slot, Object* manager);

// Start-up steps; each returns an empty text on success, else the error.
core::string LoadGlobalManagersEarly(const char* path);
core::string LoadGlobalManagersAndPreloadData(const char* path, const char* assetsPath, uint32_t slotMask);

// Collects the instance IDs of the assets a preload-data object lists. The owner of the
// preload-data class installs it; null until then (no assets to collect).
typedef void PreloadDataAssetCollector(Object* preloadData, dynamic_array<int32_t>& out);
extern Slot<PreloadDataAssetCollector> gPreloadDataAssetCollector;
