#include "Modules/Audio/Public/Director/AudioPlayable.h"
#include "Host/Audio/DSP.h"
#include "Modules/Audio/Public/AudioErrorCheck.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioSource.h"

namespace
{
constexpr const char* kSource = "Modules/Audio/Public/Director/AudioPlayable";
#define CHECKED(call) VX_FMOD_CHECK(kSource, call)
} // namespace

AudioPlayable::AudioPlayable() : Playable(kOutputAudio, nullptr, nullptr) {}

void AudioPlayable::AttachToChannelGroup(audio::System*) {}
void AudioPlayable::ProcessAudio(audio::System*, AudioSource*, bool, bool, uint64_t, int32_t) {}
void AudioPlayable::PrepareWeightConnection(audio::System*) {}
void AudioPlayable::OnAttached() {}
void AudioPlayable::DetachToMaster(audio::System*) {}
void AudioPlayable::ReleaseAudio() {}

bool AudioPlayable::IsAudioAvailable()
{
    AudioManager* manager = GetAudioManagerPtr();
    return manager != nullptr && manager->GetFMODSystem() != nullptr;
}

void AudioPlayable::Destroy()
{
    if (m_OwnsGroup && m_ChannelGroup && IsAudioAvailable())
        CHECKED(m_ChannelGroup->release());
    m_ChannelGroup = nullptr;
    m_OwnsGroup = m_Mixing = false;
    Playable::Destroy();
}

bool AudioPlayable::DisconnectOutput(int32_t port)
{
    bool result = Playable::DisconnectOutput(port);
    audio::ChannelGroup* shared = m_OwnsGroup ? nullptr : m_ChannelGroup;
    SetGroupOutputMix(m_ChannelGroup, 0.0f);
    ReleaseTree(this);
    SetGroupOutputMix(shared, 1.0f);
    return result;
}

void AudioPlayable::Traverse(TraversalCallback* pre, TraversalCallback* post, TraversalData& data)
{
    Playable* current = data.current;
    if (current == nullptr)
        return;
    // Kind 1 is made by the audio playables alone.
    AudioPlayable* audioCurrent = IsAudioPlayable(*current) ? static_cast<AudioPlayable*>(current) : nullptr;
    if (audioCurrent && pre)
        pre(*audioCurrent, data);
    const int32_t n = current->GetInputCount();
    int32_t first = 0, last = n;
    if (data.inputIndex != -1)
    {
        bool inRange = data.inputIndex >= 0 && data.inputIndex < n;
        first = inRange ? data.inputIndex : 0;
        last = inRange ? first + 1 : 0;
    }
    for (int32_t k = first; k < last; ++k)
    {
        const PlayableInputPort& port = current->ports->inputs[k];
        Playable* p = port.playable;
        if (p == nullptr)
            continue;
        const float w = port.weight;
        TraversalData child = data;
        child.current = p;
        child.inputIndex = -1;
        if (p->GetOutputCount() >= 2)
            for (int32_t o = 0; o < p->GetOutputCount(); ++o)
                if (p->ports->outputs[o] == current)
                    child.inputIndex = o;
        if (audioCurrent)
            child.ancestor = audioCurrent;
        child.weight = audioCurrent ? w : w * data.weight;
        child.chainWeight = n > 1 ? child.weight : data.chainWeight * w;
        child.needsOwnGroup = audioCurrent ? n > 1 : (n > 1 || data.needsOwnGroup);
        const bool playing = p->GetPlayState() == kPlayStatePlaying;
        child.audible = data.audible && playing;
        child.seek = data.seek && playing;
        Traverse(pre, post, child);
    }
    if (audioCurrent && post)
        post(*audioCurrent, data);
}

void AudioPlayable::SetGroupOutputMix(audio::ChannelGroup* group, float mix)
{
    if (group == nullptr || !IsAudioAvailable())
        return;
    audio::DSP* headDSP = nullptr;
    if (CHECKED(group->getDSPHead(&headDSP)) != audio::OK || headDSP == nullptr)
        return;
    int outputCount = 0;
    CHECKED(headDSP->getNumOutputs(&outputCount));
    if (outputCount <= 0)
        return;
    audio::DSPConnection* outputConnection = nullptr;
    if (CHECKED(headDSP->getOutput(0, NULL, &outputConnection)) == audio::OK && outputConnection)
        CHECKED(outputConnection->setMix(mix));
}

