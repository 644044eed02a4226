#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "Host/ManagedRuntime/ManagedRuntime.h"
#include "Runtime/Scripting/ManagedList.h"
#include "Runtime/UI/CanvasRenderer.h"
#include "Runtime/UI/Tests/UITestEnvironment.h"
#include "Runtime/UI/UIVertex.h"

namespace uistreamtests
{
using namespace vexrt;

// Managed element shapes of the stream lists: only their sizes matter to the arrays made.
#define VX_MEMBERS_StreamVector2(F, S, M, X) F(float, x, FieldAttr::Public) F(float, y, FieldAttr::Public)
struct StreamVector2
{
    VX_STRUCT(StreamVector2, "Tests", "StreamVector2", "UIStreamTests.dll", TypeAttr::Public)
};
#define VX_MEMBERS_StreamVector3(F, S, M, X) F(float, x, FieldAttr::Public) F(float, y, FieldAttr::Public) F(float, z, FieldAttr::Public)
struct StreamVector3
{
    VX_STRUCT(StreamVector3, "Tests", "StreamVector3", "UIStreamTests.dll", TypeAttr::Public)
};
#define VX_MEMBERS_StreamVector4(F, S, M, X) \
    F(float, x, FieldAttr::Public) \
    F(float, y, FieldAttr::Public) \
    F(float, z, FieldAttr::Public) \
    F(float, w, FieldAttr::Public)
struct StreamVector4
{
    VX_STRUCT(StreamVector4, "Tests", "StreamVector4", "UIStreamTests.dll", TypeAttr::Public)
};
#define VX_MEMBERS_StreamColor32(F, S, M, X) F(uint32_t, rgba, FieldAttr::Public)
struct StreamColor32
{
    VX_STRUCT(StreamColor32, "Tests", "StreamColor32", "UIStreamTests.dll", TypeAttr::Public)
};
#define VX_MEMBERS_StreamVertex(F, S, M, X) \
    F(StreamVector3, position, FieldAttr::Public) \
    F(StreamVector3, normal, FieldAttr::Public) \
    F(StreamVector4, tangent, FieldAttr::Public) \
    F(StreamColor32, color, FieldAttr::Public) \
    F(StreamVector2, uv0, FieldAttr::Public) \
    F(StreamVector2, uv1, FieldAttr::Public) \
    F(StreamVector2, uv2, FieldAttr::Public) \
    F(StreamVector2, uv3, FieldAttr::Public)
struct StreamVertex
{
    VX_STRUCT(StreamVertex, "Tests", "StreamVertex", "UIStreamTests.dll", TypeAttr::Public)
};
// Shaped like a managed List: items array, size, version first.
#define VX_MEMBERS_StreamList(F, S, M, X) \
    F(void*, m_Items, FieldAttr::Private) \
    F(int32_t, m_Size, FieldAttr::Private) \
    F(int32_t, m_Version, FieldAttr::Private)
class StreamList : public vexrt::Object
{
    VX_CLASS(StreamList, vexrt::Object, "Tests", "StreamList", "UIStreamTests.dll", TypeAttr::Public)
};
} // namespace uistreamtests

