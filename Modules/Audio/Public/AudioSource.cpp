#include "Modules/Audio/Public/AudioSource.h"
#include <algorithm>
#include <cmath>
#include "Host/Audio/Channel.h"
#include "Host/Audio/ChannelGroup.h"
#include "Host/Audio/DSP.h"
#include "Host/Audio/System.h"
#include "Modules/Audio/Bindings/AudioModuleScriptingClasses.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioCustomFilter.h"
#include "Modules/Audio/Public/AudioErrorCheck.h"
#include "Modules/Audio/Public/DSPClock.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/Transfers/ValueTransfers.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/Word.h"

VX_IMPLEMENT_OBJECT(AudioBehaviour, AudioBehaviour, kTypeAbstract);
namespace
{
void HandleDidAddComponent(void* receiver, int32_t, MessageData&) { static_cast<AudioSource*>(receiver)->RebuildFilterChain(); }
void InitializeAudioSourceClass()
{
    GetMessageHandlerTable().RegisterHandler(AudioSource::GetTypeStatic(), kDidAddComponent, &HandleDidAddComponent, &TypeRecords::Component);
}
} // namespace

VX_IMPLEMENT_OBJECT(AudioSource, AudioSource, kTypeFlagsNone, info.initCallback = &InitializeAudioSourceClass);

namespace
{
constexpr char kSource[] = "Modules/Audio/Public/AudioSource";
#define CHECKED(call) VX_FMOD_CHECK(kSource, call)

void SetSingleKey(AnimationCurve& curve, float value)
{
    Keyframe key(0.0f, value);
    curve.Assign(&key, &key + 1);
}

// An empty curve becomes its default; a single key's value is kept in [0, top].
void KeepCurve(AnimationCurve& curve, float emptyValue, float top, bool twoKeyDefault = false)
{
    if (curve.GetKeyCount() == 0)
    {
        if (twoKeyDefault)
        {
            Keyframe keys[2] = {Keyframe(0.0f, 1.0f), Keyframe(1.0f, 0.0f)};
            curve.Assign(keys, keys + 2);
        }
        else
            SetSingleKey(curve, emptyValue);
    }
    else if (curve.GetKeyCount() == 1)
        curve.GetKey(0).value = std::clamp(curve.GetKey(0).value, 0.0f, top);
}

// The time axis divided by maxDistance: times scaled by 1/maxDistance, slopes by maxDistance.
void DivideTimeAxis(AnimationCurve& curve, float maxDistance)
{
    for (int i = 0; i < curve.GetKeyCount(); ++i)
    {
        Keyframe& key = curve.GetKey(i);
        key.time *= 1.0f / maxDistance;
        key.inSlope *= maxDistance;
        key.outSlope *= maxDistance;
    }
    curve.InvalidateCache();
}

void InvokeOnAudioSourcePlay(AudioSource& source)
{
    AudioModuleScriptingClasses* table = PeekAudioModuleScriptingClasses();
    if (table && table->audioSettings_InvokeOnAudioSourcePlay)
        AudioModuleInvokers::AudioSettings_InvokeOnAudioSourcePlay(Scripting::ScriptingWrapperFor(&source));
}
} // namespace

void AudioExtensionProperties::ClearExtension(int32_t extensionName)
{
    for (size_t i = 0; i < entries.size();)
        if (entries[i].extensionName == extensionName)
        {
            entries[i] = entries.back();
            entries.pop_back();
        }
        else
            ++i;
}

AudioSource::AudioSource(MemLabelId label, CreationMode mode) : AudioBehaviour(label, mode)
{
    SetSingleKey(m_SpatialBlendCurve, 1.0f);
    SetSingleKey(m_ReverbZoneMixCurve, 1.0f);
    SetSingleKey(m_SpreadCurve, 0.0f);
}

AudioSource::~AudioSource()
{
    m_PendingPlayNode.Unlink();
    if (m_Channel)
        m_Channel->Stop();
    ForEachOneShot([this](OneShot& node) { FreeOneShot(node); });
    if (m_AmbisonicParameters)
        VX_DELETE(m_AmbisonicParameters, kMemAudio);
}

