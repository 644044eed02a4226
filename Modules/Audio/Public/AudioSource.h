#pragma once
// The components that make and hear sound in a scene. AudioBehaviour is their common base;
// AudioSource plays clips at its game object's position through two channel groups of its
// own, and every update pushes one record of 3D and mixing values into each of its channels.
#include <cstdint>
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioSpatialMath.h"
#include "Modules/Audio/Public/Sound/SoundChannel.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/ClassNamedPPtr.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/DynamicArray.h"

class AudioClip;
class AudioCustomFilter;
class AudioListener;
class Transform;

class AudioBehaviour : public Behaviour
{
    VX_DECLARE_OBJECT(AudioBehaviour, Behaviour)
public:
    AudioBehaviour(MemLabelId label, CreationMode mode) : Behaviour(label, mode) {}
};

// A spatializer property a script set: extension and property name ids and the value.
struct AudioExtensionProperty
{
    int32_t extensionName;
    int32_t propertyName;
    float value;
};

// The extension properties of a source or listener, with the scripts' by-index reads.
struct AudioExtensionProperties
{
    dynamic_array<AudioExtensionProperty> entries{kMemAudio};
    int Count() const { return int(entries.size()); }
    int32_t ExtensionName(int index) const { return InRange(index) ? entries[index].extensionName : 0; }
    int32_t PropertyName(int index) const { return InRange(index) ? entries[index].propertyName : 0; }
    float Value(int index) const { return InRange(index) ? entries[index].value : 0.0f; }
    // Every entry of the extension goes; the last entry moves into each gap.
    void ClearExtension(int32_t extensionName);

private:
    bool InRange(int index) const { return index >= 0 && index < Count(); }
};

// The values computed at each update and pushed into every channel of the source.
struct AudioSourceUpdateRecord
{
    Vector3f position, velocity;
    float distance;
    Vector3f relativeVelocity, listenerToSource;
    float spatialBlendLevel, spread, stereoPan, minDistance, maxDistance, reverbZoneMix;
    int32_t reverbRoomLevel;
    float dopplerPitch, dopplerLevel;
    Matrix4x4f sourceMatrix, listenerMatrix;
    int32_t speakerCount;
    float distanceAttenuation, volume;
    bool mute;
    int32_t priority;
};

// What a spatializer or ambisonic decoder may set to compute the distance attenuation itself.
typedef int VexalDistanceAttenuationCallback(VexalAudioEffectState* state, float distance, float attenuation, float* result);

// The 32 spatial bytes of a spatializer's block (AudioSpatializerData::spatialParameters).
struct AudioSpatializerParameters
{
    float spatialBlend, reverbZoneMix, spread, stereoPan;
    VexalDistanceAttenuationCallback* distanceAttenuation;
    float minDistance, maxDistance;
};
static_assert(sizeof(AudioSpatializerParameters) == 32);

// The settings of a source's ambisonic decoder: its spatial values and the parameter values
// to give the decoder (+infinity: not set yet, read back from the decoder).
struct AudioAmbisonicParameters
{
    Matrix4x4f listenerMatrix, sourceMatrix;
    float spatialBlend = 0, reverbZoneMix = 0, spread = 0, stereoPan = 0;
    VexalDistanceAttenuationCallback* distanceAttenuation = nullptr;
    int32_t speakerCount = 0;
    float volume = 1;
    dynamic_array<float> parameters{kMemAudio};
};

class AudioSource : public AudioBehaviour, public AudioManagedObject
{
    VX_DECLARE_OBJECT(AudioSource, AudioBehaviour)
    DECLARE_OBJECT_SERIALIZE()
public:
    AudioSource(MemLabelId label, CreationMode mode);
    ~AudioSource() override;

    void CleanupBeforeDestroy() override;
    void InitAfterLoad(int32_t mode) override;
    void CheckConsistency() override;
    void ResetToDefaults() override;
    void Update() override;
    void FixedUpdate() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // Playing.
    void Play(double delay = 0);
    void PlayOneShot(AudioClip& clip, float volumeScale);
    void Stop(bool stopOneShots);
    void Pause();
    bool IsPlaying() const;
    bool IsPaused() const { return m_Paused; }
    void SetScheduledEndTime(double time);
    float GetTime() const;
    void SetTime(float seconds);
    uint32_t GetTimeSamples() const;
    void SetTimeSamples(uint32_t samples);
    void GetOutputData(float* samples, int count, int channelOffset);
    void GetSpectrumData(float* samples, int count, int channelOffset, int windowType);
    void AddExtraChannel(SoundChannel channel);
    void RemoveExtraChannel(SoundChannel channel);
    void AddPlayableChannel(SoundChannel channel);

    // Settings.
    AudioClip* GetClip() const;
    void SetClip(AudioClip* clip);
    float GetVolume() const { return m_Volume; }
    void SetVolume(float volume);
    float GetPitch() const { return m_Pitch; }
    void SetPitch(float pitch);
    bool GetLoop() const { return m_Loop; }
    void SetLoop(bool loop);
    bool GetPlayOnAwake() const { return m_PlayOnAwake; }
    void SetPlayOnAwake(bool play) { m_PlayOnAwake = play; }
    bool GetSpatialize() const { return m_Spatialize; }
    void SetSpatialize(bool spatialize);
    void SetIgnoreListenerVolume(bool ignore);
    void SetIgnoreListenerPause(bool ignore);
    AudioExtensionProperties& GetExtensionProperties() { return m_ExtensionProperties; }

