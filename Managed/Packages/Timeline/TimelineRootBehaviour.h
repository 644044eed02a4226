// The behaviour of a timeline's root playable: builds a mixer per output track under a
// passthrough root with one output per binding, and each evaluation enables the runtime
// elements active at the root's time and runs the post-evaluation handlers.
#pragma once
#include <vector>
#include "Host/ManagedRuntime/CoreLib/Dictionary.h"
#include "Managed/Engine/Playables.h"
#include "Managed/Packages/Timeline/AnimationOutputWeightBalancer.h"
#include "Managed/Packages/Timeline/TimelineTrack.h"

namespace VexalEngine::Timeline
{
using TrackPlayableMap = vexrt::Dictionary<TimelineTrack*, Playables::Playable>;
using ElementList = vexrt::List<IntervalElement*>;
class TimelineRootBehaviour;
using TimelineRootPlayable = Playables::BehaviourPlayable<TimelineRootBehaviour>;

#define VX_MEMBERS_TimelineRootBehaviour(F, S, M, X) \
    F(RuntimeElementTree*, intervalTree, FieldAttr::Private) \
    F(ElementList*, activeElements, FieldAttr::Private) \
    F(ElementList*, currentElements, FieldAttr::Private) \
    F(int32_t, frameStamp, FieldAttr::Private) \
    F(vexrt::List<vexrt::Object*>*, postEvaluateHandlers, FieldAttr::Private) \
    F(TrackPlayableMap*, trackPlayables, FieldAttr::Private) \
    S(bool, audioSilentWhileSeeking, FieldAttr::Public) \
    M(".cctor", &TimelineRootBehaviour::StaticCtor, MethodAttr::Private | MethodAttr::Static | MethodAttr::RTSpecialName) \
    M(".ctor", &TimelineRootBehaviour::Ctor, MethodAttr::Public | MethodAttr::SpecialName | MethodAttr::RTSpecialName) \
    M("Create", &TimelineRootBehaviour::Create, MethodAttr::Public | MethodAttr::Static) \
    M("Compile", &TimelineRootBehaviour::Compile, MethodAttr::Public) \
    M("PrepareFrame", &TimelineRootBehaviour::PrepareFrame, MethodAttr::Public | MethodAttr::Virtual) \
    M("Evaluate", &TimelineRootBehaviour::Evaluate, MethodAttr::Public)
class TimelineRootBehaviour : public Playables::PlayableBehaviour
{
    VX_CLASS(TimelineRootBehaviour, Playables::PlayableBehaviour, "VexalEngine.Timeline", "TimelineRootBehaviour", "VexalEngine.Timeline.dll", TypeAttr::Public)
    // A track of this name attaches to the root whatever its parent.
    static constexpr const char* kRootAttachedTrackName = "(root)";
    void Ctor();
    static void StaticCtor() { audioSilentWhileSeeking = true; }
    // Audio outputs evaluate on seek only when this is false; true until a script says otherwise.
    static bool AudioSilentWhileSeeking();

    static TimelineRootPlayable Create(Playables::PlayableGraph graph, vexrt::List<TimelineTrack*>* tracks, GameObject* owner, bool autoRebalance, bool createOutputs);
    void Compile(Playables::PlayableGraph graph, Playables::Playable root, vexrt::List<TimelineTrack*>* tracks, GameObject* owner, bool autoRebalance, bool createOutputs);
    void PrepareFrame(Playables::Playable playable, Playables::FrameData frame) override { Evaluate(playable, frame); }
    void Evaluate(Playables::Playable playable, Playables::FrameData frame);

    RuntimeElementTree* Tree() const { return intervalTree; }
    ElementList* ActiveElements() const { return activeElements; }
    vexrt::List<vexrt::Object*>* PostEvaluateHandlers() const { return postEvaluateHandlers; }
    TrackPlayableMap* TrackPlayables() const { return trackPlayables; }

private:
    Playables::Playable CreateTrackPlayable(Playables::PlayableGraph graph, Playables::Playable root, TimelineTrack* track, GameObject* owner, bool createOutputs,
                                            std::vector<TimelineTrack*>& chain);
    void CreateTrackOutput(Playables::PlayableGraph graph, TimelineTrack* track, Playables::Playable source, int32_t port);
};
} // namespace VexalEngine::Timeline
