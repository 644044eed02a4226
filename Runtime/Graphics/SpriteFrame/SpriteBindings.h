#pragma once
// Native halves of the managed sprite's read-only calls: its rectangles, border, pivot and
// UVs, its textures, and copies of its mesh.
#include "Runtime/Scripting/Bindings/BindingHelpers.h"
#include "Runtime/Scripting/Bindings/InternalCallRegistration.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Transform/RectTransform.h"

namespace SpriteBindings
{
int32_t GetPackingMode(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Sprite::GetPackingMode", GetPackingMode);
int32_t GetPacked(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Sprite::GetPacked", GetPacked);
void GetTextureRect_Injected(ScriptingObjectPtr self, Rectf* out);
VX_INTERNAL_CALL("VexalEngine.Sprite::GetTextureRect_Injected", GetTextureRect_Injected);
void GetInnerUVs_Injected(ScriptingObjectPtr self, Vector4f* out);
VX_INTERNAL_CALL("VexalEngine.Sprite::GetInnerUVs_Injected", GetInnerUVs_Injected);
void GetOuterUVs_Injected(ScriptingObjectPtr self, Vector4f* out);
VX_INTERNAL_CALL("VexalEngine.Sprite::GetOuterUVs_Injected", GetOuterUVs_Injected);
void GetPadding_Injected(ScriptingObjectPtr self, Vector4f* out);
VX_INTERNAL_CALL("VexalEngine.Sprite::GetPadding_Injected", GetPadding_Injected);
void get_bounds_Injected(ScriptingObjectPtr self, AABB* out);
VX_INTERNAL_CALL("VexalEngine.Sprite::get_bounds_Injected", get_bounds_Injected);
void get_rect_Injected(ScriptingObjectPtr self, Rectf* out);
VX_INTERNAL_CALL("VexalEngine.Sprite::get_rect_Injected", get_rect_Injected);
void get_border_Injected(ScriptingObjectPtr self, Vector4f* out);
VX_INTERNAL_CALL("VexalEngine.Sprite::get_border_Injected", get_border_Injected);
ScriptingObjectPtr get_texture(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Sprite::get_texture", get_texture);
float get_pixelsPerUnit(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Sprite::get_pixelsPerUnit", get_pixelsPerUnit);
ScriptingObjectPtr get_associatedAlphaSplitTexture(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Sprite::get_associatedAlphaSplitTexture", get_associatedAlphaSplitTexture);
// The pivot in pixels of the sprite's rectangle.
void get_pivot_Injected(ScriptingObjectPtr self, Vector2f* out);
VX_INTERNAL_CALL("VexalEngine.Sprite::get_pivot_Injected", get_pivot_Injected);
ScriptingArrayPtr get_vertices(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Sprite::get_vertices", get_vertices);
ScriptingArrayPtr get_triangles(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Sprite::get_triangles", get_triangles);
ScriptingArrayPtr get_uv(ScriptingObjectPtr self);
VX_INTERNAL_CALL("VexalEngine.Sprite::get_uv", get_uv);
} // namespace SpriteBindings
