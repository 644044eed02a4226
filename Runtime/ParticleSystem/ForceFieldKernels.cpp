#include "Runtime/ParticleSystem/ForceFieldKernels.h"
#include <algorithm>
#include <cmath>
#include "Runtime/ParticleSystem/ParticleBuffer.h"
#include "Runtime/ParticleSystem/ParticleCurveKernels.h"

namespace
{
constexpr uint32_t kTiltXOffset = 0xEEF627ABu;
constexpr uint32_t kTiltZOffset = 0x89375938u;
constexpr uint32_t kDirectionOffset = 0x49CA3FC1u;
constexpr uint32_t kGravityOffset = 0xF04DBBABu;
constexpr uint32_t kRotationSpeedOffset = 0xBFB09356u;
constexpr uint32_t kRotationAttractionOffset = 0xA12A3ABAu;
constexpr uint32_t kVectorFieldSpeedOffset = 0x06539BFFu;
constexpr uint32_t kVectorFieldAttractionOffset = 0x011BBAF4u;
constexpr uint32_t kDragOffset = 0x653AECF2u;

struct Vec
{
    float x, y, z;
};

Vec Apply3x3(const float m[4][3], const Vec& v)
{
    return {m[0][0] * v.x + m[1][0] * v.y + m[2][0] * v.z, m[0][1] * v.x + m[1][1] * v.y + m[2][1] * v.z, m[0][2] * v.x + m[1][2] * v.y + m[2][2] * v.z};
}

Vec NormalizedOrZero(const Vec& v)
{
    const float q = v.x * v.x + v.y * v.y + v.z * v.z;
    if (!(q > 1e-30f))
        return {0, 0, 0};
    const float inv = 1.0f / std::sqrt(q);
    return {v.x * inv, v.y * inv, v.z * inv};
}

// The random tilt of the field for one particle: rows of Rx(a) Rz(b).
struct Tilt
{
    float r[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    Vec Rotate(const Vec& v) const
    {
        return {r[0][0] * v.x + r[0][1] * v.y + r[0][2] * v.z, r[1][0] * v.x + r[1][1] * v.y + r[1][2] * v.z, r[2][0] * v.x + r[2][1] * v.y + r[2][2] * v.z};
    }
    Vec Unrotate(const Vec& v) const
    {
        return {r[0][0] * v.x + r[1][0] * v.y + r[2][0] * v.z, r[0][1] * v.x + r[1][1] * v.y + r[2][1] * v.z, r[0][2] * v.x + r[1][2] * v.y + r[2][2] * v.z};
    }
};

template <ForceFieldShape Shape>
bool MeasureShape(const Vec& p, float halfLength, float& distance, Vec& gravityDirection)
{
    gravityDirection = p;
    switch (Shape)
    {
        case kForceFieldSphere:
            distance = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
            return false;
        case kForceFieldHemisphere:
            distance = std::sqrt(p.x * p.x + p.y * p.y + p.z * p.z);
            return p.y < 0.0f;
        case kForceFieldCylinder:
            distance = std::sqrt(p.x * p.x + p.z * p.z);
            gravityDirection.y = 0.0f;
            return std::fabs(p.y) >= halfLength;
        case kForceFieldBox:
            distance = std::max(std::fabs(p.x), std::max(std::fabs(p.y), std::fabs(p.z)));
            return false;
    }
    return true;
}
} // namespace

template <ForceFieldShape Shape>
void ApplyForceField(ParticleBuffer& particles, size_t first, size_t end, const ForceFieldSpace& space, const ForceFieldParameters& field,
                     const float deltaTimes[4], const float multiplier[4])
{
    const float m = multiplier[0];
    const float startRange = field.startRange, endRange = field.endRange;
    // Equal ranges would divide by zero below: such a shell holds no particle.
    if (endRange == 0.0f || m == 0.0f || !(startRange < endRange))
        return;
    const float inverseEnd = 1.0f / endRange;
    const float startOverEnd = startRange / endRange;
    const float rangeScale = endRange / (endRange - startRange);
    const float focus = startRange + (endRange - startRange) * field.gravityFocus;
    const float halfLength = field.length * 0.5f;
    const float tiltA = field.rotationRandomness[0] * 6.2831855f, tiltB = field.rotationRandomness[1] * 6.2831855f;
    const bool tilted = tiltA > 1e-06f || tiltB > 1e-06f;
    const bool directional = field.directionX.scalar != 0.0f || field.directionY.scalar != 0.0f || field.directionZ.scalar != 0.0f;
    const bool gravity = field.gravity.scalar != 0.0f;
    const bool vortex = field.rotationSpeed.scalar != 0.0f && field.rotationAttraction.scalar != 0.0f;
    const size_t texels = size_t(std::max(field.width, 0)) * size_t(std::max(field.height, 0)) * size_t(std::max(field.depth, 0));
    const bool vectorField = !field.samples.empty() && texels != 0 && field.samples.size() >= texels && field.vectorFieldAttraction.scalar > 0.0f;
    const bool drag = field.drag.scalar != 0.0f;
    const ParticleFloats* sizes = particles.hasCurrentSize ? particles.currentSize : particles.size;
    const float(*to)[3] = space.toField;
    const float(*from)[3] = space.fromField;

    for (size_t i = first; i < end; ++i)
    {
        const float dt = deltaTimes[(i - first) & 3];
        const uint32_t seed = particles.randomSeed[i];
        const Vec position = {particles.position[0][i], particles.position[1][i], particles.position[2][i]};
        const Vec local = {to[0][0] * position.x + to[1][0] * position.y + to[2][0] * position.z + to[3][0],
                           to[0][1] * position.x + to[1][1] * position.y + to[2][1] * position.z + to[3][1],
                           to[0][2] * position.x + to[1][2] * position.y + to[2][2] * position.z + to[3][2]};
        Tilt tilt;
        if (tilted)
        {
            const float a = tiltA * (ParticleRandomValue(seed, kTiltXOffset) - 0.5f);
            const float b = tiltB * (ParticleRandomValue(seed, kTiltZOffset) - 0.5f);
            const float sa = std::sin(a), ca = std::cos(a), sb = std::sin(b), cb = std::cos(b);
            tilt.r[0][0] = cb, tilt.r[0][1] = -sb, tilt.r[0][2] = 0.0f;
            tilt.r[1][0] = ca * sb, tilt.r[1][1] = ca * cb, tilt.r[1][2] = -sa;
            tilt.r[2][0] = sa * sb, tilt.r[2][1] = sa * cb, tilt.r[2][2] = ca;
        }
        const Vec p = tilted ? tilt.Rotate(local) : local;
        float d = 0.0f;
        Vec gravityDirection;
        if (MeasureShape<Shape>(p, halfLength, d, gravityDirection) || d > endRange || d < startRange)
            continue;
        const float t = std::max((std::min(d, endRange) * inverseEnd - startOverEnd) * rangeScale, 0.0f);
        Vec v = {particles.velocity[0][i], particles.velocity[1][i], particles.velocity[2][i]};

        if (directional)
        {
            ParticleRandomStream stream(seed, kDirectionOffset);
            const float ex = field.directionX.Evaluate(t, stream.Next());
            const float ey = field.directionY.Evaluate(t, stream.Next());
            const float ez = field.directionZ.Evaluate(t, stream.Next());
            const float k = dt * m;
            for (int a = 0; a < 3; ++a)
                (&v.x)[a] += k * (ex * from[0][a] + ey * from[1][a] + ez * from[2][a]);
        }
        if (gravity)
        {
            const float g = field.gravity.Evaluate(t, ParticleRandomValue(seed, kGravityOffset));
            Vec u = NormalizedOrZero(Apply3x3(from, tilt.Unrotate(gravityDirection)));
            const float k = (focus > d ? g : -g) * m;
            v.x += u.x * k, v.y += u.y * k, v.z += u.z * k;
        }
        if (vortex)
        {
            const float w = field.rotationSpeed.Evaluate(t, ParticleRandomValue(seed, kRotationSpeedOffset));
            const float k = field.rotationAttraction.Evaluate(t, ParticleRandomValue(seed, kRotationAttractionOffset)) * m;
            const Vec tangent = NormalizedOrZero(Apply3x3(from, tilt.Unrotate(Vec{p.z, 0.0f, -p.x})));
            const float speed = w * m;
            v.x += k * (speed * tangent.x - v.x), v.y += k * (speed * tangent.y - v.y), v.z += k * (speed * tangent.z - v.z);
        }
        if (vectorField)
        {
            auto cell = [inverseEnd](float coordinate, int32_t size) {
                const float c = std::trunc((coordinate * 0.5f * inverseEnd + 0.5f) * float(size));
                return c <= 0.0f ? 0 : (c >= float(size - 1) ? size - 1 : int32_t(c));
            };
            const size_t ix = size_t(cell(p.x, field.width)), iy = size_t(cell(p.y, field.height)), iz = size_t(cell(p.z, field.depth));
            const ColorRGBAf& texel = field.samples[ix + size_t(field.width) * (iy + size_t(field.height) * iz)];
            const Vec target = Apply3x3(from, Vec{texel.r, texel.g, texel.b});
            const float s = field.vectorFieldSpeed.Evaluate(t, ParticleRandomValue(seed, kVectorFieldSpeedOffset));
            const float k = field.vectorFieldAttraction.Evaluate(t, ParticleRandomValue(seed, kVectorFieldAttractionOffset)) * m;
            v.x += k * (s * target.x - v.x), v.y += k * (s * target.y - v.y), v.z += k * (s * target.z - v.z);
        }
        if (drag)
        {
            float q = field.drag.Evaluate(t, ParticleRandomValue(seed, kDragOffset));
            const Vec animated = {particles.animatedVelocity[0][i], particles.animatedVelocity[1][i], particles.animatedVelocity[2][i]};
            const Vec total = {v.x + animated.x, v.y + animated.y, v.z + animated.z};
            const float speed = std::sqrt(total.x * total.x + total.y * total.y + total.z * total.z);
            if (field.multiplyDragByParticleSize)
            {
                float size = sizes[0][i];
                if (particles.hasSize3D)
                    size = std::max(size, std::max(sizes[1][i], sizes[2][i]));
                q *= 3.1415927f * (size * 0.5f) * (size * 0.5f);
            }
            if (field.multiplyDragByParticleVelocity)
                q *= speed * speed;
            const float slowed = std::max(speed - dt * m * q, 0.0f);
            const float scale = speed > 1e-15f ? slowed / speed : 0.0f;
            v = {total.x * scale - animated.x, total.y * scale - animated.y, total.z * scale - animated.z};
        }
        particles.velocity[0][i] = v.x;
        particles.velocity[1][i] = v.y;
        particles.velocity[2][i] = v.z;
    }
}

template void ApplyForceField<kForceFieldSphere>(ParticleBuffer&, size_t, size_t, const ForceFieldSpace&, const ForceFieldParameters&, const float[4],
                                                 const float[4]);
template void ApplyForceField<kForceFieldHemisphere>(ParticleBuffer&, size_t, size_t, const ForceFieldSpace&, const ForceFieldParameters&, const float[4],
                                                     const float[4]);
template void ApplyForceField<kForceFieldCylinder>(ParticleBuffer&, size_t, size_t, const ForceFieldSpace&, const ForceFieldParameters&, const float[4],
                                                   const float[4]);
template void ApplyForceField<kForceFieldBox>(ParticleBuffer&, size_t, size_t, const ForceFieldSpace&, const ForceFieldParameters&, const float[4],
                                              const float[4]);

void ApplyForceFieldOfShape(int32_t shape, ParticleBuffer& particles, size_t first, size_t end, const ForceFieldSpace& space,
                            const ForceFieldParameters& field, const float deltaTimes[4], const float multiplier[4])
{
    switch (shape)
    {
        case kForceFieldSphere:
            return ApplyForceField<kForceFieldSphere>(particles, first, end, space, field, deltaTimes, multiplier);
        case kForceFieldHemisphere:
            return ApplyForceField<kForceFieldHemisphere>(particles, first, end, space, field, deltaTimes, multiplier);
        case kForceFieldCylinder:
            return ApplyForceField<kForceFieldCylinder>(particles, first, end, space, field, deltaTimes, multiplier);
        case kForceFieldBox:
            return ApplyForceField<kForceFieldBox>(particles, first, end, space, field, deltaTimes, multiplier);
        default:
            return;
    }
}

void ApplyDirectionalWind(ParticleBuffer& particles, size_t first, size_t end, const float axis[3], const float s[4])
{
    for (int a = 0; a < 3; ++a)
    {
        float* velocity = particles.velocity[a].data();
        for (size_t i = first; i < end; ++i)
            velocity[i] += axis[a] * s[(i - first) & 3];
    }
}

void ApplySphericalWind(ParticleBuffer& particles, size_t first, size_t end, const float centre[3], const float s[4], float radius)
{
    const float inverseRadius = 1.0f / radius;
    for (size_t i = first; i < end; ++i)
    {
        const float d[3] = {particles.position[0][i] - centre[0], particles.position[1][i] - centre[1], particles.position[2][i] - centre[2]};
        const float q = d[0] * d[0] + d[1] * d[1] + d[2] * d[2];
        const float distance = q > 0.0f ? std::sqrt(q) : 0.0f;
        const float reach = std::min(std::max(distance * inverseRadius, 0.0f), 1.0f);
        const float falloff = 1.0f - reach * reach;
        const float k = q > 1e-30f ? s[(i - first) & 3] * falloff / distance : 0.0f;
        for (int a = 0; a < 3; ++a)
            particles.velocity[a][i] += d[a] * k;
    }
}
