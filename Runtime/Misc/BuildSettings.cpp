#include "Runtime/Misc/BuildSettings.h"
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/Transfers/ValueTransfers.h"
#include "Runtime/Utilities/VersionNumber.h"

VX_IMPLEMENT_OBJECT(BuildSettings, BuildSettings, kTypeSealed);

namespace
{
void ExitIncompatible()
{
    StopEngineThreads();
    std::exit(1);
}

uint64_t HashWord(const Hash128& hash, int word)
{
    uint64_t v;
    std::memcpy(&v, reinterpret_cast<const uint8_t*>(&hash) + word * 8, 8);
    return v;
}

bool ClassHashLess(const BuildClassHash& a, const BuildClassHash& b)
{
    if (a.type != b.type)
        return std::less<const RuntimeTypeInfo*>()(a.type, b.type);
    if (HashWord(a.hash, 0) != HashWord(b.hash, 0))
        return HashWord(a.hash, 0) < HashWord(b.hash, 0);
    return HashWord(a.hash, 1) < HashWord(b.hash, 1);
}
}

template <class TransferFunction>
void BuildClassHashPair::Transfer(TransferFunction& transfer)
{
    TRANSFER(first);
    TRANSFER(second);
}
INSTANTIATE_TEMPLATE_TRANSFER(BuildClassHashPair)

template <class TransferFunction>
void BuildScriptHashPair::Transfer(TransferFunction& transfer)
{
    TRANSFER(first);
    TRANSFER(second);
}
INSTANTIATE_TEMPLATE_TRANSFER(BuildScriptHashPair)

BuildSettings::BuildSettings(MemLabelId label, CreationMode mode) : GlobalGameManager(label, mode) {}

template <class TransferFunction>
void BuildSettings::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(2);
    TRANSFER(scenes);
    transfer.Align();
    TRANSFER(preloadedPlugins);
    transfer.Align();
    TRANSFER(enabledVRDevices);
    transfer.Align();
    TRANSFER(buildTags);
    transfer.Align();
    TRANSFER(buildGUID);
    TRANSFER(isEmbedded);
    TRANSFER(hasShadows);
    TRANSFER(hasSoftShadows);
    TRANSFER(hasLocalLightShadows);
    TRANSFER(enableDynamicBatching);
    TRANSFER(isDebugBuild);
    TRANSFER(usesOnMouseEvents);
    TRANSFER(hasClusterRendering);
    transfer.Align();
    TRANSFER(m_Version);
    TRANSFER(m_AuthToken);

    if constexpr (TransferFunction::IsReading())
    {
        if (VersionNumber(std::string_view(m_Version.c_str(), m_Version.size())) < VersionNumber("5.0.0a1"))
        {
            ErrorString("Incompatible build settings.");
            IncompatibleBuildDataHandler* handler = gIncompatibleBuildDataHandler.Get();
            (handler != nullptr ? handler : &ExitIncompatible)();
            return;
        }
    }

    BuildHashMap<BuildClassHashPair> classHashes(kMemTempAlloc);
    if constexpr (!TransferFunction::IsReading())
    {
        for (const BuildClassHash& entry : runtimeClassHashes)
            classHashes.push_back(BuildClassHashPair{entry.type != nullptr ? entry.type->persistentTypeID : -1, entry.hash});
    }
    transfer.Transfer(classHashes, "runtimeClassHashes");
    transfer.Align();
    if constexpr (TransferFunction::IsReading())
    {
        runtimeClassHashes.clear();
        for (const BuildClassHashPair& pair : classHashes)
            runtimeClassHashes.push_back(BuildClassHash{pair.first == -1 ? nullptr : GetTypeByPersistentTypeIDOrPlaceholder(pair.first), pair.second});
        std::sort(runtimeClassHashes.begin(), runtimeClassHashes.end(), &ClassHashLess);
    }
    TRANSFER(scriptHashes);
    transfer.Align();
    TRANSFER(m_GraphicsAPIs);
    transfer.Align();
}
IMPLEMENT_OBJECT_SERIALIZE(BuildSettings)

void BuildSettings::InitAfterLoad(int32_t mode)
{
    Super::InitAfterLoad(mode);
    levelFileNames.clear();
    for (size_t i = 0; i < scenes.size(); ++i)
    {
        char name[32];
        std::snprintf(name, sizeof(name), "level%d", int(i));
        levelFileNames.push_back(core::string(name, kMemString));
    }
}

core::string BuildSettings::GetSceneFileName(int32_t index) const
{
    if (index < 0 || size_t(index) >= levelFileNames.size())
        return core::string(kMemString);
    return levelFileNames[size_t(index)];
}

BuildSettings& GetBuildSettings() { return static_cast<BuildSettings&>(GetGlobalManager(kBuildSettingsSlot)); }
BuildSettings* GetBuildSettingsPtr() { return static_cast<BuildSettings*>(GetGlobalManagerPtr(kBuildSettingsSlot)); }

dynamic_array<int32_t> GetShellGraphicsAPIs(const BuildSettings& settings, size_t maximum)
{
    dynamic_array<int32_t> apis(kMemTempAlloc);
    const size_t count = std::min(maximum, settings.m_GraphicsAPIs.size());
    for (size_t i = 0; i < count; ++i)
    {
        const int32_t device = settings.m_GraphicsAPIs[i];
        if (device == 8)
            apis.push_back(2);
        else if (device == 11)
            apis.push_back(3);
        else if (device == 16)
            apis.push_back(4);
    }
    if (apis.empty())
        apis.push_back(2);
    return apis;
}

Slot<IncompatibleBuildDataHandler> gIncompatibleBuildDataHandler("IncompatibleBuildDataHandler", SlotUse::kOptional);
