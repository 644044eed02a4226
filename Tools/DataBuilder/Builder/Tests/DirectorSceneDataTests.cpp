// A scene built by the data tool with a playable director written from its JSON fields: once
// loaded, the stored values came through.
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include "Modules/Director/PlayableDirector.h"
#include "Runtime/File/PersistentManager.h"
#include "Runtime/File/VirtualFileSystem.h"
#include "Tests/Fixtures/TemporaryFolder.h"
#include "Tools/DataBuilder/Builder/DataBuilder.h"
#include "Tools/DataBuilder/Builder/Tests/PlayerClassesStartup.h"

namespace fs = std::filesystem;

using DirectorSceneData = PlayerClassesTest;

TEST_F(DirectorSceneData, ADirectorsStoredFieldsComeThroughTheTool)
{
    TemporaryFolder temp{"vx_director_data"};
    const fs::path root = temp.Path();
    fs::create_directories(root / "GameData/levels");
    std::ofstream(root / "GameData/builtin.json") << R"({ "assets": [] })";
    std::ofstream(root / "GameData/project.json") << R"({ "builtinResources": "builtin.json", "scenes": ["levels/cutscene.json"] })";
    std::ofstream(root / "GameData/levels/cutscene.json") << R"({ "objects": [
        { "name": "Cutscene", "fields": { "m_IsActive": true },
          "components": [ { "class": "Transform" },
                          { "class": "PlayableDirector", "fields": { "m_InitialState": 0, "m_WrapMode": 1,
                              "m_DirectorUpdateMode": 2, "m_InitialTime": 2.5 } } ] } ] })";
    BuildAndLoadFirstScene(root);
    if (::testing::Test::HasFatalFailure())
        return;
    PersistentManager& pm = GetPersistentManager();
    // Depth first: the game object, its transform, its director.
    auto* director = dynamic_cast<PlayableDirector*>(Object::IDToPointer(pm.GetInstanceIDFromPath("level0", 3)));
    ASSERT_NE(director, nullptr);
    EXPECT_EQ(director->m_InitialState, 0);
    EXPECT_EQ(director->GetWrapMode(), 1);
    EXPECT_EQ(director->m_DirectorUpdateMode, 2);
    EXPECT_EQ(director->m_InitialTime, 2.5);
    EXPECT_EQ(director->GetPlayableAsset(), nullptr);
}
