#pragma once
// One kit channel as the engine holds it: every parameter set before the kit channel exists
// is buffered and sent in a fixed order when it arrives, so callers configure a channel at once.
#include <algorithm>
#include <cstdint>
#include "Host/Audio/AudioTypes.h"
#include "Host/Audio/Channel.h"
#include "Modules/Audio/Public/AudioErrorCheck.h"
#include "Modules/Audio/Public/AudioList.h"
#include "Modules/Audio/Public/Sound/SoundHandle.h"
#include "Modules/Audio/Public/Sound/SoundUserData.h"
#include "Runtime/Utilities/WeakPtr.h"

struct AudioEffectDefinitionWrapper;

// Pending bits of the parameter buffer.
enum : uint32_t
{
    kPendingPosition = 1u << 0,
    kPendingVelocity = 1u << 1,
    kPendingConeOrientation = 1u << 2,
    kPendingConeSettings = 7u << 3,
    kPendingMinMaxDistance = 3u << 6,
    kPendingPanLevel = 1u << 8,
    kPendingSpread = 1u << 9,
    kPendingCallback = 1u << 10,
    kPendingChannelGroup = 1u << 11,
    kPendingDelayHighBase = 12, // + delay type
    kPendingDelayLowBase = 16,
    kPendingPan = 1u << 20,
    kPendingPositionPCM = 1u << 21,
    kPendingPriority = 1u << 22,
    kPendingReverb = 1u << 23,
    kPendingMute = 1u << 24,
    kPendingLoop = 1u << 25,
    kPendingAny = 1u << 26,
};

// The channel-instance and sound operations may only run on the main thread; a call from
// another thread is reported and aborts. Inline: every channel setter passes here.
[[noreturn]] void FailSoundMainThread(const char* signature);
// Whether this thread is the main one. Declared const: the answer does not change during a
// call on one thread, so a source's many setter calls ask once.
[[gnu::const]] bool OnSoundMainThread();
inline bool CheckSoundMainThread(const char* signature)
{
    if (!OnSoundMainThread())
        FailSoundMainThread(signature);
    return true;
}

class SoundChannelInstance
{
public:
    struct ParameterBuffer
    {
        // What a source sets every update comes first, so an update touches few cache lines.
        uint32_t pending = 0;
        audio::VECTOR position{}, velocity{};
        float minDistance = 1, maxDistance = 10000;
        float panLevel = 1, spread = 0;
        float pan = 0;
        int priority = 128;
        audio::REVERB_CHANNELPROPERTIES reverb{};
        bool mute = false;
        bool loop = false;
        audio::VECTOR coneOrientation{};
        float insideConeAngle = 360, outsideConeAngle = 360, outsideVolume = 1;
        audio::CHANNEL_CALLBACK callback = nullptr;
        audio::ChannelGroup* group = nullptr;
        uint32_t delayHigh[audio::DELAYTYPE_MAX] = {};
        uint32_t delayLow[audio::DELAYTYPE_MAX] = {};
        uint32_t positionPCM = 0;

        void Apply(audio::Channel* channel);
    };

    SoundChannelInstance(const SoundHandle& sound, bool paused);
    virtual ~SoundChannelInstance();

    void SetFMODChannel(audio::Channel* channel);
    audio::Channel* GetFMODChannel() const { return m_FMODChannel; }
    void ApplyBufferedParameters();
    void UpdateVolume();
    void UpdatePitch();
    void UpdatePauseState();
    void Stop();
    void Update();
    // Gives the channel a unit of the effect its owner chose (an ambisonic decoder, a spatializer)
    // unless it has one; false when it has none after (no definition, or the kit refused).
    bool CreateEffectDSP(AudioEffectDefinitionWrapper* definition);
    audio::DSP* GetEffectDSP() const { return m_EffectDSP; }

