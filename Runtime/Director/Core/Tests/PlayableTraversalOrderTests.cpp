#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>
#include "Runtime/Director/Core/PlayableStoragePool.h"
#include "Runtime/Director/Core/Tests/PlayableTestSupport.h"
#include "Runtime/Memory/BaseAllocator.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
using namespace playabletests;

// What a visitor was handed, field by field.
struct Visit
{
    const Playable* playable;
    const Playable* parent;
    int32_t port;
    double delta;
    float weight, effectiveWeight, effectiveParentSpeed, effectiveSpeed;
    double effectiveParentDelay;
    int32_t parentPlayState, effectivePlayState;

    bool operator==(const Visit& o) const
    {
        return playable == o.playable && parent == o.parent && port == o.port && delta == o.delta && weight == o.weight && effectiveWeight == o.effectiveWeight &&
               effectiveParentSpeed == o.effectiveParentSpeed && effectiveSpeed == o.effectiveSpeed && effectiveParentDelay == o.effectiveParentDelay &&
               parentPlayState == o.parentPlayState && effectivePlayState == o.effectivePlayState;
    }
};

std::vector<Visit> gVisits;
const Playable* gStopAt = nullptr;  // its inputs are not visited
const Playable* gHalveAt = nullptr; // its inputs inherit half its delta

bool JournalVisitor(PlayableTraversalContext& c)
{
    const EvaluationFrame& f = *c.frame;
    gVisits.push_back(Visit{c.playable, c.parent, c.port, c.delta, f.weight, f.effectiveWeight, f.effectiveParentSpeed, f.effectiveSpeed, f.effectiveParentDelay,
                            f.parentPlayState, f.effectivePlayState});
    if (c.playable == gHalveAt)
        c.delta *= 0.5;
    return c.playable != gStopAt;
}

std::vector<Visit> WalkRecursively(Playable& root, int32_t port)
{
    gVisits.clear();
    EvaluationFrame frame;
    bool jobSafe = true;
    PlayableTraversalContext context{&frame, &root, nullptr, port, 0.1, 1.0f, false, &jobSafe};
    PlayableGraph::Traverse(&JournalVisitor, context);
    return gVisits;
}

std::vector<Visit> WalkFlat(PlayableTraversalOrder& order, Playable& root, int32_t port)
{
    gVisits.clear();
    EvaluationFrame frame;
    bool jobSafe = true;
    PlayableTraversalContext context{&frame, &root, nullptr, port, 0.1, 1.0f, false, &jobSafe};
    PlayableGraph::TraverseOrder(&JournalVisitor, context, order);
    return gVisits;
}

class PlayableOrderTest : public PlayableTest
{
protected:
    void TearDown() override
    {
        gStopAt = gHalveAt = nullptr;
        PlayableTest::TearDown();
    }
    static Playable& Under(PlayableGraph& graph, Playable& parent, float weight)
    {
        Playable& child = Plain(graph);
        EXPECT_TRUE(Playable::Connect(&child, &parent, 0, -1));
        parent.SetInputWeight(parent.GetInputCount() - 1, weight);
        return child;
    }
    // Counts the times it is told its source changed.
    struct CountingOutput : ScriptPlayableOutput
    {
        using ScriptPlayableOutput::ScriptPlayableOutput;
        void OnSourceChanged() override { ++changes; }
        int changes = 0;
    };
    static CountingOutput& Counting(PlayableGraph& graph, Playable& source)
    {
        auto* output = VX_NEW(CountingOutput, kMemDirector, graph);
        PlayableGraph::AddOutput(graph, output);
        output->SetSourcePlayable(&source);
        return *output;
    }
};

TEST_F(PlayableOrderTest, TheFlatOrderHandsEveryVisitorWhatTheRecursiveWalkHands)
{
    PlayableGraph& graph = NewGraph();
    Playable& root = Plain(graph);
    root.speed = 2.0;
    Playable& mixer = Under(graph, root, 0.5f);
    mixer.speed = 0.5;
    mixer.delay = 0.05;
    Playable& paused = Under(graph, mixer, 0.25f);
    paused.Pause();
    Playable& delayed = Under(graph, mixer, 0.75f);
    delayed.delay = 0.3;
    Playable& halving = Under(graph, mixer, 1.0f);
    Under(graph, halving, 0.5f);
    Playable& selector = Under(graph, root, 1.0f);
    selector.SetPassthrough(true);
    Under(graph, selector, 0.2f);
    Under(graph, selector, 0.3f);
    Playable& stop = Under(graph, root, 0.9f);
    Under(graph, stop, 0.4f);
    gStopAt = &stop;
    gHalveAt = &halving;

    PlayableTraversalOrder order;
    for (int32_t port : {0, 1})
    {
        order.Rebuild(graph, &root, port);
        ASSERT_TRUE(order.IsFlat());
        std::vector<Visit> expected = WalkRecursively(root, port);
        std::vector<Visit> flat = WalkFlat(order, root, port);
        ASSERT_EQ(flat.size(), expected.size());
        for (size_t i = 0; i < flat.size(); ++i)
            EXPECT_TRUE(flat[i] == expected[i]) << "visit " << i << " at port " << port;
    }
    // The selector forwards one input only and the stopped playable's input is skipped.
    EXPECT_EQ(gVisits.size(), size_t(graph.playableCount - 2));

    // A passthrough entered at a port past its inputs forwards input 0.
    Playable& lone = Plain(graph);
    lone.SetPassthrough(true);
    Playable& first = Under(graph, lone, 0.5f);
    Under(graph, lone, 0.5f);
    order.Rebuild(graph, &lone, 5);
    ASSERT_TRUE(order.IsFlat());
    std::vector<Visit> expected = WalkRecursively(lone, 5);
    std::vector<Visit> flat = WalkFlat(order, lone, 5);
    ASSERT_EQ(expected.size(), 2u);
    EXPECT_EQ(expected[1].playable, &first);
    ASSERT_EQ(flat.size(), 2u);
    EXPECT_TRUE(flat[1] == expected[1]);
}

