#include <array>
#include <cmath>
#include <vector>
#include "Runtime/Graphics/SpriteFrame/SpriteTiling.h"
#include "Runtime/Graphics/SpriteFrame/Tests/SpriteRendererTestSupport.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"

namespace
{
struct Quad
{
    float x0, y0, x1, y1; // lower left, upper right
    float u0, v0, u1, v1;
};

class SpriteTilingTest : public SpriteRendererTest
{
protected:
    // A w x h pixel sprite over all of a w x h texture (UVs 0 to 1 over its rectangle).
    Sprite& MakeTiledSprite(float w, float h, float ppu, const Vector4f& border, const Vector2f& pivot)
    {
        Sprite& sprite = MakeSprite(w, h, ppu, pivot);
        sprite.SetBorder(border);
        return sprite;
    }

    // Prepares and fills a mesh; the caller keeps one reference to the result.
    SharedMeshData* Generate(const Sprite& sprite, Vector2f size, int32_t mode, bool adaptive, float threshold, bool* jobRuns = nullptr)
    {
        SharedMeshData* mesh = VX_NEW(SharedMeshData, kMemSprites, kMemSprites);
        mesh->AddRef();
        SpriteTilingJobData job;
        const bool runs = PrepareSpriteTilingMesh(mesh, size, mode, adaptive, sprite, job, threshold);
        if (jobRuns != nullptr)
            *jobRuns = runs;
        if (runs)
        {
            JobFence fence;
            ScheduleSpriteTilingJob(fence, mode, job);
            SyncJobFence(fence);
        }
        return mesh;
    }

    // Quads in the mesh's order: vertices lower-left, lower-right, upper-right, upper-left.
    static void ExpectQuads(const SharedMeshData& mesh, const std::vector<Quad>& quads)
    {
        ASSERT_EQ(mesh.vertexData.GetVertexCount(), quads.size() * 4);
        ASSERT_EQ(mesh.indexBuffer.size(), quads.size() * 12);
        const StrideIterator<Vector3f> p = mesh.vertexData.MakeStrideIterator<Vector3f>(kShaderChannelVertex);
        const StrideIterator<Vector2f> t = mesh.vertexData.MakeStrideIterator<Vector2f>(kShaderChannelTexCoord0);
        const uint16_t* index = reinterpret_cast<const uint16_t*>(mesh.indexBuffer.data());
        for (size_t q = 0; q < quads.size(); ++q)
        {
            const Quad& e = quads[q];
            const float xs[4] = {e.x0, e.x1, e.x1, e.x0}, ys[4] = {e.y0, e.y0, e.y1, e.y1};
            const float us[4] = {e.u0, e.u1, e.u1, e.u0}, vs[4] = {e.v0, e.v0, e.v1, e.v1};
            for (size_t c = 0; c < 4; ++c)
            {
                const size_t k = q * 4 + c;
                EXPECT_EQ(p[k].x, xs[c]) << "quad " << q << " corner " << c;
                EXPECT_EQ(p[k].y, ys[c]) << "quad " << q << " corner " << c;
                EXPECT_EQ(p[k].z, 0.0f);
                EXPECT_EQ(t[k].x, us[c]) << "quad " << q << " corner " << c;
                EXPECT_EQ(t[k].y, vs[c]) << "quad " << q << " corner " << c;
            }
            const uint16_t k = uint16_t(q * 4);
            const uint16_t expected[6] = {k, uint16_t(k + 2), uint16_t(k + 1), k, uint16_t(k + 3), uint16_t(k + 2)};
            for (size_t i = 0; i < 6; ++i)
                EXPECT_EQ(index[q * 6 + i], expected[i]) << "quad " << q;
        }
        ASSERT_EQ(mesh.subMeshes.size(), 1u);
        EXPECT_EQ(mesh.subMeshes[0].indexCount, quads.size() * 6);
        EXPECT_EQ(mesh.subMeshes[0].vertexCount, quads.size() * 4);
    }
};

// The grid of a sliced quad set: columns and rows as (target from, to, u/v from, to).
std::vector<Quad> Grid(const std::vector<std::array<float, 4>>& columns, const std::vector<std::array<float, 4>>& rows)
{
    std::vector<Quad> quads;
    for (const auto& r : rows)
        for (const auto& c : columns)
            quads.push_back(Quad{c[0], r[0], c[1], r[1], c[2], r[2], c[3], r[3]});
    return quads;
}
} // namespace

