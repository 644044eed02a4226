#pragma once
// Native halves of the managed PlayableGraph, PlayableHandle and PlayableOutputHandle: each
// binding validates its handles, leaves a failed check's exception in the slot and answers a
// neutral value; the internal calls below raise it once the binding has returned.
#include <type_traits>
#include "Runtime/Director/Core/HPlayable.h"
#include "Runtime/Scripting/Bindings/BindingHelpers.h"
#include "Runtime/Scripting/Bindings/InternalCallRegistration.h"

class Playable;
class PlayableGraph;
class PlayableOutput;

// Runs the binding with an exception slot and raises what it left there.
template <class F>
auto Raising(F&& binding)
{
    ScriptingExceptionPtr exception = nullptr;
    if constexpr (std::is_void_v<decltype(binding(&exception))>)
    {
        binding(&exception);
        RaiseIfSet(exception);
    }
    else
    {
        auto result = binding(&exception);
        RaiseIfSet(exception);
        return result;
    }
}

// Each answers the target, or null with the exception in the slot (none for a null playable).
PlayableGraph* ValidateGraphHandle(const HPlayableGraph& graph, ScriptingExceptionPtr* exception);
PlayableOutput* ValidateOutputHandle(const HPlayableOutput& output, ScriptingExceptionPtr* exception);
bool ValidatePlayableHandleOrNull(const HPlayable& playable, ScriptingExceptionPtr* exception);
// A playable is required: the null handle raises ArgumentNullException.
Playable* ValidatePlayable(const HPlayable& playable, ScriptingExceptionPtr* exception);
// Also false, without an exception, when the playable belongs to another graph.
bool ValidatePlayableInGraph(const HPlayableGraph& graph, const HPlayable& playable, ScriptingExceptionPtr* exception);

// A new output of class Output (made by `Output::Create(graph, name)`) named by the managed
// name, a null name staying null; its handle written, false on an invalid graph.
template <class Output>
ScriptingBool CreateNamedOutput(const HPlayableGraph& graph, ScriptingStringPtr name, HPlayableOutput* handle)
{
    const bool named = name != nullptr;
    core::string text = named ? ScriptingStringToUTF8(name) : core::string();
    return Raising([&](ScriptingExceptionPtr* e) {
        PlayableGraph* g = ValidateGraphHandle(graph, e);
        if (g == nullptr)
            return ScriptingBool(false);
        *handle = Output::Create(*g, named ? text.c_str() : nullptr)->GetHandle();
        return ScriptingBool(true);
    });
}

namespace PlayableGraphBindings
{
bool IsPlaying(const HPlayableGraph& graph, ScriptingExceptionPtr* exception);
ScriptingObjectPtr GetResolver(const HPlayableGraph& graph, ScriptingExceptionPtr* exception);
int32_t GetPlayableCount(const HPlayableGraph& graph, ScriptingExceptionPtr* exception);
int32_t GetRootPlayableCount(const HPlayableGraph& graph, ScriptingExceptionPtr* exception);
HPlayable GetRootPlayableInternal(const HPlayableGraph& graph, int32_t index, ScriptingExceptionPtr* exception);
bool CreateScriptOutputInternal(const HPlayableGraph& graph, const char* name, HPlayableOutput* output, ScriptingExceptionPtr* exception);
HPlayable CreatePlayableHandle(const HPlayableGraph& graph, ScriptingExceptionPtr* exception);
bool ConnectInternal(const HPlayableGraph& graph, const HPlayable& source, int32_t sourcePort, const HPlayable& destination, int32_t destinationPort,
                     ScriptingExceptionPtr* exception);
} // namespace PlayableGraphBindings

