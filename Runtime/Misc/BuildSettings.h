#pragma once
// The global manager describing the running build: its scenes in build order and the
// files holding them, identity, capabilities and the preferred graphics APIs.
#include <cstdint>
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Serialize/SerializeTypes.h"
#include "Runtime/Serialize/Transfers/PairListTransfer.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/GUID.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Utilities/Slot.h"

// Stored form of one class hash: the persistent class ID (-1 for none) and the hash.
struct BuildClassHashPair
{
    int32_t first = -1;
    Hash128 second;
    DECLARE_SERIALIZE(pair)
};
struct BuildScriptHashPair
{
    Hash128 first;
    Hash128 second;
    DECLARE_SERIALIZE(pair)
};

// A sorted list of pairs, stored as "map".
template <class Pair>
using BuildHashMap = PairList<Pair>;

struct BuildClassHash
{
    const RuntimeTypeInfo* type;
    Hash128 hash;
};

class BuildSettings : public GlobalGameManager
{
    VX_DECLARE_OBJECT(BuildSettings, GlobalGameManager)
    DECLARE_SERIALIZE(BuildSettings)
public:
    BuildSettings(MemLabelId label, CreationMode mode);

    void InitAfterLoad(int32_t mode) override;

    // The level file name of a scene, empty for an index outside the scene list.
    core::string GetSceneFileName(int32_t index) const;
    int32_t GetSceneCount() const { return int32_t(scenes.size()); }

    dynamic_array<core::string> scenes{kMemDynamicArray};
    dynamic_array<core::string> levelFileNames{kMemDynamicArray};
    dynamic_array<core::string> preloadedPlugins{kMemDynamicArray};
    dynamic_array<core::string> enabledVRDevices{kMemDynamicArray};
    dynamic_array<core::string> buildTags{kMemDynamicArray};
    GUID buildGUID;
    dynamic_array<BuildClassHash> runtimeClassHashes{kMemDynamicArray};
    BuildHashMap<BuildScriptHashPair> scriptHashes;
    bool enableDynamicBatching = true;
    bool isEmbedded = false;
    bool hasShadows = true;
    bool hasSoftShadows = true;
    bool hasLocalLightShadows = true;
    bool isDebugBuild = true;
    bool usesOnMouseEvents = true;
    bool hasClusterRendering = false;
    core::string m_AuthToken{kMemString};
    core::string m_Version{"1.6.0", kMemString};
    dynamic_array<int32_t> m_GraphicsAPIs{kMemDynamicArray};
};

BuildSettings& GetBuildSettings();
BuildSettings* GetBuildSettingsPtr();

// Rendering API codes of the shell (2 GLES 2, 3 GLES 3, 4 Metal) for the first
// `maximum` preferred device types; GLES 2 alone when none is usable.
dynamic_array<int32_t> GetShellGraphicsAPIs(const BuildSettings& settings, size_t maximum);

// What a read does with build data older than the oldest supported: log, then end the
// process with status 1. Tests replace the ending.
typedef void IncompatibleBuildDataHandler();
extern Slot<IncompatibleBuildDataHandler> gIncompatibleBuildDataHandler;
