#pragma once
// What the engine asks of the audio module, reached through GetIAudio(); absent until the
// module installs itself, and every caller has a path for no audio.

class MonoBehaviour;

class IAudio
{
public:
    virtual ~IAudio() = default;

    // The player's pause and quit.
    virtual void SetPause(bool paused) = 0;
    virtual void OnPlayerQuit() = 0;

    // The filter of a script behaviour with OnAudioFilterRead, and its DSP's bypass switch.
    virtual void* CreateBehaviourFilter(MonoBehaviour& behaviour) = 0;
    virtual void DestroyBehaviourFilter(void* filter) = 0;
    virtual void* GetOrCreateFilterDSP(void* filter) = 0;
    virtual int SetDSPBypass(void* dsp, bool bypass) = 0;
};
