// GUI texture geometry and its material values, worked out by hand from the rectangle, the
// texture borders and the pixel grid.
#include <gtest/gtest.h>
#include "Runtime/Camera/RenderLoops/GUI/GUITexture.h"
#include "Runtime/Graphics/Helpers/GraphicsBlitServices.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"

namespace
{
// GUI coordinates of a W x H screen, y down, to clip space and back.
Matrix4x4f GUIToClip(float width, float height)
{
    Matrix4x4f m = Matrix4x4f::identity;
    m.Get(0, 0) = 2 / width;
    m.Get(0, 3) = -1;
    m.Get(1, 1) = -2 / height;
    m.Get(1, 3) = 1;
    return m;
}
Matrix4x4f ClipToGUI(float width, float height)
{
    Matrix4x4f m = Matrix4x4f::identity;
    m.Get(0, 0) = width / 2;
    m.Get(0, 3) = width / 2;
    m.Get(1, 1) = -height / 2;
    m.Get(1, 3) = height / 2;
    return m;
}

struct ScopedGUIScreen
{
    ScopedGUIScreen(float width, float height)
    {
        SetGUIClipMatrices(GUIToClip(width, height), ClipToGUI(width, height));
        SetGUIScreenSize(Vector2f(width, height));
    }
    ~ScopedGUIScreen()
    {
        SetGUIClipMatrices(Matrix4x4f::identity, Matrix4x4f::identity);
        SetGUIScreenSize(Vector2f(0, 0));
    }
};

GUITextureDraw PlainDraw(float x, float y, float w, float h)
{
    GUITextureDraw d{};
    d.screenRect[0] = x, d.screenRect[1] = y, d.screenRect[2] = w, d.screenRect[3] = h;
    d.sourceRect[0] = 0, d.sourceRect[1] = 0, d.sourceRect[2] = 1, d.sourceRect[3] = 1;
    d.color = ColorRGBA32(10, 20, 30, 40);
    d.pass = -1;
    return d;
}
} // namespace

TEST(GUIPixelSnapping, WithoutAScreenSizePointsStayWhereTheyAre)
{
    Vector2f pixel;
    const Vector2f p = SnapGUIPointToPixel(Vector2f(3.3f, 7.7f), pixel);
    EXPECT_EQ(p.x, 3.3f);
    EXPECT_EQ(p.y, 7.7f);
    EXPECT_EQ(pixel.x, 3.3f);
    EXPECT_EQ(pixel.y, 7.7f);
}

TEST(GUIPixelSnapping, PointsSnapToThePixelGridWithTheBiasBelowOneHalf)
{
    ScopedGUIScreen screen(100, 50);
    // x 10.51: clip -0.7898, pixel floor(100 * 0.2102 * 0.5 + 0.48) = floor(10.99) = 10.
    // y 20.53 (GUI, down): clip y = 1 - 2 * 20.53 / 50 = 0.1788; pixel floor(50 * 1.1788 * 0.5 + 0.48) = 29,
    // which is GUI y 50 - 29 = 21.
    Vector2f pixel;
    const Vector2f p = SnapGUIPointToPixel(Vector2f(10.51f, 20.53f), pixel);
    EXPECT_EQ(pixel.x, 10.0f);
    EXPECT_EQ(pixel.y, 29.0f);
    EXPECT_NEAR(p.x, 10.0f, 1e-4f);
    EXPECT_NEAR(p.y, 21.0f, 1e-4f);
}

TEST(GUIRectProperties, RadiiClampToHalfTheShorterSideAndZeroBordersSpanTheRect)
{
    const GUIRectProperties v = ComputeGUIRectProperties(Vector4f(5, 6, 40, 20), Vector4f(0, 0, 0, 0), Vector4f(-3, 4, 10, 50));
    EXPECT_EQ(v.rect.x, 5.0f);
    EXPECT_EQ(v.rect.w, 20.0f);
    EXPECT_EQ(v.cornerRadii.x, 0.0f);
    EXPECT_EQ(v.cornerRadii.y, 4.0f);
    EXPECT_EQ(v.cornerRadii.z, 10.0f);
    EXPECT_EQ(v.cornerRadii.w, 10.0f);
    EXPECT_EQ(v.borderWidths.x, 40.0f);
    EXPECT_EQ(v.borderWidths.y, 20.0f);
    EXPECT_EQ(v.borderWidths.z, 40.0f);
    EXPECT_EQ(v.borderWidths.w, 20.0f);

    // Borders clamp to the side less that corner's radius; a negative size counts as 0.
    const GUIRectProperties b = ComputeGUIRectProperties(Vector4f(0, 0, 40, 20), Vector4f(50, 3, -1, 30), Vector4f(5, 5, 5, 5));
    EXPECT_EQ(b.borderWidths.x, 35.0f);
    EXPECT_EQ(b.borderWidths.y, 3.0f);
    EXPECT_EQ(b.borderWidths.z, 0.0f);
    EXPECT_EQ(b.borderWidths.w, 15.0f);
    const GUIRectProperties n = ComputeGUIRectProperties(Vector4f(0, 0, -4, 8), Vector4f(0, 0, 0, 0), Vector4f(0, 0, 0, 0));
    EXPECT_EQ(n.rect.z, 0.0f);
}

