#include "Managed/Packages/Tween/Tween.h"
#include <cmath>
#include <limits>
#include "Managed/Engine/Shader.h"

namespace Tweening
{
using VexalEngine::Color;
using VexalEngine::Vector3;

namespace
{
float Mix(float from, float to, float eased) { return from + (to - from) * eased; }
Vector3 Mix(Vector3 from, Vector3 to, float eased) { return {Mix(from.x, to.x, eased), Mix(from.y, to.y, eased), Mix(from.z, to.z, eased)}; }
Color Mix(Color from, Color to, float eased) { return {Mix(from.r, to.r, eased), Mix(from.g, to.g, eased), Mix(from.b, to.b, eased), Mix(from.a, to.a, eased)}; }

// 0 and 1 give the ends exactly: start + (end - start) x 1 need not be the end in floats.
template <class Value>
inline Value Lerp(Value from, Value to, float eased)
{
    if (eased == 0.0f)
        return from;
    if (eased == 1.0f)
        return to;
    return Mix(from, to, eased);
}

// The change from one angle to another taken the short way, within -180 to 180 degrees.
float ShortestTurn(float from, float to)
{
    float change = std::fmod(to - from, 360.0f);
    if (change > 180.0f)
        change -= 360.0f;
    else if (change < -180.0f)
        change += 360.0f;
    return change;
}
} // namespace

Tween* Tween::SetEase(int32_t number)
{
    ease = number;
    easeCurve = nullptr;
    return this;
}

Tween* Tween::SetEase(VexalEngine::AnimationCurve* curve)
{
    easeCurve = curve;
    return this;
}

Tween* Tween::SetUpdate(int32_t type)
{
    updateType = type;
    return this;
}

Tween* Tween::SetUpdate(int32_t type, bool timeScaleIndependent)
{
    updateType = type;
    independentUpdate = timeScaleIndependent;
    return this;
}

Tween* Tween::SetLoops(int32_t count, int32_t loopType)
{
    if (!clock.started)
    {
        clock.loops = count < 0 ? -1 : count == 0 ? 1
                                                  : count;
        clock.loopType = loopType == int32_t(host::tween::LoopType::Yoyo) ? host::tween::LoopType::Yoyo : host::tween::LoopType::Restart;
    }
    return this;
}

Tween* Tween::SetTarget(VexalEngine::Object* engineObject)
{
    target = engineObject;
    hasTarget = engineObject != nullptr;
    return this;
}

Tween* Tween::OnComplete(TweenCallback* callback)
{
    onComplete = callback;
    return this;
}

Tween* Tween::Play() { return this; }

void Tween::Initialise(int32_t frame, bool timeScaleIndependent, VexalEngine::Object* engineTarget, bool needsTarget)
{
    createdFrame = frame;
    independentUpdate = timeScaleIndependent;
    SetTarget(engineTarget);
    hasTarget = hasTarget || needsTarget;
}

void Tween::End(bool runCallback)
{
    MarkEnded();
    if (runCallback && onComplete)
        onComplete->Invoke();
}

bool Tween::Advance(float seconds) { return AdvanceClock(seconds); }

void Tween::WriteEnd()
{
    if (!clock.started)
    {
        clock.started = true;
        Begin();
    }
    Write(EasedEnd(host::tween::EndPosition(clock).t));
}

double Tween::Remaining() const
{
    if (clock.loops < 0)
        return std::numeric_limits<double>::infinity();
    const double played = double(clock.completedLoops) * double(clock.duration) + clock.elapsed;
    return double(clock.loops) * double(clock.duration) - played;
}

void Tween::Kill(bool complete)
{
    if (complete)
        Complete(true);
    else
        MarkEnded();
}

void Tween::Complete(bool withCallbacks)
{
    if (ended)
        return;
    if (TargetGone())
    {
        MarkEnded();
        return;
    }
    WriteEnd();
    clock.finished = true;
    End(withCallbacks);
}

VectorTween* VectorTween::Make(VexalEngine::Transform* transform, VectorProperty property, Vector3 end)
{
    auto* tween = vexrt::New<VectorTween>();
    tween->transform = transform;
    tween->property = int32_t(property);
    tween->to = end;
    return tween;
}

Vector3 VectorTween::Read()
{
    switch (VectorProperty(property))
    {
        case VectorProperty::LocalPosition: return transform->get_localPosition();
        case VectorProperty::LocalScale: return transform->get_localScale();
        case VectorProperty::Position:
        case VectorProperty::PositionY:
        default: return transform->get_position();
    }
}

void VectorTween::Begin() { from = Read(); }

void VectorTween::Write(float eased)
{
    // World position first: most tweens move things, and this write runs every frame.
    if (VectorProperty(property) == VectorProperty::Position) [[likely]]
    {
        transform->set_position(Lerp(from, to, eased));
        return;
    }
    switch (VectorProperty(property))
    {
        case VectorProperty::PositionY:
        {
            // Only y moves: whatever else moves the object in x and z keeps its say.
            Vector3 position = transform->get_position();
            position.y = Lerp(from.y, to.y, eased);
            transform->set_position(position);
            return;
        }
        case VectorProperty::LocalPosition: transform->set_localPosition(Lerp(from, to, eased)); return;
        case VectorProperty::LocalScale: transform->set_localScale(Lerp(from, to, eased)); return;
        default: transform->set_position(Lerp(from, to, eased)); return;
    }
}

RotationTween* RotationTween::Make(VexalEngine::Transform* transform, Vector3 euler, int32_t rotateMode)
{
    auto* tween = vexrt::New<RotationTween>();
    tween->transform = transform;
    tween->mode = rotateMode;
    tween->to = euler;
    return tween;
}

void RotationTween::Begin()
{
    from = transform->get_eulerAngles();
    if (mode == 0)
        to = {from.x + ShortestTurn(from.x, to.x), from.y + ShortestTurn(from.y, to.y), from.z + ShortestTurn(from.z, to.z)};
}

void RotationTween::Write(float eased) { transform->set_eulerAngles(Lerp(from, to, eased)); }

ColorTween* ColorTween::Make(VexalEngine::Material* material, vexrt::String* property, Color end)
{
    auto* tween = vexrt::New<ColorTween>();
    tween->material = material;
    tween->propertyID = VexalEngine::Shader::PropertyToID(property);
    tween->to = end;
    return tween;
}

ColorTween* ColorTween::Make(VexalEngine::SpriteRenderer* renderer, Color end)
{
    auto* tween = vexrt::New<ColorTween>();
    tween->spriteRenderer = renderer;
    tween->to = end;
    return tween;
}

ColorTween* ColorTween::Make(VexalEngine::UI::Graphic* graphic, Color end)
{
    auto* tween = vexrt::New<ColorTween>();
    tween->graphic = graphic;
    tween->to = end;
    return tween;
}

void ColorTween::Begin()
{
    if (spriteRenderer)
        from = spriteRenderer->get_color();
    else if (graphic)
        from = graphic->get_color();
    else
        from = material->GetColor(propertyID);
}

void ColorTween::Write(float eased)
{
    const Color value = Lerp(from, to, eased);
    if (spriteRenderer)
        spriteRenderer->set_color(value);
    else if (graphic)
        graphic->set_color(value);
    else
        material->SetColor(propertyID, value);
}

FloatTween* FloatTween::Make(FloatGetter* getter, FloatSetter* setter, float end)
{
    auto* tween = vexrt::New<FloatTween>();
    tween->getter = getter;
    tween->setter = setter;
    tween->to = end;
    return tween;
}

void FloatTween::Begin() { from = getter->Invoke(); }

void FloatTween::Write(float eased) { setter->Invoke(Lerp(from, to, eased)); }

ShakeTween* ShakeTween::Make(VexalEngine::Transform* transform, const host::tween::ShakeSettings& settings, uint32_t seed)
{
    auto* tween = vexrt::New<ShakeTween>();
    tween->transform = transform;
    tween->strength = {settings.strength.x, settings.strength.y, settings.strength.z};
    tween->vibrato = settings.vibrato;
    tween->randomness = settings.randomness;
    tween->snapping = settings.snapping;
    tween->fadeOut = settings.fadeOut;
    tween->seed = seed;
    return tween;
}

host::tween::ShakeSettings ShakeTween::Settings() const
{
    host::tween::ShakeSettings settings;
    settings.duration = clock.duration;
    settings.strength = {strength.x, strength.y, strength.z};
    settings.vibrato = vibrato;
    settings.randomness = randomness;
    settings.snapping = snapping;
    settings.fadeOut = fadeOut;
    return settings;
}

void ShakeTween::Begin() { origin = transform->get_position(); }

void ShakeTween::Write(float eased)
{
    const host::tween::Offset3 offset = host::tween::ShakeOffset(Settings(), seed, eased);
    transform->set_position(Vector3{origin.x + offset.x, origin.y + offset.y, origin.z + offset.z});
}

Sequence* Sequence::Make()
{
    auto* sequence = vexrt::New<Sequence>();
    sequence->children = TweenList::Create();
    return sequence;
}

Sequence* Sequence::Append(Tween* tween)
{
    if (tween && tween != this && !clock.started && !tween->InSequence())
    {
        tween->JoinSequence();
        children->Add(tween);
    }
    return this;
}

bool Sequence::Advance(float seconds)
{
    clock.started = true;
    while (current < children->get_Count())
    {
        vexrt::Ref<Tween> child = children->get_Item(current);
        const double remaining = child->IsActive() ? child->Remaining() : 0.0;
        if (!child->Step(seconds))
            return false;
        // The time past this one's end is the next one's.
        seconds = remaining < double(seconds) ? float(double(seconds) - remaining) : 0.0f;
        ++current;
    }
    return true;
}

void Sequence::WriteEnd()
{
    clock.started = true;
    for (; current < children->get_Count(); ++current)
        vexrt::Ref(children->get_Item(current))->Complete(true);
}

double Sequence::Remaining() const
{
    double sum = 0.0;
    for (int32_t i = current; i < children->get_Count(); ++i)
        sum += vexrt::Ref(children->get_Item(i))->Remaining();
    return sum;
}
} // namespace Tweening

VX_TWEEN_SHARED_INSTANCES(VX_DESCRIBE_INSTANCE)
