#include <gtest/gtest.h>
#include <sys/stat.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/TextRendering/Public/Font.h"
#include "Runtime/Animation/AnimationClip.h"
#include "Runtime/Animation/GenericAnimationBinding.h"
#include "Runtime/Animation/Animator.h"
#include "Runtime/Animation/AnimatorController.h"
#include "Runtime/Animation/AnimatorOverrideController.h"
#include "Runtime/Animation/Avatar.h"
#include "Runtime/Animation/Human/HumanRetarget.h"
#include "Runtime/Animation/AvatarMask.h"
#include "Runtime/Animation/Evaluation/ControllerConstant.h"
#include "Runtime/Utilities/Crc32.h"
#include "Runtime/BaseClasses/Component.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/ObjectTransferSupport.h"
#include "Runtime/BaseClasses/ObjectTransfers.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Camera/Lighting/LightProbes.h"
#include "Runtime/Camera/RenderLoops/RenderSettings.h"
#include "Runtime/File/ArchiveFileSystem.h"
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/File/PersistentManager.h"
#include "Runtime/File/SerializedFile.h"
#include "Runtime/File/VirtualFileSystem.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/SceneManager/PreloadData.h"
#include "Runtime/Scripting/MonoBehaviour.h"
#include "Runtime/Scripting/TextAsset.h"
#include "Runtime/Serialize/TransferFunctions/JSONRead.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/Transform/Transform.h"
#include "Tools/MusicGen/Synth/Score.h"
#include "Tools/MusicGen/Synth/Synthesizer.h"
#include "Tools/DataBuilder/Builder/AudioSources.h"
#include "Tools/DataBuilder/Builder/DataBuilder.h"
#include "Tools/DataBuilder/Builder/ScriptComponents.h"
#include "Tools/DataBuilder/Writers/BootConfigWriter.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"
#include "Tests/Fixtures/TemporaryFolder.h"

namespace fs = std::filesystem;

// A scene component that points at assets in other files.
class AssetHolder : public Vexal::Component
{
    VX_DECLARE_OBJECT(AssetHolder, Vexal::Component)
    DECLARE_SERIALIZE(AssetHolder)
public:
    AssetHolder(MemLabelId label, CreationMode mode) : Vexal::Component(label, mode) {}
    PPtr<Object> m_Shared;
    PPtr<Object> m_Global;
    PPtr<Object> m_Builtin;
};

template <class TransferFunction>
void AssetHolder::Transfer(TransferFunction& transfer)
{
    Super::Transfer(transfer);
    TRANSFER(m_Shared);
    TRANSFER(m_Global);
    TRANSFER(m_Builtin);
}

VX_IMPLEMENT_OBJECT_OWN_RECORD(AssetHolder, "AssetHolder", 32101, kTypeFlagsNone);
IMPLEMENT_OBJECT_SERIALIZE(AssetHolder)

namespace
{
class BuilderEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        InitializeDataBuilder();
        // Outside every case's start-up scope: the bindings registered in it stay for all cases.
        StartAnimationBindings();
        CreateFileSystem();
        AsyncReadManager::Create();
        InitPersistentManager();
    }
    void TearDown() override
    {
        CleanupPersistentManager();
        AsyncReadManager::Destroy();
        DestroyFileSystem();
    }
};
[[maybe_unused]] testing::Environment* const s_Environment = testing::AddGlobalTestEnvironment(new BuilderEnvironment);

const char* kProject = R"({
    "bootConfig": { "wait-for-native-debugger": "false", "max-num-loops-no-job-before-going-idle": "4" },
    "globalManagers": [ { "class": "TimeManager", "fields": { "Fixed Timestep": 0.0125 } } ],
    "scenes": ["levels/first.json"]
})";

const char* kScene = R"({
    "objects": [ {
        "name": "Root",
        "components": [ { "class": "Transform", "id": "top", "fields": { "m_LocalPosition": { "x": 1, "y": 2, "z": 3 } } } ],
        "children": [ { "name": "Child", "components": [ { "class": "Transform" } ] } ]
    } ]
})";

class DataBuilderTest : public testing::Test
{
protected:
    TemporaryFolder temp{"vx_databuilder"};
    fs::path root = temp.Path();

    void SetUp() override
    {
        Write("GameData/project.json", kProject);
        Write("GameData/levels/first.json", kScene);
    }

    void Write(const std::string& name, const std::string& text)
    {
        fs::create_directories((root / name).parent_path());
        std::ofstream(root / name, std::ios::binary) << text;
    }
    std::string Read(const fs::path& path)
    {
        std::ifstream in(path, std::ios::binary);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    }
    bool Build(const std::string& output, std::string& error, bool checkOnly = false)
    {
        DataBuildOptions options;
        options.sourceFolder = (root / "GameData").string();
        options.outputFolder = (root / output).string();
        options.checkOnly = checkOnly;
        return BuildGameData(options, error);
    }
};

TEST_F(DataBuilderTest, SceneAndManagersReadBackThroughThePersistentManager)
{
    std::string error;
    ASSERT_TRUE(Build("Data", error)) << error;
    EXPECT_EQ(Read(root / "Data/boot.config"), "wait-for-native-debugger=false\nmax-num-loops-no-job-before-going-idle=4\n");
    EXPECT_TRUE(fs::exists(root / "Data/globalgamemanagers.assets"));

    PersistentManager& pm = GetPersistentManager();
    const std::string managers = (root / "Data/globalgamemanagers").string();
    ASSERT_EQ(pm.LoadFileCompletely(managers.c_str()), 0);
    // The player finds the manager of slot s at local ID s + 1.
    auto* time = dynamic_cast<TimeManager*>(Object::IDToPointer(pm.GetInstanceIDFromPath(managers.c_str(), kTimeManagerSlot + 1)));
    ASSERT_NE(time, nullptr);
    EXPECT_FLOAT_EQ(time->GetFixedTime().deltaTime, 0.0125f);

    // Local IDs go depth first: Root, its transform, Child, its transform.
    const std::string level = (root / "Data/level0").string();
    ASSERT_EQ(pm.LoadFileCompletely(level.c_str()), 0);
    auto object = [&](int64_t id) { return Object::IDToPointer(pm.GetInstanceIDFromPath(level.c_str(), id)); };
    auto* rootObject = dynamic_cast<GameObject*>(object(1));
    auto* rootTransform = dynamic_cast<Transform*>(object(2));
    auto* child = dynamic_cast<GameObject*>(object(3));
    auto* childTransform = dynamic_cast<Transform*>(object(4));
    ASSERT_TRUE(rootObject && rootTransform && child && childTransform);
    EXPECT_STREQ(rootObject->GetName(), "Root");
    EXPECT_STREQ(child->GetName(), "Child");
    ASSERT_EQ(rootObject->GetComponentContainer().size(), 1u);
    EXPECT_EQ(rootObject->GetComponentContainer()[0].component, rootTransform);
    EXPECT_EQ(childTransform->GetParent(), rootTransform);
    ASSERT_EQ(rootTransform->GetChildrenInternal().size(), 1u);
    EXPECT_EQ(rootTransform->GetChildrenInternal()[0], childTransform);
    EXPECT_EQ(rootTransform->GetStoredLocalPosition().y, 2.0f);
}

TEST_F(DataBuilderTest, SameSourcesGiveTheSameBytesAndCheckWritesNothing)
{
    dynamic_array<Object*> before(kMemTempAlloc);
    FindObjectsOfType(Transform::GetTypeStatic(), before, true);
    std::string error;
    ASSERT_TRUE(Build("A", error)) << error;
    // The build's own objects leave the registry with it; only the earlier ones are found.
    dynamic_array<Object*> after(kMemTempAlloc);
    FindObjectsOfType(Transform::GetTypeStatic(), after, true);
    ASSERT_EQ(after.size(), before.size());
    for (size_t i = 0; i < after.size(); ++i)
        EXPECT_EQ(after[i], before[i]);
    ASSERT_TRUE(Build("B", error)) << error;
    for (const char* name : {"boot.config", "globalgamemanagers", "globalgamemanagers.assets", "level0"})
        EXPECT_TRUE(Read(root / "A" / name) == Read(root / "B" / name)) << name;
    ASSERT_TRUE(Build("C", error, true)) << error;
    EXPECT_FALSE(fs::exists(root / "C"));
}

TEST_F(DataBuilderTest, BadSourcesNameFilePathAndProblemAndLeaveTheDataFolder)
{
    std::string error;
    ASSERT_TRUE(Build("Data", error)) << error;
    const std::string before = Read(root / "Data/level0");
    // Deep enough to overflow a recursive reader's stack.
    const std::string deep = "{\"objects\": " + std::string(400000, '[');

    struct Case
    {
        const char* file;
        const char* text;
        const char* message;
    } cases[] = {
        {"GameData/levels/first.json", R"({"objects": [{"components": [{"class": "Transform"}, {"class": "Foo"}]}]})",
         "GameData/levels/first.json: objects[0].components[1].class: no class 'Foo'"},
        {"GameData/levels/first.json", R"({"objects": [{"components": [{"class": "Transform", "fields": {"m_LocalScale": {"$ref": "nobody"}}}]}]})",
         "GameData/levels/first.json: objects[0].components[0].fields.m_LocalScale: no object with id 'nobody' in this file"},
        {"GameData/levels/first.json", R"({"objects": [{"components": [{"class": "MonoBehaviour"}]}]})",
         "GameData/levels/first.json: objects[0].components[0].class: script components need the scripting layer, which this build of the tool does not link"},
        {"GameData/levels/first.json", R"({"objects": [{"components": [{"class": "TimeManager"}]}]})",
         "GameData/levels/first.json: objects[0].components[0].class: 'TimeManager' is not a component"},
        {"GameData/levels/first.json", R"({"objects": [{"children": [{}]}]})",
         "GameData/levels/first.json: objects[0].children: a game object with children needs a transform"},
        {"GameData/levels/first.json", "{\"objects\": [", "GameData/levels/first.json: offset 13: "},
        {"GameData/levels/first.json", deep.c_str(), "GameData/levels/first.json: nesting deeper than 1024"},
        {"GameData/project.json", R"({"scenes": ["../outside.json"]})", "GameData/../outside.json: source paths stay inside the source folder"},
        {"GameData/project.json", R"({"bootConfig": {"a=b": "1"}})", "GameData/project.json: bootConfig: key 'a=b' cannot be stored in boot.config"},
        {"GameData/project.json", R"({"globalManagers": [{"class": "Transform"}]})",
         "GameData/project.json: globalManagers[0].class: 'Transform' is not a global manager"},
        {"GameData/levels/first.json", R"({"managers": [{"class": "TimeManager"}]})",
         "GameData/levels/first.json: managers[0].class: 'TimeManager' is not a scene manager"},
        {"GameData/levels/first.json", R"({"managers": [{"class": "RenderSettings"}, {"class": "RenderSettings"}]})",
         "GameData/levels/first.json: managers[1].class: 'RenderSettings' is listed twice"},
    };
    for (const Case& c : cases)
    {
        Write("GameData/project.json", kProject);
        Write("GameData/levels/first.json", kScene);
        Write(c.file, c.text);
        EXPECT_FALSE(Build("Data", error)) << c.message;
        EXPECT_EQ(error.substr(0, std::strlen(c.message)), c.message);
        EXPECT_TRUE(Read(root / "Data/level0") == before) << c.message;
    }
}

