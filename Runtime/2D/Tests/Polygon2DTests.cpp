#include <cmath>
#include <limits>
#include "Runtime/2D/Polygon2D.h"
#include "Runtime/2D/Polygon2DServices.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Logging/Tests/LogCapture.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/Serialize/TypeTree.h"
#include "Tests/Fixtures/ObjectModelTestEnvironment.h"

namespace
{
const char kOutOfBounds[] = "Failed setting path. Index is out of bounds.";

Polygon2D::Path PathOf(std::initializer_list<Vector2f> points) { return Polygon2D::Path(points); }

void ExpectPath(const Polygon2D& polygon, size_t index, std::initializer_list<Vector2f> expected)
{
    ASSERT_LT(index, polygon.GetPathCount());
    const Polygon2D::Path& path = polygon.GetPath(index);
    ASSERT_EQ(path.size(), expected.size()) << "path " << index;
    size_t i = 0;
    for (const Vector2f& p : expected)
    {
        EXPECT_EQ(path[i].x, p.x) << "path " << index << " point " << i;
        EXPECT_EQ(path[i].y, p.y) << "path " << index << " point " << i;
        ++i;
    }
}

class Polygon2DTest : public LogCaptureTest
{
protected:
    size_t ErrorCount() const
    {
        size_t n = 0;
        for (const CapturedLine& line : console)
            n += line.text.find(kOutOfBounds) != std::string::npos;
        return n;
    }
};

TEST_F(Polygon2DTest, SetPathCreatesTheFirstPathReplacesInRangeAndRefusesTheRest)
{
    const Vector2f points[] = {{1, 2}, {3, 4}, {5, 6}};
    struct Case
    {
        const char* name;
        size_t pathsBefore;
        int32_t index;
        bool refused;
    } cases[] = {
        {"index 0 of an empty polygon", 0, 0, false},
        {"index 1 of an empty polygon", 0, 1, true},
        {"index -1 of an empty polygon", 0, -1, true},
        {"index -1 of two paths", 2, -1, true},
        {"index 1 of two paths", 2, 1, false},
        {"index 2 of two paths", 2, 2, true},
    };
    for (const Case& c : cases)
    {
        console.clear();
        Polygon2D polygon(kMemPhysics2D);
        polygon.SetPathCount(c.pathsBefore);
        if (c.pathsBefore > 0)
            polygon.SetPath(0, points, 1);
        const size_t countBefore = polygon.GetPathCount();
        console.clear();
        polygon.SetPath(c.index, points, 3);
        EXPECT_EQ(ErrorCount(), c.refused ? 1u : 0u) << c.name;
        if (c.refused)
        {
            EXPECT_EQ(polygon.GetPathCount(), countBefore) << c.name;
            if (countBefore > 0)
                ExpectPath(polygon, 0, {{1, 2}});
            continue;
        }
        ExpectPath(polygon, size_t(c.index), {{1, 2}, {3, 4}, {5, 6}});
        EXPECT_EQ(polygon.GetPath(size_t(c.index)).get_memory_label(), kMemPhysics2D) << c.name;
    }
}

TEST(Polygon2D, SanitizePointsZeroesOnlyNonFinitePoints)
{
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float big = std::numeric_limits<float>::max();
    const float tiny = std::numeric_limits<float>::denorm_min();
    struct Case
    {
        Vector2f in, out;
    } cases[] = {
        {{nan, 5}, {0, 0}},
        {{inf, 0}, {0, 0}},
        {{3, -inf}, {0, 0}},
        {{-nan, -nan}, {0, 0}},
        {{big, -big}, {big, -big}},
        {{tiny, -tiny}, {tiny, -tiny}},
        {{1.5f, -2}, {1.5f, -2}},
    };
    Polygon2D polygon;
    polygon.SetPathCount(2);
    Polygon2D::Path all;
    for (const Case& c : cases)
        all.push_back(c.in);
    polygon.SetPath(1, all.data(), all.size());
    Polygon2D& same = polygon.SanitizePoints();
    EXPECT_EQ(&same, &polygon);
    EXPECT_EQ(polygon.GetPath(0).size(), 0u);
    for (size_t i = 0; i < std::size(cases); ++i)
    {
        EXPECT_EQ(polygon.GetPath(1)[i].x, cases[i].out.x) << i;
        EXPECT_EQ(polygon.GetPath(1)[i].y, cases[i].out.y) << i;
    }
}

TEST(Polygon2D, RegularPolygonStartsAboveTheCentreAndTurnsCounterClockwise)
{
    Polygon2D polygon;
    polygon.SetRegularPolygon(5, Vector2f(1, 1), Vector2f(0, 0));
    ASSERT_EQ(polygon.GetPathCount(), 1u);
    const Polygon2D::Path& path = polygon.GetPath(0);
    ASSERT_EQ(path.size(), 5u);
    EXPECT_EQ(path[0].x, 0.0f);
    EXPECT_EQ(path[0].y, 1.0f);
    EXPECT_NEAR(path[1].x, -0.9510565, 1e-6);
    EXPECT_NEAR(path[1].y, 0.3090170, 1e-6);
    EXPECT_NEAR(path[2].x, -0.5877852, 1e-6);
    EXPECT_NEAR(path[2].y, -0.8090171, 1e-6);
    for (int i = 0; i < 5; ++i)
    {
        const double a = 2 * M_PI * i / 5;
        EXPECT_NEAR(path[i].x, -std::sin(a), 1e-6) << i;
        EXPECT_NEAR(path[i].y, std::cos(a), 1e-6) << i;
    }

    // Radii and centre apply per axis.
    polygon.SetRegularPolygon(4, Vector2f(2, 3), Vector2f(10, -1));
    const Polygon2D::Path& quad = polygon.GetPath(0);
    ASSERT_EQ(quad.size(), 4u);
    const double expected[4][2] = {{10, 2}, {8, -1}, {10, -4}, {12, -1}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_NEAR(quad[i].x, expected[i][0], 1e-5) << i;
        EXPECT_NEAR(quad[i].y, expected[i][1], 1e-5) << i;
    }
}

TEST(Polygon2D, RegularPolygonOfNoCornersLeavesOneEmptyPath)
{
    for (int32_t n : {0, -1, -7})
    {
        Polygon2D polygon;
        polygon.SetDefaultSquare();
        polygon.SetRegularPolygon(n, Vector2f(1, 1), Vector2f(0, 0));
        ASSERT_EQ(polygon.GetPathCount(), 1u) << n;
        EXPECT_EQ(polygon.GetPath(0).size(), 0u) << n;
    }
}

TEST(Polygon2D, DefaultSquareCountsAndClear)
{
    Polygon2D polygon(kMemPhysics2D);
    polygon.SetDefaultSquare();
    ExpectPath(polygon, 0, {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}});
    EXPECT_EQ(polygon.GetPath(0).capacity(), 4u);

