// Audio playables over the manual-output manager: channel groups laid out along the playable
// tree, clips scheduled on exact DSP samples, weights, scrubbing and the delays' time keeping.
#include <cmath>
#include "Modules/Audio/Public/Director/AudioClipPlayable.h"
#include "Modules/Audio/Public/Director/AudioMixerPlayable.h"
#include "Modules/Audio/Public/Director/AudioPlayableOutput.h"
#include "Modules/Audio/Tests/AudioSceneTestSupport.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Director/Core/PlayableManager.h"
#include "Modules/Audio/Public/DSPClock.h"

namespace
{
using namespace audiotests;

class AudioPlayableTest : public AudioSceneTest
{
protected:
    void SetUp() override
    {
        AudioSceneTest::SetUp();
        CreatePlayableManager();
        Render(2); // a clock of 0 means nothing to apply
        graph = PlayableGraph::Create("audio");
        graph->timeUpdateMode = kDirectorUpdateGameTime;
    }
    void TearDown() override
    {
        DestroyPlayableManager();
        AudioSceneTest::TearDown();
    }

    // A loaded mono clip whose sample i is Ramp(i).
    static float Ramp(size_t i) { return float(i + 1) / 65536.0f; }
    AudioClip& RampClip(size_t frames)
    {
        std::vector<float> data(frames);
        for (size_t i = 0; i < frames; ++i)
            data[i] = Ramp(i);
        return Clip(data);
    }
    AudioPlayableOutput& OutputFrom(Playable& source)
    {
        AudioPlayableOutput* output = AudioPlayableOutput::Create(*graph, "audio");
        output->SetSourcePlayable(&source);
        return *output;
    }
    void Play()
    {
        PlayableGraph::Play(*graph);
        GetPlayableManager().ProcessPendingOperations();
    }
    // One evaluation at the kit's current clock, its processors run after it.
    uint64_t Evaluate(double delta = 0)
    {
        const uint64_t clock = manager->GetDSPClock();
        PlayableGraph::EvaluateNow(*graph, clock, uint32_t(rate), delta);
        return clock;
    }
    static uint64_t Delay(const SoundChannel& channel, audio::DELAYTYPE type)
    {
        uint32_t hi = 0, lo = 0;
        channel->getDelay(type, &hi, &lo);
        return (uint64_t(hi) << 32) | lo;
    }
    static uint32_t Position(const SoundChannel& channel)
    {
        uint32_t position = 0;
        channel->GetPositionPCM(&position);
        return position;
    }
    static audio::ChannelGroup* Parent(audio::ChannelGroup* group)
    {
        audio::ChannelGroup* parent = nullptr;
        group->getParentGroup(&parent);
        return parent;
    }

