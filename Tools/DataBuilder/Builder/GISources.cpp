#include "Tools/DataBuilder/Builder/GISources.h"
#include <algorithm>
#include "Tools/DataBuilder/Builder/SourceFiles.h"
#include "Tools/GIBake/Baker/GIBake.h"

namespace
{
typedef rapidjson::Value JsonValue;
typedef rapidjson::Document::AllocatorType Allocator;

JsonValue HashValue(const uint8_t bytes[16], Allocator& allocator)
{
    static const char* const kNames[16] = {"bytes[0]", "bytes[1]", "bytes[2]", "bytes[3]", "bytes[4]", "bytes[5]", "bytes[6]", "bytes[7]",
                                           "bytes[8]", "bytes[9]", "bytes[10]", "bytes[11]", "bytes[12]", "bytes[13]", "bytes[14]", "bytes[15]"};
    JsonValue hash(rapidjson::kObjectType);
    for (int i = 0; i < 16; ++i)
        hash.AddMember(rapidjson::StringRef(kNames[i]), unsigned(bytes[i]), allocator);
    return hash;
}

JsonValue Vector(std::initializer_list<float> values, Allocator& allocator)
{
    static const char* const kNames[4] = {"x", "y", "z", "w"};
    JsonValue vector(rapidjson::kObjectType);
    size_t i = 0;
    for (float v : values)
        vector.AddMember(rapidjson::StringRef(kNames[i++]), v, allocator);
    return vector;
}

// The description a "realtimeGI" member names, read from the sources folder and parsed.
bool LoadDescription(const JsonValue& name, const std::filesystem::path& sourceFolder, const char* member, gibake::Scene& scene, std::string& problem)
{
    if (!name.IsString() || name.GetStringLength() == 0)
    {
        problem = std::string(member) + ": must name a description file";
        return false;
    }
    const std::string relative(name.GetString(), name.GetStringLength());
    if (std::filesystem::path(relative).is_absolute() || relative.find("..") != std::string::npos)
    {
        problem = std::string(member) + ": source paths stay inside the source folder";
        return false;
    }
    std::string text;
    if (const BoundedReadResult read = ReadSourceFileBytes(sourceFolder / relative, text); read != BoundedReadResult::kRead)
    {
        problem = std::string(member) + ": " + (read == BoundedReadResult::kMissing ? "'" + relative + "' cannot be read" : DescribeSourceRead(read, "'" + relative + "'"));
        return false;
    }
    std::string parseProblem;
    if (!gibake::ParseScene(text, scene, parseProblem))
    {
        problem = std::string(member) + ": " + relative + ": " + parseProblem;
        return false;
    }
    return true;
}

int32_t NextPowerOfTwo(int32_t v)
{
    int32_t p = 1;
    while (p < v && p < (1 << 30))
        p <<= 1;
    return p;
}
} // namespace

bool IsRealtimeGISourceForm(const rapidjson::Value& fields) { return fields.IsObject() && fields.HasMember("realtimeGI"); }