namespace PlayableHandleBindings
{
ScriptingObjectPtr GetPlayableType(const HPlayable& handle, ScriptingExceptionPtr* exception);
ScriptingObjectPtr GetScriptInstance(const HPlayable& handle);
void SetScriptInstance(const HPlayable& handle, ScriptingObjectPtr instance, ScriptingExceptionPtr* exception);
void Play(const HPlayable& handle, ScriptingExceptionPtr* exception);
void Pause(const HPlayable& handle, ScriptingExceptionPtr* exception);
int32_t GetPlayState(const HPlayable& handle, ScriptingExceptionPtr* exception);
void SetSpeed(const HPlayable& handle, double speed, ScriptingExceptionPtr* exception);
double GetTime(const HPlayable& handle, ScriptingExceptionPtr* exception);
void SetTime(const HPlayable& handle, double time, ScriptingExceptionPtr* exception);
void SetDuration(const HPlayable& handle, double duration, ScriptingExceptionPtr* exception);
void SetPropagateSetTime(const HPlayable& handle, bool value, ScriptingExceptionPtr* exception);
HPlayableGraph GetGraph(const HPlayable& handle, ScriptingExceptionPtr* exception);
int32_t GetInputCount(const HPlayable& handle, ScriptingExceptionPtr* exception);
void SetInputCount(const HPlayable& handle, int32_t count, ScriptingExceptionPtr* exception);
HPlayable GetInputHandle(const HPlayable& handle, int32_t index, ScriptingExceptionPtr* exception);
void SetInputWeightFromIndex(const HPlayable& handle, int32_t index, float weight, ScriptingExceptionPtr* exception);
float GetInputWeightFromIndex(const HPlayable& handle, int32_t index, ScriptingExceptionPtr* exception);
void SetInputWeight(const HPlayable& handle, const HPlayable& input, float weight, ScriptingExceptionPtr* exception);
double GetPreviousTime(const HPlayable& handle, ScriptingExceptionPtr* exception);
void SetTraversalMode(const HPlayable& handle, int32_t mode, ScriptingExceptionPtr* exception);
} // namespace PlayableHandleBindings

namespace PlayableOutputHandleBindings
{
ScriptingObjectPtr GetPlayableOutputType(const HPlayableOutput& output, ScriptingExceptionPtr* exception);
void SetReferenceObject(const HPlayableOutput& output, ScriptingObjectPtr object, ScriptingExceptionPtr* exception);
HPlayable GetSourcePlayable(const HPlayableOutput& output, ScriptingExceptionPtr* exception);
void SetSourcePlayable(const HPlayableOutput& output, const HPlayable& playable, ScriptingExceptionPtr* exception);
int32_t GetSourceOutputPort(const HPlayableOutput& output, ScriptingExceptionPtr* exception);
void SetSourceOutputPort(const HPlayableOutput& output, int32_t port, ScriptingExceptionPtr* exception);
void SetWeight(const HPlayableOutput& output, float weight, ScriptingExceptionPtr* exception);
} // namespace PlayableOutputHandleBindings

