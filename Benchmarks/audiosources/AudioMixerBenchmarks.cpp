// A 16-group mixer of 24 effects (a fader on every group, sends into receives and a duck) mixing
// 60 s at 48 kHz of one looping source per group, against the same sources mixed without a
// mixer plus a plain loop applying the groups' gains; and the runtime's update in a transition
// of 500 parameters.
#include <benchmark/benchmark.h>
#include <new>
#include <string>
#include <vector>
#include "Benchmarks/audiosources/AudioBenchmarkScene.h"
#include "Modules/Audio/Public/AudioMixer.h"
#include "Modules/Audio/Public/AudioSource.h"
#include "Modules/Audio/Public/Mixer/AudioMixerDescription.h"
#include "Modules/Audio/Public/Mixer/AudioMixerRuntime.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Misc/ComponentAddition.h"

namespace audio = host::audio;

namespace
{
constexpr int kRate = 48000;
constexpr int kGroups = 16;
constexpr int kSeconds = 60;

GUID Guid(uint32_t a) { return GUID{{a, a + 1, a + 2, a + 3}}; }

// Groups under one master, each at 0 dB with its fader; a second snapshot puts them all at
// `quiet` dB.
AudioMixerDescription Groups(uint32_t count, float quiet)
{
    AudioMixerDescription d;
    for (uint32_t g = 0; g < count; ++g)
        d.groups.push_back({"Group" + std::to_string(g), g == 0 ? -1 : 0, 0.0f, 1.0f, false, false, false, Guid(16 * g + 16)});
    d.snapshots.push_back({"Snapshot", Guid(2000), {}});
    d.snapshots.push_back({"Quiet", Guid(2016), {}});
    for (uint32_t g = 0; g < count; ++g)
        d.snapshots[1].values.push_back({AudioMixerDescription::VolumeParameter(g), quiet});
    return d;
}

// 16 faders, three sends into three receives and one into a duck: 24 effects.
AudioMixerDescription SendsAndDuck()
{
    AudioMixerDescription d = Groups(kGroups, -6.0f);
    for (uint32_t i = 0; i < 4; ++i)
        d.effects.push_back({kMixerEffectSend, 1 + i, 4 + i, true, 0.0f, false, {}});
    for (uint32_t i = 0; i < 3; ++i)
        d.effects.push_back({kMixerEffectReceive, 5 + i, kMixerNoIndex, false, 0.0f, false, {}});
    d.effects.push_back({kMixerEffectDuckVolume, 8, kMixerNoIndex, false, 0.0f, false, {-10, 2, 0.1f, 0.3f, 0, 10, 1}});
    return d;
}

struct MixScene
{
    AudioManager* manager = nullptr;
    AudioMixer* mixer = nullptr;
    std::vector<AudioSource*> sources;
    std::vector<AudioMixerGroup*> groups;
    unsigned int blockLength = 0;
    int channels = 0;
    int rate = 0;