    polygon.SetPathCount(5);
    EXPECT_EQ(polygon.GetPathCount(), 5u);
    EXPECT_EQ(polygon.GetPaths().capacity(), 5u);
    EXPECT_EQ(polygon.GetPath(4).size(), 0u);
    EXPECT_EQ(polygon.GetPath(4).get_memory_label(), kMemPhysics2D);
    ExpectPath(polygon, 0, {{-1, -1}, {1, -1}, {1, 1}, {-1, 1}});
    polygon.SetPathCount(2);
    EXPECT_EQ(polygon.GetPathCount(), 2u);

    polygon.Clear();
    EXPECT_EQ(polygon.GetPathCount(), 0u);
    EXPECT_EQ(polygon.GetPaths().capacity(), 0u);
}

// A sprite service that records what it was asked.
struct FakeSpriteOutlines : ISpriteServices
{
    bool hasPhysicsShape = false;
    Paths physicsShape, outline;
    float detail = -1, extrusion = -1;
    int tolerance = -1;
    bool holes = false;
    bool GetPhysicsShape(const Sprite&, Paths& out) override
    {
        if (hasPhysicsShape)
            out = physicsShape;
        return hasPhysicsShape;
    }
    void GenerateOutline(const Sprite&, float d, uint8_t alphaTolerance, bool holeDetection, float e, Paths& out) override
    {
        detail = d;
        tolerance = alphaTolerance;
        holes = holeDetection;
        extrusion = e;
        out = outline;
    }
};

TEST(Polygon2D, GenerateFromSpritePrefersThePhysicsShapeThenTheOutlineAndAddsTheOffset)
{
    const Sprite& sprite = *reinterpret_cast<const Sprite*>(&kOutOfBounds); // never looked into
    FakeSpriteOutlines fake;
    fake.physicsShape = {PathOf({{0, 0}, {1, 0}, {1, 1}})};
    fake.outline = {PathOf({{2, 2}, {3, 2}, {3, 3}}), PathOf({{5, 5}, {6, 5}, {6, 6}, {5, 6}})};

    Polygon2D polygon;
    polygon.SetDefaultSquare();
    {
        ScopedSlotInstall<ISpriteServices> install(gSpriteServices, nullptr);
        polygon.GenerateFromSprite(sprite, Vector2f(0, 0), 200, true, 0.25f);
        EXPECT_EQ(polygon.GetPathCount(), 0u);
    }
    ScopedSlotInstall<ISpriteServices> install(gSpriteServices, &fake);
    fake.hasPhysicsShape = true;
    polygon.GenerateFromSprite(sprite, Vector2f(0, 0), 200, true, 0.25f);
    ASSERT_EQ(polygon.GetPathCount(), 1u);
    ExpectPath(polygon, 0, {{0, 0}, {1, 0}, {1, 1}});
    EXPECT_EQ(fake.tolerance, -1);

    fake.hasPhysicsShape = false;
    polygon.GenerateFromSprite(sprite, Vector2f(10, -1), 200, true, 0.25f);
    ASSERT_EQ(polygon.GetPathCount(), 2u);
    ExpectPath(polygon, 0, {{12, 1}, {13, 1}, {13, 2}});
    ExpectPath(polygon, 1, {{15, 4}, {16, 4}, {16, 5}, {15, 5}});
    EXPECT_EQ(fake.tolerance, 200);
    EXPECT_TRUE(fake.holes);
    EXPECT_EQ(fake.detail, 0.25f);
    EXPECT_EQ(fake.extrusion, 0.0f);
}

