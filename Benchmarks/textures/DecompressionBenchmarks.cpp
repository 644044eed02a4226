// Software decompression of 2048 x 2048 block images against a per-pixel decoder written here
// from the formats (ETC2 RGBA8, PVRTC 4bpp) and against the ASTC library's whole-image decode.
#include <benchmark/benchmark.h>
#include <astcenc.h>
#include <algorithm>
#include <cstring>
#include <vector>
#include "Runtime/Graphics/Texture/PVRTCDecoder.h"
#include "Runtime/Graphics/Texture/SoftwareDecompression.h"

namespace
{
constexpr int kSize = 2048;

std::vector<uint8_t> RandomBytes(size_t n, uint32_t seed)
{
    std::vector<uint8_t> bytes(n);
    for (uint8_t& b : bytes)
    {
        seed = seed * 1664525u + 1013904223u;
        b = uint8_t(seed >> 24);
    }
    return bytes;
}

// ---- ETC2 RGBA8, one pixel at a time ----
uint64_t BigEndian(const uint8_t* p)
{
    uint64_t w = 0;
    for (int i = 0; i < 8; ++i)
        w = w << 8 | p[i];
    return w;
}
int Clamp8(int v) { return v < 0 ? 0 : v > 255 ? 255
                                               : v; }
uint32_t B(uint64_t w, int hi, int lo) { return uint32_t((w >> lo) & ((1ull << (hi - lo + 1)) - 1)); }

void PixelETC2RGBA8(const uint8_t* block, int x, int y, uint8_t* out)
{
    static const int eac[16][8] = {
        {-3, -6, -9, -15, 2, 5, 8, 14}, {-3, -7, -10, -13, 2, 6, 9, 12}, {-2, -5, -8, -13, 1, 4, 7, 12}, {-2, -4, -6, -13, 1, 3, 5, 12}, {-3, -6, -8, -12, 2, 5, 7, 11}, {-3, -7, -9, -11, 2, 6, 8, 10}, {-4, -7, -8, -11, 3, 6, 7, 10}, {-3, -5, -8, -11, 2, 4, 7, 10}, {-2, -6, -8, -10, 1, 5, 7, 9}, {-2, -5, -8, -10, 1, 4, 7, 9}, {-2, -4, -8, -10, 1, 3, 7, 9}, {-2, -5, -7, -10, 1, 4, 6, 9}, {-3, -4, -7, -10, 2, 3, 6, 9}, {-1, -2, -3, -10, 0, 1, 2, 9}, {-4, -6, -8, -9, 3, 5, 7, 8}, {-3, -5, -7, -9, 2, 4, 6, 8}};
    static const int mods[8][4] = {{2, 8, -2, -8}, {5, 17, -5, -17}, {9, 29, -9, -29}, {13, 42, -13, -42}, {18, 60, -18, -60}, {24, 80, -24, -80}, {33, 106, -33, -106}, {47, 183, -47, -183}};
    static const int dist[8] = {3, 6, 11, 16, 23, 32, 41, 64};
    const int i = 4 * x + y;
    const uint64_t a = BigEndian(block), c = BigEndian(block + 8);
    out[3] = uint8_t(Clamp8(int(B(a, 63, 56)) + eac[B(a, 51, 48)][B(a, 47 - 3 * i, 45 - 3 * i)] * int(B(a, 55, 52))));
    const int index = int(((c >> i) & 1) | (((c >> (i + 16)) & 1) << 1));
    int rgb[3];
    auto e4 = [](uint32_t v) { return int(v * 17); };
    auto e5 = [](uint32_t v) { return int(v << 3 | v >> 2); };
    if (!B(c, 33, 33))
    {
        const bool second = B(c, 32, 32) ? y >= 2 : x >= 2;
        const int m = mods[second ? B(c, 36, 34) : B(c, 39, 37)][index];
        const int shift = second ? 0 : 4;
        rgb[0] = Clamp8(e4(B(c, 59 + shift, 56 + shift)) + m);
        rgb[1] = Clamp8(e4(B(c, 51 + shift, 48 + shift)) + m);
        rgb[2] = Clamp8(e4(B(c, 43 + shift, 40 + shift)) + m);
    }
    else
    {
        const int r = int(B(c, 63, 59)), g = int(B(c, 55, 51)), bl = int(B(c, 47, 43));
        auto s3 = [](uint32_t v) { return int(v << 29) >> 29; };
        const int r2 = r + s3(B(c, 58, 56)), g2 = g + s3(B(c, 50, 48)), b2 = bl + s3(B(c, 42, 40));
        if (r2 < 0 || r2 > 31 || g2 < 0 || g2 > 31)
        {
            int b1[3], bb[3], d;
            if (r2 < 0 || r2 > 31)
            {
                b1[0] = e4(B(c, 60, 59) << 2 | B(c, 57, 56)), b1[1] = e4(B(c, 55, 52)), b1[2] = e4(B(c, 51, 48));
                bb[0] = e4(B(c, 47, 44)), bb[1] = e4(B(c, 43, 40)), bb[2] = e4(B(c, 39, 36));
                d = dist[B(c, 35, 34) << 1 | B(c, 32, 32)];
                for (int k = 0; k < 3; ++k)
                    rgb[k] = index == 0 ? b1[k] : index == 1 ? Clamp8(bb[k] + d)
                                              : index == 2   ? bb[k]
                                                             : Clamp8(bb[k] - d);
            }
            else
            {
                b1[0] = e4(B(c, 62, 59)), b1[1] = e4(B(c, 58, 56) << 1 | B(c, 52, 52)), b1[2] = e4(B(c, 51, 51) << 3 | B(c, 49, 47));
                bb[0] = e4(B(c, 46, 43)), bb[1] = e4(B(c, 42, 39)), bb[2] = e4(B(c, 38, 35));
                const int v1 = b1[0] << 16 | b1[1] << 8 | b1[2], v2 = bb[0] << 16 | bb[1] << 8 | bb[2];
                d = dist[B(c, 34, 34) << 2 | B(c, 32, 32) << 1 | (v1 >= v2 ? 1 : 0)];
                const int* base = index < 2 ? b1 : bb;
                for (int k = 0; k < 3; ++k)
                    rgb[k] = Clamp8(base[k] + ((index & 1) ? -d : d));
            }
        }
        else if (b2 < 0 || b2 > 31)
        {
            auto e6 = [](uint32_t v) { return int(v << 2 | v >> 4); };
            auto e7 = [](uint32_t v) { return int(v << 1 | v >> 6); };
            const int o[3] = {e6(B(c, 62, 57)), e7(B(c, 56, 56) << 6 | B(c, 54, 49)), e6(B(c, 48, 48) << 5 | B(c, 44, 43) << 3 | B(c, 41, 39))};
            const int h[3] = {e6(B(c, 38, 34) << 1 | B(c, 32, 32)), e7(B(c, 31, 25)), e6(B(c, 24, 19))};
            const int v[3] = {e6(B(c, 18, 13)), e7(B(c, 12, 6)), e6(B(c, 5, 0))};
            for (int k = 0; k < 3; ++k)
                rgb[k] = Clamp8((4 * o[k] + x * (h[k] - o[k]) + y * (v[k] - o[k]) + 2) >> 2);
        }
        else
        {
            const bool second = B(c, 32, 32) ? y >= 2 : x >= 2;
            const int m = mods[second ? B(c, 36, 34) : B(c, 39, 37)][index];
            rgb[0] = Clamp8(e5(uint32_t(second ? r2 : r)) + m);
            rgb[1] = Clamp8(e5(uint32_t(second ? g2 : g)) + m);
            rgb[2] = Clamp8(e5(uint32_t(second ? b2 : bl)) + m);
        }
    }
    out[0] = uint8_t(rgb[0]);
    out[1] = uint8_t(rgb[1]);
    out[2] = uint8_t(rgb[2]);
}

const std::vector<uint8_t>& ETCBlocks()
{
    static const std::vector<uint8_t> blocks = RandomBytes(size_t(kSize / 4) * (kSize / 4) * 16, 7);
    return blocks;
}

void BM_ETC2RGBA8_2048_Vx(benchmark::State& state)
{
    std::vector<uint8_t> out(size_t(kSize) * kSize * 4);
    for (auto _ : state)
    {
        DecompressNativeTextureFormat(kTexFormatETC2_RGBA8, kTexFormatRGBA32, kSize, kSize, ETCBlocks().data(), kSize, kSize, out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ETC2RGBA8_2048_Vx)->Unit(benchmark::kMillisecond);

void BM_ETC2RGBA8_2048_Base(benchmark::State& state)
{
    std::vector<uint8_t> out(size_t(kSize) * kSize * 4);
    const uint8_t* blocks = ETCBlocks().data();
    for (auto _ : state)
    {
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                PixelETC2RGBA8(blocks + (size_t(y / 4) * (kSize / 4) + size_t(x / 4)) * 16, x & 3, y & 3, &out[(size_t(y) * kSize + x) * 4]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    // The two decoders must agree, or the ratio means nothing.
    std::vector<uint8_t> ours(out.size());
    DecompressNativeTextureFormat(kTexFormatETC2_RGBA8, kTexFormatRGBA32, kSize, kSize, blocks, kSize, kSize, ours.data());
    if (ours != out)
        state.SkipWithError("the per-pixel decoder disagrees");
}
BENCHMARK(BM_ETC2RGBA8_2048_Base)->Unit(benchmark::kMillisecond);

// ---- PVRTC 4bpp, one pixel at a time: its window's four words unpacked for every pixel ----
struct Rgba
{
    int r, g, b, a;
};

Rgba Colour(uint32_t c, bool isA)
{
    if (c & 0x8000)
    {
        int b = int(c & 31);
        if (isA)
            b |= b >> 4;
        return {int((c >> 10) & 31), int((c >> 5) & 31), b, 15};
    }
    auto w4 = [](uint32_t v) { return int(v << 1 | v >> 3); };
    int b = int(c & 15) << 1;
    b |= b >> (isA ? 3 : 4);
    return {w4((c >> 8) & 15), w4((c >> 4) & 15), b, int((c >> 12) & 7) << 1};
}

uint32_t Morton(uint32_t bx, uint32_t by)
{
    uint32_t index = 0;
    for (int k = 0; k < 10; ++k)
        index |= ((by >> k) & 1) << (2 * k) | ((bx >> k) & 1) << (2 * k + 1);
    return index;
}

void PixelPVRTC4(const uint8_t* data, int x, int y, uint8_t* out)
{
    const uint32_t blocks = kSize / 4, mask = kSize - 1;
    const uint32_t bx = ((uint32_t(x) - 2) & mask) / 4, by = ((uint32_t(y) - 2) & mask) / 4;
    const int h = (x - 2) & 3, v = (y - 2) & 3;
    Rgba a[4], b[4];
    uint32_t modulation = 0, mode = 0;
    for (int k = 0; k < 4; ++k)
    {
        const uint32_t wx = (bx + uint32_t(k & 1)) & (blocks - 1), wy = (by + uint32_t(k >> 1)) & (blocks - 1);
        uint32_t mod, col;
        std::memcpy(&mod, data + size_t(Morton(wx, wy)) * 8, 4);
        std::memcpy(&col, data + size_t(Morton(wx, wy)) * 8 + 4, 4);
        a[k] = Colour(col & 0xFFFE, true);
        b[k] = Colour(col >> 16, false);
        // The pixel's own modulation lives in the word that covers it.
        const int px = h + 2, py = v + 2;
        if ((px >= 4) == bool(k & 1) && (py >= 4) == bool(k >> 1))
        {
            modulation = (mod >> (2 * ((py & 3) * 4 + (px & 3)))) & 3;
            mode = col & 1;
        }
    }
    auto lerp = [h, v](int p, int q, int r, int s, bool alpha) {
        const int top = 4 * p + h * (q - p), bottom = 4 * r + h * (s - r);
        int value = 4 * top + v * (bottom - top);
        if (!alpha)
            value >>= 1;
        return value + (value >> (alpha ? 4 : 5));
    };
    const int ca[4] = {lerp(a[0].r, a[1].r, a[2].r, a[3].r, false), lerp(a[0].g, a[1].g, a[2].g, a[3].g, false),
                       lerp(a[0].b, a[1].b, a[2].b, a[3].b, false), lerp(a[0].a, a[1].a, a[2].a, a[3].a, true)};
    const int cb[4] = {lerp(b[0].r, b[1].r, b[2].r, b[3].r, false), lerp(b[0].g, b[1].g, b[2].g, b[3].g, false),
                       lerp(b[0].b, b[1].b, b[2].b, b[3].b, false), lerp(b[0].a, b[1].a, b[2].a, b[3].a, true)};
    static const int standard[4] = {0, 3, 5, 8}, punch[4] = {0, 4, 4, 8};
    const int w = mode ? punch[modulation] : standard[modulation];
    for (int k = 0; k < 4; ++k)
        out[k] = uint8_t((8 * ca[k] + w * (cb[k] - ca[k])) / 8);
    if (mode && modulation == 2)
        out[3] = 0;
}

const std::vector<uint8_t>& PVRTCWords()
{
    static const std::vector<uint8_t> words = RandomBytes(size_t(kSize / 4) * (kSize / 4) * 8, 11);
    return words;
}

void BM_PVRTC4_2048_Vx(benchmark::State& state)
{
    std::vector<uint8_t> out(size_t(kSize) * kSize * 4);
    for (auto _ : state)
    {
        DecompressNativeTextureFormat(kTexFormatPVRTC_RGBA4, kTexFormatRGBA32, kSize, kSize, PVRTCWords().data(), kSize, kSize, out.data());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PVRTC4_2048_Vx)->Unit(benchmark::kMillisecond);

void BM_PVRTC4_2048_Base(benchmark::State& state)
{
    std::vector<uint8_t> out(size_t(kSize) * kSize * 4);
    for (auto _ : state)
    {
        for (int y = 0; y < kSize; ++y)
            for (int x = 0; x < kSize; ++x)
                PixelPVRTC4(PVRTCWords().data(), x, y, &out[(size_t(y) * kSize + x) * 4]);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    std::vector<uint8_t> ours(out.size());
    DecompressNativeTextureFormat(kTexFormatPVRTC_RGBA4, kTexFormatRGBA32, kSize, kSize, PVRTCWords().data(), kSize, kSize, ours.data());
    if (ours != out)
        state.SkipWithError("the per-pixel decoder disagrees");
}
BENCHMARK(BM_PVRTC4_2048_Base)->Unit(benchmark::kMillisecond);

// ---- ASTC 6x6: block by block through the kit against the library's whole-image decode ----
const std::vector<uint8_t>& ASTCBlocks()
{
    static const std::vector<uint8_t> blocks = [] {
        const int edge = 6, across = (kSize + edge - 1) / edge;
        std::vector<uint8_t> pixels = RandomBytes(size_t(kSize) * kSize * 4, 3);
        // Smooth the noise so the encoder picks ordinary blocks rather than only the costliest.
        for (size_t i = 4; i < pixels.size(); ++i)
            pixels[i] = uint8_t((pixels[i] + 3 * pixels[i - 4]) / 4);
        astcenc_config config;
        astcenc_config_init(ASTCENC_PRF_LDR, edge, edge, 1, ASTCENC_PRE_FASTEST, 0, &config);
        astcenc_context* context = nullptr;
        astcenc_context_alloc(&config, 1, &context);
        void* slice = pixels.data();
        astcenc_image image{kSize, kSize, 1, ASTCENC_TYPE_U8, &slice};
        const astcenc_swizzle swizzle{ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
        std::vector<uint8_t> out(size_t(across) * across * 16);
        astcenc_compress_image(context, &image, &swizzle, out.data(), out.size(), 0);
        astcenc_context_free(context);
        return out;
    }();
    return blocks;
}

void BM_ASTC6x6_2048_Vx(benchmark::State& state)
{
    std::vector<uint8_t> out(size_t(kSize) * kSize * 4);
    const std::vector<uint8_t>& blocks = ASTCBlocks();
    // The one-time decoder set-up stays out of the timing, as the baseline's context does.
    EnsureASTCDecoderReady();
    for (auto _ : state)
    {
        DecompressASTC(blocks.data(), kSize, kSize, kSize, kSize, out.data(), 6, 6);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ASTC6x6_2048_Vx)->Unit(benchmark::kMillisecond);

void BM_ASTC6x6_2048_Base(benchmark::State& state)
{
    std::vector<uint8_t> out(size_t(kSize) * kSize * 4);
    const std::vector<uint8_t>& blocks = ASTCBlocks();
    astcenc_config config;
    astcenc_config_init(ASTCENC_PRF_LDR, 6, 6, 1, ASTCENC_PRE_FASTEST, ASTCENC_FLG_DECOMPRESS_ONLY, &config);
    astcenc_context* context = nullptr;
    astcenc_context_alloc(&config, 1, &context);
    void* slice = out.data();
    astcenc_image image{kSize, kSize, 1, ASTCENC_TYPE_U8, &slice};
    const astcenc_swizzle swizzle{ASTCENC_SWZ_R, ASTCENC_SWZ_G, ASTCENC_SWZ_B, ASTCENC_SWZ_A};
    for (auto _ : state)
    {
        astcenc_decompress_image(context, blocks.data(), blocks.size(), &image, &swizzle, 0);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    std::vector<uint8_t> ours(out.size());
    DecompressASTC(blocks.data(), kSize, kSize, kSize, kSize, ours.data(), 6, 6);
    if (ours != out)
        state.SkipWithError("the kit path disagrees with the library");
    astcenc_context_free(context);
}
BENCHMARK(BM_ASTC6x6_2048_Base)->Unit(benchmark::kMillisecond);
} // namespace
