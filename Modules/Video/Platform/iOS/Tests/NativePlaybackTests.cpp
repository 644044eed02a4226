// The native back end over the media kit: its time arithmetic and rate table, the resource
// loader's pieces and buffer pool, the release queue of the texture cache, and on the OpenGL ES
// device the playback of raw movies (exact pixels through the blitter), seeks, and the audio
// routing of a two-track source.
#include <gtest/gtest.h>
#include <GLES3/gl3.h>
#include <algorithm>
#include <fstream>
#include "Host/App/Clock.h"
#include "Host/App/RunLoop.h"
#include "Host/GL/GLContext.h"
#include "Host/Media/Faults.h"
#include "Host/Media/Tests/MediaTestSupport.h"
#include "Modules/Audio/Public/AudioSampleProvider.h"
#include "Modules/Video/Platform/iOS/AVFoundationMediaLoader.h"
#include "Modules/Video/Platform/iOS/AVFoundationVideoPlayback.h"
#include "Modules/Video/Platform/iOS/ResourceBufferPool.h"
#include "Modules/Video/Platform/iOS/TextureCache.h"
#include "Modules/Video/Platform/iOS/VideoDecodePasses.h"
#include "Modules/Video/Public/Tests/VideoOnGLESFixture.h"
#include "Modules/Video/Public/VideoModule.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Tests/Fixtures/LoopbackHttpServer.h"
#include "Tests/Fixtures/RecordingGfxDevice.h"

using namespace host::media;

