#include <gtest/gtest.h>
#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <vector>
#include "Runtime/Graphics/Renderer/LineGeometry.h"
#include "Runtime/ParticleSystem/ParticleSystemModules.h"
#include "Runtime/ParticleSystem/Rendering/ParticleTrailGeometry.h"

namespace
{
struct TrailVertex
{
    float x, y, z;
    uint32_t color;
    float u, v;
};
static_assert(sizeof(TrailVertex) == 24, "the plain layout");

// A system's particles and modules with the camera at the origin looking along the world's
// axes: line space is world space.
struct TrailScene
{
    std::unique_ptr<ParticleSystemModuleSet> modules = std::make_unique<ParticleSystemModuleSet>(kMemParticles);
    ParticleBuffer p{kMemParticles};
    ParticleTrailJobData job{};

    explicit TrailScene(size_t n)
    {
        p.Reserve(16);
        p.Resize(n);
        for (size_t i = 0; i < n; ++i)
        {
            for (int a = 0; a < 3; ++a)
                p.position[a][i] = 0.0f;
            p.size[0][i] = 1.0f;
            p.color[i] = 0xFFFFFFFFu;
            p.randomSeed[i] = 5u + uint32_t(i);
            p.agePercent[i] = 10.0f;
            p.invStartLifetime[i] = 1.0f;
        }
        TrailModule& trail = modules->trail;
        trail.enabled = true;
        job.particles = &p;
        job.state = modules.get();
        job.pointToLine = job.lineToWorld = job.systemToWorld = Matrix4x4f::identity;
        job.transformScale = Vector3f(1, 1, 1);
        job.ribbonWidthFactor = 1.0f;
    }
    void Place(size_t i, float x, float y, float z)
    {
        p.position[0][i] = x;
        p.position[1][i] = y;
        p.position[2][i] = z;
    }
    // Particle i's recorded points, oldest first, each {x, y, z, time}.
    void Record(size_t i, std::initializer_list<TrailPoint> points)
    {
        p.EnableTrailHistory();
        TrailHistory& t = p.trails;
        t.start[i] = 1; // start mid-ring so that reading wraps
        t.count[i] = points.size();
        uint64_t k = 0;
        for (const TrailPoint& point : points)
            t.Ring(i)[(1 + k++) % t.ringLength] = point;
        t.writeIndex[i] = (1 + k - 1) % t.ringLength;
    }
    std::vector<TrailVertex> Generate(uint32_t* countOut = nullptr)
    {
        const uint32_t n = CountTrailVertices(*modules, p);
        if (countOut != nullptr)
            *countOut = n;
        std::vector<TrailVertex> out(n + 4);
        std::memset(out.data(), 0xAB, out.size() * sizeof(TrailVertex));
        GenerateTrailGeometry(job, reinterpret_cast<uint8_t*>(out.data()), int32_t(n));
        // Nothing past the reservation.
        for (size_t k = n; k < out.size(); ++k)
            EXPECT_EQ(out[k].color, 0xABABABABu) << "vertex " << k;
        out.resize(n);
        return out;
    }
};

void ExpectAt(const TrailVertex& v, float x, float y, float z, float u, float vv)
{
    EXPECT_FLOAT_EQ(v.x, x);
    EXPECT_FLOAT_EQ(v.y, y);
    EXPECT_FLOAT_EQ(v.z, z);
    EXPECT_FLOAT_EQ(v.u, u);
    EXPECT_EQ(v.v, vv);
}
} // namespace

