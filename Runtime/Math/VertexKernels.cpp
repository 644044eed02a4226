#include "Runtime/Math/VertexKernels.h"
#include <emmintrin.h>
#include <cstring>

namespace
{
enum ChannelSet
{
    kPosition = 0,
    kPositionNormal = 1,
    kPositionNormalTangent = 2,
};
constexpr int kChannelBytes[3] = {12, 24, 40};

struct Columns
{
    __m128 c0, c1, c2, c3;
};

inline Columns LoadColumns(const Matrix4x4f& m)
{
    const float* p = m.m_Data;
    return {_mm_loadu_ps(p), _mm_loadu_ps(p + 4), _mm_loadu_ps(p + 8), _mm_loadu_ps(p + 12)};
}

inline void StoreColumns(const Columns& m, Matrix4x4f& out)
{
    float* p = out.m_Data;
    _mm_storeu_ps(p, m.c0);
    _mm_storeu_ps(p + 4, m.c1);
    _mm_storeu_ps(p + 8, m.c2);
    _mm_storeu_ps(p + 12, m.c3);
}

#define VX_SPLAT(v, i) _mm_shuffle_ps((v), (v), _MM_SHUFFLE(i, i, i, i))

// Exactly 12 bytes, so the last element never reads past its range.
inline __m128 Load3(const uint8_t* p)
{
    // The 64-bit integer load is the one that allows any alignment (channels are 4-aligned).
    const __m128 xy = _mm_castsi128_ps(_mm_loadl_epi64(reinterpret_cast<const __m128i*>(p)));
    return _mm_movelh_ps(xy, _mm_load_ss(reinterpret_cast<const float*>(p + 8)));
}

inline void Store3(uint8_t* p, __m128 v)
{
    _mm_storel_epi64(reinterpret_cast<__m128i*>(p), _mm_castps_si128(v));
    _mm_store_ss(reinterpret_cast<float*>(p + 8), _mm_movehl_ps(v, v));
}

// Wide loads and stores touch 4 bytes beyond a 12-byte channel; the caller uses them only where
// those bytes belong to the same range and are written again afterwards.
template <bool kExact>
inline __m128 LoadChannel3(const uint8_t* p)
{
    return kExact ? Load3(p) : _mm_loadu_ps(reinterpret_cast<const float*>(p));
}

template <bool kExact>
inline void StoreChannel3(uint8_t* p, __m128 v)
{
    if (kExact)
        Store3(p, v);
    else
        _mm_storeu_ps(reinterpret_cast<float*>(p), v);
}

inline __m128 TransformDirection(const Columns& m, __m128 d)
{
    __m128 r = _mm_mul_ps(m.c0, VX_SPLAT(d, 0));
    r = _mm_add_ps(r, _mm_mul_ps(m.c1, VX_SPLAT(d, 1)));
    return _mm_add_ps(r, _mm_mul_ps(m.c2, VX_SPLAT(d, 2)));
}

inline __m128 TransformPoint(const Columns& m, __m128 p)
{
    return _mm_add_ps(TransformDirection(m, p), m.c3);
}

inline __m128 XyzMask()
{
    return _mm_castsi128_ps(_mm_set_epi32(0, -1, -1, -1));
}

// One vertex of a channel set: position as a point, normal and tangent.xyz as directions,
// tangent.w kept.
template <int kSet, bool kExact>
inline void TransformVertex(const Columns& m, const uint8_t* src, uint8_t* dst)
{
    const __m128 position = TransformPoint(m, LoadChannel3<kExact>(src));
    StoreChannel3<kExact>(dst, position);
    if constexpr (kSet >= kPositionNormal)
    {
        const __m128 normal = TransformDirection(m, LoadChannel3<kExact>(src + 12));
        StoreChannel3<kExact>(dst + 12, normal);
    }
    if constexpr (kSet == kPositionNormalTangent)
    {
        const __m128 tangent = _mm_loadu_ps(reinterpret_cast<const float*>(src + 24));
        const __m128 mask = XyzMask();
        const __m128 turned = TransformDirection(m, tangent);
        _mm_storeu_ps(reinterpret_cast<float*>(dst + 24), _mm_or_ps(_mm_and_ps(mask, turned), _mm_andnot_ps(mask, tangent)));
    }
}

// ---- Skinning ----

inline Columns Scaled(const Matrix4x4f& m, float weight)
{
    const Columns c = LoadColumns(m);
    const __m128 w = _mm_set1_ps(weight);
    return {_mm_mul_ps(c.c0, w), _mm_mul_ps(c.c1, w), _mm_mul_ps(c.c2, w), _mm_mul_ps(c.c3, w)};
}

inline Columns Accumulate(const Columns& sum, const Matrix4x4f& m, float weight)
{
    const Columns c = Scaled(m, weight);
    return {_mm_add_ps(sum.c0, c.c0), _mm_add_ps(sum.c1, c.c1), _mm_add_ps(sum.c2, c.c2), _mm_add_ps(sum.c3, c.c3)};
}

inline Columns Blend(const Matrix4x4f* palette, const uint32_t& index)
{
    return LoadColumns(palette[index]);
}

inline Columns Blend(const Matrix4x4f* palette, const BoneInfluence2& b)
{
    return Accumulate(Scaled(palette[b.boneIndex[0]], b.weight[0]), palette[b.boneIndex[1]], b.weight[1]);
}

inline Columns Blend(const Matrix4x4f* palette, const BoneInfluence4& b)
{
    Columns m = Scaled(palette[b.boneIndex[0]], b.weight[0]);
    m = Accumulate(m, palette[b.boneIndex[1]], b.weight[1]);
    m = Accumulate(m, palette[b.boneIndex[2]], b.weight[2]);
    return Accumulate(m, palette[b.boneIndex[3]], b.weight[3]);
}

template <int kSet, typename Influence>
void Skin(const Matrix4x4f* palette, const void* inBegin, const void* inEnd, const Influence* influences, void* output)
{
    const uint8_t* src = static_cast<const uint8_t*>(inBegin);
    const uint8_t* last = static_cast<const uint8_t*>(inEnd) - kChannelBytes[kSet];
    uint8_t* dst = static_cast<uint8_t*>(output);
    for (; src < last; src += kChannelBytes[kSet], dst += kChannelBytes[kSet], ++influences)
        TransformVertex<kSet, false>(Blend(palette, *influences), src, dst);
    TransformVertex<kSet, true>(Blend(palette, *influences), src, dst);
}

// ---- Strided streams ----

template <int kSet, int kTail>
void TransformStrided(const void* source, const void* sourceEnd, const void* tailSource, const Matrix4x4f& matrix, void* output, int stride)
{
    const Columns m = LoadColumns(matrix);
    const uint8_t* src = static_cast<const uint8_t*>(source);
    const uint8_t* last = static_cast<const uint8_t*>(sourceEnd) - stride;
    const uint8_t* tail = static_cast<const uint8_t*>(tailSource);
    uint8_t* dst = static_cast<uint8_t*>(output);
    constexpr int kOutBytes = kChannelBytes[kSet] + kTail;
    for (; src < last; src += stride, tail += stride, dst += kOutBytes)
    {
        TransformVertex<kSet, false>(m, src, dst);
        if constexpr (kTail > 0)
            std::memcpy(dst + kChannelBytes[kSet], tail, kTail);
    }
    TransformVertex<kSet, true>(m, src, dst);
    if constexpr (kTail > 0)
        std::memcpy(dst + kChannelBytes[kSet], tail, kTail);
}

// ---- Sprites ----

template <int kSet>
void TransformSprites(const void* source, const void* sourceEnd, const Matrix4x4f& matrix, void* output, uint32_t color)
{
    const Columns m = LoadColumns(matrix);
    const Vector3f normal = -matrix.GetAxisZ();
    const Vector4f tangent(matrix.m_Data[0], matrix.m_Data[1], matrix.m_Data[2], -1.0f);
    const uint8_t* src = static_cast<const uint8_t*>(source);
    const uint8_t* end = static_cast<const uint8_t*>(sourceEnd);
    uint8_t* dst = static_cast<uint8_t*>(output);
    for (; src < end; src += 20)
    {
        Store3(dst, TransformPoint(m, Load3(src)));
        dst += 12;
        if constexpr (kSet >= kPositionNormal)
        {
            std::memcpy(dst, &normal, 12);
            dst += 12;
        }
        if constexpr (kSet == kPositionNormalTangent)
        {
            std::memcpy(dst, &tangent, 16);
            dst += 16;
        }
        std::memcpy(dst, &color, 4);
        std::memcpy(dst + 4, src + 12, 8);
        dst += 12;
    }
}

// ---- Matrix products ----

inline __m128 CombineColumns(const Columns& left, __m128 rightColumn)
{
    __m128 r = _mm_mul_ps(left.c0, VX_SPLAT(rightColumn, 0));
    r = _mm_add_ps(r, _mm_mul_ps(left.c1, VX_SPLAT(rightColumn, 1)));
    r = _mm_add_ps(r, _mm_mul_ps(left.c2, VX_SPLAT(rightColumn, 2)));
    return _mm_add_ps(r, _mm_mul_ps(left.c3, VX_SPLAT(rightColumn, 3)));
}

inline Columns Multiply(const Columns& left, const Columns& right)
{
    return {CombineColumns(left, right.c0), CombineColumns(left, right.c1), CombineColumns(left, right.c2), CombineColumns(left, right.c3)};
}
} // namespace

