#include <gtest/gtest.h>
#include <cmath>
#include "Runtime/ParticleSystem/MinMaxCurve.h"
#include "Runtime/ParticleSystem/Tests/ParticleTestBytes.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"

namespace
{
void SetKeys(MinMaxCurve& curve, std::initializer_list<Keyframe> keys, bool min = false)
{
    AnimationCurve& c = min ? curve.EditMinCurve().curve : curve.EditMaxCurve().curve;
    c.m_Curve.assign(keys.begin(), keys.end());
    c.InvalidateCache();
    curve.Rebuild();
}

Keyframe Key(float t, float v, float in = 0, float out = 0)
{
    Keyframe k(t, v);
    k.inSlope = in;
    k.outSlope = out;
    return k;
}
} // namespace

TEST(MinMaxCurve, ResetToACurveLeavesTheRampScaledAndOptimised)
{
    MinMaxCurve curve(kMemParticles);
    curve.Reset(kMinMaxCurveCurve, 5.0f);
    EXPECT_EQ(curve.scalar, 5.0f);
    EXPECT_EQ(curve.minScalar, 5.0f);
    EXPECT_TRUE(curve.IsOptimized());
    EXPECT_EQ(curve.GetStateWord(), 1u | MinMaxCurve::kStateOptimizedBit);
    EXPECT_FLOAT_EQ(curve.Evaluate(0.5f, 0.0f), 2.5f);
    ASSERT_EQ(curve.GetMaxCurve()->GetKeyCount(), 2);
    EXPECT_EQ(curve.GetMaxCurve()->GetKey(0).outSlope, 1.0f);
    EXPECT_EQ(curve.GetMinBlock(), nullptr);
}

TEST(MinMaxCurve, OnlyShortUnweightedCurvesOverZeroToOneAreOptimised)
{
    Keyframe weighted = Key(1, 1);
    weighted.weightedMode = kBothWeighted;
    struct Row
    {
        const char* what;
        std::vector<Keyframe> keys;
        bool optimised;
    } rows[] = {
        {"four keys", {Key(0, 0), Key(0.3f, 1), Key(0.6f, 0), Key(1, 1)}, false},
        {"a weighted key", {Key(0, 0), weighted}, false},
        {"first key at 0.001", {Key(0.001f, 0), Key(1, 1)}, false},
        {"first key at 0.00005", {Key(0.00005f, 0), Key(1, 1)}, true},
        {"last key at 0.9999", {Key(0, 0), Key(0.99995f, 1)}, true},
        {"one key anywhere", {Key(0.5f, 3)}, true},
        {"no keys", {}, true},
    };
    for (const Row& row : rows)
    {
        MinMaxCurve curve(kMemParticles);
        curve.Reset(kMinMaxCurveCurve, 1.0f);
        AnimationCurve& c = curve.EditMaxCurve().curve;
        c.m_Curve.assign(row.keys.data(), row.keys.data() + row.keys.size());
        curve.Rebuild();
        EXPECT_EQ(curve.IsOptimized(), row.optimised) << row.what;
    }
}

TEST(MinMaxCurve, KeysOfTheDegenerateCurvesEvaluateAsTheirValueTimesTheScalar)
{
    MinMaxCurve curve(kMemParticles);
    curve.Reset(kMinMaxCurveCurve, 2.0f);
    SetKeys(curve, {});
    EXPECT_EQ(curve.Evaluate(0.7f, 0), 0.0f);
    SetKeys(curve, {Key(0.4f, 3)});
    for (float t : {0.0f, 0.4f, 1.0f})
        EXPECT_EQ(curve.Evaluate(t, 0), 6.0f);
}

