#pragma once
// The native side of a script filter: a kit DSP whose read callback, on the kit's mixer
// thread, hands each block to the behaviour's OnAudioFilterRead and writes back its result.
// The DSP's user data is a guard the mixer thread locks, so the filter can go at any time.
#include <mutex>
#include "Host/Audio/AudioTypes.h"
#include "Runtime/Utilities/DynamicArray.h"

namespace audio = host::audio;

class AudioListener;
class GameObject;
class AudioSource;
class MonoBehaviour;
struct ScriptingDomain;

class AudioCustomFilter
{
public:
    explicit AudioCustomFilter(MonoBehaviour& behaviour);
    virtual ~AudioCustomFilter();

    audio::DSP* GetOrCreateDSP();
    audio::DSP* GetDSP() const { return m_DSP; }
    void Release();
    MonoBehaviour& GetBehaviour() const { return *m_Behaviour; }

    AudioSource* m_PlayedBy = nullptr;
    AudioListener* m_Listener = nullptr;
    // The DSP's bypass kept across a kit restart; a new DSP starts bypassed.
    bool m_SavedBypassState = true;

    // What the DSP's user data holds; outlives the filter until the kit releases the DSP.
    struct Guard
    {
        AudioCustomFilter* filter;
        std::mutex mutex;
        bool oversizeLogged = false; // an oversized read is reported once per filter
    };

    // The kit's callbacks of every filter DSP (mixer thread).
    static audio::RESULT ReadCallback(audio::DSP_STATE* state, float* in, float* out, unsigned int length, int inChannels, int outChannels);
    static audio::RESULT ReleaseCallback(audio::DSP_STATE* state);

private:
    void CreateDSP();

    audio::DSP* m_DSP = nullptr;
    ScriptingDomain* m_Domain = nullptr;
    MonoBehaviour* m_Behaviour;
};

// The script filters of the game object's behaviours in component order; `create` makes the
// missing ones of behaviours that can have one.
void CollectScriptFilters(GameObject& go, bool create, dynamic_array<AudioCustomFilter*>& out);
