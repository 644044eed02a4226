#include <cmath>
#include "Managed/Engine/Mathf.h"
#include "Managed/Engine/Quaternion.h"
#include "Managed/Engine/SceneManagement.h"
#include "Managed/Engine/Time.h"
#include "Managed/Game/GameLiterals.h"
#include "Managed/Game/Menus/MenuTypes.h"
#include "Managed/Game/Player/PlayerTypes.h"
#include "Managed/Game/Save/SaveStore.h"

namespace Brellix::Game
{
using VexalEngine::Mathf;
using VexalEngine::Physics2D;
using VexalEngine::Quaternion;
using VexalEngine::Time;

namespace
{
constexpr float kHalfExtent = 0.75f;
constexpr float kRestingDrag = 1.5f;
constexpr float kRadToDeg = 57.29578f;

bool Valid(const RaycastHit2D& hit) { return RaycastHit2D::op_Implicit(hit); }
float AngleOf(Vector2 normal) { return std::atan2(normal.x, normal.y) * kRadToDeg; }
bool AnyOf(BoolArray* slots)
{
    for (uint32_t i = 0; i < NotNull(slots)->Length(); ++i)
        if (slots->Elements()[i])
            return true;
    return false;
}
void Fill(BoolArray* slots, bool value)
{
    for (uint32_t i = 0; i < NotNull(slots)->Length(); ++i)
        slots->Elements()[i] = value;
}
float Countdown(float timer, float max) { return Mathf::Clamp(timer - Time::get_deltaTime(), 0.0f, max); }
} // namespace

void PlayerController::Awake()
{
    if (!Object::op_Implicit(Instance))
        Instance = this;
    cachedTransform = TransformOf(this);
}

void PlayerController::Start()
{
    input = BindingStore::Instance;
    body = GetComponent<Rigidbody2D>();
    bodyCollider = GetComponent<Collider2D>();
    // Module records only hold their system: a missing one fails where it is first switched.
    runDustEmission = ParticleSystem::EmissionModule{runDust};
    boostTrailEmission = ParticleSystem::EmissionModule{boostTrail};
    wallDustEmission = ParticleSystem::EmissionModule{wallDust};
    fallTrailEmission = ParticleSystem::EmissionModule{fallTrail};
    wallDustVelocity = ParticleSystem::VelocityOverLifetimeModule{wallDust};
    baseGravityScale = Alive(body)->get_gravityScale();
    spareTimeCopy = spareTime;
    // A list the scene never filled is empty, as a stored one would be.
    for (int32_t i = 0; referenceHolders && i < referenceHolders->get_Count(); ++i)
    {
        // Read as plain objects: the engine's array is typed by the managed class only.
        vexrt::Array* found = Alive(referenceHolders->get_Item(i))->GetComponentsInternal(GameObject::TypeOf<ReferenceHolder>(), true, true, true, false, nullptr);
        auto* holders = static_cast<vexrt::Object**>(found ? found->Data() : nullptr);
        for (uint32_t j = 0; found && j < found->Length(); ++j)
            VexalEngine::CastManaged<ReferenceHolder>(holders[j])->held = heldReference;
    }
    groundHistory = BoolArray::New(kGroundHistoryLength);
    jumpBuffer = BoolArray::New(kJumpBufferLength);
    effectsEnabled = true;
}

void PlayerController::Update()
{
    ReadInput();
    if (effectsEnabled)
        UpdateEffects();
    CheckGround();
    if (boosting && !(std::fabs(moveInput) > 0.7f))
        boosting = false;
    if (IsJumpBuffered() && onWall)
        WallJump();
    groundHistoryIndex = (groundHistoryIndex + 1) % int32_t(groundHistory->Length());
    jumpBufferIndex = (jumpBufferIndex + 1) % int32_t(jumpBuffer->Length());
    ElementOf(jumpBuffer, jumpBufferIndex) = false;
    CheckWalls();
    WallSlide();

    hoverTimer = Countdown(hoverTimer, 2.0f);
    wallJumpTimer = Countdown(wallJumpTimer, 10.0f);
    landingLockTimer = Countdown(landingLockTimer, 10.0f);
    wallStickTimer = Countdown(wallStickTimer, 10.0f);
    launchLockTimer = Countdown(launchLockTimer, 10.0f);
    wallRejoinTimer = Countdown(wallRejoinTimer, wallRejoinDelay);
    body->set_gravityScale(hoverTimer > 0.0f ? 0.0f : baseGravityScale);

    const float up = GravitySwitcher::UpSign();
    if (IsGrounded())
    {
        const Vector2 v = body->get_velocity();
        if (hardLandingArmed && (GravitySwitcher::IsFlipped() ? v.y < 1.0f : v.y > -1.0f))
            HardLanding();
        cachedTransform->set_eulerAngles(Vector3{0.0f, 0.0f, -groundAngle * up});
        groundEuler = Vector3{0.0f, 0.0f, -groundAngle};
        body->set_drag(kRestingDrag);
        if (wallJumpTimer > 0.0f)
        {
            body->set_velocity(Vector2{0.0f, v.y});
            wallJumpTimer = 0.0f;
        }
    }
    else if (onWall)
        cachedTransform->set_eulerAngles(Vector3{0.0f, 0.0f, -wallAngle});
    else
        groundAngle = 0.0f;
    if (onRope)
    {
        if (body->get_drag() == 0.0f)
            body->set_drag(kRestingDrag);
        wallJumpTimer = 0.0f;
        landingLockTimer = 0.0f;
    }
}

void PlayerController::ReadInput()
{
    GameActions* actions = Alive(input)->actions;
    if (hoverTimer > 0.0f || wallJumpTimer > 0.0f || landingLockTimer > 0.0f || wallStickTimer > 0.0f || launchLockTimer > 0.0f || inputLocked)
        moveInput = 0.0f;
    else
    {
        const float value = NotNull(actions)->horizontal->get_Value();
        const float target = std::isnan(value) || value == 0.0f ? 0.0f : (value > 0.0f ? 1.0f : -1.0f);
        moveInput = Mathf::Lerp(moveInput, target, Time::get_deltaTime() * 10.0f);
    }
    if (NotNull(actions)->jump->get_WasPressed())
        OnJumpPressed();
}

void PlayerController::OnJumpPressed()
{
    if (inputLocked)
        return;
    const bool grounded = IsGrounded();
    if (onRope)
        RopeJump();
    else if (grounded)
        Jump();
    else
        SetJumpBuffer(true);
}

void PlayerController::Jump()
{
    StartCoroutine(ClearGroundHistoryNextFrame());
    Alive(body)->set_velocity(Vector2{0.0f, jumpSpeed * GravitySwitcher::UpSign()});
    TurnQuarter();
}

void PlayerController::RopeJump()
{
    ReleaseRope();
    const float up = GravitySwitcher::UpSign();
    const Vector2 impulse = std::fabs(moveInput) <= 0.1f ? Vector2{0.0f, ropeJumpForce} : Vector2{turnSign * ropeJumpForce, 1.5f * up * ropeJumpForce};
    body->AddForce(impulse, VexalEngine::ForceMode2D::Impulse);
    TurnQuarter();
    Alive(GameAudio::Instance)->PlaySound(GameText(kRopeJumpSound));
}

void PlayerController::ReleaseRope()
{
    Alive(rope)->Release();
    onRope = false;
    Alive(body)->set_freezeRotation(true);
    body->set_drag(kRestingDrag);
    Object::Instantiate(Alive(static_cast<Object*>(ropeReleaseEffect)), cachedTransform->get_position(), cachedTransform->get_rotation(), cachedTransform);
}

void PlayerController::TurnQuarter()
{
    const Vector3 euler = cachedTransform->get_eulerAngles();
    Tweening::TweenKit::RotateTo(cachedTransform, Vector3{euler.x, euler.y, euler.z - 90.0f * turnSign}, 0.3f, 0);
}

vexrt::Coroutine PlayerController::ClearGroundHistoryNextFrame()
{
    co_yield nullptr;
    Fill(groundHistory, false);
}

void PlayerController::WallJump()
{
    SetJumpBuffer(false);
    if (Valid(leftWallHit) && !facingFlag)
    {
        facingFlag = true;
        turnSign = -turnSign;
    }
    else if (Valid(rightWallHit) && facingFlag)
    {
        facingFlag = false;
        turnSign = -turnSign;
    }
    moveInput = 0.0f;
    Alive(GameAudio::Instance)->PlaySound(GameText(kWallJumpSound));
    body->set_velocity(Vector2{0.0f, 0.0f});
    body->set_drag(kRestingDrag);
    body->AddForce(Vector2{turnSign * wallJumpForce, GravitySwitcher::UpSign() * wallJumpForce}, VexalEngine::ForceMode2D::Impulse);
    Object::Instantiate(Alive(static_cast<Object*>(wallJumpEffect)), cachedTransform->get_position(), Quaternion::get_identity());
    wallJumpTimer = 2.0f;
    wallStickTimer = 0.0f;
    TurnQuarter();
    wallRejoinTimer = wallRejoinDelay;
}

void PlayerController::CheckGround()
{
    if (Alive(body)->get_isKinematic())
        return;
    const bool flipped = GravitySwitcher::IsFlipped();
    const Vector2 down{0.0f, -GravitySwitcher::UpSign()};
    const Vector3 at = cachedTransform->get_position();
    const Vector2 surfaceUp{0.0f, flipped ? -1.0f : 1.0f};
    float slopeDot = 1.0f;
    bool anyHit = false;
    const float surfaceOffsets[5] = {-kHalfExtent, -kHalfExtent / 2.0f, 0.0f, kHalfExtent / 2.0f, kHalfExtent};
    for (int32_t i = 0; i < 5; ++i)
    {
        const RaycastHit2D hit = Physics2D::Raycast(Vector2{at.x + surfaceOffsets[i], at.y}, down, groundRayLength, VexalEngine::LayerMask::op_Implicit(groundMask));
        if (Valid(hit))
        {
            groundAngle = AngleOf(hit.get_normal()) - (flipped ? 180.0f : 0.0f);
            slopeDot = Vector2::Dot(hit.get_normal(), surfaceUp);
            anyHit = true;
        }
        if (anyHit && i == rayCount / 2)
            break;
    }
    bool grounded = false;
    for (int32_t j = 0; j <= rayCount && !grounded; ++j)
    {
        const float x = at.x - kHalfExtent + float(j) * (2.0f * kHalfExtent) / float(rayCount);
        grounded = Valid(Physics2D::Raycast(Vector2{x, at.y}, down, groundRayLength, VexalEngine::LayerMask::op_Implicit(groundMask))) && slopeDot >= 1.0f - maxGroundAngle / 90.0f;
    }
    ElementOf(groundHistory, groundHistoryIndex) = grounded;
}

bool PlayerController::IsGrounded()
{
    const bool grounded = AnyOf(groundHistory);
    if (grounded && !wasGrounded)
    {
        wasGrounded = true;
        wallStickTimer = 0.0f;
    }
    else if (!grounded)
        wasGrounded = false;
    return grounded;
}

bool PlayerController::IsJumpBuffered() { return AnyOf(jumpBuffer); }

void PlayerController::SetJumpBuffer(bool value) { Fill(jumpBuffer, value); }

void PlayerController::CheckWalls()
{
    if (Alive(body)->get_isKinematic())
        return;
    const float up = GravitySwitcher::UpSign();
    const float turn = std::fmod(cachedTransform->get_eulerAngles().z / 45.0f, 2.0f);
    const float reach = Mathf::Lerp(kHalfExtent, 1.0606601f, turn) + 0.3f;
    const Vector3 at = cachedTransform->get_position();
    const Vector2 right{1.0f, 0.0f};
    for (int32_t j = 0; j <= rayCount; ++j)
    {
        const Vector2 origin{at.x, at.y - kHalfExtent + float(j) * (2.0f * kHalfExtent) / float(rayCount)};
        leftWallHit = Physics2D::Raycast(origin, Vector2{-1.0f, 0.0f}, reach, VexalEngine::LayerMask::op_Implicit(wallMask));
        rightWallHit = Physics2D::Raycast(origin, right, reach, VexalEngine::LayerMask::op_Implicit(wallMask));
        const float aL = Vector2::SignedAngle(right, leftWallHit.get_normal()) * up;
        const float aR = Vector2::SignedAngle(right, rightWallHit.get_normal()) * up;
        float sL = Mathf::Sign(aL), sR = Mathf::Sign(aR);
        // A wall may lean a little downward and still be one.
        if (sL < 0.0f && std::fabs(aL) <= wallAngleTolerance)
            sL = 1.0f;
        if (sR < 0.0f && 180.0f - std::fabs(aR) <= wallAngleTolerance)
            sR = 1.0f;
        const bool contact = (sL > 0.0f && Valid(leftWallHit)) || (sR > 0.0f && Valid(rightWallHit) && !IsGrounded() && wallRejoinTimer <= 0.0f);
        if (!contact)
            continue;
        if (!onWall)
        {
            if (!IsGrounded() && wallJumpTimer > 0.0f)
                wallStickTimer = 0.14f;
            wallJumpTimer = 0.0f;
            onWall = true;
        }
        body->set_drag(IsSlidingDown() ? wallSlideDrag : kRestingDrag);
        wallAngle = AngleOf(Valid(leftWallHit) ? leftWallHit.get_normal() : rightWallHit.get_normal());
        return;
    }
    if (onWall)
    {
        LeaveWall();
        onWall = false;
    }
}

void PlayerController::LeaveWall()
{
    body->set_drag(kRestingDrag);
    wallStickTimer = 0.0f;
}

float PlayerController::VerticalVelocity() { return Alive(body)->get_velocity().y; }

bool PlayerController::IsSlidingDown() { return GravitySwitcher::IsFlipped() ? VerticalVelocity() > -0.05f : VerticalVelocity() < 0.05f; }

void PlayerController::WallSlide()
{
    const bool flipped = GravitySwitcher::IsFlipped();
    const float vy = VerticalVelocity();
    if ((flipped ? vy >= 10.0f : vy <= -10.0f) && body->get_drag() > 0.0f && !onWall)
        body->set_drag(0.0f);
    if (flipped ? vy >= -hardLandingSpeed : vy <= hardLandingSpeed)
    {
        if (!hardLandingArmed)
            hardLandingArmed = true;
    }
    else if (hardLandingArmed && !IsGrounded())
        hardLandingArmed = false; // the fall slowed before the landing
}

void PlayerController::Move()
{
    const bool grounded = IsGrounded();
    if (((!facingFlag && moveInput > 0.0f) || (facingFlag && moveInput < 0.0f)) && (grounded || onRope))
    {
        facingFlag = !facingFlag;
        turnSign = -turnSign;
    }
    const float speed = boosting && !onRope ? boostSpeed : moveSpeed;
    const float dt = Time::get_fixedDeltaTime();
    Vector3 step = grounded ? Quaternion::op_Multiply(Quaternion::AngleAxis(-groundAngle, Vector3::get_forward()), Vector3{moveInput, 0.0f, 0.0f}) * speed * dt
                            : Vector3{speed * moveInput, 0.0f, 0.0f} * dt;
    cachedTransform->set_position(cachedTransform->get_position() + step);
}

void PlayerController::HardLanding()
{
    const bool flipped = GravitySwitcher::IsFlipped();
    const Vector3 at = cachedTransform->get_position();
    Object::Instantiate(Alive(static_cast<Object*>(hardLandingEffect)), Vector3{at.x, at.y - kHalfExtent * GravitySwitcher::UpSign(), at.z},
                        Quaternion::AngleAxis(flipped ? 180.0f : 0.0f, Vector3::get_forward()));
    landingLockTimer = 0.2f;
    Alive(CameraSwitcher::Instance)->Shake(0.2f, 10.0f, 0, 90.0f);
    hardLandingArmed = false;
    fallTrailEmission.set_enabled(false);
    Alive(input)->Vibrate(1.0f, 0.2f);
}

void PlayerController::UpdateEffects()
{
    const Vector3 at = cachedTransform->get_position();
    Alive(portalEffect)->SetActive(inPortal);
    Alive(wallJumpTrail)->SetActive(wallJumpTimer > 0.0f);
    Transform* trail = Alive(wallJumpTrail)->get_transform();
    trail->set_position(Vector3{at.x - kHalfExtent * turnSign, at.y, at.z});
    trail->set_eulerAngles(Vector3{0.0f, 0.0f, -groundAngle});

    const float up = GravitySwitcher::UpSign();
    const bool grounded = IsGrounded();
    runDustEmission.set_enabled(grounded && std::fabs(moveInput) >= 0.7f);
    TransformOf(Alive(runDust))->set_position(Vector3{at.x - kHalfExtent * turnSign, at.y - kHalfExtent * up, at.z});
    boostTrailEmission.set_enabled(boosting);
    const float vy = VerticalVelocity();
    wallDustEmission.set_enabled(onWall && !grounded && (GravitySwitcher::IsFlipped() ? vy > -1.0f : vy < 1.0f));
    wallDustVelocity.set_y(ParticleSystem::MinMaxCurve::Constant(20.0f * up));
    Transform* dust = TransformOf(Alive(wallDust));
    if (Valid(leftWallHit))
        dust->set_position(Vector3{at.x - kHalfExtent, at.y + kHalfExtent * up, at.z});
    else if (Valid(rightWallHit))
        dust->set_position(Vector3{at.x + kHalfExtent, at.y + kHalfExtent * up, at.z});
    dust->set_eulerAngles(Vector3::get_zero());
    fallTrailEmission.set_enabled(hardLandingArmed);
}

void PlayerController::Die()
{
    if (invulnerable)
        return;
    if (Object::op_Implicit(SaveStore::Instance) && SaveStore::Instance->Settings()->checkpointsOff)
    {
        using VexalEngine::SceneManagement::SceneManager;
        SceneManager::LoadSceneByIndex(SceneManager::GetActiveScene().get_buildIndex());
        return;
    }
    dead = true;
    cachedTransform->SetParent(nullptr);
    Alive(body)->set_velocity(Vector2{0.0f, 0.0f});
    body->set_isKinematic(true);
    Alive(bodyCollider)->set_enabled(false);
    cachedTransform->set_localScale(Vector3::get_zero());
    boosting = false;
    landingLockTimer = wallStickTimer = wallJumpTimer = hoverTimer = 0.0f;
    onWall = false;
    SetJumpBuffer(false);
    StartCoroutine(ClearGroundHistoryNextFrame());
    if (onRope)
        ReleaseRope();
    Alive(input)->Vibrate(0.5f, 0.2f);
    StartCoroutine(ResetEffects());
    Object::Instantiate(Alive(static_cast<Object*>(deathEffect)), cachedTransform->get_position(), Quaternion::get_identity());
    Alive(GameAudio::Instance)->PlaySound(GameText(kDeathSound));
    Tweening::TweenKit::ScaleTo(cachedTransform, Vector3{1.0f, 1.0f, 1.0f}, 0.1f);
    Tweening::TweenKit::MoveTo(cachedTransform, Alive(PauseManager::Instance)->respawnPosition, 0.1f)
        ->OnComplete(Tweening::TweenCallback::Bind<&PlayerController::OnRespawned>(this));
}

void PlayerController::OnRespawned()
{
    dead = false;
    StartCoroutine(DetachNextFrame());
    Alive(bodyCollider)->set_enabled(true);
    cachedTransform->SetParent(nullptr);
    body->set_drag(0.0f);
    body->set_isKinematic(false);
    Checkpoint* checkpoint = Alive(PauseManager::Instance)->currentCheckpoint;
    if (Object::op_Implicit(checkpoint) && checkpoint->onRespawn)
        checkpoint->onRespawn->Invoke();
    Alive(CameraSwitcher::Instance)->SwitchTo(0);
    Object::Instantiate(Alive(static_cast<Object*>(respawnEffect)), cachedTransform->get_position(), Quaternion::get_identity(), cachedTransform);
    if (onRespawned)
        onRespawned->Invoke();
}

vexrt::Coroutine PlayerController::DetachNextFrame()
{
    co_yield nullptr;
    cachedTransform->SetParent(nullptr);
}

vexrt::Coroutine PlayerController::ResetEffects()
{
    effectsEnabled = false;
    Alive(portalEffect)->SetActive(false);
    Alive(wallJumpTrail)->SetActive(false);
    runDustEmission.set_enabled(false);
    runDustEmission.set_enabled(false);
    boostTrailEmission.set_enabled(false);
    wallDustEmission.set_enabled(false);
    co_yield vexrt::New<VexalEngine::WaitForEndOfFrame>();
    effectsEnabled = true;
}

void PlayerController::StartBoost()
{
    boosting = true;
    Object::Instantiate(Alive(static_cast<Object*>(boostEffect)), cachedTransform->get_position(), Quaternion::get_identity(), cachedTransform);
}

void PlayerController::StopAndLock(bool stop, float seconds)
{
    if (stop)
        Alive(body)->set_velocity(Vector2{0.0f, body->get_velocity().y});
    launchLockTimer = seconds;
}

void PlayerController::Launch(Vector3 impulse)
{
    wallJumpTimer = 0.0f;
    Alive(body)->set_velocity(Vector2{0.0f, 0.0f});
    body->AddForce(Vector2{impulse.x, impulse.y}, VexalEngine::ForceMode2D::Impulse);
    TurnQuarter();
}

void PlayerController::Teleport(Portal* entry, Portal* exit)
{
    if (!Object::op_Implicit(exit) || inPortal)
        return;
    auto* transit = vexrt::New<PlayerTransit>();
    transit->player = this;
    transit->exit = exit;
    transit->boosting = boosting;
    transit->velocity = Alive(body)->get_velocity();
    hardLandingArmed = false;
    body->set_velocity(Vector2{0.0f, 0.0f});
    inputLocked = true;
    SetJumpBuffer(false);
    body->set_isKinematic(true);
    inPortal = true;
    invulnerable = true;
    Tweening::TweenKit::MoveTo(cachedTransform, TransformOf(Alive(entry))->get_position(), portalDuration);
    Alive(GameAudio::Instance)->PlaySound(GameText(kPortalEnterSound));
    Tweening::TweenKit::ScaleTo(cachedTransform, 0.0f, portalDuration)->OnComplete(Tweening::TweenCallback::Bind<&PlayerTransit::Shrunk>(transit));
}

void PlayerTransit::Shrunk()
{
    Tweening::TweenKit::MoveTo(player->cachedTransform, TransformOf(exit)->get_position(), player->portalDuration)
        ->OnComplete(Tweening::TweenCallback::Bind<&PlayerTransit::Crossed>(this));
}

void PlayerTransit::Crossed()
{
    player->inputLocked = false;
    player->invulnerable = false;
    Alive(GameAudio::Instance)->PlaySound(GameText(kPortalExitSound));
    Tweening::TweenKit::ScaleTo(player->cachedTransform, Vector3::get_one(), player->portalDuration)->OnComplete(Tweening::TweenCallback::Bind<&PlayerTransit::Grown>(this));
    Rigidbody2D* body = Alive(player->body);
    body->set_isKinematic(false);
    const Vector3 v = TransformOf(exit)->get_right() * velocity.get_magnitude();
    body->set_velocity(Vector2{v.x, v.y});
    exit->Squash(1.25f, 0.2f);
    exit->PlayParticles();
}

void PlayerTransit::Grown()
{
    player->inPortal = false;
    player->boosting = boosting;
}

void PlayerController::FinishLevel()
{
    inputLocked = true;
    Alive(body)->set_isKinematic(true);
    body->set_velocity(Vector2{0.0f, 0.0f});
    auto* finish = vexrt::New<PlayerFinish>();
    finish->player = this;
    finish->effect = Object::Instantiate(Alive(static_cast<Object*>(finishEffect)), cachedTransform->get_position(), Quaternion::get_identity(), cachedTransform);
    Alive(GameAudio::Instance)->PlayMusic(GameText(kFinishMusic));
    finish->direction = GravitySwitcher::IsFlipped() ? -1.0f : 1.0f;
    const Vector3 euler = cachedTransform->get_eulerAngles();
    Tweening::TweenKit::RotateTo(cachedTransform, Vector3{euler.x, euler.y, euler.z - 180.0f * turnSign}, 3.0f, 0);
    Tweening::TweenKit::MoveYTo(cachedTransform, cachedTransform->get_position().y + 10.0f * finish->direction, 3.0f)
        ->OnComplete(Tweening::TweenCallback::Bind<&PlayerFinish::Risen>(finish));
}

void PlayerFinish::Risen()
{
    auto transform = player->cachedTransform;
    const Vector3 at = transform->get_position();
    // An empty hit has distance 0: with no ground below the player only moves by its half height.
    // The half height is along the rise, so a flipped player stands under the ceiling, not in it.
    const RaycastHit2D hit = Physics2D::Raycast(Vector2{at.x, at.y}, Vector2{0.0f, -direction}, Physics2D::kInfinity,
                                                VexalEngine::LayerMask::op_Implicit(player->groundMask));
    Tweening::TweenKit::MoveYTo(transform, at.y - hit.get_distance() * direction + kHalfExtent * direction, 0.05f)
        ->SetEase(18)
        ->OnComplete(Tweening::TweenCallback::Bind<&PlayerFinish::Landed>(this));
}

void PlayerFinish::Landed()
{
    auto transform = player->cachedTransform;
    transform->set_rotation(Quaternion::get_identity());
    VexalEngine::Object::Destroy(Alive(effect));
    const Vector3 at = transform->get_position();
    VexalEngine::Object::Instantiate(Alive(static_cast<VexalEngine::Object*>(player->finishImpactEffect)), Vector3{at.x, at.y - kHalfExtent, at.z}, Quaternion::get_identity());
    Alive(CameraSwitcher::Instance)->Shake(0.2f, 10.0f, 0, 90.0f);
    Alive(player->input)->Vibrate(0.75f, 0.2f);
    if (player->onFinishLanded)
        player->onFinishLanded->Invoke();
}
} // namespace Brellix::Game
