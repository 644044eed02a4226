#include "Tools/DataBuilder/Builder/DataBuilder.h"
#include "Runtime/Shaders/Base/FastPropertyName.h"
#include "Tools/DataBuilder/Builder/ClipSources.h"
#include "Tools/DataBuilder/Builder/AvatarSources.h"
#include "Tools/DataBuilder/Builder/ControllerSources.h"
#include "Tools/DataBuilder/Builder/MeshSources.h"
#include "Tools/DataBuilder/Builder/TextureSources.h"
#include "Tools/DataBuilder/Builder/AudioSources.h"
#include "Tools/DataBuilder/Builder/VideoSources.h"
#include "Modules/Video/Public/VideoClip.h"
#include "Tools/DataBuilder/Builder/MixerSources.h"
#include "Tools/DataBuilder/Builder/EventCalls.h"
#include "Tools/DataBuilder/Builder/ScriptComponents.h"
#include "Tools/DataBuilder/Builder/ShaderSources.h"
#include "Tools/DataBuilder/Builder/FontSources.h"
#include "Tools/DataBuilder/Builder/GISources.h"
#include "Tools/DataBuilder/Builder/SpriteSources.h"
#include "Tools/DataBuilder/Builder/SourceFiles.h"

#include <rapidjson/document.h>
#include <rapidjson/error/en.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <stdexcept>
#include <utility>
#include <vector>
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/BaseClasses/EngineVersion.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/BaseClasses/NamedObject.h"
#include "Runtime/BaseClasses/ObjectTransfers.h"
#include "Runtime/BaseClasses/TagManager.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/File/ArchiveStorageFormat.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioMixer.h"
#include "Runtime/2D/SpriteAtlas/SpriteAtlas.h"
#include "Runtime/Graphics/Lightmap/LightmapSettings.h"
#include "Runtime/Camera/Lighting/LightProbes.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/Animation/AnimationBindingRegistry.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/TessikAnimation.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/SpriteFrame/Sprite.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/ModuleRegistry.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/RunOnLoadManager.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/SceneManager/PreloadData.h"
#include "Runtime/Scripting/MonoBehaviour.h"
#include "Runtime/Scripting/TransferProgram.h"
#include "Runtime/Scripting/MonoScript.h"
#include "Runtime/Scripting/TextAsset.h"
#include "Runtime/Shaders/ShaderLab/ComputeShader.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Modules/TextRendering/Public/Font.h"
#include "Runtime/Shaders/ShaderLab/Shader.h"
#include "Runtime/Serialize/PPtrRemapper.h"
#include "Runtime/Serialize/SerializeTypes.h"
#include "Runtime/Serialize/TransferFunctions/JSONRead.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/BoundedJson.h"
#include "Runtime/Utilities/VersionNumber.h"
#include "Tools/DataBuilder/Writers/ArchiveWriter.h"
#include "Tools/DataBuilder/Writers/BootConfigWriter.h"
#include "Tools/DataBuilder/Writers/SerializedFileWriter.h"

namespace fs = std::filesystem;

Slot<ScriptComponentFiller> gScriptComponentFiller("ScriptComponentFiller");

namespace
{
const char* const kPlayerDataArchiveName = "data.vexal3d";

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
    std::string content, problem;
    if (!ReadSourceFileBytes(root / relative, source->name, content, problem))
        throw BuildFailure(problem);
    const BoundedJsonResult parsed = ParseBoundedJson<rapidjson::kParseCommentsFlag>(source->document, content.data(), content.size());
    if (parsed.tooDeep)
        Fail(source->name, "", JsonNestingProblem());
    if (!parsed.Ok())
        Fail(source->name, "offset " + std::to_string(parsed.parse.Offset()), rapidjson::GetParseError_En(parsed.parse.Code()));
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

class OutputFile;

// One object the build makes: where it is written and where its fields come from.
struct BuildObject
{
    int64_t localID;
    Object* object;
    const RuntimeTypeInfo* type;
    JsonValue* fields; // owned by the source document, rewritten before reading
    Source* source;
    std::string path;
    struct Scope* scope;
};

// The ids one source names: a scene's objects and its shared assets, the project's
// managers and assets, or the built-in resources.
struct Scope
{
    std::string where; // how errors name it
    std::map<std::string, int32_t> instanceIDs;
};

// One serialized file of the Data folder. While it is written it turns references into
// (file ID, local ID), adding an external entry for every other file it points into.
class OutputFile : public IPPtrRemapper
{
public:
    OutputFile(class DataBuild& build, std::string name, std::string externalPath)
        : name(std::move(name)), externalPath(std::move(externalPath)), m_Build(build) {}

    std::string name;         // in the Data folder
    std::string externalPath; // how other files name it
    std::vector<BuildObject> objects;
    std::set<int64_t> localIDs;
    int64_t nextLocalID = 1;
    // Pixels of its streamed textures, written as "<name>.resS".
    std::vector<uint8_t> sideFile;

    int32_t LocalToInstanceID(int32_t fileID, int64_t pathID) override;
    void InstanceIDToLocal(int32_t instanceID, int32_t& fileID, int64_t& pathID) override;
    const std::vector<std::string>& Externals() const { return m_Externals; }

private:
    DataBuild& m_Build;
    std::vector<std::string> m_Externals;
};

class DataBuild : public IPPtrRemapper
{
public:
    ~DataBuild() override
    {
        // Out of the registry as well, so nothing finds them once they are freed.
        for (auto it = m_Created.rbegin(); it != m_Created.rend(); ++it)
            DeleteObjectInternal(*it);
    }

    OutputFile& AddFile(const std::string& name, const std::string& externalPath)
    {
        files.push_back(std::make_unique<OutputFile>(*this, name, externalPath));
        return *files.back();
    }

    // localID 0 takes the file's next one.
    BuildObject& Add(OutputFile& file, Object* object, const RuntimeTypeInfo* type, JsonValue* fields, Source& source, const std::string& path, Scope& scope, int64_t localID = 0)
    {
        m_Created.push_back(object);
        if (localID == 0)
            localID = file.nextLocalID++;
        if (!file.localIDs.insert(localID).second)
            Fail(source.name, path + ".localID", "the local ID " + std::to_string(localID) + " is used twice in '" + file.name + "'");
        file.objects.push_back(BuildObject{localID, object, type, fields, &source, path, &scope});
        m_Located[object->GetInstanceID()] = {&file, localID};
        return file.objects.back();
    }

    // Where an object made by this build is written; null file for any other ID.
    std::pair<OutputFile*, int64_t> Locate(int32_t instanceID) const
    {
        auto it = m_Located.find(instanceID);
        return it == m_Located.end() ? std::pair<OutputFile*, int64_t>(nullptr, 0) : it->second;
    }

    // Fields name their references by instance ID; only this build's objects resolve.
    int32_t LocalToInstanceID(int32_t fileID, int64_t pathID) override
    {
        if (fileID != 0 || pathID != int64_t(int32_t(pathID)))
            return 0;
        return Locate(int32_t(pathID)).first != nullptr ? int32_t(pathID) : 0;
    }
    void InstanceIDToLocal(int32_t instanceID, int32_t& fileID, int64_t& pathID) override
    {
        fileID = 0;
        pathID = Locate(instanceID).first != nullptr ? instanceID : 0;
    }

