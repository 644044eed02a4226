#include "Runtime/Director/Core/PlayableGraph.h"
#include <algorithm>
#include <atomic>
#include <new>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Director/Core/PlayableManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Scripting/ScriptingApi.h"

namespace
{
constexpr const char* kRecursiveEvaluation = "A PlayableGraph is being directly or indirectly evaluated recursively.";

template <class T>
void LinkLast(T*& first, T*& last, T* node)
{
    node->listPrev = last;
    node->listNext = nullptr;
    (last ? last->listNext : first) = node;
    last = node;
}

template <class T>
void UnlinkNode(T*& first, T*& last, T* node)
{
    (node->listPrev ? node->listPrev->listNext : first) = node->listNext;
    (node->listNext ? node->listNext->listPrev : last) = node->listPrev;
    node->listPrev = node->listNext = nullptr;
}

// Clears the mark however the evaluation leaves.
struct EvaluatingScope
{
    explicit EvaluatingScope(PlayableGraph& g) : graph(g) { graph.isEvaluating = 1; }
    ~EvaluatingScope() { graph.isEvaluating = 0; }
    PlayableGraph& graph;
};
} // namespace

PlayableGraph::PlayableGraph(const char* graphName) : pendingDestroy(kMemDirector), rootPlayables(kMemDirector), name(graphName ? graphName : "") {}

PlayableGraph::~PlayableGraph()
{
    if (PlayableManager* manager = GetPlayableManagerPtr())
        manager->GraphSlots().Release(handleSlot);
    if (resolver.HasHandle())
        ScriptingGCHandleReleaseAndClear(resolver);
}

PlayableGraph* PlayableGraph::Create(const char* graphName)
{
    PlayableGraph* graph = VX_NEW(PlayableGraph, kMemDirector, graphName);
    GetPlayableManager().LinkStopped(*graph);
    return graph;
}

HPlayableGraph PlayableGraph::GetHandle()
{
    if (handleSlot == nullptr)
        handleSlot = GetPlayableManager().GraphSlots().Acquire(this);
    return MakeHandle<HPlayableGraph>(handleSlot);
}

// ---- Life cycle ----

void PlayableGraph::Play(PlayableGraph& graph)
{
    TakeBackFromOwner(graph);
    if (graph.HasFlag(kGraphIsPlaying))
        return;
    if (graph.HasFlag(kGraphIsJobSafe))
        for (Playable* p = graph.playablesFirst; p != nullptr; p = p->listNext)
            if (!p->CanEvaluateInJob())
            {
                graph.SetFlag(kGraphIsJobSafe, false);
                break;
            }
    if (graph.timeUpdateMode != kDirectorUpdateManual)
        GetPlayableManager().QueueOperation(graph, kGraphOpPlay);
    graph.SetFlag(kGraphIsPlaying, true);
}

void PlayableGraph::Stop(PlayableGraph& graph)
{
    TakeBackFromOwner(graph);
    if (!graph.HasFlag(kGraphIsPlaying))
        return;
    GetPlayableManager().QueueOperation(graph, kGraphOpStop);
    graph.SetFlag(kGraphIsPlaying, false);
}

bool PlayableGraph::IsPlaying(const PlayableGraph& graph)
{
    if (!graph.HasFlag(kGraphIsPlaying))
        return false;
    PlayableManager* manager = GetPlayableManagerPtr();
    return !(manager && manager->IsApplicationPaused() && IsWorldPlaying());
}

void PlayableGraph::SetTimeUpdateMode(PlayableGraph& graph, int32_t mode)
{
    TakeBackFromOwner(graph);
    if (mode == kDirectorUpdateManual)
        GetPlayableManager().QueueOperation(graph, kGraphOpStop);
    graph.timeUpdateMode = mode;
}

void PlayableGraph::SetUpdatePhase(PlayableGraph& graph, int32_t phase)
{
    TakeBackFromOwner(graph);
    if (!graph.HasFlag(kGraphIsPlaying))
        graph.updatePhase = phase;
}

void PlayableGraph::SetResolver(PlayableGraph& graph, ScriptingObjectPtr object)
{
    if (graph.resolver.HasHandle())
        ScriptingGCHandleReleaseAndClear(graph.resolver);
    if (object != nullptr)
        ScriptingGCHandleAcquireStrong(graph.resolver, object);
}

size_t PlayableGraph::GetOutputCount() const
{
    size_t count = 0;
    for (PlayableOutput* o = outputsFirst; o != nullptr; o = o->listNext)
        ++count;
    return count;
}

// ---- Playables and outputs ----

void* PlayableGraph::AllocatePlayableStorage(PlayableGraph& graph, size_t objectSize, const PlayableDescriptor* descriptor)
{
    size_t size = (objectSize + 15) & ~size_t(15);
    if (descriptor != nullptr)
        size += descriptor->extraSize;
    return graph.playableStorage.Allocate(size);
}

Playable* PlayableGraph::CreatePlayable(PlayableGraph& graph, int32_t outputType, const PlayableDescriptor* descriptor)
{
    void* storage = AllocatePlayableStorage(graph, sizeof(Playable), descriptor);
    Playable* playable = new (storage) Playable(outputType, nullptr, nullptr);
    playable->plainNative = true;
    AddPlayable(graph, playable, descriptor);
    return playable;
}

