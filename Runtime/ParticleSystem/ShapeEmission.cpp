// Where the shape module puts a new particle and where it sends it: one sampler per shape and
// mode, four particles at a time, and the finishing step that blends, transforms and writes.
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/ParticleSystem/ParticleBuffer.h"
#include "Runtime/ParticleSystem/ParticleSystemModules.h"
#include "Runtime/ParticleSystem/ShapeTextureSampler.h"

namespace
{
constexpr float kTwoPi = 6.2831855f;
constexpr float kDegreesToRadians = 0.017453292f;

float Lerp(float a, float b, float x) { return a + (b - a) * x; }

// cos(2 pi p) for a phase in turns, by the polynomial the emitters share.
float CosTurns(float p)
{
    const float magic = std::copysign(8388608.0f, p);
    const float nearest = (p + magic) - magic;
    const float y = 0.25f - std::fabs(p - nearest);
    const float y2 = y * y;
    return y * (6.283185f + y2 * (-41.34166f + y2 * (81.60182f + y2 * (-76.56862f + y2 * 39.657032f))));
}
float SinTurns(float p) { return CosTurns(p - 0.25f); }
float CosRadians(float a) { return CosTurns(a * 0.15915494f); }
float SinRadians(float a) { return SinTurns(a * 0.15915494f); }

float Atan2(float y, float x)
{
    float a = std::fabs(y / x);
    const bool inverted = a > 1.0f;
    if (inverted)
        a = 1.0f / a;
    const float b2 = a * a;
    float r = a * (0.99999946f +
                   b2 * (-0.33326459f + b2 * (0.19881524f + b2 * (-0.13487266f + b2 * (0.083871357f + b2 * (-0.037013143f + b2 * 0.0078625083f))))));
    if (inverted)
        r = 1.5707964f - r;
    if (std::signbit(x))
        r = 3.1415927f - r;
    return std::copysign(r, y);
}

float FastCbrt(float x)
{
    uint32_t bits;
    std::memcpy(&bits, &x, 4);
    const float e = float(int32_t((bits >> 23) & 0xFFu) - 127);
    const float m = float(bits & 0x7FFFFFu) * (1.0f / 8388608.0f);
    const float l = e + m * (1.4379071f + m * (-0.6322882f + 0.19438113f * m));
    const float y = std::max(l * 0.33333334f, -127.0f);
    const float n = std::floor(y), t = y - n;
    uint32_t one = 0x3F800000u + uint32_t(int32_t(n) * (1 << 23));
    float power;
    std::memcpy(&power, &one, 4);
    return (1.0f + 0.6822701f * t + 0.31772992f * t * t) * power;
}

// A unit vector from two factors, uniform over the sphere.
Vector3f SphereDirection(float ua, float ub)
{
    const float z = 2.0f * ub - 1.0f, zeta = std::sqrt(std::max(1.0f - z * z, 0.0f));
    return Vector3f(zeta * CosTurns(ua), zeta * SinTurns(ua), z);
}

Vector3f NormalizedOrZ(const Vector3f& v)
{
    const float l2 = SqrMagnitude(v);
    return l2 > 1e-30f ? v / std::sqrt(l2) : Vector3f(0, 0, 1);
}

Vector3f Rotate(const Matrix3x3f& m, const Vector3f& v)
{
    return m.GetColumn(0) * v.x + m.GetColumn(1) * v.y + m.GetColumn(2) * v.z;
}

// The working values of one group of four particles.
struct Group
{
    Vector3f position[4];
    Vector3f direction[4];
    float u[4] = {}, v[4] = {};
};

struct ShapeEmitter
{
    ShapeModule& module;
    ParticleBuffer& particles;
    const Matrix3x3f& rotation; // the emitter's
    Matrix3x3f linear;          // of the shape matrix
    Vector3f translation;

