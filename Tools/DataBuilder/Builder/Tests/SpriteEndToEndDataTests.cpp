// Samples/GameData/tests/sprites, built with the game's shaders and built-in resources beside it: once
// loaded, sprite A draws from its own texture and sprite B from the block of the atlas page,
// and the renderers' nodes hold the positions, colours, flips and UVs that the scene's values
// give.
#include <gtest/gtest.h>
#include <cstring>
#include <filesystem>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Camera/RendererScene.h"
#include "Runtime/File/PersistentManager.h"
#include "Runtime/File/VirtualFileSystem.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/Tests/RecordingDynamicVBO.h"
#include "Runtime/Graphics/Mesh/MeshDraws.h"
#include "Runtime/Graphics/Mesh/MeshGfxServices.h"
#include "Runtime/Graphics/SpriteFrame/SpriteRenderer.h"
#include "Runtime/Graphics/SpriteFrame/SpriteRendererNodes.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Transform/Transform.h"
#include "Tests/Fixtures/RecordingGfxDevice.h"
#include "Tests/Fixtures/GameDataScene.h"
#include "Tests/Fixtures/TemporaryFolder.h"
#include "Tools/DataBuilder/Builder/DataBuilder.h"
#include "Tools/DataBuilder/Builder/Tests/PlayerClassesStartup.h"

namespace fs = std::filesystem;

namespace
{
struct DrawnVertex
{
    float x, y, z;
    uint8_t rgba[4];
    float u, v;
};

SpriteRenderer* RendererNamed(const char* name)
{
    dynamic_array<Object*> objects(kMemTempAlloc);
    FindObjectsOfType(SpriteRenderer::GetTypeStatic(), objects, false);
    for (Object* object : objects)
        if (std::strcmp(static_cast<SpriteRenderer*>(object)->GetGameObject().GetName(), name) == 0)
            return static_cast<SpriteRenderer*>(object);
    return nullptr;
}
} // namespace

using SpriteEndToEndData = PlayerClassesTest;

