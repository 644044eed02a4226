// A graphic that draws a texture, or a rectangle of it, as one quad.
#pragma once
#include "Managed/Packages/UI/Core/MaskableGraphic.h"

namespace VexalEngine::UI
{
#define VX_MEMBERS_RawImage(F, S, M, X) \
    F(Texture*, m_Texture, FieldAttr::Private, SerializeField) \
    F(Rect, m_UVRect, FieldAttr::Private, SerializeField) \
    M(".ctor", &RawImage::Ctor, kProtected | MethodAttr::SpecialName | MethodAttr::RTSpecialName) \
    M("get_texture", &RawImage::get_texture, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_texture", &RawImage::set_texture, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_uvRect", &RawImage::get_uvRect, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_uvRect", &RawImage::set_uvRect, MethodAttr::Public | MethodAttr::SpecialName)
class RawImage : public MaskableGraphic
{
    VX_CLASS(RawImage, MaskableGraphic, "VexalEngine.UI", "RawImage", kUIImage, TypeAttr::Public)
    void Ctor()
    {
        m_UVRect = Rect{0, 0, 1, 1};
        MaskableGraphic::Ctor();
        set_useLegacyMeshGeneration(false);
    }

    Texture* get_texture() { return m_Texture; }
    void set_texture(Texture* value);
    Rect get_uvRect() const { return m_UVRect; }
    void set_uvRect(Rect value);
    // Its texture, else the material's, else white.
    Texture* get_mainTexture() override;

protected:
    void OnPopulateMesh(VertexHelper* vh) override;
    using MaskableGraphic::OnPopulateMesh;
};
} // namespace VexalEngine::UI
