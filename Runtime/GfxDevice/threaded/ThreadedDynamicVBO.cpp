#include "Runtime/GfxDevice/threaded/ThreadedDynamicVBO.h"

#include <algorithm>
#include <cstring>
#include "Runtime/GfxDevice/threaded/GfxCommandStream.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"

namespace
{
DynamicVBO* RealVBO(GfxDeviceClient& client) { return GetDynamicVBO(*client.GetRealDevice()); }

// Chunks travel in the stream the client writes to (a recording replays them with the list);
// without a render thread they go to the real buffer at once, outside any recording.
bool Streams(GfxDeviceClient& client) { return client.IsThreaded() && client.IsSerializing(); }
} // namespace

bool ThreadedDynamicVBO::GetChunk(uint32_t vertexStride, uint32_t vertexCount, uint32_t indexStride, uint32_t indexCount, int32_t renderMode,
                                  void** outVertices, void** outIndices)
{
    m_Forwarding = !Streams(m_Client);
    if (m_Forwarding)
    {
        if (m_Client.IsRecordingList())
            m_Client.MarkNotReusable();
        DynamicVBO* real = RealVBO(m_Client);
        if (real == nullptr)
        {
            *outVertices = nullptr;
            if (outIndices != nullptr)
                *outIndices = nullptr;
            return false;
        }
        return real->GetChunk(vertexStride, vertexCount, indexStride, indexCount, renderMode, outVertices, outIndices);
    }
    *outVertices = nullptr;
    if (outIndices != nullptr)
        *outIndices = nullptr;
    m_Chunk = ThreadedChunkRecord{};
    m_Chunk.vertexStride = vertexStride;
    m_Chunk.indexStride = indexStride;
    m_Chunk.renderMode = renderMode;
    if (vertexCount != 0)
    {
        m_Vertices.resize_uninitialized(size_t(vertexStride) * vertexCount);
        *outVertices = m_Vertices.data();
    }
    if (indexCount != 0 && outIndices != nullptr)
    {
        m_Indices.resize_uninitialized(size_t(indexStride) * indexCount);
        *outIndices = m_Indices.data();
    }
    m_Chunk.hasIndices = indexCount != 0 ? 1 : 0;
    const bool ok = (vertexCount == 0 || *outVertices != nullptr) && (indexCount == 0 || (outIndices != nullptr && *outIndices != nullptr));
    if (!ok)
    {
        m_Chunk = ThreadedChunkRecord{};
        m_Chunk.renderMode = -1;
    }
    return ok;
}

void ThreadedDynamicVBO::ReleaseChunk(uint32_t vertexCount, uint32_t indexCount)
{
    if (m_Forwarding)
    {
        if (DynamicVBO* real = RealVBO(m_Client))
            real->ReleaseChunk(vertexCount, indexCount);
        return;
    }
    // Never more than the scratch handed out holds.
    m_Chunk.vertexCount = m_Chunk.vertexStride != 0 ? std::min<uint32_t>(vertexCount, uint32_t(m_Vertices.size() / m_Chunk.vertexStride)) : 0u;
    m_Chunk.indexCount = m_Chunk.indexStride != 0 ? std::min<uint32_t>(indexCount, uint32_t(m_Indices.size() / m_Chunk.indexStride)) : 0u;
    vertexCount = m_Chunk.vertexCount;
    indexCount = m_Chunk.indexCount;
    // Indices that were asked for but not written leave nothing to draw with.
    if (vertexCount != 0 && (indexCount != 0 || m_Chunk.hasIndices == 0))
    {
        ThreadedStreamBuffer& stream = *m_Client.GetCurrentStream();
        gfxcmd::WriteHead<gfxcmd::DynamicVBOChunkRelease>(stream, m_Chunk);
        stream.WriteStreamingData(m_Vertices.data(), vertexCount * m_Chunk.vertexStride, true);
        if (indexCount != 0)
            stream.WriteStreamingData(m_Indices.data(), indexCount * m_Chunk.indexStride, true);
        stream.WriteSubmitData();
        stream.WakeConsumer();
    }
    m_Vertices.clear_dealloc();
    m_Indices.clear_dealloc();
}

void ThreadedDynamicVBO::DrawChunk(VertexDeclaration* declaration)
{
    if (m_Forwarding)
    {
        if (DynamicVBO* real = RealVBO(m_Client))
            real->DrawChunk(declaration);
        return;
    }
    m_Client.BeforeDrawCall();
    if (m_Chunk.vertexCount == 0)
        return;
    ThreadedStreamBuffer& stream = *m_Client.GetCurrentStream();
    gfxcmd::WriteCommand<gfxcmd::DynamicVBOChunkDraw>(stream, static_cast<const void*>(declaration));
    stream.WakeConsumer();
}

void ThreadedDynamicVBO::FreeRetiredBuffers()
{
    if (!Streams(m_Client))
    {
        if (DynamicVBO* real = RealVBO(m_Client))
            real->FreeRetiredBuffers();
        return;
    }
    ThreadedStreamBuffer& stream = *m_Client.GetCurrentStream();
    gfxcmd::WriteCommand<gfxcmd::DynamicVBOEndOfFrame>(stream);
    stream.WakeConsumer();
}
