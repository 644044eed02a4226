// Two hundred music reactors watching one analyser, stepped once per frame, against a plain C++
// loop of the same arithmetic over plain structs. Each frame moves every band, so the reactors
// cross their thresholds and run their pulses.
#include <benchmark/benchmark.h>
#include <mutex>
#include <vector>
#include "Host/ManagedRuntime/Runtime.h"
#include "Managed/Game/Audio/AudioTypes.h"

namespace
{
using namespace Brellix::Game;
constexpr int kReactors = 200;
constexpr int kFrames = 64;
constexpr float kDeltaTime = 1.0f / 60.0f;

float DeltaTime() { return kDeltaTime; }

void Start()
{
    static std::once_flag once;
    std::call_once(once, [] {
        vexrt::Initialize();
        vexrt::RegisterInternalCall("VexalEngine.Time::get_deltaTime", &DeltaTime);
    });
}

// Band values over the frames: a rising and falling pattern, a different phase per band.
float BandValue(int frame, int band) { return float((frame * 7 + band * 13) % 32) / 31.0f; }

void Configure(int i, float& threshold, float& cooldown, int& band, bool& useBuffer)
{
    threshold = 0.2f + 0.6f * float(i % 10) / 10.0f;
    cooldown = (i % 3) * 0.05f;
    band = i % 8;
    useBuffer = i % 2 == 1;
}

void BM_ReactorsPerFrame_Vx(benchmark::State& state)
{
    Start();
    auto* bands = vexrt::New<SpectrumBands>();
    bands->Ctor();
    bands->m_CachedPtr = reinterpret_cast<void*>(uintptr_t(0x1000));
    std::vector<MusicReactor*> reactors;
    for (int i = 0; i < kReactors; ++i)
    {
        auto* reactor = vexrt::New<MusicReactor>();
        reactor->Ctor();
        reactor->spectrum = bands;
        Configure(i, reactor->threshold, reactor->cooldown, reactor->band, reactor->useBuffer);
        reactors.push_back(reactor);
    }
    int frame = 0;
    for (auto _ : state)
    {
        for (int b = 0; b < 8; ++b)
        {
            bands->audioBand->Elements()[b] = BandValue(frame, b);
            bands->audioBandBuffer->Elements()[b] = BandValue(frame + 3, b);
        }
        for (MusicReactor* reactor : reactors)
            reactor->Update();
        frame = (frame + 1) % kFrames;
    }
    int64_t active = 0;
    for (MusicReactor* reactor : reactors)
        active += reactor->pulseActive;
    benchmark::DoNotOptimize(active);
}
BENCHMARK(BM_ReactorsPerFrame_Vx);

struct PlainReactor
{
    float threshold, hysteresis = 0.1f, cooldown, cooldownTimer = 0.0f;
    int band;
    bool useBuffer, pulseActive = false;
    int pulses = 0;
};

void BM_ReactorsPerFrame_Base(benchmark::State& state)
{
    std::vector<PlainReactor> reactors(kReactors);
    for (int i = 0; i < kReactors; ++i)
        Configure(i, reactors[size_t(i)].threshold, reactors[size_t(i)].cooldown, reactors[size_t(i)].band, reactors[size_t(i)].useBuffer);
    float audioBand[8], audioBandBuffer[8];
    int frame = 0;
    for (auto _ : state)
    {
        for (int b = 0; b < 8; ++b)
        {
            audioBand[b] = BandValue(frame, b);
            audioBandBuffer[b] = BandValue(frame + 3, b);
        }
        benchmark::DoNotOptimize(audioBand);
        for (PlainReactor& r : reactors)
        {
            const float timer = r.cooldownTimer - kDeltaTime;
            r.cooldownTimer = timer < 0.0f ? 0.0f : (timer > r.cooldown ? r.cooldown : timer);
            const float value = r.useBuffer ? audioBandBuffer[r.band] : audioBand[r.band];
            if (value >= r.threshold)
            {
                if (!r.pulseActive && r.cooldownTimer <= 0.0f)
                {
                    r.pulseActive = true;
                    ++r.pulses;
                    r.cooldownTimer = r.cooldown;
                }
            }
            else if (value <= r.threshold - r.threshold * r.hysteresis)
                r.pulseActive = false;
        }
        frame = (frame + 1) % kFrames;
    }
    int64_t active = 0;
    for (const PlainReactor& r : reactors)
        active += r.pulseActive;
    benchmark::DoNotOptimize(active);
}
BENCHMARK(BM_ReactorsPerFrame_Base);
} // namespace
