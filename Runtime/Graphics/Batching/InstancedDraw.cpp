#include "Runtime/Graphics/Batching/InstancedDraw.h"
#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/InstancingSupport.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Shaders/Base/ShaderPropertySheet.h"

namespace
{
// One chunk's packing job, entries and block pointers in the same allocation.
template <class Batch>
struct PackJob
{
    MemLabelId label;
    std::atomic<int32_t> refCount;
    const InstancedPropertyDesc* entries;
    uint32_t entryCount;
    uint32_t builtinGroupMask;
    void* const* blocks;
    uint32_t first, count;
    Batch batch;
    ShaderPropertySheet* material;

    static PackJob* Create(const InstancingLayoutState& layout, void* const* blocks, uint32_t first, uint32_t count, const Batch& batch,
                           ShaderPropertySheet& material)
    {
        const size_t entryBytes = sizeof(InstancedPropertyDesc) * layout.entries.size();
        const size_t blockBytes = sizeof(void*) * layout.buffers.size();
        uint8_t* memory = static_cast<uint8_t*>(VX_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(PackJob) + entryBytes + blockBytes, alignof(PackJob)));
        // Pointers first: the entries' 12-byte records would misalign them.
        auto* blockCopy = reinterpret_cast<void**>(memory + sizeof(PackJob));
        auto* entries = reinterpret_cast<InstancedPropertyDesc*>(memory + sizeof(PackJob) + blockBytes);
        // A layout without entries or buffers has no arrays to copy from.
        if (entryBytes != 0)
            std::memcpy(static_cast<void*>(entries), layout.entries.data(), entryBytes);
        if (blockBytes != 0)
            std::memcpy(blockCopy, blocks, blockBytes);
        material.AddRef();
        return new (memory) PackJob{kMemTempJobAlloc, {1}, entries, uint32_t(layout.entries.size()), layout.builtinGroupMask, blockCopy, first, count, batch, &material};
    }
    void Release()
    {
        if (refCount.fetch_sub(1, std::memory_order_acq_rel) != 1)
            return;
        material->Release();
        const MemLabelId l = label;
        this->~PackJob();
        VX_FREE(l, this);
    }
    static void Run(void* data)
    {
        auto* job = static_cast<PackJob*>(data);
        Pack(*job);
        job->Release();
    }
    static void Pack(const PackJob& j);
};

template <>
void PackJob<InstancingNodeBatch>::Pack(const PackJob& j)
{
    PackInstancedNodeProperties(j.entries, j.entryCount, j.builtinGroupMask, j.blocks, j.first, j.count, *j.material, j.batch);
}
template <>
void PackJob<InstancingArrayBatch>::Pack(const PackJob& j)
{
    PackInstancedArrayProperties(j.entries, j.entryCount, j.builtinGroupMask, j.blocks, j.first, j.count, *j.material, j.batch);
}

template <class Batch>
JobFence SchedulePackJob(const InstancingLayoutState& layout, void* const* blocks, uint32_t first, uint32_t count, const Batch& batch,
                         ShaderPropertySheet& material)
{
    JobFence fence;
    auto* job = PackJob<Batch>::Create(layout, blocks, first, count, batch, material);
    ScheduleJob(fence, &PackJob<Batch>::Run, job);
    // Without a job system the chunk is packed here.
    if (!fence.HasGroup())
        PackJob<Batch>::Run(job);
    return fence;
}

// The chunk's blocks, keys and sizes, one per buffer of the layout.
struct ChunkBuffers
{
    explicit ChunkBuffers(const InstancingLayoutState& layout)
        : blocks(layout.buffers.size(), kMemTempAlloc), keys(layout.buffers.size(), kMemTempAlloc), sizes(layout.buffers.size(), kMemTempAlloc)
    {
        std::copy(layout.buffers.begin(), layout.buffers.end(), keys.begin());
    }
    int32_t Count() const { return int32_t(keys.size()); }
    dynamic_array<void*> blocks;
    dynamic_array<uint64_t> keys;
    dynamic_array<uint32_t> sizes;
};

