#pragma once
// The audio system's global manager: its settings, the kit it starts and shuts down, the
// fixed tree of channel groups every sound plays under, the master DSP that advances the
// engine's DSP clock, and the per-frame work: scheduled starts, pause, device changes and the
// configuration-changed notification.
#include <cstdint>
#include "Host/Audio/AudioTypes.h"
#include "Host/Audio/System.h"
#include "Modules/Audio/Public/AudioEffectHost.h"
#include "Modules/Audio/Public/AudioList.h"
#include "Modules/Audio/Public/Sound/SoundHandle.h"
#include "Runtime/BaseClasses/GameManager.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/DynamicArray.h"

class AudioMixer;
class ScriptBufferPool;
class SoundManager;
class SampleClip;
struct SoundChannel;


// What the manager asks of the audio objects it keeps lists of (sources, listeners, mixers,
// playable outputs); their owners implement it.
class AudioManagedObject
{
public:
    virtual void AudioFrameUpdate() {}
    virtual void AudioFixedUpdate() {}
    // Kit teardown and re-attachment after a restart.
    virtual void AudioCleanup() {}
    virtual void AudioReattach() {}
    // The channel a scheduled start applies to (null: none yet), and the pause refresh.
    virtual SoundChannel* GetScheduledChannel() { return nullptr; }
    virtual void MarkScheduledStart() {}
    virtual void RefreshPauseState() {}
    // A source's node in the active-source list, which a scheduled start links it into.
    virtual AudioList<AudioManagedObject>* GetActiveSourceNode() { return nullptr; }

protected:
    ~AudioManagedObject() = default;
};

// A node of one of the manager's lists; the object owns it.
struct AudioListNode : AudioList<AudioManagedObject>
{
    using AudioList::AudioList;
    double startTime = 0; // scheduled list only
};

// The audio-session block handed to the kit's init as its extra driver data.
struct AudioSessionBlock
{
    int32_t category; // 4 prepare for recording, else 2 mute others, else 1
    uint8_t forceSpeakerOutput;
    uint8_t mixWithOthers;
};

class AudioManager : public GlobalGameManager
{
    VX_DECLARE_OBJECT(AudioManager, GlobalGameManager)
    DECLARE_OBJECT_SERIALIZE()
public:
    AudioManager(MemLabelId label, CreationMode mode);

    void CleanupBeforeDestroy() override;
    void InitAfterLoad(int32_t mode) override;
    void CheckConsistency() override;
    void ResetToDefaults() override;

    // Start-up, shutdown and restart.
    bool InitializeFMOD(audio::OUTPUTTYPE outputType);
    void ShutdownFMOD();
    void ReloadFMOD(audio::OUTPUTTYPE* previousOutputOut = nullptr);
    bool ReportFMODError(audio::RESULT result, const char* message);
    // Sound creation for clips of a web stream, read through the clip's own file callbacks;
    // empty without a system.
    SoundHandle CreateFMODSound(const char* name, int soundType, int sampleFormat, int frequency, int channels, bool asStream, bool compressed,
                                SampleClip* clip);

    // The running manager.
    void Update();
    void FixedUpdate();
    void SetListenerPause(bool pause);
    void SetApplicationPause(bool pause);
    double GetDSPTime() const;
    uint64_t GetDSPClock() const;
    int GetOutputSampleRate() const;
    int GetDSPBufferSize() const;
    int GetNumOutputDrivers() const;
    bool SelectDriverByGUID(const audio::GUID* id);
    void SetPreferredOutputDevice(const audio::GUID* id);
    const char* GetSpatializerPluginName();
    const char* GetAmbisonicDecoderPluginName();
    void InvokeOnAudioConfigurationChanged();
    void ProcessScheduledSources();
    void UpdateListener(const audio::VECTOR& position, const audio::VECTOR& velocity, const audio::VECTOR& up, const audio::VECTOR& forward,
                        const float* listenerMatrix);