    // A check writes nothing, so it takes no sample a score would give.
    bool checkOnly = false;
    std::vector<std::unique_ptr<Source>> sources;
    std::vector<std::unique_ptr<Scope>> scopes;
    std::vector<std::unique_ptr<OutputFile>> files;
    // Fields the build writes itself, for objects no source describes.
    std::vector<std::unique_ptr<JsonValue>> generatedFields;
    Scope* globalScope = nullptr;
    Scope* builtinScope = nullptr;
    Scope* scriptScope = nullptr; // the script assets of the project's script images, by class name
    // Script objects read so far. A script field can hold another script object only once that
    // one has its instance, so a script read before a script it refers to is read again, from
    // `rereads`' stored text, once every object is filled.
    std::set<int32_t> scriptsRead;
    std::vector<std::pair<BuildObject*, std::string>> rereads;
    // The scenes' precomputed realtime GI files, by their paths in the Data folder.
    GIFileList giFiles;

private:
    std::vector<Object*> m_Created;
    std::map<int32_t, std::pair<OutputFile*, int64_t>> m_Located;
};

int32_t OutputFile::LocalToInstanceID(int32_t, int64_t) { return 0; }

void OutputFile::InstanceIDToLocal(int32_t instanceID, int32_t& fileID, int64_t& pathID)
{
    fileID = 0;
    pathID = 0;
    auto [file, localID] = m_Build.Locate(instanceID);
    if (file == nullptr)
        return;
    pathID = localID;
    if (file == this)
        return;
    // External entry n is file ID n + 1, in the order the references are first written.
    auto it = std::find(m_Externals.begin(), m_Externals.end(), file->externalPath);
    if (it == m_Externals.end())
        it = m_Externals.insert(m_Externals.end(), file->externalPath);
    fileID = int32_t(it - m_Externals.begin()) + 1;
}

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
    const RuntimeTypeInfo* type = FindTypeByName(name.c_str());
    if (type == nullptr || type->factory == nullptr || type->isAbstract)
        Fail(source.name, path + ".class", "no class '" + name + "'");
    if (type->IsDerivedFrom(MonoBehaviour::GetTypeStatic()) && gScriptComponentFiller.Get() == nullptr)
        Fail(source.name, path + ".class", "script components need the scripting layer, which this build of the tool does not link");
    return type;
}

JsonValue* FieldsOf(Source& source, JsonValue& description, const std::string& path)
{
    if (!description.HasMember("fields"))
        description.AddMember("fields", JsonValue(rapidjson::kObjectType), source.document.GetAllocator());
    JsonValue& fields = description["fields"];
    if (!fields.IsObject())
        Fail(source.name, path + ".fields", "must be an object");
    return &fields;
}

// The stored form of a reference before it is read: the target's instance ID, which the
// build's remapper accepts and each output file turns into (file ID, local ID).
JsonValue Reference(int32_t instanceID, JsonDocument::AllocatorType& allocator)
{
    JsonValue ref(rapidjson::kObjectType);
    ref.AddMember("m_FileID", 0, allocator);
    ref.AddMember("m_PathID", int64_t(instanceID), allocator);
    return ref;
}

void SetField(JsonValue& fields, const char* name, JsonValue value, JsonDocument::AllocatorType& allocator)
{
    if (fields.HasMember(name))
        fields[name] = value;
    else
        fields.AddMember(JsonValue(name, allocator), value, allocator);
}

void RegisterName(Source& source, Scope& scope, const JsonValue& description, const std::string& path, Object& object)
{
    const std::string id = StringMember(source, description, "id", path, false);
    if (id.empty())
        return;
    if (id.find(':') != std::string::npos)
        Fail(source.name, path + ".id", "an id holds no ':'");
    if (!scope.instanceIDs.emplace(id, object.GetInstanceID()).second)
        Fail(source.name, path + ".id", "the id '" + id + "' is used twice");
}

// A game object, its components and its children, depth first. Answers the instance ID
// of its transform (0 without one).
int32_t AddGameObject(DataBuild& build, OutputFile& file, Scope& scope, Source& source, JsonValue& description, const std::string& path, int32_t parentTransform)
{
    auto& allocator = source.document.GetAllocator();
    if (!description.IsObject())
        Fail(source.name, path, "a game object must be an object");
    GameObject* gameObject = static_cast<GameObject*>(MakeObject(GameObject::GetTypeStatic()));
    JsonValue* goFields = FieldsOf(source, description, path);
    build.Add(file, gameObject, GameObject::GetTypeStatic(), goFields, source, path, scope);
    RegisterName(source, scope, description, path, *gameObject);
    const std::string name = StringMember(source, description, "name", path, false);
    SetField(*goFields, "m_Name", JsonValue(name.c_str(), allocator), allocator);

    JsonValue componentList(rapidjson::kArrayType);
    int32_t transformID = 0;
    JsonValue* transformFields = nullptr;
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
            Object* object = MakeObject(type);
            build.Add(file, object, type, fields, source, componentPath, scope);
            RegisterName(source, scope, component, componentPath, *object);
            SetField(*fields, "m_GameObject", Reference(gameObject->GetInstanceID(), allocator), allocator);
            if (type->IsDerivedFrom(Transform::GetTypeStatic()))
            {
                if (i != 0)
                    Fail(source.name, componentPath, "the transform must be the first component");
                transformID = object->GetInstanceID();
                transformFields = fields;
            }
            JsonValue pair(rapidjson::kObjectType);
            pair.AddMember("component", Reference(object->GetInstanceID(), allocator), allocator);
            componentList.PushBack(pair, allocator);
        }
    }
    SetField(*goFields, "m_Component", std::move(componentList), allocator);

    std::vector<int32_t> childTransforms;
    if (Member(description, "children"))
    {
        JsonValue& children = description["children"];
        if (!children.IsArray())
            Fail(source.name, path + ".children", "must be an array");
        if (transformID == 0 && children.Size() > 0)
            Fail(source.name, path + ".children", "a game object with children needs a transform");
        for (rapidjson::SizeType i = 0; i < children.Size(); ++i)
            childTransforms.push_back(AddGameObject(build, file, scope, source, children[i], path + ".children[" + std::to_string(i) + "]", transformID));
    }
    if (transformID != 0)
    {
        JsonValue childList(rapidjson::kArrayType);
        for (int32_t child : childTransforms)
            childList.PushBack(Reference(child, allocator), allocator);
        SetField(*transformFields, "m_Children", std::move(childList), allocator);
        SetField(*transformFields, "m_Father", Reference(parentTransform, allocator), allocator);
    }
    else if (parentTransform != 0)
        Fail(source.name, path, "a child game object needs a transform");
    return transformID;
}

