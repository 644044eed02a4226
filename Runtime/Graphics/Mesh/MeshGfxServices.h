#pragma once
// The mesh side's services to the device layer (IGfxMeshServices), the meshes' device upload
// and the batching transform kernel, installed together with the runtime; tests install them
// around a recording device.
#include <cstdint>
#include "Runtime/GfxDevice/GeometryJobs.h"

void InstallMeshGfxServices();
void UninstallMeshGfxServices();

// The dynamic batcher's kernel: positions, normals and tangents of the mask transformed, the
// mask's other channels copied after them; returns the vertices written.
uint32_t TransformBatchVerticesKernel(uint8_t* destination, const Matrix4x4f& matrix, const BatchVertexSource& source, uint32_t vertexCount,
                                      uint32_t channelMask, const VertexChannelsInfo& channels);
