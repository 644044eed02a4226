// How a source's settings, curves and listener become what its channels hear: its groups and
// their place in the mix, the filter chain, the spatializer and decoder, and the record.
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Host/Audio/Channel.h"
#include "Host/Audio/ChannelGroup.h"
#include "Host/Audio/DSP.h"
#include "Host/Audio/System.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioCustomFilter.h"
#include "Modules/Audio/Public/AudioErrorCheck.h"
#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioMixer.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Transform/Transform.h"

namespace
{
constexpr char kSource[] = "Modules/Audio/Public/AudioSource";
#define CHECKED(call) VX_FMOD_CHECK(kSource, call)
#define CHECKED_AS(call, text) CheckFMODResult((call), kSource, __LINE__, text)

AudioSpatializerParameters& SpatialParameters(AudioSpatializerData& data)
{
    return *reinterpret_cast<AudioSpatializerParameters*>(data.spatialParameters);
}

// The first registered effect with the flag whose name is the configured one.
AudioEffectDefinitionWrapper* FindNamedDefinition(uint64_t flag, const core::string& name)
{
    if (name.empty())
        return nullptr;
    dynamic_array<AudioEffectRegistryEntry*> entries(kMemTempAlloc);
    AudioEffectRegistry::GetDefinitionsWithFlags(entries, flag);
    for (AudioEffectRegistryEntry* entry : entries)
        if (std::strcmp(entry->wrapper->definition.name, name.c_str()) == 0)
            return entry->wrapper;
    return nullptr;
}

void Reparent(audio::ChannelGroup* group, audio::ChannelGroup* parent)
{
    audio::ChannelGroup* current = nullptr;
    CHECKED(group->getParentGroup(&current));
    if (current != parent && parent)
        CHECKED(parent->addGroup(group));
}

audio::VECTOR ToKit(const Vector3f& v) { return {v.x, v.y, v.z}; }
} // namespace

// ---- groups, routing and the filter chain ----

void AudioSource::CreateChannelGroups()
{
    AudioManager* manager = GetAudioManagerPtr();
    audio::System* system = manager ? manager->GetFMODSystem() : nullptr;
    if (!system)
        return;
    if (!m_DryGroup)
        CHECKED_AS(system->createChannelGroup("ASrcDryGroup", &m_DryGroup),
                   "GetAudioManager().GetFMODSystem()->createChannelGroup(\"ASrcDryGroup\", &m_dryGroup)");
    if (!m_WetGroup)
        CHECKED_AS(system->createChannelGroup("ASrcWetGroup", &m_WetGroup),
                   "GetAudioManager().GetFMODSystem()->createChannelGroup(\"ASrcWetGroup\", &m_wetGroup)");
    UpdateSpatializer();
    ApplyOutputRouting();
    if (Object* group = m_OutputAudioMixerGroup.Resolve())
        WakeMixerGroupOutput(group);
}

void AudioSource::ApplyOutputRouting()
{
    AudioManager* manager = GetAudioManagerPtr();
    if (!m_DryGroup || !m_WetGroup || !manager)
        return;
    Object* group = m_OutputAudioMixerGroup.Resolve();
    audio::ChannelGroup* output = group ? GetMixerGroupOutput(group) : nullptr;
    if (!output)
        output = m_IgnoreListenerVolume ? (m_BypassListenerEffects ? manager->GetChannelGroup_NoFX_IgnoreVolume() : manager->GetChannelGroup_FX_IgnoreVolume())
                                        : (m_BypassListenerEffects ? manager->GetChannelGroup_NoFX_UseVolume() : manager->GetChannelGroup_FX_UseVolume());
    Reparent(m_DryGroup, m_BypassEffects ? output : m_WetGroup);
    Reparent(m_WetGroup, output);
    RebuildFilterChain();
}

template <class F>
void AudioSource::ForEachFilter(bool create, F&& visit)
{
    GameObject* go = GetGameObjectPtr();
    if (!go)
        return;
    dynamic_array<AudioCustomFilter*> filters(kMemTempAlloc);
    CollectScriptFilters(*go, create, filters);
    for (AudioCustomFilter* filter : filters)
        visit(*filter);
}

