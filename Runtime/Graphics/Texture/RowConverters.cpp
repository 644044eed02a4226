#include "Runtime/Graphics/Texture/RowConverters.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <emmintrin.h>
#include <mutex>
#include "Runtime/Graphics/Texture/PixelFormats.h"

namespace
{
// One 8-bit pixel in the ARGB32 channel order, the hub every integer conversion passes.
struct Argb8
{
    uint8_t a, r, g, b;
};

struct Rgbaf
{
    float r, g, b, a;
};

inline uint16_t Load16(const uint8_t* p) { return uint16_t(p[0] | (p[1] << 8)); }
inline void Store16(uint8_t* p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}
inline float LoadF(const uint8_t* p, int i)
{
    float f;
    std::memcpy(&f, p + i * 4, 4);
    return f;
}
inline void StoreF(uint8_t* p, int i, float f) { std::memcpy(p + i * 4, &f, 4); }
inline Half LoadH(const uint8_t* p, int i) { return Load16(p + i * 2); }
inline void StoreH(uint8_t* p, int i, Half h) { Store16(p + i * 2, h); }

inline uint8_t Expand4(uint32_t v) { return uint8_t(v * 17); }
inline uint8_t Expand5(uint32_t v) { return uint8_t((v << 3) | (v >> 2)); }
inline uint8_t Expand6(uint32_t v) { return uint8_t((v << 2) | (v >> 4)); }

// Bytes 0-255 as halves of N(v): 256 possible inputs, so a table gives exact results.
struct ByteToHalfTable
{
    Half values[256];
    ByteToHalfTable()
    {
        for (int i = 0; i < 256; ++i)
            values[i] = FloatToHalf(ByteToNormalized(uint8_t(i)));
    }
};
const ByteToHalfTable& GetByteToHalfTable()
{
    static const ByteToHalfTable table;
    return table;
}

template <int F>
constexpr bool kIsFloat = (F == 6 || F == 15 || F == 16 || F == 17 || F == 18 || F == 19 || F == 20 || F == 22 || F == 23);

template <int F>
inline Argb8 Decode8(const uint8_t* p)
{
    if constexpr (F == 1)
        return {p[0], 0, 0, 0};
    else if constexpr (F == 2)
    {
        const uint32_t w = Load16(p);
        return {Expand4(w >> 12), Expand4((w >> 8) & 15), Expand4((w >> 4) & 15), Expand4(w & 15)};
    }
    else if constexpr (F == 3)
        return {255, p[0], p[1], p[2]};
    else if constexpr (F == 4)
        return {p[3], p[0], p[1], p[2]};
    else if constexpr (F == 5)
        return {p[0], p[1], p[2], p[3]};
    else if constexpr (F == 7)
    {
        const uint32_t w = Load16(p);
        return {255, Expand5(w >> 11), Expand6((w >> 5) & 63), Expand5(w & 31)};
    }
    else if constexpr (F == 8)
        return {255, p[2], p[1], p[0]};
    else if constexpr (F == 9)
        return {255, p[1], 255, 255};
    else if constexpr (F == 13)
    {
        const uint32_t w = Load16(p);
        return {Expand4(w & 15), Expand4(w >> 12), Expand4((w >> 8) & 15), Expand4((w >> 4) & 15)};
    }
    else if constexpr (F == 14)
        return {p[3], p[2], p[1], p[0]};
    else if constexpr (F == 62)
        return {255, p[0], p[1], 255};
    else if constexpr (F == 63)
        return {255, p[0], 255, 255};
    else if constexpr (F == 1000)
        return {p[0], p[3], p[2], p[1]};
    else if constexpr (F == 1002)
    {
        const uint32_t w = Load16(p);
        return {uint8_t((w & 0x8000) ? 255 : 0), Expand5((w >> 10) & 31), Expand5((w >> 5) & 31), Expand5(w & 31)};
    }
    else
        static_assert(F == 1, "no 8-bit decoder");
}

template <int F>
inline void Encode8(uint8_t* p, Argb8 c)
{
    if constexpr (F == 1)
        p[0] = c.a;
    else if constexpr (F == 2)
        Store16(p, (c.a >> 4) << 12 | (c.r >> 4) << 8 | (c.g >> 4) << 4 | (c.b >> 4));
    else if constexpr (F == 3)
        p[0] = c.r, p[1] = c.g, p[2] = c.b;
    else if constexpr (F == 4)
        p[0] = c.r, p[1] = c.g, p[2] = c.b, p[3] = c.a;
    else if constexpr (F == 5)
        p[0] = c.a, p[1] = c.r, p[2] = c.g, p[3] = c.b;
    else if constexpr (F == 7)
        Store16(p, (c.r >> 3) << 11 | (c.g >> 2) << 5 | (c.b >> 3));
    else if constexpr (F == 8)
        p[0] = c.b, p[1] = c.g, p[2] = c.r;
    else if constexpr (F == 9)
        Store16(p, c.r * 257u);
    else if constexpr (F == 13)
        Store16(p, (c.r >> 4) << 12 | (c.g >> 4) << 8 | (c.b >> 4) << 4 | (c.a >> 4));
    else if constexpr (F == 14)
        p[0] = c.b, p[1] = c.g, p[2] = c.r, p[3] = c.a;
    else if constexpr (F == 62)
        p[0] = c.r, p[1] = c.g;
    else if constexpr (F == 63)
        p[0] = c.r;
    else if constexpr (F == 1000)
        p[0] = c.a, p[1] = c.b, p[2] = c.g, p[3] = c.r;
    else if constexpr (F == 1002)
        Store16(p, (c.a >> 7) << 15 | (c.r >> 3) << 10 | (c.g >> 3) << 5 | (c.b >> 3));
    else
        static_assert(F == 1, "no 8-bit encoder");
}

template <int F>
inline Rgbaf DecodeF(const uint8_t* p)
{
    if constexpr (F == 6)
        return {LoadF(p, 1), LoadF(p, 2), LoadF(p, 3), LoadF(p, 0)};
    else if constexpr (F == 15)
        return {HalfToFloat(LoadH(p, 0)), 1.0f, 1.0f, 1.0f};
    else if constexpr (F == 16)
        return {HalfToFloat(LoadH(p, 0)), HalfToFloat(LoadH(p, 1)), 1.0f, 1.0f};
    else if constexpr (F == 17)
        return {HalfToFloat(LoadH(p, 0)), HalfToFloat(LoadH(p, 1)), HalfToFloat(LoadH(p, 2)), HalfToFloat(LoadH(p, 3))};
    else if constexpr (F == 18)
        return {LoadF(p, 0), 1.0f, 1.0f, 1.0f};
    else if constexpr (F == 19)
        return {LoadF(p, 0), LoadF(p, 1), 1.0f, 1.0f};
    else if constexpr (F == 20)
        return {LoadF(p, 0), LoadF(p, 1), LoadF(p, 2), LoadF(p, 3)};
    else if constexpr (F == 22)
    {
        uint32_t w;
        std::memcpy(&w, p, 4);
        Rgbaf c{0, 0, 0, 1.0f};
        UnpackRGB9E5(w, c.r, c.g, c.b);
        return c;
    }
    else if constexpr (F == 23)
        return {LoadF(p, 0), LoadF(p, 1), LoadF(p, 2), 1.0f};
    else
        static_assert(F == 6, "no float decoder");
}

template <int F>
inline void EncodeF(uint8_t* p, const Rgbaf& c)
{
    if constexpr (F == 6)
        StoreF(p, 0, c.a), StoreF(p, 1, c.r), StoreF(p, 2, c.g), StoreF(p, 3, c.b);
    else if constexpr (F == 15)
        StoreH(p, 0, FloatToHalf(c.r));
    else if constexpr (F == 16)
        StoreH(p, 0, FloatToHalf(c.r)), StoreH(p, 1, FloatToHalf(c.g));
    else if constexpr (F == 17)
        StoreH(p, 0, FloatToHalf(c.r)), StoreH(p, 1, FloatToHalf(c.g)), StoreH(p, 2, FloatToHalf(c.b)), StoreH(p, 3, FloatToHalf(c.a));
    else if constexpr (F == 18)
        StoreF(p, 0, c.r);
    else if constexpr (F == 19)
        StoreF(p, 0, c.r), StoreF(p, 1, c.g);
    else if constexpr (F == 20)
        StoreF(p, 0, c.r), StoreF(p, 1, c.g), StoreF(p, 2, c.b), StoreF(p, 3, c.a);
    else if constexpr (F == 22)
    {
        const uint32_t w = PackRGB9E5(c.r, c.g, c.b);
        std::memcpy(p, &w, 4);
    }
    else if constexpr (F == 23)
        StoreF(p, 0, c.r), StoreF(p, 1, c.g), StoreF(p, 2, c.b);
    else
        static_assert(F == 6, "no float encoder");
}

// Float to a 16-bit unsigned normalized word. The value is clamped first: converting an
// out-of-range float to an integer is undefined.
inline uint32_t FloatToUNorm16(float f)
{
    if (!(f > 0.0f))
        return 0;
    if (f >= 1.0f)
        return 65535;
    return uint32_t(f * 65535.0f);
}

template <int S, int D>
inline void ConvertPixel(const uint8_t* s, uint8_t* d)
{
    if constexpr (!kIsFloat<S> && !kIsFloat<D>)
        Encode8<D>(d, Decode8<S>(s));
    else if constexpr (S == 9 && D == 6)
    {
        const float x = float(Load16(s)) / 65535.0f;
        StoreF(d, 0, x), StoreF(d, 1, x), StoreF(d, 2, x), StoreF(d, 3, x);
    }
    else if constexpr (S == 6 && D == 9)
        Store16(d, FloatToUNorm16(LoadF(s, 1)));
    else if constexpr (!kIsFloat<S> && D == 22)
    {
        const Argb8 c = Decode8<S>(s);
        const uint32_t w = PackRGB9E5(float(c.r) / 255.0f, float(c.g) / 255.0f, float(c.b) / 255.0f);
        std::memcpy(d, &w, 4);
    }
    else if constexpr (!kIsFloat<S> && (D == 15 || D == 16 || D == 17))
    {
        const Argb8 c = Decode8<S>(s);
        const Half* t = GetByteToHalfTable().values;
        StoreH(d, 0, t[c.r]);
        if constexpr (D != 15)
            StoreH(d, 1, t[c.g]);
        if constexpr (D == 17)
            StoreH(d, 2, t[c.b]), StoreH(d, 3, t[c.a]);
    }
    else if constexpr (!kIsFloat<S>)
    {
        const Argb8 c = Decode8<S>(s);
        EncodeF<D>(d, Rgbaf{ByteToNormalized(c.r), ByteToNormalized(c.g), ByteToNormalized(c.b), ByteToNormalized(c.a)});
    }
    else if constexpr (!kIsFloat<D>)
    {
        const Rgbaf c = DecodeF<S>(s);
        Encode8<D>(d, Argb8{NormalizedToByte(c.a), NormalizedToByte(c.r), NormalizedToByte(c.g), NormalizedToByte(c.b)});
    }
    else if constexpr (S == 17 && D == 17)
        std::memcpy(d, s, 8);
    else
        EncodeF<D>(d, DecodeF<S>(s));
}

template <int S, int D>
void ConvertRow(const RowJob& job)
{
    const uint8_t* s = job.source;
    uint8_t* d = job.destination;
    const size_t sb = job.sourceBytes, db = job.destinationBytes;
    for (uint64_t i = 0; i < job.count; ++i, s += sb, d += db)
        ConvertPixel<S, D>(s, d);
}

// Fixed-size groups: the compiler unrolls these; the per-pixel rule is the same by construction.
template <int S, int D, int N>
void ConvertGroups(const RowJob& job)
{
    const uint8_t* s = job.source;
    uint8_t* d = job.destination;
    const size_t sb = job.sourceBytes, db = job.destinationBytes;
    for (uint64_t g = 0; g < job.count; g += N)
        for (int i = 0; i < N; ++i, s += sb, d += db)
            ConvertPixel<S, D>(s, d);
}

// 4-byte channel permutations, four pixels per 16-byte register.
enum Permute
{
    kRotateLeft8,   // r,g,b,a -> a,r,g,b
    kRotateRight8,  // a,r,g,b -> r,g,b,a
    kSwapBytes02,   // b,g,r,a <-> r,g,b,a
    kReverse,       // r,g,b,a -> a,b,g,r
    kSwap02Rotate,  // b,g,r,a -> a,r,g,b
    kReverseRotate, // a,r,g,b -> a,b,g,r
    kSwapBytes13,   // a,b,g,r <-> a,r,g,b
};

template <Permute P>
inline __m128i PermuteWords(__m128i v)
{
    if constexpr (P == kRotateLeft8)
        return _mm_or_si128(_mm_slli_epi32(v, 8), _mm_srli_epi32(v, 24));
    else if constexpr (P == kRotateRight8)
        return _mm_or_si128(_mm_srli_epi32(v, 8), _mm_slli_epi32(v, 24));
    else if constexpr (P == kSwapBytes02)
    {
        const __m128i keep = _mm_set1_epi32(int(0xFF00FF00u));
        const __m128i low = _mm_set1_epi32(0xFF);
        return _mm_or_si128(_mm_and_si128(v, keep),
                            _mm_or_si128(_mm_and_si128(_mm_srli_epi32(v, 16), low), _mm_slli_epi32(_mm_and_si128(v, low), 16)));
    }
    else if constexpr (P == kReverse)
    {
        const __m128i swapped = _mm_or_si128(_mm_slli_epi16(v, 8), _mm_srli_epi16(v, 8));
        return _mm_shufflehi_epi16(_mm_shufflelo_epi16(swapped, 0xB1), 0xB1);
    }
    else if constexpr (P == kSwap02Rotate)
        return PermuteWords<kRotateLeft8>(PermuteWords<kSwapBytes02>(v));
    else if constexpr (P == kReverseRotate)
        return PermuteWords<kRotateLeft8>(PermuteWords<kReverse>(v));
    else
    {
        const __m128i keep = _mm_set1_epi32(0x00FF00FF);
        const __m128i byte1 = _mm_set1_epi32(0xFF00);
        return _mm_or_si128(_mm_and_si128(v, keep),
                            _mm_or_si128(_mm_and_si128(_mm_srli_epi32(v, 16), byte1), _mm_slli_epi32(_mm_and_si128(v, byte1), 16)));
    }
}

template <Permute P>
void PermuteGroups(const RowJob& job)
{
    const uint8_t* s = job.source;
    uint8_t* d = job.destination;
    for (uint64_t i = 0; i < job.count; i += 4, s += 16, d += 16)
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), PermuteWords<P>(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s))));
}

