// The mesh builder graphics fill: one list per vertex stream and the triangle list, taken from
// the list pool on first use and given back on dispose.
#pragma once
#include "Managed/Engine/Canvas/Canvas.h"
#include "Managed/Engine/Mesh.h"
#include "Managed/Engine/TextRendering/UIVertex.h"
#include "Managed/Packages/UI/Core/PackageNames.h"

namespace VexalEngine::UI
{
using UIVertexArray = vexrt::ArrayOf<UIVertex>;

#define VX_MEMBERS_VertexHelper(F, S, M, X) \
    F(Vector3List*, m_Positions, FieldAttr::Private) \
    F(Color32List*, m_Colors, FieldAttr::Private) \
    F(Vector2List*, m_Uv0S, FieldAttr::Private) \
    F(Vector2List*, m_Uv1S, FieldAttr::Private) \
    F(Vector2List*, m_Uv2S, FieldAttr::Private) \
    F(Vector2List*, m_Uv3S, FieldAttr::Private) \
    F(Vector3List*, m_Normals, FieldAttr::Private) \
    F(Vector4List*, m_Tangents, FieldAttr::Private) \
    F(IndexList*, m_Indices, FieldAttr::Private) \
    F(bool, m_ListsInitalized, FieldAttr::Private) \
    M(".ctor", static_cast<void (VertexHelper::*)()>(&VertexHelper::Ctor), MethodAttr::Public | MethodAttr::RTSpecialName) \
    M(".ctor", static_cast<void (VertexHelper::*)(Mesh*)>(&VertexHelper::Ctor), MethodAttr::Public | MethodAttr::RTSpecialName) \
    M("Clear", &VertexHelper::Clear, MethodAttr::Public) \
    M("get_currentVertCount", &VertexHelper::get_currentVertCount, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_currentIndexCount", &VertexHelper::get_currentIndexCount, MethodAttr::Public | MethodAttr::SpecialName) \
    M("PopulateUIVertex", &VertexHelper::PopulateUIVertex, MethodAttr::Public) \
    M("SetUIVertex", &VertexHelper::SetUIVertex, MethodAttr::Public) \
    M("FillMesh", &VertexHelper::FillMesh, MethodAttr::Public) \
    M("Dispose", &VertexHelper::Dispose, MethodAttr::Public | MethodAttr::Virtual | MethodAttr::Final) \
    M("AddVert", static_cast<void (VertexHelper::*)(Vector3, Color32, Vector2, Vector2, Vector2, Vector2, Vector3, Vector4)>(&VertexHelper::AddVert), \
      MethodAttr::Public) \
    M("AddVert", static_cast<void (VertexHelper::*)(Vector3, Color32, Vector2)>(&VertexHelper::AddVert), MethodAttr::Public) \
    M("AddVert", static_cast<void (VertexHelper::*)(UIVertex)>(&VertexHelper::AddVert), MethodAttr::Public) \
    M("AddTriangle", &VertexHelper::AddTriangle, MethodAttr::Public) \
    M("AddUIVertexQuad", &VertexHelper::AddUIVertexQuad, MethodAttr::Public) \
    M("AddUIVertexTriangleStream", &VertexHelper::AddUIVertexTriangleStream, MethodAttr::Public) \
    M("GetUIVertexStream", &VertexHelper::GetUIVertexStream, MethodAttr::Public) \
    X(vexrt::Implements<vexrt::IDisposable>)
class VertexHelper : public vexrt::Object
{
    VX_CLASS(VertexHelper, vexrt::Object, "VexalEngine.UI", "VertexHelper", kUIImage, TypeAttr::Public)
    static VertexHelper* Create()
    {
        auto* helper = vexrt::New<VertexHelper>();
        helper->Ctor();
        return helper;
    }
    void Ctor() {}
    // Copies the mesh's streams.
    void Ctor(Mesh* m);

    void Clear();
    int32_t get_currentVertCount() { return m_Positions ? m_Positions->get_Count() : 0; }
    int32_t get_currentIndexCount() { return m_Indices ? m_Indices->get_Count() : 0; }
    void PopulateUIVertex(UIVertex& vertex, int32_t i);
    void SetUIVertex(UIVertex vertex, int32_t i);
    // Replaces the mesh's geometry with the builder's.
    void FillMesh(Mesh* mesh);
    void Dispose();

    void AddVert(Vector3 position, Color32 color, Vector2 uv0, Vector2 uv1, Vector2 uv2, Vector2 uv3, Vector3 normal, Vector4 tangent);
    void AddVert(Vector3 position, Color32 color, Vector2 uv0)
    {
        AddVert(position, color, uv0, Vector2{}, Vector2{}, Vector2{}, UIVertex::simpleVert.normal, UIVertex::s_DefaultTangent);
    }
    void AddVert(UIVertex v) { AddVert(v.position, v.color, v.uv0, v.uv1, v.uv2, v.uv3, v.normal, v.tangent); }
    // Each index must name a vertex already added.
    void AddTriangle(int32_t idx0, int32_t idx1, int32_t idx2);
    void AddUIVertexQuad(UIVertexArray* verts);
    // Three vertices per triangle, as effects rewrite them.
    void AddUIVertexTriangleStream(UIVertexList* verts);
    void GetUIVertexStream(UIVertexList* stream);

    Vector3List* positions() { return m_Positions; }

private:
    void InitializeListIfRequired();
};

// The old helper's one call, kept for callers that still go through it.
#define VX_MEMBERS_VertexHelperUtility(F, S, M, X) M("AddVert", &VertexHelperUtility::AddVert, MethodAttr::Public)
class VertexHelperUtility : public vexrt::Object
{
    VX_CLASS(VertexHelperUtility, vexrt::Object, "VexalEngine.UI", "VertexHelperUtility", kUIImage, TypeAttr::NotPublic | TypeAttr::Abstract | TypeAttr::Sealed)
    static void AddVert(VertexHelper* vh, Vector3 position, Color32 color, Vector2 uv0) { vexrt::Ref(vh)->AddVert(position, color, uv0); }
};
} // namespace VexalEngine::UI