TEST_F(DataBuilderTest, OnlyRegularSourceFilesOfAtMost64MiBAreRead)
{
    const fs::path scene = root / "GameData/levels/first.json";
    const struct
    {
        const char* what;
        std::function<void()> lay;
        const char* message;
    } cases[] = {
        // A pipe would hold the build for ever.
        {"a pipe", [&] { ASSERT_EQ(::mkfifo(scene.c_str(), 0600), 0); }, "GameData/levels/first.json: is not a regular file"},
        {"a device", [&] { fs::create_symlink("/dev/zero", scene); }, "GameData/levels/first.json: is not a regular file"},
        {"a folder", [&] { fs::create_directory(scene); }, "GameData/levels/first.json: is a directory, not a file"},
        {"past 64 MiB", [&] {
             std::ofstream(scene) << kScene;
             fs::resize_file(scene, (size_t(64) << 20) + 1);
         },
         "GameData/levels/first.json: is larger than 64 MiB"},
    };
    for (const auto& c : cases)
    {
        fs::remove_all(scene);
        c.lay();
        std::string error;
        EXPECT_FALSE(Build("Data", error)) << c.what;
        EXPECT_EQ(error, c.message) << c.what;
    }
}

TEST(BootConfigWriter, LinesAndRefusedEntries)
{
    std::string problem;
    EXPECT_EQ(FormatBootConfig({{"a", "1"}, {"b", ""}, {"a", "x y"}}, problem), "a=1\nb=\na=x y\n");
    EXPECT_TRUE(problem.empty());
    for (const BootConfigEntries& bad : {BootConfigEntries{{"", "1"}}, BootConfigEntries{{"k", "1\nz=2"}}, BootConfigEntries{{"k ", "1"}}, BootConfigEntries{{"k", " 1"}}})
    {
        EXPECT_EQ(FormatBootConfig(bad, problem), "");
        EXPECT_FALSE(problem.empty());
    }
}
}

namespace
{
const char* kLinkedProject = R"({
    "globalManagers": [ { "class": "TimeManager" } ],
    "assets": [ { "class": "TextAsset", "id": "notes", "name": "Notes", "fields": { "m_Script": "global text" } } ],
    "builtinResources": "builtin.json",
    "scenes": ["levels/first.json"]
})";

const char* kBuiltin = R"({
    "assets": [
        { "class": "TextAsset", "localID": 12001, "id": "late", "name": "Late", "fields": { "m_Script": "b" } },
        { "class": "TextAsset", "localID": 16, "id": "early", "name": "Early", "fields": { "m_Script": "a" } }
    ]
})";

const char* kLinkedScene = R"({
    "objects": [ {
        "name": "Holder",
        "components": [
            { "class": "Transform" },
            { "class": "AssetHolder", "fields": {
                "m_Builtin": { "$ref": "builtin:early" },
                "m_Shared": { "$ref": "song" },
                "m_Global": { "$ref": "global:notes" } } }
        ]
    } ],
    "assets": [ { "class": "TextAsset", "id": "song", "name": "Song", "fields": { "m_Script": "shared text" } } ]
})";

class LinkedDataTest : public DataBuilderTest
{
protected:
    void SetUp() override
    {
        Write("GameData/project.json", kLinkedProject);
        Write("GameData/builtin.json", kBuiltin);
        Write("GameData/levels/first.json", kLinkedScene);
    }
};
}

// A level's references into its shared assets, the global assets and the built-in
// resources are read by the engine through the level's externals.
TEST_F(LinkedDataTest, CrossFileReferencesResolveThroughTheExternals)
{
    std::string error;
    ASSERT_TRUE(Build("Data", error)) << error;
    const std::string data = (root / "Data").string();
    for (const char* name : {"sharedassets0.assets", "vexal default resources", "globalgamemanagers.assets"})
        EXPECT_TRUE(fs::exists(root / "Data" / name)) << name;

    // The player runs with the Data folder as its current directory and points the
    // built-in name at the Data folder's file.
    PersistentManager& pm = GetPersistentManager();
    const core::string previous = SetFileSystemCurrentDirectory(data.c_str());
    pm.SetPathRemap("library/vexal default resources", (data + "/vexal default resources").c_str());
    ASSERT_EQ(pm.LoadFileCompletely((data + "/level0").c_str()), 0);
    auto* holder = dynamic_cast<AssetHolder*>(Object::IDToPointer(pm.GetInstanceIDFromPath((data + "/level0").c_str(), 3)));
    ASSERT_NE(holder, nullptr);

    // Externals are listed in the order the level first points into each file.
    SerializedFile* level = pm.GetSerializedFileByPath((data + "/level0").c_str(), 0);
    ASSERT_NE(level, nullptr);
    ASSERT_EQ(level->GetExternals().size(), 3u);
    EXPECT_STREQ(level->GetExternals()[0].pathName.c_str(), "sharedassets0.assets");
    EXPECT_STREQ(level->GetExternals()[1].pathName.c_str(), "globalgamemanagers.assets");
    EXPECT_STREQ(level->GetExternals()[2].pathName.c_str(), "library/vexal default resources");

    EXPECT_EQ(holder->m_Shared.GetInstanceID(), pm.GetInstanceIDFromPath("sharedassets0.assets", 1));
    // Local ID 1 of the global assets is their PreloadData.
    EXPECT_EQ(holder->m_Global.GetInstanceID(), pm.GetInstanceIDFromPath("globalgamemanagers.assets", 2));
    EXPECT_EQ(holder->m_Builtin.GetInstanceID(), pm.GetInstanceIDFromPath("library/vexal default resources", 16));
    struct Expected
    {
        const PPtr<Object>* reference;
        const char* text;
    } expected[] = {{&holder->m_Shared, "shared text"}, {&holder->m_Global, "global text"}, {&holder->m_Builtin, "a"}};
    for (const Expected& e : expected)
    {
        auto* asset = dynamic_cast<TextAsset*>(Object::IDToPointer(e.reference->GetInstanceID()));
        if (asset == nullptr)
        {
            ASSERT_EQ(pm.LoadFileCompletely(e.reference == &holder->m_Shared ? "sharedassets0.assets" : e.reference == &holder->m_Global ? "globalgamemanagers.assets"
                                                                                                                                         : "library/vexal default resources"),
                      0);
            asset = dynamic_cast<TextAsset*>(Object::IDToPointer(e.reference->GetInstanceID()));
        }
        ASSERT_NE(asset, nullptr) << e.text;
        EXPECT_EQ(std::string(asset->GetScript().c_str()), e.text);
    }
    EXPECT_EQ(Object::IDToPointer(holder->m_Builtin.GetInstanceID())->GetHideFlags(), 63u) << "read as a built-in resource";
    auto* late = dynamic_cast<TextAsset*>(Object::IDToPointer(pm.GetInstanceIDFromPath("library/vexal default resources", 12001)));
    ASSERT_NE(late, nullptr) << "built-in resources keep their fixed local IDs";
    EXPECT_STREQ(late->GetName(), "Late");

    for (const char* name : {"sharedassets0.assets", "globalgamemanagers.assets", "library/vexal default resources"})
        pm.UnloadSerializedFile(name, true);
    pm.SetPathRemap("library/vexal default resources", "");
    SetFileSystemCurrentDirectory(previous.c_str());
}

// A game object among a scene's assets is a prefab: its whole hierarchy is stored in the shared
// assets, depth first from local ID 1, linked like a scene's, referenced like any asset, and
// its own references followed into the global assets.
TEST_F(LinkedDataTest, PrefabsAreStoredWholeAmongTheAssetsAndReferencedLikeThem)
{
    // A second scene: its files are named by no other test, which leave theirs loaded.
    std::string project = kLinkedProject;
    project.replace(project.find(R"(["levels/first.json"])"), std::strlen(R"(["levels/first.json"])"), R"(["levels/first.json", "levels/second.json"])");
    Write("GameData/project.json", project);
    Write("GameData/levels/second.json", R"({
        "objects": [ { "name": "Holder", "components": [ { "class": "Transform" },
            { "class": "AssetHolder", "fields": { "m_Shared": { "$ref": "crate" } } } ] } ],
        "assets": [ { "class": "GameObject", "id": "crate", "name": "Crate", "fields": { "m_IsActive": true },
            "components": [ { "class": "Transform", "fields": { "m_LocalPosition": { "x": 0, "y": 4, "z": 0 } } },
                            { "class": "AssetHolder", "fields": { "m_Shared": { "$ref": "label" } } } ],
            "children": [ { "name": "Lid", "components": [ { "class": "Transform" } ] } ] },
            { "class": "TextAsset", "id": "label", "name": "Label", "fields": { "m_Script": "fragile" } } ]
    })");
    std::string error;
    ASSERT_TRUE(Build("Data", error)) << error;
    const std::string data = (root / "Data").string();
    PersistentManager& pm = GetPersistentManager();
    const core::string previous = SetFileSystemCurrentDirectory(data.c_str());
    ASSERT_EQ(pm.LoadFileCompletely((data + "/level1").c_str()), 0);
    auto* holder = dynamic_cast<AssetHolder*>(Object::IDToPointer(pm.GetInstanceIDFromPath((data + "/level1").c_str(), 3)));
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->m_Shared.GetInstanceID(), pm.GetInstanceIDFromPath("sharedassets1.assets", 1));
    ASSERT_EQ(pm.LoadFileCompletely("sharedassets1.assets"), 0);
    auto object = [&](int64_t id) { return Object::IDToPointer(pm.GetInstanceIDFromPath("sharedassets1.assets", id)); };
    auto* crate = dynamic_cast<GameObject*>(object(1));
    auto* crateTransform = dynamic_cast<Transform*>(object(2));
    auto* crateHolder = dynamic_cast<AssetHolder*>(object(3));
    auto* lid = dynamic_cast<GameObject*>(object(4));
    auto* lidTransform = dynamic_cast<Transform*>(object(5));
    ASSERT_TRUE(crate && crateTransform && crateHolder && lid && lidTransform);
    EXPECT_STREQ(crate->GetName(), "Crate");
    EXPECT_STREQ(lid->GetName(), "Lid");
    ASSERT_EQ(crate->GetComponentContainer().size(), 2u);
    EXPECT_EQ(crate->GetComponentContainer()[1].component, crateHolder);
    EXPECT_EQ(crateHolder->GetGameObjectPtr(), crate);
    EXPECT_EQ(crateTransform->GetParent(), nullptr);
    EXPECT_EQ(lidTransform->GetParent(), crateTransform);
    EXPECT_EQ(crateTransform->GetStoredLocalPosition().y, 4.0f);
    // A stored hierarchy is an asset, out of play however it is flagged.
    EXPECT_TRUE(crate->IsPersistent());
    EXPECT_TRUE(crate->IsActive());
    EXPECT_FALSE(crate->IsActiveInHierarchy());
    auto* label = dynamic_cast<TextAsset*>(Object::IDToPointer(crateHolder->m_Shared.GetInstanceID()));
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(std::string(label->GetScript().c_str()), "fragile");

    pm.UnloadSerializedFile("sharedassets1.assets", true);
    SetFileSystemCurrentDirectory(previous.c_str());
}

