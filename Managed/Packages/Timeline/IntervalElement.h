// What a compiled timeline drives by time: the element base the interval tree holds, the base of
// elements timed by a clip, and a playable active for the whole timeline.
#pragma once
#include "Managed/Engine/PlayableBehaviour.h"
#include "Managed/Packages/Timeline/TimeIntervalTree.h"

namespace VexalEngine::Timeline
{
#define VX_MEMBERS_IntervalElement(F, S, M, X) \
    F(int32_t, intervalBit, FieldAttr::Private) \
    M("get_intervalStart", &IntervalElement::get_intervalStart, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract | MethodAttr::SpecialName) \
    M("get_intervalEnd", &IntervalElement::get_intervalEnd, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract | MethodAttr::SpecialName) \
    M("get_intervalBit", &IntervalElement::get_intervalBit, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::SpecialName) \
    M("set_intervalBit", &IntervalElement::set_intervalBit, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::SpecialName) \
    M("set_enable", &IntervalElement::set_enable, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract | MethodAttr::SpecialName) \
    M("EvaluateAt", &IntervalElement::EvaluateAt, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract) \
    X(vexrt::Implements<ITimeInterval>)
class IntervalElement : public vexrt::Object
{
    VX_CLASS(IntervalElement, vexrt::Object, "VexalEngine.Timeline", "IntervalElement", "VexalEngine.Timeline.dll", TypeAttr::NotPublic | TypeAttr::Abstract)
    virtual int64_t get_intervalStart() = 0;
    virtual int64_t get_intervalEnd() = 0;
    virtual int32_t get_intervalBit() { return intervalBit; }
    virtual void set_intervalBit(int32_t bit) { intervalBit = bit; }
    virtual void set_enable(bool value) = 0;
    virtual void EvaluateAt(double localTime, Playables::FrameData frame) = 0;
};

#define VX_MEMBERS_ClipIntervalElement(F, S, M, X) \
    M("get_start", &ClipIntervalElement::get_start, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract | MethodAttr::SpecialName) \
    M("get_duration", &ClipIntervalElement::get_duration, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract | MethodAttr::SpecialName)
class ClipIntervalElement : public IntervalElement
{
    VX_CLASS(ClipIntervalElement, IntervalElement, "VexalEngine.Timeline", "ClipIntervalElement", "VexalEngine.Timeline.dll", TypeAttr::NotPublic | TypeAttr::Abstract)
    virtual double get_start() = 0;
    virtual double get_duration() = 0;
    int64_t get_intervalStart() override { return TickTime::FromSeconds(get_start()).Ticks(); }
    int64_t get_intervalEnd() override { return TickTime::FromSeconds(get_start() + get_duration()).Ticks(); }
};

// A playable active from the timeline's start for as long as a timeline can last.
#define VX_MEMBERS_EndlessClipElement(F, S, M, X) F(Playables::Playable, playable, FieldAttr::Private)
class EndlessClipElement : public IntervalElement
{
    VX_CLASS(EndlessClipElement, IntervalElement, "VexalEngine.Timeline", "EndlessClipElement", "VexalEngine.Timeline.dll", TypeAttr::NotPublic)
    static EndlessClipElement* Create(Playables::Playable playable);
    int64_t get_intervalStart() override { return 0; }
    int64_t get_intervalEnd() override { return TickTime::FromSeconds(kLongestTimeline).Ticks(); }
    void set_enable(bool value) override;
    void EvaluateAt(double localTime, Playables::FrameData) override { playable.GetHandle().SetTime(localTime); }
};
} // namespace VexalEngine::Timeline

VX_INSTANCE_DESCRIBED_ELSEWHERE(VexalEngine::Timeline::TimeIntervalTree<VexalEngine::Timeline::IntervalElement>)

namespace VexalEngine::Timeline
{
using RuntimeElementTree = TimeIntervalTree<IntervalElement>;
}