    void Finish(size_t index, Group& g, float randomDirection, bool axis)
    {
        RandomStateX4& random = module.random;
        for (Vector3f& d : g.direction)
            d = NormalizedOrZ(d);
        if (randomDirection > 0.0f)
        {
            float ua[4], ub[4];
            random.NextFactors(ua);
            random.NextFactors(ub);
            for (int j = 0; j < 4; ++j)
            {
                const Vector3f r = SphereDirection(ua[j], ub[j]);
                g.direction[j] = g.direction[j] + (r - g.direction[j]) * randomDirection;
            }
        }
        if (module.sphericalDirectionAmount > 0.0f)
            for (int j = 0; j < 4; ++j)
                g.direction[j] = g.direction[j] + (NormalizedOrZ(g.position[j]) - g.direction[j]) * module.sphericalDirectionAmount;
        if (module.randomPositionAmount > 0.0f)
        {
            float ua[4], ub[4];
            random.NextFactors(ua);
            random.NextFactors(ub);
            for (int j = 0; j < 4; ++j)
                g.position[j] = g.position[j] + SphereDirection(ua[j], ub[j]) * module.randomPositionAmount;
        }
        ParticleBuffer& p = particles;
        for (int j = 0; j < 4; ++j)
        {
            const size_t i = index + size_t(j);
            const Vector3f o = Rotate(rotation, Rotate(linear, g.position[j]) + translation);
            g.position[j] = o;
            const Vector3f velocity = Rotate(rotation, NormalizedOrZ(Rotate(linear, g.direction[j])));
            for (int a = 0; a < 3; ++a)
            {
                p.position[a][i] += o[a];
                p.velocity[a][i] = velocity[a];
            }
            const Vector3f& d = g.direction[j];
            if (p.hasRotation3D && module.alignToDirection)
            {
                const float l2 = d.x * d.x + d.z * d.z;
                float gainX, gainY;
                if (l2 > 1e-30f)
                {
                    const float l = std::sqrt(l2), xh = d.x / l, zh = d.z / l;
                    gainX = Atan2(-d.y, d.x * xh + d.z * zh);
                    gainY = Atan2(xh, -zh);
                }
                else
                    gainX = gainY = std::copysign(1.5707964f, -d.y);
                p.rotation[0][i] += gainX;
                p.rotation[1][i] += gainY;
            }
            if (p.hasRotationAxis && axis)
            {
                Vector3f n(-d.y, d.x, 0.0f);
                if (SqrMagnitude(n) <= 0.01f)
                    n = Vector3f(-o.y, o.x, 0.0f);
                n = SqrMagnitude(n) > 0.01f ? n / Magnitude(n) : Vector3f(0, 1, 0);
                for (int a = 0; a < 3; ++a)
                    p.rotationAxis[a][i] = n[a];
            }
        }
    }
};

// The value a mode-driven parameter gives the k-th particle of the call.
struct ModeSampler
{
    int32_t mode;
    float range, step; // V and h
    float phase, previousPhase;
    EmissionBatch batch;
    float divisor;

    ModeSampler(const MultiModeParameter& parameter, float v, float phaseScale, const EmissionBatch& b, size_t count, bool fullArc)
        : mode(parameter.mode < 0 || parameter.mode > 2 ? kMultiModeDivurSpread : parameter.mode), range(v), step(parameter.spread * v),
          phase(parameter.phase * phaseScale), previousPhase(parameter.previousPhase * phaseScale), batch(b)
    {
        divisor = fullArc ? float(count) : (count <= 1 ? 1.0f : float(count - 1));
    }

