#include "Runtime/Director/Core/PlayableOutput.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Director/Core/PlayableManager.h"
#include "Runtime/Export/CoreModuleScriptingClasses.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Runtime/Utilities/Crc32.h"

namespace
{
ScriptingClassPtr CoreClass(ScriptingClassPtr CoreModuleScriptingClassTable::*member)
{
    CoreModuleScriptingClassTable* table = PeekCoreModuleScriptingClassTable();
    return table ? table->*member : nullptr;
}

constexpr const char* kRecursiveEvaluation = "A PlayableGraph is being directly or indirectly evaluated recursively.";
} // namespace

PlayableOutput::PlayableOutput(PlayableGraph& owner)
    : graph(&owner), notifications(kMemDirector), receivers(kMemDirector), receiverMethods(kMemDirector)
{
}

PlayableOutput::~PlayableOutput()
{
    notifications.clear_dealloc();
    receivers.clear_dealloc();
    receiverMethods.clear_dealloc();
}

void PlayableOutput::Cleanup() {}

ScriptingClassPtr PlayableOutput::GetScriptClass() const { return CoreClass(&CoreModuleScriptingClassTable::playableOutput); }

bool PlayableOutput::IsOfScriptType(ScriptingClassPtr klass) const { return klass == GetScriptClass(); }

bool PlayableOutput::SetSourcePlayable(Playable* playable)
{
    if (playable == nullptr)
    {
        sourcePlayable = HPlayable{nullptr, 0};
        order.Invalidate();
        return true;
    }
    if (playable->outputType != kOutputAny && playable->outputType != GetOutputType())
        return false;
    sourcePlayable = playable->GetHandle();
    // The evaluation takes a current order's root for the source without resolving the handle.
    order.Invalidate();
    MarkSourceChanged();
    return true;
}

void PlayableOutput::MarkSourceChanged()
{
    sourceChanged = 1;
    graph->SetFlag(kGraphSourceChanged, true);
    if (PlayableManager* manager = GetPlayableManagerPtr())
        manager->NoteSourceChanged();
}

void PlayableOutput::SetTarget(Object*) {}

void PlayableOutput::SetSourceOutputPort(int32_t port) { sourceOutputPort = port; }

void PlayableOutput::PrepareOutputFrame(EvaluationFrame&) {}

HPlayableOutput PlayableOutput::GetHandle()
{
    if (handleSlot == nullptr)
        handleSlot = GetPlayableManager().OutputSlots().Acquire(this);
    return MakeHandle<HPlayableOutput>(handleSlot);
}

void PlayableOutput::SetUserData(ScriptingObjectPtr object)
{
    if (userData.HasHandle())
        ScriptingGCHandleReleaseAndClear(userData);
    if (object != nullptr)
        ScriptingGCHandleAcquireStrong(userData, object);
}

ScriptingObjectPtr PlayableOutput::GetUserData() const { return userData.HasHandle() ? ScriptingGCHandleResolve(userData) : nullptr; }

void PlayableOutput::Teardown()
{
    Cleanup();
    order.Release(*graph);
    GetPlayableManager().OutputSlots().Release(handleSlot);
    handleSlot = nullptr;
    if (userData.HasHandle())
        ScriptingGCHandleReleaseAndClear(userData);
    for (PlayableNotification& n : notifications)
    {
        ScriptingGCHandleRelease(n.notification);
        ScriptingGCHandleRelease(n.context);
    }
    notifications.clear();
    for (ScriptingGCHandle& receiver : receivers)
        ScriptingGCHandleRelease(receiver);
    receivers.clear();
    receiverMethods.clear();
}

// ---- Notifications ----

void PlayableOutput::AddNotificationReceiver(ScriptingObjectPtr receiver)
{
    if (receiver == nullptr)
        return;
    for (const ScriptingGCHandle& held : receivers)
        if (ScriptingGCHandleResolve(held) == receiver)
            return;
    ScriptingClassPtr stop = CoreClass(&CoreModuleScriptingClassTable::iNotificationReceiver);
    for (ScriptingClassPtr k = ScriptingObjectGetClass(receiver); k != nullptr && k != stop; k = ScriptingClassGetParent(k))
    {
        dynamic_array<ScriptingMethodPtr> methods(kMemTempAlloc);
        ScriptingClassGetMethods(k, methods);
        for (ScriptingMethodPtr method : methods)
            if (std::strcmp(ScriptingMethodGetName(method), "OnNotify") == 0)
            {
                ScriptingGCHandle& handle = receivers.emplace_back();
                ScriptingGCHandleAcquireWeak(handle, receiver);
                receiverMethods.push_back(method);
                return;
            }
    }
}

