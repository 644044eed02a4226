// Software playback on the OpenGL ES device: the colour clip decoded on jobs into the frame pool,
// converted by the game's own decode shader into a 64 x 48 render texture.
#include "Modules/Video/Public/Tests/TextureDecodingMedia.h"
#include "Modules/Video/Public/Tests/VideoOnGLESFixture.h"
#include "Host/Media/Player.h"

#ifdef VX_GAMEDATA_DIR
using namespace videogles;

namespace
{
class VideoPlaybackOnGLES : public VideoOnGLESTest
{
};
} // namespace

TEST_F(VideoPlaybackOnGLES, ShowsTheFrameOfTheClockTime)
{
    VideoClipPlayback* playback = Open(false, true);
    ASSERT_NE(playback, nullptr);
    playback->Play();
    for (int k : {0, 1, 2, 4, 5, 7})
    {
        clock.now = (k + 0.5) / kRate;
        Pump(*playback);
        int64_t index = -1;
        ASSERT_TRUE(playback->UpdateTexture(target, &index)) << k;
        EXPECT_EQ(index, k);
        ExpectColourOfFrame(k);
    }
}

TEST_F(VideoPlaybackOnGLES, WithoutSkippingEveryFrameComesInOrder)
{
    VideoClipPlayback* playback = Open(false, false);
    ASSERT_NE(playback, nullptr);
    playback->Play();
    // The clock runs three frames ahead at each step; without skipping the frames still come one by one.
    std::vector<int64_t> shown;
    for (int step = 0; step < 8; ++step)
    {
        clock.now = (3 * step + 0.5) / kRate;
        Pump(*playback);
        int64_t index = -1;
        if (playback->UpdateTexture(target, &index))
            shown.push_back(index);
    }
    EXPECT_EQ(shown, (std::vector<int64_t>{0, 1, 2, 3, 4, 5, 6, 7}));
    ExpectColourOfFrame(7);
}

// A clip of 20 frames or fewer is too short to skip ahead in: however far behind, it never
// catches up.
TEST_F(VideoPlaybackOnGLES, AShownFrameFarBehindTheClockSeeksAheadOnlyWhenSkippingALongerClip)
{
    const std::string thirty = path, twenty = StoreColourClip("twenty.webm", 20);
    const struct
    {
        const std::string& clip;
        bool skip, seeks;
    } cases[] = {{thirty, true, true}, {thirty, false, false}, {twenty, true, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.clip << " skip " << c.skip);
        path = c.clip;
        VideoClipPlayback* playback = Open(false, c.skip);
        ASSERT_NE(playback, nullptr);
        playback->Play();
        clock.now = 0.5 / kRate;
        Pump(*playback);
        ASSERT_TRUE(playback->UpdateTexture(target, nullptr));
        // The clock jumps past every frame the pool holds: the latest of them is shown and,
        // when catching up, decoding is sent on past the clock.
        auto* output = static_cast<VideoMediaMemoryOutput*>(playback->GetOutput());
        ASSERT_NE(output, nullptr);
        // Two frames past the pool: more than span(5) = 1/6 s late, still inside the shorter clip.
        const int64_t ahead = int64_t(output->GetPoolSize()) + 2;
        ASSERT_LT(ahead + 1, 20);
        clock.now += ahead / kRate;
        int64_t index = -1;
        ASSERT_TRUE(playback->UpdateTexture(target, &index));
        EXPECT_GT(index, 0);
        EXPECT_LE(index, int64_t(output->GetPoolSize()));
        EXPECT_EQ(playback->HasSeekPending(), c.seeks);
        if (c.seeks)
        {
            EXPECT_GT(playback->GetPendingSeekTime(), clock.now);
        }
        clock.now = 0;
        DestroyVideoPlaybackMgr();
    }
}

