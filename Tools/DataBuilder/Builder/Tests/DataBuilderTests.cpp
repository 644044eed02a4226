#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/File/VirtualFileSystem.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Serialize/PersistentManager.h"
#include "Runtime/Transform/Transform.h"
#include "Tools/DataBuilder/Builder/DataBuilder.h"
#include "Tools/DataBuilder/Writers/BootConfigWriter.h"
#include "Tests/Fixtures/TemporaryFolder.h"

namespace fs = std::filesystem;

namespace
{
class BuilderEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        InitializeDataBuilder();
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
    auto* time = dynamic_cast<TimeManager*>(Object::IDToPointer(pm.GetInstanceIDFromPath(managers.c_str(), 1)));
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
    std::string error;
    ASSERT_TRUE(Build("A", error)) << error;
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
         "GameData/levels/first.json: objects[0].components[0].class: script components need the scripting layer, which is not built yet"},
        {"GameData/levels/first.json", R"({"objects": [{"components": [{"class": "TimeManager"}]}]})",
         "GameData/levels/first.json: objects[0].components[0].class: 'TimeManager' is not a component"},
        {"GameData/levels/first.json", R"({"objects": [{"children": [{}]}]})",
         "GameData/levels/first.json: objects[0].children: a game object with children needs a transform"},
        {"GameData/levels/first.json", "{\"objects\": [", "GameData/levels/first.json: offset 13: "},
        {"GameData/project.json", R"({"scenes": ["../outside.json"]})", "GameData/../outside.json: source paths stay inside the source folder"},
        {"GameData/project.json", R"({"bootConfig": {"a=b": "1"}})", "GameData/project.json: bootConfig: key 'a=b' cannot be stored in boot.config"},
        {"GameData/project.json", R"({"globalManagers": [{"class": "Transform"}]})",
         "GameData/project.json: globalManagers[0].class: 'Transform' is not a global manager"},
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
