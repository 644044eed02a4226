// Scaled blits: point and bilinear row samplers walking the destination in 16.16 fixed point.
#include <algorithm>
#include <cstring>
#include <emmintrin.h>
#include "Runtime/Graphics/Texture/Image.h"
#include "Runtime/Graphics/Texture/PixelFormats.h"
#include "Runtime/Graphics/Texture/RowConverters.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
inline uint32_t LoadPixel(const uint8_t* p, int bytes)
{
    uint32_t v = 0;
    std::memcpy(&v, p, bytes);
    return v;
}

template <int Bytes>
void PointSampleRow(const RowJob& job)
{
    const uint8_t* s = job.source;
    uint8_t* d = job.destination;
    uint32_t p = job.x;
    for (uint64_t k = 0; k < job.count; ++k, p += job.xStep, d += Bytes)
        std::memcpy(d, s + size_t(p >> 16) * Bytes, Bytes);
}

struct Field
{
    uint8_t shift, bits;
};

// Bilinear over packed fields; every step truncates, with weights reduced to W bits.
template <int Bytes, int W, int FieldCount>
struct BilinearSampler
{
    static inline Field fields[FieldCount];

    static void Row(const RowJob& job)
    {
        const uint8_t* upper = job.source;
        const uint8_t* lower = job.source2;
        uint8_t* d = job.destination;
        const uint32_t fy = (job.yWeight & 0xFFFF) >> (16 - W);
        const uint32_t one = 1u << W;
        uint32_t p = job.x;
        for (uint64_t k = 0; k < job.count; ++k, p += job.xStep, d += Bytes)
        {
            const size_t i = p >> 16;
            const uint32_t fx = (p & 0xFFFF) >> (16 - W);
            // A zero weight needs no right neighbour, so the last column is never read past.
            const size_t j = fx ? i + 1 : i;
            const uint32_t u0 = LoadPixel(upper + i * Bytes, Bytes), u1 = LoadPixel(upper + j * Bytes, Bytes);
            const uint32_t l0 = LoadPixel(lower + i * Bytes, Bytes), l1 = LoadPixel(lower + j * Bytes, Bytes);
            uint32_t out = 0;
            for (const Field& f : fields)
            {
                const uint32_t mask = (1u << f.bits) - 1;
                const uint64_t a = (u0 >> f.shift) & mask, b = (u1 >> f.shift) & mask;
                const uint64_t c = (l0 >> f.shift) & mask, e = (l1 >> f.shift) & mask;
                const uint64_t top = (a * (one - fx) + b * fx) >> W;
                const uint64_t bottom = (c * (one - fx) + e * fx) >> W;
                out |= uint32_t(((top * (one - fy) + bottom * fy) >> W) & mask) << f.shift;
            }
            std::memcpy(d, &out, Bytes);
        }
    }
};

// Per-byte truncating average: (a & b) + ((a ^ b) >> 1).
inline __m128i AverageDown(__m128i a, __m128i b)
{
    const __m128i half = _mm_and_si128(_mm_srli_epi16(_mm_xor_si128(a, b), 1), _mm_set1_epi8(0x7F));
    return _mm_add_epi8(_mm_and_si128(a, b), half);
}

// Four 8-bit channels, 8-bit weights, with the exact-halving case (every sample at the centre
// of a 2 x 2 block) done four pixels at a time. Same values as the general rule.
void BilinearFourBytes(const RowJob& job)
{
    using General = BilinearSampler<4, 8, 4>;
    const bool halving = job.xStep == 0x20000 && (job.x & 0xFFFF) == 0x8000 && ((job.yWeight & 0xFFFF) >> 8) == 0x80;
    if (!halving)
    {
        General::Row(job);
        return;
    }
    const uint8_t* upper = job.source + size_t(job.x >> 16) * 4;
    const uint8_t* lower = job.source2 + size_t(job.x >> 16) * 4;
    uint8_t* d = job.destination;
    uint64_t k = 0;
    for (; k + 4 <= job.count; k += 4, upper += 32, lower += 32, d += 16)
    {
        const __m128i u0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(upper));
        const __m128i u1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(upper + 16));
        const __m128i l0 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lower));
        const __m128i l1 = _mm_loadu_si128(reinterpret_cast<const __m128i*>(lower + 16));
        // Even pixels to the low half, odd to the high half of each register.
        const __m128i us0 = _mm_shuffle_epi32(u0, 0xD8), us1 = _mm_shuffle_epi32(u1, 0xD8);
        const __m128i ls0 = _mm_shuffle_epi32(l0, 0xD8), ls1 = _mm_shuffle_epi32(l1, 0xD8);
        const __m128i top = AverageDown(_mm_unpacklo_epi64(us0, us1), _mm_unpackhi_epi64(us0, us1));
        const __m128i bottom = AverageDown(_mm_unpacklo_epi64(ls0, ls1), _mm_unpackhi_epi64(ls0, ls1));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), AverageDown(top, bottom));
    }
    if (k < job.count)
    {
        RowJob tail = job;
        tail.count = job.count - k;
        tail.x = job.x + uint32_t(k) * job.xStep;
        tail.destination = d;
        General::Row(tail);
    }
}

