#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"
#include "Runtime/Misc/ComponentAddition.h"
#include "Runtime/Misc/ObjectDestruction.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/Tests/ParticleTestRandom.h"

// The object model comes up in the playback tests' environment, shared by the executable.
namespace
{
struct SimulatedSystem
{
    GameObject* go;
    ParticleSystem* ps;

    SimulatedSystem(float duration, float lifetime, bool looping)
    {
        const char* names[] = {"Transform", "ParticleSystem", nullptr};
        go = &CreateGameObject("simulated", names);
        ps = go->QueryComponent<ParticleSystem>();
        ps->StopSystem(false);
        ps->SetRandomSeed(77);
        ParticleSystemModuleSet& m = ps->GetModules();
        m.shape.enabled = false;
        m.initial.startLifetime.Reset(kMinMaxCurveScalar, lifetime);
        m.emission.data.rateOverTime.Reset(kMinMaxCurveScalar, 10.0f);
        ps->GetState().lengthInSec = duration;
        ps->GetState().looping = looping;
        ps->GetState().prewarm = false;
    }
    ~SimulatedSystem() { DestroyObjectHighLevel(go); }
};
} // namespace

TEST(ParticleSimulate, ARestartPastEverythingAliveEndsStopped)
{
    SimulatedSystem s(5.0f, 5.0f, false);
    s.ps->SimulateSystem(kParticleUpdateFixedStep | 2u, 100.0f);
    EXPECT_EQ(s.ps->GetRuntimeState().playState, kPlayStateStopped);
    EXPECT_EQ(s.ps->GetParticleCount(), 0u);
}

TEST(ParticleSimulate, ARestartSimulatesOnlyTheWindowThatDecidesWhatIsAlive)
{
    // t = 6, duration 5, lifetime 2, fixed step 0.25: start 6 - 2 - 0 = 4, two seconds; half
    // the simulation speed doubles the time handed to the update, which halves it again.
    struct Case
    {
        float speed;
        float window;
    } cases[] = {{1.0f, 2.0f}, {0.5f, 4.0f}};
    for (const Case& c : cases)
    {
        SimulatedSystem s(5.0f, 2.0f, false);
        s.ps->SetSimulationSpeed(c.speed);
        float window = 0.0f;
        ASSERT_TRUE(s.ps->ComputePrewarm(window, 6.0f, 0.25f));
        EXPECT_FLOAT_EQ(window, c.window);
        EXPECT_FLOAT_EQ(s.ps->GetTime(), 4.0f);
    }
    SimulatedSystem s(5.0f, 2.0f, false);
    s.ps->SimulateSystem(kParticleUpdateFixedStep | 2u, 6.0f);
    EXPECT_EQ(s.ps->GetRuntimeState().playState, kPlayStatePaused);
    // Emission ran from 4 to the end of the duration at 5, then a second of ageing: about ten
    // particles, between one and two seconds old.
    EXPECT_GE(s.ps->GetParticleCount(), 9u);
    EXPECT_LE(s.ps->GetParticleCount(), 11u);
    for (size_t i = 0; i < s.ps->GetParticleCount(); ++i)
        EXPECT_GE(s.ps->GetParticles().agePercent[i], 50.0f - 1e-3f);
}

TEST(ParticleSimulate, AWindowThatLosesPrecisionIsRefused)
{
    SimulatedSystem s(100000.0f, 100000.0f, true);
    s.ps->GetState().prewarm = true;
    s.ps->GetModules().emission.enabled = false;
    float window = 0.0f;
    ScopedLogCapture log;
    // The window ends at 100000, where adding 0.001 changes nothing in single precision.
    EXPECT_FALSE(s.ps->ComputePrewarm(window, 0.0f, 0.001f));
    EXPECT_EQ(log.Count("Precision issue while prewarming particle system - 'Duration' or 'Start Lifetime' is likely a too large value."), 1);
    EXPECT_TRUE(s.ps->ComputePrewarm(window, 0.0f, 0.02f));
    EXPECT_FLOAT_EQ(window, 100000.0f);
}

