// The tessellator against GLU's tessellator and Clipper's unions, on generated contour sets.
#include <random>
#include <string>
#include "Runtime/2D/Tessellation/Tests/TessellatorOracles.h"
#include "Runtime/2D/Tessellation/Tests/TessellatorShapes.h"

using namespace tessoracle;

namespace
{
struct NamedSet
{
    std::string name;
    ContourSet contours;
};

std::vector<NamedSet> GeneratedSets()
{
    std::vector<NamedSet> sets = {
        {"pentagram", {Star(5, 2, 4.0f, 0, 0)}},
        {"seven-point star", {Star(7, 3, 5.0f, 1.0f, -2.0f)}},
        {"clockwise star", {Reversed(Star(9, 4, 3.0f, 0, 0))}},
        {"square with hole, same orientation", {Square(0, 0, 10), Square(3, 3, 4)}},
        {"square with hole, opposite orientation", {Square(0, 0, 10), Reversed(Square(3, 3, 4))}},
        {"figure eight", {FigureEight()}},
        {"repeated and collinear points", {WithRepeatsAndMidpoints(Square(-2, -2, 4))}},
        {"contours sharing a vertex", {Square(0, 0, 2), Square(2, 2, 2)}},
        {"overlapping squares", {Square(0, 0, 4), Square(2, 1, 4), Square(1, 2, 4)}},
        {"all points collinear", {{{0, 0}, {1, 1}, {2, 2}, {3, 3}}, {{5, 5}, {-1, -1}}}},
        {"star with hole", {Star(64, 27, 10.0f, 0, 0), Reversed(Circle(16, 2.0f, 0, 0))}},
    };
    std::mt19937 random(79);
    for (int i = 0; i < 24; ++i)
        sets.push_back({"random " + std::to_string(i), RandomContours(random, 1 + i % 3, 5 + i % 9)});
    return sets;
}

double Tolerance(const ContourSet& set)
{
    double extent = 1;
    for (const Contour& c : set)
        for (const Point& p : c)
            extent = std::max(extent, double(std::fabs(p.x)) + std::fabs(p.y));
    return 2e-4 * extent * extent;
}

TEST(TessellatorOracles, AreasMatchGluAndUnionsMatchClipperUnderEveryRule)
{
    for (const NamedSet& set : GeneratedSets())
        for (int rule = 0; rule <= 4; ++rule)
            for (int polySize : {3, 8})
            {
                const std::string what = set.name + ", rule " + std::to_string(rule) + ", size " + std::to_string(polySize);
                const Result ours = RunOurs(set.contours, rule, polySize);
                ASSERT_EQ(ours.ok, 1) << what;
                EXPECT_NEAR(std::fabs(OutputArea(ours)), GluArea(set.contours, rule), Tolerance(set.contours)) << what;
                ClipperLib::PolyFillType fill;
                if (ClipperFill(rule, InputSignedArea(set.contours), fill))
                {
                    EXPECT_NEAR(DifferenceFromClipper(set.contours, ours, fill), 0.0, Tolerance(set.contours)) << what;
                }
                ExpectWellFormedElements(ours, what.c_str(), InputSignedArea(set.contours) < 0 ? -1 : 1);
            }
}

TEST(TessellatorOracles, DelaunayRefinementKeepsTheAreaAndWellFormedPolygonsOnCoarseGrids)
{
    // Integer points in [-4, 4]: repeated, collinear and cocircular corners, where a flip between
    // faces that are not two triangles of a convex quad would tangle the mesh.
    std::mt19937 random(7);
    for (int i = 0; i < 200; ++i)
    {
        const ContourSet set = RandomContours(random, 1 + i % 4, 3 + i % 9, 4, 1.0f);
        for (int rule = 0; rule <= 4; ++rule)
            for (int polySize : {3, 4, 8})
            {
                const std::string what = "set " + std::to_string(i) + ", rule " + std::to_string(rule) + ", size " + std::to_string(polySize);
                const Result ours = RunOurs(set, rule, polySize, kTessPolygons, nullptr, true);
                ASSERT_EQ(ours.ok, 1) << what;
                EXPECT_NEAR(std::fabs(OutputArea(ours)), GluArea(set, rule), Tolerance(set)) << what;
                // Flips keep the orientation the sweep chose (with crossings, not always the
                // input's), which the unrefined polygons show.
                const Result unrefined = RunOurs(set, rule, polySize);
                ExpectWellFormedElements(ours, what.c_str(), OutputArea(unrefined) < 0 ? -1 : 1, 8.0);
            }
    }
}

TEST(TessellatorOracles, GluAndClipperAgreeOnTheTwoReferenceShapes)
{
    // The oracles themselves, on shapes whose answers are known by hand.
    const ContourSet squareWithHole = {Square(0, 0, 10), Square(3, 3, 4)};
    const ContourSet eight = {FigureEight()};
    const double holeArea[] = {84, 100, 100, 0, 16};
    const double eightArea[] = {5, 5, 4, 1, 0};
    for (int rule = 0; rule <= 4; ++rule)
    {
        EXPECT_NEAR(GluArea(squareWithHole, rule), holeArea[rule], 1e-9) << rule;
        EXPECT_NEAR(GluArea(eight, rule), eightArea[rule], 1e-9) << rule;
        ClipperLib::PolyFillType fill;
        if (ClipperFill(rule, 1, fill))
        {
            EXPECT_NEAR(std::fabs(PathsArea(ClipperUnion(ToPaths({squareWithHole.begin(), squareWithHole.end()}), fill))), holeArea[rule], 1e-9) << rule;
            EXPECT_NEAR(std::fabs(PathsArea(ClipperUnion(ToPaths({eight.begin(), eight.end()}), fill))), eightArea[rule], 1e-9) << rule;
        }
    }
}
} // namespace