// Managers sit at their slot's local ID whatever their order in the sources; the global
// assets file starts with a PreloadData listing every global asset.
TEST_F(DataBuilderTest, GlobalManagersTakeTheirSlotsAndTheGlobalAssetsTheirPreloadData)
{
    Write("GameData/project.json", R"({
        "globalManagers": [ { "class": "TimeManager" }, { "class": "BuildSettings", "fields": { "m_Version": "2018.4.10f1" } }, { "class": "PlayerSettings" } ],
        "assets": [ { "class": "TextAsset", "id": "a", "name": "A" }, { "class": "TextAsset", "id": "b", "name": "B" } ]
    })");
    std::string error;
    ASSERT_TRUE(Build("Data", error)) << error;
    PersistentManager& pm = GetPersistentManager();
    const std::string managers = (root / "Data/globalgamemanagers").string();
    SerializedFile* file = pm.GetSerializedFileByPath(managers.c_str(), 0);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetTypeOfObject(8), TimeManager::GetTypeStatic());
    EXPECT_EQ(file->GetTypeOfObject(11), FindTypeByName("BuildSettings"));
    EXPECT_EQ(file->GetTypeOfObject(1), FindTypeByName("PlayerSettings"));

    const std::string assets = (root / "Data/globalgamemanagers.assets").string();
    ASSERT_EQ(pm.LoadFileCompletely(assets.c_str()), 0);
    auto* preload = dynamic_cast<PreloadData*>(Object::IDToPointer(pm.GetInstanceIDFromPath(assets.c_str(), 1)));
    ASSERT_NE(preload, nullptr);
    dynamic_array<int32_t> listed(kMemTempAlloc);
    preload->GetAssetInstanceIDs(listed);
    ASSERT_EQ(listed.size(), 2u);
    EXPECT_EQ(listed[0], pm.GetInstanceIDFromPath(assets.c_str(), 2));
    EXPECT_EQ(listed[1], pm.GetInstanceIDFromPath(assets.c_str(), 3));
    auto* b = dynamic_cast<TextAsset*>(Object::IDToPointer(listed[1]));
    ASSERT_NE(b, nullptr);
    EXPECT_STREQ(b->GetName(), "B");
    pm.UnloadSerializedFile(assets.c_str(), true);

    // A project without assets still has its PreloadData, listing none.
    Write("GameData/project.json", R"({ "globalManagers": [ { "class": "TimeManager" } ] })");
    ASSERT_TRUE(Build("Empty", error)) << error;
    const std::string empty = (root / "Empty/globalgamemanagers.assets").string();
    SerializedFile* emptyFile = pm.GetSerializedFileByPath(empty.c_str(), 0);
    ASSERT_NE(emptyFile, nullptr);
    EXPECT_EQ(emptyFile->GetTypeOfObject(1), PreloadData::GetTypeStatic());
}

// The MonoManager lists every script asset once, those the project names first: the list keeps
// them loaded, so a scene read again on the loading thread finds the scripts of its behaviours.
TEST_F(DataBuilderTest, TheMonoManagerListsEveryGlobalScriptOnce)
{
    Write("GameData/project.json", R"({
        "globalManagers": [ { "class": "MonoManager", "fields": { "m_Scripts": [{ "$ref": "global:second" }] } } ],
        "assets": [ { "class": "MonoScript", "id": "first", "name": "First", "fields": { "m_ClassName": "First" } },
                    { "class": "TextAsset", "id": "text", "name": "Text" },
                    { "class": "MonoScript", "id": "second", "name": "Second", "fields": { "m_ClassName": "Second" } } ]
    })");
    std::string error;
    ASSERT_TRUE(Build("Data", error)) << error;
    PersistentManager& pm = GetPersistentManager();
    const std::string managers = (root / "Data/globalgamemanagers").string();
    SerializedFile* file = pm.GetSerializedFileByPath(managers.c_str(), 0);
    ASSERT_NE(file, nullptr);
    ASSERT_EQ(file->GetTypeOfObject(kMonoManagerSlot + 1), MonoManager::GetTypeStatic());
    // Read into a manager of the test's own (a loaded one would start the scripting runtime),
    // keeping each stored reference as file ID * 1000 + local ID.
    struct StoredPairs : IPPtrRemapper
    {
        int32_t LocalToInstanceID(int32_t fileID, int64_t pathID) override { return fileID * 1000 + int32_t(pathID); }
        void InstanceIDToLocal(int32_t, int32_t&, int64_t&) override {}
    } pairs;
    Object* read = Object::Produce(MonoManager::GetTypeStatic(), MonoManager::GetTypeStatic(), 0, kMemBaseObject, CreationMode::Default);
    ASSERT_TRUE(file->ReadObject(kMonoManagerSlot + 1, 1, false, nullptr, nullptr, *read, &pairs));
    std::vector<int32_t> listed;
    for (const MonoScriptPPtr& script : static_cast<MonoManager*>(read)->GetScripts())
        listed.push_back(script.instanceID);
    DeleteObjectInternal(read);
    // File 1 is the global assets; local ID 1 its PreloadData, then the assets in their order.
    EXPECT_EQ(listed, (std::vector<int32_t>{1004, 1002}));
    pm.UnloadSerializedFile(managers.c_str(), true);
}

// With the archive switch the Data folder holds boot.config and data.vexal3d, and every
// other file reads back through the engine's archive file system as a loose build wrote it.
TEST_F(LinkedDataTest, ArchiveHoldsEveryFileButBootConfig)
{
    std::string error;
    ASSERT_TRUE(Build("Loose", error)) << error;
    for (ArchiveBlockCompression compression : {ArchiveBlockCompression::kLz4, ArchiveBlockCompression::kLzma})
    {
        SCOPED_TRACE(int(compression));
        DataBuildOptions options;
        options.sourceFolder = (root / "GameData").string();
        options.outputFolder = (root / "Packed").string();
        options.archive = true;
        options.archiveCompression = compression;
        ASSERT_TRUE(BuildGameData(options, error)) << error;
        std::vector<std::string> packed;
        for (const auto& item : fs::directory_iterator(root / "Packed"))
            packed.push_back(item.path().filename().string());
        std::sort(packed.begin(), packed.end());
        EXPECT_EQ(packed, (std::vector<std::string>{"boot.config", "data.vexal3d"}));

        const std::string folder = (root / "Packed").string();
        ArchiveFileSystem* archive = VX_NEW(ArchiveFileSystem, kMemFile, kMemFile, folder.c_str());
        ASSERT_TRUE(archive->MountArchive((folder + "/data.vexal3d").c_str(), nullptr));
        size_t files = 0;
        for (const auto& item : fs::directory_iterator(root / "Loose"))
        {
            const std::string name = item.path().filename().string();
            if (name == "boot.config")
                continue;
            ++files;
            const std::string loose = Read(item.path());
            FileSystemEntry entry;
            entry.SetPathUnconverted((folder + "/" + name).c_str());
            archive->InitEntry(entry);
            FileAccessor file;
            ASSERT_TRUE(file.Open(entry, kFileOpenRead)) << name;
            std::string read(loose.size() + 8, '\0');
            uint64_t got = 0;
            ASSERT_TRUE(file.Read(read.size(), read.data(), got)) << name;
            read.resize(size_t(got));
            EXPECT_TRUE(read == loose) << name;
        }
        EXPECT_EQ(files, 5u) << "managers, their assets, built-in resources, level0, sharedassets0";
        archive->Release();
    }
}

TEST_F(LinkedDataTest, BadReferencesAndLocalIDsNameTheProblem)
{
    struct Case
    {
        const char* file;
        const char* text;
        const char* message;
    } cases[] = {
        {"GameData/levels/first.json", R"({"objects": [{"components": [{"class": "Transform"}, {"class": "AssetHolder", "fields": {"m_Global": {"$ref": "builtin:notes"}}}]}]})",
         "GameData/levels/first.json: objects[0].components[1].fields.m_Global: no object with id 'notes' among the built-in resources"},
        {"GameData/levels/first.json", R"({"objects": [{"components": [{"class": "AssetHolder", "fields": {"m_Global": {"$ref": "level2:x"}}}]}]})",
         "GameData/levels/first.json: objects[0].components[0].fields.m_Global: 'level2:' names no sources"},
        {"GameData/levels/first.json", R"({"assets": [{"class": "TextAsset", "localID": 5}]})",
         "GameData/levels/first.json: assets[0].localID: only built-in resources have fixed local IDs"},
        {"GameData/levels/first.json", R"({"assets": [{"class": "Transform"}]})", "GameData/levels/first.json: assets[0].class: 'Transform' is not an asset"},
        {"GameData/levels/first.json", R"({"assets": [{"class": "TextAsset", "id": "a:b"}]})", "GameData/levels/first.json: assets[0].id: an id holds no ':'"},
        {"GameData/builtin.json", R"({"assets": [{"class": "TextAsset"}]})",
         "GameData/builtin.json: assets[0].localID: a built-in resource needs its fixed local ID, a positive number"},
        {"GameData/builtin.json", R"({"assets": [{"class": "GameObject", "localID": 9}]})", "GameData/builtin.json: assets[0].class: 'GameObject' is not an asset"},
        {"GameData/levels/first.json", R"({"assets": [{"class": "GameObject", "children": [{"components": [{"class": "Transform"}]}]}]})",
         "GameData/levels/first.json: assets[0].children: a game object with children needs a transform"},
        {"GameData/builtin.json", R"({"assets": [{"class": "TextAsset", "localID": 9}, {"class": "TextAsset", "localID": 9}]})",
         "GameData/builtin.json: assets[1].localID: the local ID 9 is used twice in 'vexal default resources'"},
    };
    for (const Case& c : cases)
    {
        SetUp();
        Write(c.file, c.text);
        std::string error;
        EXPECT_FALSE(Build("Data", error)) << c.message;
        EXPECT_EQ(error.substr(0, std::strlen(c.message)), c.message);
    }
}

