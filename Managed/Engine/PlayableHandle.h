// Playable handles and graphs as scripts hold them: a node pointer and the version it had when
// the handle was taken, checked and used through internal calls.
#pragma once
#include "Host/ManagedRuntime/CoreLib/Reflection.h"
#include "Managed/Engine/InternalCallWrappers.h"
#include "Managed/Engine/PropertyName.h"
#include "Runtime/Export/PlayableBindingTypes.h"
#include "Runtime/Scripting/Bindings/InternalCallRegistration.h"

namespace VexalEngine::icalls
{
VX_MANAGED_ICALL(PlayableHandle_IsValid_Injected, "VexalEngine.Playables.PlayableHandle::IsValid_Injected(VexalEngine.Playables.PlayableHandle&)",
                 ScriptingBool (*)(HPlayable*));
VX_MANAGED_ICALL(PlayableHandle_GetPlayableType_Injected,
                 "VexalEngine.Playables.PlayableHandle::GetPlayableType_Injected(VexalEngine.Playables.PlayableHandle&)", ScriptingObjectPtr (*)(HPlayable*));
VX_MANAGED_ICALL(PlayableHandle_SetInputCount_Injected,
                 "VexalEngine.Playables.PlayableHandle::SetInputCount_Injected(VexalEngine.Playables.PlayableHandle&,System.Int32)",
                 void (*)(HPlayable*, int32_t));
VX_MANAGED_ICALL(PlayableHandle_SetScriptInstance_Injected,
                 "VexalEngine.Playables.PlayableHandle::SetScriptInstance_Injected(VexalEngine.Playables.PlayableHandle&,System.Object)",
                 void (*)(HPlayable*, ScriptingObjectPtr));
VX_MANAGED_ICALL(PlayableHandle_GetScriptInstance_Injected,
                 "VexalEngine.Playables.PlayableHandle::GetScriptInstance_Injected(VexalEngine.Playables.PlayableHandle&)", ScriptingObjectPtr (*)(HPlayable*));
VX_MANAGED_ICALL(PlayableGraph_CreatePlayableHandle_Injected,
                 "VexalEngine.Playables.PlayableGraph::CreatePlayableHandle_Injected(VexalEngine.Playables.PlayableGraph&,VexalEngine.Playables.PlayableHandle&)",
                 ScriptingBool (*)(HPlayableGraph*, HPlayable*));
} // namespace VexalEngine::icalls

namespace VexalEngine::Playables
{
#define VX_MEMBERS_PlayableHandle(F, S, M, X) \
    F(void*, m_Handle, FieldAttr::Assembly) \
    F(uint32_t, m_Version, FieldAttr::Assembly) \
    M("get_Null", &PlayableHandle::get_Null, MethodAttr::Public | MethodAttr::SpecialName) \
    M("IsValid", &PlayableHandle::IsValid, MethodAttr::Public) \
    M("GetPlayableType", &PlayableHandle::GetPlayableType, MethodAttr::Private) \
    M("SetInputCount", &PlayableHandle::SetInputCount, MethodAttr::Private) \
    M("SetScriptInstance", &PlayableHandle::SetScriptInstance, MethodAttr::Private) \
    M("op_Equality", &PlayableHandle::op_Equality, MethodAttr::Public | MethodAttr::SpecialName) \
    M("op_Inequality", &PlayableHandle::op_Inequality, MethodAttr::Public | MethodAttr::SpecialName)
struct PlayableHandle
{
    VX_STRUCT(PlayableHandle, "VexalEngine.Playables", "PlayableHandle", "VexalEngine.CoreModule.dll", TypeAttr::Public)
    static PlayableHandle get_Null() { return {}; }
    HPlayable* Native() { return reinterpret_cast<HPlayable*>(this); }
    bool IsValid() { return icalls::PlayableHandle_IsValid_Injected(Native()) != 0; }
    vexrt::Object* GetPlayableType() { return FromScripting(icalls::PlayableHandle_GetPlayableType_Injected(Native())); }
    void SetInputCount(int32_t value) { icalls::PlayableHandle_SetInputCount_Injected(Native(), value); }
    void SetScriptInstance(vexrt::Object* scriptInstance) { icalls::PlayableHandle_SetScriptInstance_Injected(Native(), ToScripting(scriptInstance)); }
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
    static bool op_Equality(PlayableHandle x, PlayableHandle y) { return x.m_Handle == y.m_Handle && x.m_Version == y.m_Version; }
    static bool op_Inequality(PlayableHandle x, PlayableHandle y) { return !op_Equality(x, y); }
};
static_assert(sizeof(PlayableHandle) == sizeof(HPlayable), "crosses by address as its native mirror");

#define VX_MEMBERS_PlayableGraph(F, S, M, X) \
    F(void*, m_Handle, FieldAttr::Assembly) \
    F(uint32_t, m_Version, FieldAttr::Assembly) \
    M("CreatePlayableHandle", &PlayableGraph::CreatePlayableHandle, MethodAttr::Private)
struct PlayableGraph
{
    VX_STRUCT(PlayableGraph, "VexalEngine.Playables", "PlayableGraph", "VexalEngine.CoreModule.dll", TypeAttr::Public)
    // A new playable in the graph; the null handle when the graph made none.
    PlayableHandle CreatePlayableHandle()
    {
        PlayableHandle handle = PlayableHandle::get_Null();
        if (!icalls::PlayableGraph_CreatePlayableHandle_Injected(reinterpret_cast<HPlayableGraph*>(this), handle.Native()))
            return PlayableHandle::get_Null();
        return handle;
    }
};
static_assert(sizeof(PlayableGraph) == sizeof(HPlayableGraph), "crosses by address as its native mirror");

#define VX_MEMBERS_Playable(F, S, M, X) \
    F(PlayableHandle, m_Handle, FieldAttr::Private) \
    M("GetHandle", &Playable::GetHandle, MethodAttr::Public)
struct Playable
{
    VX_STRUCT(Playable, "VexalEngine.Playables", "Playable", "VexalEngine.CoreModule.dll", TypeAttr::Public)
    static Playable Make(PlayableHandle handle) { return {handle}; }
    PlayableHandle GetHandle() const { return m_Handle; }
};

} // namespace VexalEngine::Playables
