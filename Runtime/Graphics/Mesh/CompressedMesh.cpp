#include "Runtime/Graphics/Mesh/CompressedMesh.h"
#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <cstring>
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/Word.h"

MeshCompressionSettings MeshCompressionSettings::ForLevel(int level)
{
    switch (level)
    {
        case 1: return {20, 10, 16, 8};
        case 2: return {16, 8, 10, 6};
        case 3: return {10, 6, 8, 4};
        default: return {-1, -1, -1, -1};
    }
}

namespace
{
// Weights outside 0..1 (and NaN) would convert to an unsigned count they cannot hold.
uint32_t WeightInThirtyFirsts(float weight)
{
    const float clamped = weight >= 0.0f ? std::min(weight, 1.0f) : 0.0f;
    return uint32_t(clamped * 31.0f);
}

void UnknownIndexFormat(int32_t format) { ErrorString(Format("Unknown mesh index format %i\n", format).c_str()); }

// A vector stored without bits repeats one value and needs no bytes, so nothing in the data
// bounds its count. Positions stored so are one point and indices all 0; a mesh has few of
// those, and a count above this is taken as damage rather than allocated.
constexpr uint32_t kMaxItemsWithoutBits = 3 * 65536;

bool CountIsBacked(const PackedBitVector& v) { return v.m_BitSize != 0 || v.m_NumItems <= kMaxItemsWithoutBits; }

// Walks the stored weights as Decompress does: false when they fill more records than
// `vertexCount` or need more bone indices than are stored.
bool BoneWeightListFits(const dynamic_array<uint32_t>& weights, uint32_t boneIndexCount, uint32_t vertexCount)
{
    uint32_t vertex = 0, slot = 0, total = 0, bone = 0;
    for (uint32_t w : weights)
    {
        if (vertex >= vertexCount || bone >= boneIndexCount)
            return false;
        ++bone;
        total += w;
        if (total >= 31)
            ++vertex, slot = 0, total = 0;
        else if (slot == 2)
        {
            if (bone >= boneIndexCount)
                return false;
            ++bone;
            ++vertex, slot = 0, total = 0;
        }
        else
            ++slot;
    }
    return true;
}
} // namespace

