#include "Tools/DataBuilder/Builder/MixerSources.h"
#include <cstring>
#include <map>
#include "Modules/Audio/Public/AudioMixer.h"
#include "Modules/Audio/Public/Mixer/AudioMixerDescription.h"
#include "Runtime/Utilities/Crc32.h"

namespace
{
typedef rapidjson::Value JsonValue;

const JsonValue* Find(const JsonValue& object, const char* name)
{
    auto it = object.FindMember(name);
    return it == object.MemberEnd() ? nullptr : &it->value;
}

float Number(const JsonValue& object, const char* name, float fallback)
{
    const JsonValue* v = Find(object, name);
    return v && v->IsNumber() ? v->GetFloat() : fallback;
}

bool Flag(const JsonValue& object, const char* name)
{
    const JsonValue* v = Find(object, name);
    return v && v->IsBool() && v->GetBool();
}

int32_t EffectType(const JsonValue& type)
{
    static const std::map<std::string, int32_t> kNames = {{"Send", kMixerEffectSend}, {"Receive", kMixerEffectReceive}, {"Duck Volume", kMixerEffectDuckVolume}};
    if (type.IsInt())
        return type.GetInt();
    auto it = type.IsString() ? kNames.find(type.GetString()) : kNames.end();
    return it == kNames.end() ? 0 : it->second;
}

// Identities that stay the same from build to build of the same sources.
GUID Identity(uint32_t mixerHash, uint32_t kind, uint32_t index) { return GUID{{mixerHash, kind, index + 1, 0x76786478u}}; }

struct Fail
{
    std::string& problem;
    bool operator()(const std::string& where, const std::string& what) const
    {
        problem = where + ": " + what;
        return false;
    }
};
} // namespace

bool IsMixerSourceForm(const JsonValue& fields) { return fields.IsObject() && fields.HasMember("mixer"); }

