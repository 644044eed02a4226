#pragma once
// Immediate-mode drawing, one record per device: a primitive is begun, its vertices fed one
// by one with the current normal, colour and texture coordinates straight into a chunk of the
// dynamic vertex buffer, and ended; a full chunk is drawn and a new one begun on the way,
// triangle strips carried over without a gap.
#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"

class MeshVertexFormat;

// One vertex as written into the dynamic vertex buffer.
struct ImmediateVertex
{
    float position[3];
    float normal[3];
    float color[4];
    float texCoords[4][3];
};
static_assert(sizeof(ImmediateVertex) == 88);

enum ImmediateMode : uint32_t
{
    kImmediateTriangles = 0,
    kImmediateTriangleStrip = 1,
    kImmediateQuads = 2,
    kImmediateLines = 3,
    kImmediateLineStrip = 4,
    kImmediatePoints = 5,
};

enum
{
    kImmediateChunkVertices = 768
};

// The channels of an immediate vertex, all in stream 0 as 32-bit floats.
VertexChannelsInfo ImmediateVertexLayout();

struct ImmediateModeData
{
    explicit ImmediateModeData(GfxDevice& owner);
    ~ImmediateModeData();
    ImmediateModeData(const ImmediateModeData&) = delete;
    ImmediateModeData& operator=(const ImmediateModeData&) = delete;

    // Ignored while a primitive is open.
    void Begin(uint32_t primitiveMode, uint32_t mask, bool skipSetPass);
    void Vertex(float x, float y, float z);
    void Normal(float x, float y, float z);
    void Color(float r, float g, float b, float a);
    void TexCoordAll(float x, float y, float z);
    void TexCoord(int32_t unit, float x, float y, float z);
    void End();
    void ResetAttributes();

    bool IsOpen() const { return writePointer != nullptr; }

    GfxDevice* device;
    uint32_t channelMask = 0;
    MeshVertexFormat* vertexFormat = nullptr;
    uint8_t* writePointer = nullptr;
    void* chunkVertices = nullptr;
    void* chunkIndices = nullptr;
    ImmediateVertex current{};
    ImmediateVertex savedVertex{};
    uint32_t mode = 0;
    uint32_t vertexCount = 0;
    bool skipSetPassCheck = false;

private:
    bool GetChunk();
};
