#include "Runtime/ParticleSystem/Rendering/ParticleMeshWriters.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <immintrin.h>
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/ParticleSystem/ParticleBuffer.h"
#include "Runtime/ParticleSystem/Rendering/ParticleQuadWriters.h"
#include "Runtime/ParticleSystem/Rendering/ParticleSystemRenderer.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Utilities/Word.h"

namespace
{
typedef ParticleSystemVertexStream S;

constexpr uint32_t kFlipOffset = uint32_t(-296801343);
constexpr uint32_t kMeshPickOffset = uint32_t(-1135456673);

uint32_t VertexLimit() { return GetGraphicsCaps().has32BitIndexBuffers ? 0xFFFFFFFFu : 0xFFFFu; }

Vector3f UnitOr(const Vector3f& v, const Vector3f& fallback)
{
    const float l2 = Dot(v, v);
    return l2 > 1e-30f ? v / std::sqrt(l2) : fallback;
}

// cos(2 pi x) of x in turns by one polynomial around the nearest whole turn; sin at x - 1/4.
__attribute__((always_inline)) inline float CosTurns(float x)
{
    // The nearest whole turn, ties to even as nearbyint gives them: below 2^22 turns, adding and
    // taking away 1.5 * 2^23 rounds in the adder, without a library call.
    constexpr float kRounder = 12582912.0f;
    const float nearest = std::fabs(x) < 4194304.0f ? (x + kRounder) - kRounder : std::nearbyint(x);
    const float d = std::fabs(x - nearest);
    const float t = 0.25f - d;
    const float t2 = t * t;
    return t * (6.283185f + t2 * (-41.34166f + t2 * (81.60182f + t2 * (-76.56862f + t2 * 39.657032f))));
}
__attribute__((always_inline)) inline void HalfAngle(float angle, float& s, float& c)
{
    const float turns = angle * 0.5f * 0.15915494f;
    c = CosTurns(turns);
    s = CosTurns(turns - 0.25f);
}

__attribute__((always_inline)) inline Quaternionf Multiply(const Quaternionf& a, const Quaternionf& b)
{
    return Quaternionf(a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x,
                       a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w, a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z);
}

void RotationColumns(const Quaternionf& q, Vector3f out[3])
{
    Matrix3x3f m;
    QuaternionToMatrix3x3(q, m);
    for (int c = 0; c < 3; ++c)
        out[c] = Vector3f(m.Get(0, c), m.Get(1, c), m.Get(2, c));
}

Vector3f SystemTurn(const Matrix4x4f& m, const Vector3f& v) { return m.MultiplyVector3(v); }

// The camera roll and its half-angle turn, the same for every particle of a call.
struct MeshRoll
{
    float roll, s, c;
};
MeshRoll RollOf(float roll)
{
    MeshRoll r{roll, 0.0f, 0.0f};
    HalfAngle(-roll, r.s, r.c);
    return r;
}

// The shared tail of the three calculators, from the basis on.
void FinishTransform(MeshParticleTransform& vertex, Vector3f normal[3], const Vector3f& pivot, const Vector3f& flip, size_t i, const Vector3f& world,
                     const Vector3f& scale, const ParticleBuffer& p, bool negateAngles, const MeshRoll& turn, const Vector3f basis[3])
{
    const float roll = turn.roll;
    // Flip signs from the particle's seed alone, so a particle keeps its mirroring. The draws
    // lie in [0, 1): a flip chance of 0 or less never flips and needs none.
    float sign[3] = {1.0f, 1.0f, 1.0f};
    if (flip.x > 0.0f || flip.y > 0.0f || flip.z > 0.0f)
    {
        ParticleRandomStream random(p.randomSeed[i], kFlipOffset);
        for (int k = 0; k < 3; ++k)
            sign[k] = flip[k] > random.Next() ? -1.0f : 1.0f;
    }
    const ParticleFloats* sizes = p.hasCurrentSize ? p.currentSize : p.size;
    Vector3f sf = p.hasSize3D ? Vector3f(sizes[0][i], sizes[1][i], sizes[2][i]) : Vector3f(sizes[0][i], sizes[0][i], sizes[0][i]);
    for (int k = 0; k < 3; ++k)
        sf[k] *= sign[k];
    if (!(p.agePercent[i] < 100.0f))
        sf = Vector3f(0, 0, 0);

    Quaternionf q;
    if (p.hasRotation3D)
    {
        float a[3] = {p.rotation[0][i], p.rotation[1][i], p.rotation[2][i] - roll};
        if (negateAngles)
            for (float& angle : a)
                angle = -angle;
        float s[3], c[3];
        for (int k = 0; k < 3; ++k)
            HalfAngle(a[k], s[k], c[k]);
        const Quaternionf qx(s[0], 0, 0, c[0]), qy(0, s[1], 0, c[1]), qz(0, 0, s[2], c[2]);
        q = Multiply(Multiply(qy, qx), qz);
    }
    else
    {
        const Vector3f axis = p.hasRotationAxis ? UnitOr(Vector3f(p.rotationAxis[0][i], p.rotationAxis[1][i], p.rotationAxis[2][i]), Vector3f(0, 1, 0))
                                                : Vector3f(0, 0, 1);
        float s, c;
        HalfAngle(p.rotation[2][i], s, c);
        q = Multiply(Quaternionf(axis.x * s, axis.y * s, axis.z * s, c), Quaternionf(0, 0, turn.s, turn.c));
    }
    Vector3f r[3];
    RotationColumns(q, r);
    for (int k = 0; k < 3; ++k)
    {
        const Vector3f turned = basis[0] * r[k].x + basis[1] * r[k].y + basis[2] * r[k].z;
        normal[k] = turned;
        const Vector3f scaled(r[k].x * scale.x * sf[k], r[k].y * scale.y * sf[k], r[k].z * scale.z * sf[k]);
        vertex.column[k] = basis[0] * scaled.x + basis[1] * scaled.y + basis[2] * scaled.z;
    }
    vertex.translation = world;
    vertex.translation = vertex.Apply(pivot);
}

// Four particles' transforms, lane by lane, each value [axis][lane].
struct MeshTransforms4
{
    alignas(16) float translation[3][4];
    alignas(16) float column[3][3][4];
    alignas(16) float normal[3][3][4];

    void Get(int lane, MeshParticleTransform& m, Vector3f n[3]) const
    {
        m.translation = Vector3f(translation[0][lane], translation[1][lane], translation[2][lane]);
        for (int k = 0; k < 3; ++k)
        {
            m.column[k] = Vector3f(column[k][0][lane], column[k][1][lane], column[k][2][lane]);
            n[k] = Vector3f(normal[k][0][lane], normal[k][1][lane], normal[k][2][lane]);
        }
    }
};

// CosTurns on four lanes for turns below 2^22, where it rounds in the adder.
inline __m128 CosTurns4(__m128 x)
{
    const __m128 rounder = _mm_set1_ps(12582912.0f), magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF));
    const __m128 nearest = _mm_sub_ps(_mm_add_ps(x, rounder), rounder);
    const __m128 t = _mm_sub_ps(_mm_set1_ps(0.25f), _mm_and_ps(magnitude, _mm_sub_ps(x, nearest)));
    const __m128 t2 = _mm_mul_ps(t, t);
    __m128 r = _mm_mul_ps(t2, _mm_set1_ps(39.657032f));
    r = _mm_mul_ps(t2, _mm_add_ps(_mm_set1_ps(-76.56862f), r));
    r = _mm_mul_ps(t2, _mm_add_ps(_mm_set1_ps(81.60182f), r));
    r = _mm_mul_ps(t2, _mm_add_ps(_mm_set1_ps(-41.34166f), r));
    return _mm_mul_ps(t, _mm_add_ps(_mm_set1_ps(6.283185f), r));
}

