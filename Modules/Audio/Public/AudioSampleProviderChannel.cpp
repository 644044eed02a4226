#include "Modules/Audio/Public/AudioSampleProviderChannel.h"
#include <algorithm>
#include <cstring>
#include <set>
#include "Host/Audio/Channel.h"
#include "Host/Audio/DSP.h"
#include "Host/Audio/System.h"
#include "Modules/Audio/Public/AudioErrorCheck.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioSampleProvider.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
constexpr const char* kSource = "Modules/Audio/Public/AudioSampleProviderChannel";
#define CHECKED(call) VX_FMOD_CHECK(kSource, call)

// Every live channel, so a kit shutdown can release their kit objects.
std::set<AudioSampleProviderChannel*>& Registered()
{
    static std::set<AudioSampleProviderChannel*> channels;
    return channels;
}
} // namespace

AudioSampleProviderChannel::AudioSampleProviderChannel() { Registered().insert(this); }

AudioSampleProviderChannel::~AudioSampleProviderChannel()
{
    Release();
    Registered().erase(this);
    if (m_Provider)
        m_Provider->Release();
}

size_t AudioSampleProviderChannel::GetRegisteredCount() { return Registered().size(); }

AudioSampleProviderChannel* AudioSampleProviderChannel::Create(uint32_t providerId)
{
    AudioSampleProviderChannel* channel = VX_NEW(AudioSampleProviderChannel, kMemAudio);
    channel->m_Provider = AudioSampleProvider::Find(providerId);
    AudioManager* manager = GetAudioManagerPtr();
    audio::System* system = manager ? manager->GetFMODSystem() : nullptr;
    if (channel->m_Provider == nullptr || system == nullptr)
    {
        VX_DELETE(channel, kMemAudio);
        return nullptr;
    }
    AudioSampleProvider& provider = *channel->m_Provider;
    provider.SetSilenceFill(true);

    audio::DSP_DESCRIPTION dspDesc{};
    std::strncpy(dspDesc.name, "AudioSampleProviderChannel", sizeof(dspDesc.name) - 1);
    // The unit reads as many channels as the provider holds, not the network's count.
    dspDesc.channels = provider.GetChannelCount();
    dspDesc.read = &AudioSampleProviderChannel::ReadCallback;
    dspDesc.userdata = channel;
    audio::DSP* customDsp = nullptr;
    CHECKED(system->createDSP(&dspDesc, &customDsp));
    if (customDsp == nullptr)
    {
        VX_DELETE(channel, kMemAudio);
        return nullptr;
    }
    channel->m_Dsp = customDsp;
    audio::Channel* customChannel = nullptr;
    CHECKED(system->playDSP(audio::CHANNEL_FREE, customDsp, true, &customChannel));
    if (customChannel == nullptr)
    {
        VX_DELETE(channel, kMemAudio);
        return nullptr;
    }
    audio::MODE mode = audio::MODE_3D | audio::MODE_SOFTWARE | audio::MODE_LOOP_NORMAL;
    CHECKED(customChannel->setMode(mode));
    CHECKED(customChannel->setFrequency(float(channel->m_Provider->GetSampleRate())));
    channel->m_Channel = SoundChannel::Create(SoundHandle(), true);
    channel->m_Channel->SetFMODChannel(customChannel);
    channel->m_Channel->SetPaused(false);
    channel->m_Channel->UpdatePauseState();
    return channel;
}

void AudioSampleProviderChannel::SetVolume(float volume)
{
    if (!m_Channel)
        return;
    m_Channel->m_SourceVolume = std::clamp(volume, 0.0f, 1.0f);
    m_Channel->UpdateVolume();
}

void AudioSampleProviderChannel::Release()
{
    if (m_Channel)
        m_Channel->Stop();
    m_Channel = SoundChannel();
    if (m_Dsp)
        CHECKED(m_Dsp->release());
    m_Dsp = nullptr;
}

void AudioSampleProviderChannel::Destroy(AudioSampleProviderChannel* channel)
{
    if (channel)
        VX_DELETE(channel, kMemAudio);
}

void AudioSampleProviderChannel::ReleaseAll()
{
    for (AudioSampleProviderChannel* channel : Registered())
        channel->Release();
}

audio::RESULT AudioSampleProviderChannel::ReadCallback(audio::DSP_STATE* state, float*, float* out, unsigned int length, int inChannels, int)
{
    AudioSampleProviderChannel* channel = nullptr;
    audio::DSP* dsp = state->instance;
    CHECKED(dsp->getUserData((void**)&channel));
    if (channel == nullptr || channel->m_Provider == nullptr)
        return audio::ERR_INTERNAL;
    channel->m_Provider->ConsumeSampleFrames(out, size_t(length) * size_t(inChannels));
    return audio::OK;
}
