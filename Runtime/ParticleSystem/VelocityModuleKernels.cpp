// Velocity over lifetime: the speed modifier and the linear velocity over the particles' age,
// the closed form for particles made already aged, and the box the velocity can reach.
#include <algorithm>
#include <cmath>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/ParticleSystem/ParticleCurveKernels.h"
#include "Runtime/ParticleSystem/ParticleSpaceConversion.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"
#include "Runtime/ParticleSystem/PolynomialCurves.h"
#include "Runtime/ParticleSystem/VelocityOrbitalKernels.h"

namespace
{
constexpr uint32_t kSpeedModifierOffset = 0xBA821F34u;
constexpr uint32_t kLinearOffset = 0xE0FBD834u;

template <CurveEvalKind K>
void AddLinearVelocity(const VelocityModule& m, const Matrix3x3f& space, ParticleBuffer& p, size_t first, size_t end)
{
    const CurveGroupX4<K> velocity(m.x, m.y, m.z);
    const Matrix3x3X4 matrix(space);
    // Constants turn into the same vector for every particle: turned once.
    __m128 fixed[3];
    if constexpr (K == CurveEvalKind::kConstant)
    {
        __m128 v[3];
        velocity(_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps(), v);
        matrix.Apply(v, fixed);
    }
    for (size_t i = first; i < end; i += 4)
    {
        __m128 moved[3];
        if constexpr (K == CurveEvalKind::kConstant)
            std::copy(fixed, fixed + 3, moved);
        else
        {
            __m128 r[3] = {_mm_setzero_ps(), _mm_setzero_ps(), _mm_setzero_ps()};
            if constexpr (CurveValueX4<K>::kUsesRandom)
            {
                ParticleRandomStream4 stream(p.randomSeed.data() + i, kLinearOffset);
                for (__m128& value : r)
                    value = stream.Next();
            }
            __m128 v[3];
            velocity(_mm_mul_ps(_mm_loadu_ps(p.agePercent.data() + i), _mm_set1_ps(kAgePercentToNormalized)), r[0], r[1], r[2], v);
            matrix.Apply(v, moved);
        }
        for (int a = 0; a < 3; ++a)
        {
            float* animated = p.animatedVelocity[a].data();
            StoreLanes(animated, i, end, _mm_add_ps(_mm_loadu_ps(animated + i), moved[a]));
        }
    }
}
} // namespace

void VelocityModule::Update(const ParticleSystemReadOnlyState& state, const ParticleSystemRuntimeState& runtime, ParticleBuffer& p, size_t first,
                            size_t end, const float dt[4]) const
{
    const uint16_t mode = x.GetMode();
    if (mode != y.GetMode() || mode != z.GetMode())
    {
        ErrorString("Particle Velocity curves must all be in the same mode");
        return;
    }
    if (p.hasSpeedModifier)
    {
        float* out = p.speedModifier.data();
        EvaluateCurveX4(speedModifier, p.GetCurveInputs(), first, end, kSpeedModifierOffset, NormalizedAgeTime{},
                        [&](size_t i, __m128 v) { StoreLanes(out, i, end, v); });
    }
    const bool world = state.moveWithTransform == 1;
    if (x.scalar != 0.0f || y.scalar != 0.0f || z.scalar != 0.0f || mode == kMinMaxCurveTwoCurves || mode == kMinMaxCurveTwoScalars)
    {
        const Matrix3x3f space = GetSpaceConversionMatrix(world, inWorldSpace, runtime.localToWorld, runtime.worldToLocal, runtime.emitterScale);
        WithCurveKind(CurveGroupKind(x, y, z), [&](auto kind) { AddLinearVelocity<decltype(kind)::value>(*this, space, p, first, end); });
    }
    const uint16_t orbitalMode = orbitalX.GetMode();
    if (orbitalX.scalar != 0.0f || orbitalY.scalar != 0.0f || orbitalZ.scalar != 0.0f || radial.scalar != 0.0f || orbitalMode == kMinMaxCurveTwoCurves ||
        orbitalMode == kMinMaxCurveTwoScalars)
    {
        const Matrix4x4f& toWorld = world ? runtime.localToWorld : Matrix4x4f::identity;
        const Matrix4x4f& toLocal = world ? runtime.worldToLocal : Matrix4x4f::identity;
        UpdateOrbital(*this, p, first, end, toWorld, toLocal, dt);
    }
}

void VelocityModule::ApplyOnEmit(const ParticleSystemReadOnlyState& state, const ParticleSystemRuntimeState& runtime, ParticleBuffer& p, size_t first) const
{
    const Matrix3x3f space = GetSpaceConversionMatrix(state.moveWithTransform == 1, inWorldSpace, runtime.localToWorld, runtime.worldToLocal, runtime.emitterScale);
    // The constant kinds come from x for all three; curve axes are read by their own mode.
    const uint16_t groupMode = x.GetMode();
    const bool constantKind = groupMode == kMinMaxCurveScalar || groupMode == kMinMaxCurveTwoScalars;
    const MinMaxCurve* curves[3] = {&x, &y, &z};
    const IntegratedMinMaxCurve integrals[3] = {IntegratedMinMaxCurve(x, 1), IntegratedMinMaxCurve(y, 1), IntegratedMinMaxCurve(z, 1)};
    const size_t count = p.GetParticleCount();
    for (size_t i = first; i < count; ++i)
    {
        const float t = p.agePercent[i] * kAgePercentToNormalized;
        const float lifetime = 1.0f / p.invStartLifetime[i];
        ParticleRandomStream stream(p.randomSeed[i], kLinearOffset);
        Vector3f velocity, distance;
        for (int a = 0; a < 3; ++a)
        {
            const float r = stream.Next();
            const MinMaxCurve& c = *curves[a];
            if (constantKind)
            {
                velocity[a] = groupMode == kMinMaxCurveScalar ? c.scalar : c.minScalar + r * (c.scalar - c.minScalar);
                distance[a] = velocity[a] * t * lifetime;
            }
            else
            {
                velocity[a] = c.Evaluate(t, r);
                distance[a] = integrals[a].Evaluate(t, r) * lifetime;
            }
        }
        velocity = space.MultiplyVector3(velocity);
        distance = space.MultiplyVector3(distance);
        for (int a = 0; a < 3; ++a)
        {
            p.animatedVelocity[a][i] += velocity[a];
            p.position[a][i] += distance[a];
        }
    }
}

void VelocityModule::CalculateProceduralBounds(Vector3f& boundsMin, Vector3f& boundsMax, const Matrix4x4f& worldToLocal, float lifetime) const
{
    const MinMaxCurve* curves[3] = {&x, &y, &z};
    for (int a = 0; a < 3; ++a)
    {
        const MinMaxRange range = GetIntegratedRange(*curves[a]);
        boundsMin[a] = range.minimum * lifetime;
        boundsMax[a] = range.maximum * lifetime;
    }
    if (inWorldSpace)
        TransformBoxCorners(boundsMin, boundsMax, worldToLocal);
}
