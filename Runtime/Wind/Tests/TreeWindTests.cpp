#include <gtest/gtest.h>
#include <cmath>
#include "Runtime/Wind/TreeWind.h"
#include "Runtime/Math/Random.h"

namespace
{
// Every curve distinct: sample i of the curve numbered c is 10c + i.
TreeWindParameters DistinctCurves()
{
    TreeWindParameters p{};
    int c = 0;
    auto fill = [&c](TreeWindCurve& curve) {
        for (int i = 0; i < kTreeWindCurveSamples; ++i)
            curve.samples[i] = float(10 * c + i);
        ++c;
    };
    for (TreeWindCurve& curve : p.frequencyCurves)
        fill(curve);
    for (TreeWindCurve* curve : {&p.globalHeight, &p.branchAdherenceX, &p.branchDistance, &p.branchAdherenceY, &p.branchWhipX, &p.branchLevel2,
                                 &p.branchAdherenceZ, &p.branchWhipY, &p.frondRipple})
        fill(*curve);
    for (TreeWindLeafParameters& leaf : p.leaves)
    {
        for (TreeWindCurve* curve : {&leaf.ripple, &leaf.tumbleY, &leaf.tumbleZ, &leaf.tumbleW, &leaf.twitchX})
            fill(*curve);
        leaf.twitchThrow = 2;
        leaf.rippleZ = 0.5f;
    }
    p.strengthResponse = 1;
    p.directionResponse = 2;
    p.globalHeightScale = 4;
    p.globalDistanceScale = 7;
    p.offsetScale = 1;
    return p;
}

void ExpectVector(const Vector4f& v, float x, float y, float z, float w, const char* what)
{
    EXPECT_FLOAT_EQ(v.x, x) << what;
    EXPECT_FLOAT_EQ(v.y, y) << what;
    EXPECT_FLOAT_EQ(v.z, z) << what;
    EXPECT_FLOAT_EQ(v.w, w) << what;
}

TEST(TreeWindCurve, LooksUpBetweenTheSamplesAroundNineTimesTheStrength)
{
    TreeWindCurve curve;
    for (int i = 0; i < kTreeWindCurveSamples; ++i)
        curve.samples[i] = float(i * i);
    const struct
    {
        float strength, value;
    } cases[] = {{0, 0}, {1.0f / 9, 1}, {0.5f, (16 + 25) / 2.0f}, {0.95f, 64 + (81 - 64) * (9 * 0.95f - 8)}, {1, 81}};
    for (const auto& c : cases)
        EXPECT_NEAR(curve.Evaluate(c.strength), c.value, 1e-4f) << c.strength;
}

TEST(TreeWindRandom, IsTheXorshiftFromItsFixedStateInTwentyThreeBits)
{
    GetTreeWindRandom() = Rand(0);
    // Stepped by hand from (0, 1, 1812433254, 1900727103): w & 0x7fffff of the first three.
    EXPECT_EQ(DrawTreeWindRandom(), 4900118 / 8388608.0f);
    EXPECT_EQ(DrawTreeWindRandom(), 4899638 / 8388608.0f);
    EXPECT_EQ(DrawTreeWindRandom(), 5650624 / 8388608.0f);
}

TEST(TreeWind, TheFirstCallAdvancesNothing)
{
    TreeWindParameters p = DistinctCurves();
    p.gustFrequency = 100; // a gust would start on any step longer than zero
    p.gustStrengthMin = p.gustStrengthMax = 0.5f;
    TreeWind wind(p);
    wind.Advance(true, 5.0);
    EXPECT_EQ(wind.lastTime, 5.0);
    EXPECT_EQ(wind.gust, 0.0f);
    EXPECT_EQ(wind.offsets[0], 0.0f);
    for (int k = 0; k < kTreeWindOscillators; ++k)
        EXPECT_EQ(wind.oscillatorPhases[k], 0.0f) << k;
    ExpectVector(wind.outputs[kWindVector], 1, 0, 0, 0, "_SV_WindVector");

    // Half a second later at strength 0: each phase moves by 0.5 times its curve's first sample.
    wind.gustEnabled = 0;
    wind.Advance(true, 5.5);
    for (int k = 0; k < kTreeWindOscillators; ++k)
        EXPECT_FLOAT_EQ(wind.oscillatorPhases[k], 0.5f * float(10 * k)) << k;
}

TEST(TreeWind, FullStrengthTakesEveryCurvesLastSample)
{
    TreeWindParameters p = DistinctCurves();
    p.scaleAdherenceYByAnchorDistance = 1;
    p.anchorDistance = 3;
    TreeWind wind(p);
    wind.gustEnabled = 0;
    wind.Advance(true, 0);
    wind.SetTarget(Vector3f(1, 0, 0), 1);
    EXPECT_EQ(wind.strengthChangeEnd, 1.0) << "a full change takes the strength response";
    wind.Advance(true, 2);
    ASSERT_EQ(wind.strength, 1.0f);
    ASSERT_EQ(wind.GetEffectiveStrength(), 1.0f);

    // Curves in order of DistinctCurves: frequency 0-9, then globalHeight 10, adherence X 11,
    // distance 12, adherence Y 13, whip X 14, level 2 15, adherence Z 16, whip Y 17, frond 18,
    // leaf 1 at 19-23 and leaf 2 at 24-28; the last sample of curve c is 10c + 9.
    auto last = [](int c) { return float(10 * c + 9); };
    for (int k = 0; k < kTreeWindOscillators; ++k)
        EXPECT_FLOAT_EQ(wind.oscillatorDeltas[k], 2 * last(k)) << k;
    const Vector4f* o = wind.outputs;
    ExpectVector(o[kWindVector], 1, 0, 0, 1, "_SV_WindVector");
    ExpectVector(o[kWindGlobal], 2 * last(0), last(10), 0.25f, 7, "_SV_WindGlobal");
    ExpectVector(o[kWindBranch], 2 * last(1), last(12), 2 * last(2), last(15), "_SV_WindBranch");
    EXPECT_FLOAT_EQ(o[kWindBranchWhip].x, last(14));
    EXPECT_FLOAT_EQ(o[kWindBranchWhip].y, last(17));
    EXPECT_FLOAT_EQ(o[kWindBranchAdherences].x, last(11));
    EXPECT_FLOAT_EQ(o[kWindBranchAdherences].y, last(13) * 3) << "scaled by the anchor distance";
    EXPECT_FLOAT_EQ(o[kWindBranchAdherences].z, last(16)) << "its option is off";
    ExpectVector(o[kWindLeaf1Tumble], 2 * last(4), last(20), last(21), last(22), "_SV_WindLeaf1Tumble");
    EXPECT_FLOAT_EQ(o[kWindLeaf1Ripple].y, last(19));
    EXPECT_FLOAT_EQ(o[kWindLeaf1Twitch].x, last(23));
    EXPECT_FLOAT_EQ(o[kWindLeaf1Twitch].y, 10 * 2 / last(5));
    EXPECT_FLOAT_EQ(o[kWindLeaf1Twitch].z, 2 * last(5));
    ExpectVector(o[kWindLeaf2Tumble], 2 * last(7), last(25), last(26), last(27), "_SV_WindLeaf2Tumble");
    EXPECT_FLOAT_EQ(o[kWindLeaf2Ripple].x, 2 * last(6));
    EXPECT_FLOAT_EQ(o[kWindLeaf2Twitch].y, 10 * 2 / last(8));
    ExpectVector(o[kWindFrondRipple], 2 * last(9), last(18), 0, 0, "_SV_WindFrondRipple");
    // Offsets follow the direction at the effective strength.
    EXPECT_FLOAT_EQ(wind.offsets[0], 2.0f);
    EXPECT_FLOAT_EQ(wind.offsets[1], 0.0f);
}

TEST(TreeWind, AHalfTurnPassesThroughTheZeroMidDirection)
{
    TreeWind wind(DistinctCurves()); // direction response 2
    wind.gustEnabled = 0;
    wind.Advance(true, 0);
    wind.SetTarget(Vector3f(-1, 0, 0), 0);
    EXPECT_EQ(wind.directionChangeEnd, 2.0) << "a half turn takes the whole response";
    EXPECT_EQ(wind.midDirection.x, 0.0f);
    const struct
    {
        double t;
        float x;
    } steps[] = {{0.5, 1}, {1.0, 0}, {1.5, -1}, {2.0, -1}, {3.0, -1}};
    for (const auto& s : steps)
    {
        wind.Advance(true, s.t);
        EXPECT_FLOAT_EQ(wind.direction.x, s.x) << s.t;
        EXPECT_EQ(wind.direction.y, 0.0f) << s.t;
    }

    // A quarter turn: e = 0.5, so 2 x 0.5 + 2 x 0.5 x 0.5 = 1.5 seconds.
    wind.SetTarget(Vector3f(0, 1, 0), 0);
    EXPECT_EQ(wind.directionChangeEnd - wind.directionChangeStart, 1.5);
}

TEST(TreeWind, AGustNeverTakesTheEffectiveStrengthPastOne)
{
    TreeWindParameters p = DistinctCurves();
    p.gustFrequency = 100;
    p.gustStrengthMin = p.gustStrengthMax = 5;
    p.gustRiseScalar = p.gustFallScalar = 1;
    p.gustDurationMin = 1;
    p.gustDurationMax = 3;
    TreeWind wind(p);
    wind.gustEnabled = 0;
    wind.Advance(true, 0);
    wind.SetTarget(Vector3f(1, 0, 0), 0.25f);
    wind.Advance(true, 1);
    ASSERT_EQ(wind.strength, 0.25f);

    GetTreeWindRandom() = Rand(0);
    wind.gustEnabled = 1;
    wind.Advance(true, 1.1);
    // The first draw (0.584) starts the gust; its target of 5 is lowered to 1 - 0.25.
    ASSERT_EQ(wind.gustStart, 1.1);
    EXPECT_EQ(wind.gustTarget, 0.75);
    // d = 0.5 + 0.5 x 0.5 = 0.75, D = 1.5; the third draw r = 0.6736 sets the rise.
    const double r = 5650624 / 8388608.0;
    EXPECT_NEAR(wind.gustRiseEnd, 1.1 + 0.75 * r + 1.5 * (1 - r), 1e-6);
    EXPECT_NEAR(wind.gust, 0.75 / (1 + std::exp(6.0)), 1e-6) << "the rise starts on the logistic curve";
    // The fourth draw places the fall between the shortest and longest hold, the fifth the end
    // between D and 3d after it.
    const double r4 = 6429926 / 8388608.0, r5 = 2558793 / 8388608.0;
    EXPECT_NEAR(wind.gustFallStart, wind.gustRiseEnd + 1 * r4 + 3 * (1 - r4), 1e-6);
    EXPECT_NEAR(wind.gustEnd, wind.gustFallStart + 1.5 * r5 + 2.25 * (1 - r5), 1e-6);
    {
        // A quarter into the fall: s = g / 2 + logistic(g) / 2.
        TreeWind falling = wind;
        falling.Advance(true, wind.gustFallStart + 0.25 * (wind.gustEnd - wind.gustFallStart));
        const double s = 0.125 + 0.5 / (1 + std::exp(3.0));
        EXPECT_NEAR(falling.gust, 0.75 * (1 - s), 1e-6);
        // While the gust holds, a new one may start.
        TreeWind holding = wind;
        const double hold = wind.gustRiseEnd + 0.5;
        holding.Advance(true, hold);
        EXPECT_EQ(holding.gustStart, hold);
    }

    float highest = 0;
    for (double t = 1.15; t < 20; t += 0.05)
    {
        wind.Advance(true, t);
        EXPECT_LE(wind.GetEffectiveStrength(), 1.0f) << t;
        EXPECT_LE(wind.gust, 0.75f + 1e-6f) << t;
        highest = std::max(highest, wind.gust);
    }
    EXPECT_GT(highest, 0.7f) << "the gust rose close to its target";
}

TEST(TreeWind, WhenDisabledEveryCallWritesTheRestingValues)
{
    TreeWind wind(DistinctCurves());
    wind.gustEnabled = 0;
    wind.Advance(true, 0);
    wind.SetTarget(Vector3f(0, 1, 0), 1);
    wind.Advance(true, 4);
    const float phase = wind.oscillatorPhases[0];
    ASSERT_GT(phase, 0);

    for (double t : {5.0, 6.0})
    {
        wind.Advance(false, t);
        EXPECT_EQ(wind.lastTime, t);
        const Vector4f* o = wind.outputs;
        ExpectVector(o[kWindVector], 1, 0, 0, 0, "_SV_WindVector");
        ExpectVector(o[kWindGlobal], 0, 0, 1, 1, "_SV_WindGlobal");
        ExpectVector(o[kWindBranch], 0, 0, 0, 0, "_SV_WindBranch");
        ExpectVector(o[kWindBranchAnchor], 0, 0, 0, 0, "_SV_WindBranchAnchor");
        EXPECT_EQ(o[kWindBranchAdherences].y, 0.0f);
        EXPECT_EQ(o[kWindLeaf1Ripple].z, 1.0f);
        EXPECT_EQ(o[kWindLeaf2Ripple].z, 1.0f);
        EXPECT_EQ(o[kWindLeaf2Twitch].y, 0.0f);
        ExpectVector(o[kWindFrondRipple], 0, 0, 0, 1, "_SV_WindFrondRipple");
        EXPECT_EQ(wind.oscillatorPhases[0], phase) << "nothing advances";
    }
}

TEST(TreeWind, TheBranchAnchorPointsAlongTheLiftedDirection)
{
    TreeWindParameters p = DistinctCurves();
    p.anchorOffset = 1;
    p.anchorPosition = Vector3f(0, 2, 0);
    p.anchorDistance = 3;
    p.anchorDistanceScale = 2;
    TreeWind wind(p);
    wind.gustEnabled = 0;
    wind.Advance(true, 0);
    // (1, 0 + 1, 0) normalised, times 3 x 2, from (0, 2, 0).
    const float s = 6 / std::sqrt(2.0f);
    const Vector3f anchor = wind.ComputeBranchAnchor();
    EXPECT_FLOAT_EQ(anchor.x, s);
    EXPECT_FLOAT_EQ(anchor.y, 2 + s);
    const float length = std::sqrt(s * s + (2 + s) * (2 + s));
    ExpectVector(wind.outputs[kWindBranchAnchor], s / length, (2 + s) / length, 0, length, "_SV_WindBranchAnchor");
}

TEST(TreeWind, WindTooWeakForADirectionKeepsTheLastTargetAtStrengthZero)
{
    TreeWind wind(DistinctCurves());
    wind.Advance(true, 0);
    wind.SetTargetFromWind(Vector3f(0, 3, 4));
    EXPECT_FLOAT_EQ(wind.targetStrength, 5);
    EXPECT_FLOAT_EQ(wind.targetDirection.y, 0.6f);
    wind.SetTargetFromWind(Vector3f(0, 0, 1e-7f));
    EXPECT_EQ(wind.targetStrength, 0.0f);
    EXPECT_FLOAT_EQ(wind.targetDirection.y, 0.6f);
    EXPECT_FLOAT_EQ(wind.targetDirection.z, 0.8f);
}
} // namespace
