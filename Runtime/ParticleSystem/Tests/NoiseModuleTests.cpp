#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <set>
#include <vector>
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"
#include "Runtime/ParticleSystem/NoiseField.h"
#include "Runtime/ParticleSystem/ParticleSystemModules.h"
#include "Runtime/ParticleSystem/ParticleSystemReadOnlyState.h"
#include "Runtime/ParticleSystem/Tests/ParticleTestBytes.h"
#include "Runtime/ParticleSystem/Tests/ParticleTestRandom.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"

namespace
{
// The gradient tables as the field's description lists them.
const float kGradients2[8][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}, {0.70710677f, 0.70710677f}, {-0.70710677f, 0.70710677f}, {0.70710677f, -0.70710677f}, {-0.70710677f, -0.70710677f}};
const int kGradients3[16][3] = {{1, 1, 0}, {-1, 1, 0}, {1, -1, 0}, {-1, -1, 0}, {1, 0, 1}, {-1, 0, 1}, {1, 0, -1}, {-1, 0, -1}, {0, 1, 1}, {0, -1, 1}, {0, 1, -1}, {0, -1, -1}, {1, 1, 0}, {-1, 1, 0}, {0, -1, 1}, {0, -1, -1}};

int Perm(int i) { return kPerlinPermutation[i]; }

// The noise value in double precision: eight corner dots blended by the quintic fade.
double ReferenceNoise3(double x, double y, double z)
{
    const double c[3] = {x, y, z};
    int cell[3];
    double f[3], u[3];
    for (int k = 0; k < 3; ++k)
    {
        const double fl = std::floor(c[k]);
        cell[k] = int(fl) & 255;
        f[k] = c[k] - fl;
        u[k] = f[k] * f[k] * f[k] * (f[k] * (6 * f[k] - 15) + 10);
    }
    double sum = 0;
    for (int n = 0; n < 8; ++n)
    {
        const int i = n & 1, j = (n >> 1) & 1, l = (n >> 2) & 1;
        const int* g = kGradients3[Perm(Perm(Perm(cell[0] + i) + cell[1] + j) + cell[2] + l) & 15];
        const double dot = g[0] * (f[0] - i) + g[1] * (f[1] - j) + g[2] * (f[2] - l);
        sum += dot * (i ? u[0] : 1 - u[0]) * (j ? u[1] : 1 - u[1]) * (l ? u[2] : 1 - u[2]);
    }
    return sum;
}

float Lane0(__m128 v)
{
    float lanes[4];
    _mm_storeu_ps(lanes, v);
    return lanes[0];
}

NoiseDerivatives4 At(NoiseDerivatives4 (*noise)(const __m128*, __m128), float x, float y, float z, float frequency)
{
    const __m128 c[3] = {_mm_set1_ps(x), _mm_set1_ps(y), _mm_set1_ps(z)};
    return noise(c, _mm_set1_ps(frequency));
}

// n particles of a 2 s life at a quarter of it, spread over a few lattice cells, at rest.
struct NoiseStore
{
    ParticleBuffer p{kMemParticles};
    explicit NoiseStore(size_t n)
    {
        p.Reserve(n + 8);
        p.Resize(n);
        for (size_t i = 0; i < (n + 3) / 4 * 4; ++i)
        {
            for (int a = 0; a < 3; ++a)
                p.velocity[a][i] = p.animatedVelocity[a][i] = 0.0f;
            p.position[0][i] = 0.37f * float(i % 97);
            p.position[1][i] = -0.21f * float(i % 53);
            p.position[2][i] = 0.13f * float(i % 31);
            p.rotation[2][i] = 0.0f;
            p.size[0][i] = 2.0f;
            p.randomSeed[i] = 77u + uint32_t(i);
            p.agePercent[i] = 25.0f;
            p.invStartLifetime[i] = 0.5f;
        }
    }
};

const float kDt[4] = {0.02f, 0.02f, 0.02f, 0.02f};

NoiseModule EnabledNoise()
{
    NoiseModule m(kMemParticles);
    m.enabled = true;
    return m;
}
} // namespace

TEST(NoiseJobs, RangesSplitIntoSharesOfAbout500RoundedUpToFour)
{
    const struct
    {
        size_t count;
        std::vector<size_t> sizes;
    } cases[] = {{500, {500}}, {501, {252, 249}}, {1001, {336, 336, 329}}, {3, {3}}};
    for (const auto& c : cases)
    {
        const NoiseJobSplit split = SplitNoiseJobs(c.count);
        std::vector<size_t> sizes;
        for (size_t k = 0; k < split.jobs; ++k)
            sizes.push_back(std::min(c.count, (k + 1) * split.step) - k * split.step);
        EXPECT_EQ(sizes, c.sizes) << c.count;
    }
}

