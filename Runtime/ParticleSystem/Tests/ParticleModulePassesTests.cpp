#include <gtest/gtest.h>
#include <cmath>
#include "Runtime/Logging/Tests/ScopedLogCapture.h"
#include "Runtime/Math/ReciprocalEstimate.h"
#include "Runtime/ParticleSystem/ParticleColorKernels.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/Tests/ParticleTestRandom.h"

namespace
{
constexpr float kPi = 3.14159265f;

// n particles at rest at the origin, half-way through a 2 s life, with seeds 1000 + i.
struct Store
{
    ParticleBuffer p{kMemParticles};
    explicit Store(size_t n)
    {
        p.Reserve(32);
        p.Resize(n);
        for (size_t i = 0; i < n; ++i)
        {
            for (int a = 0; a < 3; ++a)
                p.position[a][i] = p.velocity[a][i] = p.animatedVelocity[a][i] = 0.0f;
            p.size[0][i] = 1.0f;
            p.rotation[2][i] = 0.0f;
            p.color[i] = 0xFFFFFFFFu;
            p.randomSeed[i] = 1000u + uint32_t(i);
            p.agePercent[i] = 50.0f;
            p.invStartLifetime[i] = 0.5f;
        }
    }
    void SetVelocity(size_t i, float x, float y, float z)
    {
        p.velocity[0][i] = x;
        p.velocity[1][i] = y;
        p.velocity[2][i] = z;
    }
};

struct Frame
{
    ParticleSystemReadOnlyState state{kMemParticles};
    ParticleSystemRuntimeState runtime{kMemParticles};
};

const float kStep[4] = {0.01f, 0.01f, 0.01f, 0.01f};

void MakeRamp(MinMaxCurve& curve, float scalar)
{
    curve.Reset(kMinMaxCurveCurve, scalar);
    curve.Rebuild();
}
} // namespace

TEST(ParticleColorPasses, TheBatchKernelRoundsAndTheSingleParticleFormTruncates)
{
    // Channel 10 times gradient channel 200: (2128 + 8) >> 8 = 8 in the batch, 10 x 201 >> 8 = 7 alone.
    ColorModule module(kMemParticles);
    module.gradient.Reset(kMinMaxGradientColor);
    module.gradient.maxColor = ColorRGBAf(200 / 255.0f, 1, 1, 1);
    Store s(3);
    uint32_t colors[3] = {0xFFFFFF0Au, 0xFFFFFF0Au, 0xFFFFFF0Au};
    module.Update(s.p, colors);
    for (uint32_t c : colors)
        EXPECT_EQ(c & 0xFF, 8u);
    ParticleRecord record{};
    record.startLifetime = 2.0f;
    record.remainingLifetime = 1.0f;
    uint32_t one = 0xFFFFFF0Au;
    EXPECT_EQ(module.EvaluateParticle(record, one) & 0xFF, 200u);
    EXPECT_EQ(one & 0xFF, 7u);
}

