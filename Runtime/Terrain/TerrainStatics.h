#pragma once
// What the terrain module's rendering units set up at start-up: their shader property IDs,
// block pools, material statics and patch buffer slots. The terrain and tree components that
// would use them are not part of this player; the statics live with the engine all the same.
#include <array>
#include <cstddef>
#include <cstdint>
#include "Runtime/Shaders/Base/FastPropertyName.h"
#include "Runtime/Utilities/DynamicArray.h"

class FixedBlockAllocator;

// The units' start-up steps in their runtime order (pools, patch slots, then names and
// material statics), and their shut-down in the reverse order. The runtime's initialise and
// clean-up nodes run the steps one by one.
void CreateTerrainStatics();
void DestroyTerrainStatics();

enum TerrainUnit
{
    kTerrainUnitGrassAndTreeWind,
    kTerrainUnitQuadTreeAndBillboards,
    kTerrainUnitBatchedPatches,
    kTerrainUnitCount
};

// The unit's property names in registration order, and their IDs once start-up resolved them.
size_t GetTerrainUnitPropertyCount(TerrainUnit unit);
const char* GetTerrainUnitPropertyName(TerrainUnit unit, size_t index);
FastPropertyName GetTerrainUnitPropertyID(TerrainUnit unit, size_t index);

// Block pools of the quad-tree node renderers; null outside start-up and shut-down.
FixedBlockAllocator* GetQuadTreeNodeRendererPool();
FixedBlockAllocator* GetQuadTreeBatchedNodeRendererPool();

struct TerrainMaterialStatics
{
    enum
    {
        kCacheCount = 13
    };
    FastPropertyName control;
    FastPropertyName dstBlend;
    int32_t normalMapKeyword;
    int32_t maskMapKeyword;
    int32_t splatCountTag, nameTag, formatTag, sizeTag;
    std::array<dynamic_array<uint8_t>, kCacheCount> caches; // the terrain materials' caches, empty
    TerrainMaterialStatics();
};
TerrainMaterialStatics* GetTerrainMaterialStatics();

struct TerrainPatchBufferSlot
{
    uint32_t count = 0;
    void* buffer = nullptr; // under the VertexData label
};
enum
{
    kTerrainPatchBufferSlotCount = 16
};
TerrainPatchBufferSlot* GetTerrainPatchBufferSlot(size_t index);
