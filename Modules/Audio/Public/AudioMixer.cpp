#include "Modules/Audio/Public/AudioMixer.h"
#include <cstring>
#include <limits>
#include "Host/Audio/ChannelGroup.h"
#include "Host/Audio/DSP.h"
#include "Modules/Audio/Public/AudioErrorCheck.h"
#include "Modules/Audio/Public/Mixer/AudioMixerConstantTransfer.h"
#include "Modules/Audio/Public/Mixer/AudioMixerRuntime.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Utilities/Word.h"

VX_IMPLEMENT_OBJECT(AudioMixer, AudioMixer, kTypeFlagsNone);
VX_IMPLEMENT_OBJECT(AudioMixerGroup, AudioMixerGroup, kTypeFlagsNone);
VX_IMPLEMENT_OBJECT(AudioMixerSnapshot, AudioMixerSnapshot, kTypeFlagsNone);

namespace
{
constexpr char kNotInitialized[] = "Mixer is not initialized";

AudioManager* Manager() { return GetAudioManagerPtr(); }
bool AudioDisabled()
{
    AudioManager* manager = Manager();
    return !manager || manager->IsAudioDisabled();
}

// A loaded copy made by instantiation (load mode bit 4) takes an identity of its own.
void RenewIdentity(int32_t mode, GUID& guid)
{
    if (!(mode & 4))
        return;
    uint8_t bytes[16];
    GenerateGUID(bytes);
    std::memcpy(guid.data, bytes, sizeof bytes);
}
} // namespace

// ---- groups and snapshots ----

AudioMixerGroup::AudioMixerGroup(MemLabelId label, CreationMode mode) : NamedObject(label, mode), m_Children(label) {}

void AudioMixerGroup::InitAfterLoad(int32_t mode)
{
    Super::InitAfterLoad(mode);
    RenewIdentity(mode, m_GroupID);
}

template <class TransferFunction>
void AudioMixerGroup::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_AudioMixer, "m_AudioMixer");
    transfer.Transfer(m_GroupID, "m_GroupID");
    transfer.Transfer(m_Children, "m_Children");
    transfer.Align();
}
IMPLEMENT_OBJECT_SERIALIZE(AudioMixerGroup)

AudioMixerSnapshot::AudioMixerSnapshot(MemLabelId label, CreationMode mode) : NamedObject(label, mode) {}

void AudioMixerSnapshot::InitAfterLoad(int32_t mode)
{
    Super::InitAfterLoad(mode);
    RenewIdentity(mode, m_SnapshotID);
}

template <class TransferFunction>
void AudioMixerSnapshot::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_AudioMixer, "m_AudioMixer");
    transfer.Transfer(m_SnapshotID, "m_SnapshotID");
}
IMPLEMENT_OBJECT_SERIALIZE(AudioMixerSnapshot)

// ---- the mixer object ----

AudioMixer::AudioMixer(MemLabelId label, CreationMode mode) : NamedObject(label, mode), m_Snapshots(label), m_Allocator(label) {}

AudioMixer::~AudioMixer()
{
    // Objects deleted without their cleanup still give their memory back.
    if (m_Runtime)
        ReleaseRuntime();
    DestroyAudioMixerConstant(m_Constant, m_Allocator);
    m_ManagerNode.Unlink();
}

void AudioMixer::CleanupBeforeDestroy()
{
    ReleaseRuntimeAndConstant();
    m_ManagerNode.Unlink();
    Super::CleanupBeforeDestroy();
}

void AudioMixer::InitAfterLoad(int32_t mode)
{
    Super::InitAfterLoad(mode);
    if (AudioManager* manager = Manager())
        manager->AddAudioMixer(m_ManagerNode);
}

void AudioMixer::CheckConsistency()
{
    Super::CheckConsistency();
    if (!m_StartSnapshot.Get())
        m_StartSnapshot = m_Snapshots.empty() ? PPtr<AudioMixerSnapshot>() : m_Snapshots[0];
}

void AudioMixer::ResetToDefaults()
{
    Super::ResetToDefaults();
    m_SuspendThreshold = -80.0f;
    m_EnableSuspend = true;
}

void AudioMixer::SetConstant(AudioMixerConstant* constant)
{
    ReleaseRuntime();
    DestroyAudioMixerConstant(m_Constant, m_Allocator);
    m_Constant = constant;
}

