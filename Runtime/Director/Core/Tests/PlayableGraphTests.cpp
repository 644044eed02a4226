#include <cmath>
#include <limits>
#include <vector>
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Director/Core/Tests/PlayableTestSupport.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"
#include "Tests/Fixtures/NullServices.h"

namespace
{
using namespace playabletests;

// ---- Handles ----

TEST_F(PlayableTest, AReleasedSlotComesBackTwoVersionsOnAndEveryOlderHandleIsStale)
{
    HandleSlotPool pool;
    int target = 0;
    HandleSlot* slot = pool.Acquire(&target);
    HPlayable handle = MakeHandle<HPlayable>(slot);
    HPlayable oddBit{handle.m_Handle, handle.m_Version | 1u};
    EXPECT_TRUE(IsValidHandle(handle));
    EXPECT_TRUE(IsValidHandle(oddBit)) << "the lowest version bit is never compared";

    pool.Release(slot);
    EXPECT_FALSE(IsValidHandle(handle));
    HandleSlot* reused = pool.Acquire(&target);
    ASSERT_EQ(reused, slot);
    EXPECT_EQ(reused->version, handle.m_Version + 2);
    EXPECT_FALSE(IsValidHandle(handle));
    EXPECT_FALSE(IsValidHandle(oddBit));
    EXPECT_TRUE(IsValidHandle(MakeHandle<HPlayable>(reused)));
    EXPECT_FALSE(IsValidHandle(HPlayable{nullptr, 0}));
    pool.Release(reused); // the pool frees what it holds
}

TEST_F(PlayableTest, PlayableHandlesComeFromThePreallocatedSlotsAndGoStaleWhenThePlayableDies)
{
    PlayableGraph& graph = NewGraph();
    Playable& p = Plain(graph);
    HPlayable handle = p.GetHandle();
    EXPECT_EQ(handle.m_Version, 2u) << "start-up slots begin at version 2";
    EXPECT_EQ(HandleTarget<Playable>(handle), &p);
    PlayableGraph::DestroyPlayable(graph, handle);
    EXPECT_TRUE(IsValidHandle(handle)) << "still valid until the pending list is processed";
    PlayableGraph::DestroyPendingPlayables(graph);
    EXPECT_FALSE(IsValidHandle(handle));
    EXPECT_EQ(graph.playableCount, 0);
}

TEST_F(PlayableTest, DestroyingAGraphInvalidatesItsHandlesAtOnceAndFreesItAtTheNextPass)
{
    PlayableGraph& graph = NewGraph();
    HPlayableGraph handle = graph.GetHandle();
    Plain(graph);
    Manager().DestroyGraph(handle);
    EXPECT_FALSE(IsValidHandle(handle));
    EXPECT_EQ(Manager().FirstStoppedGraph(), &graph);
    Manager().ProcessPendingOperations();
    EXPECT_EQ(Manager().FirstStoppedGraph(), nullptr);
}

// ---- Ports and connections ----

TEST_F(PlayableTest, ConnectingAnOccupiedOutputFailsAndChangesNothing)
{
    PlayableGraph& graph = NewGraph();
    Playable& source = Plain(graph);
    Playable& first = Plain(graph);
    Playable& second = Plain(graph);
    ASSERT_TRUE(Playable::Connect(&source, &first, 0, -1));
    ScopedLogCapture log;
    EXPECT_FALSE(Playable::Connect(&source, &second, 0, -1));
    EXPECT_EQ(log.Count("Cannot connect output 0, it is already connected, the tree topology will be invalid. Disconnect it first"), 1);
    EXPECT_EQ(second.GetInputCount(), 0);
    EXPECT_EQ(source.ports->outputs[0], &first);
}

// Ports live in their pooled record: growing past each class, the largest (64) included,
// moves every port, weight and output over.
TEST_F(PlayableTest, PortsKeepTheirConnectionsAndWeightsAsTheirRecordGrowsPastEveryClass)
{
    PlayableGraph& graph = NewGraph();
    Playable& mixer = Plain(graph);
    Playable& parent = Plain(graph);
    ASSERT_TRUE(Playable::Connect(&mixer, &parent, 0, -1));
    std::vector<Playable*> leaves;
    for (int i = 0; i < 150; ++i)
    {
        leaves.push_back(&Plain(graph));
        ASSERT_TRUE(Playable::Connect(leaves.back(), &mixer, 0, -1));
        mixer.SetInputWeight(i, float(i) * 0.5f);
    }
    ASSERT_EQ(mixer.GetInputCount(), 150);
    EXPECT_GT(mixer.ports->inputs.capacity(), 150u);
    for (int i = 0; i < 150; ++i)
    {
        EXPECT_EQ(mixer.GetInput(i), leaves[size_t(i)]) << i;
        EXPECT_EQ(mixer.GetInputWeight(i), float(i) * 0.5f) << i;
        EXPECT_EQ(leaves[size_t(i)]->ports->outputs[0], &mixer) << i;
    }
    EXPECT_EQ(mixer.ports->outputs[0], &parent);
    mixer.SetOutputCount(300);
    EXPECT_EQ(mixer.GetOutputCount(), 300);
    EXPECT_EQ(mixer.ports->outputs[0], &parent);
    EXPECT_EQ(mixer.GetInput(149), leaves[149]) << "growing the outputs keeps the inputs";
    EXPECT_EQ(mixer.GetInputWeight(149), 74.5f);
    mixer.SetInputCount(2);
    EXPECT_EQ(mixer.GetInputCount(), 2);
    EXPECT_EQ(mixer.GetInput(1), leaves[1]);
}

TEST_F(PlayableTest, ARefusedInputConnectionUndoesTheOutputItTook)
{
    PlayableGraph& graph = NewGraph();
    Playable& source = Plain(graph);
    Playable& destination = Plain(graph);
    EXPECT_FALSE(Playable::Connect(&source, &destination, 0, 5)) << "input 5 does not exist";
    EXPECT_EQ(source.ports->outputs[0], nullptr);
    EXPECT_EQ(destination.GetInputCount(), 0);

    ScopedLogCapture log;
    EXPECT_FALSE(Playable::Connect(&source, &destination, 3, -1));
    EXPECT_EQ(log.Count("attempting to explicitely set an output connection to a non-existing port"), 1);
}

TEST_F(PlayableTest, AppendedInputsWeighOneGrownInputsZeroAndBadIndexesAnswerMinusOne)
{
    PlayableGraph& graph = NewGraph();
    Playable& mixer = Plain(graph);
    ASSERT_TRUE(Playable::Connect(&Plain(graph), &mixer, 0, -1));
    EXPECT_FLOAT_EQ(mixer.GetInputWeight(0), 1.0f);
    mixer.SetInputCount(12); // beyond the first size class
    EXPECT_EQ(mixer.GetInputCount(), 12);
    EXPECT_FLOAT_EQ(mixer.GetInputWeight(11), 0.0f);
    EXPECT_NE(mixer.GetInput(0), nullptr) << "growing keeps the connected port";
    EXPECT_FLOAT_EQ(mixer.GetInputWeight(12), -1.0f);
    EXPECT_FLOAT_EQ(mixer.GetInputWeight(-1), -1.0f);
}

TEST_F(PlayableTest, NegativeAndNaNWeightsAreIgnored)
{
    PlayableGraph& graph = NewGraph();
    Playable& mixer = Plain(graph);
    mixer.SetInputCount(1);
    mixer.SetInputWeight(0, 0.5f);
    mixer.SetInputWeight(0, -0.25f);
    mixer.SetInputWeight(0, std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(mixer.GetInputWeight(0), 0.5f);
}

TEST_F(PlayableTest, DisconnectingBothEndsFreesTheOutputPortAndInvalidIndexesAreReported)
{
    PlayableGraph& graph = NewGraph();
    Playable& source = Plain(graph);
    Playable& mixer = Plain(graph);
    ASSERT_TRUE(Playable::Connect(&source, &mixer, 0, -1));
    Playable::Disconnect(&mixer, 0);
    EXPECT_EQ(source.ports->outputs[0], nullptr);
    EXPECT_EQ(mixer.ports->inputs[0].sourcePort, -1);
    EXPECT_FLOAT_EQ(mixer.GetInputWeight(0), 1.0f);
    ScopedLogCapture log;
    Playable::Disconnect(&mixer, 4);
    EXPECT_EQ(log.Count("Attempt to disconnect invalid input (4)"), 1);
}

TEST_F(PlayableTest, RootsAreThePlayablesFeedingNothingInListOrder)
{
    PlayableGraph& graph = NewGraph();
    Playable& leaf = Plain(graph);
    Playable& mixer = Plain(graph);
    Playable& lone = Plain(graph);
    ASSERT_TRUE(Playable::Connect(&leaf, &mixer, 0, -1));
    ASSERT_EQ(PlayableGraph::GetRootPlayableCount(graph), 2);
    EXPECT_EQ(HandleTarget<Playable>(PlayableGraph::GetRootPlayable(graph, 0)), &mixer);
    EXPECT_EQ(HandleTarget<Playable>(PlayableGraph::GetRootPlayable(graph, 1)), &lone);
    EXPECT_FALSE(IsValidHandle(PlayableGraph::GetRootPlayable(graph, 2)));
    PlayableGraph::DestroySubgraph(graph, mixer.GetHandle());
    EXPECT_EQ(PlayableGraph::GetRootPlayableCount(graph), 1) << "destroying playables are no roots";
    PlayableGraph::DestroyPendingPlayables(graph);
    EXPECT_EQ(graph.playableCount, 1);
}

// ---- Local time ----

struct AdvanceCase
{
    int32_t mode;
    double start, delta, duration;
    double expected;
    uint32_t flag; // the flag the step must leave set
};

TEST_F(PlayableTest, AdvanceTimeWrapsHoldsOrStopsAtTheDuration)
{
    const AdvanceCase cases[] = {
        {kDirectorWrapLoop, 0.9, 0.3, 1.0, 0.2, kPlayableLoopedThisFrame},
        {kDirectorWrapHold, 0.9, 0.3, 1.0, 1.0, kPlayableHeldAtEnd},
        {kDirectorWrapNone, 0.9, 0.3, 1.0, 1.0, kPlayableIsDone},
        {kDirectorWrapLoop, 0.0, 0.5, 1e-7, 0.0, kPlayableLoopedThisFrame},
    };
    PlayableGraph& graph = NewGraph();
    for (const AdvanceCase& c : cases)
    {
        Playable& p = Plain(graph);
        p.extrapolationMode = c.mode;
        p.duration = c.duration;
        p.time = c.start;
        p.AdvanceTime(c.delta);
        EXPECT_NEAR(p.GetTime(), c.expected, 1e-12) << "mode " << c.mode;
        EXPECT_TRUE(p.HasFlag(c.flag)) << "mode " << c.mode;
        EXPECT_TRUE(p.HasFlag(kPlayableTimeAdvanced));
        EXPECT_DOUBLE_EQ(p.previousTime, c.start);
    }
}

TEST_F(PlayableTest, ATimeSetThisFrameSurvivesTheAdvanceAndPropagatesWhenAsked)
{
    PlayableGraph& graph = NewGraph();
    Playable& leaf = Plain(graph);
    Playable& root = Plain(graph);
    ASSERT_TRUE(Playable::Connect(&leaf, &root, 0, -1));
    root.SetFlag(kPlayablePropagateSetTime, true);
    root.SetTime(0.25);
    root.SetTime(0.75);
    EXPECT_DOUBLE_EQ(leaf.GetTime(), 0.75);
    EXPECT_DOUBLE_EQ(root.previousTime, 0.0) << "a second set in the frame keeps the time before the first";
    root.AdvanceTime(0.5);
    EXPECT_DOUBLE_EQ(root.GetTime(), 0.75);
    EXPECT_FALSE(root.HasFlag(kPlayableTimeAdvanced));
    EXPECT_FALSE(root.HasFlag(kPlayableTimeSetThisFrame));
    root.AdvanceTime(0.5);
    EXPECT_DOUBLE_EQ(root.GetTime(), 1.25);
}

TEST_F(PlayableTest, NegativeLeadTimeIsClampedWithAWarning)
{
    PlayableGraph& graph = NewGraph();
    Playable& p = Plain(graph);
    ScopedLogCapture log;
    p.SetLeadTime(-0.5f);
    EXPECT_EQ(log.Count("Can't set a negative lead time (-0.50), value clamped to 0.0f."), 1);
    EXPECT_EQ(p.GetLeadTime(), 0.0f);
}

// ---- Evaluation through the director phases ----

TEST_F(PlayableTest, ADelayedChildCountsDownThenAdvancesByTheRemainderInTheSameFrame)
{
    PlayableGraph& graph = NewGraph();
    RecordingPlayable& child = Recording(graph);
    RecordingPlayable& root = Recording(graph);
    ASSERT_TRUE(Playable::Connect(&child, &root, 0, -1));
    child.delay = 0.3;
    OutputFrom(graph, root);
    PlayNow(graph);

    Frame(0.2f);
    EXPECT_DOUBLE_EQ(child.GetTime(), 0.0);
    EXPECT_EQ(child.GetPlayState(), kPlayStateDelayed);
    EXPECT_TRUE(child.prepareDeltas.empty()) << "no PrepareFrame while delayed";
    Frame(0.2f);
    EXPECT_EQ(child.GetPlayState(), kPlayStatePlaying);
    ASSERT_EQ(child.prepareDeltas.size(), 1u);
    EXPECT_NEAR(child.prepareDeltas[0], 0.1, 1e-6);
    EXPECT_NEAR(child.GetTime(), 0.1, 1e-6);
    EXPECT_NEAR(root.GetTime(), 0.4, 1e-6);
}

TEST_F(PlayableTest, ADelayRunsOnTheParentsSpeedAndLeadTimeAtTheDelayPreparesData)
{
    std::vector<std::string> journal;
    PlayableGraph& graph = NewGraph();
    RecordingPlayable& fast = Recording(graph, &journal, "fast");
    RecordingPlayable& early = Recording(graph, &journal, "early");
    RecordingPlayable& root = Recording(graph);
    ASSERT_TRUE(Playable::Connect(&fast, &root, 0, -1));
    ASSERT_TRUE(Playable::Connect(&early, &root, 0, -1));
    root.speed = 2.0;
    fast.delay = 0.375; // 0.25 s at speed 2 takes 0.5 off: 0.125 over, 0.0625 s of the frame left
    early.delay = 1.0;  // 0.5 left after the frame, which the lead time of 0.5 reaches
    early.SetLeadTime(0.5f);
    OutputFrom(graph, root);
    PlayNow(graph);
    Frame(0.25f);
    ASSERT_EQ(fast.prepareDeltas.size(), 1u);
    EXPECT_DOUBLE_EQ(fast.prepareDeltas[0], 0.0625);
    EXPECT_DOUBLE_EQ(fast.GetTime(), 0.125) << "the remainder at the effective speed 2";
    EXPECT_DOUBLE_EQ(early.delay, 0.5);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "early:PrepareData"), 1);
}

