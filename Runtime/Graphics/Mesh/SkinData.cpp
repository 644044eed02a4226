#include "Runtime/Graphics/Mesh/SkinData.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
struct Influence4
{
    float weight[4];
    uint32_t index[4];
};
static_assert(sizeof(Influence4) == 32);

// The 4-bone form straight from the vertex data when it already is that stream alone.
const void* InPlaceInfluences(const VertexData& data)
{
    const ChannelInfo& w = data.GetChannel(kShaderChannelBlendWeight);
    const ChannelInfo& i = data.GetChannel(kShaderChannelBlendIndices);
    if (w.format != kVertexFormatFloat || w.GetComponentCount() != 4 || i.format != kVertexFormatUInt32 || i.GetComponentCount() != 4 || w.stream != i.stream)
        return nullptr;
    const StreamInfo& stream = data.GetStream(w.stream);
    const uint32_t both = (1u << kShaderChannelBlendWeight) | (1u << kShaderChannelBlendIndices);
    if (stream.channelMask != both || stream.stride != sizeof(Influence4) || w.offset != 0 || i.offset != 16 || data.GetDataPtr() == nullptr)
        return nullptr;
    return data.GetDataPtr() + stream.offset;
}
} // namespace

const void* SharedMeshData::GetSkinWeights(int bonesPerVertex) const
{
    if (!vertexData.HasChannel(kShaderChannelBlendIndices) || (bonesPerVertex != 1 && bonesPerVertex != 2 && bonesPerVertex != 4))
        return nullptr;
    const uint32_t count = vertexData.GetVertexCount();
    const Influence4* base = static_cast<const Influence4*>(InPlaceInfluences(vertexData));
    if (base == nullptr)
    {
        if (influences4.size() != size_t(count) * sizeof(Influence4))
        {
            dynamic_array<float> weights(kMemTempAlloc);
            dynamic_array<uint32_t> indices(kMemTempAlloc);
            weights.resize_initialized(size_t(count) * 4);
            indices.resize_initialized(size_t(count) * 4);
            const bool hasWeights = vertexData.HasChannel(kShaderChannelBlendWeight);
            if (hasWeights)
                ExtractVertexChannel(vertexData, kShaderChannelBlendWeight, {kVertexFormatFloat, 4}, weights.data());
            ExtractVertexChannel(vertexData, kShaderChannelBlendIndices, {kVertexFormatUInt32, 4}, indices.data());
            influences4.resize_uninitialized(size_t(count) * sizeof(Influence4));
            Influence4* out = reinterpret_cast<Influence4*>(influences4.data());
            for (uint32_t v = 0; v < count; ++v)
                for (int k = 0; k < 4; ++k)
                {
                    // Without weights the first bone takes the whole vertex.
                    out[v].weight[k] = hasWeights ? weights[size_t(v) * 4 + size_t(k)] : (k == 0 ? 1.0f : 0.0f);
                    out[v].index[k] = indices[size_t(v) * 4 + size_t(k)];
                }
        }
        base = reinterpret_cast<const Influence4*>(influences4.data());
    }
    if (bonesPerVertex == 4)
        return base;
    if (bonesPerVertex == 1)
    {
        if (influences1.size() != size_t(count) * 4)
        {
            influences1.resize_uninitialized(size_t(count) * 4);
            uint32_t* out = reinterpret_cast<uint32_t*>(influences1.data());
            for (uint32_t v = 0; v < count; ++v)
                out[v] = base[v].index[0];
        }
        return influences1.data();
    }
    if (influences2.size() != size_t(count) * 16)
    {
        influences2.resize_uninitialized(size_t(count) * 16);
        float* out = reinterpret_cast<float*>(influences2.data());
        for (uint32_t v = 0; v < count; ++v)
        {
            const float sum = base[v].weight[0] + base[v].weight[1];
            const float scale = sum != 0.0f ? 1.0f / sum : 0.0f;
            out[4 * v + 0] = base[v].weight[0] * scale;
            out[4 * v + 1] = base[v].weight[1] * scale;
            out[4 * v + 2] = float(base[v].index[0]);
            out[4 * v + 3] = float(base[v].index[1]);
        }
    }
    return influences2.data();
}