void RestoreDeclaredSizes(const InstancingLayoutState& layout, GfxDevice& device, const ChunkBuffers& chunk)
{
    if (layout.dynamicArraySize)
        device.SetConstantBuffers(chunk.keys.data(), layout.buffers.data(), chunk.Count(), 0);
}

// Without a material sheet the packer reads an empty one.
struct MaterialSheetRef
{
    explicit MaterialSheetRef(ShaderPropertySheet* given) : sheet(given != nullptr ? given : VX_NEW(ShaderPropertySheet, kMemTempJobAlloc, kMemTempJobAlloc))
    {
        if (given != nullptr)
            given->AddRef();
    }
    ~MaterialSheetRef() { sheet->Release(); }
    ShaderPropertySheet* sheet;
};

bool Has(uint32_t mask, uint32_t first, uint32_t last) { return (mask & (((2u << last) - 1) & ~((1u << first) - 1))) != 0; }
} // namespace

void PrepareInstancingBuffers(const InstancingLayoutState& layout, GfxDevice& device, void** blocks, uint64_t* keys, uint32_t* sizes, uint32_t n)
{
    const int32_t count = int32_t(layout.buffers.size());
    uint32_t arraySize = n;
    if (layout.dynamicArraySize && (InstancingSupportFlags & kInstancingRuntimeArraySize) != 0)
        arraySize = std::min(layout.maxInstanceCount, (n + 31) & ~31u);
    dynamic_array<uint64_t> newKeys(size_t(count), kMemTempAlloc);
    for (int32_t i = 0; i < count; ++i)
    {
        if (layout.lastEntryOfBuffer[i] == kNoInstancedEntry)
        {
            // Nothing is packed into it: an empty block, and the program's own size stays declared.
            sizes[i] = 0;
            newKeys[i] = keys[i];
            continue;
        }
        const InstancedPropertyDesc& e = layout.entries[layout.lastEntryOfBuffer[i]];
        const uint32_t tail = e.offset + e.ElementSize() * e.componentCount;
        sizes[i] = (n - 1) * e.stride + tail;
        const uint32_t declared = (InstancingSupportFlags & kInstancingExactBufferRange) != 0 ? sizes[i] : ((arraySize - 1) * e.stride + tail + 2047) & ~2047u;
        newKeys[i] = uint64_t(declared) << 32 | (keys[i] & 0xFFFFFFFFu);
    }
    if (layout.dynamicArraySize)
    {
        device.SetConstantBuffers(keys, newKeys.data(), count, arraySize);
        std::copy(newKeys.begin(), newKeys.end(), keys);
    }
    device.AllocateConstantBufferUpdates(blocks, 0, sizes, count);
}

InstancingNodeBatch MakeInstancingNodeBatch(const InstancingLayoutState& layout, const RenderNodeQueue& queue, const InstanceRecord* records)
{
    InstancingNodeBatch batch;
    batch.records = records;
    batch.queue = &queue;
    if (Has(layout.builtinMask, kInstancedSHAr, kInstancedSHC))
        batch.shOffset = batch.recordsPerInstance, batch.recordsPerInstance += 7;
    if (Has(layout.builtinMask, kInstancedProbesOcclusion, kInstancedProbesOcclusion))
        batch.occlusionOffset = batch.recordsPerInstance, batch.recordsPerInstance += 1;
    if (Has(layout.builtinMask, kInstancedLightmapST, kInstancedDynamicLightmapST))
        batch.lightmapOffset = batch.recordsPerInstance, batch.recordsPerInstance += 2;
    return batch;
}

