#include "Runtime/Terrain/TerrainStatics.h"
#include <iterator>
#include <utility>
#include "Runtime/Memory/FixedBlockAllocator.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/Base/ShaderKeywords.h"
#include "Runtime/Shaders/Base/ShaderTags.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
const char* const kGrassAndTreeWindNames[] = {
    "_Cutoff",
    "_MainTex",
    "_maxDistanceSqr",
    "_CameraPosition",
    "_WaveAndDistance",
    "_WavingTint",
    "_CameraRight",
    "_CameraUp",
    "_SV_WindVector",
    "_SV_WindGlobal",
    "_SV_WindBranch",
    "_SV_WindBranchTwitch",
    "_SV_WindBranchWhip",
    "_SV_WindBranchAnchor",
    "_SV_WindBranchAdherences",
    "_SV_WindTurbulences",
    "_SV_WindLeaf1Ripple",
    "_SV_WindLeaf1Tumble",
    "_SV_WindLeaf1Twitch",
    "_SV_WindLeaf2Ripple",
    "_SV_WindLeaf2Tumble",
    "_SV_WindLeaf2Twitch",
    "_SV_WindFrondRipple",
    "_SV_WindAnimation",
    "_WindEnabled",
};
const char* const kQuadTreeAndBillboardNames[] = {
    "_TerrainTreeLightDirections",
    "_TerrainTreeLightColors",
    "_TreeBillboardCameraRight",
    "_TreeBillboardCameraUp",
    "_TreeBillboardCameraFront",
    "_TreeBillboardCameraPos",
    "_TreeBillboardDistances",
};
const char* const kBatchedPatchNames[] = {
    "_MainTex",
    "_Cutoff",
    "_TerrainPatchInstanceData",
    "_TerrainHeightmapRecipSize",
    "_TerrainHeightmapScale",
    "_TerrainNormalmapGenSize",
    "_TerrainTilesScaleOffsets",
    "_SpecColor",
    "_Shininess",
    "_TerrainHeightmapTexture",
    "_TerrainNormalmapTexture",
    "_MainTex",
    "_Wind",
    "_WindQuality",
    "_WindEnabled",
    "_WindQuality",
    "_GlobalWindTime",
};

struct UnitNames
{
    const char* const* names;
    size_t count;
};
constexpr UnitNames kUnitNames[kTerrainUnitCount] = {
    {kGrassAndTreeWindNames, std::size(kGrassAndTreeWindNames)},
    {kQuadTreeAndBillboardNames, std::size(kQuadTreeAndBillboardNames)},
    {kBatchedPatchNames, std::size(kBatchedPatchNames)},
};
constexpr size_t kMostUnitNames = std::size(kGrassAndTreeWindNames);
FastPropertyName s_PropertyIDs[kTerrainUnitCount][kMostUnitNames];

// The renderer records these pools hand out belong to the terrain components, which this
// player does not have; the blocks are sized for their records' known footprint.
constexpr uint32_t kQuadTreeNodeRendererSize = 192;
constexpr uint32_t kQuadTreeBatchedNodeRendererSize = 224;

FixedBlockAllocator* s_QuadTreeNodePool = nullptr;
FixedBlockAllocator* s_QuadTreeBatchedNodePool = nullptr;
TerrainMaterialStatics* s_MaterialStatics = nullptr;
TerrainPatchBufferSlot* s_PatchSlots[kTerrainPatchBufferSlotCount] = {};

void ResolvePropertyNames(void*)
{
    for (int unit = 0; unit < kTerrainUnitCount; ++unit)
        for (size_t i = 0; i < kUnitNames[unit].count; ++i)
            s_PropertyIDs[unit][i].Init(kUnitNames[unit].names[i]);
    // Several terrain units share the 64-byte pool; the first to start makes it.
    GetSharedFixedBlockPool<64>();
}

void CreateQuadTreeNodePool(void*)
{
    if (!s_QuadTreeNodePool)
        s_QuadTreeNodePool = VX_NEW(FixedBlockAllocator, kMemTerrain, kMemTerrain, kQuadTreeNodeRendererSize, 3600u, 16u);
}
void DestroyQuadTreeNodePool(void*)
{
    VX_DELETE(s_QuadTreeNodePool, kMemTerrain);
    s_QuadTreeNodePool = nullptr;
}

void CreateQuadTreeBatchedNodePool(void*)
{
    if (!s_QuadTreeBatchedNodePool)
        s_QuadTreeBatchedNodePool = VX_NEW(FixedBlockAllocator, kMemTerrain, kMemTerrain, kQuadTreeBatchedNodeRendererSize, 50 * kQuadTreeBatchedNodeRendererSize, 16u);
}
void DestroyQuadTreeBatchedNodePool(void*)
{
    VX_DELETE(s_QuadTreeBatchedNodePool, kMemTerrain);
    s_QuadTreeBatchedNodePool = nullptr;
}

