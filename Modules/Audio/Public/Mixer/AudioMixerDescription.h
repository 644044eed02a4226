#pragma once
// A mixer told plainly (groups, the effects on them, snapshots and exposed names) and its
// compilation into the constant a mixer runs from; the data tool writes mixers through it.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>
#include "Modules/Audio/Public/Mixer/AudioMixerConstant.h"

struct AudioMixerDescription
{
    struct Group
    {
        std::string name;
        int32_t parent = -1; // -1 for the master group, which comes first
        float volume = 0.0f; // dB
        float pitch = 1.0f;
        bool mute = false, solo = false, bypassEffects = false;
        GUID guid;
    };
    // Every group has its fader first; these follow it on their group, in order.
    struct Effect
    {
        int32_t type = kMixerEffectSend;
        uint32_t group = 0;
        uint32_t sendTarget = kMixerNoIndex; // an index into `effects`
        bool hasWetLevel = false;
        float wetLevel = 0.0f; // dB
        bool bypass = false;
        std::vector<float> parameters;
    };
    struct Snapshot
    {
        std::string name;
        GUID guid;
        // Parameters that differ from the groups' and effects' own values.
        std::vector<std::pair<uint32_t, float>> values;
    };
    struct Exposed
    {
        std::string name;
        uint32_t parameter;
    };

    std::vector<Group> groups;
    std::vector<Effect> effects;
    std::vector<Snapshot> snapshots;
    std::vector<Exposed> exposed;

    // Parameter order: each group's volume then pitch, then effect by effect its wet level
    // (when it has one) and its parameters.
    static uint32_t VolumeParameter(uint32_t group) { return 2 * group; }
    static uint32_t PitchParameter(uint32_t group) { return 2 * group + 1; }
    uint32_t FirstEffectParameter(size_t effect) const;
    uint32_t ParameterCount() const { return FirstEffectParameter(effects.size()); }
};

// Null when the description cannot make a well-formed constant (no group, a parent that is not
// an earlier group, an effect's group or send target out of range, no snapshot, an exposed
// parameter past the count).
AudioMixerConstant* CompileAudioMixerConstant(const AudioMixerDescription& description, audio::memory::HeapAllocator& allocator);