inline __m128 Sum3(__m128 a, __m128 x, __m128 b, __m128 y, __m128 c, __m128 z)
{
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(a, x), _mm_mul_ps(b, y)), _mm_mul_ps(c, z));
}

// FinishTransform after a fixed basis, for particles without three angles, on four lanes: the
// same operations in the same order, so the same bytes. False, with nothing written, when a
// turn is too large for the adder's rounding; the caller then takes the particles one by one.
// The particle columns the four-lane transform reads, found once per call.
struct MeshLaneColumns
{
    enum
    {
        kX,
        kY,
        kZ,
        kSize0,
        kSize1,
        kSize2,
        kAge,
        kAngle,
        kAxisX,
        kAxisY,
        kAxisZ,
        kCount
    };
    const float* column[kCount];
    const uint32_t* seeds;
    int used;
    bool flips;

    MeshLaneColumns(const ParticleBuffer& p, const Vector3f& flip)
    {
        const ParticleFloats* sizes = p.hasCurrentSize ? p.currentSize : p.size;
        const float* all[kCount] = {p.position[0].data(), p.position[1].data(), p.position[2].data(), sizes[0].data(),
                                    p.hasSize3D ? sizes[1].data() : sizes[0].data(), p.hasSize3D ? sizes[2].data() : sizes[0].data(),
                                    p.agePercent.data(), p.rotation[2].data(), p.rotationAxis[0].data(), p.rotationAxis[1].data(),
                                    p.rotationAxis[2].data()};
        std::copy(all, all + kCount, column);
        seeds = p.randomSeed.data();
        used = p.hasRotationAxis ? kCount : kAxisX;
        flips = flip.x > 0.0f || flip.y > 0.0f || flip.z > 0.0f;
    }
};

bool TransformInBasis4(MeshTransforms4& out, const size_t (&index)[4], bool contiguous, const MeshLaneColumns& in, const Vector3f& pivot, const Vector3f& flip,
                       const Matrix4x4f& systemMatrix, const Vector3f& scale, const MeshRoll& turn, const Vector3f basis[3])
{
    __m128 v[MeshLaneColumns::kCount];
    for (int k = 0; k < in.used; ++k)
    {
        const float* c = in.column[k];
        v[k] = contiguous ? _mm_loadu_ps(c + index[0]) : _mm_setr_ps(c[index[0]], c[index[1]], c[index[2]], c[index[3]]);
    }
    alignas(16) float sign[3][4] = {{1, 1, 1, 1}, {1, 1, 1, 1}, {1, 1, 1, 1}};
    if (in.flips)
        for (int l = 0; l < 4; ++l)
        {
            ParticleRandomStream random(in.seeds[index[l]], kFlipOffset);
            for (int k = 0; k < 3; ++k)
                sign[k][l] = flip[k] > random.Next() ? -1.0f : 1.0f;
        }
    typedef MeshLaneColumns L;
    const __m128 turns = _mm_mul_ps(_mm_mul_ps(v[L::kAngle], _mm_set1_ps(0.5f)), _mm_set1_ps(0.15915494f));
    const __m128 magnitude = _mm_castsi128_ps(_mm_set1_epi32(0x7FFFFFFF)), limit = _mm_set1_ps(4194304.0f);
    const __m128 shifted = _mm_sub_ps(turns, _mm_set1_ps(0.25f));
    if (_mm_movemask_ps(_mm_and_ps(_mm_cmplt_ps(_mm_and_ps(magnitude, turns), limit), _mm_cmplt_ps(_mm_and_ps(magnitude, shifted), limit))) != 15)
        return false;
    const __m128 c = CosTurns4(turns), sn = CosTurns4(shifted);

    const __m128 alive = _mm_cmplt_ps(v[L::kAge], _mm_set1_ps(100.0f));
    const __m128 sf[3] = {_mm_and_ps(alive, _mm_mul_ps(v[L::kSize0], _mm_load_ps(sign[0]))), _mm_and_ps(alive, _mm_mul_ps(v[L::kSize1], _mm_load_ps(sign[1]))),
                          _mm_and_ps(alive, _mm_mul_ps(v[L::kSize2], _mm_load_ps(sign[2])))};
    __m128 axis[3] = {_mm_setzero_ps(), _mm_setzero_ps(), _mm_set1_ps(1.0f)};
    if (in.used > L::kAxisX)
    {
        const __m128 x = v[L::kAxisX], y = v[L::kAxisY], z = v[L::kAxisZ];
        const __m128 l2 = _mm_add_ps(_mm_add_ps(_mm_mul_ps(x, x), _mm_mul_ps(y, y)), _mm_mul_ps(z, z));
        const __m128 keep = _mm_cmpgt_ps(l2, _mm_set1_ps(1e-30f)), root = _mm_sqrt_ps(l2);
        const __m128 fallback[3] = {_mm_setzero_ps(), _mm_set1_ps(1.0f), _mm_setzero_ps()};
        const __m128 given[3] = {x, y, z};
        for (int a = 0; a < 3; ++a)
            axis[a] = _mm_or_ps(_mm_and_ps(keep, _mm_div_ps(given[a], root)), _mm_andnot_ps(keep, fallback[a]));
    }
    // The particle's half-angle turn about its axis, then the camera roll's about z.
    const __m128 qax = _mm_mul_ps(axis[0], sn), qay = _mm_mul_ps(axis[1], sn), qaz = _mm_mul_ps(axis[2], sn), qaw = c;
    const __m128 zero = _mm_setzero_ps(), bz = _mm_set1_ps(turn.s), bw = _mm_set1_ps(turn.c);
    const __m128 x = _mm_sub_ps(_mm_add_ps(_mm_add_ps(_mm_mul_ps(qaw, zero), _mm_mul_ps(qax, bw)), _mm_mul_ps(qay, bz)), _mm_mul_ps(qaz, zero));
    const __m128 y = _mm_add_ps(_mm_add_ps(_mm_sub_ps(_mm_mul_ps(qaw, zero), _mm_mul_ps(qax, bz)), _mm_mul_ps(qay, bw)), _mm_mul_ps(qaz, zero));
    const __m128 z = _mm_add_ps(_mm_sub_ps(_mm_add_ps(_mm_mul_ps(qaw, bz), _mm_mul_ps(qax, zero)), _mm_mul_ps(qay, zero)), _mm_mul_ps(qaz, bw));
    const __m128 w = _mm_sub_ps(_mm_sub_ps(_mm_sub_ps(_mm_mul_ps(qaw, bw), _mm_mul_ps(qax, zero)), _mm_mul_ps(qay, zero)), _mm_mul_ps(qaz, bz));
    // Its rotation matrix by columns.
    const __m128 one = _mm_set1_ps(1.0f), two = _mm_set1_ps(2.0f);
    auto twice = [&](__m128 a, __m128 b, __m128 c2, __m128 d, bool add) {
        const __m128 ab = _mm_mul_ps(a, b), cd = _mm_mul_ps(c2, d);
        return _mm_mul_ps(two, add ? _mm_add_ps(ab, cd) : _mm_sub_ps(ab, cd));
    };
    const __m128 r[3][3] = {{_mm_sub_ps(one, twice(y, y, z, z, true)), twice(x, y, w, z, true), twice(x, z, w, y, false)},
                            {twice(x, y, w, z, false), _mm_sub_ps(one, twice(x, x, z, z, true)), twice(y, z, w, x, true)},
                            {twice(x, z, w, y, true), twice(y, z, w, x, false), _mm_sub_ps(one, twice(x, x, y, y, true))}};
    __m128 b[3][3];
    for (int k = 0; k < 3; ++k)
        for (int a = 0; a < 3; ++a)
            b[k][a] = _mm_set1_ps(basis[k][a]);
    const __m128 sc[3] = {_mm_set1_ps(scale.x), _mm_set1_ps(scale.y), _mm_set1_ps(scale.z)};
    __m128 column[3][3];
    for (int k = 0; k < 3; ++k)
    {
        const __m128 scaled[3] = {_mm_mul_ps(_mm_mul_ps(r[k][0], sc[0]), sf[k]), _mm_mul_ps(_mm_mul_ps(r[k][1], sc[1]), sf[k]),
                                  _mm_mul_ps(_mm_mul_ps(r[k][2], sc[2]), sf[k])};
        for (int a = 0; a < 3; ++a)
        {
            _mm_store_ps(out.normal[k][a], Sum3(b[0][a], r[k][0], b[1][a], r[k][1], b[2][a], r[k][2]));
            column[k][a] = Sum3(b[0][a], scaled[0], b[1][a], scaled[1], b[2][a], scaled[2]);
            _mm_store_ps(out.column[k][a], column[k][a]);
        }
    }
    const float* m = systemMatrix.m_Data;
    const __m128 X = v[L::kX], Y = v[L::kY], Z = v[L::kZ];
    const __m128 pv[3] = {_mm_set1_ps(pivot.x), _mm_set1_ps(pivot.y), _mm_set1_ps(pivot.z)};
    for (int a = 0; a < 3; ++a)
    {
        const __m128 world = _mm_add_ps(Sum3(_mm_set1_ps(m[a]), X, _mm_set1_ps(m[4 + a]), Y, _mm_set1_ps(m[8 + a]), Z), _mm_set1_ps(m[12 + a]));
        const __m128 t = _mm_add_ps(_mm_add_ps(_mm_add_ps(world, _mm_mul_ps(column[0][a], pv[0])), _mm_mul_ps(column[1][a], pv[1])), _mm_mul_ps(column[2][a], pv[2]));
        _mm_store_ps(out.translation[a], t);
    }
    return true;
}

