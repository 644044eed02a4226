// The read side of a mesh (triangles, indices, channels) and the bounds and normals
// recalculations.
#include <cmath>
#include <cstring>
#include <limits>
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
uint32_t ReadIndex(const uint8_t* p, uint32_t size, uint32_t i)
{
    if (size == 2)
    {
        uint16_t v;
        std::memcpy(&v, p + 2 * i, 2);
        return v;
    }
    uint32_t v;
    std::memcpy(&v, p + 4 * i, 4);
    return v;
}

// The submesh's stored indices, or null when its range is not inside the buffer.
const uint8_t* SubMeshRange(const SharedMeshData& shared, const SubMesh& s)
{
    if (uint64_t(s.firstByte) + uint64_t(s.indexCount) * shared.GetIndexSize() > shared.indexBuffer.size() || s.indexCount == 0)
        return nullptr;
    return shared.indexBuffer.data() + s.firstByte;
}

struct MinMax
{
    Vector3f lo{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()};
    Vector3f hi{-std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity()};
    void Add(const Vector3f& p)
    {
        // New value on the left: a NaN never enters.
        for (int k = 0; k < 3; ++k)
        {
            if (p[k] < lo[k])
                lo[k] = p[k];
            if (p[k] > hi[k])
                hi[k] = p[k];
        }
    }
    AABB ToAABB() const { return AABB((lo + hi) * 0.5f, (hi - lo) * 0.5f); }
};
} // namespace

const uint8_t* Mesh::GetSubMeshIndexData(uint32_t subMesh) const
{
    const SubMesh& s = m_Shared->subMeshes[subMesh];
    if (s.firstByte >= m_Shared->indexBuffer.size())
        return nullptr;
    return m_Shared->indexBuffer.data() + s.firstByte;
}

void Mesh::GetTriangles(dynamic_array<uint32_t>& out, uint32_t subMesh, bool applyBaseVertex) const
{
    if (subMesh >= GetSubMeshCount())
    {
        ErrorStringObject("Failed getting triangles. Submesh index is out of bounds.", GetInstanceID());
        return;
    }
    const SubMesh& s = m_Shared->subMeshes[subMesh];
    if (s.topology >= kPrimitiveLines)
    {
        ErrorStringObject("Failed getting triangles. Submesh topology is lines or points.", GetInstanceID());
        return;
    }
    const uint8_t* p = SubMeshRange(*m_Shared, s);
    if (p == nullptr)
        return;
    const uint32_t size = m_Shared->GetIndexSize();
    const uint32_t base = applyBaseVertex ? s.baseVertex : 0;
    auto emit = [&](uint32_t a, uint32_t b, uint32_t c) {
        out.push_back(a + base);
        out.push_back(b + base);
        out.push_back(c + base);
    };
    if (s.topology == kPrimitiveTriangles)
    {
        for (uint32_t i = 0; i < s.indexCount; ++i)
            out.push_back(ReadIndex(p, size, i) + base);
    }
    else if (s.topology == kPrimitiveQuads)
    {
        for (uint32_t i = 0; i + 4 <= s.indexCount; i += 4)
        {
            const uint32_t a = ReadIndex(p, size, i), b = ReadIndex(p, size, i + 1), c = ReadIndex(p, size, i + 2), d = ReadIndex(p, size, i + 3);
            emit(a, b, c);
            emit(a, c, d);
        }
    }
    else
    {
        for (uint32_t j = 0; j + 3 <= s.indexCount; ++j)
        {
            const uint32_t a = ReadIndex(p, size, j), b = ReadIndex(p, size, j + 1), c = ReadIndex(p, size, j + 2);
            if (a == b || b == c || a == c)
                continue;
            if (j & 1)
                emit(b, a, c);
            else
                emit(a, b, c);
        }
    }
}

void Mesh::GetAllTriangles(dynamic_array<uint32_t>& out) const
{
    out.clear();
    for (uint32_t i = 0; i < GetSubMeshCount(); ++i)
        GetTriangles(out, i, true);
}

bool Mesh::GetIndices(dynamic_array<uint32_t>& out, uint32_t subMesh, bool applyBaseVertex) const
{
    out.clear();
    if (subMesh >= GetSubMeshCount())
        return false;
    const SubMesh& s = m_Shared->subMeshes[subMesh];
    const uint8_t* p = SubMeshRange(*m_Shared, s);
    if (p == nullptr)
        return true;
    out.resize_uninitialized(s.indexCount);
    for (uint32_t i = 0; i < s.indexCount; ++i)
        out[i] = ReadIndex(p, m_Shared->GetIndexSize(), i) + (applyBaseVertex ? s.baseVertex : 0);
    return true;
}

