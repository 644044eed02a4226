#include <gtest/gtest.h>
#include "Runtime/ParticleSystem/ParticleSystemModules.h"
#include "Runtime/ParticleSystem/Tests/ParticleTestBytes.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"

namespace
{
struct Emission
{
    EmissionModule module{kMemParticles};
    EmissionState state;
    ParticleSystemEmissionData& data = module.data;

    Emission() { state.random.SetSeed(7); }
    ParticleSystemEmissionDivur& Burst(int index, float time, float count, int cycles, float interval)
    {
        data.divurCount = std::max(data.divurCount, index + 1);
        ParticleSystemEmissionDivur& burst = data.divurs[index];
        burst.time = time;
        burst.countCurve.Reset(kMinMaxCurveScalar, count);
        burst.cycleCount = cycles;
        burst.repeatInterval = interval;
        burst.probability = 1.0f;
        return burst;
    }
    uint32_t Step(float t0, float t1, float duration = 5.0f)
    {
        uint32_t rate = 0;
        return EmissionModule::EmitOverTime(state, rate, data, t0, t1, duration);
    }
};

TEST(EmissionCounts, ARateOfTenInSixtiethsCarriesItsFraction)
{
    Emission e;
    e.data.rateOverTime.Reset(kMinMaxCurveScalar, 10.0f);
    uint32_t total = 0;
    int firstStep = -1;
    for (int i = 0; i < 60; ++i)
    {
        const uint32_t n = e.Step(float(i) / 60.0f, float(i + 1) / 60.0f);
        if (n > 0 && firstStep < 0)
            firstStep = i;
        total += n;
    }
    EXPECT_NEAR(double(total), 10.0, 1.0);
    // Six steps of 10/60 make one particle; rounding decides between the sixth and the seventh.
    EXPECT_TRUE(firstStep == 5 || firstStep == 6) << firstStep;
    EXPECT_NEAR(e.state.spacing, 6.0f, 1e-4f);
}

TEST(EmissionCounts, AStepAcrossTheLoopEndCountsBothPartsAndBothWindows)
{
    Emission e;
    // A ramp from 0 to 10 over the loop: the rate of time 0.02 and that of time 1.
    e.data.rateOverTime.Reset(kMinMaxCurveCurve, 10.0f);
    SetRampCurve(e.data.rateOverTime.EditMaxCurve().curve);
    e.data.rateOverTime.Rebuild();
    e.Burst(0, 5.0f, 100.0f, 1, 0.01f);
    e.Burst(1, 0.0f, 1000.0f, 1, 0.01f);
    uint32_t rate = 0;
    const uint32_t n = EmissionModule::EmitOverTime(e.state, rate, e.data, 4.9f, 0.1f, 5.0f);
    // 0.1 x 10 x 0.02 + 0.1 x 10 x 1 = 1.02 particles from the rate.
    EXPECT_EQ(rate, 1u);
    EXPECT_NEAR(e.state.fraction, 0.02f, 1e-5f);
    EXPECT_EQ(n, 1101u);
}

TEST(EmissionCounts, BurstCyclesFireAtEachRepeatAndStopAfterTheLast)
{
    struct Case
    {
        int cycles;
        float t0, t1;
        uint32_t expected;
    };
    const Case cases[] = {
        {3, 0.0f, 0.5f, 1}, {3, 0.9f, 1.1f, 1}, {3, 1.9f, 2.1f, 1}, {3, 2.9f, 3.1f, 0}, {3, 1.2f, 1.8f, 0}, {0, 41.9f, 42.1f, 1}, // unlimited
        {0, 0.5f, 3.5f, 1},                                                                                                       // a step spanning three repeats still fires once
    };
    for (const Case& c : cases)
    {
        Emission e;
        e.data.rateOverTime.Reset(kMinMaxCurveScalar, 0.0f);
        e.Burst(0, 0.0f, 1.0f, c.cycles, 1.0f);
        EXPECT_EQ(e.Step(c.t0, c.t1, 100.0f), c.expected) << c.cycles << " cycles, " << c.t0 << " to " << c.t1;
    }
}

TEST(EmissionCounts, ProbabilityAndTwoConstantCounts)
{
    Emission e;
    ParticleSystemEmissionDivur& burst = e.Burst(0, 0.0f, 4.0f, 1, 0.01f);
    burst.probability = 0.0f;
    const Rand before = e.state.random;
    EXPECT_EQ(EmissionModule::EvaluateDivur(e.state, burst, 0.0f), 0u);
    EXPECT_EQ(e.state.random.x, before.x); // no draw at all

    burst.probability = 0.5f;
    int fired = 0;
    for (int i = 0; i < 1000; ++i)
        fired += EmissionModule::EvaluateDivur(e.state, burst, 0.0f) > 0 ? 1 : 0;
    EXPECT_NEAR(fired, 500, 60);

    burst.probability = 1.0f;
    burst.countCurve.Reset(kMinMaxCurveTwoScalars, 4.0f);
    burst.countCurve.minScalar = 2.0f;
    bool seen[5] = {};
    for (int i = 0; i < 300; ++i)
    {
        const uint32_t n = EmissionModule::EvaluateDivur(e.state, burst, 0.0f);
        ASSERT_GE(n, 2u);
        ASSERT_LE(n, 4u);
        seen[n] = true;
    }
    EXPECT_TRUE(seen[2] && seen[3] && seen[4]);
}

TEST(EmissionCounts, DistanceAndTheScalarGate)
{
    Emission e;
    e.data.rateOverDistance.Reset(kMinMaxCurveScalar, 2.0f);
    EXPECT_EQ(EmissionModule::EmitOverDistance(e.state, e.data, Vector3f(0, 0, 0), 1.0f, 0.5f, 5.0f), 0u);
    EXPECT_EQ(EmissionModule::EmitOverDistance(e.state, e.data, Vector3f(3, 4, 0), 1.0f, 0.5f, 5.0f), 5u); // 2 x 0.5 x 5

    // Two constants gate on the scalar alone.
    Emission gated;
    gated.data.rateOverTime.Reset(kMinMaxCurveTwoScalars, 0.0f);
    gated.data.rateOverTime.minScalar = 5.0f;
    gated.data.rateOverDistance.Reset(kMinMaxCurveTwoScalars, 0.0f);
    gated.data.rateOverDistance.minScalar = 5.0f;
    EXPECT_EQ(gated.Step(0.0f, 1.0f), 0u);
    const Rand before = gated.state.random;
    EXPECT_EQ(EmissionModule::EmitOverDistance(gated.state, gated.data, Vector3f(1, 0, 0), 1.0f, 1.0f, 5.0f), 0u);
    EXPECT_EQ(gated.state.random.w, before.w);
}

TEST(EmissionCounts, HugeBurstCountsSaturateInsteadOfWrapping)
{
    Emission e;
    e.Burst(0, 0.0f, 3e9f, 1, 0.01f);
    e.Burst(1, 0.0f, 3e9f, 1, 0.01f);
    e.data.rateOverTime.Reset(kMinMaxCurveScalar, 0.0f);
    EXPECT_EQ(e.Step(0.0f, 0.1f), UINT32_MAX);
}

// The module's stored form: enabled, two rate curves, the count, then the stored bursts.
ParticleBytes EmissionBytes(int32_t divurCount, int storedBursts)
{
    ParticleBytes b;
    b.U8(1).Align();
    // Constants keep their value in both scalars.
    b.Curve(0, 10.0f, 10.0f).Curve(0, 0.0f, 0.0f);
    b.U32(uint32_t(divurCount)).Align();
    b.U32(uint32_t(storedBursts));
    for (int i = 0; i < storedBursts; ++i)
    {
        b.F32(float(i));
        b.Curve(0, float(10 + i), float(10 + i));
        b.U32(1).F32(0.5f).F32(1.0f);
    }
    b.Align();
    return b;
}

TEST(EmissionRecord, StoredBurstsBeyondTheSlotsOrTheCountAreBounded)
{
    {
        // Twelve stored and counted: eight are kept.
        EmissionModule module(kMemParticles);
        const ParticleBytes bytes = EmissionBytes(12, 12);
        EXPECT_EQ(ReadDirectBytes(module, bytes.data.data(), bytes.data.size()), bytes.data.size());
        EXPECT_EQ(module.data.divurCount, 8);
        EXPECT_EQ(module.data.divurs[7].countCurve.scalar, 17.0f);
        EXPECT_EQ(module.data.divurs[7].time, 7.0f);
    }
    {
        // A count of five over two stored bursts: two are used, the rest are cleared.
        EmissionModule module(kMemParticles);
        const ParticleBytes bytes = EmissionBytes(5, 2);
        EXPECT_EQ(ReadDirectBytes(module, bytes.data.data(), bytes.data.size()), bytes.data.size());
        EXPECT_EQ(module.data.divurCount, 2);
        EXPECT_EQ(module.data.divurs[1].countCurve.scalar, 11.0f);
        EXPECT_EQ(module.data.divurs[2].countCurve.scalar, 1.0f);
        EXPECT_EQ(module.data.divurs[2].probability, 0.0f);
    }
}

TEST(EmissionRecord, StoredBurstValuesAreClampedIntoTheirRanges)
{
    // One counted burst: time -2, count two constants -3 to -1, cycles -4, interval 0, probability 1.5.
    ParticleBytes b;
    b.U8(1).Align();
    b.Curve(0, 10.0f, 10.0f).Curve(0, 0.0f, 0.0f);
    b.U32(1).Align();
    b.U32(1);
    b.F32(-2.0f);
    b.Curve(3, -1.0f, -3.0f);
    b.U32(uint32_t(-4)).F32(0.0f).F32(1.5f);
    b.Align();
    EmissionModule module(kMemParticles);
    EXPECT_EQ(ReadDirectBytes(module, b.data.data(), b.data.size()), b.data.size());
    const ParticleSystemEmissionDivur& burst = module.data.divurs[0];
    EXPECT_EQ(burst.time, 0.0f);
    EXPECT_EQ(burst.countCurve.scalar, 0.0f);
    EXPECT_EQ(burst.countCurve.minScalar, 0.0f);
    EXPECT_EQ(burst.cycleCount, 0);
    EXPECT_EQ(burst.repeatInterval, 0.0001f);
    EXPECT_EQ(burst.probability, 1.0f);
}

TEST(EmissionModule, ConsistencyKeepsEveryBurstInsideTheDurationWithAUsableInterval)
{
    EmissionModule module(kMemParticles);
    module.data.divurCount = 1;
    const float times[] = {-1.0f, 7.0f, 2.5f}, intervals[] = {0.0f, 0.005f, 3.0f};
    for (int i = 0; i < 3; ++i)
    {
        module.data.divurs[i + 5].time = times[i]; // unused slots are checked as well
        module.data.divurs[i + 5].repeatInterval = intervals[i];
    }
    module.CheckConsistency(5.0f);
    const float clampedTimes[] = {0.0f, 5.0f, 2.5f}, clampedIntervals[] = {0.01f, 0.01f, 3.0f};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_EQ(module.data.divurs[i + 5].time, clampedTimes[i]) << i;
        EXPECT_EQ(module.data.divurs[i + 5].repeatInterval, clampedIntervals[i]) << i;
    }
}

TEST(EmissionRecord, TheWriterStoresOnlyTheCountedBursts)
{
    EmissionModule module(kMemParticles);
    module.data.divurCount = 2;
    for (int i = 0; i < 2; ++i)
    {
        module.data.divurs[i].time = float(i);
        module.data.divurs[i].countCurve.Reset(kMinMaxCurveScalar, float(10 + i));
        module.data.divurs[i].cycleCount = 1;
        module.data.divurs[i].repeatInterval = 0.5f;
        module.data.divurs[i].probability = 1.0f;
    }
    module.data.divurs[5].time = 3.0f;
    const dynamic_array<uint8_t> written = WriteDirectBytes(module);
    const ParticleBytes expected = EmissionBytes(2, 2);
    EXPECT_EQ(std::vector<uint8_t>(written.begin(), written.end()), expected.data);
    EXPECT_EQ(module.data.divurs[5].time, 0.0f); // surplus slots are cleared as the writer passes
}
} // namespace