void PlayableGraph::AddPlayable(PlayableGraph& graph, Playable* playable, const PlayableDescriptor* descriptor)
{
    LinkLast(graph.playablesFirst, graph.playablesLast, playable);
    graph.playableCount++;
    MoveTopologyOn(graph);
    graph.SetFlag(kGraphRootsDirty, true);
    playable->graph = &graph;
    playable->extraDescriptor = descriptor;
    if (!playable->CanEvaluateInJob())
        LoseJobSafety(graph);
}

void PlayableGraph::AddOutput(PlayableGraph& graph, PlayableOutput* output)
{
    output->graph = &graph;
    LinkLast(graph.outputsFirst, graph.outputsLast, output);
}

namespace
{
std::atomic<uint64_t> s_TopologyEpoch{0};
}

uint64_t PlayableTopologyEpoch() { return s_TopologyEpoch.load(std::memory_order_relaxed); }

// Relaxed: a job's change reaches the main thread's passes through the phase's fence.
void MovePlayableTopologyEpoch() { s_TopologyEpoch.fetch_add(1, std::memory_order_relaxed); }

namespace
{
void (*s_SteppedGraphOwner)(PlayableGraph&) = nullptr;
}

void SetSteppedGraphOwner(void (*handBack)(PlayableGraph& graph)) { s_SteppedGraphOwner = handBack; }

void HandBackSteppedGraph(PlayableGraph& graph)
{
    if (s_SteppedGraphOwner != nullptr)
        s_SteppedGraphOwner(graph);
    // An owner that kept it would leave it stepped by no one.
    if (graph.HasFlag(kGraphSteppedByOwner))
        GetPlayableManager().SetSteppedByOwner(graph, false);
}

void PlayableGraph::MoveTopologyOn(PlayableGraph& graph)
{
    graph.topologyVersion++;
    MovePlayableTopologyEpoch();
}

void FreePlayable(Playable* playable)
{
    PlayableGraph* graph = playable->graph;
    playable->~Playable();
    graph->playableStorage.Free(playable);
}

void PlayableGraph::DestroyPlayable(PlayableGraph& graph, HPlayable handle)
{
    Playable* playable = HandleTarget<Playable>(handle);
    if (playable == nullptr)
        return;
    Playable::DisconnectAllInputs(playable);
    Playable::DisconnectFromOutputs(playable);
    playable->SetFlag(kPlayableIsDestroying, true);
    MoveTopologyOn(graph);
    graph.pendingDestroy.push_back(handle);
    graph.SetFlag(kGraphRootsDirty, true);
}

void PlayableGraph::DestroySubgraph(PlayableGraph& graph, HPlayable handle)
{
    Playable* playable = HandleTarget<Playable>(handle);
    if (playable == nullptr || playable->HasFlag(kPlayableIsDestroying))
        return;
    Playable::DisconnectFromOutputs(playable);
    for (int32_t i = 0; i < playable->GetInputCount(); ++i)
        if (Playable* input = playable->GetInput(i))
            DestroySubgraph(graph, input->GetHandle());
    DestroyPlayable(graph, handle);
}

void PlayableGraph::DestroyPlayableDeferred(PlayableGraph& graph, HPlayable handle)
{
    bool wasEmpty = graph.pendingDestroy.empty();
    DestroyPlayable(graph, handle);
    if (wasEmpty && !graph.pendingDestroy.empty())
        GetPlayableManager().QueueOperation(graph, kGraphOpDestroyPending);
}

void PlayableGraph::DestroySubgraphDeferred(PlayableGraph& graph, HPlayable handle)
{
    bool wasEmpty = graph.pendingDestroy.empty();
    DestroySubgraph(graph, handle);
    if (wasEmpty && !graph.pendingDestroy.empty())
        GetPlayableManager().QueueOperation(graph, kGraphOpDestroyPending);
}

void PlayableGraph::DestroyPendingPlayables(PlayableGraph& graph)
{
    for (PlayableOutput* o = graph.outputsFirst; o != nullptr; o = o->listNext)
        if (!IsNullHandle(o->sourcePlayable) && o->GetSourcePlayable() == nullptr)
            o->SetSourcePlayable(nullptr);
    dynamic_array<HPlayable> pending(kMemDirector);
    pending.swap(graph.pendingDestroy);
    for (const HPlayable& handle : pending)
    {
        Playable* playable = HandleTarget<Playable>(handle);
        if (playable == nullptr)
            continue;
        playable->Destroy();
        UnlinkNode(graph.playablesFirst, graph.playablesLast, playable);
        graph.playableCount--;
        FreePlayable(playable);
    }
    // Keep the storage for the next round.
    pending.clear();
    if (graph.pendingDestroy.empty())
        pending.swap(graph.pendingDestroy);
}

void PlayableGraph::DestroyAllOutputs(PlayableGraph& graph)
{
    while (PlayableOutput* output = graph.outputsFirst)
    {
        output->Teardown();
        UnlinkNode(graph.outputsFirst, graph.outputsLast, output);
        VX_DELETE(output, kMemDirector);
    }
}

void PlayableGraph::DestroyAllPlayables(PlayableGraph& graph)
{
    for (Playable* p = graph.playablesFirst; p != nullptr; p = p->listNext)
        DestroyPlayable(graph, p->GetHandle());
    DestroyPendingPlayables(graph);
    DestroyAllOutputs(graph);
}

// ---- Roots and job safety ----

