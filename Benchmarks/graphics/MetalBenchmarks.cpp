// The Metal back end's per-frame scratch allocation against malloc, a GPU buffer copy run by
// the host GPU's worker against memcpy, and texture binding through the device's slot tables
// against the same encoder calls made directly, side by side over the same work.
#include <benchmark/benchmark.h>
#include <cstdlib>
#include <cstring>
#include <vector>
#include "Runtime/GfxDevice/GfxDeviceIds.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/metal/MetalCommandContext.h"
#include "Runtime/Shaders/Base/ShaderPropertyLookup.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Tests/Fixtures/FakeMetalDisplay.h"

namespace
{
constexpr int kBlocksPerFrame = 1024;
constexpr uint32_t kBlockSize = 256;
constexpr uint32_t kCopySize = 16u << 20;

// A frame's worth of 256-byte blocks, then the next frame, with the GPU two frames behind.
void BM_ScratchAllocate256_Metal(benchmark::State& state)
{
    host::metal::Ref<host::metal::Device> device = host::metal::Device::Create(host::metal::DeviceProfile{});
    SetMetalDevice(device.Get());
    MetalFrameCounter = 2;
    MetalCompletedFrame = 0;
    {
        MetalScratchBuffer scratch(kMetalScratchConstants, 4194304, 16, 4);
        MetalScratchAllocation allocation;
        for (auto _ : state)
        {
            for (int i = 0; i < kBlocksPerFrame; ++i)
                benchmark::DoNotOptimize(ScratchAllocate(scratch, kBlockSize, &allocation, 64));
            MetalFrameCounter.fetch_add(1);
            MetalCompletedFrame.fetch_add(1);
            BeginScratchFrame(scratch);
        }
    }
    state.SetItemsProcessed(state.iterations() * kBlocksPerFrame);
    SetMetalDevice(nullptr);
    MetalFrameCounter = 0;
    MetalCompletedFrame = 0;
}
BENCHMARK(BM_ScratchAllocate256_Metal);

// The same frame of blocks from malloc, freed together at the frame's end.
void BM_ScratchAllocate256_Malloc(benchmark::State& state)
{
    std::vector<void*> blocks(kBlocksPerFrame);
    for (auto _ : state)
    {
        for (int i = 0; i < kBlocksPerFrame; ++i)
        {
            blocks[i] = std::malloc(kBlockSize);
            benchmark::DoNotOptimize(blocks[i]);
        }
        for (void* block : blocks)
            std::free(block);
    }
    state.SetItemsProcessed(state.iterations() * kBlocksPerFrame);
}
BENCHMARK(BM_ScratchAllocate256_Malloc);

// CopyBuffer recorded, committed and waited for: the copy runs on the GPU worker's thread. With
// `workerTime` the iteration's time is the command buffer's GPU time (the copy on the worker),
// without it the whole round trip from the recording thread.
void CopyBuffer16MB(benchmark::State& state, bool workerTime)
{
    FakeMetalDisplay display;
    display.Make(host::metal::DeviceProfile{});
    ScopedSlotInstall<IMetalMainDisplay> installed(gMetalMainDisplay, &display);
    auto* metal = static_cast<GfxDeviceMetal*>(CreateMetalGfxDevice());
    SetRealGfxDevice(metal);
    GfxBufferDesc desc;
    desc.size = kCopySize;
    desc.target = 1;
    GfxBuffer* source = metal->CreateBuffer(desc);
    GfxBuffer* destination = metal->CreateBuffer(desc);
    metal->UpdateBuffer(source, nullptr, kCopySize);
    metal->UpdateBuffer(destination, nullptr, kCopySize);
    std::memset(static_cast<BufferMetal*>(source)->Data(), 7, kCopySize);
    for (auto _ : state)
    {
        metal->CopyBuffer(source, destination);
        host::metal::Ref<host::metal::CommandBuffer> buffer = metal->GetContext().currentCommandBuffer;
        metal->FlushCommandsAndWait(WaitCompleted);
        if (workerTime)
            state.SetIterationTime(buffer->GPUEndTime() - buffer->GPUStartTime());
    }
    if (static_cast<BufferMetal*>(destination)->Data()[kCopySize - 1] != 7)
        state.SkipWithError("the copy did not arrive");
    state.SetBytesProcessed(state.iterations() * int64_t(kCopySize));
    metal->DeleteBuffer(source);
    metal->DeleteBuffer(destination);
    VX_DELETE(metal, kMemGfxDevice);
    SetRealGfxDevice(nullptr);
    SetMetalDevice(nullptr);
}

void BM_CopyBuffer16MB_MetalWorker(benchmark::State& state) { CopyBuffer16MB(state, true); }
BENCHMARK(BM_CopyBuffer16MB_MetalWorker)->Unit(benchmark::kMicrosecond)->UseManualTime();
void BM_CopyBuffer16MB_MetalRoundTrip(benchmark::State& state) { CopyBuffer16MB(state, false); }
BENCHMARK(BM_CopyBuffer16MB_MetalRoundTrip)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_CopyBuffer16MB_Memcpy(benchmark::State& state)
{
    std::vector<uint8_t> source(kCopySize, 7), destination(kCopySize);
    for (auto _ : state)
    {
        std::memcpy(destination.data(), source.data(), kCopySize);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(state.iterations() * int64_t(kCopySize));
}
BENCHMARK(BM_CopyBuffer16MB_Memcpy)->Unit(benchmark::kMicrosecond)->UseRealTime();

constexpr int kBindCalls = 100000;

// 100,000 four-slot fragment bindings per iteration, alternating between two texture sets so
// every call changes all four slots: through SetTextures and its tables, or as the one range
// call per binding the tables end in, made directly on the encoder.
void BindFourTextures(benchmark::State& state, bool throughTables)
{
    FakeMetalDisplay display;
    display.Make(host::metal::DeviceProfile{});
    ScopedSlotInstall<IMetalMainDisplay> installed(gMetalMainDisplay, &display);
    auto* metal = static_cast<GfxDeviceMetal*>(CreateMetalGfxDevice());
    SetRealGfxDevice(metal);
    host::metal::TextureDescriptor d;
    d.width = d.height = 4;
    std::vector<host::metal::Ref<host::metal::Texture>> textures;
    GfxTextureParam sets[2][4];
    for (int i = 0; i < 8; ++i)
    {
        textures.push_back(host::metal::Ref<host::metal::Texture>::Adopt(display.device->newTextureWithDescriptor(d)));
        const TextureID id = CreateTextureID();
        metal->SetTextureForId(id, textures.back().Get());
        sets[i / 4][i % 4] = {i % 4, i % 4, 0, uint32_t(id.m_ID)};
    }
    host::metal::Texture* raw[2][4];
    for (int i = 0; i < 8; ++i)
        raw[i / 4][i % 4] = textures[size_t(i)].Get();
    for (auto _ : state)
    {
        state.PauseTiming();
        host::metal::Ref<host::metal::RenderPassDescriptor> pass = host::metal::Ref<host::metal::RenderPassDescriptor>::Adopt(new host::metal::RenderPassDescriptor());
        BeginRenderEncoder(metal->GetContext(), pass.Get());
        host::metal::RenderCommandEncoder& encoder = *metal->GetContext().renderEncoder;
        state.ResumeTiming();
        for (int call = 0; call < kBindCalls; ++call)
        {
            if (throughTables)
                metal->SetTextures(2, 4, sets[call & 1]);
            else
                encoder.setFragmentTextures(raw[call & 1], 0, 4);
        }
        state.PauseTiming();
        EndRenderEncoder(metal->GetContext());
        metal->FlushCommandsAndWait(WaitCompleted);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kBindCalls);
    for (int i = 0; i < 8; ++i)
        metal->SetTextureForId(TextureID(int32_t(sets[i / 4][i % 4].textureID)), nullptr);
    VX_DELETE(metal, kMemGfxDevice);
    SetRealGfxDevice(nullptr);
    SetMetalDevice(nullptr);
}

void BM_SetTextures4Slots_Tables(benchmark::State& state) { BindFourTextures(state, true); }
BENCHMARK(BM_SetTextures4Slots_Tables)->Unit(benchmark::kMillisecond);
void BM_SetTextures4Slots_DirectEncoder(benchmark::State& state) { BindFourTextures(state, false); }
BENCHMARK(BM_SetTextures4Slots_DirectEncoder)->Unit(benchmark::kMillisecond);
} // namespace
