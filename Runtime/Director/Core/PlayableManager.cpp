#include "Runtime/Director/Core/PlayableManager.h"
#include <algorithm>
#include <atomic>
#include <cmath>
#include <new>
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Interfaces/IAudio.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/PlayerFrame.h"
#include "Runtime/Utilities/ContainerMemory.h"
#include "Runtime/Utilities/ModuleInterfaces.h"

namespace
{
PlayableManager* s_Manager = nullptr;

constexpr int kMaxOperationRounds = 10;
constexpr int kPreallocatedPlayableSlots = 128;
constexpr uint32_t kPreallocatedSlotVersion = 2;

size_t CapacityOfClass(int sizeClass) { return size_t(4) << sizeClass; }

// A queued operation: the graph's slot, the version it was queued under, the operation.
AtomicNode* NewOperation(HandleSlot* slot, uint32_t version, PlayableGraphOperation operation)
{
    AtomicNode* node = static_cast<AtomicNode*>(VX_MALLOC(kMemTempJobAlloc, sizeof(AtomicNode)));
    node->m_Next = nullptr;
    node->m_Data[0] = slot;
    node->m_Data[1] = reinterpret_cast<void*>(uintptr_t(version));
    node->m_Data[2] = reinterpret_cast<void*>(uintptr_t(operation));
    return node;
}

void EvaluateEntry(DirectorUpdateEntry& entry)
{
    int32_t mode = entry.graph->timeUpdateMode;
    PlayableGraph::Evaluate(*entry.graph, kEvaluationPlayback, entry.source.ClockFor(mode), entry.source.sampleRate, true, entry.source.DeltaFor(mode));
}

// A job takes a run of neighbouring graphs: each graph still belongs to one job, and the queue's
// cost is paid per run rather than per graph. Runs are at least this long, and a phase has at
// most kMaxJobRuns of them, so that claiming one stays cheap.
constexpr uint32_t kGraphsPerJob = 16;
constexpr uint32_t kMaxJobRuns = 16;

struct JobListView
{
    DirectorUpdateEntry* entries;
    uint32_t count;
    const DirectorTimeSource* source; // copied into each entry by the job that evaluates it
    DirectorJobRun* runs;
    uint32_t runCount;
    uint32_t evaluation;
};

// A small number of its own for each thread that runs a job, never 0.
uint32_t RunnerId()
{
    static std::atomic<uint32_t> s_Next{1};
    thread_local uint32_t t_Id = 0;
    if (t_Id == 0)
        t_Id = s_Next.fetch_add(1, std::memory_order_relaxed);
    return t_Id;
}

bool TryClaim(DirectorJobRun& run, uint32_t evaluation)
{
    return __atomic_load_n(&run.claimedIn, __ATOMIC_RELAXED) != evaluation && __atomic_exchange_n(&run.claimedIn, evaluation, __ATOMIC_ACQ_REL) != evaluation;
}

// Each job claims one run: first one its thread evaluated last time, so that the run's
// playables are still in that core's cache, else any run left. A phase has as many jobs as
// runs, so every run is claimed once.
uint32_t ClaimRun(const JobListView& view)
{
    const uint32_t me = RunnerId();
    for (uint32_t r = 0; r < view.runCount; ++r)
        if (__atomic_load_n(&view.runs[r].lastThread, __ATOMIC_RELAXED) == me && TryClaim(view.runs[r], view.evaluation))
            return r;
    for (uint32_t r = 0; r < view.runCount; ++r)
        if (TryClaim(view.runs[r], view.evaluation))
        {
            __atomic_store_n(&view.runs[r].lastThread, me, __ATOMIC_RELAXED);
            return r;
        }
    return view.runCount; // not reached: there are as many jobs as runs
}

// Evaluating a graph reads its record's first line, its first output's first line, the
// output's order and the order's playables, each found through the one before, so they are
// requested in stages for the graphs a few places ahead, each stage a graph's time after the one
// before: the record, then the output, then the order's entries, then each entry's playable. A
// graph walked without a flat order has its newest storage chunk requested instead.
[[gnu::always_inline]] inline void PrefetchOutput(const PlayableGraph& graph)
{
    if (const PlayableOutput* output = graph.outputsFirst)
        __builtin_prefetch(output);
}

// The order's entries, or with `playables` the entries' playables; for a graph without a flat
// order its newest chunk's header and the slot its output's source is resolved through, or the
// chunk's blocks.
[[gnu::always_inline]] inline void PrefetchWalk(const PlayableGraph& graph, bool playables)
{
    const PlayableOutput* output = graph.outputsFirst;
    if (output == nullptr || output->order.size() == 0)
    {
        graph.playableStorage.Prefetch(!playables);
        if (output != nullptr && !playables)
            if (const HandleSlot* slot = SlotOf(output->sourcePlayable))
                __builtin_prefetch(slot);
    }
    else if (playables)
        output->order.PrefetchPlayables();
    else
        output->order.PrefetchEntries();
}

// Evaluates entries [begin, end) of `count` in order with `evaluate`, requesting each graph's
// records ahead. The requests run on past `end` into the next run, which the same thread most
// often takes next (always on one processor), so that the run starts with its records arriving.
template <class EvaluateOne>
void EvaluateEntries(DirectorUpdateEntry* entries, uint32_t begin, uint32_t end, uint32_t count, EvaluateOne evaluate)
{
    for (uint32_t i = begin; i < end; ++i)
    {
        if (i + 4 < count)
            __builtin_prefetch(entries[i + 4].graph, 1);
        if (i + 3 < count)
            PrefetchOutput(*entries[i + 3].graph);
        if (i + 2 < count)
            PrefetchWalk(*entries[i + 2].graph, false);
        if (i + 1 < count)
            PrefetchWalk(*entries[i + 1].graph, true);
        evaluate(entries[i]);
    }
}

void EvaluateJob(void* userData, unsigned)
{
    const JobListView& view = *static_cast<const JobListView*>(userData);
    const uint32_t run = ClaimRun(view);
    if (run >= view.runCount)
        return;
    const uint32_t length = (view.count + view.runCount - 1) / view.runCount;
    const uint32_t begin = run * length;
    const uint32_t end = std::min(view.count, begin + length);
    const DirectorTimeSource& source = *view.source;
    EvaluateEntries(view.entries, begin, end, view.count, [&source](DirectorUpdateEntry& entry) {
        // Copied here rather than by the main thread before scheduling: the entry's line stays
        // with the core that evaluates the graph, and the copies run in parallel.
        entry.source = source;
        EvaluateEntry(entry);
    });
}
} // namespace

