#include <gtest/gtest.h>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Graphics/Quality/QualitySettings.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Interfaces/IPhysics.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"
#include "Runtime/Misc/ComponentAddition.h"
#include "Runtime/Misc/ObjectDestruction.h"
#include "Runtime/ParticleSystem/ParticleSystemManager.h"
#include "Runtime/ParticleSystem/ParticleSystemRendererHook.h"
#include "Runtime/ParticleSystem/ParticleSystemUpdate.h"
#include "Runtime/ParticleSystem/Tests/ParticleTestRandom.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/Utilities/ModuleInterfaces.h"
#include "Tests/Fixtures/ObjectModelStartup.h"

namespace
{
class PlaybackEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        if (!ObjectRegistryExists())
            StartObjectModelAsTheEngineDoes();
    }
};
testing::Environment* const gPlaybackEnvironment = testing::AddGlobalTestEnvironment(new PlaybackEnvironment);

double gNow = 100.0;
double FakeClock() { return gNow; }

// A system on its own game object, stopped and cleared, with the given seed.
struct TestSystem
{
    GameObject* go;
    ParticleSystem* ps;

    explicit TestSystem(const char* name = "particles")
    {
        const char* names[] = {"Transform", "ParticleSystem", nullptr};
        go = &CreateGameObject(name, names);
        ps = go->QueryComponent<ParticleSystem>();
        ps->StopSystem(false);
        ps->SetRandomSeed(1234);
        // Shape emission would aim the particles; these tests emit along the emitter's z axis.
        ps->GetModules().shape.enabled = false;
    }
    ~TestSystem() { DestroyObjectHighLevel(go); }
    ParticleSystemModuleSet& Modules() { return ps->GetModules(); }
    ParticleSystemRuntimeState& Runtime() { return ps->GetRuntimeState(); }
    ParticleBuffer& Particles() { return ps->GetParticles(); }
    bool Listed() const { return ps->GetManagerIndex() >= 0; }
};

// A time manager over a clock the test moves.
class ParticleFrameTest : public testing::Test
{
protected:
    std::optional<ScopedSlotInstall<TimeSinceStartupFunction>> clock;
    TimeManager* time = nullptr;

    void SetUp() override
    {
        gNow = 100.0;
        clock.emplace(gTimeSinceStartup, &FakeClock);
        time = CreateObjectFromCode<TimeManager>();
        time->SetMaximumDeltaTime(10.0f); // frames here may be long
        SetGlobalManager(kTimeManagerSlot, time);
        time->Update();
        Advance(0.05);
    }
    void TearDown() override
    {
        SetGlobalManager(kTimeManagerSlot, nullptr);
        DeleteObjectInternal(time);
        clock.reset();
    }
    void Advance(double seconds)
    {
        gNow += seconds;
        time->Update();
    }
    // One player frame of the two particle systems of the loop.
    void Frame(double seconds)
    {
        Advance(seconds);
        ParticleSystem::BeginUpdateAll();
        ParticleSystem::EndUpdateAll();
    }
};

// What the sub-steps of one update do to one particle, written out in float as the passes run:
// gravity into the velocity first, then the velocity into the position.
struct FallingParticle
{
    float vy = 0, py = 0, pz = 0, accumulator = 0;

    void Update(float dt, float speed)
    {
        accumulator += dt;
        const float step = dt / std::ceil(dt / 0.03f);
        while (accumulator >= 0.000001f)
        {
            const float x = std::min(accumulator, step);
            vy += -9.81f * x;
            py += vy * x;
            pz += speed * x;
            accumulator -= x;
        }
    }
};

TEST(ParticleSimulation, OneParticleFallsInFourSubStepsPerFrame)
{
    EXPECT_EQ(ParticleSystem::GetStepTime(false, false, 0.1f), 0.025f);
    TestSystem s;
    s.Modules().emission.enabled = false;
    s.Modules().initial.startSpeed.Reset(kMinMaxCurveScalar, 5.0f);
    s.Modules().initial.gravityModifier.Reset(kMinMaxCurveScalar, 1.0f);
    s.ps->GetState().moveWithTransform = 1;
    ResetGravityWarningForTests();
    ScopedLogCapture log;
    s.ps->Emit(1);
    ASSERT_EQ(s.ps->GetParticleCount(), 1u);
    EXPECT_EQ(s.Particles().velocity[2][0], 5.0f);
    FallingParticle expected;
    for (int frame = 0; frame < 6; ++frame)
    {
        s.ps->UpdateImmediate(0, 0.1f);
        expected.Update(0.1f, 5.0f);
    }
    ASSERT_EQ(s.ps->GetParticleCount(), 1u);
    EXPECT_EQ(s.Particles().velocity[1][0], expected.vy);
    EXPECT_EQ(s.Particles().position[1][0], expected.py);
    EXPECT_EQ(s.Particles().position[2][0], expected.pz);
    EXPECT_NEAR(s.Particles().agePercent[0], 12.0f, 1e-3f); // 0.6 s of 5
    EXPECT_EQ(log.Count("the Physics Module is stripped"), 1);
}

TEST(ParticleSimulation, ParticlesDieAtTheEndOfTheirLifetime)
{
    TestSystem s;
    s.Modules().emission.enabled = false;
    s.Modules().initial.startLifetime.Reset(kMinMaxCurveScalar, 0.25f);
    s.ps->Emit(3);
    s.ps->UpdateImmediate(0, 0.2f);
    EXPECT_EQ(s.ps->GetParticleCount(), 3u);
    s.ps->UpdateImmediate(0, 0.1f);
    EXPECT_EQ(s.ps->GetParticleCount(), 0u);
}

TEST(ParticleSimulation, SimulationSpeedZeroAdvancesNothingButMeasuresTheEmitter)
{
    TestSystem s;
    s.Modules().emission.enabled = false;
    s.ps->SetSimulationSpeed(250.0f);
    EXPECT_EQ(s.ps->GetSimulationSpeed(), 100.0f);
    s.ps->SetSimulationSpeed(-1.0f);
    EXPECT_EQ(s.ps->GetSimulationSpeed(), 0.0f);
    s.ps->Emit(1);
    s.ps->UpdateImmediate(0, 0.1f); // takes the emitter's position as the previous one
    s.go->QueryComponent<Transform>()->SetPosition(Vector3f(1, 0, 0));
    s.ps->UpdateTransformState();
    s.ps->UpdateImmediate(0, 0.5f);
    EXPECT_EQ(s.Runtime().emitterVelocity.x, 2.0f);
    EXPECT_EQ(s.Particles().position[2][0], 0.0f);
    EXPECT_EQ(s.ps->GetTime(), 0.0f);
}

TEST(ParticleSimulation, TheEmitterVelocityIsMeasuredFromTheLastUpdatesPositionOverStepsAbove0_0001)
{
    TestSystem s;
    s.Modules().emission.enabled = false;
    s.ps->Emit(1);
    Transform& t = *s.go->QueryComponent<Transform>();
    const auto moveAndUpdate = [&](float x, float dt) {
        t.SetPosition(Vector3f(x, 0, 0));
        s.ps->UpdateTransformState();
        s.ps->UpdateImmediate(0, dt);
        return s.Runtime().emitterVelocity.x;
    };
    moveAndUpdate(0.0f, 0.1f);
    EXPECT_FLOAT_EQ(moveAndUpdate(1.0f, 0.5f), 2.0f);
    EXPECT_FLOAT_EQ(moveAndUpdate(1.0f, 0.5f), 0.0f) << "the update before left its position behind";
    EXPECT_FLOAT_EQ(moveAndUpdate(2.0f, 0.00005f), 0.0f) << "too short a step measures nothing";
    EXPECT_FLOAT_EQ(moveAndUpdate(2.0f, 0.25f), 0.0f);
}

// Parent at (1, 2, 3), scaled by 2 and turned a quarter about x; the system 1 along its x, turned
// a quarter about z, scaled (3, 1, 1). The point (1, 0, 0) of the emitter, per scaling mode.
TEST(ParticleTransformState, EachScalingModeSplitsTheScaleBetweenEmitterAndShape)
{
    const char* names[] = {"Transform", nullptr};
    GameObject& parent = CreateGameObject("parent", names);
    Transform& pt = *parent.QueryComponent<Transform>();
    pt.SetPosition(Vector3f(1, 2, 3));
    pt.SetLocalScale(Vector3f(2, 2, 2));
    pt.SetLocalRotation(AxisAngleToQuaternion(Vector3f(1, 0, 0), 1.5707964f));
    TestSystem s;
    Transform& t = *s.go->QueryComponent<Transform>();
    t.SetParent(&pt);
    t.SetLocalPosition(Vector3f(1, 0, 0));
    t.SetLocalRotation(AxisAngleToQuaternion(Vector3f(0, 0, 1), 1.5707964f));
    t.SetLocalScale(Vector3f(3, 1, 1));
    const auto near = [](const Vector3f& a, const Vector3f& b, const char* what) {
        for (int k = 0; k < 3; ++k)
            EXPECT_NEAR(a[k], b[k], 1e-5f) << what << " axis " << k;
    };
    const struct
    {
        int32_t scaling;
        Vector3f point, emitterScale, shapeScale;
    } rows[] = {
        {0, Vector3f(3, 2, 9), Vector3f(6, 2, 2), Vector3f(1, 1, 1)},
        {1, Vector3f(3, 2, 6), Vector3f(3, 1, 1), Vector3f(1, 1, 1)},
        {2, Vector3f(3, 2, 4), Vector3f(1, 1, 1), Vector3f(6, 2, 2)},
    };
    const ParticleSystemRuntimeState& r = s.Runtime();
    for (const auto& row : rows)
    {
        s.ps->GetState().scalingMode = row.scaling;
        s.ps->UpdateTransformState();
        SCOPED_TRACE(row.scaling);
        near(r.localToWorld.MultiplyPoint3(Vector3f(1, 0, 0)), row.point, "emitter point");
        near(r.worldToLocal.MultiplyPoint3(row.point), Vector3f(1, 0, 0), "back again");
        near(r.emissionMatrix.MultiplyPoint3(Vector3f(1, 0, 0)), row.point, "emission");
        near(r.emitterScale, row.emitterScale, "emitter scale");
        near(r.shapeScale, row.shapeScale, "shape scale");
        near(r.emitterPosition, Vector3f(3, 2, 3), "position");
        near(r.localRotation.MultiplyVector3(Vector3f(1, 0, 0)), Vector3f(0, 1, 0), "its own rotation, not the world's");
    }

    // A custom space at (10, 0, 0): particles live in it, new ones are placed relative to it.
    const char* customNames[] = {"Transform", nullptr};
    GameObject& custom = CreateGameObject("custom", customNames);
    custom.QueryComponent<Transform>()->SetPosition(Vector3f(10, 0, 0));
    s.ps->GetState().scalingMode = 0;
    s.ps->GetState().moveWithTransform = 2;
    s.ps->GetState().moveWithCustomTransform = PPtr<Transform>(custom.QueryComponent<Transform>());
    s.ps->UpdateTransformState();
    near(r.localToWorld.MultiplyPoint3(Vector3f(1, 0, 0)), Vector3f(11, 0, 0), "custom space");
    near(r.emissionMatrix.MultiplyPoint3(Vector3f(1, 0, 0)), Vector3f(-7, 2, 9), "the emitter in the custom space");

    // No scale at all: the inverse is all zeros.
    s.ps->GetState().moveWithTransform = 0;
    pt.SetLocalScale(Vector3f(0, 0, 0));
    s.ps->UpdateTransformState();
    for (int k = 0; k < 16; ++k)
        EXPECT_EQ(r.worldToLocal.m_Data[k], 0.0f) << k;
    t.SetParent(nullptr);
    DestroyObjectHighLevel(&custom);
    DestroyObjectHighLevel(&parent);
}