// Two graphs built alike: one walked along its flat order, the other recursively.
struct Twin
{
    PlayableGraph* graph;
    std::vector<Playable*> playables; // in creation order
    Playable* root;
};

// What a prepare walk leaves in a playable.
struct Left
{
    double time, previousTime, delay;
    int32_t playState;
    uint32_t flags;
    uint8_t notified, notifiedEffective;
    uint64_t lastFrameId;

    bool operator==(const Left& o) const
    {
        return time == o.time && previousTime == o.previousTime && delay == o.delay && playState == o.playState && flags == o.flags &&
               notified == o.notified && notifiedEffective == o.notifiedEffective && lastFrameId == o.lastFrameId;
    }
};

TEST_F(PlayableOrderTest, TheFlatPrepareWalkLeavesEveryPlayableAsTheRecursiveWalkLeavesIt)
{
    auto build = [this]() {
        Twin t{&NewGraph(), {}, nullptr};
        PlayableGraph& g = *t.graph;
        auto add = [&](Playable& p) -> Playable& {
            t.playables.push_back(&p);
            return p;
        };
        Playable& root = add(Plain(g));
        root.speed = 2.0;
        Playable& mixer = add(Under(g, root, 0.5f));
        mixer.speed = 0.5;
        mixer.delay = 0.05;
        add(Under(g, mixer, 0.25f)).Pause();
        add(Under(g, mixer, 0.75f)).delay = 0.3;
        Playable& looping = add(Under(g, mixer, 1.0f));
        looping.extrapolationMode = kDirectorWrapLoop;
        looping.duration = 0.07;
        Playable& holding = add(Under(g, root, 1.0f));
        holding.extrapolationMode = kDirectorWrapHold;
        holding.duration = 0.5;
        Playable& ending = add(Under(g, holding, 0.5f));
        ending.duration = 0.3;
        Playable& selector = add(Under(g, root, 1.0f));
        selector.SetPassthrough(true);
        add(Under(g, selector, 0.2f));
        add(Under(g, selector, 0.3f)).speed = 4.0;
        add(Under(g, root, 0.9f)).SetFlag(kPlayablePropagateSetTime, true);
        t.root = &root;
        return t;
    };
    Twin flat = build(), walked = build();
    PlayableTraversalOrder order;
    order.Rebuild(*flat.graph, flat.root, 0);
    ASSERT_TRUE(order.IsFlat());

    // Each frame's delta and a change made to both graphs before it (by creation index).
    struct Step
    {
        double delta;
        void (*change)(std::vector<Playable*>&);
    };
    const Step steps[] = {
        {0.1, nullptr},                                                   // first visits tell every state
        {0.1, nullptr},                                                   // steady frame; the mixer's delay runs out
        {0.2, [](std::vector<Playable*>& p) { p[2]->Play(); }},           // a paused input plays again
        {0.0, [](std::vector<Playable*>& p) { p[6]->SetTime(0.05); }},    // a set time is kept
        {0.15, [](std::vector<Playable*>& p) { p[1]->Pause(); }},         // a paused mixer pauses its inputs
        {0.15, [](std::vector<Playable*>& p) { p[0]->speed = -1.0; }},    // backwards
        {0.1, [](std::vector<Playable*>& p) { p[1]->Play(); p[4]->delay = 0.05; }},                         // a new delay under a playing parent
        {0.3, [](std::vector<Playable*>& p) { p[3]->SetInputCount(1); }}, // a change below is reported
        {0.3, nullptr},
    };
    uint64_t frameId = 100;
    for (const Step& step : steps)
    {
        if (step.change)
        {
            step.change(flat.playables);
            step.change(walked.playables);
        }
        if (!order.IsCurrent(*flat.graph, flat.root, 0))
            order.Rebuild(*flat.graph, flat.root, 0);
        ASSERT_TRUE(order.IsFlat());
        bool changed[2];
        for (int side = 0; side < 2; ++side)
        {
            EvaluationFrame frame;
            frame.frameId = frameId;
            frame.deltaTime = step.delta;
            bool jobSafe = true;
            Twin& twin = side == 0 ? flat : walked;
            PlayableTraversalContext context{&frame, twin.root, nullptr, 0, step.delta, 1.0f, false, &jobSafe};
            if (side == 0)
                PlayableGraph::PrepareFrameOrder(context, order);
            else
                PlayableGraph::Traverse(&PlayableGraph::PrepareFrameVisitor, context);
            changed[side] = context.changed;
        }
        EXPECT_EQ(changed[0], changed[1]) << "frame " << frameId;
        for (size_t i = 0; i < flat.playables.size(); ++i)
        {
            auto left = [](const Playable& p) {
                return Left{p.time, p.previousTime, p.delay, p.playState, p.flags, p.lastNotifiedState, p.lastNotifiedEffectiveState, p.lastFrameId};
            };
            EXPECT_TRUE(left(*flat.playables[i]) == left(*walked.playables[i])) << "playable " << i << " in frame " << frameId;
        }
        ++frameId;
    }
    EXPECT_EQ(flat.playables[2]->lastNotifiedState, kPlayStatePlaying);
    EXPECT_TRUE(flat.playables[6]->HasFlag(kPlayableIsDone)) << "the walk reached the end of a None-mode input";
}