    // Setters buffer without a kit channel and forward with one.
    audio::RESULT set3DAttributes(const audio::VECTOR* position, const audio::VECTOR* velocity);
    audio::RESULT set3DMinMaxDistance(float minDistance, float maxDistance);
    audio::RESULT set3DPanLevel(float level);
    audio::RESULT set3DSpread(float spread);
    audio::RESULT setChannelGroup(audio::ChannelGroup* group);
    audio::RESULT setDelay(audio::DELAYTYPE type, uint32_t high, uint32_t low);
    audio::RESULT setMute(bool mute);
    audio::RESULT setPan(float pan);
    audio::RESULT setPriority(int priority);
    audio::RESULT setReverbProperties(const audio::REVERB_CHANNELPROPERTIES* properties);
    audio::RESULT SetPositionPCM(uint32_t position);
    audio::RESULT SetLoop(bool loop);
    audio::RESULT getDelay(audio::DELAYTYPE type, uint32_t* high, uint32_t* low) const;
    audio::RESULT isPlaying(bool* playing) const;
    audio::RESULT isVirtual(bool* isVirtual) const;
    audio::RESULT getReverbProperties(audio::REVERB_CHANNELPROPERTIES* properties) const;
    audio::RESULT GetPositionPCM(uint32_t* position) const;

    void SetPaused(bool paused) { m_Paused = paused; }
    bool IsPaused() const { return m_Paused; }
    const ParameterBuffer& GetBuffer() const { return m_Buffer; }
    const SoundHandle& GetSound() const { return m_Sound; }
    WeakPtr<SoundChannelInstance>::SharedData* GetWeakData() const { return m_WeakData; }
    static audio::RESULT FMODChannelCallback(audio::Channel* channel, audio::CHANNEL_CALLBACKTYPE type, void* data1, void* data2);

private:
    // Read on every update, so kept beside the factors below.
    audio::Channel* m_FMODChannel = nullptr;
    audio::DSP* m_EffectDSP = nullptr;

public:
    // Volume factors and pitch.
    float m_BaseFactor = 1, m_PlayableWeight = 1, m_SourceVolume = 1, m_OneShotVolume = 1;
    float m_Pitch = 1, m_DopplerPitch = 1, m_BaseFrequency = 1, m_AttenuationFactor = 1;
    float m_SpareFactor = 1;
    bool m_OneShot = false;
    bool m_Spatialized = false; // a spatializer effect of the source handles the 3D mix

    AudioList<SoundChannelInstance> m_SoundNode{this};
    AudioList<SoundChannelInstance> m_PendingNode{this};
    AudioList<SoundChannelInstance> m_ManagerNode{this};

private:
    template <typename Send>
    audio::RESULT Forward(uint32_t bits, Send&& send);

    ParameterBuffer m_Buffer;
    SoundUserData m_UserData;
    SoundHandle m_Sound;
    bool m_Paused;
    WeakPtr<SoundChannelInstance>::SharedData* m_WeakData;
};

template <>
inline const char* SoundUserDataGeneric<SoundChannelInstance>::GetUserDataString()
{
    return "static const char *SoundUserDataGeneric::GetUserDataString() [T = SoundChannelInstance]";
}

// The setters a source calls on every update, inline so that an update of many sources pays
// for the kit calls and little else.
#define VX_SOUND_CHANNEL_CHECKED(call) VX_FMOD_CHECK("Modules/Audio/Public/Sound/SoundChannel", call)

template <typename Send>
inline audio::RESULT SoundChannelInstance::Forward(uint32_t bits, Send&& send)
{
    CheckSoundMainThread("SoundChannelInstance setter");
    if (!m_FMODChannel)
    {
        m_Buffer.pending |= bits | kPendingAny;
        return audio::OK;
    }
    m_Buffer.pending &= ~bits;
    return send(m_FMODChannel);
}

inline audio::RESULT SoundChannelInstance::set3DAttributes(const audio::VECTOR* position, const audio::VECTOR* velocity)
{
    uint32_t bits = 0;
    if (position)
    {
        m_Buffer.position = *position;
        bits |= kPendingPosition;
    }
    if (velocity)
    {
        m_Buffer.velocity = *velocity;
        bits |= kPendingVelocity;
    }
    return Forward(bits, [&](audio::Channel* channel) { return VX_SOUND_CHANNEL_CHECKED(channel->set3DAttributes(position, velocity)); });
}

inline audio::RESULT SoundChannelInstance::set3DMinMaxDistance(float minDistance, float maxDistance)
{
    m_Buffer.minDistance = minDistance;
    m_Buffer.maxDistance = maxDistance;
    return Forward(kPendingMinMaxDistance, [&](audio::Channel* channel) {
        float minDist = minDistance > 0 ? minDistance : 0.0f;
        float maxDist = std::max(maxDistance, minDist);
        return VX_SOUND_CHANNEL_CHECKED(channel->set3DMinMaxDistance(minDist, maxDist));
    });
}

