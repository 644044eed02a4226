#include "Modules/Video/Public/VideoPresentationClock.h"
#include <algorithm>
#include <cmath>
#include "Runtime/Input/TimeManager.h"

double VideoRealtimeSourceClock::GetSourceTime()
{
    TimeManager* time = GetTimeManagerPtr();
    return time ? time->GetRealtimeSinceStartup() : 0;
}

VideoRealtimeSourceClock& GetVideoRealtimeSourceClock()
{
    static VideoRealtimeSourceClock clock;
    return clock;
}

void VideoPresentationClock::EnterPlaying()
{
    const int32_t previous = m_State;
    m_State = kPlaying;
    m_SyncSeekInProgress = false;
    m_SeekInProgress = false;
    if (m_Reference)
    {
        if (previous == kStopped)
            m_ReferenceAnchor = m_Reference->time;
        else if (previous == kPaused)
            m_ReferenceAnchor += m_Reference->time - m_ReferencePauseTime;
    }
    OnPlay(previous);
}

void VideoPresentationClock::EnterPaused()
{
    const int32_t previous = m_State;
    m_State = kPaused;
    m_ReferencePauseTime = m_Reference ? m_Reference->time : 0;
    OnPause(previous);
}

void VideoPresentationClock::EnterStopped()
{
    const int32_t previous = m_State;
    m_State = kStopped;
    OnStop(previous);
}

void VideoPresentationClock::SetReference(VideoReferenceClock* reference)
{
    m_Reference = reference;
    if (m_State == kPaused)
    {
        m_ReferencePauseTime = reference ? reference->time : 0;
        OnPause(kPaused);
    }
    else if (m_State == kPlaying)
        EnterPlaying();
}

double VideoPresentationClock::GetReferenceTime(double rate) const
{
    if (rate == 0)
        return m_FrozenReferenceTime;
    if (m_State == kPaused)
        return (m_ReferencePauseTime - m_ReferenceAnchor) * rate;
    if (m_Reference)
        return (m_Reference->time - m_ReferenceAnchor) * rate;
    return 0;
}

void VideoPresentationClock::SetTime(double time)
{
    m_SeekInProgress = false;
    const double rate = GetRate();
    if (rate < 0)
        return;
    if (rate == 0)
        m_FrozenReferenceTime = time;
    else if (!m_SyncSeekInProgress)
        m_ReferenceAnchor = (m_State == kPaused ? m_ReferencePauseTime : m_Reference ? m_Reference->time
                                                                                     : -0.0) -
                            time / rate;
    OnTimeSet(time);
}

void VideoPresentationClock::ChangeRate(double oldRate, double newRate)
{
    if (oldRate != 0 && newRate == 0)
        m_FrozenReferenceTime = GetReferenceTime(oldRate);
    else if (oldRate == 0 && newRate != 0)
    {
        if (m_Reference)
        {
            m_ReferenceAnchor = m_Reference->time - m_FrozenReferenceTime / newRate;
            if (m_State == kPaused)
                m_ReferencePauseTime = m_FrozenReferenceTime / newRate + m_ReferenceAnchor;
        }
        m_FrozenReferenceTime = -1.0;
    }
    OnRateChanged(oldRate, newRate);
}

std::optional<double> VideoPresentationClock::ComputeDrift(bool loop, double duration)
{
    if (m_SyncSeekInProgress || m_SeekInProgress || !m_Reference || m_FrozenReferenceTime >= 0)
        return std::nullopt;
    double reference = GetReferenceTime(GetRate());
    reference = loop ? std::fmod(reference, duration) : std::min(reference, duration);
    const double presentation = GetTime();
    double drift = reference - presentation;
    if (loop)
    {
        if (reference > presentation && 2 * reference - presentation > duration && 2 * presentation - reference < 0)
            drift = reference - (presentation + duration);
        else if (presentation > reference && 2 * presentation - reference > duration && 2 * reference - presentation < 0)
            drift = reference + duration - presentation;
    }
    return drift;
}

double VideoClipPresentationClock::TimeAtRate(double rate) const
{
    if (!m_SourceClock)
        return 0;
    if (rate == 0)
        return m_FrozenTime;
    if (m_State == kPaused)
        return (m_PauseTime - m_Anchor) * rate;
    if (m_State == kPlaying)
        return (SourceTime() - m_Anchor) * rate;
    return 0;
}

void VideoClipPresentationClock::SetSourceClock(VideoSourceClock* source)
{
    m_SourceClock = source;
    OnTimeSet(GetTime());
}

void VideoClipPresentationClock::OnPlay(int32_t previousState)
{
    if (previousState == kStopped)
        m_Anchor = SourceTime();
    else if (previousState == kPaused)
        m_Anchor += SourceTime() - m_PauseTime;
}

void VideoClipPresentationClock::OnPause(int32_t previousState)
{
    const double now = SourceTime();
    if (previousState != kPaused)
        m_PauseTime = now;
    if (previousState == kStopped)
        m_Anchor = now;
}

void VideoClipPresentationClock::OnTimeSet(double time)
{
    if (!m_SourceClock)
        return;
    if (m_Rate == 0)
        m_FrozenTime = time;
    else
        m_Anchor = (m_State == kPaused ? m_PauseTime : SourceTime()) - time / m_Rate;
}

void VideoClipPresentationClock::OnRateChanged(double oldRate, double newRate)
{
    const double time = TimeAtRate(oldRate);
    if (oldRate != 0 && newRate == 0)
        m_FrozenTime = time;
    else if (oldRate == 0 && newRate != 0)
    {
        if (m_SourceClock)
        {
            m_Anchor = SourceTime() - m_FrozenTime / newRate;
            if (m_State == kPaused)
                m_PauseTime = m_FrozenTime / newRate + m_Anchor;
        }
    }
    else
        OnTimeSet(time);
}

std::optional<double> SyncToReference(VideoPresentationClock& clock, const VideoSyncInputs& inputs, double& gain)
{
    const double d = inputs.duration;
    std::optional<double> measured = clock.ComputeDrift(inputs.loop, d);
    if (!measured)
        return std::nullopt;
    const double f = inputs.frameRate;
    const double drift = std::clamp(*measured, -20 / f, 20 / f);
    if (std::fabs(drift) <= 5 / f)
    {
        gain = 0.5;
        return std::nullopt;
    }
    if (drift < 0)
        gain = 0.5;
    double target = clock.GetReferenceTime(clock.GetRate()) + gain * std::fabs(drift);
    if (inputs.loop && target >= d)
        target = std::fmod(target, d);
    target = std::min(target, d);
    if (target < 0)
        target = 0;
    if (drift > 0)
        gain *= 1.5;
    clock.SetSyncSeekInProgress(true);
    return target;
}
