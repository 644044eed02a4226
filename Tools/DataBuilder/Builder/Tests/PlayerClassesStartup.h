#pragma once
// The scene classes set up as at player start-up, for the data tests that load what the tool
// wrote in a process of their own: every class with its message handlers, the transform
// hierarchy and the renderer scene.
#include <filesystem>
#include <string>
#include <gtest/gtest.h>
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/File/PersistentManager.h"
#include "Runtime/File/VirtualFileSystem.h"
#include "Tools/DataBuilder/Builder/DataBuilder.h"
#include "Runtime/Transform/Transform.h"
#include "Tests/Fixtures/ObjectModelStartup.h"

inline void StartSceneClassesAsThePlayerDoes()
{
    InitializeClassesAsTheEngineDoes();
    Transform::InstallGameObjectHierarchy();
    CreateRendererScene();
}

// Builds root/GameData into root/Data, then loads its first scene file as the player would.
inline void BuildAndLoadFirstScene(const std::filesystem::path& root)
{
    DataBuildOptions options;
    options.sourceFolder = (root / "GameData").string();
    options.outputFolder = (root / "Data").string();
    std::string error;
    ASSERT_TRUE(BuildGameData(options, error)) << error;

    StartSceneClassesAsThePlayerDoes();
    const std::string data = (root / "Data").string();
    SetFileSystemCurrentDirectory(data.c_str());
    ASSERT_EQ(GetPersistentManager().LoadFileCompletely("level0"), 0);
}
