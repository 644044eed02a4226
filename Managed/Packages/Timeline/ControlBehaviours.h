// The behaviours a control clip drives other things with: a nested director following the clip's
// time, a particle system scrubbed to it with fixed seeds, a prefab instance living for the clip,
// any time-drivable object handed the clip's time, and the old combined asset-behaviour base.
#pragma once
#include <cfloat>
#include "Managed/Engine/Director/PlayableDirector.h"
#include "Managed/Engine/ParticleSystem/ParticleSystem.h"
#include "Managed/Engine/Playables.h"
#include "Managed/Packages/Timeline/TimelineTrack.h"

namespace VexalEngine::Timeline
{
// A director's wrap modes.
enum DirectorWrapMode : int32_t
{
    kWrapHold = 0,
    kWrapLoop = 1,
    kWrapNone = 2,
};

class DirectorControlBehaviour;
using DirectorControlPlayable = Playables::BehaviourPlayable<DirectorControlBehaviour>;
#define VX_MEMBERS_DirectorControlBehaviour(F, S, M, X) \
    F(Playables::PlayableDirector*, director, FieldAttr::Public) \
    F(bool, m_SyncPending, FieldAttr::Private) \
    F(double, m_AssetDuration, FieldAttr::Private) \
    M(".ctor", &DirectorControlBehaviour::Ctor, MethodAttr::Public | MethodAttr::SpecialName | MethodAttr::RTSpecialName) \
    M("Create", &DirectorControlBehaviour::Create, MethodAttr::Public | MethodAttr::Static) \
    M("PrepareFrame", &DirectorControlBehaviour::PrepareFrame, MethodAttr::Public | MethodAttr::Virtual) \
    M("OnBehaviourPlay", &DirectorControlBehaviour::OnBehaviourPlay, MethodAttr::Public | MethodAttr::Virtual) \
    M("OnBehaviourPause", &DirectorControlBehaviour::OnBehaviourPause, MethodAttr::Public | MethodAttr::Virtual) \
    M("ProcessFrame", &DirectorControlBehaviour::ProcessFrame, MethodAttr::Public | MethodAttr::Virtual) \
    M("SyncSpeed", &DirectorControlBehaviour::SyncSpeed, MethodAttr::Private) \
    M("SyncPlayState", &DirectorControlBehaviour::SyncPlayState, MethodAttr::Private) \
    M("DetectDiscontinuity", &DirectorControlBehaviour::DetectDiscontinuity, MethodAttr::Private | MethodAttr::Static) \
    M("DetectOutOfSync", &DirectorControlBehaviour::DetectOutOfSync, MethodAttr::Private) \
    M("UpdateDirectorTime", &DirectorControlBehaviour::UpdateDirectorTime, MethodAttr::Private)
class DirectorControlBehaviour : public Playables::PlayableBehaviour
{
    VX_CLASS(DirectorControlBehaviour, Playables::PlayableBehaviour, "VexalEngine.Timeline", "DirectorControlBehaviour", "VexalEngine.Timeline.dll", TypeAttr::Public)
    // Nested assets shorter than this are timed as if this long.
    static constexpr double kShortestNestedDuration = 0.1;
    void Ctor() { m_AssetDuration = DBL_MAX; }
    static DirectorControlPlayable Create(Playables::PlayableGraph graph, Playables::PlayableDirector* director);
    void PrepareFrame(Playables::Playable playable, Playables::FrameData info) override;
    void OnBehaviourPlay(Playables::Playable, Playables::FrameData) override;
    void OnBehaviourPause(Playables::Playable, Playables::FrameData info) override;
    void ProcessFrame(Playables::Playable playable, Playables::FrameData, vexrt::Object*) override;