TEST(TrailGeometry, OneRecordedPointIsASixVertexStripWithDuplicatedEnds)
{
    // Head at (1, 0, 5), the recorded point at (0, 0, 5): the trail runs along x, so its
    // sideways normal is y and the unit width puts the sides half a unit off.
    TrailScene s(1);
    s.Place(0, 1, 0, 5);
    s.Record(0, {{{0, 0, 5, 0.0f}}});
    s.modules->trail.colorOverTrail.maxColor = ColorRGBAf(1, 0, 1, 1);
    uint32_t count = 0;
    const std::vector<TrailVertex> v = s.Generate(&count);
    ASSERT_EQ(count, 6u);
    ExpectAt(v[0], 1, 0.5f, 5, 0, 1);
    ExpectAt(v[1], 1, 0.5f, 5, 0, 1);
    ExpectAt(v[2], 1, -0.5f, 5, 0, 0);
    ExpectAt(v[3], 0, 0.5f, 5, 1, 1);
    ExpectAt(v[4], 0, -0.5f, 5, 1, 0);
    ExpectAt(v[5], 0, -0.5f, 5, 1, 0);
    // White particle times (255, 0, 255, 255): 255 x 256 >> 8 stays 255, 255 x 1 >> 8 is 0.
    for (const TrailVertex& x : v)
        EXPECT_EQ(x.color, 0xFFFF00FFu);

    // A shadow-caster pass pushes the points away by bias x width.
    s.job.shadowBias = 0.5f;
    EXPECT_FLOAT_EQ(s.Generate()[3].z, 5.5f);

    // The transform's scale widens the trail by the cube root of |x y z|: (2, -4, 1) gives 2.
    s.job.shadowBias = 0.0f;
    s.job.transformScale = Vector3f(2, -4, 1);
    const std::vector<TrailVertex> wide = s.Generate();
    EXPECT_FLOAT_EQ(wide[0].y, 1.0f);
    EXPECT_FLOAT_EQ(wide[2].y, -1.0f);
}

TEST(TrailGeometry, TheFarEndSlidesTowardsTheNextPointAsItExpires)
{
    // Points at x = 0 (time 1) and x = 2 (time 2), lifetime 1 s, clock 2.5: the oldest point
    // expired half a gap ago, so the far end lies half-way, at x = 1.
    TrailScene s(1);
    s.Place(0, 4, 0, 5);
    s.Record(0, {{{0, 0, 5, 1.0f}}, {{2, 0, 5, 2.0f}}});
    s.modules->trail.trailClock = 2.5f;
    const std::vector<TrailVertex> v = s.Generate();
    ASSERT_EQ(v.size(), 2u * 3 + 2);
    EXPECT_FLOAT_EQ(v[0].x, 4.0f);
    EXPECT_FLOAT_EQ(v[3].x, 2.0f);
    EXPECT_FLOAT_EQ(v[5].x, 1.0f);
    EXPECT_FLOAT_EQ(v[7].x, 1.0f);
}

TEST(TrailGeometry, TheFourTextureModesSpreadU)
{
    // Head at x = 0, recorded points at 1, 3 and 6: distances 1, 2 and 3 of a length of 6.
    struct Case
    {
        int mode;
        float u[4];
    } cases[] = {
        {0, {0, 1.0f / 6, 3.0f / 6, 1}},
        {1, {0, 1, 3, 6}},
        {2, {0, 1.0f / 3, 2.0f / 3, 1}},
        {3, {0, 1, 2, 3}},
    };
    for (const Case& c : cases)
    {
        TrailScene s(1);
        s.Place(0, 0, 0, 5);
        s.Record(0, {{{6, 0, 5, 0.0f}}, {{3, 0, 5, 0.0f}}, {{1, 0, 5, 0.0f}}});
        s.modules->trail.textureMode = c.mode;
        const std::vector<TrailVertex> v = s.Generate();
        ASSERT_EQ(v.size(), 10u);
        // Vertices per point: 3, 2, 2, 3.
        const size_t first[4] = {0, 3, 5, 7};
        for (int k = 0; k < 4; ++k)
            EXPECT_NEAR(v[first[k]].u, c.u[k], 1e-6f) << "mode " << c.mode << " point " << k;
    }
}

TEST(TrailGeometry, ADeadParticleOfAWorldTrailDrawsItsHeadOnTheNewestPoint)
{
    TrailScene s(1);
    s.Place(0, 1, 0, 5);
    s.Record(0, {{{3, 0, 5, 0.0f}}});
    s.job.headToWorld = true;
    s.job.systemToWorld.MakeTranslation(Vector3f(10, 0, 0));
    EXPECT_FLOAT_EQ(s.Generate()[0].x, 11.0f); // alive: the head goes through the system matrix
    s.p.agePercent[0] = 101.0f;
    const std::vector<TrailVertex> v = s.Generate();
    EXPECT_FLOAT_EQ(v[0].x, 3.0f);
    EXPECT_FLOAT_EQ(v[5].x, 3.0f);
}