__attribute__((always_inline)) inline Vector3f WorldPosition(const Matrix4x4f& systemMatrix, const ParticleBuffer& p, size_t i)
{
    return systemMatrix.MultiplyPoint3(Vector3f(p.position[0][i], p.position[1][i], p.position[2][i]));
}

void BasisFrom(const Vector3f& forward, const Vector3f& up, Vector3f basis[3])
{
    const Vector3f f = UnitOr(forward, Vector3f(0, 0, 1));
    const Vector3f r = UnitOr(Cross(up, f), Vector3f(1, 0, 0));
    basis[0] = r;
    basis[1] = Cross(f, r);
    basis[2] = f;
}

// One vertex's texture coordinate pair of channel k, after the sheet.
struct SheetPair
{
    float u, v, blend, frame;
    bool animated;
};

SheetPair SheetCoordinates(const ParticleRenderData& frame, const ParticleSheetSettings& sheet, float sheetValue, int channel, float u, float v)
{
    SheetPair out{u, v, 0.0f, 0.0f, false};
    const uint32_t mask = (frame.flags >> kParticleFlagUVChannelShift) & 0x3F;
    if ((frame.flags & kParticleFlagSheetAnimated) == 0 || (mask & (1u << channel)) == 0)
        return out;
    const float f = frame.frameCount * sheetValue;
    const uint32_t b = f > 0.0f ? uint32_t(f) : 0u;
    uint32_t n = channel == 0 ? b : b + 1;
    out.animated = true;
    out.blend = f - float(b);
    out.frame = f;
    if (sheet.mode == 1)
    {
        if (sheet.frames == nullptr || sheet.frameCount == 0)
            return out;
        n = std::min(n, sheet.frameCount - 1);
        const SpriteFrameRecord& r = sheet.frames[n];
        out.u = r.uMin + (r.uMax - r.uMin) * u;
        out.v = r.vMin + (r.vMax - r.vMin) * v;
        return out;
    }
    const uint32_t tilesX = frame.flags & kParticleFlagTilesXMask;
    const uint32_t tilesY = (frame.flags >> kParticleFlagTilesYShift) & kParticleFlagTilesYMask;
    const uint32_t row = tilesX != 0 ? n / tilesX : 0;
    const uint32_t column = n - row * tilesX;
    const float tx = float(std::max(tilesX, 1u)), ty = float(std::max(tilesY, 1u));
    out.u = (u + float(column)) / tx;
    out.v = v / ty + (1.0f - 1.0f / ty) - float(row) / ty;
    return out;
}

struct MeshChannels
{
    StrideIterator<const uint8_t> position, normal, tangent, color;
    StrideIterator<const uint8_t> texcoord[4];
    uint32_t vertexCount;
    // The positions as three runs of x, y and z, where the layout is positions alone.
    const float* runs = nullptr;

    explicit MeshChannels(const SharedMeshData& mesh, int texCoordCount)
    {
        const VertexData& d = mesh.vertexData;
        position = d.MakeStrideIterator<const uint8_t>(kShaderChannelVertex);
        normal = d.MakeStrideIterator<const uint8_t>(kShaderChannelNormal);
        tangent = d.MakeStrideIterator<const uint8_t>(kShaderChannelTangent);
        color = d.MakeStrideIterator<const uint8_t>(kShaderChannelColor);
        StrideIterator<const uint8_t> last;
        for (int k = 0; k < 4; ++k)
        {
            // A missing channel reads the last present one before it, or (0, 0).
            StrideIterator<const uint8_t> own = k < texCoordCount ? d.MakeStrideIterator<const uint8_t>(kShaderChannelTexCoord0 + k) : last;
            texcoord[k] = own ? own : last;
            last = texcoord[k];
        }
        vertexCount = d.GetVertexCount();
    }
    template <int N>
    static void Read(const StrideIterator<const uint8_t>& it, uint32_t j, float (&out)[N])
    {
        if (it)
            std::memcpy(out, it.pointer + size_t(j) * it.stride, sizeof(out));
        else
            std::fill(out, out + N, 0.0f);
    }
};

