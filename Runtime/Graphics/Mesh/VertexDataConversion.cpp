// Conversion of vertex channels between component formats: one channel over all vertices at
// a time, a separate inner loop per format pair.
#include <algorithm>
#include <initializer_list>
#include <bit>
#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include "Runtime/Graphics/Mesh/VertexData.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/FloatConversion.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// The half nearest to a double, ties to even; only used to build the byte tables.
Half NearestEvenHalf(double v)
{
    const Half h = FloatToHalf(float(v));
    Half best = h;
    double bestError = std::fabs(HalfToFloat(h) - v);
    for (const Half candidate : {Half(h - 1), Half(h + 1)})
    {
        if ((candidate & 0x7C00) == 0x7C00 || ((candidate ^ h) & 0x8000) != 0)
            continue;
        const double error = std::fabs(HalfToFloat(candidate) - v);
        if (error < bestError || (error == bestError && (candidate & 1) == 0))
            best = candidate, bestError = error;
    }
    return best;
}

struct ByteToHalfTables
{
    Half unorm[256];
    Half snorm[256];
    ByteToHalfTables()
    {
        for (int i = 0; i < 256; ++i)
        {
            unorm[i] = NearestEvenHalf(i / 255.0);
            snorm[i] = NearestEvenHalf(int8_t(i) / 127.0);
        }
    }
};
const ByteToHalfTables& GetByteToHalfTables()
{
    static const ByteToHalfTables tables;
    return tables;
}

inline uint8_t FloatToUNorm8(float v)
{
    v = v < 0.0f ? 0.0f : (v > 1.0f ? 1.0f : v);
    return uint8_t(v * 255.0f + 0.5f);
}

inline int8_t FloatToSNorm8(float v)
{
    v = v < -1.0f ? -1.0f : (v > 1.0f ? 1.0f : v);
    // Toward minus infinity; subtracting just under 1 before truncating would round to the
    // next integer in single precision (-63 would become -64).
    return int8_t(int(std::floor(v * 127.0f + 0.5f)));
}

bool IsIntegerFormat(int f) { return f >= kVertexFormatUInt8 && f <= kVertexFormatSInt32; }

int64_t ReadInteger(const uint8_t* p, int format)
{
    switch (format)
    {
        case kVertexFormatUInt8: return *p;
        case kVertexFormatSInt8: return int8_t(*p);
        case kVertexFormatUInt16:
        {
            uint16_t v;
            std::memcpy(&v, p, 2);
            return v;
        }
        case kVertexFormatSInt16:
        {
            int16_t v;
            std::memcpy(&v, p, 2);
            return v;
        }
        case kVertexFormatUInt32:
        {
            uint32_t v;
            std::memcpy(&v, p, 4);
            return v;
        }
        default:
        {
            int32_t v;
            std::memcpy(&v, p, 4);
            return v;
        }
    }
}

void WriteInteger(uint8_t* p, int format, int64_t value)
{
    const uint32_t bits = uint32_t(value);
    std::memcpy(p, &bits, GetVertexFormatSize(format)); // low bits (little-endian machine)
}

// The value component 3 of a position takes when the destination has room for it.
void WriteOne(uint8_t* p, int format)
{
    switch (format)
    {
        case kVertexFormatFloat:
        {
            const float one = 1.0f;
            std::memcpy(p, &one, 4);
            break;
        }
        case kVertexFormatFloat16:
        {
            const Half one = 0x3C00;
            std::memcpy(p, &one, 2);
            break;
        }
        case kVertexFormatColor:
        case kVertexFormatUNorm8: *p = 255; break;
        case kVertexFormatSNorm8: *p = 127; break;
        default: break;
    }
}

bool IsSupportedPair(int src, int dst)
{
    if (IsIntegerFormat(src) || IsIntegerFormat(dst))
        return IsIntegerFormat(src) && IsIntegerFormat(dst);
    if (src == kVertexFormatUNorm16 || src == kVertexFormatSNorm16 || dst == kVertexFormatUNorm16 || dst == kVertexFormatSNorm16)
        return false;
    const bool byteSrc = src == kVertexFormatColor || src == kVertexFormatUNorm8 || src == kVertexFormatSNorm8;
    const bool byteDst = dst == kVertexFormatColor || dst == kVertexFormatUNorm8 || dst == kVertexFormatSNorm8;
    return !(byteSrc && byteDst);
}