PlayableManager* GetPlayableManagerPtr() { return s_Manager; }
PlayableManager& GetPlayableManager() { return *s_Manager; }

void CreatePlayableManager()
{
    if (s_Manager == nullptr)
        s_Manager = VX_NEW(PlayableManager, kMemDirector);
}

void DestroyPlayableManager()
{
    if (s_Manager == nullptr)
        return;
    // The graphs go first: their playables hand slots and ports back to the pools.
    PlayableManager* manager = s_Manager;
    while (PlayableGraph* graph = manager->FirstPlayingGraph() ? manager->FirstPlayingGraph() : manager->FirstStoppedGraph())
    {
        manager->Unlink(*graph);
        PlayableGraph::DestroyAllPlayables(*graph);
        VX_DELETE(graph, kMemDirector);
    }
    VX_DELETE(manager, kMemDirector);
    s_Manager = nullptr;
}

// ---- Time sources ----

void DirectorTimeSource::ResetClocks()
{
    audioClock = 0;
    audioClockFraction = 0;
    drift = 0;
    gameClock = 0;
    gameClockFraction = 0;
    lastAudioOutputClock = 0;
}

double DirectorTimeSource::DeltaFor(int32_t mode) const
{
    switch (mode)
    {
        case kDirectorUpdateAudioClock:
            return audioDeltaTime;
        case kDirectorUpdateGameTime:
            return deltaTime;
        case kDirectorUpdateUnscaledGameTime:
            return unscaledDeltaTime;
        default:
            return 0;
    }
}

// ---- The ports pool ----

PlayablePortsPool::~PlayablePortsPool()
{
    for (LockFreeStack& free : m_Free)
        while (AtomicNode* node = free.Pop())
        {
            PlayablePorts* record = reinterpret_cast<PlayablePorts*>(node);
            record->~PlayablePorts();
            VX_FREE(kMemDirector, record);
        }
}

