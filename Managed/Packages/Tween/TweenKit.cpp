#include "Managed/Packages/Tween/TweenKit.h"
#include "Managed/Engine/Debug.h"
#include "Managed/Engine/GameObject.h"
#include "Managed/Engine/Time.h"

namespace Tweening
{
using VexalEngine::Time;
using VexalEngine::Vector3;

void TweenRunner::Update() { Step(kNormalUpdate, Time::get_frameCount(), Time::get_deltaTime(), Time::get_unscaledDeltaTime()); }
void TweenRunner::LateUpdate() { Step(kLateUpdate, Time::get_frameCount(), Time::get_deltaTime(), Time::get_unscaledDeltaTime()); }
// Fixed steps do not come at time scale 0, so the step length serves both kinds of tween.
void TweenRunner::FixedUpdate() { Step(kFixedUpdate, Time::get_frameCount(), Time::get_fixedDeltaTime(), Time::get_fixedDeltaTime()); }

void TweenRunner::OnDestroy()
{
    if (TweenKit::s_Runner == this)
        TweenKit::s_Runner = nullptr;
}

TweenList* TweenRunner::Tweens()
{
    if (!tweens)
        tweens = TweenList::Create();
    return tweens;
}

void TweenRunner::Add(Tween* tween) { Tweens()->Add(tween); }

int32_t TweenRunner::LiveCount()
{
    int32_t live = 0;
    TweenList* list = Tweens();
    for (int32_t i = 0; i < list->get_Count(); ++i)
        live += vexrt::Ref(list->get_Item(i))->IsActive() ? 1 : 0;
    return live;
}

namespace
{
constexpr int32_t kPrefetchAhead = 8;
} // namespace

void TweenRunner::Step(int32_t type, int32_t frame, float deltaTime, float unscaledDeltaTime)
{
    TweenList* list = Tweens();
    const uint32_t leftBefore = Tween::s_LeftTheirRunner;
    bool holdsLeavers = false;
    // Tweens made by callbacks during the pass join the list's end and wait for the next frame.
    const int32_t count = list->get_Count();
    for (int32_t i = 0; i < count; ++i)
    {
        Tween** items = list->_items->Elements(); // within the count; a callback may grow the array
        Tween* tween = items[i];
        // The tweens lie apart in the heap: fetching a few ahead hides most of the misses.
        if (i + kPrefetchAhead < count)
        {
            const char* ahead = reinterpret_cast<const char*>(items[i + kPrefetchAhead]);
            __builtin_prefetch(ahead);
            __builtin_prefetch(ahead + 64);
            __builtin_prefetch(ahead + 128);
        }
        if (!tween->IsActive() || tween->InSequence())
        {
            holdsLeavers = true;
            continue;
        }
        if (tween->UpdateTypeOf() != type || tween->CreatedFrame() == frame)
            continue;
        try
        {
            tween->Step(tween->IndependentOfTimeScale() ? unscaledDeltaTime : deltaTime);
        }
        catch (const vexrt::ManagedException& e)
        {
            // One tween's failing callback or setter ends that tween, not the pass.
            tween->Kill(false);
            VexalEngine::Debug::LogException(e.Get());
        }
    }
    // Most frames end no tween: the list is left as it is unless one left during or before the pass.
    if (!holdsLeavers && Tween::s_LeftTheirRunner == leftBefore)
        return;
    int32_t kept = 0;
    for (int32_t i = 0; i < list->get_Count(); ++i)
    {
        vexrt::Ref<Tween> tween = list->get_Item(i);
        if (tween->IsActive() && !tween->InSequence())
            list->set_Item(kept++, tween);
    }
    list->RemoveRange(kept, list->get_Count() - kept);
}

TweenRunner* TweenKit::Runner()
{
    if (s_Runner)
        return s_Runner;
    auto* holder = vexrt::New<VexalEngine::GameObject>();
    holder->CtorNamed(vexrt::NewStringUTF8("[TweenKit]"));
    holder->set_hideFlags(VexalEngine::HideFlags::HideInHierarchy);
    VexalEngine::Object::DontDestroyOnLoad(holder);
    s_Runner = holder->AddComponent<TweenRunner>();
    return s_Runner;
}

Tween* TweenKit::Register(Tween* tween, float duration, VexalEngine::Object* engineTarget, bool needsTarget)
{
    vexrt::Ref(tween)->clock.duration = duration;
    ++s_TweensMade;
    tween->Initialise(Time::get_frameCount(), !followTimeScaleByDefault, engineTarget, needsTarget);
    if (TweenRunner* runner = Runner())
        runner->Add(tween);
    return tween;
}

Tween* TweenKit::MoveTo(VexalEngine::Transform* transform, Vector3 end, float duration)
{
    return Register(VectorTween::Make(transform, VectorProperty::Position, end), duration, transform);
}

Tween* TweenKit::MoveYTo(VexalEngine::Transform* transform, float end, float duration)
{
    return Register(VectorTween::Make(transform, VectorProperty::PositionY, Vector3{0.0f, end, 0.0f}), duration, transform);
}

Tween* TweenKit::LocalMoveTo(VexalEngine::Transform* transform, Vector3 end, float duration)
{
    return Register(VectorTween::Make(transform, VectorProperty::LocalPosition, end), duration, transform);
}

Tween* TweenKit::RotateTo(VexalEngine::Transform* transform, Vector3 euler, float duration, int32_t rotateMode)
{
    return Register(RotationTween::Make(transform, euler, rotateMode), duration, transform);
}

Tween* TweenKit::ScaleTo(VexalEngine::Transform* transform, Vector3 end, float duration)
{
    return Register(VectorTween::Make(transform, VectorProperty::LocalScale, end), duration, transform);
}

Tween* TweenKit::ScaleTo(VexalEngine::Transform* transform, float end, float duration) { return ScaleTo(transform, Vector3{end, end, end}, duration); }

Tween* TweenKit::ColorTo(VexalEngine::Material* material, vexrt::String* property, VexalEngine::Color end, float duration)
{
    return Register(ColorTween::Make(material, property, end), duration, material);
}

Tween* TweenKit::ColorTo(VexalEngine::SpriteRenderer* renderer, VexalEngine::Color end, float duration)
{
    return Register(ColorTween::Make(renderer, end), duration, renderer);
}

Tween* TweenKit::ColorTo(VexalEngine::UI::Graphic* graphic, VexalEngine::Color end, float duration)
{
    return Register(ColorTween::Make(graphic, end), duration, graphic);
}

Tween* TweenKit::FloatTo(FloatGetter* getter, FloatSetter* setter, float end, float duration)
{
    return Register(FloatTween::Make(getter, setter, end), duration, nullptr, false);
}

Tween* TweenKit::ShakePosition(VexalEngine::Transform* transform, float duration, Vector3 strength, float vibrato, float randomness, bool snapping, bool fadeOut)
{
    if (!(duration > 0.0f))
    {
        VexalEngine::Debug::LogWarning(vexrt::NewStringUTF8("TweenKit: a shake needs a duration above 0; none was made"));
        return nullptr;
    }
    host::tween::ShakeSettings settings;
    settings.duration = duration;
    settings.strength = {strength.x, strength.y, strength.z};
    settings.vibrato = vibrato;
    settings.randomness = randomness;
    settings.snapping = snapping;
    settings.fadeOut = fadeOut;
    return Register(ShakeTween::Make(transform, settings, host::tween::SeedFor(s_TweensMade)), duration, transform);
}

Sequence* TweenKit::NewSequence() { return static_cast<Sequence*>(Register(Sequence::Make(), 0.0f, nullptr, false)); }

int32_t TweenKit::KillTweensOf(VexalEngine::Object* target, bool complete)
{
    if (!s_Runner || !target)
        return 0;
    TweenList* list = s_Runner->Tweens();
    int32_t killed = 0;
    // Completion callbacks may make tweens: only those there at the call are looked at.
    const int32_t count = list->get_Count();
    for (int32_t i = 0; i < count; ++i)
    {
        vexrt::Ref<Tween> tween = list->get_Item(i);
        if (tween->IsActive() && tween->Target() == target)
        {
            tween->Kill(complete);
            ++killed;
        }
    }
    return killed;
}
} // namespace Tweening
