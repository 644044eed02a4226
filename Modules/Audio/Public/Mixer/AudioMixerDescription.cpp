#include "Modules/Audio/Public/Mixer/AudioMixerDescription.h"
#include <new>
#include "Modules/Audio/Public/Mixer/AudioMixerRuntime.h"
#include "Runtime/Utilities/Crc32.h"

namespace
{
template <class T>
void Fill(OffsetPtr<T>& field, audio::memory::HeapAllocator& allocator, const std::vector<T>& values)
{
    if (values.empty())
        return;
    T* items = static_cast<T*>(allocator.Allocate(sizeof(T) * values.size(), alignof(T) < 8 ? 8 : alignof(T)));
    for (size_t i = 0; i < values.size(); ++i)
        new (items + i) T(values[i]);
    field.Set(items);
}

template <class T, class Make>
T* Elements(audio::memory::HeapAllocator& allocator, size_t count, Make&& make)
{
    if (count == 0)
        return nullptr;
    T* items = static_cast<T*>(allocator.Allocate(sizeof(T) * count, alignof(T) < 8 ? 8 : alignof(T)));
    for (size_t i = 0; i < count; ++i)
        make(*new (items + i) T(), i);
    return items;
}

template <class Item>
std::vector<char> Names(const std::vector<Item>& items)
{
    std::vector<char> buffer;
    for (const Item& item : items)
    {
        buffer.insert(buffer.end(), item.name.begin(), item.name.end());
        buffer.push_back('\0');
    }
    return buffer;
}

uint32_t Crc(const std::string& text) { return ComputeCrc32(text.data(), text.size()); }
} // namespace

uint32_t AudioMixerDescription::FirstEffectParameter(size_t effect) const
{
    uint32_t index = uint32_t(2 * groups.size());
    for (size_t e = 0; e < effect && e < effects.size(); ++e)
        index += (effects[e].hasWetLevel ? 1 : 0) + uint32_t(effects[e].parameters.size());
    return index;
}

