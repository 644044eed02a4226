#include "Runtime/Graphics/Mesh/TransformVertices.h"
#include <cstring>
#if defined(__SSE2__)
#include <immintrin.h>
#endif

namespace
{
struct Transform
{
    float m[16];      // the world matrix with the mirrored columns negated: positions
    float w3[9];      // the world matrix's 3x3 part, column-major: tangents
    float n[9];       // normals: the 3x3 part or its inverse transposed
    float normal[3];  // the constant normal
    float tangent[4]; // the constant tangent
    uint32_t value;   // the constant word
};

Transform Prepare(const Matrix4x4f& world, uint64_t flags)
{
    Transform t;
    std::memcpy(t.m, world.m_Data, sizeof(t.m));
    for (int c = 0; c < 2; ++c)
        if ((flags & (c == 0 ? kMirrorX : kMirrorY)) != 0)
            for (int r = 0; r < 4; ++r)
                t.m[c * 4 + r] = -t.m[c * 4 + r];
    t.value = uint32_t(flags >> 32);
    // Sprites and plain meshes of a few vertices each read only the above: skip the rest.
    if ((flags & (kTransformNormal | kTransformTangent | kEmitConstantNormal | kEmitConstantTangent)) == 0)
        return t;
    for (int c = 0; c < 3; ++c)
        for (int r = 0; r < 3; ++r)
            t.w3[c * 3 + r] = world.m_Data[c * 4 + r];
    std::memcpy(t.n, t.w3, sizeof(t.n));
    if ((flags & kNormalsByInverseTranspose) != 0)
    {
        // The inverse transposed is the cofactor matrix over the determinant.
        auto a = [&](int r, int c) { return t.w3[c * 3 + r]; };
        float cof[3][3];
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
            {
                const int r1 = (r + 1) % 3, r2 = (r + 2) % 3, c1 = (c + 1) % 3, c2 = (c + 2) % 3;
                cof[r][c] = a(r1, c1) * a(r2, c2) - a(r1, c2) * a(r2, c1);
            }
        const float det = a(0, 0) * cof[0][0] + a(0, 1) * cof[0][1] + a(0, 2) * cof[0][2];
        const float inv = det != 0.0f ? 1.0f / det : 0.0f;
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                t.n[c * 3 + r] = cof[r][c] * inv;
    }
    const float sign = (flags & kNegateConstantNormalAndTangent) != 0 ? -1.0f : 1.0f;
    for (int r = 0; r < 3; ++r)
    {
        t.normal[r] = sign * t.n[6 + r];
        t.tangent[r] = world.m_Data[r];
    }
    t.tangent[3] = sign;
    return t;
}

inline void Point(const float* m, const float* p, float* out)
{
    const float x = p[0], y = p[1], z = p[2];
    out[0] = m[0] * x + m[4] * y + m[8] * z + m[12];
    out[1] = m[1] * x + m[5] * y + m[9] * z + m[13];
    out[2] = m[2] * x + m[6] * y + m[10] * z + m[14];
}

inline void Direction3(const float* n, const float* v, float* out)
{
    const float x = v[0], y = v[1], z = v[2];
    out[0] = n[0] * x + n[3] * y + n[6] * z;
    out[1] = n[1] * x + n[4] * y + n[7] * z;
    out[2] = n[2] * x + n[5] * y + n[8] * z;
}

void GeneralLoop(uint8_t* out, const Transform& t, uint32_t count, const uint8_t* src, uint32_t stride, const uint8_t* copy, uint32_t copyStride,
                 uint32_t copySize, uint64_t flags)
{
    const bool normals = (flags & kTransformNormal) != 0, tangents = (flags & kTransformTangent) != 0;
    const bool constantNormal = !normals && (flags & kEmitConstantNormal) != 0;
    const bool constantTangent = !tangents && (flags & kEmitConstantTangent) != 0;
    const uint32_t tangentAt = normals || (flags & kTransformTangentAfterNormal) != 0 ? 24 : 12;
    for (uint32_t v = 0; v < count; ++v)
    {
        float values[3];
        Point(t.m, reinterpret_cast<const float*>(src), values);
        std::memcpy(out, values, 12);
        out += 12;
        if (normals || constantNormal)
        {
            if (normals)
            {
                float n[3];
                std::memcpy(n, src + 12, 12);
                Direction3(t.n, n, values);
                std::memcpy(out, values, 12);
            }
            else
                std::memcpy(out, t.normal, 12);
            out += 12;
        }
        if (tangents || constantTangent)
        {
            if (tangents)
            {
                float tangent[4];
                std::memcpy(tangent, src + tangentAt, 16);
                Direction3(t.w3, tangent, values);
                std::memcpy(out, values, 12);
                std::memcpy(out + 12, &tangent[3], 4);
            }
            else
                std::memcpy(out, t.tangent, 16);
            out += 16;
        }
        if ((flags & kEmitConstantValue) != 0)
        {
            std::memcpy(out, &t.value, 4);
            out += 4;
        }
        if (copy != nullptr && copySize != 0)
        {
            std::memcpy(out, copy, copySize);
            out += copySize;
            copy += copyStride;
        }
        if ((flags & kEmitZeroPadding) != 0)
        {
            std::memset(out, 0, 8);
            out += 8;
        }
        src += stride;
    }
}

// Positions into `out` with the following `tail` bytes of the vertex written after; the wide
// store spills 4 bytes into what comes next, so the last vertex takes the plain one.
template <class Tail>
void PositionLoop(uint8_t* out, uint32_t outStride, const float* m, uint32_t count, const uint8_t* src, uint32_t stride, Tail tail)
{
    uint32_t v = 0;
#if defined(__SSE2__)
    const __m128 c0 = _mm_loadu_ps(m), c1 = _mm_loadu_ps(m + 4), c2 = _mm_loadu_ps(m + 8), c3 = _mm_loadu_ps(m + 12);
    for (; v + 1 < count; ++v)
    {
        const float* p = reinterpret_cast<const float*>(src);
        const __m128 r = _mm_add_ps(_mm_add_ps(_mm_mul_ps(c0, _mm_set1_ps(p[0])), _mm_mul_ps(c1, _mm_set1_ps(p[1]))),
                                    _mm_add_ps(_mm_mul_ps(c2, _mm_set1_ps(p[2])), c3));
        _mm_storeu_ps(reinterpret_cast<float*>(out), r);
        tail(out + 12, src);
        out += outStride;
        src += stride;
    }
#endif
    for (; v < count; ++v)
    {
        float values[3];
        Point(m, reinterpret_cast<const float*>(src), values);
        std::memcpy(out, values, 12);
        tail(out + 12, src);
        out += outStride;
        src += stride;
    }
}

// Sprites: position, the constant normal (and tangent), the colour word, the UV bytes.
template <bool kNormal, bool kTangent>
void SpriteLoop(uint8_t* out, const Transform& t, uint32_t count, const uint8_t* src, uint32_t copyOffset, uint32_t copySize, bool padding)
{
    const uint32_t outStride = 12 + (kNormal ? 12 : 0) + (kTangent ? 16 : 0) + 4 + copySize + (padding ? 8 : 0);
    PositionLoop(out, outStride, t.m, count, src, 20, [&](uint8_t* o, const uint8_t* s) {
        if constexpr (kNormal)
        {
            std::memcpy(o, t.normal, 12);
            o += 12;
        }
        if constexpr (kTangent)
        {
            std::memcpy(o, t.tangent, 16);
            o += 16;
        }
        std::memcpy(o, &t.value, 4);
        std::memcpy(o + 4, s + copyOffset, 8);
        if (padding)
            std::memset(o + 4 + copySize, 0, 8);
    });
}
} // namespace