void CompressedMesh::Compress(const Mesh& mesh, const MeshCompressionSettings& settings)
{
    *this = CompressedMesh();
    const uint32_t n = mesh.GetVertexCount();
    const VertexData& data = mesh.GetVertexData();

    if (data.HasChannel(kShaderChannelVertex) && n > 0)
    {
        dynamic_array<Vector3f> positions(kMemTempAlloc);
        positions.resize_initialized(n);
        mesh.ExtractVertexPositions(positions.data());
        m_Vertices.PackFloats(&positions[0].x, 3, sizeof(Vector3f), int(n), settings.positionBits, false);
    }

    const dynamic_array<uint8_t>& indices = mesh.GetIndexBuffer();
    if (mesh.GetIndexFormat() == kIndexFormat32)
        m_Triangles.PackInts(reinterpret_cast<const uint32_t*>(indices.data()), uint32_t(indices.size() / 4));
    else if (mesh.GetIndexFormat() == kIndexFormat16)
        m_Triangles.PackInts(reinterpret_cast<const uint16_t*>(indices.data()), uint32_t(indices.size() / 2));
    else
        UnknownIndexFormat(mesh.GetIndexFormat());

    dynamic_array<float> uvs(kMemTempAlloc);
    for (int set = 0; set < 8; ++set)
    {
        const int channel = kShaderChannelTexCoord0 + set;
        if (!data.HasChannel(channel))
            continue;
        const int d = data.GetChannel(channel).GetComponentCount();
        if (d > 4)
            continue; // not representable in two bits
        m_UVInfo |= uint32_t((d - 1) | 4) << (4 * set);
        const size_t start = uvs.size();
        uvs.resize_initialized(start + size_t(n) * d);
        mesh.ExtractTexCoords(set, uvs.data() + start, d);
    }
    if (!uvs.empty())
        m_UV.PackFloats(uvs.data(), int(uvs.size()), int(uvs.size() * sizeof(float)), 1, settings.uvBits, true);

    auto packDirections = [&](int channel, int dimension, PackedBitVector& xy, PackedBitVector& signs) {
        dynamic_array<float> values(kMemTempAlloc);
        values.resize_initialized(size_t(n) * dimension);
        mesh.ExtractChannel(channel, {kVertexFormatFloat, uint8_t(dimension)}, values.data());
        dynamic_array<float> pairs(kMemTempAlloc);
        dynamic_array<uint32_t> bits(kMemTempAlloc);
        pairs.resize_initialized(size_t(n) * 2);
        for (uint32_t v = 0; v < n; ++v)
        {
            const float* p = values.data() + size_t(v) * dimension;
            pairs[v * 2] = p[0];
            pairs[v * 2 + 1] = p[1];
            bits.push_back(p[2] > 0.0f ? 1 : 0);
            if (dimension == 4)
                bits.push_back(p[3] > 0.0f ? 1 : 0);
        }
        xy.PackFloats(pairs.data(), 2, 8, int(n), settings.normalBits, false);
        signs.PackInts(bits.data(), uint32_t(bits.size()));
    };
    if (data.HasChannel(kShaderChannelNormal) && n > 0)
        packDirections(kShaderChannelNormal, 3, m_Normals, m_NormalSigns);
    if (data.HasChannel(kShaderChannelTangent) && n > 0)
        packDirections(kShaderChannelTangent, 4, m_Tangents, m_TangentSigns);

    if (data.HasChannel(kShaderChannelColor) && n > 0)
    {
        dynamic_array<ColorRGBAf> colors(kMemTempAlloc);
        colors.resize_initialized(n);
        mesh.ExtractColors(colors.data());
        m_FloatColors.PackFloats(&colors[0].r, 4, sizeof(ColorRGBAf), int(n), settings.colorBits, false);
    }

    dynamic_array<BoneWeights4> skin(kMemTempAlloc);
    if (mesh.GetBoneWeights(skin))
    {
        dynamic_array<uint32_t> weights(kMemTempAlloc), bones(kMemTempAlloc);
        for (const BoneWeights4& record : skin)
        {
            int last = 0;
            for (int k = 3; k >= 1; --k)
                if (record.weight[k] != 0.0f)
                {
                    last = k;
                    break;
                }
            uint32_t total = 0;
            for (int i = 0; i < 3 && i <= last && total <= 30; ++i)
            {
                const uint32_t w = WeightInThirtyFirsts(record.weight[i]);
                weights.push_back(w);
                bones.push_back(uint32_t(record.boneIndex[i]));
                total += w;
            }
            if (last == 3 && total < 31)
                bones.push_back(uint32_t(record.boneIndex[3]));
            else if (last < 3 && total < 31 && !weights.empty())
                weights.back() += 31 - total;
        }
        m_Weights.PackInts(weights.data(), uint32_t(weights.size()));
        m_BoneIndices.PackInts(bones.data(), uint32_t(bones.size()));
    }
}

