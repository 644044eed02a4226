#include "Runtime/UI/CanvasGeometry.h"
#include <algorithm>
#include <cstring>
#include <emmintrin.h>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Math/VertexKernels.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Threads/SpinUntil.h"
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
struct Float2
{
    float x, y;
};
struct Float4
{
    float x, y, z, w;
};

template <class T>
void Put(uint8_t* out, const T& value)
{
    std::memcpy(out, &value, sizeof(T));
}

template <class T>
T Get(const uint8_t* from)
{
    T value;
    std::memcpy(&value, from, sizeof(T));
    return value;
}

// One channel of a mesh as the fill reads it, at vertex 0; none when the mesh lacks it or keeps
// it in a format the fill does not read, and its default is written instead.
struct ChannelSource
{
    const uint8_t* start = nullptr;
    size_t stride = 0;
};

ChannelSource FindChannel(const VertexData& v, int channel, uint8_t format, int components)
{
    if (!v.HasChannel(channel))
        return {};
    const ChannelInfo& info = v.GetChannel(channel);
    if (info.format != format || info.GetComponentCount() < components)
        return {};
    const StrideIterator<uint8_t> it = v.MakeStrideIterator<uint8_t>(channel);
    return {it.pointer, it.stride};
}

// Where a mesh's channels start, looked up once for a run of records of one mesh (a canvas's
// elements often share one). The empty set stands for vertices past a mesh's end.
struct MeshChannels
{
    const SharedMeshData* mesh = nullptr;
    uint32_t vertexCount = 0;
    ChannelSource position, normal, tangent, colourBytes, colourFloats, uv[4];
    // No extra channel asked for, and byte colour then uv0 in 12 bytes at the position's stride,
    // as meshes nearly always are: a vertex is its transformed position and those bytes, the
    // colour then tinted where it was written.
    bool packedTail = false;
};
const MeshChannels kPastTheMesh;

void LookUpChannels(const SharedMeshData& g, int32_t flags, MeshChannels& m)
{
    const VertexData& v = g.vertexData;
    m.mesh = &g;
    m.vertexCount = v.GetVertexCount();
    m.position = FindChannel(v, kShaderChannelVertex, kVertexFormatFloat, 3);
    m.normal = FindChannel(v, kShaderChannelNormal, kVertexFormatFloat, 3);
    m.tangent = FindChannel(v, kShaderChannelTangent, kVertexFormatFloat, 4);
    m.colourBytes = FindChannel(v, kShaderChannelColor, kVertexFormatUNorm8, 4);
    if (m.colourBytes.start == nullptr)
        m.colourBytes = FindChannel(v, kShaderChannelColor, kVertexFormatColor, 4);
    m.colourFloats = m.colourBytes.start == nullptr ? FindChannel(v, kShaderChannelColor, kVertexFormatFloat, 4) : ChannelSource();
    for (int k = 0; k < 4; ++k)
        m.uv[k] = FindChannel(v, kShaderChannelTexCoord0 + k, kVertexFormatFloat, 2);
    const size_t stride = m.position.stride;
    m.packedTail = flags == 0 && m.position.start != nullptr && m.colourBytes.start != nullptr && m.uv[0].start == m.colourBytes.start + 4 &&
                   m.colourBytes.stride == stride && m.uv[0].stride == stride;
}

// A colour byte over 255, and that made linear: the tint's per-channel values, worked out once.
struct ByteValues
{
    float gamma[256];
    float linear[256];
    ByteValues()
    {
        for (int i = 0; i < 256; ++i)
        {
            gamma[i] = float(i) / 255.0f;
            linear[i] = CanvasGammaToLinear(gamma[i]);
        }
    }
};

// A record's colour rule: in gamma space under a multiplier of exactly 1 the source bytes stay
// as they are (a byte over 255, times 1, back to a byte, is the same byte); otherwise each channel
// over 255 (red, green and blue made linear when asked), times the multiplier, back to a byte.
struct ColourTint
{
    bool keepsBytes = true;
    const float* rgb = nullptr;
    const float* alpha = nullptr;
    ColorRGBAf c;

    ColorRGBA32 Apply(ColorRGBA32 s) const
    {
        return ColorRGBA::FromColorRGBAf(ColorRGBAf(rgb[s.r] * c.r, rgb[s.g] * c.g, rgb[s.b] * c.b, alpha[s.a] * c.a));
    }
};

