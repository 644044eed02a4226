#pragma once
// Turns an ordered list of points and a line settings block into a camera- or
// transform-facing triangle strip, with mitred or rounded corners, round caps, width from a
// curve and colour from a gradient. Runs on job threads; writes straight into mapped memory.
// The point preparation and the two vertex writers are shared with particle trails.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include "Runtime/2D/LineParameters.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Math/Vector4.h"

// The working arrays of one run, E = count entries (miters: E - 2).
struct LineBuildData
{
    Vector4f* points = nullptr;
    float* segmentLengths = nullptr;
    float* widthRatios = nullptr;
    Vector2f* normals = nullptr;
    Vector2f* miters = nullptr;
    int32_t numCornerVertices = 0;
    int32_t numCapVertices = 0;
    int64_t count = 0;
    int32_t facingTransform = 0;
    bool loop = false;
};

// The two vertex layouts, tightly packed.
enum : uint32_t
{
    kLineVertexSize = 24,    // position, colour, uv
    kLitLineVertexSize = 52, // position, normal, tangent, colour, uv
};

// The five working arrays of `entries` points in one 16-byte aligned block: its size, and
// the arrays placed in it.
size_t LineBuildDataBytes(int64_t entries);
void PlaceLineBuildData(LineBuildData& data, uint8_t* block, int64_t entries);

// Fills the arrays of `data` (count, loop, facing and the corner and cap counts set, count at
// least 2) from the positions: a loop's N positions take entries 1..N and wrap around them.
void PrepareLinePoints(LineBuildData& data, float& totalLength, const Matrix4x4f& toAlignment, const Vector3f* positions, float widthMultiplier);

// Writes the whole strip through `cursor` and advances it. `positionCount` is the caller's
// working count (positions + 1 for a loop); `widthFactors` may be null (1 everywhere).
void GenerateLineGeometry(uint8_t*& cursor, const LineParameters& parameters, const Matrix4x4f& toAlignment, const Matrix4x4f& fromAlignment,
                          const Vector3f* positions, const float* widthFactors, int32_t positionCount, bool loop, float depthBias);

// Inline: they run once per vertex. The cursor is read once and written once, so the
// byte stores need not reload it.
inline void WriteLineVertex(uint8_t*& cursor, const Matrix4x4f& fromAlignment, const Vector3f& point, ColorRGBA32 color, float u, float v)
{
    uint8_t* at = cursor;
    cursor = at + kLineVertexSize;
    const Vector3f p = fromAlignment.MultiplyPoint3(point);
    const uint32_t packed = color.GetUInt32();
    std::memcpy(at, &p.x, 4);
    std::memcpy(at + 4, &p.y, 4);
    std::memcpy(at + 8, &p.z, 4);
    std::memcpy(at + 12, &packed, 4);
    std::memcpy(at + 16, &u, 4);
    std::memcpy(at + 20, &v, 4);
}

inline void WriteLitLineVertex(uint8_t*& cursor, const Matrix4x4f& fromAlignment, const Vector3f& point, ColorRGBA32 color, float u, const Vector2f& across,
                               float v)
{
    uint8_t* at = cursor;
    cursor = at + kLitLineVertexSize;
    const Vector3f p = fromAlignment.MultiplyPoint3(point);
    const Vector3f x = fromAlignment.GetAxisX(), y = fromAlignment.GetAxisY(), z = fromAlignment.GetAxisZ();
    const float values[13] = {p.x, p.y, p.z, z.x, z.y, z.z, x.x * across.y - y.x * across.x, x.y * across.y - y.y * across.x, x.z * across.y - y.z * across.x, 1.0f, 0.0f, u, v};
    const uint32_t packed = color.GetUInt32();
    std::memcpy(at, values, 40);
    std::memcpy(at + 40, &packed, 4);
    std::memcpy(at + 44, values + 11, 8);
}

ColorRGBA32 EvaluateGradientColor32(const Gradient& gradient, float t);

// The vertices a run writes for P working positions (0 below two).
int64_t CalculateLineVertexCount(int64_t workingPositions, int32_t cornerVertices, int32_t capVertices, bool loop);