PlayablePorts* PlayablePortsPool::NewRecord(int sizeClass, size_t capacity)
{
    constexpr size_t kHeader = (sizeof(PlayablePorts) + alignof(PlayableInputPort) - 1) & ~(alignof(PlayableInputPort) - 1);
    static_assert(sizeof(PlayableInputPort) % alignof(Playable*) == 0, "the outputs follow the inputs aligned");
    const size_t bytes = kHeader + capacity * (sizeof(PlayableInputPort) + sizeof(Playable*));
    char* block = static_cast<char*>(VX_MALLOC(kMemDirector, bytes));
    // A script can ask for any port count: past what memory holds the process stops, as a
    // container's growth does, rather than writing through null.
    if (block == nullptr)
        ContainerAllocationFailed(bytes, kMemDirector);
    PlayablePorts* record = new (block) PlayablePorts{};
    record->inputs.Attach(reinterpret_cast<PlayableInputPort*>(block + kHeader), capacity);
    record->outputs.Attach(reinterpret_cast<Playable**>(block + kHeader + capacity * sizeof(PlayableInputPort)), capacity);
    record->sizeClass = sizeClass;
    return record;
}

PlayablePorts* PlayablePortsPool::Acquire(int sizeClass)
{
    PlayablePorts* record = reinterpret_cast<PlayablePorts*>(m_Free[sizeClass].Pop());
    if (record == nullptr)
    {
        record = NewRecord(sizeClass, CapacityOfClass(sizeClass));
        m_Allocated[sizeClass].fetch_add(1);
        for (int32_t seen = m_RefillRequested.load(); seen == 0 && !m_RefillRequested.compare_exchange_weak(seen, 1);)
        {
        }
    }
    m_InUse[sizeClass].fetch_add(1);
    record->inputs.clear();
    record->outputs.clear();
    return record;
}

PlayablePorts* PlayablePortsPool::Grow(PlayablePorts* record)
{
    PlayablePorts* grown;
    if (record->sizeClass < kClassCount - 1)
        grown = Acquire(record->sizeClass + 1);
    else
    {
        // Past the largest class: a record of twice the room, which then serves that class.
        grown = NewRecord(kClassCount - 1, record->inputs.capacity() * 2);
        m_Allocated[kClassCount - 1].fetch_add(1);
        m_InUse[kClassCount - 1].fetch_add(1);
    }
    grown->inputs.resize_filled(record->inputs.size(), PlayableInputPort{});
    std::copy(record->inputs.begin(), record->inputs.end(), grown->inputs.begin());
    grown->outputs.resize_filled(record->outputs.size(), nullptr);
    std::copy(record->outputs.begin(), record->outputs.end(), grown->outputs.begin());
    Release(record);
    return grown;
}

void PlayablePortsPool::Release(PlayablePorts* record)
{
    if (record == nullptr)
        return;
    m_InUse[record->sizeClass].fetch_sub(1);
    m_Free[record->sizeClass].Push(&record->link);
}

void PlayablePortsPool::Refill()
{
    if (m_RefillRequested.load() == 0)
        return;
    for (int c = 0; c < kClassCount; ++c)
    {
        int32_t allocated = m_Allocated[c].load();
        if (allocated <= 0 || !m_Free[c].IsEmpty())
            continue;
        int32_t count = int32_t(float(allocated) * growthFactor);
        for (int32_t i = 0; i < count; ++i)
        {
            m_Free[c].Push(&NewRecord(c, CapacityOfClass(c))->link);
            m_Allocated[c].fetch_add(1);
        }
    }
    m_RefillRequested.store(0);
}

// ---- The manager ----

PlayableManager::PlayableManager() : m_DeferredEvaluateList(kMemDirector), m_DeferredNotifyList(kMemDirector), m_ScriptCallbacks(kMemDirector)
{
    m_PlayableSlots.Preallocate(kPreallocatedPlayableSlots, kPreallocatedSlotVersion);
    m_DeferredEvaluateList.reserve(10);
    m_DeferredNotifyList.reserve(10);
    for (int32_t phase = 0; phase < kDirectorPhaseCount; ++phase)
    {
        m_JobLists[phase].set_memory_label(kMemDirector);
        m_JobGraphs[phase].set_memory_label(kMemDirector);
        m_MainLists[phase].set_memory_label(kMemDirector);
        m_JobRuns[phase].set_memory_label(kMemDirector);
        m_ProcessTables[phase].set_memory_label(kMemDirector);
    }
}

