// Line paths, edge colliders and the fractal outlines with their visualisers, against points
// worked out by hand.
#include <gtest/gtest.h>
#include <cmath>
#include "Managed/Game/Level/LevelTypes.h"
#include "Managed/Game/Tests/GameFakeEngine.h"

namespace gametests
{
namespace
{
using namespace Brellix::Game;
using VexalEngine::GameObject;
using VexalEngine::Rigidbody2D;
using VexalEngine::Transform;
using VexalEngine::Keyframe;

Vector3Array* Points(std::initializer_list<Vector3> points)
{
    Vector3Array* array = Vector3Array::New(int32_t(points.size()));
    std::copy(points.begin(), points.end(), array->Elements());
    return array;
}

class GameLineShapes : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InstallGameFakes();
        Fake().Clear();
    }
};

TEST_F(GameLineShapes, APathDrawsItsMarkersLocalPositionsAndAnEdgeColliderTakesTheLinesPointsFlat)
{
    VexalEngine::GameObject* object = MakeGameObject("Path");
    auto* path = AddTo<LinePathDrawer>(object);
    auto* line = NewLive<LineRenderer>();
    Fake().components[path] = line;
    const float local[3][3] = {{0, 0, 1}, {3, 4, 2}, {3, 8, 3}};
    for (const auto& p : local)
    {
        auto* marker = NewLive<VexalEngine::Transform>();
        std::copy(p, p + 3, Fake().poses[marker].localPosition);
        std::copy(p, p + 3, Fake().poses[marker].position);
        path->points->Add(marker);
    }
    path->Start();
    EXPECT_EQ(Fake().linePositions[line], (std::vector<float>{0, 0, 1, 3, 4, 2, 3, 8, 3}));
    EXPECT_FLOAT_EQ(path->SegmentLength(1), std::sqrt(26.0f));
    EXPECT_FLOAT_EQ(path->TotalLength(), std::sqrt(26.0f) + std::sqrt(17.0f));

    auto* edges = AddTo<LineEdgeCollider>(MakeGameObject("Edges"));
    edges->line = line;
    edges->edgeCollider = Bare<EdgeCollider2D>();
    edges->Rebuild();
    EXPECT_EQ(Fake().edgePoints[edges->edgeCollider], (std::vector<float>{0, 0, 3, 4, 3, 8}));

    auto* lone = AddTo<StaticLinePath>(MakeGameObject("Lone"));
    lone->points->Add(NewLive<VexalEngine::Transform>());
    EXPECT_EQ(lone->TotalLength(), 0.0f);
}

// A shape's vertices as the awake message lays them out, before any bending.
Vector3Array* Outline(int32_t shape, int32_t orientation)
{
    auto* fractal = NewLive<FractalShape>();
    fractal->shape = shape;
    fractal->orientation = orientation;
    fractal->radius = 1.0f;
    fractal->ReadTables();
    return fractal->Vertices(true);
}

TEST_F(GameLineShapes, TheTablesPickTheStartAndTheStepsGoRoundTheAxisAndClose)
{
    Vector3Array* square = Outline(1, 1);
    ASSERT_EQ(square->Length(), 5u);
    const float h = std::sqrt(0.5f);
    EXPECT_VECTOR(square->Elements()[0], -h, h, 0.0f);
    EXPECT_VECTOR(square->Elements()[1], -h, -h, 0.0f);
    EXPECT_VECTOR(square->Elements()[2], h, -h, 0.0f);
    EXPECT_VECTOR(square->Elements()[4], -h, h, 0.0f);

    Vector3Array* heptagon = Outline(4, 1);
    ASSERT_EQ(heptagon->Length(), 8u);
    for (int32_t i = 0; i < 7; ++i)
    {
        const Vector3 a = heptagon->Elements()[i], b = heptagon->Elements()[i + 1];
        EXPECT_NEAR(std::atan2(a.x * b.y - a.y * b.x, a.x * b.x + a.y * b.y), 2.0f * 3.14159265f / 7.0f, 1e-5f) << i;
    }
    EXPECT_VECTOR(heptagon->Elements()[7], heptagon->Elements()[0].x, heptagon->Elements()[0].y, 0.0f);

    // An unknown shape is a triangle from the start vector; orientation 0 turns about y.
    Vector3Array* fallback = Outline(9, 0);
    ASSERT_EQ(fallback->Length(), 4u);
    EXPECT_VECTOR(fallback->Elements()[0], 1.0f, 0.0f, 0.0f);
    EXPECT_VECTOR(fallback->Elements()[1], -0.5f, 0.0f, -std::sqrt(0.75f));
}

TEST_F(GameLineShapes, BezierSmoothingTakesEveryThreePointsAtItsStepsAndAStepCountBelowOneStillEnds)
{
    Vector3Array* points = Points({{0, 0, 0}, {1, 2, 0}, {2, 0, 0}});
    Vector3Array* smoothed = FractalShape::Smooth(points, 2);
    ASSERT_EQ(smoothed->Length(), 3u);
    EXPECT_VECTOR(smoothed->Elements()[0], 0.0f, 0.0f, 0.0f);
    EXPECT_VECTOR(smoothed->Elements()[1], 1.0f, 1.0f, 0.0f); // t 0.5: the midpoint of (0.5, 1) and (1.5, 1)
    EXPECT_VECTOR(smoothed->Elements()[2], 2.0f, 0.0f, 0.0f);
    for (int32_t steps : {0, -3})
    {
        Vector3Array* coarse = FractalShape::Smooth(points, steps);
        ASSERT_EQ(coarse->Length(), 2u) << steps;
        EXPECT_VECTOR(coarse->Elements()[1], 2.0f, 0.0f, 0.0f);
    }
    EXPECT_EQ(FractalShape::Smooth(Points({{0, 0, 0}, {1, 0, 0}}), 2)->Length(), 0u) << "no run of three";
}

