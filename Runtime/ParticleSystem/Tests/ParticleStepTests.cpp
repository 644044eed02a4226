#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"
#include "Runtime/Misc/ComponentAddition.h"
#include "Runtime/Misc/ObjectDestruction.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/ParticleSystemManager.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdate.h"

// The object model comes up in the playback tests' environment, shared by the executable.
namespace
{
constexpr size_t kCount = 11; // two groups of four and three more
constexpr float kStep = 0.02f;

struct Particle
{
    float position[3], velocity[3], age, inverseLifetime;
};

// Particle i of the fixture. Slots 1, 6 and 9 pass 100 in this step; slot 4 has -0 position
// and velocity on x, whose sum stays -0 only if the cleared animated velocity is left out.
Particle Start(size_t i)
{
    Particle q{};
    for (int a = 0; a < 3; ++a)
    {
        q.position[a] = float(i) * 0.5f - float(a);
        q.velocity[a] = float(int(i % 5) - 2) * (a + 1.0f);
    }
    if (i == 4)
        q.position[0] = q.velocity[0] = -0.0f;
    q.age = (i == 1 || i == 6 || i == 9) ? 99.5f : float(i) * 7.0f;
    q.inverseLifetime = 0.5f;
    return q;
}

// One step by the rules, worked out here: gravity into the velocity, the position moved by the
// velocity plus the cleared (+0) animated velocity, the age by 100 step / lifetime at most to the
// killed age, then each particle past 100 replaced by the last one. A uniform pull leaves an axis
// it has no part along alone; a per-particle one adds to each.
std::vector<Particle> Expected(const Vector3f& gravity, bool everyAxis)
{
    std::vector<Particle> out;
    for (size_t i = 0; i < kCount; ++i)
    {
        Particle q = Start(i);
        for (int a = 0; a < 3; ++a)
        {
            if (everyAxis || gravity[a] != 0.0f)
                q.velocity[a] += gravity[a];
            q.position[a] += (q.velocity[a] + 0.0f) * kStep;
        }
        q.age = std::min(q.age + kStep * 100.0f * q.inverseLifetime, kParticleKilledAge);
        out.push_back(q);
    }
    for (size_t i = 0; i < out.size();)
        if (out[i].age > 100.0f)
        {
            out[i] = out.back();
            out.pop_back();
        }
        else
            ++i;
    return out;
}

struct StepSystem
{
    GameObject* go;
    ParticleSystem* ps;

    StepSystem()
    {
        const char* names[] = {"Transform", "ParticleSystem", nullptr};
        go = &CreateGameObject("step", names);
        ps = go->QueryComponent<ParticleSystem>();
        ps->StopSystem(false);
        ps->GetState().moveWithTransform = 1;
        ParticleSystemModuleSet& m = ps->GetModules();
        m.emission.enabled = false;
        m.shape.enabled = false;
        m.initial.gravityModifier.Reset(kMinMaxCurveScalar, 1.0f);
        m.initial.maxNumParticles = 64;
        ps->Emit(1);
        GetParticleSystemManager()->Remove(*ps);
        ParticleBuffer& p = ps->GetParticles();
        p.Reserve(32);
        p.Resize(kCount);
        for (size_t i = 0; i < kCount; ++i)
        {
            const Particle q = Start(i);
            for (int a = 0; a < 3; ++a)
            {
                p.position[a][i] = q.position[a];
                p.velocity[a][i] = q.velocity[a];
                p.animatedVelocity[a][i] = 5.0f; // left from the last step
            }
            p.agePercent[i] = q.age;
            p.invStartLifetime[i] = q.inverseLifetime;
        }
    }
    ~StepSystem() { DestroyObjectHighLevel(go); }

    void Step()
    {
        ParticleSystemUpdateData data(kMemTempAlloc);
        data.system = ps;
        data.state = &ps->GetState();
        data.runtime = &ps->GetRuntimeState();
        ParticleSystem::UpdateParticles(data, 0, kCount, kStep);
    }
};

bool SameBits(float a, float b) { return std::memcmp(&a, &b, 4) == 0; }
} // namespace