TEST(ParticlePlayback, ThePlayStateTable)
{
    TestSystem s;
    s.Modules().emission.data.rateOverTime.Reset(kMinMaxCurveScalar, 100.0f);
    ParticleSystemRuntimeState& r = s.Runtime();
    EXPECT_EQ(r.playState, kPlayStateStopped);
    EXPECT_TRUE(r.needsRestart);

    s.ps->PlaySystem(true);
    EXPECT_EQ(r.playState, kPlayStatePlaying);
    EXPECT_FALSE(r.stopEmitting);
    EXPECT_TRUE(s.Listed());
    s.ps->UpdateImmediate(0, 0.5f);
    EXPECT_GT(s.ps->GetParticleCount(), 0u);
    EXPECT_EQ(s.ps->GetTime(), 0.5f);

    // Stop emitting only: still playing, the particles stay.
    const size_t alive = s.ps->GetParticleCount();
    s.ps->StopSystem(true);
    EXPECT_EQ(r.playState, kPlayStatePlaying);
    EXPECT_TRUE(r.stopEmitting && r.needsRestart);
    EXPECT_EQ(s.ps->GetParticleCount(), alive);

    // A play after a stop restarts at time 0, and so does a second one: only a simulate call
    // clears the restart.
    s.ps->PlaySystem(true);
    EXPECT_EQ(s.ps->GetTime(), 0.0f);
    s.ps->UpdateImmediate(0, 0.25f);
    EXPECT_EQ(s.ps->GetTime(), 0.25f);
    s.ps->PlaySystem(true);
    EXPECT_EQ(s.ps->GetTime(), 0.0f);

    // Simulate pauses and unlists; the next play resumes.
    s.ps->SimulateSystem(kParticleUpdateFixedStep, 0.3f);
    EXPECT_EQ(r.playState, kPlayStatePaused);
    EXPECT_FALSE(r.needsRestart);
    EXPECT_FALSE(s.Listed());
    const float paused = s.ps->GetTime();
    EXPECT_GT(paused, 0.0f);
    s.ps->PlaySystem(true);
    EXPECT_EQ(r.playState, kPlayStatePlaying);
    EXPECT_EQ(s.ps->GetTime(), paused);

    // Stop with clearing: stopped at once, empty.
    s.ps->StopSystem(false);
    EXPECT_EQ(r.playState, kPlayStateStopped);
    EXPECT_EQ(s.ps->GetParticleCount(), 0u);

    // Emission from script plays a stopped system without letting it emit.
    s.ps->Emit(2);
    EXPECT_EQ(r.playState, kPlayStatePlaying);
    EXPECT_TRUE(r.stopEmitting);
    EXPECT_EQ(s.ps->GetParticleCount(), 2u);

    // Deactivation: stopped, cleared, unlisted.
    s.go->SetActive(false);
    EXPECT_EQ(r.playState, kPlayStateStopped);
    EXPECT_EQ(s.ps->GetParticleCount(), 0u);
    EXPECT_FALSE(s.Listed());
}

TEST(ParticlePlayback, ANonLoopingSystemStopsEmittingWhenItsDurationEnds)
{
    TestSystem s;
    s.ps->GetState().looping = false;
    s.ps->GetState().lengthInSec = 1.0f;
    s.Modules().emission.data.rateOverTime.Reset(kMinMaxCurveScalar, 20.0f);
    s.ps->PlaySystem(true);
    s.ps->UpdateImmediate(0, 0.9f);
    EXPECT_FALSE(s.Runtime().stopEmitting);
    s.ps->UpdateImmediate(0, 0.2f);
    EXPECT_TRUE(s.Runtime().stopEmitting);
    EXPECT_EQ(s.ps->GetTime(), 1.0f);
    const size_t alive = s.ps->GetParticleCount();
    EXPECT_GT(alive, 15u);
    s.ps->UpdateImmediate(0, 0.5f);
    EXPECT_EQ(s.ps->GetParticleCount(), alive) << "the particles keep simulating";
}

TEST(ParticlePlayback, AStartDelayHoldsBackPlaybackAndEmission)
{
    TestSystem s;
    s.ps->GetState().startDelay.Reset(kMinMaxCurveScalar, 0.5f);
    s.Modules().emission.data.rateOverTime.Reset(kMinMaxCurveScalar, 100.0f);
    s.ps->PlaySystem(true);
    EXPECT_EQ(s.Runtime().startDelayRemaining, 0.5f);
    s.ps->UpdateImmediate(0, 0.3f);
    EXPECT_EQ(s.ps->GetParticleCount(), 0u);
    EXPECT_EQ(s.ps->GetTime(), 0.0f);
    s.ps->UpdateImmediate(0, 0.3f);
    EXPECT_GT(s.ps->GetParticleCount(), 0u);
    EXPECT_NEAR(s.ps->GetTime(), 0.1f, 1e-5f);
}

TEST(ParticlePlayback, SeedsRestartTheSameWayAndAutomaticSeedsAreDrawn)
{
    TestSystem s;
    s.ps->SetAutoRandomSeed(true);
    s.ps->SetRandomSeed(99);
    EXPECT_FALSE(s.ps->GetAutoRandomSeed());
    s.ps->PlaySystem(true);
    // The emission random is seeded as xorshift128 seeds: x, then three multiply-adds.
    EXPECT_EQ(s.Runtime().emission.random.x, 99u);
    EXPECT_EQ(s.Runtime().emission.random.y, 99u * 1812433253u + 1u);
    EXPECT_EQ(s.Runtime().emission.random.w, 99u * 1790253981u + 1900727103u);
    s.ps->Emit(4);
    const uint32_t firstSeed = s.Particles().randomSeed[0];
    s.ps->StopSystem(false);
    s.ps->PlaySystem(true);
    s.ps->Emit(4);
    EXPECT_EQ(s.Particles().randomSeed[0], firstSeed);

    s.ps->SetAutoRandomSeed(true);
    s.ps->StopSystem(false);
    ParticleSystemManager& manager = *GetParticleSystemManager();
    Rand expected = manager.seedRandom;
    s.ps->PlaySystem(true);
    EXPECT_EQ(s.ps->GetRandomSeed(), expected.GetUInt());
}

TEST(ParticlePlayback, PlayWithChildrenOnlyRefreshesAChildThatIsASubEmitter)
{
    TestSystem root("root"), child("child"), other("other");
    child.go->QueryComponent<Transform>()->SetParent(root.go->QueryComponent<Transform>());
    other.go->QueryComponent<Transform>()->SetParent(root.go->QueryComponent<Transform>());
    root.Modules().sub.enabled = true;
    root.Modules().sub.subEmitters.push_back(SubEmitterData{PPtr<ParticleSystem>(child.ps)});
    ParticleSystem::Play(*root.go->QueryComponent<Transform>(), true);
    EXPECT_TRUE(root.ps->IsPlaying());
    EXPECT_TRUE(other.ps->IsPlaying());
    EXPECT_FALSE(child.ps->IsPlaying());

    // Stop with clearing clears the sub-emitters at once.
    child.ps->Emit(3);
    ParticleSystem::Stop(*root.go->QueryComponent<Transform>(), false, kStopEmittingAndClear);
    EXPECT_EQ(child.ps->GetParticleCount(), 0u);
    EXPECT_FALSE(root.ps->IsPlaying());
    EXPECT_TRUE(other.ps->IsPlaying()) << "without children only the root stops";
}

TEST_F(ParticleFrameTest, StopActionsRunInTheEndOfFramePass)
{
    TestSystem s;
    s.Modules().emission.enabled = false;
    s.Modules().initial.startLifetime.Reset(kMinMaxCurveScalar, 0.2f);
    s.ps->GetState().stopAction = 1;
    s.ps->PlaySystem(true);
    s.ps->Emit(2);
    s.ps->StopSystem(true);
    Frame(0.1);
    EXPECT_TRUE(s.go->IsActive()) << "particles are still alive";
    EXPECT_EQ(s.ps->GetParticleCount(), 2u);
    Frame(0.15);
    EXPECT_EQ(s.ps->GetParticleCount(), 0u);
    EXPECT_FALSE(s.go->IsActive());
    EXPECT_EQ(s.Runtime().playState, kPlayStateStopped);
    EXPECT_FALSE(s.Listed());

    TestSystem bad("bad");
    bad.ps->GetState().stopAction = 7;
    bad.ps->PlaySystem(true);
    bad.ps->StopSystem(false);
    ScopedLogCapture log;
    Frame(0.05);
    EXPECT_EQ(log.Count("Unexpected ParticleSystemStopAction"), 1);
    EXPECT_FALSE(bad.Listed());
    EXPECT_TRUE(bad.go->IsActive());
}

