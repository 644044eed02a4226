#pragma once
// The base of the audio playables: the kit channel group a playable's sound goes into, and the
// walk along a playable tree that lays those groups out, applies weights and processes clips.
#include <cstdint>
#include "Host/Audio/ChannelGroup.h"
#include "Host/Audio/System.h"
#include "Runtime/Director/Core/Playable.h"
#include "Runtime/Utilities/DynamicArray.h"

class AudioSource;

// Group user data: the members of a marked group must re-attach to it.
enum : uintptr_t
{
    CHANNELGROUP_REFRESH_CLEARED = 0,
    CHANNELGROUP_REFRESH_REQUIRED = 1,
};

class AudioPlayable : public Playable
{
public:
    // One record per visited node, copied from parent to child.
    struct TraversalData
    {
        AudioSource* targetSource = nullptr;
        host::audio::System* fmodSystem = nullptr;
        Playable* current = nullptr;
        AudioPlayable* ancestor = nullptr;
        int32_t inputIndex = -1; // -1: every input
        float weight = 1.0f;
        float chainWeight = 1.0f;
        bool needsOwnGroup = true;
        bool restoreMix = false;
        bool audible = false;
        bool seek = false;
        uint64_t dspClock = 0;
        int32_t sampleRate = 0;
        dynamic_array<host::audio::ChannelGroup*>* discardGroups = nullptr;
    };
    typedef void TraversalCallback(AudioPlayable& playable, TraversalData& data);

    AudioPlayable();

    virtual void AttachToChannelGroup(host::audio::System* system);
    virtual void ProcessAudio(host::audio::System* system, AudioSource* target, bool audible, bool seek, uint64_t dspClock, int32_t sampleRate);
    virtual void PrepareWeightConnection(host::audio::System* system);
    virtual void OnAttached();
    virtual void DetachToMaster(host::audio::System* system);
    virtual void ReleaseAudio();
    virtual void ApplyWeight(float weight) = 0;

    // Kit calls belong to the main thread.
    bool CanEvaluateInJob() const override { return false; }
    void Destroy() override;
    bool DisconnectOutput(int32_t port) override;

    // Callbacks run for audio playables only; the others pass their input weights down.
    static void Traverse(TraversalCallback* pre, TraversalCallback* post, TraversalData& data);
    // The refresh pass: a group for each playable, then its members re-attached.
    static void AssignChannelGroup(AudioPlayable& playable, TraversalData& data);
    static void Reattach(AudioPlayable& playable, TraversalData& data);
    static void PrepareWeightConnection(AudioPlayable& playable, TraversalData& data);
    static void ProcessAudio(AudioPlayable& playable, TraversalData& data);
    static void ApplyWeights(AudioPlayable& playable, TraversalData& data);
    // Frees the groups and channels of the tree under `root`.
    static void ReleaseTree(Playable* root);
    static void SetGroupOutputMix(host::audio::ChannelGroup* group, float mix);
    // An audio manager with a running kit.
    static bool IsAudioAvailable();

    host::audio::ChannelGroup* m_ChannelGroup = nullptr;
    bool m_OwnsGroup = false;
    bool m_Mixing = false;

private:
    static void ReleaseGroup(AudioPlayable& playable, TraversalData& data);
};

inline bool IsAudioPlayable(const Playable& playable) { return playable.outputType == kOutputAudio; }
