// The player frame by frame in a small world of boxes the test lays out (ground on layer 8,
// walls on layer 9), its input through the real input kit: ground history, the jump buffer,
// hard landings, the wall rules and turning, in both gravities.
#include <gtest/gtest.h>
#include "Host/Input/InputKit.h"
#include "Managed/Engine/Quaternion.h"
#include "Managed/Game/GameLiterals.h"
#include "Managed/Game/Menus/MenuTypes.h"
#include "Managed/Game/Player/PlayerTypes.h"
#include "Managed/Game/Save/SaveStore.h"
#include "Managed/Game/Tests/GameFakeEngine.h"
#include "Runtime/Application/PlayerLoopCallbackTable.h"

namespace gametests
{
namespace
{
using namespace Brellix::Game;
using VexalEngine::Quaternion;

constexpr int32_t kGround = 8, kWall = 9;
constexpr float kJumpSpeed = 20.0f;
bool Valid(const VexalEngine::RaycastHit2D& hit) { return VexalEngine::RaycastHit2D::op_Implicit(hit); }

class GamePlayer : public ::testing::Test
{
protected:
    PlayerController* player = nullptr;
    VexalEngine::Rigidbody2D* body = nullptr;

    void SetUp() override
    {
        InstallGameFakes();
        Fake().Clear();
        host::input::ResetInputDevices();
        InputKit::StartInputKit();
        auto* input = NewLive<BindingStore>();
        input->CreateActions();
        BindingStore::Instance = input;
        auto* audio = NewLive<GameAudio>();
        audio->effectSources = AudioSourceList::Create();
        audio->musicClips = vexrt::New<AudioClipList>();
        GameAudio::Instance = audio;
        Tweening::TweenKit::s_Runner = vexrt::New<Tweening::TweenRunner>();
        auto* cameras = NewLive<CameraSwitcher>();
        cameras->cameras = VirtualCameraList::Create();
        cameras->cameras->Add(Bare<VirtualCamera>());
        CameraSwitcher::Instance = cameras;
        Fake().colliders = vexrt::List<vexrt::Object*>::Create();

        player = NewLive<PlayerController>();
        player->runDust = NamedParticles("RunDust");
        player->wallDust = NamedParticles("WallDust");
        player->boostTrail = NamedParticles("BoostTrail");
        player->fallTrail = NamedParticles("FallTrail");
        body = Bare<VexalEngine::Rigidbody2D>();
        Fake().components[player] = body;
        PlayerController::Instance = nullptr;
        player->Awake();
        player->Start();
        player->effectsEnabled = false;
        player->moveSpeed = 10.0f;
        player->jumpSpeed = kJumpSpeed;
        player->wallJumpForce = 15.0f;
        player->groundMask.m_Mask = 1 << kGround;
        player->wallMask.m_Mask = 1 << kWall;
        player->wallJumpEffect = Named("WallJumpEffect");
        player->hardLandingEffect = Named("HardLandingEffect");
        Fake().deltaTime = 0.02f;
    }
    void TearDown() override
    {
        InputKit::CleanUpInputKit();
        host::input::ResetInputDevices();
        BindingStore::Instance = nullptr;
        GameAudio::Instance = nullptr;
        CameraSwitcher::Instance = nullptr;
        PlayerController::Instance = nullptr;
        PauseManager::Instance = nullptr;
        SaveStore::Instance = nullptr;
        Tweening::TweenKit::s_Runner = nullptr;
    }
    static VexalEngine::GameObject* Named(const char* name)
    {
        auto* object = Bare<VexalEngine::GameObject>();
        Fake().names[object] = name;
        return object;
    }
    static VexalEngine::ParticleSystem* NamedParticles(const char* name)
    {
        auto* system = Bare<VexalEngine::ParticleSystem>();
        Fake().names[system] = name;
        return system;
    }
    static void Box(float minX, float minY, float maxX, float maxY, int32_t layer, Vector2 normal = {0.0f, 0.0f})
    {
        FakeBox box{{minX, minY, maxX, maxY, layer}, {normal.x, normal.y}};
        Fake().world.push_back(box);
        static_cast<vexrt::List<vexrt::Object*>*>(Fake().colliders)->Add(Bare<VexalEngine::Collider2D>());
    }
    void PlaceAt(float x, float y) { Fake().poses[player].position[0] = x, Fake().poses[player].position[1] = y; }
    // up +1 pulls down, -1 up: a case written for normal gravity is mirrored in y by `up`.
    static void Gravity(float up) { Fake().gravity2D[1] = -9.81f * up; }
    static void MirroredBox(float minX, float minY, float maxX, float maxY, int32_t layer, float up)
    {
        Box(minX, up > 0.0f ? minY : -maxY, maxX, up > 0.0f ? maxY : -minY, layer);
    }
    float X() { return Fake().poses[player].position[0]; }
    FakeBody& Body() { return Fake().bodies[body]; }
    // One frame: the kit's input update, the player's update, one fixed step.
    void Frame(std::initializer_list<int32_t> keysDown = {})
    {
        for (int32_t key : {int32_t(' '), 276, 275})
            host::input::GetKeyboard().SetKey(key, false);
        for (int32_t key : keysDown)
            host::input::GetKeyboard().SetKey(key, true);
        GetPlayerLoopCallbacks().Slot(PlayerLoopSystem::PreUpdate_NewInputUpdate)();
        player->Update();
        player->FixedUpdate();
        ++Fake().frameCount;
    }
    void Frames(int n)
    {
        for (int i = 0; i < n; ++i)
            Frame();
    }
    size_t CountCalls(const std::string& start) const
    {
        size_t n = 0;
        for (const std::string& call : Fake().calls)
            n += call.rfind(start, 0) == 0;
        return n;
    }
};

TEST_F(GamePlayer, ALedgeLeftKeepsTheGroundForFiveFramesAndAPressThenIsAGroundJump)
{
    // The press is read before the frame's ground rays: the sixth frame off the ledge still
    // jumps from the ground, the seventh only keeps the press for a wall.
    for (float up : {1.0f, -1.0f})
        for (int pressIn : {6, 7})
        {
            SCOPED_TRACE(testing::Message() << "up " << up << " press in " << pressIn);
            Gravity(up);
            Fake().world.clear();
            MirroredBox(-20.0f, -5.0f, 0.0f, -0.75f, kGround, up);
            Body().velocity[1] = 0.0f;
            player->SetJumpBuffer(false);
            PlaceAt(-2.0f, 0.0f);
            Frames(6);
            ASSERT_TRUE(player->IsGrounded());
            PlaceAt(2.0f, 0.0f); // every ground ray misses now
            for (int i = 1; i < pressIn; ++i)
            {
                Frame();
                EXPECT_EQ(player->IsGrounded(), i <= 5) << i;
            }
            Frame({' '});
            EXPECT_FLOAT_EQ(Body().velocity[1], pressIn == 6 ? kJumpSpeed * up : 0.0f);
            EXPECT_EQ(player->IsJumpBuffered(), pressIn == 7); // kept for a wall, never a ground jump
        }
}

// Both ring indices are public fields a level file may set: one outside its ring raises where
// it is used, rather than writing past the ring.
TEST_F(GamePlayer, ARingIndexALevelFileSetsOutsideItsRingRaisesOutOfRange)
{
    const struct
    {
        int32_t groundIndex, jumpIndex;
    } cases[] = {{PlayerController::kGroundHistoryLength, 0}, {-1, 0}, {0, -2}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "ground " << c.groundIndex << ", jump " << c.jumpIndex);
        player->groundHistoryIndex = c.groundIndex;
        player->jumpBufferIndex = c.jumpIndex;
        std::string raised;
        try
        {
            Frame();
        }
        catch (const vexrt::ManagedException& e)
        {
            raised = e.Get()->GetClass()->name;
        }
        EXPECT_EQ(raised, "IndexOutOfRangeException");
    }
}

TEST_F(GamePlayer, AnAirPressWallJumpsOnAContactUpToElevenFramesLaterAndNotOneMore)
{
    for (float up : {1.0f, -1.0f})
        for (int wallAfter : {10, 11})
        {
            SCOPED_TRACE(testing::Message() << "up " << up << " wall after " << wallAfter);
            Gravity(up);
            Fake().world.clear();
            Body() = FakeBody{};
            player->onWall = false;
            player->wallRejoinTimer = 0.0f;
            player->wallJumpTimer = 0.0f;
            PlaceAt(5.0f, 5.0f * up);
            Frames(7); // the ground history runs empty
            Frame({' '});
            EXPECT_TRUE(player->IsJumpBuffered());
            Frames(wallAfter - 1);
            MirroredBox(5.9f, 0.0f, 7.0f, 10.0f, kWall, up); // within reach (1.05) on the positive-x side
            Frames(2);
            const bool jumped = !Body().impulses.empty();
            EXPECT_EQ(jumped, wallAfter == 10);
            EXPECT_TRUE(player->onWall || jumped);
            if (jumped)
            {
                EXPECT_EQ(Body().impulses, (std::vector<std::string>{up > 0.0f ? "15 15" : "15 -15"}));
                EXPECT_FLOAT_EQ(player->wallJumpTimer, 2.0f - 0.02f);
                EXPECT_EQ(CountCalls("Instantiate WallJumpEffect"), 1u);
                EXPECT_FALSE(player->IsJumpBuffered());
            }
            Fake().calls.clear();
        }
}

TEST_F(GamePlayer, AFallPastFiftyGivesOneHardLandingAndOneThatSlowedGivesNone)
{
    for (float up : {1.0f, -1.0f})
        for (bool slowed : {false, true})
        {
            SCOPED_TRACE(testing::Message() << "up " << up << " slowed " << slowed);
            Gravity(up);
            Fake().world.clear();
            Fake().calls.clear();
            player->landingLockTimer = 0.0f;
            PlaceAt(0.0f, 10.0f * up);
            Body().velocity[1] = 0.0f;
            Frames(7);
            Body().velocity[1] = -50.0f * up;
            Frame();
            EXPECT_TRUE(player->hardLandingArmed);
            if (slowed)
            {
                Body().velocity[1] = -20.0f * up;
                Frame();
                EXPECT_FALSE(player->hardLandingArmed);
            }
            MirroredBox(-5.0f, 0.0f, 5.0f, 9.0f, kGround, up);
            Body().velocity[1] = -0.5f * up;
            Frames(3);
            // Half the body toward the ground, whichever way it lies.
            EXPECT_EQ(CountCalls(up > 0.0f ? "Instantiate HardLandingEffect at 0.000 9.250" : "Instantiate HardLandingEffect at 0.000 -9.250"), slowed ? 0u : 1u);
            EXPECT_EQ(CountCalls("StartCoroutine"), slowed ? 0u : 1u); // the rumble
            EXPECT_EQ(CountCalls("Emission FallTrail 0"), slowed ? 0u : 1u);
            EXPECT_NEAR(player->landingLockTimer, slowed ? 0.0f : 0.2f - 2 * 0.02f, 1e-5f); // set after the first frame's countdown
            EXPECT_FALSE(player->hardLandingArmed);
        }
}

TEST_F(GamePlayer, APositiveXWallNeedsTheAirAndNoRejoinTimeWhileANegativeXWallAlwaysCounts)
{
    for (float up : {1.0f, -1.0f})
    {
        SCOPED_TRACE(up);
        Gravity(up);
        Fake().world.clear();
        player->onWall = false;
        player->wallRejoinTimer = 0.0f;
        Body() = FakeBody{};
        MirroredBox(-20.0f, -5.0f, 20.0f, -0.75f, kGround, up);
        MirroredBox(0.8f, -0.5f, 2.0f, 5.0f, kWall, up);
        PlaceAt(0.0f, 0.0f);
        Frame();
        EXPECT_FALSE(player->onWall); // grounded beside it
        Fake().world.clear();
        MirroredBox(-2.0f, -0.5f, -0.8f, 5.0f, kWall, up);
        Frame();
        EXPECT_TRUE(player->onWall);
        EXPECT_FLOAT_EQ(Body().drag, 1.5f); // the ground's drag wins

        // In the air: the positive-x wall waits for the rejoin time.
        Fake().world.clear();
        MirroredBox(0.8f, -0.5f, 2.0f, 5.0f, kWall, up);
        player->SetJumpBuffer(false);
        Frames(7);
        EXPECT_TRUE(player->onWall);
        EXPECT_FLOAT_EQ(Body().drag, player->wallSlideDrag); // not rising: it slides down
        player->wallRejoinTimer = 0.2f;
        Frame();
        EXPECT_FALSE(player->onWall);

        // Leaning walls on the negative-x side: up to ten degrees downward, along gravity, still count.
        struct Lean
        {
            float degrees;
            bool counts;
        } leans[] = {{0.0f, true}, {-5.0f, true}, {-10.0f, true}, {-15.0f, false}, {30.0f, true}};
        for (const Lean& lean : leans)
        {
            const float r = lean.degrees * 0.0174532924f;
            Fake().world = {FakeBox{{-2.0f, -5.0f, -0.8f, 5.0f, kWall}, {std::cos(r), std::sin(r) * up}}};
            Frame();
            EXPECT_EQ(player->onWall, lean.counts) << lean.degrees;
        }
    }
}

TEST_F(GamePlayer, TurningHappensOnlyOnTheGround)
{
    Box(-20.0f, -5.0f, 20.0f, -0.75f, kGround);
    PlaceAt(0.0f, 0.0f);
    for (int i = 0; i < 5; ++i)
        Frame({275}); // right arrow: the flag is set on positive input
    EXPECT_TRUE(player->facingFlag);
    EXPECT_FLOAT_EQ(player->turnSign, -1.0f);
    EXPECT_GT(X(), 0.0f);

    Fake().world.clear();
    PlaceAt(0.0f, 5.0f);
    Frames(7);
    for (int i = 0; i < 10; ++i)
        Frame({276}); // left arrow, in the air
    EXPECT_TRUE(player->facingFlag);
    EXPECT_FLOAT_EQ(player->turnSign, -1.0f);
    EXPECT_LT(X(), 0.0f); // it still runs
}

TEST_F(GamePlayer, WithGravityFlippedTheGroundIsAboveAndJumpsGoDown)
{
    Fake().gravity2D[1] = 9.81f;
    Box(-20.0f, 0.75f, 20.0f, 5.0f, kGround); // a ceiling is the ground now
    PlaceAt(0.0f, 0.0f);
    Frame();
    EXPECT_TRUE(player->IsGrounded());
    EXPECT_NEAR(player->groundAngle, 0.0f, 1e-4f);
    Frame({' '});
    EXPECT_FLOAT_EQ(Body().velocity[1], -kJumpSpeed);

    // Falling upward fast arms a hard landing.
    Fake().world.clear();
    PlaceAt(0.0f, -10.0f);
    Frames(7);
    Body().velocity[1] = 50.0f;
    Frame();
    EXPECT_TRUE(player->hardLandingArmed);
    EXPECT_FLOAT_EQ(Body().drag, 0.0f); // free fall
}
TEST_F(GamePlayer, StartingHandsTheReferenceToEveryHolderUnderTheListedObjects)
{
    VexalEngine::GameObject* listed[] = {MakeGameObject("First"), MakeGameObject("Second")};
    ReferenceHolder* holders[] = {NewLive<ReferenceHolder>(), NewLive<ReferenceHolder>(), NewLive<ReferenceHolder>()};
    Fake().attached[listed[0]] = {holders[0], Bare<VexalEngine::Collider2D>(), holders[1]};
    Fake().attached[listed[1]] = {holders[2]};
    ReferenceHolder* unlisted = NewLive<ReferenceHolder>();
    Fake().attached[MakeGameObject("Third")] = {unlisted};
    player->referenceHolders = GameObjectList::Create();
    for (VexalEngine::GameObject* object : listed)
        player->referenceHolders->Add(object);
    player->heldReference = Named("Held");
    player->Start();
    for (ReferenceHolder* holder : holders)
        EXPECT_EQ(holder->held, player->heldReference);
    EXPECT_EQ(unlisted->held, nullptr);
}

// The emitters follow the player's state each frame, placed relative to gravity.
TEST_F(GamePlayer, TheEffectsEmitForRunningBoostingWallSlidingAndArmedFallsInBothGravities)
{
    player->portalEffect = Named("PortalEffect");
    player->wallJumpTrail = Named("WallJumpTrail");
    for (float up : {1.0f, -1.0f})
    {
        SCOPED_TRACE(up);
        Fake().gravity2D[1] = -9.81f * up;
        auto effects = [&] {
            Fake().calls.clear();
            player->UpdateEffects();
            std::vector<std::string> emitted;
            for (const std::string& call : Fake().calls)
                if (call.rfind("Emission", 0) == 0 || call.rfind("VelocityY", 0) == 0)
                    emitted.push_back(call);
            return emitted;
        };
        auto at = [](VexalEngine::ParticleSystem* system) { return std::pair{Fake().poses[system].position[0], Fake().poses[system].position[1]}; };
        const std::string dustUp = up > 0.0f ? "VelocityY WallDust 20" : "VelocityY WallDust -20";

        // On the ground, running at 0.7 or more: the run dust, behind and under the player.
        Fake().world.clear();
        Box(-20.0f, up > 0.0f ? -4.0f : 1.75f, 20.0f, up > 0.0f ? 0.25f : 6.0f, kGround);
        player->hardLandingArmed = false;
        player->moveInput = 0.0f;
        player->onWall = false;
        Body().velocity[1] = 0.0f;
        PlaceAt(3.0f, 1.0f);
        Frame();
        ASSERT_TRUE(player->IsGrounded());
        ASSERT_FLOAT_EQ(player->turnSign, 1.0f);
        player->moveInput = -0.7f;
        EXPECT_EQ(effects(), (std::vector<std::string>{"Emission RunDust 1", "Emission BoostTrail 0", "Emission WallDust 0", dustUp, "Emission FallTrail 0"}));
        EXPECT_EQ(at(player->runDust), (std::pair{3.0f - 0.75f, 1.0f - 0.75f * up}));
        player->moveInput = 0.69f;
        player->boosting = true;
        EXPECT_EQ(effects(), (std::vector<std::string>{"Emission RunDust 0", "Emission BoostTrail 1", "Emission WallDust 0", dustUp, "Emission FallTrail 0"}));
        player->boosting = false;
        player->turnSign = -1.0f;
        effects();
        EXPECT_EQ(at(player->runDust), (std::pair{3.0f + 0.75f, 1.0f - 0.75f * up}));
        player->turnSign = 1.0f;
        player->moveInput = 0.0f; // stays in place from here on

        // In the air against a wall on the negative-x side: the wall dust, at the wall's top corner
        // along gravity, while not rising; an armed fall shows its trail.
        Fake().world = {FakeBox{{0.0f, -10.0f, 2.2f, 10.0f, kWall}}};
        Frames(7);
        ASSERT_TRUE(player->onWall);
        ASSERT_FALSE(player->IsGrounded());
        Body().velocity[1] = 0.9f * up;
        player->hardLandingArmed = true;
        EXPECT_EQ(effects(), (std::vector<std::string>{"Emission RunDust 0", "Emission BoostTrail 0", "Emission WallDust 1", dustUp, "Emission FallTrail 1"}));
        EXPECT_EQ(at(player->wallDust), (std::pair{3.0f - 0.75f, 1.0f + 0.75f * up}));
        const float* turn = Fake().poses[player->wallDust].rotation;
        EXPECT_EQ((std::vector<float>{turn[0], turn[1], turn[2], turn[3]}), (std::vector<float>{0.0f, 0.0f, 0.0f, 1.0f}));
        Body().velocity[1] = 1.0f * up; // rising
        EXPECT_EQ(effects()[2], "Emission WallDust 0");

        // A wall on the positive-x side moves the dust there; with neither it stays.
        Fake().world = {FakeBox{{3.8f, -10.0f, 6.0f, 10.0f, kWall}}};
        Frame();
        ASSERT_TRUE(Valid(player->rightWallHit) && !Valid(player->leftWallHit));
        effects();
        EXPECT_EQ(at(player->wallDust), (std::pair{3.0f + 0.75f, 1.0f + 0.75f * up}));
        Fake().world.clear();
        Frame();
        PlaceAt(-7.0f, 4.0f);
        effects();
        EXPECT_EQ(at(player->wallDust), (std::pair{3.0f + 0.75f, 1.0f + 0.75f * up}));
    }
}

TEST_F(GamePlayer, DeathFliesBackToTheRespawnPointUnlessInAPortalOrWithCheckpointsOff)
{
    Fake().names[player] = "Player";
    auto* collider = Bare<VexalEngine::Collider2D>();
    Fake().names[collider] = "Collider";
    player->bodyCollider = collider;
    player->deathEffect = Named("DeathEffect");
    player->respawnEffect = Named("RespawnEffect");
    player->portalEffect = Named("PortalEffect");
    player->wallJumpTrail = Named("WallJumpTrail");
    auto* game = NewLive<PauseManager>();
    game->respawnPosition = Vector3{-4.0f, 2.0f, 0.0f};
    game->currentCheckpoint = NewLive<Checkpoint>();
    static int respawns = 0, checkpointRespawns = 0;
    respawns = checkpointRespawns = 0;
    game->currentCheckpoint->onRespawn = vexrt::New<VexalEvent<>>();
    game->currentCheckpoint->onRespawn->Ctor();
    game->currentCheckpoint->onRespawn->AddCallback(vexrt::Action<>::Create(nullptr, [](vexrt::Object*) { ++checkpointRespawns; }));
    player->onRespawned = vexrt::New<VexalEvent<>>();
    player->onRespawned->Ctor();
    player->onRespawned->AddCallback(vexrt::Action<>::Create(nullptr, [](vexrt::Object*) { ++respawns; }));
    PauseManager::Instance = game;
    PlaceAt(3.0f, 1.0f);
    Body().velocity[0] = 5.0f;

    player->invulnerable = true; // inside a portal
    player->Die();
    EXPECT_FALSE(player->dead);
    EXPECT_TRUE(Fake().calls.empty());
    player->invulnerable = false;

    player->Die();
    EXPECT_TRUE(player->dead);
    EXPECT_EQ(Body().bodyType, 1);
    EXPECT_FLOAT_EQ(Body().velocity[0], 0.0f);
    EXPECT_FLOAT_EQ(Fake().poses[player].localScale[0], 0.0f);
    EXPECT_EQ(Fake().calls, (std::vector<std::string>{"SetParent Player null", "set_enabled Collider 0", "StartCoroutine", "StartCoroutine", "StartCoroutine",
                                                      "Instantiate DeathEffect at 3.000 1.000"}));
    Fake().calls.clear();
    EXPECT_TRUE(vexrt::IEnumerator::MoveNext(Fake().lastRoutine)); // the effect reset waits for the frame's end
    EXPECT_FALSE(player->effectsEnabled);
    EXPECT_EQ(Fake().calls, (std::vector<std::string>{"SetActive PortalEffect 0", "SetActive WallJumpTrail 0", "Emission RunDust 0", "Emission RunDust 0",
                                                      "Emission BoostTrail 0", "Emission WallDust 0"}));
    Fake().calls.clear();
    for (int i = 0; i < 6; ++i)
    {
        ++Fake().frameCount;
        Tweening::TweenKit::s_Runner->Step(Tweening::kNormalUpdate, Fake().frameCount, 0.02f, 0.02f);
    }
    EXPECT_FALSE(player->dead);
    EXPECT_FLOAT_EQ(Fake().poses[player].position[0], -4.0f);
    EXPECT_FLOAT_EQ(Fake().poses[player].position[1], 2.0f);
    EXPECT_FLOAT_EQ(Fake().poses[player].localScale[0], 1.0f);
    EXPECT_EQ(Body().bodyType, 0);
    EXPECT_EQ(Body().drag, 0.0f);
    EXPECT_EQ(checkpointRespawns, 1);
    EXPECT_EQ(respawns, 1);
    EXPECT_EQ(Fake().calls, (std::vector<std::string>{"StartCoroutine", "set_enabled Collider 1", "SetParent Player null", "Instantiate RespawnEffect at -4.000 2.000 under Player"}));
    EXPECT_EQ(CameraSwitcher::Instance->cameras->get_Item(0)->m_Priority, 1); // back on the first camera

    // Checkpoints off: the level starts again instead.
    auto* store = NewLive<SaveStore>();
    store->settingsFile = NewLive<SettingsDataFile>();
    store->settingsFile->data = vexrt::New<SettingsData>();
    store->settingsFile->data->Ctor();
    store->settingsFile->data->checkpointsOff = true;
    SaveStore::Instance = store;
    Fake().calls.clear();
    player->Die();
    EXPECT_EQ(Fake().calls, (std::vector<std::string>{"LoadScene 3"}));
    EXPECT_FALSE(player->dead);
}
TEST_F(GamePlayer, APortalCarriesThePlayerToTheExitAndSendsItOnAlongTheExitAtItsSpeed)
{
    auto* entry = NewLive<Portal>();
    auto* exit = NewLive<Portal>();
    exit->particles = NamedParticles("ExitParticles");
    Fake().poses[entry].position[0] = 2.0f;
    Fake().poses[exit].position[0] = 20.0f;
    Fake().poses[exit].position[1] = 6.0f;
    const Quaternion facingDown = Quaternion::AngleAxis(-90.0f, Vector3::get_forward()); // right vector (0, -1)
    std::copy(&facingDown.x, &facingDown.x + 4, Fake().poses[exit].rotation);
    player->portalDuration = 0.1f;
    player->boosting = true;
    player->hardLandingArmed = true;
    Body().velocity[0] = 6.0f;
    Body().velocity[1] = 8.0f;
    PlaceAt(0.0f, 0.0f);

    player->Teleport(entry, nullptr); // no exit: nothing happens
    EXPECT_FALSE(player->inPortal);
    player->Teleport(entry, exit);
    EXPECT_TRUE(player->inPortal && player->invulnerable && player->inputLocked);
    EXPECT_FALSE(player->hardLandingArmed);
    EXPECT_EQ(Body().bodyType, 1);
    EXPECT_FLOAT_EQ(Body().velocity[0], 0.0f);
    player->boosting = false;
    player->Teleport(exit, entry); // inside already: ignored
    player->Die();                 // and out of harm's way
    EXPECT_FALSE(player->dead);

    auto step = [](int frames) {
        for (int i = 0; i < frames; ++i)
        {
            ++Fake().frameCount;
            Tweening::TweenKit::s_Runner->Step(Tweening::kNormalUpdate, Fake().frameCount, 0.05f, 0.05f);
        }
    };
    step(2);
    EXPECT_FLOAT_EQ(X(), 2.0f);
    EXPECT_FLOAT_EQ(Fake().poses[player].localScale[0], 0.0f);
    step(2);
    EXPECT_FLOAT_EQ(X(), 20.0f);
    EXPECT_FALSE(player->inputLocked || player->invulnerable);
    EXPECT_TRUE(player->inPortal);
    EXPECT_EQ(Body().bodyType, 0);
    EXPECT_NEAR(Body().velocity[0], 0.0f, 1e-5f);
    EXPECT_NEAR(Body().velocity[1], -10.0f, 1e-4f); // |(6, 8)| along the exit's right
    EXPECT_EQ(CountCalls("Play ExitParticles 1"), 1u);
    step(2);
    EXPECT_FLOAT_EQ(Fake().poses[player].localScale[0], 1.0f);
    EXPECT_FALSE(player->inPortal);
    EXPECT_TRUE(player->boosting); // as it was on entering
    step(2);
    EXPECT_FLOAT_EQ(Fake().poses[exit].localScale[0], 1.25f); // the exit's squash
}

TEST_F(GamePlayer, LettingGoOfARopeReleasesTheRopesJointAndHold)
{
    auto* rope = NewLive<RopeSwing>();
    auto* joint = Bare<Joint2D>();
    rope->joint = joint;
    player->ropeReleaseEffect = Named("RopeReleaseEffect");
    PlayerController::Instance = player;
    Fake().enabled[joint] = true;
    player->onRope = true;
    player->rope = rope;
    player->ropeJumpForce = 10.0f;
    player->inputLocked = false;
    Frame(); // the input's first update
    EXPECT_TRUE(player->onRope);
    Frame({' '});
    EXPECT_FALSE(player->onRope);
    EXPECT_EQ(player->rope, nullptr);
    EXPECT_FALSE(Fake().enabled[joint]);
    EXPECT_TRUE(Body().freezeRotation);
    EXPECT_EQ(Body().impulses, (std::vector<std::string>{"0 10"})); // no input: straight up
}

TEST_F(GamePlayer, TheFinishRisesTurningThenDropsOntoTheGroundAndLands)
{
    for (bool flipped : {false, true})
    {
        SCOPED_TRACE(flipped);
        Fake().gravity2D[1] = flipped ? 9.81f : -9.81f;
        Fake().world.clear();
        Fake().calls.clear();
        Tweening::TweenKit::s_Runner = vexrt::New<Tweening::TweenRunner>();
        // The ground lies 3 below the start along gravity; the rise is 10 against it.
        if (flipped)
            Box(-5.0f, 3.0f, 5.0f, 20.0f, kGround);
        else
            Box(-5.0f, -20.0f, 5.0f, -3.0f, kGround);
        Fake().names[player] = "Player";
        player->finishEffect = Named("FinishEffect");
        player->finishImpactEffect = Named("FinishImpact");
        static int landings = 0;
        landings = 0;
        player->onFinishLanded = vexrt::New<VexalEvent<>>();
        player->onFinishLanded->Ctor();
        player->onFinishLanded->AddCallback(vexrt::Action<>::Create(nullptr, [](vexrt::Object*) { ++landings; }));
        PlaceAt(0.0f, 0.0f);
        Fake().poses[player].rotation[0] = Fake().poses[player].rotation[1] = Fake().poses[player].rotation[2] = 0.0f;
        Fake().poses[player].rotation[3] = 1.0f;
        Body().velocity[0] = 4.0f;

        player->FinishLevel();
        EXPECT_TRUE(player->inputLocked);
        EXPECT_EQ(Body().bodyType, 1);
        EXPECT_FLOAT_EQ(Body().velocity[0], 0.0f);
        EXPECT_EQ(CountCalls("Instantiate FinishEffect at 0.000 0.000 under Player"), 1u);
        for (int i = 0; i < 12; ++i) // 3 s
        {
            ++Fake().frameCount;
            Tweening::TweenKit::s_Runner->Step(Tweening::kNormalUpdate, Fake().frameCount, 0.25f, 0.25f);
        }
        const float dir = flipped ? -1.0f : 1.0f;
        EXPECT_FLOAT_EQ(Fake().poses[player].position[1], 10.0f * dir);
        const float* q = Fake().poses[player].rotation;
        const Quaternion rotation{q[0], q[1], q[2], q[3]};
        EXPECT_NEAR(rotation.get_eulerAngles().z, 180.0f, 1e-3f); // half a turn
        EXPECT_EQ(landings, 0);
        ++Fake().frameCount;
        Tweening::TweenKit::s_Runner->Step(Tweening::kNormalUpdate, Fake().frameCount, 0.05f, 0.05f);
        // Down by the 13 to the ground, back up by the half height: 10 - 13 + 0.75 along the rise.
        EXPECT_NEAR(Fake().poses[player].position[1], (10.0f - 13.0f + 0.75f) * dir, 1e-4f);
        EXPECT_EQ(landings, 1);
        EXPECT_FLOAT_EQ(Fake().poses[player].rotation[3], 1.0f);
        EXPECT_EQ(CountCalls("Destroy"), 1u);
        EXPECT_EQ(CountCalls("Instantiate FinishImpact at 0.000"), 1u);
        EXPECT_EQ(CountCalls("StartCoroutine"), 1u); // the rumble
    }
}
} // namespace
} // namespace gametests
