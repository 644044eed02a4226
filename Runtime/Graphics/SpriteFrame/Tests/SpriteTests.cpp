#include <cmath>
#include <cstring>
#include <limits>
#include "Runtime/2D/Polygon2DServices.h"
#include "Runtime/BaseClasses/TypeRegistry.h"
#include "Runtime/Graphics/Mesh/SpriteOutlines.h"
#include "Runtime/Graphics/SpriteFrame/Tests/SpriteTestSupport.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Tests/Fixtures/HandLaidBytes.h"

TEST(SpriteClass, RegisteredUnderItsIDAndName)
{
    const RuntimeTypeInfo* byID = FindTypeByPersistentTypeID(213);
    ASSERT_NE(byID, nullptr);
    EXPECT_EQ(byID, FindTypeByName("Sprite"));
    EXPECT_EQ(byID, Sprite::GetTypeStatic());
    EXPECT_EQ(byID->base, NamedObject::GetTypeStatic());
    EXPECT_STREQ(byID->module, "Core");
    EXPECT_STREQ(byID->classNamespace, "");
    EXPECT_FALSE(byID->isAbstract || byID->isSealed);
    EXPECT_EQ(byID->attributeCount, 0u);
    Object* produced = Object::Produce(byID, byID, 0, kMemSprites, CreationMode::Default);
    ASSERT_NE(produced, nullptr);
    EXPECT_EQ(produced->GetRuntimeType(), byID);
    EXPECT_EQ(produced->GetMemoryLabel(), kMemSprites);
    Sprite* sprite = static_cast<Sprite*>(produced);
    EXPECT_EQ(sprite->GetPixelsToUnits(), 100.0f);
    EXPECT_EQ(sprite->GetRect(), Rectf());
    EXPECT_EQ(sprite->GetSpriteID(), 0u);
    EXPECT_TRUE(sprite->GetSpriteAtlas().IsNull());
    DeleteObjectInternal(produced);
}

TEST_F(SpriteTest, IDsAreHandedOutAtLoadAndReusedLastFreedFirst)
{
    Sprite* a = Make<Sprite>();
    Sprite* b = Make<Sprite>();
    ASSERT_NE(a->GetSpriteID(), 0u);
    EXPECT_NE(a->GetSpriteID(), b->GetSpriteID());
    const uint32_t freed = a->GetSpriteID();
    a->CleanupBeforeDestroy();
    EXPECT_EQ(a->GetSpriteID(), 0u);
    EXPECT_EQ(Make<Sprite>()->GetSpriteID(), freed);
}

TEST_F(SpriteTest, BoundsAroundTheOffsetOrThePivot)
{
    Sprite* s = Make<Sprite>();
    s->SetRect(Rectf{0, 0, 100, 50});
    struct Case
    {
        Vector2f offset, pivot;
        bool flipX, flipY, aroundPivot;
        Vector3f center, extent;
    } cases[] = {
        {{0, 0}, {0.5f, 0.5f}, false, false, false, {0, 0, 0}, {0.5f, 0.25f, 0.1f}},
        {{0, 0}, {0, 0}, false, false, true, {0, 0, 0}, {1, 0.5f, 0.1f}},
        {{20, 10}, {0.5f, 0.5f}, false, false, false, {-0.2f, -0.1f, 0}, {0.5f, 0.25f, 0.1f}},
        // Flipping moves the centre to the other side.
        {{20, 10}, {0.5f, 0.5f}, true, false, false, {0.2f, -0.1f, 0}, {0.5f, 0.25f, 0.1f}},
        {{20, 10}, {0.5f, 0.5f}, true, true, false, {0.2f, 0.1f, 0}, {0.5f, 0.25f, 0.1f}},
        {{20, 10}, {0.25f, 1}, false, false, true, {0, 0, 0}, {0.75f, 0.5f, 0.1f}},
    };
    for (const Case& c : cases)
    {
        s->SetOffset(c.offset);
        s->SetPivot(c.pivot);
        const AABB box = s->GetBounds(c.flipX, c.flipY, c.aroundPivot);
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_NEAR(box.center[i], c.center[i], 1e-6f) << i;
            EXPECT_NEAR(box.extent[i], c.extent[i], 1e-6f) << i;
        }
    }
}

