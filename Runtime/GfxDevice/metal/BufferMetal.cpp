#include "Runtime/GfxDevice/metal/BufferMetal.h"
#include <algorithm>
#include <cstdio>
#include <cstring>
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Utilities/Word.h"

using namespace host::metal;

namespace
{
int32_t CurrentFrame() { return MetalFrameCounter.load(std::memory_order_relaxed); }
bool GpuMayRead(int32_t frame) { return !(frame < MetalCompletedFrame.load(std::memory_order_acquire)); }
bool IsCompute(const GfxBuffer& buffer) { return (buffer.desc.target & kMetalBufferComputeTargets) != 0; }

// The device's current command buffer, which records the GPU write.
void RecordGpuWrite(BufferMetal& buffer, MetalCommandContext& context)
{
    buffer.writtenByGpu = true;
    buffer.lastGpuWriter = context.currentCommandBuffer;
}
} // namespace

BufferMetal::~BufferMetal() { ReleaseStorage(); }

void BufferMetal::ReleaseStorage()
{
    allocation = MetalScratchAllocation{};
    writeOffset = writeSize = -1;
    lastGpuWriter.Reset();
    lastGpuCounterWriter.Reset();
    headerSize = 0;
    ownScratch.reset();
    if (IsCompute(*this))
        if (GfxDeviceMetal* device = GetMetalGfxDevice())
        {
            auto& registry = device->GetComputeBuffers();
            auto found = registry.find(desc.computeBufferId);
            if (found != registry.end() && found->second == this)
                registry.erase(found);
        }
}

void BufferMetal::CreateStorage(const void* data, bool dynamic)
{
    ReleaseStorage();
    ownsStorage = !dynamic;
    uint32_t n = desc.size;
    if (!dynamic && n == 0)
    {
        PrintfConsole("Metal: buffer with 0 size was requested\n");
        n = 1;
    }
    hasCounter = (desc.target & kMetalBufferCounterTargets) != 0;
    const bool compute = IsCompute(*this);
    movesOnWrite = !dynamic && ((desc.usage != 0 && desc.usage != 4) || compute);
    if (compute)
    {
        headerSize = 4;
        n += 4;
    }
    if (!dynamic)
    {
        const int32_t kind = compute ? kMetalScratchCompute : desc.usage == 4 ? kMetalScratchWriteCombined
                                                                              : kMetalScratchBuffer;
        ownScratch = std::make_unique<MetalScratchBuffer>(kind, n, movesOnWrite ? 16u : 1u, movesOnWrite ? 4u : 1u);
        // A buffer that moves on its first write takes its region then.
        if (!(data != nullptr && movesOnWrite && desc.usage != 4))
            ScratchAllocate(*ownScratch, n, &allocation, 1);
        if (data != nullptr)
        {
            if (uint8_t* bytes = BeginWrite(0, n))
            {
                if (compute)
                    std::memset(bytes, 0, 4);
                std::memcpy(bytes + headerSize, data, desc.size);
            }
            EndWrite();
        }
    }
    if (compute)
    {
        char label[32];
        std::snprintf(label, sizeof(label), "Compute_%d", int(desc.computeBufferId));
        SetName(label);
        if (dynamic && allocation.contents != nullptr)
            std::memset(allocation.contents + allocation.offset, 0, allocation.size);
        if (GfxDeviceMetal* device = GetMetalGfxDevice())
            device->GetComputeBuffers()[desc.computeBufferId] = this;
    }
}

uint8_t* BufferMetal::BeginWrite(uint64_t offset, uint64_t size)
{
    const uint64_t area = ownsStorage && ownScratch ? ownScratch->chunkSize : allocation.size;
    if (size == 0)
        size = area > offset ? area - offset : 0;
    if (movesOnWrite && ownsStorage && ownScratch && (!allocation.buffer || GpuMayRead(allocation.frame)))
    {
        BeginScratchFrame(*ownScratch);
        const MetalScratchAllocation old = allocation;
        MetalScratchAllocation fresh;
        if (ScratchAllocate(*ownScratch, ownScratch->chunkSize, &fresh, 1) != nullptr)
        {
            if (old.contents != nullptr && fresh.contents != nullptr)
                std::memcpy(fresh.contents + fresh.offset, old.contents + old.offset, std::min(fresh.size, old.size));
            allocation = fresh;
            movedDuringWrite = true;
            if (!name.empty())
                allocation.buffer->setLabel(name.c_str());
        }
    }
    // A range past the region would write outside the buffer.
    if (allocation.contents == nullptr || offset > allocation.size || size > allocation.size - offset)
        return nullptr;
    writeOffset = int64_t(offset);
    writeSize = int64_t(size);
    return allocation.contents + allocation.offset + offset;
}

void BufferMetal::EndWrite()
{
    allocation.frame = CurrentFrame();
    writeOffset = writeSize = -1;
}

