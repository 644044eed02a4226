#pragma once
// The constant buffers the installed programs read, kept in five groups of per-frame scratch
// memory. A group is laid out after its programs change, written in place until it is bound,
// and copied to fresh memory before a write that follows a bind, so draws already recorded
// keep the values they were given.
#include <cstdint>
#include <vector>
#include "Runtime/GfxDevice/metal/MetalScratchBuffer.h"

class GfxDeviceMetal;
struct GpuProgramParamTable;

enum MetalConstantGroupState : uint8_t
{
    kMetalGroupEmpty = 0,
    kMetalGroupLayoutNeeded = 1,
    kMetalGroupWritable = 2,
    kMetalGroupBound = 3,
    kMetalGroupBoundBeforeInvalidate = 4, // copied before the next write, bound again
};

constexpr int32_t kMetalConstantGroupCount = 5;
constexpr int32_t kMetalConstantStageCount = 6;
// The stage whose bind indices a compute dispatch's buffers use.
constexpr int32_t kMetalConstantStageCompute = 2;
constexpr uint32_t kMetalConstantAllocationStep = 262144;

struct MetalConstantGroup
{
    MetalScratchAllocation allocation;
    uint32_t copyOffset = 0; // of the current copy inside the allocation
    uint32_t used = 0;       // bytes of the allocation handed to copies so far
    uint32_t totalSize = 0;
    uint64_t laidOutBytes = 0; // running statistics
    uint8_t state = kMetalGroupEmpty;
};

struct MetalConstantBufferEntry
{
    uint64_t key = 0; // name id low, size high
    int32_t group = 0;
    uint32_t size = 0;
    uint32_t offset = 0; // inside the group
    int32_t bindIndex[kMetalConstantStageCount] = {-1, -1, -1, -1, -1, -1};
};

// The float data of a value converted by its parameter type: 0 float, 1 int, 2 bool, 3 half,
// 4 16-bit int, above 4 int. Appends the bytes to `out`.
void ConvertMetalConstantValues(int32_t type, const float* values, uint32_t count, std::vector<uint8_t>& out);
// IEEE half precision, rounding half of the last kept bit up in magnitude.
uint16_t MetalFloatToHalf(float value);

class MetalConstantBufferSet
{
public:
    // The frame's start: every allocation dropped, the list emptied, every group empty.
    void Reset();
    // A new program set: the list emptied and every group empty, then each stage's buffers.
    void BeginRegistration();
    void Register(const GpuProgramParamTable& table, int32_t stage);
    // One buffer of the key (size in the high word) bound at the stage's index; a key already
    // listed only gains the stage. Kind as the program's description gives it.
    void Add(uint64_t key, int32_t kind, int32_t stage, int32_t binding);
    // The entry of a key, or -1.
    int32_t Find(uint64_t key) const;
    // Bytes at an offset of the entry; false when nothing was written (unknown entry, an empty
    // group, unchanged small data, or a range outside the entry).
    bool Write(MetalScratchBuffer& scratch, int32_t entry, uint32_t offset, const void* data, uint32_t size);
    bool WriteKey(MetalScratchBuffer& scratch, uint64_t key, const void* data, uint32_t size);
    // Converted by the parameter type, as the property records hold them.
    bool WriteValues(MetalScratchBuffer& scratch, int32_t entry, int32_t type, uint32_t offset, const float* values, uint32_t count);
    // Binds every group that needs it (all, or group 4 alone) at the stages' bind indices: the
    // render stages, or with `compute` the compute stage.
    void Bind(GfxDeviceMetal& device, bool group4Only, bool compute = false);
    // Every laid-out entry that has a bind index at the set's stage, bound at that index on
    // another encoder stage (a tessellated draw's vertex buffers on its compute kernel).
    void BindStageAt(GfxDeviceMetal& device, int32_t setStage, uint32_t bufferStage) const;
    // A new render encoder: bound groups must be bound again.
    void Invalidate();
    // Keys whose buffer changed size: the entry takes the new key and size, its group a layout.
    void Resize(uint64_t oldKey, uint64_t newKey);

    const std::vector<MetalConstantBufferEntry>& Entries() const { return m_Entries; }
    const MetalConstantGroup& Group(int32_t index) const { return m_Groups[index]; }
    // The current bytes of an entry, or null.
    const uint8_t* EntryData(int32_t entry) const;
    int32_t drawCallInfoEntry = -1, stereoEyeIndexEntry = -1, stereoGlobalsEntry = -1;

private:
    void Layout(MetalScratchBuffer& scratch, MetalConstantGroup& group, int32_t index);
    // Room for `size` bytes past what the group handed out, in a new allocation when needed.
    bool Reserve(MetalScratchBuffer& scratch, MetalConstantGroup& group, uint32_t size, bool keepData);

    MetalConstantGroup m_Groups[kMetalConstantGroupCount];
    std::vector<MetalConstantBufferEntry> m_Entries;
};
