// The control clip: for its span it takes charge of a game object (or of a prefab instance it
// makes first), switching it on and off and driving the nested directors, particle systems and
// time-drivable components found on it, each through its own behaviour mixed at full weight.
#pragma once
#include "Managed/Packages/Timeline/ActivationTrack.h"
#include "Managed/Packages/Timeline/ControlBehaviours.h"
#include "Managed/Packages/Timeline/ObjectChecks.h"

namespace VexalEngine::Timeline
{
using DirectorList = vexrt::List<Playables::PlayableDirector*>;
using ParticleSystemList = vexrt::List<ParticleSystem*>;
using GameObjectList = vexrt::List<GameObject*>;
using PlayableList = vexrt::List<Playables::Playable>;

#define VX_MEMBERS_ObjectControlClipAsset(F, S, M, X) \
    F(Playables::ExposedReference<GameObject>, sourceGameObject, FieldAttr::Public, SerializeField) \
    F(GameObject*, prefabGameObject, FieldAttr::Public, SerializeField) \
    F(bool, updateParticle, FieldAttr::Public, SerializeField) \
    F(int32_t, particleRandomSeed, FieldAttr::Public, SerializeField) \
    F(bool, updateDirector, FieldAttr::Public, SerializeField) \
    F(bool, updateTimeDrivable, FieldAttr::Public, SerializeField) \
    F(bool, searchHierarchy, FieldAttr::Public, SerializeField) \
    F(bool, active, FieldAttr::Public, SerializeField) \
    F(int32_t, postPlayback, FieldAttr::Public, SerializeField) \
    F(Playables::PlayableAsset*, m_OwnerAsset, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(double, m_Duration, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(int32_t, m_StoredFeatures, FieldAttr::Private | FieldAttr::NotSerialized) \
    S(DirectorList*, s_EmptyDirectors, FieldAttr::Private) \
    S(ParticleSystemList*, s_EmptyParticleSystems, FieldAttr::Private) \
    S(DirectorList*, s_GatheringDirectors, FieldAttr::Private) \
    S(GameObjectList*, s_CreatingPrefabs, FieldAttr::Private) \
    M(".cctor", &ObjectControlClipAsset::StaticCtor, MethodAttr::Private | MethodAttr::Static | MethodAttr::RTSpecialName) \
    M(".ctor", &ObjectControlClipAsset::Ctor, MethodAttr::Public | MethodAttr::SpecialName | MethodAttr::RTSpecialName) \
    M("OnEnable", &ObjectControlClipAsset::OnEnable, MethodAttr::Public) \
    M("get_duration", &ObjectControlClipAsset::get_duration, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::SpecialName) \
    M("get_clipFeatures", &ObjectControlClipAsset::get_clipFeatures, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::SpecialName) \
    M("CreatePlayable", &ObjectControlClipAsset::CreatePlayable, MethodAttr::Public | MethodAttr::Virtual) \
    M("GatherProperties", &ObjectControlClipAsset::GatherProperties, MethodAttr::Public | MethodAttr::Virtual) \
    M("RefreshClipFromSource", &ObjectControlClipAsset::RefreshClipFromSource, MethodAttr::Public) \
    M("GetNestedTimelineDirectors", &ObjectControlClipAsset::GetNestedTimelineDirectors, MethodAttr::Public) \
    M("MixControlPlayables", &ObjectControlClipAsset::MixControlPlayables, MethodAttr::Private | MethodAttr::Static) \
    M("CollectParticleSystems", &ObjectControlClipAsset::CollectParticleSystems, MethodAttr::Private) \
    M("UpdateDurationAndLooping", &ObjectControlClipAsset::UpdateDurationAndLooping, MethodAttr::Private) \
    X(vexrt::Implements<IClipFeatures>) \
    X(vexrt::Implements<IPreviewPropertySource>)
class ObjectControlClipAsset : public Playables::PlayableAsset
{
    VX_CLASS(ObjectControlClipAsset, Playables::PlayableAsset, "VexalEngine.Timeline", "ObjectControlClipAsset", "VexalEngine.Timeline.dll", TypeAttr::Public)
    // Preview names of a particle system's state: its seed and whether it is set automatically.
    static constexpr const char* kParticleSeedProperty = "randomSeed";
    static constexpr const char* kParticleAutoSeedProperty = "autoRandomSeed";
    static void StaticCtor();
    void Ctor();
    void OnEnable();
    double get_duration() override { return m_Duration; }
    int32_t get_clipFeatures() const { return m_StoredFeatures | kClipFeatureClipIn | kClipFeatureSpeedMultiplier; }
    Playables::Playable CreatePlayable(Playables::PlayableGraph graph, GameObject* owner) override;
    void GatherProperties(Playables::PlayableDirector* director, vexrt::Object* collector);
    void RefreshClipFromSource(TrackClip* clip, vexrt::Object* resolver);
    DirectorList* GetNestedTimelineDirectors(vexrt::Object* resolver);

    // The components of type T on the object, or below it (inactive ones too) when searching.
    template <class T>
    vexrt::List<T*>* GetComponentsOfObject(GameObject* gameObject)
    {
        auto* list = vexrt::List<T*>::Create();
        if (!Live(gameObject))
            return list;
        if (searchHierarchy)
            gameObject->GetComponentsInChildren<T>(true, list);
        else
            gameObject->GetComponents<T>(list);
        return list;
    }
    static Playables::Playable MixControlPlayables(Playables::PlayableGraph graph, PlayableList* playables);
    ParticleSystemList* CollectParticleSystems(GameObject* gameObject);
    void UpdateDurationAndLooping(DirectorList* directors, ParticleSystemList* particleSystems);
    int32_t StoredFeatures() const { return m_StoredFeatures; }
    Playables::PlayableAsset* OwnerAsset() const { return m_OwnerAsset; }

private:
    static void CollectRootParticleSystems(Transform* transform, ParticleSystemList* into);
    // The components on the object itself that take the clip's time.
    static vexrt::List<vexrt::Object*>* TimeDrivableComponents(GameObject* gameObject);
    Playables::Playable CreateControlPlayables(Playables::PlayableGraph graph, GameObject* owner);
};

#define VX_MEMBERS_AcceptsObjectControlClips(F, S, M, X) M(".ctor", &AcceptsObjectControlClips::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
class AcceptsObjectControlClips : public AcceptsClipTypeAttribute
{
    VX_CLASS(AcceptsObjectControlClips, AcceptsClipTypeAttribute, "VexalEngine.Timeline", "AcceptsObjectControlClips", "VexalEngine.Timeline.dll", TypeAttr::NotPublic)
    void Ctor() { AcceptsClipTypeAttribute::Ctor(vexrt::TypeObjectOf(vexrt::ClassOf<ObjectControlClipAsset>())); }
};

// Holds control clips; compiles them as any track does.
#define VX_MEMBERS_ObjectControlTrack(F, S, M, X) X(vexrt::WithAttribute<AcceptsObjectControlClips>)
class ObjectControlTrack : public TimelineTrack
{
    VX_CLASS(ObjectControlTrack, TimelineTrack, "VexalEngine.Timeline", "ObjectControlTrack", "VexalEngine.Timeline.dll", TypeAttr::Public)
};
} // namespace VexalEngine::Timeline
