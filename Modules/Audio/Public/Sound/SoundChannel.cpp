#include "Modules/Audio/Public/Sound/SoundChannel.h"
#include <algorithm>
#include "Host/Audio/Channel.h"
#include "Host/Audio/DSP.h"
#include "Host/Audio/System.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioEffectHost.h"
#include "Modules/Audio/Public/AudioErrorCheck.h"
#include "Modules/Audio/Public/Sound/SoundManager.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
constexpr char kSource[] = "Modules/Audio/Public/Sound/SoundChannel";
#define CHECKED(call) VX_FMOD_CHECK(kSource, call)
} // namespace

SoundChannel SoundChannel::Create(const SoundHandle& sound, bool paused)
{
    SoundChannelInstance* instance = VX_NEW(SoundChannelInstance, kMemAudio, sound, paused);
    if (SoundManager* manager = GetSoundManager())
        manager->RegisterChannel(*instance);
    return SoundChannel(instance);
}

SoundChannelInstance::SoundChannelInstance(const SoundHandle& sound, bool paused)
    : m_UserData(SoundUserDataGeneric<SoundChannelInstance>::Make(this)), m_Sound(sound), m_Paused(paused),
      m_WeakData(WeakPtr<SoundChannelInstance>::SharedData::Create(kMemAudio, this))
{
}

SoundChannelInstance::~SoundChannelInstance()
{
    CheckSoundMainThread("SoundChannelInstance::~SoundChannelInstance()");
    if (m_EffectDSP)
        m_EffectDSP->release();
    m_SoundNode.Unlink();
    m_PendingNode.Unlink();
    m_ManagerNode.Unlink();
    // A stream plays once per open: the clip's next play opens a new one.
    SoundHandle::Instance* sound = m_Sound.GetInstance();
    if (sound && (sound->m_Mode & audio::MODE_CREATESTREAM) && sound->m_Resource.m_Size != 0)
        if (SampleClip* clip = sound->GetClip())
            if (clip->GetSound() == m_Sound)
                if (AudioClip* audioClip = dynamic_cast<AudioClip*>(clip))
                    audioClip->ReleaseSound();
    m_WeakData->SetTarget(nullptr);
    m_WeakData->Release();
    m_Sound.Release();
}

void SoundChannelInstance::SetFMODChannel(audio::Channel* channel)
{
    m_FMODChannel = channel;
    if (!channel)
        return;
    if (m_EffectDSP)
        CHECKED(channel->addDSP(m_EffectDSP, NULL));
    audio::Channel* fmodchannel = channel;
    CHECKED(fmodchannel->setUserData(&m_UserData));
    CHECKED(fmodchannel->setCallback(FMODChannelCallback));
    CHECKED(fmodchannel->getFrequency(&m_BaseFrequency));
    ApplyBufferedParameters();
}

void SoundChannelInstance::ApplyBufferedParameters()
{
    if (!m_FMODChannel)
        return;
    m_Buffer.Apply(m_FMODChannel);
    UpdateVolume();
    UpdatePitch();
    UpdatePauseState();
}

