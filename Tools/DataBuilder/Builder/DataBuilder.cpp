#include "Tools/DataBuilder/Builder/DataBuilder.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Serialize/ObjectTransfers.h"
#include "Runtime/Serialize/PPtrRemapper.h"
#include "Runtime/Serialize/SerializeTypes.h"
#include "Runtime/Serialize/TransferFunctions/JSONRead.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Transform/Transform.h"
#include "Tools/DataBuilder/Writers/BootConfigWriter.h"
#include "Tools/DataBuilder/Writers/SerializedFileWriter.h"

namespace fs = std::filesystem;

namespace
{
ScriptComponentFiller* gScriptFiller = nullptr;

// The classes the sources may name. Naming each type here also keeps its
// registration in the link. A new serialized class adds one line.
const RuntimeTypeInfo* const* KnownTypes(size_t& count)
{
    static const RuntimeTypeInfo* const types[] = {
        GameObject::GetTypeStatic(),
        Transform::GetTypeStatic(),
        TagManager::GetTypeStatic(),
        TimeManager::GetTypeStatic(),
        InputManager::GetTypeStatic(),
        BuildSettings::GetTypeStatic(),
        PlayerSettings::GetTypeStatic(),
    };
    count = sizeof(types) / sizeof(types[0]);
    return types;
}

const RuntimeTypeInfo* FindKnownType(const std::string& name)
{
    size_t count = 0;
    const RuntimeTypeInfo* const* types = KnownTypes(count);
    for (size_t i = 0; i < count; ++i)
        if (name == types[i]->className)
            return types[i];
    return nullptr;
}

struct BuildFailure : std::runtime_error
{
    using std::runtime_error::runtime_error;
};

[[noreturn]] void Fail(const std::string& file, const std::string& path, const std::string& problem)
{
    throw BuildFailure(file + ": " + (path.empty() ? std::string() : path + ": ") + problem);
}

typedef rapidjson::Value JsonValue;
typedef rapidjson::Document JsonDocument;

// One source file, parsed, with its name as errors show it.
struct Source
{
    std::string name;
    JsonDocument document;
};

std::unique_ptr<Source> LoadSource(const fs::path& root, const std::string& relative)
{
    auto source = std::make_unique<Source>();
    source->name = (root.filename().empty() ? root.parent_path().filename() : root.filename()).string() + "/" + relative;
    if (relative.empty() || fs::path(relative).is_absolute() || relative.find("..") != std::string::npos)
        Fail(source->name, "", "source paths stay inside the source folder");
    std::ifstream in(root / relative, std::ios::binary);
    if (!in)
        Fail(source->name, "", "cannot be read");
    std::stringstream text;
    text << in.rdbuf();
    const std::string content = text.str();
    source->document.Parse<rapidjson::kParseCommentsFlag>(content.c_str(), content.size());
    if (source->document.HasParseError())
        Fail(source->name, "offset " + std::to_string(source->document.GetErrorOffset()), rapidjson::GetParseError_En(source->document.GetParseError()));
    if (!source->document.IsObject())
        Fail(source->name, "", "the document must be a JSON object");
    return source;
}

const JsonValue* Member(const JsonValue& object, const char* name)
{
    auto it = object.FindMember(name);
    return it == object.MemberEnd() ? nullptr : &it->value;
}

std::string StringMember(const Source& source, const JsonValue& object, const char* name, const std::string& path, bool required)
{
    const JsonValue* value = Member(object, name);
    if (!value)
    {
        if (required)
            Fail(source.name, path, std::string("missing '") + name + "'");
        return std::string();
    }
    if (!value->IsString())
        Fail(source.name, path + "." + name, "must be a string");
    return std::string(value->GetString(), value->GetStringLength());
}

// Local IDs of one output file, and the instance IDs of the objects made for it.
class FileObjects : public IPPtrRemapper
{
public:
    ~FileObjects() override
    {
        for (auto it = m_Objects.rbegin(); it != m_Objects.rend(); ++it)
            DestructAndFreeObject(it->object);
    }

