// The channel-group tree and the DSP graph: re-parenting, release, the chain after the head,
// connections with mix, bypass, activity, removal, parameters and generating units.
#include <pthread.h>
#include <cstring>
#include <string>
#include "Host/Audio/Tests/KitTestSupport.h"

using namespace host::audio;
using namespace host::audio::testing;

namespace
{
// Units of the tests: multiply by 2, add 0.1, and a ramp generator.
RESULT Double(DSP_STATE*, float* in, float* out, unsigned length, int inchannels, int)
{
    for (unsigned i = 0; i < length * (unsigned)inchannels; ++i)
        out[i] = in[i] * 2.0f;
    return OK;
}

std::string gReadThread;
RESULT AddTenth(DSP_STATE*, float* in, float* out, unsigned length, int inchannels, int)
{
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    gReadThread = name;
    for (unsigned i = 0; i < length * (unsigned)inchannels; ++i)
        out[i] = in[i] + 0.1f;
    return OK;
}

int gRampNext = 0;
RESULT Ramp(DSP_STATE*, float*, float* out, unsigned length, int inchannels, int)
{
    for (unsigned f = 0; f < length; ++f, ++gRampNext)
        for (int c = 0; c < inchannels; ++c)
            out[f * inchannels + c] = (float)gRampNext / 4096.0f;
    return OK;
}

DSP* MakeUnit(System* system, DSP_READCALLBACK read, const char* name, int channels = 0)
{
    DSP_DESCRIPTION description{};
    std::strncpy(description.name, name, sizeof description.name - 1);
    description.read = read;
    description.channels = channels;
    DSP* dsp = nullptr;
    EXPECT_EQ(system->createDSP(&description, &dsp), OK);
    return dsp;
}
} // namespace

TEST(AudioGraph, AddGroupReparentsAndReleaseHandsChildrenToTheMaster)
{
    ManualSystem kit;
    ChannelGroup *a = nullptr, *b = nullptr, *c = nullptr, *parent = nullptr;
    kit.system->createChannelGroup("a", &a);
    kit.system->createChannelGroup("b", &b);
    kit.system->createChannelGroup("c", &c);
    a->getParentGroup(&parent);
    EXPECT_EQ(parent, kit.master);
    ASSERT_EQ(a->addGroup(b), OK);
    ASSERT_EQ(b->addGroup(c), OK);
    EXPECT_EQ(c->addGroup(a), ERR_INVALID_PARAM); // would make a loop
    EXPECT_EQ(a->addGroup(kit.master), ERR_INVALID_PARAM);
    int count = 0;
    kit.master->getNumGroups(&count);
    EXPECT_EQ(count, 1);
    char name[16] = {};
    ChannelGroup* first = nullptr;
    kit.master->getGroup(0, &first);
    first->getName(name, sizeof name);
    EXPECT_STREQ(name, "a");

    Channel* channel = kit.Play(kit.MakeSound(Constant(4096, 1.0f), 1, 48000, MODE_LOOP_NORMAL), b);
    ASSERT_EQ(a->setVolume(0.5f), OK);
    EXPECT_NEAR(kit.Render(1)[0], 0.5f * kHalfPower, 1e-6f);

    ASSERT_EQ(b->release(), OK);
    c->getParentGroup(&parent);
    EXPECT_EQ(parent, kit.master);
    ChannelGroup* channelGroup = nullptr;
    channel->getChannelGroup(&channelGroup);
    EXPECT_EQ(channelGroup, kit.master);
    EXPECT_NEAR(kit.Render(1)[0], kHalfPower, 1e-6f); // no longer under a
    EXPECT_EQ(kit.master->release(), ERR_INVALID_PARAM);
}

TEST(AudioGraph, AChannelsOwnUnitsRunInOrderUnlessBypassedOrInactive)
{
    ManualSystem kit;
    Channel* channel = kit.Play(kit.MakeSound(Constant(4096, 0.5f), 1, 48000, MODE_LOOP_NORMAL));
    ASSERT_EQ(channel->setPan(-1), OK);
    DSP* doubler = MakeUnit(kit.system, Double, "double");
    DSP* tenth = MakeUnit(kit.system, AddTenth, "tenth");
    ASSERT_EQ(channel->addDSP(doubler, nullptr), OK);
    ASSERT_EQ(channel->addDSP(tenth, nullptr), OK);
    const auto left = [&kit] { return kit.Render(1)[0]; };
    EXPECT_NEAR(left(), 0.5f * 2.0f + 0.1f, 1e-6f);
    ASSERT_EQ(doubler->setBypass(true), OK);
    EXPECT_NEAR(left(), 0.5f + 0.1f, 1e-6f);
    ASSERT_EQ(tenth->setActive(false), OK);
    EXPECT_NEAR(left(), 0.5f, 1e-6f);
    ASSERT_EQ(doubler->setBypass(false), OK);
    EXPECT_NEAR(left(), 1.0f, 1e-6f);
}

