#include <cstring>
#include <string>
#include "Modules/TextRendering/CachedTextMesh.h"
#include "Modules/TextRendering/Tests/TextTestSupport.h"
#include "Modules/TextRendering/TextMesh.h"
#include "Runtime/BaseClasses/GameObject.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Graphics/Mesh/MeshRenderer.h"

using namespace TextRendering;

namespace textmeshtests
{
class TextMeshTest : public TextTest
{
protected:
    void SetUp() override
    {
        TextTest::SetUp();
        font = MakeDynamicFont(16);
    }
    void TearDown() override
    {
        ClearTextMeshCache();
        TextTest::TearDown();
    }
    // A text mesh beside a mesh renderer on a game object of its own.
    TextMesh& MakeTextMesh(const char* text)
    {
        GameObject* go = Make<GameObject>();
        MeshRenderer* renderer = Make<MeshRenderer>();
        go->AddComponentInternal(renderer);
        TextMesh* mesh = Make<TextMesh>();
        go->AddComponentInternal(mesh);
        mesh->m_Text = text;
        mesh->m_Font = font;
        return *mesh;
    }
    CachedTextMesh* FindEntry(int32_t length)
    {
        for (CachedTextMesh* entry : GetTextMeshCache())
            if (entry->text.length() == length)
                return entry;
        return nullptr;
    }
    static std::vector<Vector3f> Positions(const Mesh& mesh)
    {
        std::vector<Vector3f> out(mesh.GetVertexCount());
        mesh.ExtractVertexPositions(out.data());
        return out;
    }
    static std::vector<uint16_t> Indices(const Mesh& mesh)
    {
        const dynamic_array<uint8_t>& bytes = mesh.GetIndexBuffer();
        std::vector<uint16_t> out(bytes.size() / 2);
        std::memcpy(out.data(), bytes.data(), bytes.size());
        return out;
    }

    Font* font = nullptr;
};

TEST_F(TextMeshTest, TheMeshHoldsTheEntrysQuadsPlacedByAnchorAlignmentSizeAndOffset)
{
    // Origin of the text in the rectangle (0, 0, -width, 2 x height), then moved by the alignment.
    struct Case
    {
        int16_t anchor, alignment;
        float originX, originY; // in units of the bounds' width and height
    };
    const Case cases[] = {
        {0, 0, 0, 0},
        {4, 1, 0, 0.5f},
        {8, 2, 0, 1},
        {6, 0, 0, 1},
        {2, 0, -1, 0},
        {1, 2, 0.5f, 0},
    };
    font->GetImpl()->m_PixelScale = 0.1f;
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << "anchor " << c.anchor << " alignment " << c.alignment);
        TextMesh& component = MakeTextMesh("ab\ncd");
        component.m_Anchor = c.anchor;
        component.m_Alignment = c.alignment;
        component.m_CharacterSize = 2.5f;
        component.m_OffsetZ = 3.0f;
        component.m_Color = ColorRGBA32(10, 20, 30, 40);
        component.ApplyToMesh();
        Mesh* mesh = component.GetMesh();
        ASSERT_NE(mesh, nullptr);
        EXPECT_EQ(mesh->GetHideFlags(), 61u);
        EXPECT_EQ(component.GetGameObject().QueryComponent<MeshRenderer>()->GetSharedMesh(), mesh->GetInstanceID());

        CachedTextMesh* entry = FindEntry(5);
        ASSERT_NE(entry, nullptr);
        EXPECT_FALSE(entry->pixelSnap);
        ASSERT_EQ(entry->vertices.size(), 16u); // four visible glyphs
        const float s = 2.5f * 0.1f;
        const float ox = c.originX * entry->bounds.width, oy = c.originY * entry->bounds.height;
        const std::vector<Vector3f> positions = Positions(*mesh);
        ASSERT_EQ(positions.size(), 16u);
        std::vector<ColorRGBA32> colors(16);
        mesh->ExtractColors32(colors.data());
        std::vector<Vector2f> uvs(16);
        mesh->ExtractTexCoords(0, &uvs[0].x, 2);
        for (size_t v = 0; v < 16; ++v)
        {
            const Vector3f p = entry->vertices[v].position;
            EXPECT_NEAR(positions[v].x, s * (p.x + ox), 1e-4f) << v;
            EXPECT_NEAR(positions[v].y, s * (oy - p.y), 1e-4f) << v;
            EXPECT_NEAR(positions[v].z, s * p.z + 3.0f, 1e-4f) << v;
            EXPECT_EQ(colors[v], ColorRGBA32(10, 20, 30, 40));
            EXPECT_EQ(uvs[v].x, entry->vertices[v].uv.x);
            EXPECT_EQ(uvs[v].y, entry->vertices[v].uv.y);
        }
        ASSERT_EQ(mesh->GetSubMeshCount(), 1u);
        const SubMesh& sub = mesh->GetSubMesh(0);
        EXPECT_EQ(sub.firstByte, 0u);
        EXPECT_EQ(sub.indexCount, 24u);
        EXPECT_EQ(sub.firstVertex, 0u);
        EXPECT_EQ(sub.vertexCount, 16u);
        const std::vector<uint16_t> indices = Indices(*mesh);
        ASSERT_EQ(indices.size(), 24u);
        EXPECT_EQ(std::vector<uint16_t>(indices.end() - 6, indices.end()), (std::vector<uint16_t>{13, 14, 12, 14, 15, 12}));
        // The bounds box of the layout, through the same placement.
        const AABB& box = mesh->GetLocalAABB();
        const TextRenderingPrivate::PassBounds& b = entry->bounds;
        EXPECT_NEAR(box.center.x, s * (b.x + b.width * 0.5f + ox), 1e-4f);
        EXPECT_NEAR(box.center.y, s * (oy - (b.y + b.height * 0.5f)), 1e-4f);
        EXPECT_NEAR(box.center.z, 3.0f, 1e-4f);
        EXPECT_NEAR(box.extent.x, s * b.width * 0.5f, 1e-4f);
        EXPECT_NEAR(box.extent.y, s * b.height * 0.5f, 1e-4f);
        ClearTextMeshCache();
    }
}