// An object that is not part of a game object: a manager's or a scene's asset, or a
// built-in resource (those keep the fixed local ID the engine looks them up by).
void AddAsset(DataBuild& build, OutputFile& file, Scope& scope, Source& source, JsonValue& description, const std::string& path, bool fixedLocalID)
{
    auto& allocator = source.document.GetAllocator();
    if (!description.IsObject())
        Fail(source.name, path, "an asset must be an object");
    const RuntimeTypeInfo* type = ResolveClass(source, description, path);
    // A game object among assets is a prefab: its hierarchy is stored whole, to be cloned at run time.
    if (type == GameObject::GetTypeStatic() && !fixedLocalID)
    {
        AddGameObject(build, file, scope, source, description, path, 0);
        return;
    }
    // A script object standing alone (a scriptable object) is an asset; other components are not.
    const bool component = type->IsDerivedFrom(Vexal::Component::GetTypeStatic()) && !type->IsDerivedFrom(MonoBehaviour::GetTypeStatic());
    if (component || type->IsDerivedFrom(GameObject::GetTypeStatic()) || type->IsDerivedFrom(GameManager::GetTypeStatic()))
        Fail(source.name, path + ".class", std::string("'") + type->className + "' is not an asset");
    int64_t localID = 0;
    const JsonValue* fixed = Member(description, "localID");
    if (fixedLocalID)
    {
        if (!fixed || !fixed->IsInt64() || fixed->GetInt64() <= 0)
            Fail(source.name, path + ".localID", "a built-in resource needs its fixed local ID, a positive number");
        localID = fixed->GetInt64();
    }
    else if (fixed)
        Fail(source.name, path + ".localID", "only built-in resources have fixed local IDs");
    JsonValue* fields = FieldsOf(source, description, path);
    if (Member(description, "name"))
    {
        if (!type->IsDerivedFrom(NamedObject::GetTypeStatic()))
            Fail(source.name, path + ".name", std::string("'") + type->className + "' has no name");
        const std::string name = StringMember(source, description, "name", path, false);
        SetField(*fields, "m_Name", JsonValue(name.c_str(), allocator), allocator);
    }
    Object* object = MakeObject(type);
    build.Add(file, object, type, fields, source, path, scope, localID);
    RegisterName(source, scope, description, path, *object);
}

void AddAssets(DataBuild& build, OutputFile& file, Scope& scope, Source& source, const char* member, bool fixedLocalID)
{
    if (!Member(source.document, member))
        return;
    JsonValue& list = source.document[member];
    if (!list.IsArray())
        Fail(source.name, member, "must be an array");
    for (rapidjson::SizeType i = 0; i < list.Size(); ++i)
        AddAsset(build, file, scope, source, list[i], std::string(member) + "[" + std::to_string(i) + "]", fixedLocalID);
}

// Replaces every {"$ref": "id"} below `value` by the stored reference to that object:
// "id" names an object of the same source, "global:id" one of the project's managers or
// assets, "builtin:id" a built-in resource.
// The instance ID a {"$ref": "id"} names: "id" an object of the same source, "global:id" one
// of the project's managers or assets, "builtin:id" a built-in resource.
int32_t ReferencedInstanceID(DataBuild& build, const BuildObject& entry, const JsonValue& value, const std::string& path)
{
    Source& source = *entry.source;
    const JsonValue* ref = value.IsObject() ? Member(value, "$ref") : nullptr;
    if (ref == nullptr || !ref->IsString() || value.MemberCount() != 1)
        Fail(source.name, path, "a reference is {\"$ref\": \"<id>\"}");
    std::string id(ref->GetString(), ref->GetStringLength());
    const Scope* scope = entry.scope;
    const size_t colon = id.find(':');
    if (colon != std::string::npos)
    {
        const std::string prefix = id.substr(0, colon);
        scope = prefix == "global" ? build.globalScope : prefix == "builtin" ? build.builtinScope
                                                     : prefix == "script"    ? build.scriptScope
                                                                             : nullptr;
        if (scope == nullptr)
            Fail(source.name, path, "'" + prefix + ":' names no sources; references are 'id', 'global:id', 'builtin:id' or 'script:Class'");
        id = id.substr(colon + 1);
    }
    auto it = scope->instanceIDs.find(id);
    if (it == scope->instanceIDs.end())
        Fail(source.name, path, "no object with id '" + id + "' " + scope->where);
    return it->second;
}

// Replaces every reference below `value` by its stored form.
void ResolveReferences(DataBuild& build, const BuildObject& entry, JsonValue& value, const std::string& path)
{
    auto& allocator = entry.source->document.GetAllocator();
    if (value.IsObject())
    {
        if (Member(value, "$ref"))
        {
            value = Reference(ReferencedInstanceID(build, entry, value, path), allocator);
            return;
        }
        // Not a range for: == and != of these iterators are ambiguous under C++20's reversed operators.
        for (auto member = value.MemberBegin(); member < value.MemberEnd(); ++member)
            ResolveReferences(build, entry, member->value, path + "." + member->name.GetString());
    }
    else if (value.IsArray())
        for (rapidjson::SizeType i = 0; i < value.Size(); ++i)
            ResolveReferences(build, entry, value[i], path + "[" + std::to_string(i) + "]");
}

// The source file and id of an object: what a sprite's render-data key follows from.
std::string SourceKey(const BuildObject& entry)
{
    for (const auto& [id, instanceID] : entry.scope->instanceIDs)
        if (instanceID == entry.object->GetInstanceID())
            return entry.source->name + ":" + id;
    return entry.source->name + ":" + entry.path;
}

// The version a class writes now, which its fields in the sources are taken to be in
// unless they say "serializedVersion".
int CurrentVersion(Object& object)
{
    TypeTree tree;
    GenerateTypeTree(object, tree, 0);
    return tree.GetNodeCount() > 0 ? tree.GetNode(0).m_Version : 1;
}

// Whether the filled fields refer to a script object not read yet (or to the entry itself).
bool RefersToUnreadScript(const DataBuild& build, const BuildObject& entry, const JsonValue& value)
{
    if (value.IsObject())
    {
        const JsonValue* pathID = Member(value, "m_PathID");
        if (pathID && pathID->IsInt() && value.MemberCount() == 2)
        {
            const int32_t id = pathID->GetInt();
            Object* target = id != 0 ? Object::IDToPointer(id) : nullptr;
            return target != nullptr && target->Is<MonoBehaviour>() && (target == entry.object || build.scriptsRead.count(id) == 0);
        }
        for (auto member = value.MemberBegin(); member < value.MemberEnd(); ++member)
            if (RefersToUnreadScript(build, entry, member->value))
                return true;
    }
    else if (value.IsArray())
        for (const JsonValue& element : value.GetArray())
            if (RefersToUnreadScript(build, entry, element))
                return true;
    return false;
}

