#include "Runtime/Director/Core/PlayableGraph.h"
#include <algorithm>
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
    if (mode == kDirectorUpdateManual)
        GetPlayableManager().QueueOperation(graph, kGraphOpStop);
    graph.timeUpdateMode = mode;
}

void PlayableGraph::SetUpdatePhase(PlayableGraph& graph, int32_t phase)
{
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
    graph.topologyVersion++;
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
    graph.topologyVersion++;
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
        o->Evaluate(frame, index++);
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

// A visit reads a playable's first line (its virtual table and ports) and its steady fields.
void PrefetchVisit(const Playable& p)
{
    __builtin_prefetch(&p);
    __builtin_prefetch(&p.lastNotifiedEffectiveState, 1);
}
} // namespace

namespace
{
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
        // A plain playable's own forms, without the virtual calls.
        if (p.plainNative)
            p.AdvanceLocalTime(context.delta * frame.effectiveSpeed);
        else
            p.AdvanceTime(context.delta * frame.effectiveSpeed);
        if (context.parent == nullptr)
            frame.rootTime = p.plainNative ? p.time : p.GetTime();
        NotifyPlayState(p, context);
        if (!p.IsQuiet())
            p.PrepareFrame(context);
    }
    if (p.HasFlag(kPlayableInputsChanged))
    {
        context.changed = true;
        p.SetFlag(kPlayableInputsChanged, false);
    }
    return true;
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
    if (*context.jobSafe && !p.CanEvaluateInJob())
        *context.jobSafe = false;
    if (!*context.jobSafe && frame.evaluatedInJob)
        return;
    if (!visitor(context) && !p.IsPassthrough())
        return;

    // The visitor may have moved this playable's state on (a delay running out).
    const float weight = frame.effectiveWeight;
    const float speed = frame.effectiveSpeed;
    const double parentDelay = frame.effectiveParentDelay;
    const int32_t state = frame.effectivePlayState;
    const float parentSpeed = frame.effectiveParentSpeed;
    const int32_t parentState = frame.parentPlayState;
    const float ownWeight = frame.weight;
    const int32_t inputCount = p.GetInputCount();
    int32_t first = 0, last = inputCount;
    if (p.IsPassthrough())
    {
        first = (context.port >= 0 && context.port < inputCount) ? context.port : 0;
        last = std::min(first + 1, inputCount);
    }
    // The inputs lie wherever their playables were made and each visit waits on its own lines:
    // all of them are requested before the first is visited.
    for (int32_t k = first + 1; k < last; ++k)
        if (const Playable* child = p.ports->inputs[k].playable)
            PrefetchVisit(*child);
    PlayableTraversalContext childContext{context.frame, nullptr, &p, 0, 0, 0, false, context.jobSafe};
    for (int32_t k = first; k < last; ++k)
    {
        const PlayableInputPort& port = p.ports->inputs[k];
        Playable* child = port.playable;
        if (child == nullptr)
            continue;
        frame.weight = port.weight;
        frame.effectiveWeight = weight * port.weight;
        frame.effectiveParentDelay = parentDelay + double(speed) * p.delay;
        frame.effectiveParentSpeed = speed;
        frame.parentPlayState = state;
        frame.effectivePlayState = ChildPlayState(state, *child);
        frame.effectiveSpeed = float(double(speed) * child->speed);
        // One context for every input: the visitors change only its delta and changed mark.
        childContext.playable = child;
        childContext.port = port.sourcePort;
        childContext.delta = context.delta;
        childContext.weight = port.weight;
        childContext.changed = false;
        Walk(visitor, childContext);
        context.changed |= childContext.changed;
    }
    // Siblings further up see this playable's own values again.
    frame.weight = ownWeight;
    frame.effectiveWeight = weight;
    frame.effectiveParentDelay = parentDelay;
    frame.effectiveParentSpeed = parentSpeed;
    frame.parentPlayState = parentState;
    frame.effectivePlayState = state;
    frame.effectiveSpeed = speed;
}

// One visit of a flat order's entry i with the frame's fields set as the recursive walk sets
// them. Answers the index of the entry visited next.
template <class Visitor>
[[gnu::always_inline]] inline int32_t VisitEntry(Visitor visitor, PlayableTraversalContext& context, PlayableTraversalOrder& order, int32_t i)
{
    EvaluationFrame& frame = *context.frame;
    const PlayableOrderEntry& entry = order.Entries()[i];
    Playable& p = *entry.playable;
    PlayableTraversalContext child;
    PlayableTraversalContext* visit = &context;
    if (entry.parent < 0)
        EnterRoot(frame, p, p.time, context.weight);
    else
    {
        const PlayableHandOn& up = order.HandOns()[entry.parent];
        const float portWeight = entry.port->weight;
        frame.weight = portWeight;
        frame.effectiveWeight = up.weight * portWeight;
        frame.effectiveParentDelay = up.childDelay;
        frame.effectiveParentSpeed = up.speed;
        frame.parentPlayState = up.state;
        frame.effectivePlayState = ChildPlayState(up.state, p);
        frame.effectiveSpeed = float(double(up.speed) * p.speed);
        child = PlayableTraversalContext{context.frame, &p, order.Entries()[entry.parent].playable, entry.port->sourcePort, up.delta, portWeight, false, context.jobSafe};
        visit = &child;
    }
    const bool descend = visitor(*visit) || p.IsPassthrough();
    if (visit != &context)
        context.changed |= child.changed;
    if (!descend)
        return entry.end;
    order.HandOns()[i] = PlayableHandOn{visit->delta, frame.effectiveParentDelay + double(frame.effectiveSpeed) * p.delay, frame.effectiveWeight, frame.effectiveSpeed,
                                        frame.effectivePlayState};
    return i + 1;
}

