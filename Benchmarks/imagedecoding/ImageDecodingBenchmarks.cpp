// LoadPNG and LoadJPG of a 2048 x 2048 picture into a texture, against libpng's simplified
// whole-image read and a plain libjpeg scanline loop into a buffer of the same size; the PNG also
// against the strongest rival, a faster decoder's row loop.
#include <benchmark/benchmark.h>
#include <spng.h>
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Graphics/ImageDecoding/ImageDecoder.h"
#include "Runtime/Graphics/ImageDecoding/Tests/EncodeImages.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Tests/Fixtures/ObjectModelStartup.h"

using namespace encode_images;

namespace
{
constexpr int kSize = 2048;

const std::vector<uint8_t>& Picture()
{
    static const std::vector<uint8_t> pixels = Gradient(kSize, kSize);
    return pixels;
}

const std::vector<uint8_t>& PngFile()
{
    static const std::vector<uint8_t> file = [] {
        PngLayout layout;
        layout.width = layout.height = kSize;
        layout.pixels = Picture();
        return WritePng(layout);
    }();
    return file;
}

const std::vector<uint8_t>& JpegFile()
{
    static const std::vector<uint8_t> file = WriteJpeg(kSize, kSize, 3, Picture());
    return file;
}

Texture2D* MakeTexture()
{
    static NullGfxDevice device;
    if (!ObjectRegistryExists())
    {
        StartObjectModelAsTheEngineDoes();
        SetGfxDevice(&device);
    }
    return CreateObjectFromCode<Texture2D>(kInitAfterLoadInstantiate, kMemTexture);
}

void LoadPNG_Vx(benchmark::State& state)
{
    Texture2D* texture = MakeTexture();
    dynamic_array<uint8_t> scratch(kMemTempAlloc);
    const std::vector<uint8_t>& file = PngFile();
    for (auto _ : state)
        if (!LoadPNG(*texture, file.data(), file.size(), false, kTexFormatARGB32, scratch))
            state.SkipWithError("LoadPNG failed");
    DeleteObjectInternal(texture);
}

void LoadPNG_Base(benchmark::State& state)
{
    const std::vector<uint8_t>& file = PngFile();
    std::vector<uint8_t> pixels(size_t(kSize) * kSize * 4);
    for (auto _ : state)
    {
        png_image image = {};
        image.version = PNG_IMAGE_VERSION;
        png_image_begin_read_from_memory(&image, file.data(), file.size());
        image.format = PNG_FORMAT_ARGB;
        if (!png_image_finish_read(&image, nullptr, pixels.data(), -png_int_32(PNG_IMAGE_ROW_STRIDE(image)), nullptr))
            state.SkipWithError("png_image_finish_read failed");
        benchmark::DoNotOptimize(pixels.data());
    }
}

// Rows decoded bottom-up into their place, as the texture holds them; RGBA, the decoder's own
// 8-bit order (the texture's ARGB would take a swizzle pass it does not offer).
void LoadPNG_Rival(benchmark::State& state)
{
    const std::vector<uint8_t>& file = PngFile();
    std::vector<uint8_t> pixels(size_t(kSize) * kSize * 4);
    const size_t stride = size_t(kSize) * 4;
    for (auto _ : state)
    {
        spng_ctx* ctx = spng_ctx_new(0);
        spng_set_png_buffer(ctx, file.data(), file.size());
        int error = spng_decode_image(ctx, nullptr, 0, SPNG_FMT_RGBA8, SPNG_DECODE_PROGRESSIVE);
        spng_row_info row = {};
        while (!error)
        {
            error = spng_get_row_info(ctx, &row);
            if (!error)
                error = spng_decode_row(ctx, pixels.data() + (size_t(kSize) - 1 - row.row_num) * stride, stride);
        }
        spng_ctx_free(ctx);
        if (error != SPNG_EOI)
            state.SkipWithError(spng_strerror(error));
        benchmark::DoNotOptimize(pixels.data());
    }
}

void LoadJPG_Vx(benchmark::State& state)
{
    Texture2D* texture = MakeTexture();
    dynamic_array<uint8_t> scratch(kMemTempAlloc);
    const std::vector<uint8_t>& file = JpegFile();
    for (auto _ : state)
        if (!LoadJPG(*texture, file.data(), file.size(), false, kTexFormatRGB24, scratch))
            state.SkipWithError("LoadJPG failed");
    DeleteObjectInternal(texture);
}

void LoadJPG_Base(benchmark::State& state)
{
    const std::vector<uint8_t>& file = JpegFile();
    std::vector<uint8_t> pixels(size_t(kSize) * kSize * 3);
    for (auto _ : state)
    {
        if (!PlainJpegDecode(file, JCS_RGB, pixels.data(), size_t(kSize) * 3))
            state.SkipWithError("jpeg decode failed");
        benchmark::DoNotOptimize(pixels.data());
    }
}
} // namespace

BENCHMARK(LoadPNG_Vx)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadPNG_Base)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadPNG_Rival)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadJPG_Vx)->Unit(benchmark::kMillisecond);
BENCHMARK(LoadJPG_Base)->Unit(benchmark::kMillisecond);
