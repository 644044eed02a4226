#pragma once
// An audio mixer asset: a tree of groups, the effects on them, snapshots of every parameter and
// the parameters scripts may change by name. Its compiled constant becomes a live kit signal
// graph on first use; sources and other mixers route their output into its groups.
#include <cstdint>
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/Mixer/AudioMixerConstant.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/PPtr.h"
#include "Runtime/Utilities/DynamicArray.h"
#include "Runtime/Utilities/GUID.h"

class AudioMixer;
struct AudioMixerRuntime;

class AudioMixerGroup : public NamedObject
{
    VX_DECLARE_OBJECT(AudioMixerGroup, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    AudioMixerGroup(MemLabelId label, CreationMode mode);
    void InitAfterLoad(int32_t mode) override;

    dynamic_array<PPtr<AudioMixerGroup>> m_Children;
    PPtr<AudioMixer> m_AudioMixer;
    GUID m_GroupID;
};

class AudioMixerSnapshot : public NamedObject
{
    VX_DECLARE_OBJECT(AudioMixerSnapshot, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    AudioMixerSnapshot(MemLabelId label, CreationMode mode);
    void InitAfterLoad(int32_t mode) override;

    PPtr<AudioMixer> m_AudioMixer;
    GUID m_SnapshotID;
};

class AudioMixer : public NamedObject, public AudioManagedObject
{
    VX_DECLARE_OBJECT(AudioMixer, NamedObject)
    DECLARE_OBJECT_SERIALIZE()
public:
    AudioMixer(MemLabelId label, CreationMode mode);
    ~AudioMixer() override;

    void CleanupBeforeDestroy() override;
    void InitAfterLoad(int32_t mode) override;
    void CheckConsistency() override;
    void ResetToDefaults() override;

    virtual void OnCurrentSnapshotSet(PPtr<AudioMixerSnapshot> snapshot) {}
    virtual bool SetFloat(const char* name, float value);
    virtual bool ClearFloat(const char* name);
    virtual bool AcceptsSetFloat() { return true; }
    virtual int GetStartSnapshotIndex();
    virtual void OnRuntimeCreated() {}
    virtual void ResetToStartSnapshot();
    virtual void ClearAllFloats();
    // Compiles the asset's editing data, which a player never holds: none.
    virtual AudioMixerConstant* GenerateConstant() { return nullptr; }

    bool EnsureRuntime();
    bool GetFloat(const char* name, float* value);
    int FindSnapshotIndex(AudioMixerSnapshot* snapshot);
    void SetCurrentSnapshot(PPtr<AudioMixerSnapshot> snapshot);
    void Update(float deltaTime);
    audio::ChannelGroup* GetGroupChannelGroup(const GUID& group);
    void ApplyOutputRouting();
    // This mixer's own output into its output group (or the device), without rerouting others.
    void RouteOutput();
    void WakeOutputChain();
    void ReleaseRuntime();
    void ReleaseRuntimeAndConstant();
    // Whether m_OutputGroup names a group of `mixer`.
    bool OutputsTo(const AudioMixer& mixer) const;

    // The manager's kit shutdown releases the graph; the constant stays for a later rebuild.
    void AudioCleanup() override { ReleaseRuntime(); }

    AudioMixerConstant* GetConstant() const { return m_Constant; }
    AudioMixerRuntime* GetRuntime() const { return m_Runtime; }
    audio::memory::HeapAllocator& GetAllocator() { return m_Allocator; }
    // Takes a constant built elsewhere (allocated from this mixer's allocator).
    void SetConstant(AudioMixerConstant* constant);

    PPtr<AudioMixerGroup> m_MasterGroup;
    dynamic_array<PPtr<AudioMixerSnapshot>> m_Snapshots;
    PPtr<AudioMixerSnapshot> m_StartSnapshot;
    PPtr<AudioMixerGroup> m_OutputGroup;
    float m_SuspendThreshold = -80.0f;
    bool m_EnableSuspend = true;
    int32_t m_UpdateMode = 0;

private:
    void ApplyMuteSoloAndRouting();

    audio::memory::HeapAllocator m_Allocator;
    AudioMixerConstant* m_Constant = nullptr;
    AudioMixerRuntime* m_Runtime = nullptr;
    AudioList<AudioManagedObject> m_ManagerNode{this};
    bool m_Releasing = false;
    // The refusal of a damaged constant is logged once, not at every later call.
    bool m_ConstantRefused = false;
};

// What a source routed to `group` (an AudioMixerGroup or null) plays into: the mixer's channel
// group for it, or null when it has none.
audio::ChannelGroup* GetMixerGroupOutput(Object* group);
// Wakes the output chain of the mixer that owns `group`.
void WakeMixerGroupOutput(Object* group);
