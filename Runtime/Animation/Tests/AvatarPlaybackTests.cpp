// The recorder's frame store: appending, the ring of frames, choosing a frame by time, and
// the refusal when no storage was set aside.
#include <gtest/gtest.h>
#include "Runtime/Animation/AvatarPlayback.h"
#include "Runtime/Animation/Director/Tests/AnimationPlayableFixture.h"
#include "Runtime/Animation/Evaluation/AnimationMemory.h"
#include "Runtime/Animation/Evaluation/AvatarConstant.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"

using namespace animtests;

namespace
{
struct Recorded
{
    tessik::memory::ChainedAllocator constants{kMemAnimation, 4096};
    tessik::memory::HeapAllocator heap{kMemAnimation};
    ConstantBuilder b{constants};
    ControllerConstant* constant = b.Controller({b.Machine({b.State("A", b.SingleLeaf(0)), b.State("B", b.SingleLeaf(0))})}, {});
    ControllerMemory* controller = CreateControllerMemory(*constant, heap);
    AvatarMemory* avatar = CreateAvatarMemory(heap);
    ~Recorded()
    {
        DestroyControllerMemory(controller, heap);
        heap.Deallocate(avatar);
    }
    // Frame n is told apart by its avatar x position and its machine's current state.
    void Record(AvatarPlayback& playback, int n, float delta)
    {
        avatar->m_AvatarX.t.x = float(n);
        controller->m_StateMachineMemory[0]->m_CurrentStateIndex = uint32_t(n);
        playback.RecordFrame(*avatar, *controller, delta);
    }
};
} // namespace

TEST(AvatarPlayback, ARingOfThreeKeepsTheLastThreeFramesAndAnEarlyTimeChoosesTheOldest)
{
    Recorded r;
    AvatarPlayback playback(kMemAnimation);
    EXPECT_EQ(playback.GetCurrentFrameTime(), -1.0f);
    EXPECT_EQ(playback.GetStopTime(), -1.0f);
    AvatarMemory* avatar = nullptr;
    ControllerMemory* controller = nullptr;
    EXPECT_EQ(playback.PlayFrame(1.0f, avatar, controller), 0.0f);
    EXPECT_EQ(avatar, nullptr) << "nothing recorded: outputs untouched";

    playback.SetFrameLimit(3);
    for (int n = 1; n <= 4; ++n)
        r.Record(playback, n, 0.5f); // frames at 0, 0.5, 1 and 1.5
    EXPECT_EQ(playback.GetFrameCount(), 3u);
    EXPECT_EQ(playback.GetCurrentFrameTime(), 1.5f);
    EXPECT_EQ(playback.GetStopTime(), 1.5f);

    // Frame 1's time is before every kept frame: frame 2 is chosen.
    EXPECT_EQ(playback.PlayFrame(0.0f, avatar, controller), 0.5f);
    ASSERT_NE(avatar, nullptr);
    EXPECT_EQ(avatar->m_AvatarX.t.x, 2.0f);
    EXPECT_EQ(controller->m_StateMachineMemory[0]->m_CurrentStateIndex, 2u);
    EXPECT_TRUE(controller->m_StateMachineMemory[0]->m_PlayablesDirty);
    EXPECT_EQ(playback.GetCurrentFrameTime(), 0.5f);
    EXPECT_EQ(playback.GetStopTime(), 1.5f);

    // The last frame not after the time, and the newest for a time past the end.
    EXPECT_EQ(playback.PlayFrame(1.2f, avatar, controller), 1.0f);
    EXPECT_EQ(avatar->m_AvatarX.t.x, 3.0f);
    EXPECT_EQ(playback.PlayFrame(9.0f, avatar, controller), 1.5f);
    EXPECT_EQ(avatar->m_AvatarX.t.x, 4.0f);
    EXPECT_NE(avatar, r.avatar) << "the store keeps copies";
}

TEST(AvatarPlayback, UnlimitedRecordingAppendsAndNoStorageRefusesEveryFrame)
{
    Recorded r;
    AvatarPlayback playback(kMemAnimation);
    {
        ScopedLogCapture log;
        r.Record(playback, 1, 0.1f);
        r.Record(playback, 2, 0.1f);
        EXPECT_EQ(log.Count("Could not record Animator. Frame allocation has failed."), 2);
    }
    EXPECT_EQ(playback.GetFrameCount(), 0u);

    playback.SetFrameLimit(0);
    for (int n = 1; n <= 5; ++n)
        r.Record(playback, n, 0.25f);
    EXPECT_EQ(playback.GetFrameCount(), 5u);
    AvatarMemory* avatar = nullptr;
    ControllerMemory* controller = nullptr;
    EXPECT_EQ(playback.PlayFrame(0.6f, avatar, controller), 0.5f);
    EXPECT_EQ(avatar->m_AvatarX.t.x, 3.0f);
}