void AudioSource::CleanupBeforeDestroy()
{
    for (SoundChannel& channel : m_ExtraChannels)
        if (channel)
            channel->Stop();
    m_ExtraChannels.clear();
    ReleaseIdleEffects(false);
    Super::CleanupBeforeDestroy();
}

void AudioSource::ResetToDefaults()
{
    Super::ResetToDefaults();
    SetSingleKey(m_SpatialBlendCurve, 0.0f);
    SetSingleKey(m_ReverbZoneMixCurve, 1.0f);
    SetSingleKey(m_SpreadCurve, 0.0f);
    Keyframe keys[2] = {Keyframe(0.0f, 1.0f), Keyframe(1.0f, 0.0f)};
    m_RolloffCurve.Assign(keys, keys + 2);
    m_Priority = 128;
    m_DopplerLevel = 1;
    m_MinDistance = 1;
    m_MaxDistance = 500;
    m_Pan2D = 0;
    m_Pitch = 1;
    m_Volume = 1;
    m_RolloffMode = kRolloffLogarithmic;
    m_Loop = m_Mute = m_Spatialize = m_SpatializePostEffects = false;
    m_BypassEffects = m_BypassListenerEffects = m_BypassReverbZones = false;
    m_PlayOnAwake = true;
    m_Record = AudioSourceUpdateRecord{};
    m_ExtensionProperties.entries.clear();
}

void AudioSource::CheckConsistency()
{
    Super::CheckConsistency();
    m_Volume = std::clamp(m_Volume, 0.0f, 1.0f);
    m_Priority = std::clamp(m_Priority, 0, 256);
    m_Pitch = std::clamp(m_Pitch, -3.0f, 3.0f);
    m_DopplerLevel = std::clamp(m_DopplerLevel, 0.0f, 5.0f);
    m_MinDistance = std::max(m_MinDistance, 0.0f);
    m_MaxDistance = std::max(m_MaxDistance, m_MinDistance + 0.000001f);
    KeepCurve(m_RolloffCurve, 0.0f, 1.0f, true);
    KeepCurve(m_SpatialBlendCurve, 0.0f, 1.0f);
    KeepCurve(m_SpreadCurve, 0.0f, 1.0f);
    KeepCurve(m_ReverbZoneMixCurve, 1.0f, 1.1f);
    AudioClip* clip = GetClip();
    if (m_Converted && clip && m_SpatialBlendCurve.GetKeyCount() == 1 && !clip->m_Legacy3D)
    {
        m_SpatialBlendCurve.GetKey(0).value = 0.0f;
        m_ReverbZoneMixCurve.GetKey(0).value = 0.0f;
    }
}

void AudioSource::InitAfterLoad(int32_t mode)
{
    if (IsAddedToManager())
    {
        if (mode & ((1 << 0) | (1 << 2) | (1 << 3)))
            if (Transform* transform = GetTransformPtr())
                m_LastPosition = transform->GetPosition();
        ApplyParameters();
    }
    else if (GetTransformPtr())
        ComputeUpdateRecord();
    Behaviour::InitAfterLoad(mode);
}

// ---- stored form ----

namespace
{
// Version 1: a rolloff curve from the old volume, rolloff factor and volume limits.
void RebuildLegacyRolloff(AnimationCurve& curve, float volume, float rolloffFactor, float minVolume, float maxVolume, float maxDistance)
{
    auto g = [&](float d) {
        const float denominator = (d - 1.0f) * rolloffFactor + 1.0f;
        const float value = denominator > 0.0f ? std::min(maxVolume, volume / denominator) : std::min(maxVolume, volume);
        return std::max(minVolume, value);
    };
    dynamic_array<Keyframe> keys(kMemTempAlloc);
    keys.push_back(Keyframe(0.0f, g(0.0f)));
    for (float d = 0.1f; d < maxDistance; d *= 2.0f)
    {
        Keyframe key(d, g(d));
        const float step = d / 10.0f;
        key.inSlope = (g(d) - g(d - step)) / step;
        key.outSlope = (g(d + step) - g(d)) / step;
        keys.push_back(key);
    }
    keys.push_back(Keyframe(maxDistance, g(maxDistance)));
    curve.Assign(keys.begin(), keys.end());
}
} // namespace

