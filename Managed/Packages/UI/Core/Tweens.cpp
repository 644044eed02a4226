#include "Managed/Packages/UI/Core/Tweens.h"
#include "Managed/Engine/Debug.h"
#include "Managed/Engine/Time.h"

namespace VexalEngine::UI
{
template <class Event>
static Event* EnsureEvent(vexrt::Ref<Event>& target)
{
    if (!target)
    {
        target = vexrt::New<Event>();
        target->Ctor();
    }
    return target;
}

void ColorTween::AddOnChangedCallback(ColorTweenCallback::Callback* callback) { EnsureEvent(m_Target)->AddCallback(callback); }

void ColorTween::TweenValue(float percentage)
{
    if (!ValidTarget())
        return;
    Color newColor = Color::Lerp(m_StartColor, m_TargetColor, percentage);
    if (m_TweenMode == ColorTweenMode::RGB)
        newColor.a = m_StartColor.a;
    else if (m_TweenMode == ColorTweenMode::Alpha)
    {
        newColor.r = m_StartColor.r;
        newColor.g = m_StartColor.g;
        newColor.b = m_StartColor.b;
    }
    m_Target->Invoke(newColor);
}

void FloatTween::AddOnChangedCallback(FloatTweenCallback::Callback* callback) { EnsureEvent(m_Target)->AddCallback(callback); }

void FloatTween::TweenValue(float percentage)
{
    if (!ValidTarget())
        return;
    m_Target->Invoke(m_StartValue + (m_TargetValue - m_StartValue) * Mathf::Clamp01(percentage));
}

namespace detail
{
float TweenFrameTime(bool ignoreTimeScale) { return ignoreTimeScale ? Time::get_unscaledDeltaTime() : Time::get_deltaTime(); }
void LogTweenWithoutContainer() { Debug::LogWarning(vexrt::NewStringUTF8("A tween runner has no coroutine container: Init it with its host first")); }
} // namespace detail

template class TweenRunner<ColorTween>;
template class TweenRunner<FloatTween>;
} // namespace VexalEngine::UI

VX_UI_TWEEN_SHARED_INSTANCES(VX_DESCRIBE_INSTANCE)