TEST(NoiseField, AtALatticePointTheDerivativesAreTheScaledCornerGradient)
{
    // Coordinates times frequency 2 land on the cells (3, 5, 1), (-2, 7) and 4.
    const NoiseDerivatives4 d3 = At(GradientNoiseDerivatives3D, 1.5f, 2.5f, 0.5f, 2.0f);
    const int* g3 = kGradients3[Perm(Perm(Perm(3) + 5) + 1) & 15];
    EXPECT_EQ(Lane0(d3.d0), 2.0f * float(g3[0]));
    EXPECT_EQ(Lane0(d3.d1), 2.0f * float(g3[1]));

    const NoiseDerivatives4 d2 = At(GradientNoiseDerivatives2D, -1.0f, 3.5f, 0.0f, 2.0f);
    const float* g2 = kGradients2[Perm(Perm(254) + 7) & 7]; // cell -2 wraps to 254
    EXPECT_FLOAT_EQ(Lane0(d2.d0), 1.4142135f * 2.0f * g2[0]);
    EXPECT_FLOAT_EQ(Lane0(d2.d1), 1.4142135f * 2.0f * g2[1]);

    const NoiseDerivatives4 d1 = At(GradientNoiseDerivatives1D, 2.0f, 0.0f, 0.0f, 2.0f);
    EXPECT_EQ(Lane0(d1.d0), 2.0f * 2.0f * ((Perm(4) & 1) ? -1.0f : 1.0f));
    EXPECT_EQ(Lane0(d1.d1), 0.0f);
}

TEST(NoiseField, ThreeDimensionalDerivativesMatchDifferencesOfTheNoise)
{
    const double h = 1e-4;
    const float points[2][3] = {{0.3f, 0.7f, 0.2f}, {-3.6f, 12.25f, 7.9f}};
    for (const float* c : points)
    {
        const NoiseDerivatives4 d = At(GradientNoiseDerivatives3D, c[0], c[1], c[2], 1.0f);
        const double dx = (ReferenceNoise3(c[0] + h, c[1], c[2]) - ReferenceNoise3(c[0] - h, c[1], c[2])) / (2 * h);
        const double dy = (ReferenceNoise3(c[0], c[1] + h, c[2]) - ReferenceNoise3(c[0], c[1] - h, c[2])) / (2 * h);
        EXPECT_NEAR(Lane0(d.d0), dx, 1e-3);
        EXPECT_NEAR(Lane0(d.d1), dy, 1e-3);
    }
    // The lattice repeats every 256 cells.
    const NoiseDerivatives4 a = At(GradientNoiseDerivatives3D, 0.3f, 0.7f, 0.2f, 1.0f);
    const NoiseDerivatives4 b = At(GradientNoiseDerivatives3D, 256.3f, 0.7f, -255.8f, 1.0f);
    EXPECT_NEAR(Lane0(a.d0), Lane0(b.d0), 1e-3f);
    EXPECT_NEAR(Lane0(a.d1), Lane0(b.d1), 1e-3f);
}

TEST(NoiseField, OctavesAreWeightedByTheMultiplierAndDividedByTheWeights)
{
    const __m128 c[3] = {_mm_set1_ps(0.41f), _mm_set1_ps(1.33f), _mm_set1_ps(-0.7f)};
    const __m128 f = _mm_set1_ps(0.8f), f2 = _mm_set1_ps(1.6f);
    const NoiseDerivatives4 single = GradientNoiseDerivatives3D(c, f), doubled = GradientNoiseDerivatives3D(c, f2);
    const NoiseDerivatives4 two = FractalNoiseDerivatives3D(c, f, 2, 2.0f, 0.5f);
    EXPECT_FLOAT_EQ(Lane0(two.d0), (Lane0(single.d0) + 0.5f * Lane0(doubled.d0)) / 1.5f);
    EXPECT_FLOAT_EQ(Lane0(two.d1), (Lane0(single.d1) + 0.5f * Lane0(doubled.d1)) / 1.5f);
    const NoiseDerivatives4 silent = FractalNoiseDerivatives3D(c, f, 4, 2.0f, 0.0f);
    EXPECT_EQ(Lane0(silent.d0), Lane0(single.d0));
    EXPECT_EQ(Lane0(silent.d1), Lane0(single.d1));
}