template <class TransferFunction>
void AudioSource::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.SetVersion(4);
    if constexpr (TransferFunction::IsRemapPPtrTransfer())
    {
        transfer.Transfer(m_OutputAudioMixerGroup, "OutputAudioMixerGroup");
        transfer.Transfer(m_AudioClip, "m_audioClip");
        return;
    }
    if (transfer.IsOldVersion(1))
    {
        float minVolume = 0, maxVolume = 1, rolloffFactor = 1;
        transfer.Transfer(m_AudioClip, "m_audioClip");
        transfer.Transfer(m_PlayOnAwake, "m_PlayOnAwake");
        transfer.Align();
        transfer.Transfer(m_Volume, "m_Volume");
        transfer.Transfer(m_Pitch, "m_Pitch");
        transfer.Transfer(minVolume, "m_MinVolume");
        transfer.Transfer(maxVolume, "m_MaxVolume");
        transfer.Transfer(rolloffFactor, "m_RolloffFactor");
        transfer.Transfer(m_Loop, "Loop");
        transfer.Align();
        RebuildLegacyRolloff(m_RolloffCurve, m_Volume, rolloffFactor, minVolume, maxVolume, m_MaxDistance);
        m_RolloffMode = kRolloffCustom;
        m_Converted = true;
        return;
    }
    transfer.Transfer(m_OutputAudioMixerGroup, "OutputAudioMixerGroup");
    transfer.Transfer(m_AudioClip, "m_audioClip");
    transfer.Transfer(m_PlayOnAwake, "m_PlayOnAwake");
    transfer.Align();
    transfer.Transfer(m_Volume, "m_Volume");
    transfer.Transfer(m_Pitch, "m_Pitch");
    transfer.Transfer(m_Loop, "Loop");
    transfer.Transfer(m_Mute, "Mute");
    transfer.Transfer(m_Spatialize, "Spatialize");
    transfer.Transfer(m_SpatializePostEffects, "SpatializePostEffects");
    transfer.Align();
    transfer.Transfer(m_Priority, "Priority");
    transfer.Transfer(m_DopplerLevel, "DopplerLevel");
    transfer.Transfer(m_MinDistance, "MinDistance");
    transfer.Transfer(m_MaxDistance, "MaxDistance");
    transfer.Transfer(m_Pan2D, "Pan2D");
    transfer.Transfer(m_RolloffMode, "rolloffMode");
    transfer.Transfer(m_BypassEffects, "BypassEffects");
    transfer.Transfer(m_BypassListenerEffects, "BypassListenerEffects");
    transfer.Transfer(m_BypassReverbZones, "BypassReverbZones");
    transfer.Align();
    transfer.Transfer(m_RolloffCurve, "rolloffCustomCurve");
    transfer.Transfer(m_SpatialBlendCurve, "panLevelCustomCurve");
    transfer.Transfer(m_SpreadCurve, "spreadCustomCurve");
    transfer.Transfer(m_ReverbZoneMixCurve, "reverbZoneMixCustomCurve");
    if (transfer.IsReading() && !transfer.IsCurrentVersion())
    {
        m_Converted = true;
        // A zero or non-finite distance would scale the keys to infinity or NaN: keep them.
        if (transfer.IsOldVersion(2) && m_MaxDistance != 0.0f && std::isfinite(m_MaxDistance))
        {
            DivideTimeAxis(m_RolloffCurve, m_MaxDistance);
            DivideTimeAxis(m_SpatialBlendCurve, m_MaxDistance);
            DivideTimeAxis(m_SpreadCurve, m_MaxDistance);
        }
    }
}
IMPLEMENT_OBJECT_SERIALIZE(AudioSource)

// ---- helpers ----

Transform* AudioSource::GetTransformPtr() const
{
    if (m_Transform)
        return m_Transform;
    GameObject* go = GetGameObjectPtr();
    return go ? static_cast<Transform*>(go->QueryTransform()) : nullptr;
}

AudioClip* AudioSource::GetClip() const { return m_AudioClip.Get(); }

size_t AudioSource::GetOneShotCount() const
{
    size_t count = 0;
    for (const AudioList<OneShot>* node = m_OneShots.next; node != &m_OneShots; node = node->next)
        ++count;
    return count;
}

