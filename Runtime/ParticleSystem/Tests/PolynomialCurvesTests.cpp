#include <gtest/gtest.h>
#include <cmath>
#include "Runtime/ParticleSystem/PolynomialCurves.h"

namespace
{
Keyframe Key(float t, float v, float in = 0, float out = 0)
{
    Keyframe k(t, v);
    k.inSlope = in;
    k.outSlope = out;
    return k;
}

AnimationCurve Curve(std::initializer_list<Keyframe> keys)
{
    AnimationCurve c;
    c.m_Curve.assign(keys.begin(), keys.end());
    return c;
}

MinMaxCurve Constant(float value)
{
    MinMaxCurve c(kMemParticles);
    c.Reset(kMinMaxCurveScalar, value);
    return c;
}
} // namespace

TEST(PiecewiseCubicCurve, TheCheckCountsLeadInsLeadOutsAndRepeatingEnds)
{
    std::vector<Keyframe> inside, full;
    for (int i = 0; i < 8; ++i)
    {
        full.push_back(Key(i / 7.0f, 0));
        inside.push_back(Key(0.1f + 0.8f * i / 7.0f, 0));
    }
    full.front().time = 0.0f;
    full.back().time = 1.0f;
    AnimationCurve fullCurve, insideCurve;
    fullCurve.m_Curve.assign(full.data(), full.data() + 8);
    insideCurve.m_Curve.assign(inside.data(), inside.data() + 8);
    EXPECT_EQ(PiecewiseCubicCurve::CheckCurve(fullCurve), kPiecewiseCurveFits);
    EXPECT_EQ(PiecewiseCubicCurve::CheckCurve(insideCurve), kPiecewiseCurveTooManySegments);
    AnimationCurve looping = Curve({Key(0.1f, 0), Key(1, 1)});
    looping.SetPreInfinity(2);
    EXPECT_EQ(PiecewiseCubicCurve::CheckCurve(looping), kPiecewiseCurveRepeatsBeforeFirstKey);
    AnimationCurve pingPong = Curve({Key(0, 0), Key(0.9f, 1)});
    pingPong.SetPostInfinity(4);
    EXPECT_EQ(PiecewiseCubicCurve::CheckCurve(pingPong), kPiecewiseCurveRepeatsAfterLastKey);
    EXPECT_EQ(PiecewiseCubicCurve::CheckCurve(AnimationCurve()), kPiecewiseCurveFits);
}

TEST(PiecewiseCubicCurve, KeysInsideTheRangeGetAConstantLeadInAndLeadOut)
{
    PiecewiseCubicCurve c;
    ASSERT_TRUE(c.Build(Curve({Key(0.2f, 3), Key(0.8f, 5, 0, 0)}), 1.0f));
    ASSERT_EQ(c.segmentCount, 3);
    EXPECT_EQ(c.endTimes[0], 0.2f);
    EXPECT_EQ(c.segments[0][3], 3.0f);
    EXPECT_EQ(c.endTimes[1], 0.8f);
    EXPECT_EQ(c.endTimes[2], 1.01f);
    EXPECT_EQ(c.segments[2][3], 5.0f);

    ASSERT_TRUE(c.Build(Curve({Key(0, 0), Key(1, 1)}), 1.0f));
    EXPECT_EQ(c.segmentCount, 1);
    EXPECT_EQ(c.endTimes[0], 1.01f);

    ASSERT_TRUE(c.Build(AnimationCurve(), 2.0f));
    EXPECT_EQ(c.segments[0][3], 2.0f);
}