TEST(ParticleColorPasses, ColourBySpeedMapsTheRangeOntoTheGradient)
{
    // Black at 0 to white at 1 over speeds (2, 10): speed 2 and below give 0, 6 gives 127, above
    // 10 the last key.
    ColorBySpeedModule module(kMemParticles);
    Gradient& g = module.gradient.EditMaxGradient();
    const GradientColorKey keys[2] = {{ColorRGBAf(0, 0, 0, 1), 0.0f}, {ColorRGBAf(1, 1, 1, 1), 1.0f}};
    g.SetColorKeys(keys, 2);
    module.range = Vector2f(2, 10);
    Store s(4);
    const float speeds[4] = {1.0f, 2.0f, 6.0f, 12.0f};
    for (size_t i = 0; i < 4; ++i)
        s.SetVelocity(i, 0, speeds[i] * 0.6f, speeds[i] * 0.8f);
    uint32_t colors[4] = {0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
    module.Apply(s.p, colors);
    // Blend weight trunc(0.5 x 255) = 127: 0 + (255 x 127 + 128) >> 8 = 127, then 255 x 127 / 255.
    const uint32_t expected[4] = {0, 0, 127, 255};
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(colors[i] & 0xFF, expected[i]) << "speed " << speeds[i];
    // A degenerate range (4, 4) takes 4 as the scale: speeds up to 4 sit at time 0.
    const ScaleOffset so = InverseLerpScaleOffset(4.0f, 4.0f);
    EXPECT_EQ(so.scale, 4.0f);
    EXPECT_EQ(so.offset, -16.0f);

    // One particle's query measures velocity plus animated velocity: (0, 3.6, 0) + (0, 0, 4.8) is
    // speed 6, the middle of the range.
    ParticleRecord record{};
    record.velocity[1] = 3.6f;
    record.animatedVelocity[2] = 4.8f;
    uint32_t color = 0xFFFFFFFFu;
    const uint32_t shown = module.Evaluate4(record, color);
    EXPECT_NEAR(float(shown & 0xFF), 127.5f, 1.5f);
}

TEST(ParticleForcePasses, AForceInTheModulesSpaceTurnsIntoWorldSimulation)
{
    // Simulated in world space, module local: the force follows the emitter's rotated, scaled x.
    Frame f;
    f.state.moveWithTransform = 1;
    f.runtime.localToWorld.MakeTranslationRotationScale(Vector3f(5, 0, 0), AxisAngleToQuaternion(Vector3f(0, 0, 1), kPi / 2), Vector3f(2, 2, 2));
    InvertMatrixAffine(f.runtime.localToWorld, f.runtime.worldToLocal);
    ForceModule module(kMemParticles);
    module.x.Reset(kMinMaxCurveScalar, 10.0f);
    Store s(2);
    module.Update(f.state, f.runtime, s.p, 0, 2, kStep);
    for (size_t i = 0; i < 2; ++i)
    {
        EXPECT_NEAR(s.p.velocity[0][i], 0.0f, 1e-5f);
        EXPECT_NEAR(s.p.velocity[1][i], 0.01f * 10.0f * 2.0f, 1e-5f);
        EXPECT_EQ(s.p.velocity[2][i], 0.0f);
    }
    // Local in local: the plain 10 x dt.
    f.state.moveWithTransform = 0;
    Store t(1);
    module.Update(f.state, f.runtime, t.p, 0, 1, kStep);
    EXPECT_FLOAT_EQ(t.p.velocity[0][0], 0.1f);
}

TEST(ParticleForcePasses, AGroupInMixedModesReadsEachAxisByItsOwnMode)
{
    // x random between two curves (optimised), y a constant, z one curve: no min curve exists
    // for y or z, so each is read by its own mode.
    Frame f;
    ForceModule module(kMemParticles);
    module.x.Reset(kMinMaxCurveTwoCurves, 4.0f);
    module.x.Rebuild();
    module.y.Reset(kMinMaxCurveScalar, 3.0f);
    MakeRamp(module.z, 2.0f);
    Store s(5);
    const float dt[4] = {1, 1, 1, 1};
    module.Update(f.state, f.runtime, s.p, 0, 5, dt);
    for (size_t i = 0; i < 5; ++i)
    {
        EXPECT_NEAR(s.p.velocity[0][i], 4.0f * 0.5f, 1e-5f); // both curves are the ramp
        EXPECT_FLOAT_EQ(s.p.velocity[1][i], 3.0f);
        EXPECT_NEAR(s.p.velocity[2][i], 1.0f, 1e-5f);
    }
}

// The k-th output (from 1) of the per-particle rule: words seed + offset, then x 1812433253 + 1.
float ParticleOutput(uint32_t seed, uint32_t offset, int k)
{
    uint32_t x = seed + offset, y = x * 1812433253u + 1u, z = y * 1812433253u + 1u, w = z * 1812433253u + 1u;
    for (int i = 0; i < k; ++i)
    {
        const uint32_t t = x ^ (x << 11);
        x = y, y = z, z = w;
        w = w ^ (w >> 19) ^ t ^ (t >> 8);
    }
    return float(w & 0x7FFFFFu) * 1.1920930e-7f;
}

void TwoConstants(MinMaxCurve& curve, float lo, float hi)
{
    curve.Reset(kMinMaxCurveTwoScalars, hi);
    curve.minScalar = lo;
}

// Two-constant forces take x, y and z from the first three outputs of the particle's stream of
// offset 306581307, or, randomised per frame, one step per axis of each lane's own generator.
TEST(ParticleForcePasses, TwoConstantForcesDrawFromTheParticleOrFromThePerFrameGenerators)
{
    Frame f;
    ForceModule module(kMemParticles);
    TwoConstants(module.x, 0.0f, 10.0f);
    TwoConstants(module.y, -2.0f, 2.0f);
    TwoConstants(module.z, 1.0f, 3.0f);
    const float dt[4] = {0.5f, 0.5f, 0.5f, 0.5f};
    Store s(4);
    module.Update(f.state, f.runtime, s.p, 0, 4, dt);
    for (size_t i = 0; i < 4; ++i)
    {
        const uint32_t seed = 1000u + uint32_t(i);
        EXPECT_FLOAT_EQ(s.p.velocity[0][i], 0.5f * (10.0f * ParticleOutput(seed, 306581307u, 1))) << i;
        EXPECT_FLOAT_EQ(s.p.velocity[1][i], 0.5f * (-2.0f + 4.0f * ParticleOutput(seed, 306581307u, 2))) << i;
        EXPECT_FLOAT_EQ(s.p.velocity[2][i], 0.5f * (1.0f + 2.0f * ParticleOutput(seed, 306581307u, 3))) << i;
    }

    module.randomizePerFrame = true;
    module.ResetRandom(77);
    uint32_t x[4], y[4], z[4], w[4];
    for (int j = 0; j < 4; ++j)
        x[j] = module.random.words[j], y[j] = module.random.words[4 + j], z[j] = module.random.words[8 + j], w[j] = module.random.words[12 + j];
    Store t(4);
    module.Update(f.state, f.runtime, t.p, 0, 4, dt);
    const float lo[3] = {0.0f, -2.0f, 1.0f}, span[3] = {10.0f, 4.0f, 2.0f};
    for (int a = 0; a < 3; ++a)
        for (int j = 0; j < 4; ++j)
        {
            const uint32_t k = x[j] ^ (x[j] << 11);
            x[j] = y[j], y[j] = z[j], z[j] = w[j];
            w[j] = w[j] ^ (w[j] >> 19) ^ k ^ (k >> 8);
            const float r = float(w[j] & 0x7FFFFFu) * 1.1920930e-7f;
            EXPECT_FLOAT_EQ(t.p.velocity[a][size_t(j)], 0.5f * (lo[a] + span[a] * r)) << "axis " << a << " lane " << j;
        }
}

// The closed form over a particle half-way through a 2 s life (a = 0.5, T = 2): a constant force
// F moves it by F (aT)^2 / 2 and adds F aT; two constants take x from the seeded first word.
TEST(ParticleForcePasses, TheClosedFormIntegratesOverTheParticlesLifetime)
{
    Frame f;
    ForceModule module(kMemParticles);
    module.x.Reset(kMinMaxCurveScalar, 2.0f);
    module.y.Reset(kMinMaxCurveScalar, 0.0f);
    module.z.Reset(kMinMaxCurveScalar, -4.0f);
    Store s(1);
    module.EvaluateProcedural(f.state, f.runtime, s.p);
    EXPECT_FLOAT_EQ(s.p.position[0][0], 1.0f);
    EXPECT_FLOAT_EQ(s.p.velocity[0][0], 2.0f);
    EXPECT_FLOAT_EQ(s.p.position[2][0], -2.0f);
    EXPECT_FLOAT_EQ(s.p.velocity[2][0], -4.0f);

    TwoConstants(module.x, 0.0f, 1.0f);
    TwoConstants(module.y, 0.0f, 0.0f);
    TwoConstants(module.z, 0.0f, 0.0f);
    Store t(1);
    module.EvaluateProcedural(f.state, f.runtime, t.p);
    const float r = float((1000u + 306581307u) & 0x7FFFFFu) * 1.1920930e-7f;
    EXPECT_FLOAT_EQ(t.p.position[0][0], 0.5f * r);
    EXPECT_FLOAT_EQ(t.p.velocity[0][0], r);
}

// The predicted push of a world-space force on a local system is turned into the local axes.
TEST(ParticleForcePasses, DisplacementBoundsOfAWorldForceTurnIntoALocalSystem)
{
    ForceModule module(kMemParticles);
    module.x.Reset(kMinMaxCurveScalar, 1.0f);
    module.inWorldSpace = true;
    Matrix4x4f worldToLocal;
    worldToLocal.MakeTranslationRotationScale(Vector3f(0, 0, 0), AxisAngleToQuaternion(Vector3f(0, 0, 1), kPi / 2), Vector3f(1, 1, 1));
    Vector3f lo, hi;
    // Half of L^2 = 4 along world x, which is local y.
    module.GetDisplacementBounds(lo, hi, false, worldToLocal, 2.0f);
    for (int a = 0; a < 3; ++a)
    {
        EXPECT_NEAR(lo[a], 0.0f, 1e-5f) << a;
        EXPECT_NEAR(hi[a], a == 1 ? 2.0f : 0.0f, 1e-5f) << a;
    }
    module.GetDisplacementBounds(lo, hi, true, worldToLocal, 2.0f);
    EXPECT_NEAR(hi.x, 2.0f, 1e-5f);
}

TEST(ParticleSizePasses, SizeBySpeedAndOverLifetimeScaleTheStartSize)
{
    Store s(4);
    s.p.EnableCurrentSize();
    for (size_t i = 0; i < 4; ++i)
        s.SetVelocity(i, 3, 4, 0); // speed 5
    SizeBySpeedModule bySpeed(kMemParticles);
    bySpeed.range = Vector2f(0, 10);
    bySpeed.Update(s.p, 0, 4, false);
    EXPECT_NEAR(s.p.currentSize[0][0], 0.5f, 1e-5f);

    // Over lifetime at half the life gives 0.5, then size by speed multiplies into it.
    SizeModule overLife(kMemParticles);
    s.p.size[0][1] = 4.0f;
    overLife.UpdateSize(s.p, 0, 4);
    EXPECT_NEAR(s.p.currentSize[0][1], 2.0f, 1e-5f);
    bySpeed.Update(s.p, 0, 4, true);
    EXPECT_NEAR(s.p.currentSize[0][1], 1.0f, 1e-5f);

    // The single-particle query takes the speed of velocity plus animated velocity.
    ParticleRecord moving{};
    moving.velocity[0] = 3.0f;
    moving.animatedVelocity[1] = 4.0f;
    float queried[3] = {2.0f, 1.0f, 1.0f};
    bySpeed.EvaluateRecord(moving, false, queried);
    EXPECT_NEAR(queried[0], 1.0f, 1e-5f);

    // A curve below 0 gives size 0; the single-particle query agrees with the pass.
    overLife.curve.Reset(kMinMaxCurveTwoScalars, 1.5f);
    overLife.curve.minScalar = -1.0f;
    overLife.UpdateSize(s.p, 0, 4);
    ParticleRecord record{};
    for (size_t i = 0; i < 4; ++i)
    {
        const float r = ParticleRandomValue(s.p.randomSeed[i], 0x8D2C8431u);
        EXPECT_FLOAT_EQ(s.p.currentSize[0][i], s.p.size[0][i] * std::max(-1.0f + r * 2.5f, 0.0f));
        record.randomSeed = s.p.randomSeed[i];
        float size[3] = {s.p.size[0][i], 1, 1};
        overLife.EvaluateParticleSize(record, false, size);
        EXPECT_FLOAT_EQ(size[0], s.p.currentSize[0][i]);
    }
}

TEST(ParticleRotationPasses, AngularSpeedTakesEachParticlesDirection)
{
    Store s(7);
    s.p.EnableAngularVelocity();
    RotationModule module(kMemParticles); // pi/4 per second about z
    module.UpdateAngularVelocity(s.p, 0, 7, 0.5f);
    int negative = 0;
    for (size_t i = 0; i < 7; ++i)
    {
        const float sign = ParticleRandomValue(s.p.randomSeed[i], 0xFF2BB1A4u) > 0.5f ? 1.0f : -1.0f;
        negative += sign < 0.0f;
        EXPECT_FLOAT_EQ(s.p.angularVelocity[2][i], sign * 0.7853982f);
    }
    EXPECT_GT(negative, 0);
    EXPECT_LT(negative, 7);

    // Particles made already aged gather the rotation over their age: L x t x speed.
    s.p.EnableRotation3D();
    module.IntegrateRotation(s.p, 1.0f);
    EXPECT_NEAR(s.p.rotation[2][0], -(2.0f * 0.5f * 0.7853982f), 1e-5f);

    // Without the column nothing changes.
    Store bare(2);
    module.UpdateAngularVelocity(bare.p, 0, 2, 0.5f);
    EXPECT_FALSE(bare.p.hasAngularVelocity);
}

TEST(ParticleRotationPasses, TwoConstantsKeepOneSpeedForLifeAndTheBatchIntegratesItOverTheAge)
{
    // Mode 3 between 1 and 2; half-way through a 3 s life the batch adds 3 x 0.5 x speed.
    RotationModule module(kMemParticles);
    module.curve.Reset(kMinMaxCurveTwoScalars, 2.0f);
    module.curve.minScalar = 1.0f;
    module.curve.Rebuild();
    Store s(5);
    s.p.EnableAngularVelocity();
    for (size_t i = 0; i < 5; ++i)
        s.p.invStartLifetime[i] = 1.0f / 3.0f;
    module.UpdateAngularVelocity(s.p, 0, 5, 0.5f);
    module.IntegrateRotation(s.p, 0.5f);
    for (size_t i = 0; i < 5; ++i)
    {
        const float sign = ParticleRandomValue(s.p.randomSeed[i], 0xFF2BB1A4u) > 0.5f ? 1.0f : -1.0f;
        const float speed = 1.0f + ParticleRandomValue(s.p.randomSeed[i], 0x6AED452Eu) * (2.0f - 1.0f);
        EXPECT_NEAR(s.p.angularVelocity[2][i], sign * speed, 1e-5f);
        EXPECT_NEAR(s.p.rotation[2][i], 3.0f * 0.5f * sign * speed, 1e-5f);
    }
}

TEST(ParticleSizePasses, SeparateAxesGiveEachAxisItsOwnCurveAndOneCurveOtherwise)
{
    for (const bool separate : {false, true})
    {
        SCOPED_TRACE(separate ? "separate axes" : "one curve");
        SizeBySpeedModule bySpeed(kMemParticles);
        bySpeed.separateAxes = separate;
        bySpeed.curve.Reset(kMinMaxCurveScalar, 2.0f);
        bySpeed.y.Reset(kMinMaxCurveScalar, 3.0f);
        bySpeed.z.Reset(kMinMaxCurveScalar, 4.0f);
        Store fast(1);
        fast.p.EnableCurrentSize();
        fast.p.EnableSize3D();
        for (int a = 0; a < 3; ++a)
            fast.p.size[a][0] = 1.0f;
        bySpeed.Update(fast.p, 0, 1, false);
        EXPECT_FLOAT_EQ(fast.p.currentSize[1][0], separate ? 3.0f : 2.0f);
        EXPECT_FLOAT_EQ(fast.p.currentSize[2][0], separate ? 4.0f : 2.0f);

        SizeModule module(kMemParticles);
        module.separateAxes = separate;
        module.curve.Reset(kMinMaxCurveScalar, 2.0f);
        module.y.Reset(kMinMaxCurveScalar, 3.0f);
        module.z.Reset(kMinMaxCurveScalar, 4.0f);
        Store s(1);
        s.p.EnableCurrentSize();
        s.p.EnableSize3D();
        for (int a = 0; a < 3; ++a)
            s.p.size[a][0] = 1.0f + a; // 1, 2, 3
        module.UpdateSize(s.p, 0, 1);
        ParticleRecord record{};
        float query[3] = {1, 2, 3};
        module.EvaluateParticleSize(record, true, query);
        const float factor[3] = {2.0f, separate ? 3.0f : 2.0f, separate ? 4.0f : 2.0f};
        for (int a = 0; a < 3; ++a)
        {
            EXPECT_FLOAT_EQ(s.p.currentSize[a][0], (1.0f + a) * factor[a]);
            EXPECT_FLOAT_EQ(query[a], (1.0f + a) * factor[a]);
        }
    }
}

TEST(ParticleLimitVelocity, TheExcessGoesByTheDampenAndDragSlowsBySizeAndSpeed)
{
    Frame f;
    ClampVelocityModule module(kMemParticles);
    module.separateAxis = true;
    module.dampen = 1.0f;
    Store s(2);
    s.SetVelocity(0, -5, 2, 0);
    s.SetVelocity(1, 0.5f, 0, 0);
    module.Update(f.state, f.runtime, s.p, 0, 2, kStep);
    EXPECT_FLOAT_EQ(s.p.velocity[0][0], -1.0f);
    EXPECT_FLOAT_EQ(s.p.velocity[1][0], 1.0f);
    EXPECT_FLOAT_EQ(s.p.velocity[2][0], 0.0f);
    EXPECT_FLOAT_EQ(s.p.velocity[0][1], 0.5f); // below the limit: kept

    // Drag 1 on size 2 at speed 3: 1 x pi x 1 x 9 = 28.274334 per second.
    ClampVelocityModule drag(kMemParticles);
    drag.drag.Reset(kMinMaxCurveScalar, 1.0f);
    Store d(2);
    d.p.size[0][0] = 2.0f;
    d.SetVelocity(0, 0, 3, 0);
    d.p.animatedVelocity[1][0] = 0.0f;
    d.SetVelocity(1, 0, 0, 0);
    drag.Update(f.state, f.runtime, d.p, 0, 2, kStep);
    EXPECT_NEAR(d.p.velocity[1][0], 3.0f - 0.01f * 28.274334f, 1e-4f);
    EXPECT_EQ(d.p.velocity[1][1], 0.0f); // at rest stays at rest
    // A step longer than the speed allows stops the particle without reversing it.
    const float long_[4] = {1, 1, 1, 1};
    drag.Update(f.state, f.runtime, d.p, 0, 2, long_);
    EXPECT_EQ(d.p.velocity[1][0], 0.0f);
}

TEST(ParticleLimitVelocity, TheMagnitudeLimitTakesTheStepsFractionOfTheExcessFromTheTotalVelocity)
{
    // dampen 0.5 over 1/60 s: q = 1 - 0.5^0.5.
    Frame f;
    ClampVelocityModule module(kMemParticles);
    module.dampen = 0.5f;
    const float step[4] = {1 / 60.0f, 1 / 60.0f, 1 / 60.0f, 1 / 60.0f};
    const float q = 1.0f - std::sqrt(0.5f);
    Store s(3);
    s.SetVelocity(0, 3, 4, 0); // speed 5 over limit 1
    s.SetVelocity(1, 0, 2, 0);
    s.p.animatedVelocity[1][1] = 1.0f; // total 3; the animated part stays out of the written velocity
    s.SetVelocity(2, 0.6f, 0, 0);
    module.Update(f.state, f.runtime, s.p, 0, 3, step);
    const float limited0 = 5.0f + q * (1.0f - 5.0f);
    EXPECT_NEAR(s.p.velocity[0][0], 3.0f * limited0 / 5.0f, 1e-5f);
    EXPECT_NEAR(s.p.velocity[1][0], 4.0f * limited0 / 5.0f, 1e-5f);
    EXPECT_NEAR(s.p.velocity[1][1], 3.0f + q * (1.0f - 3.0f) - 1.0f, 1e-5f);
    EXPECT_NEAR(s.p.velocity[0][2], 0.6f, 1e-6f);

    // dt 0 makes q 0: nothing is limited.
    const float none[4] = {0, 0, 0, 0};
    Store still(1);
    still.SetVelocity(0, 0, 0, 7);
    module.Update(f.state, f.runtime, still.p, 0, 1, none);
    EXPECT_NEAR(still.p.velocity[2][0], 7.0f, 1e-5f);
}

// The magnitude limit's bits: speed s2 x e and direction T x e, with e the estimate of 1/sqrt(s2)
// refined twice, worked out here one particle at a time.
TEST(ParticleLimitVelocity, TheMagnitudeLimitTakesSpeedAndDirectionFromOneRefinedEstimate)
{
    const struct
    {
        float x, y, z, animatedY;
    } rows[] = {{3, 4, 0, 0}, {7, -1, 2, 0.5f}, {0.3f, 0.2f, 0.1f, 0}, {0.6f, 0, 0, 0}, {1.1f, 0.05f, -0.7f, 0.25f}, {0, 0, 0, 0}};
    constexpr size_t n = sizeof(rows) / sizeof(rows[0]);
    Frame f;
    ClampVelocityModule module(kMemParticles);
    module.dampen = 1.0f; // q = 1: the whole excess goes
    Store s(n);
    for (size_t i = 0; i < n; ++i)
    {
        s.SetVelocity(i, rows[i].x, rows[i].y - rows[i].animatedY, rows[i].z);
        s.p.animatedVelocity[1][i] = rows[i].animatedY;
    }
    const float step[4] = {1 / 60.0f, 1 / 60.0f, 1 / 60.0f, 1 / 60.0f};
    module.Update(f.state, f.runtime, s.p, 0, n, step);
    for (size_t i = 0; i < n; ++i)
    {
        const float t[3] = {rows[i].x, (rows[i].y - rows[i].animatedY) + rows[i].animatedY, rows[i].z}; // the total as the kernel adds it
        const float s2 = t[0] * t[0] + (t[1] * t[1] + t[2] * t[2]);
        float e = ReciprocalSqrtEstimate(s2);
        for (int k = 0; k < 2; ++k)
            e = e * (3.0f - s2 * e * e) * 0.5f;
        const float speed = s2 == 0.0f ? 0.0f : s2 * e;
        const float limited = speed > 1.0f ? speed + 1.0f * (1.0f - speed) : speed;
        const float inverse = s2 > 1e-30f ? e : 0.0f;
        const float animated[3] = {0, rows[i].animatedY, 0};
        for (int a = 0; a < 3; ++a)
            EXPECT_EQ(s.p.velocity[a][i], t[a] * inverse * limited - animated[a]) << "row " << i << " axis " << a;
    }
}

TEST(ParticleLimitVelocity, PerAxisLimitsInTheOtherSpaceTakeTheAnimatedVelocityOffBeforeTurningBack)
{
    // World simulation, limits in local space: F = local-to-world (90 degrees about z), B = its inverse.
    Frame f;
    f.state.moveWithTransform = 1;
    f.runtime.localToWorld.MakeTranslationRotationScale(Vector3f(0, 0, 0), AxisAngleToQuaternion(Vector3f(0, 0, 1), kPi / 2), Vector3f(1, 1, 1));
    InvertMatrixAffine(f.runtime.localToWorld, f.runtime.worldToLocal);
    ClampVelocityModule module(kMemParticles);
    module.separateAxis = true;
    module.dampen = 1.0f;
    module.y.Reset(kMinMaxCurveScalar, 10.0f);
    Store s(1);
    s.SetVelocity(0, 2, 0, 0);
    s.p.animatedVelocity[0][0] = 1.0f;
    // T = (3, 0, 0); F T = (0, 3, 0) is under y's limit 10; V' - A = (-1, 3, 0); B of that = (3, 1, 0).
    module.Update(f.state, f.runtime, s.p, 0, 1, kStep);
    EXPECT_NEAR(s.p.velocity[0][0], 3.0f, 1e-5f);
    EXPECT_NEAR(s.p.velocity[1][0], 1.0f, 1e-5f);
    EXPECT_NEAR(s.p.velocity[2][0], 0.0f, 1e-5f);
}

TEST(ParticleLimitVelocity, DragFollowsItsMultipliersAndTheLargestOfThreeSizes)
{
    struct Case
    {
        const char* name;
        bool bySize, bySpeed, size3D;
        float expected; // speed after 0.01 s from 3 under drag 2, sizes (1, 4, 2)
    };
    const Case cases[] = {
        {"neither multiplier", false, false, false, 3.0f - 0.01f * 2.0f},
        {"speed squared only", false, true, false, 3.0f - 0.01f * 9.0f * 2.0f},
        {"size of x only", true, false, false, 3.0f - 0.01f * 2.0f * (0.5f * 0.5f * 3.1415927f)},
        {"largest of three sizes", true, false, true, 3.0f - 0.01f * 2.0f * (2.0f * 2.0f * 3.1415927f)},
    };
    Frame f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        ClampVelocityModule module(kMemParticles);
        module.drag.Reset(kMinMaxCurveScalar, 2.0f);
        module.multiplyDragByParticleSize = c.bySize;
        module.multiplyDragByParticleVelocity = c.bySpeed;
        Store s(1);
        if (c.size3D)
            s.p.EnableSize3D();
        s.p.size[0][0] = 1.0f;
        if (c.size3D)
        {
            s.p.size[1][0] = 4.0f;
            s.p.size[2][0] = 2.0f;
        }
        s.SetVelocity(0, 0, 3, 0);
        module.Update(f.state, f.runtime, s.p, 0, 1, kStep);
        EXPECT_NEAR(s.p.velocity[1][0], c.expected, 1e-5f);
    }

    // Two constants with scalar 0 apply no drag even with a minimum of 0.5.
    ClampVelocityModule off(kMemParticles);
    off.drag.Reset(kMinMaxCurveTwoScalars, 0.0f);
    off.drag.minScalar = 0.5f;
    Store s(1);
    s.SetVelocity(0, 0, 3, 0);
    off.Update(f.state, f.runtime, s.p, 0, 1, kStep);
    EXPECT_EQ(s.p.velocity[1][0], 3.0f);
}

