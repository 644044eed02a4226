#include "Runtime/GfxDevice/GeometryJobs.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Threads/ReadWriteSpinLock.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/TimeTicks.h"

Slot<uint32_t(uint8_t* destination, const Matrix4x4f& matrix, const BatchVertexSource& source, uint32_t vertexCount, uint32_t channelMask,
              const VertexChannelsInfo& channels)>
    gTransformBatchVerticesKernel("TransformBatchVerticesKernel");

namespace
{
enum GeometryJobKind : int32_t
{
    kGeometryJobBufferWrites = 0,
    kGeometryJobScratchUpload = 1,
};

struct GeometryJobRecord
{
    int32_t kind;
    JobFence fence;
    uint8_t pending;
    void* first;          // buffer writes: the vertex buffer; scratch: the destination compute buffer
    void* second;         // buffer writes: the index buffer; scratch: the scratch block
    uint32_t vertexBytes; // scratch: its size
    uint32_t indexBytes;
};

struct GeometryJobTable
{
    dynamic_array<GeometryJobRecord> records{kMemGfxDevice};
    std::atomic<uint32_t> jobCounter{0};
    uint32_t pendingCPUFence = 0;
    ReadWriteSpinLock recordsLock;
    ReadWriteSpinLock finishLock; // taken for writing only
};

GeometryJobTable& Table()
{
    static GeometryJobTable table;
    return table;
}

void GrowTable(uint32_t index)
{
    GeometryJobTable& t = Table();
    const size_t needed = (size_t(index) + kGeometryJobRecordGrowth) / kGeometryJobRecordGrowth * kGeometryJobRecordGrowth;
    {
        ReadWriteSpinLock::AutoReadLock read(t.recordsLock);
        if (t.records.size() >= needed)
            return;
    }
    ReadWriteSpinLock::AutoWriteLock write(t.recordsLock);
    if (t.records.size() < needed)
        t.records.resize_initialized(needed, GeometryJobRecord{});
}

uint32_t LargestIndex(const int32_t* first, size_t stride, int32_t count)
{
    uint32_t largest = 0;
    for (int32_t i = 0; i < count; ++i)
        largest = std::max(largest, uint32_t(*reinterpret_cast<const int32_t*>(reinterpret_cast<const uint8_t*>(first) + size_t(i) * stride)));
    return largest;
}

// Maps a buffer range for a job; the buffer is remembered only when mapping succeeded, so a
// failed map is never ended.
void* MapForJob(GfxDevice& device, GfxBuffer* buffer, uint32_t offset, uint32_t size, void*& rememberedBuffer, uint32_t& rememberedSize)
{
    if (buffer == nullptr)
        return nullptr;
    void* mapped = device.BeginBufferWrite(buffer, offset, size);
    if (mapped != nullptr)
    {
        rememberedBuffer = buffer;
        rememberedSize = size;
    }
    return mapped;
}

// A record made pending again for a new job of the kind, its writes not yet known.
GeometryJobRecord& StartRecord(GeometryJobTable& t, int32_t jobIndex, int32_t kind)
{
    GeometryJobRecord& record = t.records[size_t(jobIndex)];
    record.kind = kind;
    record.pending = 1;
    record.first = record.second = nullptr;
    record.vertexBytes = record.indexBytes = 0;
    return record;
}

uint32_t RoundUpTo(uint32_t value, uint32_t multiple) { return multiple == 0 ? value : (value + multiple - 1) / multiple * multiple; }
} // namespace

// ---- the table ----

uint32_t AllocateGeometryJobFence()
{
    GeometryJobTable& t = Table();
    if (CurrentThreadIsMainThread() && t.pendingCPUFence != 0)
    {
        if (GfxDevice* device = GetUncheckedGfxDevice())
            device->WaitOnCPUFence(t.pendingCPUFence);
        t.pendingCPUFence = 0;
    }
    return t.jobCounter.fetch_add(1, std::memory_order_acq_rel);
}

