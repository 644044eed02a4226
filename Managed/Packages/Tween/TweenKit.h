// The tweening kit's entry points (image "TweenKit.dll"): the shortcuts that make tweens, the
// kit's settings, kills by target, and the hidden behaviour that steps every tween.
#pragma once
#include "Managed/Engine/MonoBehaviour.h"
#include "Managed/Packages/Tween/Tween.h"

namespace Tweening
{
// Sits hidden on a persistent game object made on first use and holds every live tween, in
// creation order; its Update, LateUpdate and FixedUpdate step the tweens of those update types.
#define VX_MEMBERS_KitTweenRunner(F, S, M, X) \
    F(TweenList*, tweens, FieldAttr::Private | FieldAttr::NotSerialized) \
    M("Update", &TweenRunner::Update, MethodAttr::Private) \
    M("LateUpdate", &TweenRunner::LateUpdate, MethodAttr::Private) \
    M("FixedUpdate", &TweenRunner::FixedUpdate, MethodAttr::Private) \
    M("OnDestroy", &TweenRunner::OnDestroy, MethodAttr::Private)
class TweenRunner : public VexalEngine::MonoBehaviour
{
    VX_CLASS_WITH(TweenRunner, KitTweenRunner, VexalEngine::MonoBehaviour, "Tweening", "TweenRunner", "TweenKit.dll", TypeAttr::Public | TypeAttr::Sealed)
    void Update();
    void LateUpdate();
    void FixedUpdate();
    void OnDestroy();

    void Add(Tween* tween);
    // Steps, in creation order, the live tweens of `type` not made in `frame`, each by the
    // scaled or the unscaled time as it is set; then lets the ended ones go.
    void Step(int32_t type, int32_t frame, float deltaTime, float unscaledDeltaTime);
    int32_t LiveCount();
    TweenList* Tweens();
};

#define VX_MEMBERS_TweenKit(F, S, M, X) \
    S(bool, followTimeScaleByDefault, FieldAttr::Public) \
    S(TweenRunner*, s_Runner, FieldAttr::Private) \
    S(uint32_t, s_TweensMade, FieldAttr::Private) \
    M("MoveTo", &TweenKit::MoveTo, MethodAttr::Public) \
    M("MoveYTo", &TweenKit::MoveYTo, MethodAttr::Public) \
    M("LocalMoveTo", &TweenKit::LocalMoveTo, MethodAttr::Public) \
    M("RotateTo", &TweenKit::RotateTo, MethodAttr::Public) \
    M("ScaleTo", static_cast<Tween* (*)(VexalEngine::Transform*, VexalEngine::Vector3, float)>(&TweenKit::ScaleTo), MethodAttr::Public) \
    M("ScaleTo", static_cast<Tween* (*)(VexalEngine::Transform*, float, float)>(&TweenKit::ScaleTo), MethodAttr::Public) \
    M("ColorTo", static_cast<Tween* (*)(VexalEngine::Material*, vexrt::String*, VexalEngine::Color, float)>(&TweenKit::ColorTo), MethodAttr::Public) \
    M("ColorTo", static_cast<Tween* (*)(VexalEngine::SpriteRenderer*, VexalEngine::Color, float)>(&TweenKit::ColorTo), MethodAttr::Public) \
    M("ColorTo", static_cast<Tween* (*)(VexalEngine::UI::Graphic*, VexalEngine::Color, float)>(&TweenKit::ColorTo), MethodAttr::Public) \
    M("FloatTo", &TweenKit::FloatTo, MethodAttr::Public) \
    M("ShakePosition", &TweenKit::ShakePosition, MethodAttr::Public) \
    M("NewSequence", &TweenKit::NewSequence, MethodAttr::Public) \
    M("KillTweensOf", &TweenKit::KillTweensOf, MethodAttr::Public)
class TweenKit : public vexrt::Object
{
    VX_CLASS(TweenKit, vexrt::Object, "Tweening", "TweenKit", "TweenKit.dll", TypeAttr::Public | TypeAttr::Abstract | TypeAttr::Sealed)
    // Each makes a tween from the current value (read at its first step) to `end` over
    // `duration` seconds, playing at once with the default ease and the normal update.
    static Tween* MoveTo(VexalEngine::Transform* transform, VexalEngine::Vector3 end, float duration);
    static Tween* MoveYTo(VexalEngine::Transform* transform, float end, float duration);
    static Tween* LocalMoveTo(VexalEngine::Transform* transform, VexalEngine::Vector3 end, float duration);
    static Tween* RotateTo(VexalEngine::Transform* transform, VexalEngine::Vector3 euler, float duration, int32_t rotateMode);
    static Tween* ScaleTo(VexalEngine::Transform* transform, VexalEngine::Vector3 end, float duration);
    static Tween* ScaleTo(VexalEngine::Transform* transform, float end, float duration);
    static Tween* ColorTo(VexalEngine::Material* material, vexrt::String* property, VexalEngine::Color end, float duration);
    static Tween* ColorTo(VexalEngine::SpriteRenderer* renderer, VexalEngine::Color end, float duration);
    static Tween* ColorTo(VexalEngine::UI::Graphic* graphic, VexalEngine::Color end, float duration);
    static Tween* FloatTo(FloatGetter* getter, FloatSetter* setter, float end, float duration);
    // Null, with a warning, for a duration of 0 or less.
    static Tween* ShakePosition(VexalEngine::Transform* transform, float duration, VexalEngine::Vector3 strength, float vibrato, float randomness, bool snapping,
                                bool fadeOut);
    static Sequence* NewSequence();
    // Ends every live tween whose target is `target` (completing them when asked); answers how many.
    static int32_t KillTweensOf(VexalEngine::Object* target, bool complete);

    // The runner, made with its hidden persistent game object on first use.
    static TweenRunner* Runner();

private:
    static Tween* Register(Tween* tween, float duration, VexalEngine::Object* engineTarget, bool needsTarget = true);
};
} // namespace Tweening