TEST_F(PlayableTest, APausedParentReportsItsDelayedChildDelayed)
{
    std::vector<std::string> journal;
    PlayableGraph& graph = NewGraph();
    RecordingPlayable& delayed = Recording(graph, &journal, "delayed");
    RecordingPlayable& still = Recording(graph, &journal, "still");
    Playable& root = Plain(graph);
    ASSERT_TRUE(Playable::Connect(&delayed, &root, 0, -1));
    ASSERT_TRUE(Playable::Connect(&still, &root, 0, -1));
    delayed.delay = 0.5;
    root.Pause();
    OutputFrom(graph, root);
    PlayNow(graph);
    Frame(0.25f);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "delayed:Delay"), 1);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "delayed:Pause"), 0);
    EXPECT_EQ(std::count(journal.begin(), journal.end(), "still:Pause"), 1);
    EXPECT_DOUBLE_EQ(delayed.delay, 0.5) << "a delay runs only under a playing parent";
}

TEST_F(PlayableTest, EffectiveWeightIsTheProductOfTheWeightsFromTheRoot)
{
    PlayableGraph& graph = NewGraph();
    RecordingPlayable& leaf = Recording(graph);
    Playable& middle = Plain(graph);
    Playable& root = Plain(graph);
    ASSERT_TRUE(Playable::Connect(&leaf, &middle, 0, -1));
    ASSERT_TRUE(Playable::Connect(&middle, &root, 0, -1));
    middle.SetInputWeight(0, 0.5f);
    root.SetInputWeight(0, 0.25f);
    OutputFrom(graph, root);
    PlayNow(graph);
    Frame(0.1f);
    ASSERT_EQ(leaf.effectiveWeights.size(), 1u);
    EXPECT_FLOAT_EQ(leaf.effectiveWeights[0], 0.125f);
}