uint32_t TransformedVertexSize(uint64_t flags, uint32_t copySize)
{
    uint32_t size = 12;
    if ((flags & (kTransformNormal | kEmitConstantNormal)) != 0)
        size += 12;
    if ((flags & (kTransformTangent | kEmitConstantTangent)) != 0)
        size += 16;
    if ((flags & kEmitConstantValue) != 0)
        size += 4;
    size += copySize;
    if ((flags & kEmitZeroPadding) != 0)
        size += 8;
    return size;
}

void TransformVertices(void* destination, const Matrix4x4f& world, uint32_t vertexCount, const void* source, uint32_t sourceStride, const void* copySource,
                       uint32_t copyStride, uint32_t copySize, uint64_t flags)
{
    if (vertexCount == 0)
        return;
    const Transform t = Prepare(world, flags);
    uint8_t* out = static_cast<uint8_t*>(destination);
    const uint8_t* src = static_cast<const uint8_t*>(source);
    const uint8_t* copy = static_cast<const uint8_t*>(copySource);
    if (copy == nullptr)
        copySize = 0;
    const uint64_t low = flags & 0xFFFFFFFFu;
    const bool sameStride = copy == nullptr || copyStride == sourceStride;
    // The copy read relative to the vertex, as the specialised loops walk one pointer.
    const uint32_t copyOffset = copy != nullptr ? uint32_t(copy - src) : 0;
    const bool copyNearby = copy == nullptr || (copy >= src && copy - src < ptrdiff_t(sourceStride));

    const uint64_t emitted = kTransformNormal | kTransformTangent | kEmitConstantNormal | kEmitConstantValue | kEmitZeroPadding | kEmitConstantTangent;
    if ((low & emitted) == 0 && copySize <= 20 && sameStride && copyNearby)
    {
        PositionLoop(out, 12 + copySize, t.m, vertexCount, src, sourceStride, [&](uint8_t* o, const uint8_t* s) {
            if (copySize != 0)
                std::memcpy(o, s + copyOffset, copySize);
        });
        return;
    }
    const bool sprite = (low & kNegateConstantNormalAndTangent) != 0 && (low & kEmitConstantValue) != 0 && (low & (kTransformNormal | kTransformTangent)) == 0 &&
                        sourceStride == 20 && copySize == 8 && sameStride && copyNearby && copyOffset + 8 <= 20 &&
                        !((low & kEmitConstantTangent) != 0 && (low & kEmitConstantNormal) == 0);
    if (sprite)
    {
        const bool padding = (low & kEmitZeroPadding) != 0;
        if ((low & kEmitConstantTangent) != 0)
            SpriteLoop<true, true>(out, t, vertexCount, src, copyOffset, copySize, padding);
        else if ((low & kEmitConstantNormal) != 0)
            SpriteLoop<true, false>(out, t, vertexCount, src, copyOffset, copySize, padding);
        else
            SpriteLoop<false, false>(out, t, vertexCount, src, copyOffset, copySize, padding);
        return;
    }
    GeneralLoop(out, t, vertexCount, src, sourceStride, copy, copyStride, copySize, flags);
}
