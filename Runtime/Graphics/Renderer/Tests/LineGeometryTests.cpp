#include <cmath>
#include <cstring>
#include <vector>
#include <gtest/gtest.h>
#include "Runtime/Graphics/Renderer/LineGeometry.h"
#include "Runtime/Serialize/Tests/SerializeTestSupport.h"
#include "Tests/Fixtures/HandLaidBytes.h"

namespace
{
struct Vertex
{
    float x, y, z;
    uint32_t color;
    float u, v;
};
static_assert(sizeof(Vertex) == kLineVertexSize);

// A line on the z = 0 plane, extruded in that plane (facing its transform), width 1.
struct Line
{
    LineParameters parameters{kMemDefault};
    Matrix4x4f identity = Matrix4x4f::identity;

    Line() { parameters.alignment = LineParameters::FacingTransform; }

    std::vector<Vertex> Generate(std::vector<Vector3f> positions, bool loop = false, const float* factors = nullptr, float bias = 0.0f)
    {
        const int32_t count = int32_t(positions.size()) + (loop ? 1 : 0);
        const int64_t expected = CalculateLineVertexCount(count, parameters.numCornerVertices, parameters.numCapVertices, loop);
        std::vector<Vertex> out(size_t(expected) + 1);
        uint8_t* cursor = reinterpret_cast<uint8_t*>(out.data());
        GenerateLineGeometry(cursor, parameters, identity, identity, positions.data(), factors, count, loop, bias);
        EXPECT_EQ(cursor - reinterpret_cast<uint8_t*>(out.data()), expected * int64_t(kLineVertexSize)) << "the count formula and the writer agree";
        out.resize(size_t(expected));
        return out;
    }
};

struct XYV
{
    float x, y, v;
};

void ExpectStrip(const std::vector<Vertex>& strip, const std::vector<XYV>& expected)
{
    ASSERT_EQ(strip.size(), expected.size());
    for (size_t i = 0; i < strip.size(); ++i)
    {
        EXPECT_NEAR(strip[i].x, expected[i].x, 1e-4f) << "vertex " << i;
        EXPECT_NEAR(strip[i].y, expected[i].y, 1e-4f) << "vertex " << i;
        EXPECT_FLOAT_EQ(strip[i].v, expected[i].v) << "vertex " << i;
        EXPECT_EQ(strip[i].z, 0.0f);
    }
}

constexpr float kR = 0.70710678f;
} // namespace

TEST(LineGeometry, TwoPointsWithAndWithoutCaps)
{
    Line line;
    ExpectStrip(line.Generate({{0, 0, 0}, {2, 0, 0}}), {{0, -0.5f, 1}, {0, 0.5f, 0}, {2, -0.5f, 1}, {2, 0.5f, 0}});

    // One cap vertex: the rims turn half a circle around each end, the centre at v = 0.5.
    line.parameters.numCapVertices = 1;
    ExpectStrip(line.Generate({{0, 0, 0}, {2, 0, 0}}), {{0, 0.5f, 0},
                                                        {0, 0, 0.5f},
                                                        {-0.5f, 0, 0.5f},
                                                        {0, 0, 0.5f},
                                                        {0, -0.5f, 1},
                                                        {0, 0, 0.5f},
                                                        {0, -0.5f, 1},
                                                        {0, 0.5f, 0},
                                                        {2, -0.5f, 1},
                                                        {2, 0.5f, 0},
                                                        {2, 0, 0.5f},
                                                        {2, 0.5f, 0},
                                                        {2, 0, 0.5f},
                                                        {2.5f, 0, 0.5f},
                                                        {2, 0, 0.5f},
                                                        {2, -0.5f, 1}});
    std::vector<Vertex> strip = line.Generate({{0, 0, 0}, {2, 0, 0}});
    EXPECT_EQ(strip[0].u, 0.0f) << "caps take the u of their end";
    EXPECT_EQ(strip[15].u, 1.0f);
    EXPECT_EQ(strip[0].color, 0xFFFFFFFFu);
}

