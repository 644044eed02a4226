#pragma once
// The one owner of every playable graph: handle-slot and port pools, the stopped and playing
// lists, the queued graph operations, the time sources and per-phase update lists of the ten
// director systems, and the cache of script callbacks.
#include <atomic>
#include <cstdint>
#include <map>
#include "Runtime/Director/Core/PlayableGraph.h"

class IAudio;

enum PlayableGraphOperation : uintptr_t
{
    kGraphOpPlay = 0,
    kGraphOpStop,
    kGraphOpDestroy,
    kGraphOpRecomputeJobSafety,
    kGraphOpForceMainThread,
    kGraphOpDestroyPending,
};

struct DirectorTimeSource
{
    float timeScale = 1.0f;
    float deltaTime = 0;
    float unscaledDeltaTime = 0;
    float audioDeltaTime = 0;
    uint64_t audioClock = 0;
    double audioClockFraction = 0;
    double drift = 0;
    uint64_t gameClock = 0;
    double gameClockFraction = 0;
    uint32_t sampleRate = 0;
    uint32_t bufferLength = 0;
    uint64_t lastAudioOutputClock = 0;

    void ResetClocks();
    // The delta a graph of this mode takes.
    double DeltaFor(int32_t mode) const;
    uint64_t ClockFor(int32_t mode) const { return mode == kDirectorUpdateAudioClock ? audioClock : gameClock; }
};

class PlayablePortsPool
{
public:
    static constexpr int kClassCount = 5;
    PlayablePortsPool() = default;
    PlayablePortsPool(const PlayablePortsPool&) = delete;
    PlayablePortsPool& operator=(const PlayablePortsPool&) = delete;
    ~PlayablePortsPool();

    PlayablePorts* Acquire(int sizeClass);
    PlayablePorts* Grow(PlayablePorts* record);
    void Release(PlayablePorts* record);
    void Refill();
    int32_t AllocatedCount(int sizeClass) const { return m_Allocated[sizeClass].load(); }
    int32_t InUseCount(int sizeClass) const { return m_InUse[sizeClass].load(); }
    bool RefillRequested() const { return m_RefillRequested.load() != 0; }

    float growthFactor = 1.0f;

private:
    static PlayablePorts* NewRecord(int sizeClass, size_t capacity);
    LockFreeStack m_Free[kClassCount];
    std::atomic<int32_t> m_Allocated[kClassCount] = {};
    std::atomic<int32_t> m_InUse[kClassCount] = {};
    std::atomic<int32_t> m_RefillRequested{0};
};

// All null: what an unresolved or stale callbacks index answers.
struct PlayableScriptCallbacks
{
    enum Method
    {
        kPrepareData,
        kPrepareFrame,
        kProcessFrame,
        kOnPlayableDestroy,
        kOnPlayableCreate,
        kOnBehaviourDelay,
        kOnBehaviourPlay,
        kOnBehaviourPause,
        kOnGraphStart,
        kOnGraphStop,
        kMethodCount
    };
    ScriptingMethodPtr methods[kMethodCount] = {};
};

struct DirectorUpdateEntry
{
    DirectorTimeSource source;
    PlayableGraph* graph;
};

// A run of neighbouring job-list graphs, which one job of a phase claims each frame.
struct DirectorJobRun
{
    uint32_t claimedIn;  // the phase evaluation that claimed it last
    uint32_t lastThread; // the thread that evaluated it then
};

struct ProcessCallbackEntry
{
    PlayableProcessCallback* callback = nullptr;
    PlayableOutputIdleQuery* idle = nullptr;
    dynamic_array<PlayableOutput*> outputs;
    // Whether every output was idle at the topology epoch `checkedEpoch` (when `checked`).
    bool checked = false;
    bool allIdle = false;
    uint64_t checkedEpoch = 0;
};

class PlayableManager
{
public:
    PlayableManager();
    PlayableManager(const PlayableManager&) = delete;
    PlayableManager& operator=(const PlayableManager&) = delete;
    ~PlayableManager();

    HandleSlotPool& PlayableSlots() { return m_PlayableSlots; }
    HandleSlotPool& OutputSlots() { return m_OutputSlots; }
    HandleSlotPool& GraphSlots() { return m_GraphSlots; }
    PlayablePortsPool& PortsPool() { return m_PortsPool; }

    // Graph lists and queued operations.
    void LinkStopped(PlayableGraph& graph);
    void LinkPlaying(PlayableGraph& graph);
    void Unlink(PlayableGraph& graph);
    void QueueOperation(PlayableGraph& graph, PlayableGraphOperation operation);
    void ProcessPendingOperations();
    void DestroyGraph(HPlayableGraph handle);
    PlayableGraph* FirstPlayingGraph() const { return m_PlayingFirst; }
    PlayableGraph* FirstStoppedGraph() const { return m_StoppedFirst; }

