#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "Runtime/Graphics/Mesh/TransformVertices.h"
#include "Runtime/Math/Vector3.h"

namespace
{
Matrix4x4f World()
{
    // Scale (2, 3, 0.5), then a quarter turn about z, then a move by (10, 20, 30).
    Matrix4x4f m;
    const float e[16] = {0, 2, 0, 0, -3, 0, 0, 0, 0, 0, 0.5f, 0, 10, 20, 30, 1};
    std::memcpy(m.m_Data, e, sizeof(e));
    return m;
}

std::vector<float> Floats(const std::vector<uint8_t>& bytes, size_t at, size_t n)
{
    std::vector<float> out(n);
    std::memcpy(out.data(), bytes.data() + at, n * 4);
    return out;
}
} // namespace

TEST(TransformVertices, SpriteVertexMirroredWithColourAndUV)
{
    struct SpriteVertex
    {
        float x, y, z, u, v;
    };
    const SpriteVertex src[3] = {{1, 2, 3, 0.25f, 0.75f}, {-1, 0, 0, 1, 0}, {0, 5, -2, 0.5f, 0.5f}};
    const uint32_t colour = 0xFF336699u;
    std::vector<uint8_t> out(3 * 24 + 4, 0xEE);
    TransformVertices(out.data(), World(), 3, src, 20, &src[0].u, 20, 8,
                      kMirrorX | kEmitConstantValue | kNegateConstantNormalAndTangent | TransformVerticesConstant(colour));
    for (int i = 0; i < 3; ++i)
    {
        const Vector3f expected = World().MultiplyPoint3(Vector3f(-src[i].x, src[i].y, src[i].z));
        EXPECT_EQ(Floats(out, i * 24, 3), (std::vector<float>{expected.x, expected.y, expected.z})) << i;
        uint32_t word;
        std::memcpy(&word, out.data() + i * 24 + 12, 4);
        EXPECT_EQ(word, colour);
        EXPECT_EQ(Floats(out, i * 24 + 16, 2), (std::vector<float>{src[i].u, src[i].v}));
    }
    EXPECT_EQ(out[72], 0xEE); // nothing past the last vertex
}

TEST(TransformVertices, SpriteVariantsMatchTheGeneralLayout)
{
    const float src[2][5] = {{1, 2, 3, 0.25f, 0.75f}, {4, 5, 6, 1, 0}};
    const uint64_t base = kEmitConstantValue | kNegateConstantNormalAndTangent | TransformVerticesConstant(7);
    // Constant normal: -(z column of the 3x3) = (0, 0, -0.5); constant tangent: (0, 2, 0, -1).
    EXPECT_EQ(TransformedVertexSize(base | kEmitConstantNormal | kEmitConstantTangent | kEmitZeroPadding, 8), 60u);
    std::vector<uint8_t> out(2 * 60);
    TransformVertices(out.data(), World(), 2, src, 20, &src[0][3], 20, 8, base | kEmitConstantNormal | kEmitConstantTangent | kEmitZeroPadding);
    EXPECT_EQ(Floats(out, 60 + 12, 3), (std::vector<float>{0, 0, -0.5f}));
    EXPECT_EQ(Floats(out, 60 + 24, 4), (std::vector<float>{0, 2, 0, -1}));
    EXPECT_EQ(Floats(out, 60 + 44, 2), (std::vector<float>{1, 0}));
    EXPECT_EQ(Floats(out, 60 + 52, 2), (std::vector<float>{0, 0}));
}

TEST(TransformVertices, NormalsStayPerpendicularUnderNonUniformScaleOnlyByInverseTranspose)
{
    // A surface through the x axis tilted 45 degrees: tangent (0, 1, 1), normal (0, -1, 1).
    struct Vertex
    {
        float p[3], n[3], t[4];
    } v = {{0, 0, 0}, {0, -1, 1}, {0, 1, 1, -1}};
    std::vector<uint8_t> plain(40), inverse(40);
    TransformVertices(plain.data(), World(), 1, &v, 40, nullptr, 0, 0, kTransformNormal | kTransformTangent);
    TransformVertices(inverse.data(), World(), 1, &v, 40, nullptr, 0, 0, kTransformNormal | kTransformTangent | kNormalsByInverseTranspose);
    auto dot = [](const std::vector<float>& a, const std::vector<float>& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; };
    const std::vector<float> tangent = Floats(inverse, 24, 3);
    EXPECT_EQ(tangent, (std::vector<float>{-3, 0, 0.5f})); // the 3x3 part, not the inverse
    EXPECT_EQ(Floats(inverse, 36, 1)[0], -1.0f);
    EXPECT_NE(dot(Floats(plain, 12, 3), Floats(plain, 24, 3)), 0.0f);
    EXPECT_NEAR(dot(Floats(inverse, 12, 3), tangent), 0.0f, 1e-6f);
    // (inverse transpose of diag-scale-then-rotate applied to (0, -1, 1)) = (1/3, 0, 2).
    const std::vector<float> n = Floats(inverse, 12, 3);
    EXPECT_NEAR(n[0], 1.0f / 3.0f, 1e-6f);
    EXPECT_NEAR(n[1], 0.0f, 1e-6f);
    EXPECT_NEAR(n[2], 2.0f, 1e-6f);
}

TEST(TransformVertices, PositionsOnlyWriteTwelveBytesPerVertex)
{
    std::vector<float> src;
    for (int i = 0; i < 9; ++i)
        src.push_back(float(i));
    std::vector<uint8_t> out(3 * 12 + 4, 0xEE);
    TransformVertices(out.data(), World(), 3, src.data(), 12, nullptr, 0, 0, 0);
    for (int i = 0; i < 3; ++i)
    {
        const Vector3f e = World().MultiplyPoint3(Vector3f(src[3 * i], src[3 * i + 1], src[3 * i + 2]));
        EXPECT_EQ(Floats(out, 12 * i, 3), (std::vector<float>{e.x, e.y, e.z}));
    }
    EXPECT_EQ(out[36], 0xEE); // nothing past the last vertex
    // Tangents without normals read at byte 24 of a vertex that has a normal.
    const float withNormal[10] = {0, 0, 0, 9, 9, 9, 1, 0, 0, 1};
    std::vector<uint8_t> t(28);
    TransformVertices(t.data(), World(), 1, withNormal, 40, nullptr, 0, 0, kTransformTangent | kTransformTangentAfterNormal);
    EXPECT_EQ(Floats(t, 12, 4), (std::vector<float>{0, 2, 0, 1}));
}
