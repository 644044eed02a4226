#include <gtest/gtest.h>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <vector>
#include "Modules/Video/Public/Tests/TextureDecodingMedia.h"
#include "Modules/Video/Public/VideoMedia.h"
#include "Modules/Video/Public/VideoMediaOutput.h"
#include "Runtime/Graphics/Texture/Image.h"
#include "Tests/Fixtures/SuiteJobSystem.h"

namespace
{
// A clip media of numbered frames; each decode runs the test's hook first.
class CountingMedia : public VideoClipMedia
{
public:
    CountingMedia()
    {
        attributes.SetSize(16, 8);
        attributes.SetFrameRate(30);
        attributes.SetFrameCount(100);
    }
    const MediaAttributes& GetAttributes() const override { return attributes; }
    void SetAudioTrackEnabled(uint16_t, bool) override {}
    bool GetAudioSamples(uint16_t, dynamic_array<float>&) override { return false; }
    bool SeekToTime(double, double) override { return false; }
    bool HasSeparateChromaPlanes() const override { return true; }
    int32_t GetFrameBufferCount() const override { return 16; }
    uint64_t GetFrameCount() const override { return attributes.GetFrameCount(); }
    void GetFrameRange(int64_t& first, int64_t& count) const override { first = 0, count = int64_t(attributes.GetFrameCount()); }
    const core::string& GetPath() const override { return path; }
    bool Close() override { return true; }
    bool DecodeNextFrameToImage(ImageReference&, VideoFrameInfo*) override { return false; }
    bool DecodeNextFrameToPlanes(ImageReference* y, ImageReference*, ImageReference*, VideoFrameInfo* info) override
    {
        if (hook)
            hook();
        y->GetImageData()[0] = uint8_t(decoded);
        *info = {decoded, decoded / 30.0};
        ++decoded;
        return true;
    }

    SimpleMediaAttributes attributes;
    core::string path;
    std::function<void()> hook;
    int64_t decoded = 0;
};

class VideoMediaOutputTest : public testing::Test
{
protected:
    static void SetUpTestSuite() { SuiteJobSystem::Start(2); }
    static void TearDownTestSuite() { SuiteJobSystem::Stop(); }

    JobFence Decode(VideoMediaMemoryOutput& output)
    {
        VideoDecodeRequest request;
        request.generation = &generation;
        JobFence fence = output.ScheduleDecode(request);
        return fence;
    }

    std::atomic<uint32_t> generation{0};
};
} // namespace

TEST_F(VideoMediaOutputTest, TheJobsFillTheFreeFramesInDecodeOrder)
{
    CountingMedia media;
    VideoMediaMemoryOutput output(&media, true, 4);
    ASSERT_EQ(output.GetPoolSize(), 4u);
    EXPECT_TRUE(media.HasStreamingPlaneWrites());
    JobFence fence = Decode(output);
    SyncJobFence(fence);
    EXPECT_EQ(media.decoded, 4);
    EXPECT_EQ(output.GetReadyFrameCount(), 4);
    EXPECT_EQ(output.GetDecodesInFlight(), 0);
    for (size_t i = 0; i < 4; ++i)
    {
        EXPECT_EQ(output.GetFrames()[i]->frameIndex, int64_t(i));
        EXPECT_DOUBLE_EQ(output.GetFrames()[i]->time, i / 30.0);
        EXPECT_EQ(output.GetFrames()[i]->main.GetImageData()[0], uint8_t(i));
    }
    // A full pool still gets its one job, which finds no frame to decode into.
    fence = Decode(output);
    SyncJobFence(fence);
    EXPECT_EQ(media.decoded, 4);
}

TEST_F(VideoMediaOutputTest, JobsStopDecodingOnceTheGenerationChanges)
{
    CountingMedia media;
    VideoMediaMemoryOutput output(&media, true, 4);
    // A seek while the second frame decodes: that frame is dropped and the later jobs do nothing.
    media.hook = [&] {
        if (media.decoded == 1)
            ++generation;
    };
    JobFence fence = Decode(output);
    SyncJobFence(fence);
    EXPECT_EQ(media.decoded, 2);
    EXPECT_EQ(output.GetReadyFrameCount(), 1);
    EXPECT_EQ(output.GetDecodesInFlight(), 0);
    int32_t free = 0;
    for (VideoClipImage* frame : output.GetFrames())
        free += !frame->inUse;
    EXPECT_EQ(free, 3);
}