// Reads an object's fields from their stored text, as file data so references go through the
// remapper and not as instance IDs.
void ReadFields(DataBuild& build, BuildObject& entry, const std::string& text)
{
    Source& source = *entry.source;
    JSONRead reader(text.c_str(), text.size(), kReadWriteFromSerializedFile);
    if (!reader.IsRootObject())
        Fail(source.name, entry.path, "fields could not be read");
    reader.SetPPtrRemapper(&build);
    if (entry.type->IsDerivedFrom(MonoBehaviour::GetTypeStatic()))
    {
        std::string problem;
        if (!gScriptComponentFiller.Get()(*entry.object, reader, problem))
            Fail(source.name, entry.path, problem);
    }
    else if (!RunObjectTransfer(*entry.object, reader))
        Fail(source.name, entry.path, std::string("class '") + entry.type->className + "' has no stored form");
}

// A script object's source names only fields its class stores: a misspelt one would be
// dropped without a word.
void CheckScriptFields(const BuildObject& entry)
{
    TypeTree tree;
    GenerateTypeTree(*entry.object, tree, 0);
    std::set<std::string> stored = {"serializedVersion"};
    for (const TypeTreeNode& node : tree.GetNodes())
        if (node.m_Level == 1)
            stored.insert(tree.GetString(node.m_NameStrOffset));
    for (auto member = entry.fields->MemberBegin(); member < entry.fields->MemberEnd(); ++member)
    {
        const std::string name(member->name.GetString(), member->name.GetStringLength());
        if (stored.count(name) == 0)
        {
            const core::string script = static_cast<MonoBehaviour*>(entry.object)->GetManagedReference().GetScriptClassName();
            Fail(entry.source->name, entry.path + "." + name, "no field '" + name + "' on " + script.c_str());
        }
    }
}

// The first material of the build that uses the named shader; 0 when none does.
int32_t FindMaterialWithShader(const DataBuild& build, const char* shaderName)
{
    for (const auto& file : build.files)
        for (const BuildObject& entry : file->objects)
            if (entry.type->IsDerivedFrom(Material::GetTypeStatic()))
                if (const Shader* shader = static_cast<Material*>(entry.object)->GetShader(); shader != nullptr && std::strcmp(shader->GetName(), shaderName) == 0)
                    return entry.object->GetInstanceID();
    return 0;
}

// The folder the player reads a level's realtime GI data from: the one its build settings'
// scene path gives.
std::string LevelGIDataFolder(const DataBuild& build, const OutputFile& file, const BuildObject& entry)
{
    const BuildSettings* settings = nullptr;
    for (const auto& other : build.files)
        for (const BuildObject& object : other->objects)
            if (object.type->IsDerivedFrom(BuildSettings::GetTypeStatic()))
                settings = static_cast<const BuildSettings*>(object.object);
    const int64_t level = file.name.rfind("level", 0) == 0 ? std::strtoll(file.name.c_str() + 5, nullptr, 10) : -1;
    if (settings == nullptr || level < 0 || level >= int64_t(settings->scenes.size()))
        Fail(entry.source->name, entry.path + ".fields.realtimeGI", "the scene's realtime GI data goes beside its path, which BuildSettings' scenes must give");
    return GetDataFolderForScenePath(settings->scenes[size_t(level)].c_str()).c_str();
}

