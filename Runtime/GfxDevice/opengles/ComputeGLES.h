#pragma once
// Compute on the OpenGL ES device: the program holder the device hands out, and how a compute
// kernel's record takes in what reflection found in its GL program. The device operations
// themselves (dispatch, random-write targets, compute buffers, barriers) are GfxDeviceGLES's.
#include <cstdint>
#include "Runtime/GfxDevice/GfxComputeTypes.h"
#include "Runtime/GfxDevice/GpuProgramParamTable.h"

struct GfxComputeProgram
{
    uint32_t name = 0; // the GL program
};

// Fills the request from a reflected program: constant buffers, loose uniforms, storage buffers,
// samplers and images. With updateOnly, entries are matched by name id (their first word) and
// only their bindings change; sampler entries without a reflected match are removed.
void MergeComputeReflection(const GpuProgramParamTable& reflected, const uint32_t workGroupSize[3], GfxComputeResolveRequest& request);
