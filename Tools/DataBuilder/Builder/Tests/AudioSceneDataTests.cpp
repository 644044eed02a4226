// A scene whose source shares its game object with later components: the tool writes it and
// frees its objects without the source reading a sibling already freed (the sanitizer build
// sees any such read).
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include "Tests/Fixtures/TemporaryFolder.h"
#include "Tools/DataBuilder/Builder/DataBuilder.h"

namespace fs = std::filesystem;

TEST(AudioSceneData, ASourceBesideLaterComponentsIsWrittenAndFreed)
{
    TemporaryFolder temp{"vx_audio_scene_data"};
    const fs::path root = temp.Path();
    fs::create_directories(root / "GameData/levels");
    std::ofstream(root / "GameData/builtin.json") << R"({ "assets": [] })";
    std::ofstream(root / "GameData/project.json") << R"({ "builtinResources": "builtin.json", "scenes": ["levels/music.json"] })";
    // The listener comes after the source, so a teardown in reverse order frees it first.
    std::ofstream(root / "GameData/levels/music.json") << R"({ "objects": [
        { "name": "Music", "fields": { "m_IsActive": true },
          "components": [ { "class": "Transform" },
                          { "class": "AudioSource", "fields": { "m_Enabled": true } },
                          { "class": "AudioListener", "fields": { "m_Enabled": true } } ] } ] })";
    DataBuildOptions options;
    options.sourceFolder = (root / "GameData").string();
    options.outputFolder = (root / "Data").string();
    std::string error;
    ASSERT_TRUE(BuildGameData(options, error)) << error;
    EXPECT_TRUE(fs::exists(root / "Data/level0"));
}
