// How many particles one step emits: the rate over time, the rate over distance and the bursts.
#include <algorithm>
#include <cmath>
#include "Runtime/ParticleSystem/ParticleSystemModules.h"

namespace
{
float NextValue(EmissionState& state) { return state.random.GetFloat(); }

// A count from a float, clamped into the unsigned range before it is truncated.
uint32_t TruncateCount(float value)
{
    if (!(value > 0.0f))
        return 0;
    if (value >= 4294967040.0f)
        return 4294967040u;
    return uint32_t(value);
}

void AddFraction(EmissionState& state, float n, uint32_t& count)
{
    state.fraction += n;
    count = TruncateCount(state.fraction);
    state.fraction -= float(count);
    state.spacing = n >= 0.0001f ? 1.0f / n : 1.0f;
}

uint32_t AddCounts(uint32_t a, uint32_t b) { return b > UINT32_MAX - a ? UINT32_MAX : a + b; }
} // namespace

uint32_t EmissionModule::EvaluateDivur(EmissionState& state, const ParticleSystemEmissionDivur& divur, float normalizedTime)
{
    if (divur.probability <= 0.0f)
        return 0;
    if (divur.probability < 1.0f && !(divur.probability > NextValue(state)))
        return 0;
    const MinMaxCurve& count = divur.countCurve;
    switch (count.GetMode())
    {
        case kMinMaxCurveTwoScalars:
        {
            const float lo = std::min(count.minScalar, count.scalar), hi = std::max(count.minScalar, count.scalar);
            const uint32_t low = TruncateCount(lo), high = TruncateCount(hi);
            if (high >= uint32_t(INT32_MAX))
                return uint32_t(state.random.RangeInt(int(std::min<uint32_t>(low, INT32_MAX - 1)), INT32_MAX));
            return uint32_t(state.random.RangeInt(int(low), int(high) + 1));
        }
        case kMinMaxCurveScalar:
            return TruncateCount(count.scalar);
        default:
        {
            const float r = NextValue(state);
            return TruncateCount(count.Evaluate(normalizedTime, r));
        }
    }
}

uint32_t EmissionModule::CountBursts(EmissionState& state, const ParticleSystemEmissionData& data, bool allowRepeats, float duration, float windowStart,
                                     float windowEnd)
{
    uint32_t sum = 0;
    const int used = std::clamp(data.divurCount, 0, ParticleSystemEmissionData::kMaxDivurs);
    for (int i = 0; i < used; ++i)
    {
        const ParticleSystemEmissionDivur& divur = data.divurs[i];
        const float t = divur.time;
        const bool inWindow = t < windowEnd && t >= windowStart;
        bool fire = inWindow;
        if (!inWindow && allowRepeats && divur.cycleCount != 1 && t < windowStart)
        {
            const float k0 = (windowStart - t) / divur.repeatInterval;
            if (divur.cycleCount != 0 && k0 >= float(divur.cycleCount - 1))
                continue;
            const float k1 = (windowEnd - t) / divur.repeatInterval;
            fire = std::trunc(k1) > std::trunc(k0);
        }
        if (fire)
            sum = AddCounts(sum, EvaluateDivur(state, divur, windowEnd / duration));
    }
    return sum;
}

uint32_t EmissionModule::EmitOverTime(EmissionState& state, uint32_t& rateCount, const ParticleSystemEmissionData& data, float t0, float t1, float duration)
{
    const float r = NextValue(state);
    t0 = std::max(t0, 0.0f);
    t1 = std::max(t1, 0.0f);
    float n = 0.0f;
    const MinMaxCurve& rate = data.rateOverTime;
    if (rate.scalar > 0.0f)
    {
        if (t1 < t0)
            n = t1 * std::max(rate.Evaluate(t1 / duration, r), 0.0f) + (duration - t0) * std::max(rate.Evaluate(1.0f, r), 0.0f);
        else
            n = (t1 - t0) * std::max(rate.Evaluate(t1 / duration, r), 0.0f);
    }
    uint32_t bursts;
    if (t1 < t0)
        bursts = AddCounts(CountBursts(state, data, true, duration, 0.0f, t1), CountBursts(state, data, false, duration, t0, duration + 0.0001f));
    else
        bursts = CountBursts(state, data, true, duration, t0, t1);
    AddFraction(state, n, rateCount);
    return AddCounts(rateCount, bursts);
}

uint32_t EmissionModule::EmitOverDistance(EmissionState& state, const ParticleSystemEmissionData& data, const Vector3f& emitterVelocity, float time, float dt,
                                          float duration)
{
    if (data.rateOverDistance.scalar == 0.0f)
        return 0;
    const float r = NextValue(state);
    const float rate = data.rateOverDistance.Evaluate(time / duration, r);
    const float n = std::max(rate, 0.0f) * dt * Magnitude(emitterVelocity);
    uint32_t count;
    AddFraction(state, n, count);
    return count;
}

void EmissionModule::CheckConsistency(float duration)
{
    for (ParticleSystemEmissionDivur& divur : data.divurs)
    {
        divur.time = std::clamp(divur.time, 0.0f, std::max(duration, 0.0f));
        divur.repeatInterval = std::max(divur.repeatInterval, 0.01f);
    }
}