// ARGB32 to RGB565, eight pixels per step.
void ArgbTo565Groups(const RowJob& job)
{
    const uint8_t* s = job.source;
    uint8_t* d = job.destination;
    const __m128i redMask = _mm_set1_epi32(0xF800);
    const __m128i greenMask = _mm_set1_epi32(0x07E0);
    const __m128i blueMask = _mm_set1_epi32(0x001F);
    const __m128i bias = _mm_set1_epi32(0x8000);
    const __m128i biasBack = _mm_set1_epi16(short(0x8000));
    for (uint64_t i = 0; i < job.count; i += 8, s += 32, d += 16)
    {
        __m128i packed[2];
        for (int h = 0; h < 2; ++h)
        {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(s + 16 * h));
            // Bytes a, r, g, b: r is bits 8-15, g 16-23, b 24-31 of each word.
            const __m128i r = _mm_and_si128(v, redMask);
            const __m128i g = _mm_and_si128(_mm_srli_epi32(v, 13), greenMask);
            const __m128i b = _mm_and_si128(_mm_srli_epi32(v, 27), blueMask);
            // Signed packing saturates, so shift the 16-bit values into signed range and back.
            packed[h] = _mm_sub_epi32(_mm_or_si128(r, _mm_or_si128(g, b)), bias);
        }
        _mm_storeu_si128(reinterpret_cast<__m128i*>(d), _mm_add_epi16(_mm_packs_epi32(packed[0], packed[1]), biasBack));
    }
}

