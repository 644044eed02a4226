#pragma once
// TransformVertices: the per-vertex work of dynamic batching. Positions (and optionally
// normals and tangents) go to world space; constant normals, tangents and a 32-bit value can
// be emitted for meshes that lack them; sprites can be mirrored; the other bytes of each
// vertex are copied unchanged. Output per vertex: position, normal, tangent, constant value,
// copied words, 8 zero bytes — each as flagged.
#include <cstdint>
#include "Runtime/Math/Matrix4x4.h"

enum TransformVerticesFlags : uint64_t
{
    kTransformNormal = 0x1,
    kTransformTangent = 0x2,
    kTransformTangentAfterNormal = 0x4, // tangent at byte 24 when only tangents are transformed
    kEmitConstantNormal = 0x8,
    kEmitConstantValue = 0x10,
    kEmitZeroPadding = 0x20,
    kEmitConstantTangent = 0x40,
    kNormalsByInverseTranspose = 0x80,
    kNegateConstantNormalAndTangent = 0x100,
    kMirrorX = 0x200,
    kMirrorY = 0x400,
};
// The constant value sits in the flags' high 32 bits.
inline uint64_t TransformVerticesConstant(uint32_t value) { return uint64_t(value) << 32; }

void TransformVertices(void* destination, const Matrix4x4f& world, uint32_t vertexCount, const void* source, uint32_t sourceStride, const void* copySource,
                       uint32_t copyStride, uint32_t copySize, uint64_t flags);
// The bytes one output vertex takes for these flags and copy size.
uint32_t TransformedVertexSize(uint64_t flags, uint32_t copySize);