// An included file's assets join the scene's shared assets ahead of the scene's own, named by
// the scene's objects like those.
TEST_F(LinkedDataTest, IncludedAssetsJoinTheScenesSharedAssets)
{
    Write("GameData/levels/kit.json", R"({ "objects": [ { "id": "shared", "name": "Shared", "components": [ { "class": "Transform" } ] } ],
        "assets": [ { "class": "TextAsset", "id": "kitText", "name": "KitText", "fields": { "m_Script": "kit text" } } ] })");
    Write("GameData/levels/first.json", R"({ "objects": [ { "include": "levels/kit.json" },
        { "name": "Holder", "components": [ { "class": "Transform" }, { "class": "AssetHolder", "fields": { "m_Shared": { "$ref": "kitText" }, "m_Global": { "$ref": "ownText" } } } ] } ],
        "assets": [ { "class": "TextAsset", "id": "ownText", "name": "OwnText", "fields": { "m_Script": "own text" } } ] })");
    std::string error;
    ASSERT_TRUE(Build("Data", error)) << error;
    const std::string data = (root / "Data").string();
    PersistentManager& pm = GetPersistentManager();
    const core::string previous = SetFileSystemCurrentDirectory(data.c_str());
    ASSERT_EQ(pm.LoadFileCompletely((data + "/level0").c_str()), 0);
    auto* holder = dynamic_cast<AssetHolder*>(Object::IDToPointer(pm.GetInstanceIDFromPath((data + "/level0").c_str(), 5)));
    ASSERT_NE(holder, nullptr);
    EXPECT_EQ(holder->m_Shared.GetInstanceID(), pm.GetInstanceIDFromPath("sharedassets0.assets", 1)) << "the included asset first";
    EXPECT_EQ(holder->m_Global.GetInstanceID(), pm.GetInstanceIDFromPath("sharedassets0.assets", 2));
    pm.UnloadSerializedFile((data + "/level0").c_str(), true);
    SetFileSystemCurrentDirectory(previous.c_str());
    std::ifstream in(root / "Data/sharedassets0.assets", std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_LT(bytes.find("kit text"), bytes.find("own text"));
    EXPECT_NE(bytes.find("own text"), std::string::npos);
}

// A scene's include stands for the shared file's objects, in its place and in the scene's ids:
// the scene's own objects after it name them, and their local IDs run on past them.
TEST_F(LinkedDataTest, IncludedObjectsAreWrittenWhereTheSceneNamesThem)
{
    std::string project = kLinkedProject;
    project.replace(project.find(R"(["levels/first.json"])"), std::strlen(R"(["levels/first.json"])"), R"(["levels/first.json", "levels/third.json"])");
    Write("GameData/project.json", project);
    Write("GameData/levels/kit.json", R"({ "objects": [ { "id": "shared", "name": "Shared", "components": [ { "class": "Transform" } ] } ] })");
    Write("GameData/levels/third.json", R"({ "objects": [ { "include": "levels/kit.json" },
        { "name": "Holder", "components": [ { "class": "Transform" }, { "class": "AssetHolder", "fields": { "m_Shared": { "$ref": "shared" } } } ] } ] })");
    std::string error;
    ASSERT_TRUE(Build("Data", error)) << error;
    const std::string data = (root / "Data").string();
    PersistentManager& pm = GetPersistentManager();
    const core::string previous = SetFileSystemCurrentDirectory(data.c_str());
    ASSERT_EQ(pm.LoadFileCompletely((data + "/level1").c_str()), 0);
    auto object = [&](int64_t id) { return Object::IDToPointer(pm.GetInstanceIDFromPath((data + "/level1").c_str(), id)); };
    auto* shared = dynamic_cast<GameObject*>(object(1));
    auto* holder = dynamic_cast<AssetHolder*>(object(5));
    ASSERT_TRUE(shared && holder);
    EXPECT_STREQ(shared->GetName(), "Shared");
    EXPECT_EQ(holder->m_Shared.GetInstanceID(), shared->GetInstanceID());
    pm.UnloadSerializedFile((data + "/level1").c_str(), true);
    SetFileSystemCurrentDirectory(previous.c_str());

    const std::pair<const char*, const char*> refusals[] = {
        {R"({ "objects": [ { "include": 3 } ] })", "GameData/levels/third.json: objects[0].include: an include is { \"include\": \"<source path>\" } alone"},
        {R"({ "objects": [ { "include": "levels/kit.json", "name": "Extra" } ] })", "GameData/levels/third.json: objects[0].include: an include is"},
        {R"({ "objects": [ { "include": "levels/third.json" } ] })", "GameData/levels/third.json: objects: an included file includes nothing itself"},
        {R"({ "objects": [ { "include": "../outside.json" } ] })", "GameData/../outside.json: source paths stay inside the source folder"},
    };
    for (const auto& [scene, message] : refusals)
    {
        SCOPED_TRACE(scene);
        Write("GameData/levels/third.json", scene);
        EXPECT_FALSE(Build("Data", error));
        EXPECT_EQ(error.substr(0, std::strlen(message)), message) << error;
    }
}

namespace
{
// Stands in for the scripting layer: reads the native fields and refuses a disabled one.
bool FakeScriptFiller(Object& component, JSONRead& fields, std::string& problem)
{
    RunObjectTransfer(component, fields);
    if (!static_cast<MonoBehaviour&>(component).GetEnabled())
    {
        problem = "m_Script: no script class 'Foo'";
        return false;
    }
    return true;
}
}

// Script components are filled by the installed filler, whose problems name the source.
TEST_F(DataBuilderTest, ScriptComponentsGoThroughTheScriptFiller)
{
    ScopedSlotInstall<ScriptComponentFiller> filler(gScriptComponentFiller, &FakeScriptFiller);
    Write("GameData/levels/first.json", R"({"objects": [{"components": [{"class": "Transform"}, {"class": "MonoBehaviour", "fields": {"m_Enabled": true}}]}]})");
    std::string error;
    EXPECT_TRUE(Build("Data", error)) << error;
    const std::string level = (root / "Data/level0").string();
    SerializedFile* file = GetPersistentManager().GetSerializedFileByPath(level.c_str(), 0);
    ASSERT_NE(file, nullptr);
    EXPECT_EQ(file->GetTypeOfObject(3), MonoBehaviour::GetTypeStatic());

    Write("GameData/levels/first.json", R"({"objects": [{"components": [{"class": "Transform"}, {"class": "MonoBehaviour", "fields": {"m_Enabled": false}}]}]})");
    EXPECT_FALSE(Build("Data", error));
    EXPECT_EQ(error, "GameData/levels/first.json: objects[0].components[1]: m_Script: no script class 'Foo'");
}

// vxdata's own filler refuses a script component that does not run a known script.
TEST_F(DataBuilderTest, ScriptComponentsNeedAScriptAssetWithAClass)
{
    ScopedSlotInstall<ScriptComponentFiller> filler(gScriptComponentFiller, &FillScriptComponentFields);
    Write("GameData/project.json", R"({
        "assets": [ { "class": "MonoScript", "id": "gone", "name": "Gone",
                      "fields": { "m_ClassName": "Gone", "m_Namespace": "Nowhere", "m_AssemblyName": "Missing.dll" } },
                    { "class": "TextAsset", "id": "text", "name": "Text" } ],
        "scenes": ["levels/first.json"]
    })");
    struct Case
    {
        const char* script;
        const char* problem;
    } cases[] = {
        {"", "m_Script: a script component needs a script asset"},
        {R"(, "m_Script": {"$ref": "global:text"})", "m_Script: refers to a TextAsset, not a MonoScript"},
        {R"(, "m_Script": {"$ref": "global:gone"})", "m_Script: no script class 'Nowhere.Gone' in the linked assemblies"},
    };
    for (const Case& c : cases)
    {
        Write("GameData/levels/first.json",
              std::string(R"({"objects": [{"components": [{"class": "Transform"}, {"class": "MonoBehaviour", "fields": {"m_Enabled": true)") + c.script +
                  "}}]}]}");
        std::string error;
        EXPECT_FALSE(Build("Data", error)) << c.problem;
        EXPECT_EQ(error, std::string("GameData/levels/first.json: objects[0].components[1]: ") + c.problem);
    }
}

// A list of built-in sources fills one table, each with its own includes; ids reach across them.
TEST_F(DataBuilderTest, BuiltinSourcesOfAListShareTheOneResourcesFile)
{
    Write("GameData/project.json", R"({ "builtinResources": ["builtin.json", "extra.json"], "scenes": ["levels/first.json"] })");
    Write("GameData/builtin.json", R"({ "include": ["more.json"], "assets": [ { "localID": 5, "class": "TextAsset", "id": "base", "name": "Base" } ] })");
    Write("GameData/more.json", R"({ "assets": [ { "localID": 6, "class": "TextAsset", "name": "Included" } ] })");
    Write("GameData/extra.json", R"({ "assets": [ { "localID": 9, "class": "TextAsset", "name": "Extra" } ] })");
    std::string error;
    ASSERT_TRUE(Build("Data", error)) << error;

    PersistentManager& pm = GetPersistentManager();
    const std::string builtin = (root / "Data/vexal default resources").string();
    ASSERT_EQ(pm.LoadFileCompletely(builtin.c_str()), 0);
    for (const auto& [localID, name] : {std::pair{5, "Base"}, std::pair{6, "Included"}, std::pair{9, "Extra"}})
    {
        auto* text = dynamic_cast<TextAsset*>(Object::IDToPointer(pm.GetInstanceIDFromPath(builtin.c_str(), localID)));
        ASSERT_NE(text, nullptr) << name;
        EXPECT_STREQ(text->GetName(), name);
    }

    Write("GameData/project.json", R"({ "builtinResources": ["builtin.json", 3], "scenes": ["levels/first.json"] })");
    EXPECT_FALSE(Build("Data2", error));
    EXPECT_EQ(error, "GameData/project.json: builtinResources: must be a source path or an array of them");
}

TEST_F(DataBuilderTest, MeshSourcesBecomeMeshesThePlayerLoads)
{
    Write("GameData/project.json", R"({
        "assets": [ { "class": "Mesh", "id": "marker", "name": "Marker",
                      "fields": { "m_MeshCompression": 2, "vertices": [0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0],
                                  "colors": [1, 0, 0, 1, 0, 1, 0, 1, 0, 0, 1, 1, 1, 1, 1, 1],
                                  "subMeshes": [ { "topology": 2, "indices": [0, 1, 2, 3] } ] } } ],
        "builtinResources": "builtin.json",
        "scenes": ["levels/first.json"]
    })");
    Write("GameData/builtin.json", R"({ "include": ["meshes/generated.json"], "assets": [] })");
    Write("GameData/meshes/generated.json", R"({ "assets": [ { "localID": 10210, "class": "Mesh", "id": "Quad", "name": "Quad",
        "fields": { "indexFormat": 1, "vertices": [-0.5, -0.5, 0, 0.5, -0.5, 0, 0.5, 0.5, 0],
                    "uv": [0, 0, 1, 0, 1, 1], "uvDimensions": { "uv": 2 },
                    "boneWeights": [ { "weights": [1, 0, 0, 0], "bones": [0, 0, 0, 0] }, { "weights": [0.5, 0.5, 0, 0], "bones": [0, 1, 0, 0] },
                                     { "weights": [1, 0, 0, 0], "bones": [1, 0, 0, 0] } ],
                    "subMeshes": [ { "indices": [0, 2, 1] } ] } } ] })");
    std::string error;
    ASSERT_TRUE(Build("Data", error)) << error;

    PersistentManager& pm = GetPersistentManager();
    const std::string builtin = (root / "Data/vexal default resources").string();
    ASSERT_EQ(pm.LoadFileCompletely(builtin.c_str()), 0);
    auto* quad = dynamic_cast<Mesh*>(Object::IDToPointer(pm.GetInstanceIDFromPath(builtin.c_str(), 10210)));
    ASSERT_NE(quad, nullptr);
    EXPECT_STREQ(quad->GetName(), "Quad");
    EXPECT_EQ(quad->GetIndexFormat(), kIndexFormat32);
    EXPECT_EQ(quad->GetVertexCount(), 3u);
    EXPECT_NE(quad->GetMeshID(), 0u);
    EXPECT_EQ(quad->GetLocalAABB().extent.x, 0.5f);
    dynamic_array<BoneWeights4> weights(kMemTempAlloc);
    ASSERT_TRUE(quad->GetBoneWeights(weights));
    EXPECT_EQ(weights[1].boneIndex[1], 1);

    const std::string assets = (root / "Data/globalgamemanagers.assets").string();
    ASSERT_EQ(pm.LoadFileCompletely(assets.c_str()), 0);
    auto* marker = dynamic_cast<Mesh*>(Object::IDToPointer(pm.GetInstanceIDFromPath(assets.c_str(), 2)));
    ASSERT_NE(marker, nullptr);
    EXPECT_EQ(marker->GetMeshCompression(), 2);
    ASSERT_EQ(marker->GetVertexCount(), 4u); // decompressed on load
    EXPECT_NE(marker->GetMeshID(), 0u);
    EXPECT_EQ(marker->GetVertexData().GetChannel(kShaderChannelColor).format, kVertexFormatColor);
    dynamic_array<uint32_t> triangles(kMemTempAlloc);
    marker->GetTriangles(triangles, 0, true);
    EXPECT_EQ(std::vector<uint32_t>(triangles.begin(), triangles.end()), (std::vector<uint32_t>{0, 1, 2, 0, 2, 3}));
}

