// Playable handles, output handles and graphs as scripts hold them: a node pointer and the version
// it had when the handle was taken, checked and used through internal calls.
#pragma once
#include "Host/ManagedRuntime/CoreLib/Reflection.h"
#include "Managed/Engine/InternalCallWrappers.h"
#include "Managed/Engine/PropertyName.h"
#include "Runtime/Export/PlayableBindingTypes.h"
#include "Runtime/Scripting/Bindings/InternalCallRegistration.h"

namespace VexalEngine::icalls
{
#define VX_PLAYABLE_HANDLE_ICALL(Call, Params, FunctionType) \
    VX_MANAGED_ICALL(PlayableHandle_##Call, "VexalEngine.Playables.PlayableHandle::" #Call "(VexalEngine.Playables.PlayableHandle&" Params ")", FunctionType)
VX_PLAYABLE_HANDLE_ICALL(IsValid_Injected, "", ScriptingBool (*)(HPlayable*));
VX_PLAYABLE_HANDLE_ICALL(GetPlayableType_Injected, "", ScriptingObjectPtr (*)(HPlayable*));
VX_PLAYABLE_HANDLE_ICALL(SetScriptInstance_Injected, ",System.Object", void (*)(HPlayable*, ScriptingObjectPtr));
VX_PLAYABLE_HANDLE_ICALL(GetScriptInstance_Injected, "", ScriptingObjectPtr (*)(HPlayable*));
VX_PLAYABLE_HANDLE_ICALL(GetPlayState_Injected, "", int32_t (*)(HPlayable*));
VX_PLAYABLE_HANDLE_ICALL(Play_Injected, "", void (*)(HPlayable*));
VX_PLAYABLE_HANDLE_ICALL(Pause_Injected, "", void (*)(HPlayable*));
VX_PLAYABLE_HANDLE_ICALL(SetSpeed_Injected, ",System.Double", void (*)(HPlayable*, double));
VX_PLAYABLE_HANDLE_ICALL(GetTime_Injected, "", double (*)(HPlayable*));
VX_PLAYABLE_HANDLE_ICALL(SetTime_Injected, ",System.Double", void (*)(HPlayable*, double));
VX_PLAYABLE_HANDLE_ICALL(GetPreviousTime_Injected, "", double (*)(HPlayable*));
VX_PLAYABLE_HANDLE_ICALL(SetDuration_Injected, ",System.Double", void (*)(HPlayable*, double));
VX_PLAYABLE_HANDLE_ICALL(SetPropagateSetTime_Injected, ",System.Boolean", void (*)(HPlayable*, ScriptingBool));
VX_PLAYABLE_HANDLE_ICALL(GetGraph_Injected, ",VexalEngine.Playables.PlayableGraph&", void (*)(HPlayable*, HPlayableGraph*));
VX_PLAYABLE_HANDLE_ICALL(GetInputCount_Injected, "", int32_t (*)(HPlayable*));
VX_PLAYABLE_HANDLE_ICALL(SetInputCount_Injected, ",System.Int32", void (*)(HPlayable*, int32_t));
VX_PLAYABLE_HANDLE_ICALL(SetInputWeight_Injected, ",VexalEngine.Playables.PlayableHandle&,System.Single", void (*)(HPlayable*, HPlayable*, float));
VX_PLAYABLE_HANDLE_ICALL(SetTraversalMode_Injected, ",VexalEngine.Playables.PlayableTraversalMode", void (*)(HPlayable*, int32_t));
VX_PLAYABLE_HANDLE_ICALL(GetInputHandle_Injected, ",System.Int32,VexalEngine.Playables.PlayableHandle&", void (*)(HPlayable*, int32_t, HPlayable*));
VX_PLAYABLE_HANDLE_ICALL(SetInputWeightFromIndex_Injected, ",System.Int32,System.Single", void (*)(HPlayable*, int32_t, float));
VX_PLAYABLE_HANDLE_ICALL(GetInputWeightFromIndex_Injected, ",System.Int32", float (*)(HPlayable*, int32_t));
#undef VX_PLAYABLE_HANDLE_ICALL

#define VX_PLAYABLE_GRAPH_ICALL(Call, Params, FunctionType) \
    VX_MANAGED_ICALL(PlayableGraph_##Call, "VexalEngine.Playables.PlayableGraph::" #Call "(VexalEngine.Playables.PlayableGraph&" Params ")", FunctionType)
VX_PLAYABLE_GRAPH_ICALL(IsValid_Injected, "", ScriptingBool (*)(HPlayableGraph*));
VX_PLAYABLE_GRAPH_ICALL(IsPlaying_Injected, "", ScriptingBool (*)(HPlayableGraph*));
VX_PLAYABLE_GRAPH_ICALL(GetResolver_Injected, "", ScriptingObjectPtr (*)(HPlayableGraph*));
VX_PLAYABLE_GRAPH_ICALL(GetPlayableCount_Injected, "", int32_t (*)(HPlayableGraph*));
VX_PLAYABLE_GRAPH_ICALL(GetRootPlayableCount_Injected, "", int32_t (*)(HPlayableGraph*));
VX_PLAYABLE_GRAPH_ICALL(CreatePlayableHandle_Injected, ",VexalEngine.Playables.PlayableHandle&", ScriptingBool (*)(HPlayableGraph*, HPlayable*));
VX_PLAYABLE_GRAPH_ICALL(CreateScriptOutputInternal_Injected, ",System.String,VexalEngine.Playables.PlayableOutputHandle&",
                        ScriptingBool (*)(HPlayableGraph*, ScriptingStringPtr, HPlayableOutput*));
VX_PLAYABLE_GRAPH_ICALL(GetRootPlayableInternal_Injected, ",System.Int32,VexalEngine.Playables.PlayableHandle&", void (*)(HPlayableGraph*, int32_t, HPlayable*));
VX_PLAYABLE_GRAPH_ICALL(ConnectInternal_Injected, ",VexalEngine.Playables.PlayableHandle&,System.Int32,VexalEngine.Playables.PlayableHandle&,System.Int32",
                        ScriptingBool (*)(HPlayableGraph*, HPlayable*, int32_t, HPlayable*, int32_t));
#undef VX_PLAYABLE_GRAPH_ICALL

#define VX_PLAYABLE_OUTPUT_ICALL(Call, Params, FunctionType) \
    VX_MANAGED_ICALL(PlayableOutputHandle_##Call, "VexalEngine.Playables.PlayableOutputHandle::" #Call "(VexalEngine.Playables.PlayableOutputHandle&" Params ")", \
                     FunctionType)
VX_PLAYABLE_OUTPUT_ICALL(IsValid_Injected, "", ScriptingBool (*)(HPlayableOutput*));
VX_PLAYABLE_OUTPUT_ICALL(GetPlayableOutputType_Injected, "", ScriptingObjectPtr (*)(HPlayableOutput*));
VX_PLAYABLE_OUTPUT_ICALL(SetReferenceObject_Injected, ",VexalEngine.Object", void (*)(HPlayableOutput*, ScriptingObjectPtr));
VX_PLAYABLE_OUTPUT_ICALL(GetSourcePlayable_Injected, ",VexalEngine.Playables.PlayableHandle&", void (*)(HPlayableOutput*, HPlayable*));
VX_PLAYABLE_OUTPUT_ICALL(SetSourcePlayable_Injected, ",VexalEngine.Playables.PlayableHandle&", void (*)(HPlayableOutput*, HPlayable*));
VX_PLAYABLE_OUTPUT_ICALL(GetSourceOutputPort_Injected, "", int32_t (*)(HPlayableOutput*));
VX_PLAYABLE_OUTPUT_ICALL(SetSourceOutputPort_Injected, ",System.Int32", void (*)(HPlayableOutput*, int32_t));
VX_PLAYABLE_OUTPUT_ICALL(SetWeight_Injected, ",System.Single", void (*)(HPlayableOutput*, float));
#undef VX_PLAYABLE_OUTPUT_ICALL
} // namespace VexalEngine::icalls

namespace VexalEngine::Playables
{
struct PlayableGraph;

#define VX_VALUES_PlayableTraversalMode(V) \
    V(Mix, 0) \
    V(Passthrough, 1)
VX_ENUM(PlayableTraversalMode, int32_t, "VexalEngine.Playables", "PlayableTraversalMode", "VexalEngine.CoreModule.dll")

// The refusal of an input index outside the playable's ports.
[[noreturn]] void RaiseInputIndexOutOfRange(int32_t index, int32_t inputCount);
[[noreturn]] void RaiseNegativeInputIndex();

#define VX_MEMBERS_PlayableHandle(F, S, M, X) \
    F(void*, m_Handle, FieldAttr::Assembly) \
    F(uint32_t, m_Version, FieldAttr::Assembly) \
    M("get_Null", &PlayableHandle::get_Null, MethodAttr::Public | MethodAttr::SpecialName) \
    M("IsValid", &PlayableHandle::IsValid, MethodAttr::Public) \
    M("GetPlayableType", &PlayableHandle::GetPlayableType, MethodAttr::Public) \
    M("SetScriptInstance", &PlayableHandle::SetScriptInstance, MethodAttr::Public) \
    M("GetPlayState", &PlayableHandle::GetPlayState, MethodAttr::Public) \
    M("Play", &PlayableHandle::Play, MethodAttr::Public) \
    M("Pause", &PlayableHandle::Pause, MethodAttr::Public) \
    M("SetSpeed", &PlayableHandle::SetSpeed, MethodAttr::Public) \
    M("GetTime", &PlayableHandle::GetTime, MethodAttr::Public) \
    M("SetTime", &PlayableHandle::SetTime, MethodAttr::Public) \
    M("GetPreviousTime", &PlayableHandle::GetPreviousTime, MethodAttr::Public) \
    M("SetDuration", &PlayableHandle::SetDuration, MethodAttr::Public) \
    M("SetPropagateSetTime", &PlayableHandle::SetPropagateSetTime, MethodAttr::Public) \
    M("GetGraph", &PlayableHandle::GetGraph, MethodAttr::Public) \
    M("GetInputCount", &PlayableHandle::GetInputCount, MethodAttr::Public) \
    M("SetInputCount", &PlayableHandle::SetInputCount, MethodAttr::Public) \
    M("GetInput", &PlayableHandle::GetInput, MethodAttr::Public) \
    M("SetInputWeight", static_cast<bool (PlayableHandle::*)(int32_t, float)>(&PlayableHandle::SetInputWeight), MethodAttr::Public) \
    M("SetInputWeight", static_cast<void (PlayableHandle::*)(PlayableHandle, float)>(&PlayableHandle::SetInputWeight), MethodAttr::Public) \
    M("GetInputWeight", &PlayableHandle::GetInputWeight, MethodAttr::Public) \
    M("SetTraversalMode", &PlayableHandle::SetTraversalMode, MethodAttr::Public) \
    M("CheckInputBounds", &PlayableHandle::CheckInputBounds, MethodAttr::Private) \
    M("CompareVersion", &PlayableHandle::CompareVersion, MethodAttr::Public | MethodAttr::Static) \
    M("Equals", &PlayableHandle::Equals, MethodAttr::Public | MethodAttr::Virtual) \
    M("op_Equality", &PlayableHandle::op_Equality, MethodAttr::Public | MethodAttr::SpecialName) \
    M("op_Inequality", &PlayableHandle::op_Inequality, MethodAttr::Public | MethodAttr::SpecialName)
struct PlayableHandle
{
    VX_STRUCT(PlayableHandle, "VexalEngine.Playables", "PlayableHandle", "VexalEngine.CoreModule.dll", TypeAttr::Public)
    static PlayableHandle get_Null() { return {}; }
    HPlayable* Native() { return reinterpret_cast<HPlayable*>(this); }

    bool IsValid() { return icalls::PlayableHandle_IsValid_Injected(Native()) != 0; }
    vexrt::Object* GetPlayableType() { return FromScripting(icalls::PlayableHandle_GetPlayableType_Injected(Native())); }
    void SetScriptInstance(vexrt::Object* scriptInstance) { icalls::PlayableHandle_SetScriptInstance_Injected(Native(), ToScripting(scriptInstance)); }
    int32_t GetPlayState() { return icalls::PlayableHandle_GetPlayState_Injected(Native()); }
    void Play() { icalls::PlayableHandle_Play_Injected(Native()); }
    void Pause() { icalls::PlayableHandle_Pause_Injected(Native()); }
    void SetSpeed(double speed) { icalls::PlayableHandle_SetSpeed_Injected(Native(), speed); }
    double GetTime() { return icalls::PlayableHandle_GetTime_Injected(Native()); }
    void SetTime(double time) { icalls::PlayableHandle_SetTime_Injected(Native(), time); }
    double GetPreviousTime() { return icalls::PlayableHandle_GetPreviousTime_Injected(Native()); }
    void SetDuration(double duration) { icalls::PlayableHandle_SetDuration_Injected(Native(), duration); }
    void SetPropagateSetTime(bool value) { icalls::PlayableHandle_SetPropagateSetTime_Injected(Native(), value); }
    PlayableGraph GetGraph();
    int32_t GetInputCount() { return icalls::PlayableHandle_GetInputCount_Injected(Native()); }
    void SetInputCount(int32_t value) { icalls::PlayableHandle_SetInputCount_Injected(Native(), value); }
    PlayableHandle GetInput(int32_t inputPort)
    {
        PlayableHandle input{};
        icalls::PlayableHandle_GetInputHandle_Injected(Native(), inputPort, input.Native());
        return input;
    }
    bool SetInputWeight(int32_t inputIndex, float weight)
    {
        CheckInputBounds(inputIndex, false);
        icalls::PlayableHandle_SetInputWeightFromIndex_Injected(Native(), inputIndex, weight);
        return true;
    }
    void SetInputWeight(PlayableHandle input, float weight) { icalls::PlayableHandle_SetInputWeight_Injected(Native(), input.Native(), weight); }
    float GetInputWeight(int32_t inputIndex)
    {
        CheckInputBounds(inputIndex, false);
        return icalls::PlayableHandle_GetInputWeightFromIndex_Injected(Native(), inputIndex);
    }
    void SetTraversalMode(PlayableTraversalMode mode) { icalls::PlayableHandle_SetTraversalMode_Injected(Native(), int32_t(mode)); }
    void CheckInputBounds(int32_t inputIndex, bool acceptAny)
    {
        if (inputIndex == -1 && acceptAny)
            return;
        if (inputIndex < 0)
            RaiseNegativeInputIndex();
        if (inputIndex < GetInputCount())
            return;
        RaiseInputIndexOutOfRange(inputIndex, GetInputCount());
    }

    // The script instance as a T; null for an invalid handle or none attached.
    template <class T>
    T* GetObject()
    {
        if (!IsValid())
            return nullptr;
        vexrt::Object* instance = FromScripting(icalls::PlayableHandle_GetScriptInstance_Injected(Native()));
        if (!instance)
            return nullptr;
        if (!vexrt::Type::IsInstanceOfType(vexrt::ClassOf<T>(), instance))
            vexrt::RaiseInvalidCast();
        return reinterpret_cast<T*>(instance);
    }
    template <class T>
    bool IsPlayableOfType()
    {
        return vexrt::ClassFromTypeObject(GetPlayableType()) == vexrt::ClassOf<T>();
    }

    static bool CompareVersion(PlayableHandle lhs, PlayableHandle rhs) { return lhs.m_Handle == rhs.m_Handle && lhs.m_Version == rhs.m_Version; }
    // Only a boxed playable handle can equal one.
    bool Equals(vexrt::Object* other)
    {
        return other && other->GetClass() == vexrt::ClassOf<PlayableHandle>() && CompareVersion(*this, vexrt::UnboxAs<PlayableHandle>(other));
    }
    static bool op_Equality(PlayableHandle x, PlayableHandle y) { return CompareVersion(x, y); }
    static bool op_Inequality(PlayableHandle x, PlayableHandle y) { return !op_Equality(x, y); }
};
static_assert(sizeof(PlayableHandle) == sizeof(HPlayable), "crosses by address as its native mirror");

#define VX_MEMBERS_PlayableOutputHandle(F, S, M, X) \
    F(void*, m_Handle, FieldAttr::Assembly) \
    F(uint32_t, m_Version, FieldAttr::Assembly) \
    M("get_Null", &PlayableOutputHandle::get_Null, MethodAttr::Public | MethodAttr::SpecialName) \
    M("IsValid", &PlayableOutputHandle::IsValid, MethodAttr::Public) \
    M("GetPlayableOutputType", &PlayableOutputHandle::GetPlayableOutputType, MethodAttr::Public) \
    M("SetReferenceObject", &PlayableOutputHandle::SetReferenceObject, MethodAttr::Public) \
    M("GetSourcePlayable", &PlayableOutputHandle::GetSourcePlayable, MethodAttr::Public) \
    M("SetSourcePlayable", &PlayableOutputHandle::SetSourcePlayable, MethodAttr::Public) \
    M("GetSourceOutputPort", &PlayableOutputHandle::GetSourceOutputPort, MethodAttr::Public) \
    M("SetSourceOutputPort", &PlayableOutputHandle::SetSourceOutputPort, MethodAttr::Public) \
    M("SetWeight", &PlayableOutputHandle::SetWeight, MethodAttr::Public) \
    M("CompareVersion", &PlayableOutputHandle::CompareVersion, MethodAttr::Public | MethodAttr::Static) \
    M("Equals", &PlayableOutputHandle::Equals, MethodAttr::Public | MethodAttr::Virtual) \
    M("op_Equality", &PlayableOutputHandle::op_Equality, MethodAttr::Public | MethodAttr::SpecialName) \
    M("op_Inequality", &PlayableOutputHandle::op_Inequality, MethodAttr::Public | MethodAttr::SpecialName)
struct PlayableOutputHandle
{
    VX_STRUCT(PlayableOutputHandle, "VexalEngine.Playables", "PlayableOutputHandle", "VexalEngine.CoreModule.dll", TypeAttr::Public)
    static PlayableOutputHandle get_Null() { return {}; }
    HPlayableOutput* Native() { return reinterpret_cast<HPlayableOutput*>(this); }

    bool IsValid() { return icalls::PlayableOutputHandle_IsValid_Injected(Native()) != 0; }
    vexrt::Object* GetPlayableOutputType() { return FromScripting(icalls::PlayableOutputHandle_GetPlayableOutputType_Injected(Native())); }
    void SetReferenceObject(vexrt::Object* target) { icalls::PlayableOutputHandle_SetReferenceObject_Injected(Native(), ToScripting(target)); }
    PlayableHandle GetSourcePlayable()
    {
        PlayableHandle source{};
        icalls::PlayableOutputHandle_GetSourcePlayable_Injected(Native(), source.Native());
        return source;
    }
    void SetSourcePlayable(PlayableHandle source) { icalls::PlayableOutputHandle_SetSourcePlayable_Injected(Native(), source.Native()); }
    int32_t GetSourceOutputPort() { return icalls::PlayableOutputHandle_GetSourceOutputPort_Injected(Native()); }
    void SetSourceOutputPort(int32_t port) { icalls::PlayableOutputHandle_SetSourceOutputPort_Injected(Native(), port); }
    void SetWeight(float weight) { icalls::PlayableOutputHandle_SetWeight_Injected(Native(), weight); }
    template <class T>
    bool IsPlayableOutputOfType()
    {
        return vexrt::ClassFromTypeObject(GetPlayableOutputType()) == vexrt::ClassOf<T>();
    }

    static bool CompareVersion(PlayableOutputHandle lhs, PlayableOutputHandle rhs) { return lhs.m_Handle == rhs.m_Handle && lhs.m_Version == rhs.m_Version; }
    bool Equals(vexrt::Object* other)
    {
        return other && other->GetClass() == vexrt::ClassOf<PlayableOutputHandle>() && CompareVersion(*this, vexrt::UnboxAs<PlayableOutputHandle>(other));
    }
    static bool op_Equality(PlayableOutputHandle x, PlayableOutputHandle y) { return CompareVersion(x, y); }
    static bool op_Inequality(PlayableOutputHandle x, PlayableOutputHandle y) { return !op_Equality(x, y); }
};
static_assert(sizeof(PlayableOutputHandle) == sizeof(HPlayableOutput), "crosses by address as its native mirror");

#define VX_MEMBERS_Playable(F, S, M, X) \
    F(PlayableHandle, m_Handle, FieldAttr::Private) \
    M("get_Null", &Playable::get_Null, MethodAttr::Public | MethodAttr::SpecialName) \
    M("Create", &Playable::Create, MethodAttr::Public) \
    M("GetHandle", &Playable::GetHandle, MethodAttr::Public) \
    M("GetPlayableType", &Playable::GetPlayableType, MethodAttr::Public) \
    M("Equals", &Playable::Equals, MethodAttr::Public)
struct Playable
{
    VX_STRUCT(Playable, "VexalEngine.Playables", "Playable", "VexalEngine.CoreModule.dll", TypeAttr::Public)
    static Playable Make(PlayableHandle handle) { return {handle}; }
    static Playable get_Null() { return Make(PlayableHandle::get_Null()); }
    static Playable Create(PlayableGraph graph, int32_t inputCount);
    PlayableHandle GetHandle() const { return m_Handle; }
    vexrt::Object* GetPlayableType() { return m_Handle.GetPlayableType(); }
    template <class T>
    bool IsPlayableOfType()
    {
        return m_Handle.IsPlayableOfType<T>();
    }
    bool Equals(Playable other) const { return PlayableHandle::CompareVersion(m_Handle, other.m_Handle); }
};

// The refusal of a valid handle of another kind by a typed record's constructor.
[[noreturn]] void RaiseHandleOfAnotherKind(const char* recordName);

// The common members of the modules' typed playable records (a `handle` over one playable);
// Record names itself in kName for the cast refusal.
template <class Record>
struct TypedPlayableRecord
{
    // A valid handle of another playable kind is refused; an invalid one is kept unchecked.
    static Record Make(PlayableHandle handle)
    {
        if (handle.IsValid() && !handle.IsPlayableOfType<Record>())
            RaiseHandleOfAnotherKind(Record::kName);
        Record record;
        record.handle = handle;
        return record;
    }
    static Playable op_Implicit(Record record) { return Playable::Make(record.handle); }
    static Record op_Explicit(Playable playable) { return Make(playable.GetHandle()); }
};

// The instance members every typed record declares in its own body.
#define VX_TYPED_PLAYABLE_RECORD_METHODS(Record) \
    PlayableHandle GetHandle() const { return handle; } \
    bool Equals(Record other) const { return PlayableHandle::CompareVersion(handle, other.handle); }

#define VX_TYPED_PLAYABLE_RECORD_MEMBERS(F, M, Record) \
    F(PlayableHandle, handle, FieldAttr::Private) \
    M("GetHandle", &Record::GetHandle, MethodAttr::Public) \
    M("op_Implicit", &Record::op_Implicit, MethodAttr::Public | MethodAttr::SpecialName) \
    M("op_Explicit", &Record::op_Explicit, MethodAttr::Public | MethodAttr::SpecialName) \
    M("Equals", &Record::Equals, MethodAttr::Public)

#define VX_MEMBERS_PlayableOutput(F, S, M, X) \
    F(PlayableOutputHandle, m_Handle, FieldAttr::Private) \
    M("get_Null", &PlayableOutput::get_Null, MethodAttr::Public | MethodAttr::SpecialName) \
    M("GetHandle", &PlayableOutput::GetHandle, MethodAttr::Public) \
    M("Equals", &PlayableOutput::Equals, MethodAttr::Public)
struct PlayableOutput
{
    VX_STRUCT(PlayableOutput, "VexalEngine.Playables", "PlayableOutput", "VexalEngine.CoreModule.dll", TypeAttr::Public)
    static PlayableOutput Make(PlayableOutputHandle handle) { return {handle}; }
    static PlayableOutput get_Null() { return Make(PlayableOutputHandle::get_Null()); }
    PlayableOutputHandle GetHandle() const { return m_Handle; }
    template <class T>
    bool IsPlayableOutputOfType()
    {
        return m_Handle.IsPlayableOutputOfType<T>();
    }
    bool Equals(PlayableOutput other) const { return PlayableOutputHandle::CompareVersion(m_Handle, other.m_Handle); }
};

#define VX_MEMBERS_PlayableGraph(F, S, M, X) \
    F(void*, m_Handle, FieldAttr::Assembly) \
    F(uint32_t, m_Version, FieldAttr::Assembly) \
    M("IsValid", &PlayableGraph::IsValid, MethodAttr::Public) \
    M("IsPlaying", &PlayableGraph::IsPlaying, MethodAttr::Public) \
    M("GetResolver", &PlayableGraph::GetResolver, MethodAttr::Public) \
    M("GetPlayableCount", &PlayableGraph::GetPlayableCount, MethodAttr::Public) \
    M("GetRootPlayableCount", &PlayableGraph::GetRootPlayableCount, MethodAttr::Public) \
    M("GetRootPlayable", &PlayableGraph::GetRootPlayable, MethodAttr::Public) \
    M("CreatePlayableHandle", &PlayableGraph::CreatePlayableHandle, MethodAttr::Public) \
    M("Connect", static_cast<bool (PlayableGraph::*)(PlayableHandle, int32_t, PlayableHandle, int32_t)>(&PlayableGraph::Connect), MethodAttr::Public)
struct PlayableGraph
{
    VX_STRUCT(PlayableGraph, "VexalEngine.Playables", "PlayableGraph", "VexalEngine.CoreModule.dll", TypeAttr::Public)
    HPlayableGraph* Native() { return reinterpret_cast<HPlayableGraph*>(this); }

    bool IsValid() { return icalls::PlayableGraph_IsValid_Injected(Native()) != 0; }
    bool IsPlaying() { return icalls::PlayableGraph_IsPlaying_Injected(Native()) != 0; }
    vexrt::Object* GetResolver() { return FromScripting(icalls::PlayableGraph_GetResolver_Injected(Native())); }
    int32_t GetPlayableCount() { return icalls::PlayableGraph_GetPlayableCount_Injected(Native()); }
    int32_t GetRootPlayableCount() { return icalls::PlayableGraph_GetRootPlayableCount_Injected(Native()); }
    Playable GetRootPlayable(int32_t index)
    {
        PlayableHandle root{};
        icalls::PlayableGraph_GetRootPlayableInternal_Injected(Native(), index, root.Native());
        return Playable::Make(root);
    }
    // A new playable in the graph; the null handle when the graph made none.
    PlayableHandle CreatePlayableHandle()
    {
        PlayableHandle handle = PlayableHandle::get_Null();
        if (!icalls::PlayableGraph_CreatePlayableHandle_Injected(Native(), handle.Native()))
            return PlayableHandle::get_Null();
        return handle;
    }
    bool Connect(PlayableHandle source, int32_t sourceOutputPort, PlayableHandle destination, int32_t destinationInputPort)
    {
        return icalls::PlayableGraph_ConnectInternal_Injected(Native(), source.Native(), sourceOutputPort, destination.Native(), destinationInputPort) != 0;
    }
    template <class U, class V>
    bool Connect(U source, int32_t sourceOutputPort, V destination, int32_t destinationInputPort)
    {
        return Connect(source.GetHandle(), sourceOutputPort, destination.GetHandle(), destinationInputPort);
    }
};
static_assert(sizeof(PlayableGraph) == sizeof(HPlayableGraph), "crosses by address as its native mirror");

inline PlayableGraph PlayableHandle::GetGraph()
{
    PlayableGraph graph{};
    icalls::PlayableHandle_GetGraph_Injected(Native(), graph.Native());
    return graph;
}

} // namespace VexalEngine::Playables
