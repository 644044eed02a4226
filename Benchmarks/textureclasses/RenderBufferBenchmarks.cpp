// 1,000 temporary render textures taken from the pool and given back, over 20 descriptors,
// against making a render texture with its surfaces and destroying it each time, both on the
// same device: the argument is 0 for the null device, 1 for the OpenGL ES device on the host's GL.
#include <benchmark/benchmark.h>
#include <vector>
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/RenderSurfaceOwners.h"
#include "Runtime/Graphics/TextureClasses/RenderBufferManager.h"
#include "Runtime/Graphics/TextureClasses/RenderTexture.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Tests/Fixtures/HostGLESDevice.h"
#include "Tests/Fixtures/ObjectModelStartup.h"

namespace
{
constexpr int kCycles = 1000;
constexpr int kDescriptors = 20;

struct PoolScene
{
    NullGfxDevice* null = nullptr;
    HostGLESDevice* host = nullptr;
    GfxDevice* gles = nullptr;
    std::vector<RenderTextureDescriptor> descriptors;

    PoolScene()
    {
        if (!ObjectRegistryExists())
            StartObjectModelAsTheEngineDoes();
        host = new HostGLESDevice(64, 64); // kept for the run
        gles = host->device;
        null = new NullGfxDevice();
        CreateRenderSurfaceOwners();
        RenderBufferManager::Initialize();
        for (int i = 0; i < kDescriptors; ++i)
        {
            RenderTextureDescriptor d;
            d.width = 64 << (i % 4);
            d.height = 32 << (i % 5);
            d.depthFormat = i % 3;
            descriptors.push_back(d);
        }
    }
    // Empties the pool and makes the device of `kind` current; answers the device it replaced.
    GfxDevice* Use(int64_t kind)
    {
        GfxDevice* previous = GetUncheckedGfxDevice();
        GetRenderBufferManager()->CleanupTemporaries();
        SetGfxDevice(kind == 1 && gles != nullptr ? gles : null);
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.maxRenderTextureSize = caps.maxRenderTextureSize < 4096 ? 4096 : caps.maxRenderTextureSize;
        caps.renderTextureSupport = 2;
        if (kind == 0)
            for (uint32_t& usage : caps.formatUsage)
                usage |= 1u << kUsageRender;
        return previous;
    }
    // The other benchmarks of this executable keep their own device.
    void Restore(GfxDevice* previous)
    {
        GetRenderBufferManager()->CleanupTemporaries();
        SetGfxDevice(previous);
    }
};

PoolScene& Scene()
{
    static PoolScene* s_Scene = new PoolScene();
    return *s_Scene;
}

void BM_TemporaryRenderTextures_Vx(benchmark::State& state)
{
    PoolScene& scene = Scene();
    GfxDevice* previous = scene.Use(state.range(0));
    RenderBufferManager::Textures& pool = GetRenderBufferManager()->GetTextures();
    for (auto _ : state)
        for (int i = 0; i < kCycles; ++i)
        {
            RenderTexture* t = pool.GetTempBuffer(scene.descriptors[size_t(i % kDescriptors)]);
            benchmark::DoNotOptimize(t);
            pool.ReleaseTempBuffer(t);
        }
    scene.Restore(previous);
    state.SetItemsProcessed(int64_t(state.iterations()) * kCycles);
}
BENCHMARK(BM_TemporaryRenderTextures_Vx)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_TemporaryRenderTextures_Base(benchmark::State& state)
{
    PoolScene& scene = Scene();
    GfxDevice* previous = scene.Use(state.range(0));
    for (auto _ : state)
        for (int i = 0; i < kCycles; ++i)
        {
            RenderTexture* t = CreateObjectFromCode<RenderTexture>(kInitAfterLoadInstantiate, kMemTexture);
            t->SetDescriptor(scene.descriptors[size_t(i % kDescriptors)]);
            t->Create();
            benchmark::DoNotOptimize(t);
            DeleteObjectInternal(t);
        }
    scene.Restore(previous);
    state.SetItemsProcessed(int64_t(state.iterations()) * kCycles);
}
BENCHMARK(BM_TemporaryRenderTextures_Base)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace
