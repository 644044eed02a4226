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
#include "Modules/Audio/Public/Sound/SoundManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Object.h"
#include "Tests/Fixtures/TemporaryFolder.h"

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
    std::string WavFile(size_t frames, float value = 0.125f) { return WavFile(std::vector<float>(frames, value)); }
    // A float WAV file of these mono frames at the output rate.
    std::string WavFile(const std::vector<float>& data)
    {
        const std::string path = (folder.Path() / ("clip" + std::to_string(fileCount++) + ".wav")).string();
        uint8_t header[44];
        audio::MakeWavHeader(header, rate, 1, uint32_t(data.size() * sizeof(float)));
        std::FILE* file = std::fopen(path.c_str(), "wb");
        EXPECT_NE(file, nullptr);
        EXPECT_EQ(std::fwrite(header, 1, sizeof header, file), sizeof header);
        EXPECT_EQ(std::fwrite(data.data(), sizeof(float), data.size(), file), data.size());
        std::fclose(file);
        return path;
    }

    TemporaryFolder folder{"vx-audio-test"};
    int fileCount = 0;
    std::vector<float> samples;
    AudioManager* manager = nullptr;
    audio::System* system = nullptr;
    unsigned int blockLength = 0;
    int rate = 0;
    int channels = 0;
};
} // namespace audiotests