TEST_F(VideoPlaybackOnGLES, EachCatchUpWithoutAShownFrameGrowsTheCatchUpByAQuarterUntilAFrameIsShown)
{
    VideoClipPlayback* playback = Open(false, true);
    ASSERT_NE(playback, nullptr);
    playback->Play();
    clock.now = 0.5 / kRate;
    Pump(*playback);
    auto* output = static_cast<VideoMediaMemoryOutput*>(playback->GetOutput());
    ASSERT_NE(output, nullptr);
    ASSERT_GE(output->GetReadyFrameCount(), 2);
    ASSERT_DOUBLE_EQ(output->GetCatchUpFactor(), 1.0);
    // The decoded frames stand a second ahead of their clip times, as after a seek ahead:
    // ready at 1.0 s, 1.1 s, ...
    {
        std::lock_guard<std::mutex> lock(output->GetPoolLock());
        for (VideoClipImage* frame : output->GetFrames())
            frame->offset = 1.0;
    }
    // The catch-up span here is 5 frames at 10 a second: 1/6 s.
    struct Step
    {
        double t;
        bool shown;
        double factor;
    };
    const Step steps[] = {
        {0.05, false, 1.25},  // 0.95 s before the first ready frame: a catch-up
        {0.1, false, 1.5625}, // and another, though the first one's seek is still pending
        {0.9, false, 1.5625}, // 0.1 s before it: a plain wait, the factor stays
        {1.05, true, 1.0},    // a frame to show resets it
        {0.05, false, 1.25},  // and the growth starts again from 1
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.t);
        VideoMediaOutputFrame* frame = nullptr;
        EXPECT_EQ(output->FindFrame(*playback, frame, step.t), step.shown);
        EXPECT_EQ(frame != nullptr, step.shown);
        EXPECT_DOUBLE_EQ(output->GetCatchUpFactor(), step.factor);
    }
    EXPECT_TRUE(playback->HasSeekPending());
    EXPECT_TRUE(playback->IsCatchUpSeek());
    EXPECT_GT(playback->GetPendingSeekTime(), 0.05);
}

// Waiting for the media threads (the player's virtual clock): the manager's update returns with
// the decodes it scheduled done, whatever the workers were doing.
TEST_F(VideoPlaybackOnGLES, WaitingForTheMediaThreadsTheManagersUpdateEndsWithItsDecodesDone)
{
    struct WaitsForMediaThreadsScope
    {
        WaitsForMediaThreadsScope() { host::media::SetWaitsForMediaThreads(true); }
        ~WaitsForMediaThreadsScope() { host::media::SetWaitsForMediaThreads(false); }
    } waits;
    VideoClipPlayback* playback = Open(false, false);
    ASSERT_NE(playback, nullptr);
    VideoMediaOutput* output = playback->GetOutput();
    ASSERT_NE(output, nullptr);
    playback->Play();
    for (int k = 0; k < 6; ++k)
    {
        clock.now = (k + 0.5) / kRate;
        playback->Update();
        // Showing the frame frees its place in the pool: the update decodes into it.
        ASSERT_TRUE(playback->UpdateTexture(target, nullptr)) << k;
        const int32_t ready = output->GetReadyFrameCount();
        GetVideoPlaybackMgr().Update();
        EXPECT_GT(output->GetReadyFrameCount(), ready) << "frame " << k;
    }
}