TEST_F(PlayableOrderTest, TheFastPrepareWalkLeavesTheFrameAsTheVisitByVisitWalk)
{
    auto build = [this]() {
        Twin t{&NewGraph(), {}, nullptr};
        Playable& root = Plain(*t.graph);
        root.speed = 2.0;
        Playable& mixer = Under(*t.graph, root, 0.5f);
        mixer.speed = 0.5;
        mixer.delay = 0.01;
        Under(*t.graph, mixer, 0.25f);
        Under(*t.graph, mixer, 0.75f).speed = 3.0;
        t.playables = {&root, &mixer, t.graph->playablesLast};
        t.root = &root;
        return t;
    };
    Twin fast = build(), visited = build();
    PlayableTraversalOrder orders[2];
    // The last visit of a frame is steady, or full (a paused last input), or the root's alone.
    void (*const changes[])(Playable&, Playable&) = {
        nullptr,
        nullptr,
        [](Playable&, Playable& last) { last.Pause(); },
        nullptr,
        [](Playable&, Playable& last) { last.Play(); },
        nullptr,
        [](Playable& root, Playable&) { root.Pause(); },
    };
    uint64_t frameId = 7;
    for (auto change : changes)
    {
        EvaluationFrame frames[2];
        for (int side = 0; side < 2; ++side)
        {
            Twin& twin = side == 0 ? fast : visited;
            if (change)
                change(*twin.root, *twin.playables[2]);
            if (!orders[side].IsCurrent(*twin.graph, twin.root, 0))
                orders[side].Rebuild(*twin.graph, twin.root, 0);
            ASSERT_TRUE(orders[side].IsFlat());
            EvaluationFrame& frame = frames[side];
            frame.frameId = frameId;
            frame.deltaTime = 0.02;
            bool jobSafe = true;
            PlayableTraversalContext context{&frame, twin.root, nullptr, 0, 0.02, 1.0f, false, &jobSafe};
            if (side == 0)
                PlayableGraph::PrepareFrameOrder(context, orders[side]);
            else
                PlayableGraph::TraverseOrder(&PlayableGraph::PrepareFrameVisitor, context, orders[side]);
        }
        const EvaluationFrame& a = frames[0];
        const EvaluationFrame& b = frames[1];
        EXPECT_EQ(a.rootTime, b.rootTime) << "frame " << frameId;
        EXPECT_EQ(a.weight, b.weight) << "frame " << frameId;
        EXPECT_EQ(a.effectiveWeight, b.effectiveWeight) << "frame " << frameId;
        EXPECT_EQ(a.effectiveParentDelay, b.effectiveParentDelay) << "frame " << frameId;
        EXPECT_EQ(a.effectiveParentSpeed, b.effectiveParentSpeed) << "frame " << frameId;
        EXPECT_EQ(a.parentPlayState, b.parentPlayState) << "frame " << frameId;
        EXPECT_EQ(a.effectiveSpeed, b.effectiveSpeed) << "frame " << frameId;
        EXPECT_EQ(a.effectivePlayState, b.effectivePlayState) << "frame " << frameId;
        EXPECT_EQ(fast.playables[2]->time, visited.playables[2]->time) << "frame " << frameId;
        ++frameId;
    }
}

TEST_F(PlayableOrderTest, TheOrderFollowsConnectionsAndReadsWeightsAndSpeedsLive)
{
    PlayableGraph& graph = NewGraph();
    Playable& mixer = Plain(graph);
    Playable& first = Under(graph, mixer, 1.0f);
    ScriptPlayableOutput& output = OutputFrom(graph, mixer);
    PlayNow(graph);
    Frame(0.1f);
    ASSERT_TRUE(output.order.IsFlat());
    EXPECT_NEAR(first.time, 0.1, 1e-6);

    Playable& second = Under(graph, mixer, 1.0f);
    EXPECT_FALSE(output.order.IsCurrent(graph, &mixer, 0)) << "a connection makes the order stale";
    first.speed = 3.0;
    Frame(0.1f);
    EXPECT_NEAR(second.time, 0.1, 1e-6) << "the rebuilt order reaches the new input";
    EXPECT_NEAR(first.time, 0.4, 1e-6);

    mixer.SetInputWeight(0, 0.125f);
    EXPECT_TRUE(output.order.IsCurrent(graph, &mixer, 0)) << "weights are read, not copied";
    std::vector<Visit> visits = WalkFlat(output.order, mixer, 0);
    ASSERT_EQ(visits.size(), 3u);
    EXPECT_FLOAT_EQ(visits[1].effectiveWeight, 0.125f);

    mixer.SetPassthrough(true);
    EXPECT_FALSE(output.order.IsCurrent(graph, &mixer, 0));
    PlayableGraph::DestroyPlayable(graph, second.GetHandle());
    Frame(0.1f);
    EXPECT_TRUE(output.order.IsCurrent(graph, &mixer, 0));
    EXPECT_EQ(output.order.size(), 2);
}

