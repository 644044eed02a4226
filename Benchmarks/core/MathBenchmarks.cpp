// Vertex kernels and matrix products against straightforward scalar loops of the same maths.
#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/VertexKernels.h"

namespace
{
const int kVertexCount = 100000;
const int kBoneCount = 32;

struct SkinFixture
{
    std::vector<Matrix4x4f> palette;
    std::vector<float> positionsNormals; // 6 floats per vertex
    std::vector<float> positions;        // 3 floats per vertex
    std::vector<BoneInfluence4> influences4;
    std::vector<BoneInfluence2> influences2;
    std::vector<float> output;

    SkinFixture() : palette(kBoneCount), positionsNormals(kVertexCount * 6), positions(kVertexCount * 3),
                    influences4(kVertexCount), influences2(kVertexCount), output(kVertexCount * 10)
    {
        for (int b = 0; b < kBoneCount; ++b)
            palette[b].MakeTranslationRotationScale(Vector3f(b * 0.1f, 1.0f, -b * 0.2f),
                                                    Normalize(Quaternionf(0.1f * b, 0.3f, -0.2f, 1.0f)), Vector3f(1, 1.5f, 1));
        for (int i = 0; i < kVertexCount * 6; ++i)
            positionsNormals[i] = static_cast<float>(i % 97) * 0.01f - 0.4f;
        for (int i = 0; i < kVertexCount * 3; ++i)
            positions[i] = static_cast<float>(i % 89) * 0.02f - 0.8f;
        for (int v = 0; v < kVertexCount; ++v)
        {
            influences4[v] = {{0.4f, 0.3f, 0.2f, 0.1f}, {v % kBoneCount, (v * 7 + 1) % kBoneCount, (v * 13 + 2) % kBoneCount, (v * 3 + 5) % kBoneCount}};
            influences2[v] = {{0.6f, 0.4f}, {v % kBoneCount, (v * 5 + 3) % kBoneCount}};
        }
    }
};

SkinFixture& Fixture()
{
    static SkinFixture fixture;
    return fixture;
}

// Scalar reference maths, written plainly.
struct ScalarMatrix
{
    float m[16];
};

inline void ScalarBlend4(const Matrix4x4f* palette, const BoneInfluence4& b, float* out)
{
    const float* m0 = palette[b.boneIndex[0]].m_Data;
    const float* m1 = palette[b.boneIndex[1]].m_Data;
    const float* m2 = palette[b.boneIndex[2]].m_Data;
    const float* m3 = palette[b.boneIndex[3]].m_Data;
    for (int i = 0; i < 16; ++i)
        out[i] = m0[i] * b.weight[0] + m1[i] * b.weight[1] + m2[i] * b.weight[2] + m3[i] * b.weight[3];
}

inline void ScalarBlend2(const Matrix4x4f* palette, const BoneInfluence2& b, float* out)
{
    const float* m0 = palette[b.boneIndex[0]].m_Data;
    const float* m1 = palette[b.boneIndex[1]].m_Data;
    for (int i = 0; i < 16; ++i)
        out[i] = m0[i] * b.weight[0] + m1[i] * b.weight[1];
}

inline void ScalarPoint(const float* m, const float* p, float* out)
{
    out[0] = m[0] * p[0] + m[4] * p[1] + m[8] * p[2] + m[12];
    out[1] = m[1] * p[0] + m[5] * p[1] + m[9] * p[2] + m[13];
    out[2] = m[2] * p[0] + m[6] * p[1] + m[10] * p[2] + m[14];
}

inline void ScalarDirection(const float* m, const float* d, float* out)
{
    out[0] = m[0] * d[0] + m[4] * d[1] + m[8] * d[2];
    out[1] = m[1] * d[0] + m[5] * d[1] + m[9] * d[2];
    out[2] = m[2] * d[0] + m[6] * d[1] + m[10] * d[2];
}

void ScalarMultiply(const float* a, const float* b, float* out)
{
    float r[16];
    for (int c = 0; c < 4; ++c)
        for (int row = 0; row < 4; ++row)
            r[c * 4 + row] = a[row] * b[c * 4] + a[4 + row] * b[c * 4 + 1] + a[8 + row] * b[c * 4 + 2] + a[12 + row] * b[c * 4 + 3];
    std::memcpy(out, r, sizeof(r));
}

// Adjugate over determinant, the textbook cofactor inverse.
bool ScalarInverse(const float* m, float* out)
{
    float inv[16];
    inv[0] = m[5] * m[10] * m[15] - m[5] * m[11] * m[14] - m[9] * m[6] * m[15] + m[9] * m[7] * m[14] + m[13] * m[6] * m[11] - m[13] * m[7] * m[10];
    inv[4] = -m[4] * m[10] * m[15] + m[4] * m[11] * m[14] + m[8] * m[6] * m[15] - m[8] * m[7] * m[14] - m[12] * m[6] * m[11] + m[12] * m[7] * m[10];
    inv[8] = m[4] * m[9] * m[15] - m[4] * m[11] * m[13] - m[8] * m[5] * m[15] + m[8] * m[7] * m[13] + m[12] * m[5] * m[11] - m[12] * m[7] * m[9];
    inv[12] = -m[4] * m[9] * m[14] + m[4] * m[10] * m[13] + m[8] * m[5] * m[14] - m[8] * m[6] * m[13] - m[12] * m[5] * m[10] + m[12] * m[6] * m[9];
    inv[1] = -m[1] * m[10] * m[15] + m[1] * m[11] * m[14] + m[9] * m[2] * m[15] - m[9] * m[3] * m[14] - m[13] * m[2] * m[11] + m[13] * m[3] * m[10];
    inv[5] = m[0] * m[10] * m[15] - m[0] * m[11] * m[14] - m[8] * m[2] * m[15] + m[8] * m[3] * m[14] + m[12] * m[2] * m[11] - m[12] * m[3] * m[10];
    inv[9] = -m[0] * m[9] * m[15] + m[0] * m[11] * m[13] + m[8] * m[1] * m[15] - m[8] * m[3] * m[13] - m[12] * m[1] * m[11] + m[12] * m[3] * m[9];
    inv[13] = m[0] * m[9] * m[14] - m[0] * m[10] * m[13] - m[8] * m[1] * m[14] + m[8] * m[2] * m[13] + m[12] * m[1] * m[10] - m[12] * m[2] * m[9];
    inv[2] = m[1] * m[6] * m[15] - m[1] * m[7] * m[14] - m[5] * m[2] * m[15] + m[5] * m[3] * m[14] + m[13] * m[2] * m[7] - m[13] * m[3] * m[6];
    inv[6] = -m[0] * m[6] * m[15] + m[0] * m[7] * m[14] + m[4] * m[2] * m[15] - m[4] * m[3] * m[14] - m[12] * m[2] * m[7] + m[12] * m[3] * m[6];
    inv[10] = m[0] * m[5] * m[15] - m[0] * m[7] * m[13] - m[4] * m[1] * m[15] + m[4] * m[3] * m[13] + m[12] * m[1] * m[7] - m[12] * m[3] * m[5];
    inv[14] = -m[0] * m[5] * m[14] + m[0] * m[6] * m[13] + m[4] * m[1] * m[14] - m[4] * m[2] * m[13] - m[12] * m[1] * m[6] + m[12] * m[2] * m[5];
    inv[3] = -m[1] * m[6] * m[11] + m[1] * m[7] * m[10] + m[5] * m[2] * m[11] - m[5] * m[3] * m[10] - m[9] * m[2] * m[7] + m[9] * m[3] * m[6];
    inv[7] = m[0] * m[6] * m[11] - m[0] * m[7] * m[10] - m[4] * m[2] * m[11] + m[4] * m[3] * m[10] + m[8] * m[2] * m[7] - m[8] * m[3] * m[6];
    inv[11] = -m[0] * m[5] * m[11] + m[0] * m[7] * m[9] + m[4] * m[1] * m[11] - m[4] * m[3] * m[9] - m[8] * m[1] * m[7] + m[8] * m[3] * m[5];
    inv[15] = m[0] * m[5] * m[10] - m[0] * m[6] * m[9] - m[4] * m[1] * m[10] + m[4] * m[2] * m[9] + m[8] * m[1] * m[6] - m[8] * m[2] * m[5];
    const float det = m[0] * inv[0] + m[1] * inv[4] + m[2] * inv[8] + m[3] * inv[12];
    if (det == 0.0f)
    {
        std::memset(out, 0, 64);
        return false;
    }
    const float invDet = 1.0f / det;
    for (int i = 0; i < 16; ++i)
        out[i] = inv[i] * invDet;
    return true;
}
} // namespace