void PlayableGraph::UpdateRootPlayables(PlayableGraph& graph)
{
    graph.rootPlayables.clear();
    for (Playable* p = graph.playablesFirst; p != nullptr; p = p->listNext)
    {
        if (p->HasFlag(kPlayableIsDestroying))
            continue;
        bool feedsNothing = true;
        for (Playable* destination : p->ports->outputs)
            feedsNothing &= destination == nullptr;
        if (feedsNothing)
            graph.rootPlayables.push_back(p->GetHandle());
    }
    graph.SetFlag(kGraphRootsDirty, false);
}

int32_t PlayableGraph::GetRootPlayableCount(PlayableGraph& graph)
{
    if (graph.HasFlag(kGraphRootsDirty))
        UpdateRootPlayables(graph);
    return int32_t(graph.rootPlayables.size());
}

HPlayable PlayableGraph::GetRootPlayable(PlayableGraph& graph, int32_t index)
{
    if (graph.HasFlag(kGraphRootsDirty))
        UpdateRootPlayables(graph);
    if (index < 0 || size_t(index) >= graph.rootPlayables.size())
        return HPlayable{nullptr, 0};
    return graph.rootPlayables[index];
}

void PlayableGraph::RecomputeJobSafety(PlayableGraph& graph)
{
    bool safe = true;
    for (Playable* p = graph.playablesFirst; p != nullptr && safe; p = p->listNext)
        safe = p->CanEvaluateInJob();
    graph.SetFlag(kGraphIsJobSafe, safe);
}

void PlayableGraph::LoseJobSafety(PlayableGraph& graph)
{
    if (graph.HasFlag(kGraphIsPlaying) && graph.HasFlag(kGraphIsJobSafe))
        GetPlayableManager().QueueOperation(graph, kGraphOpForceMainThread);
    graph.SetFlag(kGraphIsJobSafe, false);
}

// ---- Evaluation ----

namespace
{
// Walks `source`'s subtree with `walked`, the frame of this output's evaluation. The outputs'
// evaluation lies here, beside the graph's, so that the two are one call.
[[gnu::always_inline]] inline void WalkSource(PlayableOutput& output, EvaluationFrame& walked, Playable* source, int32_t index, bool current)
{
    walked.output = &output;
    bool jobSafe = true;
    PlayableTraversalContext context{&walked, source, nullptr, index, walked.deltaTime, 1.0f, false, &jobSafe};
    PlayableTraversalOrder& order = output.order;
    if (!current && !order.IsCurrent(*output.graph, source, index))
        order.Rebuild(*output.graph, source, index);
    if (order.IsFlat())
        PlayableGraph::PrepareFrameOrder(context, order);
    else
        PlayableGraph::Traverse(&PlayableGraph::PrepareFrameVisitor, context);
    if (!jobSafe && walked.evaluatedInJob)
        PlayableGraph::LoseJobSafety(*output.graph);
    if (context.changed)
        output.MarkSourceChanged();
}

// PlayableOutput::Evaluate, inlined into the graph's loop over its outputs.
[[gnu::always_inline]] inline void EvaluateOutput(PlayableOutput& output, EvaluationFrame& frame, int32_t index)
{
    PlayableTraversalOrder& order = output.order;
    // A current flat order's root is the source: a new source drops the order, and a playable of
    // the graph that is destroyed moves the graph's topology on.
    const bool current = order.IsCurrent(*output.graph, index) && order.IsFlat();
    Playable* source = current ? order.Root() : output.GetSourcePlayable();
    output.PrepareOutputFrame(frame);
    if (source == nullptr)
        return;
    // Each output walks a copy of the graph's frame; the last one walks the frame itself, as no
    // output after it reads the frame (every walk puts back the root's fields, the only ones an
    // output a callback adds meanwhile could see).
    if (output.listNext == nullptr)
        WalkSource(output, frame, source, index, current);
    else
    {
        EvaluationFrame copy = frame;
        WalkSource(output, copy, source, index, current);
    }
}
} // namespace

void PlayableOutput::Evaluate(EvaluationFrame& frame, int32_t index) { EvaluateOutput(*this, frame, index); }

void PlayableGraph::Evaluate(PlayableGraph& graph, int32_t kind, uint64_t clock, uint32_t sampleRate, bool inJob, double delta)
{
    if (graph.isEvaluating)
    {
        ErrorString(kRecursiveEvaluation);
        return;
    }
    EvaluatingScope evaluating(graph);
    EvaluationFrame frame;
    frame.frameId = graph.frameId;
    frame.deltaTime = delta;
    frame.clock = clock;
    frame.sampleRate = sampleRate;
    frame.evaluationKind = kind;
    frame.evaluatedInJob = inJob ? 1 : 0;
    graph.lastDeltaTime = delta;
    if (graph.outputsFirst == nullptr)
        WarningString("PlayableGraph being evaluated with no outputs. Playables will not be updated");
    int32_t index = 0;
    for (PlayableOutput* o = graph.outputsFirst; o != nullptr; o = o->listNext)
        EvaluateOutput(*o, frame, index++);
}

