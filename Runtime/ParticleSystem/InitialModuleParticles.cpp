// The main module's share of a particle's life: its start values, then gravity every step.
#include <algorithm>
#include <cmath>
#include "Runtime/ParticleSystem/ParticleBuffer.h"
#include "Runtime/ParticleSystem/ParticleCurveKernels.h"
#include "Runtime/ParticleSystem/ParticleSystem.h"

namespace
{
constexpr uint32_t kRotationDirectionOffset = 4281053604u;
constexpr uint32_t kGravityModifierOffset = 3803694019u;

// a x b / 255 rounded, per 8-bit channel.
uint32_t MultiplyColors(uint32_t a, uint32_t b)
{
    uint32_t result = 0;
    for (int shift = 0; shift < 32; shift += 8)
    {
        const uint32_t p = ((a >> shift) & 0xFFu) * ((b >> shift) & 0xFFu) + 128u;
        result |= (((p + (p >> 8)) >> 8) & 0xFFu) << shift;
    }
    return result;
}
} // namespace

void InitialModule::InitParticles(ParticleBuffer& p, const Matrix4x4f& emitter, size_t first, const float normalizedTimes[4])
{
    const EmitOverrides& o = emitOverrides;
    float times[4];
    for (int i = 0; i < 4; ++i)
        times[i] = std::isinf(o.normalizedTime) ? normalizedTimes[i] : o.normalizedTime;
    const Vector3f origin = emitter.GetPosition();
    Vector3f direction = emitter.GetAxisZ();
    const float lengthSquared = SqrMagnitude(direction);
    direction = lengthSquared > 1e-30f ? direction / std::sqrt(lengthSquared) : Vector3f(0, 0, 0);
    const size_t count = p.GetParticleCount();
    for (size_t g = first; g < count; g += 4)
    {
        uint32_t seeds[4];
        float r[4];
        random.Next(seeds);
        float sign[4];
        for (int i = 0; i < 4; ++i)
        {
            p.randomSeed[g + i] = seeds[i];
            sign[i] = ParticleRandomValue(seeds[i], kRotationDirectionOffset) <= randomizeRotationDirection ? -1.0f : 1.0f;
            for (int a = 0; a < 3; ++a)
            {
                p.position[a][g + i] = origin[a];
                p.velocity[a][g + i] = direction[a];
                p.animatedVelocity[a][g + i] = 0.0f;
            }
            p.agePercent[g + i] = 0.0f;
        }
        random.NextFactors(r);
        for (int i = 0; i < 4; ++i)
            p.invStartLifetime[g + i] = 1.0f / std::max(o.lifetimeScale * startLifetime.Evaluate(times[i], r[i]), 0.00001f);
        float sx[4];
        random.NextFactors(r);
        for (int i = 0; i < 4; ++i)
            p.size[0][g + i] = sx[i] = o.sizeScale[0] * std::max(startSize.Evaluate(times[i], r[i]), 0.0f);
        if (p.hasSize3D)
        {
            if (size3D)
            {
                for (int axis = 1; axis < 3; ++axis)
                {
                    const MinMaxCurve& curve = axis == 1 ? startSizeY : startSizeZ;
                    random.NextFactors(r);
                    for (int i = 0; i < 4; ++i)
                        p.size[axis][g + i] = o.sizeScale[axis] * std::max(curve.Evaluate(times[i], r[i]), 0.0f);
                }
            }
            else
                for (int axis = 1; axis < 3; ++axis)
                    for (int i = 0; i < 4; ++i)
                        p.size[axis][g + i] = o.sizeScale[axis] * std::max(sx[i], 0.0f);
        }
        if (p.hasCurrentSize)
            for (int axis = 0; axis < (p.hasSize3D ? 3 : 1); ++axis)
                for (int i = 0; i < 4; ++i)
                    p.currentSize[axis][g + i] = p.size[axis][g + i];
        random.NextFactors(r);
        for (int i = 0; i < 4; ++i)
            p.rotation[2][g + i] = sign[i] * (o.rotationOffset[2] + startRotation.Evaluate(times[i], r[i]));
        if (p.hasRotation3D)
        {
            for (int axis = 0; axis < 2; ++axis)
            {
                const MinMaxCurve& curve = axis == 0 ? startRotationX : startRotationY;
                if (rotation3D)
                    random.NextFactors(r);
                for (int i = 0; i < 4; ++i)
                    p.rotation[axis][g + i] = rotation3D ? sign[i] * (o.rotationOffset[axis] + curve.Evaluate(times[i], r[i])) : 0.0f;
            }
        }
        for (int i = 0; i < 4; ++i)
        {
            const size_t k = g + i;
            if (p.hasAngularVelocity)
                for (int axis = p.hasRotation3D ? 0 : 2; axis < 3; ++axis)
                    p.angularVelocity[axis][k] = 0.0f;
            for (int axis = 0; axis < 3; ++axis)
            {
                if (p.hasEmitterVelocityAtBirth)
                    p.emitterVelocity[axis][k] = 0.0f;
                if (p.hasNoiseSum)
                    p.noiseSum[axis][k] = 0.0f;
                if (p.hasNoiseImpulse)
                    p.noiseImpulse[axis][k] = 0.0f;
                if (p.hasRotationAxis)
                    p.rotationAxis[axis][k] = o.axisOfRotation[axis];
            }
            if (p.hasSpeedModifier)
                p.speedModifier[k] = 1.0f;
        }
        random.NextFactors(r);
        uint32_t colors[4];
        startColor.Evaluate4(times, r, colors);
        for (int i = 0; i < 4; ++i)
        {
            const size_t k = g + i;
            p.color[k] = MultiplyColors(colors[i], o.colorTint);
            for (int s = 0; s < p.emitAccumulatorCount; ++s)
                p.emitAccumulator[s][k] = 0.0f;
            if (p.hasLightFlags)
                p.lightFlags.Set(k, false);
            if (p.hasTriggerFlags)
                p.triggerFlags.Set(k, false);
            for (int s = 0; s < 2; ++s)
                if (s == 0 ? p.hasCustomData1 : p.hasCustomData2)
                    for (ParticleFloats& column : p.customData[s])
                        column[k] = 0.0f;
        }
        if (p.hasTrailHistory)
            p.trails.ResetSlots(g, std::min(g + 4, count));
    }
}

