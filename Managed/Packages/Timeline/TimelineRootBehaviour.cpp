#include "Managed/Packages/Timeline/TimelineRootBehaviour.h"
#include "Managed/Packages/Timeline/ObjectChecks.h"
#include <algorithm>
#include <mutex>
#include <string>
#include "Managed/Engine/Audio/AudioPlayables.h"
#include "Managed/Packages/Timeline/AnimatorTrack.h"
#include "Runtime/Scripting/ScriptingApi.h"

namespace VexalEngine::Timeline
{
using Playables::Playable;
using Playables::PlayableBinding;
using Playables::PlayableGraph;
using Playables::PlayableHandle;
using Playables::PlayableOutput;

namespace
{

void CheckArguments(vexrt::List<TimelineTrack*>* tracks, GameObject* owner)
{
    if (!tracks)
        vexrt::RaiseArgumentNull("tracks");
    if (!owner)
        vexrt::RaiseArgumentNull("owner");
}
} // namespace

bool TimelineRootBehaviour::AudioSilentWhileSeeking()
{
    static std::once_flag once;
    std::call_once(once, &TimelineRootBehaviour::StaticCtor);
    return audioSilentWhileSeeking;
}

void TimelineRootBehaviour::Ctor()
{
    PlayableBehaviour::Ctor();
    intervalTree = RuntimeElementTree::Create();
    activeElements = ElementList::Create();
    currentElements = ElementList::Create();
    postEvaluateHandlers = vexrt::List<vexrt::Object*>::Create();
    trackPlayables = TrackPlayableMap::Create();
    frameStamp = 0;
}

TimelineRootPlayable TimelineRootBehaviour::Create(PlayableGraph graph, vexrt::List<TimelineTrack*>* tracks, GameObject* owner, bool autoRebalance, bool createOutputs)
{
    CheckArguments(tracks, owner);
    TimelineRootPlayable root = TimelineRootPlayable::Create(graph, 0);
    root.GetHandle().SetTraversalMode(Playables::PlayableTraversalMode::Passthrough);
    root.GetBehaviour()->Compile(graph, TimelineRootPlayable::ToPlayable(root), tracks, owner, autoRebalance, createOutputs);
    return root;
}

void TimelineRootBehaviour::Compile(PlayableGraph graph, Playable root, vexrt::List<TimelineTrack*>* tracks, GameObject* owner, bool, bool createOutputs)
{
    CheckArguments(tracks, owner);
    const int32_t n = tracks->get_Count();
    auto* copy = vexrt::List<TimelineTrack*>::Create(n);
    for (int32_t i = 0; i < n; ++i)
        copy->Add(tracks->get_Item(i));
    currentElements = ElementList::Create(3 * n);
    activeElements = ElementList::Create(3 * n);
    postEvaluateHandlers->Clear();
    trackPlayables->Clear();
    for (int32_t i = 0; i < n; ++i)
    {
        vexrt::Ref<TimelineTrack> track = copy->get_Item(i);
        if (!track || !track->CanCompile() || trackPlayables->ContainsKey(track))
            continue;
        track->SortClips();
        std::vector<TimelineTrack*> chain;
        CreateTrackPlayable(graph, root, track, owner, createOutputs, chain);
    }
}

Playable TimelineRootBehaviour::CreateTrackPlayable(PlayableGraph graph, Playable root, TimelineTrack* track, GameObject* owner, bool createOutputs,
                                                    std::vector<TimelineTrack*>& chain)
{
    if (!vexrt::Ref(track)->CanCompile())
        return root;
    Playable known;
    if (trackPlayables->TryGetValue(track, known))
        return known;
    chain.push_back(track);
    Playable parent = root;
    if (Utf8(track->get_name()) != kRootAttachedTrackName)
    {
        Playables::PlayableAsset* above = track->get_parent();
        if (vexrt::Type::IsInstanceOfType(vexrt::ClassOf<TimelineTrack>(), above) && Live(above))
        {
            auto* parentTrack = static_cast<TimelineTrack*>(above);
            // Stored data can make the parents loop; the track met again attaches to the root.
            if (std::find(chain.begin(), chain.end(), parentTrack) != chain.end())
                TimelineTrack::LogParentCycle(parentTrack);
            else
                parent = CreateTrackPlayable(graph, root, parentTrack, owner, createOutputs, chain);
        }
    }
    track->UpdateDuration();
    Playable mixer = track->CompileClips(graph, owner, intervalTree);
    if (!mixer.GetHandle().IsValid())
    {
        std::string message = "Track '" + Utf8(track->get_name()) + "' of type " + Utf8(vexrt::Type::FullName(track->GetClass())) + " compiled to no playable";
        vexrt::Raise<vexrt::InvalidOperationException>(message.c_str());
    }
    PlayableHandle parentHandle = parent.GetHandle();
    if (parentHandle.IsValid())
    {
        const int32_t inputs = parentHandle.GetInputCount();
        parentHandle.SetInputCount(inputs + 1);
        const bool connected = graph.Connect(mixer, 0, parent, inputs);
        parentHandle.SetInputWeight(inputs, 1.0f);
        if (connected && createOutputs)
            CreateTrackOutput(graph, track, parent, parentHandle.GetInputCount() - 1);
    }
    trackPlayables->Add(track, mixer);
    return mixer;
}

void TimelineRootBehaviour::CreateTrackOutput(PlayableGraph graph, TimelineTrack* track, Playable source, int32_t port)
{
    if (vexrt::Ref(track)->IsNestedTrack())
        return;
    vexrt::ArrayOf<PlayableBinding>* bindings = track->get_outputs();
    for (int32_t i = 0; bindings && i < int32_t(bindings->Length()); ++i)
    {
        const PlayableBinding& binding = bindings->Elements()[i];
        PlayableOutput output = binding.CreateOutput(graph);
        Playables::PlayableOutputHandle h = output.GetHandle();
        h.SetReferenceObject(binding.get_sourceObject());
        h.SetSourcePlayable(source.GetHandle());
        h.SetSourceOutputPort(port);
        h.SetWeight(1.0f);
        if (vexrt::Type::IsInstanceOfType(vexrt::ClassOf<AnimatorTrack>(), track))
            postEvaluateHandlers->Add(AnimationOutputWeightBalancer::Create(Animations::AnimationPlayableOutput::op_Implicit(Animations::AnimationPlayableOutput::Make(h))));
        if (h.IsValid() && h.IsPlayableOutputOfType<Audio::AudioPlayableOutput>())
            Audio::AudioPlayableOutput::Make(h).SetEvaluateOnSeek(!AudioSilentWhileSeeking());
    }
}

void TimelineRootBehaviour::Evaluate(Playable playable, Playables::FrameData frame)
{
    if (!intervalTree)
        return;
    const double t = playable.GetHandle().GetTime();
    frameStamp = 1 - frameStamp;
    currentElements->Clear();
    intervalTree->IntersectsWith(TickTime::FromSeconds(t).Ticks(), frameStamp, currentElements);
    for (int32_t i = 0; i < activeElements->get_Count(); ++i)
    {
        vexrt::Ref<IntervalElement> element = activeElements->get_Item(i);
        if (element->get_intervalBit() != frameStamp)
            element->set_enable(false);
    }
    activeElements->Clear();
    for (int32_t i = 0; i < currentElements->get_Count(); ++i)
    {
        vexrt::Ref<IntervalElement> element = currentElements->get_Item(i);
        element->EvaluateAt(t, frame);
        activeElements->Add(element);
    }
    for (int32_t i = 0; i < postEvaluateHandlers->get_Count(); ++i)
        IPostEvaluateHandler::Evaluate(postEvaluateHandlers->get_Item(i));
}
} // namespace VexalEngine::Timeline
