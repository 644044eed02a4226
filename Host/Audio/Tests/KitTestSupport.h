#pragma once
// A manual-output system and sounds made from sample vectors, for the kit's tests.
#include <gtest/gtest.h>
#include <cmath>
#include <vector>
#include "Host/Audio/AudioKit.h"

namespace host::audio::testing
{
constexpr float kHalfPower = 0.70710678f; // a centred mono source on each side

inline Sound* MakeRawSound(System* system, const std::vector<float>& samples, int channels = 1, int rate = 48000, MODE mode = MODE_LOOP_OFF | MODE_2D | MODE_SOFTWARE)
{
    CREATESOUNDEXINFO info{};
    info.cbsize = sizeof info;
    info.length = (unsigned)(samples.size() * sizeof(float));
    info.numchannels = channels;
    info.defaultfrequency = rate;
    info.format = SOUND_FORMAT_PCMFLOAT;
    Sound* sound = nullptr;
    EXPECT_EQ(system->createSound(reinterpret_cast<const char*>(samples.data()), mode | MODE_OPENMEMORY | MODE_OPENRAW, &info, &sound), OK);
    return sound;
}

// A clock the test steps by hand.
struct TestClock
{
    double now = 100.0; // any origin: the kit counts from init
    static double Read(void* self) { return static_cast<TestClock*>(self)->now; }
};

// A system on a time-paced output, following the test's clock.
inline System* MakeClockedSystem(OUTPUTTYPE output, TestClock* clock, void* extradriverdata = nullptr)
{
    System* system = nullptr;
    EXPECT_EQ(System_Create(&system), OK);
    if (output != OUTPUTTYPE_AUTODETECT)
    {
        EXPECT_EQ(system->setOutput(output), OK);
    }
    EXPECT_EQ(system->setClock(&TestClock::Read, clock), OK);
    EXPECT_EQ(system->init(8, 0, extradriverdata), OK);
    return system;
}

struct ManualSystem
{
    System* system = nullptr;
    ChannelGroup* master = nullptr;

    explicit ManualSystem(int maxChannels = 64, unsigned bufferLength = 1024, SPEAKERMODE mode = SPEAKERMODE_STEREO)
    {
        EXPECT_EQ(System_Create(&system), OK);
        EXPECT_EQ(system->setOutput(OUTPUTTYPE_MANUAL), OK);
        EXPECT_EQ(system->setDSPBufferSize(bufferLength, 4), OK);
        EXPECT_EQ(system->setSpeakerMode(mode), OK);
        EXPECT_EQ(system->init(maxChannels, 0, nullptr), OK);
        EXPECT_EQ(system->getMasterChannelGroup(&master), OK);
    }
    ~ManualSystem() { system->release(); }

    Sound* MakeSound(const std::vector<float>& samples, int channels = 1, int rate = 48000, MODE mode = MODE_LOOP_OFF | MODE_2D | MODE_SOFTWARE)
    {
        return MakeRawSound(system, samples, channels, rate, mode);
    }

    Channel* Play(Sound* sound, ChannelGroup* group = nullptr)
    {
        Channel* channel = nullptr;
        EXPECT_EQ(system->playSound(CHANNEL_FREE, sound, true, &channel), OK);
        if (group)
        {
            EXPECT_EQ(channel->setChannelGroup(group), OK);
        }
        EXPECT_EQ(channel->setPaused(false), OK);
        return channel;
    }

    // Interleaved stereo (or whatever the speaker mode gives) samples of count blocks.
    std::vector<float> Render(int blocks)
    {
        unsigned length = 0;
        int channels = 0;
        system->getDSPBufferSize(&length, nullptr);
        system->getSoftwareFormat(nullptr, nullptr, &channels, nullptr, nullptr, nullptr);
        std::vector<float> out((size_t)blocks * length * channels, -99.0f);
        EXPECT_EQ(system->renderBlocks(blocks, out.data()), OK);
        return out;
    }
};

inline std::vector<float> Constant(size_t frames, float value)
{
    return std::vector<float>(frames, value);
}
} // namespace host::audio::testing
