#pragma once
// The records the device's compute operations take: what a dispatch binds, what a compute
// program's resolve fills in for the compute shader, and how a loose compute uniform is shaped.
#include <cstdint>
#include <vector>
#include "Runtime/GfxDevice/GpuProgramParamTable.h"
#include "Runtime/Shaders/Base/TextureID.h"

// UpdateComputeResources: textures to sample, buffers to read, targets the dispatch writes.
struct GfxComputeTexture
{
    TextureID texture;
    int32_t unit = 0;
    int32_t dimension = 2; // 2 2D, 3 3D, 4 cube, 5 2D array, 6 cube array, 7 buffer
    uint32_t samplerKey = 0;
};
struct GfxComputeBufferBind
{
    uint32_t buffer = 0; // compute-buffer id
    uint32_t binding = 0;
    int64_t counterBinding = -1; // binding point low 32 bits, byte offset high 32 bits; negative: none
};
struct GfxComputeWriteTarget
{
    uint32_t id = 0; // a texture id when bit 31 of the binding is set, else a compute-buffer id
    uint32_t binding = 0;
    int32_t mipLevel = 0;
    int64_t counterBinding = -1;
};
struct GfxComputeArgs
{
    std::vector<GfxComputeTexture> textures;
    std::vector<GfxComputeBufferBind> buffers;
    std::vector<GfxComputeWriteTarget> targets;
};

// A texture, buffer or image entry of a compute kernel, in the compute shader's word layout.
struct ComputeTextureEntry
{
    int32_t nameId = -1;
    int32_t secondId = -1;
    int32_t unit = 0; // low 16 bits the texture unit
    int32_t samplerWords[4] = {-1, -1, -1, -1};
};
struct ComputeTextureBindingEntry
{
    int32_t sampler = -1;
    int32_t unit = 0;
};
struct ComputeResourceEntry
{
    int32_t nameId = -1;
    int32_t word1 = 0;
    int32_t binding = 0;
    int32_t word3 = 0;
    int32_t counterBinding = -1;
    int32_t counterOffset = -1;
};
struct ComputeConstantBufferEntry
{
    int32_t nameId = -1;
    int32_t binding = -1;
    int32_t size = 0;
};
struct ComputeProgramInfo
{
    std::vector<ComputeConstantBufferEntry> constantBuffers;
    std::vector<ComputeTextureEntry> textures;
    std::vector<ComputeTextureBindingEntry> textureBindings;
    std::vector<ComputeResourceEntry> buffers;
    std::vector<ComputeResourceEntry> images;
    uint32_t workGroupSize[3] = {0, 0, 0};
};

// ResolveComputeProgramResources: the kernel's info, the shader's constant-buffer descriptions
// (looked up by name id, made when missing) and loose-uniform list it fills. With `updateOnly`
// only the bindings of entries the kernel already has are refreshed.
struct GfxComputeResolveRequest
{
    ComputeProgramInfo* info = nullptr;
    std::vector<ConstantBuffer>* constantBuffers = nullptr;
    std::vector<ValueParameter>* looseUniforms = nullptr;
    bool updateOnly = false;
};

// SetComputeUniform's shape of a value: kind 0 float, 1 int, other values unsigned.
struct ComputeUniformInfo
{
    int32_t kind = 0;
    int32_t location = -1;
    int32_t arraySize = 1;
    int32_t components = 4; // per column
    int32_t columns = 1;
};