TEST(ParticleInheritVelocity, CurrentModeFollowsTheEmitterAndInitialModeLeavesTheUpdate)
{
    Frame f;
    f.state.moveWithTransform = 1;
    f.runtime.emitterVelocity = Vector3f(2, -1, 4);
    InheritVelocityModule module(kMemParticles);
    module.m_Mode = 1;
    module.m_Curve.Reset(kMinMaxCurveScalar, 1.0f);
    Store s(3);
    module.Update(f.state, f.runtime, s.p, 0, 3);
    for (size_t i = 0; i < 3; ++i)
        EXPECT_EQ(Vector3f(s.p.animatedVelocity[0][i], s.p.animatedVelocity[1][i], s.p.animatedVelocity[2][i]), f.runtime.emitterVelocity);

    module.m_Mode = 0; // a constant was given at birth
    module.m_Curve.Reset(kMinMaxCurveScalar, 0.5f);
    Store t(3);
    module.Update(f.state, f.runtime, t.p, 0, 3);
    EXPECT_EQ(t.p.animatedVelocity[0][0], 0.0f);

    // Emitter-local simulation adds nothing in either mode.
    f.state.moveWithTransform = 0;
    module.m_Mode = 1;
    module.Update(f.state, f.runtime, t.p, 0, 3);
    EXPECT_EQ(t.p.animatedVelocity[0][0], 0.0f);
}

