#pragma once
// Vertex-stream, skinning and matrix-array kernels on 128-bit vectors. Vertex ranges in and out
// must not overlap; every kernel processes at least one element.
#include <cstdint>
#include "Runtime/Math/Matrix4x4.h"

struct BoneInfluence2
{
    float weight[2];
    int32_t boneIndex[2];
};
static_assert(sizeof(BoneInfluence2) == 16, "two weights, two indices");

struct BoneInfluence4
{
    float weight[4];
    int32_t boneIndex[4];
};
static_assert(sizeof(BoneInfluence4) == 32, "four weights, four indices");

// Skinning: packed input [inBegin, inEnd) of the kernel's channel set (position 12 bytes,
// + normal 24, + tangent 40), one influence record per vertex, packed output of the same set.
// Bone indices must be valid for the palette: checked where the mesh is loaded, not per vertex.
void SkinPos1(const Matrix4x4f* palette, const void* inBegin, const void* inEnd, const uint32_t* influences, void* output);
void SkinPosNormal1(const Matrix4x4f* palette, const void* inBegin, const void* inEnd, const uint32_t* influences, void* output);
void SkinPosNormalTangent1(const Matrix4x4f* palette, const void* inBegin, const void* inEnd, const uint32_t* influences, void* output);
void SkinPos2(const Matrix4x4f* palette, const void* inBegin, const void* inEnd, const BoneInfluence2* influences, void* output);
void SkinPosNormal2(const Matrix4x4f* palette, const void* inBegin, const void* inEnd, const BoneInfluence2* influences, void* output);
void SkinPosNormalTangent2(const Matrix4x4f* palette, const void* inBegin, const void* inEnd, const BoneInfluence2* influences, void* output);
void SkinPos4(const Matrix4x4f* palette, const void* inBegin, const void* inEnd, const BoneInfluence4* influences, void* output);
void SkinPosNormal4(const Matrix4x4f* palette, const void* inBegin, const void* inEnd, const BoneInfluence4* influences, void* output);
void SkinPosNormalTangent4(const Matrix4x4f* palette, const void* inBegin, const void* inEnd, const BoneInfluence4* influences, void* output);

// Strided streams: source points at the first position, sourceEnd = source + count * stride; the
// normal is at +12 and the tangent at +24. Output per vertex: the transformed channels packed,
// then the tail bytes copied from tailSource (which advances by the stride too).
typedef void (*TransformVerticesStridedFunc)(const void* source, const void* sourceEnd, const void* tailSource,
                                             const Matrix4x4f& matrix, void* output, int stride);
#define VX_DECLARE_STRIDED(name) \
    void name(const void* source, const void* sourceEnd, const void* tailSource, const Matrix4x4f& matrix, void* output, int stride)
VX_DECLARE_STRIDED(TransformPosCopy0);
VX_DECLARE_STRIDED(TransformPosCopy4);
VX_DECLARE_STRIDED(TransformPosCopy8);
VX_DECLARE_STRIDED(TransformPosCopy12);
VX_DECLARE_STRIDED(TransformPosCopy16);
VX_DECLARE_STRIDED(TransformPosCopy20);
VX_DECLARE_STRIDED(TransformPosNormalCopy0);
VX_DECLARE_STRIDED(TransformPosNormalCopy4);
VX_DECLARE_STRIDED(TransformPosNormalCopy8);
VX_DECLARE_STRIDED(TransformPosNormalCopy12);
VX_DECLARE_STRIDED(TransformPosNormalCopy16);
VX_DECLARE_STRIDED(TransformPosNormalCopy20);
VX_DECLARE_STRIDED(TransformPosNormalTangentCopy0);
VX_DECLARE_STRIDED(TransformPosNormalTangentCopy4);
VX_DECLARE_STRIDED(TransformPosNormalTangentCopy8);
VX_DECLARE_STRIDED(TransformPosNormalTangentCopy12);
VX_DECLARE_STRIDED(TransformPosNormalTangentCopy16);
VX_DECLARE_STRIDED(TransformPosNormalTangentCopy20);
#undef VX_DECLARE_STRIDED
// Index: 6 * channel set (0 position, 1 + normal, 2 + tangent) + tail bytes / 4.
extern const TransformVerticesStridedFunc TransformVerticesStridedTable[18];

// Sprite vertices: position then texture coordinate (20 bytes). Output: position, [normal,
// [tangent]], colour, texture coordinate. Normal = -matrix z axis, tangent = (matrix x axis, -1).
void TransformSpriteVertices(const void* source, const void* sourceEnd, const Matrix4x4f& matrix, void* output, uint32_t color);
void TransformSpriteVerticesNormal(const void* source, const void* sourceEnd, const Matrix4x4f& matrix, void* output, uint32_t color);
void TransformSpriteVerticesNormalTangent(const void* source, const void* sourceEnd, const Matrix4x4f& matrix, void* output, uint32_t color);

void CopyMatrix4x4(const Matrix4x4f* source, Matrix4x4f* destination);
void TransposeMatrix4x4(const Matrix4x4f* source, Matrix4x4f* destination);
// Reads both inputs fully first, so output may be either of them.
void MultiplyMatrices4x4(const Matrix4x4f* left, const Matrix4x4f* right, Matrix4x4f* output);
void MultiplyMatrixArrays4x4(const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* output, int count);
// output[i] = (base * a[i]) * b[i]; output may be a.
void MultiplyMatrixArrayWithBase4x4(const Matrix4x4f* base, const Matrix4x4f* a, const Matrix4x4f* b, Matrix4x4f* output, int count);