namespace
{
int32_t ChildPlayState(int32_t parentState, const Playable& child)
{
    if (parentState == kPlayStateDelayed || child.delay > 0)
        return kPlayStateDelayed;
    if (parentState == kPlayStatePaused)
        return kPlayStatePaused;
    return child.playState == kPlayStatePaused ? kPlayStatePaused : kPlayStatePlaying;
}

void EnterRoot(EvaluationFrame& frame, const Playable& root, double rootTime, float weight)
{
    frame.rootTime = rootTime;
    frame.effectiveWeight = frame.weight = weight;
    frame.effectiveParentDelay = 0;
    frame.effectiveParentSpeed = 1.0f;
    frame.effectivePlayState = ChildPlayState(frame.parentPlayState, root);
    frame.effectiveSpeed = float(root.speed);
}

// The frame's fields for an input of `parent`, fed through a port of weight `portWeight`. The
// parent's delay is read as it is now: a callback visited since may have changed it.
[[gnu::always_inline]] inline void EnterInput(EvaluationFrame& frame, const PlayableHandOn& up, const Playable& parent, float portWeight, const Playable& child)
{
    frame.weight = portWeight;
    frame.effectiveWeight = up.weight * portWeight;
    frame.effectiveParentDelay = up.parentDelay + double(up.speed) * parent.delay;
    frame.effectiveParentSpeed = up.speed;
    frame.parentPlayState = up.state;
    frame.effectivePlayState = ChildPlayState(up.state, child);
    frame.effectiveSpeed = float(double(up.speed) * child.speed);
}

// What a visited playable's inputs inherit: the frame's effective values after its visit.
[[gnu::always_inline]] inline PlayableHandOn HandOnOf(const EvaluationFrame& frame, double delta)
{
    return PlayableHandOn{delta, frame.effectiveParentDelay, frame.effectiveWeight, frame.effectiveSpeed, frame.effectivePlayState};
}

// The frame's per-playable fields, which every walk leaves as its root's visit left them.
struct VisitFields
{
    float weight, effectiveWeight;
    double effectiveParentDelay;
    float effectiveParentSpeed;
    int32_t parentPlayState, effectivePlayState;
    float effectiveSpeed;