struct SamplerSetup
{
    SamplerSetup()
    {
        BilinearSampler<4, 8, 4>::fields[0] = {0, 8};
        BilinearSampler<4, 8, 4>::fields[1] = {8, 8};
        BilinearSampler<4, 8, 4>::fields[2] = {16, 8};
        BilinearSampler<4, 8, 4>::fields[3] = {24, 8};
        BilinearSampler<3, 8, 3>::fields[0] = {0, 8};
        BilinearSampler<3, 8, 3>::fields[1] = {8, 8};
        BilinearSampler<3, 8, 3>::fields[2] = {16, 8};
        BilinearSampler<1, 8, 1>::fields[0] = {0, 8};
        BilinearSampler<2, 5, 3>::fields[0] = {11, 5};
        BilinearSampler<2, 5, 3>::fields[1] = {5, 6};
        BilinearSampler<2, 5, 3>::fields[2] = {0, 5};
        for (int i = 0; i < 4; ++i)
            BilinearSampler<2, 4, 4>::fields[i] = {uint8_t(i * 4), 4};
        BilinearSampler<2, 16, 2>::fields[0] = {0, 8};
        BilinearSampler<2, 16, 2>::fields[1] = {8, 8};
        BilinearSampler<2, 16, 1>::fields[0] = {0, 16};
    }
};
const SamplerSetup gSamplerSetup;

RowFunction* GetBilinearSampler(TextureFormat format)
{
    switch (format)
    {
        case kTexFormatRGBA32:
        case kTexFormatARGB32:
        case kTexFormatBGRA32:
        case kTexFormatABGR32:
            return &BilinearFourBytes;
        case kTexFormatRGB24:
        case kTexFormatBGR24:
            return &BilinearSampler<3, 8, 3>::Row;
        case kTexFormatAlpha8:
        case kTexFormatR8:
            return &BilinearSampler<1, 8, 1>::Row;
        case kTexFormatRGB565:
            return &BilinearSampler<2, 5, 3>::Row;
        case kTexFormatARGB4444:
        case kTexFormatRGBA4444:
            return &BilinearSampler<2, 4, 4>::Row;
        case kTexFormatRG16:
            return &BilinearSampler<2, 16, 2>::Row;
        case kTexFormatR16:
            return &BilinearSampler<2, 16, 1>::Row;
        default:
            return nullptr;
    }
}

RowFunction* GetPointSampler(int bytes)
{
    switch (bytes)
    {
        case 1: return &PointSampleRow<1>;
        case 2: return &PointSampleRow<2>;
        case 3: return &PointSampleRow<3>;
        case 4: return &PointSampleRow<4>;
        default: return nullptr;
    }
}

struct AxisWalk
{
    uint32_t start, step;
};

AxisWalk PointWalk(int s, int d)
{
    const int32_t step = int32_t(uint32_t(s) << 16) / d;
    return {uint32_t(step >> 1), uint32_t(step)};
}

AxisWalk BilinearWalk(int s, int d)
{
    if (d < s)
    {
        const int32_t step = int32_t(uint32_t(s) << 16) / d;
        return {uint32_t((step >> 1) - 0x8000), uint32_t(step)};
    }
    const int32_t divisor = d == 1 ? 1 : d - 1;
    return {0, uint32_t(int32_t((uint32_t(s) << 16) - 0x10000) / divisor)};
}

// ---- float samplers ----

template <int Elements>
inline void LoadFloats(const uint8_t* p, float* out)
{
    std::memcpy(out, p, Elements * 4);
}

template <typename Layout>
void BilinearFloatRow(const RowJob& job)
{
    constexpr int bytes = Layout::kBytes;
    const float wy = job.yWeightFloat;
    uint32_t p = job.x;
    uint8_t* d = job.destination;
    for (uint64_t k = 0; k < job.count; ++k, p += job.xStep, d += bytes)
    {
        const size_t i = p >> 16;
        const float wx = float(p & 0xFFFF) * (1.0f / 65536.0f);
        const size_t j = (p & 0xFFFF) ? i + 1 : i;
        float u0[4], u1[4], l0[4], l1[4], out[4];
        Layout::Load(job.source + i * bytes, u0);
        Layout::Load(job.source + j * bytes, u1);
        Layout::Load(job.source2 + i * bytes, l0);
        Layout::Load(job.source2 + j * bytes, l1);
        for (int c = 0; c < Layout::kChannels; ++c)
            out[c] = (1.0f - wy) * ((1.0f - wx) * u0[c] + wx * u1[c]) + wy * ((1.0f - wx) * l0[c] + wx * l1[c]);
        Layout::Store(d, out);
    }
}

