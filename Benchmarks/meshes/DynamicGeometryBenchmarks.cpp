// Small per-frame chunks through the dynamic vertex buffer against a buffer made, filled and
// deleted per chunk on the same device (the null device, and the OpenGL ES device on Mesa); and the batching transform of sprite vertices
// against a loop of Matrix4x4f::MultiplyPoint3 writing the same output.
#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>
#include "Runtime/GfxDevice/DynamicVBO.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Host/GL/GLContext.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/opengles/HostMainContextGLES.h"
#include "Runtime/GfxDevice/MainContextGLES.h"
#include "Runtime/Graphics/Mesh/MeshGfxServices.h"
#include "Runtime/Graphics/Mesh/SharedGeometry.h"
#include "Runtime/Graphics/Mesh/TransformVertices.h"

namespace
{
constexpr int kChunksPerFrame = 10000;
constexpr uint32_t kChunkVertices = 4, kChunkIndices = 6, kStride = 24;
constexpr uint32_t kSpriteVertices = 100000;

// The device current for one benchmark, with the mesh side's services.
struct DeviceScope
{
    GfxDevice& device;
    explicit DeviceScope(GfxDevice& d) : device(d)
    {
        SetGfxDevice(&device);
        SetRealGfxDevice(&device);
        InstallMeshGfxServices();
    }
    ~DeviceScope()
    {
        ReleaseAllSharedGeometry(device);
        UninstallMeshGfxServices();
        SetRealGfxDevice(nullptr);
        SetGfxDevice(nullptr);
    }
};

GfxDevice* NullDevice()
{
    static NullGfxDevice device;
    return &device;
}

// The OpenGL ES 3 device on its own display for the whole run, its context current.
GfxDevice* GLESDevice()
{
    static HostMainContextGLES display{64, 64};
    static GfxDevice* device = [] {
        gMainContextGLES.Replace(&display);
        gSelectedRenderingAPI.Replace([] { return int32_t(3); });
        return CreateGfxDeviceGLES(kGfxRendererOpenGLES3x);
    }();
    display.MakeMainContextCurrent();
    return device;
}

void FillChunk(uint8_t* vertices, uint16_t* indices, int chunk)
{
    for (uint32_t i = 0; i < kChunkVertices * kStride / 4; ++i)
    {
        const float f = float(chunk + int(i));
        std::memcpy(vertices + 4 * i, &f, 4);
    }
    const uint16_t quad[kChunkIndices] = {0, 1, 2, 0, 2, 3};
    std::memcpy(indices, quad, sizeof(quad));
}

void DynamicChunks(benchmark::State& state, GfxDevice* device)
{
    if (device == nullptr)
        return state.SkipWithError("no device");
    DeviceScope scope(*device);
    DynamicVBO* vbo = GetDynamicVBO(scope.device);
    for (auto _ : state)
    {
        for (int c = 0; c < kChunksPerFrame; ++c)
        {
            void* vertices = nullptr;
            void* indices = nullptr;
            if (!vbo->GetChunk(kStride, kChunkVertices, 2, kChunkIndices, 0, &vertices, &indices))
                state.SkipWithError("no chunk");
            FillChunk(static_cast<uint8_t*>(vertices), static_cast<uint16_t*>(indices), c);
            vbo->ReleaseChunk(kChunkVertices, kChunkIndices);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kChunksPerFrame);
}

void BufferPerChunk(benchmark::State& state, GfxDevice* target)
{
    if (target == nullptr)
        return state.SkipWithError("no device");
    DeviceScope scope(*target);
    GfxDevice& device = scope.device;
    uint8_t vertices[kChunkVertices * kStride];
    uint16_t indices[kChunkIndices];
    for (auto _ : state)
    {
        for (int c = 0; c < kChunksPerFrame; ++c)
        {
            FillChunk(vertices, indices, c);
            GfxBufferDesc desc;
            desc.size = sizeof(vertices) + sizeof(indices);
            desc.target = kGfxBufferTargetVertex;
            desc.stride = kStride;
            GfxBuffer* buffer = device.CreateBuffer(desc);
            device.UpdateBuffer(buffer, vertices, sizeof(vertices));
            device.UpdateBufferData(buffer, indices, sizeof(vertices), sizeof(indices));
            device.DeleteBuffer(buffer);
        }
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kChunksPerFrame);
}

void BM_DynamicChunks_Vx(benchmark::State& state) { DynamicChunks(state, NullDevice()); }
void BM_DynamicChunks_Base(benchmark::State& state) { BufferPerChunk(state, NullDevice()); }
void BM_DynamicChunksGLES_Vx(benchmark::State& state) { DynamicChunks(state, GLESDevice()); }
void BM_DynamicChunksGLES_Base(benchmark::State& state) { BufferPerChunk(state, GLESDevice()); }

struct SpriteVertex
{
    float x, y, z, u, v;
};

std::vector<SpriteVertex> Sprites()
{
    std::vector<SpriteVertex> v(kSpriteVertices);
    for (uint32_t i = 0; i < kSpriteVertices; ++i)
        v[i] = {float(i % 640), float(i / 640), 0.0f, float(i & 1), float((i >> 1) & 1)};
    return v;
}

Matrix4x4f SpriteWorld()
{
    Matrix4x4f m = Matrix4x4f::identity;
    m.m_Data[0] = 0.5f, m.m_Data[5] = 0.5f, m.m_Data[12] = 100, m.m_Data[13] = -40;
    return m;
}

void BM_TransformSprites_Vx(benchmark::State& state)
{
    const std::vector<SpriteVertex> source = Sprites();
    std::vector<uint8_t> out(size_t(kSpriteVertices) * 24);
    const Matrix4x4f world = SpriteWorld();
    const uint64_t flags = kEmitConstantValue | kNegateConstantNormalAndTangent | TransformVerticesConstant(0xFF8040C0u);
    for (auto _ : state)
    {
        TransformVertices(out.data(), world, kSpriteVertices, source.data(), 20, &source[0].u, 20, 8, flags);
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSpriteVertices);
}

// The same 24-byte output vertex by vertex: position by MultiplyPoint3, colour, UV.
void BM_TransformSprites_Base(benchmark::State& state)
{
    const std::vector<SpriteVertex> source = Sprites();
    std::vector<uint8_t> out(size_t(kSpriteVertices) * 24);
    const Matrix4x4f world = SpriteWorld();
    const uint32_t colour = 0xFF8040C0u;
    for (auto _ : state)
    {
        uint8_t* o = out.data();
        for (const SpriteVertex& s : source)
        {
            const Vector3f p = world.MultiplyPoint3(Vector3f(s.x, s.y, s.z));
            std::memcpy(o, &p, 12);
            std::memcpy(o + 12, &colour, 4);
            std::memcpy(o + 16, &s.u, 8);
            o += 24;
        }
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kSpriteVertices);
}
} // namespace

BENCHMARK(BM_DynamicChunks_Vx)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DynamicChunks_Base)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DynamicChunksGLES_Vx)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_DynamicChunksGLES_Base)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TransformSprites_Vx)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TransformSprites_Base)->Unit(benchmark::kMicrosecond);