AudioCustomFilter* AudioSource::FirstFilterWithDSP()
{
    AudioCustomFilter* found = nullptr;
    ForEachFilter(true, [&](AudioCustomFilter& filter) {
        if (!found && filter.GetOrCreateDSP())
            found = &filter;
    });
    return found;
}

void AudioSource::RemoveFilterDSPsFromGraph()
{
    // Without a kit no filter has a DSP in a graph. The data tool frees its objects without
    // one, siblings first, so the game object's list may already name freed components.
    AudioManager* manager = GetAudioManagerPtr();
    if (!manager || !manager->GetFMODSystem())
        return;
    ForEachFilter(false, [](AudioCustomFilter& filter) {
        if (audio::DSP* dsp = filter.GetDSP())
            CHECKED(dsp->remove());
    });
}

void AudioSource::ReleaseFilterDSPs()
{
    ForEachFilter(false, [](AudioCustomFilter& filter) { filter.Release(); });
}

void AudioSource::RebuildFilterChain()
{
    if (!m_WetGroup)
        return;
    ForEachFilter(true, [this](AudioCustomFilter& filter) {
        if (&filter == m_PlayedFilter)
            return;
        audio::DSP* dsp = filter.GetOrCreateDSP();
        if (!dsp)
            return;
        CHECKED(dsp->remove());
        CHECKED_AS(m_WetGroup->addDSP(dsp, nullptr), "m_wetGroup->addDSP(dsp, 0)");
    });
    if (m_SpatializerDSP)
    {
        CHECKED(m_SpatializerDSP->remove());
        if (m_SpatializePostEffects && !m_BypassEffects)
            CHECKED_AS(m_WetGroup->addDSP(m_SpatializerDSP, nullptr), "m_wetGroup->addDSP(m_SpatializerDSP, NULL)");
        else if (m_DryGroup)
            CHECKED_AS(m_DryGroup->addDSP(m_SpatializerDSP, nullptr), "m_dryGroup->addDSP(m_SpatializerDSP, NULL)");
        CHECKED(m_SpatializerDSP->setActive(!m_EffectsInactive));
    }
}

// ---- spatializer and ambisonic decoder ----

void AudioSource::UpdateSpatializer()
{
    if (!m_Spatialize)
    {
        m_SpatializerData = nullptr;
        if (m_SpatializerDSP)
            CHECKED(m_SpatializerDSP->release());
        m_SpatializerDSP = nullptr;
        return;
    }
    AudioManager* manager = GetAudioManagerPtr();
    if (m_SpatializerDSP || !manager || manager->m_SpatializerPlugin.empty())
        return;
    AudioEffectDefinitionWrapper* definition = FindNamedDefinition(kEffectIsSpatializer, manager->m_SpatializerPlugin);
    if (!definition)
    {
        WarningStringObject("Audio source failed to initialize audio spatializer. An audio spatializer is specified in the audio project settings, "
                            "but the associated plugin was not found or initialized properly. Please make sure that the selected spatializer "
                            "is compatible with the target.",
                            GetInstanceID());
        return;
    }
    m_SpatializerDSP = AudioEffectDefinition::CreateDSP(*definition, manager->GetFMODSystem(), this, nullptr, nullptr, &m_SpatializerData);
    if (!m_SpatializerDSP)
    {
        m_SpatializerData = nullptr;
        WarningStringObject("Audio source failed to initialize audio spatializer. Please check that the project audio settings and make sure that "
                            "the selected spatializer is compatible with the target.",
                            GetInstanceID());
        return;
    }
    RebuildFilterChain();
}

void AudioSource::SetSpatialize(bool spatialize)
{
    m_Spatialize = spatialize;
    if ((m_SpatializerDSP != nullptr) != spatialize)
        CreateChannelGroups();
}

