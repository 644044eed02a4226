#pragma once
// A playable that mixes its inputs by their weights: a kit mixer unit on its group whose output
// connection carries the playable's own weight.
#include "Host/Audio/DSP.h"
#include "Modules/Audio/Public/Director/AudioPlayable.h"

class PlayableGraph;

class AudioMixerPlayable : public AudioPlayable
{
public:
    static AudioMixerPlayable* Create(PlayableGraph& graph, int32_t inputCount, bool normalizeInputVolumes);

    void AttachToChannelGroup(host::audio::System* system) override;
    void PrepareWeightConnection(host::audio::System* system) override;
    void OnAttached() override;
    void DetachToMaster(host::audio::System* system) override;
    void ReleaseAudio() override;
    void ApplyWeight(float weight) override;

    void Destroy() override;
    ScriptingClassPtr GetScriptClass() const override;
    bool IsOfScriptType(ScriptingClassPtr klass) const override;

    host::audio::DSP* m_DSP = nullptr;
    host::audio::DSPConnection* m_DSPConnection = nullptr;
    // Kept as created; the mix does not use it.
    bool m_NormalizeInputVolumes = false;
};
