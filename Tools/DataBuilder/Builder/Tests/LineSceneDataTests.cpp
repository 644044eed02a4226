// A scene built by the data tool with a closed line and a trail on a moving object: once loaded,
// both are in the renderer scene, their stored settings came through, each view writes the
// vertex counts of their strips, and the trail's grows as its object moves.
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Camera/CullResults.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/Camera/RendererUpdateTable.h"
#include "Runtime/File/PersistentManager.h"
#include "Runtime/File/VirtualFileSystem.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/Mesh/MeshDraws.h"
#include "Runtime/Graphics/Mesh/MeshGfxServices.h"
#include "Runtime/Graphics/Mesh/SharedGeometry.h"
#include "Runtime/Graphics/Renderer/LineRenderer.h"
#include "Runtime/Graphics/Renderer/TrailRenderer.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Transform/Transform.h"
#include "Tests/Fixtures/ObjectModelStartup.h"
#include "Tests/Fixtures/RecordingGfxDevice.h"
#include "Tests/Fixtures/TemporaryFolder.h"
#include "Tools/DataBuilder/Builder/DataBuilder.h"
#include "Tools/DataBuilder/Builder/Tests/PlayerClassesStartup.h"

namespace fs = std::filesystem;

using LineSceneData = PlayerClassesTest;

TEST_F(LineSceneData, ALineAndATrailLoadDrawAndTheTrailGrowsAsItsObjectMoves)
{
    TemporaryFolder temp{"vx_line_data"};
    const fs::path root = temp.Path();
    fs::create_directories(root / "GameData/levels");
    std::ofstream(root / "GameData/builtin.json") << R"({ "assets": [] })";
    std::ofstream(root / "GameData/project.json") << R"({ "builtinResources": "builtin.json", "scenes": ["levels/lines.json"] })";
    std::ofstream(root / "GameData/levels/lines.json") << R"({ "objects": [
        { "name": "Outline", "fields": { "m_IsActive": true },
          "components": [ { "class": "Transform" },
                          { "class": "LineRenderer", "fields": { "m_Enabled": true, "m_Loop": true, "m_UseWorldSpace": true,
                              "m_Positions": [ { "x": 0, "y": 0, "z": 0 }, { "x": 2, "y": 0, "z": 0 }, { "x": 2, "y": 2, "z": 0 }, { "x": 0, "y": 2, "z": 0 } ],
                              "m_Parameters": { "serializedVersion": 3, "widthMultiplier": 0.25, "numCornerVertices": 3, "numCapVertices": 5, "alignment": 1 } } } ] },
        { "name": "Mover", "fields": { "m_IsActive": true },
          "components": [ { "class": "Transform", "fields": { "m_LocalPosition": { "x": 1, "y": 0, "z": 0 } } },
                          { "class": "TrailRenderer", "fields": { "m_Enabled": true, "m_Time": 5, "m_MinVertexDistance": 0.1,
                              "m_Parameters": { "serializedVersion": 3, "widthMultiplier": 0.5, "numCapVertices": 2 } } } ] } ] })";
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
    TrailRenderer::SetTimeSource([] { return 1.0f; });
    // The strips are written on the job system's workers, as in the player.
    InitializeJobSystem(2);

    const std::string data = (root / "Data").string();
    SetFileSystemCurrentDirectory(data.c_str());
    PersistentManager& pm = GetPersistentManager();
    const char* level = "level0";
    ASSERT_EQ(pm.LoadFileCompletely(level), 0);
    // Depth first: the outline, its transform and line; the mover, its transform and trail.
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
    auto* line = dynamic_cast<LineRenderer*>(objects[2]);
    auto* trail = dynamic_cast<TrailRenderer*>(objects[5]);
    ASSERT_NE(line, nullptr);
    ASSERT_NE(trail, nullptr);
    EXPECT_EQ(line->GetPositionCount(), 4);
    EXPECT_TRUE(line->GetLoop());
    EXPECT_EQ(line->GetParameters().widthMultiplier, 0.25f);
    EXPECT_EQ(line->GetParameters().numCornerVertices, 3);
    EXPECT_EQ(trail->GetTime(), 5.0f);
    EXPECT_EQ(trail->GetParameters().numCapVertices, 2);
    ASSERT_TRUE(line->IsInScene());
    ASSERT_TRUE(trail->IsInScene());

    RendererScene& scene = GetRendererScene();
    auto frame = [&] {
        GetRendererUpdateTable().AdvanceRenderFrame();
        scene.UpdateAllRenderers();
        RendererViewContext view{};
        view.viewMatrix = Matrix4x4f::identity;
        BaseRenderer* lines[1] = {line};
        BaseRenderer* trails[1] = {trail};
        GetRendererTypeCallbacks(kRendererLine).Invoke(lines, 1, &view);
        GetRendererTypeCallbacks(kRendererTrail).Invoke(trails, 1, &view);
    };
    frame();
    // Closed, 4 positions, 3 corner vertices: 2 (N + 1) + 2 C N; caps never on a loop.
    EXPECT_EQ(line->GetDrawData().vertexCount, 2 * 5 + 2 * 3 * 4);
    // Not moved yet: at most the point where it stands.
    EXPECT_LE(trail->GetPointCount(), 1);

    Transform& mover = *trail->GetGameObject().QueryComponent<Transform>();
    for (int step = 1; step <= 3; ++step)
    {
        mover.SetPosition(Vector3f(1.0f + float(step), 0, 0));
        frame();
        // The start and every step recorded; drawn with the current position, 2 cap vertices: 2 P + 4 K + 8.
        EXPECT_EQ(trail->GetPointCount(), 1 + step);
        EXPECT_EQ(trail->GetDrawData().vertexCount, 2 * (2 + step) + 4 * 2 + 8);
    }

    {
        RenderNodeQueue queue(kMemTempJobAlloc);
        queue.nodes.resize_initialized(2);
        PageAllocationCursor cursor;
        cursor.Begin(queue.pageAllocator);
        ASSERT_EQ(line->AddAsRenderNode(queue, AddRenderNodeArgs{0, 0, &cursor, nullptr}), 0);
        ASSERT_EQ(trail->AddAsRenderNode(queue, AddRenderNodeArgs{0, 1, &cursor, nullptr}), 1);
        queue.nodeCount = 2;
        EXPECT_EQ(static_cast<const LineDrawData*>(queue.nodes[0].nodeData)->vertexCount, 34);
        EXPECT_EQ(static_cast<const LineDrawData*>(queue.nodes[1].nodeData)->vertexCount, 2 * 5 + 16);
        EXPECT_EQ(queue.nodes[1].drawKey, 10u);
        device.ClearLog();
        MeshNodePass pass{(1u << 0) | (1u << 3) | (1u << 4)};
        queue.nodes[1].drawCallback(queue.nodes[1], 0, &pass);
        const std::vector<std::string> draws = device.Table({"DrawBuffers"});
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_NE(draws[0].find("{1,0,0,0,"), std::string::npos) << draws[0]; // a strip of the trail's vertices
    }
    TrailRenderer::SetTimeSource(nullptr);
    CleanupJobSystem();
    ReleaseAllSharedGeometry(device);
    UninstallMeshGfxServices();
    SetRealGfxDevice(nullptr);
    SetGfxDevice(nullptr);
}