void SoundChannelInstance::ParameterBuffer::Apply(audio::Channel* channel)
{
    if (!(pending & kPendingAny))
        return;
    pending &= ~kPendingAny;
    auto take = [this](uint32_t bits) {
        bool due = (pending & bits) != 0;
        pending &= ~bits;
        return due;
    };
    if (take(kPendingMute))
        CHECKED(channel->setMute(mute));
    if (take(kPendingCallback))
        CHECKED(channel->setCallback(callback));
    if (take(kPendingLoop))
        CHECKED(channel->setMode(loop ? audio::MODE_LOOP_NORMAL : audio::MODE_LOOP_OFF));
    if (take(kPendingPositionPCM))
        CHECKED(channel->setPosition(positionPCM, audio::TIMEUNIT_PCM));
    if (take(kPendingChannelGroup))
        CHECKED(channel->setChannelGroup(group));
    if (take(kPendingPriority))
        CHECKED(channel->setPriority(priority));
    if (take(kPendingReverb))
        CHECKED(channel->setReverbProperties(&reverb));
    uint32_t* delayhi = delayHigh;
    uint32_t* delaylo = delayLow;
    using audio::DELAYTYPE_DSPCLOCK_START, audio::DELAYTYPE_DSPCLOCK_END, audio::DELAYTYPE_DSPCLOCK_PAUSE;
    const uint32_t startBits = (1u << (kPendingDelayHighBase + 1)) | (1u << (kPendingDelayLowBase + 1));
    const uint32_t endBits = (1u << (kPendingDelayHighBase + 2)) | (1u << (kPendingDelayLowBase + 2));
    const uint32_t pauseBits = (1u << (kPendingDelayHighBase + 3)) | (1u << (kPendingDelayLowBase + 3));
    if (take(startBits))
        CHECKED(channel->setDelay(audio::DELAYTYPE_DSPCLOCK_START, delayhi[DELAYTYPE_DSPCLOCK_START], delaylo[DELAYTYPE_DSPCLOCK_START]));
    if (take(endBits))
        CHECKED(channel->setDelay(audio::DELAYTYPE_DSPCLOCK_END, delayhi[DELAYTYPE_DSPCLOCK_END], delaylo[DELAYTYPE_DSPCLOCK_END]));
    if (take(pauseBits))
        CHECKED(channel->setDelay(audio::DELAYTYPE_DSPCLOCK_PAUSE, delayhi[DELAYTYPE_DSPCLOCK_PAUSE], delaylo[DELAYTYPE_DSPCLOCK_PAUSE]));
    if (take(kPendingPan))
        CHECKED(channel->setPan(pan));
    if (pending & kPendingPosition)
    {
        audio::VECTOR pos = position, vel = velocity;
        CHECKED(channel->set3DAttributes(&pos, &vel));
    }
    pending &= ~(kPendingPosition | kPendingVelocity);
    if (take(kPendingConeOrientation))
    {
        audio::VECTOR orientation = coneOrientation;
        CHECKED(channel->set3DConeOrientation(&orientation));
    }
    if (take(kPendingConeSettings))
    {
        float insideconeangle = insideConeAngle, outsideconeangle = outsideConeAngle, outsidevolume = outsideVolume;
        CHECKED(channel->set3DConeSettings(insideconeangle, outsideconeangle, outsidevolume));
    }
    if (take(kPendingMinMaxDistance))
    {
        float minDist = minDistance > 0 ? minDistance : 0.0f;
        float maxDist = std::max(maxDistance, minDist);
        CHECKED(channel->set3DMinMaxDistance(minDist, maxDist));
    }
    if (take(kPendingPanLevel))
    {
        float panlevel = std::clamp(panLevel, 0.0f, 1.0f);
        CHECKED(channel->set3DPanLevel(panlevel));
    }
    if (take(kPendingSpread))
    {
        float angle = std::clamp(spread, 0.0f, 360.0f);
        CHECKED(channel->set3DSpread(angle));
    }
}

audio::RESULT SoundChannelInstance::setChannelGroup(audio::ChannelGroup* group)
{
    m_Buffer.group = group;
    return Forward(kPendingChannelGroup, [&](audio::Channel* channel) { return CHECKED(channel->setChannelGroup(group)); });
}

audio::RESULT SoundChannelInstance::setDelay(audio::DELAYTYPE type, uint32_t high, uint32_t low)
{
    if (type < 0 || type >= audio::DELAYTYPE_MAX)
        return audio::ERR_INVALID_PARAM;
    m_Buffer.delayHigh[type] = high;
    m_Buffer.delayLow[type] = low;
    const uint32_t bits = (1u << (int(kPendingDelayHighBase) + int(type))) | (1u << (int(kPendingDelayLowBase) + int(type)));
    return Forward(bits, [&](audio::Channel* channel) { return CHECKED(channel->setDelay(type, high, low)); });
}

audio::RESULT SoundChannelInstance::SetLoop(bool loop)
{
    m_Buffer.loop = loop;
    return Forward(kPendingLoop, [&](audio::Channel* channel) { return CHECKED(channel->setMode(loop ? audio::MODE_LOOP_NORMAL : audio::MODE_LOOP_OFF)); });
}