uint32_t TakeAllocatedGeometryJobs() { return Table().jobCounter.exchange(0, std::memory_order_acq_rel); }
void SetPendingGeometryJobCPUFence(uint32_t fence) { Table().pendingCPUFence = fence; }
uint32_t GetPendingGeometryJobCPUFence() { return Table().pendingCPUFence; }
void AddAllocatedGeometryJobs(int32_t count) { Table().jobCounter.fetch_add(uint32_t(count), std::memory_order_acq_rel); }

size_t GetGeometryJobRecordCount()
{
    ReadWriteSpinLock::AutoReadLock read(Table().recordsLock);
    return Table().records.size();
}

// ---- scheduling ----

void ScheduleGeometryJobs(GfxDevice& device, JobFunc* function, const GeometryJobDesc* jobs, int32_t count, bool schedule)
{
    if (count <= 0)
        return;
    GrowTable(LargestIndex(&jobs[0].jobIndex, sizeof(GeometryJobDesc), count));
    GeometryJobTable& t = Table();
    BatchedJobScheduler scheduler(0, kGeometryJobsPerBatch);
    ReadWriteSpinLock::AutoReadLock read(t.recordsLock);
    for (int32_t i = 0; i < count; ++i)
    {
        const GeometryJobDesc& job = jobs[i];
        GeometryJobRecord& record = StartRecord(t, job.jobIndex, kGeometryJobBufferWrites);
        job.data->vertices = MapForJob(device, job.vertexBuffer, job.vertexOffset, job.vertexSize, record.first, record.vertexBytes);
        job.data->vertexSize = job.vertexSize;
        job.data->indices = MapForJob(device, job.indexBuffer, job.indexOffset, job.indexSize, record.second, record.indexBytes);
        job.data->indexSize = job.indexSize;
        if (schedule)
            scheduler.ScheduleJobDepends(record.fence, function, job.data, job.dependency);
        else
        {
            WaitJobFence(job.dependency);
            function(job.data);
            FinishGeometryJob(device, uint32_t(job.jobIndex));
        }
    }
}

void ScheduleScratchGeometryJobs(JobFunc* function, ScratchFenceFunc* fenceCallback, ScratchJobDesc* jobs, int32_t count, bool schedule)
{
    if (count <= 0)
        return;
    GrowTable(LargestIndex(&jobs[0].jobIndex, sizeof(ScratchJobDesc), count));
    GeometryJobTable& t = Table();
    BatchedJobScheduler scheduler(0, kGeometryJobsPerBatch);
    ReadWriteSpinLock::AutoReadLock read(t.recordsLock);
    for (int32_t i = 0; i < count; ++i)
    {
        ScratchJobDesc& job = jobs[i];
        GeometryJobRecord& record = StartRecord(t, job.jobIndex, kGeometryJobScratchUpload);
        if (job.destination != nullptr)
        {
            void* scratch = VX_MALLOC_ALIGNED(kMemTempJobAlloc, job.size, 16);
            record.first = job.destination;
            record.second = scratch;
            record.vertexBytes = job.size;
            *job.scratch = scratch;
        }
        if (schedule)
        {
            scheduler.ScheduleJobDepends(record.fence, function, job.scratch, JobFence());
            if (fenceCallback != nullptr)
                fenceCallback(job, record.fence);
        }
        else
        {
            if (fenceCallback != nullptr)
                fenceCallback(job, JobFence());
            function(job.scratch);
            if (GfxDevice* device = GetUncheckedGfxDevice())
                FinishGeometryJob(*device, uint32_t(job.jobIndex));
        }
    }
}