AudioMixerConstant* CompileAudioMixerConstant(const AudioMixerDescription& d, audio::memory::HeapAllocator& allocator)
{
    const uint32_t G = uint32_t(d.groups.size()), P = d.ParameterCount();
    if (G == 0 || d.snapshots.empty())
        return nullptr;
    for (uint32_t g = 0; g < G; ++g)
        if ((g == 0) != (d.groups[g].parent < 0) || d.groups[g].parent >= int32_t(g))
            return nullptr;
    for (const AudioMixerDescription::Effect& e : d.effects)
        if (e.type == 0 || e.group >= G || (e.sendTarget != kMixerNoIndex && e.sendTarget >= d.effects.size()))
            return nullptr;
    for (const AudioMixerDescription::Snapshot& s : d.snapshots)
        for (const auto& value : s.values)
            if (value.first >= P)
                return nullptr;
    for (const AudioMixerDescription::Exposed& x : d.exposed)
        if (x.parameter >= P)
            return nullptr;

    // The effects in chain order: each group's fader, then that group's own effects.
    struct Placed
    {
        int32_t type;
        uint32_t group, description; // description: index into d.effects, or ~0u for a fader
    };
    std::vector<Placed> chain;
    std::vector<uint32_t> placedAt(d.effects.size());
    for (uint32_t g = 0; g < G; ++g)
    {
        chain.push_back({kMixerEffectEmbeddedFader, g, ~0u});
        for (uint32_t e = 0; e < d.effects.size(); ++e)
            if (d.effects[e].group == g)
            {
                placedAt[e] = uint32_t(chain.size());
                chain.push_back({d.effects[e].type, g, e});
            }
    }

    std::vector<float> defaults(P);
    for (uint32_t g = 0; g < G; ++g)
    {
        defaults[AudioMixerDescription::VolumeParameter(g)] = d.groups[g].volume;
        defaults[AudioMixerDescription::PitchParameter(g)] = d.groups[g].pitch;
    }
    uint32_t sideChains = 0;
    for (size_t e = 0; e < d.effects.size(); ++e)
    {
        uint32_t p = d.FirstEffectParameter(e);
        if (d.effects[e].hasWetLevel)
            defaults[p++] = d.effects[e].wetLevel;
        for (float value : d.effects[e].parameters)
            defaults[p++] = value;
        if (d.effects[e].type == kMixerEffectReceive || d.effects[e].type == kMixerEffectDuckVolume)
            ++sideChains;
    }

    AudioMixerConstant* c = CreateAudioMixerConstant(allocator);
    c->groupCount = G;
    c->groups.Set(Elements<GroupConstant>(allocator, G, [&](GroupConstant& out, size_t g) {
        const AudioMixerDescription::Group& in = d.groups[g];
        out.parentConstantIndex = in.parent;
        out.volumeIndex = AudioMixerDescription::VolumeParameter(uint32_t(g));
        out.pitchIndex = AudioMixerDescription::PitchParameter(uint32_t(g));
        out.mute = in.mute;
        out.solo = in.solo;
        out.bypassEffects = in.bypassEffects;
    }));
    std::vector<GUID> guids;
    for (const AudioMixerDescription::Group& g : d.groups)
        guids.push_back(g.guid);
    Fill(c->groupGUIDs, allocator, guids);

    c->effectCount = uint32_t(chain.size());
    c->effects.Set(Elements<EffectConstant>(allocator, chain.size(), [&](EffectConstant& out, size_t i) {
        out.type = chain[i].type;
        out.groupConstantIndex = chain[i].group;
        if (chain[i].description == ~0u)
            return;
        const uint32_t e = chain[i].description;
        const AudioMixerDescription::Effect& in = d.effects[e];
        out.sendTargetEffectIndex = in.sendTarget == kMixerNoIndex ? kMixerNoIndex : placedAt[in.sendTarget];
        out.bypass = in.bypass;
        uint32_t p = d.FirstEffectParameter(e);
        if (in.hasWetLevel)
            out.wetMixLevelIndex = p++;
        std::vector<uint32_t> indices;
        for (size_t k = 0; k < in.parameters.size(); ++k)
            indices.push_back(p++);
        out.parameterCount = uint32_t(indices.size());
        Fill(out.parameterIndices, allocator, indices);
    }));
    guids.clear();
    for (size_t i = 0; i < chain.size(); ++i)
        guids.push_back(GUID{{Crc(d.groups[chain[i].group].name), uint32_t(i), 0x65666678u, 0}});
    Fill(c->effectGUIDs, allocator, guids);
    c->numSideChainBuffers = sideChains;

    c->snapshotCount = uint32_t(d.snapshots.size());
    c->snapshots.Set(Elements<SnapshotConstant>(allocator, d.snapshots.size(), [&](SnapshotConstant& out, size_t s) {
        std::vector<float> values = defaults;
        for (const auto& value : d.snapshots[s].values)
            values[value.first] = value.second;
        out.nameHash = Crc(d.snapshots[s].name);
        out.valueCount = P;
        Fill(out.values, allocator, values);
    }));
    guids.clear();
    for (const AudioMixerDescription::Snapshot& s : d.snapshots)
        guids.push_back(s.guid);
    Fill(c->snapshotGUIDs, allocator, guids);

    const std::vector<char> groupNames = Names(d.groups), snapshotNames = Names(d.snapshots);
    c->groupNameBufferSize = uint32_t(groupNames.size());
    Fill(c->groupNameBuffer, allocator, groupNames);
    c->snapshotNameBufferSize = uint32_t(snapshotNames.size());
    Fill(c->snapshotNameBuffer, allocator, snapshotNames);

    std::vector<uint32_t> names, indices;
    for (const AudioMixerDescription::Exposed& x : d.exposed)
    {
        names.push_back(Crc(x.name));
        indices.push_back(x.parameter);
    }
    c->exposedCount = uint32_t(d.exposed.size());
    Fill(c->exposedParameterNames, allocator, names);
    Fill(c->exposedParameterIndices, allocator, indices);
    if (!IsAudioMixerConstantWellFormed(*c))
    {
        DestroyAudioMixerConstant(c, allocator);
        return nullptr;
    }
    return c;
}
