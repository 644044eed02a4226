#pragma once
// An audio manager on the kit's manual output for the audio tests: nothing mixes until a test
// renders blocks, so every clock and sample is the test's to decide.
#include <gtest/gtest.h>
#include <unistd.h>
#include <cstdio>
#include <string>
#include <vector>
#include "Host/Audio/AudioKit.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/sound/SoundManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Object.h"

namespace audiotests
{
namespace audio = host::audio;

inline AudioManager* NewAudioManager()
{
    auto* manager = static_cast<AudioManager*>(ProduceObjectOfClass<AudioManager>(kMemBaseObject, CreationMode::Default));
    RegisterNewObject(manager);
    manager->ResetToDefaults();
    return manager;
}

class ManualAudioTest : public testing::Test
{
protected:
    void SetUp() override
    {
        audio::ClearFaults();
        manager = NewAudioManager();
        SetGlobalManager(kAudioManagerSlot, manager);
        ASSERT_TRUE(manager->InitializeFMOD(audio::OUTPUTTYPE_MANUAL));
        system = manager->GetFMODSystem();
        system->getDSPBufferSize(&blockLength, nullptr);
        system->getSoftwareFormat(&rate, nullptr, &channels, nullptr, nullptr, nullptr);
    }
    void TearDown() override
    {
        for (const std::string& file : files)
            std::remove(file.c_str());
        audio::ClearFaults();
        audio::TraceCalls(false);
        SetGlobalManager(kAudioManagerSlot, nullptr);
        DeleteObjectInternal(manager);
    }
    // Mixes `blocks` blocks and answers the interleaved samples.
    std::vector<float> Render(int blocks)
    {
        std::vector<float> out(size_t(blocks) * blockLength * size_t(channels));
        EXPECT_EQ(system->renderBlocks(blocks, out.data()), audio::OK);
        return out;
    }

    // A mono sound of `frames` samples all of `value`, at the output rate, loaded at once.
    SoundHandle ConstantSound(size_t frames, float value)
    {
        samples.assign(frames, value);
        audio::CREATESOUNDEXINFO exinfo{};
        exinfo.cbsize = sizeof(exinfo);
        exinfo.length = unsigned(frames * sizeof(float));
        exinfo.numchannels = 1;
        exinfo.defaultfrequency = rate;
        exinfo.format = audio::SOUND_FORMAT_PCMFLOAT;
        SoundHandle handle;
        EXPECT_EQ(manager->GetSoundManager()->CreateSoundInternal(reinterpret_cast<const char*>(samples.data()),
                                                                   audio::MODE_OPENMEMORY | audio::MODE_OPENRAW | audio::MODE_2D | audio::MODE_CREATESAMPLE,
                                                                   &exinfo, handle, 0, nullptr),
                  audio::OK);
        return handle;
    }
    // The frame of the first sample that is not silent, or -1.
    long FirstSoundingFrame(const std::vector<float>& out) const
    {
        for (size_t i = 0; i < out.size(); ++i)
            if (out[i] != 0.0f)
                return long(i / size_t(channels));
        return -1;
    }

    // A float WAV file of `frames` mono frames of `value` at the output rate, removed afterwards.
    std::string WavFile(size_t frames, float value = 0.125f)
    {
        char path[] = "/tmp/vx_audio_testXXXXXX";
        const int fd = mkstemp(path);
        uint8_t header[44];
        audio::MakeWavHeader(header, rate, 1, uint32_t(frames * sizeof(float)));
        std::vector<float> data(frames, value);
        EXPECT_EQ(write(fd, header, sizeof header), ssize_t(sizeof header));
        EXPECT_EQ(write(fd, data.data(), data.size() * sizeof(float)), ssize_t(data.size() * sizeof(float)));
        close(fd);
        files.push_back(path);
        return path;
    }

    std::vector<std::string> files;
    std::vector<float> samples;
    AudioManager* manager = nullptr;
    audio::System* system = nullptr;
    unsigned int blockLength = 0;
    int rate = 0;
    int channels = 0;
};
} // namespace audiotests
