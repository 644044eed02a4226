// The player's scripts: the gravity switch every gravity-relative rule reads, the input actions
// and their bindings, the camera helpers, and the player controller.
#pragma once
#include "Managed/Engine/Physics2D/Physics2D.h"
#include "Managed/Engine/YieldInstructions.h"
#include "Managed/Game/Level/LevelTypes.h"
#include "Managed/Packages/Input/InputKit.h"

namespace Brellix::Game
{
using VexalEngine::Coroutine;
using VexalEngine::RaycastHit2D;

// Told after every real change of the gravity's direction.
#define VX_MEMBERS_GravityChangedHandler(F, S, M, X)
class GravityChangedHandler : public vexrt::Action<>
{
    VX_CLASS(GravityChangedHandler, vexrt::Action<>, kGameNamespace, "GravityChangedHandler", kGameImage, TypeAttr::Public | TypeAttr::Sealed)
};

// The world gravity's direction, kept across scene loads.
#define VX_MEMBERS_GravitySwitcher(F, S, M, X) \
    S(bool, gravityDown, FieldAttr::Public) \
    S(GravityChangedHandler*, gravityChanged, FieldAttr::Public) \
    M(".cctor", &GravitySwitcher::StaticCtor, MethodAttr::Private | MethodAttr::Static | MethodAttr::SpecialName | MethodAttr::RTSpecialName) \
    M("SetGravity", &GravitySwitcher::SetGravity, MethodAttr::Public | MethodAttr::Static) \
    M("Toggle", &GravitySwitcher::Toggle, MethodAttr::Public) \
    M("FlipUp", &GravitySwitcher::FlipUp, MethodAttr::Public) \
    M("FlipDown", &GravitySwitcher::FlipDown, MethodAttr::Public) \
    M("ResetWorldGravity", &GravitySwitcher::ResetWorldGravity, MethodAttr::Public) \
    M("IsFlipped", &GravitySwitcher::IsFlipped, MethodAttr::Public | MethodAttr::Static) \
    M("UpSign", &GravitySwitcher::UpSign, MethodAttr::Public | MethodAttr::Static) \
    M("DefaultGravity", &GravitySwitcher::DefaultGravity, MethodAttr::Public | MethodAttr::Static) \
    M("CurrentGravity", &GravitySwitcher::CurrentGravity, MethodAttr::Public | MethodAttr::Static)
class GravitySwitcher : public MonoBehaviour
{
    VX_CLASS(GravitySwitcher, MonoBehaviour, kGameNamespace, "GravitySwitcher", kGameImage, TypeAttr::Public)
    static constexpr float kGravity = 9.81f;
    static void StaticCtor() { gravityDown = true; }
    // Writes both worlds' gravity and tells the listeners only when the direction changes.
    static void SetGravity(bool down);
    void Toggle();
    void FlipUp() { SetGravity(false); }
    void FlipDown() { SetGravity(true); }
    // The worlds pull down again; the flag and the listeners are left as they are.
    void ResetWorldGravity();
    // Both read the 2D world, not the flag; inline, as the player asks them many times a frame.
    static bool IsFlipped() { return VexalEngine::Physics2D::get_gravity().y > 0.0f; }
    static float UpSign() { return -VexalEngine::Mathf::Sign(VexalEngine::Physics2D::get_gravity().y); }
    static Vector2 DefaultGravity() { return Vector2{0.0f, -kGravity}; }
    static Vector2 CurrentGravity();
};

// The game's actions, named in GameLiterals.h; the binding store creates them and adds their
// default bindings.
#define VX_MEMBERS_GameActions(F, S, M, X) \
    F(InputKit::Action*, left, FieldAttr::Public) \
    F(InputKit::Action*, right, FieldAttr::Public) \
    F(InputKit::Action*, down, FieldAttr::Public) \
    F(InputKit::Action*, up, FieldAttr::Public) \
    F(InputKit::Action*, jump, FieldAttr::Public) \
    F(InputKit::Action*, restart, FieldAttr::Public) \
    F(InputKit::OneAxisAction*, horizontal, FieldAttr::Public) \
    F(InputKit::TwoAxisAction*, move, FieldAttr::Public) \
    M("Create", &GameActions::Create, MethodAttr::Public | MethodAttr::Static)
class GameActions : public InputKit::ActionSet
{
    VX_CLASS(GameActions, InputKit::ActionSet, kGameNamespace, "GameActions", kGameImage, TypeAttr::Public)
    // The actions with their default bindings, listening refusing Escape.
    static GameActions* Create();
};

// The menus' actions, named in GameLiterals.h.
#define VX_MEMBERS_MenuActions(F, S, M, X) \
    F(InputKit::Action*, menuAction1, FieldAttr::Public) \
    F(InputKit::Action*, menuAction2, FieldAttr::Public) \
    F(InputKit::Action*, backAction, FieldAttr::Public) \
    F(InputKit::Action*, menuAction4, FieldAttr::Public) \
    F(InputKit::Action*, menuAction5, FieldAttr::Public) \
    VX_GAME_CTOR(M, MenuActions)
class MenuActions : public InputKit::ActionSet
{
    VX_CLASS(MenuActions, InputKit::ActionSet, kGameNamespace, "MenuActions", kGameImage, TypeAttr::Public)
    // Makes the five actions, with no bindings.
    void Ctor();
};

// The input manager, one per game: both action sets, their stored bindings and the rumble.
#define VX_MEMBERS_BindingStore(F, S, M, X) \
    S(BindingStore*, Instance, FieldAttr::Public) \
    F(GameActions*, actions, FieldAttr::Public) \
    F(MenuActions*, menuActions, FieldAttr::Public) \
    F(GameObject*, activateOnStart, FieldAttr::Public) \
    F(Coroutine*, vibrationRoutine, FieldAttr::Private | FieldAttr::NotSerialized) \
    M("Awake", &BindingStore::Awake, MethodAttr::Private) \
    M("Start", &BindingStore::Start, MethodAttr::Private) \
    M("CreateActions", &BindingStore::CreateActions, MethodAttr::Public) \
    M("LoadBindings", &BindingStore::LoadBindings, MethodAttr::Public) \
    M("SaveBindings", &BindingStore::SaveBindings, MethodAttr::Public) \
    M("ListenForBinding", &BindingStore::ListenForBinding, MethodAttr::Public) \
    M("Vibrate", &BindingStore::Vibrate, MethodAttr::Public) \
    M("StopVibration", &BindingStore::StopVibration, MethodAttr::Public)
class BindingStore : public MonoBehaviour
{
    VX_CLASS(BindingStore, MonoBehaviour, kGameNamespace, "BindingStore", kGameImage, TypeAttr::Public)
    // A second copy switches its object off; the first is kept across scene loads.
    void Awake();
    void Start();
    void CreateActions();
    // The player's bindings from the settings record, unless it never stored any.
    void LoadBindings();
    void SaveBindings();
    // The next accepted input replaces the action's second binding.
    void ListenForBinding(InputKit::Action* action);
    // Rumbles for `seconds` of game time; a new rumble replaces a running one.
    void Vibrate(float intensity, float seconds);
    void StopVibration();

private:
    vexrt::Coroutine Rumble(float intensity, float seconds);
};

// The binding at index 1 of an action, the one the settings screen rebinds.
InputKit::Binding* SecondBinding(InputKit::Action* action);

// A settings-screen button that rebinds one action's second binding.
#define VX_MEMBERS_RebindButton(F, S, M, X) \
    F(int32_t, actionIndex, FieldAttr::Public) \
    F(InputKit::Binding*, shownBinding, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(InputKit::Action*, action, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(UIGraphic*, highlight, FieldAttr::Public) \
    F(UIText*, label, FieldAttr::Public) \
    M("Start", &RebindButton::Start, MethodAttr::Private) \
    M("Update", &RebindButton::Update, MethodAttr::Private) \
    M("OnClick", &RebindButton::OnClick, MethodAttr::Public)
class RebindButton : public MonoBehaviour
{
    VX_CLASS(RebindButton, MonoBehaviour, kGameNamespace, "RebindButton", kGameImage, TypeAttr::Public)
    void Start();
    // Lit while listening; a changed binding is shown and saved at once.
    void Update();
    void OnClick();

private:
    // Left, right, jump or restart of the binding store's actions; null for another index.
    InputKit::Action* ChosenAction();
};

// Hands the menu actions to the kit's UI input module beside it.
#define VX_MEMBERS_InputModuleLink(F, S, M, X) M("Start", &InputModuleLink::Start, MethodAttr::Private)
class InputModuleLink : public MonoBehaviour
{
    VX_CLASS(InputModuleLink, MonoBehaviour, kGameNamespace, "InputModuleLink", kGameImage, TypeAttr::Public)
    // After the binding store made its actions in its own Start.
    void Start();
};

// The three optional displays' toggles of the settings and pause screens.
#define VX_MEMBERS_OptionToggles(F, S, M, X) \
    F(UIToggle*, timerToggle, FieldAttr::Public) \
    F(UIToggle*, deathCounterToggle, FieldAttr::Public) \
    F(UIToggle*, thirdDisplayToggle, FieldAttr::Public) \
    F(bool, initialized, FieldAttr::Private | FieldAttr::NotSerialized) \
    M("OnEnable", &OptionToggles::OnEnable, MethodAttr::Private) \
    M("ToggleTimer", &OptionToggles::ToggleTimer, MethodAttr::Public) \
    M("ToggleDeathCounter", &OptionToggles::ToggleDeathCounter, MethodAttr::Public) \
    M("ToggleThirdDisplay", &OptionToggles::ToggleThirdDisplay, MethodAttr::Public) \
    M("TogglePausedTimer", &OptionToggles::TogglePausedTimer, MethodAttr::Public) \
    M("TogglePausedDeathCounter", &OptionToggles::TogglePausedDeathCounter, MethodAttr::Public) \
    M("TogglePausedThirdDisplay", &OptionToggles::TogglePausedThirdDisplay, MethodAttr::Public)
class OptionToggles : public MonoBehaviour
{
    VX_CLASS(OptionToggles, MonoBehaviour, kGameNamespace, "OptionToggles", kGameImage, TypeAttr::Public)
    // The stored states on the first enable; every enable grows the toggles back after 0.4 s.
    void OnEnable();
    // The settings screen's handlers: each flips its stored flag (and saves).
    void ToggleTimer();
    void ToggleDeathCounter();
    void ToggleThirdDisplay();
    // The pause screen's: each flips the display state restored on resume and stores it.
    void TogglePausedTimer() { TogglePaused(0); }
    void TogglePausedDeathCounter() { TogglePaused(1); }
    void TogglePausedThirdDisplay() { TogglePaused(2); }

private:
    void TogglePaused(int32_t display);
    vexrt::Coroutine GrowBack();
};

// A tap on the screen's right half jumps, while the kit reports touch input in use.
#define VX_MEMBERS_ScreenTapInput(F, S, M, X) \
    F(InputKit::TouchManager*, touchInput, FieldAttr::Public) \
    M("Update", &ScreenTapInput::Update, MethodAttr::Private)
class ScreenTapInput : public MonoBehaviour
{
    VX_CLASS(ScreenTapInput, MonoBehaviour, kGameNamespace, "ScreenTapInput", kGameImage, TypeAttr::Public)
    void Update();
};

// The window the camera keeps the player in, in world units.
#define VX_MEMBERS_FocusArea(F, S, M, X) \
    F(Vector2, centre, FieldAttr::Public) \
    F(Vector2, velocity, FieldAttr::Public) \
    F(float, left, FieldAttr::Public) \
    F(float, right, FieldAttr::Public) \
    F(float, top, FieldAttr::Public) \
    F(float, bottom, FieldAttr::Public)
struct FocusArea
{
    VX_STRUCT(FocusArea, kGameNamespace, "FocusArea", kGameImage, TypeAttr::Public | TypeAttr::Serializable)
    // `size` wide, standing on the bottom of `bounds`, centred on it across.
    static FocusArea Around(VexalEngine::Bounds bounds, Vector2 size);
    // Moves only by what `bounds` sticks out on each axis; `velocity` is that shift.
    void Follow(VexalEngine::Bounds bounds);
};

class PlayerController;
#define VX_MEMBERS_CameraFollow(F, S, M, X) \
    F(PlayerController*, player, FieldAttr::Public) \
    F(float, verticalOffset, FieldAttr::Public) \
    F(float, lookAheadDistance, FieldAttr::Public) \
    F(float, lookSmoothTime, FieldAttr::Public) \
    F(Vector2, focusAreaSize, FieldAttr::Public) \
    F(FocusArea, focusArea, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(float, currentLookAhead, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(float, targetLookAhead, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(float, lookAheadDirection, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(float, lookAheadVelocity, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(bool, lookAheadStopped, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(Transform*, cameraTransform, FieldAttr::Private | FieldAttr::NotSerialized) \
    M("Awake", &CameraFollow::Awake, MethodAttr::Private) \
    M("Start", &CameraFollow::Start, MethodAttr::Private) \
    M("LateUpdate", &CameraFollow::LateUpdate, MethodAttr::Private) \
    M("Shake", &CameraFollow::Shake, MethodAttr::Public)
// Keeps the camera on the player with a focus area and a look-ahead the way it runs.
class CameraFollow : public MonoBehaviour
{
    VX_CLASS(CameraFollow, MonoBehaviour, kGameNamespace, "CameraFollow", kGameImage, TypeAttr::Public)
    void Awake() { cameraTransform = TransformOf(this); }
    // After the player registered itself in its Awake.
    void Start();
    // Still while the game is paused.
    void LateUpdate();
    void Shake(float duration, float strength, int32_t vibrato, float randomness);
};

#define VX_MEMBERS_CameraShake(F, S, M, X) \
    S(CameraShake*, Instance, FieldAttr::Public) \
    F(Transform*, target, FieldAttr::Public) \
    F(Vector3, offset, FieldAttr::Public) \
    F(float, followSpeed, FieldAttr::Public) \
    F(float, shakeTimer, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(float, shakeMagnitude, FieldAttr::Private | FieldAttr::NotSerialized) \
    VX_GAME_CTOR(M, CameraShake) \
    M("Awake", &CameraShake::Awake, MethodAttr::Private) \
    M("OnStart", &CameraShake::OnStart, MethodAttr::Public | MethodAttr::Virtual) \
    M("LateUpdate", &CameraShake::LateUpdate, MethodAttr::Private) \
    M("Shake", &CameraShake::Shake, MethodAttr::Public)
// Follows a target with a lag and shakes by random offsets.
class CameraShake : public MusicReactor
{
    VX_CLASS(CameraShake, MusicReactor, kGameNamespace, "CameraShake", kGameImage, TypeAttr::Public)
    void Ctor()
    {
        MusicReactor::Ctor();
        followSpeed = 10.0f;
    }
    void Awake();
    void OnStart() override;
    // The shake, then the lagging follow scaled by the fixed step.
    void LateUpdate();
    void Shake(float magnitude, float seconds);
};

using VirtualCameraList = vexrt::List<VirtualCamera*>;
#define VX_MEMBERS_CameraSwitcher(F, S, M, X) \
    S(CameraSwitcher*, Instance, FieldAttr::Public) \
    F(int32_t, currentIndex, FieldAttr::Public) \
    F(VirtualCameraList*, cameras, FieldAttr::Public) \
    M("Start", &CameraSwitcher::Start, MethodAttr::Private) \
    M("SwitchTo", &CameraSwitcher::SwitchTo, MethodAttr::Public) \
    M("Shake", &CameraSwitcher::Shake, MethodAttr::Public)
class CameraSwitcher : public MonoBehaviour
{
    VX_CLASS(CameraSwitcher, MonoBehaviour, kGameNamespace, "CameraSwitcher", kGameImage, TypeAttr::Public)
    void Start();
    // Every listed camera drops to priority 0, then the one at `index` rises to 1 and goes live.
    void SwitchTo(int32_t index);
    // A fading position shake of the current camera, stepped in the late update.
    void Shake(float duration, float strength, int32_t vibrato, float randomness);
};

#define VX_MEMBERS_IntroZoom(F, S, M, X) \
    F(VirtualCamera*, virtualCamera, FieldAttr::Public) \
    M("Start", &IntroZoom::Start, MethodAttr::Private)
// The level's opening zoom out; the player moves and the timer runs once it ends.
class IntroZoom : public MonoBehaviour
{
    VX_CLASS(IntroZoom, MonoBehaviour, kGameNamespace, "IntroZoom", kGameImage, TypeAttr::Public)
    void Start();
    float Size() { return Alive(virtualCamera)->m_Lens.OrthographicSize; }
    void SetSize(float size) { Alive(virtualCamera)->m_Lens.OrthographicSize = size; }
    void Zoomed();
};

// Placed under the objects the player lists; the player hands each its reference when it starts.
#define VX_MEMBERS_ReferenceHolder(F, S, M, X) F(VexalEngine::Object*, held, FieldAttr::Public)
class ReferenceHolder : public MonoBehaviour
{
    VX_CLASS(ReferenceHolder, MonoBehaviour, kGameNamespace, "ReferenceHolder", kGameImage, TypeAttr::Public)
};

class PlayerController;
// The steps of the player's portal crossing, told by the tweens' completions.
#define VX_MEMBERS_PlayerTransit(F, S, M, X) \
    F(PlayerController*, player, FieldAttr::Public) \
    F(Portal*, exit, FieldAttr::Public) \
    F(Vector2, velocity, FieldAttr::Public) \
    F(bool, boosting, FieldAttr::Public)
class PlayerTransit : public vexrt::Object
{
    VX_CLASS(PlayerTransit, vexrt::Object, kGameNamespace, "PlayerTransit", kGameImage, TypeAttr::NotPublic | TypeAttr::Sealed)
    void Shrunk();
    void Crossed();
    void Grown();
};

// The steps of the finish sequence, told by the tweens' completions.
#define VX_MEMBERS_PlayerFinish(F, S, M, X) \
    F(PlayerController*, player, FieldAttr::Public) \
    F(VexalEngine::Object*, effect, FieldAttr::Public) \
    F(float, direction, FieldAttr::Public)
class PlayerFinish : public vexrt::Object
{
    VX_CLASS(PlayerFinish, vexrt::Object, kGameNamespace, "PlayerFinish", kGameImage, TypeAttr::NotPublic | TypeAttr::Sealed)
    void Risen();
    void Landed();
};

// The one player character of a level. Angles are degrees, times seconds. The fields named
// spare... are stored for the level data but read by no rule of the game.
#define VX_MEMBERS_PlayerController(F, S, M, X) \
    S(PlayerController*, Instance, FieldAttr::Public) \
    F(bool, inputLocked, FieldAttr::Public) \
    F(float, moveSpeed, FieldAttr::Public) \
    F(float, boostSpeed, FieldAttr::Public) \
    F(bool, boosting, FieldAttr::Public) \
    F(float, spareTime, FieldAttr::Public) \
    F(float, spareTimeCopy, FieldAttr::Public) \
    F(bool, onWall, FieldAttr::Public) \
    F(float, wallSlideDrag, FieldAttr::Public) \
    F(int32_t, spareCount, FieldAttr::Public) \
    F(float, spareLength, FieldAttr::Public) \
    F(LayerMask, wallMask, FieldAttr::Public) \
    F(float, wallRejoinDelay, FieldAttr::Public) \
    F(float, wallRejoinTimer, FieldAttr::Public) \
    F(float, wallAngleTolerance, FieldAttr::Public) \
    F(float, maxGroundAngle, FieldAttr::Public) \
    F(float, jumpSpeed, FieldAttr::Public) \
    F(float, wallJumpForce, FieldAttr::Public) \
    F(BoolArray*, jumpBuffer, FieldAttr::Public) \
    F(int32_t, jumpBufferIndex, FieldAttr::Public) \
    F(float, wallJumpTimer, FieldAttr::Public) \
    F(float, landingLockTimer, FieldAttr::Public) \
    F(float, wallStickTimer, FieldAttr::Public) \
    F(float, launchLockTimer, FieldAttr::Public) \
    F(bool, hardLandingArmed, FieldAttr::Public) \
    F(float, hardLandingSpeed, FieldAttr::Public) \
    F(bool, onRope, FieldAttr::Public) \
    F(float, ropeJumpForce, FieldAttr::Public) \
    F(RopeSwing*, rope, FieldAttr::Public) \
    F(bool, scaleOverridden, FieldAttr::Public) \
    F(bool, facingFlag, FieldAttr::Public) \
    F(float, turnSign, FieldAttr::Public) \
    F(float, hoverTimer, FieldAttr::Public) \
    F(float, portalDuration, FieldAttr::Public) \
    F(bool, inPortal, FieldAttr::Public) \
    F(bool, invulnerable, FieldAttr::Public) \
    F(BoolArray*, groundHistory, FieldAttr::Public) \
    F(int32_t, groundHistoryIndex, FieldAttr::Public) \
    F(bool, wasGrounded, FieldAttr::Public) \
    F(int32_t, rayCount, FieldAttr::Public) \
    F(float, groundRayLength, FieldAttr::Public) \
    F(LayerMask, groundMask, FieldAttr::Public) \
    F(float, moveInput, FieldAttr::Public) \
    F(BindingStore*, input, FieldAttr::Public) \
    F(float, baseGravityScale, FieldAttr::Public) \
    F(float, spareSpeed, FieldAttr::Public) \
    F(float, groundAngle, FieldAttr::Public) \
    F(float, wallAngle, FieldAttr::Public) \
    F(Vector3, groundEuler, FieldAttr::Public) \
    F(bool, effectsEnabled, FieldAttr::Public) \
    F(ParticleSystem*, runDust, FieldAttr::Public) \
    F(ParticleSystem*, wallDust, FieldAttr::Public) \
    F(ParticleSystem*, boostTrail, FieldAttr::Public) \
    F(ParticleSystem*, fallTrail, FieldAttr::Public) \
    F(ParticleSystem::EmissionModule, runDustEmission, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(ParticleSystem::EmissionModule, boostTrailEmission, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(ParticleSystem::EmissionModule, wallDustEmission, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(ParticleSystem::EmissionModule, fallTrailEmission, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(ParticleSystem::VelocityOverLifetimeModule, wallDustVelocity, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(GameObject*, wallJumpTrail, FieldAttr::Public) \
    F(GameObject*, portalEffect, FieldAttr::Public) \
    F(GameObject*, wallJumpEffect, FieldAttr::Public) \
    F(GameObject*, boostEffect, FieldAttr::Public) \
    F(GameObject*, hardLandingEffect, FieldAttr::Public) \
    F(GameObject*, deathEffect, FieldAttr::Public) \
    F(GameObject*, respawnEffect, FieldAttr::Public) \
    F(GameObject*, ropeReleaseEffect, FieldAttr::Public) \
    F(GameObject*, finishEffect, FieldAttr::Public) \
    F(GameObject*, finishImpactEffect, FieldAttr::Public) \
    F(RaycastHit2D, leftWallHit, FieldAttr::Public) \
    F(RaycastHit2D, rightWallHit, FieldAttr::Public) \
    F(Rigidbody2D*, body, FieldAttr::Public) \
    F(Transform*, cachedTransform, FieldAttr::Public) \
    F(Collider2D*, bodyCollider, FieldAttr::Public) \
    F(GameObjectList*, referenceHolders, FieldAttr::Public) \
    F(VexalEngine::Object*, heldReference, FieldAttr::Public) \
    F(VexalEvent<>*, onRespawned, FieldAttr::Public) \
    F(VexalEvent<>*, onFinishLanded, FieldAttr::Public) \
    F(bool, dead, FieldAttr::Public) \
    VX_GAME_CTOR(M, PlayerController) \
    M("Awake", &PlayerController::Awake, MethodAttr::Private) \
    M("Start", &PlayerController::Start, MethodAttr::Private) \
    M("Update", &PlayerController::Update, MethodAttr::Private) \
    M("FixedUpdate", &PlayerController::FixedUpdate, MethodAttr::Private) \
    M("OnJumpPressed", &PlayerController::OnJumpPressed, MethodAttr::Public) \
    M("Launch", &PlayerController::Launch, MethodAttr::Public) \
    M("StartBoost", &PlayerController::StartBoost, MethodAttr::Public) \
    M("StopAndLock", &PlayerController::StopAndLock, MethodAttr::Public) \
    M("OnRopeAttached", &PlayerController::OnRopeAttached, MethodAttr::Public) \
    M("IsGrounded", &PlayerController::IsGrounded, MethodAttr::Public) \
    M("Die", &PlayerController::Die, MethodAttr::Public) \
    M("OnRespawned", &PlayerController::OnRespawned, MethodAttr::Private) \
    M("Teleport", &PlayerController::Teleport, MethodAttr::Public) \
    M("FinishLevel", &PlayerController::FinishLevel, MethodAttr::Public)
class PlayerController : public MonoBehaviour
{
    VX_CLASS(PlayerController, MonoBehaviour, kGameNamespace, "PlayerController", kGameImage, TypeAttr::Public)
    static constexpr int32_t kJumpBufferLength = 12;
    static constexpr int32_t kGroundHistoryLength = 6;
    void Ctor();
    void Awake();
    void Start();
    // Input, ground and walls, lock-out timers and the body's drag and gravity, each frame.
    void Update();
    // Runs along the ground (or straight in the air) with the smoothed input.
    void FixedUpdate() { Move(); }
    // A ground jump, a jump off a rope, or a press kept for a wall met in the next frames.
    void OnJumpPressed();
    void Launch(Vector3 impulse);
    void StartBoost();
    void StopAndLock(bool stop, float seconds);
    void OnRopeAttached() {}
    // Any ground hit in the last six frames.
    bool IsGrounded();
    // Flies back to the respawn point, or restarts the level when checkpoints are off.
    void Die();
    void OnRespawned();
    // Shrinks into the entry, crosses to the exit and leaves along its facing at the same speed.
    void Teleport(Portal* entry, Portal* exit);
    // Rises turning, drops onto the ground below and lands with a shake.
    void FinishLevel();

    void ReadInput();
    void CheckGround();
    void CheckWalls();
    void WallSlide();
    void Move();
    void Jump();
    void RopeJump();
    // Lets go of the rope: the body stops turning and an effect marks the spot.
    void ReleaseRope();
    void WallJump();
    void HardLanding();
    void LeaveWall();
    bool IsSlidingDown();
    bool IsJumpBuffered();
    void SetJumpBuffer(bool value);
    void UpdateEffects();

private:
    vexrt::Coroutine ClearGroundHistoryNextFrame();
    vexrt::Coroutine DetachNextFrame();
    vexrt::Coroutine ResetEffects();
    // A quarter turn more of the world rotation, the way the player faces.
    void TurnQuarter();
    float VerticalVelocity();
};

} // namespace Brellix::Game
