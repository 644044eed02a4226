#pragma once
// Per-frame GPU memory: a bump allocator over a pool of framework buffers ("chunks"). A chunk
// is reused only once the GPU has completed the frame that last wrote it, which the frame
// numbers tell without fences because the CPU runs at most four frames ahead.
#include <cstdint>
#include <deque>
#include "Host/Metal/MetalDevice.h"
#include "Runtime/Threads/Mutex.h"

struct MetalScratchAllocation
{
    host::metal::Ref<host::metal::Buffer> buffer;
    uint8_t* contents = nullptr; // the start of the buffer
    uint32_t offset = 0;
    uint32_t size = 0;
    int32_t frame = 0;
};

struct MetalScratchChunk
{
    int32_t kind = 0;
    host::metal::Ref<host::metal::Buffer> buffer;
    int32_t frame = 0;
    uint32_t used = 0;
    uint32_t length = 0;
    uint8_t* contents = nullptr; // null for private storage
};

struct MetalScratchHeap
{
    host::metal::Ref<host::metal::Fence> fence;
    host::metal::Ref<host::metal::Heap> heap;
};

enum MetalScratchKind : int32_t
{
    kMetalScratchConstants = 0,
    kMetalScratchBuffer = 1,
    kMetalScratchCompute = 4,
    kMetalScratchComputeData = 5,
    kMetalScratchWriteCombined = 6,
};

class MetalScratchBuffer
{
public:
    MetalScratchBuffer(int32_t kind, uint32_t chunkSize, uint32_t poolLimit, uint32_t keepMinimum, uint32_t heapSize = 0);
    virtual ~MetalScratchBuffer();
    MetalScratchBuffer(const MetalScratchBuffer&) = delete;
    MetalScratchBuffer& operator=(const MetalScratchBuffer&) = delete;

    int32_t kind;
    int32_t bufferSequence = -1;
    int32_t frame = -1;
    uint32_t chunkSize;
    uint32_t poolLimit;
    uint32_t keepMinimum;
    uint32_t targetChunks = 0;
    uint32_t sampledFrames = 0, sampledChunks = 0;
    uint32_t chunksThisFrame = 0;
    uint32_t averageChunks = 0;
    double windowStart;
    uint32_t trimCap;
    uint32_t framesSinceTrim = 0;
    MetalScratchChunk* currentChunk = nullptr;
    std::deque<MetalScratchChunk*> retiredChunks;
    MetalScratchHeap* scratchHeap = nullptr;
    uint32_t heapSize;
    std::deque<host::metal::Ref<host::metal::Buffer>> aliasableBuffers;
    Mutex mutex;
};

// A block of `size` bytes at an offset that is a multiple of `alignment` (0: no rounding),
// valid for the frame being recorded; null only when no buffer can be made.
void* ScratchAllocate(MetalScratchBuffer& scratch, uint32_t size, MetalScratchAllocation* allocation, uint32_t alignment);
void BeginScratchFrame(MetalScratchBuffer& scratch);
bool TrackAliasableAllocation(MetalScratchBuffer& scratch, const MetalScratchAllocation& allocation);
// Frees the chunks whose frame the GPU has completed (all of them with `force`); runs only on
// frames that are multiples of 10 unless forced.
void ReleaseDeferredChunks(std::deque<MetalScratchChunk*>& chunks, bool force);
void FreeScratchChunk(MetalScratchChunk* chunk);

// The window clock of the chunk statistics (seconds); tests inject their own, null restores it.
void SetMetalScratchClock(double (*clock)());
