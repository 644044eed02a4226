// The director's frame walk over a graph of every animation playable class: each advances its
// time by the delta times the speeds above it, a clip keeps the time before the frame's advance,
// and a delay or a pause met in a steady graph holds the playables below it.
#include "Runtime/Animation/Director/AnimationClipPlayable.h"
#include "Runtime/Animation/Director/AnimationLayerMixerPlayable.h"
#include "Runtime/Animation/Director/AnimationMixerPlayable.h"
#include "Runtime/Animation/Director/AnimationPlayableOutput.h"
#include "Runtime/Animation/Director/AnimationPosePlayable.h"
#include "Runtime/Animation/Director/AnimationRootPlayables.h"
#include "Runtime/Animation/Director/Tests/AnimationPlayableFixture.h"

using namespace animtests;

namespace
{
constexpr double kDelta = 0.1;

struct AnimationFrameWalkTest : AnimationGraphTest
{
    TwoBoneSet set;

    template <class T>
    T& Under(Playable& parent, double speed = 1.0)
    {
        T& playable = New<T>();
        playable.speed = speed;
        Playable::Connect(&playable, &parent, 0, -1);
        parent.SetInputWeight(parent.GetInputCount() - 1, 1.0f);
        return playable;
    }
    void Frame()
    {
        graph->frameId++;
        PlayableGraph::Evaluate(*graph, kEvaluationPlayback, 0, 0, false, kDelta);
    }
    // The clip's previous time, read back through its normalized clip input.
    static double PreviousTime(const AnimationClipPlayable& clip, Evaluation& e)
    {
        ClipMuscleInput input;
        const float previous = clip.GetClipInput(e.input, input);
        return double(previous) * clip.time / double(input.m_Time);
    }
};

TEST_F(AnimationFrameWalkTest, EveryAnimationClassAdvancesByTheSpeedsAboveItAndAClipKeepsItsPreviousTime)
{
    AnimationClip* clipA = set.Linear("a", {4, 0, 0, 2}, {4, 0, 0, 2});
    AnimationClip* clipB = set.Linear("b", {0, 8, 0, 6}, {0, 8, 0, 6});
    auto& layers = New<AnimationLayerMixerPlayable>();
    auto& mixer = Under<AnimationMixerPlayable>(layers, 0.5);
    auto& a = Under<AnimationClipPlayable>(mixer, 2.0);
    auto& heldA = Under<AnimationPosePlayable>(mixer);
    auto& offset = Under<AnimationOffsetPlayable>(layers);
    auto& b = Under<AnimationClipPlayable>(offset, 3.0);
    auto& noScale = Under<AnimationRemoveScalePlayable>(layers);
    auto& toDelta = Under<AnimationMotionXToDeltaPlayable>(noScale, 4.0);
    auto& heldDelta = Under<AnimationPosePlayable>(toDelta);
    a.SetClip(clipA);
    b.SetClip(clipB);
    b.delay = 0.15;
    AnimationPlayableOutput::Create(*graph, "walk")->SetSourcePlayable(&layers);
    Evaluation e(set.constant);
    e.Bind(a);
    e.Bind(b);

    // b's delay runs out half-way through the second frame and the frame's rest advances it.
    for (int i = 0; i < 3; ++i)
        Frame();
    struct Expected
    {
        const char* name;
        const Playable& playable;
        double time;
    };
    const Expected steady[] = {{"layers", layers, 0.3}, {"mixer", mixer, 0.15}, {"a", a, 0.3}, {"held a", heldA, 0.15}, {"offset", offset, 0.3}, {"b", b, 0.15 + 3 * 0.1}, {"no scale", noScale, 0.3}, {"to delta", toDelta, 1.2}, {"held delta", heldDelta, 1.2}};
    for (const Expected& x : steady)
        EXPECT_NEAR(x.playable.time, x.time, 1e-9) << x.name;
    EXPECT_NEAR(PreviousTime(a, e), 0.2, 1e-6);
    EXPECT_NEAR(PreviousTime(b, e), 0.15, 1e-6);
    EXPECT_EQ(b.GetPlayState(), kPlayStatePlaying);

    // A pause met in the steady graph holds the mixer and what it feeds; the rest goes on.
    mixer.Pause();
    Frame();
    EXPECT_NEAR(mixer.time, 0.15, 1e-9);
    EXPECT_NEAR(a.time, 0.3, 1e-9);
    EXPECT_NEAR(heldA.time, 0.15, 1e-9);
    EXPECT_NEAR(layers.time, 0.4, 1e-9);
    EXPECT_NEAR(heldDelta.time, 1.6, 1e-9);
    mixer.Play();
    Frame();
    EXPECT_NEAR(mixer.time, 0.2, 1e-9);
    EXPECT_NEAR(a.time, 0.4, 1e-9);
    EXPECT_NEAR(PreviousTime(a, e), 0.3, 1e-6);
    EXPECT_NEAR(heldA.time, 0.2, 1e-9);
    EXPECT_NEAR(b.time, 0.75 + 0.3, 1e-9);
    EXPECT_NEAR(PreviousTime(b, e), 0.75, 1e-6);
}
} // namespace