template <int N>
struct FloatLayout
{
    static constexpr int kBytes = N * 4, kChannels = N;
    static void Load(const uint8_t* p, float* v) { std::memcpy(v, p, N * 4); }
    static void Store(uint8_t* p, const float* v) { std::memcpy(p, v, N * 4); }
};

template <int N>
struct HalfLayout
{
    static constexpr int kBytes = N * 2, kChannels = N;
    static void Load(const uint8_t* p, float* v)
    {
        for (int c = 0; c < N; ++c)
        {
            Half h;
            std::memcpy(&h, p + c * 2, 2);
            v[c] = HalfToFloat(h);
        }
    }
    static void Store(uint8_t* p, const float* v)
    {
        for (int c = 0; c < N; ++c)
        {
            const Half h = FloatToHalf(v[c]);
            std::memcpy(p + c * 2, &h, 2);
        }
    }
};

struct SharedExponentLayout
{
    static constexpr int kBytes = 4, kChannels = 3;
    static void Load(const uint8_t* p, float* v)
    {
        uint32_t w;
        std::memcpy(&w, p, 4);
        UnpackRGB9E5(w, v[0], v[1], v[2]);
    }
    static void Store(uint8_t* p, const float* v)
    {
        const uint32_t w = PackRGB9E5(v[0], v[1], v[2]);
        std::memcpy(p, &w, 4);
    }
};

RowFunction* GetFloatSampler(TextureFormat format)
{
    switch (format)
    {
        case kTexFormatRFloat: return &BilinearFloatRow<FloatLayout<1>>;
        case kTexFormatRGFloat: return &BilinearFloatRow<FloatLayout<2>>;
        case kTexFormatRGBFloat: return &BilinearFloatRow<FloatLayout<3>>;
        case kTexFormatRGBAFloat:
        case kTexFormatARGBFloat: return &BilinearFloatRow<FloatLayout<4>>;
        case kTexFormatRHalf: return &BilinearFloatRow<HalfLayout<1>>;
        case kTexFormatRGHalf: return &BilinearFloatRow<HalfLayout<2>>;
        case kTexFormatRGBAHalf: return &BilinearFloatRow<HalfLayout<4>>;
        case kTexFormatRGB9e5Float: return &BilinearFloatRow<SharedExponentLayout>;
        default: return nullptr;
    }
}

void LogError(const char* message)
{
    LogEntry entry;
    entry.message = message;
    entry.mode = kLogModeError;
    LogMessage(entry);
}
} // namespace