// Stopped systems leave the list by swapping the last entry into their place: the pass examines
// that entry next, so two systems finishing in one pass both leave and both run their action.
TEST_F(ParticleFrameTest, TwoSystemsFinishingInOnePassBothLeaveTheList)
{
    TestSystem keep("keep"), a("a"), b("b");
    keep.ps->PlaySystem(true);
    for (TestSystem* s : {&a, &b})
    {
        s->Modules().emission.enabled = false;
        s->ps->GetState().stopAction = 1;
        s->ps->PlaySystem(true);
    }
    ASSERT_EQ(a.ps->GetManagerIndex(), 1);
    ASSERT_EQ(b.ps->GetManagerIndex(), 2);
    a.ps->StopSystem(true);
    b.ps->StopSystem(true);
    Frame(0.05);
    for (TestSystem* s : {&a, &b})
    {
        EXPECT_FALSE(s->Listed()) << s->go->GetName();
        EXPECT_FALSE(s->go->IsActive()) << s->go->GetName();
        EXPECT_EQ(s->Runtime().playState, kPlayStateStopped) << s->go->GetName();
    }
    EXPECT_TRUE(keep.Listed());
    EXPECT_EQ(keep.ps->GetManagerIndex(), 0);
}

// World collisions get their query budget every frame at quality 0 and 1 and on one frame out
// of five at quality 2, counted from the frame the quality changed.
TEST_F(ParticleFrameTest, QualityTwoQueriesOnOneFrameOutOfFive)
{
    QualitySettings* quality = CreateObjectFromCode<QualitySettings>();
    quality->GetLevelsForWriting()[quality->GetCurrentIndex()].particleRaycastBudget = 100;
    GetManagerContext().managers[kQualitySettingsSlot] = quality;
    TestSystem s;
    s.Modules().emission.enabled = false;
    s.Modules().collision.enabled = true;
    s.Modules().collision.type = 1; // the world
    s.ps->PlaySystem(true);
    s.ps->Emit(8);
    for (const auto& [level, budgets] : {std::pair<int32_t, std::vector<int32_t>>{0, {8, 8, 8, 8, 8, 8}}, {1, {8, 8, 8, 8, 8, 8}}, {2, {0, 0, 0, 0, 8, 0}}})
    {
        s.Modules().collision.quality = level;
        std::vector<int32_t> seen;
        for (size_t frame = 0; frame < budgets.size(); ++frame)
        {
            Frame(0.01);
            seen.push_back(s.ps->GetRaycastBudget());
        }
        EXPECT_EQ(seen, budgets) << "quality " << level;
    }
    GetManagerContext().managers[kQualitySettingsSlot] = nullptr;
    DeleteObjectInternal(quality);
}

// A renderer whose visibility the test decides.
struct FakeRenderer : IParticleSystemRenderer
{
    bool visible = false;
    int sceneActivations = 0;
    bool HasRenderer(ParticleSystem&) override { return true; }
    bool IsInScene(ParticleSystem&) override { return true; }
    bool IsVisible(ParticleSystem&) override { return visible; }
    void SetSceneActive(ParticleSystem&, bool active) override { sceneActivations += active ? 1 : 0; }
};

TEST_F(ParticleFrameTest, InvisibleSystemsAreCulledAndCaughtUpOrStoppedWhenSeenAgain)
{
    FakeRenderer renderer;
    ScopedSlotInstall<IParticleSystemRenderer> install(gParticleSystemRenderer, &renderer);
    TestSystem paused("paused"), late("late");
    paused.ps->GetState().cullingMode = 1; // pause and catch up
    late.ps->GetState().cullingMode = 2;
    late.ps->GetState().looping = false;
    late.ps->GetState().lengthInSec = 1.0f;
    late.Modules().initial.startLifetime.Reset(kMinMaxCurveScalar, 1.0f);
    for (TestSystem* s : {&paused, &late})
        s->ps->PlaySystem(true);
    Frame(0.1);
    for (TestSystem* s : {&paused, &late})
    {
        EXPECT_TRUE(s->Runtime().culled) << s->ps->GetState().cullingMode;
        EXPECT_FALSE(s->Listed());
        EXPECT_TRUE(s->ps->IsPlaying());
    }
    const float before = paused.ps->GetTime();
    Frame(0.5);
    EXPECT_EQ(paused.ps->GetTime(), before) << "culled systems are not updated";

    Advance(2.0); // now well past the late system's duration and lifetime
    renderer.visible = true;
    paused.ps->RestoreFromCulling();
    late.ps->RestoreFromCulling();
    EXPECT_FALSE(paused.Runtime().culled);
    EXPECT_TRUE(paused.ps->IsPlaying());
    EXPECT_TRUE(paused.Listed());
    EXPECT_NEAR(paused.ps->GetTime(), before + 2.5f, 0.05f) << "caught up in fixed steps";
    EXPECT_GT(paused.ps->GetParticleCount(), 0u);
    EXPECT_EQ(late.Runtime().playState, kPlayStateStopped);
    EXPECT_EQ(late.ps->GetParticleCount(), 0u);
}

TEST_F(ParticleFrameTest, EveryFrameStepsTheListedSystems)
{
    TestSystem s;
    s.Modules().emission.data.rateOverTime.Reset(kMinMaxCurveScalar, 50.0f);
    s.ps->PlaySystem(true);
    Frame(0.1);
    Frame(0.1);
    s.ps->SyncJobs(true);
    EXPECT_NEAR(s.ps->GetTime(), 0.2f, 1e-4f);
    EXPECT_NEAR(double(s.ps->GetParticleCount()), 10.0, 1.0);
}

// A sub-emitter runs in its parent's tree: made to play, emitting nothing of its own, stopped
// at the frame's engine time.
TEST_F(ParticleFrameTest, ASubEmitterInATreeIsPlayingButStoppedAtTheFramesTime)
{
    TestSystem parent("parent"), child("child");
    parent.Modules().sub.enabled = true;
    parent.Modules().sub.subEmitters.push_back(SubEmitterData{PPtr<ParticleSystem>(child.ps), kSubEmitterDeath});
    parent.ps->PlaySystem(true);
    ASSERT_FALSE(child.ps->IsPlaying());
    Advance(0.1);
    ParticleSystem::BeginUpdateAll();
    EXPECT_TRUE(child.ps->IsPlaying());
    EXPECT_TRUE(child.Runtime().stopEmitting);
    EXPECT_EQ(child.Runtime().stopTime, time->GetCurTime());
    ParticleSystem::EndUpdateAll();
}

// A frame of no time finishes no update: the emitter keeps the position it was last measured
// from, so the next frame sees the whole move.
TEST_F(ParticleFrameTest, AFrameOfNoTimeLeavesThePreviousPosition)
{
    TestSystem s;
    s.Modules().emission.enabled = false;
    s.ps->PlaySystem(true);
    Frame(0.1);
    Transform& t = *s.go->QueryComponent<Transform>();
    t.SetPosition(Vector3f(1, 0, 0));
    time->SetTimeScale(0.0f); // paused: the scaled frame time is 0
    Frame(0.1);
    ASSERT_EQ(time->GetDeltaTime(), 0.0f);
    time->SetTimeScale(1.0f);
    Frame(0.1);
    s.ps->SyncJobs(true);
    EXPECT_NEAR(s.Runtime().emitterVelocity.x, 10.0f, 1e-3f);
}

// The root spawns into a and b when its particles die, and b into a: a runs after b, at its
// deeper place, and takes the death events of both.
TEST_F(ParticleFrameTest, ASubEmitterAtTwoDepthsRunsOnceAfterBothParentsAndHearsBoth)
{
    for (int order = 0; order < 2; ++order)
    {
        SCOPED_TRACE(order);
        // The root's table is sorted by instance ID: either a or b comes first.
        TestSystem root("root"), first("first"), second("second");
        TestSystem& a = order == 0 ? first : second;
        TestSystem& b = order == 0 ? second : first;
        for (TestSystem* sub : {&a, &b})
        {
            ParticleSystemEmissionData& e = sub->Modules().emission.data;
            e.rateOverTime.Reset(kMinMaxCurveScalar, 0.0f);
            e.divurCount = 1;
            e.divurs[0].countCurve.Reset(kMinMaxCurveScalar, 1.0f);
        }
        root.Modules().sub.enabled = b.Modules().sub.enabled = true;
        root.Modules().sub.subEmitters.push_back(SubEmitterData{PPtr<ParticleSystem>(a.ps), kSubEmitterDeath});
        root.Modules().sub.subEmitters.push_back(SubEmitterData{PPtr<ParticleSystem>(b.ps), kSubEmitterDeath});
        b.Modules().sub.subEmitters.push_back(SubEmitterData{PPtr<ParticleSystem>(a.ps), kSubEmitterDeath});
        for (TestSystem* dying : {&root, &b})
        {
            dying->Modules().emission.enabled = false;
            dying->ps->Emit(1);
            ASSERT_EQ(dying->ps->GetParticleCount(), 1u);
            dying->Particles().agePercent[0] = 99.99f;
        }
        Frame(0.1);
        for (TestSystem* t : {&root, &a, &b})
            t->ps->SyncJobs(true);
        EXPECT_EQ(root.ps->GetParticleCount(), 0u);
        EXPECT_EQ(b.ps->GetParticleCount(), 1u) << "its own died; the root's death gave it one";
        EXPECT_EQ(a.ps->GetParticleCount(), 2u) << "one from each parent's death";
    }
}