TEST(TrailGeometry, LitVerticesCarryTheCameraAxisAndTheSidewaysTangent)
{
    TrailScene s(1);
    s.Place(0, 1, 0, 5);
    s.Record(0, {{{0, 0, 5, 0.0f}}});
    s.modules->trail.generateLightingData = true;
    std::vector<float> out(6 * 13 + 13, -7.0f);
    GenerateTrailGeometry(s.job, reinterpret_cast<uint8_t*>(out.data()), 6);
    for (int k = 0; k < 6; ++k)
    {
        const float* f = out.data() + 13 * k;
        EXPECT_EQ(std::vector<float>(f + 3, f + 10), (std::vector<float>{0, 0, 1, 1, 0, 0, 1})) << k;
    }
    EXPECT_EQ(out[6 * 13], -7.0f);
}

TEST(TrailGeometry, RibbonsRunOldestFirstAndSurplusRibbonsWriteNothing)
{
    // Store order 0, 1, 2 at x = 0, 1, 2 with ages 1 s, 3 s and 2 s: the ribbon runs 1, 2, 0.
    TrailScene s(3);
    s.modules->trail.mode = 1;
    const float ages[3] = {10, 30, 20};
    for (size_t i = 0; i < 3; ++i)
    {
        s.Place(i, float(i), 0, 5);
        s.p.agePercent[i] = ages[i];
        s.p.invStartLifetime[i] = 0.1f;
    }
    std::vector<TrailVertex> v = s.Generate();
    ASSERT_EQ(v.size(), 8u);
    EXPECT_FLOAT_EQ(v[0].x, 1.0f);
    EXPECT_FLOAT_EQ(v[3].x, 2.0f);
    EXPECT_FLOAT_EQ(v[5].x, 0.0f);

    // Five ribbons over three particles: three one-particle ribbons of four filler vertices
    // each (white, at the camera's origin), the other two write nothing.
    s.modules->trail.ribbonCount = 5;
    v = s.Generate();
    ASSERT_EQ(v.size(), 12u);
    for (const TrailVertex& x : v)
    {
        ExpectAt(x, 0, 0, 0, 0, 0);
        EXPECT_EQ(x.color, 0xFFFFFFFFu);
    }
    // Attached to the transform a lone particle makes a two-point run to the system's origin
    // that is drawn (the particles moved into the origin's plane so that the runs lie along x).
    s.modules->trail.attachRibbonsToTransform = true;
    for (size_t i = 0; i < 3; ++i)
        s.Place(i, float(i), 0, 0);
    v = s.Generate();
    ASSERT_EQ(v.size(), 18u);
    EXPECT_FLOAT_EQ(v[0].x, 1.0f);
    EXPECT_FLOAT_EQ(v[5].x, 0.0f);
    EXPECT_FLOAT_EQ(v[6].x, 2.0f);
}

