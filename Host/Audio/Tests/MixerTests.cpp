// Mixed samples worked out by hand from the inputs: levels through the group tree, exact
// DSP-clock delays, resampling, panning, virtual voices and stealing.
#include <pthread.h>
#include "Host/Audio/Tests/KitTestSupport.h"

using namespace host::audio;
using namespace host::audio::testing;

TEST(AudioMixer, DcThroughTwoGroupsIsScaledByEachGroupVolume)
{
    ManualSystem kit;
    ChannelGroup *outer = nullptr, *inner = nullptr;
    ASSERT_EQ(kit.system->createChannelGroup("outer", &outer), OK);
    ASSERT_EQ(kit.system->createChannelGroup("inner", &inner), OK);
    ASSERT_EQ(outer->addGroup(inner), OK);
    ASSERT_EQ(outer->setVolume(0.8f), OK);
    ASSERT_EQ(inner->setVolume(0.5f), OK);
    Sound* dc = kit.MakeSound(Constant(4096, 0.5f), 1, 48000, MODE_LOOP_NORMAL);
    Channel* channel = kit.Play(dc, inner);
    ASSERT_EQ(channel->setVolume(0.25f), OK);

    const std::vector<float> out = kit.Render(2);
    const float expected = 0.5f * 0.25f * kHalfPower * 0.5f * 0.8f;
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_NEAR(out[i], expected, 1e-6f) << "sample " << i;

    // Muting the outer group silences both sides; the channel keeps its place.
    ASSERT_EQ(outer->setMute(true), OK);
    for (float v : kit.Render(1))
        ASSERT_EQ(v, 0.0f);
    unsigned position = 0;
    ASSERT_EQ(channel->getPosition(&position, TIMEUNIT_PCM), OK);
    EXPECT_EQ(position, (3u * 1024u) % 4096u);
}

TEST(AudioMixer, DspClockDelaysAreExactToTheFrame)
{
    struct Case
    {
        DELAYTYPE type;
        uint64_t clock;
        size_t firstSound, endSound; // frames [firstSound, endSound) carry the signal
    };
    const Case cases[] = {
        {DELAYTYPE_DSPCLOCK_START, 1000, 1000, 1001}, // an impulse lands on frame 1000
        {DELAYTYPE_DSPCLOCK_START, 1500, 1500, 1501}, // ... or in the second block
    };
    for (const Case& c : cases)
    {
        ManualSystem kit;
        std::vector<float> impulse(64, 0.0f);
        impulse[0] = 1.0f;
        Channel* channel = nullptr;
        ASSERT_EQ(kit.system->playSound(CHANNEL_FREE, kit.MakeSound(impulse), true, &channel), OK);
        ASSERT_EQ(channel->setDelay(c.type, (unsigned)(c.clock >> 32), (unsigned)c.clock), OK);
        ASSERT_EQ(channel->setPaused(false), OK);
        const std::vector<float> out = kit.Render(2);
        for (size_t frame = 0; frame < 2048; ++frame)
        {
            const float expected = frame >= c.firstSound && frame < c.endSound ? kHalfPower : 0.0f;
            ASSERT_NEAR(out[2 * frame], expected, 1e-6f) << "delay " << c.clock << " frame " << frame;
        }
    }
}