TEST(ParticleVelocityPasses, RadialAloneAddsItsSpeedAlongTheUnitVector)
{
    Frame f;
    VelocityModule module(kMemParticles);
    module.radial.Reset(kMinMaxCurveScalar, 2.0f);
    Store s(2);
    s.p.position[0][0] = 3.0f;
    s.p.position[1][0] = 4.0f;
    s.p.position[1][1] = -1.0f;
    const float dt[4] = {0.1f, 0.1f, 0.1f, 0.1f};
    module.Update(f.state, f.runtime, s.p, 0, 2, dt);
    EXPECT_NEAR(s.p.animatedVelocity[0][0], 2.0f * 0.6f, 1e-4f);
    EXPECT_NEAR(s.p.animatedVelocity[1][0], 2.0f * 0.8f, 1e-4f);
    EXPECT_NEAR(s.p.animatedVelocity[1][1], -2.0f, 1e-4f);

    // A speed modifier of 0 makes the orbit contribute nothing.
    Store z(2);
    z.p.EnableSpeedModifier();
    z.p.position[0][0] = 3.0f;
    module.speedModifier.Reset(kMinMaxCurveScalar, 0.0f);
    module.Update(f.state, f.runtime, z.p, 0, 2, dt);
    EXPECT_EQ(z.p.speedModifier[0], 0.0f);
    EXPECT_EQ(z.p.animatedVelocity[0][0], 0.0f);
}

