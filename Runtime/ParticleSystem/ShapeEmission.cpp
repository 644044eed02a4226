// Where the shape module puts a new particle and where it sends it: one sampler per shape and
// mode, four particles at a time, and the finishing step that blends, transforms and writes.
#include <algorithm>
#include <cmath>
#include <cstring>
#include "Runtime/ParticleSystem/ParticleBuffer.h"
#include "Runtime/ParticleSystem/ParticleSystemModules.h"
#include "Runtime/ParticleSystem/ShapeSkinnedMeshes.h"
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

// ---- mesh and sprite shapes ----

constexpr float kDeadAge = kParticleKilledAge;
const Vector3f kDefaultNormal(0, 0, 1);
const float kZeroUV[2] = {0, 0};

// A walk over one vertex channel; a missing channel reads its constant with stride 0.
struct ChannelReader
{
    const uint8_t* pointer;
    uint32_t stride;

    static ChannelReader Of(const VertexData& data, int channel, bool usable, const void* constant)
    {
        if (!usable)
            return {static_cast<const uint8_t*>(constant), 0};
        const StrideIterator<const uint8_t> it = data.MakeStrideIterator<const uint8_t>(channel);
        return {it.pointer, it.stride};
    }
    template <class T>
    T Read(uint32_t vertex) const
    {
        T value;
        std::memcpy(&value, pointer + size_t(vertex) * stride, sizeof(T));
        return value;
    }
};

bool FloatChannel(const VertexData& data, int channel, int components)
{
    const ChannelInfo& c = data.GetChannel(channel);
    return data.HasChannel(channel) && c.format == kVertexFormatFloat && c.GetComponentCount() >= components;
}

uint32_t MultiplyChannels(uint32_t a, uint32_t b)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
    {
        const uint32_t p = ((a >> shift) & 0xFF) * ((b >> shift) & 0xFF) + 128;
        out |= ((p + (p >> 8)) >> 8) << shift;
    }
    return out;
}

uint32_t SaturatingAdd(uint32_t a, uint32_t b)
{
    uint32_t out = 0;
    for (int shift = 0; shift < 32; shift += 8)
        out |= std::min<uint32_t>(((a >> shift) & 0xFF) + ((b >> shift) & 0xFF), 255u) << shift;
    return out;
}

struct MeshVertex
{
    Vector3f position, normal;
    uint32_t color;
    float uv[2];
};

struct MeshSampler
{
    ShapeModule& module;
    const SharedMeshData& mesh;
    const ParticleSkinningSnapshot* skin;
    IParticleSkinnedMeshes* skinning;
    uint32_t vertexCount;
    ChannelReader position, normal, color, uv;
    bool floatColors;
    bool textured;

    bool HasVertexColors() const { return color.stride != 0; }

    uint32_t ReadColor(uint32_t v) const
    {
        if (!floatColors)
            return color.Read<uint32_t>(v);
        const float* f = reinterpret_cast<const float*>(color.pointer + size_t(v) * color.stride);
        float c[4];
        std::memcpy(c, f, sizeof(c));
        return ColorRGBA::FromColorRGBAf(ColorRGBAf(c[0], c[1], c[2], c[3])).GetUInt32();
    }