TEST(NoiseModuleUpdate, AddsTheCurlOfThePotentialTimesStrengthOverFrequency)
{
    ParticleSystemReadOnlyState state(kMemParticles);
    state.randomSeed = 1234;
    NoiseModule m = EnabledNoise();
    m.strength.Reset(kMinMaxCurveScalar, 3.0f);
    NoiseStore s(1);
    s.p.EnableNoiseImpulse();
    m.Update(state, s.p, 0, 1, kDt, true, 0.0f);

    // The field's offsets: three draws of the stream seeded with the system seed.
    ParticleRandomStream offsets(1234u, 0u);
    const float ox = 100.0f * offsets.Next(), oy = 100.0f * offsets.Next(), oz = 100.0f * offsets.Next();
    const float x = s.p.position[0][0] + ox, y = s.p.position[1][0] + oy, z = s.p.position[2][0] + oz;
    const NoiseDerivatives4 px = At(GradientNoiseDerivatives3D, z, y, x, 0.5f);
    const NoiseDerivatives4 py = At(GradientNoiseDerivatives3D, x + 100.0f, z, y, 0.5f);
    const NoiseDerivatives4 pz = At(GradientNoiseDerivatives3D, y, x + 100.0f, z, 0.5f);
    const float n[3] = {Lane0(pz.d0) - Lane0(py.d1), Lane0(px.d0) - Lane0(pz.d1), Lane0(py.d0) - Lane0(px.d1)};
    for (int a = 0; a < 3; ++a)
    {
        const float f = (2.0f * 3.0f) * n[a]; // damping: strength / frequency
        EXPECT_NEAR(s.p.animatedVelocity[a][0], f, 1e-4f * std::fabs(f) + 1e-6f) << a;
        EXPECT_EQ(s.p.noiseImpulse[a][0], s.p.animatedVelocity[a][0]) << a;
    }
    EXPECT_NE(n[0], 0.0f);

    // The default remap curves change nothing while every component stays within 2 x frequency.
    NoiseStore r(1);
    r.p.EnableNoiseImpulse();
    m.strength.Reset(kMinMaxCurveScalar, 1.0f);
    m.Update(state, r.p, 0, 1, kDt, true, 0.0f);
    NoiseStore remapped(1);
    remapped.p.EnableNoiseImpulse();
    m.remapEnabled = true;
    m.Update(state, remapped.p, 0, 1, kDt, true, 0.0f);
    for (int a = 0; a < 3; ++a)
    {
        ASSERT_LE(std::fabs(n[a]), 1.0f);
        EXPECT_NEAR(remapped.p.animatedVelocity[a][0], r.p.animatedVelocity[a][0], 1e-5f) << a;
    }
}

TEST(NoiseModuleUpdate, SeparateAxesTakeTheirOwnStrengthAndRemapCurves)
{
    // Constant remaps replace each component by c x 2R whatever the sample; damping multiplies by
    // 1/R: at frequency 0.5 each axis moves by 2 x strength x c.
    ParticleSystemReadOnlyState state(kMemParticles);
    NoiseModule m = EnabledNoise();
    m.frequency = 0.5f;
    m.damping = true;
    m.separateAxes = true;
    m.remapEnabled = true;
    const float strengths[3] = {1.0f, 2.0f, 3.0f}, remaps[3] = {0.25f, 0.5f, -0.75f};
    MinMaxCurve* strength[3] = {&m.strength, &m.strengthY, &m.strengthZ};
    MinMaxCurve* remap[3] = {&m.remap, &m.remapY, &m.remapZ};
    for (int a = 0; a < 3; ++a)
    {
        strength[a]->Reset(kMinMaxCurveScalar, strengths[a]);
        remap[a]->Reset(kMinMaxCurveScalar, remaps[a]);
    }
    NoiseStore s(5);
    m.Update(state, s.p, 0, 5, kDt, true, 0.0f);
    for (size_t i = 0; i < 5; ++i)
        for (int a = 0; a < 3; ++a)
            EXPECT_NEAR(s.p.animatedVelocity[a][i], 2.0f * strengths[a] * remaps[a], 1e-5f) << i << " axis " << a;
}