TEST(PiecewiseCubicCurve, ACurveThatFailsTheCheckIsRefusedNotWrittenPastEightSegments)
{
    std::vector<Keyframe> keys;
    for (int i = 0; i < 12; ++i)
        keys.push_back(Key(0.05f + 0.9f * i / 11.0f, float(i)));
    AnimationCurve tooLong;
    tooLong.m_Curve.assign(keys.data(), keys.data() + keys.size());
    PiecewiseCubicCurve c;
    EXPECT_FALSE(c.Build(tooLong, 1.0f));
    EXPECT_EQ(c.segmentCount, 1);

    // Its integral's range then comes from the value range: values 0..11 over t in 0..1.
    MinMaxCurve curve(kMemParticles);
    curve.Reset(kMinMaxCurveCurve, 1.0f);
    curve.EditMaxCurve().curve = tooLong;
    curve.Rebuild();
    const MinMaxRange range = GetIntegratedRange(curve);
    EXPECT_EQ(range.minimum, 0.0f);
    EXPECT_NEAR(range.maximum, 11.0f, 1e-4f);
}

TEST(PolynomialIntegration, TheConstantOneIntegratesToTAndToHalfTSquared)
{
    PiecewiseCubicCurvePair once, twice;
    const MinMaxCurve one = Constant(1.0f);
    ASSERT_TRUE(once.Set(one));
    once.Integrate();
    ASSERT_TRUE(twice.Set(one));
    twice.DoubleIntegrate();
    const float times[4] = {0.0f, 0.25f, 0.5f, 1.0f};
    float a[4], b[4];
    once.max.EvaluateIntegrated4(times, a);
    twice.max.EvaluateDoubleIntegrated4(times, b);
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_FLOAT_EQ(a[i], times[i]);
        EXPECT_FLOAT_EQ(b[i], times[i] * times[i] / 2);
    }

    // The two-piece form of the same constant, as a curve.
    MinMaxCurve ramp(kMemParticles);
    ramp.Reset(kMinMaxCurveCurve, 1.0f);
    ramp.EditMaxCurve().curve = Curve({Key(0, 1), Key(1, 1)});
    ramp.Rebuild();
    TwoPieceCubicCurvePair pair;
    pair.Set(ramp);
    pair.DoubleIntegrate();
    EXPECT_FLOAT_EQ(EvaluateDoubleIntegrated(pair.max, 0.5f), 0.125f);
}

// Integrals worked by hand across segment boundaries, so the caches carry each earlier segment.
TEST(PolynomialIntegration, SegmentsIntegrateOnceAndTwiceThroughTheirCaches)
{
    const struct
    {
        const char* what;
        AnimationCurve curve;
        float times[4];
        float once[4];
        float twice[4];
    } rows[] = {
        // Lead-in 1 to 0.2, then 1 + 2x to 0.8, then 2.2: I = t; 0.2 + x + x^2; 1.16 + 2.2x.
        {"lead-in, line, lead-out",
         Curve({Key(0.2f, 1, 2, 2), Key(0.8f, 2.2f, 2, 2)}),
         {0.1f, 0.2f, 0.5f, 1.0f},
         {0.1f, 0.2f, 0.59f, 1.6f},
         {0.005f, 0.02f, 0.134f, 0.668f}},
        // Smoothstep 12t^2 - 16t^3 to 0.5, then 1: I = 4t^3 - 4t^4, D = t^4 - 0.8t^5 up to 0.5.
        {"cubic then constant",
         Curve({Key(0, 0), Key(0.5f, 1), Key(1, 1)}),
         {0.25f, 0.5f, 0.75f, 1.0f},
         {0.046875f, 0.25f, 0.5f, 0.75f},
         {0.003125f, 0.0375f, 0.13125f, 0.2875f}},
    };
    for (const auto& row : rows)
    {
        PiecewiseCubicCurve once, twice;
        ASSERT_TRUE(once.Build(row.curve, 1.0f)) << row.what;
        twice = once;
        once.Integrate();
        twice.DoubleIntegrate();
        float a[4], b[4];
        once.EvaluateIntegrated4(row.times, a);
        twice.EvaluateDoubleIntegrated4(row.times, b);
        for (int i = 0; i < 4; ++i)
        {
            EXPECT_NEAR(a[i], row.once[i], 1e-5f) << row.what << " t " << row.times[i];
            EXPECT_NEAR(b[i], row.twice[i], 1e-5f) << row.what << " t " << row.times[i];
        }
    }

    // The two-piece form carries the first piece's area past the split: 1 throughout, split 0.5.
    MinMaxCurve flat(kMemParticles);
    flat.Reset(kMinMaxCurveCurve, 1.0f);
    flat.EditMaxCurve().curve = Curve({Key(0, 1), Key(0.5f, 1), Key(1, 1)});
    flat.Rebuild();
    ASSERT_TRUE(flat.IsOptimized());
    TwoPieceCubicCurvePair pair;
    pair.Set(flat);
    pair.DoubleIntegrate();
    EXPECT_FLOAT_EQ(EvaluateDoubleIntegrated(pair.max, 1.0f), 0.5f);
    EXPECT_FLOAT_EQ(EvaluateDoubleIntegrated(pair.max, 0.75f), 0.28125f);
}

