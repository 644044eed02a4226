// The records a text layout and the UI meshes are made of: the UI vertex, and the per-character
// and per-line results of a layout.
#pragma once
#include "Managed/Engine/ValueTypes.h"
#include "Managed/Engine/Vector.h"

namespace VexalEngine
{
inline constexpr const char* kTextRenderingModuleImage = "VexalEngine.TextRenderingModule.dll";

#define VX_MEMBERS_UIVertex(F, S, M, X) \
    F(Vector3, position, FieldAttr::Public) \
    F(Vector3, normal, FieldAttr::Public) \
    F(Vector4, tangent, FieldAttr::Public) \
    F(Color32, color, FieldAttr::Public) \
    F(Vector2, uv0, FieldAttr::Public) \
    F(Vector2, uv1, FieldAttr::Public) \
    F(Vector2, uv2, FieldAttr::Public) \
    F(Vector2, uv3, FieldAttr::Public) \
    X(ReadOnlyStatic<&UIVertex::s_DefaultColor, "s_DefaultColor">) \
    X(ReadOnlyStatic<&UIVertex::s_DefaultTangent, "s_DefaultTangent">) \
    X(ReadOnlyStatic<&UIVertex::simpleVert, "simpleVert">)
struct UIVertex
{
    VX_STRUCT(UIVertex, "VexalEngine", "UIVertex", kTextRenderingModuleImage, TypeAttr::Public)
    static Color32 s_DefaultColor;
    static Vector4 s_DefaultTangent;
    static UIVertex simpleVert;
};
static_assert(sizeof(UIVertex) == 76, "the native vertex streams read the managed records as they are");
inline Color32 UIVertex::s_DefaultColor{255, 255, 255, 255};
inline Vector4 UIVertex::s_DefaultTangent{1.0f, 0.0f, 0.0f, -1.0f};
inline UIVertex UIVertex::simpleVert{{0, 0, 0}, {0, 0, -1}, {1.0f, 0.0f, 0.0f, -1.0f}, {255, 255, 255, 255}, {0, 0}, {0, 0}, {0, 0}, {0, 0}};

#define VX_MEMBERS_UICharInfo(F, S, M, X) \
    F(Vector2, cursorPos, FieldAttr::Public) \
    F(float, charWidth, FieldAttr::Public)
struct UICharInfo
{
    VX_STRUCT(UICharInfo, "VexalEngine", "UICharInfo", kTextRenderingModuleImage, TypeAttr::Public)
};
static_assert(sizeof(UICharInfo) == 12);

#define VX_MEMBERS_UILineInfo(F, S, M, X) \
    F(int32_t, startCharIdx, FieldAttr::Public) \
    F(int32_t, height, FieldAttr::Public) \
    F(float, topY, FieldAttr::Public) \
    F(float, leading, FieldAttr::Public)
struct UILineInfo
{
    VX_STRUCT(UILineInfo, "VexalEngine", "UILineInfo", kTextRenderingModuleImage, TypeAttr::Public)
};
static_assert(sizeof(UILineInfo) == 16);
} // namespace VexalEngine
