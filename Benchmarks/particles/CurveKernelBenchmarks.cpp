// The polynomial curve kernel over 100k particles, against a plain loop evaluating the same
// two cubics and against keyframed evaluation of the same curve per particle.
#include <benchmark/benchmark.h>
#include <vector>
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/ParticleSystem/ParticleCurveKernels.h"

namespace
{
constexpr size_t kParticles = 100000;

struct Particles
{
    std::vector<float> age = std::vector<float>(kParticles);
    std::vector<uint32_t> seed = std::vector<uint32_t>(kParticles);
    std::vector<float> out = std::vector<float>(kParticles);

    Particles()
    {
        for (size_t i = 0; i < kParticles; ++i)
        {
            age[i] = float(i % 1000) * 0.1f;
            seed[i] = uint32_t(i * 2654435761u);
        }
    }
    ParticleCurveInputs Inputs() const { return ParticleCurveInputs{seed.data(), age.data(), nullptr, {}, {}}; }
};

// Three keys: a split at 0.4, so both cubics are in use.
MinMaxCurve MakeCurve()
{
    MinMaxCurve curve(kMemParticles);
    curve.Reset(kMinMaxCurveCurve, 2.0f);
    AnimationCurve& keys = curve.EditMaxCurve().curve;
    Keyframe k[3] = {Keyframe(0.0f, 0.0f), Keyframe(0.4f, 1.0f), Keyframe(1.0f, 0.25f)};
    k[0].outSlope = 3.0f;
    k[2].inSlope = -1.0f;
    keys.m_Curve.assign(k, k + 3);
    curve.Rebuild();
    return curve;
}

void BM_PolynomialCurve_Vx(benchmark::State& state)
{
    Particles p;
    const MinMaxCurve curve = MakeCurve();
    const ParticleCurveInputs in = p.Inputs();
    for (auto _ : state)
    {
        EvaluateCurveX4(curve, in, 0, kParticles, 0x8D2C8431u, NormalizedAgeTime(), StoreCurveValues{p.out.data()});
        benchmark::DoNotOptimize(p.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kParticles));
}

// The same two cubics in a plain scalar loop.
void BM_PolynomialCurve_Base(benchmark::State& state)
{
    Particles p;
    const MinMaxCurve curve = MakeCurve();
    const TwoPieceCubicCurve& poly = curve.GetMaxBlock()->polynomial;
    for (auto _ : state)
    {
        for (size_t i = 0; i < kParticles; ++i)
        {
            const float t = p.age[i] * 0.01f;
            const bool second = t > poly.split;
            const float* c = poly.segments[second ? 1 : 0];
            const float h = second ? t - poly.split : t;
            p.out[i] = ((c[0] * h + c[1]) * h + c[2]) * h + c[3];
        }
        benchmark::DoNotOptimize(p.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kParticles));
}

void BM_CurveVsKeyframes_Vx(benchmark::State& state) { BM_PolynomialCurve_Vx(state); }

// AnimationCurve::Evaluate per particle, times the scalar.
void BM_CurveVsKeyframes_Base(benchmark::State& state)
{
    Particles p;
    MinMaxCurve curve = MakeCurve();
    AnimationCurve& keys = curve.EditMaxCurve().curve;
    for (auto _ : state)
    {
        for (size_t i = 0; i < kParticles; ++i)
            p.out[i] = keys.Evaluate(p.age[i] * 0.01f) * curve.scalar;
        benchmark::DoNotOptimize(p.out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(kParticles));
}
} // namespace

BENCHMARK(BM_PolynomialCurve_Vx);
BENCHMARK(BM_PolynomialCurve_Base);
BENCHMARK(BM_CurveVsKeyframes_Vx);
BENCHMARK(BM_CurveVsKeyframes_Base);