template <class F>
void AudioSource::ForEachOneShot(F&& visit)
{
    m_OneShots.ForEach([&](OneShot& node) { visit(node); });
}

void AudioSource::FreeOneShot(OneShot& node)
{
    if (node.channel)
        node.channel->Stop();
    node.link.Unlink();
    VX_DELETE(&node, kMemAudio);
}

void AudioSource::PutInDryGroup(SoundChannel& channel)
{
    if (channel && m_DryGroup)
        CHECKED(channel->setChannelGroup(m_DryGroup));
}

bool AudioSource::CanPlay(AudioClip* clip, const char* ambisonicWarning)
{
    if (IsAudioDisabledNow())
        return false;
    if (!IsActive() || !GetEnabled())
    {
        WarningStringObject("Can not play a disabled audio source", GetInstanceID());
        return false;
    }
    if (clip && clip->m_Ambisonic && m_Spatialize)
        WarningStringObject(ambisonicWarning, GetInstanceID());
    return true;
}

void AudioSource::PrepareClip(AudioClip* clip)
{
    CreateChannelGroups();
    if (clip && clip->GetLoadState() == kSoundLoadNone)
        clip->LoadAudioData();
}

// ---- playing ----

void AudioSource::Play(double delay)
{
    AudioClip* clip = GetClip();
    if (!CanPlay(clip, "Playing an ambisonic audio clip on a spatialized audio source is not expected. Spatialization, distance attenuation, "
                       "and SetSpatializerFloat script calls may not work as expected."))
        return;
    PrepareClip(clip);
    if (m_Channel)
    {
        PutInDryGroup(m_Channel);
        if (m_Paused)
        {
            ApplyParameters();
            ApplyToChannel(m_Channel);
            RefreshPluginParameters();
            m_Paused = false;
            ApplyPauseState();
            return;
        }
        Stop(false);
    }
    if (clip)
    {
        m_Channel = clip->CreateChannel(true);
        if (!m_Channel)
        {
            InvokeOnAudioSourcePlay(*this);
            return;
        }
        ++clip->m_PlayCount;
    }
    else if (!PlayScriptFilter())
        return;
    if (m_Channel)
    {
        PutInDryGroup(m_Channel);
        if (clip && clip->m_Ambisonic)
            SetupAmbisonicDecoder(m_Channel);
        RebuildFilterChain();
        ApplyParameters();
        ApplyToChannel(m_Channel);
        RefreshPluginParameters();
        m_Paused = false;
        if (m_PendingTimeSamples != 0)
            CHECKED(m_Channel->SetPositionPCM(m_PendingTimeSamples));
        m_PlayDelay = delay;
        GetAudioManager().ScheduleSource(m_PendingPlayNode, delay);
    }
    InvokeOnAudioSourcePlay(*this);
}

bool AudioSource::PlayScriptFilter()
{
    AudioCustomFilter* filter = FirstFilterWithDSP();
    if (!filter)
        return true; // nothing to play, not a failure
    AudioManager& manager = GetAudioManager();
    audio::System* system = manager.GetFMODSystem();
    audio::DSP* dsp = filter->GetDSP();
    filter->m_PlayedBy = this;
    m_PlayedFilter = filter;
    CHECKED(dsp->remove());
    audio::Channel* channel = nullptr;
    const audio::RESULT result = system->playDSP(audio::CHANNEL_FREE, dsp, true, &channel);
    if (result != audio::OK)
    {
        if (result == audio::ERR_CHANNEL_ALLOC)
            WarningStringObject("Ran out of virtual channels. Sound will not be played.", GetInstanceID());
        else
            ErrorStringObject(Format("Sound could not be played. FMOD Error: %s", FMODErrorText(result)).c_str(), GetInstanceID());
        return false;
    }
    CHECKED(channel->setMode(audio::MODE_3D | audio::MODE_SOFTWARE | audio::MODE_LOOP_NORMAL));
    int rate = 0;
    CHECKED(system->getSoftwareFormat(&rate, nullptr, nullptr, nullptr, nullptr, nullptr));
    CHECKED(channel->setFrequency(float(rate)));
    m_Channel = SoundChannel::Create(SoundHandle(), true);
    m_Channel->SetFMODChannel(channel);
    return true;
}