    void SyncSpeed(double speed);
    void SyncPlayState(Playables::PlayableGraph graph, double time);
    static bool DetectDiscontinuity(Playables::Playable playable, Playables::FrameData info);
    bool DetectOutOfSync(Playables::Playable playable);
    void UpdateDirectorTime(Playables::Playable playable);
    bool SyncPending() const { return m_SyncPending; }
    double AssetDuration() const { return m_AssetDuration; }

private:
    // The director is there, active, enabled and has an asset to play.
    bool CanDrive();
};

class ParticleSystemControlBehaviour;
using ParticleSystemControlPlayable = Playables::BehaviourPlayable<ParticleSystemControlBehaviour>;
#define VX_MEMBERS_ParticleSystemControlBehaviour(F, S, M, X) \
    F(float, lastTime, FieldAttr::Private) \
    F(uint32_t, randomSeed, FieldAttr::Private) \
    F(float, systemTime, FieldAttr::Private) \
    F(ParticleSystem*, m_ParticleSystem, FieldAttr::Private) \
    M(".ctor", &ParticleSystemControlBehaviour::Ctor, MethodAttr::Public | MethodAttr::SpecialName | MethodAttr::RTSpecialName) \
    M("Create", &ParticleSystemControlBehaviour::Create, MethodAttr::Public | MethodAttr::Static) \
    M("Initialize", &ParticleSystemControlBehaviour::Initialize, MethodAttr::Public) \
    M("ApplyRandomSeeds", &ParticleSystemControlBehaviour::ApplyRandomSeeds, MethodAttr::Private) \
    M("get_particleSystem", &ParticleSystemControlBehaviour::get_particleSystem, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_particleSystem", &ParticleSystemControlBehaviour::set_particleSystem, MethodAttr::Public | MethodAttr::SpecialName) \
    M("PrepareFrame", &ParticleSystemControlBehaviour::PrepareFrame, MethodAttr::Public | MethodAttr::Virtual) \
    M("OnBehaviourPlay", &ParticleSystemControlBehaviour::OnBehaviourPlay, MethodAttr::Public | MethodAttr::Virtual) \
    M("OnBehaviourPause", &ParticleSystemControlBehaviour::OnBehaviourPause, MethodAttr::Public | MethodAttr::Virtual)
class ParticleSystemControlBehaviour : public Playables::PlayableBehaviour
{
    VX_CLASS(ParticleSystemControlBehaviour, Playables::PlayableBehaviour, "VexalEngine.Timeline", "ParticleSystemControlBehaviour", "VexalEngine.Timeline.dll",
             TypeAttr::Public)
    static constexpr float kUnsetTime = -1.0f;
    void Ctor()
    {
        lastTime = kUnsetTime;
        randomSeed = 1;
    }
    static ParticleSystemControlPlayable Create(Playables::PlayableGraph graph, ParticleSystem* system, uint32_t seed);
    void Initialize(ParticleSystem* system, uint32_t seed);
    void ApplyRandomSeeds();
    ParticleSystem* get_particleSystem() const { return m_ParticleSystem; }
    void set_particleSystem(ParticleSystem* value) { m_ParticleSystem = value; }
    void PrepareFrame(Playables::Playable playable, Playables::FrameData) override;
    void OnBehaviourPlay(Playables::Playable, Playables::FrameData) override { lastTime = kUnsetTime; }
    void OnBehaviourPause(Playables::Playable, Playables::FrameData) override { lastTime = kUnsetTime; }
    uint32_t RandomSeed() const { return randomSeed; }
    float LastTime() const { return lastTime; }
    float SystemTime() const { return systemTime; }

private:
    void Simulate(float seconds, bool restart) { m_ParticleSystem->Simulate(seconds, true, restart, false); }
};

class PrefabInstanceControlBehaviour;
using PrefabInstanceControlPlayable = Playables::BehaviourPlayable<PrefabInstanceControlBehaviour>;
#define VX_MEMBERS_PrefabInstanceControlBehaviour(F, S, M, X) \
    F(GameObject*, m_Instance, FieldAttr::Private) \
    M("Create", &PrefabInstanceControlBehaviour::Create, MethodAttr::Public | MethodAttr::Static) \
    M("get_instance", &PrefabInstanceControlBehaviour::get_instance, MethodAttr::Public | MethodAttr::SpecialName) \
    M("Initialize", &PrefabInstanceControlBehaviour::Initialize, MethodAttr::Public) \
    M("SetHideFlagsRecursive", &PrefabInstanceControlBehaviour::SetHideFlagsRecursive, MethodAttr::Private | MethodAttr::Static) \
    M("OnBehaviourPlay", &PrefabInstanceControlBehaviour::OnBehaviourPlay, MethodAttr::Public | MethodAttr::Virtual) \
    M("OnBehaviourPause", &PrefabInstanceControlBehaviour::OnBehaviourPause, MethodAttr::Public | MethodAttr::Virtual) \
    M("OnPlayableDestroy", &PrefabInstanceControlBehaviour::OnPlayableDestroy, MethodAttr::Public | MethodAttr::Virtual)
class PrefabInstanceControlBehaviour : public Playables::PlayableBehaviour
{
    VX_CLASS(PrefabInstanceControlBehaviour, Playables::PlayableBehaviour, "VexalEngine.Timeline", "PrefabInstanceControlBehaviour", "VexalEngine.Timeline.dll",
             TypeAttr::Public)
    static constexpr const char* kInstanceSuffix = " (timeline)";
    // Kept out of saved data in the editor and in builds; also hidden in the hierarchy outside play.
    static constexpr int32_t kInstanceHideFlags = 20;
    static constexpr int32_t kHideInHierarchy = 1;
    static PrefabInstanceControlPlayable Create(Playables::PlayableGraph graph, GameObject* prefab, Transform* parent);
    GameObject* get_instance() const { return m_Instance; }
    GameObject* Initialize(GameObject* prefab, Transform* parent);
    static void SetHideFlagsRecursive(GameObject* gameObject);
    void OnBehaviourPlay(Playables::Playable, Playables::FrameData) override;
    void OnBehaviourPause(Playables::Playable, Playables::FrameData info) override;
    void OnPlayableDestroy(Playables::Playable) override;
};

// What an object implements to be driven by a control clip's time.
struct TimeDrivableTable
{
    void (*SetTime)(vexrt::Object* self, double time);
    void (*OnControlTimeStart)(vexrt::Object* self);
    void (*OnControlTimeStop)(vexrt::Object* self);
};
#define VX_MEMBERS_ITimeDrivable(F, S, M, X) \
    M("SetTime", &ITimeDrivable::SetTime, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract) \
    M("OnControlTimeStart", &ITimeDrivable::OnControlTimeStart, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract) \
    M("OnControlTimeStop", &ITimeDrivable::OnControlTimeStop, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract)
struct ITimeDrivable
{
    using VTable = TimeDrivableTable;
    VX_INTERFACE(ITimeDrivable, "VexalEngine.Timeline", "ITimeDrivable", "VexalEngine.Timeline.dll")
    static void SetTime(vexrt::Object* self, double time) { TableOf(self)->SetTime(self, time); }
    static void OnControlTimeStart(vexrt::Object* self) { TableOf(self)->OnControlTimeStart(self); }
    static void OnControlTimeStop(vexrt::Object* self) { TableOf(self)->OnControlTimeStop(self); }
    static bool IsImplementedBy(vexrt::Object* o) { return o && vexrt::FindInterfaceTable(o->GetClass(), vexrt::ClassOf<ITimeDrivable>()); }
    template <class C>
    static constexpr VTable kTableFor = {
        [](vexrt::Object* o, double time) { static_cast<C*>(o)->SetTime(time); },
        [](vexrt::Object* o) { static_cast<C*>(o)->OnControlTimeStart(); },
        [](vexrt::Object* o) { static_cast<C*>(o)->OnControlTimeStop(); },
    };
};

class ExternalTimeControlBehaviour;
using ExternalTimeControlPlayable = Playables::BehaviourPlayable<ExternalTimeControlBehaviour>;
#define VX_MEMBERS_ExternalTimeControlBehaviour(F, S, M, X) \
    F(vexrt::Object*, m_TimeControl, FieldAttr::Private) \
    F(bool, m_Started, FieldAttr::Private) \
    M("Create", &ExternalTimeControlBehaviour::Create, MethodAttr::Public | MethodAttr::Static) \
    M("set_timeControl", &ExternalTimeControlBehaviour::set_timeControl, MethodAttr::Public | MethodAttr::SpecialName) \
    M("PrepareFrame", &ExternalTimeControlBehaviour::PrepareFrame, MethodAttr::Public | MethodAttr::Virtual) \
    M("OnBehaviourPlay", &ExternalTimeControlBehaviour::OnBehaviourPlay, MethodAttr::Public | MethodAttr::Virtual) \
    M("OnBehaviourPause", &ExternalTimeControlBehaviour::OnBehaviourPause, MethodAttr::Public | MethodAttr::Virtual)
class ExternalTimeControlBehaviour : public Playables::PlayableBehaviour
{
    VX_CLASS(ExternalTimeControlBehaviour, Playables::PlayableBehaviour, "VexalEngine.Timeline", "ExternalTimeControlBehaviour", "VexalEngine.Timeline.dll",
             TypeAttr::Public)
    // timeControl: an object implementing ITimeDrivable, or null.
    static ExternalTimeControlPlayable Create(Playables::PlayableGraph graph, vexrt::Object* timeControl);
    void set_timeControl(vexrt::Object* value) { m_TimeControl = value; }
    void PrepareFrame(Playables::Playable playable, Playables::FrameData) override;
    void OnBehaviourPlay(Playables::Playable, Playables::FrameData) override;
    void OnBehaviourPause(Playables::Playable, Playables::FrameData) override;

private:
    // Null, or an engine object that was destroyed.
    bool Missing() const;
};

// Clip content written as one object that is both the clip's asset and the template of its
// behaviour. Kept for old content: "For best performance use PlayableAsset and PlayableBehaviour."
#define VX_MEMBERS_CombinedPlayableAssetBehaviour(F, S, M, X) \
    M("CreatePlayable", &CombinedPlayableAssetBehaviour::CreatePlayable, MethodAttr::Public | MethodAttr::Virtual) \
    M("get_duration", &CombinedPlayableAssetBehaviour::get_duration, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::SpecialName) \
    M("get_outputs", &CombinedPlayableAssetBehaviour::get_outputs, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::SpecialName) \
    M("OnGraphStart", &CombinedPlayableAssetBehaviour::OnGraphStart, MethodAttr::Public | MethodAttr::Virtual) \
    M("OnGraphStop", &CombinedPlayableAssetBehaviour::OnGraphStop, MethodAttr::Public | MethodAttr::Virtual) \
    M("OnPlayableCreate", &CombinedPlayableAssetBehaviour::OnPlayableCreate, MethodAttr::Public | MethodAttr::Virtual) \
    M("OnPlayableDestroy", &CombinedPlayableAssetBehaviour::OnPlayableDestroy, MethodAttr::Public | MethodAttr::Virtual) \
    M("OnBehaviourPlay", &CombinedPlayableAssetBehaviour::OnBehaviourPlay, MethodAttr::Public | MethodAttr::Virtual) \
    M("OnBehaviourPause", &CombinedPlayableAssetBehaviour::OnBehaviourPause, MethodAttr::Public | MethodAttr::Virtual) \
    M("PrepareFrame", &CombinedPlayableAssetBehaviour::PrepareFrame, MethodAttr::Public | MethodAttr::Virtual) \
    M("ProcessFrame", &CombinedPlayableAssetBehaviour::ProcessFrame, MethodAttr::Public | MethodAttr::Virtual) \
    X(vexrt::Implements<Playables::IPlayableSource>) \
    X(vexrt::Implements<Playables::IPlayableBehaviour>)
class CombinedPlayableAssetBehaviour : public ScriptableObject
{
    VX_CLASS(CombinedPlayableAssetBehaviour, ScriptableObject, "VexalEngine.Timeline", "CombinedPlayableAssetBehaviour", "VexalEngine.Timeline.dll",
             TypeAttr::Public | TypeAttr::Abstract)
    static constexpr const char* kDeprecationNote = "For best performance use PlayableAsset and PlayableBehaviour.";
    virtual Playables::Playable CreatePlayable(Playables::PlayableGraph graph, GameObject* owner);
    virtual double get_duration();
    virtual vexrt::ArrayOf<Playables::PlayableBinding>* get_outputs();
    virtual void OnGraphStart(Playables::Playable) {}
    virtual void OnGraphStop(Playables::Playable) {}
    virtual void OnPlayableCreate(Playables::Playable) {}
    virtual void OnPlayableDestroy(Playables::Playable) {}
    virtual void OnBehaviourPlay(Playables::Playable, Playables::FrameData) {}
    virtual void OnBehaviourPause(Playables::Playable, Playables::FrameData) {}
    virtual void PrepareFrame(Playables::Playable, Playables::FrameData) {}
    virtual void ProcessFrame(Playables::Playable, Playables::FrameData, vexrt::Object*) {}
};
} // namespace VexalEngine::Timeline