// A stop while culled: the catch-up emits up to the stop time and not after it.
TEST_F(ParticleFrameTest, AStopWhileCulledIsCaughtUpWithEmissionOnlyUpToTheStop)
{
    FakeRenderer renderer;
    ScopedSlotInstall<IParticleSystemRenderer> install(gParticleSystemRenderer, &renderer);
    TestSystem s;
    s.ps->GetState().cullingMode = 1;
    s.Modules().emission.data.rateOverTime.Reset(kMinMaxCurveScalar, 20.0f);
    s.Modules().initial.startLifetime.Reset(kMinMaxCurveScalar, 10.0f);
    s.ps->PlaySystem(true);
    Frame(0.1);
    ASSERT_TRUE(s.Runtime().culled);
    const size_t atCull = s.ps->GetParticleCount();
    Advance(0.5);
    s.ps->StopSystem(true);
    Advance(1.0);
    renderer.visible = true;
    s.ps->RestoreFromCulling();
    // 0.5 s at 20 a second before the stop, nothing in the 1.0 s after it.
    EXPECT_NEAR(double(s.ps->GetParticleCount()), double(atCull + 10), 1.0);
    EXPECT_TRUE(s.Runtime().stopEmitting);
}

// Automatic culling takes a system only when it loops, is procedural and has no outside emission.
TEST_F(ParticleFrameTest, AutomaticCullingTakesOnlyLoopingProceduralSystems)
{
    FakeRenderer renderer;
    ScopedSlotInstall<IParticleSystemRenderer> install(gParticleSystemRenderer, &renderer);
    TestSystem looping("looping"), once("once"), scripted("scripted");
    once.ps->GetState().looping = false;
    for (TestSystem* s : {&looping, &once, &scripted})
    {
        s->ps->GetState().cullingMode = 0;
        s->ps->PlaySystem(true);
        ASSERT_TRUE(s->Runtime().isProcedural) << s->go->GetName();
    }
    scripted.Runtime().externalEmission = true; // as a record emitted by script leaves it
    Frame(0.1);
    EXPECT_TRUE(looping.Runtime().culled);
    EXPECT_FALSE(once.Runtime().culled);
    EXPECT_FALSE(scripted.Runtime().culled);
    EXPECT_TRUE(once.Listed());
}

TEST(ParticlePlayback, ASystemStaysAliveUntilItsDurationOrItsStopIsALifetimeBehind)
{
    TestSystem s;
    ParticleSystemReadOnlyState& state = s.ps->GetState();
    state.lengthInSec = 5.0f;
    s.Modules().initial.startLifetime.Reset(kMinMaxCurveScalar, 2.0f);
    struct Case
    {
        bool looping, stopping;
        double now;
        bool alive;
    } cases[] = {
        // Culled at 10 with 1 s played: a single run lasts until 10 + 5 + 2 - 1 = 16.
        {false, false, 15.9, true},
        {false, false, 16.1, false},
        {true, false, 100.0, true},
        // Stopped at 12: the last particle is gone at 14, looping or not.
        {true, true, 13.9, true},
        {true, true, 14.1, false},
        {false, true, 14.1, false},
    };
    for (const Case& c : cases)
    {
        state.looping = c.looping;
        s.Runtime().cullTime = 10.0;
        s.Runtime().playbackTime = 1.0f;
        s.Runtime().stopEmitting = c.stopping;
        s.Runtime().stopTime = 12.0;
        EXPECT_EQ(s.ps->WouldStillBeAlive(c.now), c.alive) << c.looping << c.stopping << " at " << c.now;
    }
}

TEST(ParticlePlayback, TwoConstantStartDelaysTakeTheSeedsFirstDraw)
{
    TestSystem s;
    s.ps->GetState().startDelay.Reset(kMinMaxCurveTwoScalars, 3.0f);
    s.ps->GetState().startDelay.minScalar = 1.0f;
    for (uint32_t seed : {1234u, 77u})
    {
        s.ps->SetRandomSeed(seed);
        s.ps->StopSystem(false);
        s.ps->PlaySystem(true);
        // One xorshift step from x = seed and w = seed * 1790253981 + 1900727103.
        const uint32_t x = seed, w = seed * 1790253981u + 1900727103u;
        const uint32_t t = x ^ (x << 11);
        const uint32_t next = w ^ (w >> 19) ^ t ^ (t >> 8);
        const uint32_t bits = 0x34000001u;
        float scale;
        std::memcpy(&scale, &bits, sizeof scale);
        const float r = float(next & 0x7FFFFFu) * scale;
        EXPECT_FLOAT_EQ(s.Runtime().startDelayRemaining, 1.0f + r * 2.0f) << seed;
    }
}

// In current mode the velocity follows the emitter through each step's animated velocity, so a
// new particle takes nothing from it at birth; in initial mode a constant factor is given once.
TEST(ParticlePlayback, OnlyTheInitialInheritModeGivesANewParticleTheEmitterVelocity)
{
    TestSystem s;
    s.ps->GetState().moveWithTransform = 1;
    s.Modules().initial.startSpeed.Reset(kMinMaxCurveScalar, 1.0f);
    InheritVelocityModule& inherit = s.Modules().inheritVelocity;
    inherit.enabled = true;
    inherit.m_Curve.Reset(kMinMaxCurveScalar, 0.5f);
    s.ps->Emit(1);
    ASSERT_EQ(s.ps->GetParticleCount(), 1u);
    const Vector3f emitter(2.0f, 0.0f, -4.0f);
    const float t = 0.0f;
    for (int mode : {0, 1})
    {
        inherit.m_Mode = mode;
        ParticleBuffer& p = s.Particles();
        p.velocity[0][0] = 0.0f, p.velocity[1][0] = 0.0f, p.velocity[2][0] = 1.0f;
        s.ps->ApplyStartSpeed(0, 1, true, emitter, &t);
        const Vector3f expected = mode == 0 ? Vector3f(1.0f, 0.0f, -1.0f) : Vector3f(0.0f, 0.0f, 1.0f);
        EXPECT_EQ(Vector3f(p.velocity[0][0], p.velocity[1][0], p.velocity[2][0]), expected) << "mode " << mode;
    }
    // Two constants (0, 1): the share is the particle's draw with the inherit offset.
    inherit.m_Mode = 0;
    inherit.m_Curve.Reset(kMinMaxCurveTwoScalars, 1.0f);
    inherit.m_Curve.minScalar = 0.0f;
    ParticleBuffer& p = s.Particles();
    p.velocity[0][0] = 0.0f, p.velocity[1][0] = 0.0f, p.velocity[2][0] = 1.0f;
    s.ps->ApplyStartSpeed(0, 1, true, emitter, &t);
    const float share = SeededParticleRandom(p.randomSeed[0] + 3401255u);
    EXPECT_FLOAT_EQ(p.velocity[0][0], 2.0f * share);
    EXPECT_FLOAT_EQ(p.velocity[2][0], 1.0f - 4.0f * share);
}

// A moving emitter's new particles take its velocity at birth in every space but its own: half of
// (2, 0, -4) on top of a start velocity of (0, 0, 1). A curve over the age keeps the birth velocity
// per particle instead; a constant needs no such column.
TEST(ParticlePlayback, TheInitialInheritModeHandsOnTheBirthVelocityInEverySpaceButLocal)
{
    const char* customNames[] = {"Transform", nullptr};
    GameObject& custom = CreateGameObject("custom", customNames);
    custom.QueryComponent<Transform>()->SetPosition(Vector3f(10, 0, 0));
    const struct
    {
        int32_t space;
        uint16_t curveMode;
        Vector3f velocity, atBirth;
    } rows[] = {
        {0, kMinMaxCurveScalar, Vector3f(0, 0, 1), Vector3f(0, 0, 0)},
        {1, kMinMaxCurveScalar, Vector3f(1, 0, -1), Vector3f(0, 0, 0)},
        {2, kMinMaxCurveScalar, Vector3f(1, 0, -1), Vector3f(0, 0, 0)},
        {0, kMinMaxCurveCurve, Vector3f(0, 0, 1), Vector3f(0, 0, 0)},
        {1, kMinMaxCurveCurve, Vector3f(0, 0, 1), Vector3f(2, 0, -4)},
        {2, kMinMaxCurveCurve, Vector3f(0, 0, 1), Vector3f(2, 0, -4)},
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE(testing::Message() << "space " << row.space << " curve mode " << row.curveMode);
        TestSystem s;
        s.ps->GetState().moveWithTransform = row.space;
        s.ps->GetState().moveWithCustomTransform = PPtr<Transform>(custom.QueryComponent<Transform>());
        s.Modules().initial.startSpeed.Reset(kMinMaxCurveScalar, 1.0f);
        s.Modules().emission.data.rateOverTime.Reset(kMinMaxCurveScalar, 0.0f);
        InheritVelocityModule& inherit = s.Modules().inheritVelocity;
        inherit.enabled = true;
        inherit.m_Curve.Reset(row.curveMode, 0.5f);
        Transform& t = *s.go->QueryComponent<Transform>();
        s.ps->PlaySystem(true);
        s.ps->UpdateTransformState();
        s.ps->UpdateImmediate(0, 0.125f);
        s.Modules().emission.data.rateOverTime.Reset(kMinMaxCurveScalar, 16.0f);
        t.SetPosition(Vector3f(0.25f, 0, -0.5f));
        s.ps->UpdateTransformState();
        s.ps->UpdateImmediate(0, 0.125f);
        const ParticleBuffer& p = s.Particles();
        ASSERT_EQ(p.GetParticleCount(), 2u);
        EXPECT_EQ(bool(p.hasEmitterVelocityAtBirth), row.curveMode == kMinMaxCurveCurve);
        for (size_t i = 0; i < 2; ++i)
            for (int a = 0; a < 3; ++a)
            {
                EXPECT_NEAR(p.velocity[a][i], row.velocity[a], 1e-4f) << i << " axis " << a;
                if (p.hasEmitterVelocityAtBirth)
                {
                    EXPECT_NEAR(p.emitterVelocity[a][i], row.atBirth[a], 1e-4f) << i << " axis " << a;
                }
            }
    }
    DestroyObjectHighLevel(&custom);
}