void BlitImageScaled(const ImageReference& source, ImageReference& destination, int mode)
{
    const TextureFormat sf = source.GetFormat(), df = destination.GetFormat();
    TextureFormat w = kTexFormatNone;
    if (sf == df)
        w = sf;
    else if (mode == kImageBlitPointScale)
        w = source.GetWidth() > destination.GetWidth() ? sf : df;
    else
    {
        static const TextureFormat kPreferred[] = {kTexFormatARGB32, kTexFormatABGR32, kTexFormatBGRA32, kTexFormatRGBA32,
                                                   kTexFormatRGB24, kTexFormatBGR24, kTexFormatRGB565, kTexFormatARGB4444,
                                                   kTexFormatRGBA4444, kTexFormatAlpha8, kTexFormatRG16};
        for (TextureFormat f : kPreferred)
            if (f == sf || f == df)
            {
                w = f;
                break;
            }
    }
    const int workingBytes = w == kTexFormatNone ? 0 : GetPixelFormatDesc(w).bytesPerPixel;
    RowFunction* sampler = w == kTexFormatNone            ? nullptr
                           : mode == kImageBlitPointScale ? GetPointSampler(workingBytes)
                                                          : GetBilinearSampler(w);
    if (!sampler)
    {
        w = kTexFormatARGB32;
        sampler = mode == kImageBlitPointScale ? GetPointSampler(4) : GetBilinearSampler(w);
    }
    const int wb = GetPixelFormatDesc(w).bytesPerPixel;
    const bool pre = w != sf, post = w != df;
    RowConversion preConversion, postConversion;
    if (pre)
        preConversion = BuildRowConversion(sf, w);
    if (post)
        postConversion = BuildRowConversion(w, df);
    if ((pre && !preConversion.IsUsable()) || (post && !postConversion.IsUsable()))
    {
        LogError(Format("Remapping between formats %d -> %d is not supported", int(sf), int(df)).c_str());
        return;
    }

    const int srcW = source.GetWidth(), srcH = source.GetHeight(), dstW = destination.GetWidth(), dstH = destination.GetHeight();
    const int rowPixels = std::max(pre ? srcW : 0, post ? dstW : 0) + 1;
    const int preRows = pre ? (mode == kImageBlitBilinearScale ? 2 : 1) : 0;
    const int totalRows = preRows + (post ? 1 : 0);
    uint8_t* buffer = totalRows ? new uint8_t[size_t(rowPixels) * wb * totalRows] : nullptr;
    uint8_t* rowA = buffer;
    uint8_t* rowB = preRows == 2 ? buffer + size_t(rowPixels) * wb : rowA;
    uint8_t* postRow = post ? buffer + size_t(rowPixels) * wb * preRows : nullptr;
    int rowAIndex = -1, rowBIndex = -1;

    const AxisWalk xw = mode == kImageBlitPointScale ? PointWalk(srcW, dstW) : BilinearWalk(srcW, dstW);
    const AxisWalk yw = mode == kImageBlitPointScale ? PointWalk(srcH, dstH) : BilinearWalk(srcH, dstH);

    RowJob convert;
    convert.sourceBytes = uint8_t(GetBytesFromTextureFormat(sf));
    convert.destinationBytes = uint8_t(wb);
    convert.count = uint64_t(srcW);

    RowJob sample;
    sample.sourceBytes = uint8_t(wb);
    sample.destinationBytes = uint8_t(wb);
    sample.count = uint64_t(dstW);
    sample.x = xw.start;
    sample.xStep = xw.step;

    RowJob finish;
    finish.sourceBytes = uint8_t(wb);
    finish.destinationBytes = uint8_t(GetBytesFromTextureFormat(df));
    finish.count = uint64_t(dstW);

    uint32_t y = yw.start;
    for (int r = 0; r < dstH; ++r, y += yw.step)
    {
        const int top = int(y >> 16);
        const int bottom = top + 1 < srcH ? top + 1 : top;
        const uint8_t* upper;
        const uint8_t* lower;
        if (!pre)
        {
            upper = source.GetRowPtr(top);
            lower = source.GetRowPtr(bottom);
        }
        else
        {
            if (top != rowAIndex)
            {
                if (top == rowBIndex)
                {
                    std::swap(rowA, rowB);
                    std::swap(rowAIndex, rowBIndex);
                }
                else
                {
                    convert.source = source.GetRowPtr(top);
                    convert.destination = rowA;
                    RunRowConversion(preConversion, convert);
                    rowAIndex = top;
                }
            }
            if (mode == kImageBlitBilinearScale && bottom != rowBIndex)
            {
                convert.source = source.GetRowPtr(bottom);
                convert.destination = rowB;
                RunRowConversion(preConversion, convert);
                rowBIndex = bottom;
            }
            upper = rowA;
            lower = mode == kImageBlitBilinearScale ? rowB : rowA;
        }
        sample.source = upper;
        sample.source2 = lower;
        sample.yWeight = y & 0xFFFF;
        sample.destination = post ? postRow : destination.GetRowPtr(r);
        sampler(sample);
        if (post)
        {
            finish.source = postRow;
            finish.destination = destination.GetRowPtr(r);
            RunRowConversion(postConversion, finish);
        }
    }
    delete[] buffer;
}

void BlitImageBilinearFloat(const ImageReference& source, ImageReference& destination)
{
    if (source.GetFormat() != destination.GetFormat())
    {
        LogError("Bilinear floating-point blitter is not supported for different pixel formats");
        return;
    }
    RowFunction* sampler = GetFloatSampler(source.GetFormat());
    if (!sampler)
        return;
    const int srcH = source.GetHeight();
    const AxisWalk xw = BilinearWalk(source.GetWidth(), destination.GetWidth());
    const AxisWalk yw = BilinearWalk(srcH, destination.GetHeight());
    RowJob job;
    job.count = uint64_t(destination.GetWidth());
    job.x = xw.start;
    job.xStep = xw.step;
    uint32_t y = yw.start;
    for (int r = 0; r < destination.GetHeight(); ++r, y += yw.step)
    {
        const int top = int(y >> 16);
        job.source = source.GetRowPtr(top);
        job.source2 = top + 1 < srcH ? source.GetRowPtr(top + 1) : job.source;
        job.yWeightFloat = float(y & 0xFFFF) * (1.0f / 65536.0f);
        job.destination = destination.GetRowPtr(r);
        sampler(job);
    }
}