// Three floats on the first three lanes, the fourth 0.
inline __m128 Load3(const uint8_t* at)
{
    const __m128 xy = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(at)));
    float z;
    std::memcpy(&z, at + 8, 4);
    return _mm_movelh_ps(xy, _mm_set_ss(z));
}
inline __m128 Lanes(const Vector3f& v) { return _mm_setr_ps(v.x, v.y, v.z, 0.0f); }
template <int kLane>
inline __m128 Spread(__m128 v)
{
    return _mm_shuffle_ps(v, v, _MM_SHUFFLE(kLane, kLane, kLane, kLane));
}
// a·v.x + b·v.y + c·v.z, added left to right as the scalar sums are.
inline __m128 Combine3(__m128 a, __m128 b, __m128 c, __m128 v)
{
    return _mm_add_ps(_mm_add_ps(_mm_mul_ps(a, Spread<0>(v)), _mm_mul_ps(b, Spread<1>(v))), _mm_mul_ps(c, Spread<2>(v)));
}
// t + a·v.x + b·v.y + c·v.z, likewise.
inline __m128 Place3(__m128 t, __m128 a, __m128 b, __m128 c, __m128 v)
{
    return _mm_add_ps(_mm_add_ps(_mm_add_ps(t, _mm_mul_ps(a, Spread<0>(v))), _mm_mul_ps(b, Spread<1>(v))), _mm_mul_ps(c, Spread<2>(v)));
}
// Twelve bytes; with `spare` the four after them too, which the caller writes over next.
inline void Store3(uint8_t* at, __m128 v, bool spare)
{
    if (spare)
    {
        _mm_storeu_ps(reinterpret_cast<float*>(at), v);
        return;
    }
    _mm_storel_epi64(reinterpret_cast<__m128i*>(at), _mm_castps_si128(v));
    _mm_store_ss(reinterpret_cast<float*>(at + 8), _mm_movehl_ps(v, v));
}

// Four vertices' x, y and z lanes as 48 bytes of x y z triples.
inline void StoreInterleaved3(uint8_t* at, __m128 x, __m128 y, __m128 z)
{
    const __m128 xy01 = _mm_unpacklo_ps(x, y), xy23 = _mm_unpackhi_ps(x, y);
    const __m128 z0x1 = _mm_shuffle_ps(z, x, _MM_SHUFFLE(1, 1, 0, 0)), y1z1 = _mm_shuffle_ps(y, z, _MM_SHUFFLE(1, 1, 1, 1));
    const __m128 z2x3 = _mm_shuffle_ps(z, x, _MM_SHUFFLE(3, 3, 2, 2)), y3z3 = _mm_shuffle_ps(y, z, _MM_SHUFFLE(3, 3, 3, 3));
    float* out = reinterpret_cast<float*>(at);
    _mm_storeu_ps(out, _mm_shuffle_ps(xy01, z0x1, _MM_SHUFFLE(2, 0, 1, 0)));
    _mm_storeu_ps(out + 4, _mm_shuffle_ps(y1z1, xy23, _MM_SHUFFLE(1, 0, 2, 0)));
    _mm_storeu_ps(out + 8, _mm_shuffle_ps(z2x3, y3z3, _MM_SHUFFLE(2, 0, 2, 0)));
}

// Positions from a mesh's runs of x, y and z (n of each), four vertices a step, each lane one
// vertex's x, y or z summed in the scalar order; answers the vertices placed, the rest of n
// being fewer than four.
__attribute__((always_inline)) inline uint32_t PlaceRunsFrom(uint32_t j, const float* xs, uint32_t n, const MeshParticleTransform& m, uint8_t*& w)
{
    const float *ys = xs + n, *zs = ys + n;
    const __m128 t[3] = {_mm_set1_ps(m.translation.x), _mm_set1_ps(m.translation.y), _mm_set1_ps(m.translation.z)};
    const __m128 a[3] = {_mm_set1_ps(m.column[0].x), _mm_set1_ps(m.column[0].y), _mm_set1_ps(m.column[0].z)};
    const __m128 b[3] = {_mm_set1_ps(m.column[1].x), _mm_set1_ps(m.column[1].y), _mm_set1_ps(m.column[1].z)};
    const __m128 c[3] = {_mm_set1_ps(m.column[2].x), _mm_set1_ps(m.column[2].y), _mm_set1_ps(m.column[2].z)};
    // A local cursor: stores through the one the caller holds could alias it.
    uint8_t* at = w;
    for (; j + 4 <= n; j += 4, at += 48)
    {
        const __m128 vx = _mm_loadu_ps(xs + j), vy = _mm_loadu_ps(ys + j), vz = _mm_loadu_ps(zs + j);
        auto lane = [&](int k) { return _mm_add_ps(_mm_add_ps(_mm_add_ps(t[k], _mm_mul_ps(a[k], vx)), _mm_mul_ps(b[k], vy)), _mm_mul_ps(c[k], vz)); };
        StoreInterleaved3(at, lane(0), lane(1), lane(2));
    }
    w = at;
    return j;
}

uint32_t PlaceRuns(const float* xs, uint32_t n, const MeshParticleTransform& m, uint8_t*& w) { return PlaceRunsFrom(0, xs, n, m, w); }

// The same eight vertices a step in the wide encoding, without fused multiply-adds.
__attribute__((target("avx"))) uint32_t PlaceRuns8(const float* xs, uint32_t n, const MeshParticleTransform& m, uint8_t*& w)
{
    const float *ys = xs + n, *zs = ys + n;
    const __m256 t[3] = {_mm256_set1_ps(m.translation.x), _mm256_set1_ps(m.translation.y), _mm256_set1_ps(m.translation.z)};
    const __m256 a[3] = {_mm256_set1_ps(m.column[0].x), _mm256_set1_ps(m.column[0].y), _mm256_set1_ps(m.column[0].z)};
    const __m256 b[3] = {_mm256_set1_ps(m.column[1].x), _mm256_set1_ps(m.column[1].y), _mm256_set1_ps(m.column[1].z)};
    const __m256 c[3] = {_mm256_set1_ps(m.column[2].x), _mm256_set1_ps(m.column[2].y), _mm256_set1_ps(m.column[2].z)};
    uint32_t j = 0;
    uint8_t* at = w;
    for (; j + 8 <= n; j += 8, at += 96)
    {
        const __m256 vx = _mm256_loadu_ps(xs + j), vy = _mm256_loadu_ps(ys + j), vz = _mm256_loadu_ps(zs + j);
        // Written out: a lambda here would not take the function's encoding.
        const __m256 x = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(t[0], _mm256_mul_ps(a[0], vx)), _mm256_mul_ps(b[0], vy)), _mm256_mul_ps(c[0], vz));
        const __m256 y = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(t[1], _mm256_mul_ps(a[1], vx)), _mm256_mul_ps(b[1], vy)), _mm256_mul_ps(c[1], vz));
        const __m256 z = _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(t[2], _mm256_mul_ps(a[2], vx)), _mm256_mul_ps(b[2], vy)), _mm256_mul_ps(c[2], vz));
        // StoreInterleaved3 within each half: vertices 0-3 in the low halves, 4-7 in the high.
        const __m256 xy01 = _mm256_unpacklo_ps(x, y), xy23 = _mm256_unpackhi_ps(x, y);
        const __m256 z0x1 = _mm256_shuffle_ps(z, x, _MM_SHUFFLE(1, 1, 0, 0)), y1z1 = _mm256_shuffle_ps(y, z, _MM_SHUFFLE(1, 1, 1, 1));
        const __m256 z2x3 = _mm256_shuffle_ps(z, x, _MM_SHUFFLE(3, 3, 2, 2)), y3z3 = _mm256_shuffle_ps(y, z, _MM_SHUFFLE(3, 3, 3, 3));
        const __m256 o0 = _mm256_shuffle_ps(xy01, z0x1, _MM_SHUFFLE(2, 0, 1, 0)), o1 = _mm256_shuffle_ps(y1z1, xy23, _MM_SHUFFLE(1, 0, 2, 0));
        const __m256 o2 = _mm256_shuffle_ps(z2x3, y3z3, _MM_SHUFFLE(2, 0, 2, 0));
        float* out = reinterpret_cast<float*>(at);
        _mm256_storeu_ps(out, _mm256_permute2f128_ps(o0, o1, 0x20));
        _mm256_storeu_ps(out + 8, _mm256_permute2f128_ps(o2, o0, 0x30));
        _mm256_storeu_ps(out + 16, _mm256_permute2f128_ps(o1, o2, 0x31));
    }
    w = at;
    return PlaceRunsFrom(j, xs, n, m, w);
}
typedef uint32_t (*RunPlacer)(const float* xs, uint32_t n, const MeshParticleTransform& m, uint8_t*& w);