void CreateMaterialStatics(void*)
{
    if (!s_MaterialStatics)
        s_MaterialStatics = VX_NEW(TerrainMaterialStatics, kMemTerrain);
}
void DestroyMaterialStatics(void*)
{
    VX_DELETE(s_MaterialStatics, kMemTerrain);
    s_MaterialStatics = nullptr;
}

void CreatePatchSlots(void*)
{
    for (TerrainPatchBufferSlot*& slot : s_PatchSlots)
        if (!slot)
            slot = VX_NEW(TerrainPatchBufferSlot, kMemDefault);
}
void DestroyPatchSlots(void*)
{
    for (TerrainPatchBufferSlot*& slot : s_PatchSlots)
    {
        if (!slot)
            continue;
        if (slot->buffer)
            VX_FREE(kMemVertexData, slot->buffer);
        VX_DELETE(slot, kMemDefault);
        slot = nullptr;
    }
}

struct StartupStep
{
    RuntimeInitCleanupFunc* create;
    RuntimeInitCleanupFunc* destroy;
};
// In runtime order: -1, -1, 0, 1, 1.
constexpr StartupStep kStartupSteps[] = {
    {CreateQuadTreeNodePool, DestroyQuadTreeNodePool},
    {CreateQuadTreeBatchedNodePool, DestroyQuadTreeBatchedNodePool},
    {CreatePatchSlots, DestroyPatchSlots},
    {ResolvePropertyNames, nullptr},
    {CreateMaterialStatics, DestroyMaterialStatics},
};

RuntimeInitCleanupNode s_QuadTreeNodePoolNode;
RuntimeInitCleanupNode s_QuadTreeBatchedNodePoolNode;
RuntimeInitCleanupNode s_TerrainPatchSlotsNode;
RuntimeInitCleanupNode s_TerrainPropertyNamesNode;
RuntimeInitCleanupNode s_TerrainMaterialStaticsNode;
} // namespace

REGISTER_RUNTIME_INIT_CLEANUP(s_QuadTreeNodePoolNode, CreateQuadTreeNodePool, DestroyQuadTreeNodePool, -1, nullptr);
REGISTER_RUNTIME_INIT_CLEANUP(s_QuadTreeBatchedNodePoolNode, CreateQuadTreeBatchedNodePool, DestroyQuadTreeBatchedNodePool, -1, nullptr);
REGISTER_RUNTIME_INIT_CLEANUP(s_TerrainPatchSlotsNode, CreatePatchSlots, DestroyPatchSlots, 0, nullptr);
REGISTER_RUNTIME_INIT_CLEANUP(s_TerrainPropertyNamesNode, ResolvePropertyNames, nullptr, 1, nullptr);
REGISTER_RUNTIME_INIT_CLEANUP(s_TerrainMaterialStaticsNode, CreateMaterialStatics, DestroyMaterialStatics, 1, nullptr);

void CreateTerrainStatics()
{
    for (const StartupStep& step : kStartupSteps)
        step.create(nullptr);
}

void DestroyTerrainStatics()
{
    for (size_t i = std::size(kStartupSteps); i-- > 0;)
        if (kStartupSteps[i].destroy)
            kStartupSteps[i].destroy(nullptr);
}

size_t GetTerrainUnitPropertyCount(TerrainUnit unit) { return kUnitNames[unit].count; }
const char* GetTerrainUnitPropertyName(TerrainUnit unit, size_t index) { return kUnitNames[unit].names[index]; }
FastPropertyName GetTerrainUnitPropertyID(TerrainUnit unit, size_t index) { return s_PropertyIDs[unit][index]; }

FixedBlockAllocator* GetQuadTreeNodeRendererPool() { return s_QuadTreeNodePool; }
FixedBlockAllocator* GetQuadTreeBatchedNodeRendererPool() { return s_QuadTreeBatchedNodePool; }

namespace
{
template <size_t... I>
std::array<dynamic_array<uint8_t>, sizeof...(I)> TerrainCaches(std::index_sequence<I...>)
{
    return {((void)I, dynamic_array<uint8_t>(kMemTerrain))...};
}
} // namespace

TerrainMaterialStatics::TerrainMaterialStatics()
    : control(ResolveFastPropertyName("_Control")), dstBlend(ResolveFastPropertyName("_DstBlend")), normalMapKeyword(ShaderKeywordRegistry::RegisterUserKeyword("_NORMALMAP")), maskMapKeyword(ShaderKeywordRegistry::RegisterUserKeyword("_MASKMAP")), splatCountTag(ShaderTagRegistry::Intern("SplatCount")), nameTag(ShaderTagRegistry::Intern("Name")), formatTag(ShaderTagRegistry::Intern("Format")), sizeTag(ShaderTagRegistry::Intern("Size")), caches(TerrainCaches(std::make_index_sequence<kCacheCount>()))
{
}

TerrainMaterialStatics* GetTerrainMaterialStatics() { return s_MaterialStatics; }

TerrainPatchBufferSlot* GetTerrainPatchBufferSlot(size_t index) { return index < kTerrainPatchBufferSlotCount ? s_PatchSlots[index] : nullptr; }
