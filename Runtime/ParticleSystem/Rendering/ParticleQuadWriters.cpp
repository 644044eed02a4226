#include "Runtime/ParticleSystem/Rendering/ParticleQuadWriters.h"
#include <algorithm>
#include <cmath>
#include <cstring>
#include <immintrin.h>
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/ParticleSystem/ParticleBuffer.h"

namespace
{
typedef ParticleSystemVertexStream S;
constexpr float kUnitCorners[4][2] = {{0, 1}, {1, 1}, {1, 0}, {0, 0}};
constexpr size_t kStackBlockBytes = 1984;
// Quad output of this many bytes or more is written around the caches.
constexpr size_t kStreamedQuadBytes = size_t(1) << 20;

Vector3f UnitOr(const Vector3f& v, const Vector3f& fallback)
{
    const float l2 = Dot(v, v);
    return l2 > 1e-30f ? v / std::sqrt(l2) : fallback;
}
Vector3f Scaled(const Vector3f& a, const Vector3f& s) { return Vector3f(a.x * s.x, a.y * s.y, a.z * s.z); }

// Sine and cosine four at a time would take the same polynomial in turns; one here.
inline void SinCos(float angle, float& s, float& c)
{
    auto polynomial = [](float x) {
        // The nearest integer by truncation of x +- 0.5: angles stay far below 2^31 turns.
        const float k = float(int32_t(x + (x >= 0.0f ? 0.5f : -0.5f)));
        const float y = 0.25f - std::fabs(x - k);
        const float z = y * y;
        return y * (6.283185f + z * (-41.34166f + z * (81.60182f + z * (-76.56862f + 39.657032f * z))));
    };
    const float turns = angle * 0.15915494f;
    c = polynomial(turns);
    s = polynomial(turns - 0.25f);
}

// A sheet without sprite frames shows the whole texture.
constexpr SpriteFrameRecord kWholeTextureFrame = {0, 0, 1, 1, 0, 0, 1, 1};

// A sprite frame index is kept below the frame count.
const SpriteFrameRecord& SpriteFrame(const ParticleSheetSettings& sheet, uint32_t index)
{
    if (sheet.frames == nullptr || sheet.frameCount == 0)
        return kWholeTextureFrame;
    return sheet.frames[std::min(index, sheet.frameCount - 1)];
}

struct Corners
{
    float cur[4][2];
    float next[4][2];
};

void SheetCorners(const ParticleSheetSettings& sheet, uint32_t flags, float g, bool customStreams, Corners& c)
{
    const float d = std::floor(g);
    auto grid = [&](float frame, float(*out)[2]) {
        const float tx = float(flags & kParticleFlagTilesXMask), ty = float((flags >> kParticleFlagTilesYShift) & kParticleFlagTilesYMask);
        const float row = std::floor(frame / tx);
        const float uLeft = (frame - tx * row) / tx, vBottom = 1.0f - (row + 1.0f) / ty;
        const float uRight = uLeft + 1.0f / tx, vTop = vBottom + 1.0f / ty;
        const float corners[4][2] = {{uLeft, vTop}, {uRight, vTop}, {uRight, vBottom}, {uLeft, vBottom}};
        std::memcpy(out, corners, sizeof(corners));
    };
    auto sprite = [&](uint32_t index, float(*out)[2]) {
        const SpriteFrameRecord& f = SpriteFrame(sheet, index);
        const float corners[4][2] = {{f.uMin, f.vMax}, {f.uMax, f.vMax}, {f.uMax, f.vMin}, {f.uMin, f.vMin}};
        std::memcpy(out, corners, sizeof(corners));
    };
    const bool sprites = sheet.mode == 1;
    const uint32_t frameCount = std::max<uint32_t>(sheet.frameCount, 1);
    // A frame value at the very end of the sheet stays on its last frame.
    const uint32_t index = std::min(uint32_t(std::max(d, 0.0f)), frameCount - 1);
    if (flags & (1u << kParticleFlagUVChannelShift))
    {
        if (sprites)
            sprite(index, c.cur);
        else
            grid(d, c.cur);
    }
    if (customStreams && (flags & (2u << kParticleFlagUVChannelShift)))
    {
        if (sprites)
            sprite(index + 1 >= frameCount ? 0 : index + 1, c.next);
        else
            grid(d + 1.0f, c.next);
    }
}

void FlipAndSheetCorners(const ParticleRendererSettings& settings, const ParticleSheetSettings& sheet, const ParticleRenderData& frame, uint32_t seed, float n,
                         bool customStreams, Corners& corners, int (&sheetCorner)[4])
{
    if (frame.flags & kParticleFlagFlip)
    {
        const int fx = ParticleRandom01(seed + 693089735u) < settings.m_Flip.x ? 1 : 0;
        const int fy = ParticleRandom01(seed + 13945730u) < settings.m_Flip.y ? 3 : 0;
        for (int k = 0; k < 4; ++k)
            sheetCorner[k] = k ^ fx ^ fy;
    }
    if (frame.flags & kParticleFlagSheetAnimated)
        SheetCorners(sheet, frame.flags, frame.frameCount * n, customStreams, corners);
}

// A corner normal: the unit offset (zero at a length of zero) times the corner weight, by one
// reciprocal rather than three divisions.
inline Vector3f CornerNormal(const Vector3f& v, float scale)
{
    const float l2 = Dot(v, v);
    if (!(l2 > 1e-30f))
        return Vector3f(0, 0, 0) * scale;
    const float inverse = 1.0f / std::sqrt(l2);
    return Vector3f(v.x * inverse, v.y * inverse, v.z * inverse) * scale;
}

struct QuadSlot
{
    uint32_t index;
    Vector3f centre, velocity;
    float sx, sy, age;
    uint32_t seed;
    float n;
    float angle[3];
    float px, py, pz, hx, hy;
};

struct QuadGeometry
{
    Vector3f position[4];
    Vector3f normalOffset[2];
};

// What the camera-facing writer without pivots reads, gathered once.
struct ViewQuadInput
{
    const float *px, *py, *pz, *sizeX, *sizeY, *ages, *rotationZ, *sheetFrames;
    const uint32_t *seeds, *colors;
    const ParticleSortEntry* sortEntries;
    Vector3f right, up, forward, camZ;
    float roll;
};

// The lanes below run only where the processor has them (checked before the first call); each
// function and lambda that holds them carries the target.
#define VX_AVX_LANES __attribute__((target("avx")))
// The lanes below are eight particles wide in the three-operand encoding, without fused
// multiply-adds (those would round once where the per-particle writer rounds twice).
typedef __m256 Lanes;

// The sine and cosine polynomial of SinCos on eight lanes, the same operations in the same order.
VX_AVX_LANES inline Lanes SinCosPolynomial8(Lanes x)
{
    const Lanes sign = _mm256_set1_ps(-0.0f);
    const Lanes positive = _mm256_cmp_ps(x, _mm256_setzero_ps(), _CMP_GE_OS);
    const Lanes offset = _mm256_or_ps(_mm256_and_ps(positive, _mm256_set1_ps(0.5f)), _mm256_andnot_ps(positive, _mm256_set1_ps(-0.5f)));
    const Lanes k = _mm256_cvtepi32_ps(_mm256_cvttps_epi32(_mm256_add_ps(x, offset)));
    const Lanes y = _mm256_sub_ps(_mm256_set1_ps(0.25f), _mm256_andnot_ps(sign, _mm256_sub_ps(x, k)));
    const Lanes z = _mm256_mul_ps(y, y);
    Lanes t = _mm256_mul_ps(_mm256_set1_ps(39.657032f), z);
    t = _mm256_mul_ps(z, _mm256_add_ps(_mm256_set1_ps(-76.56862f), t));
    t = _mm256_mul_ps(z, _mm256_add_ps(_mm256_set1_ps(81.60182f), t));
    t = _mm256_mul_ps(z, _mm256_add_ps(_mm256_set1_ps(-41.34166f), t));
    return _mm256_mul_ps(y, _mm256_add_ps(_mm256_set1_ps(6.283185f), t));
}

VX_AVX_LANES inline Lanes Madd3(Lanes a, Lanes ka, Lanes b, Lanes kb, Lanes c, Lanes kc)
{
    return _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(ka, a), _mm256_mul_ps(kb, b)), _mm256_mul_ps(kc, c));
}

struct Lanes3
{
    Lanes x, y, z;
};

// CornerNormal on eight lanes, the same operations in the same order.
VX_AVX_LANES inline Lanes3 CornerNormal8(const Lanes3& v, Lanes s)
{
    const Lanes l2 = _mm256_add_ps(_mm256_add_ps(_mm256_mul_ps(v.x, v.x), _mm256_mul_ps(v.y, v.y)), _mm256_mul_ps(v.z, v.z));
    const Lanes keep = _mm256_cmp_ps(l2, _mm256_set1_ps(1e-30f), _CMP_GT_OS);
    const Lanes inverse = _mm256_div_ps(_mm256_set1_ps(1.0f), _mm256_sqrt_ps(l2));
    // Masked after the product, so a zero offset gives +0 times the weight as the scalar form does.
    return Lanes3{_mm256_mul_ps(_mm256_and_ps(keep, _mm256_mul_ps(v.x, inverse)), s), _mm256_mul_ps(_mm256_and_ps(keep, _mm256_mul_ps(v.y, inverse)), s),
                  _mm256_mul_ps(_mm256_and_ps(keep, _mm256_mul_ps(v.z, inverse)), s)};
}

// The camera-facing quads of the default vertex, eight particles on eight lanes: the same
// operations in the same order as the per-particle writer, so the same bytes.
VX_AVX_LANES void WriteViewQuadLanes(uint8_t*& out, size_t count, const ParticleRenderData& frame, const ParticleRendererSettings& settings,
                                     const ParticleSheetSettings& sheet, const ViewQuadInput& in)
{
    const float* m = frame.systemMatrix.m_Data;
    const uint32_t flags = frame.flags;
    const bool shadow = (flags & kParticleFlagShadowCaster) != 0;
    const bool sheetOn = (flags & kParticleFlagSheetAnimated) != 0;
    const bool cornersVary = sheetOn || (flags & kParticleFlagFlip) != 0;
    const Lanes zero = _mm256_setzero_ps();
    const Lanes halfOne = _mm256_set1_ps(0.5f);
    // The frame's values on all lanes, made once: kept in memory, they are operands of the lane
    // arithmetic rather than registers spilled and broadcast again every eight particles.
    struct alignas(32) Broadcast
    {
        Lanes matrix[16], depth[4], minSlope, minOffset, maxSlope, maxOffset, roll, normalScale;
        Lanes rx, ry, rz, ux, uy, uz, fx0, fy0, fz0, bendX, bendY, bendZ, bias[3];
    };
    Broadcast b;
    for (int i = 0; i < 16; ++i)
        b.matrix[i] = _mm256_set1_ps(m[i]);
    for (int i = 0; i < 4; ++i)
        b.depth[i] = _mm256_set1_ps(frame.depthEquation[i]);
    b.minSlope = _mm256_set1_ps(frame.minSizeSlope), b.minOffset = _mm256_set1_ps(frame.minSizeOffset);
    b.maxSlope = _mm256_set1_ps(frame.maxSizeSlope), b.maxOffset = _mm256_set1_ps(frame.maxSizeOffset);
    b.roll = _mm256_set1_ps(in.roll), b.normalScale = _mm256_set1_ps(frame.cornerNormalScale);
    b.rx = _mm256_set1_ps(in.right.x), b.ry = _mm256_set1_ps(in.right.y), b.rz = _mm256_set1_ps(in.right.z);
    b.ux = _mm256_set1_ps(in.up.x), b.uy = _mm256_set1_ps(in.up.y), b.uz = _mm256_set1_ps(in.up.z);
    // The pivot term ff * 0 of the per-particle writer, kept for its signed zeros.
    b.fx0 = _mm256_set1_ps(in.forward.x * 0.0f), b.fy0 = _mm256_set1_ps(in.forward.y * 0.0f), b.fz0 = _mm256_set1_ps(in.forward.z * 0.0f);
    b.bendX = _mm256_set1_ps(frame.normalBend.x), b.bendY = _mm256_set1_ps(frame.normalBend.y), b.bendZ = _mm256_set1_ps(frame.normalBend.z);
    b.bias[0] = _mm256_set1_ps(in.camZ.x), b.bias[1] = _mm256_set1_ps(in.camZ.y), b.bias[2] = _mm256_set1_ps(in.camZ.z);
    const Broadcast& k8 = b;
    const Lanes &rx = k8.rx, &ry = k8.ry, &rz = k8.rz, &ux = k8.ux, &uy = k8.uy, &uz = k8.uz;
    const Lanes &fx0 = k8.fx0, &fy0 = k8.fy0, &fz0 = k8.fz0, &bendX = k8.bendX, &bendY = k8.bendY, &bendZ = k8.bendZ;
    // The unit square's corners, for quads neither flipped nor sheet-animated.
    const Lanes unitU[4] = {_mm256_set1_ps(kUnitCorners[0][0]), _mm256_set1_ps(kUnitCorners[1][0]), _mm256_set1_ps(kUnitCorners[2][0]),
                            _mm256_set1_ps(kUnitCorners[3][0])};
    const Lanes unitV[4] = {_mm256_set1_ps(kUnitCorners[0][1]), _mm256_set1_ps(kUnitCorners[1][1]), _mm256_set1_ps(kUnitCorners[2][1]),
                            _mm256_set1_ps(kUnitCorners[3][1])};
    const size_t rounded = (count + 3) & ~size_t(3);
    uint8_t* cursor = out;
    // A run far larger than the caches goes around them: the vertices are for the device to
    // read, and lines fetched only to be overwritten would double the memory traffic.
    const bool stream = (reinterpret_cast<uintptr_t>(cursor) & 15) == 0 && count * 144 >= kStreamedQuadBytes;
    for (size_t start = 0; start < count; start += 8)
    {
        Lanes X, Y, Z, SX, SY, age, angle, colors;
        alignas(32) uint32_t index[8];
        const bool whole = in.sortEntries == nullptr && start + 8 <= count;
        if (whole)
        {
            // Eight particles in store order: whole lanes at once.
            X = _mm256_loadu_ps(in.px + start), Y = _mm256_loadu_ps(in.py + start), Z = _mm256_loadu_ps(in.pz + start);
            SX = _mm256_loadu_ps(in.sizeX + start), SY = _mm256_loadu_ps(in.sizeY + start);
            age = _mm256_loadu_ps(in.ages + start);
            angle = _mm256_add_ps(_mm256_loadu_ps(in.rotationZ + start), k8.roll);
            colors = in.colors != nullptr ? _mm256_loadu_ps(reinterpret_cast<const float*>(in.colors + start))
                                          : _mm256_castsi256_ps(_mm256_set1_epi32(-1));
            for (int i = 0; i < 8; ++i)
                index[i] = uint32_t(start) + uint32_t(i);
        }
        else
        {
            alignas(32) float x[8], y[8], z[8], sx[8], sy[8], ages[8], angles[8];
            alignas(32) uint32_t color[8];
            for (int i = 0; i < 8; ++i)
            {
                // Lanes past the last group of four are worked out but never stored.
                const size_t at = start + size_t(i);
                const size_t position = std::min(at, count - 1);
                const uint32_t k = in.sortEntries != nullptr ? in.sortEntries[at < rounded ? at : count - 1].index : uint32_t(position);
                index[i] = k;
                x[i] = in.px[k];
                y[i] = in.py[k];
                z[i] = in.pz[k];
                sx[i] = in.sizeX[k];
                sy[i] = in.sizeY[k];
                ages[i] = in.ages[k];
                angles[i] = in.rotationZ[k] + in.roll;
                color[i] = in.colors != nullptr ? in.colors[k] : 0xFFFFFFFFu;
            }
            X = _mm256_load_ps(x), Y = _mm256_load_ps(y), Z = _mm256_load_ps(z), SX = _mm256_load_ps(sx), SY = _mm256_load_ps(sy);
            age = _mm256_load_ps(ages), angle = _mm256_load_ps(angles), colors = _mm256_load_ps(reinterpret_cast<const float*>(color));
        }
        const Lanes* M = k8.matrix;
        Lanes3 c{_mm256_add_ps(Madd3(X, M[0], Y, M[4], Z, M[8]), M[12]), _mm256_add_ps(Madd3(X, M[1], Y, M[5], Z, M[9]), M[13]),
                 _mm256_add_ps(Madd3(X, M[2], Y, M[6], Z, M[10]), M[14])};
        if (shadow)
        {
            const Lanes bias = _mm256_mul_ps(_mm256_set1_ps(settings.m_ShadowBias), SX);
            c.x = _mm256_add_ps(c.x, _mm256_mul_ps(k8.bias[0], bias));
            c.y = _mm256_add_ps(c.y, _mm256_mul_ps(k8.bias[1], bias));
            c.z = _mm256_add_ps(c.z, _mm256_mul_ps(k8.bias[2], bias));
        }
        // Size limits from the depth, then the half extents of live particles.
        const Lanes depth = _mm256_add_ps(Madd3(X, k8.depth[0], Y, k8.depth[1], Z, k8.depth[2]), k8.depth[3]);
        const Lanes minV = _mm256_add_ps(_mm256_mul_ps(depth, k8.minSlope), k8.minOffset);
        const Lanes maxV = _mm256_add_ps(_mm256_mul_ps(depth, k8.maxSlope), k8.maxOffset);
        // std::max(a, b) is _mm256_max_ps(b, a) and std::min(a, b) _mm256_min_ps(b, a), NaNs and zeros alike.
        const Lanes e = _mm256_max_ps(_mm256_set1_ps(1e-6f), _mm256_max_ps(SY, SX));
        Lanes half = _mm256_and_ps(_mm256_cmp_ps(minV, zero, _CMP_GE_OS), _mm256_mul_ps(_mm256_max_ps(minV, e), halfOne));
        const Lanes limited = _mm256_min_ps(_mm256_mul_ps(maxV, halfOne), half);
        const Lanes hasMax = _mm256_cmp_ps(maxV, zero, _CMP_GE_OS);
        half = _mm256_or_ps(_mm256_and_ps(hasMax, limited), _mm256_andnot_ps(hasMax, half));
        const Lanes ratio = _mm256_div_ps(half, e);
        const Lanes alive = _mm256_cmp_ps(age, _mm256_set1_ps(100.0f), _CMP_LT_OS);
        const Lanes hx = _mm256_and_ps(alive, _mm256_mul_ps(SX, ratio)), hy = _mm256_and_ps(alive, _mm256_mul_ps(SY, ratio));
        // Turn by the angle.
        const Lanes turns = _mm256_mul_ps(_mm256_xor_ps(angle, _mm256_set1_ps(-0.0f)), _mm256_set1_ps(0.15915494f));
        const Lanes cg = SinCosPolynomial8(turns), sg = SinCosPolynomial8(_mm256_sub_ps(turns, _mm256_set1_ps(0.25f)));
        const Lanes3 rr{_mm256_add_ps(_mm256_mul_ps(rx, cg), _mm256_mul_ps(ux, sg)), _mm256_add_ps(_mm256_mul_ps(ry, cg), _mm256_mul_ps(uy, sg)),
                        _mm256_add_ps(_mm256_mul_ps(rz, cg), _mm256_mul_ps(uz, sg))};
        const Lanes3 uu{_mm256_sub_ps(_mm256_mul_ps(ux, cg), _mm256_mul_ps(rx, sg)), _mm256_sub_ps(_mm256_mul_ps(uy, cg), _mm256_mul_ps(ry, sg)),
                        _mm256_sub_ps(_mm256_mul_ps(uz, cg), _mm256_mul_ps(rz, sg))};
        const Lanes minusX = _mm256_sub_ps(zero, hx), plusX = _mm256_add_ps(zero, hx), minusY = _mm256_sub_ps(zero, hy), plusY = _mm256_add_ps(zero, hy);
        auto corner = [&](Lanes a, Lanes b) VX_AVX_LANES {
            return Lanes3{_mm256_add_ps(_mm256_add_ps(_mm256_add_ps(c.x, _mm256_mul_ps(rr.x, a)), _mm256_mul_ps(uu.x, b)), fx0),
                          _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(c.y, _mm256_mul_ps(rr.y, a)), _mm256_mul_ps(uu.y, b)), fy0),
                          _mm256_add_ps(_mm256_add_ps(_mm256_add_ps(c.z, _mm256_mul_ps(rr.z, a)), _mm256_mul_ps(uu.z, b)), fz0)};
        };
        const Lanes3 p[4] = {corner(minusX, plusY), corner(plusX, plusY), corner(plusX, minusY), corner(minusX, minusY)};
        const Lanes3 n1 = CornerNormal8(Lanes3{_mm256_sub_ps(p[0].x, c.x), _mm256_sub_ps(p[0].y, c.y), _mm256_sub_ps(p[0].z, c.z)}, k8.normalScale);
        const Lanes3 n2 = CornerNormal8(Lanes3{_mm256_sub_ps(p[1].x, c.x), _mm256_sub_ps(p[1].y, c.y), _mm256_sub_ps(p[1].z, c.z)}, k8.normalScale);
        const Lanes3 normals[4] = {{_mm256_add_ps(bendX, n1.x), _mm256_add_ps(bendY, n1.y), _mm256_add_ps(bendZ, n1.z)},
                                   {_mm256_add_ps(bendX, n2.x), _mm256_add_ps(bendY, n2.y), _mm256_add_ps(bendZ, n2.z)},
                                   {_mm256_sub_ps(bendX, n1.x), _mm256_sub_ps(bendY, n1.y), _mm256_sub_ps(bendZ, n1.z)},
                                   {_mm256_sub_ps(bendX, n2.x), _mm256_sub_ps(bendY, n2.y), _mm256_sub_ps(bendZ, n2.z)}};
        // Texture corners: the unit square unless flipped or sheet-animated.
        Lanes u[4] = {unitU[0], unitU[1], unitU[2], unitU[3]}, v[4] = {unitV[0], unitV[1], unitV[2], unitV[3]};
        if (cornersVary)
        {
            alignas(32) float uv[4][2][8];
            for (int i = 0; i < 8; ++i)
            {
                const uint32_t k = index[i];
                Corners corners;
                std::memcpy(corners.cur, kUnitCorners, sizeof(kUnitCorners));
                int sheetCorner[4] = {0, 1, 2, 3};
                const float n = sheetOn && in.sheetFrames != nullptr ? in.sheetFrames[k] : 0.0f;
                FlipAndSheetCorners(settings, sheet, frame, in.seeds[k], n, false, corners, sheetCorner);
                for (int q = 0; q < 4; ++q)
                {
                    uv[q][0][i] = corners.cur[sheetCorner[q]][0];
                    uv[q][1][i] = corners.cur[sheetCorner[q]][1];
                }
            }
            for (int q = 0; q < 4; ++q)
                u[q] = _mm256_load_ps(uv[q][0]), v[q] = _mm256_load_ps(uv[q][1]);
        }
        // Lanes to vertices. A particle's four vertices are 36 words, nine groups of four: each
        // group is one transpose of four words within each half of the lanes, its low halves
        // stored at the same place in each of the first four particles' 144 bytes and its high
        // halves in the next four's. A last half past the count is not stored. Streamed runs are
        // staged here first and leave in address order: stores around the caches that leave
        // lines part-written on the way are each sent to memory on their own.
        const bool upper = start + 4 < count;
        alignas(32) uint8_t staged[8 * 144];
        uint8_t* const target = stream ? staged : cursor;
        struct Words
        {
            Lanes r0, r1, r2, r3;
        };
        auto transpose = [](Lanes w0, Lanes w1, Lanes w2, Lanes w3) VX_AVX_LANES {
            const Lanes t0 = _mm256_unpacklo_ps(w0, w1), t1 = _mm256_unpackhi_ps(w0, w1), t2 = _mm256_unpacklo_ps(w2, w3), t3 = _mm256_unpackhi_ps(w2, w3);
            return Words{_mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(1, 0, 1, 0)), _mm256_shuffle_ps(t0, t2, _MM_SHUFFLE(3, 2, 3, 2)),
                         _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(1, 0, 1, 0)), _mm256_shuffle_ps(t1, t3, _MM_SHUFFLE(3, 2, 3, 2))};
        };
        // Groups g and g + 1 leave together: each particle's two words side by side, 32 bytes.
        auto pair = [target, upper](size_t g, const Words& a, const Words& b) VX_AVX_LANES {
            float* first = reinterpret_cast<float*>(target + g * 16);
            _mm256_storeu_ps(first, _mm256_permute2f128_ps(a.r0, b.r0, 0x20));
            _mm256_storeu_ps(first + 36, _mm256_permute2f128_ps(a.r1, b.r1, 0x20));
            _mm256_storeu_ps(first + 72, _mm256_permute2f128_ps(a.r2, b.r2, 0x20));
            _mm256_storeu_ps(first + 108, _mm256_permute2f128_ps(a.r3, b.r3, 0x20));
            if (!upper)
                return;
            _mm256_storeu_ps(first + 144, _mm256_permute2f128_ps(a.r0, b.r0, 0x31));
            _mm256_storeu_ps(first + 180, _mm256_permute2f128_ps(a.r1, b.r1, 0x31));
            _mm256_storeu_ps(first + 216, _mm256_permute2f128_ps(a.r2, b.r2, 0x31));
            _mm256_storeu_ps(first + 252, _mm256_permute2f128_ps(a.r3, b.r3, 0x31));
        };
        pair(0, transpose(p[0].x, p[0].y, p[0].z, normals[0].x), transpose(normals[0].y, normals[0].z, colors, u[0]));
        pair(2, transpose(v[0], p[1].x, p[1].y, p[1].z), transpose(normals[1].x, normals[1].y, normals[1].z, colors));
        pair(4, transpose(u[1], v[1], p[2].x, p[2].y), transpose(p[2].z, normals[2].x, normals[2].y, normals[2].z));
        pair(6, transpose(colors, u[2], v[2], p[3].x), transpose(p[3].y, p[3].z, normals[3].x, normals[3].y));
        {
            const Words last = transpose(normals[3].z, colors, u[3], v[3]);
            float* first = reinterpret_cast<float*>(target + 8 * 16);
            _mm_storeu_ps(first, _mm256_castps256_ps128(last.r0));
            _mm_storeu_ps(first + 36, _mm256_castps256_ps128(last.r1));
            _mm_storeu_ps(first + 72, _mm256_castps256_ps128(last.r2));
            _mm_storeu_ps(first + 108, _mm256_castps256_ps128(last.r3));
            if (upper)
            {
                _mm_storeu_ps(first + 144, _mm256_extractf128_ps(last.r0, 1));
                _mm_storeu_ps(first + 180, _mm256_extractf128_ps(last.r1, 1));
                _mm_storeu_ps(first + 216, _mm256_extractf128_ps(last.r2, 1));
                _mm_storeu_ps(first + 252, _mm256_extractf128_ps(last.r3, 1));
            }
        }
        const size_t bytes = (upper ? 8 : 4) * 144;
        if (stream)
        {
            // 32-byte words from the first 32-byte boundary on; a batch is a multiple of 32 bytes.
            size_t at = (reinterpret_cast<uintptr_t>(cursor) & 31) != 0 ? 16 : 0;
            if (at != 0)
                _mm_stream_ps(reinterpret_cast<float*>(cursor), _mm_load_ps(reinterpret_cast<const float*>(staged)));
            for (; at + 32 <= bytes; at += 32)
                _mm256_stream_ps(reinterpret_cast<float*>(cursor + at), _mm256_loadu_ps(reinterpret_cast<const float*>(staged + at)));
            if (at < bytes)
                _mm_stream_ps(reinterpret_cast<float*>(cursor + at), _mm_load_ps(reinterpret_cast<const float*>(staged + at)));
        }
        cursor += bytes;
    }
    if (stream)
        _mm_sfence();
    out = cursor;
}
#undef VX_AVX_LANES

