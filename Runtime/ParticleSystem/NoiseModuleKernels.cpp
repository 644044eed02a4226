// Noise: the curl of a potential made of gradient noise pushes, turns and scales particles;
// large ranges are sampled by jobs of about 500 particles that the update waits for.
#include <algorithm>
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/ParticleSystem/NoiseField.h"
#include "Runtime/ParticleSystem/ParticleCurveKernels.h"
#include "Runtime/ParticleSystem/ParticleSystemModules.h"
#include "Runtime/ParticleSystem/ParticleSystemReadOnlyState.h"

namespace
{
constexpr uint32_t kNoiseStrengthOffset = 0x3EDCBA94u;
constexpr uint32_t kNoisePositionOffset = 0xB77CE39Au;
constexpr uint32_t kNoiseRotationOffset = 0xA92BEDCBu;
constexpr uint32_t kNoiseSizeOffset = 0x38683AAFu;
constexpr float kHalfDegreeInRadians = 0.0087266462f;
constexpr size_t kParticlesPerJob = 500;
constexpr size_t kStackJobs = 31;

struct NoiseJobData
{
    const NoiseModule* module;
    ParticleBuffer* buffer;
    uint64_t begin;
    uint64_t end;
    float offsets[4];
    float deltaTimes[4];
};
static_assert(sizeof(NoiseJobData) == 64, "one job's record");

const TwoPieceCubicCurve& PolynomialOf(const MinMaxCurveBlock* block)
{
    static const TwoPieceCubicCurve flat{};
    return block != nullptr ? block->polynomial : flat;
}

// A curve of any mode; the kernel is picked once, the branch per group is always the same one.
struct AnyCurveX4
{
    CurveEvalKind kind;
    __m128 low, high;
    TwoPieceCubicX4 maxPolynomial, minPolynomial;
    CurveValueX4<CurveEvalKind::kGeneric> generic;