TEST_F(TextMeshTest, TextOf16384BytesOrMoreIsCutToItsFirst16383WithTheLength)
{
    struct Case
    {
        size_t bytes;
        int errors;
        int32_t kept;
    };
    const Case cases[] = {{16383, 0, 16383}, {16384, 1, 16383}, {20000, 1, 16383}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.bytes);
        TextMesh& component = MakeTextMesh("");
        component.m_Text = core::string(std::string(c.bytes, 'i').c_str());
        ScopedLogCapture log;
        component.ApplyToMesh();
        EXPECT_EQ(log.Count("String too long for TextMesh"), c.errors);
        EXPECT_EQ(log.Count("(length " + std::to_string(c.bytes) + ")"), c.errors);
        EXPECT_NE(FindEntry(c.kept), nullptr);
        EXPECT_GT(component.GetMesh()->GetVertexCount(), 0u);
        ClearTextMeshCache();
    }
}

TEST_F(TextMeshTest, AnEntryPast64KVerticesLeavesTheMeshEmpty)
{
    struct Case
    {
        int32_t quads;
        uint32_t vertices;
        int errors;
    };
    const Case cases[] = {{16384, 65536, 0}, {16385, 0, 1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.quads);
        CachedTextMesh entry;
        entry.vertices.resize_initialized(size_t(c.quads) * 4);
        entry.materialQuadCounts.push_back(c.quads - 1);
        entry.materialQuadCounts.push_back(1);
        Mesh* mesh = Make<Mesh>();
        Matrix4x4f identity;
        identity.MakeIdentity();
        ScopedLogCapture log;
        FillTextMeshGeometry(*mesh, entry, identity);
        EXPECT_EQ(log.Count("Text mesh generation is limited to 64K vertices!"), c.errors);
        EXPECT_EQ(mesh->GetVertexCount(), c.vertices);
        if (c.vertices == 0)
        {
            EXPECT_TRUE(mesh->GetIndexBuffer().empty());
            continue;
        }
        // The last quad alone is the second material's sub-mesh, at the top of the 16-bit range.
        ASSERT_EQ(mesh->GetSubMeshCount(), 2u);
        const SubMesh& last = mesh->GetSubMesh(1);
        EXPECT_EQ(last.firstByte, uint32_t(c.quads - 1) * 12);
        EXPECT_EQ(last.indexCount, 6u);
        EXPECT_EQ(last.firstVertex, uint32_t(c.quads - 1) * 4);
        EXPECT_EQ(last.vertexCount, 4u);
        const std::vector<uint16_t> indices = Indices(*mesh);
        EXPECT_EQ(std::vector<uint16_t>(indices.end() - 6, indices.end()), (std::vector<uint16_t>{65533, 65534, 65532, 65534, 65535, 65532}));
    }
}

TEST_F(TextMeshTest, RefreshFlushesTheCacheAndRebuildsEveryTextMesh)
{
    TextMesh& first = MakeTextMesh("one");
    TextMesh& second = MakeTextMesh("two");
    first.ApplyToMesh();
    second.ApplyToMesh();
    first.m_Text = "longer";
    RefreshTextMeshes();
    EXPECT_EQ(first.GetMesh()->GetVertexCount(), 24u);
    EXPECT_EQ(second.GetMesh()->GetVertexCount(), 12u);
    // The old "one" is gone: only what the refresh laid out is cached.
    ASSERT_EQ(GetTextMeshCache().size(), 2u);
    for (const CachedTextMesh* entry : GetTextMeshCache())
    {
        const std::u16string text(reinterpret_cast<const char16_t*>(entry->text.data()), size_t(entry->text.length()));
        EXPECT_TRUE(text == u"longer" || text == u"two");
    }
}

TEST_F(TextMeshTest, ARebuiltFontTextureRebuildsTheMeshWithTheNewTextureCoordinates)
{
    Font* big = MakeDynamicFont(64);
    TextMesh& component = MakeTextMesh("0");
    component.m_Font = big;
    component.ApplyToMesh();
    std::vector<Vector2f> before(4);
    component.GetMesh()->ExtractTexCoords(0, &before[0].x, 2);
    std::vector<uint16_t> codes;
    for (uint16_t c = 'A'; c <= 'Z'; ++c)
        codes.push_back(c);
    for (uint16_t c = 'a'; c <= 'z'; ++c)
        codes.push_back(c);
    FontImpl& impl = *big->GetImpl();
    const uint32_t height = impl.m_TextureHeight;
    ASSERT_TRUE(impl.RequestCharacters(codes.data(), int32_t(codes.size()), 0, 0, nullptr, 1.0f));
    ASSERT_GT(impl.m_TextureHeight, height);
    // The refresh laid "0" out again on the grown texture, and the mesh carries that layout.
    CachedTextMesh* entry = FindEntry(1);
    ASSERT_NE(entry, nullptr);
    std::vector<Vector2f> after(4);
    component.GetMesh()->ExtractTexCoords(0, &after[0].x, 2);
    for (size_t v = 0; v < 4; ++v)
    {
        EXPECT_EQ(after[v].x, entry->vertices[v].uv.x);
        EXPECT_EQ(after[v].y, entry->vertices[v].uv.y);
    }
    EXPECT_NE(after[0].y, before[0].y);
}
} // namespace textmeshtests