TEST(ParticleVelocityPasses, ParticlesEmittedAgedStartDisplacedByTheIntegralInTheModulesSpace)
{
    // Local simulation, module in world space: M is the world-to-local turn of -90 degrees about z.
    Frame f;
    f.state.moveWithTransform = 0;
    f.runtime.localToWorld.MakeTranslationRotationScale(Vector3f(0, 0, 0), AxisAngleToQuaternion(Vector3f(0, 0, 1), kPi / 2), Vector3f(1, 1, 1));
    InvertMatrixAffine(f.runtime.localToWorld, f.runtime.worldToLocal);
    VelocityModule module(kMemParticles);
    module.inWorldSpace = true;
    module.x.Reset(kMinMaxCurveScalar, 5.0f);
    module.y.Reset(kMinMaxCurveScalar, 0.0f);
    module.z.Reset(kMinMaxCurveScalar, -2.0f);
    Store s(2);
    s.p.agePercent[0] = s.p.agePercent[1] = 5.0f; // 0.1 s into a 2 s life
    module.ApplyOnEmit(f.state, f.runtime, s.p, 1);
    // Only particles from the first one given: particle 0 is untouched.
    EXPECT_EQ(s.p.position[0][0], 0.0f);
    EXPECT_EQ(s.p.animatedVelocity[1][0], 0.0f);
    // (5, 0, -2) turned to (0, -5, -2); its integral over 0.1 s is a tenth of that.
    const float velocity[3] = {0.0f, -5.0f, -2.0f};
    for (int a = 0; a < 3; ++a)
    {
        EXPECT_NEAR(s.p.animatedVelocity[a][1], velocity[a], 1e-5f) << a;
        EXPECT_NEAR(s.p.position[a][1], 0.1f * velocity[a], 1e-5f) << a;
    }

    // Two constants draw each axis from the linear stream; the displacement keeps that draw.
    VelocityModule drawn(kMemParticles);
    for (MinMaxCurve* c : {&drawn.x, &drawn.y, &drawn.z})
    {
        c->Reset(kMinMaxCurveTwoScalars, 3.0f);
        c->minScalar = 1.0f;
    }
    Store d(1);
    d.p.agePercent[0] = 5.0f;
    drawn.ApplyOnEmit(Frame{}.state, Frame{}.runtime, d.p, 0);
    ParticleRandomStream stream(d.p.randomSeed[0], 0xE0FBD834u);
    for (int a = 0; a < 3; ++a)
    {
        const float v = 1.0f + stream.Next() * 2.0f;
        EXPECT_NEAR(d.p.animatedVelocity[a][0], v, 1e-5f) << a;
        EXPECT_NEAR(d.p.position[a][0], 0.1f * v, 1e-5f) << a;
    }

    // Bounds: the integral range times the lifetime, boxed through world-to-local in world space.
    Vector3f lo, hi;
    module.CalculateProceduralBounds(lo, hi, f.runtime.worldToLocal, 2.0f);
    const Vector3f expectedLo(0, -10, -4), expectedHi(0, 0, 0);
    for (int a = 0; a < 3; ++a)
    {
        EXPECT_NEAR(lo[a], expectedLo[a], 1e-4f) << a;
        EXPECT_NEAR(hi[a], expectedHi[a], 1e-4f) << a;
    }
}