void AudioSource::PlayOneShot(AudioClip& clip, float volumeScale)
{
    if (!CanPlay(&clip, "Playing an ambisonic audio clip on a spatialized audio source is not expected. Spatialization, distance "
                        "attenuation, and SetSpatializerFloat script calls will not work as expected."))
        return;
    PrepareClip(&clip);
    OneShot* node = VX_NEW(OneShot, kMemAudio);
    node->owner = this;
    node->channel = clip.CreateChannel(true);
    if (!node->channel)
    {
        VX_DELETE(node, kMemAudio);
        return;
    }
    ++clip.m_PlayCount;
    SoundChannel& channel = node->channel;
    channel->m_OneShot = true;
    channel->m_OneShotVolume = volumeScale;
    CHECKED(channel->SetLoop(false));
    if (clip.m_Ambisonic)
        SetupAmbisonicDecoder(channel);
    RebuildFilterChain();
    PutInDryGroup(channel);
    if (Transform* transform = GetTransformPtr())
    {
        const Vector3f p = transform->GetPosition();
        const audio::VECTOR position{p.x, p.y, p.z};
        CHECKED(channel->set3DAttributes(&position, nullptr));
    }
    node->link.InsertBefore(m_OneShots);
    ApplyParameters();
    ApplyToChannel(channel);
    RefreshPluginParameters();
    GetAudioManager().AddAudioSource(m_ManagerNode);
    m_Paused = false;
    ApplyPauseState();
    InvokeOnAudioSourcePlay(*this);
}

void AudioSource::Stop(bool stopOneShots)
{
    m_PlayPending = false;
    m_HasScheduledStart = false;
    m_HasScheduledEnd = false;
    if (m_Channel)
        m_Channel->Stop();
    m_Channel = SoundChannel();
    if (stopOneShots)
        ForEachOneShot([this](OneShot& node) { FreeOneShot(node); });
    if (m_PlayedFilter)
    {
        if (audio::DSP* dsp = m_PlayedFilter->GetDSP())
            CHECKED(dsp->remove());
        m_PlayedFilter->m_PlayedBy = nullptr;
        m_PlayedFilter = nullptr;
    }
    ReleaseIdleEffects(false);
}

void AudioSource::ReleaseIdleEffects(bool force)
{
    if (m_Channel || !m_OneShots.IsEmpty() || (!force && !m_ExtraChannels.empty()))
        return;
    RemoveFilterDSPsFromGraph();
    m_PendingPlayNode.Unlink();
}

void AudioSource::Pause()
{
    m_Paused = true;
    ApplyPauseState();
}

void AudioSource::ApplyPauseState()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (!manager)
        return;
    bool paused;
    if (manager->IsApplicationPaused())
    {
        paused = true;
        if (m_PauseClock == 0)
            m_PauseClock = manager->GetDSPClock();
    }
    else
    {
        const bool listenerPaused = manager->IsListenerPaused() && !m_IgnoreListenerPause;
        paused = listenerPaused || m_Paused;
        if (!listenerPaused && m_PauseClock != 0)
        {
            if ((m_HasScheduledStart || m_HasScheduledEnd) && m_Channel)
            {
                const uint64_t moved = manager->GetDSPClock() - m_PauseClock;
                for (audio::DELAYTYPE type : {audio::DELAYTYPE_DSPCLOCK_START, audio::DELAYTYPE_DSPCLOCK_END})
                {
                    uint32_t hi = 0, lo = 0;
                    if ((type == audio::DELAYTYPE_DSPCLOCK_START ? m_HasScheduledStart : m_HasScheduledEnd) &&
                        m_Channel->getDelay(type, &hi, &lo) == audio::OK)
                    {
                        const uint64_t later = MakeDSPClock(hi, lo) + moved;
                        CHECKED(m_Channel->setDelay(type, Vexal_HiWord(later), Vexal_LoWord(later)));
                    }
                }
            }
            m_PauseClock = 0;
        }
        else if (listenerPaused && m_PauseClock == 0)
            m_PauseClock = manager->GetDSPClock();
    }
    auto apply = [paused](SoundChannel& channel) {
        if (channel)
        {
            channel->SetPaused(paused);
            channel->UpdatePauseState();
        }
    };
    apply(m_Channel);
    ForEachOneShot([&](OneShot& node) { apply(node.channel); });
}