    struct Entry
    {
        int64_t localID;
        Object* object;
        const RuntimeTypeInfo* type;
        JsonValue* fields; // owned by the source document, rewritten before reading
        std::string path;
    };

    Entry& Add(Object* object, const RuntimeTypeInfo* type, JsonValue* fields, const std::string& path)
    {
        const int64_t localID = int64_t(m_Objects.size()) + 1;
        m_Objects.push_back(Entry{localID, object, type, fields, path});
        m_ByInstance[object->GetInstanceID()] = localID;
        m_ByLocal[localID] = object->GetInstanceID();
        return m_Objects.back();
    }
    std::vector<Entry>& Objects() { return m_Objects; }

    // Symbolic names ("id" in the sources) of this file's objects.
    std::map<std::string, int64_t> names;

    int32_t LocalToInstanceID(int32_t fileID, int64_t pathID) override
    {
        if (fileID != 0)
            return 0;
        auto it = m_ByLocal.find(pathID);
        return it == m_ByLocal.end() ? 0 : it->second;
    }
    void InstanceIDToLocal(int32_t instanceID, int32_t& fileID, int64_t& pathID) override
    {
        auto it = m_ByInstance.find(instanceID);
        fileID = 0;
        pathID = it == m_ByInstance.end() ? 0 : it->second;
    }

private:
    std::vector<Entry> m_Objects;
    std::map<int32_t, int64_t> m_ByInstance;
    std::map<int64_t, int32_t> m_ByLocal;
};

Object* MakeObject(const RuntimeTypeInfo* type)
{
    Object* object = Object::Produce(type, type, 0, kMemBaseObject, CreationMode::Default);
    if (object)
        object->ResetToDefaults();
    return object;
}

const RuntimeTypeInfo* ResolveClass(const Source& source, const JsonValue& description, const std::string& path)
{
    const std::string name = StringMember(source, description, "class", path, true);
    const RuntimeTypeInfo* type = FindKnownType(name);
    if (type)
        return type;
    if (name == "MonoBehaviour" && gScriptFiller == nullptr)
        Fail(source.name, path + ".class", "script components need the scripting layer, which is not built yet");
    Fail(source.name, path + ".class", "no class '" + name + "'");
}

JsonValue* FieldsOf(Source& source, JsonValue& description, const std::string& path)
{
    auto it = description.FindMember("fields");
    if (it == description.MemberEnd())
    {
        description.AddMember("fields", JsonValue(rapidjson::kObjectType), source.document.GetAllocator());
        it = description.FindMember("fields");
    }
    if (!it->value.IsObject())
        Fail(source.name, path + ".fields", "must be an object");
    return &it->value;
}

JsonValue Reference(int64_t localID, JsonDocument::AllocatorType& allocator)
{
    JsonValue ref(rapidjson::kObjectType);
    ref.AddMember("m_FileID", 0, allocator);
    ref.AddMember("m_PathID", localID, allocator);
    return ref;
}

void SetField(JsonValue& fields, const char* name, JsonValue value, JsonDocument::AllocatorType& allocator)
{
    auto it = fields.FindMember(name);
    if (it != fields.MemberEnd())
        it->value = value;
    else
        fields.AddMember(JsonValue(name, allocator), value, allocator);
}

void RegisterName(Source& source, FileObjects& objects, const JsonValue& description, const std::string& path, int64_t localID)
{
    const std::string id = StringMember(source, description, "id", path, false);
    if (id.empty())
        return;
    if (!objects.names.emplace(id, localID).second)
        Fail(source.name, path + ".id", "the id '" + id + "' is used twice");
}

// A game object, its components and its children, depth first. Answers the local ID of
// its first component when that is a transform (0 otherwise).
int64_t AddGameObject(Source& source, FileObjects& objects, JsonValue& description, const std::string& path, int64_t parentTransform)
{
    auto& allocator = source.document.GetAllocator();
    if (!description.IsObject())
        Fail(source.name, path, "a game object must be an object");
    GameObject* gameObject = static_cast<GameObject*>(MakeObject(GameObject::GetTypeStatic()));
    JsonValue* goFields = FieldsOf(source, description, path);
    const int64_t goID = objects.Add(gameObject, GameObject::GetTypeStatic(), goFields, path).localID;
    RegisterName(source, objects, description, path, goID);
    const std::string name = StringMember(source, description, "name", path, false);
    SetField(*goFields, "m_Name", JsonValue(name.c_str(), allocator), allocator);

    JsonValue componentList(rapidjson::kArrayType);
    int64_t transformID = 0;
    if (const JsonValue* components = Member(description, "components"))
    {
        if (!components->IsArray())
            Fail(source.name, path + ".components", "must be an array");
        JsonValue& list = description["components"];
        for (rapidjson::SizeType i = 0; i < list.Size(); ++i)
        {
            const std::string componentPath = path + ".components[" + std::to_string(i) + "]";
            JsonValue& component = list[i];
            if (!component.IsObject())
                Fail(source.name, componentPath, "a component must be an object");
            const RuntimeTypeInfo* type = ResolveClass(source, component, componentPath);
            if (!type->IsDerivedFrom(Vexal::Component::GetTypeStatic()))
                Fail(source.name, componentPath + ".class", std::string("'") + type->className + "' is not a component");
            JsonValue* fields = FieldsOf(source, component, componentPath);
            const int64_t id = objects.Add(MakeObject(type), type, fields, componentPath).localID;
            RegisterName(source, objects, component, componentPath, id);
            SetField(*fields, "m_GameObject", Reference(goID, allocator), allocator);
            if (type->IsDerivedFrom(Transform::GetTypeStatic()))
            {
                if (i != 0)
                    Fail(source.name, componentPath, "the transform must be the first component");
                transformID = id;
            }
            JsonValue pair(rapidjson::kObjectType);
            pair.AddMember("component", Reference(id, allocator), allocator);
            componentList.PushBack(pair, allocator);
        }
    }
    SetField(*goFields, "m_Component", std::move(componentList), allocator);

    std::vector<int64_t> childTransforms;
    if (Member(description, "children"))
    {
        JsonValue& children = description["children"];
        if (!children.IsArray())
            Fail(source.name, path + ".children", "must be an array");
        if (transformID == 0 && children.Size() > 0)
            Fail(source.name, path + ".children", "a game object with children needs a transform");
        for (rapidjson::SizeType i = 0; i < children.Size(); ++i)
            childTransforms.push_back(AddGameObject(source, objects, children[i], path + ".children[" + std::to_string(i) + "]", transformID));
    }
    if (transformID != 0)
    {
        JsonValue* fields = objects.Objects()[size_t(transformID - 1)].fields;
        JsonValue childList(rapidjson::kArrayType);
        for (int64_t child : childTransforms)
            childList.PushBack(Reference(child, allocator), allocator);
        SetField(*fields, "m_Children", std::move(childList), allocator);
        SetField(*fields, "m_Father", Reference(parentTransform, allocator), allocator);
    }
    else if (parentTransform != 0)
        Fail(source.name, path, "a child game object needs a transform");
    return transformID;
}

// Replaces every {"$ref": "id"} below `value` by the stored reference to that object.
void ResolveReferences(Source& source, FileObjects& objects, JsonValue& value, const std::string& path)
{
    auto& allocator = source.document.GetAllocator();
    if (value.IsObject())
    {
        if (const JsonValue* ref = Member(value, "$ref"))
        {
            if (!ref->IsString() || value.MemberCount() != 1)
                Fail(source.name, path, "a reference is {\"$ref\": \"<id>\"}");
            const std::string id(ref->GetString(), ref->GetStringLength());
            auto it = objects.names.find(id);
            if (it == objects.names.end())
                Fail(source.name, path, "no object with id '" + id + "' in this file");
            value = Reference(it->second, allocator);
            return;
        }
        for (auto& member : value.GetObject())
            ResolveReferences(source, objects, member.value, path + "." + member.name.GetString());
    }
    else if (value.IsArray())
        for (rapidjson::SizeType i = 0; i < value.Size(); ++i)
            ResolveReferences(source, objects, value[i], path + "[" + std::to_string(i) + "]");
}

// The version a class writes now, which its fields in the sources are taken to be in
// unless they say "serializedVersion".
int CurrentVersion(Object& object)
{
    TypeTree tree;
    GenerateTypeTree(object, tree, 0);
    return tree.GetNodeCount() > 0 ? tree.GetNode(0).m_Version : 1;
}

void FillObjects(Source& source, FileObjects& objects)
{
    for (FileObjects::Entry& entry : objects.Objects())
    {
        ResolveReferences(source, objects, *entry.fields, entry.path + ".fields");
        JsonValue wrapped(rapidjson::kObjectType);
        JsonValue fields(*entry.fields, source.document.GetAllocator());
        if (!fields.HasMember("serializedVersion"))
            fields.AddMember("serializedVersion", CurrentVersion(*entry.object), source.document.GetAllocator());
        wrapped.AddMember("Base", fields, source.document.GetAllocator());
        rapidjson::StringBuffer text;
        rapidjson::Writer<rapidjson::StringBuffer> writer(text);
        wrapped.Accept(writer);

        // As file data, so references go through the remapper and not as instance IDs.
        JSONRead reader(text.GetString(), text.GetSize(), kReadWriteFromSerializedFile);
        if (!reader.IsRootObject())
            Fail(source.name, entry.path, "fields could not be read");
        reader.SetPPtrRemapper(&objects);
        if (!RunObjectTransfer(*entry.object, reader))
            Fail(source.name, entry.path, std::string("class '") + entry.type->className + "' has no stored form");
    }
}

std::vector<uint8_t> WriteFile(FileObjects& objects)
{
    SerializedFileWriter writer;
    for (FileObjects::Entry& entry : objects.Objects())
        writer.AddObject(entry.localID, *entry.object, -1, &objects);
    return writer.Build();
}

// One Data folder's files, in memory until every source has been read.
typedef std::map<std::string, std::vector<uint8_t>> OutputFiles;

void Progress(const DataBuildOptions& options, const std::string& line)
{
    if (options.progress)
        std::fprintf(options.progress, "vxdata: %s\n", line.c_str());
}

void BuildBootConfig(const Source& project, OutputFiles& out)
{
    BootConfigEntries entries;
    if (const JsonValue* boot = Member(project.document, "bootConfig"))
    {
        if (!boot->IsObject())
            Fail(project.name, "bootConfig", "must be an object");
        for (const auto& member : boot->GetObject())
        {
            if (!member.value.IsString())
                Fail(project.name, std::string("bootConfig.") + member.name.GetString(), "must be a string");
            entries.emplace_back(member.name.GetString(), member.value.GetString());
        }
    }
    std::string problem;
    const std::string text = FormatBootConfig(entries, problem);
    if (!problem.empty())
        Fail(project.name, "bootConfig", problem);
    out["boot.config"].assign(text.begin(), text.end());
}

void BuildGlobalManagers(Source& project, OutputFiles& out)
{
    FileObjects objects;
    if (Member(project.document, "globalManagers"))
    {
        JsonValue& list = project.document["globalManagers"];
        if (!list.IsArray())
            Fail(project.name, "globalManagers", "must be an array");
        for (rapidjson::SizeType i = 0; i < list.Size(); ++i)
        {
            const std::string path = "globalManagers[" + std::to_string(i) + "]";
            if (!list[i].IsObject())
                Fail(project.name, path, "a manager must be an object");
            const RuntimeTypeInfo* type = ResolveClass(project, list[i], path);
            if (!type->IsDerivedFrom(GlobalGameManager::GetTypeStatic()))
                Fail(project.name, path + ".class", std::string("'") + type->className + "' is not a global manager");
            for (const FileObjects::Entry& entry : objects.Objects())
                if (entry.type == type)
                    Fail(project.name, path + ".class", std::string("'") + type->className + "' is listed twice");
            const int64_t id = objects.Add(MakeObject(type), type, FieldsOf(project, list[i], path), path).localID;
            RegisterName(project, objects, list[i], path, id);
        }
    }
    FillObjects(project, objects);
    out["globalgamemanagers"] = WriteFile(objects);
    // Shared assets of the managers: none of the classes so far keeps any.
    FileObjects none;
    out["globalgamemanagers.assets"] = WriteFile(none);
}

void BuildScenes(const fs::path& root, Source& project, OutputFiles& out, const DataBuildOptions& options)
{
    const JsonValue* scenes = Member(project.document, "scenes");
    if (!scenes)
        return;
    if (!scenes->IsArray())
        Fail(project.name, "scenes", "must be an array");
    for (rapidjson::SizeType i = 0; i < scenes->Size(); ++i)
    {
        const JsonValue& name = (*scenes)[i];
        if (!name.IsString())
            Fail(project.name, "scenes[" + std::to_string(i) + "]", "must be a source path");
        std::unique_ptr<Source> scene = LoadSource(root, name.GetString());
        Progress(options, "scene " + scene->name);
        FileObjects objects;
        if (Member(scene->document, "objects"))
        {
            JsonValue& list = scene->document["objects"];
            if (!list.IsArray())
                Fail(scene->name, "objects", "must be an array");
            for (rapidjson::SizeType k = 0; k < list.Size(); ++k)
                AddGameObject(*scene, objects, list[k], "objects[" + std::to_string(k) + "]", 0);
        }
        FillObjects(*scene, objects);
        out["level" + std::to_string(i)] = WriteFile(objects);
    }
}

void WriteAll(const fs::path& target, const OutputFiles& files)
{
    const fs::path parent = target.has_parent_path() ? target.parent_path() : fs::path(".");
    fs::create_directories(parent);
    const fs::path temporary = parent / (target.filename().string() + ".vxdata-new");
    const fs::path previous = parent / (target.filename().string() + ".vxdata-old");
    fs::remove_all(temporary);
    fs::create_directories(temporary);
    for (const auto& [name, bytes] : files)
    {
        std::ofstream file(temporary / name, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        if (!file)
            throw BuildFailure(target.string() + ": cannot write '" + name + "'");
    }
    fs::remove_all(previous);
    if (fs::exists(target))
        fs::rename(target, previous);
    fs::rename(temporary, target);
    fs::remove_all(previous);
}
}

void SetScriptComponentFiller(ScriptComponentFiller* filler) { gScriptFiller = filler; }

void InitializeDataBuilder()
{
    size_t count = 0;
    KnownTypes(count);
    if (!ObjectRegistryExists())
    {
        InitializeObjectModel();
        AssignTypeIndices();
    }
}

bool BuildGameData(const DataBuildOptions& options, std::string& error)
{
    error.clear();
    InitializeDataBuilder();
    try
    {
        const fs::path root(options.sourceFolder);
        std::unique_ptr<Source> project = LoadSource(root, "project.json");
        OutputFiles files;
        BuildBootConfig(*project, files);
        Progress(options, "global managers");
        BuildGlobalManagers(*project, files);
        BuildScenes(root, *project, files, options);
        if (!options.checkOnly)
        {
            Progress(options, "writing " + options.outputFolder);
            WriteAll(fs::path(options.outputFolder), files);
        }
        return true;
    }
    catch (const BuildFailure& failure)
    {
        error = failure.what();
    }
    catch (const fs::filesystem_error& failure)
    {
        error = options.outputFolder + ": " + failure.what();
    }
    return false;
}
