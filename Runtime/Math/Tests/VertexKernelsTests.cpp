#include <gtest/gtest.h>
#include <cstring>
#include <vector>
#include "Runtime/Math/Rotation.h"
#include "Runtime/Math/VertexKernels.h"
#include "Tests/Fixtures/GuardedBuffer.h"

namespace
{
Matrix4x4f TestMatrix(float angle, const Vector3f& position, const Vector3f& scale)
{
    Matrix4x4f m;
    m.MakeTranslationRotationScale(position, AxisAngleToQuaternion(Normalize(Vector3f(1, 2, 3)), angle), scale);
    return m;
}

Matrix4x4f Blend(const Matrix4x4f* palette, const int* bones, const float* weights, int count)
{
    Matrix4x4f m;
    for (int i = 0; i < 16; ++i)
    {
        float v = palette[bones[0]][i] * weights[0];
        for (int k = 1; k < count; ++k)
            v = v + palette[bones[k]][i] * weights[k];
        m[i] = v;
    }
    return m;
}

// Reference for one vertex of a channel set: 3, 6 or 10 floats.
void Reference(const Matrix4x4f& m, const float* in, float* out, int floats)
{
    const Vector3f p = m.MultiplyPoint3(Vector3f(in[0], in[1], in[2]));
    std::memcpy(out, &p, 12);
    if (floats >= 6)
    {
        const Vector3f n = m.MultiplyVector3(Vector3f(in[3], in[4], in[5]));
        std::memcpy(out + 3, &n, 12);
    }
    if (floats == 10)
    {
        const Vector3f t = m.MultiplyVector3(Vector3f(in[6], in[7], in[8]));
        std::memcpy(out + 6, &t, 12);
        out[9] = in[9];
    }
}

const Matrix4x4f kPalette[3] = {TestMatrix(0.3f, Vector3f(1, 2, 3), Vector3f(1, 1, 1)),
                                TestMatrix(-1.2f, Vector3f(-4, 0.5f, 2), Vector3f(2, 0.5f, 1)),
                                TestMatrix(2.0f, Vector3f(0, 0, -7), Vector3f(1, 3, 1))};
} // namespace

TEST(VertexKernels, SkinningMatchesTheBlendedMatrixAndStaysInsideItsRanges)
{
    const int kVertices = 5;
    for (int set = 0; set < 3; ++set)
    {
        const int floats = set == 0 ? 3 : set == 1 ? 6
                                                   : 10;
        for (int influences : {1, 2, 4})
        {
            const size_t bytes = kVertices * floats * 4;
            GuardedBuffer input(bytes);
            float* in = reinterpret_cast<float*>(input.data());
            for (int i = 0; i < kVertices * floats; ++i)
                in[i] = 0.25f * static_cast<float>(i % 7) - 0.6f + static_cast<float>(i) * 0.01f;

            GuardedBuffer influenceBuffer(kVertices * 32);
            uint32_t* one = reinterpret_cast<uint32_t*>(influenceBuffer.data() + kVertices * 28);
            BoneInfluence2* two = reinterpret_cast<BoneInfluence2*>(influenceBuffer.data() + kVertices * 16);
            BoneInfluence4* four = reinterpret_cast<BoneInfluence4*>(influenceBuffer.data());
            int bones[kVertices][4];
            float weights[kVertices][4];
            for (int v = 0; v < kVertices; ++v)
                for (int k = 0; k < 4; ++k)
                {
                    bones[v][k] = (v + k) % 3;
                    weights[v][k] = 0.1f * static_cast<float>(k + 1) + 0.05f * static_cast<float>(v);
                }
            for (int v = 0; v < kVertices; ++v)
            {
                if (influences == 1)
                    one[v] = static_cast<uint32_t>(bones[v][0]);
                else if (influences == 2)
                    two[v] = {{weights[v][0], weights[v][1]}, {bones[v][0], bones[v][1]}};
            }
            if (influences == 4)
                for (int v = 0; v < kVertices; ++v)
                    four[v] = {{weights[v][0], weights[v][1], weights[v][2], weights[v][3]},
                               {bones[v][0], bones[v][1], bones[v][2], bones[v][3]}};

            GuardedBuffer output(bytes);
            float* out = reinterpret_cast<float*>(output.data());
            const uint8_t* begin = input.data();
            const uint8_t* end = begin + bytes;
            typedef void (*Skin1)(const Matrix4x4f*, const void*, const void*, const uint32_t*, void*);
            typedef void (*Skin2)(const Matrix4x4f*, const void*, const void*, const BoneInfluence2*, void*);
            typedef void (*Skin4)(const Matrix4x4f*, const void*, const void*, const BoneInfluence4*, void*);
            const Skin1 skin1[3] = {SkinPos1, SkinPosNormal1, SkinPosNormalTangent1};
            const Skin2 skin2[3] = {SkinPos2, SkinPosNormal2, SkinPosNormalTangent2};
            const Skin4 skin4[3] = {SkinPos4, SkinPosNormal4, SkinPosNormalTangent4};
            if (influences == 1)
                skin1[set](kPalette, begin, end, one, out);
            else if (influences == 2)
                skin2[set](kPalette, begin, end, two, out);
            else
                skin4[set](kPalette, begin, end, four, out);

            for (int v = 0; v < kVertices; ++v)
            {
                const Matrix4x4f m = influences == 1 ? kPalette[bones[v][0]] : Blend(kPalette, bones[v], weights[v], influences);
                float expected[10];
                Reference(m, in + v * floats, expected, floats);
                for (int f = 0; f < floats; ++f)
                    ASSERT_EQ(out[v * floats + f], expected[f]) << "set " << set << " influences " << influences << " vertex " << v << " float " << f;
            }
        }
    }
}