int32_t ScheduleGeometryJobsWithCallbacks(GfxDevice& device, int32_t jobIndex, JobForEachFunc* perItem, JobFunc* combine, GeometryPrepareFunc* prepare,
                                          ForEachGeometryItem* items, int32_t count, const GfxGeometryRange& vertices, const GfxGeometryRange& indices,
                                          bool schedule)
{
    uint32_t vertexTotal = 0, indexTotal = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        vertexTotal = RoundUpTo(vertexTotal, items[i].vertexStride) + items[i].vertexCount * items[i].vertexStride;
        indexTotal = RoundUpTo(indexTotal, items[i].indexStride) + items[i].indexCount * items[i].indexStride;
    }
    void* mappedVertexBuffer = nullptr;
    void* mappedIndexBuffer = nullptr;
    uint32_t vertexBytes = 0, indexBytes = 0;
    uint8_t* vertexArea = static_cast<uint8_t*>(vertices.writePointer != nullptr ? vertices.writePointer
                                                                                 : MapForJob(device, vertices.buffer, vertices.offset, vertexTotal, mappedVertexBuffer, vertexBytes));
    uint8_t* indexArea = static_cast<uint8_t*>(indices.writePointer != nullptr ? indices.writePointer
                                                                               : MapForJob(device, indices.buffer, indices.offset, indexTotal, mappedIndexBuffer, indexBytes));
    uint32_t vertexAt = 0, indexAt = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        ForEachGeometryItem& item = items[i];
        vertexAt = RoundUpTo(vertexAt, item.vertexStride);
        indexAt = RoundUpTo(indexAt, item.indexStride);
        item.vertexWrite = item.vertexCount != 0 && vertexArea != nullptr ? vertexArea + vertexAt : nullptr;
        item.indexWrite = item.indexCount != 0 && indexArea != nullptr ? indexArea + indexAt : nullptr;
        vertexAt += item.vertexCount * item.vertexStride;
        indexAt += item.indexCount * item.indexStride;
    }

    GrowTable(uint32_t(jobIndex));
    GeometryJobTable& t = Table();
    {
        ReadWriteSpinLock::AutoReadLock read(t.recordsLock);
        GeometryJobRecord& record = StartRecord(t, jobIndex, kGeometryJobBufferWrites);
        record.first = mappedVertexBuffer;
        record.second = mappedIndexBuffer;
        record.vertexBytes = vertexBytes;
        record.indexBytes = indexBytes;
    }
    if (schedule)
    {
        // Scheduled into a fence of its own: the records may grow (and move) while the group is
        // being made, and the prepare step may schedule geometry of its own.
        JobFence fence;
        ScheduleJobForEachDepends(fence, perItem, items, uint32_t(count), combine, JobFence());
        {
            ReadWriteSpinLock::AutoReadLock read(t.recordsLock);
            t.records[size_t(jobIndex)].fence = fence;
        }
        if (prepare != nullptr)
            prepare(items, fence);
    }
    else
    {
        if (prepare != nullptr)
            prepare(items, JobFence());
        for (int32_t i = 0; i < count; ++i)
            perItem(items, unsigned(i));
        if (combine != nullptr)
            combine(items);
    }
    return 0;
}

void FinishGeometryJob(GfxDevice& device, uint32_t jobIndex)
{
    GeometryJobTable& t = Table();
    JobFence fence;
    {
        ReadWriteSpinLock::AutoReadLock read(t.recordsLock);
        // An index handed out but never scheduled may lie past the records.
        if (jobIndex >= t.records.size() || t.records[jobIndex].pending == 0)
            return;
        fence = t.records[jobIndex].fence;
    }
    if (fence.HasGroup())
    {
        SyncJobFence(fence);
        ReadWriteSpinLock::AutoReadLock read(t.recordsLock);
        ClearJobFence(t.records[jobIndex].fence);
    }
    ReadWriteSpinLock::AutoReadLock read(t.recordsLock);
    ReadWriteSpinLock::AutoWriteLock finish(t.finishLock);
    GeometryJobRecord& record = t.records[jobIndex];
    if (record.pending == 0)
        return;
    if (record.kind == kGeometryJobBufferWrites)
    {
        if (record.first != nullptr)
            device.EndBufferWrite(static_cast<GfxBuffer*>(record.first), record.vertexBytes);
        if (record.second != nullptr)
            device.EndBufferWrite(static_cast<GfxBuffer*>(record.second), record.indexBytes);
    }
    else if (record.kind == kGeometryJobScratchUpload)
    {
        if (record.first != nullptr && record.second != nullptr && record.vertexBytes != 0)
            device.SetComputeBufferData(static_cast<GfxComputeBuffer*>(record.first)->computeBufferID, record.second, record.vertexBytes, 0);
        VX_FREE(kMemTempJobAlloc, record.second);
    }
    if (record.kind == kGeometryJobBufferWrites || record.kind == kGeometryJobScratchUpload)
        record.first = record.second = nullptr;
    record.pending = 0;
}