    // Time and evaluation.
    void SampleTime();
    void SampleTime(float timeScale, float deltaTime, float unscaledDeltaTime);
    void SampleFixedTime();
    void SampleFixedTime(float timeScale, float fixedDeltaTime, float unscaledDeltaTime);
    void SampleAudioClock(DirectorTimeSource& source, IAudio* audio);
    void RefillPortsPool() { m_PortsPool.Refill(); }
    void AddToUpdateLists(PlayableGraph& graph);
    void RebuildUpdateLists();
    void EvaluatePhase(int32_t phase);
    void RunProcessCallbacks(int32_t phase);
    void RunPhase(int32_t phase);
    void EvaluateGraphNow(HPlayableGraph handle, double delta);
    void DeferredEvaluate();
    void DeferredNotify();
    void SetApplicationPaused(bool paused);
    bool IsApplicationPaused() const { return m_ApplicationPaused; }
    void RequestTimeReset();
    // An output took `sourceChanged`: every phase's next notify pass looks for it.
    void NoteSourceChanged() { m_PhasesToNotify.fetch_or((1u << kDirectorPhaseCount) - 1, std::memory_order_relaxed); }
    const DirectorTimeSource& FrameSource() const { return m_FrameSource; }
    const DirectorTimeSource& FixedSource() const { return m_FixedSource; }
    const DirectorTimeSource& SourceForPhase(int32_t phase) const { return phase <= kDirectorFixedUpdatePostPhysics ? m_FixedSource : m_FrameSource; }
    // Takes a playing graph out of the evaluated lists while its owner steps it (its outputs'
    // passes still run), or puts it back; the lists are made again before the next use.
    void SetSteppedByOwner(PlayableGraph& graph, bool on);
    // How many times the frame's time was sampled: a graph the director evaluates has its frame
    // id moved on once each time.
    uint64_t FrameSamples() const { return m_FrameSamples; }
    // The graphs the phases evaluated, counted as they go.
    uint64_t GraphsEvaluated() const { return m_GraphsEvaluated; }
    const dynamic_array<DirectorUpdateEntry>& JobList(int32_t phase) const { return m_JobLists[phase]; }
    const dynamic_array<DirectorUpdateEntry>& MainList(int32_t phase) const { return m_MainLists[phase]; }

    // Script callbacks.
    int16_t ResolveScriptCallbacks(ScriptingClassPtr klass);
    const PlayableScriptCallbacks& GetScriptCallbacks(int16_t index) const;
    void ClearScriptCallbacks();

private:
    void AdvanceFrameIds(int32_t firstPhase, int32_t lastPhase);
    // Each graph of the phase's job list, then of its main list.
    template <class Visit>
    void VisitListedGraphs(int32_t phase, Visit visit);
    bool ProcessOperation(PlayableGraph& graph, PlayableGraphOperation operation);

    HandleSlotPool m_PlayableSlots;
    HandleSlotPool m_OutputSlots;
    HandleSlotPool m_GraphSlots;
    PlayablePortsPool m_PortsPool;
    PlayableGraph* m_StoppedFirst = nullptr;
    PlayableGraph* m_StoppedLast = nullptr;
    PlayableGraph* m_PlayingFirst = nullptr;
    PlayableGraph* m_PlayingLast = nullptr;
    LockFreeStack m_Operations;
    bool m_ProcessingOperations = false;
    bool m_ListsStale = false;
    uint64_t m_FrameSamples = 0;
    uint64_t m_GraphsEvaluated = 0;

    DirectorTimeSource m_FrameSource;
    DirectorTimeSource m_FixedSource;
    bool m_TimeResetRequested = false;
    bool m_ApplicationPaused = false;
    dynamic_array<DirectorUpdateEntry> m_JobLists[kDirectorPhaseCount];
    // The job lists' graphs in the same order, for the main thread's passes over them: the
    // entries' lines, which the jobs write, stay with the cores that evaluate their graphs.
    dynamic_array<PlayableGraph*> m_JobGraphs[kDirectorPhaseCount];
    dynamic_array<DirectorUpdateEntry> m_MainLists[kDirectorPhaseCount];
    dynamic_array<DirectorJobRun> m_JobRuns[kDirectorPhaseCount];
    // One bit a phase, set by NoteSourceChanged and cleared by the phase's notify pass, which
    // otherwise would read every listed graph only to find nothing to tell.
    std::atomic<uint32_t> m_PhasesToNotify{0};
    uint32_t m_JobEvaluation = 0;
    dynamic_array<ProcessCallbackEntry> m_ProcessTables[kDirectorPhaseCount];
    dynamic_array<HPlayableGraph> m_DeferredEvaluateList;
    dynamic_array<HPlayableGraph> m_DeferredNotifyList;

    std::map<ScriptingClassPtr, int16_t> m_ScriptCallbackMap;
    dynamic_array<PlayableScriptCallbacks> m_ScriptCallbacks;
    uint8_t m_ScriptCallbackGeneration = 0;
};

// The process's manager; null until the director module makes it.
PlayableManager* GetPlayableManagerPtr();
PlayableManager& GetPlayableManager();
void CreatePlayableManager();
void DestroyPlayableManager();

// The ten player-loop systems.
void DirectorSampleTime();
void DirectorFixedSampleTime();
void DirectorFixedUpdate();
void DirectorFixedUpdatePostPhysics();
void DirectorUpdate();
void DirectorUpdateAnimationBegin();
void DirectorUpdateAnimationEnd();
void DirectorDeferredEvaluate();
void DirectorLateUpdate();
void DirectorRenderImage();