TEST_F(SpriteTest, UVRectanglesAndPaddingFollowThePackedRectangle)
{
    Sprite* s = Make<Sprite>();
    EXPECT_EQ(s->GetOuterUVs(), Vector4f(0, 0, 1, 1));
    EXPECT_EQ(s->GetInnerUVs(), Vector4f(0, 0, 1, 1));
    EXPECT_FALSE(s->PrepareRenderData(false));
    s->GetRenderData().settingsRaw |= kSpriteSettingDrawWithoutTexture;
    EXPECT_TRUE(s->PrepareRenderData(false));

    SpriteRenderData& rd = s->GetRenderData();
    rd.texture = MakeTexture(128, 64); // texels of 1/128 and 1/64
    rd.textureRect = Rectf{10, 5, 40, 20};
    rd.textureRectOffset = Vector2f(1, 1);
    s->SetRect(Rectf{0, 0, 44, 24});
    s->SetBorder(Vector4f(2, 3, 4, 5));
    EXPECT_EQ(s->GetPadding(), Vector4f(1, 1, 3, 3));
    const Vector4f outer = s->GetOuterUVs(), inner = s->GetInnerUVs();
    const float expectedOuter[4] = {10.0f / 128, 5.0f / 64, 50.0f / 128, 25.0f / 64};
    // Borders (2, 3, 4, 5) less the padding (1, 1, 3, 3).
    const float expectedInner[4] = {11.0f / 128, 7.0f / 64, 49.0f / 128, 23.0f / 64};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(outer[i], expectedOuter[i], 1e-6f) << i;
        EXPECT_NEAR(inner[i], expectedInner[i], 1e-6f) << i;
    }
    rd.downscaleMultiplier = 0.5f;
    EXPECT_NEAR(s->GetOuterUVs()[2], 25.0f / 128, 1e-6f);
}

TEST_F(SpriteTest, OutlinesComeFromTheMeshOrTheTextureInLocalUnits)
{
    // A 32 x 32 texture opaque in x, y 12..19, small enough that extrusion widens its outline.
    Texture2D* texture = MakeTexture(32, 32);
    std::vector<ColorRGBA32> pixels(32 * 32, ColorRGBA32(0, 0, 0, 0));
    for (int y = 12; y < 20; ++y)
        for (int x = 12; x < 20; ++x)
            pixels[size_t(y * 32 + x)] = ColorRGBA32(255, 255, 255, 255);
    texture->SetPixels32(0, pixels.data(), 32 * 32);
    Sprite* s = Make<Sprite>();
    s->GetRenderData().texture = texture;
    s->SetRect(Rectf{0, 0, 32, 32});
    s->SetPixelsToUnits(4);
    s->SetExtrude(3);
    s->SetOffset(Vector2f(1, 0));
    // The tracer's own paths for the sprite's rectangle and pivot, in pixels.
    auto traced = [&](int32_t extrude) {
        SpriteOutlinePaths paths(kMemTempAlloc);
        GenerateSpriteOutlineFromTexture(texture, SpriteOutlineRect{0, 0, 32, 32}, Vector2f(1, 0), 128, false, extrude, 1, 0.0f, paths);
        return paths;
    };
    auto expectInUnits = [](const Sprite::Paths& out, const SpriteOutlinePaths& pixels) {
        ASSERT_EQ(out.size(), pixels.size());
        for (size_t i = 0; i < out.size(); ++i)
        {
            ASSERT_EQ(out[i].size(), pixels[i].size());
            for (size_t j = 0; j < out[i].size(); ++j)
                ExpectNear(out[i][j], Vector2f(pixels[i][j].x / 4, pixels[i][j].y / 4), "a quarter unit a pixel");
        }
    };

    Sprite::Paths out;
    s->GenerateOutline(128, false, out, 0, 0.0f);
    ASSERT_FALSE(out.empty());
    expectInUnits(out, traced(0));
    // A negative extrusion takes the sprite's, which traces wider than none.
    auto width = [](const SpriteOutlinePaths& paths) {
        float lo = 1e9f, hi = -1e9f;
        for (const SpriteOutlinePath& path : paths)
            for (const Vector2f& p : path)
                lo = std::min(lo, p.x), hi = std::max(hi, p.x);
        return hi - lo;
    };
    ASSERT_GT(width(traced(3)), width(traced(0)));
    ASSERT_LT(width(traced(3)), 32.0f);
    s->GenerateOutline(128, false, out, -1, 0.0f);
    expectInUnits(out, traced(3));

    // A polygon sprite's outline is its mesh boundary, in mesh space as it is.
    LayMesh(s->GetRenderData(), {{0.5f, 0.25f}, {1, 0}, {0, 1}, {1, 1}}, {0, 1, 2, 2, 1, 3});
    s->SetIsPolygon(true);
    s->GenerateOutline(200, true, out, 0, 0.25f);
    ASSERT_EQ(out.size(), 1u);
    ASSERT_EQ(out[0].size(), 4u);
    for (const Vector2f& corner : {Vector2f(0.5f, 0.25f), Vector2f(1, 0), Vector2f(0, 1), Vector2f(1, 1)})
        EXPECT_EQ(std::count_if(out[0].begin(), out[0].end(), [&](const Vector2f& p) { return p.x == corner.x && p.y == corner.y; }), 1);

    // Polygon colliders reach the same outline, and the authored shape first.
    ISpriteServices* outlines = gSpriteServices.Get();
    ASSERT_NE(outlines, nullptr);
    EXPECT_FALSE(outlines->GetPhysicsShape(*s, out));
    s->GetPhysicsShape().resize_initialized(1);
    EXPECT_TRUE(outlines->GetPhysicsShape(*s, out));
    EXPECT_EQ(out.size(), 1u);
}