void FillObject(DataBuild& build, OutputFile& file, BuildObject& entry, const std::string& sourceFolder)
{
    Source& source = *entry.source;
    if (IsTextureSourceForm(entry.type, *entry.fields))
    {
        std::string problem;
        const std::string sideName = file.name + ".resS";
        if (!FillTextureFromSource(*entry.object, *entry.fields, sourceFolder, TextureSideFile{file.sideFile, sideName}, problem))
            Fail(source.name, entry.path + ".fields." + problem.substr(0, problem.find(':')), problem.substr(problem.find(':') + 2));
        return;
    }
    if (entry.type->IsDerivedFrom(Mesh::GetTypeStatic()) && IsMeshSourceForm(*entry.fields))
    {
        std::string problem;
        if (const JsonValue* name = Member(*entry.fields, "m_Name"); name && name->IsString())
            entry.object->SetName(name->GetString());
        const std::string sideName = file.name + ".resS";
        if (!FillMeshFromSource(static_cast<Mesh&>(*entry.object), *entry.fields, TextureSideFile{file.sideFile, sideName}, problem))
            Fail(source.name, entry.path + ".fields." + problem.substr(0, problem.find(':')), problem.substr(problem.find(':') + 2));
        return;
    }
    const bool sprite = entry.type->IsDerivedFrom(Sprite::GetTypeStatic()) && IsSpriteSourceForm(*entry.fields);
    if (sprite || (entry.type->IsDerivedFrom(SpriteAtlas::GetTypeStatic()) && IsSpriteAtlasSourceForm(*entry.fields)))
    {
        SourceReferenceLookup lookup = [&](const JsonValue& reference, std::string&) -> Object* {
            return Object::IDToPointer(ReferencedInstanceID(build, entry, reference, entry.path + ".fields"));
        };
        std::string problem;
        const bool filled = sprite ? FillSpriteFromSource(static_cast<Sprite&>(*entry.object), *entry.fields, SourceKey(entry), lookup, problem)
                                   : FillSpriteAtlasFromSource(static_cast<SpriteAtlas&>(*entry.object), *entry.fields, lookup, problem);
        if (!filled)
            Fail(source.name, entry.path + ".fields." + problem.substr(0, problem.find(':')), problem.substr(problem.find(':') + 2));
        return;
    }
    if (entry.type->IsDerivedFrom(AudioClip::GetTypeStatic()) && IsAudioSourceForm(*entry.fields))
    {
        std::string problem;
        if (const JsonValue* name = Member(*entry.fields, "m_Name"); name && name->IsString())
            entry.object->SetName(name->GetString());
        if (!FillAudioClipFromSource(static_cast<AudioClip&>(*entry.object), *entry.fields, sourceFolder, file.name + ".resS", file.sideFile, problem,
                                     !build.checkOnly))
            Fail(source.name, entry.path + ".fields." + problem.substr(0, problem.find(':')), problem.substr(problem.find(':') + 2));
        return;
    }
    if (entry.type->IsDerivedFrom(VideoClip::GetTypeStatic()) && IsVideoSourceForm(*entry.fields))
    {
        std::string problem;
        if (const JsonValue* name = Member(*entry.fields, "m_Name"); name && name->IsString())
            entry.object->SetName(name->GetString());
        if (!FillVideoClipFromSource(static_cast<VideoClip&>(*entry.object), *entry.fields, sourceFolder, file.name + ".resS", file.sideFile, problem))
            Fail(source.name, entry.path + ".fields." + problem.substr(0, problem.find(':')), problem.substr(problem.find(':') + 2));
        return;
    }
    if (entry.type->IsDerivedFrom(AudioMixer::GetTypeStatic()) && IsMixerSourceForm(*entry.fields))
    {
        SourceReferenceLookup lookup = [&](const JsonValue& reference, std::string&) -> Object* {
            return Object::IDToPointer(ReferencedInstanceID(build, entry, reference, entry.path + ".fields"));
        };
        std::string problem;
        if (!FillAudioMixerFromSource(static_cast<AudioMixer&>(*entry.object), *entry.fields, lookup, problem))
            Fail(source.name, entry.path + ".fields." + problem.substr(0, problem.find(':')), problem.substr(problem.find(':') + 2));
        return;
    }
    if (entry.type->IsDerivedFrom(ComputeShader::GetTypeStatic()) && IsShaderSourceForm(*entry.fields))
    {
        std::string problem;
        if (const JsonValue* name = Member(*entry.fields, "m_Name"); name && name->IsString())
            entry.object->SetName(name->GetString());
        if (!FillComputeShaderFromSource(static_cast<ComputeShader&>(*entry.object), *entry.fields, sourceFolder, problem))
            Fail(source.name, entry.path + ".fields." + problem.substr(0, problem.find(':')), problem.substr(problem.find(':') + 2));
        return;
    }
    if (entry.type->IsDerivedFrom(Shader::GetTypeStatic()) && IsShaderSourceForm(*entry.fields))
    {
        std::string problem;
        if (const JsonValue* name = Member(*entry.fields, "m_Name"); name && name->IsString())
            entry.object->SetName(name->GetString());
        if (!FillShaderFromSource(static_cast<Shader&>(*entry.object), *entry.fields, sourceFolder, problem))
            Fail(source.name, entry.path + ".fields." + problem.substr(0, problem.find(':')), problem.substr(problem.find(':') + 2));
        return;
    }
    if (entry.type->IsDerivedFrom(MonoBehaviour::GetTypeStatic()))
    {
        EventTargetLookup lookup;
        lookup.object = [&](const JsonValue& reference, const std::string& path) {
            return Object::IDToPointer(ReferencedInstanceID(build, entry, reference, entry.path + ".fields." + path));
        };
        lookup.scriptOf = [&](Object& component) -> Object* {
            auto [file, localID] = build.Locate(component.GetInstanceID());
            if (file == nullptr)
                return nullptr;
            for (const BuildObject& other : file->objects)
                if (other.object == &component && other.fields != nullptr && other.fields->HasMember("m_Script"))
                {
                    const JsonValue& script = (*other.fields)["m_Script"];
                    // Filled already: the reference is in its stored form.
                    if (script.IsObject() && script.HasMember("m_PathID") && script["m_PathID"].IsInt())
                        return Object::IDToPointer(script["m_PathID"].GetInt());
                    return Object::IDToPointer(ReferencedInstanceID(build, other, script, other.path + ".fields.m_Script"));
                }
            return nullptr;
        };
        std::string where, problem;
        if (!ExpandEventCalls(*entry.fields, source.document.GetAllocator(), lookup, where, problem))
            Fail(source.name, entry.path + "." + where, problem);
    }
    const bool fontSource = entry.type->IsDerivedFrom(TextRendering::Font::GetTypeStatic()) && IsFontSourceForm(*entry.fields);
    if (fontSource)
    {
        std::string problem;
        if (!FillFontDataFromSource(static_cast<TextRendering::Font&>(*entry.object), *entry.fields, sourceFolder, problem))
            Fail(source.name, entry.path + ".fields.fontFile", problem.substr(problem.find(':') + 2));
    }
    const bool controllerSource = entry.type->IsDerivedFrom(AnimatorController::GetTypeStatic()) && IsControllerSourceForm(*entry.fields);
    if (controllerSource)
    {
        std::string problem;
        const JsonValue* clips = Member(*entry.fields, "m_AnimationClips");
        if (!FillControllerFromSource(static_cast<AnimatorController&>(*entry.object), *entry.fields, clips && clips->IsArray() ? clips->Size() : 0, problem))
            Fail(source.name, entry.path + ".fields." + problem.substr(0, problem.find(':')), problem.substr(problem.find(':') + 2));
    }
    const bool avatarSource = entry.type->IsDerivedFrom(Avatar::GetTypeStatic()) && IsAvatarSourceForm(*entry.fields);
    if (avatarSource)
    {
        std::string problem;
        if (!FillAvatarFromSource(static_cast<Avatar&>(*entry.object), *entry.fields, problem))
            Fail(source.name, entry.path + ".fields." + problem.substr(0, problem.find(':')), problem.substr(problem.find(':') + 2));
    }
    if (IsRealtimeGISourceForm(*entry.fields) && (entry.type->IsDerivedFrom(LightmapSettings::GetTypeStatic()) || entry.type->IsDerivedFrom(LightProbes::GetTypeStatic())))
    {
        std::string problem;
        const bool expanded = entry.type->IsDerivedFrom(LightProbes::GetTypeStatic())
                                  ? ExpandLightProbesGISource(*entry.fields, source.document.GetAllocator(), sourceFolder, problem)
                                  : ExpandLightmapGISource(*entry.fields, source.document.GetAllocator(), sourceFolder, LevelGIDataFolder(build, file, entry), build.giFiles, problem);
        if (!expanded)
            Fail(source.name, entry.path + ".fields." + problem.substr(0, problem.find(':')), problem.substr(problem.find(':') + 2));
    }
    ResolveReferences(build, entry, *entry.fields, entry.path + ".fields");
    JsonValue wrapped(rapidjson::kObjectType);
    JsonValue fields(*entry.fields, source.document.GetAllocator());
    if (fontSource)
        fields.RemoveMember("fontFile"); // the data is in the font now; the other fields are stored ones
    if (controllerSource)
    {
        // Compiled into the constant; the clips and other stored fields follow as they are.
        fields.RemoveMember("parameters");
        fields.RemoveMember("layers");
    }
    if (avatarSource)
        for (const char* member : {"skeleton", "humanoid", "humanScale", "rootMotionBone"})
            fields.RemoveMember(member); // built into the constant
    const bool clipSource = entry.type->IsDerivedFrom(AnimationClip::GetTypeStatic());
    if (clipSource)
        fields.RemoveMember("m_AnimationClipSettings"); // compiled into the muscle clip
    if (!fields.HasMember("serializedVersion"))
        fields.AddMember("serializedVersion", CurrentVersion(*entry.object), source.document.GetAllocator());
    wrapped.AddMember("Base", fields, source.document.GetAllocator());
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    wrapped.Accept(writer);
    const std::string text(buffer.GetString(), buffer.GetSize());
    ReadFields(build, entry, text);
    if (entry.type->IsDerivedFrom(MonoBehaviour::GetTypeStatic()))
    {
        CheckScriptFields(entry);
        build.scriptsRead.insert(entry.object->GetInstanceID());
        if (RefersToUnreadScript(build, entry, *entry.fields))
            build.rereads.emplace_back(&entry, text);
    }
    if (clipSource)
    {
        std::string problem;
        if (!CompileClipFromSource(static_cast<AnimationClip&>(*entry.object), *entry.fields, problem))
            Fail(source.name, entry.path + ".fields." + problem.substr(0, problem.find(':')), problem.substr(problem.find(':') + 2));
    }
    DefaultSpriteMaterials(*entry.object, [&build](const char* shaderName) { return FindMaterialWithShader(build, shaderName); });
}