template <bool kNormal, bool kTangent, bool kColor>
void CopyVertices(const MeshChannels& channels, size_t i, const ParticleRenderData& frame, uint32_t color, const ParticleRendererSettings& settings,
                  const ParticleSheetSettings& sheet, const MeshParticleTransform& m, const Vector3f normal[3], const ParticleBuffer& p,
                  const ParticleRenderScratch& scratch, uint8_t* record, uint32_t recordSize, const uint8_t* block, const StreamWriteTable& table,
                  uint8_t*& cursor)
{
    const bool custom = settings.m_UseCustomVertexStreams;
    constexpr bool hasNormal = kNormal, hasTangent = kTangent, hasColor = kColor;
    const int texCoords = std::min<int>(settings.m_TexCoordCount, 4);
    const float sheetValue = scratch.sheetFrames != nullptr ? scratch.sheetFrames[i] : 0.0f;
    auto put = [&](S stream, const void* value, size_t bytes) {
        const uint8_t* entry = table.destination[uint8_t(stream)];
        if (custom && entry != nullptr && record != nullptr)
            std::memcpy(record + (entry - block), value, bytes);
    };
    if (custom)
    {
        const float multiplier = p.hasSpeedModifier ? p.speedModifier[i] : 1.0f;
        const Vector3f velocity(p.velocity[0][i] + p.animatedVelocity[0][i], p.velocity[1][i] + p.animatedVelocity[1][i],
                                p.velocity[2][i] + p.animatedVelocity[2][i]);
        const Vector3f turned = normal[0] * (velocity.x * multiplier) + normal[1] * (velocity.y * multiplier) + normal[2] * (velocity.z * multiplier);
        put(S::Velocity, &turned, 12);
        const float speed = std::sqrt(Dot(turned, turned));
        put(S::Speed, &speed, 4);
        put(S::Center, &m.translation, 12);
    }
    // Locals: the output bytes may alias anything, so fields read through references would be
    // loaded again after every store.
    // The sums run on lanes x, y, z in the order the scalar form adds them, so the same bytes.
    const __m128 c0 = Lanes(m.column[0]), c1 = Lanes(m.column[1]), c2 = Lanes(m.column[2]), t = Lanes(m.translation);
    const __m128 n0 = Lanes(normal[0]), n1 = Lanes(normal[1]), n2 = Lanes(normal[2]);
    const uint8_t* const positions = channels.position ? channels.position.pointer : nullptr;
    const size_t positionStride = channels.position.stride;
    const uint8_t* const normals = channels.normal ? channels.normal.pointer : nullptr;
    const size_t normalStride = channels.normal.stride;
    const bool afterPosition = hasNormal || hasTangent || hasColor || texCoords > 0 || custom;
    const bool afterNormal = hasTangent || hasColor || texCoords > 0 || custom;
    uint8_t* w = cursor;
    const uint32_t vertexCount = channels.vertexCount;
    if (!afterPosition && positions != nullptr && vertexCount > 0)
    {
        // Positions alone, the usual layout of lit-less mesh particles: whole steps from the runs,
        // then the last few one by one.
        static const RunPlacer place = __builtin_cpu_supports("avx") ? &PlaceRuns8 : &PlaceRuns;
        const uint32_t j = channels.runs != nullptr ? place(channels.runs, vertexCount, m, w) : 0;
        for (uint32_t k = j; k < vertexCount; ++k, w += 12)
            Store3(w, Place3(t, c0, c1, c2, Load3(positions + size_t(k) * positionStride)), k + 1 < vertexCount);
        cursor = w;
        return;
    }
    for (uint32_t j = 0; j < vertexCount; ++j)
    {
        // Spare bytes past a field are the next field's or the next vertex's.
        const bool notLast = j + 1 < vertexCount;
        const __m128 position = positions != nullptr ? Load3(positions + size_t(j) * positionStride) : _mm_setzero_ps();
        Store3(w, Place3(t, c0, c1, c2, position), notLast || afterPosition);
        w += 12;
        if constexpr (hasNormal)
        {
            const __m128 n = normals != nullptr ? Load3(normals + size_t(j) * normalStride) : _mm_setzero_ps();
            Store3(w, Combine3(n0, n1, n2, n), notLast || afterNormal);
            w += 12;
        }
        if constexpr (hasTangent)
        {
            float t[4];
            MeshChannels::Read(channels.tangent, j, t);
            const Vector3f turned = normal[0] * t[0] + normal[1] * t[1] + normal[2] * t[2];
            const float out[4] = {turned.x, turned.y, turned.z, t[3]};
            std::memcpy(w, out, 16);
            w += 16;
        }
        if constexpr (hasColor)
        {
            uint8_t c[4] = {255, 255, 255, 255};
            if (channels.color)
                std::memcpy(c, channels.color.pointer + size_t(j) * channels.color.stride, 4);
            uint8_t out[4];
            for (int k = 0; k < 4; ++k)
                out[k] = uint8_t(((uint32_t(c[k]) + 1) * ((color >> (8 * k)) & 0xFF)) >> 8);
            std::memcpy(w, out, 4);
            w += 4;
        }
        for (int k = 0; k < texCoords; ++k)
        {
            float uv[2];
            MeshChannels::Read(channels.texcoord[k], j, uv);
            const SheetPair pair = SheetCoordinates(frame, sheet, sheetValue, k, uv[0], uv[1]);
            const float values[2] = {pair.u, pair.v};
            if (custom)
            {
                put(S(uint8_t(S::TexCoord0) + k), values, 8);
                continue;
            }
            std::memcpy(w, values, 8);
            w += 8;
            if (k == 1)
            {
                const float extra[2] = {pair.animated ? pair.blend : 0.0f, pair.animated ? pair.frame : 0.0f};
                std::memcpy(w, extra, 8);
                w += 8;
            }
        }
        if (custom)
        {
            const float index = float(j);
            put(S::VertexIndex, &index, 4);
            if (record != nullptr && recordSize >= 4)
            {
                std::memcpy(w, record, recordSize / 4 * 4);
                w += recordSize / 4 * 4;
            }
        }
    }
    cursor = w;
}

// The copier for the layout's Normal, Tangent and Color streams, chosen once per call.
typedef decltype(&CopyVertices<false, false, false>) VertexCopier;
template <int kBits>
constexpr VertexCopier kCopier = &CopyVertices<(kBits & 1) != 0, (kBits & 2) != 0, (kBits & 4) != 0>;
constexpr VertexCopier kCopiers[8] = {kCopier<0>, kCopier<1>, kCopier<2>, kCopier<3>, kCopier<4>, kCopier<5>, kCopier<6>, kCopier<7>};