void AudioSource::SetupAmbisonicDecoder(SoundChannel& channel)
{
    if (!m_AmbisonicParameters)
    {
        m_AmbisonicParameters = VX_NEW(AudioAmbisonicParameters, kMemAudio);
        m_AmbisonicParameters->listenerMatrix = m_AmbisonicParameters->sourceMatrix = Matrix4x4f::identity;
    }
    AudioManager* manager = GetAudioManagerPtr();
    dynamic_array<float>& values = m_AmbisonicParameters->parameters;
    AudioEffectDefinitionWrapper* decoder = manager ? FindNamedDefinition(kEffectIsAmbisonicDecoder, manager->m_AmbisonicDecoderPlugin) : nullptr;
    if (decoder && decoder->definition.parameterCount != values.size())
    {
        values.clear();
        values.resize_filled(decoder->definition.parameterCount, INFINITY);
    }
    if (!channel || channel->GetEffectDSP())
        return;
    channel->CreateEffectDSP(decoder);
    audio::DSP* dsp = channel->GetEffectDSP();
    if (!dsp)
    {
        WarningStringObject("Audio source is playing an ambisonic audio clip, but an ambisonic decoder could not be created successfully. Make sure "
                            "an ambisonic decoder is selected in the audio settings.",
                            GetInstanceID());
        return;
    }
    for (size_t i = 0; i < values.size(); ++i)
        if (std::isinf(values[i]) && values[i] > 0)
            CHECKED(dsp->getParameter(int(i), &values[i], nullptr, 0));
        else
            CHECKED(dsp->setParameter(int(i), values[i]));
}

void AudioSource::RefreshPluginParameters()
{
    if (m_SpatializerData)
    {
        std::memcpy(m_SpatializerData->listenerMatrix, m_Record.listenerMatrix.GetPtr(), sizeof(float) * 16);
        std::memcpy(m_SpatializerData->sourceMatrix, m_Record.sourceMatrix.GetPtr(), sizeof(float) * 16);
    }
    if (m_AmbisonicParameters)
    {
        m_AmbisonicParameters->listenerMatrix = m_Record.listenerMatrix;
        m_AmbisonicParameters->sourceMatrix = m_Record.sourceMatrix;
        m_AmbisonicParameters->speakerCount = m_Record.speakerCount;
    }
}

void AudioSource::SetEffectsActive(bool active)
{
    if (m_EffectsInactive == !active)
        return;
    m_EffectsInactive = !active;
    if (m_SpatializerDSP)
        CHECKED(m_SpatializerDSP->setActive(active));
}

// ---- the per-update record ----

float AudioSource::EvaluateAtDistance(AnimationCurve& curve) const
{
    if (m_MaxDistance > 0 && curve.GetKeyCount() != 1)
        return curve.Evaluate(m_Record.distance / m_MaxDistance);
    return curve.GetKeyCount() > 0 ? curve.GetKey(0).value : 0.0f; // a script may leave a curve empty
}

float AudioSource::ComputeRolloff(const AudioManager* manager)
{
    const float x = m_Record.distance;
    switch (m_RolloffMode)
    {
        case kRolloffLogarithmic:
            return LogarithmicRolloff(x, m_MinDistance, manager ? manager->m_RolloffScale : 1.0f);
        case kRolloffLinear:
            return LinearRolloff(x, m_MinDistance, m_MaxDistance);
        case kRolloffCustom:
            return m_MaxDistance > 0 ? ClampAttenuation(m_RolloffCurve.Evaluate(x / m_MaxDistance)) : 1.0f;
        default:
            return 1.0f;
    }
}