TEST_F(PlayableTest, APassthroughPlayableForwardsEachOutputToItsOwnInput)
{
    PlayableGraph& graph = NewGraph();
    RecordingPlayable& left = Recording(graph);
    RecordingPlayable& right = Recording(graph);
    Playable& selector = Plain(graph);
    ASSERT_TRUE(Playable::Connect(&left, &selector, 0, -1));
    ASSERT_TRUE(Playable::Connect(&right, &selector, 0, -1));
    selector.SetPassthrough(true);
    OutputFrom(graph, selector, "a");
    OutputFrom(graph, selector, "b");
    PlayNow(graph);
    Frame(0.25f);
    // Output 0 reaches only the left input, output 1 only the right; each is advanced once.
    EXPECT_EQ(left.prepareDeltas.size(), 1u);
    EXPECT_EQ(right.prepareDeltas.size(), 1u);
    EXPECT_NEAR(left.GetTime(), 0.25, 1e-6);
    EXPECT_NEAR(right.GetTime(), 0.25, 1e-6);

    // In Mix mode the first output reaches both, and the second finds them prepared.
    selector.SetPassthrough(false);
    left.prepareDeltas.clear();
    right.prepareDeltas.clear();
    Frame(0.25f);
    EXPECT_EQ(left.prepareDeltas.size(), 1u);
    EXPECT_EQ(right.prepareDeltas.size(), 1u);
}