    // Fills the group's values; only the random mode draws.
    void Sample(RandomStateX4& random, size_t k0, float out[4]) const
    {
        if (mode == kMultiModeRandom)
        {
            float u[4];
            random.NextFactors(u);
            for (int j = 0; j < 4; ++j)
            {
                if (step > 0.0f)
                {
                    const float ratio = range / step;
                    const float n = std::trunc(ratio) + (ratio != std::trunc(ratio) ? 1.0f : 0.0f);
                    out[j] = step * std::floor(n * u[j]);
                }
                else
                    out[j] = range * u[j];
            }
            return;
        }
        for (int j = 0; j < 4; ++j)
        {
            const float k = float(k0 + size_t(j));
            if (range == 0.0f)
            {
                out[j] = 0.0f;
                continue;
            }
            if (mode == kMultiModeDivurSpread)
            {
                float v = range * k / divisor;
                if (step > 0.0f)
                    v = step * std::floor(v / step);
                out[j] = v;
                continue;
            }
            const float age = std::clamp(batch.spacing * (batch.fraction + k), 0.0f, 1.0f);
            float p = Lerp(phase, previousPhase, age);
            if (step > 0.0f)
                p = step * std::floor(p / step);
            if (mode == kMultiModeLoop)
            {
                float v = p - range * std::trunc(p / range);
                out[j] = v < 0.0f ? v + range : v;
            }
            else
            {
                const float x = p / range;
                float y = std::fabs(x - 2.0f * std::trunc(x / 2.0f));
                if (y >= 1.0f)
                    y = 2.0f - y - 0.000001f;
                y = y - std::floor(y);
                out[j] = range * y;
            }
        }
    }
};
} // namespace

Quaternionf ShapeModule::GetShapeRotation() const
{
    // z first, then x, then y.
    float s[3], c[3];
    for (int a = 0; a < 3; ++a)
    {
        const float half = m_Rotation[a] * kDegreesToRadians * 0.5f;
        s[a] = SinRadians(half);
        c[a] = CosRadians(half);
    }
    return Quaternionf(s[0] * c[1] * c[2] + c[0] * s[1] * s[2], c[0] * s[1] * c[2] - s[0] * c[1] * s[2], c[0] * c[1] * s[2] - s[0] * s[1] * c[2],
                       c[0] * c[1] * c[2] + s[0] * s[1] * s[2]);
}

