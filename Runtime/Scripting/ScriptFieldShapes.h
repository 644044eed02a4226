#pragma once
// The stored shape of every value row of the script-field tables: type name, byte size,
// alignment and the named children of composite values, shared by the kinds that walk them.
#include <cstdint>
#include <iterator>
#include "Runtime/Scripting/TransferProgram.h"

namespace scriptfields
{
inline constexpr uint32_t kFlowStyle = 0x200000;

struct Child
{
    const char* name;
    const char* type;
    int32_t size; // 0: a nested node described by `children`
    const Child* children = nullptr;
    int childCount = 0;
    uint32_t metaFlags = 0;
};

struct NodeShape
{
    const char* type;
    int32_t size; // sized primitive; 0 for composites
    bool aligned;
    uint32_t extraMetaFlags;
    const Child* children;
    int childCount;
    int version;
};

inline constexpr Child kXYZ[] = {{"x", "float", 4}, {"y", "float", 4}, {"z", "float", 4}};
inline constexpr Child kXYZW[] = {{"x", "float", 4}, {"y", "float", 4}, {"z", "float", 4}, {"w", "float", 4}};
inline constexpr Child kXY[] = {{"x", "float", 4}, {"y", "float", 4}};
inline constexpr Child kIntXYZ[] = {{"x", "int", 4}, {"y", "int", 4}, {"z", "int", 4}};
inline constexpr Child kIntXY[] = {{"x", "int", 4}, {"y", "int", 4}};
inline constexpr Child kRGBA[] = {{"r", "float", 4}, {"g", "float", 4}, {"b", "float", 4}, {"a", "float", 4}};
inline constexpr Child kBounds[] = {{"m_Center", "Vector3f", 0, kXYZ, 3}, {"m_Extent", "Vector3f", 0, kXYZ, 3}};
inline constexpr Child kBoundsInt[] = {{"m_Position", "int3_storage", 0, kIntXYZ, 3, kFlowStyle}, {"m_Size", "int3_storage", 0, kIntXYZ, 3, kFlowStyle}};
inline constexpr Child kRect[] = {{"x", "float", 4}, {"y", "float", 4}, {"width", "float", 4}, {"height", "float", 4}};
inline constexpr Child kRectInt[] = {{"x", "int", 4}, {"y", "int", 4}, {"width", "int", 4}, {"height", "int", 4}};
inline constexpr Child kMatrix[] = {{"e00", "float", 4}, {"e01", "float", 4}, {"e02", "float", 4}, {"e03", "float", 4}, {"e10", "float", 4}, {"e11", "float", 4}, {"e12", "float", 4}, {"e13", "float", 4}, {"e20", "float", 4}, {"e21", "float", 4}, {"e22", "float", 4}, {"e23", "float", 4}, {"e30", "float", 4}, {"e31", "float", 4}, {"e32", "float", 4}, {"e33", "float", 4}};
inline constexpr Child kColor32[] = {{"rgba", "unsigned int", 4}};
inline constexpr Child kLayerMask[] = {{"m_Bits", "unsigned int", 4, nullptr, 0, 0x400001}};
inline constexpr Child kPropertyName[] = {{"id", "int", 4}};

inline constexpr NodeShape kShapes[] = {
    /* Int32 */ {"int", 4, false, 0, nullptr, 0, 0},
    /* Boolean */ {"UInt8", 1, true, 0, nullptr, 0, 0},
    /* Single */ {"float", 4, false, 0, nullptr, 0, 0},
    /* String */ {"string", 0, false, 0, nullptr, 0, 0},
    /* Vector3 */ {"Vector3f", 0, false, 0, kXYZ, 3, 0},
    /* Vector3Int */ {"int3_storage", 0, false, kFlowStyle, kIntXYZ, 3, 0},
    /* Vector2 */ {"Vector2f", 0, false, kFlowStyle, kXY, 2, 0},
    /* Vector2Int */ {"int2_storage", 0, false, kFlowStyle, kIntXY, 2, 0},
    /* Quaternion */ {"Quaternionf", 0, false, 0, kXYZW, 4, 0},
    /* Color */ {"ColorRGBA", 0, false, 0, kRGBA, 4, 0},
    /* Bounds */ {"AABB", 0, false, 0, kBounds, 2, 0},
    /* BoundsInt */ {"BoundsInt", 0, false, 0, kBoundsInt, 2, 0},
    /* Byte */ {"UInt8", 1, true, 0, nullptr, 0, 0},
    /* Int16 */ {"SInt16", 2, true, 0, nullptr, 0, 0},
    /* Int64 */ {"SInt64", 8, false, 0, nullptr, 0, 0},
    /* Char */ {"UInt16", 2, true, 0, nullptr, 0, 0},
    /* Vector4 */ {"Vector4f", 0, false, 0, kXYZW, 4, 0},
    /* Rect */ {"Rectf", 0, false, 0, kRect, 4, 0},
    /* RectInt */ {"RectInt", 0, false, 0, kRectInt, 4, 0},
    /* Matrix4x4 */ {"Matrix4x4f", 0, false, 0, kMatrix, 16, 0},
    /* Color32 */ {"ColorRGBA", 0, false, 0, kColor32, 1, 0},
    /* LayerMask */ {"BitField", 0, false, 0, kLayerMask, 1, 2},
    /* PropertyName */ {"string", 0, false, 0, kPropertyName, 1, 0},
    /* AnimationCurve */ {nullptr, 0, false, 0, nullptr, 0, 0},
    /* Gradient */ {nullptr, 0, false, 0, nullptr, 0, 0},
    /* RectOffset */ {nullptr, 0, false, 0, nullptr, 0, 0},
    /* SByte */ {"SInt8", 1, true, 0, nullptr, 0, 0},
    /* UInt16 */ {"UInt16", 2, true, 0, nullptr, 0, 0},
    /* UInt32 */ {"unsigned int", 4, false, 0, nullptr, 0, 0},
    /* UInt64 */ {"UInt64", 8, false, 0, nullptr, 0, 0},
    /* Double */ {"double", 8, false, 0, nullptr, 0, 0},
};
static_assert(std::size(kShapes) == kFixedRowCount, "one shape per row");
} // namespace scriptfields