TEST(AudioMixer, EndAndPauseDelaysCutTheSoundAtTheirFrame)
{
    ManualSystem kit;
    Sound* dc = kit.MakeSound(Constant(8192, 1.0f), 1, 48000, MODE_LOOP_NORMAL);
    Channel* ending = kit.Play(dc);
    ASSERT_EQ(ending->setPan(-1.0f), OK); // left only
    ASSERT_EQ(ending->setDelay(DELAYTYPE_DSPCLOCK_END, 0, 1500), OK);
    Channel* pausing = kit.Play(dc);
    ASSERT_EQ(pausing->setPan(1.0f), OK); // right only
    ASSERT_EQ(pausing->setDelay(DELAYTYPE_DSPCLOCK_PAUSE, 0, 300), OK);

    const std::vector<float> out = kit.Render(2);
    for (size_t frame = 0; frame < 2048; ++frame)
    {
        ASSERT_NEAR(out[2 * frame], frame < 1500 ? 1.0f : 0.0f, 1e-6f) << frame;
        ASSERT_NEAR(out[2 * frame + 1], frame < 300 ? 1.0f : 0.0f, 1e-6f) << frame;
    }
    bool paused = false;
    unsigned position = 0;
    ASSERT_EQ(pausing->getPaused(&paused), OK);
    ASSERT_EQ(pausing->getPosition(&position, TIMEUNIT_PCM), OK);
    EXPECT_TRUE(paused);
    EXPECT_EQ(position, 300u);
    bool playing = true;
    ending->isPlaying(&playing);
    EXPECT_FALSE(playing);

    // The pause delay is spent: unpaused, the channel plays on from where it stopped.
    ASSERT_EQ(pausing->setPaused(false), OK);
    const std::vector<float> resumed = kit.Render(1);
    EXPECT_NEAR(resumed[1], 1.0f, 1e-6f);
    EXPECT_NEAR(resumed[2 * 1023 + 1], 1.0f, 1e-6f);
    ASSERT_EQ(pausing->getPosition(&position, TIMEUNIT_PCM), OK);
    EXPECT_EQ(position, 300u + 1024u);

    // An end and a pause on the same frame: the channel ends.
    ASSERT_EQ(pausing->setDelay(DELAYTYPE_DSPCLOCK_PAUSE, 0, 3072 + 100), OK);
    ASSERT_EQ(pausing->setDelay(DELAYTYPE_DSPCLOCK_END, 0, 3072 + 100), OK);
    kit.Render(1);
    pausing->isPlaying(&playing);
    EXPECT_FALSE(playing);
}

TEST(AudioMixer, ResamplesLinearlyFromAFixedPointPosition)
{
    // A ramp interpolates exactly, so every output frame is the read position / length.
    struct Case
    {
        float frequency;
        int soundRate;
    };
    const Case cases[] = {{96000, 48000}, {24000, 48000}, {44100, 44100}, {48000, 44100}};
    for (const Case& c : cases)
    {
        ManualSystem kit;
        const size_t length = 4096;
        std::vector<float> ramp(length);
        for (size_t i = 0; i < length; ++i)
            ramp[i] = (float)i / length;
        Channel* channel = kit.Play(kit.MakeSound(ramp, 1, c.soundRate));
        ASSERT_EQ(channel->setFrequency(c.frequency), OK);
        const std::vector<float> out = kit.Render(2);
        const int64_t step = std::llround((double)c.frequency / 48000.0 * 4294967296.0);
        for (size_t frame = 0; frame < 2048; ++frame)
        {
            const double position = (double)((int64_t)frame * step) / 4294967296.0;
            const double expected = position < length - 1 ? position / length * kHalfPower : (position < length ? (1.0 - (position - (length - 1))) * (length - 1.0) / length * kHalfPower : 0.0);
            ASSERT_NEAR(out[2 * frame], expected, 2e-6) << "frequency " << c.frequency << " frame " << frame;
        }
    }
}

TEST(AudioMixer, PitchTwoPlaysEveryOtherSampleAndEndsAtHalfTheLength)
{
    ManualSystem kit;
    std::vector<float> ramp(1000);
    for (size_t i = 0; i < ramp.size(); ++i)
        ramp[i] = (float)i / 1000.0f;
    Channel* channel = kit.Play(kit.MakeSound(ramp));
    ASSERT_EQ(channel->setFrequency(96000), OK);
    const std::vector<float> out = kit.Render(1);
    for (size_t frame = 0; frame < 1024; ++frame)
        ASSERT_NEAR(out[2 * frame], frame < 500 ? (2.0f * frame / 1000.0f) * kHalfPower : 0.0f, 1e-6f) << frame;
    bool playing = true;
    channel->isPlaying(&playing);
    EXPECT_FALSE(playing);
}