    explicit AnyCurveX4(const MinMaxCurve& c)
        : kind(CurveKindOf(c.GetStateWord())), low(_mm_set1_ps(c.minScalar)), high(_mm_set1_ps(c.scalar)), maxPolynomial(PolynomialOf(c.GetMaxBlock())),
          minPolynomial(PolynomialOf(c.GetMinBlock())), generic(c)
    {
    }
    __m128 operator()(__m128 t, __m128 r) const
    {
        switch (kind)
        {
            case CurveEvalKind::kConstant: return high;
            case CurveEvalKind::kTwoConstants: return _mm_add_ps(low, _mm_mul_ps(r, _mm_sub_ps(high, low)));
            case CurveEvalKind::kOptimizedCurve: return maxPolynomial.Evaluate(t);
            case CurveEvalKind::kOptimizedTwoCurves:
            {
                const __m128 lo = minPolynomial.Evaluate(t);
                return _mm_add_ps(lo, _mm_mul_ps(r, _mm_sub_ps(maxPolynomial.Evaluate(t), lo)));
            }
            default: return generic(t, r);
        }
    }
};

template <int kDimensions, bool kOctaveSum>
NoiseDerivatives4 SamplePotential(const __m128 c[3], __m128 frequency, const NoiseModule& m)
{
    if constexpr (kOctaveSum)
    {
        if constexpr (kDimensions == 1)
            return FractalNoiseDerivatives1D(c, frequency, m.octaves, m.octaveScale, m.octaveMultiplier);
        else if constexpr (kDimensions == 2)
            return FractalNoiseDerivatives2D(c, frequency, m.octaves, m.octaveScale, m.octaveMultiplier);
        else
            return FractalNoiseDerivatives3D(c, frequency, m.octaves, m.octaveScale, m.octaveMultiplier);
    }
    else if constexpr (kDimensions == 1)
        return GradientNoiseDerivatives1D(c, frequency);
    else if constexpr (kDimensions == 2)
        return GradientNoiseDerivatives2D(c, frequency);
    else
        return GradientNoiseDerivatives3D(c, frequency);
}

template <int kDimensions, bool kOctaveSum, bool kSeparateAxes>
void NoiseUpdateJob(void* userData)
{
    using noise_field::Add;
    using noise_field::Mul;
    using noise_field::Sub;
    const NoiseJobData& d = *static_cast<const NoiseJobData*>(userData);
    const NoiseModule& m = *d.module;
    ParticleBuffer& p = *d.buffer;
    const size_t end = size_t(d.end);

    const __m128 frequency = _mm_set1_ps(std::max(m.frequency, 0.000001f));
    __m128 inverse = _mm_rcp_ps(frequency);
    for (int step = 0; step < 2; ++step)
        inverse = Mul(inverse, Sub(_mm_set1_ps(2.0f), Mul(frequency, inverse)));
    const __m128 damp = m.damping ? inverse : _mm_set1_ps(1.0f);
    const __m128 remapScale = Mul(_mm_set1_ps(0.5f), inverse);
    const __m128 remapRange = Add(frequency, frequency);
    const __m128 rotationFactor = Mul(_mm_loadu_ps(d.deltaTimes), _mm_set1_ps(kHalfDegreeInRadians));
    const __m128 deltaTimes = _mm_loadu_ps(d.deltaTimes);
    const __m128 offX = _mm_set1_ps(100.0f * d.offsets[0]), offY = _mm_set1_ps(100.0f * d.offsets[1]), offZ = _mm_set1_ps(100.0f * d.offsets[2]);
    const __m128 scroll = _mm_set1_ps(m.scrollOffset);
    const __m128 hundred = _mm_set1_ps(100.0f), half = _mm_set1_ps(0.5f), one = _mm_set1_ps(1.0f), zero = _mm_setzero_ps();

    const AnyCurveX4 strength[3] = {AnyCurveX4(m.strength), AnyCurveX4(kSeparateAxes ? m.strengthY : m.strength),
                                    AnyCurveX4(kSeparateAxes ? m.strengthZ : m.strength)};
    const AnyCurveX4 remap[3] = {AnyCurveX4(m.remap), AnyCurveX4(kSeparateAxes ? m.remapY : m.remap), AnyCurveX4(kSeparateAxes ? m.remapZ : m.remap)};
    const AnyCurveX4 positionAmount(m.positionAmount), rotationAmount(m.rotationAmount);
    const bool rotate = m.rotationAmount.scalar != 0.0f;
    const ParticleCurveInputs in = p.GetCurveInputs();

    for (size_t i = size_t(d.begin); i < end; i += 4)
    {
        const __m128 age = NormalizedAgeTime{}(in, i);
        __m128 s[3];
        ParticleRandomStream4 stream(in.randomSeed + i, kNoiseStrengthOffset);
        const __m128 r1 = stream.Next();
        if constexpr (kSeparateAxes)
        {
            const __m128 r2 = stream.Next(), r3 = stream.Next();
            s[0] = strength[0](age, r1);
            s[1] = strength[1](age, r2);
            s[2] = strength[2](age, r3);
        }
        else
            s[0] = s[1] = s[2] = strength[0](age, r1);

        const __m128 x = Add(_mm_loadu_ps(p.position[0].data() + i), offX);
        const __m128 y = Add(_mm_loadu_ps(p.position[1].data() + i), offY);
        const __m128 z = Add(_mm_loadu_ps(p.position[2].data() + i), offZ);
        __m128 cx[3], cy[3], cz[3];
        if constexpr (kDimensions == 1)
        {
            cx[0] = Add(scroll, z), cx[1] = y, cx[2] = x;
            cy[0] = Add(Add(scroll, x), hundred), cy[1] = z, cy[2] = y;
            cz[0] = Add(scroll, y), cz[1] = Add(x, hundred), cz[2] = z;
        }
        else if constexpr (kDimensions == 2)
        {
            cx[0] = z, cx[1] = Add(scroll, y), cx[2] = x;
            cy[0] = Add(x, hundred), cy[1] = Add(scroll, z), cy[2] = y;
            cz[0] = y, cz[1] = Add(Add(scroll, x), hundred), cz[2] = z;
        }
        else
        {
            cx[0] = z, cx[1] = y, cx[2] = Add(scroll, x);
            cy[0] = Add(x, hundred), cy[1] = z, cy[2] = Add(scroll, y);
            cz[0] = y, cz[1] = Add(x, hundred), cz[2] = Add(scroll, z);
        }
        const NoiseDerivatives4 px = SamplePotential<kDimensions, kOctaveSum>(cx, frequency, m);
        const NoiseDerivatives4 py = SamplePotential<kDimensions, kOctaveSum>(cy, frequency, m);
        const NoiseDerivatives4 pz = SamplePotential<kDimensions, kOctaveSum>(cz, frequency, m);
        __m128 n[3] = {Sub(pz.d0, py.d1), Sub(px.d0, pz.d1), Sub(py.d0, px.d1)};

        if (m.remapEnabled)
            for (int a = 0; a < 3; ++a)
            {
                const __m128 t = _mm_min_ps(_mm_max_ps(Add(Mul(Mul(n[a], remapScale), half), half), zero), one);
                n[a] = Mul(remap[a](t, one), remapRange);
            }
        __m128 f[3];
        for (int a = 0; a < 3; ++a)
            f[a] = Mul(Mul(damp, s[a]), n[a]);

        const __m128 amount = positionAmount(age, ParticleRandomValue4(in.randomSeed + i, kNoisePositionOffset));
        for (int a = 0; a < 3; ++a)
        {
            float* v = p.animatedVelocity[a].data();
            StoreLanes(v, i, end, Add(_mm_loadu_ps(v + i), Mul(amount, f[a])));
        }
        if (rotate)
        {
            const __m128 j = Mul(rotationFactor, rotationAmount(age, ParticleRandomValue4(in.randomSeed + i, kNoiseRotationOffset)));
            for (int a = p.hasRotation3D ? 0 : 2; a < 3; ++a)
            {
                float* r = p.rotation[a].data();
                StoreLanes(r, i, end, Add(_mm_loadu_ps(r + i), Mul(j, f[a])));
            }
        }
        if (p.hasNoiseSum)
            for (int a = 0; a < 3; ++a)
            {
                float* sum = p.noiseSum[a].data();
                StoreLanes(sum, i, end, Add(_mm_loadu_ps(sum + i), Mul(f[a], deltaTimes)));
            }
        if (p.hasNoiseImpulse)
            for (int a = 0; a < 3; ++a)
                StoreLanes(p.noiseImpulse[a].data(), i, end, f[a]);
    }
}

typedef void NoiseJobFunction(void*);

template <int kDimensions>
NoiseJobFunction* PickNoiseJob(const NoiseModule& m)
{
    const bool octaveSum = m.octaves >= 2;
    if (octaveSum)
        return m.separateAxes ? &NoiseUpdateJob<kDimensions, true, true> : &NoiseUpdateJob<kDimensions, true, false>;
    return m.separateAxes ? &NoiseUpdateJob<kDimensions, false, true> : &NoiseUpdateJob<kDimensions, false, false>;
}

void ScheduleNoiseJobs(NoiseJobFunction* job, const NoiseModule& m, ParticleBuffer& p, const ParticleSystemReadOnlyState& state, size_t begin, size_t end,
                       const float deltaTimes[4])
{
    const NoiseJobSplit split = SplitNoiseJobs(end - begin);
    // The field's offsets follow the system's seed alone, so they hold from update to update.
    ParticleRandomStream stream(uint32_t(state.randomSeed), 0);
    float offsets[4];
    for (int a = 0; a < 3; ++a)
        offsets[a] = stream.Next();
    offsets[3] = 0.0f;

    alignas(16) NoiseJobData stackData[kStackJobs];
    JobBatchDesc stackDescs[kStackJobs];
    NoiseJobData* data = stackData;
    JobBatchDesc* descs = stackDescs;
    if (split.jobs > kStackJobs)
    {
        data = static_cast<NoiseJobData*>(VX_MALLOC_ALIGNED(kMemTempAlloc, sizeof(NoiseJobData) * split.jobs, 16));
        descs = static_cast<JobBatchDesc*>(VX_MALLOC_ALIGNED(kMemTempAlloc, sizeof(JobBatchDesc) * split.jobs, 8));
    }
    for (size_t k = 0; k < split.jobs; ++k)
    {
        NoiseJobData& d = data[k];
        d.module = &m;
        d.buffer = &p;
        d.begin = begin + k * split.step;
        d.end = std::min<uint64_t>(d.begin + split.step, end);
        std::copy(offsets, offsets + 4, d.offsets);
        std::copy(deltaTimes, deltaTimes + 4, d.deltaTimes);
        descs[k] = JobBatchDesc{job, &d};
    }
    if (split.jobs == 1)
        job(&data[0]);
    else
    {
        JobFence fence;
        ScheduleJobBatch(fence, descs, uint32_t(split.jobs), 0);
        if (fence.HasGroup())
            SyncJobFence(fence);
        else
            // No job system: the calling thread runs the batch itself.
            for (size_t k = 0; k < split.jobs; ++k)
                job(&data[k]);
    }
    if (data != stackData)
    {
        VX_FREE(kMemTempAlloc, data);
        VX_FREE(kMemTempAlloc, descs);
    }
}
} // namespace

