#include <cstring>
#include <set>
#include "Runtime/2D/SpriteAtlas/SpriteAtlas.h"
#include "Runtime/Graphics/SpriteFrame/Tests/SpriteTestSupport.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Tests/Fixtures/HandLaidBytes.h"

namespace
{
SpriteRenderDataKey Key(uint32_t word, int64_t second)
{
    SpriteRenderDataKey key;
    key.first.data[0] = word;
    key.second = second;
    return key;
}

void LayEntry(HandLaidBytes& b, uint32_t word, int64_t second, float rectX)
{
    b.U32(word).U32(0).U32(0).U32(0).U32(uint32_t(second)).U32(uint32_t(uint64_t(second) >> 32));
    b.U32(0).U32(0).U32(0).U32(0).U32(0).U32(0);      // texture, alpha texture
    b.F32(rectX).F32(0).F32(32).F32(16);              // textureRect
    b.F32(1).F32(2).F32(3).F32(4);                    // textureRectOffset, atlasRectOffset
    b.F32(100).F32(-rectX).F32(100).F32(0).F32(0.5f); // uvTransform, downscaleMultiplier
    b.U32(0x1 | (3u << 2));                           // packed, rotation 3
}
} // namespace

TEST_F(SpriteTest, AnAtlasWithoutEntriesBindsNothing)
{
    SpriteAtlas* atlas = Make<SpriteAtlas>();
    Sprite* sprite = Make<Sprite>();
    sprite->SetRenderDataKey(Key(7, 1));
    sprite->GetRenderData().textureRect = Rectf{1, 2, 3, 4};
    EXPECT_FALSE(atlas->CanBindTo(*sprite));
    EXPECT_EQ(atlas->GetRenderData(*sprite), nullptr);
    sprite->GetRenderData().regeneratePending = false;
    sprite->SetAtlas(atlas);
    EXPECT_EQ(sprite->GetRenderData().textureRect, (Rectf{1, 2, 3, 4}));
    EXPECT_FALSE(sprite->GetRenderData().regeneratePending);
}

TEST_F(SpriteTest, HandLaidAtlasKeepsTheFirstOfARepeatedKey)
{
    HandLaidBytes b;
    b.Text("pack");
    b.U32(0).U32(0); // no packed sprites, no names
    b.U32(3);
    LayEntry(b, 7, 1, 10);
    LayEntry(b, 7, 1, 20); // the same key again
    LayEntry(b, 7, 2, 30);
    b.Text("ui").U8(1).Align();
    SpriteAtlas* atlas = Make<SpriteAtlas>();
    ASSERT_EQ(ReadDirectBytes(*atlas, b.data.data(), b.data.size()), b.data.size());
    EXPECT_EQ(atlas->GetTag(), core::string("ui"));
    EXPECT_TRUE(atlas->IsVariant());
    ASSERT_EQ(atlas->GetRenderDataMap().size(), 2u);
    const SpriteAtlasData* first = atlas->Find(Key(7, 1));
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->textureRect.x, 10.0f);
    EXPECT_EQ(first->GetPackingRotation(), 3u);
    EXPECT_EQ(atlas->Find(Key(7, 2))->textureRect.x, 30.0f);
    EXPECT_EQ(atlas->Find(Key(8, 1)), nullptr);

    // Written and read back: the same entries, whatever their stored order.
    dynamic_array<uint8_t> written = WriteDirectBytes(*atlas);
    SpriteAtlas* back = Make<SpriteAtlas>();
    ASSERT_EQ(ReadDirectBytes(*back, written.data(), written.size()), written.size());
    std::set<int64_t> seconds;
    for (const auto& entry : back->GetRenderDataMap())
    {
        seconds.insert(entry.first.second);
        EXPECT_EQ(entry.second.textureRect.x, entry.first.second == 1 ? 10.0f : 30.0f);
    }
    EXPECT_EQ(seconds, (std::set<int64_t>{1, 2}));
    EXPECT_EQ(back->GetTag(), core::string("ui"));
}

TEST_F(SpriteTest, ABoundSpriteTakesTheEightFieldsAndRebuildsFromThem)
{
    Texture2D* page = MakeTexture(256, 128);
    Sprite* sprite = Make<Sprite>();
    sprite->SetRect(Rectf{0, 0, 100, 50});
    sprite->SetPivot(Vector2f(0.5f, 0.5f));
    sprite->SetRenderDataKey(Key(3, 9));
    LayMesh(sprite->GetRenderData(), {{-0.5f, -0.25f}, {0.5f, 0.25f}, {0.5f, -0.25f}}, {0, 1, 2});
    sprite->GetRenderData().texture = MakeTexture(100, 50);
    ASSERT_TRUE(sprite->PrepareRenderData(true));
    ASSERT_TRUE(sprite->IsRenderDataReady());
    const SharedMeshData* ownMesh = &sprite->GetRenderData().GetMesh();

    SpriteAtlasData data;
    data.texture = page;
    data.textureRect = Rectf{20, 10, 100, 50};
    data.textureRectOffset = Vector2f(0, 0);
    data.atlasRectOffset = Vector2f(20, 10);
    data.uvTransform = Vector4f(100, 70, 100, 35);
    data.downscaleMultiplier = 1.0f;
    data.settingsRaw = 1;
    SpriteAtlas* atlas = Make<SpriteAtlas>();
    atlas->AddPackedSprite(*sprite, data);
    EXPECT_TRUE(atlas->CanBindTo(*sprite));
    EXPECT_EQ(atlas->GetPackedSpriteNames().size(), 1u);

    sprite->SetAtlas(atlas);
    const SpriteRenderData& rd = sprite->GetRenderData();
    EXPECT_EQ(rd.texture, PPtr<Texture2D>(page));
    EXPECT_EQ(rd.textureRect, data.textureRect);
    EXPECT_EQ(rd.atlasRectOffset, Vector2f(20, 10));
    EXPECT_EQ(rd.uvTransform, data.uvTransform);
    EXPECT_EQ(rd.settingsRaw, 1u);
    EXPECT_EQ(&rd.GetMesh(), ownMesh); // the mesh stays the sprite's own
    EXPECT_FALSE(sprite->IsRenderDataReady());

    device.ClearLog();
    ASSERT_TRUE(sprite->PrepareRenderData(true));
    EXPECT_TRUE(sprite->IsRenderDataReady());
    // Vertex 1 at (0.5, 0.25): (50 + 70) / 256, (25 + 35) / 128.
    ExpectNear(UVs(rd)[1], Vector2f(120.0f / 256, 60.0f / 128), "atlas UVs");
    EXPECT_EQ(device.Count("CreateBuffer"), 2);
}