void InitialModule::InitEmitRecords(const ParticleSystemReadOnlyState& state, const ParticleSystemRuntimeState& runtime, const ParticleBuffer& p,
                                    const Matrix4x4f& emitter, const EmitParams& params, ParticleRecord* records, size_t count)
{
    const float t = runtime.playbackTime / state.lengthInSec;
    const float times[4] = {t, t, t, t};
    const Vector3f origin = emitter.GetPosition(), axisZ = emitter.GetAxisZ();
    const size_t padded = (count + 3) & ~size_t(3);
    for (size_t g = 0; g < padded; g += 4)
    {
        ParticleRecord* r = records + g;
        float f[4];
        for (int i = 0; i < 4; ++i)
        {
            for (int a = 0; a < 3; ++a)
            {
                if (!params.positionSet)
                    r[i].position[a] = origin[a];
                if (!params.velocitySet)
                    r[i].velocity[a] = axisZ[a];
                if (!params.axisOfRotationSet && p.hasRotationAxis)
                    r[i].rotationAxis[a] = a == 2 ? 1.0f : 0.0f;
                if (!params.rotationalSpeedSet)
                    r[i].angularVelocity[a] = 0.0f;
            }
        }
        if (!params.rotationSet)
        {
            const MinMaxCurve* curves[3] = {&startRotationX, &startRotationY, &startRotation};
            for (int a = p.hasRotation3D ? 0 : 2; a < 3; ++a)
            {
                random.NextFactors(f);
                for (int i = 0; i < 4; ++i)
                    r[i].rotation[a] = curves[a]->Evaluate(t, f[i]);
            }
            if (!p.hasRotation3D)
                for (int i = 0; i < 4; ++i)
                    r[i].rotation[0] = r[i].rotation[1] = 0.0f;
        }
        if (!params.startSizeSet)
        {
            const MinMaxCurve* curves[3] = {&startSize, &startSizeY, &startSizeZ};
            for (int a = 0; a < (p.hasSize3D ? 3 : 1); ++a)
            {
                random.NextFactors(f);
                for (int i = 0; i < 4; ++i)
                    r[i].size[a] = std::max(curves[a]->Evaluate(t, f[i]), 0.0f);
            }
            if (!p.hasSize3D)
                for (int i = 0; i < 4; ++i)
                    r[i].size[1] = r[i].size[2] = r[i].size[0];
        }
        if (!params.startColorSet)
        {
            random.NextFactors(f);
            uint32_t colors[4];
            startColor.Evaluate4(times, f, colors);
            for (int i = 0; i < 4; ++i)
                r[i].color = colors[i];
        }
        if (!params.randomSeedSet)
        {
            uint32_t seeds[4];
            random.Next(seeds);
            for (int i = 0; i < 4; ++i)
                r[i].randomSeed = seeds[i];
        }
        if (params.startLifetimeSet)
            for (int i = 0; i < 4; ++i)
                r[i].remainingLifetime = r[i].startLifetime;
        else
        {
            random.NextFactors(f);
            for (int i = 0; i < 4; ++i)
                r[i].remainingLifetime = r[i].startLifetime = std::max(startLifetime.Evaluate(t, f[i]), 0.00001f);
        }
    }
}