ColourTint TintOf(const UIGeometryRecord& rec, const ByteValues& values, bool linear)
{
    // Only 1.0 compares equal to 1.0, so comparing the bytes is comparing the values.
    static constexpr ColorRGBAf kUntinted{1.0f, 1.0f, 1.0f, 1.0f};
    ColourTint t;
    t.c = rec.colorMultiplier;
    t.keepsBytes = !linear && std::memcmp(&t.c, &kUntinted, sizeof kUntinted) == 0;
    t.rgb = linear ? values.linear : values.gamma;
    t.alpha = values.gamma;
    return t;
}

// One channel of n vertices `stride` apart, each write(source value, out); without a source
// every vertex gets what the rule makes of the channel's default value.
template <size_t kBytes, class Write>
void PutChannel(const ChannelSource& source, uint32_t first, uint32_t n, const void* defaultValue, uint8_t* out, size_t stride, Write write)
{
    if (source.start == nullptr)
    {
        uint8_t value[kBytes];
        write(static_cast<const uint8_t*>(defaultValue), value);
        for (uint32_t i = 0; i < n; ++i, out += stride)
            std::memcpy(out, value, kBytes);
        return;
    }
    const size_t step = source.stride;
    const uint8_t* from = source.start + size_t(first) * step;
    for (uint32_t i = 0; i < n; ++i, from += step, out += stride)
        write(from, out);
}

template <size_t kBytes>
void CopyBytes(const uint8_t* from, uint8_t* out)
{
    std::memcpy(out, from, kBytes);
}

// The defaults of a missing channel, as the mesh would store them.
constexpr Vector3f kOrigin(0.0f, 0.0f, 0.0f);
constexpr Vector3f kDefaultNormal(0.0f, 0.0f, -1.0f);
constexpr Float4 kDefaultTangent{1.0f, 0.0f, 0.0f, -1.0f};
constexpr ColorRGBA32 kWhite(255, 255, 255, 255);
constexpr ColorRGBAf kWhiteFloats(1.0f, 1.0f, 1.0f, 1.0f);
constexpr Float2 kZeroUV{0.0f, 0.0f};

// Vertices [first, first + n) of `m`, channel by channel in the canvas's order, in chunks whose
// passes stay in the first-level cache.
void PutVertices(const MeshChannels& m, uint32_t first, uint32_t n, const Matrix4x4f& matrix, const ColourTint& tint, int32_t flags, size_t stride,
                 uint8_t* out)
{
    constexpr uint32_t kChunk = 64;
    // Local copies: the byte stores may alias anything reached through a reference.
    const Matrix4x4f M = matrix;
    const ColourTint t = tint;
    const auto point = [&M](const uint8_t* from, uint8_t* to) { Put(to, M.MultiplyPoint3(Get<Vector3f>(from))); };
    const auto direction = [&M](const uint8_t* from, uint8_t* to) { Put(to, M.MultiplyVector3(Get<Vector3f>(from))); };
    const auto tangent = [&M](const uint8_t* from, uint8_t* to) {
        const Float4 s = Get<Float4>(from);
        const Vector3f xyz = M.MultiplyVector3(Vector3f(s.x, s.y, s.z));
        Put(to, Float4{xyz.x, xyz.y, xyz.z, s.w});
    };
    const auto tintedBytes = [&t](const uint8_t* from, uint8_t* to) { Put(to, t.Apply(Get<ColorRGBA32>(from))); };
    const auto floats = [](const uint8_t* from, uint8_t* to) { Put(to, ColorRGBA::FromColorRGBAf(Get<ColorRGBAf>(from))); };
    const auto tintedFloats = [&t](const uint8_t* from, uint8_t* to) { Put(to, t.Apply(ColorRGBA::FromColorRGBAf(Get<ColorRGBAf>(from)))); };
    static constexpr int32_t kExtraUVs[3] = {kUIChannelUV1, kUIChannelUV2, kUIChannelUV3};
    for (uint32_t done = 0; done < n; done += kChunk)
    {
        const uint32_t c = std::min(kChunk, n - done), at = first + done;
        uint8_t* o = out + size_t(done) * stride;
        PutChannel<12>(m.position, at, c, &kOrigin, o, stride, point);
        o += 12;
        if (flags & kUIChannelNormal)
        {
            PutChannel<12>(m.normal, at, c, &kDefaultNormal, o, stride, direction);
            o += 12;
        }
        if (flags & kUIChannelTangent)
        {
            PutChannel<16>(m.tangent, at, c, &kDefaultTangent, o, stride, tangent);
            o += 16;
        }
        // Float colours are made bytes first; no colour at all is white.
        if (m.colourFloats.start != nullptr && t.keepsBytes)
            PutChannel<4>(m.colourFloats, at, c, &kWhiteFloats, o, stride, floats);
        else if (m.colourFloats.start != nullptr)
            PutChannel<4>(m.colourFloats, at, c, &kWhiteFloats, o, stride, tintedFloats);
        else if (t.keepsBytes)
            PutChannel<4>(m.colourBytes, at, c, &kWhite, o, stride, CopyBytes<4>);
        else
            PutChannel<4>(m.colourBytes, at, c, &kWhite, o, stride, tintedBytes);
        o += 4;
        PutChannel<8>(m.uv[0], at, c, &kZeroUV, o, stride, CopyBytes<8>);
        o += 8;
        for (int k = 0; k < 3; ++k)
            if (flags & kExtraUVs[k])
            {
                PutChannel<8>(m.uv[k + 1], at, c, &kZeroUV, o, stride, CopyBytes<8>);
                o += 8;
            }
    }
}

