#include "Managed/Engine/Mesh.h"
#include "Managed/Engine/Tests/EngineNativeTestSupport.h"
#include "Runtime/Graphics/Mesh/Mesh.h"

using namespace managedtests;
using namespace VexalEngine;
using Rendering::VertexAttribute;

namespace
{
class MeshOnEngineNatives : public EngineNativeTest
{
protected:
    static ::Mesh& NativeOf(VexalEngine::Mesh* mesh) { return *static_cast<::Mesh*>(mesh->GetCachedPtr()); }
    template <class T>
    static vexrt::List<T>* ListOf(std::initializer_list<T> values, int32_t capacity)
    {
        auto* list = vexrt::List<T>::Create(capacity);
        for (const T& v : values)
            list->Add(v);
        return list;
    }
    static VexalEngine::Mesh* Triangle()
    {
        VexalEngine::Mesh* mesh = VexalEngine::Mesh::Make();
        mesh->SetVertices(ListOf<Vector3>({Vector3{0, 0, 0}, Vector3{1, 0, 0}, Vector3{0, 1, 0}}, 8));
        return mesh;
    }
    static Int32Array* Ints(std::initializer_list<int32_t> values)
    {
        Int32Array* array = Int32Array::New(values.size());
        std::copy(values.begin(), values.end(), array->Elements());
        return array;
    }
    static std::vector<int32_t> Values(Int32Array* array) { return std::vector<int32_t>(array->Elements(), array->Elements() + array->Length()); }
};
} // namespace

TEST_F(MeshOnEngineNatives, ChannelsCrossAsArraysAndListsOfTheirElementType)
{
    VexalEngine::Mesh* mesh = Triangle();
    // The list's backing array holds eight, but only its three elements are sent.
    Vector3Array* vertices = mesh->get_vertices();
    ASSERT_EQ(vertices->Length(), 3u);
    EXPECT_EQ(vertices->Elements()[1].x, 1.0f);
    EXPECT_EQ(vertices->Elements()[2].y, 1.0f);

    // No texture coordinates: an empty array, never null.
    Vector2Array* uv = mesh->get_uv();
    ASSERT_NE(uv, nullptr);
    EXPECT_EQ(uv->Length(), 0u);

    mesh->SetColors(ListOf<Color32>({Color32{1, 2, 3, 4}, Color32{5, 6, 7, 8}, Color32{9, 10, 11, 12}}, 3));
    Color32Array* colors = mesh->get_colors32();
    ASSERT_EQ(colors->Length(), 3u);
    EXPECT_EQ(colors->Elements()[2].b, 11);

    mesh->SetTangents(ListOf<Vector4>({Vector4{1, 0, 0, -1}, Vector4{1, 0, 0, -1}, Vector4{1, 0, 0, 1}}, 3));
    ASSERT_EQ(mesh->get_tangents()->Length(), 3u);
    EXPECT_EQ(mesh->get_tangents()->Elements()[2].w, 1.0f);

    // A null array sends a count of 0, which empties the mesh.
    mesh->set_vertices(nullptr);
    EXPECT_EQ(NativeOf(mesh).GetVertexCount(), 0u);
    EXPECT_TRUE(engineErrors.empty()) << engineErrors[0];
}

TEST_F(MeshOnEngineNatives, SetUVsWritesTheChannelOfItsIndexAndRefusesOthers)
{
    VexalEngine::Mesh* mesh = Triangle();
    mesh->SetUVs(8, ListOf<Vector2>({Vector2{1, 1}, Vector2{1, 1}, Vector2{1, 1}}, 3));
    EXPECT_EQ(TakeJournal(), "Internal_Log(0,The uv index is invalid. It must be in the range 0 to 7.,null)");
    for (int channel = kShaderChannelTexCoord0; channel <= kShaderChannelTexCoord7; ++channel)
        EXPECT_FALSE(NativeOf(mesh).GetVertexData().HasChannel(channel)) << channel;

    mesh->SetUVs(1, ListOf<Vector2>({Vector2{0.25f, 0.5f}, Vector2{1, 1}, Vector2{1, 1}}, 3));
    EXPECT_TRUE(NativeOf(mesh).GetVertexData().HasChannel(kShaderChannelTexCoord0 + 1));
    EXPECT_EQ(mesh->get_uv()->Length(), 0u);
    ASSERT_EQ(mesh->get_uv2()->Length(), 3u);
    EXPECT_EQ(mesh->get_uv2()->Elements()[0].y, 0.5f);
}

TEST_F(MeshOnEngineNatives, DimensionsAndUVChannelsComeFromTheirTablesAndRaiseOutsideThem)
{
    const std::pair<VertexAttribute, int32_t> dimensions[] = {
        {VertexAttribute::Position, 3}, {VertexAttribute::Normal, 3}, {VertexAttribute::Tangent, 4}, {VertexAttribute::Color, 4}, {VertexAttribute::TexCoord0, 2}, {VertexAttribute::TexCoord7, 2}};
    for (const auto& [channel, dimension] : dimensions)
        EXPECT_EQ(VexalEngine::Mesh::DefaultDimensionForChannel(channel), dimension) << int32_t(channel);
    EXPECT_EQ(VexalEngine::Mesh::GetUVChannel(3), VertexAttribute::TexCoord3);

    struct Refused
    {
        std::function<void()> call;
        const char* parameter;
    };
    for (const Refused& r : {Refused{[] { VexalEngine::Mesh::DefaultDimensionForChannel(VertexAttribute(12)); }, "channel"},
                             Refused{[] { VexalEngine::Mesh::GetUVChannel(8); }, "uvIndex"}, Refused{[] { VexalEngine::Mesh::GetUVChannel(-1); }, "uvIndex"}})
    {
        vexrt::Exception* e = RaisedBy(r.call);
        ASSERT_NE(e, nullptr) << r.parameter;
        EXPECT_EQ(ClassNameOf(e), "System.ArgumentException");
        EXPECT_EQ(Utf8(static_cast<vexrt::ArgumentException*>(e)->get_ParamName()), r.parameter);
    }
}