TEST(PolynomialRanges, APiecewiseIntegralRangesOverItsSegmentsEndsAndTurns)
{
    // 1 to 0.2, 1 + 2x to 0.8, 2.2 after: the integral only rises, so its top is at the last end
    // time, 1.01: 1.16 + 2.2 x 0.21. The line's turn at x = -0.5 lies before its segment.
    MinMaxCurve rising(kMemParticles);
    rising.Reset(kMinMaxCurveCurve, 1.0f);
    rising.EditMaxCurve().curve = Curve({Key(0.2f, 1, 2, 2), Key(0.8f, 2.2f, 2, 2)});
    rising.Rebuild();
    ASSERT_FALSE(rising.IsOptimized());
    const MinMaxRange up = GetIntegratedRange(rising);
    EXPECT_EQ(up.minimum, 0.0f);
    EXPECT_NEAR(up.maximum, 1.622f, 1e-5f);

    // 1 to 0.2, then 1 - 2x: the integral 0.2 + x - x^2 turns at t = 0.7 (0.45), falls to 0.44
    // at 0.8 and, under -0.2, to 0.398 at 1.01.
    MinMaxCurve turning(kMemParticles);
    turning.Reset(kMinMaxCurveCurve, 1.0f);
    turning.EditMaxCurve().curve = Curve({Key(0.2f, 1, -2, -2), Key(0.8f, -0.2f, -2, -2)});
    turning.Rebuild();
    const MinMaxRange top = GetIntegratedRange(turning);
    EXPECT_EQ(top.minimum, 0.0f);
    EXPECT_NEAR(top.maximum, 0.45f, 1e-5f);
}

TEST(PolynomialRanges, ACurveIsProceduralWhenEveryCurveItsModeReadsFits)
{
    AnimationCurve looping = Curve({Key(0.1f, 0), Key(1, 1)});
    looping.SetPreInfinity(2);
    const struct
    {
        uint16_t mode;
        bool minLoops;
        bool procedural;
    } rows[] = {{kMinMaxCurveTwoCurves, true, false}, {kMinMaxCurveTwoCurves, false, true}, {kMinMaxCurveCurve, true, true}, {kMinMaxCurveTwoScalars, true, true}};
    for (const auto& row : rows)
    {
        MinMaxCurve curve(kMemParticles);
        curve.Reset(kMinMaxCurveTwoCurves, 1.0f);
        if (row.minLoops)
            curve.EditMinCurve().curve = looping;
        curve.SetMode(row.mode);
        curve.Rebuild();
        EXPECT_EQ(CanBeProcedural(curve), row.procedural) << row.mode << " " << row.minLoops;
    }
}

TEST(PolynomialIntegration, ConstantRangesFollowTheSignOfTheScalar)
{
    const MinMaxRange d = GetDoubleIntegratedRange(Constant(-4.0f));
    EXPECT_EQ(d.minimum, -2.0f);
    EXPECT_EQ(d.maximum, 0.0f);
    const MinMaxRange v = GetValueRange(Constant(4.0f));
    EXPECT_EQ(v.minimum, 0.0f);
    EXPECT_EQ(v.maximum, 4.0f);
    MinMaxCurve two = Constant(3.0f);
    two.SetMode(kMinMaxCurveTwoScalars);
    two.minScalar = -1.0f;
    EXPECT_EQ(GetIntegratedRange(two).minimum, -1.0f);
    EXPECT_EQ(GetIntegratedRange(two).maximum, 3.0f);
}

