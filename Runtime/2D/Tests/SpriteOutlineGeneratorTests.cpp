#include <gtest/gtest.h>
#include <polyclipping/clipper.hpp>
#include <cmath>
#include <algorithm>
#include <array>
#include <functional>
#include <vector>
#include "Runtime/2D/SpriteOutlineGenerator.h"
#include "Runtime/Math/Random.h"

namespace
{
// RGBA pixels, alpha 255 where `solid` says so, else 0.
std::vector<uint8_t> Pixels(int w, int h, const std::function<bool(int, int)>& solid)
{
    std::vector<uint8_t> p(size_t(w) * h * 4, 0);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            p[(size_t(y) * w + x) * 4 + 3] = solid(x, y) ? 255 : 0;
    return p;
}

// The system's request: tolerance 200, holes on, extrusion 1, mode 1, tolerance 0.75, offset 1.
void GenerateAsTheSystemDoes(SpriteOutlineGenerator& g, const std::vector<uint8_t>& p, int w, int h)
{
    g.Generate(p.data(), w, h, 200, true, 1, 1, 0.75f, 1.0f);
}

double SignedArea(const std::vector<SpriteOutlinePoint>& pts)
{
    double a = 0;
    for (size_t i = 0; i < pts.size(); ++i)
    {
        const SpriteOutlinePoint &p = pts[i], &q = pts[(i + 1) % pts.size()];
        a += double(p.x) * q.y - double(q.x) * p.y;
    }
    return a / 2;
}

// A square frame with a transparent square hole of side `hole` in the middle.
std::vector<uint8_t> Frame(int side, int hole)
{
    const int lo = (side - hole) / 2;
    return Pixels(side, side, [&](int x, int y) { return !(x >= lo && x < lo + hole && y >= lo && y < lo + hole); });
}
struct Traced
{
    std::vector<OutlineCorner> contour;
    float area = 0;
    bool outer = false;
};

// The grids of the block, then its first contour.
Traced TraceFirst(SpriteOutlineGenerator& g, const std::vector<uint8_t>& p, int w, int h, int extrusion)
{
    Traced t;
    g.BuildGrids(p.data(), w, h, 200, extrusion);
    EXPECT_TRUE(g.TraceContour(t.contour, t.area, t.outer));
    return t;
}
} // namespace

TEST(SpriteOutlineGenerator, ASinglePixelBecomesThePlusContour)
{
    const std::vector<uint8_t> p = Pixels(5, 5, [](int x, int y) { return x == 2 && y == 2; });
    SpriteOutlineGenerator g;
    Traced t = TraceFirst(g, p, 5, 5, 1);
    const std::vector<OutlineCorner> expected = {{2, 1}, {3, 1}, {4, 2}, {4, 3}, {3, 4}, {2, 4}, {1, 3}, {1, 2}};
    EXPECT_EQ(t.contour, expected);
    EXPECT_EQ(t.area, 7.0f);
    EXPECT_TRUE(t.outer);
    EXPECT_FALSE(g.TraceContour(t.contour, t.area, t.outer)); // the contour consumed everything
}

TEST(SpriteOutlineGenerator, AlphaMustExceedTheTolerance)
{
    std::vector<uint8_t> p(4 * 4 * 4, 0);
    for (size_t i = 3; i < p.size(); i += 4)
        p[i] = 200;
    SpriteOutlineGenerator g;
    GenerateAsTheSystemDoes(g, p, 4, 4);
    EXPECT_EQ(g.GetOutlineCount(), 0u);
    p[3 + 4 * 5] = 201;
    GenerateAsTheSystemDoes(g, p, 4, 4);
    EXPECT_EQ(g.GetOutlineCount(), 1u);
    g.Generate(p.data(), 0, 4, 200, true, 1, 1, 0.75f, 1.0f);
    EXPECT_EQ(g.GetOutlineCount(), 0u);
}

TEST(SpriteOutlineGenerator, HolesAreKeptFromSixBySixAndTracedOnePixelInside)
{
    SpriteOutlineGenerator g;
    const std::vector<uint8_t> kept = Frame(16, 6);
    Traced t = TraceFirst(g, kept, 16, 16, 1);
    EXPECT_TRUE(t.outer);
    EXPECT_EQ(t.area, 256.0f);
    std::vector<OutlineCorner>& contour = t.contour;
    float& area = t.area;
    bool& outer = t.outer;
    ASSERT_TRUE(g.TraceContour(contour, area, outer));
    EXPECT_FALSE(outer);
    EXPECT_EQ(std::fabs(area), 4.0f);
    EXPECT_EQ(contour[0], (OutlineCorner{7, 7})); // the 4 by 4 hole's corners run 6..10; traced inside
    EXPECT_FALSE(g.TraceContour(contour, area, outer));

    GenerateAsTheSystemDoes(g, kept, 16, 16);
    ASSERT_EQ(g.GetOutlineCount(), 2u);
    EXPECT_EQ(g.GetOutline(0).kind, '+');
    EXPECT_EQ(g.GetOutline(1).kind, '-');
    EXPECT_EQ(g.GetOutline(1).area, 4.0f);

    const std::vector<uint8_t> dropped = Frame(16, 5);
    GenerateAsTheSystemDoes(g, dropped, 16, 16);
    EXPECT_EQ(g.GetOutlineCount(), 1u);
    g.Generate(kept.data(), 16, 16, 200, false, 1, 1, 0.75f, 1.0f);
    EXPECT_EQ(g.GetOutlineCount(), 1u); // hole detection off
}

