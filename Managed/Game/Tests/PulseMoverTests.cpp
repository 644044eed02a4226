// The reactors that move with the pulses, over the tween kit stepped by the test, and the
// sounds that appear as copies of prefabs.
#include <gtest/gtest.h>
#include <cmath>
#include "Managed/Game/Audio/AudioTypes.h"
#include "Managed/Game/GameLiterals.h"
#include "Managed/Game/Tests/GameFakeEngine.h"

namespace gametests
{
namespace
{
using namespace Brellix::Game;
using Tweening::TweenKit;
using Tweening::TweenRunner;

Vector3 Scale(const void* object)
{
    const float* s = Fake().poses[object].localScale;
    return Vector3{s[0], s[1], s[2]};
}
Vector3 Position(const void* object)
{
    const float* p = Fake().poses[object].position;
    return Vector3{p[0], p[1], p[2]};
}
void Place(const void* object, float x, float y)
{
    Fake().poses[object].position[0] = x;
    Fake().poses[object].position[1] = y;
}

// A follower between the origin and (x, y), a step a tenth of a second long.
TweenFollower* NewFollower(float x, float y, float steps)
{
    auto* follower = NewLive<TweenFollower>();
    follower->pointA = NewLive<VexalEngine::Transform>();
    follower->pointB = NewLive<VexalEngine::Transform>();
    Place(follower->pointB, x, y);
    follower->steps = steps;
    follower->moveDuration = 0.1f;
    follower->arriveDistance = 0.01f;
    return follower;
}

// The z Euler angle of a transform's rotation, 0 to 360.
float TurnOf(const void* object)
{
    const float* q = Fake().poses[object].rotation;
    EXPECT_NEAR(q[0], 0.0f, 1e-6f);
    EXPECT_NEAR(q[1], 0.0f, 1e-6f);
    const float degrees = 2.0f * std::atan2(q[2], q[3]) * 57.29578f;
    return std::fmod(degrees + 720.0f, 360.0f);
}
void Turn(const void* object, float degrees)
{
    const float half = degrees / 2.0f / 57.29578f;
    float* q = Fake().poses[object].rotation;
    q[0] = q[1] = 0.0f;
    q[2] = std::sin(half);
    q[3] = std::cos(half);
}

ParticleSystem* NewParticles(const char* name)
{
    auto* particles = NewLive<ParticleSystem>();
    Fake().names[particles] = name;
    return particles;
}

class GamePulseMovers : public ::testing::Test
{
protected:
    TweenRunner* runner = nullptr;
    void SetUp() override
    {
        InstallGameFakes();
        Fake().Clear();
        PulseTilt::leader = nullptr;
        runner = vexrt::New<TweenRunner>();
        TweenKit::s_Runner = runner;
    }
    void TearDown() override { TweenKit::s_Runner = nullptr; }
    // Steps of one update type; the tweens of a frame start stepping in the next one.
    void Run(int32_t type, int frames, float seconds)
    {
        for (int i = 0; i < frames; ++i)
        {
            ++Fake().frameCount;
            runner->Step(type, Fake().frameCount, seconds, seconds);
        }
    }
};

TEST_F(GamePulseMovers, AScaleToggleGrowsInTheFixedStepThenShrinksBack)
{
    auto* toggle = NewLive<PulseScaleToggle>();
    toggle->targetScale = Vector3{2.0f, 3.0f, 1.0f};
    toggle->duration = 0.1f;
    toggle->Start();
    toggle->OnPulseStart();
    Run(Tweening::kNormalUpdate, 10, 0.02f);
    EXPECT_VECTOR(Scale(toggle), 1.0f, 1.0f, 1.0f);
    Run(Tweening::kFixedUpdate, 5, 0.02f);
    EXPECT_VECTOR(Scale(toggle), 2.0f, 3.0f, 1.0f);
    EXPECT_TRUE(toggle->pulsed);
    toggle->OnPulseStart();
    Run(Tweening::kFixedUpdate, 5, 0.02f);
    EXPECT_VECTOR(Scale(toggle), 1.0f, 1.0f, 1.0f);
    EXPECT_FALSE(toggle->pulsed);
}

TEST_F(GamePulseMovers, AFollowerInFourStepsReachesAWaypointAfterFourPulsesThenHeadsBack)
{
    TweenFollower* follower = NewFollower(4.0f, 2.0f, 4.0f);
    follower->Start();
    EXPECT_EQ(follower->moveTarget, follower->pointB);
    const float expected[] = {1.0f, 2.0f, 3.0f, 4.0f, 3.0f};
    for (float x : expected)
    {
        follower->OnPulseStart();
        follower->OnPulseStart(); // mid-step: ignored
        Run(Tweening::kFixedUpdate, 6, 0.02f);
        EXPECT_FALSE(follower->moving);
        follower->Update();
        EXPECT_VECTOR(Position(follower), x, x / 2.0f, 0.0f);
    }
    EXPECT_EQ(follower->moveTarget, follower->pointA);
    EXPECT_EQ(follower->previousPoint, follower->pointB);
}

TEST_F(GamePulseMovers, AOneLegFollowerTweensStraightToItsWaypointAndInstantStepsJump)
{
    TweenFollower* follower = NewFollower(0.0f, 6.0f, 1.0f);
    follower->Start();
    follower->OnPulseStart();
    Run(Tweening::kFixedUpdate, 5, 0.02f);
    EXPECT_VECTOR(Position(follower), 0.0f, 0.0f, 0.0f); // not a fixed-step tween
    Run(Tweening::kNormalUpdate, 5, 0.02f);
    EXPECT_VECTOR(Position(follower), 0.0f, 6.0f, 0.0f);

    auto* jumper = NewLive<TweenFollower>();
    jumper->pointA = follower->pointA;
    jumper->pointB = follower->pointB;
    jumper->steps = 3.0f;
    jumper->instantSteps = true;
    jumper->Start();
    jumper->OnPulseStart();
    jumper->OnPulseStart();
    EXPECT_VECTOR(Position(jumper), 0.0f, 4.0f, 0.0f);
    EXPECT_FALSE(jumper->moving);
}

TEST_F(GamePulseMovers, AFollowersGlowFadesTowardItsColourOrDarkensBetweenPulses)
{
    TweenFollower* follower = NewFollower(5.0f, 0.0f, 1.0f);
    auto* line = NewLive<LineRenderer>();
    auto* material = Bare<VexalEngine::Material>();
    Fake().materials[line] = material;
    Fake().components[follower] = line;
    follower->glowColour = Color{1.0f, 0.5f, 0.0f, 1.0f};
    follower->intensity = 2.0f;
    follower->colourLerpSpeed = 10.0f; // at 0.02 s a frame each frame goes a fifth of the way
    follower->lerpColour = true;
    follower->Start();
    EXPECT_EQ(follower->glowRenderer, line);
    const std::pair<const void*, std::string> key{material, kGlowColourProperty};

    follower->pulsed = true;
    follower->Update();
    const std::vector<float> bright = Fake().colours[key];
    EXPECT_NEAR(bright[0], 0.4f, 1e-6f);
    EXPECT_NEAR(bright[1], 0.2f, 1e-6f);
    EXPECT_NEAR(bright[3], 0.4f, 1e-6f);
    follower->OnPulseEnd();
    follower->Update(); // toward (0, 0, 0, 2)
    const std::vector<float> dark = Fake().colours[key];
    EXPECT_NEAR(dark[0], 0.32f, 1e-6f);
    EXPECT_NEAR(dark[1], 0.16f, 1e-6f);
    EXPECT_NEAR(dark[3], 0.72f, 1e-6f);

    follower->lerpColour = false; // set outright, dark or not
    follower->Update();
    EXPECT_EQ(Fake().colours[key], (std::vector<float>{2.0f, 1.0f, 0.0f, 2.0f}));
}

TEST_F(GamePulseMovers, ACurveScalerCutsTheRunningTweenAndAlternatesItsTarget)
{
    auto* scaler = NewLive<PulseCurveScaler>();
    scaler->pulseScale = Vector3{3.0f, 3.0f, 3.0f};
    scaler->duration = 0.2f;
    scaler->easeCurve = nullptr; // the kit's default ease (out-quadratic): a curve needs the engine
    scaler->Start();
    scaler->OnPulseStart();
    auto* first = static_cast<Tweening::Tween*>(scaler->scaleTween);
    Run(Tweening::kNormalUpdate, 5, 0.02f); // half way: 1 - 0.5^2 of the change
    EXPECT_VECTOR(Scale(scaler), 2.5f, 2.5f, 2.5f);
    scaler->OnPulseStart();
    EXPECT_FALSE(first->IsActive());
    EXPECT_VECTOR(Scale(scaler), 2.5f, 2.5f, 2.5f); // killed where it was, not completed
    Run(Tweening::kNormalUpdate, 10, 0.02f);
    EXPECT_VECTOR(Scale(scaler), 1.0f, 1.0f, 1.0f);
    scaler->OnPulseStart();
    Run(Tweening::kNormalUpdate, 10, 0.02f);
    EXPECT_VECTOR(Scale(scaler), 3.0f, 3.0f, 3.0f);
}

// Every tilt turns to the angle its leader drew last: one handled before the leader in a frame
// takes the leader's previous draw. A tilt swells and turns only while `pulsed`.
TEST_F(GamePulseMovers, TiltsTurnToTheirLeadersLatestAngleSwellAndSettleBack)
{
    auto* leader = NewLive<PulseTilt>();
    auto* follower = NewLive<PulseTilt>();
    for (PulseTilt* tilt : {leader, follower})
    {
        tilt->pulseScale = Vector3{1.5f, 2.0f, 1.0f};
        tilt->pulsed = true;
        tilt->Awake();
        tilt->Start();
    }
    EXPECT_EQ(PulseTilt::leader, leader);
    Fake().randomInt = -30;
    follower->OnPulseStart(); // before the leader's draw: its angle so far, 0
    leader->OnPulseStart();
    EXPECT_EQ(Fake().calls, (std::vector<std::string>{"Random -45 45"}));
    EXPECT_EQ(leader->tiltAngle, -30.0f);
    EXPECT_EQ(follower->tiltAngle, 0.0f);
    Run(Tweening::kNormalUpdate, 6, 0.02f);
    EXPECT_NEAR(TurnOf(leader), 330.0f, 1e-3f);
    EXPECT_NEAR(TurnOf(follower), 0.0f, 1e-3f);
    EXPECT_VECTOR(Scale(leader), 1.5f, 2.0f, 1.0f);
    Run(Tweening::kNormalUpdate, 11, 0.02f); // the 0.2 s settle, upright the shortest way
    EXPECT_NEAR(TurnOf(leader), 0.0f, 1e-3f);
    EXPECT_VECTOR(Scale(leader), 1.0f, 1.0f, 1.0f);

    Fake().randomInt = 12;
    follower->OnPulseStart();
    Run(Tweening::kNormalUpdate, 6, 0.02f);
    EXPECT_NEAR(TurnOf(follower), 330.0f, 1e-3f); // still the leader's last draw

    // Not pulsed: the leader still draws, nothing moves.
    leader->pulsed = false;
    Fake().calls.clear();
    leader->OnPulseStart();
    Run(Tweening::kNormalUpdate, 17, 0.02f);
    EXPECT_EQ(leader->tiltAngle, 12.0f);
    EXPECT_NEAR(TurnOf(leader), 0.0f, 1e-3f);
    EXPECT_VECTOR(Scale(leader), 1.0f, 1.0f, 1.0f);
    EXPECT_EQ(Fake().calls, (std::vector<std::string>{"Random -45 45"}));
}

TEST_F(GamePulseMovers, ATiltBurstsEachOfItsSystemsAndAGoneLeaderIsReplacedOnTheNextAwake)
{
    auto* tilt = NewLive<PulseTilt>();
    tilt->rotate = false;
    tilt->pulsed = true;
    tilt->particleSystems = ParticleSystemArray::New(2);
    tilt->particleSystems->Elements()[0] = NewParticles("Sparks");
    tilt->particleSystems->Elements()[1] = NewParticles("Dust");
    tilt->emitCounts = IntArray::New(2);
    tilt->emitCounts->Elements()[0] = 3;
    tilt->emitCounts->Elements()[1] = 5;
    tilt->Awake();
    tilt->Start();
    Fake().randomInt = 20;
    tilt->OnPulseStart();
    EXPECT_EQ(Fake().calls, (std::vector<std::string>{"Random -45 45", "Emit Sparks 3", "Emit Dust 5"}));
    Run(Tweening::kNormalUpdate, 6, 0.02f);
    EXPECT_NEAR(TurnOf(tilt), 0.0f, 1e-3f); // rotate off

    auto* next = NewLive<PulseTilt>();
    next->Awake();
    EXPECT_EQ(PulseTilt::leader, tilt);
    tilt->m_CachedPtr = nullptr; // destroyed
    next->Awake();
    EXPECT_EQ(PulseTilt::leader, next);
}

// A rotator turns a step only from rest on its grid; a pulse mid-turn is ignored.
TEST_F(GamePulseMovers, ARotatorStepsFromRestOnItsGridAndIgnoresPulsesMidTurn)
{
    auto* rotator = NewLive<PulseRotator>();
    rotator->particles = NewParticles("Puff");
    rotator->duration = 0.5f;
    rotator->OnPulseStart();
    EXPECT_EQ(Fake().calls, (std::vector<std::string>{"StartLifetime Puff 0.5", "Emit Puff 1"}));
    Run(Tweening::kNormalUpdate, 30, 0.02f);
    EXPECT_NEAR(TurnOf(rotator), 0.0f, 1e-3f); // a fixed-step tween
    Run(Tweening::kFixedUpdate, 10, 0.02f);
    EXPECT_GT(TurnOf(rotator), 1.0f);
    EXPECT_LT(TurnOf(rotator), 179.0f);
    Fake().calls.clear();
    rotator->OnPulseStart();
    EXPECT_TRUE(Fake().calls.empty());
    Run(Tweening::kFixedUpdate, 20, 0.02f);
    EXPECT_NEAR(TurnOf(rotator), 180.0f, 1e-3f);

    Turn(rotator, 180.0f);
    rotator->OnPulseStart();
    EXPECT_EQ(Fake().calls, (std::vector<std::string>{"StartLifetime Puff 0.5", "Emit Puff 1"}));
    Turn(rotator, 90.0f);
    Fake().calls.clear();
    rotator->OnPulseStart();
    EXPECT_TRUE(Fake().calls.empty());
}

TEST_F(GamePulseMovers, ASoundAtTheAudioObjectCopiesEveryPrefabOfThatNameInItsLocalSpace)
{
    auto* audio = NewLive<GameAudio>();
    Fake().names[audio] = "Audio";
    audio->effectPrefabs = GameObjectList::Create();
    for (const char* name : {"Bounce", "Shake", "Bounce"})
    {
        auto* prefab = Bare<VexalEngine::GameObject>();
        Fake().names[prefab] = name;
        audio->effectPrefabs->Add(prefab);
    }
    audio->PlaySoundAt(GameText("Bounce"));
    EXPECT_EQ(Fake().calls, (std::vector<std::string>{"Instantiate Bounce under Audio", "Instantiate Bounce under Audio"}));
    Fake().calls.clear();
    audio->PlaySoundAt(GameText("None"));
    EXPECT_TRUE(Fake().calls.empty());
}
} // namespace
} // namespace gametests
