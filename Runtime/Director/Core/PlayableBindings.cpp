#include "Runtime/Director/Core/PlayableBindings.h"
#include "Runtime/Director/Core/PlayableGraph.h"
#include "Runtime/Director/Core/PlayableManager.h"
#include "Runtime/Logging/LogAssert.h"

// ---- Validation ----

PlayableGraph* ValidateGraphHandle(const HPlayableGraph& graph, ScriptingExceptionPtr* exception)
{
    if (PlayableGraph* target = HandleTarget<PlayableGraph>(graph))
    {
        TakeBackFromOwner(*target);
        return target;
    }
    *exception = graph.m_Handle == nullptr ? Scripting::CreateNullReferenceExceptionFormatted("The PlayableGraph is null.")
                                           : Scripting::CreateArgumentException("The PlayableGraph is invalid. It has either been Disposed or was never created.");
    return nullptr;
}

PlayableOutput* ValidateOutputHandle(const HPlayableOutput& output, ScriptingExceptionPtr* exception)
{
    if (PlayableOutput* target = HandleTarget<PlayableOutput>(output))
    {
        if (target->graph != nullptr)
            TakeBackFromOwner(*target->graph);
        return target;
    }
    *exception = IsNullHandle(output) ? Scripting::CreateNullReferenceExceptionFormatted("The PlayableOutput is null.")
                                      : Scripting::CreateArgumentException("The PlayableOutput is invalid. It has either been Disposed or was never created.");
    return nullptr;
}

bool ValidatePlayableHandleOrNull(const HPlayable& playable, ScriptingExceptionPtr* exception)
{
    if (playable.m_Handle == nullptr || IsValidHandle(playable))
        return true;
    *exception = Scripting::CreateArgumentException("The Playable is invalid. It has either been Disposed or was never created.");
    return false;
}

Playable* ValidatePlayable(const HPlayable& playable, ScriptingExceptionPtr* exception)
{
    if (!ValidatePlayableHandleOrNull(playable, exception))
        return nullptr;
    if (playable.m_Handle == nullptr)
    {
        *exception = Scripting::CreateArgumentNullException("The Playable is null.");
        return nullptr;
    }
    Playable* target = HandleTarget<Playable>(playable);
    if (target != nullptr && target->graph != nullptr)
        TakeBackFromOwner(*target->graph);
    return target;
}

bool ValidatePlayableInGraph(const HPlayableGraph& graph, const HPlayable& playable, ScriptingExceptionPtr* exception)
{
    PlayableGraph* target = ValidateGraphHandle(graph, exception);
    if (target == nullptr)
        return false;
    Playable* p = ValidatePlayable(playable, exception);
    return p != nullptr && p->graph == target;
}

// ---- PlayableGraph ----

namespace PlayableGraphBindings
{
bool IsPlaying(const HPlayableGraph& graph, ScriptingExceptionPtr* exception)
{
    PlayableGraph* g = ValidateGraphHandle(graph, exception);
    return g && PlayableGraph::IsPlaying(*g);
}

ScriptingObjectPtr GetResolver(const HPlayableGraph& graph, ScriptingExceptionPtr* exception)
{
    PlayableGraph* g = ValidateGraphHandle(graph, exception);
    return g && g->resolver.HasHandle() ? ScriptingGCHandleResolve(g->resolver) : nullptr;
}

int32_t GetPlayableCount(const HPlayableGraph& graph, ScriptingExceptionPtr* exception)
{
    PlayableGraph* g = ValidateGraphHandle(graph, exception);
    return g ? g->playableCount : 0;
}

int32_t GetRootPlayableCount(const HPlayableGraph& graph, ScriptingExceptionPtr* exception)
{
    PlayableGraph* g = ValidateGraphHandle(graph, exception);
    return g ? PlayableGraph::GetRootPlayableCount(*g) : 0;
}

HPlayable GetRootPlayableInternal(const HPlayableGraph& graph, int32_t index, ScriptingExceptionPtr* exception)
{
    PlayableGraph* g = ValidateGraphHandle(graph, exception);
    return g ? PlayableGraph::GetRootPlayable(*g, index) : HPlayable{nullptr, 0};
}

bool CreateScriptOutputInternal(const HPlayableGraph& graph, const char* name, HPlayableOutput* output, ScriptingExceptionPtr* exception)
{
    PlayableGraph* g = ValidateGraphHandle(graph, exception);
    if (g == nullptr)
        return false;
    *output = ScriptPlayableOutput::Create(*g, name)->GetHandle();
    return true;
}

HPlayable CreatePlayableHandle(const HPlayableGraph& graph, ScriptingExceptionPtr* exception)
{
    PlayableGraph* g = ValidateGraphHandle(graph, exception);
    return g ? PlayableGraph::CreatePlayable(*g, kOutputAny, nullptr)->GetHandle() : HPlayable{nullptr, 0};
}

bool ConnectInternal(const HPlayableGraph& graph, const HPlayable& source, int32_t sourcePort, const HPlayable& destination, int32_t destinationPort,
                     ScriptingExceptionPtr* exception)
{
    if (ValidateGraphHandle(graph, exception) == nullptr)
        return false;
    // A null or stale source connects nothing into the port.
    Playable* from = HandleTarget<Playable>(source);
    if (from != nullptr && !ValidatePlayableInGraph(graph, source, exception))
        return false;
    if (!ValidatePlayableInGraph(graph, destination, exception))
        return false;
    Playable* to = HandleTarget<Playable>(destination);
    if (to->restrictions & kPlayableInputsLocked)
    {
        ErrorString("Cannot change inputs on playables where canChangeInputs is false.");
        return false;
    }
    return Playable::Connect(from, to, sourcePort, destinationPort);
}
} // namespace PlayableGraphBindings