PlayableManager::~PlayableManager()
{
    while (AtomicNode* node = m_Operations.Pop())
        VX_FREE(kMemTempJobAlloc, node);
}

void PlayableManager::LinkStopped(PlayableGraph& graph)
{
    graph.listPrev = m_StoppedLast;
    graph.listNext = nullptr;
    (m_StoppedLast ? m_StoppedLast->listNext : m_StoppedFirst) = &graph;
    m_StoppedLast = &graph;
    graph.inPlayingList = false;
}

void PlayableManager::LinkPlaying(PlayableGraph& graph)
{
    graph.listPrev = m_PlayingLast;
    graph.listNext = nullptr;
    (m_PlayingLast ? m_PlayingLast->listNext : m_PlayingFirst) = &graph;
    m_PlayingLast = &graph;
    graph.inPlayingList = true;
}

void PlayableManager::Unlink(PlayableGraph& graph)
{
    PlayableGraph*& first = graph.inPlayingList ? m_PlayingFirst : m_StoppedFirst;
    PlayableGraph*& last = graph.inPlayingList ? m_PlayingLast : m_StoppedLast;
    (graph.listPrev ? graph.listPrev->listNext : first) = graph.listNext;
    (graph.listNext ? graph.listNext->listPrev : last) = graph.listPrev;
    graph.listPrev = graph.listNext = nullptr;
}

void PlayableManager::QueueOperation(PlayableGraph& graph, PlayableGraphOperation operation)
{
    HPlayableGraph handle = graph.GetHandle();
    m_Operations.Push(NewOperation(SlotOf(handle), handle.m_Version, operation));
}

void PlayableManager::DestroyGraph(HPlayableGraph handle)
{
    PlayableGraph* graph = HandleTarget<PlayableGraph>(handle);
    if (graph == nullptr)
        return;
    PlayableGraph::SetResolver(*graph, nullptr);
    // Every handle given out goes stale; the queued destroy alone still reaches the graph.
    HandleSlot* slot = graph->handleSlot;
    slot->version += 2;
    slot->target = graph;
    m_Operations.Push(NewOperation(slot, slot->version, kGraphOpDestroy));
}

bool PlayableManager::ProcessOperation(PlayableGraph& graph, PlayableGraphOperation operation)
{
    TakeBackFromOwner(graph);
    graph.frameId++;
    const DirectorTimeSource& source = m_FrameSource;
    uint64_t clock = source.ClockFor(graph.timeUpdateMode);
    switch (operation)
    {
        case kGraphOpPlay:
            Unlink(graph);
            PlayableGraph::Evaluate(graph, kEvaluationGraphStart, clock, source.sampleRate, false, 0);
            graph.frameId++;
            LinkPlaying(graph);
            return true;
        case kGraphOpStop:
            Unlink(graph);
            PlayableGraph::Evaluate(graph, kEvaluationGraphStop, clock, source.sampleRate, false, 0);
            PlayableGraph::DispatchNotifications(graph);
            LinkStopped(graph);
            return true;
        case kGraphOpDestroy:
            Unlink(graph);
            PlayableGraph::Evaluate(graph, kEvaluationGraphDestroy, clock, source.sampleRate, false, 0);
            PlayableGraph::DispatchNotifications(graph);
            PlayableGraph::DestroyAllPlayables(graph);
            VX_DELETE(&graph, kMemDirector);
            return true;
        case kGraphOpRecomputeJobSafety:
        {
            bool wasSafe = graph.HasFlag(kGraphIsJobSafe);
            PlayableGraph::RecomputeJobSafety(graph);
            return wasSafe != graph.HasFlag(kGraphIsJobSafe);
        }
        case kGraphOpForceMainThread:
            graph.SetFlag(kGraphIsJobSafe, false);
            return true;
        case kGraphOpDestroyPending:
            PlayableGraph::DestroyPendingPlayables(graph);
            return false;
    }
    return false;
}

