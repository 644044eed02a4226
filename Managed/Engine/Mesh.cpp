#include "Managed/Engine/Mesh.h"
#include "Managed/Engine/Debug.h"

namespace VexalEngine
{
namespace
{
vexrt::String* Text(const char* text) { return vexrt::NewStringUTF8(text); }

[[noreturn]] void RaiseArgument(const char* message, const char* parameter)
{
    vexrt::Raise(vexrt::CreateArgumentException(vexrt::ClassOf<vexrt::ArgumentException>(), message, parameter));
}

// A fixed text around the mesh's name.
vexrt::String* NamingMesh(Mesh* mesh, const char* before, const char* after)
{
    return vexrt::String::Concat(Text(before), mesh->get_name(), Text(after));
}
} // namespace

int32_t Mesh::DefaultDimensionForChannel(Rendering::VertexAttribute channel)
{
    using Rendering::VertexAttribute;
    if (channel == VertexAttribute::Position || channel == VertexAttribute::Normal)
        return 3;
    if (channel >= VertexAttribute::TexCoord0 && channel <= VertexAttribute::TexCoord7)
        return 2;
    if (channel == VertexAttribute::Tangent || channel == VertexAttribute::Color)
        return 4;
    RaiseArgument("Unsupported vertex attribute", "channel");
}

Rendering::VertexAttribute Mesh::GetUVChannel(int32_t uvIndex)
{
    if (uvIndex < 0 || uvIndex > 7)
        RaiseArgument("Invalid uv index, it must be in the range 0 to 7", "uvIndex");
    return Rendering::VertexAttribute(int32_t(Rendering::VertexAttribute::TexCoord0) + uvIndex);
}

void Mesh::LogInvalidUvIndex() { Debug::LogError(Text("The uv index is invalid. It must be in the range 0 to 7.")); }

void Mesh::SetUVs(int32_t uvIndex, vexrt::List<Vector2>* values) { SetUvsImpl(uvIndex, 2, values); }

void Mesh::PrintErrorCantAccessIndices()
{
    Debug::LogError(NamingMesh(this, "Not allowed to access triangles/indices on mesh '", "' (isReadable is false; Read/Write must be enabled in import settings)"));
}

bool Mesh::CheckCanAccessSubmesh(int32_t submesh, bool errorAboutTriangles)
{
    if (!get_canAccess())
    {
        PrintErrorCantAccessIndices();
        return false;
    }
    if (submesh < 0 || submesh >= get_subMeshCount())
    {
        Debug::LogError(Text(errorAboutTriangles ? "Failed accessing triangles. Submesh index is out of bounds." : "Failed accessing indices. Submesh index is out of bounds."),
                        this);
        return false;
    }
    return true;
}

void Mesh::set_triangles(Int32Array* triangles)
{
    if (!get_canAccess())
    {
        PrintErrorCantAccessIndices();
        return;
    }
    icalls::Mesh_SetIndicesImpl(this, -1, int32_t(MeshTopology::Triangles), reinterpret_cast<ScriptingArrayPtr>(triangles), NoAllocHelpers::SafeLength(triangles), 1,
                                0);
}

Int32Array* Mesh::GetIndices(int32_t submesh, bool applyBaseVertex)
{
    if (!CheckCanAccessSubmesh(submesh, false))
        return Int32Array::New(0);
    return reinterpret_cast<Int32Array*>(icalls::Mesh_GetIndicesImpl(this, submesh, applyBaseVertex ? 1 : 0));
}

void Mesh::SetTriangles(vexrt::List<int32_t>* triangles, int32_t submesh, bool calculateBounds, int32_t baseVertexOffset)
{
    if (!CheckCanAccessSubmesh(submesh, true))
        return;
    icalls::Mesh_SetIndicesImpl(this, submesh, int32_t(MeshTopology::Triangles), reinterpret_cast<ScriptingArrayPtr>(NoAllocHelpers::ExtractArrayFromList(triangles)),
                                NoAllocHelpers::SafeLength(triangles), calculateBounds ? 1 : 0, baseVertexOffset);
}

void Mesh::SetIndices(Int32Array* indices, MeshTopology topology, int32_t submesh, bool calculateBounds, int32_t baseVertexOffset)
{
    if (!CheckCanAccessSubmesh(submesh, false))
        return;
    icalls::Mesh_SetIndicesImpl(this, submesh, int32_t(topology), reinterpret_cast<ScriptingArrayPtr>(indices), NoAllocHelpers::SafeLength(indices),
                                calculateBounds ? 1 : 0, baseVertexOffset);
}

void Mesh::RecalculateBounds()
{
    if (get_canAccess())
        icalls::Mesh_RecalculateBoundsImpl(this);
    else
        Debug::LogError(NamingMesh(this, "Not allowed to call RecalculateBounds() on mesh '", "'"));
}

void Mesh::RecalculateNormals()
{
    if (get_canAccess())
        icalls::Mesh_RecalculateNormalsImpl(this);
    else
        Debug::LogError(NamingMesh(this, "Not allowed to call RecalculateNormals() on mesh '", "'"));
}
} // namespace VexalEngine
