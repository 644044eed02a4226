#pragma once
// Draws without vertex input, for command buffers and scripts. Devices without quad topology
// draw quads as two triangles each from the device's shared quad index buffer.
#include <cstdint>

void DrawProceduralGeometry(int32_t topology, int32_t vertexCount, int32_t instanceCount);
// Arguments from a device buffer (a handle, 0 for none) at a byte offset.
void DrawProceduralGeometryIndirect(int32_t topology, uint32_t argsBuffer, uint32_t argsOffset);