TEST(AudioGraph, AddDspInsertsAfterTheHeadSoUnitsRunInTheOrderAdded)
{
    ManualSystem kit;
    ChannelGroup* group = nullptr;
    kit.system->createChannelGroup("fx", &group);
    DSP* doubler = MakeUnit(kit.system, Double, "double");
    DSP* tenth = MakeUnit(kit.system, AddTenth, "tenth");
    ASSERT_EQ(group->addDSP(doubler, nullptr), OK);
    DSPConnection* connection = nullptr;
    ASSERT_EQ(group->addDSP(tenth, &connection), OK);
    DSP *head = nullptr, *input = nullptr;
    group->getDSPHead(&head);
    head->getInput(0, &input, nullptr);
    EXPECT_EQ(input, tenth);
    DSP* connected = nullptr;
    connection->getInput(&connected);
    EXPECT_EQ(connected, tenth);

    Channel* channel = kit.Play(kit.MakeSound(Constant(4096, 0.5f), 1, 48000, MODE_LOOP_NORMAL), group);
    ASSERT_EQ(channel->setPan(-1), OK);
    std::vector<float> out = kit.Render(1);
    EXPECT_NEAR(out[0], 0.5f * 2.0f + 0.1f, 1e-6f); // doubled first, then the tenth added
    EXPECT_NEAR(out[1], 0.1f, 1e-6f);
    EXPECT_EQ(gReadThread, "AudioMixer");

    ASSERT_EQ(connection->setMix(0.5f), OK);
    EXPECT_NEAR(kit.Render(1)[0], (0.5f * 2.0f + 0.1f) * 0.5f, 1e-6f);
    EXPECT_EQ(connection->setMix(NAN), ERR_INVALID_FLOAT);
    ASSERT_EQ(connection->setMix(1.0f), OK);

    ASSERT_EQ(doubler->setBypass(true), OK);
    EXPECT_NEAR(kit.Render(1)[0], 0.5f + 0.1f, 1e-6f);
    ASSERT_EQ(doubler->setBypass(false), OK);

    // Taken out, the unit's input feeds its output directly.
    ASSERT_EQ(tenth->remove(), OK);
    head->getInput(0, &input, nullptr);
    EXPECT_EQ(input, doubler);
    EXPECT_NEAR(kit.Render(1)[0], 1.0f, 1e-6f);
    ASSERT_EQ(tenth->release(), OK);
    ASSERT_EQ(doubler->release(), OK);
    EXPECT_NEAR(kit.Render(1)[0], 0.5f, 1e-6f);
}

TEST(AudioGraph, AnInactiveHeadSilencesItsTreeWhileItsChannelsAdvance)
{
    ManualSystem kit;
    ChannelGroup* group = nullptr;
    kit.system->createChannelGroup("suspended", &group);
    Channel* channel = kit.Play(kit.MakeSound(Constant(8192, 1.0f), 1, 48000, MODE_LOOP_NORMAL), group);
    DSP* head = nullptr;
    group->getDSPHead(&head);
    ASSERT_EQ(head->setActive(false), OK);
    for (float v : kit.Render(2))
        ASSERT_EQ(v, 0.0f);
    unsigned position = 0;
    channel->getPosition(&position, TIMEUNIT_PCM);
    EXPECT_EQ(position, 2048u);
    bool playing = false;
    channel->isPlaying(&playing);
    EXPECT_TRUE(playing);
}

TEST(AudioGraph, AGroupFallsSilentAfterItsLastChannelAndSoundsAgainWithTheNext)
{
    // Silent blocks are not recomputed, so what a group mixed before must not linger.
    ManualSystem kit;
    ChannelGroup* group = nullptr;
    kit.system->createChannelGroup("shots", &group);
    group->setVolume(0.5f);
    Sound* shot = kit.MakeSound(Constant(1500, 0.5f));
    kit.Play(shot, group);
    const float level = 0.5f * 0.5f * kHalfPower;
    const std::vector<float> first = kit.Render(3);
    for (size_t f = 0; f < first.size() / 2; ++f)
        for (int side = 0; side < 2; ++side)
            ASSERT_NEAR(first[2 * f + side], f < 1500 ? level : 0.0f, 1e-6f) << "frame " << f;
    for (float v : kit.Render(1))
        ASSERT_EQ(v, 0.0f);
    kit.Play(shot, group);
    const std::vector<float> again = kit.Render(1);
    EXPECT_NEAR(again[0], level, 1e-6f);
    EXPECT_NEAR(again[2047], level, 1e-6f);
}

