// Components beside a graphic that rewrite the mesh it generated: the common base, and the
// shadow, outline and position-as-second-UV effects.
#pragma once
#include "Managed/Packages/UI/Core/Graphic.h"

namespace VexalEngine::UI
{
#define VX_MEMBERS_BaseMeshEffect(F, S, M, X) \
    F(Graphic*, m_Graphic, FieldAttr::Private | FieldAttr::NotSerialized) \
    M(".ctor", &BaseMeshEffect::Ctor, kProtected | MethodAttr::SpecialName | MethodAttr::RTSpecialName) \
    M("get_graphic", &BaseMeshEffect::get_graphic, kProtected | MethodAttr::SpecialName) \
    M("ModifyMesh", static_cast<void (BaseMeshEffect::*)(Mesh*)>(&BaseMeshEffect::ModifyMesh), MethodAttr::Public | MethodAttr::Virtual) \
    M("ModifyMesh", static_cast<void (BaseMeshEffect::*)(VertexHelper*)>(&BaseMeshEffect::ModifyMesh), \
      MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Abstract) \
    X(vexrt::Implements<IMeshModifier>)
class BaseMeshEffect : public EventSystems::UIBehaviour
{
    VX_CLASS(BaseMeshEffect, EventSystems::UIBehaviour, "VexalEngine.UI", "BaseMeshEffect", kUIImage, TypeAttr::Public | TypeAttr::Abstract)
    void Ctor() { MonoBehaviour::Ctor(); }

    Graphic* get_graphic();
    // Through a builder made from the mesh, written back also when the effect fails.
    virtual void ModifyMesh(Mesh* mesh);
    virtual void ModifyMesh(VertexHelper* vh) = 0;

protected:
    void OnEnable() override { DirtyGraphic(); }
    void OnDisable() override { DirtyGraphic(); }
    void OnDidApplyAnimationProperties() override { DirtyGraphic(); }

private:
    void DirtyGraphic();
};

// Kept for old effects; meshes are rewritten through BaseMeshEffect now.
#define VX_MEMBERS_BaseVertexEffect(F, S, M, X) M(".ctor", &BaseVertexEffect::Ctor, kProtected | MethodAttr::SpecialName | MethodAttr::RTSpecialName)
class __attribute__((deprecated("Use BaseMeshEffect instead"))) BaseVertexEffect : public vexrt::Object
{
    VX_CLASS(BaseVertexEffect, vexrt::Object, "VexalEngine.UI", "BaseVertexEffect", kUIImage, TypeAttr::Public | TypeAttr::Abstract)
    void Ctor() {}
};

// Kept for old effects; meshes are rewritten through IMeshModifier now.
struct IVertexModifierTable
{
};
#define VX_MEMBERS_IVertexModifier(F, S, M, X)
struct [[deprecated("Use IMeshModifier instead")]] IVertexModifier
{
    using VTable = IVertexModifierTable;
    VX_INTERFACE(IVertexModifier, "VexalEngine.UI", "IVertexModifier", kUIImage)
    template <class T>
    static constexpr VTable kTableFor = {};
};

#define VX_MEMBERS_Shadow(F, S, M, X) \
    F(Color, m_EffectColor, FieldAttr::Private, SerializeField) \
    F(Vector2, m_EffectDistance, FieldAttr::Private, SerializeField) \
    F(bool, m_UseGraphicAlpha, FieldAttr::Private, SerializeField) \
    M(".ctor", &Shadow::Ctor, kProtected | MethodAttr::SpecialName | MethodAttr::RTSpecialName) \
    M("get_effectColor", &Shadow::get_effectColor, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_effectColor", &Shadow::set_effectColor, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_effectDistance", &Shadow::get_effectDistance, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_effectDistance", &Shadow::set_effectDistance, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_useGraphicAlpha", &Shadow::get_useGraphicAlpha, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_useGraphicAlpha", &Shadow::set_useGraphicAlpha, MethodAttr::Public | MethodAttr::SpecialName) \
    M("ApplyShadowZeroAlloc", &Shadow::ApplyShadowZeroAlloc, kProtected)
// A copy of the mesh drawn behind it, offset and tinted.
class Shadow : public BaseMeshEffect
{
    VX_CLASS(Shadow, BaseMeshEffect, "VexalEngine.UI", "Shadow", kUIImage, TypeAttr::Public)
    void Ctor();

    Color get_effectColor() const { return m_EffectColor; }
    void set_effectColor(Color value);
    Vector2 get_effectDistance() const { return m_EffectDistance; }
    // Each axis is kept within 600 units.
    void set_effectDistance(Vector2 value);
    bool get_useGraphicAlpha() const { return m_UseGraphicAlpha; }
    void set_useGraphicAlpha(bool value);

    using BaseMeshEffect::ModifyMesh;
    void ModifyMesh(VertexHelper* vh) override;

protected:
    // Appends verts[start, end) unchanged and turns the originals into the offset shadow, so the
    // shadow draws first.
    void ApplyShadowZeroAlloc(UIVertexList* verts, Color color, int32_t start, int32_t end, float x, float y);
    void DirtyOwnGraphic();
};

#define VX_MEMBERS_Outline(F, S, M, X) M(".ctor", &Outline::Ctor, kProtected | MethodAttr::SpecialName | MethodAttr::RTSpecialName)
// Four shadows, one towards each diagonal.
class Outline : public Shadow
{
    VX_CLASS(Outline, Shadow, "VexalEngine.UI", "Outline", kUIImage, TypeAttr::Public)
    void Ctor() { Shadow::Ctor(); }
    using Shadow::ModifyMesh;
    void ModifyMesh(VertexHelper* vh) override;
};

#define VX_MEMBERS_PositionAsUV1(F, S, M, X) M(".ctor", &PositionAsUV1::Ctor, kProtected | MethodAttr::SpecialName | MethodAttr::RTSpecialName)
// Each vertex's x and y as its second texture coordinate.
class PositionAsUV1 : public BaseMeshEffect
{
    VX_CLASS(PositionAsUV1, BaseMeshEffect, "VexalEngine.UI", "PositionAsUV1", kUIImage, TypeAttr::Public)
    void Ctor() { BaseMeshEffect::Ctor(); }
    using BaseMeshEffect::ModifyMesh;
    void ModifyMesh(VertexHelper* vh) override;
};
} // namespace VexalEngine::UI
