#pragma once
// Tree wind: the wind simulations of the trees and of the local winds, fed once a frame with
// the global (directional) wind of the zones, plus the spherical wind at a local wind's box.
// No tree renderer exists in this player, so the lists stay empty there.
#include <cstdint>
#include "Runtime/Wind/TreeWind.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Utilities/DynamicArray.h"

class FixedBlockAllocator;

// One block of the "SylvanorLocalWind" pool.
struct LocalWind
{
    AABB box;
    TreeWind wind;
    bool needsUpdate = false;
    LocalWind* next = nullptr;
};

struct TreeWindEntry
{
    TreeWind* wind;
    bool needsGlobalUpdate;
};

struct TreeWindManager
{
    dynamic_array<TreeWindEntry> trees{kMemTerrain};
    LocalWind* localWinds = nullptr;
    Vector3f cachedGlobalWind = Vector3f(0, 0, 0);
    double cachedGlobalWindTime = -1;
    double lastUpdateTime = 0;

    // Once a frame: the flagged simulations advance to the time, the others only take it.
    void Update(double time);
};

// Start-up makes the local-wind pool and the manager, installs the per-frame update in the
// player loop's wind slot and hashes the shaders' property sets; shut-down undoes it.
void CreateTreeWind();
void DestroyTreeWind();
// Null before start-up and after shut-down.
TreeWindManager* GetTreeWindManager();
FixedBlockAllocator* GetLocalWindPool();
// A local wind from the pool, linked into the manager's list.
LocalWind* CreateLocalWind(const TreeWindParameters& parameters, const AABB& box);
void DestroyLocalWind(LocalWind* localWind);

// Layout hashes of the tree shaders' two property sets: "_WindEnabled" with the fifteen
// vectors, and "_WindEnabled", "_SV_WindVector", "_SV_WindGlobal", "_SV_WindBranchAdherences".
uint32_t GetTreeWindFullLayoutHash();
uint32_t GetTreeWindReducedLayoutHash();
