#include "Managed/Packages/UI/Core/MeshEffects.h"
#include "Managed/Packages/UI/Core/ObjectPool.h"

namespace VexalEngine::UI
{
using EventSystems::IsNull;

Graphic* BaseMeshEffect::get_graphic()
{
    if (IsNull(m_Graphic))
        m_Graphic = GetComponent<Graphic>();
    return m_Graphic;
}

void BaseMeshEffect::DirtyGraphic()
{
    if (!IsNull(get_graphic()))
        get_graphic()->SetVerticesDirty();
}

void BaseMeshEffect::ModifyMesh(Mesh* mesh)
{
    auto* vh = vexrt::New<VertexHelper>();
    vh->Ctor(mesh);
    try
    {
        ModifyMesh(vh);
        vh->FillMesh(mesh);
    }
    catch (...)
    {
        vh->Dispose();
        throw;
    }
    vh->Dispose();
}

void Shadow::Ctor()
{
    m_EffectColor = Color{0, 0, 0, 0.5f};
    m_EffectDistance = Vector2{1, -1};
    m_UseGraphicAlpha = true;
    BaseMeshEffect::Ctor();
}

void Shadow::DirtyOwnGraphic()
{
    if (!IsNull(get_graphic()))
        get_graphic()->SetVerticesDirty();
}

void Shadow::set_effectColor(Color value)
{
    m_EffectColor = value;
    DirtyOwnGraphic();
}

void Shadow::set_effectDistance(Vector2 value)
{
    constexpr float kMaxEffectDistance = 600.0f;
    value.x = Mathf::Clamp(value.x, -kMaxEffectDistance, kMaxEffectDistance);
    value.y = Mathf::Clamp(value.y, -kMaxEffectDistance, kMaxEffectDistance);
    if (Vector2::op_Equality(m_EffectDistance, value))
        return;
    m_EffectDistance = value;
    DirtyOwnGraphic();
}

void Shadow::set_useGraphicAlpha(bool value)
{
    m_UseGraphicAlpha = value;
    DirtyOwnGraphic();
}

void Shadow::ApplyShadowZeroAlloc(UIVertexList* verts, Color color, int32_t start, int32_t end, float x, float y)
{
    const int32_t neededCapacity = vexrt::Ref(verts)->get_Count() + end - start;
    if (verts->get_Capacity() < neededCapacity)
        verts->set_Capacity(neededCapacity);
    const Color32 shadowColor = Color32::FromColor(color);
    for (int32_t i = start; i < end; ++i)
    {
        UIVertex vt = verts->get_Item(i);
        verts->Add(vt);
        vt.position.x += x;
        vt.position.y += y;
        Color32 newColor = shadowColor;
        if (m_UseGraphicAlpha)
            newColor.a = uint8_t((int32_t(newColor.a) * int32_t(verts->get_Item(i).color.a)) / 255);
        vt.color = newColor;
        verts->set_Item(i, vt);
    }
}

void Shadow::ModifyMesh(VertexHelper* vh)
{
    if (!IsActive())
        return;
    UIVertexList* output = ListPool<UIVertex>::Get();
    vexrt::Ref(vh)->GetUIVertexStream(output);
    ApplyShadowZeroAlloc(output, m_EffectColor, 0, output->get_Count(), m_EffectDistance.x, m_EffectDistance.y);
    vh->Clear();
    vh->AddUIVertexTriangleStream(output);
    ListPool<UIVertex>::Release(output);
}

void Outline::ModifyMesh(VertexHelper* vh)
{
    if (!IsActive())
        return;
    UIVertexList* verts = ListPool<UIVertex>::Get();
    vexrt::Ref(vh)->GetUIVertexStream(verts);
    const int32_t neededCapacity = verts->get_Count() * 5;
    if (verts->get_Capacity() < neededCapacity)
        verts->set_Capacity(neededCapacity);
    const Vector2 d = get_effectDistance();
    const float offsets[4][2] = {{d.x, d.y}, {d.x, -d.y}, {-d.x, d.y}, {-d.x, -d.y}};
    int32_t start = 0;
    int32_t end = verts->get_Count();
    for (const auto& offset : offsets)
    {
        ApplyShadowZeroAlloc(verts, get_effectColor(), start, verts->get_Count(), offset[0], offset[1]);
        start = end;
        end = verts->get_Count();
    }
    vh->Clear();
    vh->AddUIVertexTriangleStream(verts);
    ListPool<UIVertex>::Release(verts);
}

void PositionAsUV1::ModifyMesh(VertexHelper* vh)
{
    UIVertex vert{};
    for (int32_t i = 0; i < vexrt::Ref(vh)->get_currentVertCount(); ++i)
    {
        vh->PopulateUIVertex(vert, i);
        vert.uv1 = Vector2{vert.position.x, vert.position.y};
        vh->SetUIVertex(vert, i);
    }
}
} // namespace VexalEngine::UI