TEST(ParticleVelocityPasses, MixedModeGroupsAreRefusedOrReadByTheirOwnMode)
{
    Frame f;
    VelocityModule module(kMemParticles);
    MakeRamp(module.x, 1.0f);
    module.orbitalY.Reset(kMinMaxCurveScalar, 1.0f);
    Store s(3);
    {
        ScopedLogCapture log;
        module.Update(f.state, f.runtime, s.p, 0, 3, kStep);
        EXPECT_EQ(log.Count("Particle Velocity curves must all be in the same mode"), 1);
    }
    EXPECT_EQ(s.p.animatedVelocity[0][0], 0.0f);
    EXPECT_EQ(s.p.animatedVelocity[2][0], 0.0f);

    // The orbital group: x random between two curves, y constant, z one curve. Particles on the
    // x axis turn about y by y's constant only (x and z curves are 0 at these ages).
    VelocityModule orbit(kMemParticles);
    orbit.orbitalX.Reset(kMinMaxCurveTwoCurves, 0.0f);
    orbit.orbitalX.Rebuild();
    orbit.orbitalY.Reset(kMinMaxCurveScalar, kPi / 2);
    MakeRamp(orbit.orbitalZ, 0.0f);
    Store t(2);
    t.p.position[0][0] = t.p.position[0][1] = 1.0f;
    const float dt[4] = {1, 1, 1, 1};
    orbit.Update(f.state, f.runtime, t.p, 0, 2, dt);
    // A quarter turn about y carries (1, 0, 0) to (0, 0, -1): velocity (-1, 0, -1) over 1 s.
    EXPECT_NEAR(t.p.animatedVelocity[0][0], -1.0f, 2e-3f);
    EXPECT_NEAR(t.p.animatedVelocity[2][0], -1.0f, 2e-3f);
}