void AudioPlayable::AssignChannelGroup(AudioPlayable& playable, TraversalData& data)
{
    AudioPlayable* curr = &playable;
    audio::ChannelGroup* targetChannelGroup = data.ancestor ? data.ancestor->m_ChannelGroup : nullptr;
    if (targetChannelGroup == nullptr && data.targetSource)
    {
        data.targetSource->CreateChannelGroups();
        targetChannelGroup = data.targetSource->GetDryGroup();
    }
    if (targetChannelGroup == nullptr)
        if (AudioManager* manager = GetAudioManagerPtr())
            targetChannelGroup = manager->GetChannelGroup_NoFX_UseVolume();
    if (data.ancestor)
        data.ancestor->m_Mixing = data.needsOwnGroup;

    const auto markRefresh = [](audio::ChannelGroup* group) {
        SetGroupOutputMix(group, 0.0f);
        if (group)
            CHECKED(group->setUserData(reinterpret_cast<void*>(CHANNELGROUP_REFRESH_REQUIRED)));
    };
    if (data.needsOwnGroup && !curr->m_OwnsGroup)
    {
        if (data.fmodSystem == nullptr)
            return;
        SetGroupOutputMix(curr->m_ChannelGroup, 0.0f);
        audio::ChannelGroup* newGroup = nullptr;
        if (CHECKED(data.fmodSystem->createChannelGroup("AudioPlayable Group", &newGroup)) != audio::OK || newGroup == nullptr)
            return;
        if (targetChannelGroup)
            CHECKED(targetChannelGroup->addGroup(newGroup));
        curr->m_ChannelGroup = newGroup;
        curr->m_OwnsGroup = true;
        markRefresh(curr->m_ChannelGroup);
    }
    else if (!data.needsOwnGroup && !curr->m_OwnsGroup)
    {
        if (curr->m_ChannelGroup == targetChannelGroup)
            return;
        SetGroupOutputMix(curr->m_ChannelGroup, 0.0f);
        curr->m_ChannelGroup = targetChannelGroup;
        markRefresh(targetChannelGroup);
    }
    else if (!data.needsOwnGroup && curr->m_OwnsGroup)
    {
        SetGroupOutputMix(curr->m_ChannelGroup, 0.0f);
        if (data.discardGroups)
            data.discardGroups->push_back(curr->m_ChannelGroup);
        curr->m_ChannelGroup = targetChannelGroup;
        curr->m_OwnsGroup = false;
        markRefresh(targetChannelGroup);
    }
    else
    {
        audio::ChannelGroup* existingParent = nullptr;
        CHECKED(curr->m_ChannelGroup->getParentGroup(&existingParent));
        if (existingParent != targetChannelGroup && targetChannelGroup)
            CHECKED(targetChannelGroup->addGroup(curr->m_ChannelGroup));
    }
}

void AudioPlayable::Reattach(AudioPlayable& playable, TraversalData& data)
{
    audio::ChannelGroup* group = playable.m_ChannelGroup;
    if (group == nullptr)
        return;
    void* check = nullptr;
    CHECKED(group->getUserData(&check));
    if (reinterpret_cast<uintptr_t>(check) == CHANNELGROUP_REFRESH_REQUIRED)
    {
        playable.AttachToChannelGroup(data.fmodSystem);
        playable.OnAttached();
    }
    if (playable.m_OwnsGroup)
        CHECKED(group->setUserData(reinterpret_cast<void*>(CHANNELGROUP_REFRESH_CLEARED)));
}

void AudioPlayable::PrepareWeightConnection(AudioPlayable& playable, TraversalData& data) { playable.PrepareWeightConnection(data.fmodSystem); }

void AudioPlayable::ProcessAudio(AudioPlayable& playable, TraversalData& data)
{
    playable.ProcessAudio(data.fmodSystem, data.targetSource, data.audible, data.seek, data.dspClock, data.sampleRate);
}

void AudioPlayable::ApplyWeights(AudioPlayable& playable, TraversalData& data)
{
    AudioPlayable* curr = &playable;
    curr->ApplyWeight(data.weight);
    if (curr->m_Mixing && curr->m_ChannelGroup)
        CHECKED(curr->m_ChannelGroup->setAudibilityFactor(data.chainWeight));
    if (data.restoreMix && curr->m_OwnsGroup)
        SetGroupOutputMix(curr->m_ChannelGroup, 1.0f);
}

void AudioPlayable::ReleaseGroup(AudioPlayable& playable, TraversalData&)
{
    AudioPlayable* curr = &playable;
    if (curr->m_OwnsGroup && curr->m_ChannelGroup && IsAudioAvailable())
        CHECKED(curr->m_ChannelGroup->release());
    curr->m_ChannelGroup = nullptr;
    curr->m_OwnsGroup = curr->m_Mixing = false;
}

void AudioPlayable::ReleaseTree(Playable* root)
{
    TraversalData data;
    if (IsAudioAvailable())
        data.fmodSystem = GetAudioManager().GetFMODSystem();
    data.current = root;
    Traverse([](AudioPlayable& p, TraversalData&) { p.ReleaseAudio(); }, &ReleaseGroup, data);
}