void CutInstancedRuns(const InstancingLayoutState& layout, const RenderNodeQueue& queue, const InstancingNodeBatch& batch, uint32_t instanceCount,
                      dynamic_array<InstancedRun>& runs)
{
    runs.clear();
    if (instanceCount == 0)
        return;
    const auto key = [&](uint32_t i) {
        const InstanceRecord& r = batch.records[size_t(i) * batch.recordsPerInstance];
        return std::pair<uint32_t, uint32_t>(queue.nodes[r.words[0]].customPropertiesHash, r.words[1]);
    };
    runs.push_back({0, 0, 0, true});
    for (uint32_t i = 1; i < instanceCount; ++i)
    {
        InstancedRun& run = runs.back();
        const bool changed = key(i) != key(run.first);
        const bool full = (i - run.first) + run.offset == layout.maxInstanceCount;
        if (!changed && !full)
            continue;
        run.count = i - run.first;
        runs.push_back({i, 0, full ? 0 : run.offset + run.count, changed});
    }
    runs.back().count = instanceCount - runs.back().first;
}

void DrawInstancedNodes(const InstancingLayoutState& layout, GfxDevice& device, RenderNodeQueue& queue, const InstanceRecord* records,
                        uint32_t recordCount, void* userData, InstancedRunSetup* setup)
{
    if (!layout.IsUsable() || recordCount == 0)
        return;
    InstancingNodeBatch batch = MakeInstancingNodeBatch(layout, queue, records);
    const RenderNode& firstNode = queue.nodes[records[0].words[0]];
    if (Has(layout.builtinMask, kInstancedObjectToWorld, kInstancedWorldToObject))
        device.SetOddNegativeScale((firstNode.transform.transformType & kOddNegativeScaleTransform) != 0);
    else
        device.SetWorldMatrixAndType(firstNode.transform.worldMatrix, firstNode.transform.transformType);
    const uint32_t instances = recordCount / batch.recordsPerInstance;
    dynamic_array<InstancedRun> runs(kMemTempAlloc);
    CutInstancedRuns(layout, queue, batch, instances, runs);

    MaterialSheetRef material(layout.materialSheet);
    ShaderPropertySheet local(kMemTempAlloc);
    const FastPropertyName baseInstance = GetBaseInstanceIDName();
    local.SetFloat(baseInstance, 0, 0.0f);
    ChunkBuffers chunk(layout);
    bool draw = false;
    MeshDrawBuffers geometry;
    GfxDrawArgs range;
    for (const InstancedRun& run : runs)
    {
        if (run.offset == 0)
        {
            const uint32_t n = std::min(layout.maxInstanceCount, instances - run.first);
            PrepareInstancingBuffers(layout, device, chunk.blocks.data(), chunk.keys.data(), chunk.sizes.data(), n);
            InstancingNodeBatch chunkBatch = batch;
            chunkBatch.records = records + size_t(run.first) * batch.recordsPerInstance;
            JobFence fence = SchedulePackJob(layout, chunk.blocks.data(), 0, n, chunkBatch, *material.sheet);
            queue.AddFence(fence);
            device.UpdateConstantBuffers(&fence, chunk.blocks.data(), chunk.keys.data(), chunk.sizes.data(), chunk.Count());
        }
        if (run.propertiesChanged)
        {
            const InstanceRecord& r = records[size_t(run.first) * batch.recordsPerInstance];
            draw = setup(queue.nodes[r.words[0]], userData, r.words[1], geometry, range);
        }
        if (!draw)
            continue;
        local.SetFloat(baseInstance, 0, float(run.offset) + 0.5f);
        device.SetShaderPropertiesCopied(local);
        GfxDrawArgs record = range;
        record.instanceCount = run.count;
        record.spare = run.offset;
        device.DrawBuffersWithIndexFormat(geometry.indexBuffer, geometry.streams, geometry.strides, int32_t(geometry.streamCount), &record, 1,
                                          geometry.declaration);
    }
    RestoreDeclaredSizes(layout, device, chunk);
}