constexpr size_t kStackRecordBytes = 1984;

// Length as squared length times a refined reciprocal root; 0 for 0.
float EstimatedLength(const Vector3f& v)
{
    const float l2 = Dot(v, v);
    if (!(l2 > 0.0f))
        return 0.0f;
    float r = 1.0f / std::sqrt(l2);
    r = r * (1.5f - 0.5f * l2 * r * r);
    return l2 * r;
}

// One particle's instance record: the transform's columns and translation, then the colour and
// the frame, or the colour (when listed) and the particle's stream record.
void WriteInstanceRecord(uint8_t* out, const MeshParticleTransform& m, const Vector3f normal[3], size_t i, uint32_t color, const ParticleRenderData& frame,
                         const ParticleRendererSettings& settings, const ParticleBuffer& p, const ParticleRenderScratch& scratch, uint8_t* record,
                         uint32_t recordSize, const uint8_t* block, const StreamWriteTable& table)
{
    std::memcpy(out, &m.column[0].x, 12);
    std::memcpy(out + 12, &m.column[1].x, 12);
    std::memcpy(out + 24, &m.column[2].x, 12);
    std::memcpy(out + 36, &m.translation.x, 12);
    if (!settings.m_UseCustomVertexStreams)
    {
        const float value = scratch.sheetFrames != nullptr ? scratch.sheetFrames[i] * frame.frameCount : 0.0f;
        std::memcpy(out + 48, &color, 4);
        std::memcpy(out + 52, &value, 4);
        return;
    }
    uint8_t* tail = out + 48;
    if (table.destination[uint8_t(S::Color)] != nullptr)
    {
        std::memcpy(tail, &color, 4);
        tail += 4;
    }
    auto put = [&](S stream, const void* value, size_t bytes) {
        const uint8_t* entry = table.destination[uint8_t(stream)];
        if (entry != nullptr && record != nullptr)
            std::memcpy(record + (entry - block), value, bytes);
    };
    const Vector3f velocity(p.velocity[0][i] + p.animatedVelocity[0][i], p.velocity[1][i] + p.animatedVelocity[1][i],
                            p.velocity[2][i] + p.animatedVelocity[2][i]);
    const Vector3f turned = normal[0] * velocity.x + normal[1] * velocity.y + normal[2] * velocity.z;
    put(S::Velocity, &turned, 12);
    const float speed = EstimatedLength(turned);
    put(S::Speed, &speed, 4);
    put(S::Center, &m.translation, 12);
    // Only the vertex copiers know a vertex index: the record's word stays 0.
    const float zero = 0.0f;
    put(S::VertexIndex, &zero, 4);
    if (record != nullptr && recordSize >= 4)
        std::memcpy(tail, record, recordSize / 4 * 4);
}
} // namespace

int32_t ChooseParticleMeshIndex(const ParticleMeshList& list, const ParticleBuffer& particles, size_t i)
{
    if (list.meshCount <= 1)
        return 0;
    Rand random(particles.randomSeed[i] + kMeshPickOffset);
    return random.RangeInt(0, list.meshCount);
}

template <class In, class Out>
Out* CopyMeshParticleIndices(Out* out, const In* in, int32_t count, uint32_t base)
{
    // The mesh's indices never overlap the pass buffer: said so, the copy runs on whole lanes.
    Out* __restrict to = out;
    const In* __restrict from = in;
    const int32_t whole = count > 0 ? count / 3 * 3 : 0;
    int32_t j = 0;
    // Sixteen bytes of source a step where the widths allow; the adds wrap as the scalar ones do.
    if constexpr (sizeof(In) == 2 && sizeof(Out) == 4)
    {
        const __m128i b = _mm_set1_epi32(int32_t(base)), zero = _mm_setzero_si128();
        for (; j + 8 <= whole; j += 8)
        {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + j));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + j), _mm_add_epi32(_mm_unpacklo_epi16(v, zero), b));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + j + 4), _mm_add_epi32(_mm_unpackhi_epi16(v, zero), b));
        }
    }
    else if constexpr (sizeof(In) == sizeof(Out))
    {
        constexpr int32_t kStep = 16 / int32_t(sizeof(In));
        const __m128i b = sizeof(In) == 2 ? _mm_set1_epi16(int16_t(base)) : _mm_set1_epi32(int32_t(base));
        for (; j + kStep <= whole; j += kStep)
        {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + j));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(to + j), sizeof(In) == 2 ? _mm_add_epi16(v, b) : _mm_add_epi32(v, b));
        }
    }
    for (; j < whole; ++j)
        to[j] = Out(uint32_t(from[j]) + base);
    int32_t i = whole;
    // The indices after the last whole triangle are drawn too: repeating the last written
    // index makes them no triangle at all.
    const Out filler = i > 0 ? out[i - 1] : Out(base);
    for (; i < count; ++i)
        out[i] = filler;
    return out + std::max(count, 0);
}
template uint16_t* CopyMeshParticleIndices<uint16_t, uint16_t>(uint16_t*, const uint16_t*, int32_t, uint32_t);
template uint32_t* CopyMeshParticleIndices<uint16_t, uint32_t>(uint32_t*, const uint16_t*, int32_t, uint32_t);
template uint16_t* CopyMeshParticleIndices<uint32_t, uint16_t>(uint16_t*, const uint32_t*, int32_t, uint32_t);
template uint32_t* CopyMeshParticleIndices<uint32_t, uint32_t>(uint32_t*, const uint32_t*, int32_t, uint32_t);

bool GatherParticleMeshData(const ParticleSystemRenderer& renderer, ParticleMeshList& list, const ParticleBuffer& particles, int32_t context,
                            bool instancing)
{
    list = ParticleMeshList();
    for (int k = 0; k < 4 && renderer.m_CachedMeshes[k] != nullptr; ++k)
    {
        list.meshes[k].meshData = renderer.m_CachedMeshes[k]->AcquireSharedMeshData();
        ++list.meshCount;
    }
    list.useInstancing = instancing;
    if (instancing)
        return true;
    const bool has32 = GetGraphicsCaps().has32BitIndexBuffers;
    const size_t count = particles.GetParticleCount();
    for (int k = 0; k < list.meshCount; ++k)
    {
        ParticleMeshEntry& e = list.meshes[k];
        const SharedMeshData& mesh = *e.meshData;
        const dynamic_array<uint32_t>& strip = renderer.GetStripIndices(k);
        if (!strip.empty())
        {
            e.indices = strip.data();
            e.indexCount = int32_t(strip.size());
            e.indexFormat = kIndexFormat32;
        }
        else
        {
            e.indices = mesh.indexBuffer.data();
            e.indexFormat = mesh.indexFormat;
            e.indexCount = int32_t(mesh.indexBuffer.size() / mesh.GetIndexSize());
        }
        // Every mesh may widen the destination: a later one can need 32 bits that the first did not.
        if (list.indexFormat == 0)
        {
            list.indexFormat = e.indexFormat == kIndexFormat32 ? 1 : 0;
            if (has32 && uint64_t(mesh.vertexData.GetVertexCount()) * count >= 65536)
                list.indexFormat = 1;
            if (!strip.empty())
                list.indexFormat = 1;
        }
    }
    const uint64_t limit = has32 ? 0xFFFFFFFFu : 0xFFFFu;
    uint64_t v = 0, x = 0;
    bool stopped = false;
    for (size_t i = 0; i < count && list.meshCount > 0; ++i)
    {
        const ParticleMeshEntry& e = list.meshes[ChooseParticleMeshIndex(list, particles, i)];
        const uint64_t n = e.meshData->vertexData.GetVertexCount();
        if (v + n >= limit)
        {
            stopped = true;
            break;
        }
        v += n;
        x += uint64_t(std::max(e.indexCount, 0));
    }
    list.totalVertexCount = uint32_t(v);
    list.totalIndexCount = uint32_t(std::min<uint64_t>(x, 0xFFFFFFFFu));
    if (stopped && v != 0)
    {
        const uint64_t wanted = uint64_t(list.meshes[0].meshData->vertexData.GetVertexCount()) * count;
        WarningStringObject(Format("Mesh particle system has too many vertices - some particles will be ignored (%zu exceeds limit of %d)",
                                   size_t(std::max<uint64_t>(wanted, uint32_t(limit + 1))), int32_t(limit))
                                .c_str(),
                            context);
    }
    return !(list.indexFormat == 1 && !has32);
}

