#include <gtest/gtest.h>
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdate.h"
#include "Runtime/ParticleSystem/Tests/ParticleTestBytes.h"
#include "Runtime/ParticleSystem/Tests/ParticleTestRandom.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"

namespace
{
// n particles at the origin, a quarter into a 1 s life, a trail module in particle mode with
// point lifetime 1 (a share of the particle's lifetime) and minimum distance 0.5.
struct TrailRig
{
    ParticleBuffer p{kMemParticles};
    ParticleSystemReadOnlyState state{kMemParticles};
    ParticleSystemRuntimeState runtime{kMemParticles};
    ParticleSystemUpdateData data{kMemParticles};
    TrailModule trail{kMemParticles};

    explicit TrailRig(size_t n)
    {
        p.Reserve(8);
        p.Resize(n);
        for (size_t i = 0; i < n; ++i)
        {
            for (int a = 0; a < 3; ++a)
                p.position[a][i] = 0.0f;
            p.size[0][i] = 1.0f;
            p.randomSeed[i] = 77u + uint32_t(i);
            p.agePercent[i] = 25.0f;
            p.invStartLifetime[i] = 1.0f;
        }
        p.EnableTrailHistory();
        state.moveWithTransform = 0;
        runtime.localToWorld = Matrix4x4f::identity;
        data.state = &state;
        data.runtime = &runtime;
        trail.enabled = true;
        trail.minVertexDistance = 0.5f;
    }
    void Step(float dt) { trail.Update(data, p, 0, p.GetParticleCount(), dt); }
    void MoveX(size_t i, float x) { p.position[0][i] = x; }
    uint64_t Count(size_t i) const { return p.trails.count[i]; }
    // Recorded x positions, oldest first.
    std::vector<float> Xs(size_t i)
    {
        std::vector<float> out;
        for (uint64_t k = 0; k < p.trails.count[i]; ++k)
            out.push_back(p.trails.Ring(i)[(p.trails.start[i] + k) % p.trails.ringLength].values[0]);
        return out;
    }
};
} // namespace

TEST(TrailModule, PointsAreThinnedByTheMinimumDistance)
{
    TrailRig r(1);
    r.Step(0.1f);
    r.Step(0.1f); // standing still: nothing more
    EXPECT_EQ(r.Count(0), 1u);
    r.MoveX(0, 0.5f); // exactly the distance: not farther
    r.Step(0.1f);
    EXPECT_EQ(r.Count(0), 1u);
    r.MoveX(0, 0.51f);
    r.Step(0.1f);
    EXPECT_EQ(r.Xs(0), (std::vector<float>{0.0f, 0.51f}));
    EXPECT_FLOAT_EQ(r.p.trails.Ring(0)[r.p.trails.writeIndex[0]].values[3], 0.4f);

    // Distance 0: every step that moved at all records.
    r.trail.minVertexDistance = 0.0f;
    r.MoveX(0, 0.52f);
    r.Step(0.1f);
    r.Step(0.1f);
    EXPECT_EQ(r.Count(0), 3u);
}

TEST(TrailModule, TheOldestPointWaitsForTheOneAfterIt)
{
    // Point lifetime 1 s: a point recorded at clock c expires once the clock passes c + 1.
    TrailRig r(2);
    r.Step(0.25f); // both record at 0.25
    r.MoveX(0, 1.0f);
    r.Step(0.25f); // particle 0 records again at 0.5
    EXPECT_EQ(r.Count(0), 2u);
    EXPECT_EQ(r.Count(1), 1u);
    r.Step(0.75f); // clock 1.25: not past 0.25 + 1
    EXPECT_EQ(r.Count(1), 1u);
    r.Step(0.125f); // 1.375: the lone point goes (and the still particle records anew); the pair keeps its oldest
    ASSERT_EQ(r.Count(1), 1u);
    EXPECT_EQ(r.p.trails.Ring(1)[r.p.trails.start[1]].values[3], 1.375f);
    EXPECT_EQ(r.Count(0), 2u);
    r.Step(0.25f); // 1.625 > 0.5 + 1: the second-oldest has expired, the oldest goes
    EXPECT_EQ(r.Xs(0), (std::vector<float>{1.0f}));
}

