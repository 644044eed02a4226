#include <gtest/gtest.h>
#include <cmath>
#include "Runtime/ParticleSystem/ParticleBuffer.h"
#include "Runtime/ParticleSystem/ParticleSystemModules.h"

namespace
{
// The shape generator's four xorshift128 states, stepped as the shape draws are defined.
struct ExpectedDraws
{
    uint32_t x[4], y[4], z[4], w[4];

    explicit ExpectedDraws(const RandomStateX4& state)
    {
        for (int j = 0; j < 4; ++j)
        {
            x[j] = state.words[j];
            y[j] = state.words[4 + j];
            z[j] = state.words[8 + j];
            w[j] = state.words[12 + j];
        }
    }
    uint32_t Raw(int j)
    {
        const uint32_t t = x[j] ^ (x[j] << 11);
        x[j] = y[j];
        y[j] = z[j];
        z[j] = w[j];
        w[j] = w[j] ^ (w[j] >> 19) ^ t ^ (t >> 8);
        return w[j];
    }
    // One draw for the whole group.
    void Uniform(float out[4])
    {
        for (int j = 0; j < 4; ++j)
            out[j] = float(Raw(j) & 0x7FFFFFu) * 1.1920930e-7f;
    }
};

struct ShapeFixture
{
    ParticleBuffer particles{kMemParticles};
    ShapeModule shape{kMemParticles};
    Matrix3x3f identity{1, 0, 0, 0, 1, 0, 0, 0, 1};

