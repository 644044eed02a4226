// Region copies of 256 x 256 between two readable 2048 x 2048 RGBA32 textures on the null device
// (so only the CPU copy of the readable data is timed), against memcpy of the same rows between
// two plain buffers. Each iteration copies the 64 regions of a tiling, each to the tile one row
// and one column on.
#include <benchmark/benchmark.h>
#include <cstring>
#include <vector>
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/Graphics/Helpers/CopyTexture.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Tests/Fixtures/ObjectModelStartup.h"

namespace
{
constexpr int kSize = 2048;
constexpr int kRegion = 256;
constexpr int kTiles = kSize / kRegion;
constexpr int kBytesPerPixel = 4;

struct CopyScene
{
    NullGfxDevice device;
    Texture2D* source = nullptr;
    Texture2D* destination = nullptr;

    CopyScene()
    {
        if (!ObjectRegistryExists())
            StartObjectModelAsTheEngineDoes();
        GetGraphicsCaps().maxTextureSize = kSize;
        source = Make(1);
        destination = Make(2);
    }
    static Texture2D* Make(uint8_t seed)
    {
        Texture2D* t = CreateObjectFromCode<Texture2D>(kInitAfterLoadInstantiate, kMemTexture);
        t->InitTexture(kSize, kSize, kTexFormatRGBA32, 0, 1, 1, nullptr, 2);
        dynamic_array<uint8_t>& bytes = const_cast<TextureImageData*>(t->GetImageData())->bytes;
        std::memset(bytes.data(), seed, bytes.size());
        return t;
    }
};

CopyScene& Scene()
{
    static CopyScene* scene = new CopyScene(); // kept for the run
    return *scene;
}

void BM_CopyTextureRect_Vx(benchmark::State& state)
{
    CopyScene& scene = Scene();
    GfxDevice* previous = GetUncheckedGfxDevice();
    SetGfxDevice(&scene.device);
    for (auto _ : state)
        for (int tile = 0; tile < kTiles * kTiles; ++tile)
        {
            const int x = (tile % kTiles) * kRegion, y = (tile / kTiles) * kRegion;
            const int toX = ((tile % kTiles + 1) % kTiles) * kRegion, toY = ((tile / kTiles + 1) % kTiles) * kRegion;
            benchmark::DoNotOptimize(CopyTextureRect(scene.source, 0, 0, x, y, kRegion, kRegion, scene.destination, 0, 0, toX, toY));
        }
    benchmark::ClobberMemory();
    SetGfxDevice(previous);
    state.SetBytesProcessed(int64_t(state.iterations()) * kTiles * kTiles * kRegion * kRegion * kBytesPerPixel);
}
BENCHMARK(BM_CopyTextureRect_Vx)->Unit(benchmark::kMicrosecond);

void BM_CopyTextureRect_Base(benchmark::State& state)
{
    std::vector<uint8_t> from(size_t(kSize) * kSize * kBytesPerPixel, 1), to(from.size(), 2);
    const size_t rowBytes = size_t(kSize) * kBytesPerPixel;
    for (auto _ : state)
        for (int tile = 0; tile < kTiles * kTiles; ++tile)
        {
            const int x = (tile % kTiles) * kRegion, y = (tile / kTiles) * kRegion;
            const int toX = ((tile % kTiles + 1) % kTiles) * kRegion, toY = ((tile / kTiles + 1) % kTiles) * kRegion;
            for (int row = 0; row < kRegion; ++row)
                std::memcpy(to.data() + (toY + row) * rowBytes + toX * kBytesPerPixel, from.data() + (y + row) * rowBytes + x * kBytesPerPixel,
                            size_t(kRegion) * kBytesPerPixel);
            benchmark::ClobberMemory();
        }
    state.SetBytesProcessed(int64_t(state.iterations()) * kTiles * kTiles * kRegion * kRegion * kBytesPerPixel);
}
BENCHMARK(BM_CopyTextureRect_Base)->Unit(benchmark::kMicrosecond);
} // namespace