void SkinPos1(const Matrix4x4f* p, const void* b, const void* e, const uint32_t* i, void* o) { Skin<kPosition>(p, b, e, i, o); }
void SkinPosNormal1(const Matrix4x4f* p, const void* b, const void* e, const uint32_t* i, void* o) { Skin<kPositionNormal>(p, b, e, i, o); }
void SkinPosNormalTangent1(const Matrix4x4f* p, const void* b, const void* e, const uint32_t* i, void* o) { Skin<kPositionNormalTangent>(p, b, e, i, o); }
void SkinPos2(const Matrix4x4f* p, const void* b, const void* e, const BoneInfluence2* i, void* o) { Skin<kPosition>(p, b, e, i, o); }
void SkinPosNormal2(const Matrix4x4f* p, const void* b, const void* e, const BoneInfluence2* i, void* o) { Skin<kPositionNormal>(p, b, e, i, o); }
void SkinPosNormalTangent2(const Matrix4x4f* p, const void* b, const void* e, const BoneInfluence2* i, void* o) { Skin<kPositionNormalTangent>(p, b, e, i, o); }
void SkinPos4(const Matrix4x4f* p, const void* b, const void* e, const BoneInfluence4* i, void* o) { Skin<kPosition>(p, b, e, i, o); }
void SkinPosNormal4(const Matrix4x4f* p, const void* b, const void* e, const BoneInfluence4* i, void* o) { Skin<kPositionNormal>(p, b, e, i, o); }
void SkinPosNormalTangent4(const Matrix4x4f* p, const void* b, const void* e, const BoneInfluence4* i, void* o) { Skin<kPositionNormalTangent>(p, b, e, i, o); }