inline audio::RESULT SoundChannelInstance::set3DPanLevel(float level)
{
    m_Buffer.panLevel = level;
    return Forward(kPendingPanLevel, [&](audio::Channel* channel) {
        float panlevel = std::clamp(level, 0.0f, 1.0f);
        return VX_SOUND_CHANNEL_CHECKED(channel->set3DPanLevel(panlevel));
    });
}

inline audio::RESULT SoundChannelInstance::set3DSpread(float spread)
{
    m_Buffer.spread = spread;
    return Forward(kPendingSpread, [&](audio::Channel* channel) {
        float angle = std::clamp(spread, 0.0f, 360.0f);
        return VX_SOUND_CHANNEL_CHECKED(channel->set3DSpread(angle));
    });
}

inline audio::RESULT SoundChannelInstance::setMute(bool mute)
{
    m_Buffer.mute = mute;
    return Forward(kPendingMute, [&](audio::Channel* channel) { return VX_SOUND_CHANNEL_CHECKED(channel->setMute(mute)); });
}

inline audio::RESULT SoundChannelInstance::setPan(float pan)
{
    m_Buffer.pan = pan;
    return Forward(kPendingPan, [&](audio::Channel* channel) { return VX_SOUND_CHANNEL_CHECKED(channel->setPan(pan)); });
}

inline audio::RESULT SoundChannelInstance::setPriority(int priority)
{
    m_Buffer.priority = priority;
    return Forward(kPendingPriority, [&](audio::Channel* channel) { return VX_SOUND_CHANNEL_CHECKED(channel->setPriority(priority)); });
}

inline audio::RESULT SoundChannelInstance::setReverbProperties(const audio::REVERB_CHANNELPROPERTIES* properties)
{
    if (!properties)
        return audio::ERR_INVALID_PARAM;
    m_Buffer.reverb = *properties;
    return Forward(kPendingReverb, [&](audio::Channel* channel) { return VX_SOUND_CHANNEL_CHECKED(channel->setReverbProperties(properties)); });
}

inline audio::RESULT SoundChannelInstance::isVirtual(bool* isVirtual) const
{
    if (!m_FMODChannel)
    {
        *isVirtual = true;
        return audio::OK;
    }
    return VX_SOUND_CHANNEL_CHECKED(m_FMODChannel->isVirtual(isVirtual));
}

inline audio::RESULT SoundChannelInstance::getReverbProperties(audio::REVERB_CHANNELPROPERTIES* reverbproperties) const
{
    *reverbproperties = m_Buffer.reverb;
    return m_FMODChannel ? VX_SOUND_CHANNEL_CHECKED(m_FMODChannel->getReverbProperties(reverbproperties)) : audio::OK;
}

inline void SoundChannelInstance::UpdateVolume()
{
    if (!m_FMODChannel)
        return;
    float mixVolume = m_AttenuationFactor * m_SourceVolume * m_BaseFactor * m_PlayableWeight;
    if (m_OneShot)
        mixVolume *= m_OneShotVolume;
    VX_SOUND_CHANNEL_CHECKED(m_FMODChannel->setVolume(mixVolume));
}

inline void SoundChannelInstance::UpdatePitch()
{
    if (m_FMODChannel)
        VX_SOUND_CHANNEL_CHECKED(m_FMODChannel->setFrequency(m_Pitch * m_DopplerPitch * m_BaseFrequency));
}

#undef VX_SOUND_CHANNEL_CHECKED

// A weak reference to a channel instance: null once the kit channel has ended.
struct SoundChannel
{
    SoundChannel() = default;
    explicit SoundChannel(SoundChannelInstance* instance) : m_Instance(instance ? instance->GetWeakData() : nullptr) {}
    static SoundChannel Create(const SoundHandle& sound, bool paused);

    SoundChannelInstance* operator->() const { return m_Instance.Get(); }
    SoundChannelInstance* Get() const { return m_Instance.Get(); }
    explicit operator bool() const { return m_Instance.Get() != nullptr; }

private:
    WeakPtr<SoundChannelInstance> m_Instance;
};