void AudioSource::ComputeUpdateRecord()
{
    Transform* transform = GetTransformPtr();
    if (!transform)
        return;
    AudioManager* manager = GetAudioManagerPtr();
    AudioSourceUpdateRecord& r = m_Record;

    // 1. Where the source is and how it moves against the listener.
    r.position = transform->GetPosition();
    const TimeManager* time = GetTimeManagerPtr();
    r.velocity = (r.position - m_LastPosition) * (time ? time->GetActiveTime().inverseDeltaTime : 0.0f);
    AudioListener* listener = manager ? static_cast<AudioListener*>(manager->GetAudioListener()) : nullptr;
    if (listener)
    {
        r.listenerToSource = r.position - listener->GetLastPosition();
        r.relativeVelocity = r.velocity - listener->GetVelocity();
        r.distance = Magnitude(r.listenerToSource);
    }
    else
    {
        r.relativeVelocity = Vector3f(0, 0, 0);
        r.listenerToSource = Vector3f(0, 0, 1);
        r.distance = 0;
    }
    m_LastPosition = r.position;

    // 2-4. Curves read at the distance.
    r.spatialBlendLevel = std::clamp(EvaluateAtDistance(m_SpatialBlendCurve), 0.0f, 1.0f);
    const float spread = EvaluateAtDistance(m_SpreadCurve);
    r.spread = spread < 0 ? 0.0f : std::min(spread, 1.0f) * 360.0f;
    r.stereoPan = std::clamp(m_Pan2D, -1.0f, 1.0f);
    r.minDistance = m_MinDistance;
    r.maxDistance = m_MaxDistance;
    r.reverbZoneMix = m_BypassReverbZones ? 0.0f : std::clamp(EvaluateAtDistance(m_ReverbZoneMixCurve), 0.0f, 1.1f);
    r.reverbRoomLevel = ReverbRoomLevel(r.reverbZoneMix);

    // 5. Doppler, with the level of the previous computation.
    const float toSource[3] = {r.listenerToSource.x, r.listenerToSource.y, r.listenerToSource.z};
    const float relative[3] = {r.relativeVelocity.x, r.relativeVelocity.y, r.relativeVelocity.z};
    r.dopplerPitch = DopplerPitch(toSource, relative, manager ? manager->m_DopplerFactor : 1.0f, r.dopplerLevel, r.spatialBlendLevel);
    r.dopplerLevel = m_DopplerLevel;

    // 6-7. Matrices and speakers.
    r.sourceMatrix = transform->GetLocalToWorldMatrix();
    r.listenerMatrix = listener ? listener->GetListenerMatrix() : r.sourceMatrix;
    r.speakerCount = manager && manager->GetFMODSystem() ? SpeakerChannelCount(manager->GetActiveSpeakerMode()) : 2;

    // 8. Distance attenuation; a spatializer may compute its own.
    r.distanceAttenuation = ComputeRolloff(manager);
    if (m_SpatializerDSP && m_SpatializerData)
        if (VexalDistanceAttenuationCallback* callback = SpatialParameters(*m_SpatializerData).distanceAttenuation)
        {
            float replaced = r.distanceAttenuation;
            if (callback(AudioEffectDefinition::GetState(m_SpatializerDSP), r.distance, r.distanceAttenuation, &replaced) == 0)
                r.distanceAttenuation = replaced;
        }

    // 9. Audibility.
    r.volume = m_Volume;
    float audibility = 1.0f;
    if (m_SpatializerDSP && m_SpatializerData)
    {
        audibility = (r.distanceAttenuation - 1.0f) * SpatialParameters(*m_SpatializerData).spatialBlend + 1.0f;
        const VexalAudioEffectState* state = AudioEffectDefinition::GetState(m_SpatializerDSP);
        const bool attenuatesItself = state && state->wrapper && (state->wrapper->definition.flags & kEffectAppliesDistanceAttenuation);
        float inputMix = audibility;
        if (attenuatesItself)
            inputMix = 1.0f;
        else if (!m_SpatializePostEffects || m_BypassEffects)
        {
            r.volume *= audibility;
            audibility = 1.0f;
            inputMix = 1.0f;
        }
        audio::DSPConnection* connection = nullptr;
        if (CHECKED_AS(m_SpatializerDSP->getInput(0, nullptr, &connection), "dsp->getInput(0, NULL, &dspCon)") == audio::OK && connection)
            CHECKED_AS(connection->setMix(inputMix), "dspCon->setMix(gain)");
    }
    if (m_DryGroup)
        CHECKED_AS(m_DryGroup->setAudibilityFactor(audibility), "m_dryGroup->setAudibilityFactor(audibilityFactor)");

    // 10.
    r.mute = m_Mute;
    r.priority = m_Priority;
}

