#pragma once
// Skinning and blend shapes by compute shader: the records the device's compute-skinning
// operations take; the built-in skinning shaders are found, fed and dispatched through the
// shader system (IShaders).
#include <atomic>
#include <cstdint>
#include "Runtime/GfxDevice/GfxDeviceTypes.h"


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