template <class TransferFunction>
void AudioMixer::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    transfer.Transfer(m_OutputGroup, "m_OutputGroup");
    transfer.Transfer(m_MasterGroup, "m_MasterGroup");
    transfer.Transfer(m_Snapshots, "m_Snapshots");
    transfer.Align();
    transfer.Transfer(m_StartSnapshot, "m_StartSnapshot");
    transfer.Transfer(m_SuspendThreshold, "m_SuspendThreshold");
    transfer.Transfer(m_EnableSuspend, "m_EnableSuspend");
    transfer.Align();
    transfer.Transfer(m_UpdateMode, "m_UpdateMode");
    transfer.Align();
    // The constant holds no references; everything else needs one to transfer.
    if constexpr (!TransferFunction::IsRemapPPtrTransfer())
    {
        // A graph built from the constant must not outlive what it was built from.
        if constexpr (TransferFunction::IsReading())
            ReleaseRuntime();
        if (!m_Constant)
        {
            if constexpr (TransferFunction::IsWriting())
                ErrorString(Format("Unable to generate valid runtime data for serialization of AudioMixer: %s.", GetName()).c_str());
            m_Constant = CreateAudioMixerConstant(m_Allocator);
        }
        AudioMixerConstantTransfer constant{m_Constant, &m_Allocator};
        transfer.Transfer(constant, "m_MixerConstant");
        transfer.Align();
    }
}
IMPLEMENT_OBJECT_SERIALIZE(AudioMixer)

bool AudioMixer::OutputsTo(const AudioMixer& mixer) const
{
    AudioMixerGroup* group = m_OutputGroup.Get();
    return group && group->m_AudioMixer.GetInstanceID() == mixer.GetInstanceID();
}

bool AudioMixer::EnsureRuntime()
{
    if (AudioDisabled())
        return false;
    if (m_Runtime)
        return true;
    if (!m_Constant)
    {
        m_Constant = GenerateConstant();
        m_ConstantRefused = false;
    }
    if (!m_Constant)
        return false;
    if (!IsAudioMixerConstantWellFormed(*m_Constant))
    {
        if (!m_ConstantRefused)
            ErrorStringObject(Format("AudioMixer %s: its runtime data is damaged, so the mixer builds no runtime.", GetName()).c_str(), GetInstanceID());
        m_ConstantRefused = true;
        return false;
    }
    m_Runtime = CreateAudioMixerRuntime(*m_Constant, Manager()->GetFMODSystem(), m_Allocator, GetStartSnapshotIndex(), m_EnableSuspend);
    if (!m_Runtime)
        return false;
    // No operation of the player adds output taps, so there are none to rebuild.
    OnRuntimeCreated();
    ApplyMuteSoloAndRouting();
    ApplyEffectBypass(*m_Constant, *m_Runtime);
    return true;
}

void AudioMixer::ApplyMuteSoloAndRouting()
{
    if (AudioDisabled() || !m_Runtime)
        return;
    const AudioMixerConstant& c = *m_Constant;
    bool anySolo = false;
    for (uint32_t j = 0; j < c.groupCount; ++j)
        anySolo |= c.groups[j].solo;
    for (uint32_t j = 0; j < c.groupCount; ++j)
    {
        // The constant's parent chains were checked to end at the master group.
        bool soloed = false, muted = false;
        for (int32_t k = int32_t(j); k != -1; k = c.groups[k].parentConstantIndex)
        {
            soloed |= c.groups[k].solo;
            muted |= c.groups[k].mute;
        }
        SetGroupMuted(c, *m_Runtime, j, anySolo ? !soloed : muted);
    }
    if (AudioMixerGroup* output = m_OutputGroup.Get())
        if (AudioMixer* owner = output->m_AudioMixer.Get(); owner && owner != this)
            owner->ApplyOutputRouting();
    ApplyOutputRouting();
    if (AudioManager* manager = Manager())
        manager->RerouteOutputsTo(this);
}

void AudioMixer::ApplyOutputRouting()
{
    if (AudioDisabled())
        return;
    if (!EnsureRuntime())
        return ErrorString(kNotInitialized);
    RouteOutput();
    Manager()->RerouteOutputsTo(this);
}

void AudioMixer::RouteOutput()
{
    if (AudioDisabled())
        return;
    if (!EnsureRuntime())
        return ErrorString(kNotInitialized);
    audio::ChannelGroup* target = Manager()->GetChannelGroup_FX_UseVolume();
    if (AudioMixerGroup* group = m_OutputGroup.Get())
    {
        AudioMixer* owner = group->m_AudioMixer.Get();
        audio::ChannelGroup* channelGroup = owner ? owner->GetGroupChannelGroup(group->m_GroupID) : nullptr;
        if (channelGroup)
            target = channelGroup;
        else
            ErrorString(Format("Invalid AudioMixerGroup output for mixer: %s, routing directly to device output.", GetName()).c_str());
    }
    ConnectMixerOutput(*m_Constant, *m_Runtime, target);
}

audio::ChannelGroup* AudioMixer::GetGroupChannelGroup(const GUID& group)
{
    if (AudioDisabled())
        return nullptr;
    if (!EnsureRuntime())
    {
        ErrorString(kNotInitialized);
        return nullptr;
    }
    return GetGroupOutputChannelGroup(*m_Constant, *m_Runtime, group);
}

bool AudioMixer::SetFloat(const char* name, float value)
{
    if (AudioDisabled())
        return false;
    if (!EnsureRuntime())
    {
        ErrorString(kNotInitialized);
        return false;
    }
    if (!AcceptsSetFloat())
        return false;
    const int index = FindExposedParameter(*m_Constant, name);
    if (index < 0)
    {
        WarningStringObject(Format("Exposed name does not exist: %s", name).c_str(), GetInstanceID());
        return false;
    }
    SetExposedParameter(*m_Runtime, index, value);
    return true;
}

