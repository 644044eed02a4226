#pragma once
// The native side of a playable graph: its playables and outputs, its play mark and the update
// phase that evaluates it, and the one traversal every evaluation runs.
#include <cstdint>
#include "Runtime/Director/Core/Playable.h"
#include "Runtime/Director/Core/PlayableOutput.h"
#include "Runtime/Director/Core/PlayableStoragePool.h"
#include "Runtime/Utilities/CoreString.h"

enum PlayableGraphFlags : uint8_t
{
    kGraphIsPlaying = 1u << 0,
    kGraphDeferredEvaluate = 1u << 1,
    kGraphIsJobSafe = 1u << 2,
    kGraphRootsDirty = 1u << 3,
    kGraphNotificationsPending = 1u << 4,
    // One of its outputs has `sourceChanged` set.
    kGraphSourceChanged = 1u << 5,
    // Its owner steps its playables itself: the director neither evaluates it nor moves its
    // frame id on, but still runs its outputs' passes (PlayableManager::SetSteppedByOwner).
    kGraphSteppedByOwner = 1u << 6,
};

// Aligned to a line, which holds what a frame reads and writes of it.
class alignas(64) PlayableGraph
{
public:
    explicit PlayableGraph(const char* graphName);
    PlayableGraph(const PlayableGraph&) = delete;
    PlayableGraph& operator=(const PlayableGraph&) = delete;
    ~PlayableGraph();

    static PlayableGraph* Create(const char* name);
    HPlayableGraph GetHandle();

    static void Play(PlayableGraph& graph);
    static void Stop(PlayableGraph& graph);
    static bool IsPlaying(const PlayableGraph& graph);
    static void SetTimeUpdateMode(PlayableGraph& graph, int32_t mode);
    static void SetUpdatePhase(PlayableGraph& graph, int32_t phase);
    static void SetResolver(PlayableGraph& graph, ScriptingObjectPtr resolver);

    // A plain playable of `outputType` (any kind: 3), with the storage the descriptor asks for.
    static Playable* CreatePlayable(PlayableGraph& graph, int32_t outputType, const PlayableDescriptor* descriptor);
    // Links a playable its caller constructed in storage from AllocatePlayableStorage.
    static void AddPlayable(PlayableGraph& graph, Playable* playable, const PlayableDescriptor* descriptor);
    static void* AllocatePlayableStorage(PlayableGraph& graph, size_t objectSize, const PlayableDescriptor* descriptor);
    static void AddOutput(PlayableGraph& graph, PlayableOutput* output);

    static void DestroyPlayable(PlayableGraph& graph, HPlayable handle);
    static void DestroySubgraph(PlayableGraph& graph, HPlayable handle);
    static void DestroyPlayableDeferred(PlayableGraph& graph, HPlayable handle);
    static void DestroySubgraphDeferred(PlayableGraph& graph, HPlayable handle);
    static void DestroyPendingPlayables(PlayableGraph& graph);
    static void DestroyAllOutputs(PlayableGraph& graph);
    static void DestroyAllPlayables(PlayableGraph& graph);

    static int32_t GetRootPlayableCount(PlayableGraph& graph);
    static HPlayable GetRootPlayable(PlayableGraph& graph, int32_t index);
    static void UpdateRootPlayables(PlayableGraph& graph);

    // Moves the graph's topology version on, and with it the process's topology epoch.
    static void MoveTopologyOn(PlayableGraph& graph);
    static void RecomputeJobSafety(PlayableGraph& graph);
    static void LoseJobSafety(PlayableGraph& graph);

    static void Evaluate(PlayableGraph& graph, int32_t kind, uint64_t clock, uint32_t sampleRate, bool inJob, double delta);
    static void EvaluateNow(PlayableGraph& graph, uint64_t clock, uint32_t sampleRate, double delta);
    static void Traverse(PlayableVisitor* visitor, PlayableTraversalContext& context);
    // The same visits along a flat order built for the context's playable and port.
    static void TraverseOrder(PlayableVisitor* visitor, PlayableTraversalContext& context, PlayableTraversalOrder& order);
    static bool PrepareFrameVisitor(PlayableTraversalContext& context);
    // TraverseOrder with the PrepareFrameVisitor, inlined into the walk.
    static void PrepareFrameOrder(PlayableTraversalContext& context, PlayableTraversalOrder& order);
    static void DispatchNotifications(PlayableGraph& graph);

    bool HasFlag(uint8_t flag) const { return (flags & flag) != 0; }
    void SetFlag(uint8_t flag, bool on) { flags = on ? uint8_t(flags | flag) : uint8_t(flags & ~flag); }
    size_t GetOutputCount() const;

    // What a frame reads and writes comes first, in the record's first line.
    uint64_t frameId = 0xDEADBEEF;
    double lastDeltaTime = 0;
    PlayableOutput* outputsFirst = nullptr;
    PlayableStoragePool playableStorage;
    int32_t timeUpdateMode = kDirectorUpdateAudioClock;
    // Moves on with every change of connections, ports, traversal modes or script instances.
    uint32_t topologyVersion = 0;
    uint8_t flags = kGraphIsJobSafe | kGraphRootsDirty;
    uint8_t isEvaluating = 0;
    // Which of the manager's two lists holds it.
    bool inPlayingList = false;
    PlayableGraph* listPrev = nullptr;
    PlayableGraph* listNext = nullptr;
    HandleSlot* handleSlot = nullptr;
    int32_t updatePhase = kDirectorUpdate;
    int32_t playableCount = 0;
    Playable* playablesFirst = nullptr;
    Playable* playablesLast = nullptr;
    dynamic_array<HPlayable> pendingDestroy;
    PlayableOutput* outputsLast = nullptr;
    dynamic_array<HPlayable> rootPlayables;
    ScriptingGCHandle resolver;
    core::string name;
};

// Moves on with every graph's topology version and with every output's order dropped or rebuilt,
// from any thread: what a pass learnt of the outputs' orders under one value holds until it moves.
uint64_t PlayableTopologyEpoch();
void MovePlayableTopologyEpoch();

// The owner of graphs it steps itself, told to hand one back before anything else reads or
// changes it (a script, a queued operation, a change of its time or phase).
void SetSteppedGraphOwner(void (*handBack)(PlayableGraph& graph));
void HandBackSteppedGraph(PlayableGraph& graph);
inline void TakeBackFromOwner(PlayableGraph& graph)
{
    if (graph.HasFlag(kGraphSteppedByOwner)) [[unlikely]]
        HandBackSteppedGraph(graph);
}

// Frees a playable made by its graph (after its Destroy and unlinking).
void FreePlayable(Playable* playable);
