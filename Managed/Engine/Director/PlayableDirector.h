// The director as scripts see it ("VexalEngine.DirectorModule.dll"): transport, time, the asset,
// its graph, bindings and exposed references (what its graph resolves them through), and the
// three events native code raises by name.
#pragma once
#include "Managed/Engine/Component.h"
#include "Managed/Engine/InternalCallWrappers.h"
#include "Managed/Engine/PlayableBehaviour.h"
#include "Managed/Engine/Playables.h"

namespace VexalEngine::icalls
{
using DirectorSelf = ScriptingObjectPtr;
#define VX_DIRECTOR_ICALL(Call, Params, FunctionType) VX_MANAGED_ICALL(PlayableDirector_##Call, "VexalEngine.Playables.PlayableDirector::" #Call Params, FunctionType)
VX_DIRECTOR_ICALL(GetWrapMode, "()", int32_t (*)(DirectorSelf));
VX_DIRECTOR_ICALL(Internal_GetPlayableAsset, "()", ScriptingObjectPtr (*)(DirectorSelf));
VX_DIRECTOR_ICALL(GetGraphHandle_Injected, "(VexalEngine.Playables.PlayableGraph&)", void (*)(DirectorSelf, HPlayableGraph*));
VX_DIRECTOR_ICALL(get_time, "()", double (*)(DirectorSelf));
VX_DIRECTOR_ICALL(set_time, "(System.Double)", void (*)(DirectorSelf, double));
VX_DIRECTOR_ICALL(Evaluate, "()", void (*)(DirectorSelf));
VX_DIRECTOR_ICALL(Play, "()", void (*)(DirectorSelf));
VX_DIRECTOR_ICALL(Stop, "()", void (*)(DirectorSelf));
VX_DIRECTOR_ICALL(Pause, "()", void (*)(DirectorSelf));
VX_DIRECTOR_ICALL(GetReferenceValue_Injected, "(VexalEngine.PropertyName&,System.Boolean&)", ScriptingObjectPtr (*)(DirectorSelf, int32_t*, ScriptingBool*));
VX_DIRECTOR_ICALL(GetGenericBinding, "(VexalEngine.Object)", ScriptingObjectPtr (*)(DirectorSelf, ScriptingObjectPtr));
#undef VX_DIRECTOR_ICALL
} // namespace VexalEngine::icalls

namespace VexalEngine::Playables
{
class PlayableDirector;
using DirectorEvent = vexrt::Action<PlayableDirector*>;

#define VX_MEMBERS_PlayableDirector(F, S, M, X) \
    F(DirectorEvent*, played, FieldAttr::Private) \
    F(DirectorEvent*, paused, FieldAttr::Private) \
    F(DirectorEvent*, stopped, FieldAttr::Private) \
    M("get_wrapMode", &PlayableDirector::get_wrapMode, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_playableAsset", &PlayableDirector::get_playableAsset, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_playableGraph", &PlayableDirector::get_playableGraph, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_time", &PlayableDirector::get_time, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_time", &PlayableDirector::set_time, MethodAttr::Public | MethodAttr::SpecialName) \
    M("Evaluate", &PlayableDirector::Evaluate, MethodAttr::Public) \
    M("Play", &PlayableDirector::Play, MethodAttr::Public) \
    M("Stop", &PlayableDirector::Stop, MethodAttr::Public) \
    M("Pause", &PlayableDirector::Pause, MethodAttr::Public) \
    M("GetReferenceValue", &PlayableDirector::GetReferenceValue, MethodAttr::Public) \
    M("GetGenericBinding", &PlayableDirector::GetGenericBinding, MethodAttr::Public) \
    M("GetGraphHandle", &PlayableDirector::GetGraphHandle, MethodAttr::Private) \
    M("SendOnPlayableDirectorPlay", &PlayableDirector::SendOnPlayableDirectorPlay, MethodAttr::Private) \
    M("SendOnPlayableDirectorPause", &PlayableDirector::SendOnPlayableDirectorPause, MethodAttr::Private) \
    M("SendOnPlayableDirectorStop", &PlayableDirector::SendOnPlayableDirectorStop, MethodAttr::Private) \
    X(vexrt::Implements<ExposedReferenceResolver>)
class PlayableDirector : public Behaviour
{
    VX_CLASS(PlayableDirector, Behaviour, "VexalEngine.Playables", "PlayableDirector", "VexalEngine.DirectorModule.dll", TypeAttr::Public)
    int32_t get_wrapMode() { return icalls::PlayableDirector_GetWrapMode(this); }
    // Null for an asset of another class.
    PlayableAsset* get_playableAsset()
    {
        vexrt::Object* asset = FromScripting(icalls::PlayableDirector_Internal_GetPlayableAsset(this));
        return vexrt::Type::IsInstanceOfType(vexrt::ClassOf<PlayableAsset>(), asset) ? static_cast<PlayableAsset*>(asset) : nullptr;
    }
    PlayableGraph get_playableGraph() { return GetGraphHandle(); }
    PlayableGraph GetGraphHandle()
    {
        PlayableGraph graph{};
        icalls::PlayableDirector_GetGraphHandle_Injected(this, graph.Native());
        return graph;
    }
    double get_time() { return icalls::PlayableDirector_get_time(this); }
    void set_time(double time) { icalls::PlayableDirector_set_time(this, time); }
    void Evaluate() { icalls::PlayableDirector_Evaluate(this); }
    void Play() { icalls::PlayableDirector_Play(this); }
    void Stop() { icalls::PlayableDirector_Stop(this); }
    void Pause() { icalls::PlayableDirector_Pause(this); }
    Object* GetReferenceValue(PropertyName id, bool& idValid)
    {
        ScriptingBool valid = 0;
        vexrt::Object* value = FromScripting(icalls::PlayableDirector_GetReferenceValue_Injected(this, &id.id, &valid));
        idValid = valid != 0;
        return static_cast<Object*>(value);
    }
    Object* GetGenericBinding(Object* key) { return static_cast<Object*>(FromScripting(icalls::PlayableDirector_GetGenericBinding(this, ToScripting(key)))); }

    void add_played(DirectorEvent* handler) { played = DirectorEvent::Combine(played, handler); }
    void add_paused(DirectorEvent* handler) { paused = DirectorEvent::Combine(paused, handler); }
    void add_stopped(DirectorEvent* handler) { stopped = DirectorEvent::Combine(stopped, handler); }
    void SendOnPlayableDirectorPlay() { Raise(played); }
    void SendOnPlayableDirectorPause() { Raise(paused); }
    void SendOnPlayableDirectorStop() { Raise(stopped); }

private:
    void Raise(DirectorEvent* handlers)
    {
        if (handlers)
            handlers->Invoke(this);
    }
};
} // namespace VexalEngine::Playables