// A record's vertices; a record reaching past its mesh's vertices writes defaults there and
// never reads beyond them.
__attribute__((always_inline)) inline uint8_t* PutRecordVertices(const MeshChannels& m, const UIGeometryRecord& rec, const ColourTint& tint, int32_t flags, size_t stride, uint8_t* out)
{
    const uint32_t first = rec.firstVertex, n = rec.vertexCount;
    const uint32_t inside = first < m.vertexCount ? std::min(n, m.vertexCount - first) : 0;
    if (inside > 0 && m.packedTail)
    {
        const size_t step = m.position.stride;
        const uint8_t* from = m.position.start + size_t(first) * step;
        TransformPosCopy12(from, from + size_t(inside) * step, m.colourBytes.start + size_t(first) * step, rec.elementMatrix, out, int(step));
        if (!tint.keepsBytes)
        {
            const ColourTint t = tint;
            uint8_t* colour = out + 12;
            for (uint32_t i = 0; i < inside; ++i, colour += stride)
                Put(colour, t.Apply(Get<ColorRGBA32>(colour)));
        }
    }
    else if (inside > 0)
        PutVertices(m, first, inside, rec.elementMatrix, tint, flags, stride, out);
    if (inside < n)
        PutVertices(kPastTheMesh, 0, n - inside, rec.elementMatrix, tint, flags, stride, out + size_t(inside) * stride);
    return out + size_t(n) * stride;
}

// The checked indices of the last record's range, as offsets from its first vertex.
struct CachedIndexRange
{
    static constexpr uint32_t kCapacity = 64;
    const SharedMeshData* mesh = nullptr;
    uint32_t firstIndexByte = 0, indexCount = 0, firstVertex = 0, vertexCount = 0;
    uint16_t local[kCapacity];
};

// out[k] = from[k] + add, eight, four, two and one at a time; a quad's six as four and two.
__attribute__((always_inline)) inline void AddToEachIndex(const uint16_t* from, uint32_t count, uint16_t add, uint16_t* out)
{
    const __m128i a = _mm_set1_epi16(int16_t(add));
    const auto addTwo = [a](const uint16_t* two, uint16_t* to) {
        Put(reinterpret_cast<uint8_t*>(to), _mm_cvtsi128_si32(_mm_add_epi16(_mm_cvtsi32_si128(Get<int32_t>(reinterpret_cast<const uint8_t*>(two))), a)));
    };
    if (count == 6)
    {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_add_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(from)), a));
        addTwo(from + 4, out + 4);
        return;
    }
    uint32_t k = 0;
    for (; k + 8 <= count; k += 8)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(out + k), _mm_add_epi16(_mm_loadu_si128(reinterpret_cast<const __m128i*>(from + k)), a));
    if (k + 4 <= count)
    {
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + k), _mm_add_epi16(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(from + k)), a));
        k += 4;
    }
    if (k + 2 <= count)
    {
        addTwo(from + k, out + k);
        k += 2;
    }
    if (k < count)
        out[k] = uint16_t(from[k] + add);
}