TEST(ParticleCustomData, VectorStreamsWriteTheirCountAndColourStreamsAreUnclamped)
{
    CustomDataModule module(kMemParticles);
    module.mode0 = 1;
    module.vectorComponentCount0 = 2;
    module.vector0[0].Reset(kMinMaxCurveScalar, 3.0f);
    MakeRamp(module.vector0[1], 2.0f);
    module.vector0[2].Reset(kMinMaxCurveScalar, 9.0f);
    module.mode1 = 2;
    module.color1.Reset(kMinMaxGradientColor);
    module.color1.maxColor = ColorRGBAf(2.0f, 0.5f, 0, 1);
    Store s(3);
    s.p.EnableCustomData(0);
    s.p.EnableCustomData(1);
    module.Update(s.p, 0, 3);
    for (size_t i = 0; i < 3; ++i)
    {
        EXPECT_EQ(s.p.customData[0][0][i], 3.0f);
        EXPECT_NEAR(s.p.customData[0][1][i], 1.0f, 1e-5f);
        EXPECT_EQ(s.p.customData[0][2][i], 0.0f);
        EXPECT_EQ(s.p.customData[1][0][i], 2.0f);
        EXPECT_EQ(s.p.customData[1][1][i], 0.5f);
    }
}

// Each use of a per-particle random draws with its own offset, so two uses of one particle are
// independent: two constants (lo, hi) give lo + r (hi - lo) with r from seed + the use's offset.
TEST(ParticleRandomOffsets, EachModulesTwoConstantsDrawWithTheirOwnOffset)
{
    const size_t n = 4;
    auto r = [](size_t i, uint32_t offset) { return SeededParticleRandom(1000u + uint32_t(i) + offset); };
    Frame f;
    {
        SCOPED_TRACE("limit velocity: the speed limit");
        ClampVelocityModule module(kMemParticles);
        module.dampen = 1.0f;
        module.magnitude.Reset(kMinMaxCurveTwoScalars, 3.0f);
        module.magnitude.minScalar = 1.0f;
        Store s(n);
        for (size_t i = 0; i < n; ++i)
            s.SetVelocity(i, 10, 0, 0);
        module.Update(f.state, f.runtime, s.p, 0, n, kStep);
        for (size_t i = 0; i < n; ++i)
            EXPECT_NEAR(s.p.velocity[0][i], 1.0f + r(i, 322376503u) * 2.0f, 1e-5f) << i;
    }
    {
        SCOPED_TRACE("limit velocity: drag");
        ClampVelocityModule module(kMemParticles);
        module.drag.Reset(kMinMaxCurveTwoScalars, 2.0f);
        module.drag.minScalar = 0.0f;
        module.multiplyDragByParticleSize = module.multiplyDragByParticleVelocity = false;
        Store s(n);
        for (size_t i = 0; i < n; ++i)
            s.SetVelocity(i, 0, 3, 0);
        module.Update(f.state, f.runtime, s.p, 0, n, kStep);
        for (size_t i = 0; i < n; ++i)
            EXPECT_NEAR(s.p.velocity[1][i], 3.0f - 0.01f * 2.0f * r(i, 2792948374u), 1e-5f) << i;
    }
    {
        SCOPED_TRACE("inherit velocity");
        Frame world;
        world.state.moveWithTransform = 1;
        world.runtime.emitterVelocity = Vector3f(2, -1, 4);
        InheritVelocityModule module(kMemParticles);
        module.m_Mode = 1;
        module.m_Curve.Reset(kMinMaxCurveTwoScalars, 1.0f);
        module.m_Curve.minScalar = 0.0f;
        Store s(n);
        module.Update(world.state, world.runtime, s.p, 0, n);
        for (size_t i = 0; i < n; ++i)
            EXPECT_NEAR(s.p.animatedVelocity[2][i], 4.0f * r(i, 3401255u), 1e-5f) << i;
    }
    {
        SCOPED_TRACE("custom data: vector component 2 of stream 1, colour of stream 0");
        CustomDataModule module(kMemParticles);
        module.mode1 = 1;
        module.vectorComponentCount1 = 3;
        module.vector1[2].Reset(kMinMaxCurveTwoScalars, 4.0f);
        module.vector1[2].minScalar = 0.0f;
        module.mode0 = 2;
        module.color0.Reset(kMinMaxGradientTwoColors);
        module.color0.minColor = ColorRGBAf(0, 0, 0, 0);
        module.color0.maxColor = ColorRGBAf(1, 1, 1, 1);
        Store s(n);
        s.p.EnableCustomData(0);
        s.p.EnableCustomData(1);
        module.Update(s.p, 0, n);
        for (size_t i = 0; i < n; ++i)
        {
            EXPECT_NEAR(s.p.customData[1][2][i], 4.0f * r(i, 1940387771u + 4 + 2), 1e-5f) << i;
            EXPECT_NEAR(s.p.customData[0][0][i], r(i, 1940387770u), 1e-6f) << i;
        }
    }
    {
        SCOPED_TRACE("main module: gravity modifier");
        ScopedLogCapture log; // no 3D physics here: the fallback gravity's warning
        InitialModule module(kMemParticles);
        module.gravityModifier.Reset(kMinMaxCurveTwoScalars, 2.0f);
        module.gravityModifier.minScalar = 0.0f;
        Frame world;
        world.state.moveWithTransform = 1;
        Store s(n);
        module.UpdateParticles(world.state, world.runtime, s.p, 0, n, 0.01f, false);
        for (size_t i = 0; i < n; ++i)
            EXPECT_NEAR(s.p.velocity[1][i], -9.81f * 0.01f * 2.0f * r(i, 3803694019u), 1e-6f) << i;
    }
    {
        SCOPED_TRACE("main module: the start rotation's sign");
        InitialModule module(kMemParticles);
        module.ResetRandomState(9);
        module.startRotation.Reset(kMinMaxCurveScalar, 1.0f);
        module.randomizeRotationDirection = 0.5f;
        ParticleBuffer p(kMemParticles);
        p.Reserve(32);
        p.Resize(16);
        const float times[4] = {0, 0, 0, 0};
        module.InitParticles(p, Matrix4x4f::identity, 0, times);
        int negated = 0;
        for (size_t i = 0; i < 16; ++i)
        {
            const bool flipped = SeededParticleRandom(p.randomSeed[i] + 4281053604u) <= 0.5f;
            EXPECT_EQ(p.rotation[2][i], flipped ? -1.0f : 1.0f) << i;
            negated += flipped ? 1 : 0;
        }
        EXPECT_GT(negated, 0);
        EXPECT_LT(negated, 16);
    }
}

