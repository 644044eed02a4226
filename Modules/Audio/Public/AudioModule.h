#pragma once
// The audio module: the one IAudio through which the rest of the engine reaches audio, and
// the player-loop hooks it installs while it is initialised.
#include "Runtime/Interfaces/IAudio.h"

class AudioModule final : public IAudio
{
public:
    void SetPause(bool paused) override;
    void OnPlayerQuit() override;
    void SetListenerPause(bool paused) override;
    void SetApplicationPause(bool paused);
    void FixedUpdate() override;
    void Update() override;
    uint64_t GetDSPClock() override;
    int GetOutputSampleRate() override;
    int GetDSPBufferSize() override;
    void NotifyExternalOutputs(int which) override;
    AudioClip* CreateAudioClipFromStream(IWWWStream* stream, const char* url, bool asStream, bool compressed, int32_t audioType) override;
    bool IsSupportedStreamFormat(const char* url) override;
    void* CreateAudioCustomFilter(MonoBehaviour& behaviour) override;
    void DestroyAudioCustomFilter(void* filter) override;
    void* GetOrCreateFilterDSP(void* filter) override;
    void* GetFilterDSP(void* filter) override;
    int SetDSPBypass(void* dsp, bool bypass) override;
    void ApplyAudioSettings(int32_t mode) override;
    bool SelectOutputDriver(const AudioDriverGUID* id) override;
    void SetPreferredOutputDevice(const AudioDriverGUID* id) override;
    int GetNumOutputDrivers() override;
    bool IsAudioDisabled() override;
};

// The module's initialise and clean-up, as its registration installs them.
void InitializeAudioModule();
void CleanupAudioModule();
bool IsAudioModuleInitialized();

// The hooks the module puts in the player loop.
void AudioFixedUpdateHook();
void AudioUpdateHook();
void AudioFrameHook();

// Receivers of the external-output notifications; nothing in this player registers one.
typedef void AudioExternalOutputNotification(int which);
void RegisterAudioExternalOutput(AudioExternalOutputNotification* receiver);
void UnregisterAudioExternalOutput(AudioExternalOutputNotification* receiver);