TEST(LineGeometry, RightAngleMitredAndFanned)
{
    Line line;
    const std::vector<Vector3f> corner = {{0, 0, 0}, {2, 0, 0}, {2, 2, 0}};
    // The outer corner (v = 1) sits a half width out on both edges; the inner one inside.
    ExpectStrip(line.Generate(corner), {{0, -0.5f, 1}, {0, 0.5f, 0}, {2.5f, -0.5f, 1}, {1.5f, 0.5f, 0}, {2.5f, 2, 1}, {1.5f, 2, 0}});

    // Two corner vertices: three pairs fanned a full width around the inner corner.
    line.parameters.numCornerVertices = 2;
    ExpectStrip(line.Generate(corner), {{0, -0.5f, 1},
                                        {0, 0.5f, 0},
                                        {1.5f, -0.5f, 1},
                                        {1.5f, 0.5f, 0},
                                        {1.5f + kR, 0.5f - kR, 1},
                                        {1.5f, 0.5f, 0},
                                        {2.5f, 0.5f, 1},
                                        {1.5f, 0.5f, 0},
                                        {2.5f, 2, 1},
                                        {1.5f, 2, 0}});
}

TEST(LineGeometry, RepeatedPointsTakeTheNextThenTheLastGoodDirection)
{
    Line line;
    // A zero-length first segment looks ahead; the joint falls back to the plain normal.
    ExpectStrip(line.Generate({{0, 0, 0}, {0, 0, 0}, {2, 0, 0}}), {{0, -0.5f, 1}, {0, 0.5f, 0}, {0, -0.5f, 1}, {0, 0.5f, 0}, {2, -0.5f, 1}, {2, 0.5f, 0}});
    // A zero-length last segment has nothing ahead and keeps the direction before it.
    ExpectStrip(line.Generate({{0, 0, 0}, {2, 0, 0}, {2, 0, 0}}), {{0, -0.5f, 1}, {0, 0.5f, 0}, {2, -0.5f, 1}, {2, 0.5f, 0}, {2, -0.5f, 1}, {2, 0.5f, 0}});
    // Nothing good at all: the x axis.
    ExpectStrip(line.Generate({{1, 1, 0}, {1, 1, 0}}), {{1, 1.5f, 1}, {1, 0.5f, 0}, {1, 1.5f, 1}, {1, 0.5f, 0}});
}

TEST(LineGeometry, SharpTurnsAreHeldToThreeHalfWidthsAndUTurnsFallBack)
{
    const Matrix4x4f identity = Matrix4x4f::identity;
    struct Case
    {
        Vector3f third;
        float miterLength;
    };
    // A hairpin's far-away miter point is cut to 3; an exact U-turn falls back to the normal.
    for (const Case& c : {Case{{0, 1, 0}, 3.0f}, Case{{0, 0, 0}, 1.0f}})
    {
        const Vector3f positions[3] = {{0, 0, 0}, {10, 0, 0}, c.third};
        Vector4f points[3];
        float lengths[3], ratios[3];
        Vector2f normals[3], miters[1];
        LineBuildData data{points, lengths, ratios, normals, miters, 0, 0, 3, 1, false};
        float total = 0.0f;
        PrepareLinePoints(data, total, identity, positions, 1.0f);
        EXPECT_NEAR(std::sqrt(miters[0].x * miters[0].x + miters[0].y * miters[0].y), c.miterLength, 1e-4f);
        EXPECT_NEAR(total, 10.0f + std::sqrt(100.0f + c.third.y * c.third.y), 1e-4f);
    }
    Line line;
    std::vector<Vertex> strip = line.Generate({{0, 0, 0}, {10, 0, 0}, {0, 1, 0}});
    EXPECT_NEAR(std::hypot(strip[2].x - 10.0f, strip[2].y), 1.5f, 1e-4f) << "3 half widths of 0.5";
}