TEST(MinMaxCurve, ThreeKeysSplitAtTheMiddleKeyAndTheSplitTimeUsesTheFirstSegment)
{
    MinMaxCurve curve(kMemParticles);
    curve.Reset(kMinMaxCurveCurve, 1.0f);
    // Linear pieces: 0 -> 1 over [0, 0.3], then 1 -> 0 over [0.3, 1].
    SetKeys(curve, {Key(0, 0, 0, 1 / 0.3f), Key(0.3f, 1, 1 / 0.3f, -1 / 0.7f), Key(1, 0, -1 / 0.7f, 0)});
    const TwoPieceCubicCurve& p = curve.GetMaxBlock()->polynomial;
    EXPECT_EQ(p.split, 0.3f);
    // At the split, segment 0 is used: c3 of segment 0 plus its slope times 0.3.
    const float* s0 = p.segments[0];
    EXPECT_EQ(p.Evaluate(0.3f), ((s0[0] * 0.3f + s0[1]) * 0.3f + s0[2]) * 0.3f + s0[3]);
    EXPECT_NEAR(curve.Evaluate(0.3f, 0), 1.0f, 1e-5f);
    // Just beyond, segment 1 at t - split: its constant term is key 1's value.
    EXPECT_EQ(p.segments[1][3], 1.0f);
    EXPECT_NEAR(curve.Evaluate(0.65f, 0), 0.5f, 1e-5f);
}

TEST(MinMaxCurve, AnUnrepresentableMinCurveSendsBothCurvesToTheKeyframes)
{
    MinMaxCurve curve(kMemParticles);
    curve.Reset(kMinMaxCurveTwoCurves, 2.0f);
    SetKeys(curve, {Key(0, 0), Key(0.25f, 1), Key(0.5f, 0), Key(1, 1)}, true);
    EXPECT_FALSE(curve.IsOptimized());
    // The max ramp still evaluates keyframed: 0.5 at t = 0.5, times the scalar.
    EXPECT_FLOAT_EQ(curve.Evaluate(0.5f, 1.0f), 1.0f);
    // The min curve is at 0 there; r = 0.5 is halfway.
    EXPECT_FLOAT_EQ(curve.Evaluate(0.5f, 0.5f), 0.5f);
    // The min curve is scaled by the scalar too, never by minScalar: its key of 1 at 0.25 gives 2.
    curve.minScalar = 10.0f;
    EXPECT_NEAR(curve.Evaluate(0.25f, 0.0f), 2.0f, 1e-5f);
}

TEST(MinMaxCurve, AResetFlattensTheCurvesItKeepsByTheNewValue)
{
    MinMaxCurve curve(kMemParticles);
    curve.Reset(kMinMaxCurveTwoCurves, 1.0f);
    SetKeys(curve, {Key(0, 4), Key(0.5f, 2), Key(1, 4)});
    SetKeys(curve, {Key(0, 4), Key(1, 4)}, true);
    for (const float value : {0.0f, 3.0f})
    {
        curve.Reset(kMinMaxCurveScalar, value);
        for (const AnimationCurve* c : {curve.GetMinCurve(), curve.GetMaxCurve()})
        {
            ASSERT_NE(c, nullptr) << "a reset frees nothing";
            ASSERT_EQ(c->GetKeyCount(), 2) << value;
            EXPECT_EQ(c->GetKey(0).value, value == 0.0f ? 0.0f : 1.0f);
            EXPECT_EQ(c->GetKey(1).time, 1.0f);
        }
    }
}

TEST(MinMaxCurve, ANewCurveBlockIsFlattenedByTheScalarOnItsWay)
{
    const struct
    {
        float scalar;
        float flat;
    } rows[] = {{0.0f, 0.0f}, {1e-7f, 0.0f}, {1e-5f, 1.0f}, {-3.0f, 1.0f}};
    for (const auto& row : rows)
    {
        MinMaxCurve curve(kMemParticles);
        curve.Reset(kMinMaxCurveScalar, row.scalar);
        const AnimationCurve& c = curve.EditMaxCurve().curve;
        ASSERT_EQ(c.GetKeyCount(), 2);
        EXPECT_EQ(c.GetKey(0).value, row.flat) << row.scalar;
        EXPECT_EQ(c.GetKey(1).time, 1.0f);
        EXPECT_EQ(c.m_PreInfinity, 2);
        EXPECT_EQ(c.m_RotationOrder, 4);
    }
}