// ---- PlayableHandle ----

namespace PlayableHandleBindings
{
ScriptingObjectPtr GetPlayableType(const HPlayable& handle, ScriptingExceptionPtr* exception)
{
    Playable* p = ValidatePlayable(handle, exception);
    ScriptingClassPtr klass = p ? p->GetScriptClass() : nullptr;
    return klass ? ScriptingClassGetTypeObject(klass) : nullptr;
}

ScriptingObjectPtr GetScriptInstance(const HPlayable& handle)
{
    Playable* p = HandleTarget<Playable>(handle);
    return p ? p->GetScriptInstance() : nullptr;
}

void SetScriptInstance(const HPlayable& handle, ScriptingObjectPtr instance, ScriptingExceptionPtr* exception)
{
    if (Playable* p = ValidatePlayable(handle, exception))
        p->SetScriptInstance(instance);
}

void Play(const HPlayable& handle, ScriptingExceptionPtr* exception)
{
    if (Playable* p = ValidatePlayable(handle, exception))
        p->Play();
}

void Pause(const HPlayable& handle, ScriptingExceptionPtr* exception)
{
    if (Playable* p = ValidatePlayable(handle, exception))
        p->Pause();
}

int32_t GetPlayState(const HPlayable& handle, ScriptingExceptionPtr* exception)
{
    Playable* p = ValidatePlayable(handle, exception);
    return p ? p->GetPlayState() : 0;
}

void SetSpeed(const HPlayable& handle, double speed, ScriptingExceptionPtr* exception)
{
    if (Playable* p = ValidatePlayable(handle, exception))
        p->speed = speed;
}

double GetTime(const HPlayable& handle, ScriptingExceptionPtr* exception)
{
    Playable* p = ValidatePlayable(handle, exception);
    return p ? p->GetTime() : 0.0;
}

void SetTime(const HPlayable& handle, double time, ScriptingExceptionPtr* exception)
{
    if (Playable* p = ValidatePlayable(handle, exception))
        p->SetTime(time);
}

void SetDuration(const HPlayable& handle, double duration, ScriptingExceptionPtr* exception)
{
    if (Playable* p = ValidatePlayable(handle, exception))
        p->duration = duration;
}

void SetPropagateSetTime(const HPlayable& handle, bool value, ScriptingExceptionPtr* exception)
{
    if (Playable* p = ValidatePlayable(handle, exception))
        p->SetFlag(kPlayablePropagateSetTime, value);
}

HPlayableGraph GetGraph(const HPlayable& handle, ScriptingExceptionPtr* exception)
{
    Playable* p = ValidatePlayable(handle, exception);
    return p && p->graph ? p->graph->GetHandle() : HPlayableGraph{nullptr, 0};
}

int32_t GetInputCount(const HPlayable& handle, ScriptingExceptionPtr* exception)
{
    Playable* p = ValidatePlayable(handle, exception);
    return p ? p->GetInputCount() : 0;
}

void SetInputCount(const HPlayable& handle, int32_t count, ScriptingExceptionPtr* exception)
{
    if (Playable* p = ValidatePlayable(handle, exception))
        p->SetInputCount(count);
}

HPlayable GetInputHandle(const HPlayable& handle, int32_t index, ScriptingExceptionPtr* exception)
{
    Playable* p = ValidatePlayable(handle, exception);
    if (p == nullptr || index < 0 || index >= p->GetInputCount() || p->GetInput(index) == nullptr)
        return HPlayable{nullptr, 0};
    return p->GetInput(index)->GetHandle();
}

void SetInputWeightFromIndex(const HPlayable& handle, int32_t index, float weight, ScriptingExceptionPtr* exception)
{
    Playable* p = ValidatePlayable(handle, exception);
    if (p == nullptr)
        return;
    if (p->restrictions & kPlayableWeightsLocked)
    {
        ErrorString("Cannot change weights on playables where canSetWeights is false.");
        return;
    }
    p->SetInputWeight(index, weight);
}

float GetInputWeightFromIndex(const HPlayable& handle, int32_t index, ScriptingExceptionPtr* exception)
{
    Playable* p = ValidatePlayable(handle, exception);
    return p ? p->GetInputWeight(index) : 0.0f;
}

void SetInputWeight(const HPlayable& handle, const HPlayable& input, float weight, ScriptingExceptionPtr* exception)
{
    Playable* p = ValidatePlayable(handle, exception);
    if (p == nullptr)
        return;
    Playable* fed = ValidatePlayable(input, exception);
    if (fed == nullptr)
        return;
    int32_t index = Playable::FindInputIndex(p, fed);
    if (index >= 0)
        p->SetInputWeight(index, weight);
}

double GetPreviousTime(const HPlayable& handle, ScriptingExceptionPtr* exception)
{
    Playable* p = ValidatePlayable(handle, exception);
    return p ? p->previousTime : 0.0;
}

void SetTraversalMode(const HPlayable& handle, int32_t mode, ScriptingExceptionPtr* exception)
{
    if (Playable* p = ValidatePlayable(handle, exception))
        p->SetPassthrough((mode & 1) != 0);
}
} // namespace PlayableHandleBindings

