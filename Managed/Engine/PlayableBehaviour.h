// The playable classes the engine calls back into or hands out: the behaviour base and its
// notification interface, the asset that makes a director's playable, script outputs, the
// frame record of a notification and the binding record that creates outputs.
#pragma once
#include "Host/ManagedRuntime/CoreLib/Cloneable.h"
#include "Host/ManagedRuntime/ManagedRuntime.h"
#include "Managed/Engine/GameObject.h"
#include "Managed/Engine/PlayableHandle.h"
#include "Managed/Engine/ScriptableObject.h"

namespace VexalEngine::Playables
{
// What the native side fills in for each frame notification; its bytes are shared with it.
#define VX_MEMBERS_FrameData(F, S, M, X) \
    F(uint64_t, m_FrameID, FieldAttr::Assembly) \
    F(double, m_DeltaTime, FieldAttr::Assembly) \
    F(float, m_Weight, FieldAttr::Assembly) \
    F(float, m_EffectiveWeight, FieldAttr::Assembly) \
    F(double, m_EffectiveParentDelay, FieldAttr::Assembly) \
    F(float, m_EffectiveParentSpeed, FieldAttr::Assembly) \
    F(float, m_EffectiveSpeed, FieldAttr::Assembly) \
    F(int32_t, m_Flags, FieldAttr::Assembly) \
    F(int32_t, m_Padding, FieldAttr::Private) \
    F(PlayableOutputHandle, m_Output, FieldAttr::Assembly) \
    M("get_deltaTime", &FrameData::get_deltaTime, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_effectiveSpeed", &FrameData::get_effectiveSpeed, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_evaluationType", &FrameData::get_evaluationType, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_seekOccurred", &FrameData::get_seekOccurred, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_timeLooped", &FrameData::get_timeLooped, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_timeHeld", &FrameData::get_timeHeld, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_effectivePlayState", &FrameData::get_effectivePlayState, MethodAttr::Public | MethodAttr::SpecialName)
struct FrameData
{
    VX_STRUCT(FrameData, "VexalEngine.Playables", "FrameData", "VexalEngine.CoreModule.dll", TypeAttr::Public)
    enum Flags : int32_t
    {
        kEvaluate = 1,
        kSeekOccurred = 2,
        kLooped = 4,
        kHeld = 8,
        kEffectiveDelayed = 16,
        kEffectivePlaying = 32,
    };
    float get_deltaTime() const { return float(m_DeltaTime); }
    float get_effectiveSpeed() const { return m_EffectiveSpeed; }
    // 0: evaluated on demand, 1: played.
    int32_t get_evaluationType() const { return (m_Flags & kEvaluate) ? 0 : 1; }
    bool get_seekOccurred() const { return (m_Flags & kSeekOccurred) != 0; }
    bool get_timeLooped() const { return (m_Flags & kLooped) != 0; }
    bool get_timeHeld() const { return (m_Flags & kHeld) != 0; }
    // 0 paused, 1 playing, 2 delayed.
    int32_t get_effectivePlayState() const { return (m_Flags & kEffectiveDelayed) ? 2 : (m_Flags & kEffectivePlaying) ? 1
                                                                                                                      : 0; }
};
static_assert(sizeof(FrameData) == 64 && offsetof(FrameData, m_Flags) == 40 && offsetof(FrameData, m_Output) == 48, "the native frame record's layout");

// The notifications a behaviour gets, found by name by the native side.
struct PlayableBehaviourTable
{
    void (*OnGraphStart)(vexrt::Object* self, Playable playable);
    void (*OnGraphStop)(vexrt::Object* self, Playable playable);
    void (*OnPlayableCreate)(vexrt::Object* self, Playable playable);
    void (*OnPlayableDestroy)(vexrt::Object* self, Playable playable);
    void (*OnBehaviourPlay)(vexrt::Object* self, Playable playable, FrameData info);
    void (*OnBehaviourPause)(vexrt::Object* self, Playable playable, FrameData info);
    void (*PrepareFrame)(vexrt::Object* self, Playable playable, FrameData info);
    void (*ProcessFrame)(vexrt::Object* self, Playable playable, FrameData info, vexrt::Object* playerData);
};
#define VX_MEMBERS_IPlayableBehaviour(F, S, M, X) \
    M("OnGraphStart", &IPlayableBehaviour::OnGraphStart, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract) \
    M("OnGraphStop", &IPlayableBehaviour::OnGraphStop, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract) \
    M("OnPlayableCreate", &IPlayableBehaviour::OnPlayableCreate, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract) \
    M("OnPlayableDestroy", &IPlayableBehaviour::OnPlayableDestroy, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract) \
    M("OnBehaviourPlay", &IPlayableBehaviour::OnBehaviourPlay, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract) \
    M("OnBehaviourPause", &IPlayableBehaviour::OnBehaviourPause, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract) \
    M("PrepareFrame", &IPlayableBehaviour::PrepareFrame, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract) \
    M("ProcessFrame", &IPlayableBehaviour::ProcessFrame, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract)
struct IPlayableBehaviour
{
    using VTable = PlayableBehaviourTable;
    VX_INTERFACE(IPlayableBehaviour, "VexalEngine.Playables", "IPlayableBehaviour", "VexalEngine.CoreModule.dll")
    static void OnGraphStart(vexrt::Object* self, Playable p) { TableOf(self)->OnGraphStart(self, p); }
    static void OnGraphStop(vexrt::Object* self, Playable p) { TableOf(self)->OnGraphStop(self, p); }
    static void OnPlayableCreate(vexrt::Object* self, Playable p) { TableOf(self)->OnPlayableCreate(self, p); }
    static void OnPlayableDestroy(vexrt::Object* self, Playable p) { TableOf(self)->OnPlayableDestroy(self, p); }
    static void OnBehaviourPlay(vexrt::Object* self, Playable p, FrameData info) { TableOf(self)->OnBehaviourPlay(self, p, info); }
    static void OnBehaviourPause(vexrt::Object* self, Playable p, FrameData info) { TableOf(self)->OnBehaviourPause(self, p, info); }
    static void PrepareFrame(vexrt::Object* self, Playable p, FrameData info) { TableOf(self)->PrepareFrame(self, p, info); }
    static void ProcessFrame(vexrt::Object* self, Playable p, FrameData info, vexrt::Object* data) { TableOf(self)->ProcessFrame(self, p, info, data); }
    template <class C>
    static constexpr VTable kTableFor = {
        [](vexrt::Object* o, Playable p) { static_cast<C*>(o)->OnGraphStart(p); },
        [](vexrt::Object* o, Playable p) { static_cast<C*>(o)->OnGraphStop(p); },
        [](vexrt::Object* o, Playable p) { static_cast<C*>(o)->OnPlayableCreate(p); },
        [](vexrt::Object* o, Playable p) { static_cast<C*>(o)->OnPlayableDestroy(p); },
        [](vexrt::Object* o, Playable p, FrameData info) { static_cast<C*>(o)->OnBehaviourPlay(p, info); },
        [](vexrt::Object* o, Playable p, FrameData info) { static_cast<C*>(o)->OnBehaviourPause(p, info); },
        [](vexrt::Object* o, Playable p, FrameData info) { static_cast<C*>(o)->PrepareFrame(p, info); },
        [](vexrt::Object* o, Playable p, FrameData info, vexrt::Object* data) { static_cast<C*>(o)->ProcessFrame(p, info, data); },
    };
};

// Subclasses override the notifications they want; the native side calls only those.
#define VX_MEMBERS_PlayableBehaviour(F, S, M, X) \
    M(".ctor", &PlayableBehaviour::Ctor, MethodAttr::Public | MethodAttr::SpecialName | MethodAttr::RTSpecialName) \
    M("OnGraphStart", &PlayableBehaviour::OnGraphStart, MethodAttr::Public | MethodAttr::Virtual) \
    M("OnGraphStop", &PlayableBehaviour::OnGraphStop, MethodAttr::Public | MethodAttr::Virtual) \
    M("OnPlayableCreate", &PlayableBehaviour::OnPlayableCreate, MethodAttr::Public | MethodAttr::Virtual) \
    M("OnPlayableDestroy", &PlayableBehaviour::OnPlayableDestroy, MethodAttr::Public | MethodAttr::Virtual) \
    M("OnBehaviourPlay", &PlayableBehaviour::OnBehaviourPlay, MethodAttr::Public | MethodAttr::Virtual) \
    M("OnBehaviourPause", &PlayableBehaviour::OnBehaviourPause, MethodAttr::Public | MethodAttr::Virtual) \
    M("PrepareFrame", &PlayableBehaviour::PrepareFrame, MethodAttr::Public | MethodAttr::Virtual) \
    M("ProcessFrame", &PlayableBehaviour::ProcessFrame, MethodAttr::Public | MethodAttr::Virtual) \
    M("Clone", &PlayableBehaviour::Clone, MethodAttr::Public | MethodAttr::Virtual) \
    X(vexrt::Implements<IPlayableBehaviour>) \
    X(vexrt::Implements<vexrt::ICloneable>)
class PlayableBehaviour : public vexrt::Object
{
    VX_CLASS(PlayableBehaviour, vexrt::Object, "VexalEngine.Playables", "PlayableBehaviour", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Abstract)
    void Ctor() {}
    virtual void OnGraphStart(Playable) {}
    virtual void OnGraphStop(Playable) {}
    virtual void OnPlayableCreate(Playable) {}
    virtual void OnPlayableDestroy(Playable) {}
    virtual void OnBehaviourPlay(Playable, FrameData) {}
    virtual void OnBehaviourPause(Playable, FrameData) {}
    virtual void PrepareFrame(Playable, FrameData) {}
    virtual void ProcessFrame(Playable, FrameData, vexrt::Object*) {}
    virtual vexrt::Object* Clone() { return vexrt::CloneObject(this); }
};

#define VX_MEMBERS_ScriptPlayableOutput(F, S, M, X) \
    F(PlayableOutputHandle, m_Handle, FieldAttr::Private) \
    M("Create", &ScriptPlayableOutput::Create, MethodAttr::Public) \
    M("get_Null", &ScriptPlayableOutput::get_Null, MethodAttr::Public | MethodAttr::SpecialName) \
    M("GetHandle", &ScriptPlayableOutput::GetHandle, MethodAttr::Public) \
    M("op_Implicit", &ScriptPlayableOutput::op_Implicit, MethodAttr::Public | MethodAttr::SpecialName)
struct ScriptPlayableOutput
{
    VX_STRUCT(ScriptPlayableOutput, "VexalEngine.Playables", "ScriptPlayableOutput", "VexalEngine.CoreModule.dll", TypeAttr::Public)
    // A valid handle of another output type is refused; an invalid one is kept unchecked.
    static ScriptPlayableOutput Make(PlayableOutputHandle handle);
    static ScriptPlayableOutput Create(PlayableGraph graph, vexrt::String* name);
    static ScriptPlayableOutput get_Null()
    {
        ScriptPlayableOutput output;
        output.m_Handle = PlayableOutputHandle::get_Null();
        return output;
    }
    PlayableOutputHandle GetHandle() const { return m_Handle; }
    static PlayableOutput op_Implicit(ScriptPlayableOutput output) { return PlayableOutput::Make(output.m_Handle); }
};

using CreateOutputMethod = vexrt::Func<PlayableOutput(PlayableGraph, vexrt::String*)>;

#define VX_MEMBERS_PlayableBinding(F, S, M, X) \
    F(vexrt::String*, streamName, FieldAttr::Private) \
    F(Object*, sourceObject, FieldAttr::Private) \
    F(vexrt::Object*, sourceBindingType, FieldAttr::Private) \
    F(CreateOutputMethod*, createOutputMethod, FieldAttr::Private) \
    S(vexrt::ArrayOf<PlayableBinding>*, None, FieldAttr::Public) \
    S(double, DefaultDuration, FieldAttr::Public) \
    M("CreateInternal", &PlayableBinding::CreateInternal, MethodAttr::Public) \
    M("get_sourceObject", &PlayableBinding::get_sourceObject, MethodAttr::Public | MethodAttr::SpecialName) \
    M("CreateOutput", &PlayableBinding::CreateOutput, MethodAttr::Public)
struct PlayableBinding
{
    VX_STRUCT(PlayableBinding, "VexalEngine.Playables", "PlayableBinding", "VexalEngine.CoreModule.dll", TypeAttr::Public)
    // The statics' values, set once.
    static void EnsureStatics();
    static PlayableBinding CreateInternal(vexrt::String* name, Object* source, vexrt::Object* sourceType, CreateOutputMethod* createFunction)
    {
        return PlayableBinding{name, source, sourceType, createFunction};
    }
    vexrt::String* get_streamName() const { return streamName; }
    Object* get_sourceObject() const { return sourceObject; }
    vexrt::Object* get_outputTargetType() const { return sourceBindingType; }
    PlayableOutput CreateOutput(PlayableGraph graph) const
    {
        return createOutputMethod ? createOutputMethod->Invoke(graph, streamName) : PlayableOutput::get_Null();
    }
};

#define VX_MEMBERS_ScriptPlayableBinding(F, S, M, X) \
    S(CreateOutputMethod*, s_CreateScriptOutput, FieldAttr::Private) \
    M("Create", &ScriptPlayableBinding::Create, MethodAttr::Public) \
    M("CreateScriptOutput", &ScriptPlayableBinding::CreateScriptOutput, MethodAttr::Private)
class ScriptPlayableBinding : public vexrt::Object
{
    VX_CLASS(ScriptPlayableBinding, vexrt::Object, "VexalEngine.Playables", "ScriptPlayableBinding", "VexalEngine.CoreModule.dll",
             TypeAttr::Public | TypeAttr::Abstract | TypeAttr::Sealed)
    static PlayableBinding Create(vexrt::String* name, VexalEngine::Object* key, vexrt::Object* type);
    static PlayableOutput CreateScriptOutput(PlayableGraph graph, vexrt::String* name)
    {
        return ScriptPlayableOutput::op_Implicit(ScriptPlayableOutput::Create(graph, name));
    }
};

// What plays as a playable asset: the playable it makes for an owner, its duration and outputs.
struct PlayableSourceTable
{
    Playable (*CreatePlayable)(vexrt::Object* self, PlayableGraph graph, GameObject* owner);
    double (*get_duration)(vexrt::Object* self);
    vexrt::ArrayOf<PlayableBinding>* (*get_outputs)(vexrt::Object* self);
};
#define VX_MEMBERS_IPlayableSource(F, S, M, X) \
    M("CreatePlayable", &IPlayableSource::CreatePlayable, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract) \
    M("get_duration", &IPlayableSource::get_duration, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract | MethodAttr::SpecialName) \
    M("get_outputs", &IPlayableSource::get_outputs, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract | MethodAttr::SpecialName)
struct IPlayableSource
{
    using VTable = PlayableSourceTable;
    VX_INTERFACE(IPlayableSource, "VexalEngine.Playables", "IPlayableSource", "VexalEngine.CoreModule.dll")
    static Playable CreatePlayable(vexrt::Object* self, PlayableGraph graph, GameObject* owner) { return TableOf(self)->CreatePlayable(self, graph, owner); }
    static double get_duration(vexrt::Object* self) { return TableOf(self)->get_duration(self); }
    static vexrt::ArrayOf<PlayableBinding>* get_outputs(vexrt::Object* self) { return TableOf(self)->get_outputs(self); }
    static bool IsImplementedBy(vexrt::Class* klass) { return klass && vexrt::FindInterfaceTable(klass, vexrt::ClassOf<IPlayableSource>()); }
    template <class C>
    static constexpr VTable kTableFor = {
        [](vexrt::Object* o, PlayableGraph graph, GameObject* owner) { return static_cast<C*>(o)->CreatePlayable(graph, owner); },
        [](vexrt::Object* o) { return static_cast<C*>(o)->get_duration(); },
        [](vexrt::Object* o) { return static_cast<C*>(o)->get_outputs(); },
    };
};

// The asset a director plays: it makes the graph's root playable for its owner.
#define VX_MEMBERS_PlayableAsset(F, S, M, X) \
    M(".ctor", &PlayableAsset::Ctor, MethodAttr::Public | MethodAttr::SpecialName | MethodAttr::RTSpecialName) \
    M("CreatePlayable", &PlayableAsset::CreatePlayable, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract) \
    M("get_duration", &PlayableAsset::get_duration, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::SpecialName) \
    M("get_outputs", &PlayableAsset::get_outputs, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::SpecialName) \
    M("Internal_CreatePlayable", &PlayableAsset::Internal_CreatePlayable, MethodAttr::Public | MethodAttr::Static) \
    M("Internal_GetPlayableAssetDuration", &PlayableAsset::Internal_GetPlayableAssetDuration, MethodAttr::Public | MethodAttr::Static) \
    X(vexrt::Implements<IPlayableSource>)
class PlayableAsset : public ScriptableObject
{
    VX_CLASS(PlayableAsset, ScriptableObject, "VexalEngine.Playables", "PlayableAsset", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Abstract)
    void Ctor() { ScriptableObject::Ctor(); }
    virtual Playable CreatePlayable(PlayableGraph, GameObject*) { return Playable::get_Null(); }
    virtual double get_duration();
    virtual vexrt::ArrayOf<PlayableBinding>* get_outputs();