    // Mixing.
    void ApplyParameters();
    void CreateChannelGroups();
    void ApplyOutputRouting();
    void RebuildFilterChain();
    void ComputeUpdateRecord();
    bool ApplyToChannel(SoundChannel& channel);
    void SetEffectsActive(bool active);
    void SetupAmbisonicDecoder(SoundChannel& channel);
    void RefreshPluginParameters();
    void ApplyPauseState();

    const AudioSourceUpdateRecord& GetUpdateRecord() const { return m_Record; }
    audio::ChannelGroup* GetDryGroup() const { return m_DryGroup; }
    audio::ChannelGroup* GetWetGroup() const { return m_WetGroup; }
    audio::DSP* GetSpatializerDSP() const { return m_SpatializerDSP; }
    const SoundChannel& GetMainChannel() const { return m_Channel; }
    bool HasScheduledStart() const { return m_HasScheduledStart; }
    bool IsConverted() const { return m_Converted; }
    AudioCustomFilter* GetPlayedFilter() const { return m_PlayedFilter; }
    bool AreEffectsInactive() const { return m_EffectsInactive; }
    size_t GetOneShotCount() const;

    // The manager's view.
    void AudioFrameUpdate() override { Update(); }
    void AudioFixedUpdate() override { FixedUpdate(); }
    void AudioCleanup() override;
    void AudioReattach() override { InitAfterLoad(0); }
    SoundChannel* GetScheduledChannel() override { return &m_Channel; }
    void MarkScheduledStart() override { m_HasScheduledStart = true; }
    void RefreshPauseState() override { ApplyPauseState(); }
    AudioList<AudioManagedObject>* GetActiveSourceNode() override { return &m_ManagerNode; }

    // Serialized settings, in stored-member order.
    AnimationCurve m_SpatialBlendCurve, m_ReverbZoneMixCurve, m_SpreadCurve, m_RolloffCurve;
    int32_t m_Priority = 128;
    float m_DopplerLevel = 1, m_MinDistance = 1, m_MaxDistance = 500, m_Pan2D = 0;
    float m_Pitch = 1, m_Volume = 1;
    int32_t m_RolloffMode = kRolloffLogarithmic;
    bool m_Loop = false, m_Mute = false, m_Spatialize = false, m_SpatializePostEffects = false;
    bool m_BypassEffects = false, m_BypassListenerEffects = false, m_BypassReverbZones = false;
    PPtr<AudioClip> m_AudioClip;
    struct MixerGroupClassName
    {
        static const char* Get() { return "AudioMixerGroup"; }
        static const RuntimeTypeInfo* Record() { return &TypeRecords::AudioMixerGroup; }
    };
    ClassNamedPPtr<MixerGroupClassName> m_OutputAudioMixerGroup;
    bool m_PlayOnAwake = true;

private:
    struct OneShot
    {
        AudioList<OneShot> link{this};
        AudioSource* owner;
        SoundChannel channel;
    };
    template <class F>
    void ForEachOneShot(F&& visit);
    void FreeOneShot(OneShot& node);
    void ReleaseIdleEffects(bool force);
    void StopChannels(bool stopOneShots);
    bool CanPlay(AudioClip* clip, const char* ambisonicWarning);
    void PrepareClip(AudioClip* clip);
    bool PlayScriptFilter();
    void UpdateSpatializer();
    void Process();
    void ReleaseFilterDSPs();
    void RemoveFilterDSPsFromGraph();
    void PutInDryGroup(SoundChannel& channel);
    float EvaluateAtDistance(AnimationCurve& curve) const;
    float ComputeRolloff(const AudioManager* manager);
    AudioCustomFilter* FirstFilterWithDSP();
    // The script filters of the game object's behaviours, in component order.
    template <class F>
    void ForEachFilter(bool create, F&& visit);
    Transform* GetTransformPtr() const;

    // What every update reads, together ahead of the rest: a frame visits hundreds of sources.
    Transform* m_Transform = nullptr; // looked up once while in the manager
    int32_t m_VelocityUpdateMode = 0;
    bool m_PlayPending = false;
    bool m_EffectsInactive = false;
    AudioList<AudioManagedObject> m_ManagerNode{this};
    AudioList<OneShot> m_OneShots;
    SoundChannel m_Channel;
    dynamic_array<SoundChannel> m_UpdateChannels{kMemAudio};
    dynamic_array<SoundChannel> m_ExtraChannels{kMemAudio};
    audio::ChannelGroup* m_DryGroup = nullptr;
    audio::DSP* m_SpatializerDSP = nullptr;
    AudioSpatializerData* m_SpatializerData = nullptr;
    AudioAmbisonicParameters* m_AmbisonicParameters = nullptr;
    Vector3f m_LastPosition;
    AudioSourceUpdateRecord m_Record{};

    bool m_IgnoreListenerPause = false;
    AudioListNode m_PendingPlayNode{this};
    double m_PlayDelay = 0;
    audio::ChannelGroup* m_WetGroup = nullptr;
    AudioExtensionProperties m_ExtensionProperties;
    bool m_IgnoreListenerVolume = false;
    bool m_HasScheduledStart = false;
    bool m_HasScheduledEnd = false;
    uint64_t m_PauseClock = 0;
    uint32_t m_PendingTimeSamples = 0;
    bool m_Paused = true;
    AudioCustomFilter* m_PlayedFilter = nullptr;
    bool m_Converted = false;
};

enum AudioVelocityUpdateMode : int32_t
{
    kVelocityUpdateAuto = 0,
    kVelocityUpdateFixed = 1,
    kVelocityUpdateDynamic = 2,
};
// Resolves an automatic mode once: fixed update under a 3D rigid body (on the game object or an
// ancestor), else update.
void ResolveVelocityUpdateMode(int32_t& mode, const Vexal::Component& component);