TEST_F(PlayableOrderTest, AnOutputGivenAnotherSourceWalksItFromTheNextFrame)
{
    PlayableGraph& graph = NewGraph();
    Playable& a = Plain(graph);
    Playable& b = Plain(graph);
    ScriptPlayableOutput& output = OutputFrom(graph, a);
    PlayNow(graph);
    Frame(0.1f);
    ASSERT_TRUE(output.order.IsFlat());
    output.SetSourcePlayable(&b);
    Frame(0.25f);
    EXPECT_NEAR(a.time, 0.1, 1e-6) << "the old source is no longer walked";
    EXPECT_NEAR(b.time, 0.25, 1e-6);
    output.SetSourcePlayable(nullptr);
    Frame(0.5f);
    EXPECT_NEAR(b.time, 0.25, 1e-6) << "an output without a source walks nothing";

    output.SetSourcePlayable(&a);
    Frame(0.1f);
    ASSERT_NEAR(a.time, 0.2, 1e-6);
    PlayableGraph::DestroyPlayable(graph, a.GetHandle());
    Frame(0.1f);
    EXPECT_NEAR(a.time, 0.2, 1e-6) << "a source being destroyed is not walked, though its handle is still valid";
}

// A source of another graph can be destroyed there without this graph's topology moving on:
// its handle is resolved every frame, so a playable that takes its block is left alone.
TEST_F(PlayableOrderTest, ASourceOfAnotherGraphIsResolvedEveryFrame)
{
    PlayableGraph& graph = NewGraph();
    Plain(graph); // so that the graph's count of playables does not stop the order's build
    PlayableGraph& other = NewGraph();
    Playable& foreign = Plain(other);
    ScriptPlayableOutput& output = OutputFrom(graph, foreign);
    PlayNow(graph);
    Frame(0.1f);
    Frame(0.1f);
    EXPECT_NEAR(foreign.time, 0.2, 1e-6);
    EXPECT_FALSE(output.order.IsFlat());

    Playable* where = &foreign;
    PlayableGraph::DestroyPlayable(other, foreign.GetHandle());
    PlayableGraph::DestroyPendingPlayables(other);
    Playable& successor = Plain(other);
    ASSERT_EQ(&successor, where) << "the new playable takes the freed block";
    Frame(0.1f);
    EXPECT_EQ(successor.time, 0.0);
}

// Outputs whose source changed, by a new source or an input change below it, hear
// OnSourceChanged once after the phase's evaluation; the others hear nothing.
TEST_F(PlayableOrderTest, OnlyOutputsWhoseSourceChangedAreToldAfterThePhase)
{
    PlayableGraph& graph = NewGraph();
    Playable& mixer = Plain(graph);
    Playable& other = Plain(graph);
    CountingOutput& first = Counting(graph, mixer);
    CountingOutput& second = Counting(graph, other);
    PlayableGraph& quiet = NewGraph();
    CountingOutput& third = Counting(quiet, Plain(quiet));
    PlayNow(graph);
    PlayNow(quiet);
    Frame(0.1f);
    EXPECT_EQ(first.changes, 1) << "a new source, and the inputs-changed mark of a new playable";
    EXPECT_EQ(second.changes, 1);
    EXPECT_EQ(third.changes, 1);
    Frame(0.1f);
    EXPECT_EQ(first.changes + second.changes + third.changes, 3) << "nothing changed";

    Under(graph, mixer, 1.0f);
    Frame(0.1f);
    EXPECT_EQ(first.changes, 2) << "an input connected below the source";
    EXPECT_EQ(second.changes, 1);
    EXPECT_EQ(third.changes, 1);
    second.SetSourcePlayable(&other);
    Frame(0.1f);
    EXPECT_EQ(first.changes, 2);
    EXPECT_EQ(second.changes, 2);
    EXPECT_EQ(first.sourceChanged + second.sourceChanged, 0);
}

TEST_F(PlayableOrderTest, ASourceChangedBetweenPhasesIsToldByThePhaseOfItsGraph)
{
    PlayableGraph& update = NewGraph();
    CountingOutput& early = Counting(update, Plain(update));
    PlayableGraph& animation = NewGraph();
    Playable& first = Plain(animation);
    Playable& second = Under(animation, first, 1.0f); // walked already, so its walk marks nothing
    CountingOutput& late = Counting(animation, first);
    PlayableGraph::SetUpdatePhase(animation, kDirectorUpdateAnimationBegin);
    PlayNow(update);
    PlayNow(animation);
    auto frame = [this] {
        Manager().SampleTime(1.0f, 0.1f, 0.1f);
        Manager().RunPhase(kDirectorUpdate);
        Manager().RunPhase(kDirectorUpdateAnimationBegin);
    };
    frame();
    ASSERT_EQ(early.changes, 1);
    ASSERT_EQ(late.changes, 1);

    // Marked before the Update phase, whose pass finds nothing of its own to tell.
    late.SetSourcePlayable(&second);
    Manager().SampleTime(1.0f, 0.1f, 0.1f);
    Manager().RunPhase(kDirectorUpdate);
    EXPECT_EQ(late.changes, 1) << "told by its own phase, not the Update phase";
    Manager().RunPhase(kDirectorUpdateAnimationBegin);
    EXPECT_EQ(late.changes, 2);
    EXPECT_EQ(early.changes, 1);
    frame();
    EXPECT_EQ(early.changes + late.changes, 3) << "nothing changed";
}

