#pragma once
// Native halves of the managed PlayableDirector's internal calls; a null or destroyed director
// raises NullReferenceException.
#include "Runtime/Director/Core/HPlayable.h"
#include "Runtime/Scripting/Bindings/BindingHelpers.h"
#include "Runtime/Scripting/Bindings/InternalCallRegistration.h"

namespace PlayableDirectorBindings
{
void set_time(ScriptingObjectPtr self, double time);
VX_INTERNAL_CALL("VexalEngine.Playables.PlayableDirector::set_time", set_time);
double get_time(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Playables.PlayableDirector::get_time", get_time);
void Evaluate(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Playables.PlayableDirector::Evaluate", Evaluate);
void Play(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Playables.PlayableDirector::Play", Play);
void Stop(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Playables.PlayableDirector::Stop", Stop);
void Pause(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Playables.PlayableDirector::Pause", Pause);
ScriptingObjectPtr GetGenericBinding(ScriptingObjectPtr self, ScriptingObjectPtr key);
VX_INTERNAL_CALL("VexalEngine.Playables.PlayableDirector::GetGenericBinding", GetGenericBinding);
ScriptingObjectPtr GetReferenceValue_Injected(ScriptingObjectPtr self, int32_t* id, ScriptingBool* found);
VX_INTERNAL_CALL("VexalEngine.Playables.PlayableDirector::GetReferenceValue_Injected", GetReferenceValue_Injected);
int32_t GetWrapMode(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Playables.PlayableDirector::GetWrapMode", GetWrapMode);
void GetGraphHandle_Injected(ScriptingObjectPtr self, HPlayableGraph* graph);
VX_INTERNAL_CALL("VexalEngine.Playables.PlayableDirector::GetGraphHandle_Injected", GetGraphHandle_Injected);
ScriptingObjectPtr Internal_GetPlayableAsset(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Playables.PlayableDirector::Internal_GetPlayableAsset", Internal_GetPlayableAsset);
} // namespace PlayableDirectorBindings
