#include <gtest/gtest.h>
#include <vpx/vp8cx.h>
#include <vpx/vpx_encoder.h>
#include <cstdlib>
#include "Host/Audio/AudioKit.h"
#include "Host/Media/Tests/MediaTestSupport.h"
#include "Host/Media/Tests/MemoryByteSource.h"

using namespace host::media;
using media_test::Bytes;
using media_test::RawMovie;
using media_test::TempFile;

namespace
{
// One EBML element with an 8-byte size field.
Bytes Element(std::initializer_list<uint8_t> id, const Bytes& payload)
{
    Bytes out(id);
    out.push_back(0x01);
    for (int i = 6; i >= 0; --i)
        out.push_back(uint8_t(uint64_t(payload.size()) >> (8 * i)));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

Bytes Uint(std::initializer_list<uint8_t> id, uint64_t value, int bytes)
{
    Bytes payload;
    for (int i = bytes - 1; i >= 0; --i)
        payload.push_back(uint8_t(value >> (8 * i)));
    return Element(id, payload);
}

Bytes Join(std::initializer_list<Bytes> parts)
{
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Flat grey frames of the given lumas, 16 x 16, encoded by libvpx.
std::vector<Bytes> EncodeFrames(std::initializer_list<uint8_t> lumas)
{
    vpx_codec_enc_cfg_t cfg;
    EXPECT_EQ(vpx_codec_enc_config_default(vpx_codec_vp8_cx(), &cfg, 0), VPX_CODEC_OK);
    cfg.g_w = 16;
    cfg.g_h = 16;
    cfg.g_timebase = {1, 10};
    cfg.rc_target_bitrate = 2000;
    cfg.g_lag_in_frames = 0;
    vpx_codec_ctx_t codec;
    EXPECT_EQ(vpx_codec_enc_init(&codec, vpx_codec_vp8_cx(), &cfg, 0), VPX_CODEC_OK);
    vpx_image_t image;
    vpx_img_alloc(&image, VPX_IMG_FMT_I420, 16, 16, 1);
    std::vector<Bytes> frames;
    int pts = 0;
    for (uint8_t luma : lumas)
    {
        for (int y = 0; y < 16; ++y)
            std::memset(image.planes[0] + y * image.stride[0], luma, 16);
        for (int p = 1; p <= 2; ++p)
            for (int y = 0; y < 8; ++y)
                std::memset(image.planes[p] + y * image.stride[p], 128, 8);
        EXPECT_EQ(vpx_codec_encode(&codec, &image, pts++, 1, VPX_EFLAG_FORCE_KF, VPX_DL_GOOD_QUALITY), VPX_CODEC_OK);
        vpx_codec_iter_t iter = nullptr;
        while (const vpx_codec_cx_pkt_t* packet = vpx_codec_get_cx_data(&codec, &iter))
            if (packet->kind == VPX_CODEC_CX_FRAME_PKT)
            {
                const auto* data = static_cast<const uint8_t*>(packet->data.frame.buf);
                frames.emplace_back(data, data + packet->data.frame.sz);
            }
    }
    vpx_img_free(&image);
    vpx_codec_destroy(&codec);
    return frames;
}

// How a hand-laid file times its frames: by default 10 a second, from the track's default
// duration and from block times k x 100 ms.
struct WebmTiming
{
    uint64_t defaultDurationNs = 100000000; // 0 leaves it out
    const uint8_t* frameRate = nullptr;     // the 4-byte float FrameRate (0x2383E3), or none
    std::vector<int16_t> blockMs;           // empty: k x 100
    std::vector<bool> key;                  // each block's key flag; empty: every block a key
};

// A WebM file of one VP8 track laid by hand around the encoded frames.
Bytes LayWebm(const std::vector<Bytes>& frames, const WebmTiming& timing = WebmTiming())
{
    const Bytes header = Element({0x1A, 0x45, 0xDF, 0xA3}, Element({0x42, 0x82}, {'w', 'e', 'b', 'm'}));
    const Bytes info = Element({0x15, 0x49, 0xA9, 0x66}, Uint({0x2A, 0xD7, 0xB1}, 1000000, 3));
    Bytes video = Join({Uint({0xB0}, 16, 1), Uint({0xBA}, 16, 1)});
    if (timing.frameRate)
        video = Join({video, Element({0x23, 0x83, 0xE3}, Bytes(timing.frameRate, timing.frameRate + 4))});
    Bytes entry = Join({Uint({0xD7}, 1, 1), Uint({0x83}, 1, 1), Element({0x86}, {'V', '_', 'V', 'P', '8'})});
    if (timing.defaultDurationNs)
        entry = Join({entry, Uint({0x23, 0xE3, 0x83}, timing.defaultDurationNs, 4)});
    const Bytes tracks = Element({0x16, 0x54, 0xAE, 0x6B}, Element({0xAE}, Join({entry, Element({0xE0}, video)})));
    Bytes cluster = Uint({0xE7}, 0, 1);
    for (size_t k = 0; k < frames.size(); ++k)
    {
        // Track 1, its time from the cluster, key frame.
        const uint16_t ms = uint16_t(timing.blockMs.empty() ? int16_t(k * 100) : timing.blockMs[k]);
        const bool key = timing.key.empty() || timing.key[k];
        Bytes block = {0x81, uint8_t(ms >> 8), uint8_t(ms), uint8_t(key ? 0x80 : 0x00)};
        block.insert(block.end(), frames[k].begin(), frames[k].end());
        cluster = Join({cluster, Element({0xA3}, block)});
    }
    return Join({header, Element({0x18, 0x53, 0x80, 0x67}, Join({info, tracks, Element({0x1F, 0x43, 0xB6, 0x75}, cluster)}))});
}

// The grey a luma gives with neutral chroma, from the integer conversion.
int Grey(int luma)
{
    return std::clamp((74 * luma - 1184) >> 6, 0, 255);
}

class WebmPlaybackTest : public media_test::MediaTest
{
};

TEST_F(WebmPlaybackTest, AWebmFileUnderAnyNamePlaysItsVp8Frames)
{
    const std::vector<Bytes> frames = EncodeFrames({60, 200});
    ASSERT_EQ(frames.size(), 2u);
    TempFile file(LayWebm(frames));
    auto asset = AVURLAsset::URLAssetWithURL(NSURL::FileURLWithPath(file.Path()));
    auto item = ReadyItem(asset);
    auto tracks = asset->tracksWithMediaType(kCMMediaType_Video);
    ASSERT_EQ(tracks.size(), 1u);
    EXPECT_EQ(tracks[0]->formatDescriptions()[0].mediaSubType, kCMVideoCodecType_VP8);
    EXPECT_EQ(tracks[0]->naturalSize().width, 16);
    EXPECT_FLOAT_EQ(tracks[0]->nominalFrameRate(), 10.0f);
    EXPECT_NEAR(CMTimeGetSeconds(asset->duration()), 0.2, 1e-9);

    auto output = AVPlayerItemVideoOutput::WithPixelBufferAttributes({});
    item->addOutput(output);
    for (int k : {1, 0})
    {
        CVPixelBuffer* buffer = output->copyPixelBufferForItemTime(CMTimeMake(k * 100 + 50, 1000), nullptr);
        ASSERT_NE(buffer, nullptr) << k;
        const uint8_t* p = buffer->GetBaseAddress() + 7 * buffer->GetBytesPerRow() + 7 * 4;
        const int grey = Grey(k == 0 ? 60 : 200);
        for (int c = 0; c < 3; ++c)
            EXPECT_NEAR(p[c], grey, 4) << "frame " << k << " channel " << c;
        EXPECT_EQ(p[3], 255);
        CVPixelBufferRelease(buffer);
    }
}

TEST_F(WebmPlaybackTest, SeeksWithToleranceLandOnlyOnKeyFrames)
{
    // Frames each 0.1 s; only 0.0 and 0.3 are key frames.
    WebmTiming timing;
    timing.key = {true, false, false, true, false};
    TempFile file(LayWebm(EncodeFrames({20, 40, 60, 80, 100}), timing));
    auto item = ReadyItem(AVURLAsset::URLAssetWithURL(NSURL::FileURLWithPath(file.Path())));
    auto player = AVPlayer::playerWithPlayerItem(item);
    const struct
    {
        double target, before, after, landed;
    } cases[] = {
        {0.22, INFINITY, INFINITY, 0.3}, // 0.2 is nearer but no key frame
        {0.12, 0.15, 0.05, 0.0},         // 0.1 lies inside but only 0.0 is a key
        {0.12, 0.05, 0.05, 0.12},        // no key frame inside: the target itself
    };
    for (const auto& c : cases)
    {
        auto tolerance = [](double s) { return std::isinf(s) ? kCMTimePositiveInfinity : CMTimeMakeWithSeconds(s, 1000000); };
        player->seekToTime(CMTimeMakeWithSeconds(c.target, 1000000), tolerance(c.before), tolerance(c.after), [](bool) {});
        EXPECT_NEAR(CMTimeGetSeconds(player->currentTime()), c.landed, 1e-6) << c.target << " " << c.before << " " << c.after;
        Settle();
    }
}

TEST_F(WebmPlaybackTest, UntappedAudioReachesTheAudioKitsMaster)
{
    using namespace host::audio;
    System* system = nullptr;
    ASSERT_EQ(System_Create(&system), OK);
    ASSERT_EQ(system->setOutput(OUTPUTTYPE_MANUAL), OK);
    ASSERT_EQ(system->setSoftwareFormat(8000, SOUND_FORMAT_PCMFLOAT, 2, 2, DSP_RESAMPLER_LINEAR), OK);
    ASSERT_EQ(system->setDSPBufferSize(256, 4), OK);
    ASSERT_EQ(system->init(8, 0, nullptr), OK);
    SetDirectAudioSystem(system);

    RawMovie movie;
    movie.frames = 5;
    movie.channels = 1;
    movie.rate = 8000;
    movie.audioFrames = 4000;
    movie.sample = [](uint32_t, uint32_t) { return 0.25f; };
    TempFile file(movie.Lay());
    auto item = ReadyItem(AVURLAsset::URLAssetWithURL(NSURL::FileURLWithPath(file.Path())));
    auto player = AVPlayer::playerWithPlayerItem(item);
    player->play();
    Advance(0.2);
    WaitUntilMediaIdle();
    std::vector<float> out(256 * 2);
    ASSERT_EQ(system->renderBlocks(1, out.data()), OK);
    // A mono 0.25 on both sides of the stereo master.
    for (size_t i = 0; i < out.size(); ++i)
        EXPECT_NEAR(out[i], 0.25f, 1e-4f) << i;
    player->pause();
    SetDirectAudioSystem(nullptr);
    system->release();
}
} // namespace

// The frame rate a file gives and its blocks' times only hint at the frame time: a rate whose
// frame time does not fit (near 0) falls to the blocks' span, and a span that runs backwards
// gives no rate at all.
TEST(WebmContentFrameTime, HintsThatDoNotFitAreTakenAsNone)
{
    const std::vector<Bytes> frames = {{0x10, 0x02, 0x00}, {0x11}, {0x12}};
    const uint8_t nearZero[4] = {0x00, 0x00, 0x00, 0x01}; // the least float above 0
    const uint8_t ten[4] = {0x41, 0x20, 0x00, 0x00};      // 10.0f
    const struct
    {
        const char* name;
        WebmTiming timing;
        float nominalRate;
    } cases[] = {
        {"a rate of 10", {0, ten, {}, {}}, 10.0f},
        {"a rate near 0: the blocks' 100 ms", {0, nearZero, {}, {}}, 10.0f},
        {"blocks 0, 50, 100 ms", {0, nullptr, {0, 50, 100}, {}}, 20.0f},
        {"blocks running backwards", {0, nullptr, {200, 100, 0}, {}}, 0.0f},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::string error;
        auto content = OpenMediaContent(std::make_shared<MemoryByteSource>(LayWebm(frames, c.timing)), error);
        ASSERT_NE(content, nullptr) << error;
        ASSERT_FALSE(content->GetTracks().empty());
        EXPECT_FLOAT_EQ(content->GetTracks()[0].nominalFrameRate, c.nominalRate);
    }
}
