#include "Modules/Audio/Public/Director/AudioMixerPlayable.h"
#include <new>
#include "Modules/Audio/Bindings/AudioModuleScriptingClasses.h"
#include "Modules/Audio/Public/AudioErrorCheck.h"
#include "Runtime/Director/Core/PlayableGraph.h"

namespace
{
constexpr const char* kSource = "Modules/Audio/Public/Director/AudioMixerPlayable";
#define CHECKED(call) VX_FMOD_CHECK(kSource, call)
#define CHECKED_AS(call, text) CheckFMODResult((call), kSource, __LINE__, text)
} // namespace

AudioMixerPlayable* AudioMixerPlayable::Create(PlayableGraph& graph, int32_t inputCount, bool normalizeInputVolumes)
{
    void* storage = PlayableGraph::AllocatePlayableStorage(graph, sizeof(AudioMixerPlayable), nullptr);
    AudioMixerPlayable* playable = new (storage) AudioMixerPlayable();
    PlayableGraph::AddPlayable(graph, playable, nullptr);
    playable->SetInputCount(inputCount);
    playable->m_NormalizeInputVolumes = normalizeInputVolumes;
    return playable;
}

void AudioMixerPlayable::AttachToChannelGroup(audio::System* fmodSystem)
{
    if (m_ChannelGroup == nullptr || fmodSystem == nullptr)
        return;
    if (m_DSP == nullptr &&
        CHECKED_AS(fmodSystem->createDSPByType(audio::DSP_TYPE_MIXER, &m_DSP), "fmodSystem->createDSPByType(FMOD_DSP_TYPE_MIXER, &m_DSP)") != audio::OK)
        return;
    CHECKED(m_DSP->remove());
    CHECKED(m_ChannelGroup->addDSP(m_DSP, NULL));
}

void AudioMixerPlayable::PrepareWeightConnection(audio::System*)
{
    if (m_DSP == nullptr)
        return;
    int outputCount = 0;
    CHECKED(m_DSP->getNumOutputs(&outputCount));
    if (outputCount > 0)
        CHECKED(m_DSP->getOutput(0, NULL, &m_DSPConnection));
}

void AudioMixerPlayable::OnAttached() { m_DSPConnection = nullptr; }

void AudioMixerPlayable::DetachToMaster(audio::System*)
{
    if (m_DSP)
        CHECKED(m_DSP->remove());
    m_DSPConnection = nullptr;
}

void AudioMixerPlayable::ReleaseAudio()
{
    if (m_DSP && IsAudioAvailable())
    {
        CHECKED(m_DSP->remove());
        CHECKED(m_DSP->release());
    }
    m_DSP = nullptr;
    m_DSPConnection = nullptr;
}

void AudioMixerPlayable::ApplyWeight(float attenuation)
{
    if (m_DSPConnection)
        CHECKED(m_DSPConnection->setMix(attenuation));
}

void AudioMixerPlayable::Destroy()
{
    ReleaseAudio();
    AudioPlayable::Destroy();
}

ScriptingClassPtr AudioMixerPlayable::GetScriptClass() const
{
    AudioModuleScriptingClasses* table = FindAudioModuleScriptingClasses();
    return table ? table->audioMixerPlayable : nullptr;
}

bool AudioMixerPlayable::IsOfScriptType(ScriptingClassPtr klass) const { return klass != nullptr && klass == GetScriptClass(); }