    static VisitFields Of(const EvaluationFrame& f)
    {
        return VisitFields{f.weight, f.effectiveWeight, f.effectiveParentDelay, f.effectiveParentSpeed, f.parentPlayState, f.effectivePlayState, f.effectiveSpeed};
    }
    void PutBack(EvaluationFrame& f) const
    {
        f.weight = weight;
        f.effectiveWeight = effectiveWeight;
        f.effectiveParentDelay = effectiveParentDelay;
        f.effectiveParentSpeed = effectiveParentSpeed;
        f.parentPlayState = parentPlayState;
        f.effectivePlayState = effectivePlayState;
        f.effectiveSpeed = effectiveSpeed;
    }
};

// The inputs a visit of `p` goes on to, entered through output port `port`: [first, last).
void InputRange(const Playable& p, int32_t port, int32_t& first, int32_t& last)
{
    const int32_t inputCount = p.GetInputCount();
    first = 0;
    last = inputCount;
    if (p.IsPassthrough())
    {
        first = (port >= 0 && port < inputCount) ? port : 0;
        last = std::min(first + 1, inputCount);
    }
}

// A plain playable's answer without the virtual call.
[[gnu::always_inline]] inline bool CanEvaluateInJob(const Playable& p) { return p.plainNative ? p.scriptCallbacks == 0 : p.CanEvaluateInJob(); }

// Takes `p` into the walk's job-safe flag; answers false when the walk stops at `p`, a playable
// that cannot run in the job the evaluation runs in. Outside a job nothing reads the flag.
[[gnu::always_inline]] inline bool KeepsJobSafety(const EvaluationFrame& frame, const PlayableTraversalContext& context, const Playable& p)
{
    if (!frame.evaluatedInJob)
        return true;
    if (*context.jobSafe && !CanEvaluateInJob(p))
        *context.jobSafe = false;
    return *context.jobSafe;
}

// A visit reads a playable's first line (its virtual table and ports) and its steady fields.
void PrefetchVisit(const Playable& p)
{
    __builtin_prefetch(&p);
    __builtin_prefetch(&p.lastNotifiedEffectiveState, 1);
}

// Reports a change of the playable's inputs to the walk, once.
[[gnu::always_inline]] inline void TakeInputsChanged(Playable& p, bool& changed)
{
    if (p.HasFlag(kPlayableInputsChanged))
    {
        changed = true;
        p.SetFlag(kPlayableInputsChanged, false);
    }
}

// A plain playable's own time advance, without the virtual call.
[[gnu::always_inline]] inline void Advance(Playable& p, double delta)
{
    if (p.plainNative)
        p.AdvanceLocalTime(delta);
    else
        p.AdvanceTime(delta);
}

// The play-state notification does nothing in playback while the state stays: say so inline.
[[gnu::always_inline]] inline void NotifyPlayState(Playable& p, const PlayableTraversalContext& context)
{
    const EvaluationFrame& frame = *context.frame;
    const uint8_t state = uint8_t(frame.effectivePlayState);
    if (frame.evaluationKind == kEvaluationPlayback && state == p.lastNotifiedState && state == p.lastNotifiedEffectiveState)
        return;
    p.NotifyPlayState(context);
}

[[gnu::always_inline]] inline bool VisitForPrepare(PlayableTraversalContext& context)
{
    EvaluationFrame& frame = *context.frame;
    Playable& p = *context.playable;
    if (p.lastFrameId == frame.frameId)
        return false;
    p.lastFrameId = frame.frameId;
    if (frame.evaluationKind != kEvaluationPlayback && frame.evaluationKind != kEvaluationManualEvaluate)
    {
        p.NotifyPlayState(context);
        return true;
    }
    if (frame.parentPlayState == kPlayStatePlaying && p.delay > 0)
    {
        double remaining = p.delay - context.delta * frame.effectiveParentSpeed;
        if (remaining > 0)
        {
            p.delay = remaining;
            context.delta = 0;
        }
        else
        {
            p.playState = kPlayStatePlaying;
            p.delay = 0;
            context.delta = frame.effectiveParentSpeed != 0 ? -remaining / frame.effectiveParentSpeed : 0.0;
            frame.effectivePlayState = frame.parentPlayState;
        }
    }
    if (frame.parentPlayState == kPlayStateDelayed || p.delay > 0)
    {
        p.NotifyPlayState(context);
        if (!p.IsQuiet() && p.GetLeadTime() >= p.delay)
            p.PrepareData(context);
    }
    else if (frame.effectivePlayState != kPlayStatePlaying)
        p.NotifyPlayState(context);
    else
    {
        Advance(p, context.delta * frame.effectiveSpeed);
        if (context.parent == nullptr)
            frame.rootTime = p.plainNative ? p.time : p.GetTime(); // without the virtual call for a plain one
        NotifyPlayState(p, context);
        if (!p.IsQuiet())
            p.PrepareFrame(context);
    }
    TakeInputsChanged(p, context.changed);
    return true;
}

template <class Visitor>
void Walk(Visitor visitor, PlayableTraversalContext& context);

// Inputs [first, last) of the context's playable, each walked recursively, with what they inherit
// from its visit. Ports are read as they are when each input is reached, so an input connected or
// dropped by a callback meanwhile is seen; an input count shrunk meanwhile ends the loop early.
template <class Visitor>
void WalkInputs(Visitor visitor, PlayableTraversalContext& context, const PlayableHandOn& up, int32_t first, int32_t last)
{
    EvaluationFrame& frame = *context.frame;
    Playable& p = *context.playable;
    // The inputs lie wherever their playables were made and each visit waits on its own lines:
    // all of them are requested before the first is visited.
    for (int32_t k = first + 1, end = std::min(last, p.GetInputCount()); k < end; ++k)
        if (const Playable* child = p.ports->inputs[k].playable)
            PrefetchVisit(*child);
    PlayableTraversalContext childContext{context.frame, nullptr, &p, 0, 0, 0, false, context.jobSafe};
    for (int32_t k = first; k < last && k < p.GetInputCount(); ++k)
    {
        const PlayableInputPort& port = p.ports->inputs[k];
        Playable* child = port.playable;
        if (child == nullptr)
            continue;
        EnterInput(frame, up, p, port.weight, *child);
        // One context for every input: the visitors change only its delta and changed mark.
        childContext.playable = child;
        childContext.port = port.sourcePort;
        childContext.delta = up.delta;
        childContext.weight = port.weight;
        childContext.changed = false;
        Walk(visitor, childContext);
        context.changed |= childContext.changed;
    }
}

// The recursive walk; `visitor` is inlined where the caller names one.
template <class Visitor>
void Walk(Visitor visitor, PlayableTraversalContext& context)
{
    EvaluationFrame& frame = *context.frame;
    Playable& p = *context.playable;
    if (context.parent == nullptr)
    {
        *context.jobSafe = true;
        EnterRoot(frame, p, p.GetTime(), context.weight);
    }
    if (!KeepsJobSafety(frame, context, p))
        return;
    if (!visitor(context) && !p.IsPassthrough())
        return;
    // The visitor may have moved this playable's state on (a delay running out).
    const VisitFields own = VisitFields::Of(frame);
    int32_t first, last;
    InputRange(p, context.port, first, last);
    WalkInputs(visitor, context, HandOnOf(frame, context.delta), first, last);
    // Siblings further up see this playable's own values again.
    own.PutBack(frame);
}

// One visit of a flat order's entry i with the frame's fields set as the recursive walk sets
// them; `child` holds the context of a visit below the root. Answers the visit's context, or
// null when the walk stops there (a playable that cannot run in the job it is in), and in
// `descend` whether the walk goes on into the entry's inputs.
template <class Visitor>
[[gnu::always_inline]] inline PlayableTraversalContext* VisitEntry(Visitor visitor, PlayableTraversalContext& context, PlayableTraversalOrder& order, int32_t i,
                                                                   PlayableTraversalContext& child, bool& descend)
{
    EvaluationFrame& frame = *context.frame;
    const PlayableOrderEntry& entry = order.Entries()[i];
    Playable& p = *entry.playable;
    PlayableTraversalContext* visit = &context;
    if (entry.parent < 0)
    {
        *context.jobSafe = true;
        EnterRoot(frame, p, p.plainNative ? p.time : p.GetTime(), context.weight);
    }
    else
    {
        Playable& parent = *order.Entries()[entry.parent].playable;
        const float portWeight = entry.port->weight;
        EnterInput(frame, order.HandOns()[entry.parent], parent, portWeight, p);
        child = PlayableTraversalContext{context.frame, &p, &parent, entry.port->sourcePort, order.HandOns()[entry.parent].delta, portWeight, false, context.jobSafe};
        visit = &child;
    }
    if (!KeepsJobSafety(frame, context, p))
        return nullptr;
    descend = visitor(*visit) || p.IsPassthrough();
    if (visit != &context)
        context.changed |= child.changed;
    // Only a playable with inputs below hands anything on.
    if (descend && entry.end > i + 1)
        order.HandOns()[i] = HandOnOf(frame, visit->delta);
    return visit;
}

// Goes on from entry i, whose visit `visit` changed the graph's topology, as the recursive walk
// goes on: into the entry's inputs as they are now, when the visit descends, then up through each
// ancestor's inputs after the one that led down, over the inputs the ancestor had when visited.
template <class Visitor>
[[gnu::noinline]] void ResumeRecursively(Visitor visitor, PlayableTraversalContext& context, const PlayableTraversalOrder& order, int32_t i,
                                         PlayableTraversalContext& visit, bool descend)
{
    EvaluationFrame& frame = *context.frame;
    const PlayableOrderEntry* entries = order.Entries();
    const PlayableOrderLink* links = order.Links();
    if (descend)
    {
        int32_t first, last;
        InputRange(*entries[i].playable, visit.port, first, last);
        WalkInputs(visitor, visit, HandOnOf(frame, visit.delta), first, last);
        context.changed |= visit.changed;
    }
    for (int32_t c = i; entries[c].parent >= 0; c = entries[c].parent)
    {
        const int32_t a = entries[c].parent;
        const PlayableHandOn up = order.HandOns()[a];
        PlayableTraversalContext inputs{context.frame, entries[a].playable, nullptr, 0, up.delta, 0, false, context.jobSafe};
        WalkInputs(visitor, inputs, up, links[c].input + 1, links[a].inputsEnd);
        context.changed |= inputs.changed;
    }
}

// What a visit that a walk may take without the full one answers.
enum SteadyVisit
{
    kVisitedSteadily,
    kNeedsFullVisit,
    kWalkOver, // stopped in a job
};

// The flat walk. `steadyRoot()` may take the root's visit without the full one; `steady(i)` may
// take entries from i on below the root so, and answers the entry it stopped at, the order's size
// when the walk is over. A full visit that changes the graph's topology hands the rest of the
// walk to the recursive one.
template <class Visitor, class SteadyRoot, class Steady>
void WalkOrder(Visitor visitor, SteadyRoot steadyRoot, Steady steady, PlayableTraversalContext& context, PlayableTraversalOrder& order)
{
    const int32_t count = order.size();
    if (count == 0)
        return;
    EvaluationFrame& frame = *context.frame;
    const PlayableGraph& graph = *order.Entries()[0].playable->graph;
    const uint32_t version = order.Version();
    PlayableTraversalContext child;
    PlayableTraversalContext* visit = &context;
    bool descend = true;
    const SteadyVisit rootVisit = steadyRoot();
    if (rootVisit == kWalkOver)
        return;
    if (rootVisit == kNeedsFullVisit)
    {
        visit = VisitEntry(visitor, context, order, 0, child, descend);
        if (visit == nullptr)
            return;
    }
    const VisitFields root = VisitFields::Of(frame);
    for (int32_t i = 0;;)
    {
        if (graph.topologyVersion != version) [[unlikely]]
        {
            ResumeRecursively(visitor, context, order, i, *visit, descend);
            break;
        }
        i = steady(descend ? i + 1 : order.Entries()[i].end);
        if (i >= count)
            break;
        visit = VisitEntry(visitor, context, order, i, child, descend);
        if (visit == nullptr)
            break;
    }
    root.PutBack(frame);
}

constexpr auto kNoSteadyRoot = [] { return kNeedsFullVisit; };
constexpr auto kNoSteadyVisits = [](int32_t i) { return i; };

// A playback visit of a quiet playable that plays under a playing parent, has no delay and was
// already told it plays does nothing but advance its time. Answers false, touching nothing,
// when the playable needs the full visit. `kPlain`: the caller knows the playable is plain.
template <bool kPlain>
[[gnu::always_inline]] inline bool AdvanceSteadily(Playable& p, uint64_t frameId, int32_t parentState, double delta, float speed, bool& changed)
{
    if (p.lastFrameId == frameId || parentState != kPlayStatePlaying || p.delay > 0 || p.playState == kPlayStatePaused ||
        p.lastNotifiedState != kPlayStatePlaying || p.lastNotifiedEffectiveState != kPlayStatePlaying) [[unlikely]]
        return false;
    p.lastFrameId = frameId;
    if (kPlain)
        p.AdvanceLocalTime(delta * speed);
    else
        Advance(p, delta * speed);
    TakeInputsChanged(p, changed);
    return true;
}

// AdvanceSteadily for entry i below the root, with the hand-on of an entry that has inputs. The
// order's arrays come from the caller: the stores to the playable could otherwise be its fields.
template <bool kPlain>
[[gnu::always_inline]] inline bool AdvanceEntrySteadily(const PlayableOrderEntry* entries, PlayableHandOn* handOns, int32_t i, uint64_t frameId, bool& changed)
{
    const PlayableOrderEntry& entry = entries[i];
    Playable& p = *entry.playable;
    const PlayableHandOn& up = handOns[entry.parent];
    const float speed = float(double(up.speed) * p.speed);
    if (!AdvanceSteadily<kPlain>(p, frameId, up.state, up.delta, speed, changed)) [[unlikely]]
        return false;
    if (entry.end > i + 1)
        handOns[i] = PlayableHandOn{up.delta, up.parentDelay + double(up.speed) * entries[entry.parent].playable->delay, up.weight * entry.port->weight, speed,
                                    kPlayStatePlaying};
    return true;
}

constexpr auto kPrepareVisit = [](PlayableTraversalContext& visit) { return VisitForPrepare(visit); };

// The playback visits from entry i on of playables that play under a playing parent, have no
// delay and were already told they play: a quiet one only advances its time, one with callbacks
// gets the full visit's advance and PrepareFrame with the frame's fields set for it. Answers the
// entry that needs the full visit, or the order's size when the walk is over: at its end, stopped
// in a job, or gone on recursively after a callback changed the topology.
[[gnu::always_inline]] inline int32_t PrepareSteadily(PlayableTraversalContext& context, PlayableTraversalOrder& order, int32_t i, uint64_t frameId)
{
    EvaluationFrame& frame = *context.frame;
    const PlayableOrderEntry* entries = order.Entries();
    PlayableHandOn* handOns = order.HandOns();
    const PlayableOrderLink* links = order.Links();
    const int32_t count = order.size();
    for (; i < count; ++i)
    {
        if (links[i].quiet)
        {
            if (!AdvanceEntrySteadily<false>(entries, handOns, i, frameId, context.changed))
                return i;
            continue;
        }
        const PlayableOrderEntry& entry = entries[i];
        Playable& p = *entry.playable;
        const PlayableHandOn& up = handOns[entry.parent];
        if (p.lastFrameId == frameId || up.state != kPlayStatePlaying || p.delay > 0 || p.playState == kPlayStatePaused ||
            p.lastNotifiedState != kPlayStatePlaying || p.lastNotifiedEffectiveState != kPlayStatePlaying)
            return i;
        Playable& parent = *entries[entry.parent].playable;
        const float portWeight = entry.port->weight;
        const float speed = float(double(up.speed) * p.speed);
        frame.weight = portWeight;
        frame.effectiveWeight = up.weight * portWeight;
        frame.effectiveParentDelay = up.parentDelay + double(up.speed) * parent.delay;
        frame.effectiveParentSpeed = up.speed;
        frame.parentPlayState = kPlayStatePlaying;
        frame.effectivePlayState = kPlayStatePlaying;
        frame.effectiveSpeed = speed;
        PlayableTraversalContext visit{context.frame, &p, &parent, entry.port->sourcePort, up.delta, portWeight, false, context.jobSafe};
        if (!KeepsJobSafety(frame, context, p))
            return count;
        p.lastFrameId = frameId;
        Advance(p, visit.delta * speed);
        NotifyPlayState(p, visit);
        if (!p.IsQuiet())
            p.PrepareFrame(visit);
        TakeInputsChanged(p, context.changed);
        if (entry.end > i + 1)
            handOns[i] = HandOnOf(frame, visit.delta);
        if (p.graph->topologyVersion != order.Version()) [[unlikely]]
        {
            ResumeRecursively(kPrepareVisit, context, order, i, visit, true);
            return count;
        }
    }
    return count;
}

// The playback visit of a root that plays under a playing frame, has no delay and was already
// told it plays, as PrepareSteadily visits the playables below it.
[[gnu::always_inline]] inline SteadyVisit PrepareRootSteadily(PlayableTraversalContext& context, PlayableTraversalOrder& order, uint64_t frameId)
{
    EvaluationFrame& frame = *context.frame;
    Playable& p = *order.Entries()[0].playable;
    if (p.lastFrameId == frameId || frame.parentPlayState != kPlayStatePlaying || p.delay > 0 || p.playState == kPlayStatePaused ||
        p.lastNotifiedState != kPlayStatePlaying || p.lastNotifiedEffectiveState != kPlayStatePlaying)
        return kNeedsFullVisit;
    *context.jobSafe = true;
    EnterRoot(frame, p, p.plainNative ? p.time : p.GetTime(), context.weight);
    if (!KeepsJobSafety(frame, context, p))
        return kWalkOver;
    p.lastFrameId = frameId;
    Advance(p, context.delta * frame.effectiveSpeed);
    frame.rootTime = p.plainNative ? p.time : p.GetTime();
    NotifyPlayState(p, context);
    if (!p.IsQuiet())
        p.PrepareFrame(context);
    TakeInputsChanged(p, context.changed);
    if (order.Entries()[0].end > 1)
        order.HandOns()[0] = HandOnOf(frame, context.delta);
    return kVisitedSteadily;
}

// The playback walk of an order with callbacks, or whose root needs its full visit. Out of line,
// so that a quiet graph's steady loop keeps its values in registers.
[[gnu::noinline]] void PrepareWithFullVisits(PlayableTraversalContext& context, PlayableTraversalOrder& order)
{
    const uint64_t frameId = context.frame->frameId;
    WalkOrder(
        kPrepareVisit, [&] { return PrepareRootSteadily(context, order, frameId); }, [&](int32_t i) { return PrepareSteadily(context, order, i, frameId); }, context,
        order);
}

// The full prepare visit of a quiet graph's walk, kept out of its steady loop so that the loop
// keeps its values in registers. Answers the index of the entry visited next, or count when the
// walk is over (it went on recursively after a change, or stopped).
[[gnu::noinline]] int32_t VisitForPrepareEntry(PlayableTraversalContext& context, PlayableTraversalOrder& order, int32_t i)
{
    PlayableTraversalContext child;
    bool descend = false;
    PlayableTraversalContext* visit = VisitEntry(kPrepareVisit, context, order, i, child, descend);
    if (visit == nullptr)
        return order.size();
    if (order.Entries()[i].playable->graph->topologyVersion != order.Version()) [[unlikely]]
    {
        ResumeRecursively(kPrepareVisit, context, order, i, *visit, descend);
        return order.size();
    }
    return descend ? i + 1 : order.Entries()[i].end;
}

} // namespace

