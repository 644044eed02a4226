#pragma once
// A manager of its own for each test and a native playable that records what the graph did to it.
#include <gtest/gtest.h>
#include <new>
#include <string>
#include <vector>
#include "Runtime/Director/Core/PlayableManager.h"

namespace playabletests
{
// Every visit it gets, with the traversal delta and the time after it.
class RecordingPlayable : public Playable
{
public:
    explicit RecordingPlayable(std::vector<std::string>* journal = nullptr, const char* label = "") : Playable(kOutputAny, nullptr, nullptr), log(journal), name(label) {}

    bool CanEvaluateInJob() const override { return jobSafe; }
    void PrepareFrame(const PlayableTraversalContext& context) override
    {
        prepareDeltas.push_back(context.delta);
        prepareTimes.push_back(time);
        effectiveWeights.push_back(context.frame->effectiveWeight);
        if (onPrepare)
            onPrepare(*this);
        Note("PrepareFrame");
    }
    void PrepareData(const PlayableTraversalContext&) override { Note("PrepareData"); }
    void ProcessFrame(const PlayableTraversalContext&) override { ++processFrames; }
    void OnPlayStateChanged(int32_t state) override
    {
        Note(state == kPlayStatePlaying ? "Play" : state == kPlayStatePaused ? "Pause"
                                                                             : "Delay");
    }

    void Note(const char* what)
    {
        if (log)
            log->push_back(name + ":" + what);
    }

    std::vector<std::string>* log;
    std::string name;
    bool jobSafe = true;
    std::vector<double> prepareDeltas;
    std::vector<double> prepareTimes;
    std::vector<float> effectiveWeights;
    int processFrames = 0;
    void (*onPrepare)(RecordingPlayable&) = nullptr;
};

class PlayableTest : public ::testing::Test
{
protected:
    void SetUp() override { CreatePlayableManager(); }
    void TearDown() override { DestroyPlayableManager(); }

    PlayableManager& Manager() { return GetPlayableManager(); }

    PlayableGraph& NewGraph(int32_t mode = kDirectorUpdateGameTime)
    {
        PlayableGraph* graph = PlayableGraph::Create("test");
        graph->timeUpdateMode = mode;
        return *graph;
    }
    static RecordingPlayable& Recording(PlayableGraph& graph, std::vector<std::string>* journal = nullptr, const char* name = "")
    {
        void* storage = PlayableGraph::AllocatePlayableStorage(graph, sizeof(RecordingPlayable), nullptr);
        RecordingPlayable* p = new (storage) RecordingPlayable(journal, name);
        PlayableGraph::AddPlayable(graph, p, nullptr);
        return *p;
    }
    static Playable& Plain(PlayableGraph& graph) { return *PlayableGraph::CreatePlayable(graph, kOutputAny, nullptr); }
    static ScriptPlayableOutput& OutputFrom(PlayableGraph& graph, Playable& source, const char* name = "out")
    {
        ScriptPlayableOutput* output = ScriptPlayableOutput::Create(graph, name);
        output->SetSourcePlayable(&source);
        return *output;
    }
    // One player-loop frame of the Update phase with the given game delta.
    void Frame(float delta)
    {
        Manager().SampleTime(1.0f, delta, delta);
        Manager().RunPhase(kDirectorUpdate);
    }
    void PlayNow(PlayableGraph& graph)
    {
        PlayableGraph::Play(graph);
        Manager().ProcessPendingOperations();
    }
};
} // namespace playabletests