TEST(AudioGraph, AddInputRefusesLoopsAndDisconnectAllDropsOneSide)
{
    ManualSystem kit;
    DSP* a = MakeUnit(kit.system, nullptr, "a");
    DSP* b = MakeUnit(kit.system, nullptr, "b");
    ASSERT_EQ(a->addInput(b, nullptr), OK);
    EXPECT_EQ(b->addInput(a, nullptr), ERR_INVALID_PARAM);
    EXPECT_EQ(a->addInput(a, nullptr), ERR_INVALID_PARAM);
    ASSERT_EQ(b->disconnectAll(false, true), OK);
    int inputs = -1, outputs = -1;
    a->getNumInputs(&inputs);
    b->getNumOutputs(&outputs);
    EXPECT_EQ(inputs, 0);
    EXPECT_EQ(outputs, 0);
    a->release();
    b->release();
}

TEST(AudioGraph, TheMasterHeadFeedsTheOutputBesideTheSilentReverbUnit)
{
    ManualSystem kit;
    DSP *head = nullptr, *parent = nullptr, *input = nullptr;
    kit.master->getDSPHead(&head);
    ASSERT_EQ(head->getOutput(0, &parent, nullptr), OK);
    int inputs = 0;
    parent->getNumInputs(&inputs);
    ASSERT_EQ(inputs, 2);
    parent->getInput(1, &input, nullptr);
    char name[32] = {};
    input->getInfo(name, nullptr, nullptr, nullptr, nullptr);
    EXPECT_STREQ(name, "SFX Reverb");
    // The reverb unit can be moved into the master group's own chain, and stays silent there.
    DSP* target = nullptr;
    head->getInput(0, &target, nullptr);
    ASSERT_EQ(input->disconnectAll(false, true), OK);
    ASSERT_EQ(target->addInput(input, nullptr), OK);
    for (float v : kit.Render(1))
        ASSERT_EQ(v, 0.0f);
}

TEST(AudioGraph, BuiltInUnitsAndTheirParameters)
{
    ManualSystem kit;
    DSP* mixer = nullptr;
    ASSERT_EQ(kit.system->createDSPByType(DSP_TYPE_MIXER, &mixer), OK);
    DSP_TYPE type = DSP_TYPE_UNKNOWN;
    mixer->getType(&type);
    EXPECT_EQ(type, DSP_TYPE_MIXER);
    DSP* lowpass = nullptr;
    ASSERT_EQ(kit.system->createDSPByType(DSP_TYPE_LOWPASS, &lowpass), OK);
    float value = 0;
    ASSERT_EQ(lowpass->getParameter(0, &value, nullptr, 0), OK);
    EXPECT_EQ(value, 5000.0f);
    ASSERT_EQ(lowpass->setParameter(0, 100000.0f), OK); // held to its range
    lowpass->getParameter(0, &value, nullptr, 0);
    EXPECT_EQ(value, 22000.0f);
    EXPECT_EQ(lowpass->setParameter(0, INFINITY), ERR_INVALID_FLOAT);
    EXPECT_EQ(lowpass->setParameter(5, 1.0f), ERR_INVALID_PARAM);
    DSP* unknown = nullptr;
    EXPECT_EQ(kit.system->createDSPByType((DSP_TYPE)77, &unknown), ERR_UNSUPPORTED);

    // A one-pole low-pass on DC: y[n] = y[n-1] + a (1 - y[n-1]) with a = 1 - e^(-2 pi fc / rate).
    ASSERT_EQ(lowpass->setParameter(0, 1000.0f), OK);
    ASSERT_EQ(kit.master->addDSP(lowpass, nullptr), OK);
    Channel* channel = kit.Play(kit.MakeSound(Constant(4096, 1.0f), 1, 48000, MODE_LOOP_NORMAL));
    channel->setPan(-1);
    const std::vector<float> out = kit.Render(1);
    const double a = 1.0 - std::exp(-2.0 * M_PI * 1000.0 / 48000.0);
    double y = 0;
    for (int frame = 0; frame < 16; ++frame)
    {
        y += a * (1.0 - y);
        ASSERT_NEAR(out[2 * frame], y, 1e-5) << frame;
    }
    mixer->release();
}

