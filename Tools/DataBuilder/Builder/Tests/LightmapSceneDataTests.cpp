// Two scenes built by the data tool, with 5 and 3 lightmaps and renderers that use them: loaded
// one after the other (the second additively) through the scene manager, the second's renderers
// move past the first's lightmaps; unloading the first moves them back.
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/File/PersistentManager.h"
#include "Runtime/File/VirtualFileSystem.h"
#include "Runtime/Graphics/Lightmap/LightmapSettings.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/SceneManager/SceneManager.h"
#include "Runtime/SceneManager/Tests/SceneTestObjects.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"
#include "Tests/Fixtures/ObjectModelStartup.h"
#include "Tests/Fixtures/TemporaryFolder.h"
#include "Tools/DataBuilder/Builder/DataBuilder.h"
#include "Tools/DataBuilder/Builder/Tests/PlayerClassesStartup.h"

namespace fs = std::filesystem;

namespace
{
// A scene of `lightmaps` empty lightmaps and one renderer per baked index.
std::string SceneSource(const char* prefix, int lightmaps, std::initializer_list<int> indices)
{
    std::string objects, entries;
    for (int i = 0; i < lightmaps; ++i)
        entries += std::string(i ? ", " : "") + "{}";
    int n = 0;
    for (int index : indices)
    {
        const std::string name = prefix + std::to_string(n);
        objects += std::string(n++ ? ", " : "") + R"({ "name": ")" + name + R"(", "fields": { "m_IsActive": true },
            "components": [ { "class": "Transform" }, { "class": "MeshRenderer", "fields": { "m_Enabled": true, "m_LightmapIndex": )" +
                   std::to_string(index) + " } } ] }";
    }
    return R"({ "objects": [ )" + objects + R"( ], "managers": [ { "class": "LightmapSettings", "fields": { "m_Lightmaps": [ )" + entries + " ] } } ] }";
}

std::map<std::string, int> BakedIndices()
{
    std::map<std::string, int> out;
    dynamic_array<Object*> renderers(kMemTempAlloc);
    FindObjectsOfType(MeshRenderer::GetTypeStatic(), renderers, false);
    for (Object* object : renderers)
    {
        MeshRenderer& r = *static_cast<MeshRenderer*>(object);
        out[r.GetGameObject().GetName()] = r.GetRendererData().lightmapIndex;
    }
    return out;
}
} // namespace

using LightmapSceneData = PlayerClassesTest;

TEST_F(LightmapSceneData, AdditiveScenesMergeTheirLightmapsAndUnloadingMovesTheRenderersBack)
{
    TemporaryFolder temp{"vx_lightmap_data"};
    const fs::path root = temp.Path();
    fs::create_directories(root / "GameData/levels");
    std::ofstream(root / "GameData/project.json") << R"({ "scenes": ["levels/first.json", "levels/second.json"] })";
    std::ofstream(root / "GameData/levels/first.json") << SceneSource("First", 5, {0, 4});
    std::ofstream(root / "GameData/levels/second.json") << SceneSource("Second", 3, {0, 1, 2, 65535});
    DataBuildOptions options;
    options.sourceFolder = (root / "GameData").string();
    options.outputFolder = (root / "Data").string();
    std::string error;
    ASSERT_TRUE(BuildGameData(options, error)) << error;

    StartSceneClassesAsThePlayerDoes();
    if (GetAsyncReadManager() == nullptr)
        AsyncReadManager::Create();
    SetFileSystemCurrentDirectory((root / "Data").string().c_str());
    BuildSettings* build = CreateObjectFromCode<BuildSettings>();
    for (int i = 0; i < 2; ++i)
    {
        build->scenes.push_back(core::string(i == 0 ? "levels/first" : "levels/second", kMemString));
        build->levelFileNames.push_back(core::string(("level" + std::to_string(i)).c_str(), kMemString));
    }
    SetGlobalManager(kBuildSettingsSlot, build);
    CreateRuntimeSceneManager();
    GetPreloadManager().SetSleep(LoadWithoutSleeping);
    ScopedSlotInstall<DestroyObjectHighLevelFunction> destroy(gDestroyObjectHighLevel, &DestroyLoadedHierarchy);
    RuntimeSceneManager& scenes = *GetRuntimeSceneManager();
    auto load = [&](int32_t index, int32_t mode) {
        SceneLoadParameters parameters;
        parameters.loadMode = mode;
        LoadSceneOperation* op = scenes.LoadSceneAsyncNameIndex(core::string(kMemString), index, parameters);
        EXPECT_NE(op, nullptr);
        RuntimeScene* scene = op != nullptr ? op->GetScene() : nullptr;
        GetPreloadManager().WaitForAllAsyncOperationsToComplete();
        if (op != nullptr)
            op->Release();
        return scene;
    };

    RuntimeScene* first = load(0, kSceneLoadFirst);
    ASSERT_NE(first, nullptr);
    LightmapSettings* own = static_cast<LightmapSettings*>(first->GetLevelManager(kLightmapSettingsSlot));
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(GetLightmapSettings(), own);
    EXPECT_EQ(own->GetLightmaps().size(), 5u);

    RuntimeScene* second = load(1, kSceneLoadAdditive);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(GetLightmapSettings(), own);
    EXPECT_EQ(own->GetLightmaps().size(), 8u);
    EXPECT_EQ(BakedIndices(), (std::map<std::string, int>{{"First0", 0}, {"First1", 4}, {"Second0", 5}, {"Second1", 6}, {"Second2", 7}, {"Second3", 65535}}));

    ASSERT_TRUE(scenes.UnloadScene(first, true));
    LightmapSettings* now = GetLightmapSettings();
    ASSERT_NE(now, nullptr);
    EXPECT_EQ(now, second->GetLevelManager(kLightmapSettingsSlot));
    EXPECT_EQ(now->GetLightmaps().size(), 3u);
    EXPECT_EQ(BakedIndices(), (std::map<std::string, int>{{"Second0", 0}, {"Second1", 1}, {"Second2", 2}, {"Second3", 65535}}));

    DestroyPreloadManager();
}