SkinMeshInfo* SkinMeshInfo::Allocate(int32_t boneCount, int32_t blendShapeCount, SharedMeshData* shared)
{
    const size_t header = (sizeof(SkinMeshInfo) + 63) & ~size_t(63);
    const size_t matrices = size_t(std::max(boneCount, 1)) * 64;
    void* block = VX_MALLOC_ALIGNED(kMemTempJobAlloc, header + matrices + size_t(std::max(blendShapeCount, 0)) * sizeof(float), 64);
    if (reinterpret_cast<uintptr_t>(block) % 64 != 0)
        ErrorString("cachedPose should be cache line aligned");
    SkinMeshInfo* info = new (block) SkinMeshInfo();
    info->boneCount = boneCount;
    info->skinMatrices = reinterpret_cast<float*>(static_cast<uint8_t*>(block) + header);
    info->blendShapeCount = blendShapeCount;
    info->blendShapeWeights = blendShapeCount > 0 ? reinterpret_cast<float*>(static_cast<uint8_t*>(block) + header + matrices) : nullptr;
    if (shared != nullptr)
        shared->AddRef();
    info->sharedMeshData = shared;
    return info;
}

void SkinMeshInfo::Release()
{
    if (references.fetch_sub(1) != 1)
        return;
    SyncJobFence(fence);
    if (sharedMeshData != nullptr)
        sharedMeshData->Release();
    this->~SkinMeshInfo();
    VX_FREE(kMemTempJobAlloc, this);
}

int32_t GetActiveBlendShapeCount(const float* weights, uint32_t weightCount, const BlendShapeData& data)
{
    if (weights == nullptr || weightCount == 0 || data.channels.empty() || data.vertices.empty())
        return 0;
    int32_t count = int32_t(std::min<size_t>(weightCount, data.channels.size()));
    for (float full : data.fullWeights)
        if (full < 0.0f)
            return count;
    while (count > 0 && std::fabs(weights[count - 1]) <= 0.0001f)
        --count;
    return count;
}

namespace
{
struct FrameWeight
{
    int32_t shape;
    float weight;
};

// The frames a channel's weight falls between and how much each contributes.
int32_t ChannelFrames(const MeshBlendShapeChannel& channel, const dynamic_array<float>& full, float w, float lo, float hi, FrameWeight out[2])
{
    const int32_t first = channel.frameIndex, frames = channel.frameCount;
    if (frames <= 0 || first < 0 || size_t(first + frames) > full.size())
        return 0;
    w = std::max(w, lo);
    int32_t n = 0;
    if (frames == 1 || w < full[size_t(first)])
    {
        const float f1 = full[size_t(first)];
        const float weight = std::clamp(f1 != 0.0f ? w / f1 : 0.0f, lo, hi);
        if (std::fabs(weight) > 0.000001f)
            out[n++] = {first, weight};
        return n;
    }
    int32_t j = 0;
    while (j < frames - 2 && w >= full[size_t(first + j + 1)])
        ++j;
    const float a = full[size_t(first + j)], b = full[size_t(first + j + 1)];
    const float t = b != a ? (w - a) / (b - a) : 1.0f;
    if (t < 0.999999f)
        out[n++] = {first + j, 1.0f - t};
    if (t > 0.000001f)
        out[n++] = {first + j + 1, std::min(t, hi)};
    return n;
}
} // namespace

void ApplyBlendShapes(const SkinMeshInfo& info, const int32_t vertices[4], float positions[12], float normals[12])
{
    const BlendShapeData* data = info.blendShapeData;
    if (data == nullptr || info.blendShapeWeights == nullptr)
        return;
    const float lo = info.blendShapeWeightLimits[0], hi = info.blendShapeWeightLimits[1];
    for (int32_t i = 0; i < info.blendShapeCount && size_t(i) < data->channels.size(); ++i)
    {
        FrameWeight frames[2];
        const int32_t n = ChannelFrames(data->channels[size_t(i)], data->fullWeights, info.blendShapeWeights[i], lo, hi, frames);
        for (int32_t f = 0; f < n; ++f)
        {
            if (size_t(frames[f].shape) >= data->shapes.size())
                continue;
            const MeshBlendShape& shape = data->shapes[size_t(frames[f].shape)];
            if (size_t(shape.firstVertex) + shape.vertexCount > data->vertices.size())
                continue;
            const BlendShapeVertex* begin = data->vertices.data() + shape.firstVertex;
            const BlendShapeVertex* end = begin + shape.vertexCount;
            for (int v = 0; v < 4; ++v)
            {
                const BlendShapeVertex* it = std::lower_bound(begin, end, uint32_t(vertices[v]), [](const BlendShapeVertex& a, uint32_t index) { return a.index < index; });
                if (it == end || it->index != uint32_t(vertices[v]))
                    continue;
                const float w = frames[f].weight;
                positions[v] += it->vertex.x * w;
                positions[4 + v] += it->vertex.y * w;
                positions[8 + v] += it->vertex.z * w;
                if (normals != nullptr && shape.hasNormals)
                {
                    normals[v] += it->normal.x * w;
                    normals[4 + v] += it->normal.y * w;
                    normals[8 + v] += it->normal.z * w;
                }
            }
        }
    }
}