namespace
{
double Seconds(CMTime t) { return CMTimeGetSeconds(t); }

TEST(NativeVideoTime, MediaToItemTimeAndThePlaybacksTime)
{
    // Item time keeps the value and multiplies the scale.
    CMTime t = DivideTimeByMultiplier(CMTimeMake(90, 30), 4);
    EXPECT_EQ(t.value, 90);
    EXPECT_EQ(t.timescale, 120);
    // A scale that would leave 32 bits goes through 1 / m instead of wrapping.
    t = DivideTimeByMultiplier(CMTimeMake(3 << 29, 1 << 29), 4);
    EXPECT_TRUE(CMTimeIsValid(t));
    EXPECT_DOUBLE_EQ(Seconds(t), 0.75);
    EXPECT_FALSE(CMTimeIsValid(DivideTimeByMultiplier(CMTimeMake(0, 30), 0)));
    EXPECT_EQ(CMTimeCompare(DivideTimeByMultiplier(CMTimeMake(5, 30), 0), kCMTimePositiveInfinity), 0);
    EXPECT_EQ(CMTimeCompare(DivideTimeByMultiplier(CMTimeMake(-5, 30), 0), kCMTimeNegativeInfinity), 0);
    EXPECT_DOUBLE_EQ(Seconds(MultiplyTimeByMultiplier(CMTimeMake(3, 4), 4)), 3.0);

    // A 10 s clip whose item stands at 12 s.
    EXPECT_EQ(NativePlaybackTime(12, 10, false), 10 - 0x1p-52);
    EXPECT_DOUBLE_EQ(NativePlaybackTime(12, 10, true), 2);
    EXPECT_EQ(NativePlaybackTime(4, 0, true), 0);
}

TEST(NativeVideoTime, TheCompositionMultiplierForARate)
{
    struct Case
    {
        float rate;
        int32_t current, expected;
    };
    for (const Case& c : {Case{3, 1, 4}, Case{0.5f, 4, 1}, Case{8, 4, 4}, Case{9, 4, 8}, Case{1, 1, 1}, Case{-3, 1, 4}, Case{2, 1, 1}, Case{2.9f, 1, 4}})
        EXPECT_EQ(CompositionMultiplierForRate(c.rate, c.current), c.expected) << c.rate << " at " << c.current;
}

TEST(EngineServedMedia, ChunkSizesUrlsAndPieces)
{
    EXPECT_EQ(ReadChunkSizeForTrack(4000000, 30), 131072u) << "133333 rounds to 2^17";
    EXPECT_EQ(ReadChunkSizeForTrack(100000000, 24), 4194304u);
    EXPECT_EQ(ReadChunkSizeForTrack(3 << 20, 1), 4194304u) << "halfway goes up";
    EXPECT_EQ(ReadChunkSizeForTrack(1e12f, 1), 16777216u);
    EXPECT_EQ(EngineServedUrlString("/data/My Clip.resource"), "vexalvideo:///data/My%20Clip.resource");
    EXPECT_TRUE(AVFoundationMediaLoader::schemeSupported("vexalvideo"));
    EXPECT_FALSE(AVFoundationMediaLoader::schemeSupported("VexalVideo"));

    ResourceBufferPool pool;
    struct Case
    {
        uint64_t chunk, requested;
        std::vector<size_t> pieces;
    };
    const size_t MiB = 1 << 20;
    for (const Case& c : {Case{MiB, 20 * MiB, std::vector<size_t>(8, MiB)}, Case{0, 20 * MiB, {4 * MiB, 4 * MiB}}, Case{MiB, 2 * MiB + 5, {MiB, MiB, 5}}})
    {
        std::vector<size_t> pieces;
        std::vector<uint64_t> offsets;
        EXPECT_TRUE(ServeResourceRange(
            pool, 0, c.requested, c.chunk,
            [&](uint64_t offset, size_t n, void* buffer) {
                offsets.push_back(offset);
                std::memset(buffer, int(offsets.size()), n);
                return uint64_t(n);
            },
            [&](const NSDataRef& data) {
                pieces.push_back(data->length());
                EXPECT_EQ(static_cast<const uint8_t*>(data->bytes())[data->length() - 1], uint8_t(pieces.size()));
            },
            [] { return false; }));
        EXPECT_EQ(pieces, c.pieces) << c.chunk;
        ASSERT_FALSE(offsets.empty());
        EXPECT_EQ(offsets.back(), (c.pieces.size() - 1) * c.pieces.front());
    }
    // A read that gives nothing fails the request.
    int responded = 0;
    EXPECT_FALSE(ServeResourceRange(
        pool, 0, MiB, 0, [](uint64_t, size_t, void*) { return uint64_t(0); }, [&](const NSDataRef&) { ++responded; },
        [] { return false; }));
    EXPECT_EQ(responded, 0);
    // A cancelled request stops after the piece in hand.
    EXPECT_TRUE(ServeResourceRange(
        pool, 0, 4 * MiB, MiB, [](uint64_t, size_t n, void*) { return uint64_t(n); }, [&](const NSDataRef&) { ++responded; },
        [] { return true; }));
    EXPECT_EQ(responded, 1);
}

TEST(EngineServedMedia, PiecesAreThePoolsBuffersAndGoBackWhenTheKitLetsGo)
{
    ResourceBufferPool pool;
    const size_t kib = 1024;
    std::vector<void*> filled;
    std::vector<NSDataRef> held;
    EXPECT_TRUE(ServeResourceRange(
        pool, 0, 300 * kib, 256 * kib,
        [&](uint64_t, size_t n, void* buffer) {
            filled.push_back(buffer);
            return uint64_t(n);
        },
        [&](const NSDataRef& data) { held.push_back(data); }, [] { return false; }));
    ASSERT_EQ(held.size(), 2u);
    ASSERT_EQ(filled.size(), 2u);
    for (size_t i = 0; i < 2; ++i)
        EXPECT_EQ(held[i]->bytes(), filled[i]) << "handed over without a copy";
    EXPECT_EQ(held[1]->length(), 44 * kib);
    EXPECT_EQ(pool.GetPooledCount(), 0) << "the kit still holds both";
    held[0].reset();
    EXPECT_EQ(pool.GetClassCount(1), 1u) << "a 256 KiB piece goes back to its class";
    held.clear();
    EXPECT_EQ(pool.GetClassCount(0), 1u) << "and the 44 KiB one to the smallest";
    EXPECT_EQ(pool.GetPooledCount(), 2);
    // The trim timer the first return started goes with the pool.
}

TEST(EngineServedMedia, ThePoolLivesFromTheRuntimesStartUpToItsCleanUp)
{
    ASSERT_EQ(GetResourceBufferPool(), nullptr);
    {
        ScopedRuntimeInitializations startUp;
        EXPECT_NE(GetResourceBufferPool(), nullptr) << "made by the start-up list, not by the video module";
        EXPECT_FALSE(IsVideoModuleInitialized());
    }
    EXPECT_EQ(GetResourceBufferPool(), nullptr);
}

class ResourceBufferPoolTest : public media_test::MediaTest
{
protected:
    // Asking for the decode shader caches the pass table it found (none here): a later case
    // that brings the shader would be told it is absent.
    void TearDown() override
    {
        ReleaseVideoDecodeMaterials();
        MediaTest::TearDown();
    }
};

TEST_F(ResourceBufferPoolTest, WithoutTheDecodeShaderAPlaybackReportsStatus8AndNeverOpens)
{
    ASSERT_FALSE(IsVideoDecodeShaderAvailable());
    media_test::TempFile file(media_test::RawMovie().Lay());
    int errors = 0;
    AVFoundationVideoPlayback playback(
        file.Path().c_str(), 0, 0, false, [](void* n, const char*) { ++*static_cast<int*>(n); }, nullptr, nullptr, &errors);
    EXPECT_EQ(playback.GetStatus(), 8);
    EXPECT_EQ(playback.GetLoader()->GetPlayerItem(), nullptr);
    Settle();
    playback.Update();
    EXPECT_FALSE(playback.IsReady());
    EXPECT_EQ(errors, 0);
    EXPECT_EQ(playback.GetPlayerPriv()->blitter.GetCache(), nullptr) << "no renderer, no cache";
}

TEST_F(ResourceBufferPoolTest, ClassesAndTrimmingOnTheClock)
{
    EXPECT_EQ(ResourceBufferPool::SizeClass(0), 0);
    EXPECT_EQ(ResourceBufferPool::SizeClass(1), 0);
    EXPECT_EQ(ResourceBufferPool::SizeClass(131072), 0);
    EXPECT_EQ(ResourceBufferPool::SizeClass(131073), 1);
    EXPECT_EQ(ResourceBufferPool::SizeClass(300 * 1024), 2);
    EXPECT_EQ(ResourceBufferPool::ClassBytes(2), 512u * 1024);
    EXPECT_EQ(ResourceBufferPool::SizeClass(16 << 20), 7);

    ResourceBufferPool pool;
    void* a = pool.AcquireResourceBuffer(300 * 1024);
    void* b = pool.AcquireResourceBuffer(300 * 1024);
    std::memset(a, 1, 512 * 1024); // the whole class size is there
    EXPECT_FALSE(pool.HasTimer());
    pool.ReturnResourceBuffer(a, 300 * 1024);
    EXPECT_TRUE(pool.HasTimer()) << "the first buffer pooled starts the timer";
    pool.ReturnResourceBuffer(b, 400 * 1024);
    EXPECT_EQ(pool.GetClassCount(2), 2u);
    EXPECT_EQ(pool.AcquireResourceBuffer(262145), b) << "newest first";
    pool.ReturnResourceBuffer(b, 262145);
    Settle();
    // Two entries: the oldest goes once its age passes 10 - 2 = 8, the next one tick later.
    Advance(8.5);
    EXPECT_EQ(pool.GetClassCount(2), 2u);
    Advance(1.0);
    EXPECT_EQ(pool.GetClassCount(2), 1u);
    Advance(1.0);
    EXPECT_EQ(pool.GetClassCount(2), 0u);
    EXPECT_EQ(pool.GetPooledCount(), 0);
    EXPECT_FALSE(pool.HasTimer()) << "an empty pool stops its timer";
}

// The cache's release queue over a recording device and a host context for real fences.
class TextureReleaseTest : public media_test::MediaTest
{
protected:
    void SetUp() override
    {
        MediaTest::SetUp();
        std::string error;
        m_Context = host::gl::Context::Create(3, nullptr, &error);
        ASSERT_NE(m_Context, nullptr) << error;
        host::gl::Context::SetCurrent(m_Context.get());
        device.SetRenderer(11);
        SetGfxDevice(&device);
    }
    void TearDown() override
    {
        SetGfxDevice(nullptr);
        // Polls still queued would outlive the caches the tests destroy themselves.
        host::app::ResetMainRunLoop(std::make_unique<host::app::VirtualClock>());
        host::gl::Context::SetCurrent(nullptr);
        MediaTest::TearDown();
    }
    // What each scheduled release was preceded by: "", "flush" or "finish".
    std::vector<std::string> Preludes()
    {
        std::vector<std::string> out;
        std::string pending;
        for (const std::string& row : device.Table({"FlushCommands", "FinishCommands", "IssuePluginEventAndData"}))
        {
            if (row.rfind("FlushCommands", 0) == 0)
                pending = "flush";
            else if (row.rfind("FinishCommands", 0) == 0)
                pending = "finish";
            else
            {
                out.push_back(pending);
                pending.clear();
            }
        }
        return out;
    }
    static int s_Ran;
    static void Count(TextureCache*) { ++s_Ran; }
    RecordingGfxDevice device;
    std::unique_ptr<host::gl::Context> m_Context;
};
int TextureReleaseTest::s_Ran = 0;

TEST_F(TextureReleaseTest, PendingReleasesFlushAbove32AndWaitAbove64)
{
    TextureCache* cache = CreateTextureCacheForRenderer(11);
    ASSERT_NE(cache, nullptr);
    EXPECT_FALSE(cache->IsMetal());
    EXPECT_FALSE(cache->IsUpright());
    s_Ran = 0;
    for (int i = 0; i < 70; ++i)
        cache->ScheduleRelease(&Count);
    EXPECT_EQ(cache->GetPendingCount(), 70);
    EXPECT_EQ(s_Ran, 0) << "nothing runs before a poll sees its fence";
    const std::vector<std::string> preludes = Preludes();
    ASSERT_EQ(preludes.size(), 70u);
    for (int n = 1; n <= 70; ++n)
        EXPECT_EQ(preludes[n - 1], n > 64 ? "finish" : n > 32 ? "flush"
                                                              : "")
            << "release " << n;
    EXPECT_EQ(cache->GetReleaseQueue().GetCapacity(), 124u) << "blocks of 4, 8, 16, 32 and 64";
    // The polls take them in order once their fences are signalled.
    glFinish();
    Advance(0.05);
    EXPECT_EQ(s_Ran, 70);
    EXPECT_EQ(cache->GetPendingCount(), 0);
    EXPECT_EQ(cache->GetReleaseQueue().GetBlockCount(), 1u) << "drained blocks are freed";
    DestroyTextureCache(cache);
}

TEST_F(TextureReleaseTest, AFullQueueWaitsForTheGPUInsteadOfOverwriting)
{
    TextureCache* cache = CreateTextureCacheForRenderer(11);
    s_Ran = 0;
    for (int i = 0; i < 130; ++i)
        cache->ScheduleRelease(&Count);
    // The 125th found every entry pending: it waited and took what the GPU had finished.
    EXPECT_GE(s_Ran, 6);
    EXPECT_EQ(s_Ran + cache->GetPendingCount(), 130);
    EXPECT_EQ(uint64_t(s_Ran), cache->GetReleaseQueue().GetReadTicket());
    glFinish();
    Advance(0.05);
    EXPECT_EQ(s_Ran, 130) << "each release ran once";
    DestroyTextureCache(cache);
}

TEST_F(TextureReleaseTest, ACacheDestroyedWhileReleasesArePendingGoesAfterThem)
{
    PixelBufferBlitter blitter;
    blitter.CreateBlitterCache();
    ASSERT_NE(blitter.GetCache(), nullptr);
    s_Ran = 0;
    blitter.GetCache()->ScheduleRelease(&Count);
    blitter.GetCache()->ScheduleRelease(&Count);
    // The queue goes with the cache, after the releases before it.
    std::weak_ptr<TextureReleaseQueue> queue = blitter.GetCache()->WatchReleaseQueue();
    blitter.DestroyBlitter();
    EXPECT_EQ(blitter.GetCache(), nullptr);
    EXPECT_EQ(s_Ran, 0);
    glFinish();
    Advance(0.05);
    EXPECT_EQ(s_Ran, 2) << "the earlier releases ran before the cache went";
    EXPECT_TRUE(queue.expired()) << "the cache and its queue are gone";
    EXPECT_EQ(CreateTextureCacheForRenderer(4), nullptr);
    TextureCache* metal = CreateTextureCacheForRenderer(16);
    EXPECT_TRUE(metal->IsMetal());
    EXPECT_FALSE(metal->HasPlatformCache()) << "the media kit has no Metal cache";
    CVPixelBuffer* buffer = nullptr;
    ASSERT_EQ(CVPixelBufferCreate(nullptr, 4, 4, kCVPixelFormatType_32BGRA, nullptr, &buffer), kCVReturnSuccess);
    EXPECT_EQ(metal->CreateTexture(buffer, 4, 4), 0u);
    DestroyTextureCache(metal);
}
TEST_F(TextureReleaseTest, TheDrainAtTheModulesEndLeavesNoQueueToAPollStillOnTheRunLoop)
{
    TextureCache* cache = CreateTextureCacheForRenderer(11);
    s_Ran = 0;
    cache->ScheduleRelease(&Count);
    std::weak_ptr<TextureReleaseQueue> queue = cache->WatchReleaseQueue();
    cache->ScheduleRelease([](TextureCache* c) { DestroyTextureCache(c); });
    // The module's end: the GPU has finished and the drain runs the releases; the run loop,
    // with the polls the fences scheduled, is not turned again.
    glFinish();
    DrainTextureReleases();
    EXPECT_EQ(s_Ran, 1);
    EXPECT_TRUE(queue.expired()) << "the queue and its blocks went with the cache, not with the process";
    Advance(0.05);
    EXPECT_EQ(s_Ran, 1) << "a late poll finds nothing to run";
}
} // namespace