#define VX_DEFINE_STRIDED(name, set, tail) \
    void name(const void* source, const void* sourceEnd, const void* tailSource, const Matrix4x4f& matrix, void* output, int stride) \
    { \
        TransformStrided<set, tail>(source, sourceEnd, tailSource, matrix, output, stride); \
    }
VX_DEFINE_STRIDED(TransformPosCopy0, kPosition, 0)
VX_DEFINE_STRIDED(TransformPosCopy4, kPosition, 4)
VX_DEFINE_STRIDED(TransformPosCopy8, kPosition, 8)
VX_DEFINE_STRIDED(TransformPosCopy12, kPosition, 12)
VX_DEFINE_STRIDED(TransformPosCopy16, kPosition, 16)
VX_DEFINE_STRIDED(TransformPosCopy20, kPosition, 20)
VX_DEFINE_STRIDED(TransformPosNormalCopy0, kPositionNormal, 0)
VX_DEFINE_STRIDED(TransformPosNormalCopy4, kPositionNormal, 4)
VX_DEFINE_STRIDED(TransformPosNormalCopy8, kPositionNormal, 8)
VX_DEFINE_STRIDED(TransformPosNormalCopy12, kPositionNormal, 12)
VX_DEFINE_STRIDED(TransformPosNormalCopy16, kPositionNormal, 16)
VX_DEFINE_STRIDED(TransformPosNormalCopy20, kPositionNormal, 20)
VX_DEFINE_STRIDED(TransformPosNormalTangentCopy0, kPositionNormalTangent, 0)
VX_DEFINE_STRIDED(TransformPosNormalTangentCopy4, kPositionNormalTangent, 4)
VX_DEFINE_STRIDED(TransformPosNormalTangentCopy8, kPositionNormalTangent, 8)
VX_DEFINE_STRIDED(TransformPosNormalTangentCopy12, kPositionNormalTangent, 12)
VX_DEFINE_STRIDED(TransformPosNormalTangentCopy16, kPositionNormalTangent, 16)
VX_DEFINE_STRIDED(TransformPosNormalTangentCopy20, kPositionNormalTangent, 20)
#undef VX_DEFINE_STRIDED