// Values worked out by hand from the layout rules: a 16 x 16 pixel sprite at 4 pixels a unit
// (4 x 4 units) with a 4-pixel (1-unit) border on every side.
TEST_F(SpriteTilingTest, SlicedMeshesFollowTheNineSliceLayout)
{
    Sprite& centred = MakeTiledSprite(16, 16, 4, Vector4f(4, 4, 4, 4), Vector2f(0.5f, 0.5f));
    Sprite& leftPivot = MakeTiledSprite(16, 16, 4, Vector4f(4, 4, 4, 4), Vector2f(0, 0.5f));
    Sprite& plain = MakeTiledSprite(16, 16, 4, Vector4f(0, 0, 0, 0), Vector2f(0.5f, 0.5f));
    // Its texture is 16 x 16 on the device: the UVs follow the 12 x 12 of data, as the device
    // holds the image resampled.
    Sprite& unpadded = MakeTiledSprite(12, 12, 4, Vector4f(0, 0, 0, 0), Vector2f(0.5f, 0.5f));
    struct Case
    {
        const char* what;
        Sprite* sprite;
        Vector2f size;
        std::vector<Quad> quads;
    } cases[] = {
        // Size 6 x 4 about the centre: corners keep 1 unit, the centre stretches to 4 x 2.
        {"nine patches", &centred, {6, 4}, Grid({{-3, -2, 0, 0.25f}, {-2, 2, 0.25f, 0.75f}, {2, 3, 0.75f, 1}}, {{-2, -1, 0, 0.25f}, {-1, 1, 0.25f, 0.75f}, {1, 2, 0.75f, 1}})},
        // Width 1 is less than the two borders (2): both shrink to 0.5 and the centre column goes.
        {"borders shrink", &centred, {1, 4}, Grid({{-0.5f, 0, 0, 0.25f}, {0, 0.5f, 0.75f, 1}}, {{-2, -1, 0, 0.25f}, {-1, 1, 0.25f, 0.75f}, {1, 2, 0.75f, 1}})},
        // No border: one centre quad over the whole size.
        {"no border", &plain, {6, 4}, Grid({{-3, 3, 0, 1}}, {{-2, 2, 0, 1}})},
        {"non-power-of-two texture", &unpadded, {6, 4}, Grid({{-3, 3, 0, 1}}, {{-2, 2, 0, 1}})},
        // A negative width covers the mirror image about the pivot; the left border stays left
        // and the UVs are not mirrored.
        {"negative width", &leftPivot, {-6, 4}, Grid({{-6, -5, 0, 0.25f}, {-5, -1, 0.25f, 0.75f}, {-1, 0, 0.75f, 1}}, {{-2, -1, 0, 0.25f}, {-1, 1, 0.25f, 0.75f}, {1, 2, 0.75f, 1}})},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        bool runs = false;
        SharedMeshData* mesh = Generate(*c.sprite, c.size, kSpriteDrawModeSliced, false, 0.5f, &runs);
        EXPECT_TRUE(runs);
        ExpectQuads(*mesh, c.quads);
        mesh->Release();
    }
}

