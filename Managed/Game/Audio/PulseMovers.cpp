#include "Managed/Engine/Time.h"
#include "Managed/Game/Audio/AudioTypes.h"
#include "Managed/Game/GameLiterals.h"

namespace Brellix::Game
{
using Tweening::kFixedUpdate;
using Tweening::TweenCallback;
using Tweening::TweenKit;

void PulseScaleToggle::OnStart() { originalScale = TransformOf(this)->get_localScale(); }

void PulseScaleToggle::OnPulseStart()
{
    TweenKit::ScaleTo(TransformOf(this), pulsed ? originalScale : targetScale, duration)->SetUpdate(kFixedUpdate);
    pulsed = !pulsed;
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
        static_cast<Tweening::Tween*>(scaleTween)->Kill(false);
    scaleTween = TweenKit::ScaleTo(scaled, nextScale, duration)->SetEase(easeCurve);
    nextScale = Vector3::op_Equality(nextScale, pulseScale) ? originalScale : pulseScale;
}
} // namespace Brellix::Game