bool CompressedMesh::Decompress(Mesh& mesh) const
{
    const uint32_t n = m_Vertices.m_NumItems / 3;
    // Counts are compared in 64 bits: a multiple of a large n wraps in 32.
    auto items = [n](const PackedBitVector& v, uint64_t perVertex) { return uint64_t(v.m_NumItems) == perVertex * n; };
    bool sound = m_Vertices.m_NumItems % 3 == 0;
    sound &= m_Normals.m_NumItems == 0 || (items(m_Normals, 2) && items(m_NormalSigns, 1));
    sound &= m_Tangents.m_NumItems == 0 || (items(m_Tangents, 2) && items(m_TangentSigns, 2));
    sound &= m_FloatColors.m_NumItems == 0 || items(m_FloatColors, 4);
    // Compressing writes at most three weights and four bone indices per vertex.
    sound &= uint64_t(m_Weights.m_NumItems) <= uint64_t(3) * n && uint64_t(m_BoneIndices.m_NumItems) <= uint64_t(4) * n;
    sound &= CountIsBacked(m_Vertices) && CountIsBacked(m_Triangles);
    // Stored sizes are checked against each other before anything is read.
    for (const PackedBitVector* v : std::initializer_list<const PackedBitVector*>{&m_Vertices, &m_UV, &m_Normals, &m_Tangents, &m_Weights, &m_NormalSigns, &m_TangentSigns, &m_FloatColors, &m_BoneIndices, &m_Triangles})
        sound &= v->IsSound();

    ChannelFormat formats[kShaderChannelCount] = {};
    uint32_t mask = 0;
    auto use = [&](int channel, ChannelFormat format) {
        mask |= 1u << channel;
        formats[channel] = format;
    };
    if (m_Vertices.m_NumItems > 0)
        use(kShaderChannelVertex, kDefaultChannelFormats[kShaderChannelVertex]);
    if (m_Normals.m_NumItems > 0)
        use(kShaderChannelNormal, kDefaultChannelFormats[kShaderChannelNormal]);
    uint64_t uvItems = 0;
    if (m_UVInfo != 0)
    {
        for (int set = 0; set < 8; ++set)
        {
            const uint32_t info = (m_UVInfo >> (4 * set)) & 0xF;
            if (info & 4)
            {
                use(kShaderChannelTexCoord0 + set, {kVertexFormatFloat, uint8_t((info & 3) + 1)});
                uvItems += uint64_t((info & 3) + 1) * n;
            }
        }
    }
    else if (m_UV.m_NumItems > 0)
    {
        use(kShaderChannelTexCoord0, kDefaultChannelFormats[kShaderChannelTexCoord0]);
        uvItems = uint64_t(2) * n;
        if (items(m_UV, 4))
        {
            use(kShaderChannelTexCoord0 + 1, kDefaultChannelFormats[kShaderChannelTexCoord0 + 1]);
            uvItems = uint64_t(4) * n;
        }
    }
    sound &= uvItems <= m_UV.m_NumItems;
    if (m_Tangents.m_NumItems > 0)
        use(kShaderChannelTangent, kDefaultChannelFormats[kShaderChannelTangent]);
    const bool colorBytes = m_FloatColors.m_Start >= 0.0f && m_FloatColors.m_Start + m_FloatColors.m_Range <= 1.0f;
    if (m_FloatColors.m_NumItems > 0)
        use(kShaderChannelColor, {uint8_t(colorBytes ? kVertexFormatColor : kVertexFormatFloat), 4});

    dynamic_array<uint32_t> weights(kMemTempAlloc), bones(kMemTempAlloc);
    if (sound && m_Weights.m_NumItems > 0)
    {
        weights.resize_uninitialized(m_Weights.m_NumItems);
        bones.resize_uninitialized(m_BoneIndices.m_NumItems);
        m_Weights.UnpackInts(weights.data());
        m_BoneIndices.UnpackInts(bones.data());
        sound &= BoneWeightListFits(weights, uint32_t(bones.size()), n);
        use(kShaderChannelBlendWeight, kDefaultChannelFormats[kShaderChannelBlendWeight]);
        use(kShaderChannelBlendIndices, kDefaultChannelFormats[kShaderChannelBlendIndices]);
    }
    if (!sound)
    {
        ErrorString("Corrupt compressed mesh");
        return false;
    }

    mesh.UnshareMeshData();
    dynamic_array<uint8_t>& indexBuffer = mesh.GetIndexBufferForWriting();
    if (mesh.GetIndexFormat() == kIndexFormat32)
    {
        indexBuffer.resize_initialized(size_t(m_Triangles.m_NumItems) * 4);
        m_Triangles.UnpackInts(reinterpret_cast<uint32_t*>(indexBuffer.data()));
    }
    else if (mesh.GetIndexFormat() == kIndexFormat16)
    {
        indexBuffer.resize_initialized(size_t(m_Triangles.m_NumItems) * 2);
        m_Triangles.UnpackInts(reinterpret_cast<uint16_t*>(indexBuffer.data()));
    }
    else
        UnknownIndexFormat(mesh.GetIndexFormat());

    mesh.ResizeVertices(n, mask, formats);
    VertexData& data = mesh.GetVertexDataForWriting();
    if (n == 0 || data.GetDataPtr() == nullptr)
        return true;
    auto channel = [&](int c) { return data.MakeStrideIterator<float>(c); };

    if (m_Vertices.m_NumItems > 0)
    {
        StrideIterator<float> p = channel(kShaderChannelVertex);
        m_Vertices.UnpackFloats(p.pointer ? &*p : nullptr, 3, int(p.stride));
    }
    int firstItem = 0;
    for (int set = 0; set < 8; ++set)
    {
        const int c = kShaderChannelTexCoord0 + set;
        if (!(mask & (1u << c)))
            continue;
        const int d = formats[c].dimension;
        StrideIterator<float> p = channel(c);
        m_UV.UnpackFloats(&*p, d, int(p.stride), firstItem, int(n));
        firstItem += d * int(n);
    }

    auto unpackDirections = [&](int c, const PackedBitVector& xy, const PackedBitVector& signVector, bool withW) {
        dynamic_array<float> pairs(kMemTempAlloc);
        dynamic_array<uint32_t> signs(kMemTempAlloc);
        pairs.resize_initialized(size_t(n) * 2);
        signs.resize_initialized(signVector.m_NumItems);
        xy.UnpackFloats(pairs.data(), 2, 8);
        signVector.UnpackInts(signs.data());
        StrideIterator<float> p = channel(c);
        const int signsPerVertex = withW ? 2 : 1;
        for (uint32_t v = 0; v < n; ++v)
        {
            float* out = &p[v];
            float x = pairs[v * 2], y = pairs[v * 2 + 1];
            const float zz = 1.0f - x * x - y * y;
            float z;
            if (zz >= 0.0f)
                z = std::sqrt(zz);
            else
            {
                const float length = std::sqrt(x * x + y * y);
                x /= length;
                y /= length;
                z = 0.0f;
            }
            if (signs[v * signsPerVertex] == 0)
                z = -z;
            out[0] = x, out[1] = y, out[2] = z;
            if (withW)
                out[3] = signs[v * 2 + 1] == 1 ? 1.0f : -1.0f;
        }
    };
    if (m_Normals.m_NumItems > 0)
        unpackDirections(kShaderChannelNormal, m_Normals, m_NormalSigns, false);
    if (m_Tangents.m_NumItems > 0)
        unpackDirections(kShaderChannelTangent, m_Tangents, m_TangentSigns, true);

    if (m_FloatColors.m_NumItems > 0)
    {
        dynamic_array<float> colors(kMemTempAlloc);
        colors.resize_initialized(size_t(n) * 4);
        m_FloatColors.UnpackFloats(colors.data(), 4, 16);
        uint32_t stride;
        uint8_t* p = VertexData::GetChannelPointer(data.GetChannels(), data.GetStreams(), data.GetDataPtr(), kShaderChannelColor, 0, &stride);
        for (uint32_t v = 0; v < n; ++v, p += stride)
            for (int k = 0; k < 4; ++k)
            {
                const float c = colors[v * 4 + k];
                if (colorBytes)
                    p[k] = uint8_t(std::fmin(std::fmax(c, 0.0f), 1.0f) * 255.0f + 0.5f);
                else
                    std::memcpy(p + 4 * k, &c, 4);
            }
    }

    if (!weights.empty())
    {
        dynamic_array<BoneWeights4> skin(kMemTempAlloc);
        skin.resize_initialized(n);
        uint32_t vertex = 0, slot = 0, total = 0, bone = 0;
        for (uint32_t w : weights)
        {
            BoneWeights4& record = skin[vertex];
            record.weight[slot] = float(w) / 31.0f;
            record.boneIndex[slot] = int32_t(bones[bone++]);
            total += w;
            if (total >= 31)
                ++vertex, slot = 0, total = 0;
            else if (slot == 2)
            {
                record.weight[3] = float(31 - total) / 31.0f;
                record.boneIndex[3] = int32_t(bones[bone++]);
                ++vertex, slot = 0, total = 0;
            }
            else
                ++slot;
        }
        mesh.SetBoneWeights(skin.data(), n);
    }
    return true;
}

template <class TransferFunction>
void CompressedMesh::Transfer(TransferFunction& transfer)
{
    TRANSFER(m_Vertices);
    TRANSFER(m_UV);
    TRANSFER(m_Normals);
    TRANSFER(m_Tangents);
    TRANSFER(m_Weights);
    TRANSFER(m_NormalSigns);
    TRANSFER(m_TangentSigns);
    TRANSFER(m_FloatColors);
    TRANSFER(m_BoneIndices);
    TRANSFER(m_Triangles);
    TRANSFER(m_UVInfo);
}
INSTANTIATE_TEMPLATE_TRANSFER(CompressedMesh)