TEST(MinMaxCurve, ModeSwitchesKeepEarlierCurvesAndCopiesAreDeep)
{
    MinMaxCurve curve(kMemParticles);
    curve.Reset(kMinMaxCurveTwoCurves, 1.0f);
    SetKeys(curve, {Key(0, 4), Key(1, 4)});
    curve.SetMode(kMinMaxCurveScalar);
    curve.Rebuild();
    EXPECT_FALSE(curve.IsOptimized());
    curve.SetMode(kMinMaxCurveCurve);
    curve.Rebuild();
    EXPECT_EQ(curve.Evaluate(0.5f, 0), 4.0f);

    MinMaxCurve copy(curve);
    curve.EditMaxCurve().curve.GetKey(0).value = 9.0f;
    curve.Rebuild();
    EXPECT_EQ(copy.Evaluate(0.0f, 0), 4.0f);
    EXPECT_NE(copy.GetMinBlock(), curve.GetMinBlock());
    EXPECT_TRUE(copy.IsOptimized());
}

TEST(MinMaxCurve, TwoConstantsInterpolateByTheRandomFactorEitherWay)
{
    MinMaxCurve curve(kMemParticles);
    curve.Reset(kMinMaxCurveTwoScalars, 10.0f);
    curve.minScalar = 20.0f;
    EXPECT_EQ(curve.Evaluate(0, 0.0f), 20.0f);
    EXPECT_EQ(curve.Evaluate(0, 1.0f), 10.0f);
    EXPECT_EQ(curve.Evaluate(0, 0.25f), 17.5f);
    EXPECT_FALSE(curve.BuildCurves());
}

// ---- stored form ----

namespace
{
// A version-2 curve in mode 3, scalar 2, minScalar 0.5: the state, its pad, the two scalars
// in stored order (scalar first) and two curves without keys.
ParticleBytes TwoConstantsBytes() { return ParticleBytes().Curve(3, 2.0f, 0.5f); }
} // namespace

TEST(MinMaxCurveFormat, AVersionTwoTwoConstantsCurveReadsAndWritesTheHandLaidBytes)
{
    const ParticleBytes expected = TwoConstantsBytes();
    MinMaxCurve curve(kMemParticles);
    curve.Reset(kMinMaxCurveScalar, 7.0f);
    EXPECT_EQ(ReadDirectBytes(curve, expected.data.data(), expected.data.size()), expected.data.size());
    EXPECT_EQ(curve.GetMode(), kMinMaxCurveTwoScalars);
    EXPECT_EQ(curve.scalar, 2.0f);
    EXPECT_EQ(curve.minScalar, 0.5f);
    EXPECT_FALSE(curve.IsOptimized());

    const dynamic_array<uint8_t> written = WriteDirectBytes(curve);
    ASSERT_EQ(written.size(), expected.data.size());
    EXPECT_EQ(std::memcmp(written.data(), expected.data.data(), written.size()), 0);
}

TEST(MinMaxCurveFormat, AReadCurveIsRebuiltAndACurveTheModeDoesNotUseIsDropped)
{
    // Mode 1, scalar 3, minScalar 3; the max curve a ramp of two keys, the min curve empty.
    const auto bytes = [](uint16_t mode) {
        ParticleBytes b;
        b.State(mode);
        b.Floats({3.0f, 3.0f});
        b.U32(2);
        b.Floats({0, 0, 0, 1}).U32(0).F32(1.0f / 3).F32(1.0f / 3);
        b.Floats({1, 1, 1, 0}).U32(0).F32(1.0f / 3).F32(1.0f / 3);
        b.U32(2).U32(2).U32(4);
        b.EmptyCurve();
        return b;
    };
    const ParticleBytes curveBytes = bytes(kMinMaxCurveCurve);
    MinMaxCurve curve(kMemParticles);
    curve.Reset(kMinMaxCurveScalar, 1.0f);
    EXPECT_EQ(ReadDirectBytes(curve, curveBytes.data.data(), curveBytes.data.size()), curveBytes.data.size());
    EXPECT_TRUE(curve.IsOptimized());
    // The ramp's slope 1 times the scalar, folded into the linear term.
    EXPECT_FLOAT_EQ(curve.GetMaxBlock()->polynomial.segments[0][2], 3.0f);
    EXPECT_FLOAT_EQ(curve.Evaluate(0.5f, 0.0f), 1.5f);

    const ParticleBytes constantBytes = bytes(kMinMaxCurveScalar);
    MinMaxCurve constant(kMemParticles);
    constant.Reset(kMinMaxCurveScalar, 1.0f);
    EXPECT_EQ(ReadDirectBytes(constant, constantBytes.data.data(), constantBytes.data.size()), constantBytes.data.size());
    EXPECT_EQ(constant.GetMaxBlock(), nullptr) << "read into a temporary";
    EXPECT_EQ(constant.Evaluate(0.5f, 0.0f), 3.0f);
}

