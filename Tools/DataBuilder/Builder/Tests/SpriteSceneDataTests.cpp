// A scene built by the data tool with a sliced sprite renderer and a sprite mask: once loaded,
// their stored settings came through, both draw with the project's sprite materials, which
// the sources did not name, and the renderer's sliced mesh is made and drawn.
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include "Runtime/2D/SpriteMask/SpriteMask.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/File/PersistentManager.h"
#include "Runtime/File/VirtualFileSystem.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Mesh/MeshGfxServices.h"
#include "Runtime/Graphics/SpriteFrame/SpriteRenderer.h"
#include "Runtime/Graphics/SpriteFrame/SpriteRendererNodes.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Shaders/ShaderLab/Material.h"
#include "Runtime/Shaders/ShaderLab/Shader.h"
#include "Runtime/Transform/Transform.h"
#include "Tests/Fixtures/ObjectModelStartup.h"
#include "Tests/Fixtures/RecordingGfxDevice.h"
#include "Tests/Fixtures/TemporaryFolder.h"
#include "Tools/DataBuilder/Builder/DataBuilder.h"
#include "Tools/DataBuilder/Builder/Tests/PlayerClassesStartup.h"

namespace fs = std::filesystem;

using SpriteSceneData = PlayerClassesTest;

TEST_F(SpriteSceneData, ASlicedRendererAndAMaskLoadWithTheProjectsSpriteMaterials)
{
    TemporaryFolder temp{"vx_sprite_data"};
    const fs::path root = temp.Path();
    fs::create_directories(root / "GameData/levels");
    fs::create_directories(root / "GameData/images");
    const fs::path shaders = fs::path(VX_GAMEDATA_DIR) / "shaders";
    for (const char* shader : {"Sprites-Default", "Sprites-Mask"})
    {
        fs::create_directories(root / "GameData/shaders" / shader);
        fs::copy(shaders / shader, root / "GameData/shaders" / shader);
    }
    fs::copy_file(fs::path(VX_GAMEDATA_DIR) / "images/sprite-sheet.png", root / "GameData/images/sprite-sheet.png");
    std::ofstream(root / "GameData/builtin.json") << R"({ "assets": [] })";
    std::ofstream(root / "GameData/project.json") << R"({ "builtinResources": "builtin.json", "scenes": ["levels/sprites.json"],
        "assets": [
            { "class": "Shader", "id": "spritesDefault", "name": "Sprites/Default", "fields": { "description": "shaders/Sprites-Default/shader.json" } },
            { "class": "Shader", "id": "spritesMask", "name": "Sprites/Mask", "fields": { "description": "shaders/Sprites-Mask/shader.json" } },
            { "class": "Material", "id": "default", "name": "Sprites-Default", "fields": { "m_Shader": { "$ref": "global:spritesDefault" } } },
            { "class": "Material", "id": "mask", "name": "Sprites-Mask", "fields": { "m_Shader": { "$ref": "global:spritesMask" } } },
            { "class": "Texture2D", "id": "sheet", "name": "Sheet", "fields": { "image": "images/sprite-sheet.png", "format": "RGBA32" } },
            { "class": "Sprite", "id": "frame", "name": "Frame",
              "fields": { "texture": { "$ref": "global:sheet" }, "rect": [32, 0, 32, 32], "pivot": [0.5, 0], "border": [4, 4, 4, 4], "pixelsPerUnit": 32 } } ] })";
    std::ofstream(root / "GameData/levels/sprites.json") << R"({ "objects": [
        { "name": "Hero", "fields": { "m_IsActive": true },
          "components": [ { "class": "Transform" },
                          { "class": "SpriteRenderer", "fields": { "m_Enabled": true, "m_Sprite": { "$ref": "global:frame" },
                              "m_Color": { "r": 1, "g": 0.5, "b": 1, "a": 1 }, "m_FlipX": true, "m_DrawMode": 1,
                              "m_Size": { "x": 3, "y": 2 }, "m_WasSpriteAssigned": true, "m_MaskInteraction": 1 } } ] },
        { "name": "Window", "fields": { "m_IsActive": true },
          "components": [ { "class": "Transform" },
                          { "class": "SpriteMask", "fields": { "m_Enabled": true, "m_Sprite": { "$ref": "global:frame" }, "m_MaskAlphaCutoff": 0.5 } } ] } ] })";
    DataBuildOptions options;
    options.sourceFolder = (root / "GameData").string();
    options.outputFolder = (root / "Data").string();
    std::string error;
    ASSERT_TRUE(BuildGameData(options, error)) << error;

    StartSceneClassesAsThePlayerDoes();
    RecordingGfxDevice device;
    SetGfxDevice(&device);
    SetRealGfxDevice(&device);
    InstallMeshGfxServices();
    InitializeJobSystem(2);

    const std::string data = (root / "Data").string();
    SetFileSystemCurrentDirectory(data.c_str());
    PersistentManager& pm = GetPersistentManager();
    ASSERT_EQ(pm.LoadFileCompletely("globalgamemanagers.assets"), 0);
    const char* level = "level0";
    ASSERT_EQ(pm.LoadFileCompletely(level), 0);
    // Depth first: the hero, its transform and renderer; the window, its transform and mask.
    Object* objects[6];
    for (int64_t localID = 1; localID <= 6; ++localID)
    {
        objects[localID - 1] = Object::IDToPointer(pm.GetInstanceIDFromPath(level, localID));
        ASSERT_NE(objects[localID - 1], nullptr);
    }
    for (Object* object : objects)
        pm.MakeObjectUnpersistent(object->GetInstanceID(), 1);
    for (Object* object : objects)
        object->InitAfterLoad(kInitAfterLoadForgetActivity);
    auto* renderer = dynamic_cast<SpriteRenderer*>(objects[2]);
    auto* mask = dynamic_cast<SpriteMask*>(objects[5]);
    ASSERT_NE(renderer, nullptr);
    ASSERT_NE(mask, nullptr);

    ASSERT_NE(renderer->GetSprite(), nullptr);
    EXPECT_STREQ(renderer->GetSprite()->GetName(), "Frame");
    EXPECT_EQ(renderer->GetColor().g, 0.5f);
    EXPECT_TRUE(renderer->GetFlipX());
    EXPECT_EQ(renderer->GetDrawMode(), kSpriteDrawModeSliced);
    EXPECT_EQ(renderer->GetSize(), Vector2f(3, 2));
    EXPECT_EQ(renderer->GetMaskInteraction(), 1);
    EXPECT_TRUE(renderer->IsInScene());
    ASSERT_EQ(renderer->GetMaterialCount(), 1);
    Material* rendererMaterial = renderer->GetMaterial(0);
    ASSERT_NE(rendererMaterial, nullptr);
    ASSERT_NE(rendererMaterial->GetShader(), nullptr);
    EXPECT_STREQ(rendererMaterial->GetShader()->GetName(), "Sprites/Default");
    ASSERT_EQ(mask->GetMaterialCount(), 1);
    ASSERT_NE(mask->GetMaterial(0), nullptr);
    ASSERT_NE(mask->GetMaterial(0)->GetShader(), nullptr);
    EXPECT_STREQ(mask->GetMaterial(0)->GetShader()->GetName(), "Sprites/Mask");
    EXPECT_EQ(mask->GetAlphaCutoff(), 0.5f);
    EXPECT_EQ(mask->GetSprite(), renderer->GetSprite());

    // Sliced at (3, 2) with 4-pixel borders of a 32-pixel sprite: nine quads, drawn from the
    // renderer's own mesh once the job is done.
    RenderNodeQueue queue(kMemTempJobAlloc);
    queue.nodes.resize_initialized(1);
    PageAllocationCursor cursor;
    cursor.Begin(queue.pageAllocator);
    ASSERT_EQ(renderer->AddAsRenderNode(queue, AddRenderNodeArgs{1.0f, 0, &cursor, nullptr}), 0);
    queue.nodeCount = 1;
    const auto* node = static_cast<const SpriteRendererNodeData*>(queue.nodes[0].nodeData);
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->mesh->vertexData.GetVertexCount(), 36u);
    EXPECT_EQ(node->shared.flipX, 1);
    CleanupSpriteNode(queue, 0);

    StopJobQueues();
    CleanupJobSystem();
    UninstallMeshGfxServices();
    SetRealGfxDevice(nullptr);
    SetGfxDevice(nullptr);
}