#ifdef VX_GAMEDATA_DIR
namespace
{
using namespace videogles;

// Frame k of the raw movies: one colour, alpha in the right half for the split-alpha form.
struct Colour
{
    uint8_t r, g, b, a;
};
Colour RawColour(uint32_t k) { return {uint8_t(200 - 5 * k), uint8_t(100 + k), uint8_t(10 * k), 255}; }

class NativePlaybackOnGLES : public VideoOnGLESTest
{
protected:
    NativePlaybackOnGLES() { decodePasses = {"YCbCr_TO_RGB1", "Flip_RGBA_To_RGBA", "Flip_RGBASplit_To_RGBA", "Composite_RGBA_TO_RGBA"}; }
    void SetUp() override
    {
        VideoOnGLESTest::SetUp();
        host::media::SetMainThread();
        auto c = std::make_unique<host::app::VirtualClock>();
        m_Clock = c.get();
        host::app::ResetMainRunLoop(std::move(c));
        host::media::SetMediaClock(nullptr);
        SetVideoNativePlaybackFactory(&GetAVFoundationPlaybackFactory());
    }
    void TearDown() override
    {
        DestroyVideoPlaybackMgr();
        // The caches of the playbacks go before the device does.
        DrainTextureReleases();
        SetVideoNativePlaybackFactory(nullptr);
        host::media::WaitUntilMediaIdle();
        host::app::GetDefaultNotificationCenter().RemoveAllObservers();
        VideoOnGLESTest::TearDown();
    }
    std::string Store(const media_test::RawMovie& movie, const char* name)
    {
        const media_test::Bytes bytes = movie.Lay();
        const std::string file = (folder.Path() / name).string();
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return file;
    }
    void Settle(VideoPlayback* playback)
    {
        for (int i = 0; i < 8; ++i)
        {
            host::media::WaitUntilMediaIdle();
            host::app::GetMainRunLoop().RunOnce();
            if (playback)
                playback->Update();
        }
    }
    void Advance(double seconds, VideoPlayback* playback = nullptr)
    {
        while (seconds > 1e-12)
        {
            const double step = std::min(seconds, 0.01);
            m_Clock->Advance(step);
            seconds -= step;
            Settle(playback);
        }
    }
    AVFoundationVideoPlayback* Ready(VideoPlayback* created)
    {
        auto* playback = dynamic_cast<AVFoundationVideoPlayback*>(created);
        EXPECT_NE(playback, nullptr) << "the factory made it";
        if (!playback)
            return nullptr;
        for (int i = 0; i < 20 && !playback->IsReady(); ++i)
            Settle(playback);
        EXPECT_TRUE(playback->IsReady());
        EXPECT_EQ(readies, 1);
        return playback;
    }
    Colour Pixel(int x, int y)
    {
        const ColorRGBA32 p = TargetPixel(x, y);
        return {p.r, p.g, p.b, p.a};
    }
    static void OnReady(void* self) { ++static_cast<NativePlaybackOnGLES*>(self)->readies; }
    static void OnError(void* self, const char* message) { static_cast<NativePlaybackOnGLES*>(self)->errors.push_back(message); }
    static void OnSeek(void* self) { ++static_cast<NativePlaybackOnGLES*>(self)->seeks; }

