#pragma once
// A playable that plays one clip on a kit channel, started, stopped, delayed and scrubbed on
// the DSP clock so that the sound keeps to the graph's time.
#include "Modules/Audio/Public/Director/AudioPlayable.h"
#include "Modules/Audio/Public/Sound/SoundChannel.h"
#include "Runtime/BaseClasses/PPtr.h"

class AudioClip;
class PlayableGraph;

class AudioClipPlayable : public AudioPlayable
{
public:
    AudioClipPlayable() = default;
    ~AudioClipPlayable() override;

    static AudioClipPlayable* Create(PlayableGraph& graph, AudioClip* clip, bool looped);

    void SetClip(AudioClip* clip);
    AudioClip* GetClip() const;
    void SetLooped(bool looped);
    bool GetLooped() const { return m_Looped; }
    bool IsChannelPlaying() const;
    double GetStartDelay() const { return m_StartDelay; }
    void SetStartDelay(double delay);
    double GetPauseDelay() const { return m_PauseDelay; }
    void SetPauseDelay(double delay);
    const SoundChannel& GetChannel() const { return m_Channel; }

    void AttachToChannelGroup(host::audio::System* system) override;
    void ProcessAudio(host::audio::System* system, AudioSource* target, bool audible, bool seek, uint64_t dspClock, int32_t sampleRate) override;
    void DetachToMaster(host::audio::System* system) override;
    void ReleaseAudio() override;
    void ApplyWeight(float weight) override;

    void PrepareFrame(const PlayableTraversalContext& context) override;
    void SetTime(double time) override;
    void AdvanceTime(double delta) override;
    void SetApplicationPaused(bool paused) override;
    void OnPlayStateChanged(int32_t state) override;
    void* GetAsset() const override;
    bool ConnectInput(Playable* source, int32_t port, int32_t sourcePort) override;
    void Destroy() override;
    ScriptingClassPtr GetScriptClass() const override;
    bool IsOfScriptType(ScriptingClassPtr klass) const override;

private:
    void StopChannel();
    void Start(uint64_t dspClock, int32_t sampleRate);
    void Scrub(uint64_t dspClock, int32_t sampleRate);
    void StopAt(uint64_t dspClock);
    // `position` wrapped for a looping clip; false when nothing is to play.
    bool ClipPosition(const AudioClip& clip, uint64_t position, uint32_t& wrapped) const;
    bool NewChannel(AudioClip& clip, uint32_t position, float pitch, const char* positionText);
    void SetDelay(host::audio::DELAYTYPE type, uint64_t clock, const char* text);

    PPtr<AudioClip> m_Clip;
    bool m_Looped = false;
    bool m_ChannelActive = false;
    double m_StartDelay = 0;
    double m_PauseDelay = 0;
    bool m_TimeSet = false;
    bool m_DelaysChanged = false;
    float m_Speed = 1.0f;
    bool m_SpeedChanged = false;
    SoundChannel m_Channel;
    double m_ScrubTime = 0;
    uint64_t m_ScrubClock = 0;
    double m_ScrubDrift = 0;
};