void PlayableGraph::Traverse(PlayableVisitor* visitor, PlayableTraversalContext& context)
{
    // The frame's walk, by far the most common, with its visitor inlined.
    if (visitor == &PlayableGraph::PrepareFrameVisitor)
        Walk(kPrepareVisit, context);
    else
        Walk(visitor, context);
}

void PlayableGraph::TraverseOrder(PlayableVisitor* visitor, PlayableTraversalContext& context, PlayableTraversalOrder& order)
{
    WalkOrder(visitor, kNoSteadyRoot, kNoSteadyVisits, context, order);
}

bool PlayableGraph::PrepareFrameVisitor(PlayableTraversalContext& context) { return VisitForPrepare(context); }

void PlayableGraph::PrepareFrameOrder(PlayableTraversalContext& context, PlayableTraversalOrder& order)
{
    EvaluationFrame& frame = *context.frame;
    if (frame.evaluationKind != kEvaluationPlayback)
    {
        WalkOrder(kPrepareVisit, kNoSteadyRoot, kNoSteadyVisits, context, order);
        return;
    }
    const uint64_t frameId = frame.frameId;
    const int32_t count = order.size();
    if (count == 0)
        return;
    const PlayableOrderEntry* entries = order.Entries();
    Playable& root = *entries[0].playable;
    // The root is entry 0, its parent state the frame's.
    const int32_t parentState = frame.parentPlayState;
    const float speed = float(root.speed);
    if (!order.IsQuiet() || !AdvanceSteadily<true>(root, frameId, parentState, context.delta, speed, context.changed))
    {
        PrepareWithFullVisits(context, order);
        return;
    }
    *context.jobSafe = true;
    PlayableHandOn* handOns = order.HandOns();
    frame.rootTime = root.time;
    frame.weight = frame.effectiveWeight = context.weight;
    frame.effectiveParentDelay = 0;
    frame.effectiveParentSpeed = 1.0f;
    frame.effectiveSpeed = speed;
    frame.effectivePlayState = kPlayStatePlaying;
    handOns[0] = PlayableHandOn{context.delta, 0, context.weight, speed, kPlayStatePlaying};
    int32_t i = 1;
    // Whether a full visit below the root moved the frame's fields on.
    bool moved = false;
    while (i < count)
    {
        if (!AdvanceEntrySteadily<true>(entries, handOns, i, frameId, context.changed)) [[unlikely]]
        {
            i = VisitForPrepareEntry(context, order, i);
            moved = true;
            continue;
        }
        ++i;
    }
    // Back to the root's fields, which only a full visit below it can have moved: the root's
    // visit ran no callback, so they are its hand-on's.
    if (moved)
    {
        const PlayableHandOn& up = handOns[0];
        frame.weight = context.weight;
        frame.effectiveWeight = up.weight;
        frame.effectiveParentDelay = up.parentDelay;
        frame.effectiveParentSpeed = 1.0f;
        frame.parentPlayState = parentState;
        frame.effectivePlayState = up.state;
        frame.effectiveSpeed = up.speed;
    }
}

