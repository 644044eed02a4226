// The tweens of the tweening kit (image "TweenKit.dll"): one managed object per tween, over the
// kit's core (Host/Tween/TweenKit.h, which fixes the eases, timing, update types and safety
// rules), stepped by the kit's hidden runner in creation order.
#pragma once
#include "Host/ManagedRuntime/ManagedRuntime.h"
#include "Host/Tween/TweenKit.h"
#include "Managed/Engine/AnimationCurve.h"
#include "Managed/Engine/Material.h"
#include "Managed/Engine/Sprite.h"
#include "Managed/Engine/Transform.h"
#include "Managed/Engine/ValueTypes.h"
#include "Managed/Packages/UI/Core/Graphic.h"

namespace Tweening
{
namespace FieldAttr = vexrt::FieldAttr;
namespace MethodAttr = vexrt::MethodAttr;
namespace TypeAttr = vexrt::TypeAttr;
// The kit's references are checked, as scripts' are: a null one raises NullReferenceException.
inline constexpr bool kVxCheckedReferences = true;

using TweenCallback = vexrt::Action<>;
using FloatGetter = vexrt::Func<float()>;
using FloatSetter = vexrt::Action<float>;

// Where a tween is advanced: the runner's Update, LateUpdate or FixedUpdate.
enum UpdateType : int32_t
{
    kNormalUpdate = 0,
    kLateUpdate = 1,
    kFixedUpdate = 2,
};

// What every step reads comes first, packed, beside the clock.
#define VX_MEMBERS_Tween(F, S, M, X) \
    F(bool, ended, FieldAttr::Private) \
    F(bool, inSequence, FieldAttr::Private) \
    F(bool, independentUpdate, FieldAttr::Private) \
    F(bool, hasTarget, FieldAttr::Private) \
    F(int32_t, updateType, FieldAttr::Private) \
    F(int32_t, createdFrame, FieldAttr::Private) \
    F(int32_t, ease, FieldAttr::Private) \
    F(VexalEngine::Object*, target, FieldAttr::Private) \
    F(VexalEngine::AnimationCurve*, easeCurve, FieldAttr::Private) \
    F(TweenCallback*, onComplete, FieldAttr::Private) \
    M("SetEase", static_cast<Tween* (Tween::*)(int32_t)>(&Tween::SetEase), MethodAttr::Public) \
    M("SetEase", static_cast<Tween* (Tween::*)(VexalEngine::AnimationCurve*)>(&Tween::SetEase), MethodAttr::Public) \
    M("SetUpdate", static_cast<Tween* (Tween::*)(int32_t)>(&Tween::SetUpdate), MethodAttr::Public) \
    M("SetUpdate", static_cast<Tween* (Tween::*)(int32_t, bool)>(&Tween::SetUpdate), MethodAttr::Public) \
    M("SetLoops", &Tween::SetLoops, MethodAttr::Public) \
    M("SetTarget", &Tween::SetTarget, MethodAttr::Public) \
    M("OnComplete", &Tween::OnComplete, MethodAttr::Public) \
    M("Play", &Tween::Play, MethodAttr::Public) \
    M("Kill", &Tween::Kill, MethodAttr::Public) \
    M("Complete", &Tween::Complete, MethodAttr::Public) \
    M("IsActive", &Tween::IsActive, MethodAttr::Public)
class Tween : public vexrt::Object
{
    VX_CLASS(Tween, vexrt::Object, "Tweening", "Tween", "TweenKit.dll", TypeAttr::Public)
    // The settings calls answer the tween, so they chain.
    Tween* SetEase(int32_t number);
    Tween* SetEase(VexalEngine::AnimationCurve* curve); // evaluated at t in [0, 1]
    Tween* SetUpdate(int32_t type);                     // keeps the time-scale setting
    Tween* SetUpdate(int32_t type, bool timeScaleIndependent);
    Tween* SetLoops(int32_t count, int32_t loopType); // count -1: for ever; type 0 restart, 1 yoyo
    Tween* SetTarget(VexalEngine::Object* engineObject);
    Tween* OnComplete(TweenCallback* callback);
    Tween* Play(); // tweens play from their creation: this only answers the tween
    // Ends the tween; with `complete` its end value is written and its callback runs first.
    void Kill(bool complete);
    // Writes the end value and ends the tween, with or without its completion callback.
    void Complete(bool withCallbacks);
    bool IsActive() const { return !ended; }