TEST(PolynomialIntegration, TheIntegratedMaximumInsideTheSecondPieceIsExact)
{
    // Value 1 - t/0.7 ... as two linear pieces meeting at 0.5: the integral of a function that
    // crosses 0 at t = 0.7 peaks exactly there.
    // Piece 0 on [0, 0.5]: v = 1 - t/0.7; piece 1 continues it: v = (1 - 0.5/0.7) - h/0.7.
    const float slope = -1.0f / 0.7f;
    MinMaxCurve curve(kMemParticles);
    curve.Reset(kMinMaxCurveCurve, 1.0f);
    curve.EditMaxCurve().curve = Curve({Key(0, 1, slope, slope), Key(0.5f, 1 + 0.5f * slope, slope, slope), Key(1, 1 + slope, slope, slope)});
    curve.Rebuild();
    ASSERT_TRUE(curve.IsOptimized());
    const MinMaxRange range = GetIntegratedRange(curve);
    // The integral of 1 - t/0.7 from 0 to 0.7 is 0.7 - 0.49/1.4 = 0.35.
    EXPECT_NEAR(range.maximum, 0.35f, 1e-6f);
    EXPECT_EQ(range.minimum, 0.0f);
}

TEST(PolynomialRanges, TheValueRangeFindsKeysAndStationaryPoints)
{
    MinMaxCurve curve(kMemParticles);
    curve.Reset(kMinMaxCurveCurve, 3.0f);
    curve.EditMaxCurve().curve = Curve({Key(0, 0), Key(0.5f, 2), Key(1, 1)});
    curve.Rebuild();
    const MinMaxRange range = GetValueRange(curve);
    EXPECT_FLOAT_EQ(range.minimum, 0.0f);
    EXPECT_FLOAT_EQ(range.maximum, 6.0f);

    // A hump between two zero keys: out slope 4 from 0 and in slope -4 into 1 peaks at 1
    // (the cubic 4t - 4t^2 has its top at t = 0.5).
    MinMaxRange hump{INFINITY, -INFINITY};
    ExpandValueRange(hump, Curve({Key(0, 0, 0, 4), Key(1, 0, -4, 0)}));
    EXPECT_FLOAT_EQ(hump.maximum, 1.0f);
    EXPECT_FLOAT_EQ(hump.minimum, 0.0f);

    // x^2 + x on [0, 1] turns at x = -0.5, before the span: that point is not in the range.
    MinMaxRange rising{INFINITY, -INFINITY};
    ExpandValueRange(rising, Curve({Key(0, 0, 0, 1), Key(1, 2, 3, 0)}));
    EXPECT_FLOAT_EQ(rising.minimum, 0.0f);
    EXPECT_FLOAT_EQ(rising.maximum, 2.0f);
}

TEST(SolveCubic, RootsOfTheWorkedCases)
{
    float roots[3];
    ASSERT_EQ(SolveCubic(0, 0, 2, -1, roots), 1);
    EXPECT_FLOAT_EQ(roots[0], 0.5f);
    ASSERT_EQ(SolveCubic(1, 0, -1, 0, roots), 3);
    EXPECT_NEAR(roots[0], 1.0f, 1e-6f);
    std::vector<float> rest = {roots[1], roots[2]};
    std::sort(rest.begin(), rest.end());
    EXPECT_NEAR(rest[0], -1.0f, 1e-5f);
    EXPECT_NEAR(rest[1], 0.0f, 1e-5f);
    // (x - 2)(x^2 + 1): one real root.
    ASSERT_EQ(SolveCubic(1, -2, 1, -2, roots), 1);
    EXPECT_NEAR(roots[0], 2.0f, 1e-5f);
    EXPECT_EQ(SolveCubic(0, 1, 0, 1, roots), 0);
}