TEST(LineGeometry, ShortSegmentsBlendTheirNormals)
{
    // A planar step of one width multiplier makes both ends' normals equal (their average).
    const Matrix4x4f identity = Matrix4x4f::identity;
    const Vector3f positions[3] = {{0, 0, 0}, {4, 0, 0}, {4, 1, 0}};
    Vector4f points[3];
    float lengths[3], ratios[3];
    Vector2f normals[3], miters[1];
    LineBuildData data{points, lengths, ratios, normals, miters, 0, 0, 3, 1, false};
    float total = 0.0f;
    PrepareLinePoints(data, total, identity, positions, 1.0f);
    EXPECT_NEAR(normals[1].x, -kR, 1e-5f);
    EXPECT_NEAR(normals[1].y, kR, 1e-5f);
    EXPECT_NEAR(normals[2].x, -kR, 1e-5f);
    EXPECT_NEAR(normals[2].y, kR, 1e-5f);
    EXPECT_FLOAT_EQ(ratios[2], 0.5f);
}

TEST(LineGeometry, ClosedLineStartsAndEndsAtItsFirstPoint)
{
    Line line;
    line.parameters.textureMode = LineParameters::UvTile;
    const std::vector<Vertex> strip = line.Generate({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}, true);
    ASSERT_EQ(strip.size(), 10u); // 2 (N + 1)
    for (int i = 0; i < 2; ++i)
    {
        EXPECT_NEAR(strip[i].x, strip[8 + i].x, 1e-5f);
        EXPECT_NEAR(strip[i].y, strip[8 + i].y, 1e-5f);
    }
    // The first point is a mitred corner too: out to (-0.5, -0.5), in to (0.5, 0.5).
    EXPECT_NEAR(strip[0].x, -0.5f, 1e-4f);
    EXPECT_NEAR(strip[0].y, -0.5f, 1e-4f);
    EXPECT_NEAR(strip[1].x, 0.5f, 1e-4f);
    EXPECT_EQ(strip[0].u, 0.0f);
    EXPECT_NEAR(strip[9].u, 8.0f, 1e-5f) << "tiled u runs to the closed perimeter";

    line.parameters.numCornerVertices = 3;
    EXPECT_EQ(line.Generate({{0, 0, 0}, {2, 0, 0}, {2, 2, 0}, {0, 2, 0}}, true).size(), 2u * 5 + 2 * 3 * 4);
}

TEST(LineGeometry, NinetyCornerAndCapVerticesCount)
{
    Line line;
    line.parameters.numCornerVertices = 90;
    line.parameters.numCapVertices = 90;
    for (int n : {2, 3, 7})
    {
        std::vector<Vector3f> zigzag;
        for (int i = 0; i < n; ++i)
            zigzag.push_back(Vector3f(float(i), float(i % 2), 0));
        EXPECT_EQ(line.Generate(zigzag).size(), size_t(2 * n + 180 * (n - 2) + 368));
    }
    EXPECT_EQ(CalculateLineVertexCount(1, 90, 90, false), 0);
    EXPECT_EQ(CalculateLineVertexCount(5, -3, 0, false), 10) << "negative corner counts count as none";
}

TEST(LineGeometry, TextureModesColourAndWidthFactors)
{
    Line line;
    const std::vector<Vector3f> three = {{0, 0, 0}, {1, 0, 0}, {4, 0, 0}};
    struct Case
    {
        int32_t mode;
        float u[3];
    };
    for (const Case& c : {Case{LineParameters::UvStretch, {0, 0.25f, 1}}, Case{LineParameters::UvTile, {0, 1, 4}},
                          Case{LineParameters::UvPerSegmentSpread, {0, 0.5f, 1}}, Case{LineParameters::UvPerSegmentRepeat, {0, 1, 2}}})
    {
        line.parameters.textureMode = c.mode;
        const std::vector<Vertex> strip = line.Generate(three);
        for (int k = 0; k < 3; ++k)
            EXPECT_FLOAT_EQ(strip[size_t(2 * k)].u, c.u[k]) << "mode " << c.mode << " point " << k;
    }

    // Red to blue: the middle of a stretched two-point line is half of each, rounded.
    const GradientColorKey keys[2] = {{ColorRGBAf(1, 0, 0, 1), 0}, {ColorRGBAf(0, 0, 1, 1), 1}};
    line.parameters.colorGradient.SetColorKeys(keys, 2);
    line.parameters.textureMode = LineParameters::UvStretch;
    const std::vector<Vertex> strip = line.Generate({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}});
    EXPECT_EQ(strip[0].color, ColorRGBA32(255, 0, 0, 255).GetUInt32());
    EXPECT_EQ(strip[2].color, ColorRGBA32(128, 0, 128, 255).GetUInt32());
    EXPECT_EQ(strip[4].color, ColorRGBA32(0, 0, 255, 255).GetUInt32());

    // A factor of 0 collapses the ribbon there; the depth bias moves each point by its width.
    const float factors[3] = {1, 0, 1};
    const std::vector<Vertex> collapsed = line.Generate({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, false, factors, 0.5f);
    EXPECT_EQ(collapsed[2].y, 0.0f);
    EXPECT_EQ(collapsed[3].y, 0.0f);
    EXPECT_EQ(collapsed[2].z, 0.0f);
    EXPECT_NEAR(collapsed[0].y, -0.5f, 1e-5f);
}