// An 8 x 8 pixel sprite at 4 pixels a unit (2 x 2 units), no border, pivot at its lower left.
TEST_F(SpriteTilingTest, TiledMeshesRepeatOrStretchTheCentre)
{
    Sprite& sprite = MakeTiledSprite(8, 8, 4, Vector4f(0, 0, 0, 0), Vector2f(0, 0));
    struct Case
    {
        const char* what;
        bool adaptive;
        float threshold;
        std::vector<Quad> quads;
    } cases[] = {
        // Ratio 2.5 in x: two whole tiles and a half one showing the left half of the patch.
        {"continuous", false, 0.5f, {{0, 0, 2, 2, 0, 0, 1, 1}, {2, 0, 4, 2, 0, 0, 1, 1}, {4, 0, 5, 2, 0, 0, 0.5f, 1}}},
        // Fraction 0.5 is not above 2 x 0.5: two tiles stretched to 2.5.
        {"adaptive, two", true, 0.5f, {{0, 0, 2.5f, 2, 0, 0, 1, 1}, {2.5f, 0, 5, 2, 0, 0, 1, 1}}},
        // Fraction 0.5 is above 2 x 0.2: three tiles of 5 / 3.
        {"adaptive, three", true, 0.2f, {{0, 0, 5.0f / 3.0f, 2, 0, 0, 1, 1}, {5.0f / 3.0f, 0, 5.0f / 3.0f * 2.0f, 2, 0, 0, 1, 1}, {5.0f / 3.0f * 2.0f, 0, 5.0f / 3.0f * 3.0f, 2, 0, 0, 1, 1}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        SharedMeshData* mesh = Generate(sprite, Vector2f(5, 2), kSpriteDrawModeTiled, c.adaptive, c.threshold);
        ExpectQuads(*mesh, c.quads);
        mesh->Release();
    }
    // Ratio 1.5 in y: a whole row and a half one showing the lower half of the patch.
    SharedMeshData* rows = Generate(sprite, Vector2f(2, 3), kSpriteDrawModeTiled, false, 0.5f);
    ExpectQuads(*rows, {{0, 0, 2, 2, 0, 0, 1, 1}, {0, 2, 2, 3, 0, 0, 1, 0.5f}});
    rows->Release();
    // Never fewer than one tile, even for a size smaller than the patch.
    SharedMeshData* small = Generate(sprite, Vector2f(0.5f, 0.5f), kSpriteDrawModeTiled, true, 0.5f);
    ExpectQuads(*small, {{0, 0, 0.5f, 0.5f, 0, 0, 1, 1}});
    small->Release();
}

TEST_F(SpriteTilingTest, SizesThatCannotBeTiledGiveTheFallbackQuad)
{
    Sprite& sprite = MakeTiledSprite(8, 8, 4, Vector4f(0, 0, 0, 0), Vector2f(0, 0));
    const float nan = std::nanf("");
    struct Case
    {
        const char* what;
        Vector2f size;
        int32_t mode;
        const char* message; // null: nothing logged
    } cases[] = {
        // 1000 x 1000 tiles need 4,000,000 vertices.
        {"too many tiles", {2000, 2000}, kSpriteDrawModeTiled, "Requires 4000000 vertices and 6000000 indices"},
        // 128 x 128 tiles: two vertices past the 65534 a mesh may have.
        {"one tile too many", {256, 256}, kSpriteDrawModeTiled, "Requires 65536 vertices and 98304 indices"},
        {"not finite", {nan, 2}, kSpriteDrawModeSliced, "Cannot generate 9 slice most likely because the size is too big."},
        {"infinite", {INFINITY, 2}, kSpriteDrawModeTiled, "Cannot generate 9 slice most likely because the size is too big."},
        {"zero width", {0, 2}, kSpriteDrawModeSliced, nullptr},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        ScopedLogCapture log;
        bool runs = true;
        SharedMeshData* mesh = Generate(sprite, c.size, c.mode, false, 0.5f, &runs);
        EXPECT_FALSE(runs);
        EXPECT_EQ(log.Count("Cannot generate 9 slice"), c.message != nullptr ? 1 : 0);
        if (c.message != nullptr)
        {
            EXPECT_EQ(log.Count(c.message), 1);
        }
        // One quad over the whole size, indices 0 1 3 1 2 3.
        ASSERT_EQ(mesh->vertexData.GetVertexCount(), 4u);
        const StrideIterator<Vector3f> p = mesh->vertexData.MakeStrideIterator<Vector3f>(kShaderChannelVertex);
        EXPECT_EQ(p[0].y, 0.0f);
        EXPECT_EQ(p[1].y, c.size.y);
        const uint16_t* index = reinterpret_cast<const uint16_t*>(mesh->indexBuffer.data());
        const uint16_t expected[6] = {0, 1, 3, 1, 2, 3};
        for (int i = 0; i < 6; ++i)
            EXPECT_EQ(index[i], expected[i]);
        ASSERT_EQ(mesh->subMeshes.size(), 1u);
        EXPECT_EQ(mesh->subMeshes[0].indexCount, 6u);
        EXPECT_EQ(mesh->subMeshes[0].vertexCount, 4u);
        EXPECT_EQ(mesh->refCount.load(), 1) << "the handed-over reference is dropped";
        mesh->Release();
    }
}

// The fill checks the tiles it writes: a partial tile takes a whole quad's room.
TEST_F(SpriteTilingTest, TheFillStopsBeforeAMeshTooSmallForItsTiles)
{
    Sprite& sprite = MakeTiledSprite(8, 8, 4, Vector4f(0, 0, 0, 0), Vector2f(0, 0));
    SharedMeshData* mesh = VX_NEW(SharedMeshData, kMemSprites, kMemSprites);
    mesh->AddRef();
    SpriteTilingJobData job;
    ASSERT_TRUE(PrepareSpriteTilingMesh(mesh, Vector2f(5, 2), kSpriteDrawModeTiled, false, sprite, job, 0.5f));
    // Room for 2.5 tiles' worth of vertices (10), not for the 3 quads the patch writes.
    mesh->vertexData.Resize(10, 0, 0, kVertexStreamsDefault, kDefaultChannelFormats);
    ScopedLogCapture log;
    GenerateSpriteTilingMesh(job);
    EXPECT_EQ(log.Count("Only allocated 10,18 but needs 12, 18 for Sprite tiling generation"), 1);
    const StrideIterator<Vector3f> p = mesh->vertexData.MakeStrideIterator<Vector3f>(kShaderChannelVertex);
    for (uint32_t i = 0; i < 10; ++i)
        EXPECT_EQ(p[i].x, 0.0f) << "nothing of the patch is written";
    job.mesh->Release();
    mesh->Release();
}