TEST(AudioGraph, APlayedUnitIsResampledAtItsChannelsFrequency)
{
    ManualSystem kit;
    gRampNext = 0;
    DSP* ramp = MakeUnit(kit.system, Ramp, "ramp", 1);
    Channel* channel = nullptr;
    ASSERT_EQ(kit.system->playDSP(CHANNEL_FREE, ramp, true, &channel), OK);
    ASSERT_EQ(channel->setFrequency(24000), OK);
    ASSERT_EQ(channel->setPan(-1), OK);
    ASSERT_EQ(channel->setPaused(false), OK);
    const std::vector<float> out = kit.Render(2);
    for (size_t frame = 0; frame < 2048; ++frame)
        ASSERT_NEAR(out[2 * frame], frame * 0.5f / 4096.0f, 1e-6f) << frame;
    EXPECT_LE(gRampNext, 1026); // about half the frames were asked for
    ASSERT_EQ(ramp->release(), OK);
    bool playing = true;
    channel->isPlaying(&playing);
    EXPECT_FALSE(playing); // releasing the unit ends its channel
}

TEST(AudioGraph, GroupPitchAndPauseReachTheirChannels)
{
    ManualSystem kit;
    ChannelGroup* group = nullptr;
    kit.system->createChannelGroup("pitched", &group);
    Channel* channel = kit.Play(kit.MakeSound(Constant(100000, 1.0f)), group);
    ASSERT_EQ(group->setPitch(2.0f), OK);
    kit.Render(1);
    unsigned position = 0;
    channel->getPosition(&position, TIMEUNIT_PCM);
    EXPECT_EQ(position, 2048u);
    ASSERT_EQ(group->setPaused(true), OK);
    for (float v : kit.Render(1))
        ASSERT_EQ(v, 0.0f);
    channel->getPosition(&position, TIMEUNIT_PCM);
    EXPECT_EQ(position, 2048u);
    int numChannels = 0;
    group->getNumChannels(&numChannels);
    EXPECT_EQ(numChannels, 1);
    ASSERT_EQ(group->stop(), OK);
    group->getNumChannels(&numChannels);
    EXPECT_EQ(numChannels, 0);

    // A parent's pitch and pause reach the channels of its children too.
    ChannelGroup* parent = nullptr;
    kit.system->createChannelGroup("parent", &parent);
    ASSERT_EQ(parent->addGroup(group), OK);
    ASSERT_EQ(group->setPaused(false), OK);
    ASSERT_EQ(parent->setPitch(0.5f), OK);
    Channel* child = kit.Play(kit.MakeSound(Constant(100000, 1.0f)), group);
    kit.Render(1);
    child->getPosition(&position, TIMEUNIT_PCM);
    EXPECT_EQ(position, 1024u); // 2 x 0.5
    ASSERT_EQ(parent->setPaused(true), OK);
    for (float v : kit.Render(1))
        ASSERT_EQ(v, 0.0f);
    child->getPosition(&position, TIMEUNIT_PCM);
    EXPECT_EQ(position, 1024u);
}

TEST(AudioGraph, WaveDataAndSpectrumReadTheGroupsLatestOutput)
{
    ManualSystem kit;
    float wave[256];
    ASSERT_EQ(kit.master->getWaveData(wave, 256, 0), OK); // starts capturing
    Channel* channel = nullptr;
    DSP* tone = nullptr;
    ASSERT_EQ(kit.system->createDSPByType(DSP_TYPE_OSCILLATOR, &tone), OK);
    ASSERT_EQ(tone->setParameter(1, 1500.0f), OK); // bin 1500 / (48000 / 2048) = 64
    ASSERT_EQ(kit.system->playDSP(CHANNEL_FREE, tone, false, &channel), OK);
    channel->setPan(-1);
    kit.Render(2);
    ASSERT_EQ(kit.master->getWaveData(wave, 256, 0), OK);
    for (int i = 0; i < 256; ++i)
        ASSERT_NEAR(wave[i], std::sin(2 * M_PI * 1500.0 / 48000.0 * (2048 - 256 + i)), 1e-3) << i;
    std::vector<float> spectrum(1024);
    ASSERT_EQ(kit.master->getSpectrum(spectrum.data(), 1024, 0, 0), OK);
    const size_t peak = std::max_element(spectrum.begin(), spectrum.end()) - spectrum.begin();
    EXPECT_EQ(peak, 64u);
    EXPECT_NEAR(spectrum[64], 1.0f, 0.02f);
    EXPECT_EQ(kit.master->getSpectrum(spectrum.data(), 100, 0, 0), ERR_INVALID_PARAM);
    EXPECT_EQ(kit.master->getWaveData(wave, 16, 2), ERR_INVALID_PARAM);
}