// A parent particle moving at (5, 0, 0) dies into a sub-emitter simulating in its own space: the
// child takes the parent's velocity, given at once or kept for the curve.
TEST_F(ParticleFrameTest, ASubEmitterChildInheritsItsParentParticlesVelocityInLocalSpace)
{
    for (uint16_t curveMode : {kMinMaxCurveScalar, kMinMaxCurveCurve})
    {
        SCOPED_TRACE(curveMode);
        TestSystem parent("parent"), child("child");
        ParticleSystemEmissionData& e = child.Modules().emission.data;
        e.rateOverTime.Reset(kMinMaxCurveScalar, 0.0f);
        e.divurCount = 1;
        e.divurs[0].countCurve.Reset(kMinMaxCurveScalar, 1.0f);
        child.ps->GetState().moveWithTransform = 0;
        child.Modules().initial.startSpeed.Reset(kMinMaxCurveScalar, 0.0f);
        InheritVelocityModule& inherit = child.Modules().inheritVelocity;
        inherit.enabled = true;
        inherit.m_Curve.Reset(curveMode, 1.0f);
        parent.Modules().sub.enabled = true;
        parent.Modules().sub.subEmitters.push_back(SubEmitterData{PPtr<ParticleSystem>(child.ps), kSubEmitterDeath});
        parent.ps->GetState().moveWithTransform = 1;
        parent.Modules().emission.enabled = false;
        parent.ps->Emit(1);
        ASSERT_EQ(parent.ps->GetParticleCount(), 1u);
        ParticleBuffer& dying = parent.Particles();
        dying.velocity[0][0] = 5.0f, dying.velocity[1][0] = 0.0f, dying.velocity[2][0] = 0.0f;
        dying.agePercent[0] = 99.99f;
        Frame(0.1);
        parent.ps->SyncJobs(true);
        child.ps->SyncJobs(true);
        const ParticleBuffer& p = child.Particles();
        ASSERT_EQ(p.GetParticleCount(), 1u);
        const Vector3f velocity(p.velocity[0][0], p.velocity[1][0], p.velocity[2][0]);
        if (curveMode == kMinMaxCurveScalar)
            EXPECT_EQ(velocity, Vector3f(5, 0, 0));
        else
        {
            EXPECT_EQ(velocity, Vector3f(0, 0, 0));
            ASSERT_TRUE(p.hasEmitterVelocityAtBirth);
            EXPECT_EQ(Vector3f(p.emitterVelocity[0][0], p.emitterVelocity[1][0], p.emitterVelocity[2][0]), Vector3f(5, 0, 0));
        }
    }
}

// The renderer's colours: the start colours through colour over lifetime, and into linear space
// by the sRGB transfer function (within one 8-bit step) when the output is linear.
TEST(ParticleRenderArrays, ColoursPassTheColourModuleAndTurnLinearWhenAsked)
{
    TestSystem s;
    s.ps->Emit(1);
    ParticleBuffer& p = s.Particles();
    ASSERT_EQ(p.GetParticleCount(), 1u);
    p.color[0] = 0x80C08040u; // red 64, green 128, blue 192, alpha 128
    uint32_t colors[4] = {};
    float frames[4] = {7, 7, 7, 7};
    s.ps->PrepareRenderArrays(p, colors, frames, false);
    EXPECT_EQ(colors[0], 0x80C08040u);
    EXPECT_EQ(frames[0], 0.0f) << "no sheet: frame 0";

    s.ps->PrepareRenderArrays(p, colors, nullptr, true);
    const auto linear = [](int c) {
        const double v = c / 255.0;
        return 255.0 * (v <= 0.04045 ? v / 12.92 : std::pow((v + 0.055) / 1.055, 2.4));
    };
    const int channels[4] = {64, 128, 192, 128};
    for (int k = 0; k < 3; ++k)
        EXPECT_NEAR(double((colors[0] >> (8 * k)) & 0xFFu), linear(channels[k]), 1.0) << "channel " << k;
    EXPECT_EQ(colors[0] >> 24, 128u) << "alpha stays";

    ColorModule& colour = s.Modules().color;
    colour.enabled = true;
    colour.gradient.Reset(kMinMaxGradientColor);
    colour.gradient.maxColor = ColorRGBAf(0, 1, 1, 1);
    s.ps->PrepareRenderArrays(p, colors, nullptr, false);
    EXPECT_EQ(colors[0] & 0xFFu, 0u) << "red taken away by the colour module";
    EXPECT_EQ(p.color[0], 0x80C08040u) << "the particles keep their own colour";
}

struct HeardCollision
{
    Object* receiver;
    Object* other;
};
std::vector<HeardCollision> gHeardCollisions;
void HearParticleCollision(void* receiver, int32_t, MessageData& data)
{
    gHeardCollisions.push_back({static_cast<Object*>(receiver), data.objectValue});
}

// Each collided object hears of the system once a frame, and the system of each object once;
// targets that are gone, and target 0, are passed over.
TEST(ParticleMessages, CollisionEventsSendOnePairOfMessagesPerLiveTarget)
{
    GetMessageHandlerTable().RegisterHandler(ParticleSystem::GetTypeStatic(), kParticleCollisionEvent, &HearParticleCollision, &TypeRecords::GameObject);
    GetMessageHandlerTable().Build();
    TestSystem s("system"), hit("hit");
    int32_t gone;
    {
        TestSystem lost("lost");
        gone = lost.go->GetInstanceID();
    }
    ParticleBuffer& p = s.Particles();
    p.SetCollisionEventsEnabled(1);
    const int32_t hitID = hit.ps->GetInstanceID(); // a component stands for its game object
    for (int32_t target : {hitID, gone, 0, hitID, hitID})
    {
        ParticleCollisionEvent e{};
        e.colliderInstanceID = target == 0 ? 1 : target;
        e.messageTargetID = target;
        p.collisionEvents.push_back(e);
    }
    gHeardCollisions.clear();
    p.SendCollisionMessages(*s.go);
    ASSERT_EQ(gHeardCollisions.size(), 2u);
    EXPECT_EQ(gHeardCollisions[0].receiver, s.ps);
    EXPECT_EQ(gHeardCollisions[0].other, hit.go);
    EXPECT_EQ(gHeardCollisions[1].receiver, hit.ps);
    EXPECT_EQ(gHeardCollisions[1].other, s.go);
}

// The trigger message caps every age at the killed age, so particles the trigger killed die.
TEST(ParticleMessages, TheTriggerMessageCapsAgesAtTheKilledAge)
{
    TestSystem s;
    s.ps->Emit(2);
    ParticleBuffer& p = s.Particles();
    ASSERT_EQ(p.GetParticleCount(), 2u);
    p.agePercent[0] = 1000.0f;
    p.agePercent[1] = 50.0f;
    p.SendTriggerMessage(*s.go);
    EXPECT_EQ(p.agePercent[0], 100.00001f);
    EXPECT_EQ(p.agePercent[1], 50.0f);
}

TEST(ParticleSubEmitters, ACycleOfTwoSystemsIsLoggedOnceAndEndsTheWalks)
{
    // The root spawns into a, a into b, and b back into a.
    TestSystem root("root"), a("a"), b("b");
    root.Modules().sub.enabled = a.Modules().sub.enabled = b.Modules().sub.enabled = true;
    root.Modules().sub.subEmitters.push_back(SubEmitterData{PPtr<ParticleSystem>(a.ps)});
    a.Modules().sub.subEmitters.push_back(SubEmitterData{PPtr<ParticleSystem>(b.ps)});
    b.Modules().sub.subEmitters.push_back(SubEmitterData{PPtr<ParticleSystem>(a.ps)});
    ScopedLogCapture log;
    root.ps->PlaySystem(true);
    ParticleSystem::BeginUpdateAll();
    // Both sub-emitters run inside the root's tree, each once.
    EXPECT_TRUE(a.ps->IsPlaying());
    EXPECT_TRUE(b.ps->IsPlaying());
    EXPECT_TRUE(a.Runtime().updatedByParent && b.Runtime().updatedByParent);
    ParticleSystem::EndUpdateAll();
    root.ps->ResetRandomSeeds();
    EXPECT_EQ(log.Count("Sub-emitters form a cycle"), 1);
    EXPECT_EQ(log.Count("Sub-emitters must be children"), 0);
}

TEST(ParticleSubEmitters, ASystemNamingItselfIsLoggedOnceAndUpdatesAlone)
{
    TestSystem self("self");
    self.Modules().sub.enabled = true;
    self.Modules().sub.subEmitters.push_back(SubEmitterData{PPtr<ParticleSystem>(self.ps), kSubEmitterDeath});
    ScopedLogCapture log;
    self.ps->PlaySystem(true);
    ParticleSystem::BeginUpdateAll();
    EXPECT_FALSE(self.Runtime().updatedByParent);
    EXPECT_TRUE(self.ps->IsJobScheduled());
    ParticleSystem::EndUpdateAll();
    self.ps->ResetRandomSeeds();
    EXPECT_EQ(log.Count("Sub-emitters form a cycle"), 1);
}

TEST(ParticleSubEmitters, ASubEmitterOfTwoRootsIsReportedAndRunsInBothTrees)
{
    TestSystem first("first"), second("second"), shared("shared");
    for (TestSystem* root : {&first, &second})
    {
        root->Modules().sub.enabled = true;
        root->Modules().sub.subEmitters.push_back(SubEmitterData{PPtr<ParticleSystem>(shared.ps)});
        root->ps->PlaySystem(true);
    }
    ScopedLogCapture log;
    ParticleSystem::BeginUpdateAll();
    EXPECT_EQ(log.Count("Sub-emitters must be children of the system that spawns them"), 1);
    EXPECT_TRUE(shared.ps->IsJobScheduled());
    ParticleSystem::EndUpdateAll();
}

namespace
{
class TransformSyncCounter : public IPhysics
{
public:
    void SyncTransformsIfNeeded() override { ++syncs; }
    int syncs = 0;
};
} // namespace

// Systems whose jobs query the world have the 3D world's transforms synced once before the first.
TEST(ParticleSubEmitters, TheFirstSystemThatQueriesTheWorldSyncsThe3DTransformsOnce)
{
    TransformSyncCounter physics;
    SetIPhysics(&physics);
    TestSystem trigger("trigger"), collider("collider");
    for (TestSystem* s : {&trigger, &collider})
        s->ps->PlaySystem(true);
    ParticleSystem::BeginUpdateAll();
    EXPECT_EQ(physics.syncs, 0) << "no system queries the world";
    ParticleSystem::EndUpdateAll();
    trigger.Modules().trigger.enabled = true;
    collider.Modules().collision.enabled = true;
    collider.Modules().collision.type = 1;
    ParticleSystem::BeginUpdateAll();
    EXPECT_EQ(physics.syncs, 1);
    ParticleSystem::EndUpdateAll();
    SetIPhysics(nullptr);
}