// ---- renderer bounds ----

RendererBoundsInfo gBoundsInfo;
bool gHasRenderer = false;
bool FakeFirstRenderer(GameObject&, RendererBoundsInfo& out)
{
    out = gBoundsInfo;
    return gHasRenderer;
}

TEST(GetRendererLocalBounds, NoRendererOrEmptyBoundsGiveFalseAndTheZeroBox)
{
    GameObject* go = CreateObjectFromCode<GameObject>();
    AABB box(Vector3f(9, 9, 9), Vector3f(9, 9, 9));
    {
        ScopedSlotInstall<FirstRendererBoundsQuery> none(gFirstRendererBounds, nullptr);
        EXPECT_FALSE(GetRendererLocalBounds(*go, box));
        EXPECT_EQ(box.center, Vector3f(0, 0, 0));
        EXPECT_EQ(box.extent, Vector3f(0, 0, 0));
    }
    ScopedSlotInstall<FirstRendererBoundsQuery> fake(gFirstRendererBounds, FakeFirstRenderer);
    gBoundsInfo = RendererBoundsInfo{AABB(Vector3f(1, 2, 3), Vector3f(0, 0, 0)), Matrix4x4f::identity, Matrix4x4f::identity};
    gHasRenderer = false;
    box = AABB(Vector3f(9, 9, 9), Vector3f(9, 9, 9));
    EXPECT_FALSE(GetRendererLocalBounds(*go, box));
    EXPECT_EQ(box.extent, Vector3f(0, 0, 0));
    gHasRenderer = true;
    box = AABB(Vector3f(9, 9, 9), Vector3f(9, 9, 9));
    EXPECT_FALSE(GetRendererLocalBounds(*go, box)); // zero extent
    EXPECT_EQ(box.center, Vector3f(0, 0, 0));
    EXPECT_EQ(box.extent, Vector3f(0, 0, 0));
    DeleteObjectInternal(go);
}

TEST(GetRendererLocalBounds, BoundsGoThroughTheWorldToLocalTimesTheRendererMatrix)
{
    GameObject* go = CreateObjectFromCode<GameObject>();
    ScopedSlotInstall<FirstRendererBoundsQuery> fake(gFirstRendererBounds, FakeFirstRenderer);
    gHasRenderer = true;

    // The renderer's own transform: M is the identity up to rounding.
    Matrix4x4f world;
    world.MakeTranslationRotationScale(Vector3f(3, -2, 1), Quaternionf(0, 0, 0.38268343f, 0.9238795f), Vector3f(2, 2, 2));
    Matrix4x4f inverse;
    ASSERT_TRUE(InvertMatrixGeneral(world, inverse));
    gBoundsInfo = RendererBoundsInfo{AABB(Vector3f(1, 2, 3), Vector3f(0.5f, 1, 2)), world, inverse};
    AABB box;
    ASSERT_TRUE(GetRendererLocalBounds(*go, box));
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(box.center[i], gBoundsInfo.localBounds.center[i], 1e-5) << i;
        EXPECT_NEAR(box.extent[i], gBoundsInfo.localBounds.extent[i], 1e-5) << i;
    }

    // Renderer moved by (4, 0, 0) and turned a quarter about z relative to the transform:
    // centre (1, 2, 3) goes to (4 - 2, 1, 3), extent (0.5, 1, 2) to (1, 0.5, 2).
    Matrix4x4f rendererWorld;
    rendererWorld.MakeTranslationRotation(Vector3f(4, 0, 0), Quaternionf(0, 0, 0.70710678f, 0.70710678f));
    gBoundsInfo = RendererBoundsInfo{AABB(Vector3f(1, 2, 3), Vector3f(0.5f, 1, 2)), rendererWorld, Matrix4x4f::identity};
    ASSERT_TRUE(GetRendererLocalBounds(*go, box));
    const float center[3] = {2, 1, 3}, extent[3] = {1, 0.5f, 2};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_NEAR(box.center[i], center[i], 1e-5) << i;
        EXPECT_NEAR(box.extent[i], extent[i], 1e-5) << i;
    }
    DeleteObjectInternal(go);
}

