// One frame of 256 playing 3D sources with custom curves: the sources' own updates (the record
// and its channel calls) against a plain loop that computes the same record from the same
// settings and makes the same kit calls on the same channels.
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstdio>
#include <vector>
#include "Benchmarks/audiosources/AudioBenchmarkScene.h"
#include "Host/Audio/AudioKit.h"
#include "Modules/Audio/Public/AudioClip.h"
#include "Modules/Audio/Public/AudioListener.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Misc/ComponentAddition.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Transform/Transform.h"
#include "Runtime/File/VirtualFileSystem.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"
#include "Tests/Fixtures/ObjectModelStartup.h"

namespace audio = host::audio;

namespace
{
constexpr int kSources = 256;

AnimationCurve Line(float from, float to)
{
    Keyframe keys[3] = {Keyframe(0, from), Keyframe(0.5f, (from + to) / 2), Keyframe(1, to)};
    for (Keyframe& k : keys)
        k.inSlope = k.outSlope = to - from;
    AnimationCurve curve;
    curve.Assign(keys, keys + 3);
    return curve;
}

// The scene, made once: a manager on the manual output, a listener and the playing sources.
struct Scene
{
    AudioManager* manager = nullptr;
    std::vector<AudioSource*> sources;
    Transform* listener = nullptr;