TEST(MinMaxCurveFormat, CurvesTheModeDoesNotUseAreWrittenAsDefaultCurves)
{
    MinMaxCurve curve(kMemParticles);
    curve.Reset(kMinMaxCurveTwoCurves, 1.0f);
    curve.Reset(kMinMaxCurveTwoScalars, 1.0f);
    curve.minScalar = 0.5f;
    curve.scalar = 2.0f;
    const dynamic_array<uint8_t> written = WriteDirectBytes(curve);
    const ParticleBytes expected = TwoConstantsBytes();
    ASSERT_EQ(written.size(), expected.data.size());
    EXPECT_EQ(std::memcmp(written.data(), expected.data.data(), written.size()), 0);
}

TEST(MinMaxCurveFormat, AModeOutsideTheFourIsClampedOnRead)
{
    ParticleBytes bytes = TwoConstantsBytes();
    bytes.data[0] = 9;
    MinMaxCurve curve(kMemParticles);
    curve.Reset(kMinMaxCurveScalar, 1.0f);
    ReadDirectBytes(curve, bytes.data.data(), bytes.data.size());
    EXPECT_EQ(curve.GetMode(), kMinMaxCurveTwoScalars);
    EXPECT_EQ(curve.Evaluate(0, 1.0f), 2.0f);
}

TEST(MinMaxCurveFormat, TheTypeTreeDeclaresTheStoredNodesInOrder)
{
    MinMaxCurve curve(kMemParticles);
    curve.Reset(kMinMaxCurveCurve, 1.0f);
    TypeTree tree(kMemTempAlloc);
    BuildTypeTree(curve, tree);
    const char* const names[] = {"Base", "minMaxState", "scalar", "minScalar", "maxCurve"};
    for (size_t i = 0; i < 5; ++i)
        EXPECT_STREQ(TypeTreeIterator(&tree, i).Name(), names[i]);
    EXPECT_STREQ(TypeTreeIterator(&tree, 0).Type(), "MinMaxCurve");
    EXPECT_STREQ(TypeTreeIterator(&tree, 1).Type(), "UInt16");
    EXPECT_STREQ(TypeTreeIterator(&tree, 4).Type(), "AnimationCurve");
    EXPECT_EQ(TypeTreeIterator(&tree, 0).GetNode()->m_Version, 2);
}

namespace
{
// The version-1 layout, as such data was stored: the same fields, node version 1.
struct LegacyCurve
{
    uint16_t minMaxState = kMinMaxCurveTwoScalars;
    float scalar = 2.0f;
    AnimationCurve maxCurve, minCurve;
    static const char* GetTypeString() { return "MinMaxCurve"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(minMaxState, "minMaxState");
        transfer.Align();
        transfer.Transfer(scalar, "scalar");
        transfer.Transfer(maxCurve, "maxCurve");
        transfer.Transfer(minCurve, "minCurve");
    }
};
} // namespace

TEST(MinMaxCurveFormat, VersionOneTwoConstantsTakeTheirScalarsFromTheFirstKeys)
{
    LegacyCurve legacy;
    Keyframe minKey(0.0f, 0.5f), maxKey(0.0f, 1.5f);
    legacy.minCurve.m_Curve.assign(&minKey, &minKey + 1);
    legacy.maxCurve.m_Curve.assign(&maxKey, &maxKey + 1);
    TypeTree tree(kMemTempAlloc);
    BuildTypeTree(legacy, tree);
    const dynamic_array<uint8_t> bytes = WriteDirectBytes(legacy);

    MinMaxCurve curve(kMemParticles);
    curve.Reset(kMinMaxCurveScalar, 0.0f);
    ReadConverting(curve, tree, bytes.data(), bytes.size());
    EXPECT_EQ(curve.GetMode(), kMinMaxCurveTwoScalars);
    EXPECT_EQ(curve.minScalar, 1.0f); // 0.5 x 2
    EXPECT_EQ(curve.scalar, 3.0f);    // 1.5 x 2
}