    void Fetch(const uint32_t indices[4], MeshVertex out[4]) const
    {
        uint32_t v[4];
        for (int j = 0; j < 4; ++j)
        {
            // A table older than the data it is read with never reads past it.
            v[j] = indices[j] < vertexCount ? indices[j] : 0u;
            out[j].position = position.Read<Vector3f>(v[j]);
            out[j].normal = normal.Read<Vector3f>(v[j]);
            out[j].color = HasVertexColors() ? ReadColor(v[j]) : 0xFFFFFFFFu;
            if (textured)
            {
                const float* t = reinterpret_cast<const float*>(uv.pointer + size_t(v[j]) * uv.stride);
                std::memcpy(out[j].uv, t, sizeof(out[j].uv));
            }
            else
                out[j].uv[0] = out[j].uv[1] = 0.0f;
        }
        if (skin == nullptr)
            return;
        if (skin->blendShapeWeightCount > 0 && skinning != nullptr)
        {
            Vector3f p[4], n[4];
            for (int j = 0; j < 4; ++j)
                p[j] = out[j].position, n[j] = out[j].normal;
            skinning->ApplyBlendShapesX4(*skin, v, p, n);
            for (int j = 0; j < 4; ++j)
                out[j].position = p[j], out[j].normal = n[j];
        }
        const int32_t per = skin->bonesPerVertex;
        if (skin->boneCount <= 0 || (per != 1 && per != 2 && per != 4) || skin->skin == nullptr || skin->bones == nullptr)
            return;
        for (int j = 0; j < 4; ++j)
        {
            if (v[j] >= skin->skinVertexCount)
                continue;
            float weights[4] = {1, 0, 0, 0};
            int32_t bones[4] = {0, 0, 0, 0};
            const uint8_t* record = static_cast<const uint8_t*>(skin->skin) + size_t(v[j]) * (per == 1 ? 4 : 8 * size_t(per));
            if (per == 1)
                std::memcpy(bones, record, 4);
            else
            {
                std::memcpy(weights, record, 4 * size_t(per));
                std::memcpy(bones, record + 4 * per, 4 * size_t(per));
            }
            Matrix4x4f m;
            for (int e = 0; e < 16; ++e)
                m.m_Data[e] = 0.0f;
            for (int b = 0; b < per; ++b)
            {
                if (bones[b] < 0 || bones[b] >= skin->boneCount)
                    continue; // an index past the bones adds nothing
                const Matrix4x4f& bone = skin->bones[bones[b]];
                for (int e = 0; e < 16; ++e)
                    m.m_Data[e] += bone.m_Data[e] * weights[b];
            }
            out[j].position = m.MultiplyPoint3(out[j].position);
            out[j].normal = m.MultiplyVector3(out[j].normal);
        }
    }

    struct Pick
    {
        uint32_t element;
        float fraction;
    };
    Pick FindWeightedElement(float lambda) const
    {
        const dynamic_array<MeshEmissionElement>& e = module.meshElements;
        const dynamic_array<MeshElementBucket>& buckets = module.elementBuckets;
        const float target = lambda * module.totalElementWeight;
        size_t j = 0;
        float sum = 0.0f;
        if (!buckets.empty())
        {
            const size_t n = buckets.size();
            const size_t b = std::min(size_t(std::max(std::nearbyint(lambda * float(n)), 0.0f)), n - 1);
            j = buckets[b].elementIndex;
            sum = buckets[b].cumulativeWeight;
        }
        // A zero weight gives the start of its element rather than 0 / 0.
        auto fraction = [](float part, float weight) { return weight > 0.0f ? part / weight : 0.0f; };
        if (sum <= target)
        {
            for (; j < e.size(); ++j)
            {
                sum += e[j].weight;
                if (target <= sum)
                    return {uint32_t(j), fraction(target - (sum - e[j].weight), e[j].weight)};
            }
            return {0, 0.0f};
        }
        while (j > 0)
        {
            --j;
            sum -= e[j].weight;
            if (target > sum)
                return {uint32_t(j), fraction(target - sum, e[j].weight)};
        }
        return {0, 0.0f};
    }

    // Position, direction, texture coordinates and colour blended over an element's corners.
    void Blend(const MeshEmissionElement& element, const float w[3], Group& g, int j, uint32_t& color) const
    {
        const uint32_t idx[4] = {element.i0, element.i1, element.i2, element.i2};
        MeshVertex c[4];
        Fetch(idx, c);
        g.position[j] = c[0].position * w[0] + c[1].position * w[1] + c[2].position * w[2];
        g.direction[j] = c[0].normal * w[0] + c[1].normal * w[1] + c[2].normal * w[2];
        g.u[j] = c[0].uv[0] * w[0] + c[1].uv[0] * w[1] + c[2].uv[0] * w[2];
        g.v[j] = c[0].uv[1] * w[0] + c[1].uv[1] * w[1] + c[2].uv[1] * w[2];
        if (HasVertexColors())
        {
            color = 0;
            for (int k = 0; k < 3; ++k)
            {
                const uint32_t wk = uint32_t(std::max(w[k] * 255.0f, 0.0f)) & 0xFFu;
                color = SaturatingAdd(color, MultiplyChannels(c[k].color, wk * 0x01010101u));
            }
        }
        else
            color = SubmeshColor(element);
    }
    uint32_t SubmeshColor(const MeshEmissionElement& element) const
    {
        return element.usedSubmesh < module.submeshColors.size() ? module.submeshColors[element.usedSubmesh] : 0xFFFFFFFFu;
    }
};