TEST(ParticleRaycasts, ABudgetIsSharedInListOrderThenTopped)
{
    TestSystem a("a"), b("b"), c("c");
    a.Particles().Resize(2);
    b.Particles().Resize(50);
    c.Particles().Resize(50);
    dynamic_array<ParticleSystem*> sharing(kMemTempAlloc);
    for (TestSystem* s : {&a, &b, &c})
        sharing.push_back(s->ps);
    ParticleSystem::ShareRaycastBudget(sharing, 10);
    EXPECT_EQ(a.ps->GetRaycastBudget(), 2);
    EXPECT_EQ(b.ps->GetRaycastBudget(), 5);
    EXPECT_EQ(c.ps->GetRaycastBudget(), 3);
    ParticleSystem::ShareRaycastBudget(sharing, -4);
    EXPECT_EQ(b.ps->GetRaycastBudget(), 0);
}

TEST(ParticleSpawning, NewParticlesLandInWholeGroupsThenCloseTheGap)
{
    TestSystem s;
    ParticleBuffer& p = s.Particles();
    s.Modules().initial.maxNumParticles = 100;
    p.Resize(6);
    for (size_t i = 0; i < 6; ++i)
        p.position[0][i] = float(i);
    size_t count = 5, old = 0;
    const size_t first = s.ps->ReserveNewParticles(count, old);
    EXPECT_EQ(first, 8u);
    EXPECT_EQ(old, 6u);
    EXPECT_EQ(count, 5u);
    for (size_t k = 0; k < 5; ++k)
        p.position[0][first + k] = float(100 + k);
    s.ps->CompactNewParticles(first, old, count);
    ASSERT_EQ(p.GetParticleCount(), 11u);
    const float expected[11] = {0, 1, 2, 3, 4, 5, 103, 104, 100, 101, 102};
    for (size_t i = 0; i < 11; ++i)
        EXPECT_EQ(p.position[0][i], expected[i]) << i;

    // Ring buffer off: 8 alive of 10 leave room for 2 of 5.
    s.ps->StopSystem(false);
    s.Modules().initial.maxNumParticles = 10;
    s.ps->Emit(8);
    s.ps->Emit(5);
    EXPECT_EQ(s.ps->GetParticleCount(), 10u);
    s.ps->Emit(1);
    EXPECT_EQ(s.ps->GetParticleCount(), 10u);
}

TEST(ParticleSpawning, SpreadParticlesAreBornAcrossTheStep)
{
    TestSystem s;
    s.Modules().initial.startSpeed.Reset(kMinMaxCurveScalar, 1.0f);
    s.Modules().initial.startLifetime.Reset(kMinMaxCurveScalar, 10.0f);
    s.ps->PlaySystem(true);
    ParticleSystemUpdateData data(kMemTempAlloc);
    data.system = s.ps;
    data.state = &s.ps->GetState();
    data.runtime = &s.Runtime();
    s.Runtime().emission.spacing = 0.25f;
    s.Runtime().emission.fraction = 0.5f;
    ParticleSystem::SpawnParticles(data, 4, 6, 1.0f, 1.0f, 0.0f);
    ASSERT_EQ(s.ps->GetParticleCount(), 6u);
    // Lived parts of the step: spacing x (fraction + k); the unspread two are born at its end.
    const float lived[6] = {0.125f, 0.375f, 0.625f, 0.875f, 0.000001f, 0.000001f};
    for (size_t k = 0; k < 6; ++k)
    {
        EXPECT_FLOAT_EQ(s.Particles().position[2][k], lived[k]) << k;
        EXPECT_FLOAT_EQ(s.Particles().agePercent[k], lived[k] * 10.0f) << k;
    }
}

TEST(ParticleSpawning, ScriptEmissionWithParamsFillsWhatTheScriptLeftOpen)
{
    TestSystem s;
    s.Modules().initial.startSpeed.Reset(kMinMaxCurveScalar, 3.0f);
    s.Modules().initial.startLifetime.Reset(kMinMaxCurveScalar, 4.0f);
    s.Modules().shape.enabled = true;
    s.Modules().shape.type = kShapeBox;
    EmitParams params = {};
    params.particle.startLifetime = 2.0f;
    params.particle.remainingLifetime = 0.5f;
    params.startLifetimeSet = true;
    for (float& size : params.particle.size)
        size = 0.5f;
    params.startSizeSet = true;
    s.ps->EmitWithParams(params, 3);
    ASSERT_EQ(s.ps->GetParticleCount(), 3u);
    EXPECT_TRUE(s.Runtime().externalEmission);
    for (size_t i = 0; i < 3; ++i)
    {
        // The box aims along +z; the start speed scales that.
        EXPECT_EQ(s.Particles().velocity[2][i], 3.0f);
        EXPECT_EQ(s.Particles().agePercent[i], 0.0f) << "the remaining lifetime is reset to the start lifetime";
        EXPECT_NEAR(s.Particles().invStartLifetime[i], 0.5f, 1e-6f);
        EXPECT_EQ(s.Particles().size[0][i], 0.5f);
        for (int a = 0; a < 3; ++a)
            EXPECT_LE(std::fabs(s.Particles().position[a][i]), 0.5f);
    }

    // A given velocity is kept and not scaled.
    EmitParams moving = params;
    moving.velocitySet = true;
    moving.particle.velocity[0] = 2.0f;
    s.ps->EmitWithParams(moving, 1);
    ASSERT_EQ(s.ps->GetParticleCount(), 4u);
    EXPECT_EQ(s.Particles().velocity[0][3], 2.0f);
    EXPECT_EQ(s.Particles().velocity[2][3], 0.0f);
}

TEST(ParticleSpawning, RingBufferModes)
{
    {
        // Pause until replaced: the oldest slot is overwritten and nothing dies of age.
        TestSystem s;
        s.ps->GetState().ringBufferMode = 1;
        s.Modules().initial.maxNumParticles = 10;
        s.Modules().initial.startLifetime.Reset(kMinMaxCurveScalar, 0.1f);
        s.Modules().emission.enabled = false;
        s.ps->Emit(10);
        const int expectedRing[11] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 0, 1};
        for (int i = 0; i < 11; ++i)
        {
            s.ps->Emit(1);
            EXPECT_EQ(s.ps->GetParticleCount(), 10u);
            EXPECT_EQ(s.Runtime().ringIndex, expectedRing[i]);
        }
        s.ps->UpdateImmediate(0, 1.0f);
        EXPECT_EQ(s.ps->GetParticleCount(), 10u);
        EXPECT_LT(s.Particles().agePercent[0], 100.0f);
        EXPECT_GT(s.Particles().agePercent[0], 99.9999f);
    }
    {
        // Loop until replaced over 25..75 %: at 75 % a particle is sent back to 25 %; particles past the maximum still die.
        TestSystem s;
        s.ps->GetState().ringBufferMode = 2;
        s.ps->GetState().ringBufferLoopRange = Vector2f(0.25f, 0.75f);
        s.Modules().initial.maxNumParticles = 2;
        s.Modules().initial.startLifetime.Reset(kMinMaxCurveScalar, 1.0f);
        s.Modules().emission.enabled = false;
        s.ps->Emit(3);
        EXPECT_EQ(s.ps->GetParticleCount(), 3u);
        EXPECT_EQ(s.Runtime().ringIndex, 1);
        s.ps->UpdateImmediate(kParticleUpdateFixedStep, 0.8f);
        // Fixed steps of 0.02 (two per cent each): the loop-back at 76 lands at 26, and the
        // last step or two follow (the accumulated time decides whether the fortieth runs).
        EXPECT_GE(s.Particles().agePercent[0], 26.0f);
        EXPECT_LE(s.Particles().agePercent[0], 30.0f);
        EXPECT_EQ(s.Particles().agePercent[0], s.Particles().agePercent[1]);
        s.ps->UpdateImmediate(kParticleUpdateFixedStep, 0.4f);
        EXPECT_EQ(s.ps->GetParticleCount(), 2u);
    }
}

TEST(ParticleSpawning, CapacityEstimates)
{
    TestSystem s;
    s.Modules().initial.startLifetime.Reset(kMinMaxCurveScalar, 5.0f);
    s.Modules().emission.data.rateOverTime.Reset(kMinMaxCurveScalar, 100.0f);
    EXPECT_EQ(s.ps->EstimateMaxParticles(), 500u);
    s.Modules().emission.data.divurCount = 2;
    s.Modules().emission.data.divurs[0].time = 1.0f;
    s.Modules().emission.data.divurs[0].countCurve.Reset(kMinMaxCurveScalar, 30.0f);
    s.Modules().emission.data.divurs[1].time = 7.0f; // beyond 1 + 5: not alive together
    s.Modules().emission.data.divurs[1].countCurve.Reset(kMinMaxCurveScalar, 40.0f);
    EXPECT_EQ(s.ps->EstimateMaxParticles(), 540u);

    s.Modules().emission.data.divurCount = 0;
    s.Modules().emission.data.rateOverTime.Reset(kMinMaxCurveScalar, 20000.0f);
    s.ps->GetState().ringBufferMode = 1;
    s.ps->ReserveCapacity();
    EXPECT_EQ(s.Particles().GetCapacity(), 50016u); // 50000 rounded up to 32
}

