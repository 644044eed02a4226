#pragma once
// A canvas's one vertex buffer and one 16-bit index buffer: their vertex layout, the pair both
// the canvas and its batch renderers draw from, and the fill that writes them from the geometry
// records of a rebuild.
#include <atomic>
#include <cstdint>
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/Jobs/JobTypes.h"
#include "Runtime/Memory/MemoryLabels.h"

class GfxBuffer;
class GfxDevice;

namespace UI
{
struct CanvasBatchData;
struct UIGeometryRecord;

// Extra vertex channels a canvas asks for ("m_AdditionalShaderChannelsFlag").
enum UIShaderChannelFlags : int32_t
{
    kUIChannelUV1 = 1,
    kUIChannelUV2 = 2,
    kUIChannelUV3 = 4,
    kUIChannelNormal = 8,
    kUIChannelTangent = 16,
};

// Position, colour and uv0 always; the others as the flags ask.
int32_t GetUIVertexStride(int32_t channelFlags);
// The device channel mask of that layout (bit 0 position, 1 normal, 2 tangent, 3 colour, 4-7 uv0-uv3).
int32_t GetUIChannelMask(int32_t channelFlags);

// One packed stream of the channels in `available` (default formats: 3 floats position and
// normal, 4 floats tangent, 4 bytes colour, 2 floats per uv set); a channel in `required` but not
// available repeats the entry before it. Returns the stride.
uint32_t BuildUIVertexLayout(VertexChannelsInfo& layout, uint32_t available, uint32_t required);

// Shared by a canvas's batch data and the batch renderers drawing from it; the count is changed
// on the main thread only.
struct UIBufferPair
{
    MemLabelId label = kMemRenderer;
    int32_t refCount = 1;
    GfxBuffer* vertices = nullptr;
    GfxBuffer* indices = nullptr;
};
void RetainUIBufferPair(UIBufferPair* pair);
// The last reference deletes both buffers and frees the pair; null is ignored.
void ReleaseUIBufferPair(UIBufferPair* pair);

// Keeps the pair when only the canvas holds it and it is large enough, else makes a new one.
void EnsureCanvasBuffers(CanvasBatchData& data, int32_t vertexTotal, int32_t indexTotal, int32_t channelFlags);

inline constexpr uint32_t kUIRecordBlockShift = 28;
// A large canvas's fill is shared by the threads a rebuild keeps busy: two workers and the
// thread waiting for it.
inline constexpr int32_t kMaxUIFillParts = 3;
// The sorted records are filled in runs of at least kMinUIFillChunkRecords, at most this many.
inline constexpr int32_t kMaxUIFillChunks = 64;
inline constexpr int32_t kMinUIFillChunkRecords = 256;

// What one rebuild hands the fill; the fill frees it.
struct UIFillJobData
{
    GeometryJobData mapped; // the device writes the mapped pointers here: keep first
    JobFence batchFence;
    // The k-th sorted instruction's record is the one order[k] names: the block in its top bits
    // (from kUIRecordBlockShift on), the place in that block below them. It is drawn from
    // baseVertices[k] (its own base vertex is not read).
    UIGeometryRecord* const* recordBlocks = nullptr;
    const int32_t* order = nullptr;
    const uint32_t* baseVertices = nullptr;
    int32_t recordCount = 0;
    void* resultOwner = nullptr; // freed with the records
    void (*freeResult)(void*) = nullptr;
    uint8_t linear = 0;
    int32_t channelFlags = 0;
    int32_t stride = 24;
    // The records are filled in chunks of chunkRecords, taken in turn by whoever fills: a chunk
    // once batch forming has passed it (the first `formed` records have their base vertices),
    // its vertices and indices written from chunkVertices[c] and chunkIndices[c] on. So the
    // fill may start beside batch forming once the buffers are mapped.
    int32_t chunkRecords = 1;
    int32_t chunkCount = 0;
    uint32_t chunkVertices[kMaxUIFillChunks] = {};
    uint32_t chunkIndices[kMaxUIFillChunks] = {};
    std::atomic<int32_t> formed{0};
    std::atomic<int32_t> nextChunk{0};
    // The fill jobs batch forming started beside it, which may outlast the batch fence: the
    // geometry job waits for them before it frees what they read.
    JobFence besideForming;
};
// Writes the vertices and rebased indices of the valid records; returns (vertices, indices) written.
struct UIFillCounts
{
    uint32_t vertices = 0;
    uint32_t indices = 0;
};
UIFillCounts FillCanvasGeometry(const UIGeometryRecord* records, int32_t count, uint8_t* vertexOut, uint16_t* indexOut, int32_t channelFlags, bool linear);
// Fills the chunks nobody has taken yet, each once batch forming has passed it. The buffers
// must have been mapped.
void FillCanvasChunks(UIFillJobData& fill);
// The device geometry job: waits on the batch fence, fills what is left when both pointers are
// mapped, waits for the fill jobs started beside batch forming, then drops the records' mesh
// references and frees everything of the rebuild.
void FillCanvasGeometryJob(void* userData);
// Schedules the fill of `fill` into the canvas's buffers as a device geometry job.
void ScheduleCanvasFill(GfxDevice& device, CanvasBatchData& data, UIFillJobData* fill, int32_t vertexTotal, int32_t indexTotal);
} // namespace UI
