#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <vector>
#include <stb/stb_image_write.h>
#include "Runtime/2D/SpriteAtlas/SpriteAtlas.h"
#include "Runtime/File/PersistentManager.h"
#include "Runtime/Graphics/SpriteFrame/Sprite.h"
#include "Tools/DataBuilder/Builder/DataBuilder.h"
#include "Tests/Fixtures/TemporaryFolder.h"

namespace
{
namespace fs = std::filesystem;

class SpriteSourceTest : public testing::Test
{
protected:
    TemporaryFolder temp{"vx_sprite_sources"};
    fs::path root = temp.Path();

    void SetUp() override
    {
        fs::create_directories(root / "GameData/images");
        std::vector<uint8_t> pixels(64 * 32 * 4, 200);
        ASSERT_NE(stbi_write_png((root / "GameData/images/sheet.png").string().c_str(), 64, 32, 4, pixels.data(), 64 * 4), 0);
        std::vector<uint8_t> page(64 * 64 * 4, 100);
        ASSERT_NE(stbi_write_png((root / "GameData/images/page.png").string().c_str(), 64, 64, 4, page.data(), 64 * 4), 0);
    }
    void Project(const std::string& assets)
    {
        std::ofstream(root / "GameData/project.json") << R"({ "assets": [
            { "class": "Texture2D", "id": "sheet", "fields": { "m_Name": "Sheet", "image": "images/sheet.png", "format": "RGBA32" } },
            { "class": "Texture2D", "id": "page", "fields": { "m_Name": "Page", "image": "images/page.png", "format": "RGBA32" } }, )" +
                                                             assets + " ] }";
    }
    bool Build(std::string& error)
    {
        DataBuildOptions options;
        options.sourceFolder = (root / "GameData").string();
        options.outputFolder = (root / "Data").string();
        return BuildGameData(options, error);
    }
};

const char* kSpritesAndAtlas = R"(
    { "class": "Sprite", "id": "idle", "name": "Idle",
      "fields": { "texture": { "$ref": "sheet" }, "rect": [32, 0, 32, 16], "pivot": [0.25, 0], "pixelsPerUnit": 16, "atlas": { "$ref": "atlas" } } },
    { "class": "Sprite", "id": "jump", "name": "Jump",
      "fields": { "texture": { "$ref": "sheet" }, "rect": [0, 0, 32, 32], "border": [1, 2, 3, 4], "atlasTags": ["heroes"] } },
    { "class": "SpriteAtlas", "id": "atlas", "name": "Atlas",
      "fields": { "tag": "heroes", "page": { "$ref": "page" },
                  "sprites": [ { "sprite": { "$ref": "idle" }, "position": [8, 40] }, { "sprite": { "$ref": "jump" } } ] } })";
} // namespace