void ReleaseParticleMeshList(ParticleMeshList& list)
{
    for (int k = 0; k < list.meshCount; ++k)
        if (list.meshes[k].meshData != nullptr)
            list.meshes[k].meshData->Release();
    list = ParticleMeshList();
}

namespace
{
void TransformInBasis(MeshParticleTransform& vertex, Vector3f normal[3], const Vector3f& pivot, const Vector3f& flip, size_t i, const Matrix4x4f& systemMatrix,
                      const Vector3f& scale, const ParticleBuffer& p, bool negateAngles, const MeshRoll& turn, const Vector3f* basis)
{
    FinishTransform(vertex, normal, pivot, flip, i, WorldPosition(systemMatrix, p, i), scale, p, negateAngles, turn, basis);
}

void TransformAlongVelocity(MeshParticleTransform& vertex, Vector3f normal[3], const Vector3f& pivot, const Vector3f& flip, size_t i,
                            const Matrix4x4f& systemMatrix, const Vector3f& scale, const ParticleBuffer& p, bool negateAngles, const MeshRoll& turn)
{
    const Vector3f velocity(p.velocity[0][i] + p.animatedVelocity[0][i], p.velocity[1][i] + p.animatedVelocity[1][i],
                            p.velocity[2][i] + p.animatedVelocity[2][i]);
    Vector3f basis[3];
    BasisFrom(SystemTurn(systemMatrix, velocity), Vector3f(0, 1, 0), basis);
    FinishTransform(vertex, normal, pivot, flip, i, WorldPosition(systemMatrix, p, i), scale, p, negateAngles, turn, basis);
}

void TransformFacing(MeshParticleTransform& vertex, Vector3f normal[3], const Vector3f& pivot, const Vector3f& flip, size_t i, const Matrix4x4f& systemMatrix,
                     const Vector3f& scale, const ParticleBuffer& p, bool negateAngles, const MeshRoll& turn, const Matrix4x4f& cameraToWorld)
{
    const Vector3f world = WorldPosition(systemMatrix, p, i);
    Vector3f basis[3];
    BasisFrom(world - cameraToWorld.GetPosition(), cameraToWorld.GetAxisY(), basis);
    FinishTransform(vertex, normal, pivot, flip, i, world, scale, p, negateAngles, turn, basis);
}
} // namespace

void CalculateMeshParticleTransform(MeshParticleTransform& vertex, Vector3f normal[3], const Vector3f& pivot, const Vector3f& flip, size_t i,
                                    const Matrix4x4f& systemMatrix, const Vector3f& scale, const ParticleBuffer& p, bool negateAngles, float roll,
                                    const Vector3f* basis)
{
    TransformInBasis(vertex, normal, pivot, flip, i, systemMatrix, scale, p, negateAngles, RollOf(roll), basis);
}

void CalculateMeshParticleTransformVelocity(MeshParticleTransform& vertex, Vector3f normal[3], const Vector3f& pivot, const Vector3f& flip, size_t i,
                                            const Matrix4x4f& systemMatrix, const Vector3f& scale, const ParticleBuffer& p, bool negateAngles, float roll)
{
    TransformAlongVelocity(vertex, normal, pivot, flip, i, systemMatrix, scale, p, negateAngles, RollOf(roll));
}

void CalculateMeshParticleTransformFacing(MeshParticleTransform& vertex, Vector3f normal[3], const Vector3f& pivot, const Vector3f& flip, size_t i,
                                          const Matrix4x4f& systemMatrix, const Vector3f& scale, const ParticleBuffer& p, bool negateAngles, float roll,
                                          const Matrix4x4f& cameraToWorld)
{
    TransformFacing(vertex, normal, pivot, flip, i, systemMatrix, scale, p, negateAngles, RollOf(roll), cameraToWorld);
}

