#pragma once
// ThreadedDynamicVBO: the device client's dynamic vertex and index buffer. Callers fill
// scratch memory on the main thread; the released chunk travels in the command stream and the
// render thread copies it into the real device's dynamic buffer. Without a render thread to
// write to, every call goes to the real device's buffer at once.
#include <cstdint>
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/Utilities/DynamicArray.h"

class GfxDeviceClient;

// The chunk as the stream carries it: the render thread reads the strides, counts and mode.
struct ThreadedChunkRecord
{
    uint8_t unused[64];
    uint32_t vertexStride;
    uint32_t indexStride;
    uint32_t vertexCount;
    uint32_t indexCount;
    int32_t renderMode;
    uint32_t hasIndices;
};
static_assert(sizeof(ThreadedChunkRecord) == 88 && offsetof(ThreadedChunkRecord, vertexStride) == 64 && offsetof(ThreadedChunkRecord, renderMode) == 80);

class ThreadedDynamicVBO final : public DynamicVBO
{
public:
    explicit ThreadedDynamicVBO(GfxDeviceClient& client) : m_Client(client) {}

    bool GetChunk(uint32_t vertexStride, uint32_t vertexCount, uint32_t indexStride, uint32_t indexCount, int32_t renderMode, void** outVertices,
                  void** outIndices) override;
    void ReleaseChunk(uint32_t vertexCount, uint32_t indexCount) override;
    void DrawChunk(VertexDeclaration* declaration) override;
    void FreeRetiredBuffers() override;

private:
    GfxDeviceClient& m_Client;
    ThreadedChunkRecord m_Chunk{};
    dynamic_array<uint8_t> m_Vertices{kMemTempAlloc};
    dynamic_array<uint8_t> m_Indices{kMemTempAlloc};
    bool m_Forwarding = false; // the chunk went to the real device's buffer
};