TEST(LineGeometry, FacingViewExtrudesAcrossTheViewDirection)
{
    // Seen from the origin down +z, a line at z = 5 along x extrudes along y.
    Line line;
    line.parameters.alignment = LineParameters::FacingView;
    const std::vector<Vertex> strip = line.Generate({{-1, 0, 5}, {1, 0, 5}});
    ASSERT_EQ(strip.size(), 4u);
    EXPECT_NEAR(std::fabs(strip[0].y - strip[1].y), 1.0f, 1e-5f);
    EXPECT_NEAR(strip[0].x, strip[1].x, 1e-5f);
    EXPECT_EQ(strip[0].z, 5.0f);
}

TEST(LineGeometry, LitVerticesCarryTheViewAxesAndStride)
{
    // A from-alignment matrix turning x to y and y to -x, moved by (10, 0, 0).
    Matrix4x4f from = Matrix4x4f::identity;
    from.Get(0, 0) = 0;
    from.Get(1, 0) = 1;
    from.Get(0, 1) = -1;
    from.Get(1, 1) = 0;
    from.Get(0, 3) = 10;
    uint8_t bytes[kLitLineVertexSize + 4] = {};
    uint8_t* cursor = bytes;
    WriteLitLineVertex(cursor, from, Vector3f(1, 2, 3), ColorRGBA32(1, 2, 3, 4), 0.25f, Vector2f(1, 0), 1.0f);
    EXPECT_EQ(cursor - bytes, 52);
    float f[13];
    std::memcpy(f, bytes, 52);
    EXPECT_EQ(f[0], 8.0f);
    EXPECT_EQ(f[1], 1.0f);
    EXPECT_EQ(f[2], 3.0f);
    EXPECT_EQ(f[3], 0.0f); // normal: the third column
    EXPECT_EQ(f[5], 1.0f);
    // tangent = X * across.y - Y * across.x = -Y = (1, 0, 0)
    EXPECT_EQ(f[6], 1.0f);
    EXPECT_EQ(f[7], 0.0f);
    EXPECT_EQ(f[9], 1.0f);
    EXPECT_EQ(bytes[40], 1);
    EXPECT_EQ(bytes[43], 4);
    EXPECT_EQ(f[11], 0.25f);
    EXPECT_EQ(f[12], 1.0f);
}

namespace
{
// The first stored form: start and end widths and colours beside the curve and gradient.
struct LineParametersVersion1
{
    float widthMultiplier = 1.0f;
    AnimationCurve widthCurve;
    Gradient colorGradient;
    int32_t numCornerVertices = 4, numCapVertices = 2, alignment = 0, textureMode = 1;
    float shadowBias = 0.7f;
    bool generateLightingData = false;
    float startWidth = 4.0f, endWidth = 1.0f;
    ColorRGBA32 startColor{255, 0, 0, 255}, endColor{0, 0, 255, 51};
    static const char* GetTypeString() { return "LineParameters"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        TRANSFER(widthMultiplier);
        TRANSFER(widthCurve);
        TRANSFER(colorGradient);
        TRANSFER(numCornerVertices);
        TRANSFER(numCapVertices);
        TRANSFER(alignment);
        TRANSFER(textureMode);
        TRANSFER(shadowBias);
        TRANSFER(generateLightingData);
        transfer.Align();
        TRANSFER(startWidth);
        TRANSFER(endWidth);
        transfer.Transfer(startColor, "m_StartColor");
        transfer.Transfer(endColor, "m_EndColor");
    }
};
} // namespace