void WriteMeshParticles(const ParticleMeshList& list, const ParticleRenderData& frame, const ParticleBuffer& p, const ParticleRenderScratch& scratch,
                        const ParticleRendererSettings& settings, const ParticleSheetSettings& sheet, uint8_t* vertices, uint8_t* indices)
{
    const size_t count = p.GetParticleCount();
    if (list.meshCount <= 0 || count == 0)
        return;
    const Vector3f& lo = settings.m_MeshBoundsMin;
    const Vector3f& hi = settings.m_MeshBoundsMax;
    const Vector3f pivot(settings.m_Pivot.x * (hi.x - lo.x), settings.m_Pivot.y * (hi.y - lo.y), -settings.m_Pivot.z * (hi.z - lo.z));
    Vector3f scale = frame.scale;

    // The particles' records of custom streams.
    const bool custom = settings.m_UseCustomVertexStreams;
    const uint32_t recordSize = custom ? settings.m_CustomBlockSize : 0;
    const size_t rounded = (count + 3) & ~size_t(3);
    const size_t blockBytes = size_t(std::max<uint32_t>(recordSize, 1)) * rounded;
    alignas(16) uint8_t stackBlock[kStackRecordBytes];
    uint8_t* block = blockBytes + 15 <= 1999 ? stackBlock : static_cast<uint8_t*>(VX_MALLOC_ALIGNED(kMemTempAlloc, blockBytes, 16));
    std::memset(block, 0, blockBytes);
    StreamWriteTable table;
    const bool instanced = list.useInstancing;
    FillParticleStreamBlock(settings.m_ActiveVertexStreams, block, recordSize, p.hasRotation3D, frame, p, scratch, table, instanced);

    const int32_t alignment = settings.m_RenderAlignment;
    const bool facingView = (frame.flags & kParticleFlagShadowCaster) != 0 && alignment == kParticleAlignFacing;
    float roll = 0.0f;
    if (!settings.m_AllowRoll && (alignment == kParticleAlignView || alignment == kParticleAlignFacing || alignment < 0 || alignment > 4))
        roll = ComputeCameraRoll(frame.cameraRotation);
    Vector3f basis[3] = {Vector3f(1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, 0, 1)};
    if (alignment == kParticleAlignLocal)
    {
        if (frame.flags & kParticleFlagLocalColumns)
        {
            for (int c = 0; c < 3; ++c)
                basis[c] = Vector3f(frame.systemMatrix.Get(0, c), frame.systemMatrix.Get(1, c), frame.systemMatrix.Get(2, c));
            scale = Vector3f(1, 1, 1);
        }
        else
            RotationColumns(frame.systemRotation, basis);
    }
    else if (alignment != kParticleAlignWorld && alignment != kParticleAlignVelocity && (alignment != kParticleAlignFacing || facingView))
    {
        basis[0] = frame.cameraToWorld.GetAxisX();
        basis[1] = frame.cameraToWorld.GetAxisY();
        basis[2] = -frame.cameraToWorld.GetAxisZ();
    }
    const bool negate = (frame.flags & kParticleFlagAlignToDirection) != 0;
    const MeshRoll turn = RollOf(roll);
    // The meshes' channel walks, made once per call rather than per particle.
    const int texCoords = std::min<int>(settings.m_TexCoordCount, 4);
    MeshChannels channels[4] = {MeshChannels(*list.meshes[0].meshData, texCoords), MeshChannels(*list.meshes[list.meshCount > 1 ? 1 : 0].meshData, texCoords),
                                MeshChannels(*list.meshes[list.meshCount > 2 ? 2 : 0].meshData, texCoords),
                                MeshChannels(*list.meshes[list.meshCount > 3 ? 3 : 0].meshData, texCoords)};
    const uint32_t copierBits = (table.destination[uint8_t(S::Normal)] != nullptr ? 1 : 0) | (table.destination[uint8_t(S::Tangent)] != nullptr ? 2 : 0) |
                                (table.destination[uint8_t(S::Color)] != nullptr ? 4 : 0);
    const VertexCopier copy = kCopiers[copierBits];
    // Positions alone are read from runs of x, y and z laid out once per call.
    float* runs = nullptr;
    if (!instanced && copierBits == 0 && texCoords == 0 && !custom)
    {
        size_t total = 0;
        for (int k = 0; k < list.meshCount; ++k)
            total += channels[k].position ? size_t(channels[k].vertexCount) * 3 : 0;
        runs = total > 0 ? static_cast<float*>(VX_MALLOC_ALIGNED(kMemTempAlloc, total * sizeof(float), 16)) : nullptr;
        float* at = runs;
        for (int k = 0; k < list.meshCount && at != nullptr; ++k)
        {
            MeshChannels& c = channels[k];
            if (!c.position)
                continue;
            for (uint32_t j = 0; j < c.vertexCount; ++j)
            {
                float v[3];
                MeshChannels::Read(c.position, j, v);
                for (int a = 0; a < 3; ++a)
                    at[size_t(a) * c.vertexCount + j] = v[a];
            }
            c.runs = at;
            at += size_t(c.vertexCount) * 3;
        }
        for (int k = list.meshCount; k < 4; ++k)
            channels[k].runs = channels[0].runs;
    }
    const uint32_t limit = VertexLimit();
    const bool wide = list.indexFormat == 1;
    // Instance slots: mesh k's run starts behind the runs of the meshes before it.
    uint32_t slots[4] = {};
    for (int k = 1; k < list.meshCount && k < 4; ++k)
        slots[k] = slots[k - 1] + uint32_t(std::max(list.meshes[k - 1].instanceCount, 0));
    uint32_t base = 0;
    uint8_t* cursor = vertices;
    uint8_t* indexCursor = indices;
    // One particle's vertices and indices, or its instance record; false once past the limit.
    auto emit = [&](size_t i, const MeshParticleTransform& m, const Vector3f normal[3]) {
        const int32_t pick = ChooseParticleMeshIndex(list, p, i);
        const uint32_t color = scratch.colors != nullptr ? scratch.colors[i] : 0xFFFFFFFFu;
        if (instanced)
        {
            WriteInstanceRecord(vertices + size_t(slots[pick]++) * list.instanceStride, m, normal, i, color, frame, settings, p, scratch,
                                custom ? block + i * recordSize : nullptr, recordSize, block, table);
            return true;
        }
        const ParticleMeshEntry& e = list.meshes[pick];
        const uint32_t n = channels[pick].vertexCount;
        if (uint64_t(base) + n >= limit)
            return false;
        copy(channels[pick], i, frame, color, settings, sheet, m, normal, p, scratch, custom ? block + i * recordSize : nullptr, recordSize, block, table,
             cursor);
        if (indexCursor != nullptr)
        {
            const bool source32 = e.indexFormat == kIndexFormat32;
            if (wide)
                indexCursor = reinterpret_cast<uint8_t*>(source32 ? CopyMeshParticleIndices(reinterpret_cast<uint32_t*>(indexCursor), static_cast<const uint32_t*>(e.indices), e.indexCount, base)
                                                                  : CopyMeshParticleIndices(reinterpret_cast<uint32_t*>(indexCursor), static_cast<const uint16_t*>(e.indices), e.indexCount, base));
            else
                indexCursor = reinterpret_cast<uint8_t*>(source32 ? CopyMeshParticleIndices(reinterpret_cast<uint16_t*>(indexCursor), static_cast<const uint32_t*>(e.indices), e.indexCount, base)
                                                                  : CopyMeshParticleIndices(reinterpret_cast<uint16_t*>(indexCursor), static_cast<const uint16_t*>(e.indices), e.indexCount, base));
        }
        base += n;
        return true;
    };
    const bool fixedBasis = alignment != kParticleAlignVelocity && (alignment != kParticleAlignFacing || facingView);
    // Particles in a fixed basis without three angles take their transforms four at a time.
    const bool lanes = fixedBasis && !p.hasRotation3D;
    bool open = true;
    size_t d = 0;
    const MeshLaneColumns columns(p, settings.m_Flip);
    if (lanes)
        for (; open && d + 4 <= count; d += 4)
        {
            size_t index[4];
            for (int l = 0; l < 4; ++l)
                index[l] = scratch.sortEntries != nullptr ? scratch.sortEntries[d + size_t(l)].index : d + size_t(l);
            MeshTransforms4 four;
            if (!TransformInBasis4(four, index, scratch.sortEntries == nullptr, columns, pivot, settings.m_Flip, frame.systemMatrix, scale, turn, basis))
                break;
            for (int l = 0; l < 4 && open; ++l)
            {
                MeshParticleTransform m;
                Vector3f normal[3];
                four.Get(l, m, normal);
                open = emit(index[l], m, normal);
            }
        }
    for (; open && d < count; ++d)
    {
        const size_t i = scratch.sortEntries != nullptr ? scratch.sortEntries[d].index : d;
        MeshParticleTransform m;
        Vector3f normal[3];
        if (alignment == kParticleAlignVelocity)
            TransformAlongVelocity(m, normal, pivot, settings.m_Flip, i, frame.systemMatrix, scale, p, negate, turn);
        else if (alignment == kParticleAlignFacing && !facingView)
            TransformFacing(m, normal, pivot, settings.m_Flip, i, frame.systemMatrix, scale, p, negate, turn, frame.cameraToWorld);
        else
            TransformInBasis(m, normal, pivot, settings.m_Flip, i, frame.systemMatrix, scale, p, negate, turn, basis);
        open = emit(i, m, normal);
    }
    if (block != stackBlock)
        VX_FREE(kMemTempAlloc, block);
    if (runs != nullptr)
        VX_FREE(kMemTempAlloc, runs);
}
