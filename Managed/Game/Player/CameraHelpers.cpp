#include "Managed/Engine/Debug.h"
#include "Managed/Engine/Mathf.h"
#include "Managed/Engine/Random.h"
#include "Managed/Engine/Time.h"
#include "Managed/Game/GameLiterals.h"
#include "Managed/Game/Menus/MenuTypes.h"
#include "Managed/Game/Player/PlayerTypes.h"

namespace Brellix::Game
{
using VexalEngine::Bounds;
using VexalEngine::Mathf;
using VexalEngine::Object;
using VexalEngine::Time;

namespace
{
// A fading position shake stepped in the late update, as every camera shake of the game is.
void ShakeTransform(Transform* transform, float duration, float strength, int32_t vibrato, float randomness)
{
    Tweening::Tween* shake = Tweening::TweenKit::ShakePosition(transform, duration, Vector3{strength, strength, strength}, float(vibrato), randomness, false, true);
    if (shake)
        shake->SetUpdate(Tweening::kLateUpdate);
}
} // namespace

FocusArea FocusArea::Around(Bounds bounds, Vector2 size)
{
    FocusArea area{};
    area.left = bounds.get_center().x - size.x / 2.0f;
    area.right = bounds.get_center().x + size.x / 2.0f;
    area.bottom = bounds.get_min().y;
    area.top = bounds.get_min().y + size.y;
    area.centre = Vector2{(area.left + area.right) / 2.0f, (area.top + area.bottom) / 2.0f};
    return area;
}

void FocusArea::Follow(Bounds bounds)
{
    const Vector3 min = bounds.get_min(), max = bounds.get_max();
    const float shiftX = min.x < left ? min.x - left : (max.x > right ? max.x - right : 0.0f);
    left += shiftX;
    right += shiftX;
    const float shiftY = min.y < bottom ? min.y - bottom : (max.y > top ? max.y - top : 0.0f);
    top += shiftY;
    bottom += shiftY;
    centre = Vector2{(left + right) / 2.0f, (top + bottom) / 2.0f};
    velocity = Vector2{shiftX, shiftY};
}

void CameraFollow::Start()
{
    player = PlayerController::Instance;
    focusArea = FocusArea::Around(Alive(Alive(player)->bodyCollider)->get_bounds(), focusAreaSize);
}

void CameraFollow::LateUpdate()
{
    if (!(Time::get_timeScale() > 0.0f))
        return;
    focusArea.Follow(Alive(Alive(player)->bodyCollider)->get_bounds());
    Vector2 focus = focusArea.centre + Vector2{0.0f, 1.0f} * verticalOffset;
    if (focusArea.velocity.x != 0.0f)
    {
        lookAheadDirection = Mathf::Sign(focusArea.velocity.x);
        if (Mathf::Sign(player->moveInput) == lookAheadDirection && player->moveInput != 0.0f)
        {
            lookAheadStopped = false;
            targetLookAhead = lookAheadDirection * lookAheadDistance;
        }
        else if (!lookAheadStopped)
        {
            // Turning back: the look-ahead settles a quarter of the way to the old side's.
            lookAheadStopped = true;
            targetLookAhead = currentLookAhead + (lookAheadDirection * lookAheadDistance - currentLookAhead) * 0.25f;
        }
    }
    currentLookAhead = Mathf::SmoothDamp(currentLookAhead, targetLookAhead, lookAheadVelocity, lookSmoothTime);
    focus = focus + Vector2{1.0f, 0.0f} * currentLookAhead;
    cameraTransform->set_position(Vector3{focus.x, focus.y, -10.0f});
}

void CameraFollow::Shake(float duration, float strength, int32_t vibrato, float randomness) { ShakeTransform(cameraTransform, duration, strength, vibrato, randomness); }

void CameraShake::Awake()
{
    if (!Object::op_Implicit(Instance))
        Instance = this;
}

void CameraShake::OnStart()
{
    MusicReactor::OnStart();
    offset = TransformOf(this)->get_position();
}

void CameraShake::LateUpdate()
{
    Transform* transform = TransformOf(this);
    Vector3 position = transform->get_position();
    if (shakeTimer >= 0.0f)
    {
        const Vector2 r = VexalEngine::Random::get_insideUnitCircle() * shakeMagnitude;
        position.x += r.x;
        position.y += r.y;
        shakeTimer -= Time::get_deltaTime();
    }
    position = Vector3::Lerp(position, Alive(target)->get_position() + offset, followSpeed * Time::get_fixedDeltaTime());
    transform->set_position(position);
}

void CameraShake::Shake(float magnitude, float seconds)
{
    shakeTimer = seconds;
    shakeMagnitude = magnitude;
}

void CameraSwitcher::Start()
{
    if (!Object::op_Implicit(Instance))
        Instance = this;
}

static VirtualCamera* CameraAt(VirtualCameraList* list, int32_t index)
{
    if (index < 0 || index >= NotNull(list)->get_Count())
        vexrt::Raise<vexrt::ArgumentOutOfRangeException>("Index was out of range.");
    return Alive(list->get_Item(index));
}

void CameraSwitcher::SwitchTo(int32_t index)
{
    VirtualCameraList* list = NotNull(cameras);
    for (int32_t i = 0; i < list->get_Count(); ++i)
        Alive(list->get_Item(i))->m_Priority = 0;
    CameraAt(list, index)->m_Priority = 1;
    currentIndex = index;
}

void CameraSwitcher::Shake(float duration, float strength, int32_t vibrato, float randomness)
{
    ShakeTransform(TransformOf(CameraAt(cameras, currentIndex)), duration, strength, vibrato, randomness);
}

void IntroZoom::Start()
{
    const float size = Size();
    SetSize(0.1f);
    // Bound to this component, so that a level left mid-zoom ends the tween with it.
    Tweening::TweenKit::FloatTo(Tweening::FloatGetter::Bind<&IntroZoom::Size>(this), Tweening::FloatSetter::Bind<&IntroZoom::SetSize>(this), size, 2.0f)
        ->SetTarget(this)
        ->OnComplete(Tweening::TweenCallback::Bind<&IntroZoom::Zoomed>(this));
}

void IntroZoom::Zoomed()
{
    Alive(PlayerController::Instance)->inputLocked = false;
    Alive(PauseManager::Instance)->timerRunning = true;
    VexalEngine::Debug::Log(vexrt::String::Format(GameText(kLevelStartedMessage), VexalEngine::Time::get_frameCount()));
}
} // namespace Brellix::Game
