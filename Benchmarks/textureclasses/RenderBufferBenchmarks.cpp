// 1,000 temporary render textures taken from the pool and given back, over 20 descriptors,
// against making a render texture with its surfaces and destroying it each time, both on one
// null device.
#include <benchmark/benchmark.h>
#include <vector>
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/RenderSurfaceOwners.h"
#include "Runtime/Graphics/TextureClasses/RenderBufferManager.h"
#include "Runtime/Graphics/TextureClasses/RenderTexture.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Tests/Fixtures/ObjectModelStartup.h"

namespace
{
constexpr int kCycles = 1000;
constexpr int kDescriptors = 20;

struct PoolScene
{
    NullGfxDevice* device = nullptr;
    std::vector<RenderTextureDescriptor> descriptors;

    PoolScene()
    {
        if (!ObjectRegistryExists())
            StartObjectModelAsTheEngineDoes();
        device = new NullGfxDevice();
        SetGfxDevice(device);
        CreateRenderSurfaceOwners();
        GraphicsCaps& caps = GetGraphicsCaps();
        caps.maxRenderTextureSize = 4096;
        caps.renderTextureSupport = 2;
        for (uint32_t& usage : caps.formatUsage)
            usage |= 1u << kUsageRender;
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
};

PoolScene& Scene()
{
    static PoolScene* s_Scene = new PoolScene();
    return *s_Scene;
}

void BM_TemporaryRenderTextures_Vx(benchmark::State& state)
{
    PoolScene& scene = Scene();
    RenderBufferManager::Textures& pool = GetRenderBufferManager()->GetTextures();
    for (auto _ : state)
        for (int i = 0; i < kCycles; ++i)
        {
            RenderTexture* t = pool.GetTempBuffer(scene.descriptors[size_t(i % kDescriptors)]);
            benchmark::DoNotOptimize(t);
            pool.ReleaseTempBuffer(t);
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCycles);
}
BENCHMARK(BM_TemporaryRenderTextures_Vx)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_TemporaryRenderTextures_Base(benchmark::State& state)
{
    PoolScene& scene = Scene();
    for (auto _ : state)
        for (int i = 0; i < kCycles; ++i)
        {
            RenderTexture* t = CreateObjectFromCode<RenderTexture>(kInitAfterLoadInstantiate, kMemTexture);
            t->SetDescriptor(scene.descriptors[size_t(i % kDescriptors)]);
            t->Create();
            benchmark::DoNotOptimize(t);
            DeleteObjectInternal(t);
        }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCycles);
}
BENCHMARK(BM_TemporaryRenderTextures_Base)->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace
