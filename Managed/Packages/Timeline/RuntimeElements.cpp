#include "Managed/Packages/Timeline/RuntimeElements.h"
#include <algorithm>
#include <cmath>
#include "Managed/Engine/Audio/AudioPlayables.h"

VX_DESCRIBE_INSTANCE(VexalEngine::Timeline::TimeIntervalTree<VexalEngine::Timeline::IntervalElement>)

namespace VexalEngine::Timeline
{
using Playables::FrameData;
using Playables::Playable;

namespace
{
constexpr int32_t kPaused = 0;
constexpr int32_t kPlaying = 1;

void Enable(Playable playable, Playable mixer, bool value)
{
    Playables::PlayableHandle handle = playable.GetHandle();
    if (value)
    {
        if (handle.GetPlayState() != kPlaying)
            handle.Play();
        return;
    }
    if (handle.GetPlayState() == kPaused)
        return;
    handle.Pause();
    if (mixer.GetHandle().IsValid())
        mixer.GetHandle().SetInputWeight(handle, 0.0f);
}

void SetWeight(Playable mixer, Playable playable, float weight)
{
    if (mixer.GetHandle().IsValid())
        mixer.GetHandle().SetInputWeight(playable.GetHandle(), weight);
}
} // namespace

ClipElement* ClipElement::Create(TrackClip* clip, Playable playable, Playable parentMixer)
{
    auto* element = vexrt::New<ClipElement>();
    element->clip = clip;
    element->playable = playable;
    element->parentMixer = parentMixer;
    playable.GetHandle().Pause();
    return element;
}

void ClipElement::set_enable(bool value) { Enable(playable, parentMixer, value); }

void ClipElement::EvaluateAt(double localTime, FrameData)
{
    set_enable(true);
    float weight;
    if (clip->IsPreExtrapolatedTime(localTime))
        weight = clip->EvaluateMixIn(clip->get_start());
    else if (clip->IsPostExtrapolatedTime(localTime))
        weight = clip->EvaluateMixOut(clip->get_end());
    else
        weight = clip->EvaluateMixIn(localTime) * clip->EvaluateMixOut(localTime);
    SetWeight(parentMixer, playable, weight);

    double local = clip->ToLocalTime(localTime);
    if (local >= 0)
        SetTime(local);
    SetDuration(clip->get_extrapolatedDuration());
}

ScheduledClipElement* ScheduledClipElement::Create(TrackClip* clip, Playable playable, Playable parentMixer, double startDelay, double finishTail)
{
    auto* element = vexrt::New<ScheduledClipElement>();
    element->clip = clip;
    element->playable = playable;
    element->parentMixer = parentMixer;
    element->startDelay = startDelay;
    element->finishTail = finishTail;
    element->started = false;
    playable.GetHandle().Pause();
    return element;
}

double ScheduledClipElement::get_start() { return std::max(0.0, clip->get_start() - startDelay); }

double ScheduledClipElement::get_duration() { return clip->get_duration() + finishTail + clip->get_start() - get_start(); }

void ScheduledClipElement::set_enable(bool value)
{
    Enable(playable, parentMixer, value);
    if (!value)
        started = false;
}

void ScheduledClipElement::EvaluateAt(double localTime, FrameData frame)
{
    if (frame.m_Flags & FrameData::kHeld)
    {
        set_enable(false);
        return;
    }
    bool reschedule = (frame.m_Flags & (FrameData::kSeekOccurred | FrameData::kLooped | FrameData::kEvaluate)) != 0;
    if (get_start() + get_duration() - finishTail < localTime)
        return; // in the tail: the playable is heard out as scheduled
    SetWeight(parentMixer, playable, clip->EvaluateMixIn(localTime) * clip->EvaluateMixOut(localTime));
    if (!reschedule && started)
        return;

    double localStart = clip->ToLocalTime(std::max(localTime, clip->get_start()));
    double delay = std::max(clip->get_start() - localTime, 0.0);
    double length = clip->get_duration();
    if (playable.IsPlayableOfType<Audio::AudioClipPlayable>())
    {
        double scale = clip->get_timeScale();
        Audio::AudioClipPlayable::op_Explicit(playable).Seek(localStart, delay * scale, length * scale);
    }
    started = true;
}

EndlessClipElement* EndlessClipElement::Create(Playable playable)
{
    auto* element = vexrt::New<EndlessClipElement>();
    element->playable = playable;
    return element;
}

void EndlessClipElement::set_enable(bool value)
{
    if (value)
        playable.GetHandle().Play();
    else
        playable.GetHandle().Pause();
}
} // namespace VexalEngine::Timeline