    // The lists (sources, listeners, scheduled sources, mixers, playable outputs).
    void AddAudioSource(AudioList<AudioManagedObject>& node);
    void RemoveAudioSource(AudioList<AudioManagedObject>& activeNode, AudioListNode& scheduledNode);
    void ScheduleSource(AudioListNode& scheduledNode, double time);
    void AddAudioListener(AudioList<AudioManagedObject>& node);
    void RemoveAudioListener(AudioList<AudioManagedObject>& node);
    void AddAudioMixer(AudioList<AudioManagedObject>& node);
    // Re-applies the routing of every active source and routes every listed mixer whose output
    // group belongs to `mixer` (every mixer when null), without going further.
    void RerouteOutputsTo(AudioMixer* mixer);
    // Releases the graph and constant of every listed mixer outputting into `mixer`, and of theirs.
    void UnloadMixersOutputtingTo(AudioMixer* mixer);
    void AddPlayableOutput(AudioList<AudioManagedObject>& node);
    void RemovePlayableOutput(AudioList<AudioManagedObject>& node);
    AudioManagedObject* GetAudioListener() const { return m_Listeners.prev != &m_Listeners ? m_Listeners.prev->owner : nullptr; }

    // State.
    audio::System* GetFMODSystem() const { return m_FMODSystem; }
    SoundManager* GetSoundManager() const { return m_SoundManager; }
    bool IsAudioDisabled() const { return m_DisableAudio; }
    void SetAudioDisabled(bool disabled) { m_DisableAudio = disabled; }
    audio::ChannelGroup* GetChannelGroup_FMODMaster() const { return m_ChannelGroup_FMODMaster; }
    audio::ChannelGroup* GetChannelGroup_FX_IgnoreVolume() const { return m_ChannelGroup_FX_IgnoreVol; }
    audio::ChannelGroup* GetChannelGroup_FX_UseVolume() const { return m_ChannelGroup_FX_UseVol; }
    audio::ChannelGroup* GetChannelGroup_NoFX_IgnoreVolume() const { return m_ChannelGroup_NoFX_IgnoreVol; }
    audio::ChannelGroup* GetChannelGroup_NoFX_UseVolume() const { return m_ChannelGroup_NoFX_UseVol; }
    audio::DSP* GetMasterDSP() const { return m_MasterDSP; }
    float GetMasterVolume() const { return m_CurrentVolume; }
    bool IsRunningOnEmulatedOutput() const { return m_RunningOnEmulatedOutput; }
    const core::string& GetLastErrorString() const { return m_LastErrorString; }
    audio::RESULT GetLastError() const { return m_LastError; }
    AudioSpatializerData& GetListenerSpatialData() { return m_ListenerSpatialData; }
    dynamic_array<AudioEffectRegistryEntry>& GetEffectRegistry() { return m_EffectRegistry; }
    uint64_t GetPausedDSPTime() const { return m_PausedDSPTime; }
    bool IsListenerPaused() const { return m_IsListenerPaused; }
    bool IsApplicationPaused() const { return m_IsApplicationPaused; }
    // The mode the kit mixes at: the setting lowered to the driver's, or stereo when the kit refused it.
    int32_t GetActiveSpeakerMode() const { return m_KitSpeakerMode; }
    // Created on first call (main thread); the mixer thread only peeks.
    ScriptBufferPool* GetScriptBufferPool();
    ScriptBufferPool* PeekScriptBufferPool() const { return m_ScriptBufferPool; }
    void RefreshScriptBufferPool();
    int GetNotificationDepth() const { return m_NotificationDepth; }
    // The kit's system callback: device-list changes, and the refusal of a type-7 call with data.
    static audio::RESULT FMODSystemCallback(audio::System* system, audio::SYSTEM_CALLBACKTYPE type, void* data1, void* data2);

    // Settings, as stored.
    float m_Volume;
    float m_RolloffScale;
    float m_DopplerFactor;
    int32_t m_DefaultSpeakerMode;
    int32_t m_SampleRate;
    int32_t m_DSPBufferSize;
    int32_t m_VirtualVoiceCount;
    int32_t m_RealVoiceCount;
    core::string m_SpatializerPlugin{kMemAudio};
    core::string m_AmbisonicDecoderPlugin{kMemAudio};
    bool m_DisableAudio;
    bool m_VirtualizeEffects;
    int32_t m_RequestedDSPBufferSize;

private:
    enum class OutputMode
    {
        kPreferred,
        kDriverRate,
    };
    bool TryInitializeOutput(OutputMode mode, audio::OUTPUTTYPE outputType);
    bool CreateChannelGroups();
    void RerouteReverbDSPs();
    void ReleaseKitObjects();
    void UpdatePauseState();
    void UpdateMixers();
    const char* FindPluginName(const core::string& configured, core::string& cached, uint64_t flag);

