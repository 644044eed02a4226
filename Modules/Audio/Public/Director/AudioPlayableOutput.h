#pragma once
// A playable graph's audio sink: after each evaluation it lays its playable tree's channel
// groups out under an audio source (or the manager's plain group) and plays the clips in it.
#include <cstdint>
#include "Modules/Audio/Public/AudioManager.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Director/Core/PlayableOutput.h"

class AudioSource;

class AudioPlayableOutput : public PlayableOutput, public AudioManagedObject
{
public:
    AudioPlayableOutput(PlayableGraph& graph, uint32_t nameHash);

    static AudioPlayableOutput* Create(PlayableGraph& graph, const char* name);
    // The processor the graph runs after evaluation with every audio output that registered it.
    static void OnApplyFMOD(PlayableOutput* const* outputs, size_t count, int32_t phase);

    AudioSource* GetTarget() const;
    void SetTarget(AudioSource* source);
    bool GetEvaluateOnSeek() const { return m_EvaluateOnSeek; }
    void SetEvaluateOnSeek(bool evaluate) { m_EvaluateOnSeek = evaluate; }
    bool NeedsRefresh() const { return m_Refresh; }

    void Cleanup() override;
    ScriptingClassPtr GetScriptClass() const override;
    bool IsOfScriptType(ScriptingClassPtr klass) const override;
    int32_t GetOutputType() const override { return kOutputAudio; }
    void GetProcessCallbacks(dynamic_array<ProcessCallbackRequest>& list) const override;
    bool SetSourcePlayable(Playable* playable) override;
    // The director binds its audio tracks' sources here.
    void SetTarget(Object* target) override;
    void OnSourceChanged() override { m_Refresh = true; }
    void PrepareOutputFrame(EvaluationFrame& frame) override;

    // The manager's shutdown frees the tree's groups; the next apply lays them out again.
    void AudioCleanup() override;

private:
    void Apply(host::audio::System* system);
    void Reset();

    AudioList<AudioManagedObject> m_OutputNode{this};
    PPtr<AudioSource> m_Target;
    bool m_Refresh = false;
    uint64_t m_FrameDSPClock = 0;
    int32_t m_FrameSampleRate = 0;
    bool m_Seek = false;
    bool m_EvaluateOnSeek = true;
};