TEST(TrailModule, RatioAgeAndSizeDecideWhoRecordsAndForHowLong)
{
    TrailRig r(4);
    r.trail.ratio = 0.0f;
    r.Step(0.1f);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(r.Count(i), 0u);
    r.trail.ratio = 1.0f;
    r.p.agePercent[3] = 100.0f; // at the end of its life: no new points
    r.Step(0.1f);
    EXPECT_EQ(r.Count(0), 1u);
    EXPECT_EQ(r.Count(2), 1u);
    EXPECT_EQ(r.Count(3), 0u);

    // The lifetime is the curve's share of the start lifetime, times the size when asked.
    r.trail.lifetime.Reset(kMinMaxCurveScalar, 0.5f);
    r.p.invStartLifetime[1] = 0.25f; // 4 s life
    r.p.size[0][1] = 3.0f;
    EXPECT_FLOAT_EQ(r.trail.GetPointLifetime(r.p, 1).seconds, 2.0f);
    r.trail.sizeAffectsLifetime = true;
    const TrailPointLifetime life = r.trail.GetPointLifetime(r.p, 1);
    EXPECT_FLOAT_EQ(life.seconds, 6.0f);
    EXPECT_EQ(life.invStartLifetime, 0.25f);

    // Two constants (0, 1): each particle's share is its own draw with the lifetime's offset.
    r.trail.sizeAffectsLifetime = false;
    r.trail.lifetime.Reset(kMinMaxCurveTwoScalars, 1.0f);
    r.trail.lifetime.minScalar = 0.0f;
    for (size_t i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(r.trail.GetPointLifetime(r.p, i).seconds, SeededParticleRandom(r.p.randomSeed[i] + 884714267u) / r.p.invStartLifetime[i]) << i;
}

TEST(TrailModule, AHalfRatioTrailsTheParticlesWhoseDrawIsAtMostItAndTheLifetimeTakesTheLargestCurrentSize)
{
    TrailRig r(8);
    r.trail.ratio = 0.5f;
    r.Step(0.1f);
    int recorded = 0;
    for (size_t i = 0; i < 8; ++i)
    {
        const bool chosen = ParticleRandomValue(r.p.randomSeed[i], 0x8ABFF360u) <= 0.5f;
        EXPECT_EQ(r.Count(i), chosen ? 1u : 0u) << i;
        recorded += chosen;
    }
    EXPECT_GT(recorded, 0);
    EXPECT_LT(recorded, 8);

    // With current sizes in three axes the largest current one scales the lifetime, not the start size.
    r.p.EnableCurrentSize();
    r.p.EnableSize3D();
    const float current[3] = {1.0f, 5.0f, 2.0f};
    for (int a = 0; a < 3; ++a)
    {
        r.p.size[a][0] = 9.0f;
        r.p.currentSize[a][0] = current[a];
    }
    r.trail.sizeAffectsLifetime = true;
    EXPECT_FLOAT_EQ(r.trail.GetPointLifetime(r.p, 0).seconds, 5.0f);
}

TEST(TrailModule, ADeadParticleKeepsExpiringItsPoints)
{
    TrailRig r(1);
    r.Step(0.1f);
    r.p.agePercent[0] = 120.0f;
    r.MoveX(0, 5.0f);
    r.Step(0.5f);
    EXPECT_EQ(r.Count(0), 1u);
    r.Step(0.6f); // 1.2 > 0.1 + 1
    EXPECT_EQ(r.Count(0), 0u);
}

TEST(TrailModule, AFullRingDoublesTheStoreAndKeepsEveryPointInOrder)
{
    TrailRig r(2);
    r.trail.minVertexDistance = 0.0f;
    // Particle 0 fills its ring of 4 and asks for a fifth point; particle 1 stops at four.
    for (int k = 0; k < 4; ++k)
    {
        r.MoveX(0, float(k + 1));
        r.MoveX(1, float(10 + k));
        r.Step(0.01f);
    }
    ASSERT_EQ(r.p.trails.ringLength, 4u);
    r.MoveX(0, 5.0f);
    r.Step(0.01f);
    EXPECT_EQ(r.p.trails.ringLength, 8u);
    EXPECT_EQ(r.Xs(0), (std::vector<float>{1, 2, 3, 4, 5}));
    EXPECT_EQ(r.Xs(1), (std::vector<float>{10, 11, 12, 13}));
}

TEST(TrailModule, WorldSpacePointsOfALocalSystemGoThroughTheSystemMatrix)
{
    TrailRig r(1);
    r.trail.worldSpace = true;
    r.runtime.localToWorld.MakeTranslation(Vector3f(0, 7, 0));
    r.Step(0.1f);
    EXPECT_EQ(r.p.trails.Ring(0)[r.p.trails.writeIndex[0]].values[1], 7.0f);
    // A system simulating in world space records its positions as they are.
    TrailRig w(1);
    w.trail.worldSpace = true;
    w.state.moveWithTransform = 1;
    w.runtime.localToWorld.MakeTranslation(Vector3f(0, 7, 0));
    w.Step(0.1f);
    EXPECT_EQ(w.p.trails.Ring(0)[w.p.trails.writeIndex[0]].values[1], 0.0f);
}

TEST(TrailModule, AStoredRecordIsClampedAndANewModeClearsTheTrails)
{
    ParticleBytes b;
    b.U8(1).Align();
    b.U32(5);    // mode
    b.F32(2.0f); // ratio
    b.Curve(kMinMaxCurveTwoScalars, 3.0f, -1.0f);
    b.F32(-1.0f); // minVertexDistance
    b.U32(9);     // textureMode
    b.U32(0);     // ribbonCount
    b.F32(-0.5f); // shadowBias
    b.U8(0).U8(1).U8(1).U8(0).U8(1).U8(0).U8(0).U8(0).Align();
    b.WhiteGradient();
    b.Curve(kMinMaxCurveTwoScalars, -2.0f, 4.0f);
    b.WhiteGradient();

    TrailRig r(1);
    r.Step(0.1f);
    ASSERT_EQ(r.Count(0), 1u);
    EXPECT_EQ(ReadDirectBytes(r.trail, b.data.data(), b.data.size()), b.data.size());
    EXPECT_EQ(r.trail.mode, 1);
    EXPECT_EQ(r.trail.ratio, 1.0f);
    EXPECT_EQ(r.trail.lifetime.scalar, 1.0f);
    EXPECT_EQ(r.trail.lifetime.minScalar, 0.0f);
    EXPECT_EQ(r.trail.minVertexDistance, 0.0f);
    EXPECT_EQ(r.trail.textureMode, 3);
    EXPECT_EQ(r.trail.ribbonCount, 1);
    EXPECT_EQ(r.trail.shadowBias, 0.0f);
    EXPECT_EQ(r.trail.widthOverTrail.scalar, 0.0f);
    EXPECT_EQ(r.trail.widthOverTrail.minScalar, 4.0f);
    EXPECT_TRUE(r.trail.clearRequest);
    // The next update clears the recorded points before anything else.
    r.p.agePercent[0] = 100.0f;
    r.Step(0.1f);
    EXPECT_EQ(r.Count(0), 0u);
    EXPECT_FALSE(r.trail.clearRequest);
    EXPECT_FLOAT_EQ(r.trail.GetTrailClock(), 0.2f);

    // Reading the same mode and space again asks for nothing.
    EXPECT_EQ(ReadDirectBytes(r.trail, b.data.data(), b.data.size()), b.data.size());
    EXPECT_FALSE(r.trail.clearRequest);
}