TEST_F(PlayableTest, APassthroughOutputPastTheInputsReachesInputZero)
{
    PlayableGraph& graph = NewGraph();
    RecordingPlayable& left = Recording(graph);
    RecordingPlayable& right = Recording(graph);
    Playable& selector = Plain(graph);
    ASSERT_TRUE(Playable::Connect(&left, &selector, 0, -1));
    ASSERT_TRUE(Playable::Connect(&right, &selector, 0, -1));
    selector.SetPassthrough(true);
    Playable& other = Plain(graph);
    OutputFrom(graph, other, "a");
    OutputFrom(graph, other, "b");
    OutputFrom(graph, selector, "c"); // output 2 of a selector with two inputs
    PlayNow(graph);
    Frame(0.25f);
    EXPECT_EQ(left.prepareDeltas.size(), 1u);
    EXPECT_EQ(right.prepareDeltas.size(), 0u);
}

TEST_F(PlayableTest, PlayThenStopBeforeThePhaseRunBothInTheirOrder)
{
    std::vector<std::string> journal;
    PlayableGraph& graph = NewGraph();
    RecordingPlayable& root = Recording(graph, &journal, "root");
    OutputFrom(graph, root);
    PlayableGraph::Play(graph);
    PlayableGraph::Stop(graph);
    EXPECT_TRUE(journal.empty()) << "queued, not run";
    Manager().ProcessPendingOperations();
    EXPECT_EQ(journal, (std::vector<std::string>{"root:Play", "root:Pause"}));
    EXPECT_EQ(Manager().FirstPlayingGraph(), nullptr);
    EXPECT_EQ(Manager().FirstStoppedGraph(), &graph);
    EXPECT_FALSE(PlayableGraph::IsPlaying(graph));
}