TEST(NoiseModuleUpdate, StrengthsAndAmountsDrawWithTheirOwnOffsets)
{
    // Constant remaps make each axis 2 x strength x c at frequency 0.5 (see above); two constants
    // (0, 1) then scale it by the particle's draw.
    ParticleSystemReadOnlyState state(kMemParticles);
    const float remaps[3] = {0.25f, 0.5f, -0.75f};
    auto make = [&] {
        NoiseModule m = EnabledNoise();
        m.frequency = 0.5f;
        m.damping = true;
        m.separateAxes = true;
        m.remapEnabled = true;
        MinMaxCurve* remap[3] = {&m.remap, &m.remapY, &m.remapZ};
        for (int a = 0; a < 3; ++a)
            remap[a]->Reset(kMinMaxCurveScalar, remaps[a]);
        return m;
    };
    auto between = [](MinMaxCurve& c) {
        c.Reset(kMinMaxCurveTwoScalars, 1.0f);
        c.minScalar = 0.0f;
    };
    const size_t n = 4;
    {
        // The three strengths are draws 1, 2 and 3 of one stream.
        NoiseModule m = make();
        between(m.strength);
        between(m.strengthY);
        between(m.strengthZ);
        NoiseStore s(n);
        m.Update(state, s.p, 0, n, kDt, true, 0.0f);
        for (size_t i = 0; i < n; ++i)
            for (int a = 0; a < 3; ++a)
                EXPECT_NEAR(s.p.animatedVelocity[a][i], 2.0f * remaps[a] * SeededParticleRandomDraw(77u + uint32_t(i) + 0x3EDCBA94u, a + 1), 1e-5f)
                    << i << " axis " << a;
    }
    {
        NoiseModule m = make();
        between(m.positionAmount);
        NoiseStore s(n);
        m.Update(state, s.p, 0, n, kDt, true, 0.0f);
        for (size_t i = 0; i < n; ++i)
            EXPECT_NEAR(s.p.animatedVelocity[0][i], 2.0f * remaps[0] * SeededParticleRandom(77u + uint32_t(i) + 0xB77CE39Au), 1e-5f) << i;
    }
    {
        // The rotation: the amount's draw times what an amount of 1 turns.
        NoiseModule m = make();
        m.rotationAmount.Reset(kMinMaxCurveScalar, 1.0f);
        NoiseStore whole(n);
        m.Update(state, whole.p, 0, n, kDt, true, 0.0f);
        between(m.rotationAmount);
        NoiseStore s(n);
        m.Update(state, s.p, 0, n, kDt, true, 0.0f);
        for (size_t i = 0; i < n; ++i)
        {
            ASSERT_NE(whole.p.rotation[2][i], 0.0f);
            EXPECT_NEAR(s.p.rotation[2][i], whole.p.rotation[2][i] * SeededParticleRandom(77u + uint32_t(i) + 0xA92BEDCBu), 1e-6f) << i;
        }
    }
    {
        // The size: each particle as with a constant amount of its own draw.
        NoiseModule m = EnabledNoise();
        between(m.sizeAmount);
        NoiseStore s(n);
        s.p.EnableNoiseImpulse();
        s.p.EnableCurrentSize();
        for (size_t i = 0; i < n; ++i)
            s.p.noiseImpulse[0][i] = 0.4f;
        m.UpdateSize(s.p, false, 0, n);
        for (size_t i = 0; i < n; ++i)
        {
            NoiseModule fixed = EnabledNoise();
            fixed.sizeAmount.Reset(kMinMaxCurveScalar, SeededParticleRandom(77u + uint32_t(i) + 0x38683AAFu));
            NoiseStore one(n);
            one.p.EnableNoiseImpulse();
            one.p.EnableCurrentSize();
            for (size_t k = 0; k < n; ++k)
                one.p.noiseImpulse[0][k] = 0.4f;
            fixed.UpdateSize(one.p, false, 0, n);
            EXPECT_FLOAT_EQ(s.p.currentSize[0][i], one.p.currentSize[0][i]) << i;
            EXPECT_NE(one.p.currentSize[0][i], 2.0f);
        }
    }
}

TEST(NoiseModuleUpdate, OneDimensionTiesEachComponentToOneCoordinate)
{
    // Moving along x changes only the z component of the field.
    ParticleSystemReadOnlyState state(kMemParticles);
    NoiseModule m = EnabledNoise();
    m.quality = 0;
    NoiseStore s(8);
    for (size_t i = 0; i < 8; ++i)
    {
        s.p.position[0][i] = 0.3f * float(i);
        s.p.position[1][i] = 1.1f;
        s.p.position[2][i] = -2.4f;
    }
    m.Update(state, s.p, 0, 8, kDt, true, 0.0f);
    std::set<float> zs;
    for (size_t i = 1; i < 8; ++i)
    {
        EXPECT_EQ(s.p.animatedVelocity[0][i], s.p.animatedVelocity[0][0]);
        EXPECT_EQ(s.p.animatedVelocity[1][i], s.p.animatedVelocity[1][0]);
        zs.insert(s.p.animatedVelocity[2][i]);
    }
    EXPECT_GT(zs.size(), 3u);
}

