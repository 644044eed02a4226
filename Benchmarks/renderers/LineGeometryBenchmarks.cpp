// 1,000 lines of 64 points, no corners or caps: the line strip generator against a plain loop
// that extrudes each point along its segment normal into the same 24-byte vertices.
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>
#include "Runtime/Graphics/Renderer/LineGeometry.h"
#include "Tests/Fixtures/ObjectModelStartup.h"

namespace
{
constexpr int kLines = 1000;
constexpr int kPoints = 64;

struct LineField
{
    std::vector<Vector3f> positions;
    std::vector<uint8_t> vertices;
    LineParameters* parameters;

    LineField()
    {
        if (!ObjectRegistryExists())
            StartObjectModelAsTheEngineDoes();
        parameters = LineParameters::Create(kMemDefault);
        parameters->alignment = LineParameters::FacingTransform;
        parameters->widthMultiplier = 0.1f;
        std::mt19937 rng{11};
        std::uniform_real_distribution<float> step(-1.0f, 1.0f);
        positions.resize(size_t(kLines) * kPoints);
        for (int line = 0; line < kLines; ++line)
        {
            Vector3f p(float(line), 0, 0);
            for (int i = 0; i < kPoints; ++i)
            {
                p = p + Vector3f(0.5f + 0.5f * step(rng), step(rng), 0);
                positions[size_t(line) * kPoints + size_t(i)] = p;
            }
        }
        vertices.resize(size_t(kLines) * kPoints * 2 * kLineVertexSize);
    }
};

LineField& Field()
{
    static LineField field;
    return field;
}

void BM_GenerateLineGeometry(benchmark::State& state)
{
    LineField& field = Field();
    const Matrix4x4f identity = Matrix4x4f::identity;
    for (auto _ : state)
    {
        uint8_t* cursor = field.vertices.data();
        for (int line = 0; line < kLines; ++line)
            GenerateLineGeometry(cursor, *field.parameters, identity, identity, &field.positions[size_t(line) * kPoints], nullptr, kPoints, false, 0.0f);
        benchmark::DoNotOptimize(field.vertices.data());
        benchmark::ClobberMemory();
    }
}

// The baseline: each point pushed out a half width either side along its segment's normal,
// with the same colour and u along the line, through the same matrix and vertex writer layout.
void BM_PlainExtrusionLoop(benchmark::State& state)
{
    LineField& field = Field();
    const Matrix4x4f identity = Matrix4x4f::identity;
    const float half = field.parameters->widthMultiplier * 0.5f;
    const uint32_t white = 0xFFFFFFFFu;
    for (auto _ : state)
    {
        uint8_t* cursor = field.vertices.data();
        for (int line = 0; line < kLines; ++line)
        {
            const Vector3f* p = &field.positions[size_t(line) * kPoints];
            for (int i = 0; i < kPoints; ++i)
            {
                const Vector3f d = i + 1 < kPoints ? p[i + 1] - p[i] : p[i] - p[i - 1];
                const float length = std::sqrt(d.x * d.x + d.y * d.y);
                const float nx = length > 0 ? -d.y / length : 0.0f, ny = length > 0 ? d.x / length : 1.0f;
                const float u = float(i) / float(kPoints - 1);
                for (int side = 0; side < 2; ++side)
                {
                    const float s = side == 0 ? half : -half;
                    const Vector3f world = identity.MultiplyPoint3(Vector3f(p[i].x + nx * s, p[i].y + ny * s, p[i].z));
                    const float values[3] = {world.x, world.y, world.z};
                    const float uv[2] = {u, side == 0 ? 1.0f : 0.0f};
                    std::memcpy(cursor, values, 12);
                    std::memcpy(cursor + 12, &white, 4);
                    std::memcpy(cursor + 16, uv, 8);
                    cursor += kLineVertexSize;
                }
            }
        }
        benchmark::DoNotOptimize(field.vertices.data());
        benchmark::ClobberMemory();
    }
}
} // namespace

BENCHMARK(BM_PlainExtrusionLoop)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GenerateLineGeometry)->Unit(benchmark::kMicrosecond);