template <class Convert>
void ConvertLoop(uint32_t count, const uint8_t* src, uint32_t srcStride, uint8_t* dst, uint32_t dstStride, int n, Convert convert)
{
    for (uint32_t v = 0; v < count; ++v, src += srcStride, dst += dstStride)
        for (int k = 0; k < n; ++k)
            convert(src, dst, k);
}

void ConvertComponents(uint32_t count, int srcFormat, int dstFormat, const uint8_t* src, uint32_t srcStride, uint8_t* dst, uint32_t dstStride, int n)
{
    const ByteToHalfTables& tables = GetByteToHalfTables();
    auto readFloat = [](const uint8_t* p, int k) { float f; std::memcpy(&f, p + 4 * k, 4); return f; };
    auto readHalf = [](const uint8_t* p, int k) { Half h; std::memcpy(&h, p + 2 * k, 2); return HalfToFloat(h); };
    auto store = [](uint8_t* p, int k, auto value) { std::memcpy(p + sizeof(value) * k, &value, sizeof(value)); };
    switch (srcFormat)
    {
        case kVertexFormatFloat:
            if (dstFormat == kVertexFormatFloat16)
                ConvertLoop(count, src, srcStride, dst, dstStride, n, [&](const uint8_t* s, uint8_t* d, int k) { store(d, k, FloatToHalf(readFloat(s, k))); });
            else if (dstFormat == kVertexFormatSNorm8)
                ConvertLoop(count, src, srcStride, dst, dstStride, n, [&](const uint8_t* s, uint8_t* d, int k) { store(d, k, FloatToSNorm8(readFloat(s, k))); });
            else
                ConvertLoop(count, src, srcStride, dst, dstStride, n, [&](const uint8_t* s, uint8_t* d, int k) { store(d, k, FloatToUNorm8(readFloat(s, k))); });
            return;
        case kVertexFormatFloat16:
            if (dstFormat == kVertexFormatFloat)
                ConvertLoop(count, src, srcStride, dst, dstStride, n, [&](const uint8_t* s, uint8_t* d, int k) { store(d, k, readHalf(s, k)); });
            else if (dstFormat == kVertexFormatSNorm8)
                ConvertLoop(count, src, srcStride, dst, dstStride, n, [&](const uint8_t* s, uint8_t* d, int k) { store(d, k, FloatToSNorm8(readHalf(s, k))); });
            else
                ConvertLoop(count, src, srcStride, dst, dstStride, n, [&](const uint8_t* s, uint8_t* d, int k) { store(d, k, FloatToUNorm8(readHalf(s, k))); });
            return;
        case kVertexFormatColor:
        case kVertexFormatUNorm8:
            if (dstFormat == kVertexFormatFloat)
                ConvertLoop(count, src, srcStride, dst, dstStride, n, [&](const uint8_t* s, uint8_t* d, int k) { store(d, k, float(s[k]) / 255.0f); });
            else
                ConvertLoop(count, src, srcStride, dst, dstStride, n, [&](const uint8_t* s, uint8_t* d, int k) { store(d, k, tables.unorm[s[k]]); });
            return;
        case kVertexFormatSNorm8:
            if (dstFormat == kVertexFormatFloat)
                ConvertLoop(count, src, srcStride, dst, dstStride, n, [&](const uint8_t* s, uint8_t* d, int k) { store(d, k, float(int8_t(s[k])) * 0.007874016f); });
            else
                ConvertLoop(count, src, srcStride, dst, dstStride, n, [&](const uint8_t* s, uint8_t* d, int k) { store(d, k, tables.snorm[s[k]]); });
            return;
        default:
        {
            const int srcSize = GetVertexFormatSize(srcFormat);
            const int dstSize = GetVertexFormatSize(dstFormat);
            ConvertLoop(count, src, srcStride, dst, dstStride, n,
                        [&](const uint8_t* s, uint8_t* d, int k) { WriteInteger(d + dstSize * k, dstFormat, ReadInteger(s + srcSize * k, srcFormat)); });
            return;
        }
    }
}

