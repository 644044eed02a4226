#include <algorithm>
#include <vector>
#include <gtest/gtest.h>
#include "Runtime/Graphics/Mesh/SpriteOutlines.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"
#include "Tests/Fixtures/ObjectModelStartup.h"

namespace
{
class SpriteOutlineTest : public testing::Test
{
protected:
    void SetUp() override
    {
        if (!ObjectRegistryExists())
            StartObjectModelAsTheEngineDoes();
    }
    void TearDown() override
    {
        for (Texture2D* t : textures)
            DeleteObjectInternal(t);
    }
    // An 8 x 8 texture, opaque in the block x 2..5, y 2..5.
    Texture2D& MakeTexture()
    {
        Texture2D* t = CreateObjectFromCode<Texture2D>(kInitAfterLoadInstantiate, kMemTexture);
        textures.push_back(t);
        EXPECT_TRUE(t->InitTexture(8, 8, kTexFormatRGBA32, 0, 1, 1, nullptr, 2));
        std::vector<ColorRGBA32> pixels(64, ColorRGBA32(0, 0, 0, 0));
        for (int y = 2; y < 6; ++y)
            for (int x = 2; x < 6; ++x)
                pixels[size_t(y * 8 + x)] = ColorRGBA32(255, 255, 255, 255);
        t->SetPixels32(0, pixels.data(), 64);
        return *t;
    }
    std::vector<Texture2D*> textures;
};
} // namespace

TEST_F(SpriteOutlineTest, RectanglesOnePixelPastTheEdgeAreAcceptedTwoAreNot)
{
    Texture2D& texture = MakeTexture();
    struct Case
    {
        SpriteOutlineRect rect;
        bool traced;
    };
    for (const Case& c : {Case{{0, 0, 8, 8}, true}, Case{{0, 0, 9, 8}, true}, Case{{0, 0, 8, 9}, true}, Case{{0, 0, 10, 8}, false},
                          Case{{-1, 0, 8, 8}, false}, Case{{0.5f, 0, 8.4f, 8}, true}})
    {
        SpriteOutlinePaths outline(kMemTempAlloc);
        GenerateSpriteOutlineFromTexture(&texture, c.rect, Vector2f(0, 0), 0, true, 0, 1, 1.0f, outline);
        EXPECT_EQ(!outline.empty(), c.traced) << c.rect.x << " " << c.rect.width << " " << c.rect.height;
    }
    SpriteOutlinePaths none(kMemTempAlloc);
    GenerateSpriteOutlineFromTexture(nullptr, {0, 0, 8, 8}, Vector2f(0, 0), 0, true, 0, 1, 1.0f, none);
    EXPECT_TRUE(none.empty());
}

TEST_F(SpriteOutlineTest, PointsAreRelativeToThePivot)
{
    Texture2D& texture = MakeTexture();
    SpriteOutlinePaths outline(kMemTempAlloc);
    GenerateSpriteOutlineFromTexture(&texture, {0, 0, 8, 8}, Vector2f(1, 0), 0, false, 1, 1, 1.0f, outline);
    ASSERT_EQ(outline.size(), 1u);
    // The opaque block's centre (4, 4) lies at the rectangle's centre; the pivot is 1 to the right.
    float minX = 1e9f, maxX = -1e9f, minY = 1e9f, maxY = -1e9f;
    for (const Vector2f& p : outline[0])
    {
        minX = std::min(minX, p.x);
        maxX = std::max(maxX, p.x);
        minY = std::min(minY, p.y);
        maxY = std::max(maxY, p.y);
    }
    EXPECT_NEAR((minX + maxX) / 2, -1.0f, 1e-4f);
    EXPECT_NEAR((minY + maxY) / 2, 0.0f, 1e-4f);
    EXPECT_GE(maxX - minX, 4.0f);
}

TEST_F(SpriteOutlineTest, UnreadablePixelsAreReported)
{
    Texture2D& texture = MakeTexture();
    texture.SetIsReadable(false);
    texture.KeepOnlyPixelShape();
    ScopedLogCapture log;
    SpriteOutlinePaths outline(kMemTempAlloc);
    GenerateSpriteOutlineFromTexture(&texture, {0, 0, 8, 8}, Vector2f(0, 0), 0, true, 0, 1, 1.0f, outline);
    EXPECT_TRUE(outline.empty());
    EXPECT_EQ(log.Count("Sprite outline generation failed - could not read texture pixel data. Did you forget to make the texture readable?"), 1);
}

TEST(SpriteOutlineParameters, ExtrudeAndDetailMapping)
{
    EXPECT_EQ(MapOutlineExtrude(0), 1);
    EXPECT_EQ(MapOutlineExtrude(7), 7);
    EXPECT_EQ(MapOutlineExtrude(40), 32);
    EXPECT_EQ(MapOutlineExtrude(-1), 32);
    EXPECT_EQ(MapOutlineDetail(1.0f), 0.0f);
    EXPECT_EQ(MapOutlineDetail(0.25f), 0.75f);
    EXPECT_EQ(MapOutlineDetail(3.0f), 0.0f);
    EXPECT_EQ(MapOutlineDetail(-1.0f), -1.0f);
}

TEST(SpriteOutlineFromMesh, AQuadGivesItsFourCornersAndIslandsFollowEachOther)
{
    const Vector3f positions[8] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}, {5, 0, 0}, {6, 0, 0}, {6, 1, 0}, {5, 1, 0}};
    const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
    SpriteOutlinePath path(kMemTempAlloc);
    GenerateSpriteOutlineFromMesh(quad, 6, positions, path);
    ASSERT_EQ(path.size(), 4u);
    // A closed walk round the corners: each step moves along one side, never the diagonal.
    for (size_t i = 0; i < 4; ++i)
    {
        const Vector2f a = path[i], b = path[(i + 1) % 4];
        EXPECT_FLOAT_EQ(std::abs(a.x - b.x) + std::abs(a.y - b.y), 1.0f) << i;
    }

    const uint32_t two[12] = {0, 1, 2, 0, 2, 3, 4, 5, 6, 4, 6, 7};
    GenerateSpriteOutlineFromMesh(two, 12, positions, path);
    ASSERT_EQ(path.size(), 8u);
    int switches = 0;
    for (size_t i = 1; i < 8; ++i)
        switches += (path[i].x >= 5) != (path[i - 1].x >= 5);
    EXPECT_EQ(switches, 1) << "one island's boundary, then the other's";

    // A closed surface (a tetrahedron) has no boundary.
    const uint16_t closed[12] = {0, 1, 2, 0, 3, 1, 1, 3, 2, 2, 3, 0};
    GenerateSpriteOutlineFromMesh(closed, 12, positions, path);
    EXPECT_TRUE(path.empty());
}

TEST(SpriteOutlineFromMesh, ManyEdgesGrowTheTable)
{
    // A strip of 200 quads: 802 boundary edges, well past the first 64 buckets.
    std::vector<Vector3f> positions;
    for (int i = 0; i <= 200; ++i)
    {
        positions.push_back(Vector3f(float(i), 0, 0));
        positions.push_back(Vector3f(float(i), 1, 0));
    }
    std::vector<uint32_t> indices;
    for (uint32_t i = 0; i < 200; ++i)
        indices.insert(indices.end(), {2 * i, 2 * i + 2, 2 * i + 3, 2 * i, 2 * i + 3, 2 * i + 1});
    SpriteOutlinePath path(kMemTempAlloc);
    GenerateSpriteOutlineFromMesh(indices.data(), indices.size(), positions.data(), path);
    EXPECT_EQ(path.size(), 2u * 200 + 2);
}