// The recursive walk goes on from where a visit's callback changed the graph, over the inputs as
// they are when it reaches them; the flat walk must go on the same way. Each case builds one tree
// twice, walks one along its flat order and the other recursively, with the same change made at
// the same visit, and compares every visit by the creation indexes of the playables.
struct ChangingTree
{
    PlayableGraph* graph = nullptr;
    std::vector<Playable*> made; // in creation order; the change may add more
    const Playable* changeAt = nullptr;
    void (*change)(ChangingTree&) = nullptr;
    int Index(const Playable* p) const
    {
        for (size_t i = 0; i < made.size(); ++i)
            if (made[i] == p)
                return int(i);
        return -1;
    }
    Playable& Make(Playable* parent, float weight)
    {
        Playable& p = *PlayableGraph::CreatePlayable(*graph, kOutputAny, nullptr);
        made.push_back(&p);
        if (parent != nullptr)
        {
            EXPECT_TRUE(Playable::Connect(&p, parent, 0, -1));
            parent->SetInputWeight(parent->GetInputCount() - 1, weight);
        }
        return p;
    }
};

ChangingTree* gTree = nullptr;

// A visit by creation indexes, with what the frame held for it.
struct IndexedVisit
{
    int playable, parent, port;
    double delta, effectiveParentDelay;
    float weight, effectiveWeight, effectiveSpeed;
    int32_t parentPlayState, effectivePlayState;
    bool operator==(const IndexedVisit& o) const
    {
        return playable == o.playable && parent == o.parent && port == o.port && delta == o.delta && effectiveParentDelay == o.effectiveParentDelay &&
               weight == o.weight && effectiveWeight == o.effectiveWeight && effectiveSpeed == o.effectiveSpeed && parentPlayState == o.parentPlayState &&
               effectivePlayState == o.effectivePlayState;
    }
};
std::vector<IndexedVisit> gIndexedVisits;

bool ChangingVisitor(PlayableTraversalContext& c)
{
    const EvaluationFrame& f = *c.frame;
    gIndexedVisits.push_back(IndexedVisit{gTree->Index(c.playable), gTree->Index(c.parent), c.port, c.delta, f.effectiveParentDelay, f.weight, f.effectiveWeight,
                                          f.effectiveSpeed, f.parentPlayState, f.effectivePlayState});
    if (c.playable == gTree->changeAt && gTree->change)
    {
        auto change = gTree->change;
        gTree->change = nullptr; // once
        change(*gTree);
    }
    return true;
}

TEST_F(PlayableOrderTest, AFlatWalkGoesOnAsTheRecursiveWalkAfterACallbackChangesTheGraph)
{
    // root 0 { mixer 1 { leaf 2, leaf 3, leaf 4 }, leaf 5 { leaf 6 } }
    auto build = [this](ChangingTree& t) {
        t.graph = &NewGraph();
        Playable& root = t.Make(nullptr, 0);
        root.speed = 2.0;
        Playable& mixer = t.Make(&root, 0.5f);
        mixer.speed = 0.5;
        t.Make(&mixer, 0.25f);
        t.Make(&mixer, 0.75f).speed = 3.0;
        t.Make(&mixer, 1.0f);
        Playable& five = t.Make(&root, 0.8f);
        t.Make(&five, 0.6f);
    };
    struct Case
    {
        const char* what;
        int at;
        void (*change)(ChangingTree&);
    };
    const Case cases[] = {
        {"an input connected below the visited playable is visited", 1, [](ChangingTree& t) { t.Make(t.made[1], 0.125f); }},
        {"an input connected to an ancestor after its visit is not", 2, [](ChangingTree& t) { t.Make(t.made[0], 0.5f); }},
        {"a later sibling disconnected is not visited", 2, [](ChangingTree& t) { Playable::Disconnect(t.made[1], 1); }},
        {"a later sibling reconnected elsewhere is visited there", 3,
         [](ChangingTree& t) {
             Playable::Disconnect(t.made[1], 2);
             ASSERT_TRUE(Playable::Connect(t.made[4], t.made[6], 0, -1));
         }},
        {"an ancestor's inputs cut short end its loop", 2, [](ChangingTree& t) { t.made[1]->SetInputCount(1); }},
        {"a parent whose ports grow is read through its new record",
         2,
         [](ChangingTree& t) {
             for (int i = 0; i < 6; ++i)
                 t.Make(t.made[1], 0.1f * float(i + 1));
         }},
        {"a delay set on the parent reaches the later inputs", 2, [](ChangingTree& t) { t.made[1]->delay = 0.25; }},
        {"a visit that changes nothing it sees still goes on", 6, [](ChangingTree& t) { t.made[3]->SetPassthrough(false); }},
    };
    for (const Case& c : cases)
    {
        std::vector<IndexedVisit> walks[2];
        for (int side = 0; side < 2; ++side)
        {
            ChangingTree tree;
            build(tree);
            gTree = &tree;
            tree.changeAt = tree.made[size_t(c.at)];
            tree.change = c.change;
            gIndexedVisits.clear();
            EvaluationFrame frame;
            bool jobSafe = true;
            PlayableTraversalContext context{&frame, tree.made[0], nullptr, 0, 0.1, 1.0f, false, &jobSafe};
            PlayableTraversalOrder order;
            order.Rebuild(*tree.graph, tree.made[0], 0);
            ASSERT_TRUE(order.IsFlat());
            if (side == 0)
                PlayableGraph::TraverseOrder(&ChangingVisitor, context, order);
            else
                PlayableGraph::Traverse(&ChangingVisitor, context);
            walks[side] = gIndexedVisits;
            order.Release(*tree.graph);
            gTree = nullptr;
        }
        ASSERT_EQ(walks[0].size(), walks[1].size()) << c.what;
        for (size_t i = 0; i < walks[0].size(); ++i)
            EXPECT_TRUE(walks[0][i] == walks[1][i]) << c.what << ": visit " << i << " (playable " << walks[0][i].playable << ")";
    }
}