void PlayableManager::ProcessPendingOperations()
{
    if (m_ProcessingOperations)
        return;
    m_ProcessingOperations = true;
    bool rebuild = false;
    for (int round = 0; round < kMaxOperationRounds; ++round)
    {
        AtomicNode* popped = m_Operations.PopAll();
        if (popped == nullptr)
            break;
        // The stack hands the newest first: turn the batch round into queue order.
        AtomicNode* ordered = nullptr;
        while (popped != nullptr)
        {
            AtomicNode* next = popped->m_Next;
            popped->m_Next = ordered;
            ordered = popped;
            popped = next;
        }
        while (ordered != nullptr)
        {
            AtomicNode* node = ordered;
            ordered = node->m_Next;
            HPlayableGraph handle{node->m_Data[0], uint32_t(reinterpret_cast<uintptr_t>(node->m_Data[1]))};
            PlayableGraphOperation operation = PlayableGraphOperation(reinterpret_cast<uintptr_t>(node->m_Data[2]));
            VX_FREE(kMemTempJobAlloc, node);
            if (PlayableGraph* graph = HandleTarget<PlayableGraph>(handle))
                rebuild |= ProcessOperation(*graph, operation);
        }
    }
    if (rebuild || m_ListsStale)
        RebuildUpdateLists();
    m_ProcessingOperations = false;
}

void PlayableManager::SampleTime()
{
    TimeManager* time = GetTimeManagerPtr();
    if (time == nullptr)
        SampleTime(1.0f, 0, 0);
    else
        SampleTime(time->GetTimeScale(), time->GetDeltaTime(), time->GetActiveTime().unscaledDeltaTime);
}

void PlayableManager::SampleTime(float timeScale, float deltaTime, float unscaledDeltaTime)
{
    RefillPortsPool();
    m_FrameSource.timeScale = timeScale;
    m_FrameSource.deltaTime = deltaTime;
    m_FrameSource.unscaledDeltaTime = unscaledDeltaTime;
    SampleAudioClock(m_FrameSource, GetIAudio());
    if (m_TimeResetRequested)
    {
        m_FrameSource.deltaTime = 0;
        m_FrameSource.unscaledDeltaTime = 0;
        m_TimeResetRequested = false;
    }
    if (m_ListsStale)
        RebuildUpdateLists();
    ++m_FrameSamples;
    AdvanceFrameIds(kDirectorUpdate, kDirectorRenderImage);
}

void PlayableManager::SampleFixedTime()
{
    TimeManager* time = GetTimeManagerPtr();
    if (time == nullptr)
        SampleFixedTime(1.0f, 0, 0);
    else
        SampleFixedTime(time->GetTimeScale(), time->GetFixedDeltaTime(), time->GetActiveTime().unscaledDeltaTime);
}

void PlayableManager::SampleFixedTime(float timeScale, float fixedDeltaTime, float unscaledDeltaTime)
{
    m_FixedSource.timeScale = timeScale;
    m_FixedSource.deltaTime = fixedDeltaTime;
    m_FixedSource.unscaledDeltaTime = unscaledDeltaTime;
    AdvanceFrameIds(kDirectorFixedUpdate, kDirectorFixedUpdatePostPhysics);
}

// The main thread's passes read a record's first line only, and the records lie wherever they
// were made: each pass requests the record a few places ahead.
template <class Visit>
void PlayableManager::VisitListedGraphs(int32_t phase, Visit visit)
{
    constexpr size_t kAhead = 8;
    const dynamic_array<PlayableGraph*>& jobs = m_JobGraphs[phase];
    for (size_t i = 0; i < jobs.size(); ++i)
    {
        if (i + kAhead < jobs.size())
            __builtin_prefetch(jobs[i + kAhead], 1);
        visit(*jobs[i]);
    }
    const dynamic_array<DirectorUpdateEntry>& main = m_MainLists[phase];
    for (size_t i = 0; i < main.size(); ++i)
    {
        if (i + kAhead < main.size())
            __builtin_prefetch(main[i + kAhead].graph, 1);
        visit(*main[i].graph);
    }
}

