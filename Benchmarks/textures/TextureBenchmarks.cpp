// Pixel conversion and mip generation against plain per-pixel loops over the same data.
#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>
#include "Runtime/Graphics/Texture/Image.h"
#include "Runtime/Graphics/Texture/MipMaps.h"
#include "Runtime/Math/FloatConversion.h"

namespace
{
constexpr int kSize = 2048;

std::vector<uint8_t> MakeRGBA32()
{
    std::vector<uint8_t> pixels(size_t(kSize) * kSize * 4);
    uint32_t seed = 12345;
    for (uint8_t& b : pixels)
    {
        seed = seed * 1664525u + 1013904223u;
        b = uint8_t(seed >> 24);
    }
    return pixels;
}

const std::vector<uint8_t>& Source()
{
    static const std::vector<uint8_t> pixels = MakeRGBA32();
    return pixels;
}

void BM_ToRGB565_Vx(benchmark::State& state)
{
    std::vector<uint8_t> out(size_t(kSize) * kSize * 2);
    ImageReference src(kSize, kSize, kSize * 4, kTexFormatRGBA32, const_cast<uint8_t*>(Source().data()));
    ImageReference dst(kSize, kSize, kSize * 2, kTexFormatRGB565, out.data());
    for (auto _ : state)
    {
        dst.BlitImage(src, kImageBlitCopy);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ToRGB565_Vx)->Unit(benchmark::kMillisecond);

void BM_ToRGB565_Base(benchmark::State& state)
{
    std::vector<uint8_t> out(size_t(kSize) * kSize * 2);
    const uint8_t* s = Source().data();
    for (auto _ : state)
    {
        for (size_t i = 0; i < size_t(kSize) * kSize; ++i)
        {
            const uint8_t* p = s + i * 4;
            const uint16_t w = uint16_t((p[0] >> 3) << 11 | (p[1] >> 2) << 5 | (p[2] >> 3));
            std::memcpy(&out[i * 2], &w, 2);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ToRGB565_Base)->Unit(benchmark::kMillisecond);

void BM_ToRGBAHalf_Vx(benchmark::State& state)
{
    std::vector<uint8_t> out(size_t(kSize) * kSize * 8);
    ImageReference src(kSize, kSize, kSize * 4, kTexFormatRGBA32, const_cast<uint8_t*>(Source().data()));
    ImageReference dst(kSize, kSize, kSize * 8, kTexFormatRGBAHalf, out.data());
    for (auto _ : state)
    {
        dst.BlitImage(src, kImageBlitCopy);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ToRGBAHalf_Vx)->Unit(benchmark::kMillisecond);

void BM_ToRGBAHalf_Base(benchmark::State& state)
{
    std::vector<uint8_t> out(size_t(kSize) * kSize * 8);
    const uint8_t* s = Source().data();
    for (auto _ : state)
    {
        for (size_t i = 0; i < size_t(kSize) * kSize * 4; ++i)
        {
            const Half h = FloatToHalf(float(s[i]) * (1.0f / 255.0f));
            std::memcpy(&out[i * 2], &h, 2);
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_ToRGBAHalf_Base)->Unit(benchmark::kMillisecond);

// The full chain below a 2048 x 2048 RGBA32 level 0 (1024 x 1024 down to 1 x 1).
std::vector<uint8_t> MakeChain()
{
    std::vector<uint8_t> chain(size_t(CalculateFullMipChainSize(kSize, kSize, kTexFormatRGBA32)));
    std::memcpy(chain.data(), Source().data(), Source().size());
    return chain;
}

void BM_MipChain2048_Vx(benchmark::State& state)
{
    std::vector<uint8_t> chain = MakeChain();
    for (auto _ : state)
    {
        CreateMipMaps(chain.data(), kSize, kSize, 1, kTexFormatRGBA32);
        benchmark::DoNotOptimize(chain.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MipChain2048_Vx)->Unit(benchmark::kMillisecond);

void BM_MipChain2048_Base(benchmark::State& state)
{
    std::vector<uint8_t> chain = MakeChain();
    for (auto _ : state)
    {
        const uint8_t* s = chain.data();
        for (int size = kSize; size > 1; size /= 2)
        {
            const int half = size / 2;
            const size_t row = size_t(size) * 4;
            uint8_t* d = const_cast<uint8_t*>(s) + row * size;
            for (int y = 0; y < half; ++y)
                for (int x = 0; x < half; ++x)
                    for (int c = 0; c < 4; ++c)
                    {
                        const uint8_t* p = s + size_t(2 * y) * row + size_t(2 * x) * 4 + c;
                        d[(size_t(y) * half + x) * 4 + c] = uint8_t((p[0] + p[4] + p[row] + p[row + 4]) >> 2);
                    }
            s = d;
        }
        benchmark::DoNotOptimize(chain.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_MipChain2048_Base)->Unit(benchmark::kMillisecond);
} // namespace
