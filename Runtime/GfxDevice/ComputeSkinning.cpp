#include "Runtime/GfxDevice/ComputeSkinning.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/IShaders.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Shaders/Base/FastPropertyName.h"
#include "Runtime/Shaders/Base/PropertyIdsOfRun.h"


namespace
{
struct SkinningIds
{
    int32_t bones, sourceVBO, sourceSkin, vertsOut, vertCount;
};
const SkinningIds& SkinIds()
{
    static PropertyIdsOfRun<SkinningIds> ids;
    return ids.Get([] {
        return SkinningIds{ResolveFastPropertyName("g_mBones").index, ResolveFastPropertyName("g_SourceVBO").index,
                           ResolveFastPropertyName("g_SourceSkin").index, ResolveFastPropertyName("g_MeshVertsOut").index,
                           ResolveFastPropertyName("g_VertCount").index};
    });
}

struct BlendShapeIds
{
    int32_t vertices, blendShape, firstVert, vertCount, weight;
};
const BlendShapeIds& BlendIds()
{
    static PropertyIdsOfRun<BlendShapeIds> ids;
    return ids.Get([] {
        return BlendShapeIds{ResolveFastPropertyName("inOutMeshVertices").index, ResolveFastPropertyName("inBlendShapeVertices").index,
                             ResolveFastPropertyName("g_FirstVert").index, ResolveFastPropertyName("g_VertCount").index,
                             ResolveFastPropertyName("g_Weight").index};
    });
}

// The built-in resources keep a shader loaded once found, so it is asked for by name at each
// use: a shader missing now is found once it is there.
const char* const kSkinningShader = "Internal-Skinning.compute";
const char* const kBlendShapeShader = "Internal-BlendShape.compute";

// Positions must be flagged; normals and tangents may be; anything else refuses the call.
bool ChannelFlagsValid(uint32_t flags) { return (flags & ~(kSkinChannelNormals | kSkinChannelTangents)) == kSkinChannelPositions; }

int32_t GroupCount(uint32_t vertexCount) { return int32_t((vertexCount + kSkinThreadGroupSize - 1) / kSkinThreadGroupSize); }
} // namespace

int32_t SkinningKernel(int32_t bonesPerVertex, uint32_t channelFlags)
{
    return ((2 * bonesPerVertex) & ~3) + int32_t((channelFlags & (kSkinChannelNormals | kSkinChannelTangents)) >> 1);
}

int32_t BlendShapeKernel(uint32_t channelFlags)
{
    if ((channelFlags & kSkinChannelNormals) != 0 && (channelFlags & kSkinChannelTangents) != 0)
        return 2;
    return (channelFlags & kSkinChannelNormals) != 0 ? 1 : 0;
}

void GfxDevice::SkinOnGPUCompute(const GfxSkinSource& source, void*, GfxComputeBuffer* bones, GfxComputeBuffer* output, uint32_t vertexCount,
                                 int32_t bonesPerVertex, uint32_t channelFlags)
{
    IShaders* service = gShaders.Get();
    ComputeShader* shader = service != nullptr ? service->FindBuiltinComputeShader(kSkinningShader) : nullptr;
    if (shader == nullptr || !ChannelFlagsValid(channelFlags))
        return;
    const SkinningIds& ids = SkinIds();
    service->SetValueParam(*shader, ids.vertCount, 4, &vertexCount);
    const int32_t kernel = SkinningKernel(bonesPerVertex, channelFlags);
    service->SetBufferParam(*shader, kernel, ids.bones, bones);
    service->SetBufferParam(*shader, kernel, ids.sourceVBO, source.sourceVertices);
    service->SetBufferParam(*shader, kernel, ids.sourceSkin, source.skinWeights);
    service->SetBufferParam(*shader, kernel, ids.vertsOut, output);
    service->DispatchKernel(*shader, kernel, GroupCount(vertexCount), 1, 1);
}

void GfxDevice::ApplyBlendShapesCompute(GfxComputeBuffer* vertices, GfxComputeBuffer* blendShape, uint32_t firstVertex, uint32_t vertexCount,
                                        uint32_t channelFlags, float weight)
{
    IShaders* service = gShaders.Get();
    ComputeShader* shader = service != nullptr ? service->FindBuiltinComputeShader(kBlendShapeShader) : nullptr;
    if (shader == nullptr || !ChannelFlagsValid(channelFlags) || vertexCount == 0)
        return;
    const BlendShapeIds& ids = BlendIds();
    service->SetValueParam(*shader, ids.firstVert, 4, &firstVertex);
    service->SetValueParam(*shader, ids.vertCount, 4, &vertexCount);
    service->SetValueParam(*shader, ids.weight, 4, &weight);
    const int32_t kernel = BlendShapeKernel(channelFlags);
    service->SetBufferParam(*shader, kernel, ids.vertices, vertices);
    service->SetBufferParam(*shader, kernel, ids.blendShape, blendShape);
    service->DispatchKernel(*shader, kernel, GroupCount(vertexCount), 1, 1);
}

void GfxDevice::UpdateComputeSkinPoseBuffer(GfxComputeBuffer* poseBuffer, SkinPoseData* poses)
{
    if (poses->fence.HasGroup())
        SyncJobFence(poses->fence);
    SetComputeBufferData(poseBuffer->computeBufferID, poses->bones, poses->boneCount * uint32_t(sizeof(Matrix4x4f)), 0);
    ReleaseSharedRecord(poses);
}