// ---- The internal calls: value types by address, results raised after the binding ----
namespace PlayableInternalCalls
{
ScriptingBool PlayableGraph_IsValid_Injected(HPlayableGraph* self);
VX_INTERNAL_CALL("VexalEngine.Playables.PlayableGraph::IsValid_Injected", PlayableGraph_IsValid_Injected);
ScriptingBool PlayableGraph_IsPlaying_Injected(HPlayableGraph* self);
VX_INTERNAL_CALL("VexalEngine.Playables.PlayableGraph::IsPlaying_Injected", PlayableGraph_IsPlaying_Injected);
ScriptingObjectPtr PlayableGraph_GetResolver_Injected(HPlayableGraph* self);
VX_INTERNAL_CALL("VexalEngine.Playables.PlayableGraph::GetResolver_Injected", PlayableGraph_GetResolver_Injected);
int32_t PlayableGraph_GetPlayableCount_Injected(HPlayableGraph* self);
VX_INTERNAL_CALL("VexalEngine.Playables.PlayableGraph::GetPlayableCount_Injected", PlayableGraph_GetPlayableCount_Injected);
int32_t PlayableGraph_GetRootPlayableCount_Injected(HPlayableGraph* self);
VX_INTERNAL_CALL("VexalEngine.Playables.PlayableGraph::GetRootPlayableCount_Injected", PlayableGraph_GetRootPlayableCount_Injected);
void PlayableGraph_GetRootPlayableInternal_Injected(HPlayableGraph* self, int32_t index, HPlayable* result);
VX_INTERNAL_CALL("VexalEngine.Playables.PlayableGraph::GetRootPlayableInternal_Injected", PlayableGraph_GetRootPlayableInternal_Injected);
ScriptingBool PlayableGraph_CreateScriptOutputInternal_Injected(HPlayableGraph* self, ScriptingStringPtr name, HPlayableOutput* output);
VX_INTERNAL_CALL("VexalEngine.Playables.PlayableGraph::CreateScriptOutputInternal_Injected", PlayableGraph_CreateScriptOutputInternal_Injected);
ScriptingBool PlayableGraph_CreatePlayableHandle_Injected(HPlayableGraph* self, HPlayable* handle);
VX_INTERNAL_CALL("VexalEngine.Playables.PlayableGraph::CreatePlayableHandle_Injected", PlayableGraph_CreatePlayableHandle_Injected);
ScriptingBool PlayableGraph_ConnectInternal_Injected(HPlayableGraph* self, HPlayable* source, int32_t sourcePort, HPlayable* destination, int32_t destinationPort);
VX_INTERNAL_CALL("VexalEngine.Playables.PlayableGraph::ConnectInternal_Injected", PlayableGraph_ConnectInternal_Injected);

ScriptingBool PlayableHandle_IsValid_Injected(HPlayable* self);
VX_INTERNAL_CALL("VexalEngine.Playables.PlayableHandle::IsValid_Injected", PlayableHandle_IsValid_Injected);
ScriptingObjectPtr PlayableHandle_GetPlayableType_Injected(HPlayable* self);
VX_INTERNAL_CALL("VexalEngine.Playables.PlayableHandle::GetPlayableType_Injected", PlayableHandle_GetPlayableType_Injected);
ScriptingObjectPtr PlayableHandle_GetScriptInstance_Injected(HPlayable* self);
VX_INTERNAL_CALL("VexalEngine.Playables.PlayableHandle::GetScriptInstance_Injected", PlayableHandle_GetScriptInstance_Injected);
void PlayableHandle_SetScriptInstance_Injected(HPlayable* self, ScriptingObjectPtr instance);
VX_INTERNAL_CALL("VexalEngine.Playables.PlayableHandle::SetScriptInstance_Injected", PlayableHandle_SetScriptInstance_Injected);
void PlayableHandle_Play_Injected(HPlayable* self);
VX_INTERNAL_CALL("VexalEngine.Playables.PlayableHandle::Play_Injected", PlayableHandle_Play_Injected);
void PlayableHandle_Pause_Injected(HPlayable* self);
VX_INTERNAL_CALL("VexalEngine.Playables.PlayableHandle::Pause_Injected", PlayableHandle_Pause_Injected);
int32_t PlayableHandle_GetPlayState_Injected(HPlayable* self);
VX_INTERNAL_CALL("VexalEngine.Playables.PlayableHandle::GetPlayState_Injected", PlayableHandle_GetPlayState_Injected);
void PlayableHandle_SetSpeed_Injected(HPlayable* self, double speed);
VX_INTERNAL_CALL("VexalEngine.Playables.PlayableHandle::SetSpeed_Injected", PlayableHandle_SetSpeed_Injected);
double PlayableHandle_GetTime_Injected(HPlayable* self);
VX_INTERNAL_CALL("VexalEngine.Playables.PlayableHandle::GetTime_Injected", PlayableHandle_GetTime_Injected);
void PlayableHandle_SetTime_Injected(HPlayable* self, double time);
VX_INTERNAL_CALL("VexalEngine.Playables.PlayableHandle::SetTime_Injected", PlayableHandle_SetTime_Injected);
void PlayableHandle_SetDuration_Injected(HPlayable* self, double duration);
VX_INTERNAL_CALL("VexalEngine.Playables.PlayableHandle::SetDuration_Injected", PlayableHandle_SetDuration_Injected);
void PlayableHandle_SetPropagateSetTime_Injected(HPlayable* self, ScriptingBool value);
VX_INTERNAL_CALL("VexalEngine.Playables.PlayableHandle::SetPropagateSetTime_Injected", PlayableHandle_SetPropagateSetTime_Injected);
void PlayableHandle_GetGraph_Injected(HPlayable* self, HPlayableGraph* graph);
VX_INTERNAL_CALL("VexalEngine.Playables.PlayableHandle::GetGraph_Injected", PlayableHandle_GetGraph_Injected);
int32_t PlayableHandle_GetInputCount_Injected(HPlayable* self);
VX_INTERNAL_CALL("VexalEngine.Playables.PlayableHandle::GetInputCount_Injected", PlayableHandle_GetInputCount_Injected);
void PlayableHandle_SetInputCount_Injected(HPlayable* self, int32_t count);
VX_INTERNAL_CALL("VexalEngine.Playables.PlayableHandle::SetInputCount_Injected", PlayableHandle_SetInputCount_Injected);
void PlayableHandle_GetInputHandle_Injected(HPlayable* self, int32_t index, HPlayable* input);
VX_INTERNAL_CALL("VexalEngine.Playables.PlayableHandle::GetInputHandle_Injected", PlayableHandle_GetInputHandle_Injected);
void PlayableHandle_SetInputWeightFromIndex_Injected(HPlayable* self, int32_t index, float weight);
VX_INTERNAL_CALL("VexalEngine.Playables.PlayableHandle::SetInputWeightFromIndex_Injected", PlayableHandle_SetInputWeightFromIndex_Injected);
float PlayableHandle_GetInputWeightFromIndex_Injected(HPlayable* self, int32_t index);
VX_INTERNAL_CALL("VexalEngine.Playables.PlayableHandle::GetInputWeightFromIndex_Injected", PlayableHandle_GetInputWeightFromIndex_Injected);
void PlayableHandle_SetInputWeight_Injected(HPlayable* self, HPlayable* input, float weight);
VX_INTERNAL_CALL("VexalEngine.Playables.PlayableHandle::SetInputWeight_Injected", PlayableHandle_SetInputWeight_Injected);
double PlayableHandle_GetPreviousTime_Injected(HPlayable* self);
VX_INTERNAL_CALL("VexalEngine.Playables.PlayableHandle::GetPreviousTime_Injected", PlayableHandle_GetPreviousTime_Injected);
void PlayableHandle_SetTraversalMode_Injected(HPlayable* self, int32_t mode);
VX_INTERNAL_CALL("VexalEngine.Playables.PlayableHandle::SetTraversalMode_Injected", PlayableHandle_SetTraversalMode_Injected);

ScriptingBool PlayableOutputHandle_IsValid_Injected(HPlayableOutput* self);
VX_INTERNAL_CALL("VexalEngine.Playables.PlayableOutputHandle::IsValid_Injected", PlayableOutputHandle_IsValid_Injected);
ScriptingObjectPtr PlayableOutputHandle_GetPlayableOutputType_Injected(HPlayableOutput* self);
VX_INTERNAL_CALL("VexalEngine.Playables.PlayableOutputHandle::GetPlayableOutputType_Injected", PlayableOutputHandle_GetPlayableOutputType_Injected);
void PlayableOutputHandle_SetReferenceObject_Injected(HPlayableOutput* self, ScriptingObjectPtr object);
VX_INTERNAL_CALL("VexalEngine.Playables.PlayableOutputHandle::SetReferenceObject_Injected", PlayableOutputHandle_SetReferenceObject_Injected);
void PlayableOutputHandle_GetSourcePlayable_Injected(HPlayableOutput* self, HPlayable* playable);
VX_INTERNAL_CALL("VexalEngine.Playables.PlayableOutputHandle::GetSourcePlayable_Injected", PlayableOutputHandle_GetSourcePlayable_Injected);
void PlayableOutputHandle_SetSourcePlayable_Injected(HPlayableOutput* self, HPlayable* playable);
VX_INTERNAL_CALL("VexalEngine.Playables.PlayableOutputHandle::SetSourcePlayable_Injected", PlayableOutputHandle_SetSourcePlayable_Injected);
int32_t PlayableOutputHandle_GetSourceOutputPort_Injected(HPlayableOutput* self);
VX_INTERNAL_CALL("VexalEngine.Playables.PlayableOutputHandle::GetSourceOutputPort_Injected", PlayableOutputHandle_GetSourceOutputPort_Injected);
void PlayableOutputHandle_SetSourceOutputPort_Injected(HPlayableOutput* self, int32_t port);
VX_INTERNAL_CALL("VexalEngine.Playables.PlayableOutputHandle::SetSourceOutputPort_Injected", PlayableOutputHandle_SetSourceOutputPort_Injected);
void PlayableOutputHandle_SetWeight_Injected(HPlayableOutput* self, float weight);
VX_INTERNAL_CALL("VexalEngine.Playables.PlayableOutputHandle::SetWeight_Injected", PlayableOutputHandle_SetWeight_Injected);
} // namespace PlayableInternalCalls