TEST_F(VideoMediaOutputTest, CatchUpFramesFollowThePoolTheDecodeTimeAndTheRateWithinFiveToFifty)
{
    // k = factor 1 x 16 frames x average decode seconds x 30 frames a second.
    const struct
    {
        float average;
        int32_t frames;
    } cases[] = {{0.0f, 5}, {0.0078125f, 5}, {0.03125f, 15}, {0.0625f, 30}, {0.125f, 50}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.average);
        CountingMedia media;
        media.GetDecodeTimeAverage().AddSample(c.average);
        VideoMediaMemoryOutput output(&media, true, 16);
        ASSERT_EQ(output.GetPoolSize(), 16u);
        EXPECT_EQ(output.GetCatchUpFrames(), c.frames);
    }
    EXPECT_EQ(VideoMediaTextureOutput(nullptr).GetCatchUpFrames(), 20);
}

// A media that decodes into textures does the frame work; the output asks it and schedules its
// decodes, one frame a job and never more than eight at once.
TEST_F(VideoMediaOutputTest, TheTextureOutputAsksItsMediaAndKeepsAtMostEightDecodesInFlight)
{
    TextureDecodingMedia media(16, 8, 30, 100);
    VideoMediaTextureOutput output(&media);
    double next = -1;
    EXPECT_FALSE(output.IsBufferedEnough());
    EXPECT_FALSE(output.GetNextFrameTime(next));
    EXPECT_EQ(output.GetFreeSlotCount(), 8);

    // Every decode waits at the gate: all eight jobs are counted in flight, no slot is left.
    std::mutex lock;
    std::condition_variable opened;
    bool open = false;
    media.hook = [&] {
        std::unique_lock<std::mutex> guard(lock);
        opened.wait_for(guard, std::chrono::seconds(30), [&] { return open; });
    };
    VideoDecodeRequest request;
    request.generation = &generation;
    JobFence fence = output.ScheduleDecode(request);
    EXPECT_EQ(output.GetDecodesInFlight(), 8);
    EXPECT_EQ(output.GetFreeSlotCount(), 0);
    {
        std::lock_guard<std::mutex> guard(lock);
        open = true;
    }
    opened.notify_all();
    SyncJobFence(fence);
    EXPECT_EQ(output.GetDecodesInFlight(), 0);
    EXPECT_EQ(media.decoded.load(), 8);
    EXPECT_EQ(output.GetFreeSlotCount(), 8);
    EXPECT_TRUE(output.IsBufferedEnough());
    EXPECT_EQ(output.GetReadyFrameCount(), 8);
    EXPECT_GT(media.GetDecodeTimeAverage().GetValue(), 0.0f);
    // The media's next frame, later by the loops the playback added.
    output.AddLoopOffset(2.0);
    ASSERT_TRUE(output.GetNextFrameTime(next));
    EXPECT_DOUBLE_EQ(next, 7 / 30.0 + 2.0);

    // A seek while the first job decodes: that frame completes, the seven after it decode nothing.
    bool entered = false;
    open = false;
    media.hook = [&] {
        std::unique_lock<std::mutex> guard(lock);
        entered = true;
        opened.notify_all();
        opened.wait_for(guard, std::chrono::seconds(30), [&] { return open; });
    };
    fence = output.ScheduleDecode(request);
    {
        std::unique_lock<std::mutex> guard(lock);
        ASSERT_TRUE(opened.wait_for(guard, std::chrono::seconds(30), [&] { return entered; }));
        ++generation;
        open = true;
    }
    opened.notify_all();
    SyncJobFence(fence);
    EXPECT_EQ(media.decoded.load(), 9);
    EXPECT_EQ(output.GetDecodesInFlight(), 0);
}