TEST(AudioMixer, PansWithEqualPower)
{
    const float theta0 = 0.0f, theta1 = (float)M_PI / 4, theta2 = (float)M_PI / 2;
    struct Case
    {
        float pan;
        float left, right;
    };
    const Case mono[] = {{-1, std::cos(theta0), std::sin(theta0)}, {0, std::cos(theta1), std::sin(theta1)}, {1, std::cos(theta2), std::sin(theta2)}};
    for (const Case& c : mono)
    {
        ManualSystem kit;
        Channel* channel = kit.Play(kit.MakeSound(Constant(2048, 1.0f)));
        ASSERT_EQ(channel->setPan(c.pan), OK);
        const std::vector<float> out = kit.Render(1);
        EXPECT_NEAR(out[0], c.left, 1e-6f) << "pan " << c.pan;
        EXPECT_NEAR(out[1], c.right, 1e-6f) << "pan " << c.pan;
    }
    // A stereo source keeps its sides at pan 0 and loses the far side at the ends.
    const Case stereo[] = {{-1, 0.25f, 0.0f}, {0, 0.25f, 0.75f}, {1, 0.0f, 0.75f}};
    for (const Case& c : stereo)
    {
        ManualSystem kit;
        std::vector<float> frames;
        for (int i = 0; i < 2048; ++i)
            frames.insert(frames.end(), {0.25f, 0.75f});
        Channel* channel = kit.Play(kit.MakeSound(frames, 2));
        ASSERT_EQ(channel->setPan(c.pan), OK);
        const std::vector<float> out = kit.Render(1);
        EXPECT_NEAR(out[0], c.left, 1e-6f) << "stereo pan " << c.pan;
        EXPECT_NEAR(out[1], c.right, 1e-6f) << "stereo pan " << c.pan;
    }
}

TEST(AudioMixer, ThreeDPlacementPansAroundListenerZeroWithoutDistanceAttenuation)
{
    ManualSystem kit;
    const VECTOR forward{0, 0, 1}, up{0, 1, 0}, origin{0, 0, 0};
    ASSERT_EQ(kit.system->set3DListenerAttributes(0, &origin, nullptr, &forward, &up), OK);
    Channel* channel = nullptr;
    ASSERT_EQ(kit.system->playSound(CHANNEL_FREE, kit.MakeSound(Constant(4096, 1.0f), 1, 48000, MODE_LOOP_NORMAL), true, &channel), OK);
    ASSERT_EQ(channel->setMode(MODE_3D), OK);
    const VECTOR right{100, 0, 0};
    ASSERT_EQ(channel->set3DAttributes(&right, nullptr), OK);
    ASSERT_EQ(channel->setPaused(false), OK);
    std::vector<float> out = kit.Render(1);
    EXPECT_NEAR(out[0], 0.0f, 1e-6f);
    EXPECT_NEAR(out[1], 1.0f, 1e-6f); // 100 units away, still full level

    // Pan level 0.5 halfway back to the 2D pan (centre); spread 180 centres the 3D image.
    ASSERT_EQ(channel->set3DPanLevel(0.5f), OK);
    out = kit.Render(1);
    EXPECT_NEAR(out[0], std::cos(0.75f * (float)M_PI / 2), 1e-6f);
    EXPECT_NEAR(out[1], std::sin(0.75f * (float)M_PI / 2), 1e-6f);
    ASSERT_EQ(channel->set3DPanLevel(1.0f), OK);
    ASSERT_EQ(channel->set3DSpread(180.0f), OK);
    out = kit.Render(1);
    EXPECT_NEAR(out[0], kHalfPower, 1e-6f);
    EXPECT_NEAR(out[1], kHalfPower, 1e-6f);

    // A cone facing away from the listener (the listener is 180 degrees off its axis) gives the
    // outside volume; one at 90 degrees, between a 90 and a 270 degree cone, gives half way.
    struct Cone
    {
        VECTOR orientation;
        float level;
    };
    const Cone cones[] = {{{1, 0, 0}, 0.25f}, {{0, 0, 1}, 1.0f - 0.75f * (180.0f - 90.0f) / (270.0f - 90.0f)}, {{-1, 0, 0}, 1.0f}};
    ASSERT_EQ(channel->set3DConeSettings(90.0f, 270.0f, 0.25f), OK);
    for (const Cone& cone : cones)
    {
        ASSERT_EQ(channel->set3DConeOrientation(&cone.orientation), OK);
        out = kit.Render(1);
        EXPECT_NEAR(out[0], kHalfPower * cone.level, 1e-5f) << cone.orientation.x << " " << cone.orientation.z;
    }
    // The pan level blends the 3D gain with full level too: half of the way to 0.25.
    ASSERT_EQ(channel->set3DConeOrientation(&cones[0].orientation), OK);
    ASSERT_EQ(channel->set3DPanLevel(0.5f), OK);
    out = kit.Render(1);
    EXPECT_NEAR(out[0], kHalfPower * (1.0f + (0.25f - 1.0f) * 0.5f), 1e-5f);
}

