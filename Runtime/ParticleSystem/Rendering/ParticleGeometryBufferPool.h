#pragma once
// Vertex and index buffers that stay mapped between frames, for particle geometry jobs that a
// render thread's device client runs: one buffer per request and frame, grown or extended at
// the device's frame event when requests did not fit. Requests it cannot serve get an empty
// chunk and the caller takes the device's per-frame buffers.
#include <cstdint>
#include "Runtime/Graphics/Mesh/SharedGeometry.h"

class GfxDevice;
class GfxBuffer;

struct PooledGeometryBuffer
{
    GfxBuffer* buffer;
    void* mapping;    // null while not mapped
    uint8_t inUse[2]; // by frame parity
};

namespace ParticleGeometryBufferPool
{
// A mapped buffer of at least `bytes` for this frame, or an empty chunk. Main thread.
DynamicBufferRef Acquire(GfxDevice& device, uint32_t target, uint64_t bytes);
void Create();
// The device's frame event: 0 on the main thread, 1 where the real device runs.
void OnDeviceFrame(GfxDevice* device, int32_t flag);
// Engine clean-up: ends the mappings on the device thread and gives every buffer back.
void Shutdown();

// What the pool holds, for tests: pool 0 vertex buffers, 1 index buffers.
uint32_t GetBufferCount(int pool);
const PooledGeometryBuffer* GetBuffer(int pool, uint32_t index);
uint64_t GetWantedSize(int pool);
uint64_t GetWantedCount(int pool);
} // namespace ParticleGeometryBufferPool