// Each start or stop it hears queues the opposite operation: one more per round.
class AlternatingPlayable : public RecordingPlayable
{
public:
    using RecordingPlayable::RecordingPlayable;
    void OnPlayStateChanged(int32_t state) override
    {
        RecordingPlayable::OnPlayStateChanged(state);
        if (alternate)
            GetPlayableManager().QueueOperation(*graph, state == kPlayStatePlaying ? kGraphOpStop : kGraphOpPlay);
    }
    bool alternate = true;
};

TEST_F(PlayableTest, OperationsQueuedWhileProcessingRunInLaterRoundsUpToTenAndTheRestWait)
{
    std::vector<std::string> journal;
    PlayableGraph& graph = NewGraph();
    void* storage = PlayableGraph::AllocatePlayableStorage(graph, sizeof(AlternatingPlayable), nullptr);
    AlternatingPlayable& root = *new (storage) AlternatingPlayable(&journal, "root");
    PlayableGraph::AddPlayable(graph, &root, nullptr);
    OutputFrom(graph, root);
    PlayableGraph::Play(graph);
    Manager().ProcessPendingOperations();
    EXPECT_EQ(journal.size(), 10u);
    EXPECT_EQ(journal.back(), "root:Pause") << "the tenth round ran a stop";
    root.alternate = false;
    Manager().ProcessPendingOperations();
    EXPECT_EQ(journal.size(), 11u) << "the play queued in the tenth round waited for this call";
    EXPECT_EQ(journal.back(), "root:Play");
}