void PlayableManager::AdvanceFrameIds(int32_t firstPhase, int32_t lastPhase)
{
    for (int32_t phase = firstPhase; phase <= lastPhase; ++phase)
        VisitListedGraphs(phase, [](PlayableGraph& graph) { graph.frameId++; });
}

namespace
{
// Adds `samples` to a clock kept as whole samples and a fraction.
void AddSamples(uint64_t& clock, double& fraction, double samples)
{
    double whole = std::floor(samples);
    clock += uint64_t(whole);
    fraction += samples - whole;
    if (fraction > 1.0)
    {
        clock += 1;
        fraction -= 1.0;
    }
}
} // namespace

void PlayableManager::SampleAudioClock(DirectorTimeSource& source, IAudio* audio)
{
    if (audio == nullptr)
    {
        source.audioDeltaTime = 0;
        source.audioClock = 0;
        source.audioClockFraction = 0;
        source.drift = 0;
        source.gameClock = 0;
        source.gameClockFraction = 0;
        source.sampleRate = 0;
        source.bufferLength = 0;
        source.lastAudioOutputClock = 0;
        return;
    }
    if (source.sampleRate == 0)
        source.sampleRate = uint32_t(std::max(audio->GetOutputSampleRate(), 0));
    if (source.bufferLength == 0)
        source.bufferLength = uint32_t(std::max(audio->GetDSPBufferSize(), 0));
    uint64_t outputClock = audio->GetDSPClock();
    if (source.lastAudioOutputClock == 0)
        source.lastAudioOutputClock = outputClock;

    double samples = double(source.sampleRate) * double(source.unscaledDeltaTime);
    AddSamples(source.gameClock, source.gameClockFraction, samples);
    uint64_t gameDistance = outputClock > source.gameClock ? outputClock - source.gameClock : source.gameClock - outputClock;
    if (gameDistance > 2ull * source.bufferLength)
    {
        source.gameClock = outputClock;
        source.gameClockFraction = 0;
    }

    if (source.audioClock == 0)
    {
        source.audioClock = outputClock;
        source.audioClockFraction = 0;
        source.drift = 0;
        samples = 0;
    }
    if (outputClock != source.lastAudioOutputClock)
        source.drift = source.drift * 0.5 + double(int32_t(uint32_t(outputClock - source.audioClock))) * 0.5;
    double correction = std::fabs(source.drift) > source.bufferLength * 0.5 ? source.drift * source.unscaledDeltaTime * 0.5 : 0.0;
    // The audio clock never runs backwards.
    double step = std::max(samples + correction, 0.0);
    AddSamples(source.audioClock, source.audioClockFraction, step);
    source.audioDeltaTime = source.sampleRate ? float(step / source.sampleRate) : 0.0f;
    source.lastAudioOutputClock = outputClock;
}

void PlayableManager::AddToUpdateLists(PlayableGraph& graph)
{
    // A phase set from outside the seven is never evaluated rather than written past the lists.
    if (graph.updatePhase >= 0 && graph.updatePhase < kDirectorPhaseCount && !graph.HasFlag(kGraphSteppedByOwner))
    {
        const bool jobSafe = graph.HasFlag(kGraphIsJobSafe);
        dynamic_array<DirectorUpdateEntry>& list = jobSafe ? m_JobLists[graph.updatePhase] : m_MainLists[graph.updatePhase];
        list.push_back(DirectorUpdateEntry{DirectorTimeSource(), &graph});
        if (jobSafe)
            m_JobGraphs[graph.updatePhase].push_back(&graph);
    }
    dynamic_array<ProcessCallbackRequest> requests(kMemTempAlloc);
    for (PlayableOutput* output = graph.outputsFirst; output != nullptr; output = output->listNext)
    {
        requests.clear();
        output->GetProcessCallbacks(requests);
        for (const ProcessCallbackRequest& request : requests)
        {
            if (request.phase < 0 || request.phase >= kDirectorPhaseCount)
                continue;
            dynamic_array<ProcessCallbackEntry>& table = m_ProcessTables[request.phase];
            ProcessCallbackEntry* entry = nullptr;
            for (ProcessCallbackEntry& e : table)
                if (e.callback == request.callback)
                    entry = &e;
            if (entry == nullptr)
            {
                entry = &table.emplace_back();
                entry->callback = request.callback;
                entry->idle = request.idle;
                entry->outputs.set_memory_label(kMemDirector);
            }
            entry->outputs.push_back(output);
            entry->checked = false;
        }
    }
}