// Systems with sub-emitter chains stepped by the frame update on a given number of workers.
std::vector<uint8_t> StepChains(int workers)
{
    InitializeJobSystem(workers);
    std::vector<uint8_t> columns;
    {
        std::optional<ScopedSlotInstall<TimeSinceStartupFunction>> clock;
        gNow = 10.0;
        clock.emplace(gTimeSinceStartup, &FakeClock);
        TimeManager* time = CreateObjectFromCode<TimeManager>();
        SetGlobalManager(kTimeManagerSlot, time);
        time->Update();
        std::vector<std::unique_ptr<TestSystem>> systems;
        for (int chain = 0; chain < 3; ++chain)
        {
            ParticleSystem* parent = nullptr;
            for (int depth = 0; depth < 3; ++depth)
            {
                systems.push_back(std::make_unique<TestSystem>("chain"));
                TestSystem& s = *systems.back();
                s.ps->SetRandomSeed(uint32_t(chain * 10 + depth + 1));
                s.Modules().initial.gravityModifier.Reset(kMinMaxCurveScalar, 0.5f);
                s.Modules().initial.startSpeed.Reset(kMinMaxCurveTwoScalars, 4.0f);
                s.Modules().initial.startSpeed.minScalar = 1.0f;
                s.Modules().emission.data.rateOverTime.Reset(kMinMaxCurveScalar, 200.0f);
                s.ps->PlaySystem(true);
                if (parent != nullptr)
                {
                    parent->GetModules().sub.enabled = true;
                    parent->GetModules().sub.subEmitters.push_back(SubEmitterData{PPtr<ParticleSystem>(s.ps)});
                    s.ps->Emit(7);
                }
                parent = s.ps;
            }
        }
        for (int frame = 0; frame < 20; ++frame)
        {
            gNow += 0.05;
            time->Update();
            ParticleSystem::BeginUpdateAll();
            ParticleSystem::EndUpdateAll();
        }
        for (auto& s : systems)
        {
            s->ps->SyncJobs(true);
            const ParticleBuffer& p = s->Particles();
            const size_t n = p.GetParticleCount();
            for (const ParticleFloats* column : {&p.position[0], &p.position[1], &p.position[2], &p.velocity[1], &p.agePercent})
            {
                const uint8_t* bytes = reinterpret_cast<const uint8_t*>(column->data());
                columns.insert(columns.end(), bytes, bytes + n * sizeof(float));
            }
        }
        systems.clear();
        SetGlobalManager(kTimeManagerSlot, nullptr);
        DeleteObjectInternal(time);
    }
    CleanupJobSystem();
    return columns;
}

TEST(ParticleJobs, ChainsGiveTheSameColumnsOnOneAndOnSevenWorkers)
{
    if (GetJobQueue() != nullptr)
        GTEST_SKIP() << "another suite owns the job system";
    const std::vector<uint8_t> one = StepChains(1);
    const std::vector<uint8_t> seven = StepChains(7);
    EXPECT_GT(one.size(), 1000u);
    ASSERT_EQ(one.size(), seven.size());
    EXPECT_EQ(0, std::memcmp(one.data(), seven.data(), one.size()));
}
} // namespace

namespace
{
// One particle of start size 1 at the origin, at rest, measured (not predicted) bounds.
struct BoundsCase
{
    const char* name;
    ParticleRendererBoundsSettings drawn;
    Vector3f velocity;
    Vector3f trailPoint; // newest trail point; none when zero
    Vector3f lo, hi;
};
} // namespace

TEST(ParticleBounds, StretchMeshesPivotAndTrailsWidenTheMeasuredBox)
{
    auto settings = [](int32_t mode, float velocityScale, float lengthScale, Vector3f pivot, bool meshes, Vector3f extent) {
        ParticleRendererBoundsSettings s;
        s.renderMode = mode;
        s.velocityScale = velocityScale;
        s.lengthScale = lengthScale;
        s.pivot = pivot;
        s.hasMeshBounds = meshes;
        s.meshExtent = extent;
        return s;
    };
    const float m = 0.71f; // the margin of a start size of 1
    const BoundsCase cases[] = {
        // Factor 0.5 + 0.5 x 2 / 2 = 1: the stretched end one velocity behind, at x = -2.
        {"stretched", settings(1, 0.5f, 2.0f, Vector3f(0, 0, 0), false, Vector3f(0, 0, 0)), Vector3f(2, 0, 0), Vector3f(0, 0, 0),
         Vector3f(-2 - m, -m, -m), Vector3f(m, m, m)},
        {"billboard ignores stretch", settings(0, 0.5f, 2.0f, Vector3f(0, 0, 0), false, Vector3f(0, 0, 0)), Vector3f(2, 0, 0), Vector3f(0, 0, 0),
         Vector3f(-m, -m, -m), Vector3f(m, m, m)},
        // Size 1 x twice the widest extent (2): 4; the pivot moves by 4 x 0.5; margin 4 x 0.71.
        {"mesh and pivot", settings(4, 0, 0, Vector3f(0, 0, 0.5f), true, Vector3f(0.5f, 2, 1)), Vector3f(0, 0, 0), Vector3f(0, 0, 0),
         Vector3f(-2 - 4 * m, -2 - 4 * m, -2 - 4 * m), Vector3f(2 + 4 * m, 2 + 4 * m, 2 + 4 * m)},
        {"trail", settings(0, 0, 0, Vector3f(0, 0, 0), false, Vector3f(0, 0, 0)), Vector3f(0, 0, 0), Vector3f(0, 3, 0), Vector3f(-m, -m, -m),
         Vector3f(m, 3 + m, m)},
    };
    for (const BoundsCase& c : cases)
    {
        TestSystem s;
        s.Modules().initial.startSize.Reset(kMinMaxCurveScalar, 1.0f);
        ParticleBuffer& p = s.Particles();
        p.Resize(1);
        for (int a = 0; a < 3; ++a)
        {
            p.position[a][0] = p.animatedVelocity[a][0] = 0.0f;
            p.velocity[a][0] = c.velocity[a];
        }
        p.size[0][0] = 0.5f;
        if (Dot(c.trailPoint, c.trailPoint) > 0.0f)
        {
            s.Modules().trail.enabled = true;
            p.EnableTrailHistory();
            p.trails.Reserve(p.trails.capacity, 4);
            p.trails.start[0] = 0;
            p.trails.count[0] = 1;
            p.trails.writeIndex[0] = 0;
            p.trails.Ring(0)[0] = TrailPoint{{c.trailPoint.x, c.trailPoint.y, c.trailPoint.z, 0.0f}};
        }
        ParticleSystemRuntimeState& r = s.Runtime();
        r.isProcedural = false;
        r.rendererBounds = c.drawn;
        r.hasRendererBounds = true;
        s.ps->UpdateBounds();
        for (int a = 0; a < 3; ++a)
        {
            EXPECT_NEAR(r.boundsMin[a], c.lo[a], 1e-5f) << c.name << " axis " << a;
            EXPECT_NEAR(r.boundsMax[a], c.hi[a], 1e-5f) << c.name << " axis " << a;
        }
    }
}

namespace
{
class DownwardGravity : public IPhysics
{
public:
    Vector3f GetGravity() const override { return Vector3f(0, -10, 0); }
};
} // namespace

// Without particles a measured box is a point at the emitter (world) or the origin. A predicted
// box: speed 3 over a lifetime of 2 along z, gravity 10 x 0.5 x 2^2 down, turned into the
// system's space unless it simulates in world space; then the size margin of 0.71, times the
// emitter's largest scale in local scaling.
TEST(ParticleBounds, TheEmptyAndThePredictedBoxes)
{
    DownwardGravity physics;
    SetIPhysics(&physics);
    const float m = 0.71f;
    const struct
    {
        const char* name;
        bool procedural;
        int32_t space;
        Vector3f localScale;
        float gravity;
        Vector3f lo, hi;
    } cases[] = {
        {"empty, world", false, 1, Vector3f(1, 1, 1), 0.0f, Vector3f(5 - 1e-5f, -1e-5f, -1e-5f), Vector3f(5 + 1e-5f, 1e-5f, 1e-5f)},
        {"empty, local", false, 0, Vector3f(1, 1, 1), 0.0f, Vector3f(-1e-5f, -1e-5f, -1e-5f), Vector3f(1e-5f, 1e-5f, 1e-5f)},
        // The quarter turn about z takes the world's (0, -20, 0) to (-20, 0, 0).
        {"predicted, local", true, 0, Vector3f(1, 1, 1), 1.0f, Vector3f(-20 - m, -m, -m), Vector3f(m, m, 6 + m)},
        {"predicted, world", true, 1, Vector3f(1, 1, 1), 1.0f, Vector3f(-m, -20 - m, -m), Vector3f(m, m, 6 + m)},
        {"predicted, scaled", true, 0, Vector3f(1, 1, 3), 0.0f, Vector3f(-3 * m, -3 * m, -3 * m), Vector3f(3 * m, 3 * m, 6 + 3 * m)},
    };
    for (const auto& c : cases)
    {
        TestSystem s;
        Transform& t = *s.go->QueryComponent<Transform>();
        t.SetPosition(Vector3f(5, 0, 0));
        t.SetLocalRotation(AxisAngleToQuaternion(Vector3f(0, 0, 1), 1.5707964f));
        t.SetLocalScale(c.localScale);
        s.ps->GetState().moveWithTransform = c.space;
        InitialModule& initial = s.Modules().initial;
        initial.startLifetime.Reset(kMinMaxCurveScalar, 2.0f);
        initial.startSpeed.Reset(kMinMaxCurveScalar, 3.0f);
        initial.gravityModifier.Reset(kMinMaxCurveScalar, c.gravity);
        s.ps->UpdateTransformState();
        s.Particles().Resize(0);
        ParticleSystemRuntimeState& r = s.Runtime();
        r.isProcedural = c.procedural;
        r.externalEmission = false;
        r.hasRendererBounds = false;
        s.ps->UpdateBounds();
        for (int a = 0; a < 3; ++a)
        {
            EXPECT_NEAR(r.boundsMin[a], c.lo[a], 1e-5f) << c.name << " axis " << a;
            EXPECT_NEAR(r.boundsMax[a], c.hi[a], 1e-5f) << c.name << " axis " << a;
        }
    }
    SetIPhysics(nullptr);
}

