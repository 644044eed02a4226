// A scene built by the data tool with a mesh filter and mesh renderer on the built-in cube: once
// loaded, the renderer is in the renderer scene and its render node draws the cube's 36 indices.
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/File/PersistentManager.h"
#include "Runtime/File/VirtualFileSystem.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Mesh/MeshDraws.h"
#include "Runtime/Graphics/Mesh/MeshFilter.h"
#include "Runtime/Graphics/Mesh/MeshGfxServices.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"
#include "Runtime/Graphics/Mesh/SharedGeometry.h"
#include "Runtime/Transform/Transform.h"
#include "Tests/Fixtures/ObjectModelStartup.h"
#include "Tests/Fixtures/RecordingGfxDevice.h"
#include "Tests/Fixtures/TemporaryFolder.h"
#include "Tools/DataBuilder/Builder/DataBuilder.h"
#include "Tools/DataBuilder/Builder/Tests/PlayerClassesStartup.h"

namespace fs = std::filesystem;

using RendererSceneData = PlayerClassesTest;

TEST_F(RendererSceneData, ACubeSceneEntersTheRendererSceneAndDrawsTheCube)
{
    TemporaryFolder temp{"vx_renderer_data"};
    const fs::path root = temp.Path();
    fs::create_directories(root / "GameData/levels");
    fs::create_directories(root / "GameData/meshes");
    fs::copy_file(fs::path(VX_GAMEDATA_DIR) / "meshes/builtin-meshes.json", root / "GameData/meshes/builtin-meshes.json");
    std::ofstream(root / "GameData/builtin.json") << R"({ "include": ["meshes/builtin-meshes.json"], "assets": [] })";
    std::ofstream(root / "GameData/project.json") << R"({ "builtinResources": "builtin.json", "scenes": ["levels/cube.json"] })";
    std::ofstream(root / "GameData/levels/cube.json") << R"({ "objects": [ { "name": "Cube", "fields": { "m_IsActive": true },
        "components": [ { "class": "Transform", "fields": { "m_LocalPosition": { "x": 2, "y": 0, "z": 0 } } },
                        { "class": "MeshFilter", "fields": { "m_Mesh": { "$ref": "builtin:Cube" } } },
                        { "class": "MeshRenderer", "fields": { "m_Enabled": true, "m_CastShadows": 0 } } ] } ] })";
    DataBuildOptions options;
    options.sourceFolder = (root / "GameData").string();
    options.outputFolder = (root / "Data").string();
    std::string error;
    ASSERT_TRUE(BuildGameData(options, error)) << error;

    // The engine's classes set up as at player start-up, with the renderer scene and a device.
    StartSceneClassesAsThePlayerDoes();
    RecordingGfxDevice device;
    SetGfxDevice(&device);
    SetRealGfxDevice(&device);
    InstallMeshGfxServices();

    // Scenes name the built-in resources as the player maps them; the Data folder is the current one.
    const std::string data = (root / "Data").string();
    SetFileSystemCurrentDirectory(data.c_str());
    PersistentManager& pm = GetPersistentManager();
    pm.SetPathRemap("library/vexal default resources", (root / "Data/vexal default resources").string().c_str());
    const char* level = "level0";
    ASSERT_EQ(pm.LoadFileCompletely(level), 0);
    // Local IDs go depth first: the game object, its transform, the filter, the renderer. As a
    // scene load does, they become scene objects and wake in that order.
    Object* objects[4];
    for (int64_t localID = 1; localID <= 4; ++localID)
    {
        objects[localID - 1] = Object::IDToPointer(pm.GetInstanceIDFromPath(level, localID));
        ASSERT_NE(objects[localID - 1], nullptr);
    }
    for (Object* object : objects)
        pm.MakeObjectUnpersistent(object->GetInstanceID(), 1);
    for (Object* object : objects)
        object->InitAfterLoad(kInitAfterLoadForgetActivity);
    auto* renderer = dynamic_cast<MeshRenderer*>(objects[3]);
    ASSERT_NE(renderer, nullptr);
    // Handed over by the filter as it woke: the built-in cube, loaded through the reference.
    Mesh* cube = renderer->GetCachedMesh();
    ASSERT_NE(cube, nullptr);
    EXPECT_STREQ(cube->GetName(), "Cube");
    EXPECT_EQ(cube->GetInstanceID(), pm.GetInstanceIDFromPath("library/vexal default resources", 10202));
    ASSERT_TRUE(renderer->IsInScene());
    RendererScene& scene = GetRendererScene();
    EXPECT_EQ(scene.GetNodes()[renderer->GetSceneHandle()].renderer, static_cast<BaseRenderer*>(renderer));
    EXPECT_EQ(scene.GetNodes()[renderer->GetSceneHandle()].GetCastShadows(), 0u);
    scene.UpdateAllRenderers();
    // The cube spans -0.5 to 0.5, moved to x = 2.
    const AABB& box = scene.GetBounds()[renderer->GetSceneHandle()];
    EXPECT_FLOAT_EQ(box.center.x, 2.0f);
    EXPECT_FLOAT_EQ(box.extent.x, 0.5f);

    {
        RenderNodeQueue queue(kMemTempJobAlloc);
        queue.nodes.resize_initialized(1);
        PageAllocationCursor cursor;
        cursor.Begin(queue.pageAllocator);
        ASSERT_EQ(renderer->AddAsRenderNode(queue, AddRenderNodeArgs{0, 0, &cursor, nullptr}), 0);
        queue.nodeCount = 1;
        const RenderNode& node = queue.nodes[0];
        EXPECT_EQ(node.batchingMeshKey, cube->GetMeshID());
        device.ClearLog();
        MeshNodePass pass{1};
        node.drawCallback(node, 0, &pass);
        const std::vector<std::string> draws = device.Table({"DrawBuffers"});
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_NE(draws[0].find("{0,0,36,"), std::string::npos) << draws[0]; // 12 triangles from byte 0
    }
    ReleaseAllSharedGeometry(device);
    UninstallMeshGfxServices();
    SetRealGfxDevice(nullptr);
    SetGfxDevice(nullptr);
}