// A record's indices rebased to its draw call's base vertex; one outside the record's vertex
// range (or past the index data) becomes the record's first vertex, so no draw reads another
// element's vertices or beyond the buffer.
__attribute__((always_inline)) inline void PutRecordIndices(const SharedMeshData& g, const UIGeometryRecord& rec, uint16_t base, CachedIndexRange& cache, uint16_t* out)
{
    const uint32_t first = rec.firstVertex, vertexCount = rec.vertexCount, indexCount = rec.indexCount;
    if (cache.mesh == &g && cache.firstIndexByte == rec.firstIndexByte && cache.indexCount == indexCount && cache.firstVertex == first &&
        cache.vertexCount == vertexCount)
    {
        // The same index range as the record before (elements sharing a mesh): its checked
        // offsets from the first vertex only move with the base.
        AddToEachIndex(cache.local, indexCount, base, out);
        return;
    }
    const auto rebased = [first, vertexCount, base](uint32_t index) {
        index = index - first < vertexCount ? index : first; // below the range wraps round, above it
        return uint16_t(index - first + base);
    };
    const size_t indexSize = g.GetIndexSize();
    const uint8_t* indexData = g.indexBuffer.data();
    const size_t indexBytes = g.indexBuffer.size();
    if (indexSize == 2 && size_t(rec.firstIndexByte) + size_t(indexCount) * 2 <= indexBytes)
    {
        // All within the data, as nearly always: only the range check is left per index.
        const uint8_t* from = indexData + rec.firstIndexByte;
        for (uint32_t k = 0; k < indexCount; ++k)
            out[k] = rebased(Get<uint16_t>(from + size_t(k) * 2));
        if (indexCount <= CachedIndexRange::kCapacity)
        {
            cache = {&g, rec.firstIndexByte, indexCount, first, vertexCount, {}};
            for (uint32_t k = 0; k < indexCount; ++k)
                cache.local[k] = uint16_t(out[k] - base);
        }
        return;
    }
    for (uint32_t k = 0; k < indexCount; ++k)
    {
        const size_t at = size_t(rec.firstIndexByte) + size_t(k) * indexSize;
        uint32_t index = first;
        if (at + indexSize <= indexBytes)
            index = indexSize == 2 ? Get<uint16_t>(indexData + at) : Get<uint32_t>(indexData + at);
        out[k] = rebased(index);
    }
}
} // namespace

namespace
{
// The records in fill order with the base vertex each is drawn from: an array of them as they
// are...
struct RecordArray
{
    const UIGeometryRecord* records;
    const UIGeometryRecord& operator[](int32_t r) const { return records[r]; }
    int32_t BaseVertex(int32_t r) const { return records[r].baseVertex; }
    void Prefetch(int32_t) const {}
};

// ...or a rebuild's, through its sort order, counted from the first vertex of a fill part.
struct SortedRecords
{
    const UIGeometryRecord* const* recordBlocks;
    const int32_t* order;
    const uint32_t* baseVertices;
    uint32_t firstVertex;
    const UIGeometryRecord* At(int32_t k) const
    {
        const uint32_t code = uint32_t(order[k]);
        return recordBlocks[code >> kUIRecordBlockShift] + (code & ((1u << kUIRecordBlockShift) - 1));
    }
    const UIGeometryRecord& operator[](int32_t k) const { return *At(k); }
    int32_t BaseVertex(int32_t k) const { return int32_t(baseVertices[k] - firstVertex); }
    // The records lie in generation order, scattered in draw order: their lines are asked for
    // a few records ahead.
    void Prefetch(int32_t k) const
    {
        const char* line = reinterpret_cast<const char*>(At(k));
        __builtin_prefetch(line);
        __builtin_prefetch(line + sizeof(UIGeometryRecord) - 1);
    }
};
constexpr int32_t kRecordsPrefetchedAhead = 6;

template <class Records>
UIFillCounts FillRecords(const Records& records, int32_t count, uint8_t* vertexOut, uint16_t* indexOut, int32_t flags, bool linear)
{
    static const ByteValues values;
    const size_t stride = size_t(GetUIVertexStride(flags));
    UIFillCounts written;
    CachedIndexRange cachedIndices;
    MeshChannels channels;
    for (int32_t r = 0; r < count; ++r)
    {
        if (r + kRecordsPrefetchedAhead < count)
            records.Prefetch(r + kRecordsPrefetchedAhead);
        const UIGeometryRecord& rec = records[r];
        if (!rec.valid || rec.mesh == nullptr)
            continue;
        const SharedMeshData& g = *rec.mesh;
        if (channels.mesh != &g)
            LookUpChannels(g, flags, channels);
        vertexOut = PutRecordVertices(channels, rec, TintOf(rec, values, linear), flags, stride, vertexOut);
        const uint16_t base = uint16_t(int64_t(written.vertices) - int64_t(records.BaseVertex(r))); // 16-bit sums wrap alike
        PutRecordIndices(g, rec, base, cachedIndices, indexOut);
        indexOut += rec.indexCount;
        written.vertices += rec.vertexCount;
        written.indices += rec.indexCount;
    }
    return written;
}
} // namespace