TEST(VertexKernels, WeightsAreNotNormalised)
{
    const float position[3] = {1, 2, 3};
    const BoneInfluence2 influence = {{0.5f, 0.25f}, {1, 1}};
    float out[3];
    SkinPos2(kPalette, position, position + 3, &influence, out);
    Matrix4x4f scaled = kPalette[1];
    for (int i = 0; i < 16; ++i)
        scaled[i] *= 0.75f;
    const Vector3f expected = scaled.MultiplyPoint3(Vector3f(1, 2, 3));
    EXPECT_TRUE(CompareApproximately(Vector3f(out[0], out[1], out[2]), expected, 1e-5f));
}

TEST(VertexKernels, StridedStreamsCopyTheirTail)
{
    const Matrix4x4f m = kPalette[1];
    const int kVertices = 4;
    for (int set = 0; set < 3; ++set)
        for (int tail = 0; tail <= 20; tail += 4)
        {
            const int channelBytes = set == 0 ? 12 : set == 1 ? 24
                                                              : 40;
            const int floats = channelBytes / 4;
            // Each vertex: channels, 4 unrelated bytes, then the tail to carry over.
            const int stride = channelBytes + 4 + tail;
            GuardedBuffer input(kVertices * stride);
            uint8_t* src = input.data();
            for (int i = 0; i < kVertices * stride; ++i)
                src[i] = static_cast<uint8_t>(i * 7 + 1);
            for (int v = 0; v < kVertices; ++v)
                for (int f = 0; f < floats; ++f)
                {
                    const float value = static_cast<float>(v * 10 + f) * 0.5f - 3.0f;
                    std::memcpy(src + v * stride + f * 4, &value, 4);
                }
            const int outStride = channelBytes + tail;
            GuardedBuffer output(kVertices * outStride);
            uint8_t* dst = output.data();
            TransformVerticesStridedTable[6 * set + tail / 4](src, src + kVertices * stride, src + channelBytes + 4, m, dst, stride);

            for (int v = 0; v < kVertices; ++v)
            {
                float in[10], expected[10], actual[10];
                std::memcpy(in, src + v * stride, channelBytes);
                Reference(m, in, expected, floats);
                std::memcpy(actual, dst + v * outStride, channelBytes);
                for (int f = 0; f < floats; ++f)
                    ASSERT_EQ(actual[f], expected[f]) << set << " tail " << tail << " vertex " << v;
                ASSERT_EQ(std::memcmp(dst + v * outStride + channelBytes, src + v * stride + channelBytes + 4, tail), 0)
                    << set << " tail " << tail << " vertex " << v;
            }
        }
    EXPECT_EQ(TransformVerticesStridedTable[0], &TransformPosCopy0);
    EXPECT_EQ(TransformVerticesStridedTable[8], &TransformPosNormalCopy8);
    EXPECT_EQ(TransformVerticesStridedTable[17], &TransformPosNormalTangentCopy20);
}

TEST(VertexKernels, SingleVertexWritesNothingAfterIt)
{
    const float vertex[3] = {1, 0, 0};
    float out[4] = {0, 0, 0, -123.0f};
    TransformPosCopy0(vertex, vertex + 3, vertex, Matrix4x4f::identity, out, 12);
    EXPECT_EQ(out[0], 1.0f);
    EXPECT_EQ(out[3], -123.0f);
    const uint32_t bone = 0;
    out[3] = -7.0f;
    SkinPos1(kPalette, vertex, vertex + 3, &bone, out);
    EXPECT_EQ(out[3], -7.0f);
}

