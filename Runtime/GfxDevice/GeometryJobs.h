#pragma once
// Geometry jobs: worker jobs that write vertices and indices straight into mapped ranges of
// device buffers. One process-wide table maps each job index to the buffer writes that must
// be closed once the job is done; finishing waits for the job and ends those writes. Also the
// index copying and vertex transform of the main-thread dynamic batcher.
#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Utilities/Slot.h"

// What a buffer-write job reads: the mapped memory (null when mapping failed) and its sizes.
struct GeometryJobData
{
    void* vertices = nullptr;
    void* indices = nullptr;
    uint32_t vertexSize = 0;
    uint32_t indexSize = 0;
};

struct GeometryJobDesc
{
    int32_t jobIndex = -1;
    GeometryJobData* data = nullptr;
    GfxBuffer* vertexBuffer = nullptr;
    uint32_t vertexOffset = 0, vertexSize = 0;
    GfxBuffer* indexBuffer = nullptr;
    uint32_t indexOffset = 0, indexSize = 0;
    // Work the job needs done first: it starts once that is (none by default).
    JobFence dependency{};
};

struct ScratchJobDesc
{
    int32_t jobIndex = -1;
    void** scratch = nullptr; // receives the job's scratch block
    GfxComputeBuffer* destination = nullptr;
    uint32_t size = 0;
};

// One item of a callback job group; its write pointers are filled before the group runs.
struct ForEachGeometryItem
{
    void* vertexWrite = nullptr;
    void* indexWrite = nullptr;
    uint32_t vertexCount = 0, indexCount = 0;
    uint32_t vertexStride = 0, indexStride = 0;
};

// A range of a buffer to write into: a preset pointer is used instead of mapping.
struct GfxGeometryRange
{
    GfxBuffer* buffer = nullptr;
    void* writePointer = nullptr;
    uint32_t offset = 0; // bytes into the buffer
};

enum
{
    kGeometryJobRecordGrowth = 128,
    kGeometryJobsPerBatch = 64
};

// The next job index; first waits for the render side to pass the fence of the last flush.
uint32_t AllocateGeometryJobFence();
// Indices handed out since the last flush, taken (the counter restarts at 0), and the fence
// the flush leaves for the next allocation to wait on.
uint32_t TakeAllocatedGeometryJobs();
void SetPendingGeometryJobCPUFence(uint32_t fence);
uint32_t GetPendingGeometryJobCPUFence();
size_t GetGeometryJobRecordCount();

// The operations with the choice of running at once (schedule false: the job runs on the
// calling thread and is finished before returning); the device operations schedule.
void ScheduleGeometryJobs(GfxDevice& device, JobFunc* function, const GeometryJobDesc* jobs, int32_t count, bool schedule);
void ScheduleScratchGeometryJobs(JobFunc* function, ScratchFenceFunc* fenceCallback, ScratchJobDesc* jobs, int32_t count, bool schedule);
int32_t ScheduleGeometryJobsWithCallbacks(GfxDevice& device, int32_t jobIndex, JobForEachFunc* perItem, JobFunc* combine, GeometryPrepareFunc* prepare,
                                          ForEachGeometryItem* items, int32_t count, const GfxGeometryRange& vertices, const GfxGeometryRange& indices,
                                          bool schedule);
// Waits for the job and ends its buffer writes on `device`; a job not pending is left alone.
void FinishGeometryJob(GfxDevice& device, uint32_t jobIndex);

// Copies n indices rebased from first vertex f to w vertices already written; strips get the
// two connecting indices after the first mesh and a repeat of an odd last index.
uint32_t CopyBatchIndices(uint16_t* destination, const uint16_t* source, uint32_t sourceOffset, uint32_t count, uint32_t firstVertex,
                          uint32_t verticesWritten, bool strip);

// The vertex source of one batched mesh, unpacked from its 64-bit stream layout.
struct BatchVertexSource
{
    const uint8_t* stream0 = nullptr;
    uint32_t stride0 = 0;
    const uint8_t* stream1 = nullptr; // null without a second stream
    uint32_t stride1 = 0;
};
BatchVertexSource UnpackBatchStreams(const uint8_t* vertexData, uint32_t firstVertex, uint64_t streamLayout);
// The mesh side's transform kernels: positions, normals and tangents by the matrix, the other
// channels of the mask copied; returns the vertices written.
extern Slot<uint32_t(uint8_t* destination, const Matrix4x4f& matrix, const BatchVertexSource& source, uint32_t vertexCount, uint32_t channelMask,
                     const VertexChannelsInfo& channels)>
    gTransformBatchVerticesKernel;
uint32_t TransformBatchVertices(uint8_t* destination, const Matrix4x4f& matrix, const uint8_t* vertexData, uint32_t firstVertex, uint32_t vertexCount,
                                uint64_t streamLayout, uint32_t channelMask, const VertexChannelsInfo& channels);

// Primitives that n indices (or vertices) of a topology make; quads count their triangles.
uint64_t PrimitiveCountForTopology(int32_t topology, uint64_t n);