void PlayableManager::RebuildUpdateLists()
{
    m_ListsStale = false;
    for (int32_t phase = 0; phase < kDirectorPhaseCount; ++phase)
    {
        m_JobLists[phase].clear();
        m_JobGraphs[phase].clear();
        m_MainLists[phase].clear();
        for (ProcessCallbackEntry& entry : m_ProcessTables[phase])
            entry.outputs.clear();
    }
    for (PlayableGraph* graph = m_PlayingFirst; graph != nullptr; graph = graph->listNext)
        AddToUpdateLists(*graph);
}

void PlayableManager::EvaluatePhase(int32_t phase)
{
    const DirectorTimeSource& source = SourceForPhase(phase);
    dynamic_array<DirectorUpdateEntry>& jobs = m_JobLists[phase];
    m_GraphsEvaluated += jobs.size() + m_MainLists[phase].size();
    if (!jobs.empty())
    {
        if (GetJobQueue() != nullptr)
        {
            dynamic_array<DirectorJobRun>& runs = m_JobRuns[phase];
            const uint32_t runCount = std::min(kMaxJobRuns, uint32_t(jobs.size() + kGraphsPerJob - 1) / kGraphsPerJob);
            if (runs.size() != runCount)
                runs.resize_filled(runCount, DirectorJobRun{0, 0});
            // Never 0, the value of a run not yet claimed.
            if (++m_JobEvaluation == 0)
                ++m_JobEvaluation;
            JobListView view{jobs.data(), uint32_t(jobs.size()), &source, runs.data(), runCount, m_JobEvaluation};
            JobFence fence;
            ScheduleJobForEach(fence, &EvaluateJob, &view, runCount);
            SyncJobFence(fence);
        }
        else
            EvaluateEntries(jobs.data(), 0, uint32_t(jobs.size()), uint32_t(jobs.size()), [&source](DirectorUpdateEntry& entry) {
                entry.source = source;
                EvaluateEntry(entry);
            });
    }
    dynamic_array<DirectorUpdateEntry>& main = m_MainLists[phase];
    EvaluateEntries(main.data(), 0, uint32_t(main.size()), uint32_t(main.size()), [&source](DirectorUpdateEntry& entry) {
        int32_t mode = entry.graph->timeUpdateMode;
        PlayableGraph::Evaluate(*entry.graph, kEvaluationPlayback, source.ClockFor(mode), source.sampleRate, false, source.DeltaFor(mode));
    });
    // Only a graph marked when one of its outputs took `sourceChanged` has one to notify.
    const uint32_t bit = 1u << phase;
    if ((m_PhasesToNotify.load(std::memory_order_relaxed) & bit) == 0)
        return;
    m_PhasesToNotify.fetch_and(~bit, std::memory_order_relaxed);
    VisitListedGraphs(phase, [](PlayableGraph& graph) {
        if (!graph.HasFlag(kGraphSourceChanged))
            return;
        graph.SetFlag(kGraphSourceChanged, false);
        for (PlayableOutput* output = graph.outputsFirst; output != nullptr; output = output->listNext)
            output->NotifySourceChanged();
    });
}

void PlayableManager::SetSteppedByOwner(PlayableGraph& graph, bool on)
{
    if (graph.HasFlag(kGraphSteppedByOwner) == on)
        return;
    graph.SetFlag(kGraphSteppedByOwner, on);
    m_ListsStale = true;
}

void PlayableManager::RunProcessCallbacks(int32_t phase)
{
    for (ProcessCallbackEntry& entry : m_ProcessTables[phase])
    {
        if (entry.callback == nullptr || entry.outputs.empty())
            continue;
        // A pass that would only read every output to find each idle is skipped until a
        // topology change anywhere could have made one of them busy.
        if (entry.idle != nullptr)
        {
            const uint64_t epoch = PlayableTopologyEpoch();
            if (!entry.checked || entry.checkedEpoch != epoch)
            {
                PlayableOutputIdleQuery* idle = entry.idle;
                entry.allIdle = std::all_of(entry.outputs.begin(), entry.outputs.end(), [idle](const PlayableOutput* o) { return idle(*o); });
                entry.checked = true;
                entry.checkedEpoch = epoch;
            }
            if (entry.allIdle)
                continue;
        }
        entry.callback(entry.outputs.data(), entry.outputs.size(), phase);
    }
}