// The lanes where the processor has them; false leaves the quads to the per-particle writer,
// which writes the same bytes.
bool WriteViewQuadsDefault(uint8_t*& out, size_t count, const ParticleRenderData& frame, const ParticleRendererSettings& settings,
                           const ParticleSheetSettings& sheet, const ViewQuadInput& in)
{
    static const bool avx = __builtin_cpu_supports("avx");
    if (!avx)
        return false;
    WriteViewQuadLanes(out, count, frame, settings, sheet, in);
    return true;
}
} // namespace

Vector3f RotateByQuaternion(const Quaternionf& q, const Vector3f& v)
{
    const Vector3f u(q.x, q.y, q.z);
    const Vector3f t = Cross(u, v) * 2.0f;
    return v + t * q.w + Cross(u, t);
}

float ComputeCameraRoll(const Quaternionf& q)
{
    const Vector3f a = RotateByQuaternion(q, Vector3f(0, 0, 1));
    Quaternionf m(-a.y, a.x, 0.0f, a.z + Magnitude(a));
    const float length = Magnitude(m);
    if (length <= 0.0f)
        return 0.0f; // looking exactly along -z: the shortest turn is not defined
    m = m / length;
    const Vector3f w = RotateByQuaternion(m, Vector3f(0, 1, 0));
    const Vector3f x = RotateByQuaternion(q, Vector3f(0, 1, 0));
    float phi = std::acos(std::clamp(Dot(x, w), -1.0f, 1.0f));
    if (Dot(Cross(w, x), a) < 0.0f)
        phi = -phi;
    return phi;
}