TEST_F(SpriteSourceTest, SpritesLoadWithTheirQuadAndBindToTheAtlasTheyName)
{
    Project(kSpritesAndAtlas);
    std::string error;
    ASSERT_TRUE(Build(error)) << error;

    PersistentManager& pm = GetPersistentManager();
    const std::string assets = (root / "Data/globalgamemanagers.assets").string();
    ASSERT_EQ(pm.LoadFileCompletely(assets.c_str()), 0);
    auto* idle = dynamic_cast<Sprite*>(Object::IDToPointer(pm.GetInstanceIDFromPath(assets.c_str(), 4)));
    auto* jump = dynamic_cast<Sprite*>(Object::IDToPointer(pm.GetInstanceIDFromPath(assets.c_str(), 5)));
    auto* atlas = dynamic_cast<SpriteAtlas*>(Object::IDToPointer(pm.GetInstanceIDFromPath(assets.c_str(), 6)));
    ASSERT_NE(idle, nullptr);
    ASSERT_NE(jump, nullptr);
    ASSERT_NE(atlas, nullptr);
    EXPECT_STREQ(idle->GetName(), "Idle");
    EXPECT_EQ(idle->GetRect(), (Rectf{32, 0, 32, 16}));
    EXPECT_EQ(idle->GetPixelsToUnits(), 16.0f);
    // The pivot's offset from the rectangle's centre: (0.25 - 0.5) * 32, (0 - 0.5) * 16.
    EXPECT_EQ(idle->GetOffset(), Vector2f(-8, -8));
    EXPECT_EQ(jump->GetBorder(), Vector4f(1, 2, 3, 4));
    ASSERT_EQ(jump->GetAtlasTags().size(), 1u);
    EXPECT_NE(idle->GetRenderDataKey().first, jump->GetRenderDataKey().first);

    // The full-rectangle quad: four corners, two triangles.
    const SharedMeshData& mesh = jump->GetRenderData().GetMesh();
    ASSERT_EQ(mesh.vertexData.GetVertexCount(), 4u);
    ASSERT_EQ(mesh.subMeshes.size(), 1u);
    EXPECT_EQ(mesh.subMeshes[0].indexCount, 6u);
    // In units around the pivot: x from -0.5 to 1.5, y from 0 to 1.
    const SharedMeshData& idleMesh = idle->GetRenderData().GetMesh();
    const Vector3f corner = idleMesh.vertexData.MakeStrideIterator<Vector3f>(kShaderChannelVertex)[3];
    EXPECT_EQ(corner, Vector3f(1.5f, 1.0f, 0));

    // The atlas holds both; the sprite naming it was bound at load to its entry.
    ASSERT_EQ(atlas->GetRenderDataMap().size(), 2u);
    EXPECT_EQ(atlas->GetTag(), core::string("heroes"));
    const SpriteAtlasData* entry = atlas->GetRenderData(*idle);
    ASSERT_NE(entry, nullptr);
    EXPECT_EQ(entry->textureRect, (Rectf{8, 40, 32, 16}));
    EXPECT_EQ(idle->GetSpriteAtlas(), PPtr<SpriteAtlas>(atlas));
    const SpriteRenderData& bound = idle->GetRenderData();
    EXPECT_EQ(bound.textureRect, (Rectf{8, 40, 32, 16}));
    EXPECT_EQ(bound.atlasRectOffset, Vector2f(8, 40));
    // Local (x, y) maps to atlas pixels (16 x + 8 + 8, 16 y + 40).
    EXPECT_EQ(bound.uvTransform, Vector4f(16, 16, 16, 40));
    EXPECT_EQ(bound.settingsRaw, uint32_t(kSpriteSettingPacked));
    EXPECT_TRUE(bound.regeneratePending);
    // The jump sprite sits where its own rectangle is.
    EXPECT_EQ(atlas->GetRenderData(*jump)->textureRect, (Rectf{0, 0, 32, 32}));
}

TEST_F(SpriteSourceTest, BadSpriteSourcesNameTheMember)
{
    struct Case
    {
        const char* sprite;
        const char* expected;
    } cases[] = {
        {R"("texture": { "$ref": "sheet" })", "rect: is needed"},
        {R"("texture": { "$ref": "sheet" }, "rect": [40, 0, 32, 32])", "rect: must lie inside the texture"},
        {R"("rect": [0, 0, 8, 8])", "texture: is needed"},
        {R"("texture": { "$ref": "page" }, "rect": [0, 0, 8, 8], "pixelsPerUnit": 0)", "pixelsPerUnit: must be a positive number"},
        {R"("texture": { "$ref": "page" }, "rect": [0, 0, 8, 8], "pivot": [1])", "pivot: must be an array of 2 numbers"},
    };
    for (const Case& c : cases)
    {
        Project(std::string(R"({ "class": "Sprite", "id": "s", "fields": { )") + c.sprite + " } }");
        std::string error;
        EXPECT_FALSE(Build(error)) << c.sprite;
        EXPECT_NE(error.find(c.expected), std::string::npos) << error;
    }
    Project(R"({ "class": "SpriteAtlas", "id": "a", "fields": { "page": { "$ref": "page" }, "sprites": [ { "sprite": { "$ref": "sheet" } } ] } })");
    std::string error;
    EXPECT_FALSE(Build(error));
    EXPECT_NE(error.find("sprites[0].sprite: must name a Sprite"), std::string::npos) << error;
}