TEST(TrailGeometry, SplitRibbonsAreCountedRunByRunAndNeverOverrunTheReservation)
{
    // Ten particles, five of group 1 and five of group 0, three ribbons, attached: the group
    // changes split the ribbons into six runs, 2 x 10 + 6 x 4 = 44 vertices (the count by
    // particles and ribbons alone, 64, would leave a third of the block unwritten).
    TrailScene s(10);
    TrailModule& trail = s.modules->trail;
    trail.mode = 1;
    trail.ribbonCount = 3;
    trail.attachRibbonsToTransform = true;
    trail.splitSubEmitterRibbons = true;
    s.p.EnableRibbonGroup();
    for (size_t i = 0; i < 10; ++i)
    {
        s.Place(i, float(i), float(i % 2), 5);
        s.p.ribbonGroup[i] = i < 5 ? 1u : 0u;
        s.p.agePercent[i] = 1.0f + float(i);
    }
    uint32_t count = 0;
    const std::vector<TrailVertex> v = s.Generate(&count);
    EXPECT_EQ(count, 44u);
    // Every vertex is a run's: none of the block is left zeroed.
    for (size_t k = 0; k < v.size(); ++k)
        EXPECT_EQ(v[k].color, 0xFFFFFFFFu) << k;

    // Without the split, per ribbon: 20 + 3 x 4 = 32.
    trail.splitSubEmitterRibbons = false;
    EXPECT_EQ(CountTrailVertices(*s.modules, s.p), 32u);

    // A reservation too small for every run: the runs that do not fit are left out.
    trail.splitSubEmitterRibbons = true;
    std::vector<TrailVertex> small(40);
    std::memset(small.data(), 0xAB, small.size() * sizeof(TrailVertex));
    GenerateTrailGeometry(s.job, reinterpret_cast<uint8_t*>(small.data()), 30);
    for (size_t k = 30; k < small.size(); ++k)
        EXPECT_EQ(small[k].color, 0xABABABABu) << k;
}

TEST(TrailGeometry, PerParticleCountsTwoMorePointsThanRecorded)
{
    // 0, 1 and 5 points: 0 + 6 + 14.
    TrailScene s(3);
    s.Record(1, {{{0, 0, 5, 0}}});
    s.Record(2, {{{0, 0, 5, 0}}, {{1, 0, 5, 0}}, {{2, 0, 5, 0}}});
    s.p.trails.Reserve(s.p.trails.capacity, 8);
    s.p.trails.count[2] = 5;
    EXPECT_EQ(CountTrailVertices(*s.modules, s.p), 20u);
    s.modules->trail.enabled = false;
    EXPECT_EQ(CountTrailVertices(*s.modules, s.p), 0u);
}

TEST(TrailGeometry, RibbonEntriesSortLargestKeyFirst)
{
    // Sizes on both sides of the insertion limit and of the nine-point pivot, keys with many
    // repeats, and an exhausted budget that leaves the rest to the heap sort.
    std::mt19937 random(41);
    for (size_t n : {0u, 1u, 2u, 31u, 32u, 65u, 66u, 1000u})
        for (int64_t budget : {int64_t(n), int64_t(1)})
        {
            std::vector<RibbonEntry> entries(n);
            for (size_t i = 0; i < n; ++i)
                entries[i] = RibbonEntry{uint32_t(i), uint64_t(random() % 4) << 32 | (random() % 50)};
            std::vector<uint64_t> expected;
            for (const RibbonEntry& e : entries)
                expected.push_back(e.key);
            std::sort(expected.begin(), expected.end(), std::greater<uint64_t>());
            SortRibbonEntries(entries.data(), entries.data() + n, budget);
            std::vector<uint64_t> keys;
            std::vector<uint32_t> indices;
            for (const RibbonEntry& e : entries)
            {
                keys.push_back(e.key);
                indices.push_back(e.index);
            }
            EXPECT_EQ(keys, expected) << n << " " << budget;
            std::sort(indices.begin(), indices.end());
            for (size_t i = 0; i < n; ++i)
                ASSERT_EQ(indices[i], i);
        }
}

TEST(TrailGeometry, AGradientOverTheTrailShadesEachPointAtItsPlace)
{
    // Black at the head to white at the far end, over a white particle.
    TrailScene s(1);
    s.Place(0, 1, 0, 5);
    s.Record(0, {{{0, 0, 5, 0.0f}}});
    MinMaxGradient& g = s.modules->trail.colorOverTrail;
    g.Reset(kMinMaxGradientGradient);
    const GradientColorKey keys[2] = {{ColorRGBAf(0, 0, 0, 1), 0.0f}, {ColorRGBAf(1, 1, 1, 1), 1.0f}};
    g.EditMaxGradient().SetColorKeys(keys, 2);
    const std::vector<TrailVertex> v = s.Generate();
    ASSERT_EQ(v.size(), 6u);
    EXPECT_EQ(v[0].color, 0xFF000000u);
    EXPECT_EQ(v[5].color, 0xFFFFFFFFu);
}