const TransformVerticesStridedFunc TransformVerticesStridedTable[18] = {
    TransformPosCopy0,
    TransformPosCopy4,
    TransformPosCopy8,
    TransformPosCopy12,
    TransformPosCopy16,
    TransformPosCopy20,
    TransformPosNormalCopy0,
    TransformPosNormalCopy4,
    TransformPosNormalCopy8,
    TransformPosNormalCopy12,
    TransformPosNormalCopy16,
    TransformPosNormalCopy20,
    TransformPosNormalTangentCopy0,
    TransformPosNormalTangentCopy4,
    TransformPosNormalTangentCopy8,
    TransformPosNormalTangentCopy12,
    TransformPosNormalTangentCopy16,
    TransformPosNormalTangentCopy20,
};

void TransformSpriteVertices(const void* s, const void* e, const Matrix4x4f& m, void* o, uint32_t c) { TransformSprites<kPosition>(s, e, m, o, c); }
void TransformSpriteVerticesNormal(const void* s, const void* e, const Matrix4x4f& m, void* o, uint32_t c) { TransformSprites<kPositionNormal>(s, e, m, o, c); }
void TransformSpriteVerticesNormalTangent(const void* s, const void* e, const Matrix4x4f& m, void* o, uint32_t c) { TransformSprites<kPositionNormalTangent>(s, e, m, o, c); }

void CopyMatrix4x4(const Matrix4x4f* source, Matrix4x4f* destination)
{
    StoreColumns(LoadColumns(*source), *destination);
}

void TransposeMatrix4x4(const Matrix4x4f* source, Matrix4x4f* destination)
{
    Columns m = LoadColumns(*source);
    _MM_TRANSPOSE4_PS(m.c0, m.c1, m.c2, m.c3);
    StoreColumns(m, *destination);
}

void MultiplyMatrices4x4(const Matrix4x4f* left, const Matrix4x4f* right, Matrix4x4f* output)
{
    const Columns l = LoadColumns(*left);
    const Columns r = LoadColumns(*right);
    StoreColumns(Multiply(l, r), *output);
}

void MultiplyMatrixArrays4x4(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* output, int count)
{
    int i = 0;
    for (; i + 1 < count; i += 2)
    {
        const Columns r0 = Multiply(LoadColumns(a[i]), LoadColumns(b[i]));
        const Columns r1 = Multiply(LoadColumns(a[i + 1]), LoadColumns(b[i + 1]));
        StoreColumns(r0, output[i]);
        StoreColumns(r1, output[i + 1]);
    }
    if (i < count)
        StoreColumns(Multiply(LoadColumns(a[i]), LoadColumns(b[i])), output[i]);
}

void MultiplyMatrixArrayWithBase4x4(const Matrix4x4f* base, const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* output, int count)
{
    const Columns baseColumns = LoadColumns(*base);
    for (int i = 0; i < count; ++i)
    {
        const Columns ab = Multiply(baseColumns, LoadColumns(a[i]));
        StoreColumns(Multiply(ab, LoadColumns(b[i])), output[i]);
    }
}
