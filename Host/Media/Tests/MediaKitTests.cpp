#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <cmath>
#include <fstream>
#include <iterator>
#include "Host/Media/CoreMedia.h"
#include "Host/Media/CoreVideo.h"
#include "Host/Media/Dispatch.h"
#include "Host/Media/MediaContent.h"
#include "Host/Media/Tests/MediaTestSupport.h"
#include "Host/Media/Tests/MemoryByteSource.h"

using namespace host::media;
using media_test::Bytes;

namespace
{
TEST(MediaTime, ArithmeticKeepsExactValuesAcrossScales)
{
    struct Case
    {
        CMTime a, b;
        int compare;
        double sum;
    };
    const Case cases[] = {
        {CMTimeMake(1, 3), CMTimeMake(2, 6), 0, 2.0 / 3.0},
        {CMTimeMake(1, 30), CMTimeMake(1, 25), -1, 11.0 / 150.0},
        {CMTimeMake(-5, 10), kCMTimeZero, -1, -0.5},
        {kCMTimeInvalid, kCMTimeZero, -1, NAN},
        {kCMTimePositiveInfinity, CMTimeMake(1000000, 1), 1, INFINITY},
        {kCMTimeNegativeInfinity, CMTimeMake(-1000000, 1), -1, -INFINITY},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(CMTimeCompare(c.a, c.b), c.compare);
        EXPECT_EQ(CMTimeCompare(c.b, c.a), -c.compare);
        const double sum = CMTimeGetSeconds(CMTimeAdd(c.a, c.b));
        if (std::isnan(c.sum))
            EXPECT_TRUE(std::isnan(sum));
        else
            EXPECT_DOUBLE_EQ(sum, c.sum);
    }
    // 1/30 + 1/25 lands on the common scale 150 without rounding.
    const CMTime sum = CMTimeAdd(CMTimeMake(1, 30), CMTimeMake(1, 25));
    EXPECT_EQ(sum.value, 11);
    EXPECT_EQ(sum.timescale, 150);
    EXPECT_EQ(sum.flags & kCMTimeFlags_HasBeenRounded, 0u);
    EXPECT_FALSE(CMTimeIsValid(CMTimeAdd(kCMTimePositiveInfinity, kCMTimeNegativeInfinity)));
    EXPECT_FALSE(CMTimeIsValid(CMTimeMake(1, 0)));
}

TEST(MediaTime, SecondsRoundToTheNearestTick)
{
    const CMTime t = CMTimeMakeWithSeconds(0.0333333, 30);
    EXPECT_EQ(t.value, 1);
    EXPECT_NE(t.flags & kCMTimeFlags_HasBeenRounded, 0u);
    EXPECT_EQ(CMTimeMakeWithSeconds(-1.25, 4).value, -5);
    EXPECT_EQ(CMTimeMultiplyByFloat64(CMTimeMake(3, 30), 4).value, 12);
    EXPECT_EQ(CMTimeConvertScale(CMTimeMake(1, 3), 1000).value, 333);
    EXPECT_FALSE(CMTimeIsValid(CMTimeMakeWithSeconds(NAN, 600)));
}

// 1 x 2 pixels, two frames at 5 per second (ticks of 1/10 s, two each), alpha; mono audio at
// 8 Hz, three samples. Every byte written out by hand.
const Bytes kRawFixture = {
    'V', 'X', 'M', 'V', 1, 0, 0, 0,                 // magic, version 1
    1, 0, 0, 0, 2, 0, 0, 0,                         // width 1, height 2
    10, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0,            // time scale 10, frame ticks 2, two frames
    1, 0, 0, 0,                                     // alpha
    1, 0, 0, 0, 8, 0, 0, 0, 3, 0, 0, 0,             // one channel, 8 Hz, three frames
    0x10, 0x20, 0x30, 0x40, 0x11, 0x21, 0x31, 0x41, // frame 0: two BGRA rows
    0x50, 0x60, 0x70, 0x80, 0x51, 0x61, 0x71, 0x81, // frame 1
    0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0xBF, // 1.0, -0.5
    0x00, 0x00, 0x00, 0x00,                         // 0.0
};

using MemorySource = MemoryByteSource;

TEST(RawMovieForm, HandLaidFileGivesItsTracksFramesAndSamples)
{
    std::string error;
    auto content = OpenMediaContent(std::make_shared<MemorySource>(kRawFixture), error);
    ASSERT_NE(content, nullptr) << error;
    ASSERT_EQ(content->GetTracks().size(), 2u);
    const ContentTrack& video = content->GetTracks()[0];
    EXPECT_EQ(video.mediaType, kCMMediaType_Video);
    EXPECT_EQ(video.format.mediaSubType, FourCC("BGRA"));
    EXPECT_EQ(video.format.depth, 32);
    EXPECT_EQ(video.format.dimensions.width, 1);
    EXPECT_EQ(video.format.dimensions.height, 2);
    EXPECT_EQ(video.naturalTimeScale, 10);
    EXPECT_FLOAT_EQ(video.nominalFrameRate, 5.0f);
    EXPECT_FLOAT_EQ(video.estimatedDataRate, 8 * 8 * 5.0f); // 8 bytes a frame, 5 frames a second
    const ContentTrack& audio = content->GetTracks()[1];
    EXPECT_EQ(audio.mediaType, kCMMediaType_Audio);
    EXPECT_EQ(audio.format.audio.mSampleRate, 8.0);
    EXPECT_EQ(audio.format.audio.mChannelsPerFrame, 1u);
    EXPECT_DOUBLE_EQ(CMTimeGetSeconds(content->GetDuration()), 0.4);

    ASSERT_EQ(content->GetVideoFrameCount(), 2u);
    EXPECT_EQ(CMTimeCompare(content->GetVideoFrameTime(1), CMTimeMake(2, 10)), 0);
    uint8_t frame[8];
    ASSERT_TRUE(content->DecodeVideoFrame(1, frame));
    EXPECT_EQ(Bytes(frame, frame + 8), Bytes({0x50, 0x60, 0x70, 0x80, 0x51, 0x61, 0x71, 0x81}));

    float samples[4] = {9, 9, 9, 9};
    float* planes[1] = {samples};
    uint32_t got = 0;
    ASSERT_TRUE(content->ReadAudio(0, 1, 4, planes, got));
    EXPECT_EQ(got, 2u) << "short at the end";
    EXPECT_EQ(samples[0], -0.5f);
    EXPECT_EQ(samples[1], 0.0f);
}

TEST(RawMovieForm, DamagedHeadersAreRefusedWithAReason)
{
    struct Case
    {
        size_t offset;
        uint8_t value;
        const char* why;
    };
    const Case cases[] = {
        {4, 2, "unknown version"},
        {16, 0, "time scale 0"},
        {8, 0, "frames without a width"},
        {24, 3, "three frames laid as two: shorter than it says"},
        {32, 33, "33 channels"},
    };
    for (const Case& c : cases)
    {
        Bytes damaged = kRawFixture;
        damaged[c.offset] = c.value;
        std::string error;
        EXPECT_EQ(OpenMediaContent(std::make_shared<MemorySource>(damaged), error), nullptr) << c.why;
        EXPECT_FALSE(error.empty()) << c.why;
    }
    std::string error;
    EXPECT_EQ(OpenMediaContent(std::make_shared<MemorySource>(Bytes{'n', 'o', 't', ' ', 'm', 'e', 'd', 'i', 'a'}), error), nullptr);
    EXPECT_FALSE(error.empty());
}

// A WebM whose only video frame is empty: decoding it reads nothing, into a buffer a source
// must never be handed as null.
TEST(WebmForm, AnEmptyFrameReadsNothingFromItsSource)
{
    struct NullRefusingSource : MemoryByteSource
    {
        using MemoryByteSource::MemoryByteSource;
        bool Read(uint64_t offset, size_t length, uint8_t* out) override
        {
            nullReads += out == nullptr;
            return out != nullptr && MemoryByteSource::Read(offset, length, out);
        }
        int nullReads = 0;
    };
    std::ifstream file(VX_MEDIA_CORPUS_DIR "/webm-empty-video-frame", std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
    ASSERT_FALSE(bytes.empty());
    auto source = std::make_shared<NullRefusingSource>(std::move(bytes));
    std::string error;
    std::unique_ptr<MediaContent> content = OpenMediaContent(source, error);
    ASSERT_NE(content, nullptr) << error;
    ASSERT_GT(content->GetVideoFrameCount(), 0u);
    const CMVideoDimensions size = content->GetFrameSize();
    std::vector<uint8_t> bgra(size_t(std::max(size.width, 1)) * size_t(std::max(size.height, 1)) * 4);
    for (size_t k = 0; k < content->GetVideoFrameCount() && k < 4; ++k)
        content->DecodeVideoFrame(k, bgra.data());
    EXPECT_EQ(source->nullReads, 0);
}

TEST(PixelBuffers, AreCountedBGRAOnly)
{
    CVPixelBuffer* buffer = nullptr;
    EXPECT_EQ(CVPixelBufferCreate(nullptr, 4, 3, FourCC("420v"), nullptr, &buffer), kCVReturnInvalidPixelFormat);
    EXPECT_EQ(buffer, nullptr);
    EXPECT_EQ(CVPixelBufferCreate(nullptr, 0, 3, kCVPixelFormatType_32BGRA, nullptr, &buffer), kCVReturnInvalidSize);
    ASSERT_EQ(CVPixelBufferCreate(nullptr, 4, 3, kCVPixelFormatType_32BGRA, nullptr, &buffer), kCVReturnSuccess);
    EXPECT_EQ(buffer->GetBytesPerRow(), 16u);
    EXPECT_EQ(buffer->GetRetainCount(), 1);
    EXPECT_EQ(CVPixelBufferRetain(buffer), buffer);
    EXPECT_EQ(buffer->GetRetainCount(), 2);
    CVPixelBufferRelease(buffer);
    EXPECT_EQ(buffer->GetRetainCount(), 1);
    CVPixelBufferRelease(buffer);
}

class DispatchTest : public media_test::MediaTest
{
};

TEST_F(DispatchTest, GlobalQueuesRunInOrderOffTheMainThread)
{
    std::vector<int> order;
    std::atomic<bool> offMain{true};
    dispatch_queue_t queue = dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_HIGH, 0);
    for (int i = 0; i < 5; ++i)
        dispatch_async(queue, [&, i] {
            order.push_back(i);
            if (IsMainThread())
                offMain = false;
        });
    queue->Drain();
    EXPECT_EQ(order, std::vector<int>({0, 1, 2, 3, 4}));
    EXPECT_TRUE(offMain);
    int ran = 0;
    dispatch_sync(queue, [&] { ++ran; });
    EXPECT_EQ(ran, 1);
}

TEST_F(DispatchTest, MainQueueBlocksFromOtherThreadsRunAtTheNextTurn)
{
    bool ranOnMain = false;
    dispatch_async(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [&] {
        dispatch_async(dispatch_get_main_queue(), [&] { ranOnMain = IsMainThread(); });
    });
    WaitUntilMediaIdle();
    EXPECT_FALSE(ranOnMain);
    host::app::GetMainRunLoop().RunOnce();
    EXPECT_TRUE(ranOnMain);
}

TEST_F(DispatchTest, TimerFiresAtOnceThenEachIntervalUntilCancelled)
{
    std::atomic<int> fired{0};
    dispatch_source_t timer = dispatch_source_create_timer(dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_LOW, 0));
    dispatch_source_set_timer(timer, DISPATCH_TIME_NOW, NSEC_PER_SEC, NSEC_PER_SEC);
    dispatch_source_set_event_handler(timer, [&] { ++fired; });
    Settle();
    EXPECT_EQ(fired, 0) << "a timer starts suspended";
    dispatch_resume(timer);
    Settle();
    EXPECT_EQ(fired, 1);
    Advance(0.99);
    EXPECT_EQ(fired, 1);
    Advance(0.02);
    EXPECT_EQ(fired, 2);
    Advance(2.0);
    EXPECT_EQ(fired, 4);
    dispatch_source_cancel(timer);
    Advance(3.0);
    EXPECT_EQ(fired, 4);
    EXPECT_EQ(host::app::GetMainRunLoop().NextDeadline() < 0 || std::isinf(host::app::GetMainRunLoop().NextDeadline()), true) << "the cancelled timer left the run loop";
}
} // namespace