std::vector<uint8_t> WriteFile(OutputFile& file)
{
    // The reader finds objects by binary search on the local ID.
    std::vector<BuildObject*> order;
    for (BuildObject& entry : file.objects)
        order.push_back(&entry);
    std::sort(order.begin(), order.end(), [](const BuildObject* a, const BuildObject* b) { return a->localID < b->localID; });
    SerializedFileWriter writer;
    // Each script's components get a type of their own, named by the script asset: the player
    // reads a script component by its own type tree, not by that of the file's first one.
    std::map<int32_t, int16_t> scriptTypes;
    for (BuildObject* entry : order)
    {
        int16_t scriptType = -1;
        if (entry->object->Is<MonoBehaviour>())
            if (const int32_t script = static_cast<MonoBehaviour*>(entry->object)->GetManagedReference().GetScriptInstanceID(); script != 0)
            {
                auto [known, added] = scriptTypes.emplace(script, int16_t(scriptTypes.size()));
                if (added)
                {
                    int32_t fileID = 0;
                    int64_t pathID = 0;
                    file.InstanceIDToLocal(script, fileID, pathID);
                    writer.AddScriptType(fileID, pathID);
                }
                scriptType = known->second;
            }
        writer.AddObject(entry->localID, *entry->object, scriptType, &file);
    }
    for (const std::string& external : file.Externals())
        writer.AddExternal(external);
    return writer.Build();
}

// One Data folder's files, in memory until every source has been read, in the order
// they go into an archive.
struct OutputBytes
{
    std::string name;
    std::vector<uint8_t> bytes;
    bool serialized;
};
typedef std::vector<OutputBytes> OutputFiles;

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
    out.push_back({"boot.config", std::vector<uint8_t>(text.begin(), text.end()), false});
}

Scope& NewScope(DataBuild& build, const std::string& where)
{
    build.scopes.push_back(std::make_unique<Scope>());
    build.scopes.back()->where = where;
    return *build.scopes.back();
}

// The player finds the manager of slot s at local ID s + 1.
int32_t GlobalManagerSlot(const RuntimeTypeInfo* type)
{
    for (int32_t slot = 0; slot < kFirstLevelManagerSlot; ++slot)
        if (std::strcmp(GetManagerSlotClassName(slot), type->className) == 0)
            return slot;
    return -1;
}

// The player loads the global assets through the PreloadData at local ID 1 of their file,
// which lists every one of them.
void AddGlobalPreloadData(DataBuild& build, OutputFile& assets, Source& project, Scope& scope)
{
    auto& allocator = project.document.GetAllocator();
    build.generatedFields.push_back(std::make_unique<JsonValue>(rapidjson::kObjectType));
    JsonValue& fields = *build.generatedFields.back();
    JsonValue list(rapidjson::kArrayType);
    for (const BuildObject& entry : assets.objects)
        list.PushBack(Reference(entry.object->GetInstanceID(), allocator), allocator);
    fields.AddMember("m_Assets", std::move(list), allocator);
    build.Add(assets, MakeObject(PreloadData::GetTypeStatic()), PreloadData::GetTypeStatic(), &fields, project, "PreloadData", scope, 1);
}

BuildObject* FindMonoManager(OutputFile& managers)
{
    for (BuildObject& entry : managers.objects)
        if (entry.type == MonoManager::GetTypeStatic())
            return &entry;
    return nullptr;
}

// A script asset for every script class of the images "scriptImages" names, in the global
// assets ahead of the project's own (a script object reads its script's class as it is filled),
// each listed in the MonoManager with its image.
void AddScriptImages(DataBuild& build, OutputFile& managers, OutputFile& assets, Source& project)
{
    const JsonValue* images = Member(project.document, "scriptImages");
    if (images == nullptr)
        return;
    if (!images->IsArray())
        Fail(project.name, "scriptImages", "must be an array of image names");
    BuildObject* monoManager = FindMonoManager(managers);
    if (monoManager == nullptr)
        Fail(project.name, "scriptImages", "the scripts are listed in the MonoManager, which globalManagers does not hold");
    auto& allocator = project.document.GetAllocator();
    JsonValue& managerFields = *monoManager->fields;
    for (const char* list : {"m_Scripts", "m_AssemblyNames", "m_AssemblyTypes"})
        if (!managerFields.HasMember(list))
            managerFields.AddMember(JsonValue(list, allocator), JsonValue(rapidjson::kArrayType), allocator);
        else if (!managerFields[list].IsArray())
            Fail(project.name, monoManager->path + ".fields." + list, "must be an array");
    for (rapidjson::SizeType i = 0; i < images->Size(); ++i)
    {
        const std::string path = "scriptImages[" + std::to_string(i) + "]";
        if (!(*images)[i].IsString())
            Fail(project.name, path, "must be an image name");
        const std::string image = (*images)[i].GetString();
        std::vector<ScriptClassName> classes;
        if (!ListScriptClasses(image, classes) || classes.empty())
            Fail(project.name, path, "no script image '" + image + "' is linked into vxdata");
        for (const ScriptClassName& script : classes)
        {
            build.generatedFields.push_back(std::make_unique<JsonValue>(rapidjson::kObjectType));
            JsonValue& fields = *build.generatedFields.back();
            fields.AddMember("m_Name", JsonValue(script.name.c_str(), allocator), allocator);
            fields.AddMember("m_ClassName", JsonValue(script.name.c_str(), allocator), allocator);
            fields.AddMember("m_Namespace", JsonValue(script.nameSpace.c_str(), allocator), allocator);
            fields.AddMember("m_AssemblyName", JsonValue(image.c_str(), allocator), allocator);
            Object* asset = MakeObject(MonoScript::GetTypeStatic());
            build.Add(assets, asset, MonoScript::GetTypeStatic(), &fields, project, path + "." + script.name, *build.scriptScope);
            if (!build.scriptScope->instanceIDs.emplace(script.name, asset->GetInstanceID()).second)
                Fail(project.name, path, "the script class '" + script.name + "' is in two script images");
            managerFields["m_Scripts"].PushBack(Reference(asset->GetInstanceID(), allocator), allocator);
        }
        JsonValue& names = managerFields["m_AssemblyNames"];
        const bool listed = std::any_of(names.Begin(), names.End(), [&](const JsonValue& name) { return name.IsString() && image == name.GetString(); });
        if (!listed)
        {
            names.PushBack(JsonValue(image.c_str(), allocator), allocator);
            managerFields["m_AssemblyTypes"].PushBack(0, allocator);
        }
    }
}