bool AudioSource::IsPlaying() const
{
    if (m_Paused)
        return false;
    if (m_PendingPlayNode.IsLinked() || !m_OneShots.IsEmpty())
        return true;
    if (!m_Channel)
        return m_PlayPending;
    if (m_Channel->IsPaused())
        return false; // by the application's or the listener's pause too
    bool playing = false;
    if (m_Channel->isPlaying(&playing) == audio::OK && playing)
        return true;
    return m_Channel->m_PendingNode.IsLinked(); // still waiting for its sound
}

void AudioSource::SetScheduledEndTime(double time)
{
    if (!m_Channel)
        return;
    AudioManager& manager = GetAudioManager();
    m_HasScheduledEnd = true;
    const uint64_t end = SecondsToDSPSamples(time, manager.GetOutputSampleRate()) + manager.GetPausedDSPTime();
    CHECKED(m_Channel->setDelay(audio::DELAYTYPE_DSPCLOCK_END, Vexal_HiWord(end), Vexal_LoWord(end)));
}

// ---- time ----

float AudioSource::GetTime() const
{
    AudioClip* clip = GetClip();
    if (!clip || clip->GetFrequency() == 0 || !m_Channel)
        return 0;
    uint32_t position = 0;
    if (m_Channel->GetPositionPCM(&position) != audio::OK)
        position = m_PendingTimeSamples;
    return float(position) / float(clip->GetFrequency());
}

void AudioSource::SetTime(float seconds)
{
    AudioClip* clip = GetClip();
    if (!clip)
    {
        m_PendingTimeSamples = 0;
        return;
    }
    SetTimeSamples(uint32_t(SecondsToDSPSamples(seconds, clip->GetFrequency())));
}

void AudioSource::SetTimeSamples(uint32_t samples)
{
    if (m_Channel)
        CHECKED(m_Channel->SetPositionPCM(samples));
    m_PendingTimeSamples = samples;
}

uint32_t AudioSource::GetTimeSamples() const
{
    if (!m_Channel)
        return m_PendingTimeSamples;
    uint32_t position = 0;
    return m_Channel->GetPositionPCM(&position) == audio::OK ? position : m_PendingTimeSamples;
}

// ---- output and spectrum data ----

void AudioSource::GetOutputData(float* samples, int count, int channelOffset)
{
    if (m_DryGroup)
        CHECKED(m_DryGroup->getWaveData(samples, count, channelOffset));
    else
        std::fill(samples, samples + count, 0.0f);
}

void AudioSource::GetSpectrumData(float* samples, int count, int channelOffset, int windowType)
{
    if (m_DryGroup)
        CHECKED(m_DryGroup->getSpectrum(samples, count, channelOffset, windowType));
    else
        std::fill(samples, samples + count, 0.0f);
}

// ---- extra and playable channels ----

void AudioSource::AddExtraChannel(SoundChannel channel)
{
    if (IsAudioDisabledNow() || !channel)
        return;
    CreateChannelGroups();
    PutInDryGroup(channel);
    RebuildFilterChain();
    ApplyParameters();
    ApplyToChannel(channel);
    RefreshPluginParameters();
    GetAudioManager().AddAudioSource(m_ManagerNode);
    m_ExtraChannels.push_back(channel);
}

void AudioSource::RemoveExtraChannel(SoundChannel channel)
{
    SoundChannelInstance* target = channel.Get();
    m_ExtraChannels.erase(std::remove_if(m_ExtraChannels.begin(), m_ExtraChannels.end(),
                                         [target](const SoundChannel& c) { return !c || c.Get() == target; }),
                          m_ExtraChannels.end());
    ReleaseIdleEffects(false);
}

void AudioSource::AddPlayableChannel(SoundChannel channel)
{
    if (channel)
        m_UpdateChannels.push_back(channel);
}

// ---- settings ----

