// Force over lifetime: an acceleration per axis over the particles' age, stepped or in closed
// form, and the box it can push particles through.
#include <algorithm>
#include "Runtime/ParticleSystem/ParticleCurveKernels.h"
#include "Runtime/ParticleSystem/ParticleSpaceConversion.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/PolynomialCurves.h"

namespace
{
constexpr uint32_t kForceOffset = 306581307u;

template <CurveEvalKind K>
void ApplyForce(const ForceModule& m, RandomStateX4* perFrame, const Matrix3x3f& space, ParticleBuffer& p, size_t first, size_t end, const float dt[4])
{
    const CurveGroupX4<K> force(m.x, m.y, m.z);
    const Matrix3x3X4 matrix(space);
    const __m128 step = _mm_loadu_ps(dt);
    const uint32_t* seeds = p.randomSeed.data();
    const float* age = p.agePercent.data();
    for (size_t i = first; i < end; i += 4)
    {
        __m128 r[3];
        if (perFrame != nullptr)
            for (__m128& value : r)
            {
                alignas(16) float lanes[4];
                perFrame->NextFactors(lanes);
                value = _mm_load_ps(lanes);
            }
        else
        {
            ParticleRandomStream4 stream(seeds + i, kForceOffset);
            for (__m128& value : r)
                value = stream.Next();
        }
        const __m128 t = _mm_mul_ps(_mm_loadu_ps(age + i), _mm_set1_ps(kAgePercentToNormalized));
        __m128 f[3], v[3];
        force(t, r[0], r[1], r[2], f);
        matrix.Apply(f, v);
        for (int a = 0; a < 3; ++a)
            StoreLanes(p.velocity[a].data(), i, end, _mm_add_ps(_mm_loadu_ps(p.velocity[a].data() + i), _mm_mul_ps(step, v[a])));
    }
}
} // namespace

void ForceModule::ResetRandom(uint32_t seed) { InitRandomStateX4(random.words, seed); }

void ForceModule::Update(const ParticleSystemReadOnlyState& state, const ParticleSystemRuntimeState& runtime, ParticleBuffer& p, size_t first, size_t end,
                         const float dt[4])
{
    const Matrix3x3f space = GetSpaceConversionMatrix(state.moveWithTransform == 1, inWorldSpace, runtime.localToWorld, runtime.worldToLocal, runtime.emitterScale);
    RandomStateX4* perFrame = randomizePerFrame ? &random : nullptr;
    WithCurveKind(CurveGroupKind(x, y, z), [&](auto kind) { ApplyForce<decltype(kind)::value>(*this, perFrame, space, p, first, end, dt); });
}

void ForceModule::EvaluateProcedural(const ParticleSystemReadOnlyState& state, const ParticleSystemRuntimeState& runtime, ParticleBuffer& p) const
{
    const Matrix3x3f space = GetSpaceConversionMatrix(state.moveWithTransform == 1, inWorldSpace, runtime.localToWorld, runtime.worldToLocal, runtime.emitterScale);
    // Each axis in its own form: the integrals of a curve in another mode than x are its own.
    const IntegratedMinMaxCurve once[3] = {IntegratedMinMaxCurve(x, 1), IntegratedMinMaxCurve(y, 1), IntegratedMinMaxCurve(z, 1)};
    const IntegratedMinMaxCurve twice[3] = {IntegratedMinMaxCurve(x, 2), IntegratedMinMaxCurve(y, 2), IntegratedMinMaxCurve(z, 2)};
    const size_t count = p.GetParticleCount();
    for (size_t i = 0; i < count; ++i)
    {
        // Seeded like a Rand: x and y from the seeded words, z from the first output.
        const uint32_t s = p.randomSeed[i] + kForceOffset;
        const uint32_t w0 = s, w1 = s * 1812433253u + 1u, w2 = w1 * 1812433253u + 1u, w3 = w2 * 1812433253u + 1u;
        const uint32_t t0 = w0 ^ (w0 << 11);
        const uint32_t out = w3 ^ (w3 >> 19) ^ t0 ^ (t0 >> 8);
        const float r[3] = {float(w0 & 0x7FFFFFu) * kParticleRandomScale, float(w1 & 0x7FFFFFu) * kParticleRandomScale,
                            float(out & 0x7FFFFFu) * kParticleRandomScale};
        const float a = p.agePercent[i] * kAgePercentToNormalized;
        const float lifetime = 1.0f / p.invStartLifetime[i];
        Vector3f displacement, velocity;
        for (int k = 0; k < 3; ++k)
        {
            displacement[k] = twice[k].Evaluate(a, r[k]) * lifetime * lifetime;
            velocity[k] = once[k].Evaluate(a, r[k]) * lifetime;
        }
        displacement = space.MultiplyVector3(displacement);
        velocity = space.MultiplyVector3(velocity);
        for (int k = 0; k < 3; ++k)
        {
            p.position[k][i] += displacement[k];
            p.velocity[k][i] += velocity[k];
        }
    }
}

void ForceModule::GetDisplacementBounds(Vector3f& boundsMin, Vector3f& boundsMax, bool simulationInWorld, const Matrix4x4f& worldToLocal,
                                        float lifetime) const
{
    const MinMaxCurve* curves[3] = {&x, &y, &z};
    for (int a = 0; a < 3; ++a)
    {
        const MinMaxRange range = GetDoubleIntegratedRange(*curves[a]);
        boundsMin[a] = range.minimum * lifetime * lifetime;
        boundsMax[a] = range.maximum * lifetime * lifetime;
    }
    if (inWorldSpace && !simulationInWorld)
        TransformBoxCorners(boundsMin, boundsMax, worldToLocal);
}