TEST(SpriteOutlineGenerator, AnIslandInAHoleIsTracedAfterItAsAnOuterOutline)
{
    // 30 by 30 frame with a 16 by 16 hole holding a 4 by 4 island.
    const std::vector<uint8_t> p = Pixels(30, 30, [](int x, int y) {
        const bool inHole = x >= 7 && x < 23 && y >= 7 && y < 23;
        const bool island = x >= 13 && x < 17 && y >= 13 && y < 17;
        return !inHole || island;
    });
    SpriteOutlineGenerator g;
    GenerateAsTheSystemDoes(g, p, 30, 30);
    ASSERT_EQ(g.GetOutlineCount(), 3u);
    EXPECT_EQ(g.GetOutline(0).kind, '+');
    EXPECT_EQ(g.GetOutline(1).kind, '-');
    EXPECT_LT(SignedArea(g.GetOutline(1).points), 0.0); // holes run clockwise
    EXPECT_EQ(g.GetOutline(2).kind, '+');
    EXPECT_GT(SignedArea(g.GetOutline(2).points), 0.0);
}

TEST(SpriteOutlineGenerator, OuterOutlinesStayInTheBlockWithWholeCoordinates)
{
    const std::vector<uint8_t> p = Pixels(12, 9, [](int x, int y) { return (x - 6) * (x - 6) + (y - 4) * (y - 4) < 30; });
    SpriteOutlineGenerator g;
    GenerateAsTheSystemDoes(g, p, 12, 9);
    ASSERT_GE(g.GetOutlineCount(), 1u);
    for (size_t i = 0; i < g.GetOutlineCount(); ++i)
        for (const SpriteOutlinePoint& q : g.GetOutline(i).points)
        {
            EXPECT_EQ(q.x, std::floor(q.x));
            EXPECT_EQ(q.y, std::floor(q.y));
            if (g.GetOutline(i).kind == '+')
            {
                EXPECT_GE(q.x, 0.0f);
                EXPECT_LE(q.x, 12.0f);
                EXPECT_GE(q.y, 0.0f);
                EXPECT_LE(q.y, 9.0f);
            }
        }
}

TEST(SpriteOutlineGenerator, SimplificationLeavesOneFewerThanTheTarget)
{
    // A counter-clockwise 20 by 20 square with extra points on its right and top edges:
    // those can go at no cost, the corners cannot.
    const struct
    {
        int right, top;
        size_t left;
    } cases[] = {{0, 0, 4}, {1, 0, 4}, {10, 9, 4}, {18, 18, 9}};
    for (const auto& c : cases)
    {
        SpriteOutline o;
        o.blockWidth = o.blockHeight = 20;
        o.kind = '-'; // not clipped
        auto add = [&](float x, float y) {
            SpriteOutlinePoint p{};
            p.x = x;
            p.y = y;
            o.savedPoints.push_back(p);
        };
        add(0, 0);
        add(20, 0);
        for (int i = 1; i <= c.right; ++i)
            add(20, 20.0f * i / (c.right + 1));
        add(20, 20);
        for (int i = 1; i <= c.top; ++i)
            add(20 - 20.0f * i / (c.top + 1), 20);
        add(0, 20);
        const size_t n = o.savedPoints.size();
        SpriteOutlineGenerator::Simplify(o, 0.75f);
        EXPECT_EQ(o.points.size(), c.left) << n;
        int corners = 0; // only edge points went
        for (const SpriteOutlinePoint& p : o.points)
            corners += (p.x == 0 || p.x == 20) && (p.y == 0 || p.y == 20);
        EXPECT_EQ(corners, 4) << n;
    }
}