bool InitialModule::GetUniformStepGravity(const ParticleSystemReadOnlyState& state, const ParticleSystemRuntimeState& runtime, float step,
                                          Vector3f& change) const
{
    const uint16_t mode = gravityModifier.GetMode();
    if (mode == kMinMaxCurveTwoCurves || mode == kMinMaxCurveTwoScalars)
        return false;
    const Vector3f g = GetGravity(state);
    change = Vector3f(0, 0, 0);
    if (SqrMagnitude(g) > 9.999999e-9f)
    {
        change = g * gravityModifier.Evaluate(runtime.playbackTime / state.lengthInSec, 0.0f) * step;
        if (state.moveWithTransform != 1)
            change = runtime.worldToLocal.MultiplyVector3(change);
    }
    return true;
}

void InitialModule::UpdateParticles(const ParticleSystemReadOnlyState& state, const ParticleSystemRuntimeState& runtime, ParticleBuffer& p, size_t first,
                                    size_t last, float step, bool rotationModulesEnabled) const
{
    Vector3f v;
    if (!GetUniformStepGravity(state, runtime, step, v))
    {
        const float t = runtime.playbackTime / state.lengthInSec;
        Vector3f stepGravity = GetGravity(state) * step;
        if (state.moveWithTransform != 1)
            stepGravity = runtime.worldToLocal.MultiplyVector3(stepGravity);
        for (size_t i = first; i < last; ++i)
        {
            const float m = gravityModifier.Evaluate(t, ParticleRandomValue(p.randomSeed[i], kGravityModifierOffset));
            for (int a = 0; a < 3; ++a)
                p.velocity[a][i] += stepGravity[a] * m;
        }
    }
    else
        for (int a = 0; a < 3; ++a)
        {
            // Gravity mostly pulls along one axis: the others are left as they are.
            const float add = v[a];
            if (add == 0.0f)
                continue;
            float* velocity = p.velocity[a].data();
            for (size_t i = first; i < last; ++i)
                velocity[i] += add;
        }
    for (int a = 0; a < 3; ++a)
        std::fill(p.animatedVelocity[a].data() + first, p.animatedVelocity[a].data() + last, 0.0f);
    if (p.hasAngularVelocity && rotationModulesEnabled)
        for (int a = p.hasRotation3D ? 0 : 2; a < 3; ++a)
            std::fill(p.angularVelocity[a].data() + first, p.angularVelocity[a].data() + last, 0.0f);
}