TEST_F(PlayableTest, EvaluatingAGraphFromItsOwnCallbackIsRefusedWithOneError)
{
    PlayableGraph& graph = NewGraph();
    RecordingPlayable& root = Recording(graph);
    OutputFrom(graph, root);
    root.onPrepare = [](RecordingPlayable& p) { PlayableGraph::EvaluateNow(*p.graph, 0, 0, 0.0); };
    ScopedLogCapture log;
    PlayableGraph::EvaluateNow(graph, 0, 0, 0.5);
    EXPECT_EQ(log.Count("A PlayableGraph is being directly or indirectly evaluated recursively."), 1);
    EXPECT_EQ(root.prepareDeltas.size(), 1u);
    EXPECT_EQ(graph.isEvaluating, 0);
}

TEST_F(PlayableTest, AGraphWithoutOutputsWarnsAndUpdatesNothing)
{
    PlayableGraph& graph = NewGraph();
    RecordingPlayable& root = Recording(graph);
    ScopedLogCapture log;
    PlayableGraph::EvaluateNow(graph, 0, 0, 0.5);
    EXPECT_EQ(log.Count("PlayableGraph being evaluated with no outputs. Playables will not be updated"), 1);
    EXPECT_TRUE(root.prepareDeltas.empty());
}

TEST_F(PlayableTest, AGraphThatLosesJobSafetyInAJobStopsThereAndMovesToTheMainThread)
{
    PlayableGraph& graph = NewGraph();
    RecordingPlayable& leaf = Recording(graph);
    RecordingPlayable& root = Recording(graph);
    ASSERT_TRUE(Playable::Connect(&leaf, &root, 0, -1));
    OutputFrom(graph, root);
    PlayNow(graph);
    ASSERT_EQ(Manager().JobList(kDirectorUpdate).size(), 1u);

    leaf.jobSafe = false;
    Frame(0.1f);
    EXPECT_EQ(root.prepareDeltas.size(), 1u);
    EXPECT_TRUE(leaf.prepareDeltas.empty()) << "not visited inside the job";
    Manager().ProcessPendingOperations();
    EXPECT_TRUE(Manager().JobList(kDirectorUpdate).empty());
    ASSERT_EQ(Manager().MainList(kDirectorUpdate).size(), 1u);
    Frame(0.1f);
    EXPECT_EQ(leaf.prepareDeltas.size(), 1u);
}