// Every script asset of the global assets is in the MonoManager's list, whether the project lists
// it or not: the list keeps the scripts loaded, and a scene read on the loading thread cannot load
// the script of a behaviour it is reading.
void ListEveryGlobalScript(DataBuild& build, OutputFile& managers, OutputFile& assets, Source& project)
{
    BuildObject* monoManager = FindMonoManager(managers);
    if (monoManager == nullptr || monoManager->fields == nullptr)
        return;
    auto& allocator = project.document.GetAllocator();
    JsonValue& fields = *monoManager->fields;
    if (!fields.HasMember("m_Scripts"))
        fields.AddMember("m_Scripts", JsonValue(rapidjson::kArrayType), allocator);
    JsonValue& scripts = fields["m_Scripts"];
    const std::string path = monoManager->path + ".fields.m_Scripts";
    if (!scripts.IsArray())
        Fail(project.name, path, "must be an array");
    std::set<int32_t> listed;
    for (rapidjson::SizeType i = 0; i < scripts.Size(); ++i)
        if (scripts[i].IsObject() && scripts[i].HasMember("$ref"))
            listed.insert(ReferencedInstanceID(build, *monoManager, scripts[i], path + "[" + std::to_string(i) + "]"));
        else if (scripts[i].IsObject() && scripts[i].HasMember("m_PathID") && scripts[i]["m_PathID"].IsInt64())
            listed.insert(int32_t(scripts[i]["m_PathID"].GetInt64()));
    for (const BuildObject& entry : assets.objects)
        if (entry.type == MonoScript::GetTypeStatic() && listed.insert(entry.object->GetInstanceID()).second)
            scripts.PushBack(Reference(entry.object->GetInstanceID(), allocator), allocator);
}

void AddGlobalManagers(DataBuild& build, Source& project)
{
    OutputFile& managers = build.AddFile("globalgamemanagers", "globalgamemanagers");
    OutputFile& assets = build.AddFile("globalgamemanagers.assets", "globalgamemanagers.assets");
    Scope& scope = *build.globalScope;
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
            for (const BuildObject& entry : managers.objects)
                if (entry.type == type)
                    Fail(project.name, path + ".class", std::string("'") + type->className + "' is listed twice");
            const int32_t slot = GlobalManagerSlot(type);
            if (slot < 0)
                Fail(project.name, path + ".class", std::string("'") + type->className + "' has no global manager slot");
            Object* manager = MakeObject(type);
            build.Add(managers, manager, type, FieldsOf(project, list[i], path), project, path, scope, slot + 1);
            RegisterName(project, scope, list[i], path, *manager);
        }
    }
    // Local ID 1 is the PreloadData's; the assets follow it.
    assets.nextLocalID = 2;
    AddScriptImages(build, managers, assets, project);
    AddAssets(build, assets, scope, project, "assets", false);
    ListEveryGlobalScript(build, managers, assets, project);
    AddGlobalPreloadData(build, assets, project, scope);
}

// The engine opens the built-in resources as "library/vexal default resources" and
// the player points that name at this file of its Data folder. A project may name several
// sources for it (the engine's own, then its additions); their assets share one table.
void AddBuiltinResources(DataBuild& build, const fs::path& root, Source& project)
{
    std::vector<std::string> names;
    if (const JsonValue* list = Member(project.document, "builtinResources"); list && list->IsArray())
    {
        for (const JsonValue& name : list->GetArray())
        {
            if (!name.IsString())
                Fail(project.name, "builtinResources", "must be a source path or an array of them");
            names.push_back(name.GetString());
        }
    }
    else if (std::string name = StringMember(project, project.document, "builtinResources", "", false); !name.empty())
        names.push_back(name);
    if (names.empty())
        return;
    OutputFile& file = build.AddFile("vexal default resources", "library/vexal default resources");
    for (const std::string& name : names)
    {
        build.sources.push_back(LoadSource(root, name));
        Source& source = *build.sources.back();
        AddAssets(build, file, *build.builtinScope, source, "assets", true);
        // Generated parts of the table (the built-in meshes) live in files of their own.
        const JsonValue* includes = Member(source.document, "include");
        if (!includes)
            continue;
        if (!includes->IsArray())
            Fail(source.name, "include", "must be an array of source paths");
        std::vector<std::string> included;
        for (const JsonValue& include : includes->GetArray())
        {
            if (!include.IsString())
                Fail(source.name, "include", "must be an array of source paths");
            included.push_back(include.GetString());
        }
        for (const std::string& path : included)
        {
            build.sources.push_back(LoadSource(root, path));
            AddAssets(build, file, *build.builtinScope, *build.sources.back(), "assets", true);
        }
    }
}

// A scene's own managers: those its "managers" list names, and lightmap settings in every scene.
void AddLevelManagers(DataBuild& build, OutputFile& level, Scope& scope, Source& scene)
{
    bool hasLightmapSettings = false;
    if (Member(scene.document, "managers"))
    {
        JsonValue& list = scene.document["managers"];
        if (!list.IsArray())
            Fail(scene.name, "managers", "must be an array");
        std::vector<const RuntimeTypeInfo*> listed;
        for (rapidjson::SizeType i = 0; i < list.Size(); ++i)
        {
            const std::string path = "managers[" + std::to_string(i) + "]";
            if (!list[i].IsObject())
                Fail(scene.name, path, "a manager must be an object");
            const RuntimeTypeInfo* type = ResolveClass(scene, list[i], path);
            if (!type->IsDerivedFrom(LevelGameManager::GetTypeStatic()))
                Fail(scene.name, path + ".class", std::string("'") + type->className + "' is not a scene manager");
            if (std::find(listed.begin(), listed.end(), type) != listed.end())
                Fail(scene.name, path + ".class", std::string("'") + type->className + "' is listed twice");
            listed.push_back(type);
            hasLightmapSettings = hasLightmapSettings || type == LightmapSettings::GetTypeStatic();
            Object* manager = MakeObject(type);
            build.Add(level, manager, type, FieldsOf(scene, list[i], path), scene, path, scope);
            RegisterName(scene, scope, list[i], path, *manager);
        }
    }
    if (hasLightmapSettings)
        return;
    build.generatedFields.push_back(std::make_unique<JsonValue>(rapidjson::kObjectType));
    build.Add(level, MakeObject(LightmapSettings::GetTypeStatic()), LightmapSettings::GetTypeStatic(), build.generatedFields.back().get(), scene,
              "LightmapSettings", scope);
}

// A scene's objects may name a file of objects shared between scenes: `{ "include": "path" }`
// stands for that file's objects, in their order, as if they were written there (their ids
// join the scene's), and its assets join the scene's ahead of the scene's own. Included files
// include nothing themselves.
void ExpandIncludes(const fs::path& root, Source& scene)
{
    JsonValue& list = scene.document["objects"];
    JsonValue expanded(rapidjson::kArrayType);
    JsonValue assets(rapidjson::kArrayType);
    auto& allocator = scene.document.GetAllocator();
    for (rapidjson::SizeType k = 0; k < list.Size(); ++k)
    {
        const JsonValue* include = list[k].IsObject() ? Member(list[k], "include") : nullptr;
        if (include == nullptr)
        {
            expanded.PushBack(JsonValue(list[k], allocator), allocator);
            continue;
        }
        const std::string path = "objects[" + std::to_string(k) + "].include";
        if (!include->IsString() || list[k].MemberCount() != 1)
            Fail(scene.name, path, "an include is { \"include\": \"<source path>\" } alone");
        const std::unique_ptr<Source> shared = LoadSource(root, include->GetString());
        const JsonValue* objects = Member(shared->document, "objects");
        if (objects == nullptr || !objects->IsArray())
            Fail(shared->name, "objects", "must be an array");
        for (const JsonValue& object : objects->GetArray())
        {
            if (object.IsObject() && Member(object, "include"))
                Fail(shared->name, "objects", "an included file includes nothing itself");
            expanded.PushBack(JsonValue(object, allocator), allocator);
        }
        if (const JsonValue* sharedAssets = Member(shared->document, "assets"))
        {
            if (!sharedAssets->IsArray())
                Fail(shared->name, "assets", "must be an array");
            for (const JsonValue& asset : sharedAssets->GetArray())
                assets.PushBack(JsonValue(asset, allocator), allocator);
        }
    }
    list.Swap(expanded);
    if (assets.Empty())
        return;
    if (!scene.document.HasMember("assets"))
        scene.document.AddMember("assets", assets, allocator);
    else if (JsonValue& own = scene.document["assets"]; own.IsArray())
    {
        for (JsonValue& asset : own.GetArray())
            assets.PushBack(asset, allocator);
        own.Swap(assets);
    }
}