TEST_F(SpriteTest, APolygonSpriteWhoseIndicesPassItsVerticesHasAnEmptyOutline)
{
    Sprite* s = Make<Sprite>();
    LayMesh(s->GetRenderData(), {{0, 0}, {1, 0}, {0, 1}}, {0, 1, 7});
    s->SetIsPolygon(true);
    Sprite::Paths out;
    s->GenerateOutline(200, true, out, 0, 0.25f);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_TRUE(out[0].empty());
}

namespace
{
struct RecordingUser : SpriteUser
{
    int changed = 0, goingAway = 0;
    void OnSpriteGoingAway() override
    {
        ++goingAway;
        EXPECT_NE(GetCachedSprite(), nullptr);
    }
    void OnSpriteChanged() override { ++changed; }
};
} // namespace

TEST_F(SpriteTest, UsersHearChangesAndTheSpriteGoing)
{
    Sprite* s = Make<Sprite>();
    RecordingUser first, second, elsewhere;
    first.LinkToSprite(s);
    second.LinkToSprite(s);
    elsewhere.LinkToSprite(Make<Sprite>());
    EXPECT_EQ(s->GetFirstUser(), &first);
    s->SetAtlas(nullptr);
    EXPECT_EQ(first.changed + second.changed, 2);
    EXPECT_EQ(elsewhere.changed, 0);

    second.LinkToSprite(nullptr);
    s->SetAtlas(nullptr);
    EXPECT_EQ(second.changed, 1);

    s->CleanupBeforeDestroy();
    EXPECT_EQ(first.goingAway, 1);
    EXPECT_EQ(second.goingAway, 0);
    EXPECT_EQ(first.GetCachedSprite(), nullptr);
    EXPECT_EQ(s->GetFirstUser(), nullptr);
}

