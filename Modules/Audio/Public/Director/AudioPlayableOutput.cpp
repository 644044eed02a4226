#include "Modules/Audio/Public/Director/AudioPlayableOutput.h"
#include <cstring>
#include "Modules/Audio/Bindings/AudioModuleScriptingClasses.h"
#include "Modules/Audio/Public/AudioErrorCheck.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/Director/AudioPlayable.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Director/Core/PlayableManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Utilities/Crc32.h"

namespace
{
constexpr const char* kSource = "Modules/Audio/Public/Director/AudioPlayableOutput";
#define CHECKED_AS(call, text) CheckFMODResult((call), kSource, __LINE__, text)
} // namespace

AudioPlayableOutput::AudioPlayableOutput(PlayableGraph& owner, uint32_t nameHash) : PlayableOutput(owner)
{
    id = int32_t(nameHash);
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->AddPlayableOutput(m_OutputNode);
}

AudioPlayableOutput* AudioPlayableOutput::Create(PlayableGraph& graph, const char* name)
{
    uint32_t hash = ComputeCrc32(name, name ? std::strlen(name) : 0);
    AudioPlayableOutput* output = VX_NEW(AudioPlayableOutput, kMemDirector, graph, hash);
    PlayableGraph::AddOutput(graph, output);
    return output;
}

void AudioPlayableOutput::Cleanup()
{
    if (AudioManager* manager = GetAudioManagerPtr())
        manager->RemovePlayableOutput(m_OutputNode);
    m_OutputNode.Unlink();
}

ScriptingClassPtr AudioPlayableOutput::GetScriptClass() const
{
    AudioModuleScriptingClasses* table = FindAudioModuleScriptingClasses();
    return table ? table->audioPlayableOutput : nullptr;
}

bool AudioPlayableOutput::IsOfScriptType(ScriptingClassPtr klass) const { return klass != nullptr && klass == GetScriptClass(); }

void AudioPlayableOutput::GetProcessCallbacks(dynamic_array<ProcessCallbackRequest>& list) const
{
    list.push_back(ProcessCallbackRequest{&AudioPlayableOutput::OnApplyFMOD, kDirectorLateUpdate});
}

bool AudioPlayableOutput::SetSourcePlayable(Playable* playable)
{
    AudioPlayable::ReleaseTree(GetSourcePlayable());
    m_Refresh = true;
    return PlayableOutput::SetSourcePlayable(playable);
}

AudioSource* AudioPlayableOutput::GetTarget() const { return m_Target; }

void AudioPlayableOutput::SetTarget(AudioSource* source)
{
    m_Target = source;
    m_Refresh = true;
}

void AudioPlayableOutput::SetTarget(Object* target) { SetTarget(target && target->Is<AudioSource>() ? static_cast<AudioSource*>(target) : nullptr); }

void AudioPlayableOutput::PrepareOutputFrame(EvaluationFrame& frame)
{
    m_FrameDSPClock = frame.clock;
    m_FrameSampleRate = int32_t(frame.sampleRate);
    m_Seek = frame.evaluationKind == kEvaluationManualEvaluate;
}

void AudioPlayableOutput::AudioCleanup()
{
    AudioPlayable::ReleaseTree(GetSourcePlayable());
    m_Refresh = true;
}

void AudioPlayableOutput::Reset()
{
    m_FrameSampleRate = 0;
    m_FrameDSPClock = 0;
    m_Refresh = false;
    m_Seek = false;
}

void AudioPlayableOutput::Apply(audio::System* system)
{
    Playable* source = GetSourcePlayable();
    if (source == nullptr || m_FrameDSPClock == 0)
        return;
    if (source->lastFrameId != graph->frameId)
        return Reset();
    const int32_t state = source->GetPlayState();
    AudioSource* target = GetTarget();
    const PlayableManager* playables = GetPlayableManagerPtr();
    const bool playerPaused = playables && playables->IsApplicationPaused();
    const bool targetLive = target == nullptr || (target->IsActive() && target->GetEnabled());
    AudioPlayable::TraversalData data;
    data.targetSource = target;
    data.fmodSystem = system;
    data.current = source;
    // As for any node reached from above: the port picks an input only among several outputs.
    data.inputIndex = source->GetOutputCount() >= 2 ? sourceOutputPort : -1;
    data.audible = PlayableGraph::IsPlaying(*graph) && !playerPaused && graph->timeUpdateMode != kDirectorUpdateManual && state == kPlayStatePlaying && targetLive;
    data.seek = m_Seek && m_EvaluateOnSeek && state == kPlayStatePlaying;
    data.dspClock = m_FrameDSPClock;
    data.sampleRate = m_FrameSampleRate;
    if (m_Refresh)
    {
        dynamic_array<audio::ChannelGroup*> discardGroups(kMemTempAlloc);
        AudioPlayable::TraversalData refresh = data;
        refresh.restoreMix = true;
        refresh.discardGroups = &discardGroups;
        AudioPlayable::Traverse(&AudioPlayable::AssignChannelGroup, &AudioPlayable::Reattach, refresh);
        AudioPlayable::Traverse(&AudioPlayable::PrepareWeightConnection, &AudioPlayable::ApplyWeights, refresh);
        for (size_t i = 0; i < discardGroups.size(); ++i)
            CHECKED_AS(discardGroups[i]->release(), "discardGroups[i]->release()");
    }
    AudioPlayable::Traverse(&AudioPlayable::ProcessAudio, &AudioPlayable::ApplyWeights, data);
    Reset();
}

void AudioPlayableOutput::OnApplyFMOD(PlayableOutput* const* outputs, size_t count, int32_t)
{
    AudioManager* manager = GetAudioManagerPtr();
    audio::System* system = manager ? manager->GetFMODSystem() : nullptr;
    if (system == nullptr)
    {
        ErrorString("AudioPlayableOutput::OnApplyFMOD: Could not get FMOD System.");
        return;
    }
    // Only audio outputs register this processor.
    for (size_t i = 0; i < count; ++i)
        static_cast<AudioPlayableOutput*>(outputs[i])->Apply(system);
}
