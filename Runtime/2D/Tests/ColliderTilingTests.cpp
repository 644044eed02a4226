#include <gtest/gtest.h>
#include <polyclipping/clipper.hpp>
#include <array>
#include <cmath>
#include <vector>
#include "Runtime/2D/ColliderTiling.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Logging/Tests/LogCapture.h"

namespace
{
// A 4 by 4 unit sprite with a border of 1, pivot in the centre.
SpriteTilingProperty Property(Vector2f newSize, int32_t drawMode = kSpriteDrawModeSliced)
{
    SpriteTilingProperty p;
    p.border = Vector4f(1, 1, 1, 1);
    p.pivot = Vector2f(0.5f, 0.5f);
    p.oldSize = Vector2f(4, 4);
    p.newSize = newSize;
    p.drawMode = drawMode;
    return p;
}

Polygon2D Square(float x0, float y0, float x1, float y1)
{
    Polygon2D polygon;
    const Vector2f points[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
    polygon.SetPath(0, points, 4);
    return polygon;
}

// Area and bounds of the union of every output path (the colliders merge them likewise).
struct Merged
{
    double area;
    Vector2f min, max;
};
Merged Merge(const Polygon2D& polygon)
{
    ClipperLib::Clipper clipper;
    Merged m{0, Vector2f(1e9f, 1e9f), Vector2f(-1e9f, -1e9f)};
    for (size_t i = 0; i < polygon.GetPathCount(); ++i)
    {
        ClipperLib::Path path;
        for (const Vector2f& p : polygon.GetPath(i))
        {
            path.push_back(ClipperLib::IntPoint(ClipperLib::cInt(std::lround(p.x * 1000)), ClipperLib::cInt(std::lround(p.y * 1000))));
            m.min = Vector2f(std::min(m.min.x, p.x), std::min(m.min.y, p.y));
            m.max = Vector2f(std::max(m.max.x, p.x), std::max(m.max.y, p.y));
        }
        if (!ClipperLib::Orientation(path))
            ClipperLib::ReversePath(path);
        clipper.AddPath(path, ClipperLib::ptSubject, true);
    }
    ClipperLib::Paths solution;
    clipper.Execute(ClipperLib::ctUnion, solution, ClipperLib::pftNonZero, ClipperLib::pftNonZero);
    for (const ClipperLib::Path& p : solution)
        m.area += ClipperLib::Area(p) / 1e6;
    return m;
}

class ColliderTilingTest : public LogCaptureTest
{
protected:
    void SetUp() override
    {
        LogCaptureTest::SetUp();
        InitializeJobSystem(2);
    }
    void TearDown() override
    {
        CleanupJobSystem();
        LogCaptureTest::TearDown();
    }
    Polygon2D Tile(const SpriteTilingProperty& property, const Polygon2D& input)
    {
        Polygon2D output;
        JobFence fence;
        TileColliderPolygon(fence, property, 3, input, output, 0.0025f);
        SyncJobFence(fence);
        return output;
    }
};
} // namespace

TEST(SpriteTilingProperty, DiffersOnAnyChangeButATinyThresholdOne)
{
    const SpriteTilingProperty a = Property(Vector2f(8, 4));
    SpriteTilingProperty b = a;
    EXPECT_FALSE(SpriteTilingProperty::Differs(a, b));
    b.adaptiveTilingThreshold += 0.0000005f;
    EXPECT_FALSE(SpriteTilingProperty::Differs(a, b));
    b.adaptiveTilingThreshold = a.adaptiveTilingThreshold + 0.000002f; // just past the tolerance
    EXPECT_TRUE(SpriteTilingProperty::Differs(a, b));
    b = a;
    b.newSize.y = 4.0001f;
    EXPECT_TRUE(SpriteTilingProperty::Differs(a, b));
    b = a;
    b.adaptiveTiling = true;
    EXPECT_TRUE(SpriteTilingProperty::Differs(a, b));
}

TEST_F(ColliderTilingTest, SlicedToTwiceTheWidthCoversTheNewSizeWithBordersKept)
{
    const Polygon2D out = Tile(Property(Vector2f(8, 4)), Square(-2, -2, 2, 2));
    ASSERT_EQ(out.GetPathCount(), 9u); // one piece per cell
    const Merged m = Merge(out);
    EXPECT_NEAR(m.area, 32.0, 1e-3);
    EXPECT_EQ(m.min, Vector2f(-4, -2));
    EXPECT_EQ(m.max, Vector2f(4, 2));
    // A plain rescale would make the left border 2 wide; the left column's pieces stay 1 wide.
    for (size_t i : {0u, 3u, 6u})
        for (const Vector2f& p : out.GetPath(i))
        {
            EXPECT_GE(p.x, -4.0f);
            EXPECT_LE(p.x, -3.0f);
        }
}

TEST_F(ColliderTilingTest, TiledContinuousRepeatsTheCentreAndCutsTheLastTile)
{
    // Centre column 5 wide against a 2-wide centre: 2.5 tiles.
    const Polygon2D out = Tile(Property(Vector2f(7, 4), kSpriteDrawModeTiled), Square(-2, -2, 2, 2));
    ASSERT_EQ(out.GetPathCount(), 15u); // rows of 1 + 3 + 1 pieces
    const Merged m = Merge(out);
    EXPECT_NEAR(m.area, 28.0, 1e-3);
    const float tileStart[3] = {-2.5f, -0.5f, 1.5f}, tileEnd[3] = {-0.5f, 1.5f, 2.5f};
    for (int k = 0; k < 3; ++k) // the centre cell's pieces follow cells 0, 1 (three) and 2 and 3
    {
        const Polygon2D::Path& piece = out.GetPath(6 + k);
        float lo = 1e9f, hi = -1e9f;
        for (const Vector2f& p : piece)
        {
            lo = std::min(lo, p.x);
            hi = std::max(hi, p.x);
            EXPECT_GE(p.y, -1.0f);
            EXPECT_LE(p.y, 1.0f);
        }
        EXPECT_FLOAT_EQ(lo, tileStart[k]) << k;
        EXPECT_FLOAT_EQ(hi, tileEnd[k]) << k;
    }
}

TEST_F(ColliderTilingTest, APointOutsideTheSpriteKeepsItsDistance)
{
    // One unit left of the sprite: one unit left of the new rectangle, not two.
    const Merged m = Merge(Tile(Property(Vector2f(8, 4)), Square(-3, -2, 2, 2)));
    EXPECT_FLOAT_EQ(m.min.x, -5.0f);
    EXPECT_FLOAT_EQ(m.max.x, 4.0f);
    EXPECT_NEAR(m.area, 36.0, 1e-3);

    // Narrower than its borders, the sprite's right border shrinks to half a unit wide (from
    // x = 0 to 0.5); the unit beyond the sprite stays a unit, not half of one.
    const Merged shrunk = Merge(Tile(Property(Vector2f(1, 4)), Square(-2, -2, 3, 2)));
    EXPECT_FLOAT_EQ(shrunk.min.x, -0.5f);
    EXPECT_FLOAT_EQ(shrunk.max.x, 1.5f);
    EXPECT_NEAR(shrunk.area, 8.0, 1e-3);
}

TEST_F(ColliderTilingTest, AShapeOnTheBorderLinesIsOneCentrePieceWalkedFromItsLastPoint)
{
    // A point on a border line belongs to the cell above or right of it, so the centre cell
    // takes the whole square; the walk starts with the edge from the last point.
    const Polygon2D out = Tile(Property(Vector2f(8, 4)), Square(-1, -1, 1, 1));
    ASSERT_EQ(out.GetPathCount(), 1u);
    const std::vector<Vector2f> expected = {{-3, 1}, {-3, -1}, {3, -1}, {3, 1}};
    EXPECT_EQ(std::vector<Vector2f>(out.GetPath(0).begin(), out.GetPath(0).end()), expected);
}

TEST_F(ColliderTilingTest, APieceBeyondAShrunkTiledBorderKeepsItsDistance)
{
    // At 1 by 7 the right border is half a unit wide (x = 0 to 0.5) and its 2.5 tiles of
    // height 2 start at y = -2.5; every tile is partial across. The square 0.5 to 1.5 beyond
    // the sprite's right edge stays that far beyond the new edge, in every tile.
    const Polygon2D out = Tile(Property(Vector2f(1, 7), kSpriteDrawModeTiled), Square(2.5f, -0.5f, 3.5f, 0.5f));
    ASSERT_EQ(out.GetPathCount(), 3u);
    const std::vector<Vector2f> rows[2] = {{{1, -1}, {1, -2}, {2, -2}, {2, -1}}, {{1, 1}, {1, 0}, {2, 0}, {2, 1}}};
    for (int row = 0; row < 2; ++row)
        EXPECT_EQ(std::vector<Vector2f>(out.GetPath(row).begin(), out.GetPath(row).end()), rows[row]) << row;
}

TEST_F(ColliderTilingTest, ClosePointsCollapseAndThinPiecesGo)
{
    Polygon2D input;
    // 0.001 apart on y, which the sliced size keeps at scale 1.
    const Vector2f points[5] = {{-0.5f, -0.5f}, {0.5f, -0.5f}, {0.5f, -0.499f}, {0.5f, 0.5f}, {-0.5f, 0.5f}};
    input.SetPath(0, points, 5);
    const Polygon2D out = Tile(Property(Vector2f(8, 4)), input);
    ASSERT_EQ(out.GetPathCount(), 1u);
    EXPECT_EQ(out.GetPath(0).size(), 4u);

    const Vector2f segment[2] = {{-0.5f, 0}, {0.5f, 0}};
    input.Clear();
    input.SetPath(0, segment, 2);
    EXPECT_EQ(Tile(Property(Vector2f(8, 4)), input).GetPathCount(), 0u);
}

TEST_F(ColliderTilingTest, UnusableSizesLogAndGiveNoShape)
{
    EXPECT_EQ(Tile(Property(Vector2f(NAN, 4)), Square(-2, -2, 2, 2)).GetPathCount(), 0u);
    EXPECT_EQ(Tile(Property(Vector2f(40002, 4), kSpriteDrawModeTiled), Square(-2, -2, 2, 2)).GetPathCount(), 0u);
    const std::vector<std::string> errors = ErrorTexts();
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_NE(errors[0].find("not finite"), std::string::npos) << errors[0];
    EXPECT_NE(errors[1].find("20000 by 1 tiles"), std::string::npos) << errors[1];
}

namespace
{
std::vector<std::array<float, 4>> Boxes(const SpriteTilingProperty& property, Vector2f lowerLeft, Vector2f upperRight)
{
    Polygon2D output;
    JobFence fence;
    TileColliderBox(fence, property, lowerLeft, upperRight, output, 0.0025f);
    SyncJobFence(fence);
    std::vector<std::array<float, 4>> boxes;
    for (size_t i = 0; i < output.GetPathCount(); ++i)
    {
        const Polygon2D::Path& p = output.GetPath(i);
        EXPECT_EQ(p.size(), 4u);
        EXPECT_EQ(p[0].x, p[1].x); // (x0, y0), (x0, y1), (x1, y1), (x1, y0)
        EXPECT_EQ(p[1].y, p[2].y);
        EXPECT_EQ(p[2].x, p[3].x);
        EXPECT_EQ(p[3].y, p[0].y);
        boxes.push_back({p[0].x, p[0].y, p[2].x, p[2].y});
    }
    return boxes;
}
} // namespace

TEST_F(ColliderTilingTest, ABoxCoveringTheSpriteStretchesToTheSlicedSize)
{
    // Without a top border the top row has no patch: the upper-right corner on the sprite's
    // top edge must count as the right edge cell, not the missing top-right one.
    const Vector4f borders[] = {Vector4f(1, 1, 1, 1), Vector4f(1, 1, 1, 0)};
    for (const Vector4f& border : borders)
    {
        SpriteTilingProperty property = Property(Vector2f(8, 4));
        property.border = border;
        const auto boxes = Boxes(property, Vector2f(-2, -2), Vector2f(2, 2));
        ASSERT_EQ(boxes.size(), 1u) << border.w;
        EXPECT_EQ(boxes[0], (std::array<float, 4>{-4, -2, 4, 2})) << border.w;
    }
}

TEST_F(ColliderTilingTest, ABoxInsideTheCentreOfATiledSpriteBecomesOneBoxPerTile)
{
    // The centre patch is 6 wide against a 2-wide centre: three tiles at x = -3, -1, 1.
    const auto boxes = Boxes(Property(Vector2f(8, 4), kSpriteDrawModeTiled), Vector2f(-0.5f, -0.5f), Vector2f(0.5f, 0.5f));
    ASSERT_EQ(boxes.size(), 3u);
    EXPECT_EQ(boxes[0], (std::array<float, 4>{-2.5f, -0.5f, -1.5f, 0.5f}));
    EXPECT_EQ(boxes[1], (std::array<float, 4>{-0.5f, -0.5f, 0.5f, 0.5f}));
    EXPECT_EQ(boxes[2], (std::array<float, 4>{1.5f, -0.5f, 2.5f, 0.5f}));
}

TEST_F(ColliderTilingTest, ABoxWhollyBeyondTheCentreRowGivesNoShape)
{
    // No bottom border: a box below the sprite counts as the middle row, yet lies below it.
    SpriteTilingProperty property = Property(Vector2f(8, 4));
    property.border = Vector4f(1, 0, 1, 1);
    EXPECT_TRUE(Boxes(property, Vector2f(-0.5f, -3.5f), Vector2f(0.5f, -2.5f)).empty());
}

TEST_F(ColliderTilingTest, ABoxFromABorderIntoTheTiledCentreTakesTheLargerTileGrid)
{
    // At 7 by 7 the bottom edge patch has 2.5 by 1 tiles of 2 by 1, the centre 2.5 by 2.5 of
    // 2 by 2 (tile corners at -2.5, -0.5, 1.5). The lower-left corner, in the bottom edge, is
    // placed in that patch's tiles only; above it the rows start at the centre's tile grid.
    // The upper-right corner, strictly inside the centre, is placed in every centre tile and
    // clamped to the visible part of the partial ones.
    SpriteTilingProperty property = Property(Vector2f(7, 7), kSpriteDrawModeTiled);
    const auto boxes = Boxes(property, Vector2f(-0.5f, -2), Vector2f(0.5f, 0.5f));
    const std::vector<std::array<float, 4>> expected = {
        {-2, -3.5f, -1, -1},
        {0, -3.5f, 1, -1},
        {2, -3.5f, 2.5f, -1},
        {-2.5f, -0.5f, -1, 1},
        {-0.5f, -0.5f, 1, 1},
        {1.5f, -0.5f, 2.5f, 1},
        {-2.5f, 1.5f, -1, 2.5f},
        {-0.5f, 1.5f, 1, 2.5f},
        {1.5f, 1.5f, 2.5f, 2.5f},
    };
    EXPECT_EQ(boxes, expected);
}

TEST_F(ColliderTilingTest, ABoxInACellTheLayoutDroppedTakesItsNeighboursPatch)
{
    // At a height of 2 the centre row has no height and no patch: the centre cell takes the
    // bottom edge's patch (origin (-1, -2) in the old grid, placed at (-3, -1), x scaled by 3).
    // Beyond that cell's top the corners keep their distance unscaled.
    const auto boxes = Boxes(Property(Vector2f(8, 2)), Vector2f(-0.5f, -0.5f), Vector2f(0.5f, 0.5f));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0], (std::array<float, 4>{-1.5f, 0.5f, 1.5f, 1.5f}));
}
