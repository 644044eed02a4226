#pragma once
// Where each per-instance value goes: the table of the 16 built-in per-instance properties,
// and the layout one shader pass's instancing constant buffers give them and the material's
// own per-instance members, built from the pass's parameter tables. The packers, the
// instanced draws and the shader variant warm-up read it.
#include <cstdint>
#include <utility>
#include <vector>
#include "Runtime/Shaders/Base/FastPropertyName.h"
#include "Runtime/Utilities/DynamicArray.h"

class ShaderPropertySheet;
struct GpuProgramParamTable;

enum InstancedBuiltinIndex : uint8_t
{
    kInstancedRenderingLayer = 0,
    kInstancedLODFade = 1,
    kInstancedSpriteFlip = 2,
    kInstancedSpriteColor = 3,
    kInstancedSHAr = 4,
    kInstancedSHC = 10,
    kInstancedProbesOcclusion = 11,
    kInstancedLightmapST = 12,
    kInstancedDynamicLightmapST = 13,
    kInstancedObjectToWorld = 14,
    kInstancedWorldToObject = 15,
    kInstancedBuiltinCount = 16,
    kInstancedCustom = 255,
};

struct InstancedBuiltin
{
    FastPropertyName plainName;
    FastPropertyName arrayName;
    uint8_t componentCount;
    uint8_t halfFlag;
    uint8_t groupSize;
    const char* declaredType;
};

// The table, its names resolved on first use.
const InstancedBuiltin* GetInstancedBuiltins();
// Set to "vexal_BaseInstanceID" on first use.
FastPropertyName GetBaseInstanceIDName();

enum InstancedElementKind : uint8_t
{
    kInstancedFloat = 0,
    kInstancedHalf = 1,
    kInstancedInt = 2,
};
enum InstancedShape : uint8_t
{
    kInstancedScalar = 0,
    kInstancedVector = 1,
    kInstancedMatrix = 2,
};
// The property kind of a name the programs read outside the instancing buffers.
enum : int32_t
{
    kInstancedNonInstanced = 3
};

struct InstancedPropertyDesc
{
    int32_t nameId;
    uint8_t bufferIndex;
    uint8_t builtinIndex;
    uint8_t type; // low 4 bits element kind, high 4 bits shape
    uint8_t componentCount;
    uint16_t offset;
    uint16_t stride;

    uint8_t ElementKind() const { return type & 0xF; }
    uint8_t Shape() const { return type >> 4; }
    uint32_t ElementSize() const { return ElementKind() == kInstancedHalf ? 2u : 4u; }
    uint32_t End() const { return offset + ElementSize() * componentCount; }
};
static_assert(sizeof(InstancedPropertyDesc) == 12);

// A buffer whose members are all of types the packer cannot write has no last entry.
constexpr uint32_t kNoInstancedEntry = 0xFFFFFFFFu;

struct InstancingLayoutState
{
    bool dynamicArraySize = false;
    uint32_t maxInstanceCount = 0xFFFFFFFFu;
    uint32_t builtinMask = 0;
    ShaderPropertySheet* materialSheet = nullptr; // the caller's; counted while jobs read it
    std::vector<std::pair<int32_t, int32_t>> propertyKinds;
    dynamic_array<uint64_t> buffers{kMemDynamicArray};
    dynamic_array<uint32_t> lastEntryOfBuffer{kMemDynamicArray}; // kNoInstancedEntry for a buffer none of whose members gave an entry
    dynamic_array<InstancedPropertyDesc> entries{kMemDynamicArray};
    uint32_t builtinGroupMask = 0;

    bool IsUsable() const { return maxInstanceCount != 0xFFFFFFFFu; }
};

void ResetInstancingLayout(InstancingLayoutState& layout);
// Tables by stage slot (slot 0 and absent stages null); `context` is passed along unused.
void BuildInstancingLayout(InstancingLayoutState& layout, const GpuProgramParamTable* const* tables, int32_t count, void* context);
void BuildInstancingLayoutForStages(InstancingLayoutState& layout, const GpuProgramParamTable* const stages[6], void* context);
// Whether a renderer's own property sheet can be packed per instance under the layout.
bool IsSheetInstanceable(const InstancingLayoutState& layout, const ShaderPropertySheet& sheet);

// 0 found in the renderer's sheet, 1 in the material's, 2 nowhere (offset 0).
int32_t FindInstancedProperty(int32_t nameId, int32_t kind, const ShaderPropertySheet* rendererSheet, const ShaderPropertySheet& materialSheet,
                              int32_t& index, int32_t& valueOffset);