TEST(VertexKernels, SpriteVertexLayouts)
{
    Matrix4x4f m = kPalette[0];
    struct SpriteVertex
    {
        float position[3];
        float uv[2];
    } sprites[2] = {{{1, 2, 3}, {0.25f, 0.75f}}, {{-1, 0, 5}, {1.0f, 0.0f}}};
    const uint32_t color = 0xFF204080u;

    const Vector3f normal = -m.GetAxisZ();
    const Vector3f tangent = m.GetAxisX();
    for (int kind = 0; kind < 3; ++kind)
    {
        const int vertexFloats = kind == 0 ? 6 : kind == 1 ? 9
                                                           : 13;
        float out[2 * 13 + 1];
        out[2 * vertexFloats] = -99.0f;
        if (kind == 0)
            TransformSpriteVertices(sprites, sprites + 2, m, out, color);
        else if (kind == 1)
            TransformSpriteVerticesNormal(sprites, sprites + 2, m, out, color);
        else
            TransformSpriteVerticesNormalTangent(sprites, sprites + 2, m, out, color);
        for (int v = 0; v < 2; ++v)
        {
            const float* o = out + v * vertexFloats;
            const Vector3f p = m.MultiplyPoint3(Vector3f(sprites[v].position[0], sprites[v].position[1], sprites[v].position[2]));
            EXPECT_EQ(Vector3f(o[0], o[1], o[2]), p);
            int at = 3;
            if (kind >= 1)
            {
                EXPECT_EQ(Vector3f(o[3], o[4], o[5]), normal);
                at = 6;
            }
            if (kind == 2)
            {
                EXPECT_EQ(Vector3f(o[6], o[7], o[8]), tangent);
                EXPECT_EQ(o[9], -1.0f);
                at = 10;
            }
            uint32_t c;
            std::memcpy(&c, o + at, 4);
            EXPECT_EQ(c, color);
            EXPECT_EQ(o[at + 1], sprites[v].uv[0]);
            EXPECT_EQ(o[at + 2], sprites[v].uv[1]);
        }
        EXPECT_EQ(out[2 * vertexFloats], -99.0f);
    }
}

TEST(VertexKernels, MatrixOperations)
{
    const Matrix4x4f a = kPalette[0], b = kPalette[1], c = kPalette[2];
    Matrix4x4f expected = a;
    expected.MultiplyInPlace(b);

    Matrix4x4f out;
    MultiplyMatrices4x4(&a, &b, &out);
    EXPECT_TRUE(CompareApproximately(out, expected, 1e-5f));
    Matrix4x4f left = a, right = b;
    MultiplyMatrices4x4(&left, &right, &left);
    EXPECT_EQ(std::memcmp(&left, &out, 64), 0);
    left = a;
    MultiplyMatrices4x4(&left, &right, &right);
    EXPECT_EQ(std::memcmp(&right, &out, 64), 0);

    Matrix4x4f copy;
    CopyMatrix4x4(&c, &copy);
    EXPECT_EQ(std::memcmp(&copy, &c, 64), 0);
    Matrix4x4f transposed, reference = c;
    TransposeMatrix4x4(&c, &transposed);
    reference.Transpose();
    EXPECT_EQ(std::memcmp(&transposed, &reference, 64), 0);

    // Odd count: the pairwise loop must still do the last one.
    const Matrix4x4f as[3] = {a, b, c}, bs[3] = {c, a, b};
    Matrix4x4f products[4];
    products[3] = Matrix4x4f::identity;
    MultiplyMatrixArrays4x4(as, bs, products, 3);
    for (int i = 0; i < 3; ++i)
    {
        Matrix4x4f single;
        MultiplyMatrices4x4(&as[i], &bs[i], &single);
        EXPECT_EQ(std::memcmp(&products[i], &single, 64), 0) << i;
    }
    EXPECT_EQ(std::memcmp(&products[3], &Matrix4x4f::identity, 64), 0);

    // With a base, in place over array a.
    Matrix4x4f inPlace[3] = {a, b, c};
    MultiplyMatrixArrayWithBase4x4(&c, inPlace, bs, inPlace, 3);
    for (int i = 0; i < 3; ++i)
    {
        Matrix4x4f baseA, full;
        MultiplyMatrices4x4(&c, &as[i], &baseA);
        MultiplyMatrices4x4(&baseA, &bs[i], &full);
        EXPECT_EQ(std::memcmp(&inPlace[i], &full, 64), 0) << i;
    }
}