struct ConversionTable
{
    static constexpr int kSlots = 26;
    RowConverter cells[kSlots][kSlots];
};

int FormatSlot(TextureFormat format)
{
    switch (format)
    {
        case 1: return 0;
        case 2: return 1;
        case 3: return 2;
        case 4: return 3;
        case 5: return 4;
        case 6: return 5;
        case 7: return 6;
        case 8: return 7;
        case 9: return 8;
        case 13: return 9;
        case 14: return 10;
        case 15: return 11;
        case 16: return 12;
        case 17: return 13;
        case 18: return 14;
        case 19: return 15;
        case 20: return 16;
        case 21: return 17;
        case 22: return 18;
        case 23: return 19;
        case 62: return 20;
        case 63: return 21;
        case 1000: return 22;
        case 1002: return 23;
        default: return -1;
    }
}

template <int S, int D>
void SetCell(ConversionTable& t, RowFunction* group = nullptr, uint8_t groupSize = 0, uint8_t slack = 0)
{
    RowConverter& c = t.cells[FormatSlot(TextureFormat(S))][FormatSlot(TextureFormat(D))];
    c.perPixel = &ConvertRow<S, D>;
    c.group = group;
    c.groupSize = groupSize;
    c.slack = slack;
}

template <int S, int... Ds>
void SetCells(ConversionTable& t)
{
    (SetCell<S, Ds>(t), ...);
}