TEST_F(DataBuilderTest, MaterialsAreWrittenFromTheirStoredFields)
{
    // Loading a material resolves its keywords and tags; the names stay for a later case whose
    // start-up made them.
    ScopedRuntimeInitializations names;
    Write("GameData/project.json", R"({
        "assets": [ { "class": "Material", "id": "red", "name": "Red", "fields": {
            "m_ShaderKeywords": "_EMISSION", "m_CustomRenderQueue": 2500,
            "stringTagMap": [ { "first": "RenderType", "second": "Opaque" } ],
            "m_SavedProperties": {
                "m_Floats": [ { "first": "_Glossiness", "second": 0.25 }, { "first": "_Cutoff", "second": 0.5 } ],
                "m_Colors": [ { "first": "_Color", "second": { "r": 1, "g": 0, "b": 0, "a": 1 } } ] } } } ],
        "scenes": ["levels/first.json"]
    })");
    std::string error;
    ASSERT_TRUE(Build("Data", error)) << error;
    PersistentManager& pm = GetPersistentManager();
    const std::string assets = (root / "Data/globalgamemanagers.assets").string();
    ASSERT_EQ(pm.LoadFileCompletely(assets.c_str()), 0);
    auto* red = dynamic_cast<Material*>(Object::IDToPointer(pm.GetInstanceIDFromPath(assets.c_str(), 2)));
    ASSERT_NE(red, nullptr);
    EXPECT_STREQ(red->GetName(), "Red");
    EXPECT_STREQ(red->GetShaderKeywords().c_str(), "_EMISSION");
    EXPECT_EQ(red->GetCustomRenderQueue(), 2500);
    ASSERT_EQ(red->GetSharedMaterialData()->tagOverrides.size(), 1u);
    EXPECT_EQ(red->GetSharedMaterialData()->tagOverrides[0].second, ShaderTagRegistry::Intern("Opaque"));
    const SavedProperties& saved = red->GetSavedProperties();
    EXPECT_FLOAT_EQ(saved.m_Floats.at(ResolveFastPropertyName("_Cutoff")), 0.5f);
    EXPECT_FLOAT_EQ(saved.m_Floats.at(ResolveFastPropertyName("_Glossiness")), 0.25f);
    EXPECT_EQ(saved.m_Colors.at(ResolveFastPropertyName("_Color")), ColorRGBAf(1, 0, 0, 1));
}

// A streamed mesh keeps its layout in the assets file and its vertex bytes in the side file.
TEST_F(DataBuilderTest, StreamedMeshesWriteTheirVerticesToTheSideFile)
{
    Write("GameData/project.json", R"({
        "assets": [ { "class": "Mesh", "id": "far", "name": "Far",
                      "fields": { "m_IsReadable": false, "streamed": true, "vertices": [0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0],
                                  "subMeshes": [ { "topology": 2, "indices": [0, 1, 2, 3] } ] } } ],
        "scenes": ["levels/first.json"]
    })");
    std::string error;
    ASSERT_TRUE(Build("Data", error)) << error;
    std::ifstream side(root / "Data/globalgamemanagers.assets.resS", std::ios::binary);
    ASSERT_TRUE(side.good());
    std::vector<char> bytes((std::istreambuf_iterator<char>(side)), std::istreambuf_iterator<char>());
    const float positions[12] = {0, 0, 0, 1, 0, 0, 1, 1, 0, 0, 1, 0};
    ASSERT_GE(bytes.size(), sizeof(positions));
    EXPECT_EQ(std::memcmp(bytes.data(), positions, sizeof(positions)), 0);

    // Loaded without a device the stream cannot reach device buffers, but the layout is kept.
    PersistentManager& pm = GetPersistentManager();
    const std::string assets = (root / "Data/globalgamemanagers.assets").string();
    ASSERT_EQ(pm.LoadFileCompletely(assets.c_str()), 0);
    auto* far = dynamic_cast<Mesh*>(Object::IDToPointer(pm.GetInstanceIDFromPath(assets.c_str(), 2)));
    ASSERT_NE(far, nullptr);
    EXPECT_EQ(far->GetVertexCount(), 4u);
    EXPECT_EQ(far->GetStreamData().offset, 0u);
    EXPECT_EQ(far->GetStreamData().size, 48u);
    EXPECT_EQ(far->GetVertexData().GetDataPtr(), nullptr);

    Write("GameData/project.json", R"({ "assets": [ { "class": "Mesh", "id": "m", "fields": { "streamed": true, "vertices": [0, 0, 0] } } ] })");
    EXPECT_FALSE(Build("Data", error));
    EXPECT_EQ(error, "GameData/project.json: assets[0].fields.streamed: a readable mesh keeps its vertices in its own file");
}

TEST_F(DataBuilderTest, BadMeshSourcesNameTheMember)
{
    struct Case
    {
        const char* fields;
        const char* expected;
    } cases[] = {
        {R"({ "vertices": [0, 0] })", "assets[0].fields.vertices: needs 3 numbers per element"},
        {R"({ "vertices": [0, 0, 0], "normals": [0, 0, 1, 0, 0, 1] })", "assets[0].fields.normals: needs one element per vertex"},
        {R"({ "vertices": [0, 0, 0], "subMeshes": [ { "indices": [0, 0, 3] } ] })", "assets[0].fields.subMeshes[0]: the indices were refused"},
        {R"({ "vertices": [0, 0, 0], "indexFormat": 2 })", "assets[0].fields.indexFormat: must be 0 (16-bit) or 1 (32-bit)"},
    };
    for (const Case& c : cases)
    {
        Write("GameData/project.json", std::string(R"({ "assets": [ { "class": "Mesh", "id": "m", "fields": )") + c.fields + " } ] }");
        std::string error;
        EXPECT_FALSE(Build("Data", error, true));
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    }
}

namespace
{
// A 16-bit stereo WAV of four frames at 8000 Hz, laid out by hand.
std::string TinyWav()
{
    const uint8_t bytes[] = {'R', 'I', 'F', 'F', 52, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 2, 0, 0x40, 0x1f, 0, 0,
                             0x00, 0x7d, 0, 0, 4, 0, 16, 0, 'd', 'a', 't', 'a', 16, 0, 0, 0,
                             // frames: (1, -1), (256, -256), (0x1234, 0), (-32768, 32767)
                             1, 0, 0xff, 0xff, 0, 1, 0, 0xff, 0x34, 0x12, 0, 0, 0, 0x80, 0xff, 0x7f};
    return std::string(reinterpret_cast<const char*>(bytes), sizeof bytes);
}
} // namespace

TEST_F(DataBuilderTest, AudioClipSourcesBecomeBanksInTheSideFile)
{
    Write("GameData/audio/tiny.wav", TinyWav());
    Write("GameData/project.json", R"({
        "assets": [ { "class": "AudioClip", "id": "tiny", "name": "Tiny", "fields": { "audioFile": "audio/tiny.wav", "m_LoadType": 1 } } ],
        "scenes": ["levels/first.json"]
    })");
    std::string error;
    ASSERT_TRUE(Build("Data", error)) << error;
    const std::string side = Read(root / "Data/globalgamemanagers.assets.resS");
    // The bank: header, one entry, then the WAV's samples as they were.
    const uint8_t header[] = {'V', 'X', 'S', 'B', 1, 0, 0, 0, 1, 0, 0, 0, 16, 0, 0, 0};
    const uint8_t entry[] = {2, 2, 0, 0, 0x40, 0x1f, 0, 0, 4, 0, 0, 0, 0, 0, 0, 0, 3, 0, 0, 0, 0, 0, 0, 0, 16, 0, 0, 0, 0, 0, 0, 0};
    ASSERT_EQ(side.size(), 16u + 32u + 16u);
    EXPECT_EQ(side.substr(0, 16), std::string(reinterpret_cast<const char*>(header), 16));
    EXPECT_EQ(side.substr(16, 32), std::string(reinterpret_cast<const char*>(entry), 32));
    EXPECT_EQ(side.substr(48), TinyWav().substr(44));

    PersistentManager& pm = GetPersistentManager();
    const std::string assets = (root / "Data/globalgamemanagers.assets").string();
    ASSERT_EQ(pm.LoadFileCompletely(assets.c_str()), 0);
    auto* clip = dynamic_cast<AudioClip*>(Object::IDToPointer(pm.GetInstanceIDFromPath(assets.c_str(), 2))); // 1 is the preload data
    ASSERT_NE(clip, nullptr);
    EXPECT_STREQ(clip->GetName(), "Tiny");
    EXPECT_EQ(clip->m_Channels, 2);
    EXPECT_EQ(clip->m_Frequency, 8000);
    EXPECT_EQ(clip->m_BitsPerSample, 16);
    EXPECT_FLOAT_EQ(clip->m_Length, 4.0f / 8000.0f);
    EXPECT_EQ(clip->m_LoadType, 1);
    EXPECT_EQ(clip->m_CompressionFormat, 0);
    EXPECT_STREQ(clip->m_Resource.m_Source.c_str(), "globalgamemanagers.assets.resS");
    EXPECT_EQ(clip->m_Resource.m_Offset, 0u);
    EXPECT_EQ(clip->m_Resource.m_Size, side.size());
}