void PlayableManager::RunPhase(int32_t phase)
{
    ProcessPendingOperations();
    EvaluatePhase(phase);
    RunProcessCallbacks(phase);
    if (phase == kDirectorLateUpdate)
        ProcessPendingOperations();
}

void PlayableManager::EvaluateGraphNow(HPlayableGraph handle, double delta)
{
    PlayableGraph* graph = HandleTarget<PlayableGraph>(handle);
    if (graph == nullptr)
        return;
    PlayableGraph::EvaluateNow(*graph, m_FrameSource.ClockFor(graph->timeUpdateMode), m_FrameSource.sampleRate, delta);
}

void PlayableManager::DeferredEvaluate()
{
    for (const HPlayableGraph& handle : m_DeferredEvaluateList)
        if (PlayableGraph* graph = HandleTarget<PlayableGraph>(handle); graph && graph->HasFlag(kGraphDeferredEvaluate))
            EvaluateGraphNow(handle, 0);
    m_DeferredEvaluateList.clear();
    ProcessPendingOperations();
}

void PlayableManager::DeferredNotify()
{
    for (const HPlayableGraph& handle : m_DeferredNotifyList)
        if (PlayableGraph* graph = HandleTarget<PlayableGraph>(handle))
            PlayableGraph::DispatchNotifications(*graph);
    m_DeferredNotifyList.clear();
    ProcessPendingOperations();
}

void PlayableManager::SetApplicationPaused(bool paused)
{
    m_ApplicationPaused = paused;
    for (PlayableGraph* graph = m_PlayingFirst; graph != nullptr; graph = graph->listNext)
        for (Playable* p = graph->playablesFirst; p != nullptr; p = p->listNext)
            p->SetApplicationPaused(paused);
    if (!paused)
    {
        m_FrameSource.ResetClocks();
        m_FixedSource.ResetClocks();
    }
}

void PlayableManager::RequestTimeReset()
{
    m_TimeResetRequested = true;
    m_FrameSource.ResetClocks();
    m_FixedSource.ResetClocks();
}

// ---- The player-loop systems ----

void DirectorSampleTime()
{
    if (PlayableManager* m = GetPlayableManagerPtr())
        m->SampleTime();
}
void DirectorFixedSampleTime()
{
    if (PlayableManager* m = GetPlayableManagerPtr())
        m->SampleFixedTime();
}
void DirectorFixedUpdate()
{
    if (PlayableManager* m = GetPlayableManagerPtr())
        m->RunPhase(kDirectorFixedUpdate);
}
void DirectorFixedUpdatePostPhysics()
{
    if (PlayableManager* m = GetPlayableManagerPtr())
        m->RunPhase(kDirectorFixedUpdatePostPhysics);
}
void DirectorUpdate()
{
    if (PlayableManager* m = GetPlayableManagerPtr())
        m->RunPhase(kDirectorUpdate);
}
void DirectorUpdateAnimationBegin()
{
    if (PlayableManager* m = GetPlayableManagerPtr())
        m->RunPhase(kDirectorUpdateAnimationBegin);
}
void DirectorUpdateAnimationEnd()
{
    if (PlayableManager* m = GetPlayableManagerPtr())
        m->RunPhase(kDirectorUpdateAnimationEnd);
}
void DirectorDeferredEvaluate()
{
    if (PlayableManager* m = GetPlayableManagerPtr())
    {
        m->DeferredEvaluate();
        m->DeferredNotify();
    }
}
void DirectorLateUpdate()
{
    if (PlayableManager* m = GetPlayableManagerPtr())
        m->RunPhase(kDirectorLateUpdate);
}
void DirectorRenderImage()
{
    PlayableManager* m = GetPlayableManagerPtr();
    if (m == nullptr || GetPlayerPauseState() != 0)
        return;
    GfxDevice* device = GetUncheckedGfxDevice();
    if (device == nullptr || !device->IsValidState())
        return;
    m->RunPhase(kDirectorRenderImage);
}