void BuildTable(ConversionTable& t)
{
    SetCells<5, 1, 2, 3, 4, 6, 7, 8, 9, 13, 14, 15, 16, 17, 18, 19, 20, 22, 23, 62, 63, 1000, 1002>(t);
    SetCells<1, 5>(t);
    SetCells<2, 3, 5, 7, 1000>(t);
    SetCells<3, 2, 5, 7>(t);
    SetCells<4, 5, 1000, 1002>(t);
    SetCells<6, 5, 9, 15, 16, 17, 18, 19, 20, 23>(t);
    SetCells<7, 2, 3, 5, 8>(t);
    SetCells<8, 5>(t);
    SetCells<9, 5, 6>(t);
    SetCells<13, 5, 1000>(t);
    SetCells<14, 4, 5, 1000>(t);
    SetCells<15, 5, 6, 16, 17, 18, 19, 20, 23>(t);
    SetCells<16, 5, 6, 15, 17, 18, 19, 20, 23>(t);
    SetCells<17, 5, 6, 15, 16, 18, 19, 20, 23>(t);
    SetCells<18, 5, 6, 15, 16, 17, 19, 20, 23, 63>(t);
    SetCells<19, 5, 6, 15, 16, 17, 18, 20, 23>(t);
    SetCells<20, 5, 6, 15, 16, 17, 18, 19, 22, 23>(t);
    SetCells<22, 5, 20>(t);
    SetCells<23, 5, 6, 15, 16, 17, 18, 19, 20>(t);
    SetCells<62, 5, 19>(t);
    SetCells<63, 5, 18>(t);
    SetCells<1000, 5>(t);
    SetCells<1002, 4, 5>(t);

    // Group paths.
    SetCell<5, 1>(t, &ConvertGroups<5, 1, 4>, 4, 0);
    SetCell<5, 3>(t, &ConvertGroups<5, 3, 4>, 4, 4);
    SetCell<5, 4>(t, &PermuteGroups<kRotateRight8>, 4, 0);
    SetCell<5, 6>(t, &ConvertGroups<5, 6, 4>, 4, 0);
    SetCell<5, 7>(t, &ArgbTo565Groups, 8, 0);
    SetCell<5, 8>(t, &ConvertGroups<5, 8, 4>, 4, 4);
    SetCell<5, 14>(t, &PermuteGroups<kReverse>, 4, 0);
    SetCell<5, 20>(t, &ConvertGroups<5, 20, 4>, 4, 0);
    SetCell<5, 63>(t, &ConvertGroups<5, 63, 4>, 4, 0);
    SetCell<5, 1000>(t, &PermuteGroups<kReverseRotate>, 4, 0);
    SetCell<3, 5>(t, &ConvertGroups<3, 5, 4>, 4, 4);
    SetCell<4, 5>(t, &PermuteGroups<kRotateLeft8>, 4, 0);
    SetCell<4, 1000>(t, &PermuteGroups<kReverse>, 4, 0);
    SetCell<8, 5>(t, &ConvertGroups<8, 5, 4>, 4, 4);
    SetCell<14, 4>(t, &PermuteGroups<kSwapBytes02>, 4, 0);
    SetCell<14, 5>(t, &PermuteGroups<kSwap02Rotate>, 4, 0);
    SetCell<14, 1000>(t, &PermuteGroups<kRotateLeft8>, 4, 0);
    SetCell<18, 5>(t, &ConvertGroups<18, 5, 4>, 4, 0);
    SetCell<18, 63>(t, &ConvertGroups<18, 63, 16>, 16, 0);
    SetCell<19, 5>(t, &ConvertGroups<19, 5, 4>, 4, 8);
    SetCell<20, 5>(t, &ConvertGroups<20, 5, 4>, 4, 0);
    SetCell<23, 5>(t, &ConvertGroups<23, 5, 4>, 4, 4);
    SetCell<62, 19>(t, &ConvertGroups<62, 19, 8>, 8, 0);
    SetCell<63, 5>(t, &ConvertGroups<63, 5, 4>, 4, 0);
    SetCell<63, 18>(t, &ConvertGroups<63, 18, 16>, 16, 0);
    SetCell<1000, 5>(t, &PermuteGroups<kSwapBytes13>, 4, 0);
}