// Silent frame callbacks, and a time advance of its own that it notes.
class SilentTimedPlayable final : public Playable
{
public:
    SilentTimedPlayable(std::vector<std::string>* journal, const char* label) : Playable(kOutputAny, nullptr, nullptr), log(journal), name(label)
    {
        SetFlag(kPlayableSilentFrame, true);
    }
    void AdvanceTime(double delta) override
    {
        log->push_back(name + ":advance " + std::to_string(delta));
        Playable::AdvanceTime(delta);
    }
    std::vector<std::string>* log;
    std::string name;
};

// A graph of native playables with callbacks, walked flat through its outputs and recursively,
// frame by frame: the same callbacks in the same order, with the same frames, and the same times.
TEST_F(PlayableOrderTest, PlayablesWithCallbacksAreWalkedFlatAsTheRecursiveWalkWalksThem)
{
    struct Side
    {
        PlayableGraph* graph;
        std::vector<std::string> journal;
        std::vector<RecordingPlayable*> made;
        PlayableOutput* output;
    };
    auto build = [this](Side& s) {
        s.graph = &NewGraph();
        PlayableGraph& g = *s.graph;
        RecordingPlayable& root = Recording(g, &s.journal, "root");
        RecordingPlayable& mixer = Recording(g, &s.journal, "mixer");
        RecordingPlayable& a = Recording(g, &s.journal, "a");
        RecordingPlayable& b = Recording(g, &s.journal, "b");
        RecordingPlayable& c = Recording(g, &s.journal, "c");
        EXPECT_TRUE(Playable::Connect(&mixer, &root, 0, -1));
        EXPECT_TRUE(Playable::Connect(&a, &mixer, 0, -1));
        EXPECT_TRUE(Playable::Connect(&b, &mixer, 0, -1));
        EXPECT_TRUE(Playable::Connect(&c, &root, 0, -1));
        mixer.SetInputWeight(1, 0.5f);
        b.speed = 2.0;
        Playable& plain = Plain(g); // a quiet playable among them takes the steady visit
        EXPECT_TRUE(Playable::Connect(&plain, &c, 0, -1));
        // So does a silent one, with its own time advance.
        void* storage = PlayableGraph::AllocatePlayableStorage(g, sizeof(SilentTimedPlayable), nullptr);
        Playable* silent = new (storage) SilentTimedPlayable(&s.journal, "silent");
        PlayableGraph::AddPlayable(g, silent, nullptr);
        EXPECT_TRUE(Playable::Connect(silent, &mixer, 0, -1));
        s.made = {&root, &mixer, &a, &b, &c};
        s.output = &OutputFrom(g, root);
    };
    Side flat, walked;
    build(flat);
    build(walked);
    PlayNow(*flat.graph);
    PlayNow(*walked.graph);
    for (int frame = 0; frame < 6; ++frame)
    {
        for (Side* s : {&flat, &walked})
        {
            if (frame == 2)
                s->made[3]->Pause();
            if (frame == 3)
                s->made[3]->Play();
            if (frame == 4)
            {
                s->made[2]->delay = 0.15;
                Playable::Disconnect(s->made[0], 1); // c goes: reported by the root's visit alone
            }
            if (frame == 5) // b adds an input below itself while it prepares
                s->made[3]->onPrepare = [](RecordingPlayable& p) {
                    p.onPrepare = nullptr;
                    Playable& extra = *PlayableGraph::CreatePlayable(*p.graph, kOutputAny, nullptr);
                    ASSERT_TRUE(Playable::Connect(&extra, &p, 0, -1));
                };
        }
        EvaluationFrame frames[2];
        bool changed[2];
        for (int side = 0; side < 2; ++side)
        {
            Side& s = side == 0 ? flat : walked;
            EvaluationFrame& f = frames[side];
            f.frameId = 40 + uint64_t(frame);
            f.deltaTime = 0.1;
            bool jobSafe = true;
            PlayableTraversalContext context{&f, s.made[0], nullptr, 0, 0.1, 1.0f, false, &jobSafe};
            if (side == 0)
            {
                if (!s.output->order.IsCurrent(*s.graph, s.made[0], 0))
                    s.output->order.Rebuild(*s.graph, s.made[0], 0);
                ASSERT_TRUE(s.output->order.IsFlat());
                ASSERT_FALSE(s.output->order.IsQuiet());
                PlayableGraph::PrepareFrameOrder(context, s.output->order);
            }
            else
                PlayableGraph::Traverse(&PlayableGraph::PrepareFrameVisitor, context);
            changed[side] = context.changed;
        }
        EXPECT_EQ(flat.journal, walked.journal) << "frame " << frame;
        EXPECT_EQ(std::count(flat.journal.begin(), flat.journal.end(), "silent:advance 0.100000"), 1) << "frame " << frame;
        EXPECT_EQ(changed[0], changed[1]) << "frame " << frame;
        EXPECT_EQ(changed[0], frame == 0 || frame >= 4) << "frame " << frame;
        for (size_t i = 0; i < flat.made.size(); ++i)
        {
            EXPECT_EQ(flat.made[i]->prepareDeltas, walked.made[i]->prepareDeltas) << "playable " << i << ", frame " << frame;
            EXPECT_EQ(flat.made[i]->effectiveWeights, walked.made[i]->effectiveWeights) << "playable " << i << ", frame " << frame;
            EXPECT_EQ(flat.made[i]->time, walked.made[i]->time) << "playable " << i << ", frame " << frame;
        }
        const EvaluationFrame& a = frames[0];
        const EvaluationFrame& b = frames[1];
        EXPECT_TRUE(a.weight == b.weight && a.effectiveWeight == b.effectiveWeight && a.effectiveParentDelay == b.effectiveParentDelay &&
                    a.effectiveParentSpeed == b.effectiveParentSpeed && a.parentPlayState == b.parentPlayState && a.effectivePlayState == b.effectivePlayState &&
                    a.effectiveSpeed == b.effectiveSpeed && a.rootTime == b.rootTime)
            << "the frame is left with the root's fields, frame " << frame;
        flat.journal.clear();
        walked.journal.clear();
    }
    EXPECT_EQ(flat.made[3]->GetInputCount(), 1);
    EXPECT_EQ(flat.graph->playablesLast->lastFrameId, 45u) << "the input b connected is visited in the same frame";
}