// ---- the device operations ----

void GfxDevice::ScheduleGeometryJobs(JobFunc* function, const GeometryJobDesc* jobs, int32_t count) { ::ScheduleGeometryJobs(*this, function, jobs, count, true); }

void GfxDevice::ScheduleScratchGeometryJobs(JobFunc* function, ScratchFenceFunc* fenceCallback, ScratchJobDesc* jobs, int32_t count)
{
    ::ScheduleScratchGeometryJobs(function, fenceCallback, jobs, count, true);
}

int32_t GfxDevice::ScheduleGeometryJobsWithCallbacks(int32_t jobIndex, JobForEachFunc* perItem, JobFunc* combine, GeometryPrepareFunc* prepare,
                                                     ForEachGeometryItem* items, int32_t count, const GfxGeometryRange& vertices,
                                                     const GfxGeometryRange& indices)
{
    return ::ScheduleGeometryJobsWithCallbacks(*this, jobIndex, perItem, combine, prepare, items, count, vertices, indices, true);
}

void GfxDevice::FinishGeometryJob(int32_t* jobIndex)
{
    if (*jobIndex == -1)
        return;
    ::FinishGeometryJob(*this, uint32_t(*jobIndex));
    *jobIndex = -1;
}

void GfxDevice::FinishGeometryJobs(int32_t count)
{
    for (int32_t i = 0; i < count; ++i)
        ::FinishGeometryJob(*this, uint32_t(i));
}

void GfxDevice::DrawDynamicBuffers(const GfxGeometryRange& vertices, uint32_t vertexStride, const GfxGeometryRange& indices, int32_t indexFormat,
                                   int32_t jobIndex, const GfxDrawArgs* draws, int32_t drawCount, VertexDeclaration* declaration)
{
    FinishGeometryJob(&jobIndex);
    GfxBuffer* streams[2] = {vertices.buffer, nullptr};
    uint32_t strides[2] = {vertexStride, 0};
    int32_t streamCount = 1;
    if (declaration != nullptr && declaration->usesDefaultChannels)
    {
        uint32_t vertexCount = 0;
        for (int32_t i = 0; i < drawCount; ++i)
            vertexCount = std::max(vertexCount, draws[i].baseVertex + draws[i].firstVertex + draws[i].vertexCount);
        streams[1] = GetDefaultChannelBuffer(0, int32_t(vertexCount), &strides[1]);
        streamCount = 2;
    }
    const uint32_t vertexOffset = vertices.offset, indexOffset = indices.offset;
    if (vertexOffset == 0 && indexOffset == 0)
    {
        DrawBuffers(indices.buffer, indexFormat, streams, strides, streamCount, draws, drawCount, declaration);
        return;
    }
    if (vertexOffset != 0 && vertexStride == 0)
    {
        ErrorString("DrawDynamicBuffers: a vertex range with an offset needs a vertex stride; nothing is drawn.");
        return;
    }
    const uint32_t vertexShift = vertexOffset != 0 ? vertexOffset / vertexStride : 0;
    const size_t bytes = sizeof(GfxDrawArgs) * size_t(std::max(drawCount, 0));
    GfxDrawArgs stack[2000 / sizeof(GfxDrawArgs)];
    GfxDrawArgs* copies = bytes < sizeof(stack) ? stack : static_cast<GfxDrawArgs*>(VX_MALLOC(kMemTempAlloc, bytes));
    for (int32_t i = 0; i < drawCount; ++i)
    {
        copies[i] = draws[i];
        (indices.buffer != nullptr ? copies[i].baseVertex : copies[i].firstVertex) += vertexShift;
        copies[i].firstIndexByte += indexOffset;
    }
    DrawBuffers(indices.buffer, indexFormat, streams, strides, streamCount, copies, drawCount, declaration);
    if (copies != stack)
        VX_FREE(kMemTempAlloc, copies);
}