// ---- PlayableOutputHandle ----

namespace PlayableOutputHandleBindings
{
ScriptingObjectPtr GetPlayableOutputType(const HPlayableOutput& output, ScriptingExceptionPtr* exception)
{
    PlayableOutput* o = ValidateOutputHandle(output, exception);
    ScriptingClassPtr klass = o ? o->GetScriptClass() : nullptr;
    return klass ? ScriptingClassGetTypeObject(klass) : nullptr;
}

void SetReferenceObject(const HPlayableOutput& output, ScriptingObjectPtr object, ScriptingExceptionPtr* exception)
{
    if (PlayableOutput* o = ValidateOutputHandle(output, exception))
    {
        Object* native = GetNativeObjectOrNull(object);
        o->referenceObject = native ? native->GetInstanceID() : 0;
    }
}

HPlayable GetSourcePlayable(const HPlayableOutput& output, ScriptingExceptionPtr* exception)
{
    PlayableOutput* o = ValidateOutputHandle(output, exception);
    Playable* source = o ? o->GetSourcePlayable() : nullptr;
    return source ? source->GetHandle() : HPlayable{nullptr, 0};
}

void SetSourcePlayable(const HPlayableOutput& output, const HPlayable& playable, ScriptingExceptionPtr* exception)
{
    PlayableOutput* o = ValidateOutputHandle(output, exception);
    if (o == nullptr || !ValidatePlayableHandleOrNull(playable, exception))
        return;
    o->SetSourcePlayable(HandleTarget<Playable>(playable)); // a playable of another kind is refused silently
}

int32_t GetSourceOutputPort(const HPlayableOutput& output, ScriptingExceptionPtr* exception)
{
    PlayableOutput* o = ValidateOutputHandle(output, exception);
    return o ? o->sourceOutputPort : -1;
}

void SetSourceOutputPort(const HPlayableOutput& output, int32_t port, ScriptingExceptionPtr* exception)
{
    if (PlayableOutput* o = ValidateOutputHandle(output, exception))
        o->SetSourceOutputPort(port);
}

void SetWeight(const HPlayableOutput& output, float weight, ScriptingExceptionPtr* exception)
{
    if (PlayableOutput* o = ValidateOutputHandle(output, exception))
        o->weight = weight;
}
} // namespace PlayableOutputHandleBindings

// ---- The internal calls ----