bool AudioMixer::GetFloat(const char* name, float* value)
{
    if (!value || AudioDisabled())
        return false;
    if (!EnsureRuntime())
    {
        ErrorString(kNotInitialized);
        return false;
    }
    const int index = FindExposedParameter(*m_Constant, name);
    if (index < 0)
    {
        WarningStringObject(Format("Exposed name does not exist: %s", name).c_str(), GetInstanceID());
        return false;
    }
    const float current = GetExposedParameter(*m_Constant, *m_Runtime, index);
    if (current == -std::numeric_limits<float>::infinity())
        return false;
    *value = current;
    return true;
}

bool AudioMixer::ClearFloat(const char* name)
{
    if (AudioDisabled())
        return false;
    if (!EnsureRuntime())
    {
        ErrorString(kNotInitialized);
        return false;
    }
    const int index = FindExposedParameter(*m_Constant, name);
    if (index < 0)
    {
        WarningStringObject(Format("Exposed name does not exist: %s", name).c_str(), GetInstanceID());
        return false;
    }
    ClearExposedParameter(*m_Runtime, index);
    return true;
}

void AudioMixer::ClearAllFloats()
{
    if (m_Runtime)
        ClearAllExposedParameters(*m_Constant, *m_Runtime);
}

void AudioMixer::ResetToStartSnapshot()
{
    ClearAllFloats();
    SetCurrentSnapshot(m_StartSnapshot);
    Update(0.0f);
}

int AudioMixer::GetStartSnapshotIndex() { return FindSnapshotIndex(m_StartSnapshot.Get()); }

int AudioMixer::FindSnapshotIndex(AudioMixerSnapshot* snapshot)
{
    if (!m_Constant)
        m_Constant = GenerateConstant();
    if (!m_Constant || !snapshot)
        return 0;
    const int index = FindSnapshotByName(*m_Constant, snapshot->GetName());
    if (index < 0)
    {
        ErrorString(Format("Snapshot name does not exist: %s", snapshot->GetName()).c_str());
        return 0;
    }
    return index;
}

void AudioMixer::SetCurrentSnapshot(PPtr<AudioMixerSnapshot> snapshot)
{
    if (AudioDisabled())
        return;
    if (!EnsureRuntime())
        return ErrorString(kNotInitialized);
    TransitionToSnapshot(*m_Runtime, FindSnapshotIndex(snapshot.Get()), 0.0f);
    OnCurrentSnapshotSet(snapshot);
}

void AudioMixer::Update(float deltaTime)
{
    if (AudioDisabled())
        return;
    if (!EnsureRuntime())
        return ErrorString(kNotInitialized);
    const float suspendLevel = m_EnableSuspend ? mixer::FastExp2(3.322996f * (0.1f * m_SuspendThreshold)) : 0.0f;
    UpdateAudioMixerRuntime(*m_Constant, *m_Runtime, Manager()->GetFMODSystem(), deltaTime, suspendLevel);
}

void AudioMixer::WakeOutputChain()
{
    // Output chains that loop back are cut after one pass over every mixer.
    AudioMixer* mixer = this;
    for (int steps = 0; mixer && steps < 1024; ++steps)
    {
        if (AudioDisabled())
            return;
        if (!mixer->EnsureRuntime())
            return ErrorString(kNotInitialized);
        SetMixerSuspended(*mixer->m_Runtime, false);
        AudioMixerGroup* output = mixer->m_OutputGroup.Get();
        mixer = output ? output->m_AudioMixer.Get() : nullptr;
    }
}

void AudioMixer::ReleaseRuntime()
{
    if (!m_Runtime)
        return;
    AudioManager* manager = Manager();
    DestroyAudioMixerRuntime(m_Runtime, *m_Constant, manager ? manager->GetFMODSystem() : nullptr, m_Allocator);
    m_Runtime = nullptr;
}

void AudioMixer::ReleaseRuntimeAndConstant()
{
    // Mixers that output into each other would release one another without end.
    if (m_Releasing)
        return;
    m_Releasing = true;
    ReleaseRuntime();
    DestroyAudioMixerConstant(m_Constant, m_Allocator);
    m_Constant = nullptr;
    if (AudioManager* manager = Manager())
        manager->UnloadMixersOutputtingTo(this);
    m_Releasing = false;
}

// ---- what sources ask of a mixer group ----

audio::ChannelGroup* GetMixerGroupOutput(Object* object)
{
    AudioMixerGroup* group = dynamic_cast<AudioMixerGroup*>(object);
    AudioMixer* mixer = group ? group->m_AudioMixer.Get() : nullptr;
    return mixer ? mixer->GetGroupChannelGroup(group->m_GroupID) : nullptr;
}

void WakeMixerGroupOutput(Object* object)
{
    AudioMixerGroup* group = dynamic_cast<AudioMixerGroup*>(object);
    if (AudioMixer* mixer = group ? group->m_AudioMixer.Get() : nullptr)
        mixer->WakeOutputChain();
}