TEST_F(MeshOnEngineNatives, SubmeshIndicesAreCheckedBeforeTheEngineSeesThem)
{
    VexalEngine::Mesh* mesh = Triangle();
    mesh->SetIndices(Ints({0, 1, 2}), VexalEngine::MeshTopology::Triangles, 0);
    NativeOf(mesh).SetSubMeshCount(3);
    ASSERT_EQ(mesh->get_subMeshCount(), 3);
    mesh->SetTriangles(ListOf<int32_t>({2, 1, 0}, 6), 2);
    EXPECT_EQ(Values(mesh->GetIndices(2)), (std::vector<int32_t>{2, 1, 0}));

    // Submesh == count: the error with the mesh as context, an empty array, no engine call.
    Int32Array* none = mesh->GetIndices(3);
    EXPECT_EQ(none->Length(), 0u);
    mesh->SetTriangles(ListOf<int32_t>({0, 1, 2}, 3), -1);
    EXPECT_EQ(TakeJournal(), "Internal_Log(0,Failed accessing indices. Submesh index is out of bounds.,obj); "
                             "Internal_Log(0,Failed accessing triangles. Submesh index is out of bounds.,obj)");
    EXPECT_TRUE(engineErrors.empty());

    // The triangle setter makes the mesh one submesh.
    mesh->set_triangles(Ints({0, 2, 1}));
    EXPECT_EQ(mesh->get_subMeshCount(), 1);
    EXPECT_EQ(Values(mesh->GetIndices(0)), (std::vector<int32_t>{0, 2, 1}));
}

TEST_F(MeshOnEngineNatives, AnUnreadableMeshLogsAndNeverRaises)
{
    VexalEngine::Mesh* mesh = Triangle();
    mesh->set_name(vexrt::NewStringUTF8("rock"));
    mesh->UploadMeshData(true);
    ASSERT_FALSE(mesh->get_canAccess());

    EXPECT_EQ(mesh->get_vertices()->Length(), 0u);
    mesh->set_uv(Vector2Array::New(3));
    ASSERT_EQ(engineErrors.size(), 2u);
    EXPECT_NE(engineErrors[0].find("on mesh 'rock' (isReadable is false"), std::string::npos) << engineErrors[0];
    EXPECT_FALSE(NativeOf(mesh).GetVertexData().HasChannel(kShaderChannelTexCoord0));

    EXPECT_EQ(mesh->GetIndices(0)->Length(), 0u);
    mesh->RecalculateBounds();
    mesh->RecalculateNormals();
    EXPECT_EQ(TakeJournal(), "Internal_Log(0,Not allowed to access triangles/indices on mesh 'rock' (isReadable is false; Read/Write must be enabled in "
                             "import settings),null); Internal_Log(0,Not allowed to call RecalculateBounds() on mesh 'rock',null); "
                             "Internal_Log(0,Not allowed to call RecalculateNormals() on mesh 'rock',null)");
    EXPECT_FALSE(NativeOf(mesh).GetVertexData().HasChannel(kShaderChannelNormal));
}

TEST_F(MeshOnEngineNatives, ACountBeyondItsArrayRaisesOutOfRangeAndChangesNothing)
{
    VexalEngine::Mesh* mesh = Triangle();
    mesh->set_triangles(Ints({0, 1, 2}));
    auto* two = Vector3Array::New(2);
    auto* indices = reinterpret_cast<ScriptingArrayPtr>(Ints({2, 1, 0}));
    const struct
    {
        const char* what;
        std::function<void()> call;
    } refused[] = {
        {"channel count 5 of 2", [&] { icalls::Mesh_SetArrayForChannelImpl(mesh, 0, 0, 3, reinterpret_cast<ScriptingArrayPtr>(two), 5); }},
        {"channel count -1", [&] { icalls::Mesh_SetArrayForChannelImpl(mesh, 0, 0, 3, reinterpret_cast<ScriptingArrayPtr>(two), -1); }},
        {"channel count 1 of null", [&] { icalls::Mesh_SetArrayForChannelImpl(mesh, 0, 0, 3, nullptr, 1); }},
        {"index count 4 of 3", [&] { icalls::Mesh_SetIndicesImpl(mesh, 0, 0, indices, 4, 1, 0); }},
        {"index count -2", [&] { icalls::Mesh_SetIndicesImpl(mesh, 0, 0, indices, -2, 1, 0); }},
    };
    for (const auto& r : refused)
    {
        vexrt::Exception* raised = RaisedBy(r.call);
        ASSERT_NE(raised, nullptr) << r.what;
        EXPECT_EQ(ClassNameOf(raised), "System.ArgumentOutOfRangeException") << r.what;
        EXPECT_EQ(ParamNameOf(raised), "arraySize") << r.what;
    }
    EXPECT_EQ(NativeOf(mesh).GetVertexCount(), 3u);
    EXPECT_EQ(Values(mesh->GetIndices(0)), (std::vector<int32_t>{0, 1, 2}));
    EXPECT_TRUE(engineErrors.empty());
    // The whole array is still accepted.
    icalls::Mesh_SetIndicesImpl(mesh, 0, 0, indices, 3, 1, 0);
    EXPECT_EQ(Values(mesh->GetIndices(0)), (std::vector<int32_t>{2, 1, 0}));
}