    // The runner's part.
    VexalEngine::Object* Target() const { return target; }
    int32_t UpdateTypeOf() const { return updateType; }
    bool IndependentOfTimeScale() const { return independentUpdate; }
    int32_t CreatedFrame() const { return createdFrame; }
    bool InSequence() const { return inSequence; }
    // Stamps a new tween with the kit's defaults. A tween that needs its target ends quietly at
    // its first step when the target is missing, as when it has been destroyed.
    void Initialise(int32_t frame, bool timeScaleIndependent, VexalEngine::Object* engineTarget, bool needsTarget);
    void JoinSequence()
    {
        inSequence = true;
        ++s_LeftTheirRunner;
    }
    // Counts tweens ended or moved into a sequence, so the runner knows when its list has some.
    static inline uint32_t s_LeftTheirRunner = 0;
    // One step of `seconds`; true once the tween has ended (completed, killed, or its target gone).
    bool Step(float seconds);
    // The time the tween still has to play; infinite for one that loops for ever.
    virtual double Remaining() const;

    host::tween::TweenClock clock; // plain data: the collector reads nothing in it

protected:
    // Reads the start value (at the first step, or on completion before any step).
    virtual void Begin() {}
    // Writes the value at the eased progress; 0 and 1 write the start and the end exactly.
    virtual void Write(float) {}
    // The clock's part of a step: a sequence runs its tweens instead. True at the end.
    virtual bool Advance(float seconds);
    // Writes the end value of a completed tween.
    virtual void WriteEnd();
    float Eased(float t)
    {
        if (easeCurve == nullptr) [[likely]]
            return host::tween::Ease(ease, t);
        return easeCurve->Evaluate(t);
    }
    // A curve is read at the ends too (it may end where it started); the numbered eases end exactly.
    float EasedEnd(float t) { return easeCurve ? easeCurve->Evaluate(t) : t; }

private:
    // Advance as every tween but a sequence does it: steps call it without the virtual call.
    bool AdvanceClock(float seconds)
    {
        const host::tween::ClockPosition at = host::tween::Advance(clock, seconds);
        Write(at.finished ? EasedEnd(at.t) : Eased(at.t));
        return at.finished;
    }
    bool TargetGone() const { return hasTarget && !VexalEngine::Object::op_Implicit(target); }
    void MarkEnded()
    {
        ended = true;
        ++s_LeftTheirRunner;
    }
    void End(bool runCallback);
};

// Moves or scales a transform: world position, its y alone, local position or local scale.
enum class VectorProperty : int32_t
{
    Position = 0,
    PositionY = 1,
    LocalPosition = 2,
    LocalScale = 3,
};

#define VX_MEMBERS_VectorTween(F, S, M, X) \
    F(VexalEngine::Transform*, transform, FieldAttr::Private) \
    F(int32_t, property, FieldAttr::Private) \
    F(VexalEngine::Vector3, from, FieldAttr::Private) \
    F(VexalEngine::Vector3, to, FieldAttr::Private)
class VectorTween : public Tween
{
    VX_CLASS(VectorTween, Tween, "Tweening", "VectorTween", "TweenKit.dll", TypeAttr::Public | TypeAttr::Sealed)
    static VectorTween* Make(VexalEngine::Transform* transform, VectorProperty property, VexalEngine::Vector3 end);

protected:
    void Begin() override;
    void Write(float eased) override;

private:
    VexalEngine::Vector3 Read();
};

// Turns a transform to Euler angles: mode 0 the shortest way (each angle's change taken
// within -180 to 180 degrees), mode 1 through the Euler values as given, beyond 360.
#define VX_MEMBERS_RotationTween(F, S, M, X) \
    F(VexalEngine::Transform*, transform, FieldAttr::Private) \
    F(int32_t, mode, FieldAttr::Private) \
    F(VexalEngine::Vector3, from, FieldAttr::Private) \
    F(VexalEngine::Vector3, to, FieldAttr::Private)
class RotationTween : public Tween
{
    VX_CLASS(RotationTween, Tween, "Tweening", "RotationTween", "TweenKit.dll", TypeAttr::Public | TypeAttr::Sealed)
    static RotationTween* Make(VexalEngine::Transform* transform, VexalEngine::Vector3 euler, int32_t rotateMode);

protected:
    void Begin() override;
    void Write(float eased) override;
};

// A colour of a material property by name, of a sprite renderer or of a UI graphic.
// The member lists of the kit's tweens and runner are named apart from the UI package's own
// ColorTween, FloatTween and TweenRunner, which code using both compiles beside them.
#define VX_MEMBERS_KitColorTween(F, S, M, X) \
    F(VexalEngine::Material*, material, FieldAttr::Private) \
    F(int32_t, propertyID, FieldAttr::Private) \
    F(VexalEngine::SpriteRenderer*, spriteRenderer, FieldAttr::Private) \
    F(VexalEngine::UI::Graphic*, graphic, FieldAttr::Private) \
    F(VexalEngine::Color, from, FieldAttr::Private) \
    F(VexalEngine::Color, to, FieldAttr::Private)
class ColorTween : public Tween
{
    VX_CLASS_WITH(ColorTween, KitColorTween, Tween, "Tweening", "ColorTween", "TweenKit.dll", TypeAttr::Public | TypeAttr::Sealed)
    static ColorTween* Make(VexalEngine::Material* material, vexrt::String* property, VexalEngine::Color end);
    static ColorTween* Make(VexalEngine::SpriteRenderer* renderer, VexalEngine::Color end);
    static ColorTween* Make(VexalEngine::UI::Graphic* graphic, VexalEngine::Color end);

protected:
    void Begin() override;
    void Write(float eased) override;
};

// A float read through a getter and written through a setter.
#define VX_MEMBERS_KitFloatTween(F, S, M, X) \
    F(FloatGetter*, getter, FieldAttr::Private) \
    F(FloatSetter*, setter, FieldAttr::Private) \
    F(float, from, FieldAttr::Private) \
    F(float, to, FieldAttr::Private)
class FloatTween : public Tween
{
    VX_CLASS_WITH(FloatTween, KitFloatTween, Tween, "Tweening", "FloatTween", "TweenKit.dll", TypeAttr::Public | TypeAttr::Sealed)
    static FloatTween* Make(FloatGetter* getter, FloatSetter* setter, float end);

protected:
    void Begin() override;
    void Write(float eased) override;
};

// Shakes a transform's world position about where it was at the first step (the path is the
// core's ShakeOffset, over the eased time), and leaves it exactly there.
#define VX_MEMBERS_ShakeTween(F, S, M, X) \
    F(VexalEngine::Transform*, transform, FieldAttr::Private) \
    F(VexalEngine::Vector3, origin, FieldAttr::Private) \
    F(VexalEngine::Vector3, strength, FieldAttr::Private) \
    F(float, vibrato, FieldAttr::Private) \
    F(float, randomness, FieldAttr::Private) \
    F(bool, snapping, FieldAttr::Private) \
    F(bool, fadeOut, FieldAttr::Private) \
    F(uint32_t, seed, FieldAttr::Private)
class ShakeTween : public Tween
{
    VX_CLASS(ShakeTween, Tween, "Tweening", "ShakeTween", "TweenKit.dll", TypeAttr::Public | TypeAttr::Sealed)
    static ShakeTween* Make(VexalEngine::Transform* transform, const host::tween::ShakeSettings& settings, uint32_t seed);

protected:
    void Begin() override;
    void Write(float eased) override;

private:
    host::tween::ShakeSettings Settings() const;
};

using TweenList = vexrt::List<Tween*>;

// Tweens played one after another: each reads its start value when its turn comes, and the
// time past one's end goes to the next. Appended tweens no longer step on their own.
#define VX_MEMBERS_Sequence(F, S, M, X) \
    F(TweenList*, children, FieldAttr::Private) \
    F(int32_t, current, FieldAttr::Private) \
    M("Append", &Sequence::Append, MethodAttr::Public)
class Sequence : public Tween
{
    VX_CLASS(Sequence, Tween, "Tweening", "Sequence", "TweenKit.dll", TypeAttr::Public | TypeAttr::Sealed)
    static Sequence* Make();
    Sequence* Append(Tween* tween);

protected:
    bool Advance(float seconds) override;
    void WriteEnd() override;
    double Remaining() const override;
};

// Every frame steps every tween: this stays inline, beside the runner's loop.
[[gnu::always_inline]] inline bool Tween::Step(float seconds)
{
    if (ended)
        return true;
    if (TargetGone())
    {
        MarkEnded(); // quietly: its object went with a scene, say
        return true;
    }
    if (!clock.started)
        Begin();
    // Only the sealed Sequence advances otherwise.
    if (!(GetClass() == &Sequence::s_Class ? Advance(seconds) : AdvanceClock(seconds)))
        return false;
    End(true);
    return true;
}
} // namespace Tweening

// Described once (Tween.cpp).
#define VX_TWEEN_SHARED_INSTANCES(X) \
    X(Tweening::TweenList)
VX_TWEEN_SHARED_INSTANCES(VX_INSTANCE_DESCRIBED_ELSEWHERE)
