#pragma once
// Skinning and blend shapes by compute shader: the records the device's compute-skinning
// operations take, and the compute-shader service (the shader system's) that finds the
// built-in skinning shaders, sets their values and buffers and dispatches their kernels.
#include <atomic>
#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"
#include "Runtime/Utilities/Slot.h"

class ComputeShader;

class IComputeShaderService
{
public:
    virtual ~IComputeShaderService() = default;
    // A compute shader of the built-in resources, or null.
    virtual ComputeShader* FindBuiltinComputeShader(const char* name) = 0;
    // On every kernel of the shader.
    virtual void SetValueParam(ComputeShader& shader, int32_t nameId, uint32_t byteSize, const void* data) = 0;
    virtual void SetBufferParam(ComputeShader& shader, int32_t kernel, int32_t nameId, GfxComputeBuffer* buffer) = 0;
    virtual void DispatchKernel(ComputeShader& shader, int32_t kernel, int32_t groupsX, int32_t groupsY, int32_t groupsZ) = 0;
};
extern Slot<IComputeShaderService> gComputeShaderService;

// The two buffers a skinned mesh is deformed from.
struct GfxSkinSource
{
    GfxComputeBuffer* sourceVertices = nullptr;
    GfxComputeBuffer* skinWeights = nullptr;
};

// Vertex-channel flags of both operations: positions must be there; nothing else may be.
enum : uint32_t
{
    kSkinChannelPositions = 1u << 0,
    kSkinChannelNormals = 1u << 1,
    kSkinChannelTangents = 1u << 2,
};

// Bone matrices that a job computes; shared with the render thread, so reference counted.
// The last release frees it under its label.
struct SkinPoseData
{
    MemLabelId label;
    std::atomic<int32_t> refCount{1};
    const Matrix4x4f* bones = nullptr;
    uint32_t boneCount = 0;
    JobFence fence;
};

enum
{
    kSkinThreadGroupSize = 64
};
// The compute kernel of a skinning dispatch: 4 kernels per bone count, by normals and tangents.
int32_t SkinningKernel(int32_t bonesPerVertex, uint32_t channelFlags);
int32_t BlendShapeKernel(uint32_t channelFlags);