void AudioSource::SetClip(AudioClip* clip)
{
    if (m_AudioClip.GetInstanceID() == (clip ? clip->GetInstanceID() : 0))
        return;
    Stop(false);
    m_AudioClip = clip;
}

void AudioSource::SetVolume(float volume) { m_Volume = std::clamp(volume, 0.0f, 1.0f); }

void AudioSource::SetPitch(float pitch)
{
    if (std::isinf(pitch))
    {
        WarningStringObject("Attempt to set pitch to infinite value in AudioSource::SetPitch ignored!", GetInstanceID());
        return;
    }
    if (std::isnan(pitch))
    {
        WarningStringObject("Attempt to set pitch to NaN value in AudioSource::SetPitch ignored!", GetInstanceID());
        return;
    }
    AudioClip* clip = GetClip();
    if (pitch < 0 && clip && clip->m_CompressionFormat != kAudioCompressionPCM && clip->m_LoadType != kDecompressOnLoad)
    {
        WarningStringObject("Attempt to set pitch to a negative value in AudioSource::SetPitch ignored! This is only supported for AudioClips "
                            "which are stored in an uncompressed format or will be decompressed at load time.",
                            GetInstanceID());
        return;
    }
    m_Pitch = pitch;
    auto apply = [pitch](SoundChannel& channel) {
        if (channel)
        {
            channel->m_Pitch = pitch;
            channel->UpdatePitch();
        }
    };
    apply(m_Channel);
    ForEachOneShot([&](OneShot& node) { apply(node.channel); });
}

void AudioSource::SetLoop(bool loop)
{
    m_Loop = loop;
    if (m_Channel)
        CHECKED(m_Channel->SetLoop(loop));
    ForEachOneShot([](OneShot& node) {
        if (node.channel)
            CHECKED(node.channel->SetLoop(false));
    });
}

void AudioSource::SetIgnoreListenerVolume(bool ignore)
{
    m_IgnoreListenerVolume = ignore;
    ApplyOutputRouting();
}

void AudioSource::SetIgnoreListenerPause(bool ignore)
{
    m_IgnoreListenerPause = ignore;
    ApplyPauseState();
}

void AudioSource::ApplyParameters()
{
    ApplyOutputRouting();
    m_DopplerLevel = std::clamp(m_DopplerLevel, 0.0f, 5.0f);
    SetPitch(m_Pitch);
    m_Priority = std::clamp(m_Priority, 0, 256);
    m_MinDistance = m_MinDistance < 0 ? 0.0f : std::min(m_MinDistance, m_MaxDistance);
    m_MaxDistance = std::max(m_MaxDistance, m_MinDistance);
    m_Pan2D = std::clamp(m_Pan2D, -1.0f, 1.0f);
    m_Volume = std::clamp(m_Volume, 0.0f, 1.0f);
    SetLoop(m_Loop);
    SetSpatialize(m_Spatialize);
    ComputeUpdateRecord();
}

// ---- update ----

void ResolveVelocityUpdateMode(int32_t& mode, const Vexal::Component& component)
{
    if (mode != kVelocityUpdateAuto)
        return;
    mode = kVelocityUpdateDynamic;
    GameObject* go = component.GetGameObjectPtr();
    for (Transform* t = go ? static_cast<Transform*>(go->QueryTransform()) : nullptr; t; t = t->GetParent())
        if (t->GetGameObjectPtr() && t->GetGameObjectPtr()->QueryComponentByType(&TypeRecords::Rigidbody))
        {
            mode = kVelocityUpdateFixed;
            return;
        }
}

void AudioSource::Update()
{
    if (m_PlayPending)
    {
        m_PlayPending = false;
        ComputeUpdateRecord();
        Play(0);
    }
    ResolveVelocityUpdateMode(m_VelocityUpdateMode, *this);
    if (m_VelocityUpdateMode == kVelocityUpdateDynamic)
        Process();
}

void AudioSource::FixedUpdate()
{
    ResolveVelocityUpdateMode(m_VelocityUpdateMode, *this);
    if (m_VelocityUpdateMode == kVelocityUpdateFixed)
        Process();
}

