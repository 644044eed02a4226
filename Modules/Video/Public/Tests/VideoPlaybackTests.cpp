// The playback manager's classification and fair-share pick, the dropped-frame bookkeeping of
// texture updates, the player's placement rectangles, cube-map layouts and error texts.
#include <gtest/gtest.h>
#include <cmath>
#include "Modules/Video/Public/VideoPlayback.h"
#include "Modules/Video/Public/VideoPlayer.h"

TEST(VideoPlaybackMgrTest, UrlsAreClassifiedByExtension)
{
    struct Case
    {
        const char* url;
        int32_t kind;
    };
    const Case cases[] = {
        {"http://host/a/MOVIE.MP4", 0},
        {"https://host/clip.webm?x=1&y=2", 4},
        {"/data/clip.resource", 4},
        {"file:///data/clip.xyz", 6},
        {"http://host/clip.xyz", 0},
        {"clip.ogv", 3},
        {"clip.vp8", 4},
        {"/plain/path.bin", 6},
        {"FILE:///data/clip.bin", 6},
        {"https://host/noext", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ClassifyVideoUrl(c.url), c.kind) << c.url;
}

TEST(VideoPlaybackMgrTest, FairSharePicksTheLessFedAndTheLessBuffered)
{
    // Equal weight and buffering: the one with fewer history entries; on equal counts the first.
    const VideoPickInput fewer[] = {{1, 0, 3}, {1, 0, 1}};
    EXPECT_EQ(PickFairShare(fewer, 2), 1);
    const VideoPickInput equal[] = {{1, 0.5f, 2}, {1, 0.5f, 2}};
    EXPECT_EQ(PickFairShare(equal, 2), 0);
    // B = 2 x 2 = 4: weights 4/4 and 2/4, W = 1.5; scores 0.667 and 0.333.
    const VideoPickInput buffered[] = {{1, 0, 0}, {1, 2, 0}};
    EXPECT_EQ(PickFairShare(buffered, 2), 0);
    const VideoPickInput more[] = {{1, 2, 0}, {1, 0, 0}};
    EXPECT_EQ(PickFairShare(more, 2), 1);
    EXPECT_EQ(PickFairShare(nullptr, 0), -1);
}

namespace
{
// A playback that presents the frame indices it is given, to watch the bookkeeping.
class ScriptedPlayback : public VideoPlayback
{
public:
    VideoClipPresentationClock clock;
    int64_t next = 0;
    uint64_t frames = 100;
    bool IsPlaying() override { return clock.IsPlaying(); }
    double GetTime() override { return 0; }
    bool CanStep() override { return false; }
    bool GetLoop() override { return true; }
    void SetLoop(bool) override {}
    uint32_t GetWidth() override { return 4; }
    uint32_t GetHeight() override { return 4; }
    float GetFrameRate() override { return 0; }
    float GetDuration() override { return 0; }
    uint64_t GetFrameCount() override { return frames; }
    int32_t GetPixelFormat() override { return 0; }
    int32_t GetStatus() override { return 0; }
    bool IsReady() override { return true; }
    uint16_t GetAudioTrackCount() override { return 0; }
    core::string GetAudioLanguageCode(uint16_t) override { return core::string(); }
    uint16_t GetAudioChannelCount(uint16_t) override { return 0; }
    uint32_t GetAudioSampleRate(uint16_t) override { return 0; }
    float GetDirectAudioVolume(uint16_t) override { return 0; }
    void SetDirectAudioVolume(uint16_t, float) override {}
    bool GetDirectAudioMute(uint16_t) override { return false; }
    void SetDirectAudioMute(uint16_t, bool) override {}
    void StartPlayback() override {}
    void PausePlayback() override {}
    void StopPlayback() override {}
    void SeekTo(SeekCompletedCallback*, void*, double) override {}
    void SeekToFrame(int64_t, SeekCompletedCallback*, void*) override {}
    void StepForward() override {}
    float GetPlaybackRate() override { return 1; }
    void SetPlaybackRate(float) override {}
    VideoPresentationClock& GetPresentationClock() override { return clock; }
    bool PresentFrame(Texture*, int64_t* index) override
    {
        *index = next;
        return true;
    }
};

struct Dropped
{
    std::vector<int64_t> counts;
    static void Record(void* self, int64_t n) { static_cast<Dropped*>(self)->counts.push_back(n); }
};
} // namespace

TEST(VideoPlaybackTest, TextureUpdatesCountDroppedFramesAcrossTheWrap)
{
    ScriptedPlayback playback;
    Dropped dropped;
    playback.SetFrameDroppedCallback(&Dropped::Record, &dropped);
    playback.Play();
    playback.next = 98;
    EXPECT_TRUE(playback.UpdateTexture(nullptr, nullptr)); // the first frame only sets the index
    playback.next = 2;
    EXPECT_TRUE(playback.UpdateTexture(nullptr, nullptr)); // 99, 0 and 1 were dropped
    playback.next = 5;
    playback.UpdateTexture(nullptr, nullptr); // 3 and 4
    playback.next = 6;
    playback.UpdateTexture(nullptr, nullptr); // none
    EXPECT_EQ(dropped.counts, (std::vector<int64_t>{3, 2}));
    // While a seek is in progress nothing is counted, and the index stays.
    playback.clock.SetSeekInProgress(true);
    playback.next = 40;
    playback.UpdateTexture(nullptr, nullptr);
    EXPECT_EQ(dropped.counts.size(), 2u);
    EXPECT_EQ(playback.GetLastFrameIndex(), 6);
}

TEST(VideoPlayerTest, PlacementOfEveryAspectModeAtWorkedSizes)
{
    struct Case
    {
        int32_t aspect;
        float vw, vh, W, H;
        VideoPlacement expected;
    };
    // A 320 x 240 frame in a 640 x 360 target: heights scale to 360 (s = 480), widths to 640 (s = 480).
    const Case cases[] = {
        {kVideoAspectNativeSize, 320, 240, 640, 360, {0.25f, 0.5f, 60.0f / 360, 240.0f / 360}},
        {kVideoAspectFitHeight, 320, 240, 640, 360, {0.125f, 0.75f, 0, 1}},
        {kVideoAspectFitWidth, 320, 240, 640, 360, {0, 1, -60.0f / 360, 480.0f / 360}},
        {kVideoAspectFitWhole, 320, 240, 640, 360, {0.125f, 0.75f, 0, 1}}, // 4:3 is narrower than 16:9
        {kVideoAspectCoverWhole, 320, 240, 640, 360, {0, 1, -60.0f / 360, 480.0f / 360}},
        {kVideoAspectFillStretched, 320, 240, 640, 360, {0, 1, 0, 1}},
        {kVideoAspectFitWhole, 640, 240, 320, 240, {0, 1, 60.0f / 240, 120.0f / 240}}, // a wide frame fits the width
    };
    for (const Case& c : cases)
    {
        const VideoPlacement p = ComputeVideoPlacement(c.aspect, c.vw, c.vh, c.W, c.H, 0);
        EXPECT_NEAR(p.x0, c.expected.x0, 1e-6) << c.aspect;
        EXPECT_NEAR(p.xs, c.expected.xs, 1e-6) << c.aspect;
        EXPECT_NEAR(p.y0, c.expected.y0, 1e-6) << c.aspect;
        EXPECT_NEAR(p.ys, c.expected.ys, 1e-6) << c.aspect;
    }
    // An eye offset widens the stretched frame and moves it left.
    const VideoPlacement eye = ComputeVideoPlacement(kVideoAspectFillStretched, 320, 240, 640, 360, -0.2f);
    EXPECT_NEAR(eye.x0, -0.2f, 1e-6);
    EXPECT_NEAR(eye.xs, 1.2f, 1e-6);
}

TEST(VideoPlayerTest, CubeLayoutsFollowTheFrameShape)
{
    EXPECT_EQ(ChooseCubeFaceLayout(4.0f / 3.0f), 1);
    EXPECT_EQ(ChooseCubeFaceLayout(6.0f), 3);
    EXPECT_EQ(ChooseCubeFaceLayout(3.0f / 4.0f), 0);
    EXPECT_EQ(ChooseCubeFaceLayout(1.0f / 6.0f), 2);
}

TEST(VideoPlayerTest, ErrorTextsCarryTheSourceAndTheReason)
{
    EXPECT_EQ(std::string(VideoErrorText("url : a.webm", 2).c_str()), "VideoPlayer cannot play url : a.webm\n\nCannot read file.");
    EXPECT_EQ(std::string(VideoErrorText("", 0).c_str()), "VideoPlayer cannot play ");
    EXPECT_EQ(std::string(VideoErrorText("clip : c", 3).c_str()), "VideoPlayer cannot play clip : c\n\nUnexpected error code (3).");
    EXPECT_EQ(std::string(VideoErrorText("clip : c", 8).c_str()), "VideoPlayer cannot play clip : c\n\nResource not availble.");
}