TEST_F(DataBuilderTest, AudioClipSourcesEncodeVorbisOrNameTheProblem)
{
    Write("GameData/audio/tiny.wav", TinyWav());
    Write("GameData/project.json", R"({
        "assets": [ { "class": "AudioClip", "id": "tiny", "fields": { "audioFile": "audio/tiny.wav", "m_CompressionFormat": 1 } } ] })");
    std::string error;
    ASSERT_TRUE(Build("Data", error)) << error;
    const std::string side = Read(root / "Data/globalgamemanagers.assets.resS");
    ASSERT_GT(side.size(), 48u);
    EXPECT_EQ(side[16], 6); // an Ogg Vorbis sub-sound
    EXPECT_EQ(side.substr(48, 4), "OggS");

    const struct
    {
        const char* fields;
        const char* problem;
    } kCases[] = {
        {R"({ "audioFile": "audio/none.wav" })", "GameData/project.json: assets[0].fields.audioFile: "},
        {R"({ "audioFile": 3 })", "GameData/project.json: assets[0].fields.audioFile: must be a source path"},
        {R"({ "audioFile": "audio/tiny.wav", "m_CompressionFormat": 4 })",
         "GameData/project.json: assets[0].fields.m_CompressionFormat: must be 0 (PCM) or 1 (Vorbis)"},
    };
    for (const auto& c : kCases)
    {
        Write("GameData/project.json", std::string(R"({ "assets": [ { "class": "AudioClip", "id": "tiny", "fields": )") + c.fields + " } ] }");
        EXPECT_FALSE(Build("Data", error));
        EXPECT_EQ(error.rfind(c.problem, 0), 0u) << error;
    }
}

TEST_F(DataBuilderTest, AudioClipScoresAreSynthesizedIntoTheirBanks)
{
    // A quarter second of a 440 Hz blip, mono at 44.1 kHz: 11025 frames.
    const std::string score = R"({ "tempo": 120, "channels": 1, "bars": 0.125, "tracks": [
        { "instrument": "blip", "band": 2, "notes": "A4:2" } ] })";
    Write("GameData/music/tone.score", score);
    Write("GameData/project.json", R"({
        "assets": [ { "class": "AudioClip", "id": "tone", "name": "Tone", "fields": { "audioFile": "music/tone.score" } },
                    { "class": "AudioClip", "id": "toneOgg", "name": "ToneOgg", "fields": { "audioFile": "music/tone.score", "m_CompressionFormat": 1 } } ] })");
    std::string error;
    ASSERT_TRUE(Build("Data", error)) << error;
    const std::string side = Read(root / "Data/globalgamemanagers.assets.resS");
    // The PCM bank: one float sub-sound holding the synthesizer's samples as they are.
    musicgen::Score parsed;
    ASSERT_TRUE(musicgen::ParseScore(score, "tone.score", parsed, error)) << error;
    const std::vector<float> samples = musicgen::Synthesize(parsed);
    ASSERT_EQ(samples.size(), 11025u);
    const size_t pcmBytes = samples.size() * sizeof(float);
    ASSERT_GT(side.size(), 48 + pcmBytes);
    const uint8_t entry[] = {5, 1, 0, 0, 0x44, 0xac, 0, 0, 0x11, 0x2b, 0, 0}; // float, 1 channel, 44100 Hz, 11025 frames
    EXPECT_EQ(side.substr(16, sizeof entry), std::string(reinterpret_cast<const char*>(entry), sizeof entry));
    EXPECT_EQ(std::memcmp(side.data() + 48, samples.data(), pcmBytes), 0);
    // The Vorbis bank after it, 16-byte aligned.
    const size_t second = (48 + pcmBytes + 15) & ~size_t(15);
    EXPECT_EQ(side[second + 16], 6);
    EXPECT_EQ(side.substr(second + 48, 4), "OggS");

    PersistentManager& pm = GetPersistentManager();
    const std::string assets = (root / "Data/globalgamemanagers.assets").string();
    ASSERT_EQ(pm.LoadFileCompletely(assets.c_str()), 0);
    auto* clip = dynamic_cast<AudioClip*>(Object::IDToPointer(pm.GetInstanceIDFromPath(assets.c_str(), 2)));
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->m_Channels, 1);
    EXPECT_EQ(clip->m_Frequency, 44100);
    EXPECT_EQ(clip->m_BitsPerSample, 32);
    EXPECT_FLOAT_EQ(clip->m_Length, 0.25f);

    // A bad score stops the build, and the check, with its own file and line behind the clip's path.
    Write("GameData/music/bad.score", "{ \"tracks\": [\n  { \"instrument\": \"bass\", \"band\": 1, \"notes\": \"G2 X9\" } ] }");
    Write("GameData/project.json", R"({ "assets": [ { "class": "AudioClip", "id": "bad", "fields": { "audioFile": "music/bad.score" } } ] })");
    for (const bool checkOnly : {false, true})
    {
        error.clear();
        EXPECT_FALSE(Build("Data", error, checkOnly));
        EXPECT_EQ(error, "GameData/project.json: assets[0].fields.audioFile: music/bad.score:2: note 'X9': 'X9' is not a note name, 'r' or '~'");
    }
}

// What a check needs of a score is its shape and length, not its samples: the clip comes out as
// the build's, over a bank of one silent frame.
TEST_F(DataBuilderTest, ACheckTakesAScoresClipWithoutSynthesizingIt)
{
    Write("GameData/music/tone.score", R"({ "tempo": 120, "sampleRate": 22050, "channels": 2, "bars": 0.125, "tracks": [
        { "instrument": "blip", "band": 2, "notes": "A4:2" } ] })");
    for (const char* format : {"0", "1"})
    {
        SCOPED_TRACE(format);
        rapidjson::Document fields;
        fields.Parse((std::string(R"({ "audioFile": "music/tone.score", "m_CompressionFormat": )") + format + " }").c_str());
        for (const bool synthesize : {true, false})
        {
            AudioClip* clip = CreateObjectFromCode<AudioClip>();
            std::vector<uint8_t> side;
            std::string problem;
            ASSERT_TRUE(FillAudioClipFromSource(*clip, fields, root / "GameData", "a.resS", side, problem, synthesize)) << problem;
            EXPECT_EQ(clip->m_Channels, 2);
            EXPECT_EQ(clip->m_Frequency, 22050);
            EXPECT_FLOAT_EQ(clip->m_Length, 5512.0f / 22050.0f); // floor(0.125 * 4 * 60 * 22050 / 120) frames
            ASSERT_GE(side.size(), 28u);
            uint32_t bankFrames;
            std::memcpy(&bankFrames, side.data() + 24, 4);
            EXPECT_EQ(bankFrames, synthesize ? 5512u : 1u);
            DeleteObjectInternal(clip);
        }
    }
}

TEST_F(DataBuilderTest, SceneRenderSettingsAndLightProbesAreWrittenFromTheirFields)
{
    Write("GameData/levels/first.json", R"({
        "objects": [ { "name": "Root", "components": [ { "class": "Transform" } ] } ],
        "managers": [ { "class": "RenderSettings", "fields": {
            "m_Fog": true, "m_FogMode": 1, "m_LinearFogStart": 5, "m_LinearFogEnd": 50,
            "m_AmbientMode": 3, "m_AmbientSkyColor": { "r": 0.2, "g": 0.4, "b": 0.6, "a": 1 },
            "m_AmbientProbe": { "sh[ 0]": 0.5, "sh[26]": 2 } } } ],
        "assets": [ { "class": "LightProbes", "id": "probes", "name": "Probes", "fields": {
            "m_Data": {
                "m_Tetrahedralization": { "m_Tetrahedra": [ { "indices[0]": 1, "indices[1]": 2, "indices[2]": 3, "indices[3]": 0,
                    "neighbors[0]": 0, "neighbors[1]": 0, "neighbors[2]": 0, "neighbors[3]": 0,
                    "matrix": { "e00": 1, "e11": 1, "e22": 1 } } ], "m_HullRays": [] },
                "m_Positions": [ { "x": 0, "y": 0, "z": 0 }, { "x": 1, "y": 0, "z": 0 }, { "x": 0, "y": 1, "z": 0 }, { "x": 0, "y": 0, "z": 1 } ] },
            "m_BakedCoefficients": [ { "sh[ 0]": 1 }, { "sh[ 0]": 2 }, { "sh[ 0]": 3 }, { "sh[ 0]": 4 } ],
            "m_BakedLightOcclusion": [ { "m_ProbeOcclusionLightIndex": [0, -1, -1, -1], "m_Occlusion": [0.25, 1, 1, 1],
                                         "m_OcclusionMaskChannel": [1, -1, -1, -1] }, {}, {}, {} ] } } ]
    })");
    std::string error;
    ASSERT_TRUE(Build("Data", error)) << error;
    PersistentManager& pm = GetPersistentManager();
    const std::string level = (root / "Data/level0").string();
    ASSERT_EQ(pm.LoadFileCompletely(level.c_str()), 0);
    // The scene's manager follows its game objects: Root, its transform, then the settings.
    auto* settings = dynamic_cast<RenderSettings*>(Object::IDToPointer(pm.GetInstanceIDFromPath(level.c_str(), 3)));
    ASSERT_NE(settings, nullptr);
    EXPECT_TRUE(settings->m_Fog);
    EXPECT_EQ(settings->m_FogMode, kFogModeLinear);
    EXPECT_EQ(settings->m_LinearFogEnd, 50.0f);
    EXPECT_EQ(settings->m_AmbientMode, kAmbientModeFlat);
    EXPECT_FLOAT_EQ(settings->m_AmbientSkyColor.g, 0.4f);
    EXPECT_EQ(settings->m_AmbientProbe.sh[26], 2.0f);
    EXPECT_EQ(settings->m_FlareFadeSpeed, 3.0f) << "left out, the default";

    const std::string shared = (root / "Data/sharedassets0.assets").string();
    ASSERT_EQ(pm.LoadFileCompletely(shared.c_str()), 0);
    auto* probes = dynamic_cast<LightProbes*>(Object::IDToPointer(pm.GetInstanceIDFromPath(shared.c_str(), 1)));
    ASSERT_NE(probes, nullptr);
    EXPECT_STREQ(probes->GetName(), "Probes");
    ASSERT_EQ(probes->GetData().GetProbeCount(), 4);
    ASSERT_EQ(probes->GetData().m_Tetrahedralization.m_Tetrahedra.size(), 1u) << "a sound asset keeps its tetrahedra";
    EXPECT_EQ(probes->GetData().m_Tetrahedralization.m_Tetrahedra[0].indices[2], 3);
    EXPECT_EQ(probes->GetData().m_Tetrahedralization.m_Tetrahedra[0].matrix.Get(1, 1), 1.0f);
    EXPECT_EQ(probes->GetBakedCoefficients()[3].sh[0], 4.0f);
    const LightProbeOcclusion& first = probes->GetBakedLightOcclusion()[0];
    EXPECT_EQ(first.m_Occlusion[0], 0.25f);
    EXPECT_EQ(first.m_OcclusionMaskChannel[0], 1);
    EXPECT_EQ(probes->GetBakedLightOcclusion()[1].m_ProbeOcclusionLightIndex[0], -1) << "a new record's values";
    // Probe 0 sits at the fourth vertex: the walk finds (0.1, 0.2, 0.3) in the one tetrahedron.
    int32_t cell = 0;
    Vector4f weights;
    probes->GetData().FindTetrahedron(Vector3f(0.1f, 0.2f, 0.3f), cell, weights);
    EXPECT_FLOAT_EQ(weights.w, 0.4f);
}