namespace
{
// A stored sprite, field by field as the format lays it out: a 4-vertex quad of positions and
// UVs, one tag, one physics path and one bone.
HandLaidBytes StoredSprite(uint8_t lastIndex = 0, float pixelsToUnits = 100)
{
    HandLaidBytes b;
    b.Text("hero");
    b.F32(0).F32(0).F32(100).F32(50);            // m_Rect
    b.F32(10).F32(0);                            // m_Offset
    b.F32(1).F32(2).F32(3).F32(4);               // m_Border
    b.F32(pixelsToUnits);                        // m_PixelsToUnits
    b.F32(0.5f).F32(0.25f);                      // m_Pivot
    b.U32(1).U8(0).Align();                      // m_Extrude, m_IsPolygon
    b.U32(1).U32(2).U32(3).U32(4).U32(5).U32(0); // key: GUID, 64-bit 5
    b.U32(1).Text("ui");                         // m_AtlasTags
    b.U32(0).U32(0).U32(0);                      // m_SpriteAtlas
    // m_RD
    b.U32(0).U32(0).U32(0).U32(0).U32(0).U32(0);
    b.U32(1).U32(0).U32(6).U32(0).U32(0).U32(0).U32(4).F32(0).F32(0).F32(0).F32(0.5f).F32(0.25f).F32(0);
    b.U32(12).U8(0).U8(0).U8(1).U8(0).U8(2).U8(0).U8(2).U8(0).U8(1).U8(0).U8(3).U8(0);
    b.data[b.data.size() - 2] = lastIndex != 0 ? lastIndex : 3;
    b.U32(4).U32(14);
    for (int c = 0; c < 14; ++c)
        c == 0 ? b.U8(0).U8(0).U8(0).U8(3) : c == 4 ? b.U8(0).U8(12).U8(0).U8(2)
                                                    : b.U32(0);
    b.U32(80);
    const float corners[4][2] = {{-0.5f, -0.25f}, {0.5f, -0.25f}, {-0.5f, 0.25f}, {0.5f, 0.25f}};
    for (auto& c : corners)
        b.F32(c[0]).F32(c[1]).F32(0).F32(0).F32(0);
    b.U32(0);                                                // bind poses
    b.F32(0).F32(0).F32(100).F32(50);                        // textureRect
    b.F32(0).F32(0).F32(-1).F32(-1);                         // textureRectOffset, atlasRectOffset
    b.U32(0);                                                // settingsRaw
    b.F32(100).F32(50).F32(100).F32(25).F32(1);              // uvTransform, downscaleMultiplier
    b.U32(1).U32(2).F32(0).F32(0).F32(1).F32(1);             // m_PhysicsShape
    b.U32(1).Text("root").F32(1).F32(2).F32(3);              // m_Bones: name, position
    b.F32(0).F32(0).F32(0).F32(1).F32(0.5f).U32(0xFFFFFFFF); // rotation, length, parentId
    return b;
}

size_t ReadWithFlags(Sprite& sprite, const HandLaidBytes& b, uint32_t flags)
{
    DirectBinaryRead reader(flags);
    reader.GetCursor().Init(b.data.data(), b.data.size());
    reader.Transfer(sprite, "Base");
    return reader.GetCursor().GetPosition();
}
} // namespace

TEST_F(SpriteTest, HandLaidSpriteReadsAndWritesBack)
{
    const HandLaidBytes b = StoredSprite();
    Sprite* s = Make<Sprite>();
    ASSERT_EQ(ReadWithFlags(*s, b, 0), b.data.size());
    EXPECT_STREQ(s->GetName(), "hero");
    EXPECT_EQ(s->GetRect(), (Rectf{0, 0, 100, 50}));
    EXPECT_EQ(s->GetOffset(), Vector2f(10, 0));
    EXPECT_EQ(s->GetBorder(), Vector4f(1, 2, 3, 4));
    EXPECT_EQ(s->GetPivot(), Vector2f(0.5f, 0.25f));
    EXPECT_EQ(s->GetExtrude(), 1u);
    EXPECT_EQ(s->GetRenderDataKey().first.data[3], 4u);
    EXPECT_EQ(s->GetRenderDataKey().second, 5);
    ASSERT_EQ(s->GetAtlasTags().size(), 1u);
    EXPECT_EQ(s->GetAtlasTags()[0], core::string("ui"));
    const SharedMeshData& mesh = s->GetRenderData().GetMesh();
    EXPECT_EQ(mesh.vertexData.GetVertexCount(), 4u);
    EXPECT_EQ(mesh.subMeshes.size(), 1u);
    EXPECT_EQ(s->GetRenderData().uvTransform, Vector4f(100, 50, 100, 25));
    ASSERT_EQ(s->GetPhysicsShape().size(), 1u);
    EXPECT_EQ(s->GetPhysicsShape()[0][1], Vector2f(1, 1));
    ASSERT_EQ(s->GetBones().size(), 1u);
    EXPECT_EQ(s->GetBones()[0].name, core::string("root"));
    EXPECT_EQ(s->GetBones()[0].parentId, -1);
    EXPECT_EQ(s->GetBones()[0].length, 0.5f);

    dynamic_array<uint8_t> written = WriteDirectBytes(*s);
    ASSERT_EQ(written.size(), b.data.size());
    EXPECT_EQ(std::memcmp(written.data(), b.data.data(), b.data.size()), 0);
}

