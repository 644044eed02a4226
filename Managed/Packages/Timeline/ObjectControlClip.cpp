#include "Managed/Packages/Timeline/ObjectControlClip.h"
#include <cmath>
#include <limits>
#include "Managed/Engine/Debug.h"
#include "Managed/Engine/Random.h"
#include "Managed/Engine/Transform.h"
#include "Managed/Packages/Timeline/TimeUtilities.h"

namespace VexalEngine::Timeline
{
using Playables::Playable;
using Playables::PlayableDirector;
using Playables::PlayableGraph;

namespace
{
constexpr double kInfinite = std::numeric_limits<double>::infinity();
constexpr int32_t kFirstSeed = 1;
constexpr int32_t kSeedLimit = 10000;

void Warn(const char* format, vexrt::String* name) { Debug::LogWarning(vexrt::String::Format(vexrt::NewStringUTF8(format), name)); }
} // namespace

void ObjectControlClipAsset::StaticCtor()
{
    s_EmptyDirectors = DirectorList::Create();
    s_EmptyParticleSystems = ParticleSystemList::Create();
    s_GatheringDirectors = DirectorList::Create();
    s_CreatingPrefabs = GameObjectList::Create();
}

void ObjectControlClipAsset::Ctor()
{
    PlayableAsset::Ctor();
    updateParticle = true;
    updateDirector = true;
    updateTimeDrivable = true;
    searchHierarchy = true;
    active = true;
    postPlayback = kAfterPlaybackRestoreInitial;
    m_Duration = kInfinite;
}

void ObjectControlClipAsset::OnEnable()
{
    if (particleRandomSeed == 0)
        particleRandomSeed = Random::RandomRangeInt(kFirstSeed, kSeedLimit);
}

Playable ObjectControlClipAsset::CreatePlayable(PlayableGraph graph, GameObject* owner)
{
    GameObject* prefab = Live(prefabGameObject) ? prefabGameObject : nullptr;
    if (prefab)
    {
        if (s_CreatingPrefabs->Contains(prefab))
        {
            Warn("Control clip '{0}' instantiates a prefab that is being instantiated already; it controls nothing.", get_name());
            return Playable::Create(graph, 0);
        }
        s_CreatingPrefabs->Add(prefab);
    }
    // The prefab leaves the set however the creation ends.
    struct Leave
    {
        GameObject* prefab;
        ~Leave()
        {
            if (prefab)
                s_CreatingPrefabs->Remove(prefab);
        }
    } leave{prefab};
    Playable result = CreateControlPlayables(graph, owner);
    return result.GetHandle().IsValid() ? result : Playable::Create(graph, 0);
}

Playable ObjectControlClipAsset::CreateControlPlayables(PlayableGraph graph, GameObject* owner)
{
    auto* playables = PlayableList::Create();
    GameObject* controlled = sourceGameObject.Lookup(graph.GetResolver());
    const bool hasPrefab = Live(prefabGameObject);
    if (hasPrefab)
    {
        Transform* parent = Live(controlled) ? controlled->get_transform() : nullptr;
        PrefabInstanceControlPlayable instance = PrefabInstanceControlBehaviour::Create(graph, prefabGameObject, parent);
        PrefabInstanceControlBehaviour* behaviour = instance.GetBehaviour();
        controlled = behaviour ? behaviour->get_instance() : nullptr;
        playables->Add(PrefabInstanceControlPlayable::ToPlayable(instance));
    }
    m_Duration = kInfinite;
    m_StoredFeatures = 0;
    if (!Live(controlled))
        return Playable::get_Null();

    DirectorList* directors = updateDirector ? GetComponentsOfObject<PlayableDirector>(controlled) : s_EmptyDirectors.Get();
    ParticleSystemList* particleSystems = updateParticle ? CollectParticleSystems(controlled) : s_EmptyParticleSystems.Get();
    UpdateDurationAndLooping(directors, particleSystems);
    if (Live(owner))
        if (auto* ownerDirector = owner->GetComponent<PlayableDirector>(); Live(ownerDirector))
            m_OwnerAsset = ownerDirector->get_playableAsset();
    if (!hasPrefab && Object::op_Equality(owner, controlled))
    {
        Warn("Control clip '{0}' controls the object of its own director; its activation is not controlled.", get_name());
        active = false;
        if (!searchHierarchy)
            updateDirector = false;
    }
    if (active)
    {
        ActiveStateControlPlayable activation = ActiveStateControlBehaviour::Create(graph, controlled, postPlayback);
        if (activation.GetHandle().IsValid())
            playables->Add(ActiveStateControlPlayable::ToPlayable(activation));
    }
    if (updateDirector)
        for (int32_t i = 0; i < directors->get_Count(); ++i)
        {
            vexrt::Ref<PlayableDirector> director = directors->get_Item(i);
            if (!Live(director))
                continue;
            if (Object::op_Inequality(director->get_playableAsset(), m_OwnerAsset))
                playables->Add(DirectorControlPlayable::ToPlayable(DirectorControlBehaviour::Create(graph, director)));
            else if (hasPrefab)
                director->set_enabled(false); // the instance would play this very timeline again
        }
    if (updateParticle)
        for (int32_t i = 0; i < particleSystems->get_Count(); ++i)
            if (ParticleSystem* system = particleSystems->get_Item(i); Live(system))
                playables->Add(ParticleSystemControlPlayable::ToPlayable(ParticleSystemControlBehaviour::Create(graph, system, uint32_t(particleRandomSeed))));
    if (updateTimeDrivable)
    {
        vexrt::List<vexrt::Object*>* drivable = TimeDrivableComponents(controlled);
        for (int32_t i = 0; i < drivable->get_Count(); ++i)
            playables->Add(ExternalTimeControlPlayable::ToPlayable(ExternalTimeControlBehaviour::Create(graph, drivable->get_Item(i))));
    }
    return MixControlPlayables(graph, playables);
}

Playable ObjectControlClipAsset::MixControlPlayables(PlayableGraph graph, PlayableList* playables)
{
    const int32_t count = vexrt::Ref(playables)->get_Count();
    Playable mixer = Playable::Create(graph, count);
    for (int32_t i = 0; i < count; ++i)
    {
        graph.Connect(playables->get_Item(i), 0, mixer, i);
        mixer.GetHandle().SetInputWeight(i, 1.0f);
    }
    // Setting the mixer's time sets every control playable's.
    mixer.GetHandle().SetPropagateSetTime(true);
    return mixer;
}

vexrt::List<vexrt::Object*>* ObjectControlClipAsset::TimeDrivableComponents(GameObject* gameObject)
{
    auto* drivable = vexrt::List<vexrt::Object*>::Create();
    vexrt::ArrayOf<Component*>* components = vexrt::Ref(gameObject)->GetComponents<Component>();
    for (uint32_t i = 0; components && i < components->Length(); ++i)
        if (ITimeDrivable::IsImplementedBy(components->Elements()[i]))
            drivable->Add(components->Elements()[i]);
    return drivable;
}

ParticleSystemList* ObjectControlClipAsset::CollectParticleSystems(GameObject* gameObject)
{
    auto* systems = ParticleSystemList::Create();
    if (!Live(gameObject))
        return systems;
    if (searchHierarchy)
        CollectRootParticleSystems(gameObject->get_transform(), systems);
    else
        gameObject->GetComponents<ParticleSystem>(systems);
    return systems;
}

void ObjectControlClipAsset::CollectRootParticleSystems(Transform* transform, ParticleSystemList* into)
{
    if (!Live(transform))
        return;
    auto* owner = As<GameObject>(transform->get_gameObject());
    if (auto* system = Live(owner) ? owner->GetComponent<ParticleSystem>() : nullptr; Live(system))
    {
        vexrt::Ref(into)->Add(system); // its sub-systems play with it
        return;
    }
    const int32_t children = transform->get_childCount();
    for (int32_t i = 0; i < children; ++i)
        CollectRootParticleSystems(transform->GetChild(i), into);
}

void ObjectControlClipAsset::UpdateDurationAndLooping(DirectorList* directors, ParticleSystemList* particleSystems)
{
    if (vexrt::Ref(directors)->get_Count() == 0 && vexrt::Ref(particleSystems)->get_Count() == 0)
        return;
    double longest = -kInfinite;
    bool loops = false;
    for (int32_t i = 0; i < directors->get_Count(); ++i)
    {
        vexrt::Ref<PlayableDirector> director = directors->get_Item(i);
        Playables::PlayableAsset* asset = Live(director) ? director->get_playableAsset() : nullptr;
        if (!Live(asset))
            continue;
        double duration = asset->get_duration();
        // A nested timeline runs one tick past its end so its last frame is reached.
        if (As<TimelineAsset>(asset) && duration > 0)
            duration = TickTime::FromSeconds(duration).Next().ToSeconds();
        longest = std::max(longest, duration);
        if (!loops)
            loops = director->get_wrapMode() == kWrapLoop;
    }
    for (int32_t i = 0; i < particleSystems->get_Count(); ++i)
    {
        vexrt::Ref<ParticleSystem> system = particleSystems->get_Item(i);
        if (!Live(system))
            continue;
        ParticleSystem::MainModule main = system->get_main();
        longest = std::max(longest, double(main.get_duration()));
        if (!loops)
            loops = main.get_loop();
    }
    m_Duration = longest == -kInfinite ? kInfinite : longest;
    m_StoredFeatures = loops ? kClipFeatureLooping : 0;
}

void ObjectControlClipAsset::RefreshClipFromSource(TrackClip* clip, vexrt::Object* resolver)
{
    GameObject* controlled = sourceGameObject.Lookup(resolver);
    if (!Live(controlled))
        controlled = prefabGameObject;
    if (!Live(controlled) || !clip)
        return;
    DirectorList* directors = GetComponentsOfObject<PlayableDirector>(controlled);
    UpdateDurationAndLooping(directors, CollectParticleSystems(controlled));
    clip->set_displayName(controlled->get_name());
}

DirectorList* ObjectControlClipAsset::GetNestedTimelineDirectors(vexrt::Object* resolver)
{
    auto* nested = DirectorList::Create();
    if (!updateDirector || Live(prefabGameObject) || !resolver)
        return nested;
    DirectorList* directors = GetComponentsOfObject<PlayableDirector>(sourceGameObject.Lookup(resolver));
    for (int32_t i = 0; i < directors->get_Count(); ++i)
        if (PlayableDirector* director = directors->get_Item(i); Live(director) && As<TimelineAsset>(director->get_playableAsset()))
            nested->Add(director);
    return nested;
}

void ObjectControlClipAsset::GatherProperties(PlayableDirector* director, vexrt::Object* collector)
{
    if (!Live(director) || s_GatheringDirectors->Contains(director))
        return;
    s_GatheringDirectors->Add(director);
    struct Leave
    {
        PlayableDirector* director;
        ~Leave() { s_GatheringDirectors->Remove(director); }
    } leave{director};
    GameObject* controlled = sourceGameObject.Lookup(director);
    if (!Live(controlled))
        return;
    if (updateParticle)
    {
        vexrt::ArrayOf<ParticleSystem*>* systems = controlled->GetComponentsInChildren<ParticleSystem>(true);
        for (uint32_t i = 0; systems && i < systems->Length(); ++i)
        {
            auto* owner = As<GameObject>(vexrt::Ref(systems->Elements()[i])->get_gameObject());
            IPreviewPropertyCollector::AddFromName(collector, owner, vexrt::NewStringUTF8(kParticleSeedProperty));
            IPreviewPropertyCollector::AddFromName(collector, owner, vexrt::NewStringUTF8(kParticleAutoSeedProperty));
        }
    }
    if (active)
        IPreviewPropertyCollector::AddFromName(collector, controlled, vexrt::NewStringUTF8(kActiveStatePropertyName));
    if (updateTimeDrivable)
    {
        vexrt::List<vexrt::Object*>* drivable = TimeDrivableComponents(controlled);
        for (int32_t i = 0; i < drivable->get_Count(); ++i)
        {
            vexrt::Ref<vexrt::Object> component = drivable->get_Item(i);
            if (vexrt::FindInterfaceTable(component->GetClass(), vexrt::ClassOf<IPreviewPropertySource>()))
                IPreviewPropertySource::GatherProperties(component, director, collector);
            else
                IPreviewPropertyCollector::AddFromComponent(collector, static_cast<Object*>(component));
        }
    }
    if (updateDirector)
    {
        DirectorList* directors = GetComponentsOfObject<PlayableDirector>(controlled);
        for (int32_t i = 0; i < directors->get_Count(); ++i)
        {
            vexrt::Ref<PlayableDirector> nested = directors->get_Item(i);
            if (auto* timeline = Live(nested) ? As<TimelineAsset>(nested->get_playableAsset()) : nullptr)
                timeline->CollectPreviewProperties(nested, collector);
        }
    }
}
} // namespace VexalEngine::Timeline
