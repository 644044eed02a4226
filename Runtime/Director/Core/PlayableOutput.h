#pragma once
// A named sink of a playable graph that hands its source playable's subtree to a target; script
// outputs only drive the script callbacks below them.
#include <cstdint>
#include "Runtime/Director/Core/HPlayable.h"
#include "Runtime/Director/Core/Playable.h"
#include "Runtime/Director/Core/PlayableTraversalOrder.h"
#include "Runtime/Director/Core/PlayableTypes.h"
#include "Runtime/Utilities/DynamicArray.h"

class Object;
class PlayableGraph;

// A notification queued for the receivers: its origin and two managed objects held by handle.
struct PlayableNotification
{
    HPlayable origin;
    ScriptingGCHandle notification;
    ScriptingGCHandle context;
};

// Aligned to a line: what a frame reads of it, the graph, the order's header and the next
// output, is its first line; the source's handle, read only when the order is not current,
// follows.
class alignas(64) PlayableOutput
{
public:
    explicit PlayableOutput(PlayableGraph& owner);
    PlayableOutput(const PlayableOutput&) = delete;
    PlayableOutput& operator=(const PlayableOutput&) = delete;

    virtual ~PlayableOutput();
    virtual void Cleanup();
    virtual ScriptingClassPtr GetScriptClass() const;
    virtual bool IsOfScriptType(ScriptingClassPtr klass) const;
    virtual int32_t GetOutputType() const = 0;
    virtual void GetProcessCallbacks(dynamic_array<ProcessCallbackRequest>& list) const = 0;
    virtual bool SetSourcePlayable(Playable* playable);
    // The scene object the output drives (an animator, audio source, render texture); the output
    // kinds that have one take it, the others ignore it.
    virtual void SetTarget(Object* target);
    virtual void SetSourceOutputPort(int32_t port);
    virtual void OnSourceChanged() = 0;
    virtual void PrepareOutputFrame(EvaluationFrame& frame);

    HPlayableOutput GetHandle();
    Playable* GetSourcePlayable() const
    {
        Playable* playable = GetSourcePlayableUnchecked();
        return playable && !playable->HasFlag(kPlayableIsDestroying) ? playable : nullptr;
    }
    // Skips the destroying test.
    Playable* GetSourcePlayableUnchecked() const { return HandleTarget<Playable>(sourcePlayable); }
    void SetUserData(ScriptingObjectPtr object);
    ScriptingObjectPtr GetUserData() const;
    void NotifySourceChanged()
    {
        if (!sourceChanged)
            return;
        OnSourceChanged();
        sourceChanged = 0;
    }
    // Sets `sourceChanged`, and the graph's mark that one of its outputs has it set.
    void MarkSourceChanged();
    void Evaluate(EvaluationFrame& frame, int32_t index);
    // Releases what the output holds ahead of its deletion.
    void Teardown();

    void AddNotificationReceiver(ScriptingObjectPtr receiver);
    void DispatchNotifications();

    PlayableGraph* graph;
    PlayableTraversalOrder order;
    PlayableOutput* listNext = nullptr;
    HPlayable sourcePlayable = {nullptr, 0};
    PlayableOutput* listPrev = nullptr;
    HandleSlot* handleSlot = nullptr;
    float weight = 1.0f;
    int32_t id = 0;
    int32_t sourceOutputPort = 0;
    int32_t referenceObject = 0;
    ScriptingGCHandle userData;
    uint8_t sourceChanged = 0;
    dynamic_array<PlayableNotification> notifications;
    dynamic_array<ScriptingGCHandle> receivers;
    dynamic_array<ScriptingMethodPtr> receiverMethods;
};

class ScriptPlayableOutput : public PlayableOutput
{
public:
    using PlayableOutput::PlayableOutput;

    static ScriptPlayableOutput* Create(PlayableGraph& graph, const char* name);
    static void ProcessOutputs(PlayableOutput* const* outputs, size_t count, int32_t phase);
    static bool ProcessFrameVisitor(PlayableTraversalContext& visit);
    static bool IsIdle(const PlayableOutput& output);

    ScriptingClassPtr GetScriptClass() const override;
    bool IsOfScriptType(ScriptingClassPtr klass) const override;
    int32_t GetOutputType() const override { return kOutputScript; }
    void GetProcessCallbacks(dynamic_array<ProcessCallbackRequest>& list) const override;
    void OnSourceChanged() override {}
};