TEST(NoiseModuleUpdate, ScrollRotationSumsAndTheQualityError)
{
    ParticleSystemReadOnlyState state(kMemParticles);
    state.lengthInSec = 5.0f;
    NoiseModule m = EnabledNoise();
    m.scrollSpeed.Reset(kMinMaxCurveTwoScalars, 3.0f);
    m.scrollSpeed.minScalar = 1.0f;
    NoiseStore s(4);
    s.p.EnableNoiseSum();
    s.p.EnableNoiseImpulse();
    const float dt[4] = {0.5f, 0.25f, 0.5f, 0.5f};
    m.Update(state, s.p, 0, 4, dt, true, 1.0f);
    EXPECT_EQ(m.scrollOffset, 1.5f) << "the upper constant, times the first particle's step";
    m.Update(state, s.p, 0, 4, dt, false, 1.0f);
    EXPECT_EQ(m.scrollOffset, 1.5f) << "a partial first step does not scroll";
    // Two updates of the same field: the sum holds F dt twice, with each particle's own step.
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(s.p.noiseSum[0][i], 2.0f * dt[i] * s.p.noiseImpulse[0][i], 1e-3f * std::fabs(s.p.noiseImpulse[0][i]) + 1e-6f) << i;

    // 2D rotation follows Fz: dt x pi/360 x amount.
    NoiseStore r(4);
    r.p.EnableNoiseImpulse();
    m.scrollSpeed.Reset(kMinMaxCurveScalar, 0.0f);
    m.rotationAmount.Reset(kMinMaxCurveScalar, 10.0f);
    m.Update(state, r.p, 0, 4, dt, true, 0.0f);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(r.p.rotation[2][i], dt[i] * 0.0087266462f * 10.0f * r.p.noiseImpulse[2][i]) << i;

    // Two constants with an upper 0 leave rotation alone whatever the lower value.
    NoiseStore still(4);
    m.rotationAmount.Reset(kMinMaxCurveTwoScalars, 0.0f);
    m.rotationAmount.minScalar = 5.0f;
    m.Update(state, still.p, 0, 4, dt, true, 0.0f);
    EXPECT_EQ(still.p.rotation[2][0], 0.0f);

    ScopedLogCapture log;
    NoiseStore bad(4);
    m.quality = 3;
    m.scrollSpeed.Reset(kMinMaxCurveScalar, 2.0f);
    const float before = m.scrollOffset;
    m.Update(state, bad.p, 0, 4, dt, true, 0.0f);
    EXPECT_EQ(log.Count("Unexpected number of dimensions passed to particle noise"), 1);
    EXPECT_EQ(m.scrollOffset, before + 1.0f);
    EXPECT_EQ(bad.p.animatedVelocity[0][0], 0.0f);
}

TEST(NoiseModuleUpdate, SizeFollowsTheSampleAndNeverTurnsNegative)
{
    NoiseModule m = EnabledNoise();
    m.sizeAmount.Reset(kMinMaxCurveScalar, 1.0f);
    NoiseStore s(4);
    s.p.EnableNoiseImpulse();
    s.p.EnableCurrentSize();
    const float samples[4] = {0.4f, -10.0f, 0.0f, -1.0f};
    for (size_t i = 0; i < 4; ++i)
    {
        s.p.noiseImpulse[0][i] = samples[i];
        s.p.currentSize[0][i] = 4.0f;
    }
    m.UpdateSize(s.p, false, 0, 4);
    const float fromStart[4] = {2.0f * 1.2f, 0.0f, 2.0f, 1.0f};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_FLOAT_EQ(s.p.currentSize[0][i], fromStart[i]) << i;
    for (size_t i = 0; i < 4; ++i)
        s.p.currentSize[0][i] = 4.0f;
    m.UpdateSize(s.p, true, 0, 1);
    EXPECT_FLOAT_EQ(s.p.currentSize[0][0], 4.0f * 1.2f);
    EXPECT_EQ(s.p.currentSize[0][1], 4.0f) << "outside the range";
}