TEST_F(SpriteTest, ReadsWithTheRebuildOptionMarkTheRenderData)
{
    const HandLaidBytes b = StoredSprite();
    for (uint32_t flags : {0x4000u, 0x4001u})
    {
        Sprite* s = Make<Sprite>();
        s->GetRenderData().regeneratePending = s->GetRenderData().uploadPending = false;
        ReadWithFlags(*s, b, flags);
        EXPECT_EQ(s->GetRenderData().regeneratePending, flags == 0x4000u) << flags;
        EXPECT_EQ(s->GetRenderData().uploadPending, flags == 0x4000u) << flags;
    }
}

TEST_F(SpriteTest, AStoredIndexPastTheVerticesLeavesTheMeshEmpty)
{
    const HandLaidBytes b = StoredSprite(4);
    Sprite* s = Make<Sprite>();
    MeshLog log;
    ReadWithFlags(*s, b, 0);
    EXPECT_EQ(log.Count("Sprite 'hero' has mesh data outside its buffers"), 1);
    const SharedMeshData& mesh = s->GetRenderData().GetMesh();
    EXPECT_TRUE(mesh.indexBuffer.empty());
    EXPECT_EQ(mesh.vertexData.GetVertexCount(), 0u);
    EXPECT_TRUE(mesh.subMeshes.empty());
    // Nothing is uploaded from it.
    s->GetRenderData().settingsRaw |= kSpriteSettingDrawWithoutTexture;
    s->PrepareRenderData(true);
    EXPECT_EQ(device.Count("CreateBuffer"), 0);
}

TEST_F(SpriteTest, AStoredPixelsPerUnitThatIsNotAPositiveNumberReadsAsTheDefault)
{
    for (float ppu : {0.0f, -4.0f, std::nanf(""), std::numeric_limits<float>::infinity()})
    {
        SCOPED_TRACE(ppu);
        Sprite* s = Make<Sprite>();
        MeshLog log;
        ReadWithFlags(*s, StoredSprite(0, ppu), 0);
        EXPECT_EQ(log.Count("Sprite 'hero' has a pixels-per-unit of "), 1);
        EXPECT_EQ(s->GetPixelsToUnits(), 100.0f);
        // The 100 x 50 rectangle at 100 pixels a unit.
        EXPECT_EQ(s->GetBounds(false, false, true).extent, Vector3f(0.5f, 0.375f, 0.1f));
    }
}

TEST_F(SpriteTest, TextureLimitChangesRefreshEverySprite)
{
    Sprite* s = Make<Sprite>();
    s->GetRenderData().regeneratePending = s->GetRenderData().uploadPending = false;
    ISpriteServices* sprites = gSpriteServices.Get();
    ASSERT_NE(sprites, nullptr);
    sprites->RebuildAllSpriteRenderData();
    EXPECT_TRUE(s->GetRenderData().regeneratePending);
    EXPECT_TRUE(s->GetRenderData().uploadPending);
    EXPECT_FALSE(s->IsRenderDataReady());
}