    // The host's clock as this frame's update read it, which the kit mixes up to.
    double m_FrameClock = 0.0;

    // The active configuration of the last initialisation.
    struct Configuration
    {
        int32_t speakerMode = 2, sampleRate = 0, dspBufferSize = 0, virtualVoices = 512, realVoices = 32, requestedDSPBufferSize = 0;
    };

    float m_CurrentVolume = 1.0f;
    bool m_IsListenerPaused = false;
    bool m_IsApplicationPaused = false;
    AudioList<AudioManagedObject> m_Sources, m_Listeners, m_Mixers, m_PlayableOutputs;
    AudioListNode m_ScheduledSources;
    audio::System* m_FMODSystem = nullptr;
    audio::ChannelGroup* m_ChannelGroup_FMODMaster = nullptr;
    audio::ChannelGroup* m_ChannelGroup_FX_IgnoreVol = nullptr;
    audio::ChannelGroup* m_ChannelGroup_FX_UseVol = nullptr;
    audio::ChannelGroup* m_ChannelGroup_NoFX_IgnoreVol = nullptr;
    audio::ChannelGroup* m_ChannelGroup_NoFX_UseVol = nullptr;
    unsigned int m_DriverCaps = 0;
    audio::SPEAKERMODE m_DriverSpeakerMode = audio::SPEAKERMODE_STEREO;
    core::string m_CachedSpatializerPlugin{kMemAudio};
    core::string m_CachedAmbisonicDecoderPlugin{kMemAudio};
    AudioSpatializerData m_ListenerSpatialData;
    Configuration m_Active;
    // Apart from the snapshot, which keeps the setting so that loading the same settings restarts nothing.
    int32_t m_KitSpeakerMode = 2;
    core::string m_LastErrorString{kMemAudio};
    audio::RESULT m_LastError = audio::OK;
    uint64_t m_PausedDSPTime = 0;
    uint64_t m_PauseStartDSPTime = 0;
    bool m_PauseStarted = false; // a pause may start at clock 0
    int m_DefaultDSPBufferLength = 0;
    SoundManager* m_SoundManager = nullptr;
    ScriptBufferPool* m_ScriptBufferPool = nullptr;
    bool m_ConfigurationChanged = false;
    bool m_DeviceWasChanged = false;
    bool m_ResetRequested = false;
    int m_NotificationDepth = 0;
    audio::DSP* m_MasterDSP = nullptr;
    AudioEffectDefinitionWrapper* m_MasterDefinition = nullptr;
    dynamic_array<AudioEffectRegistryEntry> m_EffectRegistry{kMemAudio};
    audio::GUID m_CurrentDriverGUID{};
    audio::GUID m_PreferredDeviceGUID{};
    bool m_RunningOnEmulatedOutput = false;
    unsigned int m_RecorderHandle = 0;
    audio::OutputInstance* m_RecorderInstance = nullptr;
    int m_RecorderFormat = 0;
    AudioSessionBlock m_Session{1, 0, 1}; // lives as long as the kit may look at it
};

AudioManager& GetAudioManager();
AudioManager* GetAudioManagerPtr();

// The engine memory label the kit's allocations of a memory type are made under.
MemLabelId LabelForKitMemory(audio::MEMORY_TYPE type);

// The kit's file callbacks over the engine's files; they answer the kit's result codes.
namespace AudioKitFiles
{
audio::RESULT Open(const char* name, int unicode, unsigned int* fileSize, void** handle, void** userData);
audio::RESULT Close(void* handle, void* userData);
audio::RESULT Read(void* handle, void* buffer, unsigned int size, unsigned int* bytesRead, void* userData);
audio::RESULT Seek(void* handle, unsigned int position, void* userData);
} // namespace AudioKitFiles
