// Colour and float tweens, and the runner that plays one tween at a time as a coroutine on a
// host component, once per frame, in scaled or unscaled time.
#pragma once
#include <concepts>
#include "Managed/Engine/Events.h"
#include "Managed/Engine/Mathf.h"
#include "Managed/Engine/MonoBehaviour.h"
#include "Managed/Engine/ValueTypes.h"
#include "Managed/Packages/UI/Core/PackageNames.h"

namespace VexalEngine::UI
{

// What a tween value type offers the runner.
template <class T>
concept ITweenValue = requires(T t, float percentage)
{
    t.TweenValue(percentage);
    {
        t.get_ignoreTimeScale()
        } -> std::same_as<bool>;
    {
        t.get_duration()
        } -> std::same_as<float>;
    {
        t.ValidTarget()
        } -> std::same_as<bool>;
};

#define VX_MEMBERS_ColorTweenCallback(F, S, M, X)
class ColorTweenCallback : public Events::VexalEvent<Color>
{
    VX_CLASS(ColorTweenCallback, Events::VexalEvent<Color>, "VexalEngine.UI.CoroutineTween", "ColorTweenCallback", kUIImage, TypeAttr::Public)
};

#define VX_MEMBERS_FloatTweenCallback(F, S, M, X)
class FloatTweenCallback : public Events::VexalEvent<float>
{
    VX_CLASS(FloatTweenCallback, Events::VexalEvent<float>, "VexalEngine.UI.CoroutineTween", "FloatTweenCallback", kUIImage, TypeAttr::Public)
};

#define VX_VALUES_ColorTweenMode(V) V(All, 0) V(RGB, 1) V(Alpha, 2)
VX_ENUM(ColorTweenMode, int32_t, "VexalEngine.UI.CoroutineTween", "ColorTweenMode", kUIImage)

#define VX_MEMBERS_ColorTween(F, S, M, X) \
    F(ColorTweenCallback*, m_Target, FieldAttr::Private) \
    F(Color, m_StartColor, FieldAttr::Private) \
    F(Color, m_TargetColor, FieldAttr::Private) \
    F(ColorTweenMode, m_TweenMode, FieldAttr::Private) \
    F(float, m_Duration, FieldAttr::Private) \
    F(bool, m_IgnoreTimeScale, FieldAttr::Private)
struct ColorTween
{
    VX_STRUCT(ColorTween, "VexalEngine.UI.CoroutineTween", "ColorTween", kUIImage, TypeAttr::NotPublic)
    Color get_startColor() const { return m_StartColor; }
    void set_startColor(Color value) { m_StartColor = value; }
    Color get_targetColor() const { return m_TargetColor; }
    void set_targetColor(Color value) { m_TargetColor = value; }
    ColorTweenMode get_tweenMode() const { return m_TweenMode; }
    void set_tweenMode(ColorTweenMode value) { m_TweenMode = value; }
    float get_duration() const { return m_Duration; }
    void set_duration(float value) { m_Duration = value; }
    bool get_ignoreTimeScale() const { return m_IgnoreTimeScale; }
    void set_ignoreTimeScale(bool value) { m_IgnoreTimeScale = value; }

    bool ValidTarget() const { return m_Target != nullptr; }
    void AddOnChangedCallback(ColorTweenCallback::Callback* callback);
    void TweenValue(float percentage);
};

#define VX_MEMBERS_FloatTween(F, S, M, X) \
    F(FloatTweenCallback*, m_Target, FieldAttr::Private) \
    F(float, m_StartValue, FieldAttr::Private) \
    F(float, m_TargetValue, FieldAttr::Private) \
    F(float, m_Duration, FieldAttr::Private) \
    F(bool, m_IgnoreTimeScale, FieldAttr::Private)
struct FloatTween
{
    VX_STRUCT(FloatTween, "VexalEngine.UI.CoroutineTween", "FloatTween", kUIImage, TypeAttr::NotPublic)
    float get_startValue() const { return m_StartValue; }
    void set_startValue(float value) { m_StartValue = value; }
    float get_targetValue() const { return m_TargetValue; }
    void set_targetValue(float value) { m_TargetValue = value; }
    float get_duration() const { return m_Duration; }
    void set_duration(float value) { m_Duration = value; }
    bool get_ignoreTimeScale() const { return m_IgnoreTimeScale; }
    void set_ignoreTimeScale(bool value) { m_IgnoreTimeScale = value; }

