#include "Managed/Packages/UI/Core/RawImage.h"

namespace VexalEngine::UI
{
using EventSystems::IsNull;

Texture* RawImage::get_mainTexture()
{
    if (!IsNull(m_Texture))
        return m_Texture;
    Material* material = get_material();
    if (!IsNull(material) && !IsNull(material->get_mainTexture()))
        return material->get_mainTexture();
    return s_WhiteTexture;
}

void RawImage::set_texture(Texture* value)
{
    if (VexalEngine::Object::op_Equality(m_Texture, value))
        return;
    m_Texture = value;
    SetVerticesDirty();
    SetMaterialDirty();
}

void RawImage::set_uvRect(Rect value)
{
    if (Rect::op_Equality(m_UVRect, value))
        return;
    m_UVRect = value;
    SetVerticesDirty();
}

void RawImage::OnPopulateMesh(VertexHelper* vh)
{
    vexrt::Ref(vh)->Clear();
    if (IsNull(get_mainTexture()))
        return;
    const Rect r = GetPixelAdjustedRect();
    const Vector4 v{r.x, r.y, r.x + r.width, r.y + r.height};
    const Color32 color32 = Color32::FromColor(get_color());
    const Rect uv = m_UVRect;
    vh->AddVert(Vector3{v.x, v.y, 0}, color32, Vector2{uv.get_xMin(), uv.get_yMin()});
    vh->AddVert(Vector3{v.x, v.w, 0}, color32, Vector2{uv.get_xMin(), uv.get_yMax()});
    vh->AddVert(Vector3{v.z, v.w, 0}, color32, Vector2{uv.get_xMax(), uv.get_yMax()});
    vh->AddVert(Vector3{v.z, v.y, 0}, color32, Vector2{uv.get_xMax(), uv.get_yMin()});
    vh->AddTriangle(0, 1, 2);
    vh->AddTriangle(2, 3, 0);
}
} // namespace VexalEngine::UI