namespace PlayableInternalCalls
{
using namespace PlayableGraphBindings;

ScriptingBool PlayableGraph_IsValid_Injected(HPlayableGraph* self) { return HandleVersionMatches(*self); }
ScriptingBool PlayableGraph_IsPlaying_Injected(HPlayableGraph* self)
{
    return Raising([&](ScriptingExceptionPtr* e) { return IsPlaying(*self, e); });
}
ScriptingObjectPtr PlayableGraph_GetResolver_Injected(HPlayableGraph* self)
{
    return Raising([&](ScriptingExceptionPtr* e) { return GetResolver(*self, e); });
}
int32_t PlayableGraph_GetPlayableCount_Injected(HPlayableGraph* self)
{
    return Raising([&](ScriptingExceptionPtr* e) { return GetPlayableCount(*self, e); });
}
int32_t PlayableGraph_GetRootPlayableCount_Injected(HPlayableGraph* self)
{
    return Raising([&](ScriptingExceptionPtr* e) { return GetRootPlayableCount(*self, e); });
}
void PlayableGraph_GetRootPlayableInternal_Injected(HPlayableGraph* self, int32_t index, HPlayable* result)
{
    *result = Raising([&](ScriptingExceptionPtr* e) { return GetRootPlayableInternal(*self, index, e); });
}
ScriptingBool PlayableGraph_CreateScriptOutputInternal_Injected(HPlayableGraph* self, ScriptingStringPtr name, HPlayableOutput* output)
{
    core::string text = name ? ScriptingStringToUTF8(name) : core::string();
    return Raising([&](ScriptingExceptionPtr* e) { return CreateScriptOutputInternal(*self, name ? text.c_str() : nullptr, output, e); });
}
ScriptingBool PlayableGraph_CreatePlayableHandle_Injected(HPlayableGraph* self, HPlayable* handle)
{
    *handle = Raising([&](ScriptingExceptionPtr* e) { return CreatePlayableHandle(*self, e); });
    return IsValidHandle(*handle);
}
ScriptingBool PlayableGraph_ConnectInternal_Injected(HPlayableGraph* self, HPlayable* source, int32_t sourcePort, HPlayable* destination, int32_t destinationPort)
{
    return Raising([&](ScriptingExceptionPtr* e) { return ConnectInternal(*self, *source, sourcePort, *destination, destinationPort, e); });
}

ScriptingBool PlayableHandle_IsValid_Injected(HPlayable* self) { return HandleVersionMatches(*self); }
ScriptingObjectPtr PlayableHandle_GetPlayableType_Injected(HPlayable* self)
{
    return Raising([&](ScriptingExceptionPtr* e) { return PlayableHandleBindings::GetPlayableType(*self, e); });
}
ScriptingObjectPtr PlayableHandle_GetScriptInstance_Injected(HPlayable* self) { return PlayableHandleBindings::GetScriptInstance(*self); }
void PlayableHandle_SetScriptInstance_Injected(HPlayable* self, ScriptingObjectPtr instance)
{
    Raising([&](ScriptingExceptionPtr* e) { PlayableHandleBindings::SetScriptInstance(*self, instance, e); });
}
void PlayableHandle_Play_Injected(HPlayable* self)
{
    Raising([&](ScriptingExceptionPtr* e) { PlayableHandleBindings::Play(*self, e); });
}
void PlayableHandle_Pause_Injected(HPlayable* self)
{
    Raising([&](ScriptingExceptionPtr* e) { PlayableHandleBindings::Pause(*self, e); });
}
int32_t PlayableHandle_GetPlayState_Injected(HPlayable* self)
{
    return Raising([&](ScriptingExceptionPtr* e) { return PlayableHandleBindings::GetPlayState(*self, e); });
}
void PlayableHandle_SetSpeed_Injected(HPlayable* self, double speed)
{
    Raising([&](ScriptingExceptionPtr* e) { PlayableHandleBindings::SetSpeed(*self, speed, e); });
}
double PlayableHandle_GetTime_Injected(HPlayable* self)
{
    return Raising([&](ScriptingExceptionPtr* e) { return PlayableHandleBindings::GetTime(*self, e); });
}
void PlayableHandle_SetTime_Injected(HPlayable* self, double time)
{
    Raising([&](ScriptingExceptionPtr* e) { PlayableHandleBindings::SetTime(*self, time, e); });
}
void PlayableHandle_SetDuration_Injected(HPlayable* self, double duration)
{
    Raising([&](ScriptingExceptionPtr* e) { PlayableHandleBindings::SetDuration(*self, duration, e); });
}
void PlayableHandle_SetPropagateSetTime_Injected(HPlayable* self, ScriptingBool value)
{
    Raising([&](ScriptingExceptionPtr* e) { PlayableHandleBindings::SetPropagateSetTime(*self, ScriptingBoolToBool(value), e); });
}
void PlayableHandle_GetGraph_Injected(HPlayable* self, HPlayableGraph* graph)
{
    *graph = Raising([&](ScriptingExceptionPtr* e) { return PlayableHandleBindings::GetGraph(*self, e); });
}
int32_t PlayableHandle_GetInputCount_Injected(HPlayable* self)
{
    return Raising([&](ScriptingExceptionPtr* e) { return PlayableHandleBindings::GetInputCount(*self, e); });
}
void PlayableHandle_SetInputCount_Injected(HPlayable* self, int32_t count)
{
    Raising([&](ScriptingExceptionPtr* e) { PlayableHandleBindings::SetInputCount(*self, count, e); });
}
void PlayableHandle_GetInputHandle_Injected(HPlayable* self, int32_t index, HPlayable* input)
{
    *input = Raising([&](ScriptingExceptionPtr* e) { return PlayableHandleBindings::GetInputHandle(*self, index, e); });
}
void PlayableHandle_SetInputWeightFromIndex_Injected(HPlayable* self, int32_t index, float weight)
{
    Raising([&](ScriptingExceptionPtr* e) { PlayableHandleBindings::SetInputWeightFromIndex(*self, index, weight, e); });
}
float PlayableHandle_GetInputWeightFromIndex_Injected(HPlayable* self, int32_t index)
{
    return Raising([&](ScriptingExceptionPtr* e) { return PlayableHandleBindings::GetInputWeightFromIndex(*self, index, e); });
}
void PlayableHandle_SetInputWeight_Injected(HPlayable* self, HPlayable* input, float weight)
{
    Raising([&](ScriptingExceptionPtr* e) { PlayableHandleBindings::SetInputWeight(*self, *input, weight, e); });
}
double PlayableHandle_GetPreviousTime_Injected(HPlayable* self)
{
    return Raising([&](ScriptingExceptionPtr* e) { return PlayableHandleBindings::GetPreviousTime(*self, e); });
}
void PlayableHandle_SetTraversalMode_Injected(HPlayable* self, int32_t mode)
{
    Raising([&](ScriptingExceptionPtr* e) { PlayableHandleBindings::SetTraversalMode(*self, mode, e); });
}

ScriptingBool PlayableOutputHandle_IsValid_Injected(HPlayableOutput* self) { return HandleVersionMatches(*self); }
ScriptingObjectPtr PlayableOutputHandle_GetPlayableOutputType_Injected(HPlayableOutput* self)
{
    return Raising([&](ScriptingExceptionPtr* e) { return PlayableOutputHandleBindings::GetPlayableOutputType(*self, e); });
}
void PlayableOutputHandle_SetReferenceObject_Injected(HPlayableOutput* self, ScriptingObjectPtr object)
{
    Raising([&](ScriptingExceptionPtr* e) { PlayableOutputHandleBindings::SetReferenceObject(*self, object, e); });
}
void PlayableOutputHandle_GetSourcePlayable_Injected(HPlayableOutput* self, HPlayable* playable)
{
    *playable = Raising([&](ScriptingExceptionPtr* e) { return PlayableOutputHandleBindings::GetSourcePlayable(*self, e); });
}
void PlayableOutputHandle_SetSourcePlayable_Injected(HPlayableOutput* self, HPlayable* playable)
{
    Raising([&](ScriptingExceptionPtr* e) { PlayableOutputHandleBindings::SetSourcePlayable(*self, *playable, e); });
}
int32_t PlayableOutputHandle_GetSourceOutputPort_Injected(HPlayableOutput* self)
{
    return Raising([&](ScriptingExceptionPtr* e) { return PlayableOutputHandleBindings::GetSourceOutputPort(*self, e); });
}
void PlayableOutputHandle_SetSourceOutputPort_Injected(HPlayableOutput* self, int32_t port)
{
    Raising([&](ScriptingExceptionPtr* e) { PlayableOutputHandleBindings::SetSourceOutputPort(*self, port, e); });
}
void PlayableOutputHandle_SetWeight_Injected(HPlayableOutput* self, float weight)
{
    Raising([&](ScriptingExceptionPtr* e) { PlayableOutputHandleBindings::SetWeight(*self, weight, e); });
}
} // namespace PlayableInternalCalls