// ---- transfer ----

// Paths {(1, 2), (3, 4)} and {} laid by hand: the path count, then per path its point count
// and the points' floats, little-endian.
const uint8_t kTwoPaths[] = {
    0x02, 0x00, 0x00, 0x00,                         // m_Paths: 2 paths
    0x02, 0x00, 0x00, 0x00,                         // path 0: 2 points
    0x00, 0x00, 0x80, 0x3F, 0x00, 0x00, 0x00, 0x40, // (1, 2)
    0x00, 0x00, 0x40, 0x40, 0x00, 0x00, 0x80, 0x40, // (3, 4)
    0x00, 0x00, 0x00, 0x00,                         // path 1: no points
};

Polygon2D TwoPaths()
{
    Polygon2D polygon(kMemPhysics2D);
    polygon.SetPathCount(2);
    const Vector2f points[] = {{1, 2}, {3, 4}};
    polygon.SetPath(0, points, 2);
    return polygon;
}

TEST(Polygon2DTransfer, DirectBinaryWritesAndReadsTheHandLaidRecord)
{
    Polygon2D polygon = TwoPaths();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    DirectBinaryWrite writer(0);
    writer.GetCursor().InitWrite(bytes);
    writer.Transfer(polygon, "Base");
    writer.GetCursor().CompleteWriting();
    ASSERT_EQ(bytes.size(), sizeof(kTwoPaths));
    EXPECT_EQ(std::memcmp(bytes.data(), kTwoPaths, sizeof(kTwoPaths)), 0);

    Polygon2D read(kMemPhysics2D);
    DirectBinaryRead reader;
    reader.GetCursor().Init(kTwoPaths, sizeof(kTwoPaths));
    reader.Transfer(read, "Base");
    EXPECT_EQ(reader.GetCursor().GetPosition(), sizeof(kTwoPaths));
    ASSERT_EQ(read.GetPathCount(), 2u);
    ExpectPath(read, 0, {{1, 2}, {3, 4}});
    EXPECT_EQ(read.GetPath(1).size(), 0u);
    EXPECT_EQ(read.GetPath(0).get_memory_label(), kMemPhysics2D);
}

TEST(Polygon2DTransfer, TypeTreeConvertingReadAndJson)
{
    Polygon2D polygon = TwoPaths();
    TypeTree tree;
    TypeTreeBuildTransfer builder(tree, 0, &polygon, sizeof(polygon));
    builder.Transfer(polygon, "Base");
    const char* expected[][2] = {{"Base", "Polygon2D"}, {"m_Paths", "vector"}, {"Array", "Array"}, {"size", "int"}, {"data", "vector"}, {"Array", "Array"}, {"size", "int"}, {"data", "Vector2f"}, {"x", "float"}, {"y", "float"}};
    ASSERT_EQ(tree.GetNodeCount(), std::size(expected));
    for (size_t i = 0; i < std::size(expected); ++i)
    {
        TypeTreeIterator it(&tree, i);
        EXPECT_STREQ(it.Name(), expected[i][0]) << i;
        EXPECT_STREQ(it.Type(), expected[i][1]) << i;
    }

    Polygon2D converted(kMemPhysics2D);
    ConvertingBinaryRead converting;
    converting.Init(tree.Root(), 0, sizeof(kTwoPaths), 0, kMemTempAlloc).Init(kTwoPaths, sizeof(kTwoPaths));
    converting.Transfer(converted, "Base");
    ASSERT_EQ(converted.GetPathCount(), 2u);
    ExpectPath(converted, 0, {{1, 2}, {3, 4}});

    JSONWrite json;
    json.Transfer(polygon, "v");
    core::string text;
    json.OutputToString(text, false);
    EXPECT_STREQ(text.c_str(), "{\"v\":{\"m_Paths\":[[{\"x\":1.0,\"y\":2.0},{\"x\":3.0,\"y\":4.0}],[]]}}");
    Polygon2D fromJson(kMemPhysics2D);
    JSONRead reader(text.c_str(), text.size(), 0);
    reader.Transfer(fromJson, "v");
    ASSERT_EQ(fromJson.GetPathCount(), 2u);
    ExpectPath(fromJson, 0, {{1, 2}, {3, 4}});
    EXPECT_EQ(fromJson.GetPath(1).size(), 0u);
}
} // namespace
