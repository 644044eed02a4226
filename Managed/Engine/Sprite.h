// Sprites as scripts read them: geometry, texture-space rectangles and the packing rules; the
// sprite renderer's sprite and tint; the data helpers the UI builds image meshes from; and the bones of a
// deformed sprite's skeleton.
#pragma once
#include "Managed/Engine/Quaternion.h"
#include "Managed/Engine/Rect.h"
#include "Managed/Engine/Renderer.h"
#include "Managed/Engine/Texture2D.h"
#include "Managed/Engine/Vector.h"
#include "Runtime/Geometry/AABB.h"
#include "Runtime/Math/Vector4.h"
#include "Runtime/Transform/RectTransform.h"

namespace VexalEngine
{
class Sprite;
} // namespace VexalEngine

namespace VexalEngine::icalls
{
VX_MANAGED_ICALL(Sprite_GetPackingMode, "VexalEngine.Sprite::GetPackingMode()", int32_t (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(Sprite_GetPacked, "VexalEngine.Sprite::GetPacked()", int32_t (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(Sprite_GetTextureRect_Injected, "VexalEngine.Sprite::GetTextureRect_Injected(VexalEngine.Rect&)", void (*)(ScriptingObjectPtr, Rectf*));
VX_MANAGED_ICALL(Sprite_GetInnerUVs_Injected, "VexalEngine.Sprite::GetInnerUVs_Injected(VexalEngine.Vector4&)", void (*)(ScriptingObjectPtr, Vector4f*));
VX_MANAGED_ICALL(Sprite_GetOuterUVs_Injected, "VexalEngine.Sprite::GetOuterUVs_Injected(VexalEngine.Vector4&)", void (*)(ScriptingObjectPtr, Vector4f*));
VX_MANAGED_ICALL(Sprite_GetPadding_Injected, "VexalEngine.Sprite::GetPadding_Injected(VexalEngine.Vector4&)", void (*)(ScriptingObjectPtr, Vector4f*));
VX_MANAGED_ICALL(Sprite_get_rect_Injected, "VexalEngine.Sprite::get_rect_Injected(VexalEngine.Rect&)", void (*)(ScriptingObjectPtr, Rectf*));
VX_MANAGED_ICALL(Sprite_get_border_Injected, "VexalEngine.Sprite::get_border_Injected(VexalEngine.Vector4&)", void (*)(ScriptingObjectPtr, Vector4f*));
VX_MANAGED_ICALL(Sprite_get_texture, "VexalEngine.Sprite::get_texture()", ScriptingObjectPtr (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(Sprite_get_pixelsPerUnit, "VexalEngine.Sprite::get_pixelsPerUnit()", float (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(Sprite_get_pivot_Injected, "VexalEngine.Sprite::get_pivot_Injected(VexalEngine.Vector2&)", void (*)(ScriptingObjectPtr, Vector2f*));
VX_MANAGED_ICALL(Sprite_get_bounds_Injected, "VexalEngine.Sprite::get_bounds_Injected(VexalEngine.Bounds&)", void (*)(ScriptingObjectPtr, AABB*));
VX_MANAGED_ICALL(Sprite_get_associatedAlphaSplitTexture, "VexalEngine.Sprite::get_associatedAlphaSplitTexture()", ScriptingObjectPtr (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(Sprite_get_vertices, "VexalEngine.Sprite::get_vertices()", ScriptingArrayPtr (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(Sprite_get_triangles, "VexalEngine.Sprite::get_triangles()", ScriptingArrayPtr (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(Sprite_get_uv, "VexalEngine.Sprite::get_uv()", ScriptingArrayPtr (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(SpriteRenderer_get_sprite, "VexalEngine.SpriteRenderer::get_sprite()", ScriptingObjectPtr (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(SpriteRenderer_set_sprite, "VexalEngine.SpriteRenderer::set_sprite(VexalEngine.Sprite)", void (*)(ScriptingObjectPtr, ScriptingObjectPtr));
VX_MANAGED_ICALL(SpriteRenderer_get_color_Injected, "VexalEngine.SpriteRenderer::get_color_Injected(VexalEngine.Color&)",
                 void (*)(ScriptingObjectPtr, ColorRGBAf*));
VX_MANAGED_ICALL(SpriteRenderer_set_color_Injected, "VexalEngine.SpriteRenderer::set_color_Injected(VexalEngine.Color&)",
                 void (*)(ScriptingObjectPtr, const ColorRGBAf*));
} // namespace VexalEngine::icalls

namespace VexalEngine
{
#define VX_VALUES_SpritePackingMode(V) V(Tight, 0) V(Rectangle, 1)
VX_ENUM(SpritePackingMode, int32_t, "VexalEngine", "SpritePackingMode", "VexalEngine.CoreModule.dll")

#define VX_MEMBERS_Sprite(F, S, M, X) \
    M(".ctor", &Sprite::Ctor, MethodAttr::Private | MethodAttr::RTSpecialName) \
    M("get_packed", &Sprite::get_packed, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_packingMode", &Sprite::get_packingMode, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_textureRect", &Sprite::get_textureRect, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_rect", &Sprite::get_rect, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_border", &Sprite::get_border, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_texture", &Sprite::get_texture, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_pixelsPerUnit", &Sprite::get_pixelsPerUnit, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_pivot", &Sprite::get_pivot, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_bounds", &Sprite::get_bounds, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_associatedAlphaSplitTexture", &Sprite::get_associatedAlphaSplitTexture, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_vertices", &Sprite::get_vertices, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_triangles", &Sprite::get_triangles, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_uv", &Sprite::get_uv, MethodAttr::Public | MethodAttr::SpecialName)
class Sprite : public Object
{
    VX_CLASS(Sprite, Object, "VexalEngine", "Sprite", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Sealed)
    void Ctor() {}
    bool get_packed() { return icalls::Sprite_GetPacked(this) == 1; }
    SpritePackingMode get_packingMode() { return SpritePackingMode(icalls::Sprite_GetPackingMode(this)); }
    // A tightly packed sprite has no rectangle in its atlas: all zero.
    Rect get_textureRect()
    {
        if (get_packed() && get_packingMode() != SpritePackingMode::Rectangle)
            return Rect{};
        Rect rect{};
        icalls::Sprite_GetTextureRect_Injected(this, reinterpret_cast<Rectf*>(&rect));
        return rect;
    }
    Rect get_rect()
    {
        Rect rect{};
        icalls::Sprite_get_rect_Injected(this, reinterpret_cast<Rectf*>(&rect));
        return rect;
    }
    Vector4 get_border() { return Read(icalls::Sprite_get_border_Injected); }
    Vector4 GetInnerUVs() { return Read(icalls::Sprite_GetInnerUVs_Injected); }
    Vector4 GetOuterUVs() { return Read(icalls::Sprite_GetOuterUVs_Injected); }
    Vector4 GetPadding() { return Read(icalls::Sprite_GetPadding_Injected); }
    Texture2D* get_texture() { return static_cast<Texture2D*>(FromScripting(icalls::Sprite_get_texture(this))); }
    float get_pixelsPerUnit() { return icalls::Sprite_get_pixelsPerUnit(this); }
    Vector2 get_pivot()
    {
        Vector2 pivot{};
        icalls::Sprite_get_pivot_Injected(this, reinterpret_cast<Vector2f*>(&pivot));
        return pivot;
    }
    Bounds get_bounds()
    {
        Bounds bounds{};
        icalls::Sprite_get_bounds_Injected(this, reinterpret_cast<AABB*>(&bounds));
        return bounds;
    }
    Texture2D* get_associatedAlphaSplitTexture() { return static_cast<Texture2D*>(FromScripting(icalls::Sprite_get_associatedAlphaSplitTexture(this))); }
    // Copies of the sprite's own mesh: positions, 16-bit triangle indices and UVs.
    vexrt::ArrayOf<Vector2>* get_vertices() { return reinterpret_cast<vexrt::ArrayOf<Vector2>*>(icalls::Sprite_get_vertices(this)); }
    vexrt::ArrayOf<uint16_t>* get_triangles() { return reinterpret_cast<vexrt::ArrayOf<uint16_t>*>(icalls::Sprite_get_triangles(this)); }
    vexrt::ArrayOf<Vector2>* get_uv() { return reinterpret_cast<vexrt::ArrayOf<Vector2>*>(icalls::Sprite_get_uv(this)); }

private:
    template <class Call>
    Vector4 Read(Call& call)
    {
        Vector4 value{};
        call(this, reinterpret_cast<Vector4f*>(&value));
        return value;
    }
};

#define VX_MEMBERS_SpriteRenderer(F, S, M, X) \
    M("get_sprite", &SpriteRenderer::get_sprite, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_sprite", &SpriteRenderer::set_sprite, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_color", &SpriteRenderer::get_color, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_color", &SpriteRenderer::set_color, MethodAttr::Public | MethodAttr::SpecialName)
class SpriteRenderer : public Renderer
{
    VX_CLASS(SpriteRenderer, Renderer, "VexalEngine", "SpriteRenderer", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Sealed)
    Sprite* get_sprite() { return static_cast<Sprite*>(FromScripting(icalls::SpriteRenderer_get_sprite(this))); }
    void set_sprite(Sprite* value) { icalls::SpriteRenderer_set_sprite(this, ToScripting(value)); }
    Color get_color()
    {
        Color color{};
        icalls::SpriteRenderer_get_color_Injected(this, reinterpret_cast<ColorRGBAf*>(&color));
        return color;
    }
    void set_color(Color value) { icalls::SpriteRenderer_set_color_Injected(this, reinterpret_cast<const ColorRGBAf*>(&value)); }
};
} // namespace VexalEngine

namespace VexalEngine::Sprites
{
// What the UI builds image meshes from; a null sprite raises before any engine call.
#define VX_MEMBERS_DataUtility(F, S, M, X) \
    M("GetInnerUV", &DataUtility::GetInnerUV, MethodAttr::Public) \
    M("GetOuterUV", &DataUtility::GetOuterUV, MethodAttr::Public) \
    M("GetPadding", &DataUtility::GetPadding, MethodAttr::Public) \
    M("GetMinSize", &DataUtility::GetMinSize, MethodAttr::Public)
class DataUtility : public vexrt::Object
{
    VX_CLASS(DataUtility, vexrt::Object, "VexalEngine.Sprites", "DataUtility", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Sealed)
    static Vector4 GetInnerUV(Sprite* sprite) { return Require(sprite)->GetInnerUVs(); }
    static Vector4 GetOuterUV(Sprite* sprite) { return Require(sprite)->GetOuterUVs(); }
    static Vector4 GetPadding(Sprite* sprite) { return Require(sprite)->GetPadding(); }
    // The border's left plus right and bottom plus top, read once per component in the order x, z, y, w.
    static Vector2 GetMinSize(Sprite* sprite)
    {
        Require(sprite);
        const float x = sprite->get_border().x, z = sprite->get_border().z;
        const float y = sprite->get_border().y, w = sprite->get_border().w;
        return Vector2{x + z, y + w};
    }

private:
    static Sprite* Require(Sprite* sprite)
    {
        if (sprite == nullptr)
            vexrt::Raise<vexrt::NullReferenceException>(nullptr);
        return sprite;
    }
};
} // namespace VexalEngine::Sprites

namespace VexalEngine::Experimental::U2D
{
namespace FieldAttr = vexrt::FieldAttr;
namespace TypeAttr = vexrt::TypeAttr;
// One bone of a deformed sprite's skeleton; the parent is an index into the same list.
#define VX_MEMBERS_SpriteBone(F, S, M, X) \
    F(vexrt::String*, m_Name, FieldAttr::Private) \
    F(Vector3, m_Position, FieldAttr::Private) \
    F(Quaternion, m_Rotation, FieldAttr::Private) \
    F(float, m_Length, FieldAttr::Private) \
    F(int32_t, m_ParentId, FieldAttr::Private)
struct SpriteBone
{
    VX_STRUCT(SpriteBone, "VexalEngine.Experimental.U2D", "SpriteBone", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Serializable)
};
} // namespace VexalEngine::Experimental::U2D