TEST_F(PlayableTest, OnWorkersEveryJobListGraphIsEvaluatedOnceAFrame)
{
    // More graphs than the jobs' runs can hold at their shortest (the runs grow, the last one
    // shorter), some without a source, some over several storage chunks. Each job claims its
    // run, so a run claimed twice or never shows in the times.
    struct Workers
    {
        Workers() { InitializeJobSystem(1); }
        ~Workers()
        {
            StopJobQueues();
            CleanupJobSystem();
        }
    } workers;
    ASSERT_NE(GetJobQueue(), nullptr);
    constexpr int kGraphs = 300;
    std::vector<std::vector<Playable*>> leaves;
    for (int g = 0; g < kGraphs; ++g)
    {
        PlayableGraph& graph = NewGraph();
        leaves.emplace_back();
        if (g % 9 != 5)
        {
            Playable& mixer = Plain(graph);
            mixer.speed = 0.5 * (g % 3 + 1);
            for (int i = 0; i < (g % 4) * 8 + 1; ++i)
            {
                Playable& leaf = Plain(graph);
                ASSERT_TRUE(Playable::Connect(&leaf, &mixer, 0, -1));
                leaves.back().push_back(&leaf);
            }
            OutputFrom(graph, mixer);
        }
        else
            ScriptPlayableOutput::Create(graph, "no source");
        PlayNow(graph);
    }
    ASSERT_EQ(Manager().JobList(kDirectorUpdate).size(), size_t(kGraphs));
    for (int frame = 0; frame < 3; ++frame)
        Frame(0.1f);
    for (int g = 0; g < kGraphs; ++g)
        for (Playable* leaf : leaves[size_t(g)])
            EXPECT_NEAR(leaf->time, 0.3 * 0.5 * (g % 3 + 1), 1e-6) << "graph " << g;
}

TEST_F(PlayableTest, JobSafetyCountsUnresolvedCallbacksAsSafeAndAnEmptyGraphAsSafe)
{
    PlayableGraph& graph = NewGraph();
    PlayableGraph::RecomputeJobSafety(graph);
    EXPECT_TRUE(graph.HasFlag(kGraphIsJobSafe));
    Playable& p = Plain(graph);
    EXPECT_TRUE(p.CanEvaluateInJob());
    p.scriptCallbacks = -1; // a class without callbacks was resolved
    PlayableGraph::RecomputeJobSafety(graph);
    EXPECT_FALSE(graph.HasFlag(kGraphIsJobSafe));
}

TEST_F(PlayableTest, ARequestedTimeResetZeroesTheNextFramesDeltas)
{
    Manager().RequestTimeReset();
    Manager().SampleTime(1.0f, 0.5f, 0.5f);
    EXPECT_EQ(Manager().FrameSource().deltaTime, 0.0f);
    EXPECT_EQ(Manager().FrameSource().unscaledDeltaTime, 0.0f);
    Manager().SampleTime(1.0f, 0.5f, 0.5f);
    EXPECT_EQ(Manager().FrameSource().deltaTime, 0.5f);
}

TEST_F(PlayableTest, APausedApplicationReportsPlayingGraphsAsNotPlayingOnlyWhileTheWorldPlays)
{
    PlayableGraph& graph = NewGraph();
    PlayNow(graph);
    Manager().SetApplicationPaused(true);
    EXPECT_EQ(PlayableGraph::IsPlaying(graph), !IsWorldPlaying());
    Manager().SetApplicationPaused(false);
    EXPECT_TRUE(PlayableGraph::IsPlaying(graph));
}