void BufferMetal::WaitForGpuWrites(Ref<CommandBuffer>& writer)
{
    if (!writer)
        return;
    GfxDeviceMetal* device = GetMetalGfxDevice();
    if (device == nullptr)
    {
        writer.Reset();
        return;
    }
    MetalCommandContext& context = device->GetContext();
    if (writer->status() < kStatusCommitted)
    {
        if (context.renderEncoderOpen)
            device->FinishPendingRenderTargetWork(false);
        writtenByGpu = false;
        CommitCommandBuffer(context, WaitNone);
        EnsureCommandBuffer(context);
    }
    if (writer->status() <= kStatusScheduled)
        writer->waitUntilCompleted();
    if (writtenByGpu)
    {
        if (context.renderEncoderOpen)
            device->FinishPendingRenderTargetWork(false);
        CommitCommandBuffer(context, WaitCompleted);
        EnsureCommandBuffer(context);
        writtenByGpu = false;
    }
    writer.Reset();
}

void BufferMetal::SetName(const char* text)
{
    name = text != nullptr ? text : "";
    if (allocation.buffer && !name.empty())
        allocation.buffer->setLabel(name.c_str());
}

// ---- The buffer operations of the devices ----

GfxBuffer* GfxDeviceMetalBase::CreateBuffer(const GfxBufferDesc&)
{
    ErrorString("Can't allocate buffers from graphics jobs");
    return nullptr;
}

void GfxDeviceMetalBase::UpdateBuffer(GfxBuffer*, const void*, uint32_t) { ErrorString("Can't initialize buffers from graphics jobs"); }
void GfxDeviceMetalBase::DeleteBuffer(GfxBuffer*) { ErrorString("Can't delete buffers from graphics jobs"); }

GfxBuffer* GfxDeviceMetalBase::CreateDynamicBuffer(uint32_t size, uint32_t target, uint32_t stride, void** mapped)
{
    if (mapped != nullptr)
        *mapped = nullptr;
    BufferMetal* buffer = VX_NEW(BufferMetal, kMemGfxDevice);
    buffer->desc.target = target;
    buffer->desc.usage = 1;
    buffer->desc.flags = 1;
    buffer->desc.stride = stride;
    buffer->CreateStorage(nullptr, true);
    // The region is this frame's block of the constant scratch memory.
    void* bytes = ScratchAllocate(*m_ConstantScratch, std::max(size, 1u), &buffer->allocation, 64);
    buffer->desc.size = bytes != nullptr ? buffer->allocation.size : 0;
    if (mapped != nullptr)
        *mapped = bytes;
    MoveBufferToFront(buffer);
    return buffer;
}

void GfxDeviceMetalBase::UpdateBufferData(GfxBuffer* gfxBuffer, const void* data, uint32_t offset, uint32_t size)
{
    auto* buffer = static_cast<BufferMetal*>(gfxBuffer);
    if (buffer == nullptr || data == nullptr || !buffer->ownScratch)
        return;
    // The whole data area unless a range inside it is named.
    const uint32_t area = buffer->ownScratch->chunkSize - buffer->headerSize;
    if (size == 0)
        offset = 0, size = area;
    if (offset > area || size > area - offset)
    {
        ErrorString("UpdateBufferData: the range lies outside the buffer");
        return;
    }
    if (uint8_t* bytes = buffer->BeginWrite(buffer->headerSize + offset, size))
        std::memcpy(bytes, data, size);
    buffer->EndWrite();
    AddBufferUploadStats(m_FrameStats, buffer->desc.target, size);
}

void* GfxDeviceMetalBase::BeginBufferWrite(GfxBuffer* buffer, uint32_t offset, uint32_t size)
{
    return buffer != nullptr ? static_cast<BufferMetal*>(buffer)->BeginWrite(offset, size) : nullptr;
}

void GfxDeviceMetalBase::EndBufferWrite(GfxBuffer* gfxBuffer, uint32_t bytesWritten)
{
    auto* buffer = static_cast<BufferMetal*>(gfxBuffer);
    if (buffer == nullptr)
        return;
    buffer->EndWrite();
    buffer->movedDuringWrite = false;
    AddBufferUploadStats(m_FrameStats, buffer->desc.target, bytesWritten);
}

void* GfxDeviceMetalBase::GetNativeBufferPointer(GfxBuffer* gfxBuffer)
{
    auto* buffer = static_cast<BufferMetal*>(gfxBuffer);
    if (buffer == nullptr)
        return nullptr;
    buffer->allocation.frame = CurrentFrame();
    return buffer->allocation.buffer.Get();
}

GfxBuffer* GfxDeviceMetal::CreateBuffer(const GfxBufferDesc& desc)
{
    BufferMetal* buffer = VX_NEW(BufferMetal, kMemGfxDevice);
    buffer->desc = desc;
    buffer->ownsStorage = true;
    return buffer;
}

void GfxDeviceMetal::UpdateBuffer(GfxBuffer* gfxBuffer, const void* data, uint32_t)
{
    auto* buffer = static_cast<BufferMetal*>(gfxBuffer);
    if (buffer == nullptr)
        return;
    if (data != nullptr || buffer->ownsStorage)
        buffer->CreateStorage(data, false);
    if (data != nullptr)
        AddBufferUploadStats(m_FrameStats, buffer->desc.target, buffer->desc.size);
    MoveBufferToFront(buffer);
}

