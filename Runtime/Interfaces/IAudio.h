#pragma once
// What the engine asks of the audio module, reached through GetIAudio(); absent until the
// module installs itself, and every caller has a path for no audio.
#include <cstdint>

class MonoBehaviour;
class AudioClip;
class IWWWStream;
struct AudioDriverGUID
{
    uint8_t bytes[16];
};

class IAudio
{
public:
    virtual ~IAudio() = default;

    // The player's pause (the application pause) and quit.
    virtual void SetPause(bool paused) = 0;
    virtual void OnPlayerQuit() = 0;

    virtual void SetListenerPause(bool paused) = 0;
    virtual void FixedUpdate() = 0;
    virtual void Update() = 0;
    virtual uint64_t GetDSPClock() = 0;
    virtual int GetOutputSampleRate() = 0;
    virtual int GetDSPBufferSize() = 0;
    // The external-output notifications: player start-up, each frame, scene loading, and two more.
    virtual void NotifyExternalOutputs(int which) = 0;
    virtual AudioClip* CreateAudioClipFromStream(IWWWStream* stream, const char* url, bool asStream, bool compressed, int32_t audioType) = 0;
    virtual bool IsSupportedStreamFormat(const char* url) = 0;

    // The filter of a script behaviour with OnAudioFilterRead, and its DSP's bypass switch.
    virtual void* CreateAudioCustomFilter(MonoBehaviour& behaviour) = 0;
    virtual void DestroyAudioCustomFilter(void* filter) = 0;
    virtual void* GetOrCreateFilterDSP(void* filter) = 0;
    virtual void* GetFilterDSP(void* filter) = 0;
    virtual int SetDSPBypass(void* dsp, bool bypass) = 0;

    // Settings and devices.
    virtual void ApplyAudioSettings(int32_t mode) = 0;
    virtual bool SelectOutputDriver(const AudioDriverGUID* id) = 0;
    virtual void SetPreferredOutputDevice(const AudioDriverGUID* id) = 0;
    virtual int GetNumOutputDrivers() = 0;
    virtual bool IsAudioDisabled() = 0;
};