TEST_F(PlayableTest, PortRecordsComeBackToTheirPoolAndAnEmptiedClassIsRefilled)
{
    PlayablePortsPool& pool = Manager().PortsPool();
    PlayablePorts* record = pool.Acquire(2);
    EXPECT_EQ(pool.AllocatedCount(2), 1);
    EXPECT_TRUE(pool.RefillRequested());
    pool.Release(record);
    EXPECT_EQ(pool.InUseCount(2), 0);
    EXPECT_EQ(pool.Acquire(2), record) << "a released record is reused";
    pool.Refill();
    EXPECT_EQ(pool.AllocatedCount(2), 2) << "the emptied class got allocated x growth factor more";
    EXPECT_FALSE(pool.RefillRequested());
    pool.Release(record);
}
} // namespace

namespace
{
// An output clock that the test moves by hand: 48 kHz, buffers of 1024 frames.
struct ClockedAudio : NullAudio
{
    uint64_t clock = 0;
    uint64_t GetDSPClock() override { return clock; }
    int GetOutputSampleRate() override { return 48000; }
    int GetDSPBufferSize() override { return 1024; }
};
} // namespace

// The audio clock starts where the output is with no step; then it steps by the frame's samples,
// corrected by half the drift once that passes half a buffer, and never runs backwards. The
// game clock steps by the frame's samples and rejoins the output when two buffers apart.
TEST_F(PlayableTest, TheAudioClockStartsWithoutAStepFollowsTheOutputAndNeverRunsBackwards)
{
    ClockedAudio audio;
    PlayableManager& manager = Manager();
    DirectorTimeSource source;
    source.unscaledDeltaTime = 1.0f / 64.0f; // 750 samples
    audio.clock = 1000000;
    manager.SampleAudioClock(source, &audio);
    EXPECT_EQ(source.audioClock, 1000000u);
    EXPECT_EQ(source.audioDeltaTime, 0.0f) << "the first frame has no step";
    EXPECT_EQ(source.gameClock, 1000000u) << "750 samples from 0 are far from the output: it rejoins it";

    manager.SampleAudioClock(source, &audio); // the output has not moved: no drift
    EXPECT_EQ(source.audioClock, 1000750u);
    EXPECT_EQ(source.audioDeltaTime, 1.0f / 64.0f);
    EXPECT_EQ(source.gameClock, 1000750u);

    audio.clock = 1002000; // drift (1002000 - 1000750) / 2 = 625 passes half a buffer
    manager.SampleAudioClock(source, &audio);
    EXPECT_DOUBLE_EQ(source.drift, 625.0);
    const double step = 750.0 + 625.0 / 64.0 * 0.5;
    EXPECT_EQ(source.audioClock, 1000750u + uint64_t(step));
    EXPECT_FLOAT_EQ(source.audioDeltaTime, float(step / 48000.0));
    EXPECT_EQ(source.gameClock, 1001500u) << "500 samples from the output, within two buffers";

    audio.clock = 800000; // far behind: the correction outweighs the frame, and the step stays 0
    const uint64_t before = source.audioClock;
    manager.SampleAudioClock(source, &audio);
    EXPECT_DOUBLE_EQ(source.drift, 625.0 * 0.5 + (800000.0 - double(before)) * 0.5);
    EXPECT_EQ(source.audioClock, before);
    EXPECT_EQ(source.audioDeltaTime, 0.0f);
    EXPECT_EQ(source.gameClock, 800000u);

    audio.clock = 800000 + 750 + 2100; // 2100 samples past the game clock: more than two buffers
    manager.SampleAudioClock(source, &audio);
    EXPECT_EQ(source.gameClock, 802850u);
}

TEST_F(PlayableTest, TheGameClockCarriesItsFractionIntoWholeSamples)
{
    ClockedAudio audio;
    DirectorTimeSource source;
    source.unscaledDeltaTime = 0.6f / 48000.0f;
    Manager().SampleAudioClock(source, &audio);
    EXPECT_EQ(source.gameClock, 0u);
    Manager().SampleAudioClock(source, &audio);
    EXPECT_EQ(source.gameClock, 1u);
    EXPECT_NEAR(source.gameClockFraction, 0.2, 1e-3);
}