UIFillCounts FillCanvasGeometry(const UIGeometryRecord* records, int32_t count, uint8_t* vertexOut, uint16_t* indexOut, int32_t flags, bool linear)
{
    return FillRecords(RecordArray{records}, count, vertexOut, indexOut, flags, linear);
}

namespace
{
// One run of the sorted records, filled (when the buffers are mapped) and then let go of.
struct UIFillPart
{
    const UIFillJobData* fill;
    int32_t first, count;             // sorted positions
    uint32_t firstVertex, firstIndex; // of the whole fill's output
};

void FillPart(const UIFillPart& part)
{
    const UIFillJobData& fill = *part.fill;
    const SortedRecords records{fill.recordBlocks, fill.order + part.first, fill.baseVertices + part.first, part.firstVertex};
    if (fill.mapped.vertices != nullptr && fill.mapped.indices != nullptr)
    {
        // A run after the first counts its vertices from its own start, and its records' base
        // vertices from there too, which leaves every rebased index as it is.
        uint8_t* vertices = static_cast<uint8_t*>(fill.mapped.vertices) + size_t(fill.stride) * part.firstVertex;
        uint16_t* indices = static_cast<uint16_t*>(fill.mapped.indices) + part.firstIndex;
        FillRecords(records, part.count, vertices, indices, fill.channelFlags, fill.linear != 0);
    }
    UIMeshReferenceRun released(false);
    for (int32_t k = 0; k < part.count; ++k)
    {
        const UIGeometryRecord& rec = records[k];
        if (rec.valid && rec.mesh != nullptr)
            released.Add(rec.mesh);
    }
}

} // namespace

void FillCanvasChunks(UIFillJobData& fill)
{
    for (;;)
    {
        const int32_t c = fill.nextChunk.fetch_add(1, std::memory_order_relaxed);
        if (c >= fill.chunkCount)
            return;
        const int32_t first = c * fill.chunkRecords;
        const int32_t end = std::min(first + fill.chunkRecords, fill.recordCount);
        // Batch forming runs ahead of the fill, which writes much more per record: a wait is rare
        // and short.
        SpinUntil([&] { return fill.formed.load(std::memory_order_acquire) >= end; });
        FillPart(UIFillPart{&fill, first, end - first, fill.chunkVertices[c], fill.chunkIndices[c]});
    }
}

namespace
{
void FillCanvasChunksJob(void* userData, unsigned) { FillCanvasChunks(*static_cast<UIFillJobData*>(userData)); }
} // namespace

void FillCanvasGeometryJob(void* userData)
{
    UIFillJobData* fill = static_cast<UIFillJobData*>(userData);
    WaitJobFence(fill->batchFence);
    // What batch forming's threads left (all of it when the buffers were not yet mapped then),
    // shared again when it is much.
    const int32_t left = fill->chunkCount - std::min(fill->nextChunk.load(std::memory_order_relaxed), fill->chunkCount);
    JobFence helped;
    if (left > 1)
        ScheduleJobForEach(helped, &FillCanvasChunksJob, fill, uint32_t(std::min(left - 1, kMaxUIFillParts - 1)), nullptr);
    FillCanvasChunks(*fill);
    SyncJobFence(helped);
    SyncJobFence(fill->besideForming);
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