TEST_F(DataBuilderTest, FontSourcesCarryTheirFontFileIntoTheFont)
{
    Write("GameData/project.json", R"({ "builtinResources": "builtin.json", "scenes": ["levels/first.json"] })");
    Write("GameData/fonts/face.ttf", Read("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"));
    Write("GameData/builtin.json", R"({ "assets": [ { "localID": 10100, "class": "Font", "id": "font", "name": "Arial.ttf",
        "fields": { "m_Name": "Arial", "fontFile": "fonts/face.ttf", "m_FontSize": 16, "m_ConvertCase": -2, "m_FontNames": ["Arial"] } } ] })");
    std::string error;
    ASSERT_TRUE(Build("Data", error)) << error;
    PersistentManager& pm = GetPersistentManager();
    const std::string builtin = (root / "Data/vexal default resources").string();
    ASSERT_EQ(pm.LoadFileCompletely(builtin.c_str()), 0);
    auto* font = dynamic_cast<TextRendering::Font*>(Object::IDToPointer(pm.GetInstanceIDFromPath(builtin.c_str(), 10100)));
    ASSERT_NE(font, nullptr);
    EXPECT_TRUE(font->IsDynamic());
    EXPECT_EQ(font->m_FontSize, 16);
    EXPECT_EQ(font->GetImpl()->m_FontData.size(), Read(root / "GameData/fonts/face.ttf").size());
    EXPECT_EQ(font->GetImpl()->m_FontData[0], 0); // a TrueType file starts 00 01 00 00
    EXPECT_EQ(font->GetImpl()->m_FontData[1], 1);

    Write("GameData/builtin.json", R"({ "assets": [ { "localID": 10100, "class": "Font", "name": "Arial.ttf",
        "fields": { "fontFile": "fonts/missing.ttf", "m_ConvertCase": -2 } } ] })");
    EXPECT_FALSE(Build("Data2", error));
    EXPECT_NE(error.find("assets[0].fields.fontFile"), std::string::npos) << error;
}

TEST_F(DataBuilderTest, AnimationClipsMasksAndCompiledControllersReadBack)
{
    Write("GameData/project.json", R"({
        "assets": [
            { "class": "AnimationClip", "id": "walk", "name": "Walk", "fields": { "m_SampleRate": 30,
              "m_FloatCurves": [ { "curve": { "m_Curve": [ { "time": 0, "value": 0 }, { "time": 2, "value": 1 } ] }, "attribute": "m_Alpha", "classID": -1 } ],
              "m_AnimationClipSettings": { "m_StopTime": 2, "m_LoopTime": true, "m_CycleOffset": 0.25 },
              "m_Events": [ { "time": 1.5, "functionName": "Step", "intParameter": 3 } ] } },
            { "class": "AvatarMask", "id": "upper", "name": "Upper", "fields": { "m_Mask": [1, 0, 1], "m_Elements": [ { "m_Path": "Hips/Spine", "m_Weight": 0.5 } ] } },
            { "class": "AnimatorController", "id": "hero", "name": "Hero", "fields": {
              "m_AnimationClips": [ { "$ref": "walk" } ],
              "parameters": [ { "name": "Speed", "type": "float", "default": 0.5 }, { "name": "Jump", "type": "trigger" } ],
              "layers": [ { "name": "Base Layer", "defaultState": "Idle", "states": [
                  { "name": "Idle", "loop": true, "transitions": [ { "to": "Walk", "conditions": [ { "parameter": "Speed", "mode": "greater", "threshold": 0.1 } ] } ] },
                  { "name": "Walk", "motion": 0, "lengthScale": 2,
                    "blendTree": { "parameter": "Speed", "children": [ { "motion": 0, "threshold": 0 }, { "motion": 0, "threshold": 1, "lengthScale": 0.5 } ] } } ],
                "anyStateTransitions": [ { "to": "Idle", "conditions": [ { "parameter": "Jump", "mode": "if" } ] } ] } ] } },
            { "class": "AnimatorOverrideController", "id": "heroRun", "name": "HeroRun", "fields": { "m_Controller": { "$ref": "hero" },
              "m_Clips": [ { "m_OriginalClip": { "$ref": "walk" }, "m_OverrideClip": { "$ref": "run" } } ] } },
            { "class": "AnimationClip", "id": "run", "name": "Run", "fields": { "m_SampleRate": 30,
              "m_FloatCurves": [ { "curve": { "m_Curve": [ { "time": 0, "value": 1 }, { "time": 1, "value": 0 } ] }, "attribute": "m_Alpha", "classID": -1 } ] } }
        ],
        "scenes": ["levels/first.json"]
    })");
    std::string error;
    ASSERT_TRUE(Build("Data", error)) << error;

    PersistentManager& pm = GetPersistentManager();
    const std::string assets = (root / "Data/globalgamemanagers.assets").string();
    ASSERT_EQ(pm.LoadFileCompletely(assets.c_str()), 0);
    auto* clip = dynamic_cast<AnimationClip*>(Object::IDToPointer(pm.GetInstanceIDFromPath(assets.c_str(), 2)));
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->GetSampleRate(), 30.0f);
    EXPECT_EQ(clip->GetRange(), std::make_pair(0.0f, 2.0f));
    ASSERT_EQ(clip->GetEvents().size(), 1u);
    EXPECT_EQ(clip->GetEvents()[0].functionName, "Step");
    EXPECT_EQ(clip->GetEvents()[0].intParameter, 3);
    // Compiled by the tool with its settings, as the same clip compiled at run time.
    const ClipMuscleConstant* stored = clip->GetValidMuscleClip();
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(stored->m_StopTime, 2.0f);
    EXPECT_TRUE(stored->m_LoopTime);
    EXPECT_EQ(stored->m_CycleOffset, 0.25f);
    AnimationClip* fresh = CreateObjectFromCode<AnimationClip>();
    fresh->SetSampleRate(30);
    AnimationCurve alpha;
    alpha.AddKey(Keyframe(0, 0));
    alpha.AddKey(Keyframe(2, 1));
    fresh->AddFloatCurve(alpha, "", nullptr, "m_Alpha", 0);
    fresh->GetSettings().m_StopTime = 2;
    fresh->GetSettings().m_LoopTime = true;
    fresh->GetSettings().m_CycleOffset = 0.25f;
    fresh->GenerateMuscleClip();
    const ClipMuscleConstant* compiled = fresh->GetValidMuscleClip();
    ASSERT_NE(compiled, nullptr);
    EXPECT_EQ(ComputeClipMuscleConstantBlobSize(*compiled), ComputeClipMuscleConstantBlobSize(*stored));
    const StreamedClip& a = stored->m_Clip->m_StreamedClip;
    const StreamedClip& b = compiled->m_Clip->m_StreamedClip;
    ASSERT_EQ(a.dataSize, b.dataSize);
    EXPECT_EQ(std::memcmp(a.data.Get(), b.data.Get(), a.dataSize * 4), 0);
    ASSERT_EQ(stored->m_ValueArrayCount, 1u);
    EXPECT_EQ(std::memcmp(stored->m_ValueArrayDelta.Get(), compiled->m_ValueArrayDelta.Get(), sizeof(ValueDelta)), 0);
    EXPECT_EQ(std::memcmp(stored->m_IndexArray, compiled->m_IndexArray, sizeof(stored->m_IndexArray)), 0);
    ASSERT_EQ(clip->GetBindingConstant().genericBindings.size(), 1u);
    EXPECT_EQ(clip->GetBindingConstant().genericBindings[0].attribute, fresh->GetBindingConstant().genericBindings[0].attribute);
    DeleteObjectInternal(fresh);

    auto* mask = dynamic_cast<AvatarMask*>(Object::IDToPointer(pm.GetInstanceIDFromPath(assets.c_str(), 3)));
    ASSERT_NE(mask, nullptr);
    EXPECT_FALSE(mask->GetHumanPoseMask().Test(5));
    EXPECT_TRUE(mask->GetHumanPoseMask().Test(60)) << "switches the source leaves out count as on";
    ASSERT_EQ(mask->GetElements().size(), 1u);

    auto* controller = dynamic_cast<AnimatorController*>(Object::IDToPointer(pm.GetInstanceIDFromPath(assets.c_str(), 4)));
    ASSERT_NE(controller, nullptr);
    ASSERT_EQ(controller->GetAnimationClips().size(), 1u);
    EXPECT_EQ(controller->GetAnimationClips()[0].GetInstanceID(), clip->GetInstanceID());
    const ControllerConstant* constant = controller->GetControllerConstant();
    ASSERT_NE(constant, nullptr);
    EXPECT_EQ(ValidateControllerConstant(*constant, 1), "");
    ASSERT_EQ(constant->m_LayerCount, 1u);
    const StateMachineConstant& machine = *constant->m_StateMachineArray[0];
    ASSERT_EQ(machine.m_StateConstantCount, 2u);
    const StateConstant& walk = *machine.m_StateConstantArray[1];
    EXPECT_EQ(walk.m_NameID, ComputeCrc32("Walk", 4));
    EXPECT_EQ(controller->StringFromID(walk.m_FullPathID), "Base Layer.Walk");
    EXPECT_EQ(walk.m_BlendTreeConstantArray[0]->m_NodeCount, 3u);
    // A factor on the clip's length: the state's for the first child, the child's own for the second.
    EXPECT_EQ(walk.m_BlendTreeConstantArray[0]->m_NodeArray[1]->m_Duration, 2.0f);
    EXPECT_EQ(walk.m_BlendTreeConstantArray[0]->m_NodeArray[2]->m_Duration, 0.5f);
    EXPECT_EQ(machine.m_StateConstantArray[0]->m_BlendTreeConstantArray[0]->m_NodeArray[0]->m_Duration, 1.0f) << "its own length by default";
    const TransitionConstant& toWalk = *machine.m_StateConstantArray[0]->m_TransitionConstantArray[0];
    EXPECT_EQ(toWalk.m_DestinationState, 1u);
    EXPECT_EQ(toWalk.m_ConditionConstantArray[0]->m_ConditionMode, 3u);
    EXPECT_EQ(toWalk.m_ConditionConstantArray[0]->m_EventID, ComputeCrc32("Speed", 5));
    ASSERT_EQ(constant->m_Values->m_Count, 2u);
    EXPECT_EQ(constant->m_Values->m_ValueArray[1].m_Type, uint32_t(kTriggerType));
    EXPECT_EQ(constant->m_DefaultValues->m_FloatValues[0], 0.5f);
    EXPECT_EQ(machine.m_AnyStateTransitionConstantCount, 1u);

    // The override plays the controller with the run clip in the walk clip's place.
    auto* swap = dynamic_cast<AnimatorOverrideController*>(Object::IDToPointer(pm.GetInstanceIDFromPath(assets.c_str(), 5)));
    auto* run = dynamic_cast<AnimationClip*>(Object::IDToPointer(pm.GetInstanceIDFromPath(assets.c_str(), 6)));
    ASSERT_NE(swap, nullptr);
    ASSERT_NE(run, nullptr);
    EXPECT_EQ(swap->GetController(), controller);
    ASSERT_EQ(swap->GetClips().size(), 1u);
    ASSERT_EQ(swap->GetAnimationClips().size(), 1u);
    EXPECT_EQ(swap->GetAnimationClips()[0].GetInstanceID(), run->GetInstanceID());
    EXPECT_NE(swap->GetAnimationSetBindings(), nullptr);

    // An animator in a scene keeps its stored fields; the defaults fill what the source leaves out.
    Write("GameData/levels/first.json", R"({ "objects": [ { "name": "Hero", "components": [ { "class": "Transform" },
        { "class": "Animator", "fields": { "m_CullingMode": 2, "m_ApplyRootMotion": true, "m_KeepAnimatorControllerStateOnDisable": true } } ] } ] })");
    ASSERT_TRUE(Build("Data3", error)) << error;
    const std::string level = (root / "Data3/level0").string();
    ASSERT_EQ(pm.LoadFileCompletely(level.c_str()), 0);
    auto* animator = dynamic_cast<Animator*>(Object::IDToPointer(pm.GetInstanceIDFromPath(level.c_str(), 3)));
    ASSERT_NE(animator, nullptr);
    EXPECT_EQ(animator->GetCullingMode(), kCullCompletely);
    EXPECT_TRUE(animator->GetApplyRootMotion());
    EXPECT_TRUE(animator->GetKeepStateOnDisable());
    EXPECT_TRUE(animator->GetHasTransformHierarchy());
    EXPECT_EQ(animator->GetUpdateMode(), kAnimatorUpdateNormal);

    // A condition on a parameter the controller lacks names its place in the source.
    Write("GameData/project.json", R"({ "assets": [ { "class": "AnimatorController", "id": "bad", "fields": {
        "layers": [ { "name": "Base", "states": [ { "name": "A", "transitions": [ { "to": "A", "conditions": [ { "parameter": "Nope", "mode": "if" } ] } ] } ] } ] } } ],
        "scenes": ["levels/first.json"] })");
    EXPECT_FALSE(Build("Data2", error));
    EXPECT_EQ(error, "GameData/project.json: assets[0].fields.layers[0].states[0].transitions[0].conditions[0].parameter: no parameter 'Nope'");

    // A state's "duration" would be read as seconds where the record keeps a factor: refused.
    Write("GameData/project.json", R"({ "assets": [ { "class": "AnimatorController", "id": "bad", "fields": {
        "layers": [ { "name": "Base", "states": [ { "name": "A", "duration": 0.5 } ] } ] } } ],
        "scenes": ["levels/first.json"] })");
    EXPECT_FALSE(Build("Data2", error));
    EXPECT_EQ(error, "GameData/project.json: assets[0].fields.layers[0].states[0].duration: is no field of a motion; lengthScale scales its clip's length");
}