TEST(LineParameters, ResetCheckAndTheVersionOneUpgrade)
{
    LineParameters p(kMemDefault);
    EXPECT_EQ(p.widthMultiplier, 1.0f);
    EXPECT_EQ(p.widthCurve.GetKeyCount(), 1);
    EXPECT_EQ(p.shadowBias, 0.5f);
    EXPECT_EQ(EvaluateGradientColor32(p.colorGradient, 0.3f).GetUInt32(), 0xFFFFFFFFu);
    p.widthMultiplier = -2;
    p.numCornerVertices = 91;
    p.numCapVertices = -1;
    p.shadowBias = -1;
    p.CheckConsistency();
    EXPECT_EQ(p.widthMultiplier, 0.0f);
    EXPECT_EQ(p.numCornerVertices, 90);
    EXPECT_EQ(p.numCapVertices, 0);
    EXPECT_EQ(p.shadowBias, 0.0f);

    LineParametersVersion1 old;
    TypeTree tree;
    BuildTypeTree(old, tree);
    dynamic_array<uint8_t> bytes = WriteDirectBytes(old);
    LineParameters read(kMemDefault);
    ReadConverting(read, tree, bytes.data(), bytes.size());
    EXPECT_EQ(read.widthMultiplier, 4.0f);
    ASSERT_EQ(read.widthCurve.GetKeyCount(), 2);
    EXPECT_EQ(read.widthCurve.GetKey(0).value, 1.0f);
    EXPECT_EQ(read.widthCurve.GetKey(1).value, 0.25f);
    EXPECT_EQ(read.numCornerVertices, 4);
    EXPECT_EQ(read.shadowBias, 0.0f) << "older than version 3: no shadow bias";
    EXPECT_EQ(EvaluateGradientColor32(read.colorGradient, 0).GetUInt32(), ColorRGBA32(255, 0, 0, 255).GetUInt32());
    EXPECT_EQ(EvaluateGradientColor32(read.colorGradient, 1).GetUInt32(), ColorRGBA32(0, 0, 255, 51).GetUInt32());

    // The current form goes through unchanged.
    read.shadowBias = 0.25f;
    dynamic_array<uint8_t> current = WriteDirectBytes(read);
    LineParameters again(kMemDefault);
    ReadDirectBytes(again, current.data(), current.size());
    EXPECT_EQ(again.shadowBias, 0.25f);
    EXPECT_EQ(again.widthMultiplier, 4.0f);
    EXPECT_EQ(again.textureMode, 1);
}

TEST(LineParameters, StoredBlockStartsWithTheMultiplierAndEndsWithTheCountsAndFlag)
{
    LineParameters p(kMemDefault);
    p.widthMultiplier = 0.75f;
    p.numCornerVertices = 5;
    p.numCapVertices = 6;
    p.alignment = LineParameters::FacingTransform;
    p.textureMode = LineParameters::UvPerSegmentRepeat;
    p.shadowBias = 0.25f;
    p.generateLightingData = true;
    const dynamic_array<uint8_t> bytes = WriteDirectBytes(p);
    HandLaidBytes head;
    head.F32(0.75f);
    HandLaidBytes tail;
    tail.U32(5).U32(6).U32(1).U32(3).F32(0.25f).U8(1).Align();
    ASSERT_GT(bytes.size(), head.data.size() + tail.data.size());
    EXPECT_EQ(std::vector<uint8_t>(bytes.begin(), bytes.begin() + 4), head.data);
    EXPECT_EQ(std::vector<uint8_t>(bytes.end() - 24, bytes.end()), tail.data);
}