namespace
{
std::vector<uint8_t> NoiseOnWorkers(int workers)
{
    if (workers > 0)
        InitializeJobSystem(workers);
    ParticleSystemReadOnlyState state(kMemParticles);
    state.randomSeed = 99;
    NoiseModule m = EnabledNoise();
    m.octaves = 2;
    m.separateAxes = true;
    m.strengthY.Reset(kMinMaxCurveTwoScalars, 2.0f);
    NoiseStore s(2003);
    m.Update(state, s.p, 0, 2003, kDt, true, 0.0f);
    std::vector<uint8_t> bytes;
    for (int a = 0; a < 3; ++a)
    {
        const uint8_t* b = reinterpret_cast<const uint8_t*>(s.p.animatedVelocity[a].data());
        bytes.insert(bytes.end(), b, b + 2003 * sizeof(float));
    }
    if (workers > 0)
        CleanupJobSystem();
    return bytes;
}
} // namespace

TEST(NoiseJobs, OneSeedGivesOneFieldInlineAndOnOneAndSevenWorkers)
{
    if (GetJobQueue() != nullptr)
        GTEST_SKIP() << "another suite owns the job system";
    const std::vector<uint8_t> inline0 = NoiseOnWorkers(0), one = NoiseOnWorkers(1), seven = NoiseOnWorkers(7);
    EXPECT_EQ(inline0, one);
    EXPECT_EQ(inline0, seven);
    float last;
    std::memcpy(&last, inline0.data() + 2002 * sizeof(float), sizeof(float));
    EXPECT_NE(last, 0.0f) << "the last job's last particle was sampled";
}

TEST(NoiseModuleRecord, StoredValuesAreLimitedAfterEachField)
{
    const struct
    {
        int32_t octaves;
        float frequency;
        int32_t quality;
        float multiplier, scale;
        int32_t octavesLoaded;
        float frequencyLoaded;
        int32_t qualityLoaded;
        float multiplierLoaded, scaleLoaded;
    } cases[] = {{0, 0.0f, -1, 1.5f, 0.5f, 1, 0.0001f, 0, 1.0f, 1.0f}, {7, 3.0f, 5, 0.25f, 9.0f, 4, 3.0f, 2, 0.25f, 4.0f}};
    for (const auto& c : cases)
    {
        ParticleBytes b;
        b.U8(1).Align();
        b.Curve(kMinMaxCurveScalar, 200000.0f, 1.0f).Curve(kMinMaxCurveScalar, 1.0f, 1.0f).Curve(kMinMaxCurveScalar, 1.0f, 1.0f);
        b.U8(1).Align().F32(c.frequency).U8(0).Align();
        b.U32(uint32_t(c.octaves)).F32(c.multiplier).F32(c.scale).U32(uint32_t(c.quality));
        b.Curve(kMinMaxCurveScalar, 0.0f, 0.0f);
        for (int i = 0; i < 3; ++i)
            b.Curve(kMinMaxCurveScalar, -1.0f, -1.0f);
        b.U8(1).Align();
        b.Curve(kMinMaxCurveScalar, 1.0f, 1.0f).Curve(kMinMaxCurveScalar, 0.0f, 0.0f).Curve(kMinMaxCurveScalar, 0.0f, 0.0f);
        NoiseModule m(kMemParticles);
        EXPECT_EQ(ReadDirectBytes(m, b.data.data(), b.data.size()), b.data.size());
        EXPECT_EQ(m.strength.scalar, 100000.0f);
        EXPECT_TRUE(m.separateAxes);
        EXPECT_FALSE(m.damping);
        EXPECT_EQ(m.octaves, c.octavesLoaded);
        EXPECT_EQ(m.frequency, c.frequencyLoaded);
        EXPECT_EQ(m.quality, c.qualityLoaded);
        EXPECT_EQ(m.octaveMultiplier, c.multiplierLoaded);
        EXPECT_EQ(m.octaveScale, c.scaleLoaded);
        EXPECT_TRUE(m.remapEnabled);
        EXPECT_EQ(m.remap.scalar, -1.0f);
    }
    // Reset: the remap curves are the line from -1 to 1.
    NoiseModule m(kMemParticles);
    EXPECT_EQ(m.remap.GetMode(), kMinMaxCurveCurve);
    EXPECT_TRUE(m.remap.IsOptimized());
    EXPECT_FLOAT_EQ(m.remap.Evaluate(0.0f, 0.0f), -1.0f);
    EXPECT_FLOAT_EQ(m.remap.Evaluate(0.75f, 0.0f), 0.5f);
    EXPECT_EQ(m.scrollOffset, 0.0f);
}
