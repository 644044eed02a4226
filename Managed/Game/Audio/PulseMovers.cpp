#include <cmath>
#include "Managed/Engine/Random.h"
#include "Managed/Engine/Time.h"
#include "Managed/Game/Audio/AudioTypes.h"
#include "Managed/Game/GameLiterals.h"

namespace Brellix::Game
{
using Tweening::kFixedUpdate;
using Tweening::TweenCallback;
using Tweening::TweenKit;

namespace
{
constexpr int32_t kRotateShortest = 0; // each angle turned the shortest way
} // namespace

void PulseScaleToggle::OnStart() { originalScale = TransformOf(this)->get_localScale(); }

void PulseScaleToggle::OnPulseStart()
{
    TweenKit::ScaleTo(TransformOf(this), pulsed ? originalScale : targetScale, duration)->SetUpdate(kFixedUpdate);
    pulsed = !pulsed;
}

void PulseTilt::Awake()
{
    if (!Object::op_Implicit(leader))
        leader = this;
}

void PulseTilt::OnStart() { originalScale = TransformOf(this)->get_localScale(); }

void PulseTilt::OnPulseStart()
{
    if (leader == this)
        tiltAngle = float(VexalEngine::Random::Range(-45, 45));
    if (!pulsed)
        return;
    Transform* own = TransformOf(this);
    if (rotate)
        TweenKit::RotateTo(own, Vector3{0.0f, 0.0f, NotNull(leader)->tiltAngle}, 0.1f, kRotateShortest);
    TweenKit::ScaleTo(own, pulseScale, 0.1f)->OnComplete(TweenCallback::Bind<&PulseTilt::Settle>(this));
    if (!particleSystems || particleSystems->Length() == 0)
        return;
    for (int32_t i = 0; i < int32_t(particleSystems->Length()); ++i)
        Alive(ElementOf(particleSystems, i))->Emit(ElementOf(emitCounts, i));
}

void PulseTilt::Settle()
{
    Transform* own = TransformOf(this);
    TweenKit::ScaleTo(own, originalScale, 0.2f);
    if (rotate)
        TweenKit::RotateTo(own, Vector3{0.0f, 0.0f, 0.0f}, 0.2f, kRotateShortest);
}

void PulseRotator::OnPulseStart()
{
    Transform* own = TransformOf(this);
    const Vector3 euler = own->get_eulerAngles();
    // The remainder is taken in single precision and compared in double: a turn that ends a
    // hair short of the grid counts as off it.
    if (double(std::fmod(euler.z, stepAngle)) > 0.001)
        return;
    ParticleSystem* system = Alive(particles);
    system->get_main().set_startLifetimeMultiplier(duration);
    system->Emit(1);
    TweenKit::RotateTo(own, euler + Vector3{0.0f, 0.0f, stepAngle}, duration, kRotateShortest)->SetUpdate(kFixedUpdate);
}

void TweenFollower::OnStart()
{
    moveTarget = pointB;
    previousPoint = pointA;
    if (!glowRenderer)
        glowRenderer = GetComponent<LineRenderer>();
}

void TweenFollower::OnPulseStart()
{
    pulsed = true;
    Transform* own = TransformOf(this);
    const Vector3 from = Alive(previousPoint)->get_position();
    const Vector3 to = Alive(moveTarget)->get_position();
    const Vector3 step = (to - from).get_normalized() * (Vector3::Distance(from, to) / steps);
    if (instantSteps)
    {
        own->set_position(own->get_position() + step);
        return;
    }
    if (moving)
        return;
    moving = true;
    Tweening::Tween* move = steps > 1.0f ? TweenKit::MoveTo(own, own->get_position() + step, moveDuration)->SetUpdate(kFixedUpdate)
                                         : TweenKit::MoveTo(own, to, moveDuration);
    move->OnComplete(TweenCallback::Bind<&TweenFollower::StepDone>(this));
}

void TweenFollower::OnUpdate()
{
    MusicReactor::OnUpdate();
    if (Vector3::Distance(Alive(moveTarget)->get_position(), TransformOf(this)->get_position()) <= arriveDistance)
    {
        const bool towardA = moveTarget == pointA;
        moveTarget = towardA ? pointB : pointA;
        previousPoint = towardA ? pointA : pointB;
    }
    if (!Object::op_Implicit(glowRenderer))
        return;
    VexalEngine::Material* material = glowRenderer->get_material();
    vexrt::String* property = GameText(kGlowColourProperty);
    if (lerpColour)
    {
        const Color target = (pulsed ? glowColour : glowColour * Color{0.0f, 0.0f, 0.0f, 1.0f}) * intensity;
        material->SetColor(property, Color::Lerp(material->GetColor(property), target, VexalEngine::Time::get_deltaTime() * colourLerpSpeed));
    }
    else
        material->SetColor(property, glowColour * intensity);
}

void PulseCurveScaler::OnStart()
{
    scaled = TransformOf(this);
    originalScale = scaled->get_localScale();
    nextScale = pulseScale;
}

void PulseCurveScaler::OnPulseStart()
{
    if (scaleTween)
        scaleTween->Kill(false);
    scaleTween = TweenKit::ScaleTo(scaled, nextScale, duration)->SetEase(easeCurve);
    nextScale = Vector3::op_Equality(nextScale, pulseScale) ? originalScale : pulseScale;
}
} // namespace Brellix::Game