TEST_F(GameLineShapes, ASnowflakePassRaisesAPeakAtTheMiddleOfEachEdgeOfATriangle)
{
    auto* fractal = NewLive<FractalShape>();
    fractal->rotationAxis = Vector3{0, 0, 1};
    fractal->edges = ShapeEdgeList::Create();
    fractal->smoothSteps = 2;
    const float peak = std::sqrt(3.0f) / 6.0f; // a third of the side 3 rises to the height of a side-1 triangle
    const Keyframe keys[] = {Keyframe::Make(0, 0), Keyframe::Make(1.0f / 3, 0), Keyframe::Make(0.5f, peak), Keyframe::Make(2.0f / 3, 0), Keyframe::Make(1, 0)};
    fractal->bendKeys = KeyframeArray::New(5);
    std::copy(std::begin(keys), std::end(keys), fractal->bendKeys->Elements());
    const float low = -1.5f * std::sqrt(3.0f);
    fractal->Bend(Points({{0, 0, 0}, {3, 0, 0}, {1.5f, low, 0}, {0, 0, 0}}), false, 1.0f);

    ASSERT_EQ(fractal->bentPoints->Length(), 13u);
    const Vector3* bent = fractal->bentPoints->Elements();
    const Vector3* straight = fractal->straightPoints->Elements();
    EXPECT_VECTOR(bent[1], 1.0f, 0.0f, 0.0f);
    EXPECT_VECTOR(bent[2], 1.5f, std::sqrt(0.75f), 0.0f);
    EXPECT_VECTOR(straight[2], 1.5f, 0.0f, 0.0f);
    EXPECT_VECTOR(bent[3], 2.0f, 0.0f, 0.0f);
    EXPECT_VECTOR(bent[6], 3.0f, -std::sqrt(3.0f), 0.0f);
    EXPECT_VECTOR(bent[10], 0.0f, -std::sqrt(3.0f), 0.0f);
    EXPECT_VECTOR(bent[12], 0.0f, 0.0f, 0.0f);
    EXPECT_EQ(fractal->passCount, 1);
    EXPECT_EQ(fractal->smoothedPoints->Length(), 18u);

    fractal->Bend(Points({{0, 0, 0}, {3, 0, 0}, {0, 0, 0}}), true, 1.0f);
    // Inverted: to the other side.
    EXPECT_VECTOR(fractal->bentPoints->Elements()[2], 1.5f, -std::sqrt(0.75f), 0.0f);
}

SpectrumBands* Bands(std::initializer_list<float> buffered)
{
    auto* bands = NewLive<SpectrumBands>();
    std::copy(buffered.begin(), buffered.end(), bands->audioBandBuffer->Elements());
    return bands;
}

TEST_F(GameLineShapes, ALaserBeamBendsEachSideByItsBandAndTheClosingPointFollowsTheLastSide)
{
    auto* beam = NewLive<LaserBeam>();
    beam->sides = 3;
    beam->passCount = 1;
    beam->straightPoints = Points({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}, {6, 0, 0}});
    beam->bentPoints = Points({{0, 2, 0}, {1, 2, 0}, {2, 2, 0}, {3, 2, 0}, {4, 2, 0}, {5, 2, 0}, {6, 2, 0}});
    beam->currentPoints = Vector3Array::New(7);
    beam->sideValues = FloatArray::New(3);
    beam->sideBands = IntArray::New(3);
    const int32_t sideBands[] = {2, 0, 1};
    std::copy(std::begin(sideBands), std::end(sideBands), beam->sideBands->Elements());
    beam->spectrum = Bands({0.5f, 1.0f, 0.0f});
    beam->line = NewLive<LineRenderer>();
    beam->Update();
    EXPECT_EQ(Fake().linePositions[beam->line], (std::vector<float>{0, 0, 0, 1, 0, 0, 2, 1, 0, 3, 1, 0, 4, 2, 0, 5, 2, 0, 6, 2, 0}));
    EXPECT_EQ(beam->sideValues->Elements()[1], 0.5f);
}

TEST_F(GameLineShapes, ATrailRunnerArrivingAtTheLastPointGoesOnToIndexOneNotZero)
{
    auto* styler = NewLive<TrailStyler>();
    styler->straightPoints = Points({{0, 0, 0}, {4, 0, 0}, {4, 4, 0}, {0, 0, 0}});
    styler->bentPoints = styler->straightPoints;
    styler->spectrum = Bands({});
    styler->minSpeed = 2.0f;
    styler->maxSpeed = 9.0f;
    styler->runners = TrailRunnerList::Create();
    auto* runner = vexrt::New<TrailRunner>();
    runner->runnerObject = MakeGameObject("Runner");
    runner->targetIndex = 3;
    runner->target = Vector3{0, 0, 0};
    styler->runners->Add(runner);
    Fake().deltaTime = 0.5f;
    styler->Move();
    EXPECT_EQ(runner->targetIndex, 1);
    EXPECT_VECTOR(runner->target, 4.0f, 0.0f, 0.0f);
    const float* at = Fake().poses[TransformOfObject(runner->runnerObject)].localPosition;
    // At the quiet speed, 2 a second.
    EXPECT_VECTOR((Vector3{at[0], at[1], at[2]}), 1.0f, 0.0f, 0.0f);
    styler->Move();
    EXPECT_VECTOR((Vector3{at[0], at[1], at[2]}), 2.0f, 0.0f, 0.0f);
    EXPECT_EQ(runner->targetIndex, 1);
}
} // namespace
} // namespace gametests