// Among plain playables a silent one keeps the steady walk from taking its time advance for the
// base's.
TEST_F(PlayableOrderTest, ASilentPlayableAmongPlainOnesRunsItsOwnTimeAdvanceEveryFrame)
{
    std::vector<std::string> journal;
    PlayableGraph& graph = NewGraph();
    Playable& root = Plain(graph);
    root.speed = 2.0;
    void* storage = PlayableGraph::AllocatePlayableStorage(graph, sizeof(SilentTimedPlayable), nullptr);
    Playable& silent = *new (storage) SilentTimedPlayable(&journal, "silent");
    PlayableGraph::AddPlayable(graph, &silent, nullptr);
    ASSERT_TRUE(Playable::Connect(&silent, &root, 0, -1));
    silent.speed = 1.5;
    Playable& leaf = Under(graph, silent, 1.0f);
    OutputFrom(graph, root);
    PlayNow(graph);
    for (int frame = 1; frame <= 3; ++frame)
    {
        Frame(0.1f);
        EXPECT_EQ(journal, std::vector<std::string>(size_t(frame), "silent:advance 0.300000")) << "frame " << frame;
    }
    EXPECT_TRUE(graph.outputsFirst->order.IsFlat());
    EXPECT_NEAR(silent.time, 0.9, 1e-6);
    EXPECT_NEAR(leaf.time, 0.9, 1e-6);
}

TEST_F(PlayableOrderTest, SharedOrCyclicPlayablesKeepTheRecursiveWalk)
{
    PlayableGraph& graph = NewGraph();
    Playable& root = Plain(graph);
    Playable& left = Under(graph, root, 1.0f);
    Playable& right = Under(graph, root, 1.0f);
    Playable& shared = Under(graph, left, 1.0f);
    shared.SetOutputCount(2);
    ASSERT_TRUE(Playable::Connect(&shared, &right, 1, -1));
    PlayableTraversalOrder order;
    order.Rebuild(graph, &root, 0);
    EXPECT_FALSE(order.IsFlat()) << "a playable reached twice";
    EXPECT_TRUE(order.IsQuiet());

    PlayableGraph& cyclic = NewGraph();
    Playable& a = Plain(cyclic);
    Playable& b = Under(cyclic, a, 1.0f);
    b.SetInputCount(1);
    a.SetOutputCount(1);
    ASSERT_TRUE(Playable::Connect(&a, &b, 0, 0));
    order.Rebuild(cyclic, &a, 0);
    EXPECT_FALSE(order.IsFlat()) << "the build stops at the cycle";

    PlayableGraph& scripted = NewGraph();
    Playable& mixer = Plain(scripted);
    RecordingPlayable& native = Recording(scripted);
    ASSERT_TRUE(Playable::Connect(&native, &mixer, 0, -1));
    OutputFrom(scripted, mixer);
    PlayNow(scripted);
    Frame(0.1f);
    EXPECT_TRUE(scripted.outputsFirst->order.IsFlat()) << "a tree with callbacks is walked flat";
    EXPECT_FALSE(scripted.outputsFirst->order.IsQuiet());
    EXPECT_EQ(native.prepareDeltas.size(), 1u);
    EXPECT_EQ(native.processFrames, 1) << "a graph with a native subclass keeps its ProcessFrame pass";
}

TEST_F(PlayableOrderTest, AGraphsPlayablesSitInCreationOrderAndAFreedBlockGoesToTheNextOfItsSize)
{
    PlayableGraph& graph = NewGraph();
    Playable& a = Plain(graph);
    Playable& b = Plain(graph);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&a) % 16, 0u);
    EXPECT_GT(&b, &a);
    EXPECT_LT(reinterpret_cast<char*>(&b) - reinterpret_cast<char*>(&a), 512);
    PlayableGraph::DestroyPlayable(graph, a.GetHandle());
    PlayableGraph::DestroyPendingPlayables(graph);
    EXPECT_EQ(&Plain(graph), &a);

    PlayableStoragePool pool;
    void* small = pool.Allocate(176);
    void* other = pool.Allocate(176);
    pool.Free(small);
    void* larger = pool.Allocate(192);
    EXPECT_NE(larger, small) << "a block of another size is not handed out";
    EXPECT_EQ(pool.Allocate(170), small) << "sizes round up to 16";
    void* huge = pool.Allocate(100000);
    ASSERT_NE(huge, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(huge) % 16, 0u);
    static_cast<char*>(huge)[99999] = 1;
    EXPECT_NE(other, larger);
}

