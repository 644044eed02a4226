#pragma once
// DynamicVBO: the per-device dynamic vertex and index buffer that immediate-mode drawing and
// dynamic batching write into, one chunk at a time. The mesh side implements it; the device
// gets it through GetDynamicVBO, which gives null while no mesh side exists.
#include <cstdint>

class VertexDeclaration;

class DynamicVBO
{
public:
    virtual ~DynamicVBO() = default;
    // Room for the vertices and indices in the chunk's two write pointers; false when refused.
    virtual bool GetChunk(uint32_t vertexStride, uint32_t vertexCount, uint32_t indexStride, uint32_t indexCount, int32_t renderMode,
                          void** outVertices, void** outIndices) = 0;
    // Ends the writes of the current chunk with what was written.
    virtual void ReleaseChunk(uint32_t vertexCount, uint32_t indexCount) = 0;
    virtual void DrawChunk(VertexDeclaration* declaration) = 0;
    virtual void FreeRetiredBuffers() = 0;

    bool GetChunkWith16BitIndices(uint32_t vertexStride, uint32_t vertexCount, uint32_t indexCount, int32_t renderMode, void** outVertices,
                                  void** outIndices)
    {
        return GetChunk(vertexStride, vertexCount, 2, indexCount, renderMode, outVertices, outIndices);
    }
};