const ConversionTable& GetTable()
{
    static ConversionTable table;
    static std::once_flag once;
    std::call_once(once, [] { BuildTable(table); });
    return table;
}

uint64_t CeilDiv(uint64_t a, uint64_t b) { return (a + b - 1) / b; }
} // namespace

const RowConverter* GetRowConverter(TextureFormat source, TextureFormat destination)
{
    const int s = FormatSlot(source), d = FormatSlot(destination);
    if (s < 0 || d < 0)
        return nullptr;
    const RowConverter& cell = GetTable().cells[s][d];
    return cell.IsPresent() ? &cell : nullptr;
}

void InvokeRowConverter(const RowConverter& converter, const RowJob& job)
{
    if (!converter.group || converter.groupSize == 0)
    {
        converter.perPixel(job);
        return;
    }
    uint64_t groups = job.count / converter.groupSize;
    if (groups <= 1)
    {
        converter.perPixel(job);
        return;
    }
    if (converter.slack != 0)
    {
        const uint64_t reserve = std::max(CeilDiv(converter.slack, job.sourceBytes), CeilDiv(converter.slack, job.destinationBytes));
        groups = job.count > reserve ? (job.count - reserve) / converter.groupSize : 0;
        if (groups <= 1)
        {
            converter.perPixel(job);
            return;
        }
    }
    const uint64_t n = groups * converter.groupSize;
    RowJob head = job;
    head.count = n;
    converter.group(head);
    if (n < job.count)
    {
        RowJob tail = job;
        tail.count = job.count - n;
        tail.source = job.source + n * job.sourceBytes;
        tail.destination = job.destination + n * job.destinationBytes;
        converter.perPixel(tail);
    }
}