    PlayableGraph* graph = nullptr;
};

TEST_F(AudioPlayableTest, ClipSoundsFromTheScheduledSampleAtTheDataOfGraphTime)
{
    AudioClip& clip = RampClip(size_t(rate));
    AudioClipPlayable* playable = AudioClipPlayable::Create(*graph, &clip, false);
    OutputFrom(*playable);
    Play();
    const uint64_t clock = Evaluate();
    ASSERT_TRUE(playable->GetChannel());
    // A start at once is raised to 2048 samples ahead, and begins 2048 samples into the clip.
    EXPECT_EQ(Delay(playable->GetChannel(), audio::DELAYTYPE_DSPCLOCK_START), clock + 2048);
    std::vector<float> out = Render(int((2048 + 2 * blockLength) / blockLength));
    const size_t first = size_t(clock + 2048 - (manager->GetDSPClock() - out.size() / size_t(channels)));
    EXPECT_EQ(out[(first - 1) * channels], 0.0f);
    EXPECT_FLOAT_EQ(out[first * channels], Centred(Ramp(2048)));
    EXPECT_FLOAT_EQ(out[first * channels + 1], Centred(Ramp(2048)));
    EXPECT_FLOAT_EQ(out[(first + 1) * channels], Centred(Ramp(2049)));
}

TEST_F(AudioPlayableTest, DelaysScheduleStartAndEndFromTheFrameClock)
{
    struct Case
    {
        double startDelay, pauseDelay, speed, time;
        uint64_t startOffset, endOffset; // 0: none
        uint32_t position;
    };
    const double r = double(rate);
    const Case cases[] = {
        {0.5, 0, 1, 0, uint64_t(r * 0.5 + 0.5), 0, 0},
        {1000 / r, 0, 1, 0, 2048, 0, 1048},                                      // short start: raised, later in the data
        {0.5, 0.75, 1, 0, uint64_t(r * 0.5 + 0.5), uint64_t(r * 0.75 + 0.5), 0}, // pause from D
        {0.5, 0.75, 2, 0, uint64_t(r * 0.25 + 0.5), uint64_t(r * 0.375 + 0.5), 0},
        {0.5, 0, 1 + 1e-7, 0.25, uint64_t(r * 0.5 + 0.5), 0, uint32_t(r * 0.25)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "start " << c.startDelay << " pause " << c.pauseDelay << " speed " << c.speed);
        AudioClip& clip = RampClip(size_t(rate) * 2);
        AudioClipPlayable* playable = AudioClipPlayable::Create(*graph, &clip, false);
        playable->speed = c.speed;
        playable->SetTime(c.time);
        playable->SetStartDelay(c.startDelay);
        playable->SetPauseDelay(c.pauseDelay);
        AudioPlayableOutput& output = OutputFrom(*playable);
        Play();
        const uint64_t clock = Evaluate();
        ASSERT_TRUE(playable->GetChannel());
        EXPECT_EQ(Delay(playable->GetChannel(), audio::DELAYTYPE_DSPCLOCK_START), clock + c.startOffset);
        EXPECT_EQ(Delay(playable->GetChannel(), audio::DELAYTYPE_DSPCLOCK_END), c.endOffset ? clock + c.endOffset : 0);
        EXPECT_EQ(Position(playable->GetChannel()), c.position);
        EXPECT_FLOAT_EQ(playable->GetChannel()->m_Pitch, float(c.speed));
        output.SetSourcePlayable(nullptr);
        EXPECT_FALSE(playable->GetChannel()) << "a released tree stops its clips";
        PlayableGraph::Stop(*graph);
        GetPlayableManager().ProcessPendingOperations();
    }
}

TEST_F(AudioPlayableTest, SettingTimeWhilePlayingRestartsAtTheNewPositionInTheSameFrame)
{
    AudioClip& clip = RampClip(size_t(rate) * 2);
    AudioClipPlayable* playable = AudioClipPlayable::Create(*graph, &clip, false);
    OutputFrom(*playable);
    Play();
    Evaluate();
    SoundChannel before = playable->GetChannel();
    ASSERT_TRUE(before);
    Evaluate();
    EXPECT_EQ(playable->GetChannel().Get(), before.Get()) << "an unchanged clip keeps its channel";
    playable->SetTime(1.0);
    Evaluate();
    EXPECT_FALSE(before);
    ASSERT_TRUE(playable->GetChannel());
    EXPECT_EQ(Position(playable->GetChannel()), uint32_t(rate) + 2048);
    // The same start delay again is no change.
    SoundChannel current = playable->GetChannel();
    playable->SetStartDelay(0);
    Evaluate();
    EXPECT_EQ(playable->GetChannel().Get(), current.Get());
}

TEST_F(AudioPlayableTest, WeightsOfAMixerPlayableReachTheOutput)
{
    AudioClip& a = Clip(0.25f, size_t(rate));
    AudioClip& b = Clip(0.5f, size_t(rate));
    AudioMixerPlayable* mixer = AudioMixerPlayable::Create(*graph, 2, false);
    AudioClipPlayable* first = AudioClipPlayable::Create(*graph, &a, false);
    AudioClipPlayable* second = AudioClipPlayable::Create(*graph, &b, false);
    ASSERT_TRUE(Playable::Connect(first, mixer, -1, 0));
    ASSERT_TRUE(Playable::Connect(second, mixer, -1, 1));
    mixer->SetInputWeight(0, 0.5f);
    mixer->SetInputWeight(1, 0.25f);
    OutputFrom(*mixer);
    Play();
    Evaluate();
    // Several inputs: a group for each under the mixer's, which sits in the plain group.
    ASSERT_NE(first->m_ChannelGroup, nullptr);
    EXPECT_NE(first->m_ChannelGroup, second->m_ChannelGroup);
    EXPECT_EQ(Parent(first->m_ChannelGroup), mixer->m_ChannelGroup);
    EXPECT_EQ(Parent(second->m_ChannelGroup), mixer->m_ChannelGroup);
    EXPECT_EQ(Parent(mixer->m_ChannelGroup), manager->GetChannelGroup_NoFX_UseVolume());
    char name[64] = {};
    first->m_ChannelGroup->getName(name, sizeof name);
    EXPECT_STREQ(name, "AudioPlayable Group");
    EXPECT_TRUE(mixer->m_Mixing);
    std::vector<float> out = Render(int(4096 / blockLength) + 2);
    const float expected = Centred(0.25f * 0.5f + 0.5f * 0.25f);
    EXPECT_FLOAT_EQ(out[out.size() - 2], expected);
    EXPECT_FLOAT_EQ(out[out.size() - 1], expected);

    // A new weight reaches the next block without a relayout.
    mixer->SetInputWeight(1, 1.0f);
    Evaluate();
    out = Render(1);
    EXPECT_FLOAT_EQ(out.back(), Centred(0.25f * 0.5f + 0.5f));
}

TEST_F(AudioPlayableTest, AMixerOfOneInputSharesItsGroupAndAnOutputWithoutSourcePlaysFlat)
{
    AudioClip& a = Clip(0.25f, size_t(rate));
    AudioMixerPlayable* mixer = AudioMixerPlayable::Create(*graph, 1, true);
    AudioClipPlayable* clip = AudioClipPlayable::Create(*graph, &a, true);
    ASSERT_TRUE(Playable::Connect(clip, mixer, -1, 0));
    mixer->SetInputWeight(0, 0.5f);
    OutputFrom(*mixer);
    Play();
    Evaluate();
    EXPECT_EQ(clip->m_ChannelGroup, mixer->m_ChannelGroup);
    EXPECT_FALSE(clip->m_OwnsGroup);
    EXPECT_TRUE(mixer->m_OwnsGroup);
    const SoundChannelInstance::ParameterBuffer& buffer = clip->GetChannel()->GetBuffer();
    EXPECT_EQ(buffer.panLevel, 0.0f);
    EXPECT_EQ(buffer.pan, 0.0f);
    EXPECT_EQ(buffer.reverb.Room, -10000);
    EXPECT_EQ(clip->GetChannel()->m_PlayableWeight, 0.5f);
    std::vector<float> out = Render(int(4096 / blockLength) + 2);
    EXPECT_FLOAT_EQ(out.back(), Centred(0.25f * 0.5f));
}

TEST_F(AudioPlayableTest, AnOutputWithASourcePlaysIntoItsDryGroup)
{
    AudioClip& a = Clip(0.25f, size_t(rate));
    AudioSource* source = Make("speaker", "AudioSource").QueryComponent<AudioSource>();
    AudioClipPlayable* clip = AudioClipPlayable::Create(*graph, &a, false);
    AudioPlayableOutput& output = OutputFrom(*clip);
    output.SetTarget(source);
    EXPECT_TRUE(output.NeedsRefresh());
    Play();
    Evaluate();
    ASSERT_NE(source->GetDryGroup(), nullptr);
    EXPECT_EQ(Parent(clip->m_ChannelGroup), source->GetDryGroup());
    EXPECT_FALSE(output.NeedsRefresh());

    // A disabled source silences the output: the clip ends at the frame's clock.
    source->SetEnabled(false);
    const uint64_t clock = Evaluate();
    ASSERT_TRUE(clip->GetChannel());
    EXPECT_EQ(Delay(clip->GetChannel(), audio::DELAYTYPE_DSPCLOCK_END), clock);
}

TEST_F(AudioPlayableTest, ManualEvaluationScrubsWithinAThirdOfASecond)
{
    AudioClip& clip = RampClip(size_t(rate) * 4);
    AudioClipPlayable* playable = AudioClipPlayable::Create(*graph, &clip, false);
    AudioPlayableOutput& output = OutputFrom(*playable);
    graph->timeUpdateMode = kDirectorUpdateManual;
    Play();
    Render(int(rate / blockLength) + 1); // a clock past the first window
    playable->SetTime(1.0);
    Evaluate();
    EXPECT_FALSE(playable->GetChannel()) << "the first evaluation only records";

    // 0.1 s of graph time within one block: three times normal speed at most.
    Render(1);
    playable->SetTime(1.05);
    const uint64_t clock = Evaluate();
    ASSERT_TRUE(playable->GetChannel());
    const double speed = 0.05 / (1.0 / 3.0);
    EXPECT_FLOAT_EQ(playable->GetChannel()->m_Pitch, float(speed));
    EXPECT_EQ(Position(playable->GetChannel()), uint32_t(double(rate) * (1.05 - speed / 3.0)));
    EXPECT_EQ(Delay(playable->GetChannel(), audio::DELAYTYPE_DSPCLOCK_END), clock + uint64_t(rate / 3));

    // Evaluations further apart than the window make no sound.
    SoundChannel scrubbed = playable->GetChannel();
    Render(int(rate / blockLength) + 1);
    playable->SetTime(2.0);
    Evaluate();
    EXPECT_EQ(playable->GetChannel().Get(), scrubbed.Get());
    EXPECT_EQ(Delay(scrubbed, audio::DELAYTYPE_DSPCLOCK_END), clock + uint64_t(rate / 3));

    // Without evaluate-on-seek nothing scrubs.
    output.SetEvaluateOnSeek(false);
    playable->SetClip(&clip);
    Render(1);
    playable->SetTime(2.05);
    Evaluate();
    EXPECT_FALSE(playable->GetChannel());
}

// A clip kept compressed cannot seek back at once: the old channel is left to fade at a fifth
// of its volume and a new one scrubs from the earlier time.
TEST_F(AudioPlayableTest, ScrubbingBackOverACompressedClipLetsTheOldChannelFadeAndStartsAnother)
{
    AudioClip& clip = RampClip(size_t(rate) * 4);
    clip.m_LoadType = kCompressedInMemory;
    AudioClipPlayable* playable = AudioClipPlayable::Create(*graph, &clip, false);
    OutputFrom(*playable);
    graph->timeUpdateMode = kDirectorUpdateManual;
    Play();
    Render(int(rate / blockLength) + 1);
    playable->SetTime(1.0);
    Evaluate();
    Render(1);
    playable->SetTime(1.05);
    Evaluate();
    SoundChannel forward = playable->GetChannel();
    ASSERT_TRUE(forward);
    Render(1);
    playable->SetTime(1.0);
    Evaluate();
    EXPECT_FLOAT_EQ(forward->m_PlayableWeight, 0.2f);
    ASSERT_TRUE(playable->GetChannel());
    EXPECT_NE(playable->GetChannel().Get(), forward.Get());
}

TEST_F(AudioPlayableTest, DelaysRunDownWithGraphTime)
{
    AudioClipPlayable* playable = AudioClipPlayable::Create(*graph, nullptr, false);
    playable->SetStartDelay(0.5);
    playable->AdvanceTime(0.3);
    EXPECT_DOUBLE_EQ(playable->GetStartDelay(), 0.2);
    EXPECT_DOUBLE_EQ(playable->GetTime(), 0.0);
    playable->AdvanceTime(0.3);
    EXPECT_DOUBLE_EQ(playable->GetStartDelay(), 0.0);
    EXPECT_NEAR(playable->GetTime(), 0.1, 1e-12);

    playable->SetPauseDelay(0.4);
    playable->AdvanceTime(0.5);
    EXPECT_EQ(playable->GetPlayState(), kPlayStatePaused);
    EXPECT_NEAR(playable->GetTime(), 0.5, 1e-12) << "time runs to the pause and no further";
    EXPECT_DOUBLE_EQ(playable->GetPauseDelay(), 0.0);

    // A time set this frame is not advanced.
    playable->SetTime(3.0);
    playable->SetStartDelay(1.0);
    playable->AdvanceTime(0.5);
    EXPECT_DOUBLE_EQ(playable->GetTime(), 3.0);
    EXPECT_DOUBLE_EQ(playable->GetStartDelay(), 1.0);
    EXPECT_FALSE(playable->ConnectInput(nullptr, -1, 0));
}

TEST_F(AudioPlayableTest, AKitRestartFreesTheGroupsAndTheNextApplyLaysThemOutAgain)
{
    AudioClip& a = Clip(0.25f, size_t(rate));
    AudioClipPlayable* clip = AudioClipPlayable::Create(*graph, &a, true);
    AudioPlayableOutput& output = OutputFrom(*clip);
    Play();
    Evaluate();
    ASSERT_NE(clip->m_ChannelGroup, nullptr);
    manager->ReloadFMOD();
    EXPECT_EQ(clip->m_ChannelGroup, nullptr);
    EXPECT_FALSE(clip->GetChannel());
    EXPECT_TRUE(output.NeedsRefresh());
    PlayableGraph::EvaluateNow(*graph, 4096, uint32_t(rate), 0);
    ASSERT_NE(clip->m_ChannelGroup, nullptr);
    EXPECT_EQ(Parent(clip->m_ChannelGroup), manager->GetChannelGroup_NoFX_UseVolume());
    EXPECT_TRUE(clip->GetChannel());
}
} // namespace
