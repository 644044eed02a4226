#include <gtest/gtest.h>

#include "Runtime/GfxDevice/ImmediateMode.h"
#include "Runtime/GfxDevice/Tests/GfxDeviceTestSupport.h"
#include "Runtime/GfxDevice/Tests/RecordingDynamicVBO.h"
#include "Runtime/GfxDevice/VertexDeclarationCache.h"

namespace
{
// Hands out one vertex format and one declaration, and notes the masks asked for.
struct ImmediateMeshServices : DynamicVBOMeshServices
{
    int format = 0;
    VertexDeclaration declaration{VertexChannelsInfo()};
    std::vector<uint32_t> masks;
    VertexChannelsInfo createdFrom;
    MeshVertexFormat* CreateMeshVertexFormat(const VertexChannelsInfo& layout) override
    {
        createdFrom = layout;
        return reinterpret_cast<MeshVertexFormat*>(&format);
    }
    VertexDeclaration* GetMeshVertexDeclaration(MeshVertexFormat*, GfxDevice&, uint32_t mask) override
    {
        masks.push_back(mask);
        return &declaration;
    }
};

class ImmediateModeTest : public ::testing::Test
{
protected:
    ImmediateMeshServices mesh;
    ScopedSlotInstall<IGfxMeshServices> slot{gGfxMeshServices, &mesh};
    RecordingGfxDevice device;
    RecordingDynamicVBO& vbo = mesh.vbo;