void CopySameFormat(uint32_t count, const uint8_t* src, uint32_t srcStride, uint32_t srcSize, uint8_t* dst, uint32_t dstStride, uint32_t dstSize)
{
    const uint32_t copy = std::min(srcSize, dstSize);
    for (uint32_t v = 0; v < count; ++v, src += srcStride, dst += dstStride)
    {
        std::memcpy(dst, src, copy);
        if (dstSize > copy)
            std::memset(dst + copy, 0, dstSize - copy);
    }
}

// Four floats to halves at once where every lane is a normal half: the table's shift is 12
// there, so the table reduces to one subtraction. Other lanes go through the table.
inline void FloatsToHalves(__m128 values, uint8_t* out)
{
    const __m128i bits = _mm_castps_si128(values);
    const __m128i magnitude = _mm_and_si128(bits, _mm_set1_epi32(0x7FFFFFFF));
    // Exponents 113 to 142 give normal halves.
    const __m128i low = _mm_cmplt_epi32(magnitude, _mm_set1_epi32(113 << 23));
    const __m128i high = _mm_cmpgt_epi32(magnitude, _mm_set1_epi32((143 << 23) - 1));
    if (_mm_movemask_epi8(_mm_or_si128(low, high)) != 0)
    {
        float in[4];
        _mm_storeu_ps(in, values);
        for (int k = 0; k < 4; ++k)
        {
            const Half h = FloatToHalf(in[k]);
            std::memcpy(out + 2 * k, &h, 2);
        }
        return;
    }
    __m128i h = _mm_srli_epi32(_mm_sub_epi32(magnitude, _mm_set1_epi32(112 << 23)), 12);
    h = _mm_srli_epi32(_mm_add_epi32(h, _mm_set1_epi32(1)), 1);
    h = _mm_or_si128(h, _mm_and_si128(_mm_srli_epi32(bits, 16), _mm_set1_epi32(0x8000)));
    // The low word of each lane, packed into 8 bytes.
    h = _mm_shufflelo_epi16(h, _MM_SHUFFLE(0, 0, 2, 0));
    h = _mm_shufflehi_epi16(h, _MM_SHUFFLE(0, 0, 2, 0));
    h = _mm_shuffle_epi32(h, _MM_SHUFFLE(0, 0, 2, 0));
    _mm_storel_epi64(reinterpret_cast<__m128i*>(out), h);
}

// The common wide conversions in one pass, fill values included; false for any other.
bool ConvertWhole(uint32_t count, int channel, int srcFormat, int dstFormat, const uint8_t* src, uint32_t srcStride, int ds, uint8_t* dst, uint32_t dstStride, int dd)
{
    if (srcFormat == kVertexFormatFloat && dstFormat == kVertexFormatFloat16 && ds >= 3 && dd == 4)
    {
        // Component 3 beyond the source is a fill: 1 for positions, else 0.
        const float fill = channel == kShaderChannelVertex ? 1.0f : 0.0f;
        const __m128 w = _mm_set_ss(fill);
        for (uint32_t v = 0; v < count; ++v, src += srcStride, dst += dstStride)
        {
            __m128 values;
            if (ds >= 4)
                values = _mm_loadu_ps(reinterpret_cast<const float*>(src));
            else
            {
                // Channels need not be aligned: scalar loads through memcpy.
                double xyBits;
                float z;
                std::memcpy(&xyBits, src, 8);
                std::memcpy(&z, src + 8, 4);
                const __m128 xy = _mm_castpd_ps(_mm_set_sd(xyBits));
                const __m128 zw = _mm_unpacklo_ps(_mm_set_ss(z), w);
                values = _mm_movelh_ps(xy, zw);
            }
            FloatsToHalves(values, dst);
        }
        return true;
    }
    if ((srcFormat == kVertexFormatColor || srcFormat == kVertexFormatUNorm8) && dstFormat == kVertexFormatFloat && ds == 4 && dd == 4)
    {
        const __m128 scale = _mm_set1_ps(255.0f);
        const __m128i zero = _mm_setzero_si128();
        for (uint32_t v = 0; v < count; ++v, src += srcStride, dst += dstStride)
        {
            int32_t packed;
            std::memcpy(&packed, src, 4);
            const __m128i bytes = _mm_unpacklo_epi16(_mm_unpacklo_epi8(_mm_cvtsi32_si128(packed), zero), zero);
            _mm_storeu_ps(reinterpret_cast<float*>(dst), _mm_div_ps(_mm_cvtepi32_ps(bytes), scale));
        }
        return true;
    }
    return false;
}