template <ParticleQuadFrame kFrame, bool kRotation3D, bool kFull>
void WriteParticleQuads(uint8_t*& out, const ParticleRenderData& frameIn, const ParticleRendererSettings& settingsIn, const ParticleSheetSettings& sheet,
                        const ParticleBuffer& p, const ParticleRenderScratch& scratch)
{
    const size_t count = p.GetParticleCount();
    if (count == 0)
        return;
    // Local copies and column pointers: the byte writes into the output could otherwise alias
    // them, and every value would be read again after each write.
    const ParticleRenderData frame = frameIn;
    const ParticleRendererSettings settings = settingsIn;
    const ParticleFloats* sizeColumns = p.hasCurrentSize ? p.currentSize : p.size;
    const float *px = p.position[0].data(), *py = p.position[1].data(), *pz = p.position[2].data();
    const float *vx = p.velocity[0].data(), *vy = p.velocity[1].data(), *vz = p.velocity[2].data();
    const float *ax = p.animatedVelocity[0].data(), *ay = p.animatedVelocity[1].data(), *az = p.animatedVelocity[2].data();
    const float* speedModifier = p.hasSpeedModifier ? p.speedModifier.data() : nullptr;
    const float* sizeX = sizeColumns[0].data();
    const float* sizeY = p.hasSize3D ? sizeColumns[1].data() : sizeX;
    const float* ages = p.agePercent.data();
    const uint32_t* seeds = p.randomSeed.data();
    const float* rotationZ = p.rotation[2].data();
    const float* rotationX = kRotation3D ? p.rotation[0].data() : nullptr;
    const float* rotationY = kRotation3D ? p.rotation[1].data() : nullptr;
    const uint32_t* colors = scratch.colors;
    const ParticleSortEntry* sortEntries = scratch.sortEntries;
    const float* sheetFrames = scratch.sheetFrames;
    constexpr bool kBillboard = kFrame == ParticleQuadFrame::View || kFrame == ParticleQuadFrame::Facing || kFrame == ParticleQuadFrame::Velocity;
    const Matrix4x4f& w = frame.cameraToWorld;
    const Matrix4x4f& l = frame.systemMatrix;
    const Vector3f camRight = w.GetAxisX(), camUp = w.GetAxisY(), camZ = w.GetAxisZ(), camPos = w.GetPosition();
    const uint32_t flags = frame.flags;

    // 1. The frame of view-family quads.
    Vector3f right = camRight, up = camUp, forward = camZ, scale = frame.scale;
    if (kFrame == ParticleQuadFrame::View && settings.m_RenderAlignment == kParticleAlignWorld)
    {
        right = Vector3f(1, 0, 0);
        up = Vector3f(0, 1, 0);
        forward = Vector3f(0, 0, 1);
    }
    else if (kFrame == ParticleQuadFrame::View && settings.m_RenderAlignment == kParticleAlignLocal)
    {
        if (flags & kParticleFlagLocalColumns)
        {
            right = l.GetAxisX();
            up = l.GetAxisY();
            forward = l.GetAxisZ();
            scale = Vector3f(1, 1, 1);
        }
        else
        {
            right = RotateByQuaternion(frame.systemRotation, Vector3f(1, 0, 0));
            up = RotateByQuaternion(frame.systemRotation, Vector3f(0, 1, 0));
            forward = RotateByQuaternion(frame.systemRotation, Vector3f(0, 0, 1));
        }
    }
    right = Scaled(right, scale);
    up = Scaled(up, scale);
    forward = Scaled(forward, scale);

    // 2. Roll.
    float roll = 0.0f;
    if (kBillboard && !settings.m_AllowRoll && (settings.m_RenderAlignment == kParticleAlignView || settings.m_RenderAlignment == kParticleAlignFacing))
        roll = ComputeCameraRoll(frame.cameraRotation);

    // 3. The particle block.
    const bool custom = settings.m_UseCustomVertexStreams;
    const uint32_t blockStride = custom ? settings.m_CustomBlockSize : 0;
    const size_t rounded = (count + 3) & ~size_t(3);
    alignas(16) uint8_t stackBlock[kStackBlockBytes];
    uint8_t* block = nullptr;
    StreamWriteTable table;
    std::memset(&table, 0, sizeof(table));
    const size_t blockBytes = size_t(blockStride) * rounded;
    if (custom)
    {
        block = blockBytes + 15 <= 1999 ? stackBlock : static_cast<uint8_t*>(VX_MALLOC_ALIGNED(kMemTempAlloc, blockBytes, 16));
        // Bytes no writer fills stay zero, so frames come out the same every time.
        std::memset(block, 0, blockBytes);
        FillParticleStreamBlock(settings.m_ActiveVertexStreams, block, blockStride, kRotation3D, frame, p, scratch, table, false);
    }
    const bool hasNormal = !custom || table.destination[uint8_t(S::Normal)] != nullptr;
    const bool hasTangent = custom && table.destination[uint8_t(S::Tangent)] != nullptr;
    const bool hasColor = !custom || table.destination[uint8_t(S::Color)] != nullptr;

    // Inverse of the camera axes for the stretched writers' view coordinates.
    Matrix4x4f toView = Matrix4x4f::identity;
    if (kFrame == ParticleQuadFrame::Stretched)
    {
        Matrix4x4f axes;
        axes.SetFromColumnAxes(camRight, camUp, camZ);
        InvertParticleLinearPart(axes, toView);
    }
    const bool sheetOn = (flags & kParticleFlagSheetAnimated) != 0;
    const bool spriteFrames = kFull && sheetOn && sheet.mode == 1;

    if constexpr (kFrame == ParticleQuadFrame::View && !kRotation3D && !kFull)
        if (!custom)
        {
            const ViewQuadInput in{px, py, pz, sizeX, sizeY, ages, rotationZ, sheetFrames, seeds, colors, sortEntries, right, up, forward, camZ, roll};
            if (WriteViewQuadsDefault(out, count, frame, settings, sheet, in))
                return;
        }

    // A local cursor: writes through it cannot alias the caller's pointer.
    uint8_t* cursor = out;
    for (size_t start = 0; start < count; start += 4)
    {
        QuadSlot slots[4];
        // 4. Corners start as the unit square, each vertex on its own corner.
        Corners corners[4];
        int sheetCorner[4][4];
        for (int i = 0; i < 4; ++i)
        {
            std::memcpy(corners[i].cur, kUnitCorners, sizeof(kUnitCorners));
            std::memcpy(corners[i].next, kUnitCorners, sizeof(kUnitCorners));
            for (int k = 0; k < 4; ++k)
                sheetCorner[i][k] = k;
        }
        // 5. Gather.
        QuadGeometry quads[4];
        for (int i = 0; i < 4; ++i)
        {
            {
                QuadSlot& s = slots[i];
                const size_t position = std::min(start + size_t(i), count - 1);
                s.index = sortEntries != nullptr ? sortEntries[start + size_t(i)].index : uint32_t(position);
                const uint32_t k = s.index;
                const Vector3f pos(px[k], py[k], pz[k]);
                const float speed = speedModifier != nullptr ? speedModifier[k] : 1.0f;
                s.velocity = Vector3f(vx[k] + ax[k], vy[k] + ay[k], vz[k] + az[k]) * speed;
                s.sx = sizeX[k];
                s.sy = sizeY[k];
                s.age = ages[k];
                s.seed = seeds[k];
                s.n = sheetOn && sheetFrames != nullptr ? sheetFrames[k] : 0.0f;
                s.angle[2] = rotationZ[k] + roll;
                s.angle[0] = kRotation3D ? rotationX[k] : 0.0f;
                s.angle[1] = kRotation3D ? rotationY[k] : 0.0f;
                s.centre = l.MultiplyPoint3(pos);
                if (flags & kParticleFlagShadowCaster)
                    s.centre = s.centre + camZ * (settings.m_ShadowBias * s.sx);
                s.px = kFull ? settings.m_Pivot.x * s.sx : 0.0f;
                s.py = kFull ? settings.m_Pivot.y * s.sy : 0.0f;
                s.pz = kFull ? settings.m_Pivot.z * s.sx : 0.0f;
                if (spriteFrames)
                {
                    const SpriteFrameRecord& sf = SpriteFrame(sheet, uint32_t(std::max(std::floor(frame.frameCount * s.n), 0.0f)));
                    s.sx *= sf.widthRatio;
                    s.sy *= sf.heightRatio;
                    s.px += s.sx * sf.pivotOffsetX;
                    s.py += s.sy * sf.pivotOffsetY;
                }
                const float depth = frame.depthEquation[0] * pos.x + frame.depthEquation[1] * pos.y + frame.depthEquation[2] * pos.z + frame.depthEquation[3];
                const float minV = depth * frame.minSizeSlope + frame.minSizeOffset;
                const float maxV = depth * frame.maxSizeSlope + frame.maxSizeOffset;
                const float e = std::max(std::max(s.sx, s.sy), 1e-6f);
                float half = minV >= 0.0f ? std::max(e, minV) * 0.5f : 0.0f;
                if (maxV >= 0.0f)
                    half = std::min(half, maxV * 0.5f);
                const float ratio = half / e;
                const bool alive = s.age < 100.0f;
                s.hx = alive ? s.sx * ratio : 0.0f;
                s.hy = alive ? s.sy * ratio : 0.0f;
            }

            // 6. Corners.
            {
                const QuadSlot& s = slots[i];
                QuadGeometry& q = quads[i];
                if constexpr (kBillboard)
                {
                    Vector3f r = right, u = up, f = forward;
                    if constexpr (kFrame == ParticleQuadFrame::Facing)
                    {
                        f = UnitOr(s.centre - camPos, Vector3f(0, 0, 1));
                        r = UnitOr(Cross(camUp, f), Vector3f(1, 0, 0));
                        u = Cross(f, r);
                        r = r * frame.scale.x;
                        u = u * frame.scale.y;
                        f = f * frame.scale.z;
                    }
                    else if constexpr (kFrame == ParticleQuadFrame::Velocity)
                    {
                        const Vector3f d = UnitOr(s.velocity, Vector3f(0, 0, 1));
                        r = UnitOr(l.MultiplyVector3(Vector3f(-d.y, d.x, 0)), Vector3f(1, 0, 0));
                        f = UnitOr(l.MultiplyVector3(d), Vector3f(0, 0, 1));
                        u = Cross(f, r);
                        r = r * frame.scale.x;
                        u = u * frame.scale.y;
                        f = f * frame.scale.z;
                    }
                    Vector3f rr, uu, ff;
                    float sg, cg;
                    SinCos(-s.angle[2], sg, cg);
                    if constexpr (kRotation3D)
                    {
                        float sa, ca, sb, cb;
                        SinCos(-s.angle[0], sa, ca);
                        SinCos(-s.angle[1], sb, cb);
                        rr = r * (cb * cg + sa * sb * sg) + u * (ca * sg) + f * (cb * sa * sg - cg * sb);
                        uu = r * (sa * sb * cg - cb * sg) + u * (ca * cg) + f * (cb * cg * sa + sb * sg);
                        ff = r * (ca * sb) - u * sa + f * (ca * cb);
                    }
                    else
                    {
                        rr = r * cg + u * sg;
                        uu = u * cg - r * sg;
                        ff = f;
                    }
                    const Vector3f z = ff * s.pz;
                    q.position[0] = s.centre + rr * (s.px - s.hx) + uu * (s.py + s.hy) + z;
                    q.position[1] = s.centre + rr * (s.px + s.hx) + uu * (s.py + s.hy) + z;
                    q.position[2] = s.centre + rr * (s.px + s.hx) + uu * (s.py - s.hy) + z;
                    q.position[3] = s.centre + rr * (s.px - s.hx) + uu * (s.py - s.hy) + z;
                    q.normalOffset[0] = q.position[0] - s.centre;
                    q.normalOffset[1] = q.position[1] - s.centre;
                }
                else if constexpr (kFrame == ParticleQuadFrame::Horizontal || kFrame == ParticleQuadFrame::Vertical)
                {
                    auto world = [&](const Vector3f& d) { return right * d.x + up * d.y + forward * d.z; };
                    float sp, cp;
                    SinCos(s.angle[2] + 0.7853982f, sp, cp);
                    const Vector3f a = frame.axisRight, b = frame.axisUp;
                    const Vector3f d1 = world(a * (s.hx * cp) + b * (s.hy * sp));
                    const Vector3f d2 = world(b * (s.hy * cp) - a * (s.hx * sp));
                    Vector3f pivot(0, 0, 0);
                    if (kFull)
                    {
                        float ss, cs;
                        SinCos(-s.angle[2], ss, cs);
                        if (kFrame == ParticleQuadFrame::Horizontal)
                            pivot = right * s.px + up * (s.pz * cs + s.py * ss) + forward * (s.py * cs - s.pz * ss);
                        else
                            pivot = right * (s.px * cs - s.py * ss) + up * (s.py * cs + s.px * ss) + forward * s.pz;
                    }
                    q.position[0] = s.centre + d1 + pivot;
                    q.position[1] = s.centre + d2 + pivot;
                    q.position[2] = s.centre - d1 + pivot;
                    q.position[3] = s.centre - d2 + pivot;
                    q.normalOffset[0] = d1;
                    q.normalOffset[1] = d2;
                }
                else
                {
                    auto view = [&](const Vector3f& x) { return camPos + camRight * x.x + camUp * x.y + camZ * x.z; };
                    Vector3f h = toView.MultiplyVector3(s.centre - camPos);
                    const Vector3f u = frame.worldToCamera.MultiplyVector3(l.MultiplyVector3(s.velocity)) -
                                       frame.cameraVelocity * (settings.m_CameraVelocityScale * frame.scale.x);
                    const float u2 = Dot(u, u);
                    float stretch = settings.m_VelocityScale;
                    if (u2 > 1e-30f)
                    {
                        const float length = std::sqrt(u2);
                        stretch += settings.m_LengthScale * frame.scale.x * s.sy / length;
                        if (kFull)
                            h = h + u * (2.0f * settings.m_Pivot.y * frame.scale.y * s.sy / length);
                    }
                    const Vector3f t = h - u * stretch;
                    float wr = t.y * h.z - t.z * h.y, wu = t.z * h.x - t.x * h.z;
                    const float w2 = wr * wr + wu * wu;
                    if (w2 > 1e-30f)
                    {
                        const float inv = 1.0f / std::sqrt(w2);
                        wr *= inv;
                        wu *= inv;
                    }
                    else
                        wr = wu = 0.0f;
                    const Vector3f width = (right * wr + up * wu) * s.hx;
                    Vector3f shift(0, 0, 0);
                    if (kFull)
                        shift = Vector3f(wr, wu, 0) * (2.0f * settings.m_Pivot.x * frame.scale.x * s.hx);
                    const Vector3f head = kFull ? view(h + shift) : s.centre;
                    const Vector3f tail = view(t + shift);
                    q.position[0] = head + width;
                    q.position[1] = tail + width;
                    q.position[2] = tail - width;
                    q.position[3] = head - width;
                    q.normalOffset[0] = q.normalOffset[1] = width;
                }
            }

            // 7. Flip; 8. sheet frames.
            FlipAndSheetCorners(settings, sheet, frame, slots[i].seed, slots[i].n, custom, corners[i], sheetCorner[i]);

            // 9-10. Vertices, particles in slot order.
            {
                const QuadSlot& s = slots[i];
                const QuadGeometry& q = quads[i];
                const Vector3f n1 = CornerNormal(q.normalOffset[0], frame.cornerNormalScale);
                const Vector3f n2 = CornerNormal(q.normalOffset[1], frame.cornerNormalScale);
                const Vector3f normals[4] = {frame.normalBend + n1, frame.normalBend + n2, frame.normalBend - n1, frame.normalBend - n2};
                const uint32_t color = colors != nullptr ? colors[s.index] : 0xFFFFFFFFu;
                uint8_t* record = block != nullptr ? block + size_t(s.index) * blockStride : nullptr;
                auto put = [&](S stream, const void* value, size_t bytes) {
                    uint8_t* entry = table.destination[uint8_t(stream)];
                    if (entry != nullptr && record != nullptr)
                        std::memcpy(record + (entry - block), value, bytes);
                };
                if (custom)
                {
                    put(S::Center, &s.centre, 12);
                    const Vector3f worldVelocity = l.MultiplyVector3(s.velocity);
                    put(S::Velocity, &worldVelocity, 12);
                    const float speed = Magnitude(worldVelocity);
                    put(S::Speed, &speed, 4);
                }
                if (!custom)
                {
                    // The default layout: position, normal, colour, texture coordinates.
                    float v[4][9];
                    for (int k = 0; k < 4; ++k)
                    {
                        const float* uv = corners[i].cur[sheetCorner[i][k]];
                        v[k][0] = q.position[k].x;
                        v[k][1] = q.position[k].y;
                        v[k][2] = q.position[k].z;
                        v[k][3] = normals[k].x;
                        v[k][4] = normals[k].y;
                        v[k][5] = normals[k].z;
                        std::memcpy(&v[k][6], &color, 4);
                        v[k][7] = uv[0];
                        v[k][8] = uv[1];
                    }
                    std::memcpy(cursor, v, sizeof(v));
                    cursor += sizeof(v);
                    continue;
                }
                const Vector3f tangent = hasTangent ? ParticleUnitOrZero(q.position[1] - q.position[0]) : Vector3f(0, 0, 0);
                for (int k = 0; k < 4; ++k)
                {
                    const float* uv = corners[i].cur[sheetCorner[i][k]];
                    std::memcpy(cursor, &q.position[k], 12);
                    cursor += 12;
                    if (hasNormal)
                    {
                        std::memcpy(cursor, &normals[k], 12);
                        cursor += 12;
                    }
                    if (hasTangent)
                    {
                        const float t4[4] = {tangent.x, tangent.y, tangent.z, -1.0f};
                        std::memcpy(cursor, t4, 16);
                        cursor += 16;
                    }
                    if (hasColor)
                    {
                        std::memcpy(cursor, &color, 4);
                        cursor += 4;
                    }
                    if (blockStride != 0)
                    {
                        put(S::TexCoord0, uv, 8);
                        put(S::TexCoord1, corners[i].next[sheetCorner[i][k]], 8);
                        const float vertexIndex = float(k);
                        put(S::VertexIndex, &vertexIndex, 4);
                        std::memcpy(cursor, record, blockStride);
                        cursor += blockStride;
                    }
                }
            }
        }
    }
    out = cursor;
    if (block != nullptr && block != stackBlock)
        VX_FREE(kMemTempAlloc, block);
}