    explicit ShapeFixture(int32_t type, size_t count = 4)
    {
        shape.type = type;
        InitRandomStateX4(shape.random.words, 12345u);
        particles.Reserve(32);
        particles.Resize((count + 3) & ~size_t(3));
        for (int a = 0; a < 3; ++a)
            for (size_t i = 0; i < particles.GetParticleCount(); ++i)
                particles.position[a][i] = particles.velocity[a][i] = 0.0f;
    }
    void Emit(size_t count = 4, bool writeAxis = true) { shape.Emit(particles, Vector3f(1, 1, 1), EmissionBatch{}, identity, 0, writeAxis, count); }
    Vector3f Position(size_t i) const { return Vector3f(particles.position[0][i], particles.position[1][i], particles.position[2][i]); }
    Vector3f Velocity(size_t i) const { return Vector3f(particles.velocity[0][i], particles.velocity[1][i], particles.velocity[2][i]); }
};

void ExpectNear(const Vector3f& actual, const Vector3f& expected, float tolerance, const char* what)
{
    for (int a = 0; a < 3; ++a)
        EXPECT_NEAR(actual[a], expected[a], tolerance) << what << " axis " << a;
}

TEST(ShapeEmission, BoxAndRectangleDrawTheirCoordinatesInOrder)
{
    {
        ShapeFixture f(kShapeBox);
        ExpectedDraws draws(f.shape.random);
        float u1[4], u2[4], u3[4];
        draws.Uniform(u1);
        draws.Uniform(u2);
        draws.Uniform(u3);
        f.Emit();
        for (size_t j = 0; j < 4; ++j)
        {
            EXPECT_FLOAT_EQ(f.particles.position[0][j], u1[j] - 0.5f);
            EXPECT_FLOAT_EQ(f.particles.position[1][j], u2[j] - 0.5f);
            EXPECT_FLOAT_EQ(f.particles.position[2][j], u3[j] - 0.5f);
            ExpectNear(f.Velocity(j), Vector3f(0, 0, 1), 0.0f, "box direction");
        }
    }
    {
        ShapeFixture f(kShapeRectangle);
        f.particles.EnableRotationAxis();
        for (size_t i = 0; i < 4; ++i)
            f.particles.rotationAxis[0][i] = 7.0f;
        ExpectedDraws draws(f.shape.random);
        float u1[4], u2[4];
        draws.Uniform(u1);
        draws.Uniform(u2);
        f.Emit();
        for (size_t j = 0; j < 4; ++j)
        {
            ExpectNear(f.Position(j), Vector3f(u1[j] - 0.5f, u2[j] - 0.5f, 0.0f), 1e-7f, "rectangle");
            EXPECT_EQ(f.particles.rotationAxis[0][j], 7.0f) << "the rectangle never writes the axis";
        }
    }
}

TEST(ShapeEmission, BoxFacesAndEdgesSitOnTheCube)
{
    struct Case
    {
        int32_t type;
        int onBoundary; // coordinates at exactly +-0.5
    };
    for (const Case c : {Case{kShapeBoxShell, 1}, Case{kShapeBoxEdge, 2}})
    {
        ShapeFixture f(c.type, 64);
        ExpectedDraws draws(f.shape.random);
        float u[3][4];
        for (float(&d)[4] : u)
            draws.Uniform(d);
        uint32_t raw[4];
        for (int j = 0; j < 4; ++j)
            raw[j] = draws.Raw(j);
        f.Emit(64);
        for (size_t i = 0; i < 64; ++i)
        {
            int boundary = 0;
            for (int a = 0; a < 3; ++a)
                boundary += std::fabs(f.particles.position[a][i]) == 0.5f ? 1 : 0;
            EXPECT_GE(boundary, c.onBoundary) << i;
        }
        // The first group's picked axis, from the raw draw.
        for (int j = 0; j < 4; ++j)
        {
            const uint32_t axis = raw[j] % 3u;
            if (c.type == kShapeBoxShell)
                EXPECT_EQ(f.particles.position[axis][size_t(j)], u[axis][j] >= 0.5f ? 0.5f : -0.5f);
            else
                EXPECT_FLOAT_EQ(f.particles.position[axis][size_t(j)], u[axis][j] - 0.5f);
        }
    }
}

TEST(ShapeEmission, TheShapeRotationTurnsTheDirection)
{
    struct Case
    {
        Vector3f rotation, direction;
    };
    for (const Case c : {Case{Vector3f(90, 0, 0), Vector3f(0, -1, 0)}, Case{Vector3f(0, 90, 0), Vector3f(1, 0, 0)}})
    {
        ShapeFixture f(kShapeBox);
        f.shape.m_Rotation = c.rotation;
        f.Emit();
        ExpectNear(f.Velocity(0), c.direction, 1e-4f, "rotated box");
    }
    // A zero scale still leaves a unit direction.
    ShapeFixture flat(kShapeBox);
    flat.shape.m_Scale = Vector3f(1, 1, 0);
    flat.Emit();
    ExpectNear(flat.Velocity(0), Vector3f(0, 0, 1), 0.0f, "flattened box");
}

TEST(ShapeEmission, FinishingAmounts)
{
    ShapeFixture spherical(kShapeBox);
    spherical.shape.sphericalDirectionAmount = 1.0f;
    spherical.Emit();
    for (size_t j = 0; j < 4; ++j)
        ExpectNear(spherical.Velocity(j), Normalize(spherical.Position(j)), 1e-5f, "spherical");

    ShapeFixture moved(kShapeRectangle);
    ShapeFixture still(kShapeRectangle);
    moved.shape.randomPositionAmount = 0.3f;
    moved.Emit();
    still.Emit();
    for (size_t j = 0; j < 4; ++j)
    {
        EXPECT_NEAR(Magnitude(moved.Position(j) - still.Position(j)), 0.3f, 1e-5f);
        ExpectNear(moved.Velocity(j), Vector3f(0, 0, 1), 0.0f, "position amount leaves the direction");
    }

    // Aligned to +z: nothing about x, pi about y; the axis with the offset on z is (0, 1, 0).
    ShapeFixture aligned(kShapeBox);
    aligned.particles.EnableRotation3D();
    aligned.particles.EnableRotationAxis();
    aligned.shape.alignToDirection = true;
    aligned.shape.m_Scale = Vector3f(0, 0, 1);
    for (size_t i = 0; i < 4; ++i)
        aligned.particles.rotation[0][i] = aligned.particles.rotation[1][i] = 0.0f;
    aligned.Emit();
    EXPECT_NEAR(aligned.particles.rotation[0][0], 0.0f, 1e-6f);
    EXPECT_NEAR(aligned.particles.rotation[1][0], 3.1415927f, 1e-5f);
    ExpectNear(Vector3f(aligned.particles.rotationAxis[0][0], aligned.particles.rotationAxis[1][0], aligned.particles.rotationAxis[2][0]),
               Vector3f(0, 1, 0), 0.0f, "axis");
}

// A full random direction is the unit vector of the two draws after the shape's own; with the
// direction along z the rotation axis turns to the offset's, (-o.y, o.x, 0) normalised.
TEST(ShapeEmission, RandomDirectionsAndTheAxisFromTheOffset)
{
    ShapeFixture random(kShapeRectangle);
    random.shape.randomDirectionAmount = 1.0f;
    ExpectedDraws draws(random.shape.random);
    float u1[4], u2[4], ua[4], ub[4];
    draws.Uniform(u1);
    draws.Uniform(u2);
    draws.Uniform(ua);
    draws.Uniform(ub);
    random.Emit();
    for (size_t j = 0; j < 4; ++j)
    {
        const float z = 2.0f * ub[j] - 1.0f, zeta = std::sqrt(1.0f - z * z), phi = 6.2831853f * ua[j];
        ExpectNear(random.Velocity(j), Vector3f(zeta * std::cos(phi), zeta * std::sin(phi), z), 2e-4f, "random direction");
        ExpectNear(random.Position(j), Vector3f(u1[j] - 0.5f, u2[j] - 0.5f, 0.0f), 1e-6f, "rectangle");
    }

    ShapeFixture box(kShapeBox);
    box.particles.EnableRotationAxis();
    box.Emit();
    for (size_t j = 0; j < 4; ++j)
    {
        const Vector3f o = box.Position(j);
        Vector3f n(-o.y, o.x, 0.0f);
        n = SqrMagnitude(n) > 0.01f ? n / Magnitude(n) : Vector3f(0, 1, 0);
        ExpectNear(Vector3f(box.particles.rotationAxis[0][j], box.particles.rotationAxis[1][j], box.particles.rotationAxis[2][j]), n, 1e-5f, "axis");
    }
}

TEST(ShapeEmission, SpreadAndSnappedAnglesOnACircle)
{
    struct Case
    {
        float arc;
        size_t count;
        float degrees[4];
    };
    const Case cases[] = {{360.0f, 4, {0, 90, 180, 270}}, {180.0f, 3, {0, 90, 180, 0}}, {360.0f, 1, {0, 0, 0, 0}}};
    for (const Case& c : cases)
    {
        ShapeFixture f(kShapeCircle);
        f.shape.arc.value = c.arc;
        f.shape.arc.mode = kMultiModeDivurSpread;
        f.shape.radiusThickness = 0.0f;
        f.shape.radius.value = 2.0f;
        f.Emit(c.count);
        for (size_t j = 0; j < c.count; ++j)
        {
            const float theta = c.degrees[j] * 0.017453292f;
            ExpectNear(f.Position(j), Vector3f(2.0f * std::cos(theta), 2.0f * std::sin(theta), 0.0f), 1e-4f, "spread circle");
            ExpectNear(f.Velocity(j), Vector3f(std::cos(theta), std::sin(theta), 0.0f), 1e-4f, "outwards");
        }
    }
    // Random angles snapped to quarter turns.
    ShapeFixture snapped(kShapeCircle, 64);
    snapped.shape.arc.value = 360.0f;
    snapped.shape.arc.spread = 0.25f;
    snapped.shape.radiusThickness = 0.0f;
    snapped.Emit(64);
    bool seen[4] = {};
    for (size_t i = 0; i < 64; ++i)
    {
        const float x = snapped.particles.position[0][i], y = snapped.particles.position[1][i];
        const int quarter = int(std::lround(std::atan2(y, x) / 1.5707964f) + 4) % 4;
        EXPECT_NEAR(std::fabs(x) + std::fabs(y), 1.0f, 1e-4f) << "on an axis";
        seen[quarter] = true;
    }
    EXPECT_TRUE(seen[0] && seen[1] && seen[2] && seen[3]);
}

TEST(ShapeEmission, EdgeConeSphereAndDonutPlacement)
{
    ShapeFixture edge(kShapeEdge);
    edge.shape.radius.value = 3.0f;
    edge.shape.radius.mode = kMultiModeDivurSpread;
    edge.Emit(1);
    ExpectNear(edge.Position(0), Vector3f(-3, 0, 0), 0.0f, "a single edge particle");
    ExpectNear(edge.Velocity(0), Vector3f(0, 1, 0), 0.0f, "edge direction");

    ShapeFixture cone(kShapeCone, 16);
    cone.shape.angle = 0.0f;
    cone.shape.radiusThickness = 0.0f;
    cone.Emit(16);
    for (size_t i = 0; i < 16; ++i)
    {
        ExpectNear(cone.Velocity(i), Vector3f(0, 0, 1), 1e-5f, "cone of angle 0");
        EXPECT_NEAR(Magnitude(cone.Position(i)), 1.0f, 1e-5f) << "on the rim";
    }

    ShapeFixture sphere(kShapeSphere, 16);
    sphere.shape.radiusThickness = 0.0f;
    sphere.shape.radius.value = 2.0f;
    sphere.Emit(16);
    for (size_t i = 0; i < 16; ++i)
    {
        EXPECT_NEAR(Magnitude(sphere.Position(i)), 2.0f, 1e-3f);
        ExpectNear(sphere.Velocity(i), sphere.Position(i) / Magnitude(sphere.Position(i)), 1e-3f, "outwards");
    }

    ShapeFixture donut(kShapeDonut, 16);
    donut.shape.radiusThickness = 0.0f;
    donut.shape.radius.value = 2.0f;
    donut.shape.donutRadius = 0.5f;
    donut.Emit(16);
    for (size_t i = 0; i < 16; ++i)
    {
        const Vector3f p = donut.Position(i);
        const float ring = std::sqrt(p.x * p.x + p.y * p.y) - 2.0f;
        EXPECT_NEAR(std::sqrt(ring * ring + p.z * p.z), 0.5f, 1e-3f) << "on the tube";
    }
}

// Sphere, hemisphere and cone shapes against their draws: an angle, then the shape's own uniforms.
TEST(ShapeEmission, SphereAndConeRadiiHeightsAndDirectionsFollowTheirDraws)
{
    const float kTau = 6.2831853f;
    {
        // A shell of thickness 0.5: r = R cbrt(lerp(1, (1 - 0.5)^3, u2)).
        ShapeFixture sphere(kShapeSphere);
        sphere.shape.radius.value = 2.0f;
        sphere.shape.radiusThickness = 0.5f;
        ExpectedDraws draws(sphere.shape.random);
        float theta[4], u1[4], u2[4];
        draws.Uniform(theta), draws.Uniform(u1), draws.Uniform(u2);
        sphere.Emit();
        for (size_t j = 0; j < 4; ++j)
        {
            const float a = kTau * theta[j], z = 2.0f * u1[j] - 1.0f, zeta = std::sqrt(1.0f - z * z);
            const float r = 2.0f * std::cbrt(1.0f + (0.125f - 1.0f) * u2[j]);
            ExpectNear(sphere.Position(j), Vector3f(zeta * std::cos(a), zeta * std::sin(a), z) * r, 1e-2f, "sphere shell (the fast cube root is within 0.5%)");
        }
    }
    {
        ShapeFixture hemisphere(kShapeHemisphere);
        hemisphere.shape.radiusThickness = 0.0f;
        ExpectedDraws draws(hemisphere.shape.random);
        float theta[4], u1[4];
        draws.Uniform(theta), draws.Uniform(u1);
        hemisphere.Emit();
        for (size_t j = 0; j < 4; ++j)
            EXPECT_NEAR(hemisphere.Position(j).z, u1[j], 1e-5f) << "the upper half only";
    }
    {
        // A full-thickness cone ring keeps 0.001 of the radius squared: s = sqrt(lerp(1, 0.001, u1)).
        ShapeFixture cone(kShapeCone);
        cone.shape.radius.value = 10.0f;
        cone.shape.radiusThickness = 1.0f;
        cone.shape.angle = 0.0f;
        ExpectedDraws draws(cone.shape.random);
        float theta[4], u1[4];
        draws.Uniform(theta), draws.Uniform(u1);
        cone.Emit();
        for (size_t j = 0; j < 4; ++j)
            EXPECT_NEAR(Magnitude(cone.Position(j)), 10.0f * std::sqrt(1.0f + (0.001f - 1.0f) * u1[j]), 1e-4f) << j;
    }
    {
        // A volume: from the rim, a distance L u2 along the particle's own direction G.
        ShapeFixture volume(kShapeConeVolume);
        volume.shape.radiusThickness = 0.0f;
        volume.shape.angle = 30.0f;
        volume.shape.length = 2.0f;
        ExpectedDraws draws(volume.shape.random);
        float theta[4], u1[4], u2[4];
        draws.Uniform(theta), draws.Uniform(u1), draws.Uniform(u2);
        volume.Emit();
        for (size_t j = 0; j < 4; ++j)
        {
            const float a = kTau * theta[j];
            const Vector3f g(0.5f * std::cos(a), 0.5f * std::sin(a), 0.8660254f);
            ExpectNear(volume.Position(j), Vector3f(std::cos(a), std::sin(a), 0.0f) + g * (2.0f * u2[j]), 1e-4f, "cone volume");
            ExpectNear(volume.Velocity(j), g, 1e-4f, "along G");
        }
    }
    {
        // A full random direction: b is the disc point sigma (cos 2 pi u2, sin 2 pi u2), sigma = sqrt(lerp(1, 0.001, u3)).
        ShapeFixture random(kShapeCone);
        random.shape.radiusThickness = 0.0f;
        random.shape.angle = 45.0f;
        random.shape.randomDirectionAmount = 1.0f;
        ExpectedDraws draws(random.shape.random);
        float theta[4], u1[4], u2[4], u3[4];
        draws.Uniform(theta), draws.Uniform(u1), draws.Uniform(u2), draws.Uniform(u3);
        random.Emit();
        for (size_t j = 0; j < 4; ++j)
        {
            const float sigma = std::sqrt(1.0f + (0.001f - 1.0f) * u3[j]), phi = kTau * u2[j];
            const Vector3f d(0.70710678f * sigma * std::cos(phi), 0.70710678f * sigma * std::sin(phi), 0.70710678f);
            ExpectNear(random.Velocity(j), Normalize(d), 1e-4f, "random cone direction");
        }
    }
}

TEST(ShapeEmission, RetiredTypesLeaveTheParticlesAlone)
{
    ShapeFixture f(1);
    for (size_t i = 0; i < 4; ++i)
        f.particles.velocity[2][i] = 1.0f;
    const RandomStateX4 before = f.shape.random;
    f.Emit();
    ExpectNear(f.Position(0), Vector3f(0, 0, 0), 0.0f, "position");
    ExpectNear(f.Velocity(0), Vector3f(0, 0, 1), 0.0f, "velocity");
    EXPECT_EQ(0, memcmp(before.words, f.shape.random.words, sizeof(before.words)));
}
} // namespace