    bool ValidTarget() const { return m_Target != nullptr; }
    void AddOnChangedCallback(FloatTweenCallback::Callback* callback);
    void TweenValue(float percentage);
};

namespace detail
{
float TweenFrameTime(bool ignoreTimeScale);
void LogTweenWithoutContainer();
} // namespace detail

VX_GENERIC_DEFINITION(TweenRunnerDefinition, "VexalEngine.UI.CoroutineTween", "TweenRunner`1", kUIImage, TypeAttr::NotPublic)

template <ITweenValue T>
class TweenRunner : public vexrt::Object
{
#define VX_MEMBERS_TweenRunner(F, S, M, X) \
    F(MonoBehaviour*, m_CoroutineContainer, FieldAttr::Family) \
    F(vexrt::IEnumerator*, m_Tween, FieldAttr::Family) \
    X(vexrt::GenericInstanceOf<&TweenRunnerDefinition, T>)
    VX_CLASS(TweenRunner, vexrt::Object, "VexalEngine.UI.CoroutineTween", "TweenRunner`1", kUIImage, TypeAttr::NotPublic)

    static TweenRunner* Create() { return vexrt::New<TweenRunner>(); }

    // The first value goes out in the frame the tween starts, already one frame's time in;
    // the last, exactly 1, in the frame after the time has run out.
    static vexrt::Coroutine Start(T tweenInfo)
    {
        if (!tweenInfo.ValidTarget())
            co_return;
        float elapsedTime = 0.0f;
        while (elapsedTime < tweenInfo.get_duration())
        {
            elapsedTime += detail::TweenFrameTime(tweenInfo.get_ignoreTimeScale());
            tweenInfo.TweenValue(Mathf::Clamp01(elapsedTime / tweenInfo.get_duration()));
            co_yield nullptr;
        }
        tweenInfo.TweenValue(1.0f);
    }

    void Init(MonoBehaviour* coroutineContainer) { m_CoroutineContainer = coroutineContainer; }

    void StartTween(T info)
    {
        if (EventSystems::IsNull(m_CoroutineContainer))
        {
            detail::LogTweenWithoutContainer();
            return;
        }
        StopTween();
        if (!EventSystems::OwnGameObject(m_CoroutineContainer)->get_activeInHierarchy())
        {
            info.TweenValue(1.0f);
            return;
        }
        m_Tween = MonoBehaviour::AsRoutine(Start(info).enumerator);
        m_CoroutineContainer->StartCoroutine(m_Tween);
    }

    void StopTween()
    {
        if (m_Tween)
        {
            m_CoroutineContainer->StopCoroutine(m_Tween);
            m_Tween = nullptr;
        }
    }
};

extern template class TweenRunner<ColorTween>;
extern template class TweenRunner<FloatTween>;
} // namespace VexalEngine::UI

// Described once (Tweens.cpp).
#define VX_UI_TWEEN_SHARED_INSTANCES(X) \
    X(VexalEngine::UI::TweenRunner<VexalEngine::UI::ColorTween>) \
    X(VexalEngine::UI::TweenRunner<VexalEngine::UI::FloatTween>) \
    X(VexalEngine::Events::VexalEvent<VexalEngine::Color>)
VX_UI_TWEEN_SHARED_INSTANCES(VX_INSTANCE_DESCRIBED_ELSEWHERE)