TEST(ParticleSimulate, AProceduralRebuildAgreesWithSteppingWithinTheStepsError)
{
    // Ten particles of one burst at time 0 thrown along z at 1 and falling: in closed form
    // y = g a^2 / 2; stepping at h = 1/60 the semi-implicit error is g h a / 2 per axis.
    auto make = [](SimulatedSystem& s) {
        ParticleSystemModuleSet& m = s.ps->GetModules();
        m.emission.data.rateOverTime.Reset(kMinMaxCurveScalar, 0.0f);
        m.emission.data.divurCount = 1;
        m.emission.data.divurs[0].time = 0.0f;
        m.emission.data.divurs[0].countCurve.Reset(kMinMaxCurveScalar, 10.0f);
        m.initial.startSpeed.Reset(kMinMaxCurveScalar, 1.0f);
        m.initial.gravityModifier.Reset(kMinMaxCurveScalar, 1.0f);
    };
    SimulatedSystem closed(5.0f, 5.0f, false), stepped(5.0f, 5.0f, false);
    make(closed);
    make(stepped);
    ASSERT_TRUE(closed.ps->CanBeProcedural());
    closed.ps->SimulateSystem(2u, 2.0f);
    stepped.ps->PlaySystem(false);
    constexpr float h = 1.0f / 60.0f;
    for (int i = 0; i < 120; ++i)
        stepped.ps->SimulateSystem(0, h);
    ASSERT_EQ(closed.ps->GetParticleCount(), 10u);
    ASSERT_EQ(stepped.ps->GetParticleCount(), 10u);
    const float g = closed.ps->GetModules().initial.GetGravity(closed.ps->GetState()).y;
    const ParticleBuffer& a = closed.ps->GetParticles();
    const ParticleBuffer& b = stepped.ps->GetParticles();
    for (size_t i = 0; i < 10; ++i)
    {
        // Each was born at the end of its first step: the ages differ by less than a step.
        const float ageA = a.agePercent[i] * 0.01f * 5.0f, ageB = b.agePercent[i] * 0.01f * 5.0f;
        EXPECT_NEAR(ageA, ageB, 1.0f / 30.0f);
        EXPECT_NEAR(a.position[1][i], 0.5f * g * ageA * ageA, 1e-4f);
        EXPECT_NEAR(a.position[2][i], ageA, 1e-5f);
        EXPECT_NEAR(a.velocity[1][i], g * ageA, 1e-4f);
        // The step's own error plus the fall between the two ages.
        const float bound = std::fabs(g) * h * ageB / 2 + std::fabs(0.5f * g * (ageA * ageA - ageB * ageB)) + 1e-4f;
        EXPECT_NEAR(b.position[1][i], a.position[1][i], bound);
        EXPECT_NEAR(b.position[2][i] - ageB, a.position[2][i] - ageA, 1e-4f);
    }

    // A gravity modifier of two constants (0, 1): each particle falls by its own draw.
    SimulatedSystem shares(5.0f, 5.0f, false);
    make(shares);
    MinMaxCurve& modifier = shares.ps->GetModules().initial.gravityModifier;
    modifier.Reset(kMinMaxCurveTwoScalars, 1.0f);
    modifier.minScalar = 0.0f;
    ASSERT_TRUE(shares.ps->CanBeProcedural());
    shares.ps->SimulateSystem(2u, 2.0f);
    const ParticleBuffer& c = shares.ps->GetParticles();
    ASSERT_EQ(c.GetParticleCount(), 10u);
    for (size_t i = 0; i < 10; ++i)
    {
        const float age = c.agePercent[i] * 0.01f * 5.0f;
        EXPECT_NEAR(c.velocity[1][i], g * SeededParticleRandom(c.randomSeed[i] + 3803694019u) * age, 1e-4f) << i;
    }
}

TEST(ParticleScriptSetters, EachWaitsForTheSystemsJobThenChangesTheModule)
{
    SimulatedSystem s(5.0f, 2.0f, true);
    s.ps->SetJobScheduled(true);
    s.ps->SetVelocityConstantY(3.0f);
    EXPECT_FALSE(s.ps->IsJobScheduled());
    const MinMaxCurve& y = s.ps->GetModules().velocity.y;
    EXPECT_EQ(y.GetMode(), kMinMaxCurveScalar);
    EXPECT_EQ(y.scalar, 3.0f);

    s.ps->SetJobScheduled(true);
    s.ps->SetStartLifetimeMultiplier(s.ps->GetStartLifetimeMultiplier() * 1.5f);
    EXPECT_FALSE(s.ps->IsJobScheduled());
    EXPECT_EQ(s.ps->GetModules().initial.startLifetime.scalar, 3.0f);
    // A lifetime that is not finite can no longer be worked out in closed form.
    s.ps->SetStartLifetimeMultiplier(INFINITY);
    EXPECT_FALSE(s.ps->GetRuntimeState().isProcedural);
}
