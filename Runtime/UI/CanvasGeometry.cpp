#include "Runtime/UI/CanvasGeometry.h"
#include <algorithm>
#include <cstring>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/UI/CanvasBatching.h"

namespace UI
{
int32_t GetUIVertexStride(int32_t f)
{
    int32_t stride = 24;
    if (f & kUIChannelNormal)
        stride += 12;
    if (f & kUIChannelTangent)
        stride += 16;
    for (int32_t uv : {kUIChannelUV1, kUIChannelUV2, kUIChannelUV3})
        if (f & uv)
            stride += 8;
    return stride;
}

int32_t GetUIChannelMask(int32_t f)
{
    int32_t mask = 0x19;
    if (f & kUIChannelNormal)
        mask |= 2;
    if (f & kUIChannelTangent)
        mask |= 4;
    if (f & kUIChannelUV1)
        mask |= 32;
    if (f & kUIChannelUV2)
        mask |= 64;
    if (f & kUIChannelUV3)
        mask |= 128;
    return mask;
}

uint32_t BuildUIVertexLayout(VertexChannelsInfo& layout, uint32_t available, uint32_t required)
{
    // Channels 0-7 in the canvas's order: position, normal, tangent, colour, uv0-uv3.
    static const uint8_t kFormats[8] = {kVertexFormatFloat, kVertexFormatFloat, kVertexFormatFloat, kVertexFormatUNorm8,
                                        kVertexFormatFloat, kVertexFormatFloat, kVertexFormatFloat, kVertexFormatFloat};
    static const uint8_t kDimensions[8] = {3, 3, 4, 4, 2, 2, 2, 2};
    layout = VertexChannelsInfo();
    uint32_t offset = 0;
    VertexChannelsInfo::Channel previous;
    for (int c = 0; c < 8; ++c)
    {
        VertexChannelsInfo::Channel& out = layout.channels[c];
        if (available & (1u << c))
        {
            out.stream = 0;
            out.offset = uint8_t(offset);
            out.format = kFormats[c];
            out.dimension = kDimensions[c];
            offset += uint32_t(GetVertexFormatSize(kFormats[c])) * kDimensions[c];
            previous = out;
        }
        else if (required & (1u << c))
            out = previous;
    }
    return offset;
}

void RetainUIBufferPair(UIBufferPair* pair)
{
    if (pair != nullptr)
        ++pair->refCount;
}

void ReleaseUIBufferPair(UIBufferPair* pair)
{
    if (pair == nullptr || --pair->refCount > 0)
        return;
    if (GfxDevice* device = GetUncheckedGfxDevice())
    {
        if (pair->vertices != nullptr)
            device->DeleteBuffer(pair->vertices);
        if (pair->indices != nullptr)
            device->DeleteBuffer(pair->indices);
    }
    VX_DELETE(pair, pair->label);
}

void EnsureCanvasBuffers(CanvasBatchData& data, int32_t vertexTotal, int32_t indexTotal, int32_t channelFlags)
{
    data.channelMask = GetUIChannelMask(channelFlags);
    const uint32_t vertexBytes = uint32_t(GetUIVertexStride(channelFlags)) * uint32_t(std::max(vertexTotal, 0));
    const uint32_t indexBytes = 2u * uint32_t(std::max(indexTotal, 0));
    UIBufferPair* pair = data.buffers;
    if (pair != nullptr)
    {
        const bool fits = pair->refCount == 1 && pair->vertices != nullptr && pair->indices != nullptr && pair->vertices->desc.size >= vertexBytes &&
                          pair->indices->desc.size >= indexBytes;
        if (!fits)
        {
            ReleaseUIBufferPair(pair);
            data.buffers = nullptr;
        }
    }
    if (data.buffers != nullptr || (vertexBytes == 0 && indexBytes == 0))
        return;
    GfxDevice* device = GetUncheckedGfxDevice();
    if (device == nullptr)
        return;
    UIBufferPair* made = VX_NEW(UIBufferPair, kMemRenderer);
    GfxBufferDesc vertexDesc;
    vertexDesc.size = std::max(1u, vertexBytes);
    vertexDesc.target = kGfxBufferTargetVertex;
    vertexDesc.usage = 1;
    made->vertices = device->CreateBuffer(vertexDesc);
    if (made->vertices != nullptr)
        device->UpdateBuffer(made->vertices, nullptr, 0);
    GfxBufferDesc indexDesc;
    indexDesc.size = std::max(1u, indexBytes);
    indexDesc.target = kGfxBufferTargetIndex;
    indexDesc.usage = 1;
    made->indices = device->CreateBuffer(indexDesc);
    if (made->indices != nullptr)
        device->UpdateBuffer(made->indices, nullptr, 0);
    data.buffers = made;
}

namespace
{
// One channel of a mesh as the fill reads it: null when absent or in a format the fill does not
// read (the default is written then).
template <class T>
const uint8_t* ChannelStart(const VertexData& v, int channel, uint8_t format, int components, uint32_t& stride)
{
    stride = 0;
    if (!v.HasChannel(channel))
        return nullptr;
    const ChannelInfo& info = v.GetChannel(channel);
    if (info.format != format || info.GetComponentCount() < components)
        return nullptr;
    StrideIterator<T> it = v.MakeStrideIterator<T>(channel);
    stride = it.stride;
    return it.pointer;
}

template <class T>
T ReadAt(const uint8_t* start, uint32_t stride, uint32_t vertex, T fallback)
{
    if (start == nullptr)
        return fallback;
    T value;
    std::memcpy(&value, start + size_t(vertex) * stride, sizeof(T));
    return value;
}

struct Float2
{
    float x, y;
};
struct Float4
{
    float x, y, z, w;
};

template <class T>
uint8_t* Put(uint8_t* out, const T& value)
{
    std::memcpy(out, &value, sizeof(T));
    return out + sizeof(T);
}
} // namespace

namespace
{
// Where a mesh's channels start, as the fill reads them: looked up once for a run of records of
// one mesh (a canvas's elements often share one).
struct MeshChannels
{
    const SharedMeshData* mesh = nullptr;
    uint32_t vertexCount = 0;
    const uint8_t* pos = nullptr;
    const uint8_t* nrm = nullptr;
    const uint8_t* tan = nullptr;
    const uint8_t* col8 = nullptr;
    const uint8_t* colF = nullptr;
    const uint8_t* uv[4] = {};
    uint32_t sP = 0, sN = 0, sT = 0, sC8 = 0, sCf = 0, sUV[4] = {};
    // Position, byte colour and UV in one interleaved stream, as meshes nearly always are: one
    // pointer walks all three, the other two at these offsets from it.
    bool interleaved = false;
    ptrdiff_t toColor = 0, toUV = 0;
};

void LookUpChannels(const SharedMeshData& g, MeshChannels& m)
{
    const VertexData& v = g.vertexData;
    m.mesh = &g;
    m.vertexCount = v.GetVertexCount();
    m.pos = ChannelStart<Vector3f>(v, kShaderChannelVertex, kVertexFormatFloat, 3, m.sP);
    m.nrm = ChannelStart<Vector3f>(v, kShaderChannelNormal, kVertexFormatFloat, 3, m.sN);
    m.tan = ChannelStart<Float4>(v, kShaderChannelTangent, kVertexFormatFloat, 4, m.sT);
    m.col8 = ChannelStart<ColorRGBA32>(v, kShaderChannelColor, kVertexFormatUNorm8, 4, m.sC8);
    if (m.col8 == nullptr)
        m.col8 = ChannelStart<ColorRGBA32>(v, kShaderChannelColor, kVertexFormatColor, 4, m.sC8);
    m.colF = m.col8 == nullptr ? ChannelStart<ColorRGBAf>(v, kShaderChannelColor, kVertexFormatFloat, 4, m.sCf) : nullptr;
    for (int k = 0; k < 4; ++k)
        m.uv[k] = ChannelStart<Float2>(v, kShaderChannelTexCoord0 + k, kVertexFormatFloat, 2, m.sUV[k]);
    m.interleaved = m.pos != nullptr && m.col8 != nullptr && m.uv[0] != nullptr && m.sC8 == m.sP && m.sUV[0] == m.sP;
    m.toColor = m.interleaved ? m.col8 - m.pos : 0;
    m.toUV = m.interleaved ? m.uv[0] - m.pos : 0;
}

// The common element: position, byte colour and one UV, untinted, every vertex inside the mesh.
// The same bytes as the general loop, without its per-vertex choices.
uint8_t* FillPlainVertices(const MeshChannels& m, const UIGeometryRecord& rec, uint8_t* out)
{
    // Local copies: the byte stores below may alias anything reached through a reference, which
    // would reload the matrix and the channel pointers for every vertex.
    const Matrix4x4f M = rec.elementMatrix;
    const size_t sP = m.sP;
    if (m.interleaved)
    {
        const ptrdiff_t toColor = m.toColor, toUV = m.toUV;
        const uint8_t* v = m.pos + size_t(rec.firstVertex) * sP;
        for (const uint8_t* end = v + size_t(rec.vertexCount) * sP; v != end; v += sP)
        {
            Vector3f p;
            std::memcpy(&p, v, sizeof p);
            out = Put(out, M.MultiplyPoint3(p));
            std::memcpy(out, v + toColor, 4);
            std::memcpy(out + 4, v + toUV, 8);
            out += 12;
        }
        return out;
    }
    const size_t sC = m.sC8, sUV = m.sUV[0];
    const uint8_t* pos = m.pos + size_t(rec.firstVertex) * sP;
    const uint8_t* col = m.col8 + size_t(rec.firstVertex) * sC;
    const uint8_t* uv = m.uv[0] + size_t(rec.firstVertex) * sUV;
    for (uint32_t n = rec.vertexCount; n > 0; --n, pos += sP, col += sC, uv += sUV)
    {
        Vector3f p;
        std::memcpy(&p, pos, sizeof p);
        out = Put(out, M.MultiplyPoint3(p));
        std::memcpy(out, col, 4);
        std::memcpy(out + 4, uv, 8);
        out += 12;
    }
    return out;
}

uint8_t* FillVertices(const MeshChannels& m, const UIGeometryRecord& rec, uint8_t* vertexOut, int32_t flags, bool linear)
{
    const Matrix4x4f& M = rec.elementMatrix;
    const ColorRGBAf& c = rec.colorMultiplier;
    const bool untinted = !linear && c.r == 1.0f && c.g == 1.0f && c.b == 1.0f && c.a == 1.0f;
    for (uint32_t i = 0; i < rec.vertexCount; ++i)
    {
        const uint32_t vertex = rec.firstVertex + i;
        // A record reaching past the mesh's vertices writes defaults there, never reads beyond.
        const bool inside = vertex < m.vertexCount;
        uint8_t* out = vertexOut;
        out = Put(out, M.MultiplyPoint3(ReadAt(inside ? m.pos : nullptr, m.sP, vertex, Vector3f(0.0f, 0.0f, 0.0f))));
        if (flags & kUIChannelNormal)
            out = Put(out, M.MultiplyVector3(ReadAt(inside ? m.nrm : nullptr, m.sN, vertex, Vector3f(0.0f, 0.0f, -1.0f))));
        if (flags & kUIChannelTangent)
        {
            const Float4 t = ReadAt(inside ? m.tan : nullptr, m.sT, vertex, Float4{1.0f, 0.0f, 0.0f, -1.0f});
            const Vector3f xyz = M.MultiplyVector3(Vector3f(t.x, t.y, t.z));
            out = Put(out, Float4{xyz.x, xyz.y, xyz.z, t.w});
        }
        ColorRGBA32 source(255, 255, 255, 255);
        if (inside && m.col8 != nullptr)
            source = ReadAt(m.col8, m.sC8, vertex, source);
        else if (inside && m.colF != nullptr)
            source = ColorRGBA::FromColorRGBAf(ReadAt(m.colF, m.sCf, vertex, ColorRGBAf(1.0f, 1.0f, 1.0f, 1.0f)));
        if (untinted)
            out = Put(out, source); // a byte over 255, times 1, back to a byte: the same byte
        else
        {
            float ch[4] = {source.r / 255.0f, source.g / 255.0f, source.b / 255.0f, source.a / 255.0f};
            if (linear)
                for (int k = 0; k < 3; ++k)
                    ch[k] = CanvasGammaToLinear(ch[k]);
            out = Put(out, ColorRGBA::FromColorRGBAf(ColorRGBAf(ch[0] * c.r, ch[1] * c.g, ch[2] * c.b, ch[3] * c.a)));
        }
        out = Put(out, ReadAt(inside ? m.uv[0] : nullptr, m.sUV[0], vertex, Float2{0.0f, 0.0f}));
        const int32_t uvFlags[3] = {kUIChannelUV1, kUIChannelUV2, kUIChannelUV3};
        for (int k = 0; k < 3; ++k)
            if (flags & uvFlags[k])
                out = Put(out, ReadAt(inside ? m.uv[k + 1] : nullptr, m.sUV[k + 1], vertex, Float2{0.0f, 0.0f}));
        vertexOut = out;
    }
    return vertexOut;
}
} // namespace

namespace
{
// The checked indices of the last record's range, as offsets from its first vertex.
struct CachedIndexRange
{
    static constexpr uint32_t kCapacity = 64;
    const SharedMeshData* mesh = nullptr;
    uint32_t firstIndexByte = 0, indexCount = 0, firstVertex = 0, vertexCount = 0;
    uint16_t local[kCapacity];
};

// out[k] = from[k] + add, with a fixed-length loop for a quad's two triangles, the common element.
void AddToEachIndex(const uint16_t* from, uint32_t count, uint16_t add, uint16_t* out)
{
    if (count == 6)
    {
        for (uint32_t k = 0; k < 6; ++k)
            out[k] = uint16_t(from[k] + add);
        return;
    }
    for (uint32_t k = 0; k < count; ++k)
        out[k] = uint16_t(from[k] + add);
}
} // namespace

UIFillCounts FillCanvasGeometry(const UIGeometryRecord* records, int32_t count, uint8_t* vertexOut, uint16_t* indexOut, int32_t flags, bool linear)
{
    UIFillCounts written;
    CachedIndexRange cachedIndices;
    MeshChannels channels;
    bool plainChannels = false;
    static constexpr ColorRGBAf kUntinted{1.0f, 1.0f, 1.0f, 1.0f};
    for (int32_t r = 0; r < count; ++r)
    {
        const UIGeometryRecord& rec = records[r];
        if (!rec.valid || rec.mesh == nullptr)
            continue;
        const SharedMeshData& g = *rec.mesh;
        if (channels.mesh != &g)
        {
            LookUpChannels(g, channels);
            plainChannels = flags == 0 && !linear && channels.pos != nullptr && channels.col8 != nullptr && channels.uv[0] != nullptr;
        }
        // Only 1.0 compares equal to 1.0, so comparing the bytes is comparing the values.
        const bool plain = plainChannels && std::memcmp(&rec.colorMultiplier, &kUntinted, sizeof kUntinted) == 0 &&
                           uint64_t(rec.firstVertex) + rec.vertexCount <= channels.vertexCount;
        vertexOut = plain ? FillPlainVertices(channels, rec, vertexOut) : FillVertices(channels, rec, vertexOut, flags, linear);
        // Indices are rebased to the draw call's base vertex; one outside the record's vertex
        // range (or past the index data) becomes the record's first vertex, so no draw reads
        // another element's vertices or beyond the buffer.
        const uint16_t base = uint16_t(int64_t(written.vertices) - int64_t(rec.baseVertex)); // 16-bit sums wrap alike
        const size_t indexSize = g.GetIndexSize();
        const uint8_t* indexData = g.indexBuffer.data();
        const size_t indexBytes = g.indexBuffer.size();
        const uint32_t first = rec.firstVertex, vertexCount = rec.vertexCount, indexCount = rec.indexCount;
        const auto rebased = [&](uint32_t index) {
            index = index - first < vertexCount ? index : first; // below the range wraps round, above it
            return uint16_t(index - first + base);
        };
        const bool sameRange = cachedIndices.mesh == &g && cachedIndices.firstIndexByte == rec.firstIndexByte && cachedIndices.indexCount == indexCount &&
                               cachedIndices.firstVertex == first && cachedIndices.vertexCount == vertexCount;
        if (sameRange)
        {
            // The same index range as the record before (elements sharing a mesh): its checked
            // offsets from the first vertex only move with the base.
            AddToEachIndex(cachedIndices.local, indexCount, base, indexOut);
        }
        else if (indexSize == 2 && size_t(rec.firstIndexByte) + size_t(indexCount) * 2 <= indexBytes)
        {
            // All within the data, as nearly always: only the range check is left per index.
            const uint8_t* from = indexData + rec.firstIndexByte;
            for (uint32_t k = 0; k < indexCount; ++k)
            {
                uint16_t i16;
                std::memcpy(&i16, from + size_t(k) * 2, 2);
                indexOut[k] = rebased(i16);
            }
            if (indexCount <= CachedIndexRange::kCapacity)
            {
                cachedIndices = {&g, rec.firstIndexByte, indexCount, first, vertexCount, {}};
                for (uint32_t k = 0; k < indexCount; ++k)
                    cachedIndices.local[k] = uint16_t(indexOut[k] - base);
            }
        }
        else
            for (uint32_t k = 0; k < indexCount; ++k)
            {
                const size_t at = size_t(rec.firstIndexByte) + size_t(k) * indexSize;
                uint32_t index = first;
                if (at + indexSize <= indexBytes)
                {
                    if (indexSize == 2)
                    {
                        uint16_t i16;
                        std::memcpy(&i16, indexData + at, 2);
                        index = i16;
                    }
                    else
                        std::memcpy(&index, indexData + at, 4);
                }
                indexOut[k] = rebased(index);
            }
        indexOut += rec.indexCount;
        written.vertices += rec.vertexCount;
        written.indices += rec.indexCount;
    }
    return written;
}

namespace
{
// One run of the records, filled (when the buffers are mapped) and then let go of.
struct UIFillPart
{
    const UIFillJobData* fill;
    UIGeometryRecord* records;
    int32_t count;
    uint32_t firstVertex, firstIndex; // of the whole fill's output
};

void FillPart(const UIFillPart& part)
{
    const UIFillJobData& fill = *part.fill;
    if (fill.prepareRecords != nullptr)
        fill.prepareRecords(fill.resultOwner, int32_t(part.records - fill.records), part.count);
    if (fill.mapped.vertices != nullptr && fill.mapped.indices != nullptr)
    {
        // A run after the first counts its vertices from its own start; its records' base
        // vertices are made to count from there too, which leaves every rebased index as it is.
        if (part.firstVertex != 0)
            for (int32_t r = 0; r < part.count; ++r)
                part.records[r].baseVertex -= int32_t(part.firstVertex);
        uint8_t* vertices = static_cast<uint8_t*>(fill.mapped.vertices) + size_t(fill.stride) * part.firstVertex;
        uint16_t* indices = static_cast<uint16_t*>(fill.mapped.indices) + part.firstIndex;
        FillCanvasGeometry(part.records, part.count, vertices, indices, fill.channelFlags, fill.linear != 0);
    }
    UIMeshReferenceRun released(false);
    for (int32_t r = 0; r < part.count; ++r)
        if (part.records[r].valid && part.records[r].mesh != nullptr)
            released.Add(part.records[r].mesh);
}

void FillLaterPart(void* userData) { FillPart(*static_cast<const UIFillPart*>(userData)); }
} // namespace

void FillCanvasGeometryJob(void* userData)
{
    UIFillJobData* fill = static_cast<UIFillJobData*>(userData);
    WaitJobFence(fill->batchFence);
    const int32_t split = fill->splitRecord > 0 && fill->splitRecord < fill->recordCount ? fill->splitRecord : fill->recordCount;
    UIFillPart later{fill, fill->records + split, fill->recordCount - split, fill->splitVertices, fill->splitIndices};
    JobFence laterDone;
    if (later.count > 0)
        ScheduleJob(laterDone, &FillLaterPart, &later);
    FillPart(UIFillPart{fill, fill->records, split, 0, 0});
    if (later.count > 0 && !laterDone.HasGroup())
        FillPart(later); // no queue took it
    SyncJobFence(laterDone);
    if (fill->freeResult != nullptr)
        fill->freeResult(fill->resultOwner);
    VX_DELETE(fill, kMemTempJobAlloc);
}

void ScheduleCanvasFill(GfxDevice& device, CanvasBatchData& data, UIFillJobData* fill, int32_t vertexTotal, int32_t indexTotal)
{
    data.geometryJobIndex = int32_t(AllocateGeometryJobFence());
    GeometryJobDesc desc;
    desc.jobIndex = data.geometryJobIndex;
    desc.data = &fill->mapped;
    if (data.buffers != nullptr)
    {
        desc.vertexBuffer = data.buffers->vertices;
        desc.vertexSize = uint32_t(fill->stride) * uint32_t(vertexTotal);
        desc.indexBuffer = data.buffers->indices;
        desc.indexSize = 2u * uint32_t(indexTotal);
    }
    device.ScheduleGeometryJobs(&FillCanvasGeometryJob, &desc, 1);
}
} // namespace UI
