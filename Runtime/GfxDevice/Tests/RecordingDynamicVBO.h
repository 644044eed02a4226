#pragma once
// A dynamic vertex buffer for the device tests: hands out chunks over its own memory (or
// refuses them), keeps what each released chunk held and logs the calls, and the mesh
// service that gives it to a device.
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Tests/Fixtures/NullServices.h"

class RecordingDynamicVBO : public DynamicVBO
{
public:
    struct Chunk
    {
        std::vector<uint8_t> vertices;
        std::vector<uint16_t> indices;
        uint32_t vertexStride = 0;
        int32_t mode = 0;
        bool drawn = false;
    };

    bool GetChunk(uint32_t vertexStride, uint32_t vertexCount, uint32_t indexStride, uint32_t indexCount, int32_t renderMode, void** outVertices,
                  void** outIndices) override
    {
        calls.push_back("GetChunk(" + std::to_string(vertexStride) + ", " + std::to_string(vertexCount) + ", " + std::to_string(indexStride) + ", " +
                        std::to_string(indexCount) + ", " + std::to_string(renderMode) + ")");
        if (refuse)
            return false;
        m_Vertices.assign(size_t(vertexStride) * vertexCount, 0);
        m_Indices.assign(indexCount, 0);
        m_Stride = vertexStride;
        m_Mode = renderMode;
        *outVertices = m_Vertices.data();
        if (outIndices != nullptr)
            *outIndices = indexCount != 0 ? m_Indices.data() : nullptr;
        return true;
    }
    void ReleaseChunk(uint32_t vertexCount, uint32_t indexCount) override
    {
        calls.push_back("ReleaseChunk(" + std::to_string(vertexCount) + ", " + std::to_string(indexCount) + ")");
        Chunk chunk;
        chunk.vertices.assign(m_Vertices.begin(), m_Vertices.begin() + std::min(m_Vertices.size(), size_t(vertexCount) * m_Stride));
        chunk.indices.assign(m_Indices.begin(), m_Indices.begin() + std::min(m_Indices.size(), size_t(indexCount)));
        chunk.vertexStride = m_Stride;
        chunk.mode = m_Mode;
        released.push_back(chunk);
    }
    void DrawChunk(VertexDeclaration* declaration) override
    {
        calls.push_back(declaration != nullptr ? "DrawChunk(ptr)" : "DrawChunk(null)");
        if (!released.empty())
            released.back().drawn = true;
    }
    void FreeRetiredBuffers() override { calls.push_back("FreeRetiredBuffers()"); }

    bool refuse = false;
    std::vector<std::string> calls;
    std::vector<Chunk> released;

private:
    std::vector<uint8_t> m_Vertices;
    std::vector<uint16_t> m_Indices;
    uint32_t m_Stride = 0;
    int32_t m_Mode = 0;
};

struct DynamicVBOMeshServices : NullGfxMeshServices
{
    RecordingDynamicVBO vbo;
    DynamicVBO* CreateDynamicVBO(GfxDevice&) override { return &vbo; }
};