// ---- dynamic batching ----

uint32_t CopyBatchIndices(uint16_t* destination, const uint16_t* source, uint32_t sourceOffset, uint32_t count, uint32_t firstVertex,
                          uint32_t verticesWritten, bool strip)
{
    if (count == 0)
        return 0;
    const uint16_t* from = source + sourceOffset;
    const uint16_t shift = uint16_t(verticesWritten - firstVertex);
    uint16_t* out = destination;
    if (verticesWritten != 0 && strip)
    {
        out[0] = destination[-1];
        out[1] = uint16_t(from[0] + shift);
        out += 2;
    }
    uint32_t i = 0;
    for (; i + 1 < count; i += 2)
    {
        out[0] = uint16_t(from[i] + shift);
        out[1] = uint16_t(from[i + 1] + shift);
        out += 2;
    }
    if (i < count)
    {
        *out++ = uint16_t(from[i] + shift);
        if (strip)
        {
            *out = out[-1];
            ++out;
        }
    }
    return uint32_t(out - destination);
}

BatchVertexSource UnpackBatchStreams(const uint8_t* vertexData, uint32_t firstVertex, uint64_t streamLayout)
{
    BatchVertexSource source;
    source.stride0 = uint32_t((streamLayout >> 48) & 0xFF);
    source.stream0 = vertexData + size_t(firstVertex) * source.stride0;
    if (((streamLayout >> 32) & 0xFF) != 0)
    {
        source.stride1 = uint32_t((streamLayout >> 40) & 0xFF);
        source.stream1 = vertexData + uint32_t(streamLayout) + size_t(firstVertex) * source.stride1;
    }
    return source;
}

uint32_t TransformBatchVertices(uint8_t* destination, const Matrix4x4f& matrix, const uint8_t* vertexData, uint32_t firstVertex, uint32_t vertexCount,
                                uint64_t streamLayout, uint32_t channelMask, const VertexChannelsInfo& channels)
{
    auto kernel = gTransformBatchVerticesKernel.Get();
    if (kernel == nullptr)
        return 0;
    return kernel(destination, matrix, UnpackBatchStreams(vertexData, firstVertex, streamLayout), vertexCount, channelMask, channels);
}

uint64_t PrimitiveCountForTopology(int32_t topology, uint64_t n)
{
    switch (topology)
    {
        case 0: return n / 3;
        case 1: return n < 2 ? 0 : n - 2;
        case 2: return n / 4;
        case 3: return n / 2;
        case 4: return n == 0 ? 0 : n - 1;
        case 5: return n;
        default: return 0;
    }
}

void GfxDevice::BeginDynamicBatching(int32_t value1, int32_t value2, uint32_t vertexStride, VertexDeclaration* declaration, uint64_t vertexCapacity,
                                     uint64_t indexCapacity, int32_t topology)
{
    DynamicBatchState& b = m_DynamicBatch;
    b.startTime = MonotonicNanoseconds();
    b.value1 = value1;
    b.value2 = value2;
    b.vertexCapacity = vertexCapacity;
    b.indexCapacity = topology == 2 ? indexCapacity / 4 * 6 : indexCapacity;
    b.verticesWritten = b.indicesWritten = b.meshesBatched = 0;
    b.topology = topology;
    b.vertexStride = vertexStride;
    b.declaration = declaration;
    b.vertexWrite = nullptr;
    b.indexWrite = nullptr;
    void* vertexWrite = nullptr;
    void* indexWrite = nullptr;
    DynamicVBO* vbo = GetDynamicVBO(*this);
    b.chunkAcquired = vbo != nullptr && vbo->GetChunk(vertexStride, uint32_t(b.vertexCapacity), 2, uint32_t(b.indexCapacity), topology == 2 ? 0 : topology,
                                                      &vertexWrite, &indexWrite);
    if (b.chunkAcquired)
    {
        b.vertexWrite = static_cast<uint8_t*>(vertexWrite);
        b.indexWrite = static_cast<uint16_t*>(indexWrite);
    }
}