void AddScenes(DataBuild& build, const fs::path& root, Source& project, const std::vector<std::string>& chosen)
{
    if (!chosen.empty())
    {
        auto& allocator = project.document.GetAllocator();
        JsonValue list(rapidjson::kArrayType);
        for (const std::string& path : chosen)
            list.PushBack(JsonValue(path.c_str(), allocator), allocator);
        project.document.RemoveMember("scenes");
        project.document.AddMember("scenes", list, allocator);
    }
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
        build.sources.push_back(LoadSource(root, name.GetString()));
        Source& scene = *build.sources.back();
        Scope& scope = NewScope(build, "in this file");
        // The scene loader reads level<n> together with its shared assets.
        OutputFile& level = build.AddFile("level" + std::to_string(i), "level" + std::to_string(i));
        OutputFile& shared = build.AddFile("sharedassets" + std::to_string(i) + ".assets", "sharedassets" + std::to_string(i) + ".assets");
        if (Member(scene.document, "objects"))
        {
            JsonValue& list = scene.document["objects"];
            if (!list.IsArray())
                Fail(scene.name, "objects", "must be an array");
            ExpandIncludes(root, scene);
            for (rapidjson::SizeType k = 0; k < list.Size(); ++k)
                AddGameObject(build, level, scope, scene, list[k], "objects[" + std::to_string(k) + "]", 0);
        }
        AddLevelManagers(build, level, scope, scene);
        AddAssets(build, shared, scope, scene, "assets", false);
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
    for (const OutputBytes& output : files)
    {
        // Realtime GI files go into folders of their own.
        if (output.name.find('/') != std::string::npos)
            fs::create_directories((temporary / output.name).parent_path());
        std::ofstream file(temporary / output.name, std::ios::binary | std::ios::trunc);
        file.write(reinterpret_cast<const char*>(output.bytes.data()), std::streamsize(output.bytes.size()));
        if (!file)
            throw BuildFailure(target.string() + ": cannot write '" + output.name + "'");
    }
    fs::remove_all(previous);
    if (fs::exists(target))
        fs::rename(target, previous);
    fs::rename(temporary, target);
    fs::remove_all(previous);
}

// Everything but boot.config, which the player reads before it mounts the archive.
void PackArchive(const DataBuildOptions& options, OutputFiles& files)
{
    ArchiveWriter archive(options.archiveCompression);
    const std::string versionAndRevision = GetEngineVersionAndRevision();
    const size_t split = versionAndRevision.find('_');
    archive.SetEngineVersion(kEngineVersionText, split == std::string::npos ? std::string() : versionAndRevision.substr(split + 1));
    OutputFiles loose;
    for (OutputBytes& output : files)
    {
        if (output.name == "boot.config")
            loose.push_back(std::move(output));
        else
            archive.AddFile(output.name, std::move(output.bytes), output.serialized ? uint32_t(kNodeSerializedFile) : 0u);
    }
    std::string problem;
    std::vector<uint8_t> bytes = archive.Build(problem);
    if (!problem.empty())
        throw BuildFailure(options.outputFolder + "/" + kPlayerDataArchiveName + ": " + problem);
    loose.push_back({kPlayerDataArchiveName, std::move(bytes), false});
    files = std::move(loose);
}
}

void StartAnimationBindings()
{
    static bool started = false;
    if (started)
        return;
    started = true;
    StartAnimationBindingRegistry();
    // This module alone: the others start devices, threads and services a build has no use for.
    ModuleRegistry animation;
    VxRegisterModule_Animation(animation);
    animation.initializeCallbacks.Invoke();
}

void InitializeClassesForBuild()
{
    static bool initialized = false;
    if (initialized)
        return;
    initialized = true;
    InitializeDataBuilder();
    StartAnimationBindings();
    GetMessageHandlerTable().Initialize(Object::GetTypeStatic());
    GetManagerContext().InitializeClasses();
    InitializeAllClasses();
}

void InitializeDataBuilder()
{
    if (!ObjectRegistryExists())
    {
        InitializeObjectModel();
        AssignTypeIndices();
    }
    // Materials store their property names through the registry: without it every name is
    // written as "<noninit>". Does nothing when it runs already.
    InitializeFastPropertyNames();
    // Script fields are read from the sources and written through the field transfer tables,
    // built when the script classes load, as in the player. Does nothing when it runs already.
    InitializeScriptFieldTransfers();
}

bool BuildGameData(const DataBuildOptions& options, std::string& error)
{
    error.clear();
    // Every caller compiles clips with the bindings the classes register as they start.
    InitializeClassesForBuild();
    try
    {
        const fs::path root(options.sourceFolder);
        DataBuild build;
        build.checkOnly = options.checkOnly;
        build.sources.push_back(LoadSource(root, "project.json"));
        Source& project = *build.sources.front();
        build.globalScope = &NewScope(build, "among the global managers and assets");
        build.builtinScope = &NewScope(build, "among the built-in resources");
        build.scriptScope = &NewScope(build, "among the script images' classes");
        OutputFiles files;
        BuildBootConfig(project, files);

        // Every object exists before any is filled, so references may point forward
        // and into other files.
        AddGlobalManagers(build, project);
        AddBuiltinResources(build, root, project);
        AddScenes(build, root, project, options.scenes);
        for (auto& file : build.files)
        {
            Progress(options, (options.checkOnly ? "checking " : "building ") + file->name);
            for (BuildObject& entry : file->objects)
                FillObject(build, *file, entry, options.sourceFolder);
        }
        for (auto& [entry, text] : build.rereads)
            ReadFields(build, *entry, text);
        for (auto& file : build.files)
        {
            files.push_back({file->name, WriteFile(*file), true});
            if (!file->sideFile.empty())
                files.push_back({file->name + ".resS", std::move(file->sideFile), false});
        }
        for (auto& [path, bytes] : build.giFiles)
            files.push_back({path, std::move(bytes), false});
        if (options.checkOnly)
            Progress(options, "checked the " + std::to_string(files.size()) + " files of " + options.sourceFolder + "; nothing written");
        else
        {
            if (options.archive)
            {
                Progress(options, std::string("packing ") + kPlayerDataArchiveName);
                PackArchive(options, files);
            }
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
