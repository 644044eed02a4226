// Clip elements driving real playables: play state, the weight in the track mixer, local time
// and duration, and a scheduled element's start, tail and hold.
#include "Managed/Packages/Timeline/Tests/TimelineTestSupport.h"

namespace
{
using namespace timelinetests;
using T::TrackClip;
using P::FrameData;
using P::Playable;

class RuntimeElementsTest : public TimelineOnEngineNatives
{
protected:
    void SetUp() override
    {
        TimelineOnEngineNatives::SetUp();
        track = Make<FeatureTrack>();
        clip = ClipWith(track, 2, 4, Featuring(T::kClipFeatureBlending | T::kClipFeatureExtrapolation)); // [2, 6]
        playable = Playable::Create(graph, 0);
        mixer = Playable::Create(graph, 1);
        graph.Connect(playable, 0, mixer, 0);
        playable.GetHandle().Play();
    }
    float Weight() { return mixer.GetHandle().GetInputWeight(0); }
    static FrameData Frame(int32_t flags)
    {
        FrameData frame{};
        frame.m_Flags = flags;
        return frame;
    }

    FeatureTrack* track = nullptr;
    TrackClip* clip = nullptr;
    Playable playable{};
    Playable mixer{};
};

TEST_F(RuntimeElementsTest, AClipElementPlaysWeighsAndTimesItsPlayable)
{
    clip->set_easeInDuration(1);
    T::ClipElement* element = T::ClipElement::Create(clip, playable, mixer);
    EXPECT_EQ(playable.GetHandle().GetPlayState(), 0); // paused until a query finds it
    EXPECT_EQ(element->get_intervalStart(), T::TickTime::FromSeconds(2.0).Ticks());
    EXPECT_EQ(element->get_intervalEnd(), T::TickTime::FromSeconds(6.0).Ticks());

    element->EvaluateAt(2.5, Frame(0));
    EXPECT_EQ(playable.GetHandle().GetPlayState(), 1);
    EXPECT_NEAR(Weight(), 0.5f, 1e-5); // half way through the ease-in
    EXPECT_EQ(playable.GetHandle().GetTime(), 0.5);
    element->EvaluateAt(4.0, Frame(0));
    EXPECT_EQ(Weight(), 1.0f);
    element->EvaluateAt(2.0, Frame(0)); // a local time of 0 is a time like any other
    EXPECT_EQ(playable.GetHandle().GetTime(), 0.0);

    element->set_enable(false);
    EXPECT_EQ(playable.GetHandle().GetPlayState(), 0);
    EXPECT_EQ(Weight(), 0.0f);
    mixer.GetHandle().SetInputWeight(0, 0.7f);
    element->set_enable(false); // already paused: the weight is left alone
    EXPECT_EQ(Weight(), 0.7f);
}

TEST_F(RuntimeElementsTest, InItsPreSpanAClipElementTakesTheWeightAtItsStart)
{
    clip->set_easeInDuration(1);
    clip->set_preExtrapolationMode(TrackClip::kExtrapolationHold);
    clip->set_preExtrapolationTime(2);
    T::ClipElement* element = T::ClipElement::Create(clip, playable, mixer);
    EXPECT_EQ(element->get_intervalStart(), 0); // the span widens the interval
    element->EvaluateAt(1.0, Frame(0));
    EXPECT_EQ(Weight(), 0.0f); // the default ease-in is 0 at the start
    EXPECT_EQ(playable.GetHandle().GetTime(), 0.0);
}

TEST_F(RuntimeElementsTest, AScheduledElementStartsEarlyHearsOutItsTailAndStopsWhenHeld)
{
    T::ScheduledClipElement* element = T::ScheduledClipElement::Create(clip, playable, mixer, 0.5, 1.0);
    EXPECT_EQ(element->get_start(), 1.5);
    EXPECT_EQ(element->get_duration(), 5.5); // to the clip end plus the tail
    EXPECT_EQ(T::ScheduledClipElement::Create(clip, playable, mixer, 5, 0)->get_start(), 0);

    element->EvaluateAt(1.8, Frame(0));
    EXPECT_TRUE(element->Started());
    EXPECT_EQ(Weight(), 1.0f);
    mixer.GetHandle().SetInputWeight(0, 0.3f);
    element->EvaluateAt(6.5, Frame(0)); // in the tail: nothing changes
    EXPECT_EQ(Weight(), 0.3f);

    element->set_enable(true); // as the root behaviour does for what its query finds
    element->EvaluateAt(3.0, Frame(FrameData::kHeld));
    EXPECT_FALSE(element->Started());
    EXPECT_EQ(playable.GetHandle().GetPlayState(), 0);
    EXPECT_EQ(Weight(), 0.0f);
}
} // namespace