    host::app::VirtualClock* m_Clock = nullptr;
    int readies = 0, seeks = 0;
    std::vector<std::string> errors;
};

TEST_F(NativePlaybackOnGLES, AnMp4OfTheRawFormPlaysNativelyAndPresentsTheFrameOfTheItemTime)
{
    media_test::RawMovie movie;
    movie.width = kWidth, movie.height = kHeight, movie.timescale = 10, movie.frames = 20;
    movie.pixel = [](uint32_t k, uint32_t, uint32_t, uint8_t* p) {
        const Colour c = RawColour(k);
        p[0] = c.b, p[1] = c.g, p[2] = c.r, p[3] = 255;
    };
    const std::string file = Store(movie, "colours.mp4");
    VideoPlayback* created = GetVideoPlaybackMgr().CreateForUrl(file.c_str(), true, &OnError, &OnReady, &OnEnd, this, false);
    AVFoundationVideoPlayback* playback = Ready(created);
    ASSERT_NE(playback, nullptr);
    EXPECT_FALSE(playback->GetPlayerPriv()->engineServed);
    EXPECT_EQ(playback->GetWidth(), uint32_t(kWidth));
    EXPECT_EQ(playback->GetHeight(), uint32_t(kHeight));
    EXPECT_FLOAT_EQ(playback->GetFrameRate(), 10);
    EXPECT_FLOAT_EQ(playback->GetDuration(), 2);
    EXPECT_EQ(playback->GetFrameCount(), 20u);
    EXPECT_EQ(playback->GetLoader()->GetCompositionRateMultiplier(), 1);
    playback->Play();
    int64_t index = -1;
    for (int k : {0, 3, 7})
    {
        Advance(k == 0 ? 0.05 : (k == 3 ? 0.3 : 0.4), playback);
        ASSERT_TRUE(playback->PresentFrame(target, &index)) << "frame " << k;
        EXPECT_EQ(index, k);
        const Colour e = RawColour(uint32_t(k)), a = Pixel(kWidth / 2, kHeight / 2);
        EXPECT_EQ(int(a.r), int(e.r)) << k;
        EXPECT_EQ(int(a.g), int(e.g)) << k;
        EXPECT_EQ(int(a.b), int(e.b)) << k;
        EXPECT_FALSE(playback->PresentFrame(target, &index)) << "no new buffer for the same time";
    }
    EXPECT_EQ(playback->GetPlayerPriv()->blitter.GetTexture()->GetDataWidth(), kWidth);
    EXPECT_TRUE(errors.empty());

    // Seeking to frame 15 at 10 frames a second lands on 1.5 s.
    playback->SeekToFrame(15, &OnSeek, this);
    EXPECT_DOUBLE_EQ(Seconds(playback->GetLoader()->GetPendingSeekTime()), 1.5);
    Settle(playback);
    EXPECT_EQ(seeks, 1);
    EXPECT_FALSE(CMTimeIsValid(playback->GetLoader()->GetPendingSeekTime()));
    EXPECT_NEAR(playback->GetTime(), 1.5, 0.011);

    // Three times as fast: the composition runs at four and the player at three quarters.
    playback->SetPlaybackRate(3);
    EXPECT_EQ(playback->GetLoader()->GetCompositionRateMultiplier(), 4);
    EXPECT_FLOAT_EQ(playback->GetLoader()->GetPlayer()->rate(), 0.75f);
    EXPECT_DOUBLE_EQ(Seconds(playback->GetLoader()->GetComposition()->duration()), 0.5);
    EXPECT_NEAR(Seconds(playback->GetLoader()->GetCurrentTime()), 1.5, 0.011) << "the media time while the change is in flight";
    Settle(playback);
    const double before = playback->GetTime();
    Advance(0.1, playback);
    EXPECT_NEAR(playback->GetTime() - before, 0.3, 0.011);
    playback->SetPlaybackRate(0.5f);
    EXPECT_EQ(playback->GetLoader()->GetCompositionRateMultiplier(), 1);
}

TEST_F(NativePlaybackOnGLES, AnEngineServedSplitAlphaClipIsReadThroughTheResourceLoader)
{
    media_test::RawMovie movie;
    movie.width = 2 * kWidth, movie.height = kHeight, movie.timescale = 30, movie.frames = 100;
    movie.pixel = [](uint32_t k, uint32_t x, uint32_t, uint8_t* p) {
        const Colour c = RawColour(k % 20);
        if (x < uint32_t(kWidth))
            p[0] = c.b, p[1] = c.g, p[2] = c.r, p[3] = 255;
        else
            p[0] = 0, p[1] = 0, p[2] = uint8_t(60 + k), p[3] = 255;
    };
    media_test::Bytes bytes(100, 0xEE);
    const media_test::Bytes laid = movie.Lay();
    bytes.insert(bytes.end(), laid.begin(), laid.end());
    const std::string file = (folder.Path() / "data.resource").string();
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    VideoPlayback* created = GetVideoPlaybackMgr().CreateForClip(file.c_str(), "clip.mp4", 100, laid.size(), kVideoFormatPlatform, true, true, &OnError, &OnReady, &OnEnd,
                                                                 this, false);
    AVFoundationVideoPlayback* playback = Ready(created);
    ASSERT_NE(playback, nullptr);
    EXPECT_TRUE(playback->GetPlayerPriv()->engineServed);
    EXPECT_EQ(playback->GetWidth(), uint32_t(kWidth)) << "half the frame is alpha";
    EXPECT_EQ(playback->GetPixelFormat(), 1);
    // 24576-byte frames: 196608 bits a frame, halfway between 2^17 and 2^18.
    EXPECT_EQ(playback->GetLoader()->GetReadChunkSize(), 262144u);
    playback->SeekToFrame(90, &OnSeek, this);
    EXPECT_DOUBLE_EQ(Seconds(playback->GetLoader()->GetPendingSeekTime()), 3.0);
    Settle(playback);
    EXPECT_EQ(seeks, 1);
    int64_t index = -1;
    ASSERT_TRUE(playback->PresentFrame(target, &index));
    EXPECT_EQ(index, 90);
    const Colour e = RawColour(90 % 20), a = Pixel(kWidth / 2, kHeight / 2);
    EXPECT_EQ(int(a.r), int(e.r));
    EXPECT_EQ(int(a.g), int(e.g));
    EXPECT_EQ(int(a.b), int(e.b));
    EXPECT_EQ(int(a.a), 60 + 90) << "alpha from the right half's red";
    EXPECT_TRUE(errors.empty());
}

TEST_F(NativePlaybackOnGLES, BackslashesStallsAndRouteChangesAndLoopsBeforeReady)
{
    media_test::RawMovie movie;
    movie.timescale = 10, movie.frames = 20;
    const std::string file = Store(movie, "slashes.mp4");
    std::string written = file;
    std::replace(written.begin(), written.end(), '/', '\\');
    VideoPlayback* created = GetVideoPlaybackMgr().CreateForUrl(written.c_str(), true, &OnError, &OnReady, &OnEnd, this, false);
    auto* playback = dynamic_cast<AVFoundationVideoPlayback*>(created);
    ASSERT_NE(playback, nullptr);
    // Before ready a loop flag is lost and a start is only requested.
    playback->SetLoop(true);
    playback->Play();
    EXPECT_TRUE(playback->IsPlaying()) << "a requested start counts as playing";
    ASSERT_EQ(Ready(created), playback) << "the backslashes were turned into slashes";
    EXPECT_FALSE(playback->GetLoop());
    EXPECT_EQ(playback->GetLoader()->GetPlayer()->rate(), 1.0f) << "the requested start is honoured at ready";
    Advance(0.5, playback);
    AVFoundationMediaLoader& loader = *playback->GetLoader();
    EXPECT_FALSE(CMTimeIsValid(loader.GetPendingSeekTime()));

    // A route change for another reason is ignored; the old device gone restarts from where it is.
    host::app::Dictionary info;
    info[AVAudioSessionRouteChangeReasonKey] = uint64_t(1);
    host::app::GetDefaultNotificationCenter().Post(AVAudioSessionRouteChangeNotification, nullptr, &info);
    EXPECT_FALSE(CMTimeIsValid(loader.GetPendingSeekTime()));
    info[AVAudioSessionRouteChangeReasonKey] = uint64_t(2);
    host::app::GetDefaultNotificationCenter().Post(AVAudioSessionRouteChangeNotification, nullptr, &info);
    EXPECT_NEAR(Seconds(loader.GetPendingSeekTime()), 0.5, 0.011);
    Settle(playback);
    EXPECT_EQ(loader.GetPlayer()->rate(), 1.0f);

    // A stall of this item seeks to the current time; another item's is not this loader's.
    host::app::GetDefaultNotificationCenter().Post(AVPlayerItemPlaybackStalledNotification, &info);
    EXPECT_FALSE(CMTimeIsValid(loader.GetPendingSeekTime()));
    Advance(0.2, playback);
    host::app::GetDefaultNotificationCenter().Post(AVPlayerItemPlaybackStalledNotification, loader.GetPlayerItem().get());
    EXPECT_NEAR(Seconds(loader.GetPendingSeekTime()), 0.7, 0.011);
    Settle(playback);

    // Looping now that it is ready: past the end the time comes round.
    playback->SetLoop(true);
    EXPECT_TRUE(playback->GetLoop());
    Advance(1.6, playback);
    EXPECT_EQ(ends, 1);
    EXPECT_TRUE(playback->IsPlaying());
    EXPECT_NEAR(playback->GetTime(), 0.3, 0.03);
    EXPECT_TRUE(errors.empty());
}

TEST_F(NativePlaybackOnGLES, AnHttpUrlIsFetchedWholeAndPlaysLikeAFile)
{
    media_test::RawMovie movie;
    movie.width = kWidth, movie.height = kHeight, movie.timescale = 10, movie.frames = 5;
    movie.pixel = [](uint32_t k, uint32_t, uint32_t, uint8_t* p) {
        const Colour c = RawColour(k);
        p[0] = c.b, p[1] = c.g, p[2] = c.r, p[3] = 255;
    };
    const media_test::Bytes bytes = movie.Lay();
    LoopbackHttpServer server;
    LoopbackRoute clip;
    clip.body.assign(bytes.begin(), bytes.end());
    server.SetRoute("/clip.mp4", clip);
    LoopbackRoute gone;
    gone.status = 404, gone.reason = "Not Found";
    server.SetRoute("/gone.mp4", gone);

    AVFoundationVideoPlayback* playback = Ready(GetVideoPlaybackMgr().CreateForUrl(server.Url("/clip.mp4").c_str(), true, &OnError, &OnReady, &OnEnd, this, false));
    ASSERT_NE(playback, nullptr);
    EXPECT_FALSE(playback->GetPlayerPriv()->engineServed);
    EXPECT_FLOAT_EQ(playback->GetFrameRate(), 10);
    playback->Play();
    Advance(0.25, playback);
    int64_t index = -1;
    ASSERT_TRUE(playback->PresentFrame(target, &index));
    EXPECT_EQ(index, 2);
    const Colour e = RawColour(2), a = Pixel(kWidth / 2, kHeight / 2);
    EXPECT_EQ(int(a.r), int(e.r));
    EXPECT_EQ(int(a.g), int(e.g));
    EXPECT_EQ(int(a.b), int(e.b));
    EXPECT_TRUE(errors.empty());

    // An answer that is not the resource fails the load after the retries of "tracks".
    auto* failed = dynamic_cast<AVFoundationVideoPlayback*>(GetVideoPlaybackMgr().CreateForUrl(server.Url("/gone.mp4").c_str(), true, &OnError, &OnReady, &OnEnd, this, false));
    ASSERT_NE(failed, nullptr);
    for (int i = 0; i < 20 && errors.empty(); ++i)
        Settle(failed);
    EXPECT_EQ(errors, std::vector<std::string>{"Player failed to load \"" + server.Url("/gone.mp4") + "\""});
    EXPECT_EQ(failed->GetStatus(), 2);
    EXPECT_EQ(server.Requests().size(), 1u + 5u) << "the clip once, the missing one at the open and each of its four reopens";
}

TEST_F(NativePlaybackOnGLES, AMissingFileFailsWithStatus2)
{
    VideoPlayback* created = GetVideoPlaybackMgr().CreateForUrl((folder.Path() / "none.mp4").string().c_str(), true, &OnError, &OnReady, &OnEnd, this, false);
    auto* playback = dynamic_cast<AVFoundationVideoPlayback*>(created);
    ASSERT_NE(playback, nullptr);
    for (int i = 0; i < 10 && errors.empty(); ++i)
        Settle(playback);
    ASSERT_FALSE(errors.empty());
    EXPECT_EQ(errors.front().rfind("Player failed to load \"file://", 0), 0u) << errors.front();
    EXPECT_EQ(playback->GetStatus(), 2);
    EXPECT_FALSE(playback->IsReady());
}

TEST_F(NativePlaybackOnGLES, AZeroLengthRangeIsAnsweredAndFinishedLikeAnyOther)
{
    const media_test::Bytes bytes = media_test::RawMovie().Lay();
    const std::string file = Store(media_test::RawMovie(), "served.mp4");
    std::shared_ptr<AVFoundationMediaLoader> loader = AVFoundationMediaLoader::initWithPlayerPriv(nullptr, false);
    ASSERT_TRUE(loader->OpenWithFile(core::string(file.c_str()), 0, bytes.size()));
    const NSURL url = NSURL::URLWithString(EngineServedUrlString(file.c_str()));

    auto empty = AVAssetResourceLoadingRequest::Make(url, 16, 0, false);
    EXPECT_TRUE(loader->shouldWaitForLoadingOfRequestedResource(nullptr, empty.get()));
    EXPECT_TRUE(empty->isFinished()) << "the kit would wait for it for ever";
    EXPECT_EQ(empty->dataRequest()->currentOffset(), 16);

    auto some = AVAssetResourceLoadingRequest::Make(url, 4, 8, true);
    EXPECT_TRUE(loader->shouldWaitForLoadingOfRequestedResource(nullptr, some.get()));
    EXPECT_TRUE(some->isFinished());
    EXPECT_EQ(some->dataRequest()->currentOffset(), 12);
    EXPECT_EQ(some->contentInformationRequest()->contentType, "public.mpeg-4");
    EXPECT_EQ(some->contentInformationRequest()->contentLength, int64_t(bytes.size()));
    EXPECT_TRUE(some->contentInformationRequest()->byteRangeAccessSupported);

    auto foreign = AVAssetResourceLoadingRequest::Make(NSURL::FileURLWithPath(file), 0, 8, false);
    EXPECT_FALSE(loader->shouldWaitForLoadingOfRequestedResource(nullptr, foreign.get()));
    EXPECT_FALSE(foreign->isFinished());
    loader->Close();
}

TEST_F(NativePlaybackOnGLES, EachStepOfTheKitThatFailsReportsItsMessage)
{
    media_test::RawMovie movie;
    movie.timescale = 10, movie.frames = 20;
    const std::string file = Store(movie, "steps.mp4"), url = "file://" + file;
    media_test::RawMovie silent;
    silent.frames = 0, silent.channels = 1, silent.rate = 100, silent.audioFrames = 100;
    const std::string audioOnly = Store(silent, "audio.mp4");
    const std::string missing = (folder.Path() / "none.mp4").string();
    struct Case
    {
        const char* fault;
        int skip;
        std::string path;
        bool play;
        std::vector<std::string> messages;
    };
    const Case cases[] = {
        // The first open goes through; the reopen after the failed "tracks" does not.
        {"AVURLAsset::URLAssetWithURL", 1, missing, false, {"Player failed to load \"file://" + missing + "\""}},
        {"AVPlayerItem::playerItemWithAsset", 0, file, false, {"Player failed to create playback item for [" + url + "]"}},
        {"AVPlayer::playerWithPlayerItem", 0, file, false, {"Player failed to initialize with [" + url + "]"}},
        {"AVPlayerItem::BecomeReadyOrFail", 0, file, false, {"Error decoding " + url + "\nThe item failed as asked."}},
        {"AVPlayerItemVideoOutput::WithPixelBufferAttributes", 0, file, false, {"Player failed to create video output."}},
        {"MediaContent::DecodeVideoFrame", 0, file, true, {"Error decoding " + url + "\nThe video frame could not be decoded.", "Player failed to play to end \"" + url + "\"\nThe video frame could not be decoded."}},
        {nullptr, 0, audioOnly, false, {"No video tracks found in file://" + audioOnly}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.fault ? c.fault : "no video track");
        errors.clear();
        host::media::ClearFaults();
        if (c.fault)
            host::media::InjectFault(c.fault, c.skip);
        auto* playback = dynamic_cast<AVFoundationVideoPlayback*>(GetVideoPlaybackMgr().CreateForUrl(c.path.c_str(), true, &OnError, &OnReady, &OnEnd, this, false));
        ASSERT_NE(playback, nullptr);
        for (int i = 0; i < 10 && errors.size() < c.messages.size(); ++i)
        {
            Settle(playback);
            if (c.play && playback->IsReady())
            {
                playback->Play();
                Advance(0.05, playback);
                int64_t index = -1;
                EXPECT_FALSE(playback->PresentFrame(target, &index));
                Settle(playback);
            }
        }
        EXPECT_EQ(errors, c.messages);
        if (c.skip)
        {
            EXPECT_EQ(playback->GetStatus(), 2);
        }
        GetVideoPlaybackMgr().Release(playback);
        Settle(nullptr);
    }
    host::media::ClearFaults();
}

// Two audio tracks: the first goes to the engine through a tap, the second plays directly.
class NativeAudioOnGLES : public NativePlaybackOnGLES
{
protected:
    std::string StoreTwoTrackClip()
    {
        const VorbisStream tone = EncodeTone(1, 22050, 2.0);
        ClipOptions options;
        options.width = options.height = 16;
        options.frames = 20;
        options.frameRate = 10;
        options.frameMs = 100;
        WebmDescription description = VideoDescription(EncodeVp8(16, 16, 20, 10), options);
        for (uint64_t number : {2u, 3u})
        {
            WebmTrackDescription audio;
            audio.number = number;
            audio.type = 2;
            audio.codecId = "A_VORBIS";
            audio.codecPrivate = LaceVorbisHeaders(tone.identification, tone.comment, tone.setup);
            audio.samplingRate = 22050;
            audio.channels = 1;
            audio.language = number == 2 ? "eng" : "ger";
            description.tracks.push_back(audio);
        }
        for (uint64_t number : {2u, 3u})
        {
            int64_t start = 0;
            for (const VorbisStream::Packet& packet : tone.packets)
            {
                WebmBlockDescription block;
                block.track = number;
                block.timeMs = start * 1000 / 22050;
                block.frame = packet.data;
                const auto at = std::upper_bound(description.blocks.begin(), description.blocks.end(), block.timeMs,
                                                 [](int64_t t, const WebmBlockDescription& b) { return t < b.timeMs; });
                description.blocks.insert(at, block);
                start = std::max<int64_t>(start, packet.granule);
            }
        }
        const std::string file = (folder.Path() / "two.webm").string();
        const std::vector<uint8_t> bytes = WriteWebm(description);
        std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        return file;
    }
    struct Sink : host::media::DirectAudioSink
    {
        std::mutex lock;
        std::map<int32_t, double> energy;
        void Write(int32_t trackID, const float* const* planes, uint32_t channels, uint32_t frames, double) override
        {
            std::lock_guard<std::mutex> l(lock);
            for (uint32_t i = 0; i < frames; ++i)
                energy[trackID] += double(planes[0][i]) * planes[0][i];
        }
        double Of(int32_t track)
        {
            std::lock_guard<std::mutex> l(lock);
            return energy[track];
        }
    } sink;
};

TEST_F(NativeAudioOnGLES, ARoutedTrackIsTappedWhileAnotherPlaysDirectlyAndTheTapOutlivesVolumeChanges)
{
    host::media::SetDirectAudioSink(&sink);
    const std::string file = StoreTwoTrackClip();
    VideoNativePlayback* created = GetAVFoundationPlaybackFactory().Create(file.c_str(), 0, 0, 16, 0, true, false, &OnError, &OnReady, &OnEnd, this);
    // Track 0 to the scripting sample provider, track 1 enabled with no engine destination.
    created->EnableAudioTrack(0, true, true, 0);
    created->EnableAudioTrack(1, true, false, 0);
    AVFoundationVideoPlayback* playback = Ready(created);
    ASSERT_NE(playback, nullptr);
    AVFoundationMediaLoader& loader = *playback->GetLoader();
    ASSERT_EQ(playback->GetAudioTrackCount(), 2);
    EXPECT_EQ(playback->GetAudioLanguageCode(1), core::string("ger"));
    EXPECT_EQ(playback->GetAudioChannelCount(0), 1);
    EXPECT_EQ(playback->GetAudioSampleRate(0), 22050u);
    EXPECT_EQ(playback->GetAudioChannelCount(5), 0);
    EXPECT_NE(loader.GetAudioTaps()[0], nullptr);
    EXPECT_EQ(loader.GetAudioTaps()[1], nullptr);
    EXPECT_EQ(loader.GetDirectAudioInfos().size(), 2u);
    ASSERT_NE(loader.GetPlayerItem()->audioMix(), nullptr);
    EXPECT_EQ(loader.GetPlayerItem()->audioMix()->inputParameters().size(), 1u);
    const uint32_t providerId = playback->GetAudioSampleProviderId(0);
    ASSERT_NE(providerId, 0u);

    playback->Play();
    Advance(0.3, playback);
    AudioSampleProvider* provider = AudioSampleProvider::Find(providerId);
    ASSERT_NE(provider, nullptr);
    const uint32_t queued = provider->GetAvailableSampleFrameCount();
    EXPECT_GT(queued, 22050u / 10) << "the tap feeds the engine";
    const int32_t directTrack = loader.GetPlayerItem()->asset()->tracksWithMediaType(kCMMediaType_Audio)[1]->trackID();
    const int32_t tappedTrack = loader.GetPlayerItem()->asset()->tracksWithMediaType(kCMMediaType_Audio)[0]->trackID();
    EXPECT_GT(sink.Of(directTrack), 0.0) << "the unrouted track plays directly";
    EXPECT_EQ(sink.Of(tappedTrack), 0.0) << "the tapped track is silenced";

    // A muted track only stores its volume; unmuting applies it. The tapped track's tap stays in
    // every mix.
    playback->SetDirectAudioMute(1, true);
    playback->SetDirectAudioVolume(1, 0.5f);
    EXPECT_FLOAT_EQ(playback->GetDirectAudioVolume(1), 0.5f);
    const AVAudioMixInputParameters* direct = loader.GetPlayerItem()->audioMix()->ParametersForTrack(directTrack);
    ASSERT_NE(direct, nullptr);
    EXPECT_EQ(direct->VolumeAtTime(kCMTimeZero), 0.0f);
    playback->SetDirectAudioMute(1, false);
    direct = loader.GetPlayerItem()->audioMix()->ParametersForTrack(directTrack);
    EXPECT_EQ(direct->VolumeAtTime(kCMTimeZero), 0.5f);
    const AVAudioMixInputParameters* tapped = loader.GetPlayerItem()->audioMix()->ParametersForTrack(tappedTrack);
    ASSERT_NE(tapped, nullptr);
    EXPECT_EQ(tapped->audioTapProcessor(), loader.GetAudioTaps()[0]);
    EXPECT_EQ(loader.GetPlayerItem()->audioMix()->inputParameters().size(), 2u);
    provider->SkipQueuedSampleFrames();
    Advance(0.2, playback);
    EXPECT_GT(provider->GetAvailableSampleFrameCount(), 22050u / 10) << "after the volume change the tap still feeds the engine";
    EXPECT_EQ(sink.Of(tappedTrack), 0.0);

    // Destroyed while its taps run: the audio thread must not reach the torn-down owner.
    GetVideoPlaybackMgr().Release(playback);
    Advance(0.2);
    provider->Release();
    host::media::SetDirectAudioSink(nullptr);
    EXPECT_TRUE(errors.empty());
}
} // namespace
#endif