bool ExpandLightmapGISource(rapidjson::Value& fields, Allocator& allocator, const std::filesystem::path& sourceFolder, const std::string& dataFolder,
                            GIFileList& files, std::string& problem)
{
    if (fields.HasMember("m_EnlightenSceneMapping"))
    {
        problem = "realtimeGI: the scene mapping is made from the description; give no m_EnlightenSceneMapping";
        return false;
    }
    const JsonValue& source = fields["realtimeGI"];
    if (!source.IsObject() || !source.HasMember("description"))
    {
        problem = "realtimeGI: must be an object naming its \"description\"";
        return false;
    }
    gibake::Scene scene;
    if (!LoadDescription(source["description"], sourceFolder, "realtimeGI.description", scene, problem))
        return false;

    // Every renderer's record, grouped by system in the description's order.
    std::vector<std::vector<JsonValue>> renderers(scene.systems.size());
    if (source.HasMember("renderers"))
    {
        const JsonValue& list = source["renderers"];
        if (!list.IsArray())
        {
            problem = "realtimeGI.renderers: must be an array";
            return false;
        }
        for (rapidjson::SizeType i = 0; i < list.Size(); ++i)
        {
            const std::string at = "realtimeGI.renderers[" + std::to_string(i) + "]";
            const JsonValue& entry = list[i];
            if (!entry.IsObject() || !entry.HasMember("renderer") || !entry.HasMember("system") || !entry["system"].IsString())
            {
                problem = at + ": needs \"renderer\" and \"system\"";
                return false;
            }
            const std::string name = entry["system"].GetString();
            auto system = std::find_if(scene.systems.begin(), scene.systems.end(), [&](const gibake::System& s) { return s.name == name; });
            if (system == scene.systems.end())
            {
                problem = at + ".system: the description has no system '" + name + "'";
                return false;
            }
            const size_t systemIndex = size_t(system - scene.systems.begin());
            float st[4] = {1, 1, 0, 0};
            if (entry.HasMember("scaleOffset"))
            {
                const JsonValue& value = entry["scaleOffset"];
                if (!value.IsArray() || value.Size() != 4 || !std::all_of(value.Begin(), value.End(), [](const JsonValue& v) { return v.IsNumber(); }))
                {
                    problem = at + ".scaleOffset: must be four numbers";
                    return false;
                }
                for (rapidjson::SizeType k = 0; k < 4; ++k)
                    st[k] = value[k].GetFloat();
            }
            uint8_t instance[16] = {};
            if (entry.HasMember("quad"))
            {
                const JsonValue& quad = entry["quad"];
                if (!quad.IsUint() || quad.GetUint() >= system->quads.size())
                {
                    problem = at + ".quad: must index one of the system's " + std::to_string(system->quads.size()) + " quads";
                    return false;
                }
                gibake::InstanceKey(system->name, quad.GetUint(), instance);
            }
            JsonValue record(rapidjson::kObjectType);
            record.AddMember("renderer", JsonValue(entry["renderer"], allocator), allocator);
            record.AddMember("dynamicLightmapSTInSystem", Vector({st[0], st[1], st[2], st[3]}, allocator), allocator);
            record.AddMember("systemId", int32_t(systemIndex), allocator);
            record.AddMember("instanceHash", HashValue(instance, allocator), allocator);
            renderers[systemIndex].push_back(std::move(record));
        }
    }

    // The systems side by side in one square atlas.
    JsonValue mapping(rapidjson::kObjectType), rendererList(rapidjson::kArrayType), systems(rapidjson::kArrayType), probeSets(rapidjson::kArrayType),
        atlases(rapidjson::kArrayType);
    int32_t x = 0, height = 0;
    uint32_t firstRenderer = 0;
    for (size_t i = 0; i < scene.systems.size(); ++i)
    {
        const GISystemFiles baked = gibake::BakeSystem(scene, i);
        for (auto& [path, bytes] : WriteGISystemFiles(baked))
            files.emplace_back(dataFolder + "/" + path, std::move(bytes));
        JsonValue system(rapidjson::kObjectType);
        system.AddMember("rendererIndex", firstRenderer, allocator);
        system.AddMember("rendererSize", uint32_t(renderers[i].size()), allocator);
        system.AddMember("atlasIndex", 0, allocator);
        system.AddMember("atlasOffsetX", x, allocator);
        system.AddMember("atlasOffsetY", 0, allocator);
        system.AddMember("inputSystemHash", HashValue(baked.guid, allocator), allocator);
        system.AddMember("radiositySystemHash", HashValue(baked.key, allocator), allocator);
        systems.PushBack(system, allocator);
        for (JsonValue& record : renderers[i])
            rendererList.PushBack(record, allocator);
        firstRenderer += uint32_t(renderers[i].size());
        x += baked.outputWidth;
        height = std::max(height, baked.outputHeight);
    }
    if (!scene.systems.empty())
    {
        uint8_t atlasHash[16];
        gibake::NameKey("atlas", source["description"].GetString(), atlasHash);
        JsonValue atlas(rapidjson::kObjectType);
        atlas.AddMember("atlasSize", NextPowerOfTwo(std::max(x, height)), allocator);
        atlas.AddMember("atlasHash", HashValue(atlasHash, allocator), allocator);
        atlas.AddMember("firstSystemId", 0, allocator);
        atlases.PushBack(atlas, allocator);
    }
    for (size_t i = 0; i < scene.probeSets.size(); ++i)
    {
        const GIProbeSetFiles baked = gibake::BakeProbeSet(scene, i);
        for (auto& [path, bytes] : WriteGIProbeSetFiles(baked))
            files.emplace_back(dataFolder + "/" + path, std::move(bytes));
        probeSets.PushBack(HashValue(baked.key, allocator), allocator);
    }
    mapping.AddMember("m_Renderers", rendererList, allocator);
    mapping.AddMember("m_Systems", systems, allocator);
    mapping.AddMember("m_Probesets", probeSets, allocator);
    mapping.AddMember("m_SystemAtlases", atlases, allocator);
    mapping.AddMember("m_TerrainChunks", JsonValue(rapidjson::kArrayType), allocator);
    fields.RemoveMember("realtimeGI");
    fields.AddMember("m_EnlightenSceneMapping", mapping, allocator);
    return true;
}

bool ExpandLightProbesGISource(rapidjson::Value& fields, Allocator& allocator, const std::filesystem::path& sourceFolder, std::string& problem)
{
    if (fields.HasMember("m_Data") || fields.HasMember("m_BakedCoefficients"))
    {
        problem = "realtimeGI: the probes are made from the description; give no m_Data or m_BakedCoefficients";
        return false;
    }
    gibake::Scene scene;
    if (!LoadDescription(fields["realtimeGI"], sourceFolder, "realtimeGI", scene, problem))
        return false;
    JsonValue data(rapidjson::kObjectType), positions(rapidjson::kArrayType), sets(rapidjson::kArrayType), coefficients(rapidjson::kArrayType),
        tetrahedralization(rapidjson::kObjectType);
    int32_t offset = 0;
    for (size_t i = 0; i < scene.probeSets.size(); ++i)
    {
        const GIProbeSetFiles baked = gibake::BakeProbeSet(scene, i);
        const int32_t count = int32_t(baked.positions.size() / 4);
        for (int32_t p = 0; p < count; ++p)
        {
            const float* at = &baked.positions[size_t(p) * 4];
            positions.PushBack(Vector({at[0], at[1], at[2]}, allocator), allocator);
            coefficients.PushBack(JsonValue(rapidjson::kObjectType), allocator);
        }
        JsonValue set(rapidjson::kObjectType);
        set.AddMember("m_Hash", HashValue(baked.key, allocator), allocator);
        set.AddMember("m_Offset", offset, allocator);
        set.AddMember("m_Size", count, allocator);
        sets.PushBack(set, allocator);
        offset += count;
    }
    tetrahedralization.AddMember("m_Tetrahedra", JsonValue(rapidjson::kArrayType), allocator);
    tetrahedralization.AddMember("m_HullRays", JsonValue(rapidjson::kArrayType), allocator);
    data.AddMember("m_Tetrahedralization", tetrahedralization, allocator);
    data.AddMember("m_ProbeSets", sets, allocator);
    data.AddMember("m_Positions", positions, allocator);
    fields.RemoveMember("realtimeGI");
    fields.AddMember("m_Data", data, allocator);
    fields.AddMember("m_BakedCoefficients", coefficients, allocator);
    return true;
}