TEST(AudioMixer, TheThirtyThirdChannelGoesVirtualAndComesBack)
{
    ManualSystem kit;
    Sound* dc = kit.MakeSound(Constant(48000, 0.01f), 1, 48000, MODE_LOOP_NORMAL);
    std::vector<Channel*> channels;
    for (int i = 0; i < 33; ++i)
        channels.push_back(kit.Play(dc));
    Channel* last = channels.back();
    ASSERT_EQ(last->setPriority(200), OK); // least important

    std::vector<float> out = kit.Render(1);
    EXPECT_NEAR(out[0], 32 * 0.01f * kHalfPower, 1e-5f);
    bool isVirtual = false;
    ASSERT_EQ(last->isVirtual(&isVirtual), OK);
    EXPECT_TRUE(isVirtual);
    unsigned position = 0;
    ASSERT_EQ(last->getPosition(&position, TIMEUNIT_PCM), OK);
    EXPECT_EQ(position, 1024u); // advanced unheard

    ASSERT_EQ(channels[0]->stop(), OK);
    out = kit.Render(1);
    EXPECT_NEAR(out[0], 32 * 0.01f * kHalfPower, 1e-5f);
    ASSERT_EQ(last->isVirtual(&isVirtual), OK);
    EXPECT_FALSE(isVirtual);
    ASSERT_EQ(last->getPosition(&position, TIMEUNIT_PCM), OK);
    EXPECT_EQ(position, 2048u);
}

TEST(AudioMixer, AudibilityFactorRanksVoicesButNeverScalesSamples)
{
    ManualSystem kit;
    ASSERT_EQ(kit.system->close(), OK);
    ASSERT_EQ(kit.system->setSoftwareChannels(1), OK);
    ASSERT_EQ(kit.system->init(8, 0, nullptr), OK);
    kit.system->getMasterChannelGroup(&kit.master);
    ChannelGroup *quiet = nullptr, *loud = nullptr;
    kit.system->createChannelGroup("quiet", &quiet);
    kit.system->createChannelGroup("loud", &loud);
    ASSERT_EQ(quiet->setAudibilityFactor(0.1f), OK);
    Sound* dc = kit.MakeSound(Constant(4096, 1.0f), 1, 48000, MODE_LOOP_NORMAL);
    Channel* first = kit.Play(dc, quiet); // older, but ranked lower
    ASSERT_EQ(first->setPan(-1), OK);
    Channel* second = kit.Play(dc, loud);
    ASSERT_EQ(second->setPan(1), OK);
    std::vector<float> out = kit.Render(1);
    EXPECT_NEAR(out[0], 0.0f, 1e-6f);
    EXPECT_NEAR(out[1], 1.0f, 1e-6f);

    ASSERT_EQ(loud->setAudibilityFactor(0.01f), OK);
    out = kit.Render(1);
    EXPECT_NEAR(out[0], 1.0f, 1e-6f); // real again, and at full level
    EXPECT_NEAR(out[1], 0.0f, 1e-6f);

    // A muted channel is the least audible of all.
    ASSERT_EQ(loud->setAudibilityFactor(1.0f), OK);
    ASSERT_EQ(second->setMute(true), OK);
    bool isVirtual = false;
    kit.Render(1);
    ASSERT_EQ(second->isVirtual(&isVirtual), OK);
    EXPECT_TRUE(isVirtual);
    ASSERT_EQ(first->isVirtual(&isVirtual), OK);
    EXPECT_FALSE(isVirtual);
}

namespace
{
int gEnded = 0;
pthread_t gEndThread;
Channel* gEndedChannel = nullptr;
RESULT CountEnd(Channel* channel, CHANNEL_CALLBACKTYPE type, void*, void*)
{
    if (type == CHANNEL_CALLBACKTYPE_END)
    {
        ++gEnded;
        gEndThread = pthread_self();
        gEndedChannel = channel;
        void* userdata = nullptr;
        EXPECT_EQ(channel->getUserData(&userdata), OK); // still usable inside the callback
        channel->stop();                                // and stopping it again ends nothing twice
    }
    return OK;
}
} // namespace

