#include "Runtime/GfxDevice/ImmediateMode.h"

#include <cstring>
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/Logging/LogAssert.h"

namespace
{
enum
{
    kVertexShaderStage = 1
};

void Set3(float* out, float x, float y, float z)
{
    out[0] = x;
    out[1] = y;
    out[2] = z;
}
} // namespace

VertexChannelsInfo ImmediateVertexLayout()
{
    VertexChannelsInfo layout;
    layout.channels[0] = {0, 0, 0, 3};
    layout.channels[1] = {0, 12, 0, 3};
    layout.channels[3] = {0, 24, 0, 4};
    for (uint8_t t = 0; t < 4; ++t)
        layout.channels[4 + t] = {0, uint8_t(40 + 12 * t), 0, 3};
    return layout;
}

ImmediateModeData::ImmediateModeData(GfxDevice& owner) : device(&owner)
{
    ResetAttributes();
    if (IGfxMeshServices* mesh = gGfxMeshServices.Get())
        vertexFormat = mesh->CreateMeshVertexFormat(ImmediateVertexLayout());
}

ImmediateModeData::~ImmediateModeData()
{
    IGfxMeshServices* mesh = gGfxMeshServices.Get();
    if (vertexFormat != nullptr && mesh != nullptr)
        mesh->DestroyMeshVertexFormat(vertexFormat);
}

void ImmediateModeData::ResetAttributes()
{
    std::memset(current.position, 0, sizeof(current.position));
    std::memset(current.normal, 0, sizeof(current.normal));
    for (float& c : current.color)
        c = 1.0f;
    std::memset(current.texCoords, 0, sizeof(current.texCoords));
}

bool ImmediateModeData::GetChunk()
{
    DynamicVBO* vbo = GetDynamicVBO(*device);
    chunkVertices = chunkIndices = nullptr;
    // No indices, but 16-bit ones named: a device without quads emulates them only with those.
    if (vbo == nullptr || !vbo->GetChunkWith16BitIndices(sizeof(ImmediateVertex), kImmediateChunkVertices, 0, int32_t(mode), &chunkVertices, &chunkIndices))
        chunkVertices = nullptr;
    writePointer = static_cast<uint8_t*>(chunkVertices);
    return writePointer != nullptr;
}

void ImmediateModeData::Begin(uint32_t primitiveMode, uint32_t mask, bool skipSetPass)
{
    if (IsOpen())
        return;
    mode = primitiveMode;
    channelMask = mask;
    skipSetPassCheck = skipSetPass;
    GetChunk();
    ResetAttributes();
}

void ImmediateModeData::Vertex(float x, float y, float z)
{
    if (!IsOpen())
        return;
    Set3(current.position, x, y, z);
    std::memcpy(writePointer, &current, sizeof(current));
    writePointer += sizeof(current);
    ++vertexCount;
    if (vertexCount == kImmediateChunkVertices - 1 && mode == kImmediateTriangleStrip)
        savedVertex = current;
    if (vertexCount != kImmediateChunkVertices)
        return;
    End();
    if (GetChunk() && mode == kImmediateTriangleStrip)
    {
        // The strip goes on from its last two vertices.
        std::memcpy(writePointer, &savedVertex, sizeof(savedVertex));
        std::memcpy(writePointer + sizeof(savedVertex), &current, sizeof(current));
        writePointer += 2 * sizeof(current);
        vertexCount = 2;
    }
}

void ImmediateModeData::Normal(float x, float y, float z) { Set3(current.normal, x, y, z); }

void ImmediateModeData::Color(float r, float g, float b, float a)
{
    current.color[0] = r;
    current.color[1] = g;
    current.color[2] = b;
    current.color[3] = a;
}

void ImmediateModeData::TexCoordAll(float x, float y, float z)
{
    for (float* t : current.texCoords)
        Set3(t, x, y, z);
}

void ImmediateModeData::TexCoord(int32_t unit, float x, float y, float z)
{
    if (unit >= 0 && unit < 4)
        Set3(current.texCoords[unit], x, y, z);
}

void ImmediateModeData::End()
{
    if (!IsOpen())
        return;
    const uint64_t primitives = PrimitiveCountForTopology(int32_t(mode), vertexCount);
    bool draw = true;
    if (!skipSetPassCheck && !device->IsShaderActive(kVertexShaderStage))
    {
        ErrorString("GL.End requires material.SetPass before!");
        draw = false;
    }
    IGfxMeshServices* mesh = gGfxMeshServices.Get();
    VertexDeclaration* declaration = mesh != nullptr && vertexFormat != nullptr ? mesh->GetMeshVertexDeclaration(vertexFormat, *device, channelMask) : nullptr;
    DynamicVBO* vbo = GetDynamicVBO(*device);
    vbo->ReleaseChunk(vertexCount, 0);
    if (primitives != 0 && draw)
        vbo->DrawChunk(declaration);
    vertexCount = 0;
    writePointer = nullptr;
    chunkVertices = chunkIndices = nullptr;
}

// ---- the device operations ----

void GfxDevice::ImmediateVertex(float x, float y, float z)
{
    if (m_ImmediateData != nullptr)
        m_ImmediateData->Vertex(x, y, z);
}
void GfxDevice::ImmediateNormal(float x, float y, float z)
{
    if (m_ImmediateData != nullptr)
        m_ImmediateData->Normal(x, y, z);
}
void GfxDevice::ImmediateColor(float r, float g, float b, float a)
{
    if (m_ImmediateData != nullptr)
        m_ImmediateData->Color(r, g, b, a);
}
void GfxDevice::ImmediateTexCoordAll(float x, float y, float z)
{
    if (m_ImmediateData != nullptr)
        m_ImmediateData->TexCoordAll(x, y, z);
}
void GfxDevice::ImmediateTexCoord(int32_t unit, float x, float y, float z)
{
    if (m_ImmediateData != nullptr)
        m_ImmediateData->TexCoord(unit, x, y, z);
}
void GfxDevice::ImmediateBegin(int32_t mode, uint32_t channelMask)
{
    if (m_ImmediateData != nullptr)
        m_ImmediateData->Begin(uint32_t(mode), channelMask, false);
}
void GfxDevice::ImmediateEnd()
{
    if (m_ImmediateData != nullptr)
        m_ImmediateData->End();
}