    // Called by the native side; the result goes to the address it gives.
    static void Internal_CreatePlayable(PlayableAsset* asset, PlayableGraph graph, GameObject* owner, intptr_t result);
    static void Internal_GetPlayableAssetDuration(PlayableAsset* asset, intptr_t result);
};

struct NotificationReceiverTable
{
    void (*OnNotify)(vexrt::Object* self, Playable origin, vexrt::Object* notification, vexrt::Object* context);
};
#define VX_MEMBERS_INotificationReceiver(F, S, M, X) \
    M("OnNotify", &INotificationReceiver::OnNotify, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract)
struct INotificationReceiver
{
    using VTable = NotificationReceiverTable;
    VX_INTERFACE(INotificationReceiver, "VexalEngine.Playables", "INotificationReceiver", "VexalEngine.CoreModule.dll")
    static void OnNotify(vexrt::Object* self, Playable origin, vexrt::Object* notification, vexrt::Object* context)
    {
        TableOf(self)->OnNotify(self, origin, notification, context);
    }
    template <class C>
    static constexpr VTable kTableFor = {[](vexrt::Object* o, Playable origin, vexrt::Object* n, vexrt::Object* c) { static_cast<C*>(o)->OnNotify(origin, n, c); }};
};
} // namespace VexalEngine::Playables