NoiseJobSplit SplitNoiseJobs(size_t count)
{
    const size_t jobs = std::max<size_t>((count + kParticlesPerJob - 1) / kParticlesPerJob, 1);
    const size_t share = (count + jobs - 1) / jobs;
    return {jobs, (share + 3) & ~size_t(3)};
}

void NoiseModule::Update(const ParticleSystemReadOnlyState& state, ParticleBuffer& particles, size_t begin, size_t end, const float deltaTimes[4],
                         bool advanceScroll, float systemTime)
{
    if (advanceScroll)
    {
        // The random-between modes scroll at their upper value.
        const float speed = scrollSpeed.Evaluate(systemTime / state.lengthInSec, 1.0f);
        scrollOffset += deltaTimes[0] * speed;
    }
    NoiseJobFunction* job = nullptr;
    switch (quality)
    {
        case 0: job = PickNoiseJob<1>(*this); break;
        case 1: job = PickNoiseJob<2>(*this); break;
        case 2: job = PickNoiseJob<3>(*this); break;
        default: ErrorString("Unexpected number of dimensions passed to particle noise"); return;
    }
    if (begin < end)
        ScheduleNoiseJobs(job, *this, particles, state, begin, end, deltaTimes);
}

void NoiseModule::UpdateSize(ParticleBuffer& p, bool sizeWritten, size_t begin, size_t end) const
{
    if (sizeAmount.scalar == 0.0f || !p.hasNoiseImpulse || !p.hasCurrentSize || begin >= end)
        return;
    const ParticleCurveInputs in = p.GetCurveInputs();
    for (int a = 0; a < (p.hasSize3D ? 3 : 1); ++a)
    {
        const float* source = sizeWritten ? p.currentSize[a].data() : p.size[a].data();
        const float* sample = p.noiseImpulse[a].data();
        float* current = p.currentSize[a].data();
        EvaluateCurveX4(sizeAmount, in, begin, end, kNoiseSizeOffset, NormalizedAgeTime{}, [&](size_t i, __m128 v) {
            const __m128 factor = _mm_add_ps(_mm_mul_ps(_mm_mul_ps(_mm_set1_ps(0.5f), v), _mm_loadu_ps(sample + i)), _mm_set1_ps(1.0f));
            StoreLanes(current, i, end, _mm_mul_ps(_mm_loadu_ps(source + i), _mm_max_ps(factor, _mm_setzero_ps())));
        });
    }
}