void Mesh::ExtractChannel(int channel, ChannelFormat format, void* out) const { ExtractVertexChannel(m_Shared->vertexData, channel, format, out); }

void ExtractVertexChannel(const VertexData& source, int channel, ChannelFormat format, void* out)
{
    const uint32_t count = source.GetVertexCount();
    if (count == 0 || out == nullptr)
        return;
    VertexData packed(kMemTempAlloc);
    packed.SetSingleChannel(count, channel, format);
    std::memset(out, 0, packed.GetDataSize());
    if (source.GetDataPtr() == nullptr)
        return;
    // A missing channel reads with dimension 0: every component is a fill value.
    ChannelInfo sourceChannels[kShaderChannelCount];
    std::memcpy(sourceChannels, source.GetChannels(), sizeof(sourceChannels));
    ConvertVertexData(count, 1u << channel, source.GetStreams(), sourceChannels, source.GetDataPtr(), packed.GetStreams(), packed.GetChannels(),
                      static_cast<uint8_t*>(out));
}

void Mesh::ExtractVertexPositions(Vector3f* out) const { ExtractChannel(kShaderChannelVertex, {kVertexFormatFloat, 3}, out); }

void Mesh::ExtractColors32(ColorRGBA32* out) const
{
    if (StrideIterator<ColorRGBA32> it = GetChannelStrideIterator<ColorRGBA32>(kShaderChannelColor, kVertexFormatColor, 4))
    {
        for (uint32_t v = 0; v < GetVertexCount(); ++v)
            out[v] = it[v];
        return;
    }
    ExtractChannel(kShaderChannelColor, {kVertexFormatColor, 4}, out);
}

void Mesh::ExtractColors(ColorRGBAf* out) const
{
    if (StrideIterator<ColorRGBA32> it = GetChannelStrideIterator<ColorRGBA32>(kShaderChannelColor, kVertexFormatColor, 4))
    {
        for (uint32_t v = 0; v < GetVertexCount(); ++v)
        {
            const ColorRGBA32& c = it[v];
            out[v] = ColorRGBAf(c.r / 255.0f, c.g / 255.0f, c.b / 255.0f, c.a / 255.0f);
        }
        return;
    }
    ExtractChannel(kShaderChannelColor, {kVertexFormatFloat, 4}, out);
}

void Mesh::ExtractTexCoords(int set, float* out, int dimension) const
{
    ExtractChannel(kShaderChannelTexCoord0 + set, {kVertexFormatFloat, uint8_t(dimension)}, out);
}

void Mesh::ComputeSubMeshBounds(SubMesh& s) const
{
    const uint8_t* p = SubMeshRange(*m_Shared, s);
    StrideIterator<Vector3f> positions = GetChannelStrideIterator<Vector3f>(kShaderChannelVertex, kVertexFormatFloat, 3);
    if (s.indexCount == 0 || p == nullptr || !positions)
    {
        s.localAABB = AABB(Vector3f(), Vector3f());
        return;
    }
    MinMax box;
    const uint32_t vertexCount = GetVertexCount();
    for (uint32_t i = 0; i < s.indexCount; ++i)
    {
        const uint64_t index = uint64_t(ReadIndex(p, m_Shared->GetIndexSize(), i)) + s.baseVertex;
        if (index < vertexCount)
            box.Add(positions[size_t(index)]);
    }
    s.localAABB = box.ToAABB();
}

void Mesh::RecalculateBounds()
{
    UnshareMeshData();
    MinMax box;
    const uint32_t vertexCount = GetVertexCount();
    StrideIterator<Vector3f> positions = GetChannelStrideIterator<Vector3f>(kShaderChannelVertex, kVertexFormatFloat, 3);
    if (vertexCount > 0 && positions)
    {
        for (uint32_t v = 0; v < vertexCount; ++v)
            box.Add(positions[v]);
        for (const BlendShapeVertex& d : m_Shapes.vertices)
            if (d.index < vertexCount)
                box.Add(positions[d.index] + d.vertex);
        m_LocalAABB = box.ToAABB();
    }
    else
        m_LocalAABB = AABB(Vector3f(), Vector3f());
    for (SubMesh& s : m_Shared->subMeshes)
        ComputeSubMeshBounds(s);
    NotifyUsers(kDidModifyMeshBounds);
    CallBoundsListeners();
}

void Mesh::RecalculateSubMeshBounds(uint32_t subMesh)
{
    if (subMesh >= GetSubMeshCount())
        return;
    ComputeSubMeshBounds(m_Shared->subMeshes[subMesh]);
    NotifyUsers(kDidModifyMeshBounds);
    CallBoundsListeners();
}