TEST(GUIQuadGeometry, APlainRectIsTwoTrianglesWithTheBottomRowCarryingTheBottomV)
{
    GUITextureDraw d = PlainDraw(10, 20, 30, 40);
    d.sourceRect[0] = 0.25f, d.sourceRect[1] = 0.5f, d.sourceRect[2] = 0.5f, d.sourceRect[3] = 0.25f;
    GUIQuadGeometry g;
    // Stored upside down: v runs negative.
    BuildGUIQuadGeometry(d, 1, -1, Vector2f(1.0f / 64, -1.0f / 64), Vector4f(10, 20, 30, 40), g);
    ASSERT_EQ(g.vertexCount, 4);
    ASSERT_EQ(g.indexCount, 6);
    const float expected[4][4] = {{10, 60, 0.25f, -0.5f}, {40, 60, 0.75f, -0.5f}, {10, 20, 0.25f, -0.75f}, {40, 20, 0.75f, -0.75f}};
    for (int i = 0; i < 4; ++i)
    {
        EXPECT_EQ(g.vertices[i].x, expected[i][0]) << i;
        EXPECT_EQ(g.vertices[i].y, expected[i][1]) << i;
        EXPECT_EQ(g.vertices[i].z, 0.0f) << i;
        EXPECT_EQ(g.vertices[i].u, expected[i][2]) << i;
        EXPECT_EQ(g.vertices[i].v, expected[i][3]) << i;
        EXPECT_EQ(g.vertices[i].color, 0x281E140Au) << i;
    }
    const uint16_t indices[6] = {0, 2, 1, 1, 2, 3};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(g.indices[i], indices[i]) << i;
}

TEST(GUIQuadGeometry, BordersMakeNineCellsOfSixteenVertices)
{
    GUITextureDraw d = PlainDraw(0, 0, 100, 50);
    d.leftBorder = 4, d.rightBorder = 8, d.topBorder = 2, d.bottomBorder = 6;
    GUIQuadGeometry g;
    BuildGUIQuadGeometry(d, 1, 1, Vector2f(1.0f / 32, 1.0f / 16), Vector4f(0, 0, 100, 50), g);
    ASSERT_EQ(g.vertexCount, 16);
    ASSERT_EQ(g.indexCount, 54);
    const float columns[4] = {0, 4, 92, 100}, rows[4] = {50, 44, 2, 0};
    const float us[4] = {0, 4.0f / 32, 1 - 8.0f / 32, 1}, vs[4] = {0, 6.0f / 16, 1 - 2.0f / 16, 1};
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
        {
            const GUIQuadGeometry::Vertex& v = g.vertices[4 * r + c];
            EXPECT_EQ(v.x, columns[c]) << r << c;
            EXPECT_EQ(v.y, rows[r]) << r << c;
            EXPECT_FLOAT_EQ(v.u, us[c]) << r << c;
            EXPECT_FLOAT_EQ(v.v, vs[r]) << r << c;
        }
    // The centre cell (row 1, column 1) starts at vertex 5: (5, 9, 6), (6, 9, 10).
    const uint16_t centre[6] = {5, 9, 6, 6, 9, 10};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(g.indices[24 + i], centre[i]) << i;
    EXPECT_EQ(g.indices[53], 15);
}

TEST(GUITextureDrawing, ANullTextureLogsAndDrawsNothing)
{
    ScopedLogCapture log;
    DrawGUITexture(PlainDraw(0, 0, 10, 10));
    EXPECT_EQ(log.Count("DrawGUITexture: texture is null"), 1);
}