TEST_F(VideoPlaybackOnGLES, SeeksToTheCurrentOrNextFrameMoveTheClockAtOnceAndFarSeeksLandOnTheLastFrame)
{
    VideoClipPlayback* playback = Open(false, true);
    ASSERT_NE(playback, nullptr);
    clock.now = 0.05;
    playback->Pause(); // a stopped clock stands at 0 whatever it is set to
    int completed = 0;
    auto done = [](void* n) { ++*static_cast<int*>(n); };
    playback->SeekToTime(0.04, done, &completed); // the current frame: no job, the clock moves now
    EXPECT_EQ(completed, 1);
    EXPECT_FALSE(playback->HasSeekPending());
    EXPECT_NEAR(playback->GetTime(), 0.04, 1e-9);
    playback->SeekToTime(0.1, done, &completed); // the next frame: the same, after a step
    EXPECT_EQ(completed, 2);
    EXPECT_FALSE(playback->HasSeekPending());
    EXPECT_NEAR(playback->GetTime(), 0.1, 1e-9);
    playback->SeekToTime(100.0, done, &completed); // far past the end: the start of the last frame
    EXPECT_TRUE(playback->HasSeekPending());
    EXPECT_NEAR(playback->GetPendingSeekTime(), (kFrames - 1) / kRate, 1e-6);
    Pump(*playback);
    EXPECT_EQ(completed, 3);
    playback->Play();
    Pump(*playback);
    int64_t index = -1;
    ASSERT_TRUE(playback->UpdateTexture(target, &index));
    EXPECT_EQ(index, kFrames - 1);
    ExpectColourOfFrame(kFrames - 1);
}

TEST_F(VideoPlaybackOnGLES, LoopingRaisesTheEndOncePerWrap)
{
    VideoClipPlayback* playback = Open(true, true);
    ASSERT_NE(playback, nullptr);
    playback->Play();
    // Three times through the clip in steps of a little under a second.
    for (int step = 0; step <= 10; ++step)
    {
        clock.now = step * 0.9;
        Pump(*playback);
        playback->UpdateTexture(target, nullptr);
    }
    EXPECT_EQ(ends, 3); // wraps at 3.0, 6.0 and 9.0 s of a 3 s clip
}

TEST_F(VideoPlaybackOnGLES, AFailedOpenReportsCannotReadAndIsReleasedAtShutDown)
{
    const std::string missing = (folder.Path() / "missing.webm").string();
    VideoPlayback* playback = GetVideoPlaybackMgr().CreateForClip(missing.c_str(), missing.c_str(), 0, 0, 4, true, false, nullptr, nullptr, nullptr, nullptr, false);
    ASSERT_NE(playback, nullptr);
    static_cast<VideoClipPlayback*>(playback)->WaitForOpen();
    playback->Update();
    EXPECT_EQ(playback->GetStatus(), 2);
    EXPECT_FALSE(playback->IsPrepared());
    EXPECT_TRUE(playback->CanRelease());
    // The manager's teardown finishes with it in the list (it used to wait for ever).
    DestroyVideoPlaybackMgr();
    EXPECT_EQ(GetVideoPlaybackMgrPtr(), nullptr);
}
#endif

#ifdef VX_GAMEDATA_DIR
TEST_F(VideoPlaybackOnGLES, TheManagerFeedsTwoPlaybacksInTurnAndKeepsNoHistoryForOne)
{
    VideoPlaybackMgr& manager = GetVideoPlaybackMgr();
    auto open = [&] {
        auto* p = static_cast<VideoClipPlayback*>(manager.CreateForClip(path.c_str(), path.c_str(), 0, 0, 4, true, false, nullptr, nullptr, nullptr, nullptr, false));
        p->WaitForOpen();
        p->Update(); // prepared, its pool empty
        return p;
    };
    VideoClipPlayback* a = open();
    EXPECT_EQ(manager.PickNextPlayback(), a);
    EXPECT_EQ(manager.PickNextPlayback(), a);
    EXPECT_TRUE(manager.GetScheduleHistory().empty());
    VideoClipPlayback* b = open();
    // Equal weights and buffering: the one with fewer turns in the history, the first on a tie.
    std::vector<VideoClipPlayback*> picked;
    for (int i = 0; i < 4; ++i)
        picked.push_back(manager.PickNextPlayback());
    EXPECT_EQ(picked, (std::vector<VideoClipPlayback*>{a, b, a, b}));
    EXPECT_EQ(manager.GetScheduleHistory().size(), 4u);
    EXPECT_EQ(a->HistoryCount(), 2);
    // A playing playback goes before paused ones whatever its turns.
    b->Play();
    EXPECT_EQ(manager.PickNextPlayback(), b);
    EXPECT_EQ(manager.PickNextPlayback(), b);
}
#endif
