#pragma once
// A vertex, index or compute buffer of the Metal device: its bytes are a region handed out by
// a scratch buffer. A buffer the CPU rewrites while the GPU may still read it moves to a fresh
// region on write; compute buffers keep a four-byte counter before their data and remember
// the command buffer that last wrote them on the GPU.
#include <cstdint>
#include <memory>
#include "Host/Metal/MetalCommands.h"
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/GfxDevice/metal/MetalScratchBuffer.h"
#include "Runtime/Utilities/CoreString.h"

enum : uint32_t
{
    kMetalBufferComputeTargets = 0x1F0,
    kMetalBufferCounterTargets = 0xC0,
};

class BufferMetal : public GfxBuffer
{
public:
    BufferMetal() = default;
    ~BufferMetal() override;

    void ReleaseStorage();
    void CreateStorage(const void* data, bool dynamic);
    // The address to write `size` bytes at `offset` of the data area (0: to its end).
    uint8_t* BeginWrite(uint64_t offset, uint64_t size);
    // The stamp, closing the write.
    void EndWrite();
    void WaitForGpuWrites(host::metal::Ref<host::metal::CommandBuffer>& writer);
    void SetName(const char* name);
    uint8_t* Data() const { return allocation.contents ? allocation.contents + allocation.offset + headerSize : nullptr; }

    MetalScratchAllocation allocation;
    std::unique_ptr<MetalScratchBuffer> ownScratch;
    int64_t writeOffset = -1, writeSize = -1;
    bool movedDuringWrite = false;
    core::string name{kMemString};
    bool movesOnWrite = false;
    bool ownsStorage = false;
    uint32_t headerSize = 0;
    host::metal::Ref<host::metal::CommandBuffer> lastGpuWriter;
    host::metal::Ref<host::metal::CommandBuffer> lastGpuCounterWriter;
    bool writtenByGpu = false;
    bool hasCounter = false;
};