void DrawInstancedArrays(const InstancingLayoutState& layout, GfxDevice& device, ShaderPropertySheet& instanceSheet, const float (*shA)[4],
                         const float (*shB)[4], const float* occlusion, const MeshDrawBuffers& geometry, const GfxDrawArgs& range)
{
    device.SetOddNegativeScale(false);
    if (!layout.IsUsable())
        return;
    const int32_t matrices = instanceSheet.FindPropertyIndex(GetInstancedBuiltins()[kInstancedObjectToWorld].plainName, kShaderPropMatrix);
    const uint32_t d = matrices >= 0 ? uint32_t(instanceSheet.GetArraySize(matrices)) : 0;
    const InstancingArrayBatch batch(instanceSheet, shA, shB, occlusion, -1);

    ShaderPropertySheet local(kMemTempAlloc);
    local.SetFloat(GetBaseInstanceIDName(), 0, 0.0f);
    for (int i = 0; i < instanceSheet.GetPropertyCount(); ++i)
    {
        const FastPropertyName name = instanceSheet.GetName(i);
        if (i < instanceSheet.GetTypeStart(kShaderPropTexture))
        {
            auto at = std::lower_bound(layout.propertyKinds.begin(), layout.propertyKinds.end(), name.index,
                                       [](const std::pair<int32_t, int32_t>& p, int32_t n) { return p.first < n; });
            if (at == layout.propertyKinds.end() || at->first != name.index || at->second != kInstancedNonInstanced)
                continue;
            const int type = i < instanceSheet.GetTypeStart(kShaderPropVector)   ? kShaderPropFloat
                             : i < instanceSheet.GetTypeStart(kShaderPropMatrix) ? kShaderPropVector
                                                                                 : kShaderPropMatrix;
            local.SetArrayProperty(name, type, &instanceSheet.GetValueAt<uint8_t>(instanceSheet.GetValueOffset(i)), instanceSheet.GetArraySize(i));
        }
        else if (i < instanceSheet.GetTypeStart(kShaderPropBuffer))
            local.CopyTexturePropertyFrom(FastTexturePropertyName(name), instanceSheet);
        else
            local.SetBuffer(name, instanceSheet.GetValueAt<uint32_t>(instanceSheet.GetValueOffset(i)), 0);
    }
    device.SetShaderPropertiesCopied(local);

    MaterialSheetRef material(layout.materialSheet);
    ChunkBuffers chunk(layout);
    for (uint32_t sum = 0; sum < d; sum += layout.maxInstanceCount)
    {
        const uint32_t n = std::min(d - sum, layout.maxInstanceCount);
        PrepareInstancingBuffers(layout, device, chunk.blocks.data(), chunk.keys.data(), chunk.sizes.data(), n);
        JobFence fence = SchedulePackJob(layout, chunk.blocks.data(), sum, n, batch, *material.sheet);
        device.UpdateConstantBuffers(&fence, chunk.blocks.data(), chunk.keys.data(), chunk.sizes.data(), chunk.Count());
        GfxDrawArgs record = range;
        record.instanceCount = n;
        record.spare = 0;
        device.DrawBuffersWithIndexFormat(geometry.indexBuffer, geometry.streams, geometry.strides, int32_t(geometry.streamCount), &record, 1,
                                          geometry.declaration);
    }
    RestoreDeclaredSizes(layout, device, chunk);
}

bool FillInstancingDefaults(const InstancingLayoutState& layout, GfxDevice& device)
{
    if (!layout.dynamicArraySize)
        return false;
    ChunkBuffers chunk(layout);
    PrepareInstancingBuffers(layout, device, chunk.blocks.data(), chunk.keys.data(), chunk.sizes.data(), layout.maxInstanceCount);
    // Only instance 0 is packed; the others' slots must not carry heap bytes to the GPU.
    for (int32_t i = 0; i < chunk.Count(); ++i)
        std::memset(chunk.blocks[i], 0, chunk.sizes[i]);
    ShaderPropertySheet* empty = VX_NEW(ShaderPropertySheet, kMemTempAlloc, kMemTempAlloc);
    {
        InstancingArrayBatch defaults;
        defaults.instanceSheet = empty;
        empty->AddRef();
        PackInstancedArrayProperties(layout.entries.data(), uint32_t(layout.entries.size()), layout.builtinGroupMask, chunk.blocks.data(), 0, 1, *empty,
                                     defaults);
    }
    empty->Release();
    device.UpdateConstantBuffers(nullptr, chunk.blocks.data(), chunk.keys.data(), chunk.sizes.data(), chunk.Count());
    return true;
}
