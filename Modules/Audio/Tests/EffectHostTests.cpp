#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "Host/Audio/AudioKit.h"
#include "Modules/Audio/Public/AudioEffectHost.h"
#include "Modules/Audio/Public/AudioModule.h"
#include "Modules/Audio/Tests/AudioTestSupport.h"
#include "Runtime/Misc/NativePlugins.h"

namespace
{
using namespace audiotests;

// A plug-in effect that records what each callback saw.
struct Seen
{
    int creates = 0, releases = 0, processes = 0;
    VexalAudioEffectState state{};
    float sideChainAtProcess = -1;
};
Seen s_Seen;

int Create(VexalAudioEffectState* state)
{
    ++s_Seen.creates;
    s_Seen.state = *state;
    return 0;
}
int Release(VexalAudioEffectState*)
{
    ++s_Seen.releases;
    return 0;
}
int Process(VexalAudioEffectState* state, float* in, float* out, unsigned int length, int inChannels, int)
{
    ++s_Seen.processes;
    s_Seen.state = *state;
    if (state->sideChainBuffer)
        s_Seen.sideChainAtProcess = state->sideChainBuffer[0];
    std::memcpy(out, in, sizeof(float) * length * unsigned(inChannels));
    return 0;
}
int Fails(VexalAudioEffectState*) { return 3; }

VexalAudioEffectDefinition Definition(const char* name, uint64_t flags)
{
    VexalAudioEffectDefinition definition{};
    definition.structSize = sizeof(definition);
    definition.parameterStructSize = sizeof(VexalAudioEffectParameterDefinition);
    std::strcpy(definition.name, name);
    definition.flags = flags;
    definition.create = &Create;
    definition.release = &Release;
    definition.process = &Process;
    return definition;
}

class EffectHostTest : public ManualAudioTest
{
protected:
    void SetUp() override
    {
        ManualAudioTest::SetUp();
        s_Seen = Seen{};
    }
};

TEST_F(EffectHostTest, TheStateBlockCarriesTheHostStateAndTheCreatorsData)
{
    VexalAudioEffectParameterDefinition parameter{};
    std::strcpy(parameter.name, "Gain");
    std::strcpy(parameter.unit, "dB");
    parameter.description = "how loud";
    parameter.min = -80;
    parameter.max = 10;
    parameter.defaultValue = -3;
    VexalAudioEffectDefinition definition = Definition("Tester", kEffectIsSideChainTarget);
    definition.parameterCount = 1;
    definition.parameters = &parameter;
    AudioEffectDefinitionWrapper* wrapper = AudioEffectDefinition::Wrap(definition);
    EXPECT_EQ(wrapper->description.numparameters, 1);
    EXPECT_STREQ(wrapper->description.paramdesc[0].label, "dB");
    EXPECT_EQ(wrapper->description.paramdesc[0].defaultval, -3.0f);
    EXPECT_NE(wrapper->description.paramdesc[0].description, parameter.description); // a copy

    int hostData = 0, extra = 0;
    std::vector<float> sideChain(size_t(blockLength) * 8, 7.0f);
    audio::DSP* dsp = AudioEffectDefinition::CreateDSP(*wrapper, system, &hostData, sideChain.data(), &extra, nullptr);
    ASSERT_NE(dsp, nullptr);
    EXPECT_EQ(wrapper->references, 2);
    EXPECT_EQ(s_Seen.creates, 1);
    EXPECT_EQ(s_Seen.state.structSize, 80);
    EXPECT_EQ(s_Seen.state.hostAPIVersion, 0x10402);
    EXPECT_EQ(s_Seen.state.hostData, &hostData);
    EXPECT_EQ(s_Seen.state.extraData, &extra);
    EXPECT_EQ(s_Seen.state.hostState, &GetAudioHostState());
    EXPECT_EQ(s_Seen.state.sampleRate, rate);
    EXPECT_EQ(s_Seen.state.dspBufferLength, int(blockLength));
    EXPECT_TRUE(s_Seen.state.flags & kEffectStateSideChainTarget);
    float value = 0;
    EXPECT_EQ(dsp->getParameter(0, &value, nullptr, 0), audio::OK);
    EXPECT_EQ(value, -3.0f);

    // A side-chain buffer not refilled since the last block (a gap of more than one block on
    // the clock) is zeroed before the plug-in reads it; one refilled is read, then cleared.
    AudioHostState& host = GetAudioHostState();
    const uint64_t savedClock = host.dspClock.load();
    audio::DSP_STATE kitState{dsp, nullptr, 0};
    std::vector<float> in(256 * 2, 0.5f), out(256 * 2, 0.0f);
    struct Step
    {
        uint64_t clock;
        float seen;
    };
    for (const Step& step : {Step{1000, 0.0f}, Step{1256, 7.0f}, Step{1768, 0.0f}})
    {
        std::fill(sideChain.begin(), sideChain.end(), 7.0f);
        host.dspClock.store(step.clock);
        EXPECT_EQ(wrapper->description.read(&kitState, in.data(), out.data(), 256, 2, 2), audio::OK);
        EXPECT_EQ(s_Seen.sideChainAtProcess, step.seen) << step.clock;
        EXPECT_EQ(sideChain[0], 0.0f);
        EXPECT_EQ(s_Seen.state.currentDSPTick, step.clock);
        EXPECT_EQ(AudioEffectDefinition::GetState(dsp)->previousDSPTick, step.clock);
    }
    EXPECT_EQ(out[5], 0.5f);
    host.dspClock.store(savedClock);

    EXPECT_EQ(dsp->release(), audio::OK);
    EXPECT_EQ(s_Seen.releases, 1);
    EXPECT_EQ(wrapper->references, 1);
    wrapper->Release();
}

TEST_F(EffectHostTest, FailingCallbacksAndForeignUnitsAnswerTheKitsCodes)
{
    VexalAudioEffectDefinition definition = Definition("Refuser", 0);
    definition.create = &Fails;
    AudioEffectDefinitionWrapper* wrapper = AudioEffectDefinition::Wrap(definition);
    EXPECT_EQ(AudioEffectDefinition::CreateDSP(*wrapper, system, nullptr, nullptr, nullptr, nullptr), nullptr);
    EXPECT_EQ(wrapper->references, 1); // the failed unit's reference went back
    // A unit whose state block is gone answers "invalid handle".
    definition.create = nullptr;
    AudioEffectDefinitionWrapper* plain = AudioEffectDefinition::Wrap(definition);
    audio::DSP* dsp = AudioEffectDefinition::CreateDSP(*plain, system, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(dsp, nullptr);
    VexalAudioEffectState* state = AudioEffectDefinition::GetState(dsp);
    dsp->setUserData(nullptr);
    EXPECT_EQ(dsp->reset(), audio::ERR_INVALID_HANDLE);
    dsp->setUserData(state);
    dsp->release();
    wrapper->Release();
    plain->Release();
}

TEST_F(EffectHostTest, SpatializersGetTheirOwnBlockAndListenerReadersTheManagers)
{
    AudioEffectDefinitionWrapper* spatializer = AudioEffectDefinition::Wrap(Definition("Spatial", kEffectIsSpatializer));
    AudioSpatializerData* data = nullptr;
    audio::DSP* a = AudioEffectDefinition::CreateDSP(*spatializer, system, nullptr, nullptr, nullptr, &data);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data->listenerMatrix[0], 1.0f);
    EXPECT_EQ(data->sourceMatrix[5], 1.0f);
    EXPECT_EQ(data->sourceMatrix[1], 0.0f);
    AudioEffectDefinitionWrapper* reader = AudioEffectDefinition::Wrap(Definition("Reader", kEffectNeedsSpatializerData));
    audio::DSP* b = AudioEffectDefinition::CreateDSP(*reader, system, nullptr, nullptr, nullptr, nullptr);
    EXPECT_EQ(AudioEffectDefinition::GetState(b)->spatializerData, &manager->GetListenerSpatialData());
    a->release();
    b->release();
    spatializer->Release();
    reader->Release();
}

VexalAudioEffectDefinition s_Offered[2];
VexalAudioEffectDefinition* s_OfferedList[2] = {&s_Offered[0], &s_Offered[1]};
int s_OfferedCount = 2;
int OfferDefinitions(VexalAudioEffectDefinition*** definitions)
{
    *definitions = s_OfferedList;
    return s_OfferedCount;
}

TEST_F(EffectHostTest, TheRegistryFollowsWhatThePluginsOffer)
{
    s_Offered[0] = Definition("Spatial", kEffectIsSpatializer);
    s_Offered[1] = Definition("Decoder", kEffectIsAmbisonicDecoder);
    GetNativePluginList().push_back(NativePlugin{"fake", &OfferDefinitions});
    size_t count = 0;
    AudioEffectRegistryEntry* entries = AudioEffectRegistry::GetDefinitions(count);
    ASSERT_EQ(count, 2u);
    AudioEffectDefinitionWrapper* first = entries[0].wrapper;
    AudioEffectRegistry::GetDefinitions(count);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(manager->GetEffectRegistry()[0].wrapper, first); // not wrapped twice

    manager->m_SpatializerPlugin = "Spatial";
    manager->m_AmbisonicDecoderPlugin = "Spatial"; // not a decoder
    EXPECT_STREQ(manager->GetSpatializerPluginName(), "Spatial");
    EXPECT_STREQ(manager->GetAmbisonicDecoderPluginName(), "");

    // A channel asking for a spatializer gets a unit of the registered one.
    SoundHandle sound = ConstantSound(1024, 0.5f);
    SoundChannel channel = sound.CreateChannel(true);
    ASSERT_TRUE(channel);
    EXPECT_FALSE(channel->CreateEffectDSP(nullptr));
    EXPECT_TRUE(channel->CreateEffectDSP(manager->GetEffectRegistry()[0].wrapper));
    ASSERT_NE(channel->GetEffectDSP(), nullptr);
    char name[32];
    channel->GetEffectDSP()->getInfo(name, nullptr, nullptr, nullptr, nullptr);
    EXPECT_STREQ(name, "Spatial");
    EXPECT_EQ(AudioEffectDefinition::GetState(channel->GetEffectDSP())->hostData, channel.Get());
    channel->Stop();

    s_OfferedCount = 1; // the decoder is no longer offered
    AudioEffectRegistry::GetDefinitions(count);
    EXPECT_EQ(count, 1u);
    EXPECT_STREQ(manager->GetEffectRegistry()[0].wrapper->definition.name, "Spatial");
    GetNativePluginList().clear();
    s_OfferedCount = 2;
    AudioEffectRegistry::GetDefinitions(count);
    EXPECT_EQ(count, 0u);
}

TEST(AudioModuleTest, WithoutAManagerTheModuleAnswersDisabled)
{
    AudioModule module;
    EXPECT_TRUE(module.IsAudioDisabled());
    EXPECT_EQ(module.GetNumOutputDrivers(), 0);
    EXPECT_EQ(module.GetDSPClock(), 0u);
    EXPECT_FALSE(module.SelectOutputDriver(nullptr));
    EXPECT_TRUE(module.IsSupportedStreamFormat("http://host/song.OGG"));
    EXPECT_FALSE(module.IsSupportedStreamFormat("http://host/song.MP3"));
    EXPECT_FALSE(module.IsSupportedStreamFormat("http://host/song"));
}
} // namespace