// A system with only gravity takes the one-pass step, the others the passes one after another:
// each gives the same bits, worked out above.
TEST(ParticleStep, GravityAgeingKillingAndIntegrationGiveTheRulesBitsOnEitherPath)
{
    ScopedLogCapture log; // the stripped-physics gravity warning
    struct Case
    {
        const char* name;
        bool everyAxis;
        void (*setUp)(ParticleSystemModuleSet&);
    } cases[] = {
        {"gravity only", false, [](ParticleSystemModuleSet&) {}},
        // 1 to 1 picks per particle and so takes the separate passes, with the same change.
        {"per-particle modifier", true, [](ParticleSystemModuleSet& m) { m.initial.gravityModifier.Reset(kMinMaxCurveTwoScalars, 1.0f); }},
        // Turns the particles only: positions, velocities and ages stay as above.
        {"rotation module", false, [](ParticleSystemModuleSet& m) { m.rotation.enabled = true; }},
    };
    for (const Case& c : cases)
    {
        StepSystem s;
        ParticleSystemModuleSet& m = s.ps->GetModules();
        c.setUp(m);
        const Vector3f gravity = m.initial.GetGravity(s.ps->GetState()) * kStep;
        ASSERT_NE(gravity.y, 0.0f);
        const std::vector<Particle> expected = Expected(gravity, c.everyAxis);
        s.Step();
        const ParticleBuffer& p = s.ps->GetParticles();
        ASSERT_EQ(p.GetParticleCount(), expected.size()) << c.name;
        for (size_t i = 0; i < expected.size(); ++i)
        {
            for (int a = 0; a < 3; ++a)
            {
                EXPECT_TRUE(SameBits(p.position[a][i], expected[i].position[a])) << c.name << " slot " << i << " axis " << a << ": " << p.position[a][i];
                EXPECT_TRUE(SameBits(p.velocity[a][i], expected[i].velocity[a])) << c.name << " slot " << i << " axis " << a;
                EXPECT_TRUE(SameBits(p.animatedVelocity[a][i], 0.0f)) << c.name << " slot " << i;
            }
            EXPECT_TRUE(SameBits(p.agePercent[i], expected[i].age)) << c.name << " slot " << i << ": " << p.agePercent[i];
        }
    }
}

// The separate ageing pass: the speed modifier scales each move, 3D rotations turn on every
// axis, and a dead particle whose trail still has points stays, frozen.
TEST(ParticleStep, SpeedModifiersRotationsAndKeptTrailsOnTheSeparatePath)
{
    StepSystem s;
    ParticleBuffer& p = s.ps->GetParticles();
    p.EnableSpeedModifier();
    p.EnableAngularVelocity();
    p.EnableRotation3D();
    for (size_t i = 0; i < kCount; ++i)
    {
        p.agePercent[i] = 10.0f;
        p.speedModifier[i] = 0.5f + float(i);
        for (int a = 0; a < 3; ++a)
        {
            p.rotation[a][i] = 1.0f;
            p.angularVelocity[a][i] = float(a + 1) * float(i);
        }
    }
    ParticleSystemUpdateData data(kMemTempAlloc);
    data.system = s.ps;
    data.state = &s.ps->GetState();
    data.runtime = &s.ps->GetRuntimeState();
    ParticleSystem::AgeKillAndIntegrate(data, 0, kStep);
    ASSERT_EQ(p.GetParticleCount(), kCount);
    for (size_t i = 0; i < kCount; ++i)
        for (int a = 0; a < 3; ++a)
        {
            const Particle q = Start(i);
            // The animated velocity the fixture left (5) moves the particle too.
            EXPECT_TRUE(SameBits(p.position[a][i], q.position[a] + (q.velocity[a] + 5.0f) * kStep * (0.5f + float(i)))) << "slot " << i << " axis " << a;
            EXPECT_FLOAT_EQ(p.rotation[a][i], 1.0f + float(a + 1) * float(i) * kStep) << "slot " << i << " axis " << a;
        }

    // Trails that outlive their particles: slots 1 and 6 die this step; only 1 has points left.
    TrailModule& trail = s.ps->GetModules().trail;
    trail.enabled = true;
    trail.mode = 0;
    trail.dieWithParticles = false;
    p.EnableTrailHistory();
    p.trails.count[1] = 1;
    p.agePercent[1] = p.agePercent[6] = 99.5f;
    ParticleSystem::AgeKillAndIntegrate(data, 0, kStep);
    ASSERT_EQ(p.GetParticleCount(), kCount - 1);
    EXPECT_GT(p.agePercent[1], 100.0f) << "dead, but kept for its trail";
    for (int a = 0; a < 3; ++a)
        EXPECT_EQ(p.velocity[a][1], 0.0f);
    EXPECT_LT(p.agePercent[6], 100.0f) << "the last particle took the slot of the one without points";
}