void PlayableOutput::DispatchNotifications()
{
    ScriptingClassPtr componentClass = CoreClass(&CoreModuleScriptingClassTable::component);
    for (size_t i = 0; i < receivers.size();)
    {
        ScriptingObjectPtr receiver = ScriptingGCHandleResolve(receivers[i]);
        bool isComponent = receiver && componentClass && ScriptingClassIsSubclassOf(ScriptingObjectGetClass(receiver), componentClass);
        Vexal::Component* component = isComponent ? static_cast<Vexal::Component*>(GetCachedPtrFromScriptingWrapper(receiver)) : nullptr;
        if (receiver == nullptr || (isComponent && component == nullptr))
        {
            ScriptingGCHandleRelease(receivers[i]);
            receivers.erase(receivers.begin() + i);
            receiverMethods.erase(receiverMethods.begin() + i);
            continue;
        }
        bool skip = component && (!component->GetEnabled() || !component->IsActive());
        if (!skip)
            for (PlayableNotification& n : notifications)
            {
                ScriptingInvocation invocation(receiver, receiverMethods[i]);
                invocation.arguments.AddStruct(&n.origin);
                invocation.arguments.AddObject(ScriptingGCHandleResolve(n.notification));
                invocation.arguments.AddObject(ScriptingGCHandleResolve(n.context));
                invocation.Invoke();
            }
        ++i;
    }
    for (PlayableNotification& n : notifications)
    {
        ScriptingGCHandleRelease(n.notification);
        ScriptingGCHandleRelease(n.context);
    }
    notifications.clear();
}

// ---- Script outputs ----

ScriptPlayableOutput* ScriptPlayableOutput::Create(PlayableGraph& graph, const char* name)
{
    ScriptPlayableOutput* output = VX_NEW(ScriptPlayableOutput, kMemDirector, graph);
    output->id = int32_t(ComputeCrc32(name, name ? std::strlen(name) : 0));
    PlayableGraph::AddOutput(graph, output);
    return output;
}

ScriptingClassPtr ScriptPlayableOutput::GetScriptClass() const { return CoreClass(&CoreModuleScriptingClassTable::scriptPlayableOutput); }

bool ScriptPlayableOutput::IsOfScriptType(ScriptingClassPtr klass) const
{
    return klass == GetScriptClass() || klass == CoreClass(&CoreModuleScriptingClassTable::scriptPlayableOutput);
}

void ScriptPlayableOutput::GetProcessCallbacks(dynamic_array<ProcessCallbackRequest>& list) const
{
    list.push_back(ProcessCallbackRequest{&ScriptPlayableOutput::ProcessOutputs, kDirectorUpdate, &ScriptPlayableOutput::IsIdle});
}

// Quiet playables do nothing in ProcessFrame: such a graph needs no walk at all.
bool ScriptPlayableOutput::IsIdle(const PlayableOutput& output) { return output.order.IsCurrent(*output.graph) && output.order.IsQuiet(); }

void ScriptPlayableOutput::ProcessOutputs(PlayableOutput* const* outputs, size_t count, int32_t)
{
    for (size_t i = 0; i < count; ++i)
    {
        // The outputs and their graphs lie wherever they were made: each is requested ahead, the
        // graph once its output has arrived.
        if (i + 8 < count)
            __builtin_prefetch(outputs[i + 8]);
        if (i + 4 < count)
            __builtin_prefetch(outputs[i + 4]->graph);
        PlayableOutput* output = outputs[i];
        if (IsIdle(*output))
            continue;
        Playable* source = output->GetSourcePlayable();
        if (source == nullptr)
            continue;
        PlayableGraph& graph = *output->graph;
        if (graph.isEvaluating)
        {
            ErrorString(kRecursiveEvaluation);
            continue;
        }
        graph.isEvaluating = 1;
        EvaluationFrame frame;
        frame.frameId = source->lastFrameId;
        frame.deltaTime = graph.lastDeltaTime;
        frame.evaluationKind = kEvaluationPlayback;
        frame.userData = output->GetUserData();
        frame.output = output;
        bool jobSafe = true;
        PlayableTraversalContext visit{&frame, source, nullptr, output->sourceOutputPort, graph.lastDeltaTime, 1.0f, false, &jobSafe};
        PlayableGraph::Traverse(&ScriptPlayableOutput::ProcessFrameVisitor, visit);
        graph.isEvaluating = 0;
    }
}

bool ScriptPlayableOutput::ProcessFrameVisitor(PlayableTraversalContext& visit)
{
    Playable& playable = *visit.playable;
    if (visit.frame->effectiveParentDelay > 0 || playable.GetPlayState() != kPlayStatePlaying)
        return false;
    playable.ProcessFrame(visit);
    return true;
}