    MixScene()
    {
        manager = audiobench::StartManualAudio(64, kRate);
        AudioClip* clip = audiobench::ToneClip(*manager, "/tmp/vx-bench-mixer-tone.wav");
        manager->GetFMODSystem()->getDSPBufferSize(&blockLength, nullptr);
        manager->GetFMODSystem()->getSoftwareFormat(&rate, nullptr, &channels, nullptr, nullptr, nullptr);
        mixer = CreateObjectFromCode<AudioMixer>();
        mixer->SetConstant(CompileAudioMixerConstant(SendsAndDuck(), mixer->GetAllocator()));
        mixer->EnsureRuntime();
        const char* names[] = {"Transform", "AudioSource", nullptr};
        for (uint32_t g = 0; g < kGroups; ++g)
        {
            AudioMixerGroup* group = CreateObjectFromCode<AudioMixerGroup>();
            group->m_AudioMixer = mixer;
            group->m_GroupID = Guid(16 * g + 16);
            groups.push_back(group);
            AudioSource& s = *CreateGameObject("source", names).QueryComponent<AudioSource>();
            s.SetClip(clip);
            s.SetLoop(true);
            sources.push_back(&s);
        }
    }
    // Every source into its group, or all into the manager's plain groups.
    void Route(bool throughMixer)
    {
        for (size_t i = 0; i < sources.size(); ++i)
        {
            sources[i]->Stop(true);
            sources[i]->m_OutputAudioMixerGroup.instanceID = throughMixer ? groups[i]->GetInstanceID() : 0;
            sources[i]->Play();
        }
        manager->Update();
    }
};

MixScene& GetMixScene()
{
    static MixScene scene;
    return scene;
}

int BlocksPerRun(const MixScene& scene) { return int((int64_t(kRate) * kSeconds + scene.blockLength - 1) / scene.blockLength); }

void BM_MixerSixtySeconds_Vx(benchmark::State& state)
{
    MixScene& scene = GetMixScene();
    if (scene.rate != kRate || scene.mixer->GetRuntime() == nullptr)
    {
        state.SkipWithError("no 48 kHz output or no mixer graph");
        return;
    }
    scene.Route(true);
    int routed = 0;
    scene.mixer->GetGroupChannelGroup(Guid(16 * 3 + 16))->getNumGroups(&routed);
    if (routed == 0)
    {
        state.SkipWithError("the sources do not play into the mixer's groups");
        return;
    }
    const int blocks = BlocksPerRun(scene);
    std::vector<float> out(size_t(scene.blockLength) * size_t(scene.channels));
    for (auto _ : state)
        for (int b = 0; b < blocks; ++b)
        {
            scene.manager->GetFMODSystem()->renderBlocks(1, out.data());
            benchmark::DoNotOptimize(out.data());
        }
}
BENCHMARK(BM_MixerSixtySeconds_Vx)->Unit(benchmark::kMillisecond);

// The same sources mixed by the kit without a mixer, then the 16 group gains and the sends'
// copies applied by a plain loop over each block.
void BM_MixerSixtySeconds_Base(benchmark::State& state)
{
    MixScene& scene = GetMixScene();
    if (scene.rate != kRate)
    {
        state.SkipWithError("no 48 kHz output");
        return;
    }
    scene.Route(false);
    const int blocks = BlocksPerRun(scene);
    const size_t samples = size_t(scene.blockLength) * size_t(scene.channels);
    std::vector<float> out(samples), groupBuffers(samples * kGroups), sideChains(samples * 4);
    float gains[kGroups];
    for (int g = 0; g < kGroups; ++g)
        gains[g] = mixer::DBToGain(-0.1f * float(g));
    for (auto _ : state)
        for (int b = 0; b < blocks; ++b)
        {
            scene.manager->GetFMODSystem()->renderBlocks(1, out.data());
            for (int g = 0; g < kGroups; ++g)
            {
                float* buffer = groupBuffers.data() + size_t(g) * samples;
                for (size_t i = 0; i < samples; ++i)
                    buffer[i] = out[i] * gains[g];
                if (g >= 1 && g <= 4)
                    for (size_t i = 0; i < samples; ++i)
                        sideChains[size_t(g - 1) * samples + i] = buffer[i];
            }
            for (size_t i = 0; i < samples; ++i)
            {
                float sum = 0;
                for (int g = 0; g < kGroups; ++g)
                    sum += groupBuffers[size_t(g) * samples + i];
                out[i] = sum + sideChains[i] + sideChains[samples + i] + sideChains[2 * samples + i];
            }
            benchmark::DoNotOptimize(out.data());
        }
}
BENCHMARK(BM_MixerSixtySeconds_Base)->Unit(benchmark::kMillisecond);

// The update of a 250-group mixer (500 parameters) while it blends between its two snapshots.
void BM_MixerUpdateInTransition(benchmark::State& state)
{
    MixScene& scene = GetMixScene();
    AudioMixer* big = CreateObjectFromCode<AudioMixer>();
    big->SetConstant(CompileAudioMixerConstant(Groups(250, -30.0f), big->GetAllocator()));
    if (!big->EnsureRuntime() || big->GetConstant()->GetParameterCount() != 500)
    {
        state.SkipWithError("the 500-parameter mixer was not made");
        return;
    }
    AudioMixerRuntime& runtime = *big->GetRuntime();
    audio::System* system = scene.manager->GetFMODSystem();
    int target = 1;
    for (auto _ : state)
    {
        if (runtime.transitionProgress >= 1.0f)
        {
            TransitionToSnapshot(runtime, target, 1000.0f);
            target = 1 - target;
        }
        UpdateAudioMixerRuntime(*big->GetConstant(), runtime, system, 1.0f / 60.0f, -80.0f);
    }
    state.counters["us_per_frame"] = benchmark::Counter(double(state.iterations()) * 1e-6, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_MixerUpdateInTransition);
} // namespace
