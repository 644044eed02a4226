#pragma once
// Plays one sample provider: a kit unit named "AudioSampleProviderChannel" whose read pulls the
// provider's frames, on a kit channel wrapped in a SoundChannel so volume and pause follow it.
#include <cstdint>
#include "Host/Audio/AudioTypes.h"
#include "Modules/Audio/Public/Sound/SoundChannel.h"

class AudioSampleProvider;

class AudioSampleProviderChannel
{
public:
    // Null when the provider is not registered or the kit makes no unit or channel.
    static AudioSampleProviderChannel* Create(uint32_t providerId);
    static void Destroy(AudioSampleProviderChannel* channel);
    // Releases the kit objects of every channel; they stay registered.
    static void ReleaseAll();
    static size_t GetRegisteredCount();

    void SetVolume(float volume);
    audio::DSP* GetDSP() const { return m_Dsp; }
    const SoundChannel& GetChannel() const { return m_Channel; }

    // Made and freed through Create and Destroy.
    AudioSampleProviderChannel();
    ~AudioSampleProviderChannel();

private:
    void Release();
    static audio::RESULT ReadCallback(audio::DSP_STATE* state, float* in, float* out, unsigned int length, int inChannels, int outChannels);

    audio::DSP* m_Dsp = nullptr;
    SoundChannel m_Channel;
    AudioSampleProvider* m_Provider = nullptr;
};