    // n vertices whose x is their 1-based number, through a record that skips the pass check.
    void Draw(uint32_t mode, int n)
    {
        ImmediateModeData record(device);
        record.Begin(mode, 0x9, true);
        for (int i = 1; i <= n; ++i)
            record.Vertex(float(i), 0, 0);
        record.End();
    }
    static float X(const RecordingDynamicVBO::Chunk& chunk, size_t vertex)
    {
        float x;
        std::memcpy(&x, chunk.vertices.data() + vertex * sizeof(ImmediateVertex), 4);
        return x;
    }
};

TEST_F(ImmediateModeTest, ChunksDrawWhenTheirVerticesMakeAPrimitive)
{
    const struct
    {
        uint32_t mode;
        int vertices;
        std::vector<size_t> released;
        std::vector<bool> drawn;
    } cases[] = {
        {kImmediateTriangles, 6, {6}, {true}},
        {kImmediateTriangles, 5, {5}, {true}},
        {kImmediateTriangles, 2, {2}, {false}},
        {kImmediateTriangleStrip, 1, {1}, {false}},
        {kImmediateQuads, 8, {8}, {true}},
        {kImmediateLineStrip, 770, {768, 2}, {true, true}},
        {kImmediatePoints, 1, {1}, {true}},
        {9, 4, {4}, {false}}, // an unknown mode makes no primitive
    };
    for (const auto& c : cases)
    {
        vbo.released.clear();
        Draw(c.mode, c.vertices);
        ASSERT_EQ(vbo.released.size(), c.released.size()) << "mode " << c.mode;
        for (size_t k = 0; k < c.released.size(); ++k)
        {
            EXPECT_EQ(vbo.released[k].vertices.size(), c.released[k] * sizeof(ImmediateVertex)) << "mode " << c.mode << " chunk " << k;
            EXPECT_EQ(vbo.released[k].drawn, c.drawn[k]) << "mode " << c.mode << " chunk " << k;
            EXPECT_EQ(vbo.released[k].mode, int32_t(c.mode));
        }
    }
    EXPECT_EQ(vbo.calls.front(), "GetChunk(88, 768, 2, 0, 0)");
    EXPECT_EQ(mesh.masks.front(), 0x9u);
}

TEST_F(ImmediateModeTest, AStripContinuesIntoTheNextChunkAndALineStripRestarts)
{
    Draw(kImmediateTriangleStrip, 770);
    ASSERT_EQ(vbo.released.size(), 2u);
    EXPECT_EQ(X(vbo.released[0], 767), 768.0f);
    const RecordingDynamicVBO::Chunk& next = vbo.released[1];
    ASSERT_EQ(next.vertices.size(), 4 * sizeof(ImmediateVertex));
    EXPECT_EQ((std::vector<float>{X(next, 0), X(next, 1), X(next, 2), X(next, 3)}), (std::vector<float>{767, 768, 769, 770}));
    EXPECT_TRUE(next.drawn);

    vbo.released.clear();
    Draw(kImmediateLineStrip, 770);
    ASSERT_EQ(vbo.released.size(), 2u);
    EXPECT_EQ((std::vector<float>{X(vbo.released[1], 0), X(vbo.released[1], 1)}), (std::vector<float>{769, 770}));
}

TEST_F(ImmediateModeTest, VerticesCarryTheCurrentAttributesInTheImmediateLayout)
{
    ImmediateModeData record(device);
    record.Begin(kImmediatePoints, 0, true);
    record.Normal(0, 1, 0);
    record.Color(0.5f, 0.25f, 1, 0.75f);
    record.TexCoordAll(7, 8, 9);
    record.TexCoord(2, 1, 2, 3);
    record.TexCoord(4, 5, 5, 5); // no unit 4: nothing changes
    record.Vertex(1, 2, 3);
    record.End();
    ASSERT_EQ(vbo.released.size(), 1u);
    const float expected[22] = {1, 2, 3, 0, 1, 0, 0.5f, 0.25f, 1, 0.75f, 7, 8, 9, 7, 8, 9, 1, 2, 3, 7, 8, 9};
    float written[22];
    std::memcpy(written, vbo.released[0].vertices.data(), sizeof(written));
    EXPECT_EQ(std::vector<float>(written, written + 22), std::vector<float>(expected, expected + 22));

    const VertexChannelsInfo layout = ImmediateVertexLayout();
    EXPECT_TRUE(mesh.createdFrom == layout);
    EXPECT_EQ(layout.channels[3].offset, 24);
    EXPECT_EQ(layout.channels[7].offset, 76);
    EXPECT_EQ(layout.channels[2].dimension, 0);
}

TEST_F(ImmediateModeTest, EndWithoutAnActiveVertexStageLogsAndDrawsNothing)
{
    ScopedLogCapture log;
    device.ImmediateBegin(kImmediateTriangles, 1);
    for (int i = 0; i < 3; ++i)
        device.ImmediateVertex(float(i), 0, 0);
    device.ImmediateEnd();
    EXPECT_EQ(log.Count("GL.End requires material.SetPass before!"), 1);
    EXPECT_EQ(device.Table({"IsShaderActive"}), (std::vector<std::string>{"IsShaderActive(1)"}));
    ASSERT_EQ(vbo.released.size(), 1u); // the chunk is still released
    EXPECT_FALSE(vbo.released[0].drawn);
}

TEST_F(ImmediateModeTest, OpenAndClosedRulesAndARefusedChunk)
{
    device.ImmediateEnd(); // closed: nothing
    device.ImmediateBegin(kImmediateTriangles, 1);
    device.ImmediateColor(0, 0, 0, 0);
    device.ImmediateBegin(kImmediateLines, 2); // open: ignored, colour kept
    device.InvalidateState();                  // but this resets the attributes
    device.ImmediateVertex(1, 1, 1);
    device.ImmediateEnd();
    ASSERT_EQ(vbo.released.size(), 1u);
    EXPECT_EQ(vbo.released[0].mode, 0);
    float color[4];
    std::memcpy(color, vbo.released[0].vertices.data() + 24, 16);
    EXPECT_EQ(std::vector<float>(color, color + 4), (std::vector<float>{1, 1, 1, 1}));

    vbo.refuse = true;
    vbo.calls.clear();
    device.ImmediateBegin(kImmediateTriangles, 1);
    device.ImmediateVertex(1, 1, 1);
    device.ImmediateEnd();
    EXPECT_EQ(vbo.calls, (std::vector<std::string>{"GetChunk(88, 768, 2, 0, 0)"}));
}
} // namespace