// The fields a frame's steady visit reads and writes of a plain playable, from `lastFrameId` to
// the notified states, lie in one cache line, whatever blocks came before it.
TEST_F(PlayableOrderTest, APlayablesSteadyVisitReadsOneCacheLine)
{
    PlayableGraph& graph = NewGraph();
    const PlayableDescriptor odd{sizeof(Playable), 40};
    for (int i = 0; i < 12; ++i)
    {
        Playable* p = PlayableGraph::CreatePlayable(graph, kOutputAny, i % 3 == 1 ? &odd : nullptr);
        if (i % 3 == 1)
            continue;
        const char* lines[] = {reinterpret_cast<const char*>(&p->lastFrameId), reinterpret_cast<const char*>(&p->delay), reinterpret_cast<const char*>(&p->time),
                               reinterpret_cast<const char*>(&p->previousTime), reinterpret_cast<const char*>(&p->duration), reinterpret_cast<const char*>(&p->speed) + 7,
                               reinterpret_cast<const char*>(&p->playState), reinterpret_cast<const char*>(&p->flags), reinterpret_cast<const char*>(&p->extrapolationMode),
                               reinterpret_cast<const char*>(&p->lastNotifiedState), reinterpret_cast<const char*>(&p->lastNotifiedEffectiveState)};
        for (const char* field : lines)
            EXPECT_EQ(reinterpret_cast<uintptr_t>(field) / 64, reinterpret_cast<uintptr_t>(lines[0]) / 64)
                << "playable " << i << ", byte " << field - reinterpret_cast<const char*>(p);
    }
}

// Pools made one after another: each block is 16 bytes of size header plus the block, and each
// pool's first chunk starts with a 32-byte header. With no pool alive (every fixture destroys its
// graphs) the first chunk opens a fresh slab.
TEST(PlayableStoragePoolTest, PoolsFilledInTurnLieEndToEndAndGrowInPlace)
{
    constexpr size_t kBlock = 192, kStride = 16 + kBlock, kChunkHeader = 32;
    auto* first = new PlayableStoragePool;
    std::vector<char*> a;
    for (int i = 0; i < 40; ++i)
        a.push_back(static_cast<char*>(first->Allocate(kBlock)));
    for (size_t i = 1; i < a.size(); ++i)
        ASSERT_EQ(a[i] - a[i - 1], ptrdiff_t(kStride)) << "block " << i << " follows the one before in the same run";
    auto* second = new PlayableStoragePool;
    char* b = static_cast<char*>(second->Allocate(kBlock));
    EXPECT_EQ(b, a.back() + kBlock + kChunkHeader + 16) << "the next pool's first chunk starts where the last one ends";

    // The first pool's next block can no longer grow in place: a chunk of its own after b.
    char* again = static_cast<char*>(first->Allocate(kBlock));
    EXPECT_EQ(again, b + kBlock + kChunkHeader + 16);
    char* b2 = static_cast<char*>(second->Allocate(kBlock));
    EXPECT_EQ(b2, again + kBlock + kChunkHeader + 16);

    // Every block is its own memory.
    std::vector<char*> all = a;
    all.insert(all.end(), {b, again, b2});
    for (size_t i = 0; i < all.size(); ++i)
    {
        EXPECT_EQ(reinterpret_cast<uintptr_t>(all[i]) % 16, 0u);
        std::memset(all[i], int(i + 1), kBlock);
    }
    for (size_t i = 0; i < all.size(); ++i)
        EXPECT_EQ(all[i][0], char(i + 1)) << "block " << i;
    delete first;
    delete second;
}

// A block that with its 16-byte header fills whole lines (176 bytes) starts 48 bytes into a line:
// the first of a run after the chunk's 32-byte header is padded to it, the next follows at 192
// bytes; a block of another size (200) follows the one before directly.
TEST(PlayableStoragePoolTest, BlocksThatFillWholeLinesStart48BytesIntoALine)
{
    PlayableStoragePool pool;
    char* odd = static_cast<char*>(pool.Allocate(200));
    char* first = static_cast<char*>(pool.Allocate(176));
    char* second = static_cast<char*>(pool.Allocate(176));
    char* odd2 = static_cast<char*>(pool.Allocate(200));
    char* third = static_cast<char*>(pool.Allocate(176));
    EXPECT_EQ(reinterpret_cast<uintptr_t>(odd) % 16, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 64, 48u);
    EXPECT_LT(first - (odd + 208), 64) << "padded by less than a line";
    EXPECT_EQ(second, first + 192);
    EXPECT_EQ(odd2, second + 192) << "no padding before a block of another size";
    // odd2 starts 48 into a line, its 208 bytes end at 0 into one: 32 bytes pad the next header.
    EXPECT_EQ(third, odd2 + 208 + 32 + 16);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(third) % 64, 48u);
}

TEST(PlayableStoragePoolTest, SlabsGoBackWithTheirLastChunk)
{
    BaseAllocator* director = GetMemoryManager().GetAllocator(kMemDirector);
    const uint32_t before = director->GetAllocationCount();
    {
        // Enough for several slabs, with pools taking chunks in turn.
        std::vector<PlayableStoragePool> pools(8);
        for (int round = 0; round < 200; ++round)
            for (PlayableStoragePool& pool : pools)
                static_cast<char*>(pool.Allocate(200))[199] = 1;
        EXPECT_GT(director->GetAllocationCount(), before + 2);
    }
    EXPECT_EQ(director->GetAllocationCount(), before);
}
} // namespace