    Scene()
    {
        manager = audiobench::StartManualAudio(kSources);
        AudioClip* clip = audiobench::ToneClip(*manager, "/tmp/vx-bench-source-tone.wav");

        const char* ear[] = {"Transform", "AudioListener", nullptr};
        listener = CreateGameObject("ear", ear).QueryComponent<Transform>();
        const char* names[] = {"Transform", "AudioSource", nullptr};
        for (int i = 0; i < kSources; ++i)
        {
            GameObject& go = CreateGameObject("source", names);
            go.QueryComponent<Transform>()->SetPosition(Vector3f(float(i % 16) * 3 - 24, 0, float(i / 16) * 3 - 24));
            AudioSource& s = *go.QueryComponent<AudioSource>();
            s.m_RolloffMode = kRolloffCustom;
            s.m_MaxDistance = 100;
            s.m_RolloffCurve = Line(1, 0);
            s.m_SpatialBlendCurve = Line(1, 0.5f);
            s.m_SpreadCurve = Line(0, 0.25f);
            s.m_ReverbZoneMixCurve = Line(1, 0.5f);
            s.SetClip(clip);
            s.SetLoop(true);
            s.Play();
            sources.push_back(&s);
        }
        manager->Update(); // starts them
    }
};

Scene& GetScene()
{
    static Scene scene;
    return scene;
}

// Both loops measure 256 sounds the kit really mixes: a stopped or virtual channel would make
// the kit calls cheaper and the figures meaningless.
bool AllHeard(const Scene& scene, benchmark::State& state)
{
    for (AudioSource* source : scene.sources)
    {
        bool isVirtual = true;
        if (!source->IsPlaying() || !source->GetMainChannel() || source->GetMainChannel()->isVirtual(&isVirtual) != audio::OK || isVirtual)
        {
            state.SkipWithError("a source is not playing on a real channel");
            return false;
        }
    }
    return true;
}

void BM_SourceFrameUpdate_Vx(benchmark::State& state)
{
    Scene& scene = GetScene();
    if (!AllHeard(scene, state))
        return;
    for (auto _ : state)
        for (AudioSource* source : scene.sources)
            source->Update();
    state.counters["us_per_frame"] = benchmark::Counter(double(state.iterations()) * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SourceFrameUpdate_Vx);

// What a plain loop keeps per source: its settings, last position and the kit objects.
struct PlainSource
{
    Transform* transform;
    AnimationCurve rolloff, blend, spread, reverb;
    float maxDistance, minDistance, volume, dopplerLevel, pan, previousDopplerLevel;
    int priority;
    bool mute;
    Vector3f last;
    SoundChannelInstance* channel;
    audio::ChannelGroup* dry;
};

float AtDistance(AnimationCurve& curve, float distance, float maxDistance)
{
    return maxDistance > 0 && curve.GetKeyCount() != 1 ? curve.Evaluate(distance / maxDistance) : curve.GetKey(0).value;
}

void BM_SourceFrameUpdate_Base(benchmark::State& state)
{
    Scene& scene = GetScene();
    if (!AllHeard(scene, state))
        return;
    std::vector<PlainSource> plain;
    for (AudioSource* s : scene.sources)
        plain.push_back(PlainSource{s->GetGameObject().QueryComponent<Transform>(), s->m_RolloffCurve, s->m_SpatialBlendCurve, s->m_SpreadCurve,
                                    s->m_ReverbZoneMixCurve, s->m_MaxDistance, s->m_MinDistance, s->m_Volume, s->m_DopplerLevel, s->m_Pan2D,
                                    s->m_DopplerLevel, s->m_Priority, s->m_Mute, s->GetUpdateRecord().position, s->GetMainChannel().Get(),
                                    s->GetDryGroup()});
    const float inverseDelta = GetTimeManager().GetActiveTime().inverseDeltaTime;
    AudioListener& listener = *static_cast<AudioListener*>(scene.manager->GetAudioListener());
    for (auto _ : state)
        for (PlainSource& p : plain)
        {
            const Vector3f position = p.transform->GetPosition();
            const Vector3f velocity = (position - p.last) * inverseDelta;
            const Vector3f toSource = position - listener.GetLastPosition();
            const Vector3f relative = velocity - listener.GetVelocity();
            const float distance = Magnitude(toSource);
            p.last = position;
            const float blend = std::fmin(std::fmax(AtDistance(p.blend, distance, p.maxDistance), 0.0f), 1.0f);
            const float spreadValue = AtDistance(p.spread, distance, p.maxDistance);
            const float spread = spreadValue < 0 ? 0.0f : std::fmin(spreadValue, 1.0f) * 360.0f;
            const float stereoPan = std::fmin(std::fmax(p.pan, -1.0f), 1.0f);
            const float mix = std::fmin(std::fmax(AtDistance(p.reverb, distance, p.maxDistance), 0.0f), 1.1f);
            const int room = ReverbRoomLevel(mix);
            const float to[3] = {toSource.x, toSource.y, toSource.z}, rel[3] = {relative.x, relative.y, relative.z};
            const float doppler = DopplerPitch(to, rel, scene.manager->m_DopplerFactor, p.previousDopplerLevel, blend);
            p.previousDopplerLevel = p.dopplerLevel;
            const Matrix4x4f sourceMatrix = p.transform->GetLocalToWorldMatrix();
            Matrix4x4f listenerMatrix = listener.GetListenerMatrix();
            const int speakers = SpeakerChannelCount(scene.manager->GetActiveSpeakerMode());
            benchmark::DoNotOptimize(sourceMatrix);
            benchmark::DoNotOptimize(listenerMatrix);
            benchmark::DoNotOptimize(speakers);
            const float attenuation = ClampAttenuation(p.rolloff.Evaluate(distance / p.maxDistance));
            p.dry->setAudibilityFactor(1.0f);

            audio::Channel* c = p.channel->GetFMODChannel();
            p.channel->m_AttenuationFactor = attenuation * blend + (1 - blend);
            const audio::VECTOR kitPosition{position.x, position.y, position.z}, kitVelocity{velocity.x, velocity.y, velocity.z};
            c->set3DAttributes(&kitPosition, &kitVelocity);
            c->set3DPanLevel(blend);
            c->set3DSpread(spread);
            c->setPan(stereoPan);
            c->set3DMinMaxDistance(p.minDistance, p.maxDistance);
            audio::REVERB_CHANNELPROPERTIES props{};
            c->getReverbProperties(&props);
            props.Room = room;
            c->setReverbProperties(&props);
            p.channel->m_DopplerPitch = doppler;
            p.channel->UpdatePitch();
            p.channel->m_SourceVolume = p.volume;
            p.channel->UpdateVolume();
            c->setMute(p.mute);
            c->setPriority(p.priority);
            bool isVirtual = false;
            c->isVirtual(&isVirtual);
            benchmark::DoNotOptimize(isVirtual);
        }
    state.counters["us_per_frame"] = benchmark::Counter(double(state.iterations()) * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_SourceFrameUpdate_Base);
} // namespace