// Sums off by less than the dimension come from rounding: nudge them back to 255.
void FixBlendWeights(uint32_t count, uint8_t* dst, uint32_t stride, int d)
{
    for (uint32_t v = 0; v < count; ++v, dst += stride)
    {
        int sum = 0;
        for (int k = 0; k < d; ++k)
            sum += dst[k];
        if (sum > 255 - d && sum < 255)
        {
            for (int k = 0; k < d && sum < 255; ++k)
                if (dst[k] != 0)
                    ++dst[k], ++sum;
        }
        else if (sum > 255 && sum < 255 + d)
        {
            for (int k = d - 1; k >= 0 && sum > 255; --k)
                if (dst[k] != 0)
                    --dst[k], --sum;
        }
    }
}
} // namespace

void ConvertVertexData(uint32_t vertexCount, uint32_t channelMask, const StreamInfo* srcStreams, const ChannelInfo* srcChannels, const uint8_t* srcData,
                       const StreamInfo* dstStreams, const ChannelInfo* dstChannels, uint8_t* dstData)
{
    if (srcData == nullptr || dstData == nullptr || vertexCount == 0)
        return;
    for (int c = 0; c < kShaderChannelCount && (channelMask >> c) != 0; ++c)
    {
        if (!(channelMask & (1u << c)))
            continue;
        const ChannelInfo& sc = srcChannels[c];
        const ChannelInfo& dc = dstChannels[c];
        const uint32_t srcStride = srcStreams[sc.stream & 3].stride;
        const uint32_t dstStride = dstStreams[dc.stream & 3].stride;
        const uint8_t* src = srcData + srcStreams[sc.stream & 3].offset + sc.offset;
        uint8_t* dst = dstData + dstStreams[dc.stream & 3].offset + dc.offset;
        const int ds = sc.GetComponentCount();
        const int dd = dc.GetComponentCount();
        const int n = std::min(ds, dd);
        if (dd == 0)
            continue;
        if (sc.format == dc.format || ds == 0)
        {
            // A missing source channel reads as nothing: every destination component is a fill.
            if (ds != 0)
            {
                CopySameFormat(vertexCount, src, srcStride, sc.GetSize(), dst, dstStride, dc.GetSize());
                continue;
            }
        }
        else if (!IsSupportedPair(sc.format, dc.format))
        {
            ErrorString(Format("Unsupported conversion of vertex data (format %d to %d, dimensions %d to %d)", sc.format, dc.format, ds, dd).c_str());
            continue;
        }
        else if (ConvertWhole(vertexCount, c, sc.format, dc.format, src, srcStride, ds, dst, dstStride, dd))
            continue;
        else
            ConvertComponents(vertexCount, sc.format, dc.format, src, srcStride, dst, dstStride, n);

        const int dstSize = GetVertexFormatSize(dc.format);
        const bool positionOne = c == kShaderChannelVertex && sc.format != dc.format && n <= 3 && dd >= 4 && !IsIntegerFormat(dc.format);
        for (uint32_t v = 0; v < vertexCount; ++v)
        {
            uint8_t* p = dst + size_t(v) * dstStride;
            std::memset(p + n * dstSize, 0, size_t(dd - n) * dstSize);
            if (positionOne)
                WriteOne(p + 3 * dstSize, dc.format);
        }
        if (c == kShaderChannelBlendWeight && dc.format == kVertexFormatUNorm8)
            FixBlendWeights(vertexCount, dst, dstStride, dd);
    }
}