// The full prepare visit, kept out of the steady loop so that the loop keeps its values in
// registers.
[[gnu::noinline]] int32_t VisitForPrepareEntry(PlayableTraversalContext& context, PlayableTraversalOrder& order, int32_t i)
{
    return VisitEntry(&VisitForPrepare, context, order, i);
}

template <class Visitor>
void WalkOrder(Visitor visitor, PlayableTraversalContext& context, PlayableTraversalOrder& order)
{
    // Every playable of a flat order is quiet, so job safety holds throughout.
    *context.jobSafe = true;
    const int32_t count = order.size();
    for (int32_t i = 0; i < count;)
        i = VisitEntry(visitor, context, order, i);
}

// A playback visit of a quiet playable that plays under a playing parent, has no delay and was
// already told it plays does nothing but advance its time. Answers false, touching nothing,
// when the playable needs the full visit.
[[gnu::always_inline]] inline bool AdvanceSteadily(Playable& p, uint64_t frameId, int32_t parentState, double delta, float speed, bool& changed)
{
    if (p.lastFrameId == frameId || parentState != kPlayStatePlaying || p.delay > 0 || p.playState == kPlayStatePaused ||
        p.lastNotifiedState != kPlayStatePlaying || p.lastNotifiedEffectiveState != kPlayStatePlaying) [[unlikely]]
        return false;
    p.lastFrameId = frameId;
    p.AdvanceLocalTime(delta * speed);
    if (p.HasFlag(kPlayableInputsChanged))
    {
        changed = true;
        p.SetFlag(kPlayableInputsChanged, false);
    }
    return true;
}

} // namespace

void PlayableGraph::Traverse(PlayableVisitor* visitor, PlayableTraversalContext& context)
{
    // The frame's walk, by far the most common, with its visitor inlined.
    if (visitor == &PlayableGraph::PrepareFrameVisitor)
        Walk([](PlayableTraversalContext& visit) { return VisitForPrepare(visit); }, context);
    else
        Walk(visitor, context);
}

void PlayableGraph::TraverseOrder(PlayableVisitor* visitor, PlayableTraversalContext& context, PlayableTraversalOrder& order)
{
    WalkOrder(visitor, context, order);
}

bool PlayableGraph::PrepareFrameVisitor(PlayableTraversalContext& context) { return VisitForPrepare(context); }

void PlayableGraph::PrepareFrameOrder(PlayableTraversalContext& context, PlayableTraversalOrder& order)
{
    EvaluationFrame& frame = *context.frame;
    if (frame.evaluationKind != kEvaluationPlayback)
    {
        WalkOrder(&VisitForPrepare, context, order);
        return;
    }
    *context.jobSafe = true;
    const PlayableOrderEntry* entries = order.Entries();
    PlayableHandOn* handOns = order.HandOns();
    const int32_t count = order.size();
    if (count == 0)
        return;
    const uint64_t frameId = frame.frameId;
    // The root is entry 0, its parent state the frame's.
    int32_t i = 1;
    // Where the last full visit left the walk: count when it was the last visit.
    int32_t afterFull = 0;
    {
        Playable& root = *entries[0].playable;
        const float speed = float(root.speed);
        if (AdvanceSteadily(root, frameId, frame.parentPlayState, context.delta, speed, context.changed))
        {
            frame.rootTime = root.time;
            frame.weight = frame.effectiveWeight = context.weight;
            frame.effectiveParentDelay = 0;
            frame.effectiveParentSpeed = 1.0f;
            frame.effectiveSpeed = speed;
            frame.effectivePlayState = kPlayStatePlaying;
            handOns[0] = PlayableHandOn{context.delta, double(speed) * root.delay, context.weight, speed, kPlayStatePlaying};
        }
        else
            i = afterFull = VisitForPrepareEntry(context, order, 0);
    }
    while (i < count)
    {
        const PlayableOrderEntry& entry = entries[i];
        Playable& p = *entry.playable;
        const PlayableHandOn& up = handOns[entry.parent];
        const float speed = float(double(up.speed) * p.speed);
        if (!AdvanceSteadily(p, frameId, up.state, up.delta, speed, context.changed)) [[unlikely]]
        {
            i = afterFull = VisitForPrepareEntry(context, order, i);
            continue;
        }
        // Only a playable with inputs below hands anything on.
        if (entry.end > i + 1)
            handOns[i] = PlayableHandOn{up.delta, up.childDelay + double(speed) * p.delay, up.weight * entry.port->weight, speed, kPlayStatePlaying};
        ++i;
    }
    // The frame's fields as the last visit's, when that was a steady one below the root. Only
    // the last one's are written: nothing reads them in between, and a full visit sets them all.
    if (count > 1 && afterFull != count)
    {
        const PlayableOrderEntry& entry = entries[count - 1];
        const PlayableHandOn& up = handOns[entry.parent];
        const float portWeight = entry.port->weight;
        frame.weight = portWeight;
        frame.effectiveWeight = up.weight * portWeight;
        frame.effectiveParentDelay = up.childDelay;
        frame.effectiveParentSpeed = up.speed;
        frame.parentPlayState = kPlayStatePlaying;
        frame.effectiveSpeed = float(double(up.speed) * entry.playable->speed);
        frame.effectivePlayState = kPlayStatePlaying;
    }
}

void PlayableGraph::EvaluateNow(PlayableGraph& graph, uint64_t clock, uint32_t sampleRate, double delta)
{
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