void Mesh::RecalculateNormals()
{
    UnshareMeshData();
    const uint32_t vertexCount = GetVertexCount();
    if (vertexCount > 0)
    {
        AddChannels((1u << kShaderChannelVertex) | (1u << kShaderChannelNormal));
        dynamic_array<uint32_t> triangles(kMemTempAlloc);
        GetAllTriangles(triangles);
        StrideIterator<Vector3f> positions = GetChannelStrideIterator<Vector3f>(kShaderChannelVertex, kVertexFormatFloat, 3);
        StrideIterator<Vector3f> normals = GetChannelStrideIterator<Vector3f>(kShaderChannelNormal, kVertexFormatFloat, 3);
        if (positions && normals)
        {
            for (uint32_t v = 0; v < vertexCount; ++v)
                normals[v] = Vector3f();
            for (size_t t = 0; t + 3 <= triangles.size(); t += 3)
            {
                const uint32_t a = triangles[t], b = triangles[t + 1], c = triangles[t + 2];
                if (a >= vertexCount || b >= vertexCount || c >= vertexCount)
                    continue;
                const Vector3f n = Cross(positions[b] - positions[a], positions[c] - positions[a]);
                normals[a] += n;
                normals[b] += n;
                normals[c] += n;
            }
            for (uint32_t v = 0; v < vertexCount; ++v)
            {
                Vector3f& n = normals[v];
                const float lengthSquared = n.x * n.x + n.y * n.y + n.z * n.z;
                if (lengthSquared > 0.0f)
                    n *= 1.0f / std::sqrt(lengthSquared);
            }
        }
    }
    m_StateFlags |= kVerticesChanged;
    NotifyUsers(kDidModifyMesh);
}

// ---- the native sides of the managed accessors ----

namespace MeshScripting
{
bool HasChannel(const Mesh& mesh, int channel) { return channel != -1 && mesh.GetVertexData().HasChannel(channel); }

void PrintErrorCantAccessChannel(const Mesh& mesh, int channel)
{
    ErrorString(Format("Not allowed to access %s on mesh '%s' (isReadable is false; Read/Write must be enabled in import settings)", GetShaderChannelDisplayName(channel), mesh.GetName())
                    .c_str());
}

void GetIndices(const Mesh& mesh, dynamic_array<uint32_t>& out, uint32_t subMesh, bool applyBaseVertex)
{
    if (!mesh.GetIndices(out, subMesh, applyBaseVertex))
        ErrorStringObject("Failed getting indices. Submesh index is out of bounds.", mesh.GetInstanceID());
}
} // namespace MeshScripting

void SetMeshComponentFromArrayFromScript(Mesh& mesh, int channel, int channelType, int dimension, const void* elements, uint32_t count)
{
    switch (channel)
    {
        case kShaderChannelVertex: mesh.SetVertices(static_cast<const Vector3f*>(elements), count); return;
        case kShaderChannelNormal: mesh.SetNormals(static_cast<const Vector3f*>(elements), count); return;
        case kShaderChannelTangent: mesh.SetTangents(static_cast<const Vector4f*>(elements), count); return;
        case kShaderChannelColor:
            if (channelType != 0)
                mesh.SetColors32(static_cast<const ColorRGBA32*>(elements), count);
            else
                mesh.SetColors(static_cast<const ColorRGBAf*>(elements), count);
            return;
        default:
            if (channel >= kShaderChannelTexCoord0 && channel <= kShaderChannelTexCoord7)
            {
                if (dimension >= 2 && dimension <= 4)
                    mesh.SetUVs(channel - kShaderChannelTexCoord0, static_cast<const float*>(elements), dimension, count);
                return;
            }
            ErrorString("Mesh component setting not implemented");
    }
}

size_t AllocExtractMeshComponentFromScript(const Mesh& mesh, int channel, int channelType, int dimension, dynamic_array<uint8_t>& out)
{
    const uint32_t count = mesh.GetVertexCount();
    out.clear();
    if (channel == kShaderChannelColor)
    {
        const size_t element = channelType != 0 ? sizeof(ColorRGBA32) : sizeof(ColorRGBAf);
        out.resize_initialized(element * count);
        if (channelType != 0)
            mesh.ExtractColors32(reinterpret_cast<ColorRGBA32*>(out.data()));
        else
            mesh.ExtractColors(reinterpret_cast<ColorRGBAf*>(out.data()));
        return element;
    }
    if (dimension < 2 || dimension > 4 || channel < 0 || channel >= kShaderChannelCount)
        return 0;
    out.resize_initialized(sizeof(float) * dimension * count);
    mesh.ExtractChannel(channel, {kVertexFormatFloat, uint8_t(dimension)}, out.data());
    return sizeof(float) * dimension;
}