void ShapeModule::Emit(ParticleBuffer& p, const Vector3f& emitterScale, const EmissionBatch& batch, const Matrix3x3f& emitterRotation, size_t first,
                       bool writeAxis, size_t count)
{
    Matrix3x3f rotation;
    QuaternionToMatrix3x3(GetShapeRotation(), rotation);
    ShapeEmitter e{*this, p, emitterRotation, rotation, Vector3f(0, 0, 0)};
    for (int col = 0; col < 3; ++col)
        for (int row = 0; row < 3; ++row)
            e.linear.Get(row, col) = emitterScale[row] * rotation.Get(row, col) * m_Scale[col];
    for (int a = 0; a < 3; ++a)
        e.translation[a] = emitterScale[a] * m_Position[a];

    ShapeTextureSampler sampler;
    sampler.Init(*this);
    const bool texture = sampler.CanSample();
    const size_t end = p.GetParticleCount();
    const float r = radius.value, t = radiusThickness;
    const float randomDirection = randomDirectionAmount;
    auto each = [&](auto sample, float directionAmount, bool axis) {
        for (size_t i = first; i < end; i += 4)
        {
            Group g;
            sample(g, i - first);
            e.Finish(i, g, directionAmount, axis);
            if (texture)
                sampler.ApplyToParticles4(p, i, g.u, g.v);
        }
    };
    const float arcDegrees = arc.value;
    auto arcSampler = [&](float v) { return ModeSampler(arc, v, kTwoPi, batch, count, arcDegrees == 360.0f); };

    switch (type)
    {
        case kShapeSphere:
        case kShapeHemisphere:
        {
            const bool hemisphere = type == kShapeHemisphere;
            const ModeSampler theta = arcSampler(arcDegrees / 360.0f * 2.0f * 3.1415927f);
            const float inner = std::exp2(3.0f * std::log2(1.0f - t)); // (1 - t)^3
            each(
                [&](Group& g, size_t k) {
                    float a[4], u1[4], u2[4];
                    theta.Sample(random, k, a);
                    random.NextFactors(u1);
                    random.NextFactors(u2);
                    for (int j = 0; j < 4; ++j)
                    {
                        const float z = hemisphere ? 2.0f * (0.5f * u1[j] + 0.5f) - 1.0f : 2.0f * u1[j] - 1.0f;
                        const float zeta = std::sqrt(std::max(1.0f - z * z, 0.0f));
                        const Vector3f d(zeta * CosRadians(a[j]), zeta * SinRadians(a[j]), z);
                        const float lerped = Lerp(1.0f, inner, u2[j]);
                        g.direction[j] = d;
                        g.position[j] = d * (r * (lerped > 0.0f ? FastCbrt(lerped) : 0.0f));
                        g.u[j] = a[j] / kTwoPi;
                        g.v[j] = hemisphere ? 0.5f + 0.5f * u1[j] : u1[j];
                    }
                },
                randomDirection, writeAxis);
            break;
        }
        case kShapeCone:
        case kShapeConeVolume:
        {
            const bool volume = type == kShapeConeVolume;
            const ModeSampler theta = arcSampler(arcDegrees * kDegreesToRadians);
            const float alpha = angle * kDegreesToRadians, sinA = SinRadians(alpha), cosA = CosRadians(alpha);
            const float innerQ = std::max(1.0f - t, 0.001f);
            each(
                [&](Group& g, size_t k) {
                    float a[4], u1[4], u2[4], u3[4];
                    theta.Sample(random, k, a);
                    random.NextFactors(u1);
                    if (volume || randomDirection > 0.0f)
                        random.NextFactors(u2);
                    if (!volume && randomDirection > 0.0f)
                        random.NextFactors(u3);
                    for (int j = 0; j < 4; ++j)
                    {
                        const float qv = Lerp(1.0f, innerQ, u1[j]), sv = std::sqrt(qv);
                        const float ca = CosRadians(a[j]), sa = SinRadians(a[j]);
                        Vector3f position(r * sv * ca, r * sv * sa, 0.0f);
                        Vector3f direction;
                        if (volume)
                        {
                            direction = Vector3f(sinA * sv * ca, sinA * sv * sa, cosA);
                            const float l2 = SqrMagnitude(direction);
                            const Vector3f n = l2 > 1e-30f ? direction / std::sqrt(l2) : Vector3f(0, 0, 0);
                            position = position + n * (length * u2[j]);
                        }
                        else
                        {
                            float bx = sv * ca, by = sv * sa;
                            if (randomDirection > 0.0f)
                            {
                                const float sigma = std::sqrt(Lerp(1.0f, 0.001f, u3[j]));
                                bx += randomDirection * (sigma * CosTurns(u2[j]) - bx);
                                by += randomDirection * (sigma * SinTurns(u2[j]) - by);
                            }
                            direction = Vector3f(sinA * bx, sinA * by, cosA);
                        }
                        g.position[j] = position;
                        g.direction[j] = direction;
                        g.u[j] = 0.5f + 0.5f * qv * ca;
                        g.v[j] = 0.5f + 0.5f * qv * sa;
                    }
                },
                volume ? randomDirection : 0.0f, writeAxis);
            break;
        }
        case kShapeCircle:
        {
            const ModeSampler theta = arcSampler(arcDegrees * kDegreesToRadians);
            const float inner = (1.0f - t) * (1.0f - t);
            each(
                [&](Group& g, size_t k) {
                    float a[4], u1[4];
                    theta.Sample(random, k, a);
                    random.NextFactors(u1);
                    for (int j = 0; j < 4; ++j)
                    {
                        const float sv = std::sqrt(Lerp(inner, 1.0f, u1[j]));
                        const float ca = CosRadians(a[j]), sa = SinRadians(a[j]);
                        g.position[j] = Vector3f(r * sv * ca, r * sv * sa, 0.0f);
                        g.direction[j] = Vector3f(ca, sa, 0.0f);
                        g.u[j] = 0.5f + 0.5f * sv * ca;
                        g.v[j] = 0.5f + 0.5f * sv * sa;
                    }
                },
                randomDirection, writeAxis);
            break;
        }
        case kShapeEdge:
        {
            const ModeSampler along(radius, r, 1.0f, batch, count, false);
            each(
                [&](Group& g, size_t k) {
                    float m[4];
                    along.Sample(random, k, m);
                    for (int j = 0; j < 4; ++j)
                    {
                        g.position[j] = Vector3f(2.0f * m[j] - r, 0.0f, 0.0f);
                        g.direction[j] = Vector3f(0, 1, 0);
                        g.u[j] = r != 0.0f ? m[j] / r : 0.0f;
                        g.v[j] = 0.0f;
                    }
                },
                randomDirection, writeAxis);
            break;
        }
        case kShapeDonut:
        {
            const ModeSampler theta = arcSampler(arcDegrees * kDegreesToRadians);
            const float innerW = std::max(1.0f - t, 0.001f), rho = donutRadius;
            each(
                [&](Group& g, size_t k) {
                    float a[4], u1[4], u2[4];
                    theta.Sample(random, k, a);
                    random.NextFactors(u1);
                    random.NextFactors(u2);
                    for (int j = 0; j < 4; ++j)
                    {
                        const float w = Lerp(innerW, 1.0f, u2[j]);
                        const float cp = CosTurns(u1[j]), sp = SinTurns(u1[j]);
                        const float ct = CosRadians(a[j]), st = SinRadians(a[j]);
                        const float ring = r + rho * w * cp;
                        g.position[j] = Vector3f(ring * ct, ring * st, rho * w * sp);
                        g.direction[j] = Vector3f(ct * cp, st * cp, sp);
                        g.u[j] = 0.5f + 0.5f * w * cp;
                        g.v[j] = 0.5f + 0.5f * w * sp;
                    }
                },
                randomDirection, writeAxis);
            break;
        }
        case kShapeBox:
        case kShapeBoxShell:
        case kShapeBoxEdge:
        {
            const int32_t shape = type;
            each(
                [&](Group& g, size_t) {
                    float u[6][4];
                    uint32_t raw[4];
                    random.NextFactors(u[0]);
                    random.NextFactors(u[1]);
                    random.NextFactors(u[2]);
                    if (shape != kShapeBox)
                    {
                        random.Next(raw);
                        for (int a = 3; a < 6; ++a)
                            random.NextFactors(u[a]);
                    }
                    for (int j = 0; j < 4; ++j)
                    {
                        float cc[3] = {u[0][j], u[1][j], u[2][j]};
                        if (shape != kShapeBox)
                        {
                            const uint32_t axis = raw[j] % 3u;
                            for (uint32_t i = 0; i < 3; ++i)
                                if ((shape == kShapeBoxShell) == (i == axis))
                                    cc[i] = u[i][j] >= 0.5f ? 1.0f : 0.0f;
                            for (int i = 0; i < 3; ++i)
                                cc[i] *= (1.0f - boxThickness[i]) * u[i + 3][j] + (1.0f - u[i + 3][j]);
                        }
                        g.position[j] = Vector3f(cc[0] - 0.5f, cc[1] - 0.5f, cc[2] - 0.5f);
                        g.direction[j] = Vector3f(0, 0, 1);
                        g.u[j] = cc[0];
                        g.v[j] = cc[1];
                    }
                },
                randomDirection, writeAxis);
            break;
        }
        case kShapeRectangle:
            each(
                [&](Group& g, size_t) {
                    float u1[4], u2[4];
                    random.NextFactors(u1);
                    random.NextFactors(u2);
                    for (int j = 0; j < 4; ++j)
                    {
                        g.position[j] = Vector3f(u1[j] - 0.5f, u2[j] - 0.5f, 0.0f);
                        g.direction[j] = Vector3f(0, 0, 1);
                        g.u[j] = u1[j];
                        g.v[j] = u2[j];
                    }
                },
                randomDirection, false);
            break;
        default:
            // Mesh and sprite shapes sample their own data, which arrives with their code.
            break;
    }
}
