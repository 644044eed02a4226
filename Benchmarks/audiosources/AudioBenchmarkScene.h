#pragma once
// The engine as the audio benchmarks need it: the object model, files, a frame clock and an
// audio manager on the kit's manual output, and a looping tone clip.
#include <cmath>
#include <cstdio>
#include <vector>
#include "Host/Audio/AudioKit.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/File/VirtualFileSystem.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"
#include "Tests/Fixtures/ObjectModelStartup.h"

namespace audiobench
{
inline double StillClock() { return 0; }

// Started once per process; `voices` real channels, twice as many virtual ones.
inline AudioManager* StartManualAudio(int voices, int sampleRate = 0)
{
    RecordMainThread();
    GetMemoryManager().InitializeMainThread();
    CreateFileSystem(); // the kit opens clips through the engine's files
    StartObjectModelAsTheEngineDoes();
    ExecuteRuntimeInitializations();
    gTimeSinceStartup.Install(&StillClock);
    TimeManager* time = CreateObjectFromCode<TimeManager>();
    SetGlobalManager(kTimeManagerSlot, time);
    time->ResetTime(true);
    // Made without its load-time start-up, which would open the default output.
    AudioManager* manager = static_cast<AudioManager*>(ProduceObjectOfClass<AudioManager>(kMemBaseObject, CreationMode::Default));
    RegisterNewObject(manager);
    manager->ResetToDefaults();
    SetGlobalManager(kAudioManagerSlot, manager);
    manager->m_RealVoiceCount = voices;
    manager->m_VirtualVoiceCount = voices * 2;
    manager->m_SampleRate = sampleRate;
    manager->InitializeFMOD(host::audio::OUTPUTTYPE_MANUAL);
    return manager;
}

// A looping second of a 440 Hz tone at the output rate, written where the clip loads it from.
inline AudioClip* ToneClip(AudioManager& manager, const char* path)
{
    int rate = 0;
    manager.GetFMODSystem()->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr);
    std::vector<float> tone(static_cast<size_t>(rate));
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.25f * float(std::sin(2 * M_PI * 440 * double(i) / rate));
    uint8_t header[44];
    host::audio::MakeWavHeader(header, rate, 1, uint32_t(tone.size() * sizeof(float)));
    std::FILE* file = std::fopen(path, "wb");
    std::fwrite(header, 1, sizeof header, file);
    std::fwrite(tone.data(), sizeof(float), tone.size(), file);
    std::fclose(file);
    AudioClip* clip = CreateObjectFromCode<AudioClip>();
    clip->m_Resource.m_Source = path;
    clip->m_Frequency = rate;
    clip->m_Channels = 1;
    clip->m_Length = 1;
    clip->InitAfterLoad(0);
    return clip;
}
} // namespace audiobench
