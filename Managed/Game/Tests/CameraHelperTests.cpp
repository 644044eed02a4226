// The camera helpers over the camera rig: the focus area and look-ahead of the follow, the
// switcher's priorities and the rig's cut to the live camera, and the level's intro zoom.
#include <gtest/gtest.h>
#include "Managed/Engine/Camera.h"
#include "Managed/Game/Menus/MenuTypes.h"
#include "Managed/Game/Player/PlayerTypes.h"
#include "Managed/Game/Tests/GameFakeEngine.h"

namespace gametests
{
namespace
{
using namespace Brellix::Game;
using VexalEngine::GameObject;
using VexalEngine::Rigidbody2D;
using VexalEngine::Transform;

class GameCamera : public ::testing::Test
{
protected:
    PlayerController* player = nullptr;
    VexalEngine::Collider2D* collider = nullptr;
    CameraFollow* follow = nullptr;

    void SetUp() override
    {
        InstallGameFakes();
        Fake().Clear();
        Tweening::TweenKit::s_Runner = vexrt::New<Tweening::TweenRunner>();
        player = NewLive<PlayerController>();
        collider = Bare<VexalEngine::Collider2D>();
        player->bodyCollider = collider;
        PlayerController::Instance = player;
        follow = NewLive<CameraFollow>();
        follow->focusAreaSize = Vector2{3.0f, 5.0f};
        follow->verticalOffset = 1.0f;
        follow->lookAheadDistance = 2.0f;
        follow->lookSmoothTime = 0.5f;
        PlayerAt(0.0f, 0.0f);
        follow->Awake();
        follow->Start();
    }
    void TearDown() override
    {
        PlayerController::Instance = nullptr;
        PauseManager::Instance = nullptr;
        Tweening::TweenKit::s_Runner = nullptr;
    }
    // The player's box, 1.5 across, centred at (x, y).
    void PlayerAt(float x, float y) { Fake().bounds[collider] = {x, y, 0.75f, 0.75f}; }
    float CameraX() { return Fake().poses[follow].position[0]; }
    float CameraY() { return Fake().poses[follow].position[1]; }
};

TEST_F(GameCamera, TheFocusAreaMovesOnlyByWhatThePlayerSticksOutOfIt)
{
    // 3 wide around x 0, standing on the box's bottom (-0.75), 5 high: centre (0, 1.75).
    follow->LateUpdate();
    EXPECT_FLOAT_EQ(CameraX(), 0.0f);
    EXPECT_FLOAT_EQ(CameraY(), 1.75f + 1.0f);
    EXPECT_FLOAT_EQ(Fake().poses[follow].position[2], -10.0f);
    PlayerAt(0.7f, 1.0f); // still inside on both axes
    follow->LateUpdate();
    EXPECT_FLOAT_EQ(CameraX(), 0.0f);
    EXPECT_FLOAT_EQ(CameraY(), 2.75f);

    // Out by 0.25 on the right and 0.5 below; standing still, the look-ahead target freezes.
    PlayerAt(1.0f, -0.5f);
    follow->LateUpdate();
    EXPECT_FLOAT_EQ(follow->focusArea.left, -1.25f);
    EXPECT_FLOAT_EQ(follow->focusArea.right, 1.75f);
    EXPECT_FLOAT_EQ(follow->focusArea.bottom, -1.25f);
    EXPECT_FLOAT_EQ(follow->focusArea.velocity.x, 0.25f);
    EXPECT_FLOAT_EQ(follow->focusArea.velocity.y, -0.5f);
    EXPECT_FLOAT_EQ(CameraX(), 0.25f + follow->currentLookAhead);
    EXPECT_FLOAT_EQ(CameraY(), 1.25f + 1.0f);

    // Paused: nothing moves.
    Fake().timeScale = 0.0f;
    PlayerAt(9.0f, 9.0f);
    Fake().poses[follow].position[0] = 42.0f;
    follow->LateUpdate();
    EXPECT_FLOAT_EQ(CameraX(), 42.0f);
    EXPECT_FLOAT_EQ(follow->focusArea.right, 1.75f);
}

TEST_F(GameCamera, TurningBackFreezesTheLookAheadAQuarterOfTheWayToTheOldSide)
{
    player->moveInput = 1.0f;
    PlayerAt(1.0f, 0.0f); // the area moves right with the input
    follow->LateUpdate();
    EXPECT_FLOAT_EQ(follow->targetLookAhead, 2.0f);
    const float current = follow->currentLookAhead;
    EXPECT_GT(current, 0.0f);
    EXPECT_LT(current, 2.0f);

    player->moveInput = -0.5f; // turning while the area still moves right
    PlayerAt(1.5f, 0.0f);
    follow->LateUpdate();
    EXPECT_TRUE(follow->lookAheadStopped);
    EXPECT_FLOAT_EQ(follow->targetLookAhead, current + (2.0f - current) * 0.25f);
    const float frozen = follow->targetLookAhead;
    PlayerAt(2.0f, 0.0f);
    follow->LateUpdate();
    EXPECT_FLOAT_EQ(follow->targetLookAhead, frozen); // stays frozen while stopped

    PlayerAt(-3.0f, 0.0f); // now the area moves left with the input
    follow->LateUpdate();
    EXPECT_FALSE(follow->lookAheadStopped);
    EXPECT_FLOAT_EQ(follow->targetLookAhead, -2.0f);
}

TEST_F(GameCamera, SwitchingRaisesOneCameraAndTheRigCutsToIt)
{
    auto* switcher = NewLive<CameraSwitcher>();
    switcher->cameras = VirtualCameraList::Create();
    VirtualCamera* cameras[3];
    for (int i = 0; i < 3; ++i)
    {
        cameras[i] = NewLive<VirtualCamera>();
        cameras[i]->m_Priority = 5;
        cameras[i]->m_Lens.OrthographicSize = 4.0f + float(i);
        Fake().poses[cameras[i]].position[0] = 10.0f * float(i);
        cameras[i]->OnEnable();
        switcher->cameras->Add(cameras[i]);
    }
    EXPECT_FLOAT_EQ(cameras[0]->m_Lens.OrthographicSize, 4.0f);
    EXPECT_FLOAT_EQ(NewLive<VirtualCamera>()->m_Lens.OrthographicSize, 10.0f); // the lens's default size

    auto* brain = NewLive<Framix::FramixBrain>();
    auto* camera = Bare<VexalEngine::Camera>();
    Fake().components[brain] = camera;
    switcher->SwitchTo(2);
    EXPECT_EQ(switcher->currentIndex, 2);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(cameras[i]->m_Priority, i == 2 ? 1 : 0);
    brain->LateUpdate();
    EXPECT_EQ(brain->get_LiveCamera(), cameras[2]);
    EXPECT_FLOAT_EQ(Fake().poses[brain].position[0], 20.0f);
    EXPECT_FLOAT_EQ(Fake().orthographicSizes[camera], 6.0f);

    cameras[2]->OnDisable(); // a disabled camera never goes live
    switcher->SwitchTo(1);
    cameras[0]->m_Priority = 1; // a tie goes to the earlier enabled camera
    brain->LateUpdate();
    EXPECT_EQ(brain->get_LiveCamera(), cameras[0]);

    EXPECT_THROW(switcher->SwitchTo(3), vexrt::ManagedException);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(cameras[i]->m_Priority, 0); // every camera was lowered first
    for (VirtualCamera* c : cameras)
        c->OnDisable();
}

TEST_F(GameCamera, TheIntroZoomGrowsFromATenthAndThenFreesThePlayerAndTheTimer)
{
    auto* zoom = NewLive<IntroZoom>();
    zoom->virtualCamera = NewLive<VirtualCamera>();
    zoom->virtualCamera->m_Lens.OrthographicSize = 8.0f;
    auto* game = NewLive<PauseManager>();
    PauseManager::Instance = game;
    player->inputLocked = true;
    zoom->Start();
    EXPECT_FLOAT_EQ(zoom->virtualCamera->m_Lens.OrthographicSize, 0.1f);
    for (int i = 0; i < 7; ++i)
    {
        ++Fake().frameCount;
        Tweening::TweenKit::s_Runner->Step(Tweening::kNormalUpdate, Fake().frameCount, 0.25f, 0.25f);
    }
    EXPECT_GT(zoom->virtualCamera->m_Lens.OrthographicSize, 0.1f);
    EXPECT_LT(zoom->virtualCamera->m_Lens.OrthographicSize, 8.0f);
    EXPECT_TRUE(player->inputLocked);
    EXPECT_FALSE(game->timerRunning);
    ++Fake().frameCount;
    Tweening::TweenKit::s_Runner->Step(Tweening::kNormalUpdate, Fake().frameCount, 0.25f, 0.25f);
    EXPECT_FLOAT_EQ(zoom->virtualCamera->m_Lens.OrthographicSize, 8.0f);
    EXPECT_FALSE(player->inputLocked);
    EXPECT_TRUE(game->timerRunning);
}
// A level left mid-zoom destroys the zoom: its tween ends with it, neither growing the lens any
// further nor freeing the player of the next level.
TEST_F(GameCamera, TheIntroZoomsTweenEndsWithTheZoom)
{
    auto* zoom = NewLive<IntroZoom>();
    zoom->virtualCamera = NewLive<VirtualCamera>();
    zoom->virtualCamera->m_Lens.OrthographicSize = 8.0f;
    auto* game = NewLive<PauseManager>();
    PauseManager::Instance = game;
    player->inputLocked = true;
    zoom->Start();
    ++Fake().frameCount;
    Tweening::TweenKit::s_Runner->Step(Tweening::kNormalUpdate, Fake().frameCount, 0.25f, 0.25f);
    const float reached = zoom->virtualCamera->m_Lens.OrthographicSize;
    zoom->m_CachedPtr = nullptr;
    for (int i = 0; i < 10; ++i)
    {
        ++Fake().frameCount;
        Tweening::TweenKit::s_Runner->Step(Tweening::kNormalUpdate, Fake().frameCount, 0.25f, 0.25f);
    }
    EXPECT_EQ(zoom->virtualCamera->m_Lens.OrthographicSize, reached);
    EXPECT_TRUE(player->inputLocked);
    EXPECT_FALSE(game->timerRunning);
}
TEST_F(GameCamera, TheShakeCameraLagsBehindItsTargetAndShakesForItsTime)
{
    auto* shake = NewLive<CameraShake>();
    auto* target = Bare<Transform>();
    shake->target = target;
    Fake().poses[shake].position[2] = -10.0f;
    shake->Awake();
    EXPECT_EQ(CameraShake::Instance, shake);
    shake->OnStart(); // the offset is where the camera stands: (0, 0, -10)
    Fake().poses[target].position[0] = 10.0f;
    Fake().fixedDeltaTime = 0.02f;
    shake->shakeTimer = -1.0f; // not shaking
    shake->LateUpdate();
    // A fifth of the way (10 x 0.02) to the target plus the offset.
    EXPECT_FLOAT_EQ(Fake().poses[shake].position[0], 2.0f);
    EXPECT_FLOAT_EQ(Fake().poses[shake].position[2], -10.0f);

    shake->Shake(0.5f, 0.03f);
    Fake().deltaTime = 0.02f;
    shake->LateUpdate(); // shaken by (0.6, -0.8) x 0.5, then the lag
    EXPECT_FLOAT_EQ(Fake().poses[shake].position[0], 2.3f + (10.0f - 2.3f) * 0.2f);
    EXPECT_FLOAT_EQ(Fake().poses[shake].position[1], -0.4f * 0.8f);
    shake->LateUpdate(); // 0.01 left: shaken once more
    shake->LateUpdate(); // below zero: no shake
    EXPECT_LT(shake->shakeTimer, 0.0f);
    CameraShake::Instance = nullptr;
}
} // namespace
} // namespace gametests
