#include "Managed/Packages/UI/Core/VertexHelper.h"
#include "Managed/Packages/UI/Core/ObjectPool.h"

namespace VexalEngine::UI
{
namespace
{
template <class T>
void Release(vexrt::Ref<vexrt::List<T>>& list)
{
    ListPool<T>::Release(list);
    list = nullptr;
}

template <class T>
void AppendArray(vexrt::Ref<vexrt::List<T>> list, vexrt::ArrayOf<T>* values)
{
    if (!values)
        return;
    for (uint32_t i = 0; i < values->Length(); ++i)
        list->Add(values->Elements()[i]);
}
} // namespace

void VertexHelper::InitializeListIfRequired()
{
    if (m_ListsInitalized)
        return;
    m_Positions = ListPool<Vector3>::Get();
    m_Colors = ListPool<Color32>::Get();
    m_Uv0S = ListPool<Vector2>::Get();
    m_Uv1S = ListPool<Vector2>::Get();
    m_Uv2S = ListPool<Vector2>::Get();
    m_Uv3S = ListPool<Vector2>::Get();
    m_Normals = ListPool<Vector3>::Get();
    m_Tangents = ListPool<Vector4>::Get();
    m_Indices = ListPool<int32_t>::Get();
    m_ListsInitalized = true;
}

void VertexHelper::Ctor(Mesh* m)
{
    InitializeListIfRequired();
    AppendArray(m_Positions, vexrt::Ref(m)->get_vertices());
    AppendArray(m_Colors, m->get_colors32());
    AppendArray(m_Uv0S, m->get_uv());
    AppendArray(m_Uv1S, m->get_uv2());
    AppendArray(m_Uv2S, m->get_uv3());
    AppendArray(m_Uv3S, m->get_uv4());
    AppendArray(m_Normals, m->get_normals());
    AppendArray(m_Tangents, m->get_tangents());
    AppendArray(m_Indices, m->GetIndices(0));
}

void VertexHelper::Clear()
{
    if (!m_ListsInitalized)
        return;
    m_Positions->Clear();
    m_Colors->Clear();
    m_Uv0S->Clear();
    m_Uv1S->Clear();
    m_Uv2S->Clear();
    m_Uv3S->Clear();
    m_Normals->Clear();
    m_Tangents->Clear();
    m_Indices->Clear();
}

void VertexHelper::PopulateUIVertex(UIVertex& vertex, int32_t i)
{
    InitializeListIfRequired();
    vertex.position = m_Positions->get_Item(i);
    vertex.color = m_Colors->get_Item(i);
    vertex.uv0 = m_Uv0S->get_Item(i);
    vertex.uv1 = m_Uv1S->get_Item(i);
    vertex.uv2 = m_Uv2S->get_Item(i);
    vertex.uv3 = m_Uv3S->get_Item(i);
    vertex.normal = m_Normals->get_Item(i);
    vertex.tangent = m_Tangents->get_Item(i);
}

void VertexHelper::SetUIVertex(UIVertex vertex, int32_t i)
{
    InitializeListIfRequired();
    m_Positions->set_Item(i, vertex.position);
    m_Colors->set_Item(i, vertex.color);
    m_Uv0S->set_Item(i, vertex.uv0);
    m_Uv1S->set_Item(i, vertex.uv1);
    m_Uv2S->set_Item(i, vertex.uv2);
    m_Uv3S->set_Item(i, vertex.uv3);
    m_Normals->set_Item(i, vertex.normal);
    m_Tangents->set_Item(i, vertex.tangent);
}

void VertexHelper::FillMesh(Mesh* mesh)
{
    InitializeListIfRequired();
    vexrt::Ref(mesh)->Clear();
    mesh->SetVertices(m_Positions);
    mesh->SetColors(m_Colors);
    mesh->SetUVs(0, m_Uv0S);
    mesh->SetUVs(1, m_Uv1S);
    mesh->SetUVs(2, m_Uv2S);
    mesh->SetUVs(3, m_Uv3S);
    mesh->SetNormals(m_Normals);
    mesh->SetTangents(m_Tangents);
    mesh->SetTriangles(m_Indices, 0);
    mesh->RecalculateBounds();
}

void VertexHelper::Dispose()
{
    if (!m_ListsInitalized)
        return;
    Release(m_Positions);
    Release(m_Colors);
    Release(m_Uv0S);
    Release(m_Uv1S);
    Release(m_Uv2S);
    Release(m_Uv3S);
    Release(m_Normals);
    Release(m_Tangents);
    Release(m_Indices);
    m_ListsInitalized = false;
}

void VertexHelper::AddVert(Vector3 position, Color32 color, Vector2 uv0, Vector2 uv1, Vector2 uv2, Vector2 uv3, Vector3 normal, Vector4 tangent)
{
    InitializeListIfRequired();
    m_Positions->Add(position);
    m_Colors->Add(color);
    m_Uv0S->Add(uv0);
    m_Uv1S->Add(uv1);
    m_Uv2S->Add(uv2);
    m_Uv3S->Add(uv3);
    m_Normals->Add(normal);
    m_Tangents->Add(tangent);
}

void VertexHelper::AddTriangle(int32_t idx0, int32_t idx1, int32_t idx2)
{
    InitializeListIfRequired();
    // A triangle naming a vertex not added yet would reach the mesh as an out-of-range index.
    const int32_t count = get_currentVertCount();
    for (int32_t index : {idx0, idx1, idx2})
        if (index < 0 || index >= count)
            vexrt::Raise<vexrt::ArgumentOutOfRangeException>("A triangle index must name a vertex already added");
    m_Indices->Add(idx0);
    m_Indices->Add(idx1);
    m_Indices->Add(idx2);
}

void VertexHelper::AddUIVertexQuad(UIVertexArray* verts)
{
    const int32_t startIndex = get_currentVertCount();
    for (int32_t i = 0; i < 4; ++i)
        AddVert(vexrt::Ref(verts)->Elements()[i]);
    AddTriangle(startIndex, startIndex + 1, startIndex + 2);
    AddTriangle(startIndex + 2, startIndex + 3, startIndex);
}

void VertexHelper::AddUIVertexTriangleStream(UIVertexList* verts)
{
    if (!verts)
        return;
    InitializeListIfRequired();
    CanvasRenderer::SplitUIVertexStreams(verts, m_Positions, m_Colors, m_Uv0S, m_Uv1S, m_Uv2S, m_Uv3S, m_Normals, m_Tangents, m_Indices);
}

void VertexHelper::GetUIVertexStream(UIVertexList* stream)
{
    if (!stream)
        return;
    InitializeListIfRequired();
    CanvasRenderer::CreateUIVertexStream(stream, m_Positions, m_Colors, m_Uv0S, m_Uv1S, m_Uv2S, m_Uv3S, m_Normals, m_Tangents, m_Indices);
}
} // namespace VexalEngine::UI