void PlayableGraph::EvaluateNow(PlayableGraph& graph, uint64_t clock, uint32_t sampleRate, double delta)
{
    TakeBackFromOwner(graph);
    if (graph.isEvaluating)
    {
        ErrorString(kRecursiveEvaluation);
        return;
    }
    graph.frameId++;
    Evaluate(graph, kEvaluationManualEvaluate, clock, sampleRate, false, delta);
    graph.SetFlag(kGraphSourceChanged, false);
    for (PlayableOutput* o = graph.outputsFirst; o != nullptr; o = o->listNext)
        o->NotifySourceChanged();

    // Each distinct pass function of a phase runs once with every output that registered it.
    dynamic_array<PlayableOutput*> buckets[kDirectorPhaseCount];
    dynamic_array<PlayableProcessCallback*> callbacks[kDirectorPhaseCount];
    dynamic_array<ProcessCallbackRequest> requests(kMemTempAlloc);
    for (PlayableOutput* o = graph.outputsFirst; o != nullptr; o = o->listNext)
    {
        requests.clear();
        o->GetProcessCallbacks(requests);
        for (const ProcessCallbackRequest& r : requests)
            if (r.phase >= 0 && r.phase < kDirectorPhaseCount)
            {
                buckets[r.phase].push_back(o);
                callbacks[r.phase].push_back(r.callback);
            }
    }
    for (int32_t phase = 0; phase < kDirectorPhaseCount; ++phase)
        for (size_t i = 0; i < callbacks[phase].size(); ++i)
        {
            PlayableProcessCallback* callback = callbacks[phase][i];
            if (callback == nullptr || std::find(callbacks[phase].begin(), callbacks[phase].begin() + i, callback) != callbacks[phase].begin() + i)
                continue;
            dynamic_array<PlayableOutput*> gathered(kMemTempAlloc);
            for (size_t j = i; j < callbacks[phase].size(); ++j)
                if (callbacks[phase][j] == callback)
                    gathered.push_back(buckets[phase][j]);
            callback(gathered.data(), gathered.size(), phase);
        }

    DispatchNotifications(graph);
    graph.SetFlag(kGraphDeferredEvaluate, false);
    DestroyPendingPlayables(graph);
    graph.frameId++;
}

void PlayableGraph::DispatchNotifications(PlayableGraph& graph)
{
    if (!graph.HasFlag(kGraphNotificationsPending))
        return;
    for (PlayableOutput* o = graph.outputsFirst; o != nullptr; o = o->listNext)
        o->DispatchNotifications();
    graph.SetFlag(kGraphNotificationsPending, false);
}
