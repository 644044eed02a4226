#include "Managed/Engine/Camera.h"
#include "Managed/Engine/Debug.h"
#include "Managed/Engine/Display.h"
#include "Managed/Engine/Input.h"
#include "Managed/Engine/Mathf.h"
#include "Managed/Engine/Resources.h"
#include "Managed/Engine/Renderer.h"
#include "Managed/Engine/Screen.h"
#include "Managed/Engine/Time.h"
#include "Managed/Game/GameLiterals.h"
#include "Managed/Game/Menus/MenuTypes.h"
#include "Managed/Game/Player/PlayerTypes.h"

namespace Brellix::Game
{
using Tweening::TweenCallback;
using Tweening::TweenKit;
using VexalEngine::Input;
using VexalEngine::Mathf;
using VexalEngine::Time;

namespace
{
constexpr Color kOpaqueWhite{1.0f, 1.0f, 1.0f, 1.0f};
constexpr Color kClearWhite{1.0f, 1.0f, 1.0f, 0.0f};
} // namespace

void CursorEffect::Awake()
{
    if (!VexalEngine::Object::op_Implicit(Instance))
        Instance = this;
    else
        VexalEngine::Object::Destroy(GameObjectOf(this));
}

void CursorEffect::Start()
{
    VexalEngine::Cursor::set_visible(false);
    emissionA = Alive(particlesA)->get_emission();
    emissionB = Alive(particlesB)->get_emission();
    if (effectsEnabled)
        return;
    emissionA.set_enabled(false);
    emissionB.set_enabled(false);
    if (VexalEngine::Object::op_Implicit(cursorGraphic))
        cursorGraphic->set_enabled(false);
    if (VexalEngine::Object::op_Implicit(trailGraphic))
        trailGraphic->set_enabled(false);
}

void CursorEffect::Update()
{
    Vector3 at = Alive(VexalEngine::Camera::get_main())->ScreenToWorldPoint(Input::get_mousePosition());
    at.z = 0.0f;
    TransformOf(this)->set_position(at);
    if (Input::GetMouseButtonDown(0) && shown)
        Alive(clickParticles)->Emit(1);
}

void CursorEffect::Show()
{
    shown = true;
    if (!effectsEnabled)
        return;
    GameObjectOf(Alive(particlesA))->SetActive(true);
    GameObjectOf(Alive(particlesB))->SetActive(true);
    emissionA.set_enabled(true);
    emissionB.set_enabled(true);
    if (VexalEngine::Object::op_Implicit(cursorGraphic))
        TweenKit::ColorTo(cursorGraphic, kOpaqueWhite, 0.2f)->SetUpdate(Tweening::kNormalUpdate, true)->Play();
    if (VexalEngine::Object::op_Implicit(trailGraphic))
        TweenKit::ColorTo(trailGraphic, kOpaqueWhite, 0.2f)->SetUpdate(Tweening::kNormalUpdate, true)->Play();
}

void CursorEffect::Hide()
{
    shown = false;
    if (!effectsEnabled)
        return;
    GameObjectOf(Alive(particlesB))->SetActive(false);
    GameObjectOf(Alive(particlesA))->SetActive(false);
    emissionB = particlesB->get_emission();
    emissionA = particlesA->get_emission();
    emissionB.set_enabled(false);
    emissionA.set_enabled(false);
    if (VexalEngine::Object::op_Implicit(cursorGraphic))
        TweenKit::ColorTo(cursorGraphic, kClearWhite, 0.2f)->SetUpdate(Tweening::kNormalUpdate, true);
    if (VexalEngine::Object::op_Implicit(trailGraphic))
        TweenKit::ColorTo(trailGraphic, kClearWhite, 0.2f)->SetUpdate(Tweening::kNormalUpdate, true);
}

void ScreenTapInput::Update()
{
    const bool rightHalf = Input::get_mousePosition().x > float(VexalEngine::Screen::get_width() / 2);
    if (rightHalf && Input::GetMouseButtonDown(0) && Alive(touchInput)->get_IsTouchInputInUse())
        Alive(PlayerController::Instance)->OnJumpPressed();
}

void BoostSign::Start() { originalScale = TransformOf(this)->get_localScale(); }

void BoostSign::OnTriggerEnter2D(Collider2D* other)
{
    if (!IsPlayerCollider(other))
        return;
    Transform* sign = TransformOf(this);
    const Vector3 direction = (TransformOf(other)->get_position() - sign->get_position()).get_normalized();
    if (Mathf::Sign(direction.x) == Mathf::Sign(sign->get_right().x))
        return;
    TweenKit::ScaleTo(sign, pulseScale, 0.2f)->OnComplete(TweenCallback::Bind<&BoostSign::PulseBack>(this));
    Alive(PlayerController::Instance)->StartBoost();
}

void BoostSign::PulseBack() { TweenKit::ScaleTo(TransformOf(this), originalScale, 0.1f); }

void LauncherGroup::Start()
{
    launchers = vexrt::New<ProjectileLauncherList>();
    Transform* group = TransformOf(this);
    for (int32_t i = 0; i < group->get_childCount(); ++i)
    {
        ProjectileLauncher* launcher = group->GetChild(i)->GetComponent<ProjectileLauncher>();
        if (VexalEngine::Object::op_Implicit(launcher))
            launchers->Add(launcher);
    }
}

void LauncherGroup::FireAll()
{
    for (int32_t i = 0; i < NotNull(launchers)->get_Count(); ++i)
        vexrt::Ref(launchers->get_Item(i))->Fire();
}

void LauncherGroup::LoadAll()
{
    for (int32_t i = 0; i < NotNull(launchers)->get_Count(); ++i)
        vexrt::Ref(launchers->get_Item(i))->Load();
}

void TransformFollower::Update()
{
    Transform* own = TransformOf(this);
    Transform* from = Alive(source);
    if (followPosition)
        own->set_position(from->get_position());
    if (followRotation)
        own->set_rotation(from->get_rotation());
    if (followScale)
        own->set_localScale(from->get_localScale());
}

void InputLockZone::OnTriggerEnter2D(Collider2D* other)
{
    if (!IsPlayerCollider(other))
        return;
    Alive(PlayerController::Instance)->StopAndLock(stopHorizontal, lockTime);
    if (disableAfterUse)
        GameObjectOf(this)->SetActive(false);
}

void ReturnMover::Start() { startPosition = TransformOf(this)->get_position(); }

void ReturnMover::StartMove()
{
    if (moving)
        return;
    moving = true;
    // On the game's clock, unlike the kit's default: a paused game holds its platforms where they are.
    moveTween = TweenKit::MoveTo(TransformOf(this), Alive(destination)->get_position(), duration)->SetEase(1)->SetUpdate(0, false)->Play();
}

void ReturnMover::ResetMove()
{
    if (moverCheckpoint != Alive(PauseManager::Instance)->checkpointIndex)
        return;
    moving = false;
    if (moveTween)
        moveTween->Kill(false);
    TransformOf(this)->set_position(startPosition);
    if (restartOnReset)
        StartMove();
}

void ScaleSteps::Start() { originalScale = TransformOf(this)->get_localScale(); }

void ScaleSteps::PlayStep(int32_t index)
{
    Transform* own = TransformOf(this);
    if (scaleTween)
    {
        TweenKit::KillTweensOf(own, false);
        own->set_localScale(originalScale);
    }
    ScaleStep* step = NotNull(NotNull(steps)->get_Item(index));
    const Vector3 target = Vector3::op_Equality(step->targetScale, Vector3::get_zero()) ? originalScale * step->multiplier : step->targetScale;
    Tweening::Tween* tween = TweenKit::ScaleTo(own, target, step->duration);
    if (step->useCurve)
        tween->SetEase(step->easeCurve);
    else if (step->ease != 0)
        tween->SetEase(step->ease);
    scaleTween = tween->Play();
}

void ScaleSteps::ResetScale()
{
    Transform* own = TransformOf(this);
    if (scaleTween)
        TweenKit::KillTweensOf(own, false);
    scaleTween = TweenKit::ScaleTo(own, originalScale, resetDuration)->Play();
}

void Lifetime::Update()
{
    lifeTime -= Time::get_deltaTime();
    if (lifeTime <= 0.0f)
        VexalEngine::Object::Destroy(GameObjectOf(this));
}

void KillOperation::Kill() { Alive(PlayerController::Instance)->Die(); }

void RendererHider::HideAll()
{
    vexrt::ArrayOf<SpriteRenderer*>* renderers = VexalEngine::Object::FindObjectsOfType<SpriteRenderer>();
    for (uint32_t i = 0; i < renderers->Length(); ++i)
        ElementOf(renderers, int32_t(i))->set_enabled(false);
}

void ErrorLogStub::LogError() { VexalEngine::Debug::LogError(GameText(kErrorStubMessage)); }
} // namespace Brellix::Game