namespace
{
using namespace uistreamtests;

template <class T>
ScriptingClassPtr Class()
{
    return reinterpret_cast<ScriptingClassPtr>(vexrt::ClassOf<T>());
}

UI::UIVertexStreamClasses TestClasses()
{
    return {Class<StreamVector2>(), Class<StreamVector3>(), Class<StreamVector4>(), Class<StreamColor32>(), Class<int32_t>(), Class<StreamVertex>()};
}

// A list holding `values`, in an items array of `capacity` (at least their count).
template <class T>
ScriptingObjectPtr MakeList(ScriptingClassPtr elementClass, const std::vector<T>& values, size_t capacity = 0)
{
    StreamList* list = vexrt::New<StreamList>();
    ManagedListLayout& fields = ManagedListFields(list);
    capacity = std::max(capacity, values.size());
    fields.items = capacity ? ScriptingArrayNew(elementClass, sizeof(T), uint32_t(capacity)) : nullptr;
    if (!values.empty())
        std::memcpy(ScriptingArrayElementPtr(fields.items, 0, sizeof(T)), values.data(), values.size() * sizeof(T));
    fields.size = int32_t(values.size());
    fields.version = 3;
    return list;
}

template <class T>
std::vector<T> Elements(ScriptingObjectPtr list)
{
    const ManagedListLayout& fields = ManagedListFields(list);
    std::vector<T> out(size_t(fields.size));
    if (fields.size)
        std::memcpy(out.data(), ScriptingArrayElementPtr(fields.items, 0, sizeof(T)), out.size() * sizeof(T));
    return out;
}

UIVertex Vertex(float k)
{
    UIVertex v;
    v.position = Vector3f(k, k + 1, k + 2);
    v.normal = Vector3f(-k, 0, 1);
    v.tangent = Vector4f(0, k, 0, 1);
    v.color = ColorRGBA32(uint8_t(k), uint8_t(2 * k), 7, 255);
    v.uv0 = Vector2f(k, 0.5f);
    v.uv1 = Vector2f(k, 1.5f);
    v.uv2 = Vector2f(k, 2.5f);
    v.uv3 = Vector2f(k, 3.5f);
    return v;
}

bool SameBytes(const UIVertex& a, const UIVertex& b) { return std::memcmp(&a, &b, sizeof(UIVertex)) == 0; }

// The eight stream lists of one vertex set, in the operations' argument order.
struct Streams
{
    ScriptingObjectPtr positions, colors, uv0, uv1, uv2, uv3, normals, tangents;
};

Streams StreamsOf(const std::vector<UIVertex>& vertices, const UI::UIVertexStreamClasses& c, size_t trimColors = 0)
{
    std::vector<Vector3f> positions, normals;
    std::vector<ColorRGBA32> colors;
    std::vector<Vector2f> uvs[4];
    std::vector<Vector4f> tangents;
    for (const UIVertex& v : vertices)
    {
        positions.push_back(v.position);
        normals.push_back(v.normal);
        colors.push_back(v.color);
        tangents.push_back(v.tangent);
        const Vector2f* uv[4] = {&v.uv0, &v.uv1, &v.uv2, &v.uv3};
        for (int k = 0; k < 4; ++k)
            uvs[k].push_back(*uv[k]);
    }
    colors.resize(colors.size() - trimColors);
    return {MakeList(c.vector3, positions), MakeList(c.color32, colors), MakeList(c.vector2, uvs[0]), MakeList(c.vector2, uvs[1]),
            MakeList(c.vector2, uvs[2]), MakeList(c.vector2, uvs[3]), MakeList(c.vector3, normals), MakeList(c.vector4, tangents)};
}

TEST(CanvasRendererStreamTest, SplittingFillsEveryStreamAndTheIndicesOfATriangleList)
{
    UI::UIVertexStreamClasses c = TestClasses();
    std::vector<UIVertex> input;
    for (int i = 0; i < 6; ++i)
        input.push_back(Vertex(float(i + 1)));
    ScriptingObjectPtr vertices = MakeList(c.uiVertex, input);

    // Outputs too short (replaced by arrays of exactly 6), long enough (kept) and empty.
    Streams out{MakeList<Vector3f>(c.vector3, {Vector3f(9, 9, 9)}),
                MakeList<ColorRGBA32>(c.color32, {}, 10),
                MakeList<Vector2f>(c.vector2, {}),
                MakeList<Vector2f>(c.vector2, {}),
                MakeList<Vector2f>(c.vector2, {}),
                MakeList<Vector2f>(c.vector2, {}),
                MakeList<Vector3f>(c.vector3, {}),
                MakeList<Vector4f>(c.vector4, {})};
    ScriptingArrayPtr longColors = ManagedListFields(out.colors).items;
    UI::CanvasRenderer::SplitUIVertexStreams(vertices, out.positions, out.colors, out.uv0, out.uv1, out.uv2, out.uv3, out.normals, out.tangents, c);

    EXPECT_EQ(ManagedListFields(out.colors).items, longColors);
    EXPECT_EQ(GetScriptingArrayLength(ManagedListFields(out.positions).items), 6u);
    EXPECT_EQ(ScriptingObjectGetClass(reinterpret_cast<ScriptingObjectPtr>(ManagedListFields(out.tangents).items)), ScriptingArrayClassGet(c.vector4, 1));
    for (ScriptingObjectPtr list : {out.positions, out.colors, out.uv0, out.uv1, out.uv2, out.uv3, out.normals, out.tangents})
    {
        EXPECT_EQ(ManagedListFields(list).size, 6);
        EXPECT_EQ(ManagedListFields(list).version, 4);
    }
    std::vector<Vector3f> positions = Elements<Vector3f>(out.positions), normals = Elements<Vector3f>(out.normals);
    std::vector<ColorRGBA32> colors = Elements<ColorRGBA32>(out.colors);
    std::vector<Vector2f> uv0 = Elements<Vector2f>(out.uv0), uv3 = Elements<Vector2f>(out.uv3);
    std::vector<Vector4f> tangents = Elements<Vector4f>(out.tangents);
    for (size_t i = 0; i < 6; ++i)
    {
        float k = float(i + 1);
        EXPECT_EQ(positions[i], Vector3f(k, k + 1, k + 2)) << i;
        EXPECT_EQ(normals[i], Vector3f(-k, 0, 1)) << i;
        EXPECT_EQ(tangents[i], Vector4f(0, k, 0, 1)) << i;
        EXPECT_EQ(colors[i].g, uint8_t(2 * k)) << i;
        EXPECT_EQ(uv0[i], Vector2f(k, 0.5f)) << i;
        EXPECT_EQ(uv3[i], Vector2f(k, 3.5f)) << i;
    }

    ScriptingObjectPtr indices = MakeList<int32_t>(c.int32, {42, 42});
    UI::CanvasRenderer::SplitIndicesStreams(vertices, indices, c);
    EXPECT_EQ(Elements<int32_t>(indices), (std::vector<int32_t>{0, 1, 2, 3, 4, 5}));
    EXPECT_EQ(ManagedListFields(indices).version, 4);

    // No vertices: every list ends empty but is still touched.
    ScriptingObjectPtr none = MakeList<UIVertex>(c.uiVertex, {});
    UI::CanvasRenderer::SplitIndicesStreams(none, indices, c);
    EXPECT_EQ(ManagedListFields(indices).size, 0);
    EXPECT_EQ(ManagedListFields(indices).version, 5);
}

TEST(CanvasRendererStreamTest, CreatingAStreamBuildsOneVertexPerIndexOrRefusesABadIndex)
{
    UI::UIVertexStreamClasses c = TestClasses();
    std::vector<UIVertex> source = {Vertex(1), Vertex(2), Vertex(3), Vertex(4)};

    struct Case
    {
        const char* what;
        std::vector<int32_t> indices;
        size_t trimColors; // the colour stream shorter by this many
        bool accepted;
    };
    const Case cases[] = {
        {"quad as two triangles", {0, 1, 2, 2, 3, 0}, 0, true},
        {"no indices", {}, 0, true},
        {"last index of the shortest stream", {2, 0}, 1, true},
        {"index equal to the stream count", {0, 4}, 0, false},
        {"index past only the short stream", {3}, 1, false},
        {"negative index", {1, -1}, 0, false},
    };
    for (const Case& k : cases)
    {
        Streams in = StreamsOf(source, c, k.trimColors);
        UIVertex sentinel = Vertex(77);
        ScriptingObjectPtr vertices = MakeList<UIVertex>(c.uiVertex, {sentinel});
        ScriptingObjectPtr indices = MakeList(c.int32, k.indices);
        bool accepted =
            UI::CanvasRenderer::CreateUIVertexStream(vertices, in.positions, in.colors, in.uv0, in.uv1, in.uv2, in.uv3, in.normals, in.tangents, indices, c);
        ASSERT_EQ(accepted, k.accepted) << k.what;
        std::vector<UIVertex> out = Elements<UIVertex>(vertices);
        if (!k.accepted)
        {
            // Refused: the output list is as it was.
            ASSERT_EQ(out.size(), 1u) << k.what;
            EXPECT_TRUE(SameBytes(out[0], sentinel)) << k.what;
            EXPECT_EQ(ManagedListFields(vertices).version, 3) << k.what;
            continue;
        }
        ASSERT_EQ(out.size(), k.indices.size()) << k.what;
        EXPECT_EQ(ManagedListFields(vertices).version, 4) << k.what;
        for (size_t i = 0; i < out.size(); ++i)
            EXPECT_TRUE(SameBytes(out[i], source[size_t(k.indices[i])])) << k.what << " vertex " << i;
    }
}
} // namespace
