#include "Runtime/Camera/RenderLoops/SceneLightmapData.h"
#include "Runtime/Camera/RenderLoops/PassHelpers.h"
#include "Runtime/Graphics/Lightmap/LightmapSettings.h"
#include "Runtime/Utilities/GeneratedRegistration.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
struct LightmapSnapshot
{
    // A reference on the block the tables were copied from: while it is held, any change of
    // the settings makes them a new block.
    LightmapSettings::SharedData* block = nullptr;
    dynamic_array<StaticLightmapEntry> baked{kMemDynamicArray};
    dynamic_array<RealtimeLightmapEntry> realtime{kMemDynamicArray};
    PassLightmapData data;
    bool present = false;
};
LightmapSnapshot s_Snapshot;

void DropSnapshot()
{
    LightmapSnapshot& s = s_Snapshot;
    s.present = false;
    s.data = PassLightmapData();
    s.baked.clear_dealloc();
    s.realtime.clear_dealloc();
    if (s.block != nullptr)
        LightmapSettings::ReleaseSharedData(*s.block);
    s.block = nullptr;
}

void CopyTables(LightmapSettings::SharedData& block)
{
    LightmapSnapshot& s = s_Snapshot;
    s.baked.resize_uninitialized(block.bakedTextures.size());
    for (size_t i = 0; i < block.bakedTextures.size(); ++i)
    {
        const LightmapTextureIDs& t = block.bakedTextures[i];
        s.baked[i] = StaticLightmapEntry{uint32_t(t.color), uint32_t(t.directional), uint32_t(t.shadowMask)};
    }
    s.realtime.resize_uninitialized(block.realtimeTextures.size());
    for (size_t i = 0; i < block.realtimeTextures.size(); ++i)
    {
        const LightmapTextureIDs& t = block.realtimeTextures[i];
        s.realtime[i] = RealtimeLightmapEntry{uint32_t(t.color), uint32_t(t.directional)};
    }
    s.data.lightmaps = s.baked.data();
    s.data.lightmapCount = int32_t(s.baked.size());
    s.data.realtime = s.realtime.data();
    s.data.realtimeCount = int32_t(s.realtime.size());
    // The settings keep one mode word; the passes compare both forms with it.
    s.data.mode = block.m_LightmapsMode;
    s.data.lightmapsMode = block.m_LightmapsMode;
}
} // namespace

void RefreshPassLightmapData()
{
    LightmapSettings* settings = GetLightmapSettings();
    if (settings == nullptr)
    {
        DropSnapshot();
        return;
    }
    LightmapSnapshot& s = s_Snapshot;
    if (&settings->GetSharedData() != s.block)
    {
        LightmapSettings::SharedData& block = settings->AcquireSharedData();
        if (s.block != nullptr)
            LightmapSettings::ReleaseSharedData(*s.block);
        s.block = &block;
        CopyTables(block);
    }
    s.data.usesShadowMask = settings->GetUseShadowmask();
    s.data.hasLightProbeData = settings->HasLightProbes();
    s.present = true;
}

const PassLightmapData* GetSceneLightmapData() { return s_Snapshot.present ? &s_Snapshot.data : nullptr; }

namespace
{
RuntimeInitCleanupNode s_SceneLightmapDataNode;
void DropSceneLightmapData(void*) { DropSnapshot(); }
} // namespace

REGISTER_RUNTIME_INIT_CLEANUP(s_SceneLightmapDataNode, nullptr, DropSceneLightmapData, 0, nullptr);
