#include "Managed/Packages/Timeline/ControlBehaviours.h"
#include <algorithm>
#include <cmath>
#include <limits>
#include "Managed/Engine/Application.h"
#include "Managed/Engine/Debug.h"
#include "Managed/Engine/Mathf.h"
#include "Managed/Engine/Time.h"
#include "Managed/Engine/Transform.h"
#include "Managed/Packages/Timeline/ObjectChecks.h"

namespace VexalEngine::Timeline
{
using Playables::FrameData;
using Playables::Playable;
using Playables::PlayableBinding;
using Playables::PlayableDirector;
using Playables::PlayableGraph;

namespace
{
constexpr int32_t kPlayStatePaused = 0;
constexpr int32_t kPlayStatePlaying = 1;
constexpr double kDiscontinuityTolerance = 1e-12;
constexpr double kSmallestSingle = 1.401298464324817e-45;
} // namespace

// ---- Nested directors ----
DirectorControlPlayable DirectorControlBehaviour::Create(PlayableGraph graph, PlayableDirector* director)
{
    if (!Live(director))
        return DirectorControlPlayable::get_Null();
    DirectorControlPlayable playable = DirectorControlPlayable::Create(graph, 0);
    if (DirectorControlBehaviour* behaviour = playable.GetBehaviour())
        behaviour->director = director;
    return playable;
}

bool DirectorControlBehaviour::CanDrive() { return Live(director) && director->get_isActiveAndEnabled() && Live(director->get_playableAsset()); }

void DirectorControlBehaviour::PrepareFrame(Playable playable, FrameData info)
{
    if (!CanDrive())
        return;
    m_SyncPending |= info.get_evaluationType() == 0 || DetectDiscontinuity(playable, info);
    SyncSpeed(info.get_effectiveSpeed());
    SyncPlayState(playable.GetHandle().GetGraph(), playable.GetHandle().GetTime());
}

void DirectorControlBehaviour::OnBehaviourPlay(Playable, FrameData)
{
    m_SyncPending = true;
    if (Live(director))
        if (Playables::PlayableAsset* asset = director->get_playableAsset(); Live(asset))
            m_AssetDuration = asset->get_duration();
}

void DirectorControlBehaviour::OnBehaviourPause(Playable, FrameData info)
{
    if (!Live(director) || !Live(director->get_playableAsset()))
        return;
    if (info.get_effectivePlayState() == kPlayStatePlaying)
        director->Pause();
    else
        director->Stop();
}

void DirectorControlBehaviour::ProcessFrame(Playable playable, FrameData, vexrt::Object*)
{
    if (!CanDrive())
        return;
    if (m_SyncPending || DetectOutOfSync(playable))
    {
        UpdateDirectorTime(playable);
        director->Evaluate();
    }
    m_SyncPending = false;
}

bool DirectorControlBehaviour::DetectDiscontinuity(Playable playable, FrameData info)
{
    // The frame's own double step: its single-precision copy would flag most ordinary frames.
    Playables::PlayableHandle handle = playable.GetHandle();
    const double moved = handle.GetTime() - handle.GetPreviousTime();
    return std::fabs(moved - info.m_DeltaTime * double(info.get_effectiveSpeed())) > kDiscontinuityTolerance;
}

void DirectorControlBehaviour::SyncSpeed(double speed)
{
    PlayableGraph graph = director->get_playableGraph();
    if (!graph.IsValid())
        return;
    const int32_t roots = graph.GetRootPlayableCount();
    for (int32_t i = 0; i < roots; ++i)
    {
        Playables::PlayableHandle root = graph.GetRootPlayable(i).GetHandle();
        if (root.IsValid())
            root.SetSpeed(speed);
    }
}

void DirectorControlBehaviour::SyncPlayState(PlayableGraph graph, double time)
{
    const bool finished = time >= m_AssetDuration && director->get_wrapMode() == kWrapNone;
    if (graph.IsPlaying() && !finished)
        director->Play();
    else
        director->Pause();
}

bool DirectorControlBehaviour::DetectOutOfSync(Playable playable)
{
    double t = playable.GetHandle().GetTime();
    if (t >= m_AssetDuration)
    {
        switch (director->get_wrapMode())
        {
            case kWrapNone:
                return false;
            case kWrapHold:
                t = m_AssetDuration;
                break;
            default:
                if (m_AssetDuration > kSmallestSingle)
                    t = std::fmod(t, m_AssetDuration);
                break;
        }
    }
    return !Mathf::Approximately(float(t), float(director->get_time()));
}

void DirectorControlBehaviour::UpdateDirectorTime(Playable playable)
{
    if (!Live(director))
        vexrt::RaiseNullReference();
    Playables::PlayableAsset* asset = director->get_playableAsset();
    if (!Live(asset))
        return;
    const double d = std::max(kShortestNestedDuration, asset->get_duration());
    double t = playable.GetHandle().GetTime();
    switch (director->get_wrapMode())
    {
        case kWrapNone:
            break;
        case kWrapLoop:
            t = std::max(0.0, std::fmod(t, d));
            break;
        case kWrapHold:
            t = std::min(d, std::max(0.0, t));
            break;
        default:
            return;
    }
    director->set_time(t);
}

// ---- Particle systems ----
ParticleSystemControlPlayable ParticleSystemControlBehaviour::Create(PlayableGraph graph, ParticleSystem* system, uint32_t seed)
{
    if (!Live(system))
        return ParticleSystemControlPlayable::get_Null();
    ParticleSystemControlPlayable playable = ParticleSystemControlPlayable::Create(graph, 0);
    if (ParticleSystemControlBehaviour* behaviour = playable.GetBehaviour())
        behaviour->Initialize(system, seed);
    return playable;
}

void ParticleSystemControlBehaviour::Initialize(ParticleSystem* system, uint32_t seed)
{
    randomSeed = std::max(1u, seed);
    m_ParticleSystem = system;
    systemTime = 0.0f;
    ApplyRandomSeeds();
}

void ParticleSystemControlBehaviour::ApplyRandomSeeds()
{
    if (!Live(m_ParticleSystem))
        return;
    // Seeds can be set only on a stopped system.
    m_ParticleSystem->Stop(true, ParticleSystemStopBehavior::StopEmittingAndClear);
    auto* owner = As<GameObject>(m_ParticleSystem->get_gameObject());
    if (!Live(owner))
        return;
    vexrt::ArrayOf<ParticleSystem*>* systems = owner->GetComponentsInChildren<ParticleSystem>(false);
    uint32_t seed = randomSeed;
    for (uint32_t i = 0; systems && i < systems->Length(); ++i)
    {
        vexrt::Ref system = systems->Elements()[i];
        if (!system->get_useAutoRandomSeed())
            continue; // a fixed seed is kept and takes no number
        system->set_useAutoRandomSeed(false);
        system->set_randomSeed(seed);
        ++seed;
    }
}

void ParticleSystemControlBehaviour::PrepareFrame(Playable playable, FrameData)
{
    if (!Live(m_ParticleSystem))
        return;
    auto* owner = As<GameObject>(m_ParticleSystem->get_gameObject());
    if (!Live(owner) || !owner->get_activeInHierarchy())
        return;
    const float t = float(playable.GetHandle().GetTime());
    const bool unset = Mathf::Approximately(lastTime, kUnsetTime);
    if (!unset && Mathf::Approximately(lastTime, t))
        return;
    const float halfStep = 0.5f * Time::get_fixedDeltaTime();
    ParticleSystem::MainModule main = m_ParticleSystem->get_main();
    const float duration = main.get_duration();
    const float delay = main.get_startDelay().Evaluate(float(m_ParticleSystem->get_randomSeed()));
    const float cycleEnd = delay + duration;
    const float expected = t > cycleEnd ? systemTime : systemTime - delay;
    const bool restart = t < halfStep || lastTime > t || unset || t - lastTime > duration ||
                         std::fabs(expected - m_ParticleSystem->get_time()) >= Time::get_maximumParticleDeltaTime();
    if (restart)
    {
        Simulate(0.0f, true);
        Simulate(t, false);
        systemTime = t;
    }
    else
    {
        const float period = t > cycleEnd ? duration : cycleEnd;
        const float local = std::fmod(t, period);
        float step = local - systemTime;
        if (step < -halfStep)
            step = cycleEnd + local - systemTime; // the cycle wrapped
        Simulate(step, false);
        systemTime += step;
    }
    lastTime = t;
}

// ---- Prefab instances ----
PrefabInstanceControlPlayable PrefabInstanceControlBehaviour::Create(PlayableGraph graph, GameObject* prefab, Transform* parent)
{
    if (!Live(prefab))
        return PrefabInstanceControlPlayable::get_Null();
    PrefabInstanceControlPlayable playable = PrefabInstanceControlPlayable::Create(graph, 0);
    if (PrefabInstanceControlBehaviour* behaviour = playable.GetBehaviour())
        behaviour->Initialize(prefab, parent);
    return playable;
}

GameObject* PrefabInstanceControlBehaviour::Initialize(GameObject* prefab, Transform* parent)
{
    if (!Live(prefab))
        vexrt::RaiseArgumentNull("prefab");
    if (Live(m_Instance))
    {
        Debug::LogWarning(vexrt::String::Format(vexrt::NewStringUTF8("Prefab control playable ({0}) already has an instance ({1})"), prefab->get_name(),
                                                m_Instance->get_name()));
        return m_Instance;
    }
    m_Instance = As<GameObject>(VexalEngine::Object::Instantiate(prefab, parent, false));
    if (!Live(m_Instance))
        return m_Instance;
    m_Instance->set_name(vexrt::String::Concat(prefab->get_name(), vexrt::NewStringUTF8(kInstanceSuffix)));
    m_Instance->SetActive(false);
    SetHideFlagsRecursive(m_Instance);
    return m_Instance;
}

void PrefabInstanceControlBehaviour::SetHideFlagsRecursive(GameObject* gameObject)
{
    if (!Live(gameObject))
        vexrt::RaiseNullReference();
    int32_t flags = kInstanceHideFlags;
    if (!Application::get_isPlaying())
        flags |= kHideInHierarchy;
    gameObject->set_hideFlags(HideFlags(flags));
    Transform* transform = gameObject->get_transform();
    const int32_t children = transform->get_childCount();
    for (int32_t i = 0; i < children; ++i)
        SetHideFlagsRecursive(As<GameObject>(transform->GetChild(i)->get_gameObject()));
}

void PrefabInstanceControlBehaviour::OnBehaviourPlay(Playable, FrameData)
{
    if (Live(m_Instance))
        m_Instance->SetActive(true);
}

void PrefabInstanceControlBehaviour::OnBehaviourPause(Playable, FrameData info)
{
    if (Live(m_Instance) && (info.m_Flags & (FrameData::kEffectiveDelayed | FrameData::kEffectivePlaying)) == 0)
        m_Instance->SetActive(false);
}

void PrefabInstanceControlBehaviour::OnPlayableDestroy(Playable)
{
    if (!Live(m_Instance))
        return;
    if (Application::get_isPlaying())
        VexalEngine::Object::Destroy(m_Instance);
    else
        VexalEngine::Object::DestroyImmediate(m_Instance);
}

// ---- Time-drivable objects ----
ExternalTimeControlPlayable ExternalTimeControlBehaviour::Create(PlayableGraph graph, vexrt::Object* timeControl)
{
    if (!timeControl || !ITimeDrivable::IsImplementedBy(timeControl))
        return ExternalTimeControlPlayable::get_Null();
    ExternalTimeControlPlayable playable = ExternalTimeControlPlayable::Create(graph, 0);
    if (ExternalTimeControlBehaviour* behaviour = playable.GetBehaviour())
        behaviour->m_TimeControl = timeControl;
    return playable;
}

bool ExternalTimeControlBehaviour::Missing() const
{
    if (!m_TimeControl)
        return true;
    auto* engineObject = As<VexalEngine::Object>(m_TimeControl);
    return engineObject && !Live(engineObject);
}

void ExternalTimeControlBehaviour::PrepareFrame(Playable playable, FrameData)
{
    if (!Missing())
        ITimeDrivable::SetTime(m_TimeControl, playable.GetHandle().GetTime());
}

void ExternalTimeControlBehaviour::OnBehaviourPlay(Playable, FrameData)
{
    if (Missing() || m_Started)
        return;
    ITimeDrivable::OnControlTimeStart(m_TimeControl);
    m_Started = true;
}

void ExternalTimeControlBehaviour::OnBehaviourPause(Playable, FrameData)
{
    if (Missing() || !m_Started)
        return;
    ITimeDrivable::OnControlTimeStop(m_TimeControl);
    m_Started = false;
}

// ---- The combined asset and behaviour ----
Playable CombinedPlayableAssetBehaviour::CreatePlayable(PlayableGraph graph, GameObject*)
{
    using Self = Playables::BehaviourPlayable<CombinedPlayableAssetBehaviour>;
    return Self::ToPlayable(Self::Create(graph, this, 0));
}

double CombinedPlayableAssetBehaviour::get_duration() { return std::numeric_limits<double>::infinity(); }

vexrt::ArrayOf<PlayableBinding>* CombinedPlayableAssetBehaviour::get_outputs()
{
    PlayableBinding::EnsureStatics();
    return PlayableBinding::None;
}
} // namespace VexalEngine::Timeline
