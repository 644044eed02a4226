#include "Runtime/Graphics/Helpers/ProceduralDraws.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"

namespace
{
constexpr int32_t kTopologyTriangles = 0;
constexpr int32_t kTopologyQuads = 2;
constexpr int32_t kMaxQuadsWith16BitIndices = 16384;

bool QuadsNeedEmulation(GfxDevice& device, int32_t topology)
{
    // Tessellation stages take quad patches as they are.
    return topology == kTopologyQuads && !GetGraphicsCaps().hasNativeQuads && !device.IsShaderActive(4) && !device.IsShaderActive(5);
}

void CountDraw(GfxDevice& device, uint64_t vertices)
{
    GfxFrameStats& stats = device.GetFrameStats();
    ++stats.drawCalls;
    ++stats.batches;
    stats.vertices += vertices;
    stats.triangles += vertices;
    stats.primitives += vertices;
}
} // namespace

void DrawProceduralGeometry(int32_t topology, int32_t vertexCount, int32_t instanceCount)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    if (instanceCount >= 2 && (caps.shaderCaps & GraphicsCaps::kShaderCapsInstancing) == 0)
    {
        ErrorString("Can't do instanced Graphics.DrawProcedural");
        return;
    }
    GfxDevice& device = GetGfxDevice();
    if (!QuadsNeedEmulation(device, topology))
        device.DrawNullGeometry(topology, vertexCount, instanceCount);
    else
    {
        if (vertexCount < 4)
            return;
        const int32_t quads = vertexCount / 4;
        if (quads > kMaxQuadsWith16BitIndices && !caps.has32BitIndexBuffers)
        {
            ErrorString("Too much quads for DrawProcedural (platform does not support 32bits index buffer)");
            return;
        }
        GfxBuffer* indices = device.GetSharedQuadIndexBuffer(quads);
        if (indices == nullptr)
        {
            ErrorString("Unable to create ProceduralQuad Index Buffer");
            return;
        }
        device.DrawProceduralIndexed(indices, kTopologyTriangles, 6 * quads, instanceCount);
    }
    CountDraw(device, uint64_t(uint32_t(vertexCount)) * uint64_t(uint32_t(instanceCount)));
}

void DrawProceduralGeometryIndirect(int32_t topology, uint32_t argsBuffer, uint32_t argsOffset)
{
    const GraphicsCaps& caps = GetGraphicsCaps();
    constexpr uint32_t kNeeded = GraphicsCaps::kShaderCapsCompute | GraphicsCaps::kShaderCapsInstancing;
    if ((caps.shaderCaps & kNeeded) != kNeeded)
    {
        ErrorString("Can't do indirect Graphics.DrawProcedural");
        return;
    }
    if (argsBuffer == 0)
    {
        ErrorString("Graphics.DrawProceduralIndirect with invalid buffer");
        return;
    }
    GfxDevice& device = GetGfxDevice();
    if (topology == kTopologyQuads && !caps.hasNativeQuads)
    {
        ErrorString("DrawProceduralIndirect can't draw quads if platform does not support quad topology");
        return;
    }
    device.DrawNullGeometryIndirect(topology, argsBuffer, argsOffset);
    CountDraw(device, 1);
}
