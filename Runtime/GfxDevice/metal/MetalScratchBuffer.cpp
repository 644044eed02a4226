#include "Runtime/GfxDevice/metal/MetalScratchBuffer.h"
#include <algorithm>
#include <cmath>
#include <cstdio>
#include "Runtime/GfxDevice/metal/MetalFrame.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"

using namespace host::metal;

namespace
{
double (*s_Clock)() = &GetTimeSinceStartup;

uint32_t NextPowerOfTwo(uint32_t value)
{
    uint32_t result = 1;
    while (result < value && result < 0x80000000u)
        result <<= 1;
    return result;
}

bool Finished(int32_t frame) { return frame < MetalCompletedFrame.load(std::memory_order_relaxed); }

Buffer* NewScratchBuffer(MetalScratchBuffer& s, uint32_t size)
{
    Device* device = GetMetalDevice();
    if (device == nullptr)
        return nullptr;
    const uint32_t length = size <= s.chunkSize ? s.chunkSize : NextPowerOfTwo(size);
    Buffer* buffer = nullptr;
    if (s.kind == kMetalScratchComputeData && GetGraphicsCaps().metal.isSystem10Family1v3)
    {
        if (s.scratchHeap == nullptr)
        {
            Ref<HeapDescriptor> descriptor = Ref<HeapDescriptor>::Adopt(new HeapDescriptor());
            descriptor->storageMode = kStorageModePrivate;
            descriptor->size = device->heapBufferSizeAndAlignWithLength(s.heapSize, kResourceStorageModePrivate).first;
            s.scratchHeap = VX_NEW(MetalScratchHeap, kMemGfxDevice);
            s.scratchHeap->heap = Ref<Heap>::Adopt(device->newHeapWithDescriptor(*descriptor));
            if (s.scratchHeap->heap)
            {
                s.scratchHeap->heap->setPurgeableState(3);
                char label[64];
                std::snprintf(label, sizeof(label), "HeapScratchBuffer%d", s.kind);
                s.scratchHeap->heap->setLabel(label);
            }
            s.scratchHeap->fence = Ref<Fence>::Adopt(device->newFence());
        }
        if (s.scratchHeap->heap)
            buffer = s.scratchHeap->heap->newBufferWithLength(length, kResourceStorageModePrivate);
    }
    // A full heap falls back to device buffers.
    if (buffer == nullptr)
        buffer = device->newBufferWithLength(length, s.kind == kMetalScratchWriteCombined ? uint64_t(kResourceCPUCacheModeWriteCombined) : uint64_t(0));
    if (buffer == nullptr)
        return nullptr;
    ++s.bufferSequence;
    char label[64];
    std::snprintf(label, sizeof(label), "ScratchBuffer%d_%i", s.kind, s.bufferSequence);
    buffer->setLabel(label);
    return buffer;
}

void SetChunkBuffer(MetalScratchChunk& chunk, Buffer* buffer)
{
    chunk.buffer = Ref<Buffer>::Adopt(buffer);
    chunk.length = buffer != nullptr ? uint32_t(buffer->length()) : 0;
    chunk.contents = buffer != nullptr ? static_cast<uint8_t*>(buffer->contents()) : nullptr;
}

// Makes a chunk of at least `size` bytes current.
bool NextChunk(MetalScratchBuffer& s, uint32_t size)
{
    if (s.currentChunk != nullptr)
        s.retiredChunks.push_back(std::exchange(s.currentChunk, nullptr));
    const size_t retired = s.retiredChunks.size();
    MetalScratchChunk* taken = nullptr;
    if ((s.targetChunks == 0 || retired >= s.targetChunks) && !s.retiredChunks.empty() && Finished(s.retiredChunks.front()->frame))
    {
        taken = s.retiredChunks.front();
        s.retiredChunks.pop_front();
        if (taken->length >= size)
            s.currentChunk = taken;
    }
    if (s.currentChunk == nullptr)
    {
        if (retired < s.poolLimit)
        {
            if (taken != nullptr)
                s.retiredChunks.push_front(taken);
            Buffer* buffer = NewScratchBuffer(s, size);
            if (buffer == nullptr)
                return false;
            MetalScratchChunk* chunk = VX_NEW(MetalScratchChunk, kMemGfxDevice);
            chunk->kind = s.kind;
            SetChunkBuffer(*chunk, buffer);
            s.currentChunk = chunk;
        }
        else
        {
            // The pool is full: the oldest chunk gets a fresh buffer; the old one lives on as
            // long as command buffers in flight hold it.
            if (taken == nullptr)
            {
                taken = s.retiredChunks.front();
                s.retiredChunks.pop_front();
            }
            Buffer* buffer = NewScratchBuffer(s, size);
            if (buffer == nullptr)
            {
                s.retiredChunks.push_front(taken);
                return false;
            }
            SetChunkBuffer(*taken, buffer);
            s.currentChunk = taken;
        }
    }
    s.currentChunk->used = 0;
    s.currentChunk->frame = MetalFrameCounter.load(std::memory_order_relaxed);
    ++s.chunksThisFrame;
    return true;
}

uint32_t AlignUp(uint32_t value, uint32_t alignment) { return alignment == 0 ? value : (value + alignment - 1) / alignment * alignment; }
} // namespace

MetalScratchBuffer::MetalScratchBuffer(int32_t kind, uint32_t chunkSize, uint32_t poolLimit, uint32_t keepMinimum, uint32_t heapSize)
    : kind(kind), chunkSize(chunkSize), poolLimit(poolLimit), keepMinimum(keepMinimum), windowStart(s_Clock()), trimCap(poolLimit), heapSize(heapSize)
{
}