TEST(ParticleShapeBounds, SphereAndConeSweptAlongTheirDirections)
{
    ShapeModule shape(kMemParticles);
    shape.type = kShapeSphere;
    shape.radius.value = 2.0f;
    shape.randomDirectionAmount = 0.0f;
    Vector3f lo(0, 0, 0), hi(0, 0, 0);
    float distances[2] = {0.0f, 10.0f};
    shape.CalculateShapeBounds(lo, hi, Vector3f(1, 1, 1), distances);
    EXPECT_EQ(lo, Vector3f(-12, -12, -12));
    EXPECT_EQ(hi, Vector3f(12, 12, 12));

    shape.type = kShapeCone;
    shape.radius.value = 1.0f;
    shape.angle = 90.0f;
    float cone[2] = {0.0f, 5.0f};
    shape.CalculateShapeBounds(lo, hi, Vector3f(1, 1, 1), cone);
    EXPECT_NEAR(lo.x, -6.0f, 1e-5f);
    EXPECT_NEAR(lo.y, -6.0f, 1e-5f);
    EXPECT_EQ(lo.z, 0.0f);
    EXPECT_NEAR(hi.x, 6.0f, 1e-5f);
    EXPECT_NEAR(hi.y, 6.0f, 1e-5f);
    EXPECT_NEAR(hi.z, 5.0f, 1e-5f);

    // Random directions on a box make the distances absolute and grow every side by the far one.
    shape.type = kShapeBox;
    shape.randomDirectionAmount = 0.5f;
    float box[2] = {-2.0f, 4.0f};
    shape.CalculateShapeBounds(lo, hi, Vector3f(1, 1, 1), box);
    EXPECT_EQ(box[0], 2.0f);
    EXPECT_EQ(lo, Vector3f(-4.5f, -4.5f, -4.5f));
    EXPECT_EQ(hi, Vector3f(4.5f, 4.5f, 4.5f));

    // A retired type gives no directions: its box stays the one passed in, never infinite.
    shape.type = kShapeConeShell;
    lo = Vector3f(-1, -2, -3);
    hi = Vector3f(1, 2, 3);
    float retired[2] = {-1.0f, 5.0f};
    shape.CalculateShapeBounds(lo, hi, Vector3f(1, 1, 1), retired);
    EXPECT_EQ(lo, Vector3f(-1, -2, -3));
    EXPECT_EQ(hi, Vector3f(1, 2, 3));
}