void AudioSource::Process()
{
    if (!IsAddedToManager()) // a behaviour is added exactly while active and enabled
        return;
    ForEachOneShot([](OneShot& node) {
        if (!node.channel)
        {
            node.link.Unlink();
            VX_DELETE(&node, kMemAudio);
        }
    });
    if (!m_Channel)
    {
        m_HasScheduledStart = m_HasScheduledEnd = false;
        m_PendingPlayNode.Unlink();
    }
    bool anyExtra = false;
    for (const SoundChannel& channel : m_ExtraChannels)
        anyExtra = anyExtra || bool(channel);
    if (m_UpdateChannels.empty() && !m_Channel && m_OneShots.IsEmpty() && !anyExtra)
        return;
    // The channels in the order of the update list: the playables' first, then the main channel,
    // the one-shots and the extra channels, each met in place rather than copied into the list.
    ComputeUpdateRecord();
    bool allVirtual = true;
    auto apply = [&](SoundChannel& channel) {
        if (channel)
            allVirtual = ApplyToChannel(channel) && allVirtual;
    };
    for (SoundChannel& channel : m_UpdateChannels)
        apply(channel);
    m_UpdateChannels.clear();
    apply(m_Channel);
    ForEachOneShot([&](OneShot& node) { apply(node.channel); });
    for (SoundChannel& channel : m_ExtraChannels)
        apply(channel);
    AudioManager* manager = GetAudioManagerPtr();
    SetEffectsActive(!(allVirtual && manager && manager->m_VirtualizeEffects));
    RefreshPluginParameters();
}

// ---- lifecycle ----

void AudioSource::AddToManager()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (!manager)
        return;
    manager->AddAudioSource(m_ManagerNode);
    m_Transform = nullptr;
    m_Transform = GetTransformPtr(); // fixed while the object is active
    if (m_PlayOnAwake && IsWorldPlaying())
    {
        if (manager->GetAudioListener())
        {
            m_PlayPending = false;
            Play(0);
        }
        else
        {
            m_PlayPending = true;
            if (AudioClip* clip = GetClip())
                clip->LoadAudioData();
        }
    }
    if (!m_ExtraChannels.empty())
    {
        CreateChannelGroups();
        m_ExtraChannels.erase(std::remove_if(m_ExtraChannels.begin(), m_ExtraChannels.end(), [](const SoundChannel& c) { return !c; }),
                              m_ExtraChannels.end());
        for (SoundChannel& channel : m_ExtraChannels)
        {
            PutInDryGroup(channel);
            ApplyToChannel(channel);
            CHECKED(channel->setMute(m_Mute));
        }
        RebuildFilterChain();
        ApplyParameters();
        RefreshPluginParameters();
    }
}

void AudioSource::RemoveFromManager()
{
    AudioCleanup();
    m_UpdateChannels.clear();
    m_ExtraChannels.erase(std::remove_if(m_ExtraChannels.begin(), m_ExtraChannels.end(), [](const SoundChannel& c) { return !c; }),
                          m_ExtraChannels.end());
    for (SoundChannel& channel : m_ExtraChannels)
        CHECKED(channel->setMute(true));
    ReleaseIdleEffects(true);
    m_ExtraChannels.clear();
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->RemoveAudioSource(m_ManagerNode, m_PendingPlayNode);
    m_ManagerNode.Unlink();
    m_PendingPlayNode.Unlink();
    m_Transform = nullptr;
}

// Everything of the kit the source holds: its channels, its filters' DSPs, the spatializer,
// the decoder settings and its groups (before a kit restart, and on leaving the manager).
void AudioSource::AudioCleanup()
{
    Stop(true);
    ReleaseFilterDSPs();
    m_SpatializerData = nullptr;
    if (m_SpatializerDSP)
        CHECKED(m_SpatializerDSP->release());
    m_SpatializerDSP = nullptr;
    if (m_AmbisonicParameters)
        VX_DELETE(m_AmbisonicParameters, kMemAudio);
    m_AmbisonicParameters = nullptr;
    if (m_DryGroup)
        CHECKED(m_DryGroup->release());
    if (m_WetGroup)
        CHECKED(m_WetGroup->release());
    m_DryGroup = m_WetGroup = nullptr;
}