TEST_F(DataBuilderTest, AvatarSkeletonsAreBuiltIntoTheirConstant)
{
    Write("GameData/project.json", R"({
        "assets": [
            { "class": "Avatar", "id": "crate", "name": "Crate", "fields": { "rootMotionBone": "Body",
              "skeleton": [ { "path": "Body", "position": [0, 0.5, 0] }, { "path": "Body/Lid", "position": [0, 0.25, 0], "rotation": [0, 0, 1, 0] } ] } },
            { "class": "Avatar", "id": "hero", "name": "Hero", "fields": { "humanoid": true, "humanScale": 1.5,
              "skeleton": [ { "path": "Hips", "position": [0, 1, 0], "humanBone": "Hips" },
                { "path": "Hips/LUL", "position": [-0.1, 0, 0], "humanBone": "LeftUpperLeg" },
                { "path": "Hips/LUL/LLL", "position": [0, -0.45, 0.05], "humanBone": "LeftLowerLeg" },
                { "path": "Hips/LUL/LLL/LF", "position": [0, -0.45, -0.05], "humanBone": "LeftFoot" },
                { "path": "Hips/RUL", "position": [0.1, 0, 0], "humanBone": "RightUpperLeg" },
                { "path": "Hips/RUL/RLL", "position": [0, -0.45, 0.05], "humanBone": "RightLowerLeg" },
                { "path": "Hips/RUL/RLL/RF", "position": [0, -0.45, -0.05], "humanBone": "RightFoot" },
                { "path": "Hips/Spine", "position": [0, 0.3, 0], "humanBone": "Spine" },
                { "path": "Hips/Spine/Head", "position": [0, 0.5, 0], "humanBone": "Head" },
                { "path": "Hips/Spine/LUA", "position": [-0.2, 0.4, 0], "humanBone": "LeftUpperArm" },
                { "path": "Hips/Spine/LUA/LLA", "position": [-0.3, 0, 0], "humanBone": "LeftLowerArm" },
                { "path": "Hips/Spine/LUA/LLA/LH", "position": [-0.25, 0, 0], "humanBone": "LeftHand" },
                { "path": "Hips/Spine/RUA", "position": [0.2, 0.4, 0], "humanBone": "RightUpperArm" },
                { "path": "Hips/Spine/RUA/RLA", "position": [0.3, 0, 0], "humanBone": "RightLowerArm" },
                { "path": "Hips/Spine/RUA/RLA/RH", "position": [0.25, 0, 0], "humanBone": "RightHand" } ] } }
        ],
        "scenes": ["levels/first.json"]
    })");
    std::string error;
    ASSERT_TRUE(Build("Data", error)) << error;
    PersistentManager& pm = GetPersistentManager();
    const std::string assets = (root / "Data/globalgamemanagers.assets").string();
    ASSERT_EQ(pm.LoadFileCompletely(assets.c_str()), 0);
    auto* crate = dynamic_cast<Avatar*>(Object::IDToPointer(pm.GetInstanceIDFromPath(assets.c_str(), 2)));
    ASSERT_NE(crate, nullptr);
    const AvatarConstant* generic = crate->GetAvatarConstant();
    ASSERT_NE(generic, nullptr);
    ASSERT_EQ(generic->m_AvatarSkeleton->m_Count, 3u);
    EXPECT_EQ(generic->m_AvatarSkeleton->m_ID[2], ComputeCrc32("Body/Lid", 8));
    EXPECT_EQ(generic->m_DefaultPose->m_X[2].q.z, 1.0f);
    EXPECT_EQ(generic->m_RootMotionBoneIndex, 1);
    EXPECT_EQ(crate->GetPath(ComputeCrc32("Body/Lid", 8)), "Body/Lid");

    auto* hero = dynamic_cast<Avatar*>(Object::IDToPointer(pm.GetInstanceIDFromPath(assets.c_str(), 3)));
    ASSERT_NE(hero, nullptr);
    ASSERT_TRUE(AvatarIsHuman(hero->GetAvatarConstant()));
    const Human& human = *hero->GetAvatarConstant()->m_Human;
    EXPECT_EQ(human.m_Scale, 1.5f);
    EXPECT_EQ(human.m_Skeleton->m_Count, 16u);
    EXPECT_EQ(human.m_HumanBoneIndex[human::kNeck], -1);
    EXPECT_EQ(human.m_Skeleton->m_ID[human.m_HumanBoneIndex[human::kHead]], ComputeCrc32("Hips/Spine/Head", 15));

    // A humanoid without its hands names what it lacks.
    Write("GameData/project.json", R"({ "assets": [ { "class": "Avatar", "id": "bad", "fields": { "humanoid": true,
        "skeleton": [ { "path": "Hips", "humanBone": "Hips" }, { "path": "Hips/X", "humanBone": "Tail" } ] } } ],
        "scenes": ["levels/first.json"] })");
    EXPECT_FALSE(Build("Data2", error));
    EXPECT_EQ(error, "GameData/project.json: assets[0].fields.skeleton[1].humanBone: no human bone 'Tail'");
}

namespace
{
// A build in a process whose caller started nothing but the builder (as the fuzzer does): the
// clip's curves on a renderer and on a rect transform take the custom bindings the classes
// register as they start. The verdict is the exit code: 0, or 1 after the lines that say why.
[[noreturn]] void BuildAClipAsAPlainCaller(const fs::path& root)
{
    fs::create_directories(root / "GameData/levels");
    std::ofstream(root / "GameData/levels/first.json") << R"({ "objects": [] })";
    std::ofstream(root / "GameData/project.json") << R"({ "scenes": ["levels/first.json"],
        "assets": [ { "class": "AnimationClip", "id": "fade", "name": "PlainCallerClip", "fields": { "m_SampleRate": 10,
            "m_FloatCurves": [
              { "curve": { "m_Curve": [ { "time": 0, "value": 0 }, { "time": 0.2, "value": 3 } ] }, "attribute": "m_SortingOrder", "path": "", "classID": 212 },
              { "curve": { "m_Curve": [ { "time": 0, "value": 0 }, { "time": 0.2, "value": 4 } ] }, "attribute": "m_AnchoredPosition.x", "path": "", "classID": 224 } ],
            "m_AnimationClipSettings": { "m_StopTime": 0.2 } } } ] })";
    DataBuildOptions options;
    options.sourceFolder = (root / "GameData").string();
    options.outputFolder = (root / "Data").string();
    std::string error;
    int failures = 0;
    auto check = [&](bool ok, const std::string& what) {
        if (!ok)
        {
            std::fprintf(stderr, "%s\n", what.c_str());
            ++failures;
        }
    };
    check(BuildGameData(options, error), "build: " + error);
    const std::string assets = (root / "Data/globalgamemanagers.assets").string();
    PersistentManager& pm = GetPersistentManager();
    check(pm.LoadFileCompletely(assets.c_str()) == 0, "the assets do not load");
    AnimationClip* clip = nullptr;
    for (int64_t id = 1; id < 8 && clip == nullptr; ++id)
        clip = dynamic_cast<AnimationClip*>(Object::IDToPointer(pm.GetInstanceIDFromPath(assets.c_str(), id)));
    check(clip != nullptr, "no clip");
    if (clip != nullptr)
    {
        // The renderer-property and rect-transform kinds of the registration table.
        const struct
        {
            int32_t typeID;
            uint8_t customType;
        } expected[] = {{212, 26}, {224, 28}};
        const dynamic_array<GenericBinding>& bindings = clip->GetBindingConstant().genericBindings;
        check(bindings.size() == std::size(expected), "binding count " + std::to_string(bindings.size()));
        for (const auto& e : expected)
        {
            const GenericBinding* found = nullptr;
            for (const GenericBinding& b : bindings)
                if (b.typeID == e.typeID)
                    found = &b;
            check(found != nullptr && found->customType == e.customType,
                  "class " + std::to_string(e.typeID) + ": custom type " + (found ? std::to_string(found->customType) : std::string("none")));
        }
    }
    std::fflush(stderr);
    std::_Exit(failures == 0 ? 0 : 1);
}
} // namespace

TEST(DataBuilderCallers, AnyCallerCompilesClipsWithTheClassesCustomBindings)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    TemporaryFolder temp{"vx_databuilder_caller"};
    EXPECT_EXIT(BuildAClipAsAPlainCaller(temp.Path()), testing::ExitedWithCode(0), "");
}