void GfxDevice::DynamicBatchMesh(const Matrix4x4f& matrix, const VertexChannelsInfo& channels, uint32_t firstVertex, uint32_t vertexCount,
                                 const uint16_t* indices, uint32_t indexCount, const uint8_t* vertexData, uint64_t streamLayout, uint32_t channelMask)
{
    DynamicBatchState& b = m_DynamicBatch;
    if (!b.chunkAcquired)
        return;
    const bool quads = b.topology == 2;
    const uint32_t written = quads ? indexCount / 4 * 6 : indexCount;
    // A strip adds at most three indices to its own; what does not fit is not batched.
    if (b.verticesWritten + vertexCount > b.vertexCapacity || b.indicesWritten + written + (b.topology == 1 ? 3 : 0) > b.indexCapacity)
    {
        ErrorString("DynamicBatchMesh: the mesh does not fit into the batch's chunk; it is not drawn.");
        return;
    }
    uint32_t copied;
    if (quads)
    {
        uint16_t stack[1000];
        uint16_t* triangles = written * 2 < sizeof(stack) ? stack : static_cast<uint16_t*>(VX_MALLOC(kMemTempAlloc, written * 2));
        for (uint32_t q = 0; q + 3 < indexCount; q += 4)
        {
            uint16_t* t = triangles + q / 4 * 6;
            t[0] = indices[q], t[1] = indices[q + 1], t[2] = indices[q + 2];
            t[3] = indices[q], t[4] = indices[q + 2], t[5] = indices[q + 3];
        }
        copied = CopyBatchIndices(b.indexWrite, triangles, 0, written, firstVertex, uint32_t(b.verticesWritten), false);
        if (triangles != stack)
            VX_FREE(kMemTempAlloc, triangles);
    }
    else
        copied = CopyBatchIndices(b.indexWrite, indices, 0, indexCount, firstVertex, uint32_t(b.verticesWritten), b.topology == 1);
    const uint32_t transformed = TransformBatchVertices(b.vertexWrite, matrix, vertexData, firstVertex, vertexCount, streamLayout, channelMask, channels);
    b.indexWrite += copied;
    b.vertexWrite += size_t(transformed) * b.vertexStride;
    b.indicesWritten += copied;
    b.verticesWritten += transformed;
    b.meshesBatched += 1;
}

void GfxDevice::EndDynamicBatching(uint32_t transformType)
{
    DynamicBatchState& b = m_DynamicBatch;
    if (!b.chunkAcquired)
        return;
    DynamicVBO* vbo = GetDynamicVBO(*this);
    vbo->ReleaseChunk(uint32_t(b.verticesWritten), uint32_t(b.indicesWritten));
    SetWorldMatrixAndType(Matrix4x4f::identity, transformType);
    vbo->DrawChunk(b.declaration);
    // Quads were written as triangles: two per quad.
    const uint64_t primitives = b.topology == 2 ? 2 * (b.indicesWritten / 6) : PrimitiveCountForTopology(b.topology, b.indicesWritten);
    m_FrameStats.dynamicBatches += 1;
    m_FrameStats.dynamicBatchedMeshes += uint32_t(b.meshesBatched);
    m_FrameStats.dynamicBatchingTime += MonotonicNanoseconds() - b.startTime;
    m_FrameStats.dynamicBatchedPrimitives += primitives;
    m_FrameStats.dynamicBatchedVertices += b.verticesWritten;
    b.chunkAcquired = 0;
    b.vertexWrite = nullptr;
    b.indexWrite = nullptr;
}