#define VX_QUAD_WRITER(frame, three, full) template void WriteParticleQuads<ParticleQuadFrame::frame, three, full>(uint8_t*&, const ParticleRenderData&, const ParticleRendererSettings&, const ParticleSheetSettings&, const ParticleBuffer&, const ParticleRenderScratch&);
#define VX_QUAD_WRITERS(frame, three) VX_QUAD_WRITER(frame, three, true) VX_QUAD_WRITER(frame, three, false)
VX_QUAD_WRITERS(View, false)
VX_QUAD_WRITERS(View, true)
VX_QUAD_WRITERS(Facing, false)
VX_QUAD_WRITERS(Facing, true)
VX_QUAD_WRITERS(Velocity, false)
VX_QUAD_WRITERS(Velocity, true)
VX_QUAD_WRITERS(Stretched, false)
VX_QUAD_WRITERS(Horizontal, false)
VX_QUAD_WRITERS(Vertical, false)
#undef VX_QUAD_WRITERS
#undef VX_QUAD_WRITER

ParticleQuadWriter* ChooseParticleQuadWriter(uint16_t renderMode, int32_t alignment, bool shadowCaster, bool rotation3D, bool full)
{
    typedef ParticleQuadFrame F;
#define VX_PICK(frame, three) return full ? &WriteParticleQuads<F::frame, three, true> : &WriteParticleQuads<F::frame, three, false>
    switch (renderMode)
    {
        case kParticleRenderStretched:
            VX_PICK(Stretched, false);
        case kParticleRenderHorizontalBillboard:
            VX_PICK(Horizontal, false);
        case kParticleRenderVerticalBillboard:
            VX_PICK(Vertical, false);
        case kParticleRenderBillboard:
            if (alignment == kParticleAlignVelocity)
            {
                if (rotation3D)
                    VX_PICK(Velocity, true);
                VX_PICK(Velocity, false);
            }
            if (alignment == kParticleAlignFacing && !shadowCaster)
            {
                if (rotation3D)
                    VX_PICK(Facing, true);
                VX_PICK(Facing, false);
            }
            if (rotation3D)
                VX_PICK(View, true);
            VX_PICK(View, false);
        default:
            return nullptr;
    }
#undef VX_PICK
}