TEST(SpriteOutlineGenerator, FetchingDropsRepeatedAndStraightCorners)
{
    auto points = [](std::initializer_list<std::pair<float, float>> xy) {
        std::vector<SpriteOutlinePoint> pts;
        for (auto [x, y] : xy)
        {
            SpriteOutlinePoint p{};
            p.x = x;
            p.y = y;
            pts.push_back(p);
        }
        return pts;
    };
    const struct
    {
        std::vector<SpriteOutlinePoint> in;
        size_t left;
    } cases[] = {
        {points({{0, 0}, {5, 0}, {10, 0}, {10, 10}, {10, 10}, {0, 10}}), 4}, // a midpoint and a repeat
        {points({{5, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 0}}), 4},           // the first point on the closing edge
        {points({{0, 0}, {10, 0}, {10, 10}, {0, 10}, {0, 5}}), 4},           // the last point on it
        {points({{0, 0}, {10, 0}, {10, 10}, {0, 10}}), 4},
    };
    for (const auto& c : cases)
    {
        std::vector<SpriteOutlinePoint> pts = c.in;
        SpriteOutlineGenerator::RemoveStraightCorners(pts);
        ASSERT_EQ(pts.size(), c.left);
        for (const SpriteOutlinePoint& q : pts)
            EXPECT_TRUE((q.x == 0 || q.x == 10) && (q.y == 0 || q.y == 10)) << q.x << "," << q.y;
    }

    // The whole solid block fetches as its four corners.
    const std::vector<uint8_t> p = Pixels(10, 10, [](int, int) { return true; });
    SpriteOutlineGenerator g;
    GenerateAsTheSystemDoes(g, p, 10, 10);
    ASSERT_EQ(g.GetOutlineCount(), 1u);
    EXPECT_EQ(g.GetOutline(0).points.size(), 4u);
}

TEST(SpriteOutlineGenerator, AUShapeHasItsInnerCornersCutDiagonally)
{
    // Two 3-pixel-wide walls on a 3-pixel floor, 8 high and 9 wide; no extrusion.
    const std::vector<uint8_t> p = Pixels(9, 8, [](int x, int y) { return y < 3 || x < 3 || x >= 6; });
    SpriteOutlineGenerator g;
    const std::vector<OutlineCorner> contour = TraceFirst(g, p, 9, 8, 0).contour;
    for (const OutlineCorner& c : {OutlineCorner{3, 3}, OutlineCorner{6, 3}}) // where the walls meet the floor
        EXPECT_EQ(std::count(contour.begin(), contour.end(), c), 0) << c.x << "," << c.y;
    EXPECT_EQ(std::count(contour.begin(), contour.end(), OutlineCorner{3, 4}), 1);
    EXPECT_EQ(std::count(contour.begin(), contour.end(), OutlineCorner{4, 3}), 1);
}

TEST(SpriteOutlineGenerator, EverySolidPixelOfARandomBlobIsInsideAnOutline)
{
    Rand rand(5);
    for (int round = 0; round < 30; ++round)
    {
        const int w = 24 + int(rand.GetUInt() % 24), h = 24 + int(rand.GetUInt() % 24);
        // A few overlapping discs with a few holes punched.
        std::vector<std::array<int, 4>> discs; // x, y, r^2, solid
        for (int k = 0; k < 6; ++k)
            discs.push_back({int(rand.GetUInt() % w), int(rand.GetUInt() % h), 4 + int(rand.GetUInt() % 60), k < 4});
        const std::vector<uint8_t> p = Pixels(w, h, [&](int x, int y) {
            bool s = false;
            for (const auto& d : discs)
                if ((x - d[0]) * (x - d[0]) + (y - d[1]) * (y - d[1]) < d[2])
                    s = d[3] != 0 ? true : false;
            return s;
        });
        SpriteOutlineGenerator g;
        GenerateAsTheSystemDoes(g, p, w, h);
        std::vector<ClipperLib::Path> outers, holes;
        for (size_t i = 0; i < g.GetOutlineCount(); ++i)
        {
            const SpriteOutline o = g.GetOutline(i);
            ClipperLib::Path path;
            for (const SpriteOutlinePoint& q : o.points)
                path.push_back(ClipperLib::IntPoint(ClipperLib::cInt(q.x * 2), ClipperLib::cInt(q.y * 2)));
            (o.kind == '+' ? outers : holes).push_back(path);
        }
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x)
            {
                if (p[(size_t(y) * w + x) * 4 + 3] == 0)
                    continue;
                const ClipperLib::IntPoint centre(2 * x + 1, 2 * y + 1);
                bool inOuter = false, inHole = false;
                for (const auto& o : outers)
                    inOuter = inOuter || ClipperLib::PointInPolygon(centre, o) == 1;
                for (const auto& o : holes)
                    inHole = inHole || ClipperLib::PointInPolygon(centre, o) != 0;
                EXPECT_TRUE(inOuter && !inHole) << "round " << round << " pixel " << x << "," << y;
            }
    }
}