bool AudioSource::ApplyToChannel(SoundChannel& weakChannel)
{
    SoundChannelInstance* channel = weakChannel.Get(); // resolved once, not per call
    if (!channel)
        return true;
    const AudioSourceUpdateRecord& r = m_Record;
    const bool spatialized = m_SpatializerDSP && m_SpatializerData;
    const bool decoder = channel->GetEffectDSP() != nullptr;

    // 1-2. Attenuation, and the decoder's share of it.
    channel->m_AttenuationFactor = spatialized || (decoder && m_AmbisonicParameters) ? 1.0f : r.distanceAttenuation * r.spatialBlendLevel + (1.0f - r.spatialBlendLevel);
    if (decoder && m_AmbisonicParameters)
    {
        float attenuation = r.distanceAttenuation;
        if (VexalDistanceAttenuationCallback* callback = m_AmbisonicParameters->distanceAttenuation)
        {
            float replaced = attenuation;
            if (callback(AudioEffectDefinition::GetState(channel->GetEffectDSP()), r.distance, attenuation, &replaced) == 0)
                attenuation = replaced;
        }
        channel->m_SpareFactor = (attenuation - 1.0f) * m_AmbisonicParameters->spatialBlend + 1.0f;
    }

    // 3-5. Position and panning.
    const audio::VECTOR position = ToKit(r.position), velocity = ToKit(r.velocity);
    CHECKED(channel->set3DAttributes(&position, &velocity));
    if (spatialized || decoder)
    {
        CHECKED_AS(channel->set3DPanLevel(0.0f), "channel.set3DPanLevel(0.0f)");
        CHECKED_AS(channel->setPan(0.0f), "channel.setPan(0.0f)");
    }
    else
    {
        CHECKED_AS(channel->set3DPanLevel(r.spatialBlendLevel), "channel.set3DPanLevel(cache.spatialBlendLevel)");
        CHECKED_AS(channel->set3DSpread(r.spread), "channel.set3DSpread(cache.spread)");
        CHECKED_AS(channel->setPan(r.stereoPan), "channel.setPan(cache.stereoPan)");
    }
    if (m_SpatializerData)
    {
        AudioSpatializerParameters& p = SpatialParameters(*m_SpatializerData);
        p.spatialBlend = r.spatialBlendLevel;
        p.spread = r.spread;
        p.stereoPan = r.stereoPan;
        p.minDistance = r.minDistance;
        p.maxDistance = r.maxDistance;
        p.reverbZoneMix = r.reverbZoneMix;
    }
    if (m_AmbisonicParameters)
    {
        m_AmbisonicParameters->spatialBlend = r.spatialBlendLevel;
        m_AmbisonicParameters->spread = r.spread;
        m_AmbisonicParameters->stereoPan = r.stereoPan;
        m_AmbisonicParameters->reverbZoneMix = r.reverbZoneMix;
    }
    CHECKED_AS(channel->set3DMinMaxDistance(r.minDistance, r.maxDistance), "channel.set3DMinMaxDistance(cache.minDistance, cache.maxDistance)");

    // 6. Reverb: the plug-ins take the zone mix themselves.
    audio::REVERB_CHANNELPROPERTIES props{};
    CHECKED_AS(channel->getReverbProperties(&props), "channel.getReverbProperties(&props)");
    props.Room = m_SpatializerData || m_AmbisonicParameters ? -10000 : r.reverbRoomLevel;
    CHECKED_AS(channel->setReverbProperties(&props), "channel.setReverbProperties(&props)");

    // 7-9. Pitch, volume, mute and priority.
    channel->m_DopplerPitch = r.dopplerPitch;
    channel->UpdatePitch();
    channel->m_SourceVolume = r.volume * (decoder ? channel->m_SpareFactor : 1.0f);
    if (m_AmbisonicParameters)
        m_AmbisonicParameters->volume = r.mute ? 0.0f : r.volume;
    channel->UpdateVolume();
    CHECKED(channel->setMute(r.mute));
    CHECKED_AS(channel->setPriority(r.priority), "channel.setPriority(cache.priority)");

    // 10.
    channel->m_Spatialized = m_SpatializerDSP != nullptr;
    bool isVirtual = true;
    CHECKED(channel->isVirtual(&isVirtual));
    return isVirtual;
}
