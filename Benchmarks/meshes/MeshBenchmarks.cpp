// Vertex format conversion against a plain per-vertex loop over the core half conversion, and
// compressed-mesh decompression against reading the same mesh's uncompressed vertex bytes (the
// baseline of that pair is the uncompressed read, which decodes nothing). The Plain pair
// decompresses the same mesh against a plain loop that decodes the same packed parts by the same
// sums into one interleaved array of the same layout: the work alike, without the mesh.
#include <benchmark/benchmark.h>
#include <cmath>
#include <cstring>
#include <vector>
#include "Runtime/Graphics/Mesh/CompressedMesh.h"
#include "Runtime/Graphics/Mesh/Mesh.h"
#include "Runtime/Math/FloatConversion.h"
#include "Runtime/Serialize/TransferFunctions/SerializeTransfer.h"
#include "Runtime/BaseClasses/TypeRegistry.h"

namespace
{
constexpr uint32_t kConvertVertices = 1000000;
constexpr uint32_t kMeshVertices = 100000;

void LayOut(VertexData& data, uint32_t count, int channel, ChannelFormat format)
{
    ChannelFormat formats[kShaderChannelCount] = {};
    formats[channel] = format;
    data.Resize(count, 1u << channel, 0, kVertexStreamsDefault, formats);
    uint32_t seed = 7;
    for (size_t i = 0; i < data.GetDataSize(); ++i)
        data.GetDataPtr()[i] = uint8_t((seed = seed * 1664525u + 1013904223u) >> 24);
    if (format.format == kVertexFormatFloat)
        for (size_t i = 0; i + 4 <= data.GetDataSize(); i += 4)
        {
            const float f = float(i % 1000) * 0.01f - 5.0f;
            std::memcpy(data.GetDataPtr() + i, &f, 4);
        }
}

void Convert(benchmark::State& state, int channel, ChannelFormat from, ChannelFormat to)
{
    VertexData source, destination;
    LayOut(source, kConvertVertices, channel, from);
    LayOut(destination, kConvertVertices, channel, to);
    for (auto _ : state)
    {
        ConvertVertexData(kConvertVertices, 1u << channel, source.GetStreams(), source.GetChannels(), source.GetDataPtr(), destination.GetStreams(),
                          destination.GetChannels(), destination.GetDataPtr());
        benchmark::DoNotOptimize(destination.GetDataPtr());
    }
    state.SetItemsProcessed(state.iterations() * kConvertVertices);
}

void BM_ConvertFloat3ToHalf4_Vx(benchmark::State& state) { Convert(state, kShaderChannelVertex, {kVertexFormatFloat, 3}, {kVertexFormatFloat16, 4}); }
void BM_ConvertColorToFloat_Vx(benchmark::State& state) { Convert(state, kShaderChannelColor, {kVertexFormatColor, 4}, {kVertexFormatFloat, 4}); }

// The baseline: one vertex at a time, each component through the core's conversion call.
void BM_ConvertFloat3ToHalf4_Base(benchmark::State& state)
{
    std::vector<float> src(size_t(kConvertVertices) * 3);
    for (size_t i = 0; i < src.size(); ++i)
        src[i] = float(i % 1000) * 0.01f - 5.0f;
    std::vector<Half> dst(size_t(kConvertVertices) * 4);
    for (auto _ : state)
    {
        for (uint32_t v = 0; v < kConvertVertices; ++v)
        {
            for (int k = 0; k < 3; ++k)
                dst[v * 4 + k] = FloatToHalf(src[v * 3 + k]);
            dst[v * 4 + 3] = 0x3C00;
        }
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(state.iterations() * kConvertVertices);
}

void BM_ConvertColorToFloat_Base(benchmark::State& state)
{
    std::vector<uint8_t> src(size_t(kConvertVertices) * 4, 77);
    std::vector<float> dst(size_t(kConvertVertices) * 4);
    for (auto _ : state)
    {
        for (uint32_t v = 0; v < kConvertVertices; ++v)
            for (int k = 0; k < 4; ++k)
                dst[v * 4 + k] = src[v * 4 + k] / 255.0f;
        benchmark::DoNotOptimize(dst.data());
    }
    state.SetItemsProcessed(state.iterations() * kConvertVertices);
}

Mesh* MakeMesh()
{
    static bool started = false;
    if (!started)
    {
        InitializeObjectModel();
        AssignTypeIndices();
        started = true;
    }
    Mesh* mesh = CreateObjectFromCode<Mesh>();
    std::vector<Vector3f> positions(kMeshVertices), normals(kMeshVertices);
    std::vector<float> uvs(size_t(kMeshVertices) * 2);
    for (uint32_t i = 0; i < kMeshVertices; ++i)
    {
        const float a = float(i) * 0.001f;
        positions[i] = Vector3f(std::cos(a) * 5, std::sin(a) * 5, float(i % 100) * 0.1f);
        normals[i] = Vector3f(std::cos(a), std::sin(a), 0.0f);
        uvs[i * 2] = float(i % 256) / 255.0f, uvs[i * 2 + 1] = float(i % 128) / 127.0f;
    }
    mesh->SetVertices(positions.data(), kMeshVertices);
    mesh->SetNormals(normals.data(), kMeshVertices);
    mesh->SetUVs(0, uvs.data(), 2, kMeshVertices);
    return mesh;
}

void DecompressIntoMesh(benchmark::State& state)
{
    Mesh* mesh = MakeMesh();
    CompressedMesh compressed;
    compressed.Compress(*mesh, MeshCompressionSettings::ForLevel(2));
    Mesh* target = CreateObjectFromCode<Mesh>();
    for (auto _ : state)
    {
        target->Clear(false);
        compressed.Decompress(*target);
        benchmark::DoNotOptimize(target->GetVertexData().GetDataPtr());
    }
    state.SetItemsProcessed(state.iterations() * kMeshVertices);
    DeleteObjectInternal(target);
    DeleteObjectInternal(mesh);
}

void BM_DecompressMesh_Vx(benchmark::State& state) { DecompressIntoMesh(state); }
void BM_DecompressMeshPlain_Vx(benchmark::State& state) { DecompressIntoMesh(state); }

// Item i of b bits, lowest bit first, from an eight-byte load where the data has room for one.
uint32_t PlainCode(const PackedBitVector& v, uint64_t i)
{
    const uint64_t bit = i * v.m_BitSize;
    const size_t byte = size_t(bit / 8);
    uint64_t window = 0;
    if (byte + 8 <= v.m_Data.size())
        std::memcpy(&window, v.m_Data.data() + byte, 8);
    else
        std::memcpy(&window, v.m_Data.data() + byte, v.m_Data.size() - byte);
    return uint32_t((window >> (bit % 8)) & ((uint64_t(1) << v.m_BitSize) - 1));
}

void PlainFloats(const PackedBitVector& v, uint64_t first, float* out, int items, int stride, uint32_t chunks)
{
    const double scale = double(v.m_Range) / double((uint64_t(1) << v.m_BitSize) - 1);
    for (uint32_t c = 0; c < chunks; ++c)
        for (int k = 0; k < items; ++k)
            out[size_t(c) * stride + k] = float(scale * double(PlainCode(v, first + uint64_t(c) * items + k)) + double(v.m_Start));
}

void BM_DecompressMeshPlain_Base(benchmark::State& state)
{
    Mesh* mesh = MakeMesh();
    CompressedMesh compressed;
    compressed.Compress(*mesh, MeshCompressionSettings::ForLevel(2));
    const uint32_t n = compressed.m_Vertices.m_NumItems / 3;
    const int stride = int(mesh->GetVertexData().GetStream(0).stride / 4); // position, normal, uv
    for (auto _ : state)
    {
        std::vector<float> vertices(size_t(n) * stride);
        PlainFloats(compressed.m_Vertices, 0, vertices.data(), 3, stride, n);
        PlainFloats(compressed.m_UV, 0, vertices.data() + 6, 2, stride, n);
        std::vector<float> pairs(size_t(n) * 2);
        PlainFloats(compressed.m_Normals, 0, pairs.data(), 2, 2, n);
        for (uint32_t i = 0; i < n; ++i)
        {
            float* normal = vertices.data() + size_t(i) * stride + 3;
            float x = pairs[i * 2], y = pairs[i * 2 + 1];
            const float zz = 1.0f - x * x - y * y;
            float z = 0.0f;
            if (zz >= 0.0f)
                z = std::sqrt(zz);
            else
            {
                const float length = std::sqrt(x * x + y * y);
                x /= length, y /= length;
            }
            normal[0] = x, normal[1] = y, normal[2] = PlainCode(compressed.m_NormalSigns, i) ? z : -z;
        }
        benchmark::DoNotOptimize(vertices.data());
    }
    state.SetItemsProcessed(state.iterations() * kMeshVertices);
    DeleteObjectInternal(mesh);
}

void BM_DecompressMesh_Base(benchmark::State& state)
{
    Mesh* mesh = MakeMesh();
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    DirectBinaryWrite writer;
    writer.GetCursor().InitWrite(bytes);
    writer.Transfer(const_cast<VertexData&>(mesh->GetVertexData()), "m_VertexData");
    writer.GetCursor().CompleteWriting();
    for (auto _ : state)
    {
        VertexData read;
        DirectBinaryRead reader;
        reader.GetCursor().Init(bytes.data(), bytes.size());
        reader.Transfer(read, "m_VertexData");
        benchmark::DoNotOptimize(read.GetDataPtr());
    }
    state.SetItemsProcessed(state.iterations() * kMeshVertices);
    DeleteObjectInternal(mesh);
}
} // namespace

BENCHMARK(BM_ConvertFloat3ToHalf4_Vx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertFloat3ToHalf4_Base)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertColorToFloat_Vx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConvertColorToFloat_Base)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecompressMesh_Vx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecompressMesh_Base)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecompressMeshPlain_Vx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DecompressMeshPlain_Base)->Unit(benchmark::kMillisecond);
