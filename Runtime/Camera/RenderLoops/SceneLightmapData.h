#pragma once
// The active scene's lightmap settings as the passes read them (GetPassLightmapData): a snapshot
// that the main thread brings up to date before a render's jobs start, so jobs only read
// tables that nobody writes meanwhile.
struct PassLightmapData;

// Main thread, before the jobs that read GetPassLightmapData(). The texture tables are copied
// again only when the settings' shared block was replaced (they copy it before every write
// while the snapshot holds it); the flags outside the block are read each time.
void RefreshPassLightmapData();

// The snapshot, or null while no lightmap settings are active.
const PassLightmapData* GetSceneLightmapData();