TEST(AudioMixer, EndCallbacksRunOnTheCallingThreadFromUpdateOrStop)
{
    ManualSystem kit;
    gEnded = 0;
    Channel* shortOne = kit.Play(kit.MakeSound(Constant(100, 0.5f)));
    ASSERT_EQ(shortOne->setCallback(CountEnd), OK);
    kit.Render(1);
    EXPECT_EQ(gEnded, 0); // ended in the mixer; reported by the next update
    ASSERT_EQ(kit.system->update(), OK);
    EXPECT_EQ(gEnded, 1);
    EXPECT_TRUE(pthread_equal(gEndThread, pthread_self()));
    EXPECT_EQ(gEndedChannel, shortOne);
    ASSERT_EQ(kit.system->update(), OK);
    EXPECT_EQ(gEnded, 1);

    Channel* longOne = kit.Play(kit.MakeSound(Constant(100000, 0.5f)));
    ASSERT_EQ(longOne->setCallback(CountEnd), OK);
    ASSERT_EQ(longOne->stop(), OK);
    EXPECT_EQ(gEnded, 2);
    bool playing = true;
    EXPECT_EQ(longOne->isPlaying(&playing), ERR_INVALID_HANDLE);
    EXPECT_FALSE(playing);
}

TEST(AudioMixer, AFullTableStealsItsLeastImportantChannelOrAnswersTen)
{
    ManualSystem kit(2);
    gEnded = 0;
    Sound* dc = kit.MakeSound(Constant(4096, 0.5f), 1, 48000, MODE_LOOP_NORMAL);
    Channel* a = kit.Play(dc);
    Channel* b = kit.Play(dc);
    ASSERT_EQ(b->setCallback(CountEnd), OK);
    ASSERT_EQ(a->setPriority(10), OK);
    Channel* c = nullptr;
    ASSERT_EQ(kit.system->playSound(CHANNEL_FREE, dc, false, &c), OK);
    EXPECT_EQ(c, b); // b's slot, taken over
    EXPECT_EQ(gEnded, 1);

    ASSERT_EQ(c->setPriority(0), OK);
    ASSERT_EQ(a->setPriority(0), OK);
    Channel* d = nullptr;
    EXPECT_EQ(kit.system->playSound(CHANNEL_FREE, dc, false, &d), ERR_CHANNEL_ALLOC);
    EXPECT_EQ(d, nullptr);

    // Equal priority and audibility: the newest goes, whichever slot it holds.
    ManualSystem equal(2);
    Sound* tone = equal.MakeSound(Constant(4096, 0.5f), 1, 48000, MODE_LOOP_NORMAL);
    Channel* older = equal.Play(tone);
    Channel* newer = equal.Play(tone);
    ASSERT_NE(older, newer);
    Channel* e = nullptr;
    ASSERT_EQ(equal.system->playSound(CHANNEL_FREE, tone, false, &e), OK);
    EXPECT_EQ(e, newer);
    bool playing = false;
    EXPECT_EQ(older->isPlaying(&playing), OK);
    EXPECT_TRUE(playing);
}

TEST(AudioMixer, AMonoOutputAveragesTheSourceChannels)
{
    ManualSystem kit(64, 1024, SPEAKERMODE_MONO);
    std::vector<float> frames;
    for (int i = 0; i < 2048; ++i)
        frames.insert(frames.end(), {0.25f, 0.75f});
    Channel* stereo = kit.Play(kit.MakeSound(frames, 2));
    ASSERT_EQ(stereo->setPan(-1), OK); // panning has no sides to move between
    std::vector<float> out = kit.Render(1);
    ASSERT_EQ(out.size(), 1024u);
    EXPECT_FLOAT_EQ(out[0], (0.25f + 0.75f) / 2);
    EXPECT_FLOAT_EQ(out[1023], (0.25f + 0.75f) / 2);
    stereo->stop();
    kit.Play(kit.MakeSound(Constant(2048, 0.5f)));
    out = kit.Render(1);
    EXPECT_FLOAT_EQ(out[0], 0.5f); // a mono source at full level, not at the equal-power centre
}

TEST(AudioMixer, LoopPointsWrapThePosition)
{
    ManualSystem kit;
    std::vector<float> steps(16);
    for (size_t i = 0; i < steps.size(); ++i)
        steps[i] = (float)i;
    Sound* sound = kit.MakeSound(steps, 1, 48000, MODE_LOOP_NORMAL);
    ASSERT_EQ(sound->setLoopPoints(4, TIMEUNIT_PCM, 7, TIMEUNIT_PCM), OK);
    Channel* channel = kit.Play(sound);
    ASSERT_EQ(channel->setPan(-1), OK);
    const std::vector<float> out = kit.Render(1);
    // 0 1 2 3 4 5 6 7 4 5 6 7 ...
    for (size_t frame = 0; frame < 40; ++frame)
        ASSERT_EQ(out[2 * frame], frame < 8 ? (float)frame : (float)(4 + (frame - 8) % 4)) << frame;
}
