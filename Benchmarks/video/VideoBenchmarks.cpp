// A 1280 x 720 clip of 60 frames decoded to RGBA through the VP8 media, against libvpx's decode
// of the same frames and the colour conversion written plainly here; and the conversion alone
// against that plain loop.
#include <benchmark/benchmark.h>
#include <fstream>
#include "Modules/Video/Platform/iOS/VideoYCbCrConversion.h"
#include "Modules/Video/Public/Tests/WebmClipFixture.h"
#include "Modules/Video/Public/VP8VideoMedia.h"
#include "Runtime/File/VirtualFileSystem.h"
#include "Runtime/Graphics/Texture/Image.h"
#include "Tests/Fixtures/TemporaryFolder.h"

using namespace webmclip;

namespace
{
constexpr int kWidth = 1280, kHeight = 720, kFrames = 60;

struct Clip
{
    std::vector<EncodedFrame> frames;
    TemporaryFolder folder{"video-bench"};
    std::string path;
    Clip()
    {
        frames = EncodeVp8(kWidth, kHeight, kFrames, 30, MovingPattern, VPX_DL_REALTIME);
        ClipOptions options;
        options.width = kWidth;
        options.height = kHeight;
        options.frames = kFrames;
        options.keyInterval = 30;
        path = StoreClipFile(folder.Path() / "clip.webm", frames, options);
    }
};

const Clip& TheClip()
{
    static const Clip clip;
    return clip;
}

int Clamp255(int value) { return value < 0 ? 0 : value > 255 ? 255
                                                             : value; }

// The conversion as anyone would first write it: one pixel at a time.
void PlainConversion(const vpx_image_t& image, uint8_t* out)
{
    for (int y = 0; y < int(image.d_h); ++y)
        for (int x = 0; x < int(image.d_w); ++x)
        {
            const int Y = image.planes[0][y * image.stride[0] + x];
            const int U = image.planes[1][(y / 2) * image.stride[1] + x / 2];
            const int V = image.planes[2][(y / 2) * image.stride[2] + x / 2];
            uint8_t* p = out + size_t(y * int(image.d_w) + x) * 4;
            p[0] = uint8_t(Clamp255((74 * Y + 102 * V - 14240) >> 6));
            p[1] = uint8_t(Clamp255((74 * Y - 25 * U - 52 * V + 8672) >> 6));
            p[2] = uint8_t(Clamp255((74 * Y + 127 * U - 17440) >> 6));
            p[3] = 255;
        }
}

void BM_DecodeClipToRGBA_Vx(benchmark::State& state)
{
    const Clip& clip = TheClip();
    CreateFileSystem();
    VP8VideoMedia media;
    if (!media.Open(clip.path.c_str(), 'r', nullptr))
        state.SkipWithError("the clip does not open");
    Image image(kWidth, kHeight, kTexFormatRGBA32);
    for (auto _ : state)
    {
        media.Rewind();
        for (int f = 0; f < kFrames; ++f)
            benchmark::DoNotOptimize(media.DecodeNextFrameToImage(image, nullptr));
    }
    media.Close();
    DestroyFileSystem();
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_DecodeClipToRGBA_Vx)->Unit(benchmark::kMillisecond)->MinTime(2);

void BM_DecodeClipToRGBA_Base(benchmark::State& state)
{
    const Clip& clip = TheClip();
    std::vector<uint8_t> rgba(size_t(kWidth * kHeight * 4));
    for (auto _ : state)
    {
        vpx_codec_ctx_t codec;
        vpx_codec_dec_cfg_t config = {1, kWidth, kHeight};
        vpx_codec_dec_init(&codec, vpx_codec_vp8_dx(), &config, 0);
        for (const EncodedFrame& frame : clip.frames)
        {
            vpx_codec_decode(&codec, frame.data.data(), unsigned(frame.data.size()), nullptr, 0);
            vpx_codec_iter_t iterator = nullptr;
            if (vpx_image_t* image = vpx_codec_get_frame(&codec, &iterator))
                PlainConversion(*image, rgba.data());
            benchmark::DoNotOptimize(rgba.data());
        }
        vpx_codec_destroy(&codec);
    }
    state.SetItemsProcessed(state.iterations() * kFrames);
}
BENCHMARK(BM_DecodeClipToRGBA_Base)->Unit(benchmark::kMillisecond)->MinTime(2);

// One decoded frame of the clip, kept for the conversion benchmarks.
struct DecodedFrame
{
    vpx_codec_ctx_t codec;
    vpx_image_t image;
    DecodedFrame()
    {
        vpx_codec_dec_init(&codec, vpx_codec_vp8_dx(), nullptr, 0);
        const EncodedFrame& frame = TheClip().frames[0];
        vpx_codec_decode(&codec, frame.data.data(), unsigned(frame.data.size()), nullptr, 0);
        vpx_codec_iter_t iterator = nullptr;
        image = *vpx_codec_get_frame(&codec, &iterator);
    }
};

const DecodedFrame& TheFrame()
{
    static const DecodedFrame frame;
    return frame;
}

void BM_ConvertFrame_Vx(benchmark::State& state)
{
    const vpx_image_t& image = TheFrame().image;
    std::vector<uint8_t> rgba(size_t(kWidth * kHeight * 4));
    const YCbCrImage source = {image.planes[0], image.planes[1], image.planes[2], nullptr, image.stride[0], image.stride[1], image.stride[2], 0, false, false};
    for (auto _ : state)
    {
        ConvertYCbCrToRGBA32(source, {rgba.data(), kWidth, kHeight, kWidth * 4});
        benchmark::DoNotOptimize(rgba.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(rgba.size()));
}
BENCHMARK(BM_ConvertFrame_Vx)->Unit(benchmark::kMicrosecond);

void BM_ConvertFrame_Base(benchmark::State& state)
{
    const vpx_image_t& image = TheFrame().image;
    std::vector<uint8_t> rgba(size_t(kWidth * kHeight * 4));
    for (auto _ : state)
    {
        PlainConversion(image, rgba.data());
        benchmark::DoNotOptimize(rgba.data());
    }
    state.SetBytesProcessed(state.iterations() * int64_t(rgba.size()));
}
BENCHMARK(BM_ConvertFrame_Base)->Unit(benchmark::kMicrosecond);
} // namespace