namespace
{
struct PluginLog
{
    void* userDataAtCreate = nullptr;
    int releases = 0;
    float lastSet = 0;
} gPlugin;

RESULT PluginCreate(DSP_STATE* state)
{
    state->instance->getUserData(&gPlugin.userDataAtCreate);
    state->plugindata = &gPlugin;
    return OK;
}
RESULT PluginRelease(DSP_STATE* state)
{
    ++static_cast<PluginLog*>(state->plugindata)->releases;
    return OK;
}
RESULT PluginSet(DSP_STATE* state, int, float value)
{
    static_cast<PluginLog*>(state->plugindata)->lastSet = value;
    return OK;
}
RESULT PluginGet(DSP_STATE*, int, float* value, char* text)
{
    *value = 42.0f;
    std::strcpy(text, "answer");
    return OK;
}
RESULT FailingCreate(DSP_STATE*)
{
    return ERR_UNSUPPORTED;
}
} // namespace

TEST(AudioGraph, DescribedUnitsCallTheirCallbacks)
{
    ManualSystem kit;
    gPlugin = {};
    DSP_PARAMETERDESC parameter{0, 10, 3, "Amount", "dB", "how much"};
    DSP_DESCRIPTION description{};
    std::strcpy(description.name, "Plugin");
    description.create = PluginCreate;
    description.release = PluginRelease;
    description.setparameter = PluginSet;
    description.getparameter = PluginGet;
    description.numparameters = 1;
    description.paramdesc = &parameter;
    int marker = 0;
    description.userdata = &marker;
    DSP* dsp = nullptr;
    ASSERT_EQ(kit.system->createDSP(&description, &dsp), OK);
    EXPECT_EQ(gPlugin.userDataAtCreate, &marker); // the user data is there while create runs
    ASSERT_EQ(dsp->setParameter(0, 7.5f), OK);
    EXPECT_EQ(gPlugin.lastSet, 7.5f);
    float value = 0;
    char text[16] = {};
    ASSERT_EQ(dsp->getParameter(0, &value, text, sizeof text), OK);
    EXPECT_EQ(value, 42.0f);
    EXPECT_STREQ(text, "answer");
    char name[16] = {}, label[16] = {};
    float low = 0, high = 0;
    ASSERT_EQ(dsp->getParameterInfo(0, name, label, nullptr, 0, &low, &high), OK);
    EXPECT_STREQ(name, "Amount");
    EXPECT_STREQ(label, "dB");
    EXPECT_EQ(high, 10.0f);
    ASSERT_EQ(dsp->release(), OK);
    EXPECT_EQ(gPlugin.releases, 1);

    description.create = FailingCreate;
    EXPECT_EQ(kit.system->createDSP(&description, &dsp), ERR_UNSUPPORTED);
    EXPECT_EQ(dsp, nullptr);
}

TEST(AudioGraph, PlaySoundOnAFreeAnIndexedOrAReusedChannel)
{
    ManualSystem kit(4);
    Sound* dc = kit.MakeSound(Constant(4096, 0.5f), 1, 48000, MODE_LOOP_NORMAL);
    Channel *indexed = nullptr, *again = nullptr, *reused = nullptr;
    ASSERT_EQ(kit.system->playSound(2, dc, false, &indexed), OK);
    int index = -1;
    indexed->getIndex(&index);
    EXPECT_EQ(index, 2);
    ASSERT_EQ(kit.system->playSound(2, dc, false, &again), OK); // the same slot, restarted
    EXPECT_EQ(again, indexed);
    int playing = 0;
    kit.system->getChannelsPlaying(&playing);
    EXPECT_EQ(playing, 1);
    reused = indexed;
    ASSERT_EQ(kit.system->playSound(CHANNEL_REUSE, dc, false, &reused), OK);
    EXPECT_EQ(reused, indexed);
    EXPECT_EQ(kit.system->playSound(4, dc, false, &again), ERR_INVALID_PARAM);
    EXPECT_EQ(kit.system->playSound(CHANNEL_FREE, nullptr, false, &again), ERR_INVALID_HANDLE);
}