TEST(ParticleUpdatePasses, SizesDuringTheUpdateOnlyForTheModulesThatReadThem)
{
    using SetUp = void (*)(ParticleSystemModuleSet&);
    const struct
    {
        const char* name;
        SetUp setUp;
        bool needs;
    } rows[] = {
        {"nothing", [](ParticleSystemModuleSet&) {}, false},
        {"drag by size", [](ParticleSystemModuleSet& m) { m.clampVelocity.enabled = true; m.clampVelocity.drag.Reset(kMinMaxCurveScalar, 0.5f); }, true},
        {"drag not by size",
         [](ParticleSystemModuleSet& m) {
             m.clampVelocity.enabled = true;
             m.clampVelocity.drag.Reset(kMinMaxCurveScalar, 0.5f);
             m.clampVelocity.multiplyDragByParticleSize = false;
         },
         false},
        {"no drag", [](ParticleSystemModuleSet& m) { m.clampVelocity.enabled = true; }, false},
        {"collision", [](ParticleSystemModuleSet& m) { m.collision.enabled = true; }, true},
        {"lights by size", [](ParticleSystemModuleSet& m) { m.lights.enabled = true; }, true},
        {"lights without range", [](ParticleSystemModuleSet& m) { m.lights.enabled = true; m.lights.range = false; }, false},
        {"trails by width", [](ParticleSystemModuleSet& m) { m.trail.enabled = true; }, true},
        {"trails of one width", [](ParticleSystemModuleSet& m) { m.trail.enabled = true; m.trail.sizeAffectsWidth = false; }, false},
        {"trigger", [](ParticleSystemModuleSet& m) { m.trigger.enabled = true; }, true},
    };
    for (const auto& row : rows)
    {
        TestSystem s;
        row.setUp(s.Modules());
        EXPECT_EQ(s.ps->NeedsSizesDuringUpdate(), row.needs) << row.name;
    }
}

TEST(ParticleUpdatePasses, RendererShapesAndCustomSpacesPlaceTheEmitterElsewhere)
{
    const struct
    {
        bool shapeOn;
        int32_t shapeType, space, source;
    } rows[] = {{true, 13, 0, 1}, {true, 14, 1, 1}, {true, 20, 2, 1}, {true, 4, 2, 2}, {false, 13, 0, 0}, {true, 4, 1, 0}};
    for (const auto& row : rows)
    {
        TestSystem s;
        s.Modules().shape.enabled = row.shapeOn;
        s.Modules().shape.type = row.shapeType;
        s.ps->GetState().moveWithTransform = row.space;
        EXPECT_EQ(s.ps->GetTransformSource(), row.source) << row.shapeType << " " << row.space;
    }
}

// The limit comes after the force: a pull of 100 over 0.02 s gives 2, fully damped back to 1.
TEST(ParticleUpdatePasses, TheVelocityLimitActsOnTheForceOfTheSameStep)
{
    TestSystem s;
    ParticleSystemModuleSet& m = s.Modules();
    m.force.enabled = true;
    m.force.x.Reset(kMinMaxCurveScalar, 100.0f);
    m.clampVelocity.enabled = true;
    m.clampVelocity.magnitude.Reset(kMinMaxCurveScalar, 1.0f);
    m.clampVelocity.dampen = 1.0f;
    ParticleBuffer& p = s.Particles();
    p.Reserve(8);
    p.Resize(4);
    for (size_t i = 0; i < 4; ++i)
    {
        for (int a = 0; a < 3; ++a)
            p.position[a][i] = p.velocity[a][i] = p.animatedVelocity[a][i] = 0.0f;
        p.size[0][i] = 1.0f;
        p.randomSeed[i] = uint32_t(i);
        p.agePercent[i] = 10.0f;
        p.invStartLifetime[i] = 1.0f;
    }
    ParticleSystemUpdateData data(kMemTempAlloc);
    data.system = s.ps;
    data.state = &s.ps->GetState();
    data.runtime = &s.Runtime();
    ParticleSystem::UpdateModules(data, 0, 4, 0.02f, false);
    for (size_t i = 0; i < 4; ++i)
        EXPECT_NEAR(p.velocity[0][i], 1.0f, 1e-5f) << i;
}

// A long catch-up is cut coarsely while much time is left: above 10 s in steps of the duration
// up to 1, above 5 s in steps of the duration up to 0.2 unless the step is already longer, then
// in the fixed step of 0.02. A particle racing ahead leaves one trail point per sub-step.
TEST(ParticleSimulation, ALongCatchUpStepsCoarselyWhileMuchTimeIsLeft)
{
    const struct
    {
        float duration, time;
        uint64_t steps; // give or take one, where the 0.02 steps' float sum crosses the end
    } rows[] = {
        {0.5f, 11.0f, 2 + 10 + 250},   // 0.5 down to 10 and, being longer than 0.2, on to 5
        {0.125f, 7.0f, 16 + 250},      // 0.125 from 7 down to 5
        {0.125f, 11.0f, 8 + 40 + 250}, // 0.125 throughout the coarse bands
    };
    for (const auto& row : rows)
    {
        TestSystem s;
        s.Modules().emission.enabled = false;
        s.ps->GetState().lengthInSec = row.duration;
        s.Modules().initial.startLifetime.Reset(kMinMaxCurveScalar, 100.0f);
        TrailModule& trail = s.Modules().trail;
        trail.enabled = true;
        trail.minVertexDistance = 0.01f;
        s.ps->Emit(1);
        ASSERT_TRUE(s.Particles().hasTrailHistory);
        s.ps->UpdateImmediate(kParticleUpdateFixedStep, row.time);
        ASSERT_EQ(s.ps->GetParticleCount(), 1u);
        const uint64_t steps = s.Particles().trails.count[0];
        EXPECT_GE(steps + 1, row.steps) << row.duration << " " << row.time;
        EXPECT_LE(steps, row.steps + 1) << row.duration << " " << row.time;
    }
}

// A frame of 0.1 s in four sub-steps of 0.025 while the world-space emitter moves at 40: a
// particle born in the first sub-step was born three sub-steps and its part of the fourth before
// the frame's end, so it trails the emitter's new place by 3 to 4 steps' travel (1 each).
TEST(ParticleSimulation, ParticlesBornInEarlierSubStepsTrailTheMovingEmitter)
{
    TestSystem s;
    s.ps->GetState().moveWithTransform = 1;
    s.Modules().initial.startSpeed.Reset(kMinMaxCurveScalar, 0.0f);
    s.Modules().emission.data.rateOverTime.Reset(kMinMaxCurveScalar, 0.0f);
    Transform& t = *s.go->QueryComponent<Transform>();
    s.ps->PlaySystem(true);
    s.ps->UpdateTransformState();
    s.ps->UpdateImmediate(0, 0.1f);
    ASSERT_EQ(s.ps->GetParticleCount(), 0u);
    s.Modules().emission.data.rateOverTime.Reset(kMinMaxCurveScalar, 40.0f);
    t.SetPosition(Vector3f(4, 0, 0));
    s.ps->UpdateTransformState();
    s.ps->UpdateImmediate(0, 0.1f);
    ASSERT_FLOAT_EQ(s.Runtime().emitterVelocity.x, 40.0f);
    const ParticleBuffer& p = s.Particles();
    ASSERT_GE(p.GetParticleCount(), 3u);
    float farthest = 0.0f;
    for (size_t i = 0; i < p.GetParticleCount(); ++i)
    {
        const float behind = 4.0f - p.position[0][i];
        EXPECT_GE(behind, 0.0f) << i;
        EXPECT_LE(behind, 4.0f) << i;
        farthest = std::max(farthest, behind);
    }
    EXPECT_GT(farthest, 3.0f);
}

// A sub-step as long as the looping cycle (0.5 s, from the coarse band of a long catch-up)
// brings the playback time back where it began, yet emits the whole cycle: 5 particles at 10
// per second. 11 such steps take 10.5 s down to 5, whose 250 fixed steps emit 50 more.
TEST(ParticleSimulation, ASubStepAsLongAsTheCycleEmitsTheWholeCycle)
{
    TestSystem s;
    s.ps->GetState().lengthInSec = 0.5f;
    s.Modules().initial.startLifetime.Reset(kMinMaxCurveScalar, 100.0f);
    s.Modules().emission.data.rateOverTime.Reset(kMinMaxCurveScalar, 10.0f);
    s.ps->PlaySystem(true);
    s.ps->UpdateImmediate(kParticleUpdateFixedStep, 10.5f);
    EXPECT_NEAR(double(s.ps->GetParticleCount()), 11.0 * 5.0 + 50.0, 2.0);
}

// The size passes build on each other: start size 1, size over lifetime 2, by speed 3, then a
// noise impulse of 1 at amount 1 (0.5 x 1 x 1 + 1 = 1.5): 9. Each alone starts from the start
// size, and with none the current size is the start size.
TEST(ParticleUpdatePasses, EachSizePassScalesWhatTheOneBeforeWrote)
{
    const struct
    {
        bool size, bySpeed, noise;
        float expected;
    } rows[] = {{true, true, true, 9.0f}, {false, true, true, 4.5f}, {true, false, true, 3.0f}, {false, false, true, 1.5f}, {true, true, false, 6.0f}, {false, false, false, 1.0f}};
    for (const auto& row : rows)
    {
        TestSystem s;
        ParticleSystemModuleSet& m = s.Modules();
        m.size.enabled = row.size;
        m.size.curve.Reset(kMinMaxCurveScalar, 2.0f);
        m.sizeBySpeed.enabled = row.bySpeed;
        m.sizeBySpeed.curve.Reset(kMinMaxCurveScalar, 3.0f);
        m.noise.enabled = row.noise;
        m.noise.sizeAmount.Reset(kMinMaxCurveScalar, 1.0f);
        ParticleBuffer& p = s.Particles();
        p.Reserve(8);
        p.Resize(4);
        p.EnableCurrentSize();
        p.EnableNoiseImpulse();
        for (size_t i = 0; i < 4; ++i)
        {
            for (int a = 0; a < 3; ++a)
            {
                p.velocity[a][i] = p.animatedVelocity[a][i] = 0.0f;
                p.noiseImpulse[a][i] = 1.0f;
            }
            p.size[0][i] = 1.0f;
            p.currentSize[0][i] = 100.0f; // stale
            p.randomSeed[i] = uint32_t(i);
            p.agePercent[i] = 10.0f;
            p.invStartLifetime[i] = 1.0f;
        }
        s.ps->UpdateSizes(0, 4);
        for (size_t i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(p.currentSize[0][i], row.expected) << row.size << row.bySpeed << row.noise << " particle " << i;
    }
}