static void BM_SkinPosNormal4_Vx(benchmark::State& state)
{
    SkinFixture& f = Fixture();
    for (auto _ : state)
    {
        SkinPosNormal4(f.palette.data(), f.positionsNormals.data(), f.positionsNormals.data() + kVertexCount * 6, f.influences4.data(), f.output.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVertexCount);
}
BENCHMARK(BM_SkinPosNormal4_Vx);

static void BM_SkinPosNormal4_Base(benchmark::State& state)
{
    SkinFixture& f = Fixture();
    for (auto _ : state)
    {
        const float* in = f.positionsNormals.data();
        float* out = f.output.data();
        for (int v = 0; v < kVertexCount; ++v, in += 6, out += 6)
        {
            float m[16];
            ScalarBlend4(f.palette.data(), f.influences4[v], m);
            ScalarPoint(m, in, out);
            ScalarDirection(m, in + 3, out + 3);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVertexCount);
}
BENCHMARK(BM_SkinPosNormal4_Base);

static void BM_SkinPos2_Vx(benchmark::State& state)
{
    SkinFixture& f = Fixture();
    for (auto _ : state)
    {
        SkinPos2(f.palette.data(), f.positions.data(), f.positions.data() + kVertexCount * 3, f.influences2.data(), f.output.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVertexCount);
}
BENCHMARK(BM_SkinPos2_Vx);

static void BM_SkinPos2_Base(benchmark::State& state)
{
    SkinFixture& f = Fixture();
    for (auto _ : state)
    {
        const float* in = f.positions.data();
        float* out = f.output.data();
        for (int v = 0; v < kVertexCount; ++v, in += 3, out += 3)
        {
            float m[16];
            ScalarBlend2(f.palette.data(), f.influences2[v], m);
            ScalarPoint(m, in, out);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVertexCount);
}
BENCHMARK(BM_SkinPos2_Base);

// Interleaved stream of position, normal and 8 bytes of texture coordinate (stride 32).
static void BM_TransformPosNormalCopy8_Vx(benchmark::State& state)
{
    SkinFixture& f = Fixture();
    std::vector<float> stream(kVertexCount * 8, 0.5f);
    const Matrix4x4f& m = f.palette[3];
    for (auto _ : state)
    {
        TransformPosNormalCopy8(stream.data(), stream.data() + kVertexCount * 8, stream.data() + 6, m, f.output.data(), 32);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVertexCount);
}
BENCHMARK(BM_TransformPosNormalCopy8_Vx);

static void BM_TransformPosNormalCopy8_Base(benchmark::State& state)
{
    SkinFixture& f = Fixture();
    std::vector<float> stream(kVertexCount * 8, 0.5f);
    const float* m = f.palette[3].m_Data;
    for (auto _ : state)
    {
        const float* in = stream.data();
        float* out = f.output.data();
        for (int v = 0; v < kVertexCount; ++v, in += 8, out += 8)
        {
            ScalarPoint(m, in, out);
            ScalarDirection(m, in + 3, out + 3);
            std::memcpy(out + 6, in + 6, 8);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVertexCount);
}
BENCHMARK(BM_TransformPosNormalCopy8_Base);

// Skin matrices: base * bind pose * bone, over the whole palette-sized array of 100k entries.
static void BM_MatrixArrayWithBase_Vx(benchmark::State& state)
{
    SkinFixture& f = Fixture();
    std::vector<Matrix4x4f> a(kVertexCount), b(kVertexCount), out(kVertexCount);
    for (int i = 0; i < kVertexCount; ++i)
    {
        a[i] = f.palette[i % kBoneCount];
        b[i] = f.palette[(i + 5) % kBoneCount];
    }
    for (auto _ : state)
    {
        MultiplyMatrixArrayWithBase4x4(&f.palette[1], a.data(), b.data(), out.data(), kVertexCount);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVertexCount);
}
BENCHMARK(BM_MatrixArrayWithBase_Vx);

static void BM_MatrixArrayWithBase_Base(benchmark::State& state)
{
    SkinFixture& f = Fixture();
    std::vector<Matrix4x4f> a(kVertexCount), b(kVertexCount), out(kVertexCount);
    for (int i = 0; i < kVertexCount; ++i)
    {
        a[i] = f.palette[i % kBoneCount];
        b[i] = f.palette[(i + 5) % kBoneCount];
    }
    for (auto _ : state)
    {
        for (int i = 0; i < kVertexCount; ++i)
        {
            float ab[16];
            ScalarMultiply(f.palette[1].m_Data, a[i].m_Data, ab);
            ScalarMultiply(ab, b[i].m_Data, out[i].m_Data);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kVertexCount);
}
BENCHMARK(BM_MatrixArrayWithBase_Base);

static void BM_MatrixMultiply_Vx(benchmark::State& state)
{
    Matrix4x4f a = Fixture().palette[2], b = Fixture().palette[7];
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(a);
        MultiplyMatrices4x4(&a, &b, &a);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MatrixMultiply_Vx);

static void BM_MatrixMultiply_Base(benchmark::State& state)
{
    Matrix4x4f a = Fixture().palette[2], b = Fixture().palette[7];
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(a);
        ScalarMultiply(a.m_Data, b.m_Data, a.m_Data);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MatrixMultiply_Base);

static void BM_MatrixInverse_Vx(benchmark::State& state)
{
    Matrix4x4f m;
    m.MakePerspective(60.0f, 1.5f, 0.3f, 1000.0f);
    m.MultiplyInPlace(Fixture().palette[4]);
    Matrix4x4f out;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(m);
        benchmark::DoNotOptimize(InvertMatrixGeneral(m, out));
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MatrixInverse_Vx);

static void BM_MatrixInverse_Base(benchmark::State& state)
{
    Matrix4x4f m;
    m.MakePerspective(60.0f, 1.5f, 0.3f, 1000.0f);
    m.MultiplyInPlace(Fixture().palette[4]);
    Matrix4x4f out;
    for (auto _ : state)
    {
        benchmark::DoNotOptimize(m);
        benchmark::DoNotOptimize(ScalarInverse(m.m_Data, out.m_Data));
        benchmark::DoNotOptimize(out);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MatrixInverse_Base);
