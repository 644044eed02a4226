// Curve evaluation: 1M samples swept over a 64-key curve, against a plain binary search and
// Hermite evaluation per sample.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <vector>
#include "Runtime/Math/AnimationCurve.h"

namespace
{
const int kKeys = 64;
const int kSamples = 1000000;

AnimationCurve MakeCurve()
{
    AnimationCurve curve;
    for (int i = 0; i < kKeys; ++i)
    {
        Keyframe k(float(i) * 0.5f, float((i * 37) % 11));
        k.inSlope = k.outSlope = float((i * 13) % 7) - 3.0f;
        curve.AddKey(k);
    }
    return curve;
}

std::vector<float> SampleTimes()
{
    std::vector<float> times(kSamples);
    const float end = float(kKeys - 1) * 0.5f;
    for (int i = 0; i < kSamples; ++i)
        times[i] = end * float(i) / float(kSamples);
    return times;
}

float BaselineEvaluate(const Keyframe* keys, int n, float t)
{
    const Keyframe* it = std::upper_bound(keys, keys + n, t, [](float time, const Keyframe& k) { return time < k.time; });
    const int r = std::min(int(it - keys), n - 1);
    const int l = std::max(r - 1, 0);
    const Keyframe& k0 = keys[l];
    const Keyframe& k1 = keys[r];
    const float dx = k1.time - k0.time;
    if (dx == 0.0f)
        return k0.value;
    const float u = (t - k0.time) / dx, u2 = u * u, u3 = u2 * u;
    return (2 * u3 - 3 * u2 + 1) * k0.value + (u3 - 2 * u2 + u) * dx * k0.outSlope + (u3 - u2) * dx * k1.inSlope + (3 * u2 - 2 * u3) * k1.value;
}
} // namespace

static void BM_CurveEvaluate1M_Vx(benchmark::State& state)
{
    AnimationCurve curve = MakeCurve();
    const std::vector<float> times = SampleTimes();
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (float t : times)
            sum += curve.Evaluate(t);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_CurveEvaluate1M_Vx)->Unit(benchmark::kMillisecond);

static void BM_CurveEvaluate1M_Base(benchmark::State& state)
{
    AnimationCurve curve = MakeCurve();
    const std::vector<float> times = SampleTimes();
    for (auto _ : state)
    {
        float sum = 0.0f;
        for (float t : times)
            sum += BaselineEvaluate(curve.m_Curve.data(), kKeys, t);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_CurveEvaluate1M_Base)->Unit(benchmark::kMillisecond);