TEST_F(SpriteEndToEndData, TheSpriteSceneLoadsWithItsAtlasBlockAndDrawsItsValues)
{
    TemporaryFolder temp{"vx_sprite_e2e"};
    const fs::path game = temp.Path() / "GameData";
    CopyGameDataTestScene(VX_GAMEDATA_DIR, "sprites", game);
    DataBuildOptions options;
    options.sourceFolder = game.string();
    options.outputFolder = (temp.Path() / "Data").string();
    std::string error;
    ASSERT_TRUE(BuildGameData(options, error)) << error;

    StartSceneClassesAsThePlayerDoes();
    DynamicVBOMeshServices recording;
    ScopedSlotInstall<IGfxMeshServices> services(gGfxMeshServices, &recording);
    RecordingGfxDevice device;
    SetGfxDevice(&device);
    SetRealGfxDevice(&device);
    InitializeJobSystem(2);

    const std::string data = (temp.Path() / "Data").string();
    SetFileSystemCurrentDirectory(data.c_str());
    PersistentManager& pm = GetPersistentManager();
    pm.SetPathRemap("library/vexal default resources", (temp.Path() / "Data/vexal default resources").string().c_str());
    ASSERT_EQ(pm.LoadFileCompletely("globalgamemanagers.assets"), 0);
    const char* level = "level0";
    ASSERT_EQ(pm.LoadFileCompletely(level), 0);
    // Depth first: the camera (3), A and its two components, B and its two.
    std::vector<Object*> objects;
    for (int64_t localID = 1; localID <= 9; ++localID)
    {
        Object* object = Object::IDToPointer(pm.GetInstanceIDFromPath(level, localID));
        ASSERT_NE(object, nullptr) << localID;
        objects.push_back(object);
    }
    for (Object* object : objects)
        pm.MakeObjectUnpersistent(object->GetInstanceID(), 1);
    for (Object* object : objects)
        object->InitAfterLoad(kInitAfterLoadForgetActivity);
    SpriteRenderer* a = RendererNamed("A");
    SpriteRenderer* b = RendererNamed("B");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    ASSERT_NE(a->GetSprite(), nullptr);
    ASSERT_NE(b->GetSprite(), nullptr);

    // B has no texture of its own: its render data is its atlas entry, the block at (2, 2) of P.
    const SpriteRenderData& bound = b->GetSprite()->GetRenderData();
    ASSERT_NE(bound.GetTextureObject(), nullptr);
    EXPECT_STREQ(bound.GetTextureObject()->GetName(), "P");
    EXPECT_EQ(bound.textureRect, (Rectf{2, 2, 2, 2}));
    EXPECT_STREQ(a->GetSprite()->GetRenderData().GetTextureObject()->GetName(), "T");

    EXPECT_TRUE(a->GetFlipX());
    EXPECT_EQ(a->GetSortingKey(), (32768u << 16) | 32768u);
    EXPECT_EQ(b->GetSortingKey(), (32768u << 16) | 32769u);
    EXPECT_EQ(b->GetColor().g, 0.5f);
    // 2 pixels at 3.125 a unit: 0.64 units, centred on the pivot.
    const AABB boxA = a->GetWorldAABB(), boxB = b->GetWorldAABB();
    EXPECT_FLOAT_EQ(boxA.center.x, -1.0f);
    EXPECT_FLOAT_EQ(boxA.extent.x, 0.32f);
    EXPECT_FLOAT_EQ(boxB.center.x, -0.68f);
    EXPECT_FLOAT_EQ(boxB.center.y, 0.32f);
    EXPECT_FLOAT_EQ(boxB.extent.y, 0.32f);

    RenderNodeQueue queue(kMemTempJobAlloc);
    queue.nodes.resize_initialized(2);
    PageAllocationCursor cursor;
    cursor.Begin(queue.pageAllocator);
    ASSERT_EQ(a->AddAsRenderNode(queue, AddRenderNodeArgs{1.0f, 0, &cursor, nullptr}), 0);
    ASSERT_EQ(b->AddAsRenderNode(queue, AddRenderNodeArgs{1.0f, 1, &cursor, nullptr}), 1);
    queue.nodeCount = 2;
    const MeshNodePass pass{(1u << kShaderChannelVertex) | (1u << kShaderChannelColor) | (1u << kShaderChannelTexCoord0)};
    for (int i = 0; i < 2; ++i)
        queue.nodes[i].drawCallback(queue.nodes[i], 0, const_cast<MeshNodePass*>(&pass));
    ASSERT_EQ(recording.vbo.released.size(), 2u);
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i == 0 ? "A" : "B");
        const std::vector<uint8_t>& bytes = recording.vbo.released[i].vertices;
        ASSERT_EQ(bytes.size(), 4 * sizeof(DrawnVertex));
        DrawnVertex v[4];
        std::memcpy(v, bytes.data(), sizeof(v));
        for (const DrawnVertex& vertex : v)
        {
            // The quad spans +-0.32 about the pivot; the UVs run over T (0 to 1) or over P's
            // block (0.5 to 1). A is mirrored in x, so its left corners take the right UVs.
            const bool right = (vertex.x > 0) != (i == 0);
            EXPECT_FLOAT_EQ(std::fabs(vertex.x), 0.32f);
            EXPECT_FLOAT_EQ(std::fabs(vertex.y), 0.32f);
            EXPECT_FLOAT_EQ(vertex.u, i == 0 ? (right ? 1.0f : 0.0f) : (right ? 1.0f : 0.5f));
            EXPECT_EQ(vertex.rgba[0], 255);
            EXPECT_EQ(vertex.rgba[1], i == 0 ? 255 : 128);
            EXPECT_EQ(vertex.rgba[2], 255);
        }
    }
    for (int i = 0; i < 2; ++i)
        CleanupSpriteNode(queue, uint32_t(i));

    StopJobQueues();
    CleanupJobSystem();
    SetRealGfxDevice(nullptr);
    SetGfxDevice(nullptr);
}