void GfxDeviceMetal::DeleteBuffer(GfxBuffer* gfxBuffer)
{
    if (gfxBuffer == nullptr)
        return;
    UnlinkBuffer(gfxBuffer);
    VX_DELETE(static_cast<BufferMetal*>(gfxBuffer), kMemGfxDevice);
}

void GfxDeviceMetal::SetBufferName(GfxBuffer* buffer, const char* name)
{
    if (buffer != nullptr)
        static_cast<BufferMetal*>(buffer)->SetName(name);
}

void GfxDeviceMetal::CopyBuffer(GfxBuffer* gfxSource, GfxBuffer* gfxDestination)
{
    auto* source = static_cast<BufferMetal*>(gfxSource);
    auto* destination = static_cast<BufferMetal*>(gfxDestination);
    if (source == nullptr || destination == nullptr || !source->allocation.buffer || !destination->allocation.buffer)
        return;
    // A smaller destination would take the copy past its end.
    if (destination->allocation.size - destination->headerSize < source->desc.size)
    {
        ErrorString(Format("CopyBuffer: the destination (%u bytes) is smaller than the source (%u bytes); nothing is copied",
                           destination->allocation.size - destination->headerSize, source->desc.size)
                        .c_str());
        return;
    }
    if (m_Context.renderEncoderOpen)
        EndRenderEncoder(m_Context);
    Ref<BlitCommandEncoder> blit = Ref<BlitCommandEncoder>::Adopt(NewBlitEncoder(m_Context));
    if (!blit)
        return;
    blit->copyFromBuffer(source->allocation.buffer.Get(), source->allocation.offset + source->headerSize, destination->allocation.buffer.Get(),
                         destination->allocation.offset + destination->headerSize, source->desc.size);
    blit->endEncoding();
    RecordGpuWrite(*destination, m_Context);
}

void GfxDeviceMetal::SetComputeBufferData(uint32_t id, const void* data, uint32_t size, uint32_t offset)
{
    BufferMetal* buffer = FindComputeBuffer(id);
    if (buffer == nullptr || data == nullptr)
        return;
    if (offset > buffer->desc.size || size > buffer->desc.size - offset)
    {
        ErrorString(Format("SetComputeBufferData: %u bytes at offset %u lie outside the buffer's %u bytes", size, offset, buffer->desc.size).c_str());
        return;
    }
    buffer->WaitForGpuWrites(buffer->lastGpuWriter);
    buffer->WaitForGpuWrites(buffer->lastGpuCounterWriter);
    if (uint8_t* bytes = buffer->BeginWrite(buffer->headerSize + offset, size))
        std::memcpy(bytes, data, size);
    buffer->EndWrite();
}

void GfxDeviceMetal::GetComputeBufferData(uint32_t id, void* out, uint32_t size, uint32_t offset)
{
    BufferMetal* buffer = FindComputeBuffer(id);
    if (buffer == nullptr || out == nullptr)
        return;
    buffer->WaitForGpuWrites(buffer->lastGpuWriter);
    const uint32_t available = buffer->allocation.size > buffer->headerSize ? buffer->allocation.size - buffer->headerSize : 0;
    if (offset >= available || buffer->Data() == nullptr)
        return;
    std::memcpy(out, buffer->Data() + offset, std::min(size, available - offset));
}

void GfxDeviceMetal::SetComputeBufferCounterValue(uint32_t id, uint32_t value)
{
    BufferMetal* buffer = FindComputeBuffer(id);
    if (buffer == nullptr || !buffer->hasCounter)
        return;
    buffer->WaitForGpuWrites(buffer->lastGpuCounterWriter);
    if (uint8_t* bytes = buffer->BeginWrite(0, 4))
        std::memcpy(bytes, &value, 4);
    buffer->EndWrite();
}

void GfxDeviceMetal::CopyComputeBufferCount(uint32_t sourceId, uint32_t destinationId, uint32_t offset)
{
    BufferMetal* source = FindComputeBuffer(sourceId);
    BufferMetal* destination = FindComputeBuffer(destinationId);
    if (source == nullptr || destination == nullptr || !source->allocation.buffer || !destination->allocation.buffer)
        return;
    if (uint64_t(destination->headerSize) + offset + 4 > destination->allocation.size)
        return;
    FinishPendingRenderTargetWork(false);
    Ref<BlitCommandEncoder> blit = Ref<BlitCommandEncoder>::Adopt(NewBlitEncoder(m_Context));
    if (!blit)
        return;
    blit->copyFromBuffer(source->allocation.buffer.Get(), source->allocation.offset, destination->allocation.buffer.Get(),
                         destination->allocation.offset + destination->headerSize + offset, 4);
    blit->endEncoding();
    RecordGpuWrite(*destination, m_Context);
}
