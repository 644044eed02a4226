#include "Runtime/Graphics/SpriteFrame/SpriteBindings.h"
#include "Runtime/Graphics/SpriteFrame/Sprite.h"
#include "Runtime/Graphics/SpriteFrame/SpriteDataAccess.h"

namespace SpriteBindings
{
namespace
{
Sprite& Self(ScriptingObjectPtr self) { return *RequireNativeObject<Sprite>(self); }
int32_t SettingsBit(ScriptingObjectPtr self, uint32_t bit) { return (Self(self).GetRenderData().settingsRaw & bit) != 0 ? 1 : 0; }
ScriptingObjectPtr WrapperOf(const PPtr<Texture2D>& texture) { return Scripting::ScriptingWrapperFor(texture.Get()); }
} // namespace

int32_t GetPackingMode(ScriptingObjectPtr self) { return SettingsBit(self, kSpriteSettingPackingMode); }
int32_t GetPacked(ScriptingObjectPtr self) { return SettingsBit(self, kSpriteSettingPacked); }
void GetTextureRect_Injected(ScriptingObjectPtr self, Rectf* out) { *out = Self(self).GetRenderData().textureRect; }
void GetInnerUVs_Injected(ScriptingObjectPtr self, Vector4f* out) { *out = Self(self).GetInnerUVs(); }
void GetOuterUVs_Injected(ScriptingObjectPtr self, Vector4f* out) { *out = Self(self).GetOuterUVs(); }
void GetPadding_Injected(ScriptingObjectPtr self, Vector4f* out) { *out = Self(self).GetPadding(); }
void get_bounds_Injected(ScriptingObjectPtr self, AABB* out) { *out = Self(self).GetBounds(false, false, false); }
void get_rect_Injected(ScriptingObjectPtr self, Rectf* out) { *out = Self(self).GetRect(); }
void get_border_Injected(ScriptingObjectPtr self, Vector4f* out) { *out = Self(self).GetBorder(); }
ScriptingObjectPtr get_texture(ScriptingObjectPtr self) { return WrapperOf(Self(self).GetRenderData().texture); }
float get_pixelsPerUnit(ScriptingObjectPtr self) { return Self(self).GetPixelsToUnits(); }
ScriptingObjectPtr get_associatedAlphaSplitTexture(ScriptingObjectPtr self) { return WrapperOf(Self(self).GetRenderData().alphaTexture); }

void get_pivot_Injected(ScriptingObjectPtr self, Vector2f* out)
{
    const Sprite& sprite = Self(self);
    *out = Vector2f(sprite.GetRect().width * sprite.GetPivot().x, sprite.GetRect().height * sprite.GetPivot().y);
}

ScriptingArrayPtr get_vertices(ScriptingObjectPtr self) { return SpriteAccessLegacy::GetSpriteVertices(Self(self)); }
ScriptingArrayPtr get_triangles(ScriptingObjectPtr self) { return SpriteAccessLegacy::GetSpriteIndices(Self(self)); }
ScriptingArrayPtr get_uv(ScriptingObjectPtr self) { return SpriteAccessLegacy::GetSpriteUVs(Self(self)); }
} // namespace SpriteBindings
