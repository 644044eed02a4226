// Meshes as scripts build them: vertex channels read and replaced as arrays or lists, indices
// per submesh, recalculation and upload. Managed code picks each channel's element format and
// dimension and checks readability and submesh indices before the engine sees a call.
#pragma once
#include "Host/ManagedRuntime/CoreLib/List.h"
#include "Managed/Engine/Component.h"
#include "Managed/Engine/NoAllocHelpers.h"
#include "Managed/Engine/ValueTypes.h"
#include "Managed/Engine/Vector.h"

namespace VexalEngine::icalls
{
VX_MANAGED_ICALL(Mesh_Internal_Create, "VexalEngine.Mesh::Internal_Create(VexalEngine.Mesh)", void (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(Mesh_get_canAccess, "VexalEngine.Mesh::get_canAccess()", ScriptingBool (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(Mesh_get_subMeshCount, "VexalEngine.Mesh::get_subMeshCount()", int32_t (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(Mesh_HasChannel, "VexalEngine.Mesh::HasChannel(VexalEngine.Rendering.VertexAttribute)", ScriptingBool (*)(ScriptingObjectPtr, int32_t));
VX_MANAGED_ICALL(Mesh_GetAllocArrayFromChannelImpl,
                 "VexalEngine.Mesh::GetAllocArrayFromChannelImpl(VexalEngine.Rendering.VertexAttribute,VexalEngine.InternalVertexChannelType,System.Int32)",
                 ScriptingArrayPtr (*)(ScriptingObjectPtr, int32_t, int32_t, int32_t));
VX_MANAGED_ICALL(Mesh_SetArrayForChannelImpl,
                 "VexalEngine.Mesh::SetArrayForChannelImpl(VexalEngine.Rendering.VertexAttribute,VexalEngine.InternalVertexChannelType,System.Int32,System.Array,"
                 "System.Int32)",
                 void (*)(ScriptingObjectPtr, int32_t, int32_t, int32_t, ScriptingArrayPtr, int32_t));
VX_MANAGED_ICALL(Mesh_PrintErrorCantAccessChannel, "VexalEngine.Mesh::PrintErrorCantAccessChannel(VexalEngine.Rendering.VertexAttribute)",
                 void (*)(ScriptingObjectPtr, int32_t));
VX_MANAGED_ICALL(Mesh_GetIndicesImpl, "VexalEngine.Mesh::GetIndicesImpl(System.Int32,System.Boolean)", ScriptingArrayPtr (*)(ScriptingObjectPtr, int32_t, ScriptingBool));
VX_MANAGED_ICALL(Mesh_SetIndicesImpl, "VexalEngine.Mesh::SetIndicesImpl(System.Int32,VexalEngine.MeshTopology,System.Array,System.Int32,System.Boolean,System.Int32)",
                 void (*)(ScriptingObjectPtr, int32_t, int32_t, ScriptingArrayPtr, int32_t, ScriptingBool, int32_t));
VX_MANAGED_ICALL(Mesh_ClearImpl, "VexalEngine.Mesh::ClearImpl(System.Boolean)", void (*)(ScriptingObjectPtr, ScriptingBool));
VX_MANAGED_ICALL(Mesh_RecalculateBoundsImpl, "VexalEngine.Mesh::RecalculateBoundsImpl()", void (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(Mesh_RecalculateNormalsImpl, "VexalEngine.Mesh::RecalculateNormalsImpl()", void (*)(ScriptingObjectPtr));
VX_MANAGED_ICALL(Mesh_UploadMeshDataImpl, "VexalEngine.Mesh::UploadMeshDataImpl(System.Boolean)", void (*)(ScriptingObjectPtr, ScriptingBool));
} // namespace VexalEngine::icalls

namespace VexalEngine::Rendering
{
#define VX_VALUES_VertexAttribute(V) \
    V(Position, 0) \
    V(Normal, 1) \
    V(Tangent, 2) \
    V(Color, 3) \
    V(TexCoord0, 4) \
    V(TexCoord1, 5) \
    V(TexCoord2, 6) \
    V(TexCoord3, 7) \
    V(TexCoord4, 8) \
    V(TexCoord5, 9) \
    V(TexCoord6, 10) \
    V(TexCoord7, 11)
VX_ENUM(VertexAttribute, int32_t, "VexalEngine.Rendering", "VertexAttribute", "VexalEngine.CoreModule.dll")
} // namespace VexalEngine::Rendering

namespace VexalEngine
{
#define VX_VALUES_MeshTopology(V) V(Triangles, 0) V(Quads, 2) V(Lines, 3) V(LineStrip, 4) V(Points, 5)
VX_ENUM(MeshTopology, int32_t, "VexalEngine", "MeshTopology", "VexalEngine.CoreModule.dll")
// The element format of a channel as managed code reads or writes it.
#define VX_VALUES_InternalVertexChannelType(V) V(Float, 0) V(Color, 2)
VX_ENUM(InternalVertexChannelType, int32_t, "VexalEngine", "InternalVertexChannelType", "VexalEngine.CoreModule.dll")

using Vector2Array = vexrt::ArrayOf<Vector2>;
using Vector3Array = vexrt::ArrayOf<Vector3>;
using Vector4Array = vexrt::ArrayOf<Vector4>;
using Color32Array = vexrt::ArrayOf<Color32>;
using Int32Array = vexrt::ArrayOf<int32_t>;

#define VX_MEMBERS_Mesh(F, S, M, X) \
    M(".ctor", &Mesh::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName) \
    M("DefaultDimensionForChannel", &Mesh::DefaultDimensionForChannel, MethodAttr::Private) \
    M("get_canAccess", &Mesh::get_canAccess, MethodAttr::Private | MethodAttr::SpecialName) \
    M("get_subMeshCount", &Mesh::get_subMeshCount, MethodAttr::Public | MethodAttr::SpecialName) \
    M("HasChannel", &Mesh::HasChannel, MethodAttr::Private) \
    M("get_vertices", &Mesh::get_vertices, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_vertices", &Mesh::set_vertices, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_normals", &Mesh::get_normals, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_tangents", &Mesh::get_tangents, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_uv", &Mesh::get_uv, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_uv", &Mesh::set_uv, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_uv2", &Mesh::get_uv2, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_uv3", &Mesh::get_uv3, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_uv4", &Mesh::get_uv4, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_colors32", &Mesh::get_colors32, MethodAttr::Public | MethodAttr::SpecialName) \
    M("SetVertices", &Mesh::SetVertices, MethodAttr::Public) \
    M("SetNormals", &Mesh::SetNormals, MethodAttr::Public) \
    M("SetTangents", &Mesh::SetTangents, MethodAttr::Public) \
    M("SetColors", &Mesh::SetColors, MethodAttr::Public) \
    M("SetUVs", &Mesh::SetUVs, MethodAttr::Public) \
    M("set_triangles", &Mesh::set_triangles, MethodAttr::Public | MethodAttr::SpecialName) \
    M("GetIndices", static_cast<Int32Array* (Mesh::*)(int32_t)>(&Mesh::GetIndices), MethodAttr::Public) \
    M("GetIndices", static_cast<Int32Array* (Mesh::*)(int32_t, bool)>(&Mesh::GetIndices), MethodAttr::Public) \
    M("SetTriangles", static_cast<void (Mesh::*)(vexrt::List<int32_t>*, int32_t)>(&Mesh::SetTriangles), MethodAttr::Public) \
    M("SetTriangles", static_cast<void (Mesh::*)(vexrt::List<int32_t>*, int32_t, bool, int32_t)>(&Mesh::SetTriangles), MethodAttr::Public) \
    M("SetIndices", static_cast<void (Mesh::*)(Int32Array*, MeshTopology, int32_t)>(&Mesh::SetIndices), MethodAttr::Public) \
    M("SetIndices", static_cast<void (Mesh::*)(Int32Array*, MeshTopology, int32_t, bool, int32_t)>(&Mesh::SetIndices), MethodAttr::Public) \
    M("Clear", &Mesh::Clear, MethodAttr::Public) \
    M("RecalculateBounds", &Mesh::RecalculateBounds, MethodAttr::Public) \
    M("RecalculateNormals", &Mesh::RecalculateNormals, MethodAttr::Public) \
    M("UploadMeshData", &Mesh::UploadMeshData, MethodAttr::Public)
class Mesh : public Object
{
    VX_CLASS(Mesh, Object, "VexalEngine", "Mesh", "VexalEngine.CoreModule.dll", TypeAttr::Public | TypeAttr::Sealed)
    void Ctor()
    {
        Object::Ctor();
        icalls::Mesh_Internal_Create(this);
    }
    static Mesh* Make()
    {
        auto* mesh = vexrt::New<Mesh>();
        mesh->Ctor();
        return mesh;
    }

    // Components per vertex of a channel as arrays carry it; any other channel raises.
    static int32_t DefaultDimensionForChannel(Rendering::VertexAttribute channel);
    bool get_canAccess() { return icalls::Mesh_get_canAccess(this) != 0; }
    int32_t get_subMeshCount() { return icalls::Mesh_get_subMeshCount(this); }
    bool HasChannel(Rendering::VertexAttribute channel) { return icalls::Mesh_HasChannel(this, int32_t(channel)) != 0; }

    Vector3Array* get_vertices() { return GetAllocArrayFromChannel<Vector3>(Rendering::VertexAttribute::Position); }
    void set_vertices(Vector3Array* values) { SetArrayForChannel(Rendering::VertexAttribute::Position, values); }
    Vector3Array* get_normals() { return GetAllocArrayFromChannel<Vector3>(Rendering::VertexAttribute::Normal); }
    Vector4Array* get_tangents() { return GetAllocArrayFromChannel<Vector4>(Rendering::VertexAttribute::Tangent); }
    Vector2Array* get_uv() { return GetAllocArrayFromChannel<Vector2>(Rendering::VertexAttribute::TexCoord0); }
    void set_uv(Vector2Array* values) { SetArrayForChannel(Rendering::VertexAttribute::TexCoord0, values); }
    Vector2Array* get_uv2() { return GetAllocArrayFromChannel<Vector2>(Rendering::VertexAttribute::TexCoord1); }
    Vector2Array* get_uv3() { return GetAllocArrayFromChannel<Vector2>(Rendering::VertexAttribute::TexCoord2); }
    Vector2Array* get_uv4() { return GetAllocArrayFromChannel<Vector2>(Rendering::VertexAttribute::TexCoord3); }
    Color32Array* get_colors32() { return GetAllocArrayFromChannel<Color32>(Rendering::VertexAttribute::Color, InternalVertexChannelType::Color, 1); }

    void SetVertices(vexrt::List<Vector3>* values) { SetListForChannel(Rendering::VertexAttribute::Position, InternalVertexChannelType::Float, 3, values); }
    void SetNormals(vexrt::List<Vector3>* values) { SetListForChannel(Rendering::VertexAttribute::Normal, InternalVertexChannelType::Float, 3, values); }
    void SetTangents(vexrt::List<Vector4>* values) { SetListForChannel(Rendering::VertexAttribute::Tangent, InternalVertexChannelType::Float, 4, values); }
    void SetColors(vexrt::List<Color32>* values) { SetListForChannel(Rendering::VertexAttribute::Color, InternalVertexChannelType::Color, 1, values); }
    // Index 0..7; any other index logs an error and writes nothing.
    void SetUVs(int32_t uvIndex, vexrt::List<Vector2>* values);

    void set_triangles(Int32Array* triangles);
    Int32Array* GetIndices(int32_t submesh) { return GetIndices(submesh, true); }
    Int32Array* GetIndices(int32_t submesh, bool applyBaseVertex);
    void SetTriangles(vexrt::List<int32_t>* triangles, int32_t submesh) { SetTriangles(triangles, submesh, true, 0); }
    void SetTriangles(vexrt::List<int32_t>* triangles, int32_t submesh, bool calculateBounds, int32_t baseVertexOffset);
    void SetIndices(Int32Array* indices, MeshTopology topology, int32_t submesh) { SetIndices(indices, topology, submesh, true, 0); }
    void SetIndices(Int32Array* indices, MeshTopology topology, int32_t submesh, bool calculateBounds, int32_t baseVertexOffset);

    void Clear() { icalls::Mesh_ClearImpl(this, 1); }
    void RecalculateBounds();
    void RecalculateNormals();
    void UploadMeshData(bool markNoLongerReadable)
    {
        if (get_canAccess())
            icalls::Mesh_UploadMeshDataImpl(this, markNoLongerReadable ? 1 : 0);
    }

    // The channel of a uv index 0..7; any other index raises ArgumentException.
    static Rendering::VertexAttribute GetUVChannel(int32_t uvIndex);

private:
    template <class T>
    vexrt::ArrayOf<T>* GetAllocArrayFromChannel(Rendering::VertexAttribute channel, InternalVertexChannelType format, int32_t dimension)
    {
        if (!get_canAccess())
        {
            icalls::Mesh_PrintErrorCantAccessChannel(this, int32_t(channel));
            return vexrt::ArrayOf<T>::New(0);
        }
        if (!HasChannel(channel))
            return vexrt::ArrayOf<T>::New(0);
        return CastManaged<vexrt::ArrayOf<T>>(
            reinterpret_cast<vexrt::Object*>(icalls::Mesh_GetAllocArrayFromChannelImpl(this, int32_t(channel), int32_t(format), dimension)));
    }
    template <class T>
    vexrt::ArrayOf<T>* GetAllocArrayFromChannel(Rendering::VertexAttribute channel)
    {
        return GetAllocArrayFromChannel<T>(channel, InternalVertexChannelType::Float, DefaultDimensionForChannel(channel));
    }
    void Write(Rendering::VertexAttribute channel, InternalVertexChannelType format, int32_t dimension, vexrt::Array* values, int32_t count)
    {
        if (get_canAccess())
            icalls::Mesh_SetArrayForChannelImpl(this, int32_t(channel), int32_t(format), dimension, reinterpret_cast<ScriptingArrayPtr>(values), count);
        else
            icalls::Mesh_PrintErrorCantAccessChannel(this, int32_t(channel));
    }
    template <class T>
    void SetListForChannel(Rendering::VertexAttribute channel, InternalVertexChannelType format, int32_t dimension, vexrt::List<T>* values)
    {
        Write(channel, format, dimension, NoAllocHelpers::ExtractArrayFromList(values), NoAllocHelpers::SafeLength(values));
    }
    template <class T>
    void SetListForChannel(Rendering::VertexAttribute channel, vexrt::List<T>* values)
    {
        SetListForChannel(channel, InternalVertexChannelType::Float, DefaultDimensionForChannel(channel), values);
    }
    template <class T>
    void SetArrayForChannel(Rendering::VertexAttribute channel, vexrt::ArrayOf<T>* values)
    {
        Write(channel, InternalVertexChannelType::Float, DefaultDimensionForChannel(channel), values, NoAllocHelpers::SafeLength(values));
    }
    // Uv indexes 0..7 name the channels from TexCoord0 on; any other is logged and writes nothing.
    template <class T>
    void SetUvsImpl(int32_t uvIndex, int32_t dimension, vexrt::List<T>* values)
    {
        if (uint32_t(uvIndex) > 7u)
        {
            LogInvalidUvIndex();
            return;
        }
        SetListForChannel(Rendering::VertexAttribute(uvIndex + int32_t(Rendering::VertexAttribute::TexCoord0)), InternalVertexChannelType::Float, dimension, values);
    }
    static void LogInvalidUvIndex();
    // Readable and a submesh in range; else the error and false.
    bool CheckCanAccessSubmesh(int32_t submesh, bool errorAboutTriangles);
    void PrintErrorCantAccessIndices();
};
} // namespace VexalEngine