RowConversion::~RowConversion() { delete[] m_Buffer; }

RowConversion::RowConversion(RowConversion&& other) noexcept
    : m_TwoStep(other.m_TwoStep), m_First(other.m_First), m_Second(other.m_Second), m_Buffer(other.m_Buffer),
      m_Capacity(other.m_Capacity), m_IntermediateBytes(other.m_IntermediateBytes)
{
    other.m_Buffer = nullptr;
    other.m_Capacity = 0;
}

RowConversion& RowConversion::operator=(RowConversion&& other) noexcept
{
    if (this != &other)
    {
        delete[] m_Buffer;
        m_TwoStep = other.m_TwoStep;
        m_First = other.m_First;
        m_Second = other.m_Second;
        m_Buffer = other.m_Buffer;
        m_Capacity = other.m_Capacity;
        m_IntermediateBytes = other.m_IntermediateBytes;
        other.m_Buffer = nullptr;
        other.m_Capacity = 0;
    }
    return *this;
}

bool RowConversion::IsUsable() const { return m_TwoStep ? (m_First && m_Second) : m_First != nullptr; }

RowConversion BuildRowConversion(TextureFormat source, TextureFormat destination)
{
    RowConversion conversion;
    if (const RowConverter* direct = GetRowConverter(source, destination))
    {
        conversion.m_First = direct;
        return conversion;
    }
    const bool bothFloat = IsFloatImageFormat(source) && IsFloatImageFormat(destination);
    const TextureFormat intermediate = bothFloat ? kTexFormatRGBAFloat : kTexFormatARGB32;
    conversion.m_TwoStep = true;
    conversion.m_First = GetRowConverter(source, intermediate);
    conversion.m_Second = GetRowConverter(intermediate, destination);
    conversion.m_IntermediateBytes = uint8_t(GetBytesFromTextureFormat(intermediate));
    return conversion;
}

void RunRowConversion(RowConversion& conversion, const RowJob& job)
{
    if (!conversion.IsUsable())
        return;
    if (!conversion.m_TwoStep)
    {
        InvokeRowConverter(*conversion.m_First, job);
        return;
    }
    if (uint64_t(conversion.m_Capacity) < job.count)
    {
        delete[] conversion.m_Buffer;
        const size_t bytes = size_t(job.count + 1) * conversion.m_IntermediateBytes;
        conversion.m_Buffer = new uint8_t[bytes];
        std::memset(conversion.m_Buffer + bytes - conversion.m_IntermediateBytes, 0, conversion.m_IntermediateBytes);
        conversion.m_Capacity = int32_t(job.count);
    }
    RowJob first = job;
    first.destination = conversion.m_Buffer;
    first.destinationBytes = conversion.m_IntermediateBytes;
    InvokeRowConverter(*conversion.m_First, first);
    RowJob second = job;
    second.source = conversion.m_Buffer;
    second.sourceBytes = conversion.m_IntermediateBytes;
    InvokeRowConverter(*conversion.m_Second, second);
}
