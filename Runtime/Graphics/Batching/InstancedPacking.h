#pragma once
// The instanced property packer: fills one chunk's instancing constant-buffer blocks entry by
// entry for all instances, with two value sources — renderer batches (render nodes and the
// render loop's per-instance records) and explicit instance arrays of one property sheet.
#include <cstdint>
#include "Runtime/GfxDevice/InstancingLayout.h"

struct RenderNodeQueue;

// Several per instance: record 0 is {node index, sub-mesh index, unused, unused}, the others
// four floats each (SH coefficients, probe occlusion, lightmap scale-offsets).
union InstanceRecord
{
    uint32_t words[4];
    float values[4];
};
static_assert(sizeof(InstanceRecord) == 16);

struct InstancingNodeBatch
{
    uint32_t skipMask = 0;
    const InstanceRecord* records = nullptr;
    uint32_t recordsPerInstance = 1;
    uint32_t shOffset = 0, occlusionOffset = 0, lightmapOffset = 0;
    const RenderNodeQueue* queue = nullptr;
};

// Whether the chunk's first instance is a sprite renderer's node; warns when not.
bool CheckSpriteInstancing(const uint32_t* firstInstanceRecord, const RenderNodeQueue& nodes);

enum : uint8_t
{
    kInstancingHasSHA = 1,
    kInstancingHasSHB = 2,
    kInstancingHasOcclusion = 4,
};

// Holds a reference on its instance sheet (never null once built).
class InstancingArrayBatch
{
public:
    // Defaults: the light-probe system's SH coefficients, zero occlusion, channel 0, no sheet.
    InstancingArrayBatch();
    InstancingArrayBatch(ShaderPropertySheet& instanceSheet, const float (*shA)[4], const float (*shB)[4], const float* occlusion, int32_t occlusionChannel);
    InstancingArrayBatch(const InstancingArrayBatch& other);
    InstancingArrayBatch& operator=(const InstancingArrayBatch& other);
    ~InstancingArrayBatch();

    uint32_t skipMask = 0x1004;
    ShaderPropertySheet* instanceSheet = nullptr;
    float shA[3][4] = {};
    float shB[4][4] = {};
    float occlusion[4] = {};
    int32_t occlusionChannel = 0;
    uint8_t presence = 0;
};

void PackInstancedNodeProperties(const InstancedPropertyDesc* entries, uint32_t entryCount, uint32_t builtinGroupMask, void* const* blocks, uint32_t first,
                                 uint32_t count, const ShaderPropertySheet& materialSheet, const InstancingNodeBatch& batch);
void PackInstancedArrayProperties(const InstancedPropertyDesc* entries, uint32_t entryCount, uint32_t builtinGroupMask, void* const* blocks, uint32_t first,
                                  uint32_t count, const ShaderPropertySheet& materialSheet, const InstancingArrayBatch& batch);
