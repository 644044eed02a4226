// The runtime elements of clips: a clip's playable with its weight in the track mixer, and a
// clip scheduled ahead of its start (audio).
#pragma once
#include "Managed/Packages/Timeline/IntervalElement.h"
#include "Managed/Packages/Timeline/TrackClip.h"

namespace VexalEngine::Timeline
{
// Plays a clip's playable while the clip is active, pausing it and silencing its mixer input
// when it is not.
#define VX_MEMBERS_ClipElement(F, S, M, X) \
    F(TrackClip*, clip, FieldAttr::Private) \
    F(Playables::Playable, playable, FieldAttr::Private) \
    F(Playables::Playable, parentMixer, FieldAttr::Private)
class ClipElement : public ClipIntervalElement
{
    VX_CLASS(ClipElement, ClipIntervalElement, "VexalEngine.Timeline", "ClipElement", "VexalEngine.Timeline.dll", TypeAttr::NotPublic)
    static ClipElement* Create(TrackClip* clip, Playables::Playable playable, Playables::Playable parentMixer);
    double get_start() override { return clip->get_extrapolatedStart(); }
    double get_duration() override { return clip->get_extrapolatedDuration(); }
    void set_enable(bool value) override;
    void EvaluateAt(double localTime, Playables::FrameData frame) override;
    TrackClip* get_clip() const { return clip; }
    Playables::Playable get_playable() const { return playable; }
    Playables::Playable get_parentMixer() const { return parentMixer; }
    void SetTime(double time) { playable.GetHandle().SetTime(time); }
    void SetDuration(double value) { playable.GetHandle().SetDuration(value); }
};

// A clip whose playable must be scheduled ahead of its start and heard out past its end.
#define VX_MEMBERS_ScheduledClipElement(F, S, M, X) \
    F(TrackClip*, clip, FieldAttr::Private) \
    F(Playables::Playable, playable, FieldAttr::Private) \
    F(Playables::Playable, parentMixer, FieldAttr::Private) \
    F(double, startDelay, FieldAttr::Private) \
    F(double, finishTail, FieldAttr::Private) \
    F(bool, started, FieldAttr::Private)
class ScheduledClipElement : public ClipIntervalElement
{
    VX_CLASS(ScheduledClipElement, ClipIntervalElement, "VexalEngine.Timeline", "ScheduledClipElement", "VexalEngine.Timeline.dll", TypeAttr::NotPublic)
    static ScheduledClipElement* Create(TrackClip* clip, Playables::Playable playable, Playables::Playable parentMixer, double startDelay, double finishTail);
    double get_start() override;
    double get_duration() override;
    void set_enable(bool value) override;
    void EvaluateAt(double localTime, Playables::FrameData frame) override;
    TrackClip* get_clip() const { return clip; }
    Playables::Playable get_playable() const { return playable; }
    Playables::Playable get_parentMixer() const { return parentMixer; }
    bool Started() const { return started; }
};

} // namespace VexalEngine::Timeline