audio::RESULT SoundChannelInstance::SetPositionPCM(uint32_t position)
{
    m_Buffer.positionPCM = position;
    Forward(kPendingPositionPCM, [&](audio::Channel* channel) {
        audio::RESULT result = channel->setPosition(position, audio::TIMEUNIT_PCM);
        if (result == audio::ERR_NOTREADY)
            m_Buffer.pending |= kPendingPositionPCM | kPendingAny; // Update retries it
        else
            CHECKED(result);
        return result;
    });
    return audio::OK;
}

void SoundChannelInstance::Update()
{
    if (m_FMODChannel && (m_Buffer.pending & kPendingPositionPCM))
        if (m_FMODChannel->setPosition(m_Buffer.positionPCM, audio::TIMEUNIT_PCM) == audio::OK)
            m_Buffer.pending &= ~kPendingPositionPCM;
}

audio::RESULT SoundChannelInstance::getDelay(audio::DELAYTYPE type, uint32_t* high, uint32_t* low) const
{
    if (type < 0 || type >= audio::DELAYTYPE_MAX || !high || !low)
        return audio::ERR_INVALID_PARAM;
    *high = m_Buffer.delayHigh[type];
    *low = m_Buffer.delayLow[type];
    return audio::OK;
}

audio::RESULT SoundChannelInstance::isPlaying(bool* playing) const
{
    if (!m_FMODChannel)
    {
        *playing = false;
        return audio::OK;
    }
    return CHECKED(m_FMODChannel->isPlaying(playing));
}

audio::RESULT SoundChannelInstance::GetPositionPCM(uint32_t* position_pcm) const
{
    if (!m_FMODChannel)
    {
        *position_pcm = m_Buffer.positionPCM;
        return audio::OK;
    }
    return CHECKED(m_FMODChannel->getPosition(position_pcm, audio::TIMEUNIT_PCM));
}

void SoundChannelInstance::UpdatePauseState()
{
    if (m_FMODChannel)
        CHECKED(m_FMODChannel->setPaused(m_Paused));
}

bool SoundChannelInstance::CreateEffectDSP(AudioEffectDefinitionWrapper* definition)
{
    SoundManager* manager = GetSoundManager();
    if (!definition || !manager)
        return m_EffectDSP != nullptr;
    if (!m_EffectDSP)
    {
        m_EffectDSP = AudioEffectDefinition::CreateDSP(*definition, manager->GetSystem(), this, nullptr, nullptr, nullptr);
        if (m_EffectDSP && m_FMODChannel)
            CHECKED(m_FMODChannel->addDSP(m_EffectDSP, NULL));
    }
    return m_EffectDSP != nullptr;
}

void SoundChannelInstance::Stop()
{
    CheckSoundMainThread("void SoundChannelInstance::Stop()");
    if (m_EffectDSP)
        m_EffectDSP->release();
    m_EffectDSP = nullptr;
    if (m_FMODChannel)
        CHECKED(m_FMODChannel->stop()); // the end callback destroys this instance
    else
        VX_DELETE(this, kMemAudio);
}

audio::RESULT SoundChannelInstance::FMODChannelCallback(audio::Channel* fmodchannel, audio::CHANNEL_CALLBACKTYPE type, void*, void*)
{
    CheckSoundMainThread("static FMOD_RESULT SoundChannelInstance::FMODChannelCallback(FMOD_CHANNEL *, FMOD_CHANNEL_CALLBACKTYPE, void *, void *)");
    SoundUserData* userData = nullptr;
    CHECKED(fmodchannel->getUserData((void**)&userData));
    SoundChannelInstance* owner = SoundUserDataGeneric<SoundChannelInstance>::Owner(userData);
    if (owner && type == audio::CHANNEL_CALLBACKTYPE_END)
    {
        CHECKED(fmodchannel->setUserData(NULL));
        owner->m_FMODChannel = nullptr;
        VX_DELETE(owner, kMemAudio);
    }
    return audio::OK;
}