float Clamp01(float x) { return std::min(std::max(x, 0.0f), 1.0f); }

void EdgeWeights(float m, float w[3])
{
    w[0] = Clamp01(1.0f - m) + Clamp01(m - 2.0f);
    w[1] = Clamp01(m) - Clamp01(m - 1.0f);
    w[2] = Clamp01(m - 1.0f) - Clamp01(m - 2.0f);
}

void EmitFromMesh(ShapeModule& module, ShapeEmitter& e, ParticleBuffer& p, const EmissionBatch& batch, size_t first, bool writeAxis)
{
    const SharedMeshData& mesh = *module.sharedMeshData;
    const VertexData& data = mesh.vertexData;
    const uint32_t vertexCount = data.GetVertexCount();
    if (vertexCount == 0 || !FloatChannel(data, kShaderChannelVertex, 3) || module.meshElements.empty())
        return;
    ShapeTextureSampler texture;
    texture.Init(module);
    const bool textured = texture.CanSample();
    const int uvChannel = kShaderChannelTexCoord0 + std::clamp(module.m_TextureUVChannel, 0, 7);
    const ChannelInfo& colorChannel = data.GetChannel(kShaderChannelColor);
    const bool floatColors = !data.HasChannel(kShaderChannelColor) || colorChannel.format == kVertexFormatFloat;
    const bool colorsReadable = floatColors ? colorChannel.GetComponentCount() >= 4 : colorChannel.GetSize() >= 4;
    const bool useColors = module.m_UseMeshColors && data.HasChannel(kShaderChannelColor) && colorsReadable;
    static const uint32_t kWhiteConstant = 0xFFFFFFFFu;
    MeshSampler s{module,
                  mesh,
                  module.skinSnapshot,
                  gParticleSkinnedMeshes.Get(),
                  vertexCount,
                  ChannelReader::Of(data, kShaderChannelVertex, true, nullptr),
                  ChannelReader::Of(data, kShaderChannelNormal, FloatChannel(data, kShaderChannelNormal, 3), &kDefaultNormal),
                  ChannelReader::Of(data, kShaderChannelColor, useColors, &kWhiteConstant),
                  ChannelReader::Of(data, uvChannel, FloatChannel(data, uvChannel, 2), kZeroUV),
                  useColors && floatColors,
                  textured};

    RandomStateX4& random = module.random;
    const size_t end = p.GetParticleCount();
    const dynamic_array<MeshEmissionElement>& elements = module.meshElements;
    const uint32_t elementCount = uint32_t(elements.size());
    const int32_t mode = module.m_MeshSpawn.mode;
    const float spread = module.m_MeshSpawn.spread;
    const uint32_t perElement = module.verticesPerElement == 2 ? 2u : 3u;
    for (size_t i = first; i < end; i += 4)
    {
        Group g;
        uint32_t colors[4];
        const uint32_t k0 = uint32_t(i - first);
        switch (module.placementMode)
        {
            case kPlacementVertex:
                if (mode == kMultiModeRandom)
                {
                    uint32_t pickElement[4], pickCorner[4];
                    random.Next(pickElement);
                    random.Next(pickCorner);
                    for (int j = 0; j < 4; ++j)
                    {
                        const MeshEmissionElement& el = elements[pickElement[j] % elementCount];
                        const uint32_t corner = pickCorner[j] % perElement;
                        const uint32_t idx[4] = {corner == 0 ? el.i0 : corner == 1 ? el.i1
                                                                                   : el.i2,
                                                 0, 0, 0};
                        MeshVertex c[4];
                        s.Fetch(idx, c);
                        g.position[j] = c[0].position;
                        g.direction[j] = c[0].normal;
                        g.u[j] = c[0].uv[0];
                        g.v[j] = c[0].uv[1];
                        colors[j] = s.HasVertexColors() ? c[0].color : s.SubmeshColor(el);
                    }
                }
                else
                {
                    uint32_t idx[4];
                    const uint64_t v = vertexCount;
                    for (int j = 0; j < 4; ++j)
                    {
                        const uint64_t q = uint32_t(module.meshSpawnCounter + k0 + uint32_t(j));
                        if (mode == kMultiModeLoop)
                            idx[j] = uint32_t(q % v);
                        else
                        {
                            const uint64_t r = q % (2 * v);
                            idx[j] = uint32_t(r < v ? r : 2 * v - 1 - r);
                        }
                    }
                    MeshVertex c[4];
                    s.Fetch(idx, c);
                    for (int j = 0; j < 4; ++j)
                    {
                        g.position[j] = c[j].position;
                        g.direction[j] = c[j].normal;
                        g.u[j] = c[j].uv[0];
                        g.v[j] = c[j].uv[1];
                        colors[j] = c[j].color;
                    }
                }
                break;
            case kPlacementEdge:
            {
                float lambda[4];
                if (mode == kMultiModeRandom)
                {
                    random.NextFactors(lambda);
                    if (spread > 0.0f)
                        for (float& l : lambda)
                            l = spread * std::floor(l / spread);
                }
                else
                    for (int j = 0; j < 4; ++j)
                    {
                        const float a = std::clamp(batch.spacing * (batch.fraction + float(k0 + uint32_t(j))), 0.0f, 1.0f);
                        float q = module.m_MeshSpawn.phase + a * (module.m_MeshSpawn.previousPhase - module.m_MeshSpawn.phase);
                        if (spread > 0.0f)
                            q = spread * std::floor(q / spread);
                        if (mode == kMultiModeLoop)
                        {
                            lambda[j] = q - std::trunc(q);
                            if (lambda[j] < 0.0f)
                                lambda[j] += 1.0f;
                        }
                        else
                        {
                            float y = std::fabs(q - 2.0f * std::trunc(q / 2.0f));
                            if (y >= 1.0f)
                                y = 2.0f - y - 0.000001f;
                            lambda[j] = y - std::floor(y);
                        }
                    }
                for (int j = 0; j < 4; ++j)
                {
                    const MeshSampler::Pick pick = s.FindWeightedElement(lambda[j]);
                    float w[3];
                    EdgeWeights(perElement == 3 ? 3.0f * pick.fraction : pick.fraction, w);
                    s.Blend(elements[pick.element], w, g, j, colors[j]);
                }
                break;
            }
            default:
            {
                float lambda[4], r1[4], r2[4];
                random.NextFactors(lambda);
                random.NextFactors(r1);
                random.NextFactors(r2);
                for (int j = 0; j < 4; ++j)
                {
                    const MeshSampler::Pick pick = s.FindWeightedElement(lambda[j]);
                    const bool folded = r1[j] + r2[j] > 1.0f;
                    const float b0 = folded ? 1.0f - r1[j] : r1[j], b1 = folded ? 1.0f - r2[j] : r2[j];
                    const float w[3] = {b0, b1, 1.0f - b0 - b1};
                    s.Blend(elements[pick.element], w, g, j, colors[j]);
                }
                break;
            }
        }
        if (textured)
        {
            float u[4], v[4];
            for (int j = 0; j < 4; ++j)
            {
                u[j] = g.u[j] * 0.9999f;
                u[j] -= std::floor(u[j]);
                v[j] = g.v[j] * 0.9999f;
                v[j] -= std::floor(v[j]);
            }
            ColorRGBA32 texels[4];
            texture.Sample4(u, v, texels);
            for (int j = 0; j < 4; ++j)
                colors[j] = MultiplyChannels(colors[j], texels[j].GetUInt32());
        }
        for (int j = 0; j < 4; ++j)
            g.position[j] = g.position[j] + g.direction[j] * module.m_MeshNormalOffset;
        e.Finish(i, g, module.randomDirectionAmount, writeAxis);
        for (int j = 0; j < 4; ++j)
        {
            const size_t index = i + size_t(j);
            const uint32_t c = MultiplyChannels(p.color[index], colors[j]);
            p.color[index] = c;
            if ((c >> 24) == 0 && index < end)
                p.agePercent[index] = kDeadAge;
        }
    }
}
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
        case kShapeMesh:
        case kShapeMeshRenderer:
        case kShapeSkinnedMeshRenderer:
        case kShapeSprite:
        case kShapeSpriteRenderer:
            if (sharedMeshData != nullptr && !meshElements.empty())
            {
                EmitFromMesh(*this, e, p, batch, first, writeAxis);
                meshSpawnCounter += uint32_t(count);
            }
            break;
        default: break;
    }
}