bool FillAudioMixerFromSource(AudioMixer& mixer, const JsonValue& fields, const SourceReferenceLookup& lookup, std::string& problem)
{
    const Fail fail{problem};
    const JsonValue& source = fields["mixer"];
    if (!source.IsObject())
        return fail("mixer", "not an object");
    if (const JsonValue* name = Find(fields, "m_Name"); name && name->IsString())
        mixer.SetName(name->GetString());
    const uint32_t mixerHash = ComputeCrc32(mixer.GetName(), std::strlen(mixer.GetName()));
    AudioMixerDescription d;
    std::map<std::string, uint32_t> groupIndex;
    std::vector<AudioMixerGroup*> groupObjects;
    const JsonValue* groups = Find(source, "groups");
    if (!groups || !groups->IsArray() || groups->Empty())
        return fail("mixer.groups", "a list of at least the master group is needed");
    for (rapidjson::SizeType g = 0; g < groups->Size(); ++g)
    {
        const JsonValue& in = (*groups)[g];
        const std::string where = "mixer.groups[" + std::to_string(g) + "]";
        const JsonValue* name = in.IsObject() ? Find(in, "name") : nullptr;
        if (!name || !name->IsString() || groupIndex.count(name->GetString()))
            return fail(where + ".name", "a name of its own is needed");
        AudioMixerDescription::Group out;
        out.name = name->GetString();
        if (const JsonValue* parent = Find(in, "parent"))
        {
            auto it = parent->IsString() ? groupIndex.find(parent->GetString()) : groupIndex.end();
            if (it == groupIndex.end())
                return fail(where + ".parent", "not a group listed before it");
            out.parent = int32_t(it->second);
        }
        else if (g != 0)
            return fail(where + ".parent", "only the first group is the master");
        out.volume = Number(in, "volume", 0.0f);
        out.pitch = Number(in, "pitch", 1.0f);
        out.mute = Flag(in, "mute");
        out.solo = Flag(in, "solo");
        out.bypassEffects = Flag(in, "bypassEffects");
        out.guid = Identity(mixerHash, 1, g);
        const JsonValue* object = Find(in, "object");
        Object* group = object ? lookup(*object, problem) : nullptr;
        if (!group || !group->Is<AudioMixerGroup>())
            return fail(where + ".object", problem.empty() ? "an AudioMixerGroup reference is needed" : problem);
        groupIndex[out.name] = g;
        groupObjects.push_back(static_cast<AudioMixerGroup*>(group));
        d.groups.push_back(out);
    }

    const auto parameterOf = [&](const JsonValue& in, uint32_t& parameter) {
        const JsonValue* group = Find(in, "group");
        auto it = group && group->IsString() ? groupIndex.find(group->GetString()) : groupIndex.end();
        if (it == groupIndex.end())
            return false;
        const JsonValue* which = Find(in, "parameter");
        const bool pitch = which && which->IsString() && std::strcmp(which->GetString(), "pitch") == 0;
        parameter = pitch ? AudioMixerDescription::PitchParameter(it->second) : AudioMixerDescription::VolumeParameter(it->second);
        return true;
    };

    if (const JsonValue* effects = Find(source, "effects"); effects && effects->IsArray())
        for (rapidjson::SizeType e = 0; e < effects->Size(); ++e)
        {
            const JsonValue& in = (*effects)[e];
            const std::string where = "mixer.effects[" + std::to_string(e) + "]";
            AudioMixerDescription::Effect out;
            const JsonValue* type = in.IsObject() ? Find(in, "type") : nullptr;
            out.type = type ? EffectType(*type) : 0;
            if (out.type == 0)
                return fail(where + ".type", "\"Send\", \"Receive\", \"Duck Volume\" or a kit effect number is needed");
            const JsonValue* group = Find(in, "group");
            auto it = group && group->IsString() ? groupIndex.find(group->GetString()) : groupIndex.end();
            if (it == groupIndex.end())
                return fail(where + ".group", "not a group of the mixer");
            out.group = it->second;
            if (const JsonValue* target = Find(in, "sendTarget"))
            {
                if (!target->IsUint() || target->GetUint() >= effects->Size())
                    return fail(where + ".sendTarget", "not an effect of the list");
                out.sendTarget = target->GetUint();
            }
            if (const JsonValue* wet = Find(in, "wetLevel"); wet && wet->IsNumber())
            {
                out.hasWetLevel = true;
                out.wetLevel = wet->GetFloat();
            }
            out.bypass = Flag(in, "bypass");
            if (const JsonValue* parameters = Find(in, "parameters"); parameters && parameters->IsArray())
                for (const JsonValue& p : parameters->GetArray())
                    out.parameters.push_back(p.IsNumber() ? p.GetFloat() : 0.0f);
            d.effects.push_back(out);
        }

    std::vector<AudioMixerSnapshot*> snapshotObjects;
    const JsonValue* snapshots = Find(source, "snapshots");
    if (!snapshots || !snapshots->IsArray() || snapshots->Empty())
        return fail("mixer.snapshots", "at least the start snapshot is needed");
    for (rapidjson::SizeType s = 0; s < snapshots->Size(); ++s)
    {
        const JsonValue& in = (*snapshots)[s];
        const std::string where = "mixer.snapshots[" + std::to_string(s) + "]";
        const JsonValue* name = in.IsObject() ? Find(in, "name") : nullptr;
        if (!name || !name->IsString())
            return fail(where + ".name", "a name is needed");
        AudioMixerDescription::Snapshot out;
        out.name = name->GetString();
        out.guid = Identity(mixerHash, 2, s);
        if (const JsonValue* values = Find(in, "values"); values && values->IsArray())
            for (rapidjson::SizeType v = 0; v < values->Size(); ++v)
            {
                uint32_t parameter = 0;
                const JsonValue& value = (*values)[v];
                if (!value.IsObject() || !parameterOf(value, parameter) || !Find(value, "value") || !Find(value, "value")->IsNumber())
                    return fail(where + ".values[" + std::to_string(v) + "]", "a group, its \"volume\" or \"pitch\" and a value are needed");
                out.values.push_back({parameter, Find(value, "value")->GetFloat()});
            }
        const JsonValue* object = Find(in, "object");
        Object* snapshot = object ? lookup(*object, problem) : nullptr;
        if (!snapshot || !snapshot->Is<AudioMixerSnapshot>())
            return fail(where + ".object", problem.empty() ? "an AudioMixerSnapshot reference is needed" : problem);
        snapshotObjects.push_back(static_cast<AudioMixerSnapshot*>(snapshot));
        d.snapshots.push_back(out);
    }

    if (const JsonValue* exposed = Find(source, "exposed"); exposed && exposed->IsArray())
        for (rapidjson::SizeType x = 0; x < exposed->Size(); ++x)
        {
            const JsonValue& in = (*exposed)[x];
            const JsonValue* name = in.IsObject() ? Find(in, "name") : nullptr;
            uint32_t parameter = 0;
            if (!name || !name->IsString() || !parameterOf(in, parameter))
                return fail("mixer.exposed[" + std::to_string(x) + "]", "a name and a group are needed");
            d.exposed.push_back({name->GetString(), parameter});
        }

    AudioMixerConstant* constant = CompileAudioMixerConstant(d, mixer.GetAllocator());
    if (constant == nullptr)
        return fail("mixer", "the groups, effects, snapshots and exposed names do not make a mixer");
    mixer.SetConstant(constant);
    for (size_t g = 0; g < groupObjects.size(); ++g)
    {
        AudioMixerGroup& group = *groupObjects[g];
        group.SetName(d.groups[g].name.c_str());
        group.m_AudioMixer = &mixer;
        group.m_GroupID = d.groups[g].guid;
        group.m_Children.clear();
        for (size_t c = 0; c < groupObjects.size(); ++c)
            if (d.groups[c].parent == int32_t(g))
                group.m_Children.push_back(PPtr<AudioMixerGroup>(groupObjects[c]));
    }
    mixer.m_MasterGroup = groupObjects[0];
    mixer.m_Snapshots.clear();
    for (size_t s = 0; s < snapshotObjects.size(); ++s)
    {
        AudioMixerSnapshot& snapshot = *snapshotObjects[s];
        snapshot.SetName(d.snapshots[s].name.c_str());
        snapshot.m_AudioMixer = &mixer;
        snapshot.m_SnapshotID = d.snapshots[s].guid;
        mixer.m_Snapshots.push_back(PPtr<AudioMixerSnapshot>(&snapshot));
    }
    mixer.m_StartSnapshot = snapshotObjects[0];
    mixer.m_SuspendThreshold = Number(fields, "m_SuspendThreshold", mixer.m_SuspendThreshold);
    if (const JsonValue* suspend = Find(fields, "m_EnableSuspend"); suspend && suspend->IsBool())
        mixer.m_EnableSuspend = suspend->GetBool();
    if (const JsonValue* mode = Find(fields, "m_UpdateMode"); mode && mode->IsInt())
        mixer.m_UpdateMode = mode->GetInt();
    return true;
}