MetalScratchBuffer::~MetalScratchBuffer()
{
    for (MetalScratchChunk* chunk : retiredChunks)
        FreeScratchChunk(chunk);
    retiredChunks.clear();
    aliasableBuffers.clear();
    if (currentChunk != nullptr)
    {
        if (Finished(currentChunk->frame))
            FreeScratchChunk(currentChunk);
        else if (std::deque<MetalScratchChunk*>* deferred = GetMetalDeferredScratchChunks())
            deferred->push_back(currentChunk);
        else
            FreeScratchChunk(currentChunk); // no device to wait on: nothing is in flight
        currentChunk = nullptr;
    }
    VX_DELETE(scratchHeap, kMemGfxDevice);
    trimCap = poolLimit;
    framesSinceTrim = 0;
}

void FreeScratchChunk(MetalScratchChunk* chunk) { VX_DELETE(chunk, kMemGfxDevice); }

void* ScratchAllocate(MetalScratchBuffer& s, uint32_t size, MetalScratchAllocation* allocation, uint32_t alignment)
{
    Mutex::AutoLock lock(s.mutex);
    uint64_t offset = s.currentChunk != nullptr ? AlignUp(s.currentChunk->used, alignment) : 0;
    if (s.currentChunk == nullptr || s.currentChunk->frame != MetalFrameCounter.load(std::memory_order_relaxed) || s.currentChunk->length < offset + size)
    {
        if (!NextChunk(s, size))
            return nullptr;
        offset = 0;
    }
    MetalScratchChunk& chunk = *s.currentChunk;
    if (chunk.length < offset + size)
        return nullptr;
    if (allocation != nullptr)
    {
        // The record usually holds this chunk's buffer already: no reference traffic then.
        if (allocation->buffer.Get() != chunk.buffer.Get())
            allocation->buffer = chunk.buffer;
        allocation->contents = chunk.contents;
        allocation->offset = uint32_t(offset);
        allocation->size = size;
        allocation->frame = MetalFrameCounter.load(std::memory_order_relaxed);
    }
    chunk.used = uint32_t(offset + size);
    return chunk.contents != nullptr ? chunk.contents + offset : nullptr;
}

void BeginScratchFrame(MetalScratchBuffer& s)
{
    const int32_t now = MetalFrameCounter.load(std::memory_order_relaxed);
    if (s.frame == now)
        return;
    s.frame = now;
    const double time = s_Clock();
    if (time - s.windowStart >= 10.0)
    {
        s.windowStart = time;
        s.sampledFrames = s.sampledChunks = 0;
    }
    if (s.chunksThisFrame != 0)
    {
        s.sampledFrames += 1;
        s.sampledChunks += s.chunksThisFrame;
        s.chunksThisFrame = 0;
        s.averageChunks = uint32_t(std::floor(float(s.sampledChunks) / float(s.sampledFrames) + 0.5f));
        s.targetChunks = 3 * s.averageChunks;
    }
    if (++s.framesSinceTrim >= 60)
    {
        uint32_t idle = 0;
        for (MetalScratchChunk* chunk : s.retiredChunks)
            idle += Finished(chunk->frame);
        s.trimCap = std::min(idle, s.trimCap);
        if (s.trimCap > 1)
        {
            Mutex::AutoLock lock(s.mutex);
            uint32_t quota = std::max(1u, (s.trimCap - 1) / 3);
            for (auto it = s.retiredChunks.begin(); it != s.retiredChunks.end() && quota > 0;)
            {
                const size_t count = s.retiredChunks.size();
                if (count <= s.keepMinimum || (s.targetChunks != 0 && count <= s.targetChunks))
                    break;
                if (Finished((*it)->frame))
                {
                    FreeScratchChunk(*it);
                    it = s.retiredChunks.erase(it);
                    --quota;
                }
                else
                    ++it;
            }
        }
        s.trimCap = s.poolLimit;
        s.framesSinceTrim = 0;
    }
    s.mutex.Lock();
    while (!s.aliasableBuffers.empty())
    {
        Ref<Buffer> buffer = s.aliasableBuffers.front();
        s.aliasableBuffers.pop_front();
        s.mutex.Unlock();
        buffer->makeAliasable();
        s.mutex.Lock();
    }
    s.mutex.Unlock();
}

bool TrackAliasableAllocation(MetalScratchBuffer& s, const MetalScratchAllocation& allocation)
{
    if (!GetGraphicsCaps().metal.isSystem10Family1v3 || !allocation.buffer || allocation.buffer->heap() == nullptr)
        return false;
    Mutex::AutoLock lock(s.mutex);
    if (std::find(s.aliasableBuffers.begin(), s.aliasableBuffers.end(), allocation.buffer) == s.aliasableBuffers.end())
        s.aliasableBuffers.push_back(allocation.buffer);
    return true;
}

void ReleaseDeferredChunks(std::deque<MetalScratchChunk*>& chunks, bool force)
{
    if (!force && MetalFrameCounter.load(std::memory_order_relaxed) % 10 != 0)
        return;
    for (auto it = chunks.begin(); it != chunks.end();)
    {
        if (force || Finished((*it)->frame))
        {
            FreeScratchChunk(*it);
            it = chunks.erase(it);
        }
        else
            ++it;
    }
}

void SetMetalScratchClock(double (*clock)()) { s_Clock = clock != nullptr ? clock : &GetTimeSinceStartup; }
