#pragma once
// Integer outlines of the composite collider: body-space coordinates scaled by 1e7 and
// truncated, the form the polygon clipper unites exactly.
#include <cstdint>
#include "Runtime/2D/Polygon2D.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Serialize/SerializeTypes.h"
#include "Runtime/Utilities/DynamicArray.h"

struct IntPoint
{
    int64_t X;
    int64_t Y;
    DECLARE_SERIALIZE_OPTIMIZE_TRANSFER(IntPoint)
};

template <class TransferFunction>
void IntPoint::Transfer(TransferFunction& transfer)
{
    TRANSFER(X);
    TRANSFER(Y);
}

typedef dynamic_array<IntPoint> IntPath;
typedef dynamic_array<IntPath> IntPaths;

inline constexpr double kCompositeScale = 10000000.0;
inline constexpr float kCompositeInverseScale = 1e-7f;

enum class ClipFill
{
    kNonZero,
    kEvenOdd,
};

// One path per polygon path: (p + offset) through `m`, scaled and truncated toward zero.
void ToIntPaths(const Polygon2D& polygon, IntPaths& out, const Matrix4x4f& m, const Vector2f& offset);
// All paths as closed subjects united with the non-zero rule, then cleaned at distance 1.415.
void UnionPaths(const IntPaths& in, IntPaths& out);
void FromIntPaths(const IntPaths& paths, Polygon2D& out, float scale);
// The union of closed paths added as subjects or clips, `fill` for both; the clipper drops
// paths of fewer than 3 points.
void UniteClosedPaths(const IntPaths& in, IntPaths& out, ClipFill fill, bool asClip);
