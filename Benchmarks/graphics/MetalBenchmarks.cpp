// The Metal back end's per-frame scratch allocation against malloc, a GPU buffer copy run by
// the host GPU's worker against memcpy, and texture binding through the device's slot tables
// against the same encoder calls made directly, side by side over the same work.
#include <benchmark/benchmark.h>
#include <tbb/concurrent_hash_map.h>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>
#include <vector>
#include "Runtime/GfxDevice/GfxDeviceIds.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/GpuProgramParamTable.h"
#include "Runtime/Shaders/Base/FastPropertyName.h"
#include "Runtime/GfxDevice/metal/MetalCommandContext.h"
#include "Runtime/Shaders/Base/ShaderPropertyLookup.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Tests/Fixtures/FakeMetalDisplay.h"
#include "Tests/Fixtures/MetalPositionPrograms.h"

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
        metal->SetTextureForId(TextureID{int32_t(sets[i / 4][i % 4].textureID)}, nullptr);
    VX_DELETE(metal, kMemGfxDevice);
    SetRealGfxDevice(nullptr);
    SetMetalDevice(nullptr);
}

void BM_SetTextures4Slots_Tables(benchmark::State& state) { BindFourTextures(state, true); }
BENCHMARK(BM_SetTextures4Slots_Tables)->Unit(benchmark::kMillisecond);
void BM_SetTextures4Slots_DirectEncoder(benchmark::State& state) { BindFourTextures(state, false); }
BENCHMARK(BM_SetTextures4Slots_DirectEncoder)->Unit(benchmark::kMillisecond);
} // namespace

namespace
{
// ---- Pipeline-cache hits from eight threads ----

constexpr int kPipelineKeys = 64;

struct PipeKeyHash
{
    size_t operator()(const metal::PipeKey& key) const { return GfxGenericHash<metal::PipeKey>()(key); }
};
struct PipeKeyEqual
{
    bool operator()(const metal::PipeKey& a, const metal::PipeKey& b) const { return MemCmpEqualTo<metal::PipeKey>()(a, b); }
};

std::vector<metal::PipeKey> PipelineKeys()
{
    std::vector<metal::PipeKey> keys;
    for (int i = 0; i < kPipelineKeys; ++i)
    {
        metal::PipeKey key = metal::MakePipeKey();
        key.renderPassFormatId = uint16_t(i);
        key.remap = kMetalNoRemap;
        keys.push_back(key);
    }
    return keys;
}

host::metal::RenderPipelineState* gPipelineValue = reinterpret_cast<host::metal::RenderPipelineState*>(uintptr_t(64));

// Lock-free hits on the per-program cache.
void BM_PipelineCacheHits8Threads_DoubleCache(benchmark::State& state)
{
    static MetalPipelineCache* cache = nullptr;
    static std::vector<metal::PipeKey> keys;
    if (state.thread_index() == 0)
    {
        keys = PipelineKeys();
        cache = new MetalPipelineCache();
        for (const metal::PipeKey& key : keys)
            cache->FindOrCreate(key, [](const metal::PipeKey&) { return gPipelineValue; });
    }
    int i = state.thread_index();
    for (auto _ : state)
        benchmark::DoNotOptimize(cache->Find(keys[size_t(i++ & (kPipelineKeys - 1))]));
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0)
    {
        delete cache;
        cache = nullptr;
    }
}
BENCHMARK(BM_PipelineCacheHits8Threads_DoubleCache)->Threads(8)->UseRealTime();

// The same hits on a standard map behind one mutex.
void BM_PipelineCacheHits8Threads_MutexMap(benchmark::State& state)
{
    static std::unordered_map<metal::PipeKey, host::metal::RenderPipelineState*, PipeKeyHash, PipeKeyEqual>* map = nullptr;
    static std::mutex lock;
    static std::vector<metal::PipeKey> keys;
    if (state.thread_index() == 0)
    {
        keys = PipelineKeys();
        map = new std::unordered_map<metal::PipeKey, host::metal::RenderPipelineState*, PipeKeyHash, PipeKeyEqual>();
        for (const metal::PipeKey& key : keys)
            (*map)[key] = gPipelineValue;
    }
    int i = state.thread_index();
    for (auto _ : state)
    {
        std::lock_guard<std::mutex> guard(lock);
        benchmark::DoNotOptimize(map->find(keys[size_t(i++ & (kPipelineKeys - 1))])->second);
    }
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0)
    {
        delete map;
        map = nullptr;
    }
}
BENCHMARK(BM_PipelineCacheHits8Threads_MutexMap)->Threads(8)->UseRealTime();

// The strongest rival: a general-purpose library's concurrent map, read through its accessors.
struct PipeKeyHashCompare
{
    static size_t hash(const metal::PipeKey& key) { return PipeKeyHash()(key); }
    static bool equal(const metal::PipeKey& a, const metal::PipeKey& b) { return PipeKeyEqual()(a, b); }
};
void BM_PipelineCacheHits8Threads_ConcurrentMap(benchmark::State& state)
{
    using Map = tbb::concurrent_hash_map<metal::PipeKey, host::metal::RenderPipelineState*, PipeKeyHashCompare>;
    static Map* map = nullptr;
    static std::vector<metal::PipeKey> keys;
    if (state.thread_index() == 0)
    {
        keys = PipelineKeys();
        map = new Map();
        for (const metal::PipeKey& key : keys)
            map->insert({key, gPipelineValue});
    }
    int i = state.thread_index();
    for (auto _ : state)
    {
        Map::const_accessor hit;
        map->find(hit, keys[size_t(i++ & (kPipelineKeys - 1))]);
        benchmark::DoNotOptimize(hit->second);
    }
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0)
    {
        delete map;
        map = nullptr;
    }
}
BENCHMARK(BM_PipelineCacheHits8Threads_ConcurrentMap)->Threads(8)->UseRealTime();

// ---- 10,000 draws ----

constexpr int kDraws = 10000;
// Each draw installs the programs with a new "_Color" and draws six indices: through
// SetShadersThreadable and DrawBuffers, or as the encoder calls those end in (the pipeline and
// the stream once, as the device's caches leave them; per draw the colour written to frame
// scratch memory, its offset bound, then the draw).
void TenThousandDraws(benchmark::State& state, bool throughDevice)
{
    InitializeFastPropertyNames();
    FakeMetalDisplay display;
    display.Make(host::metal::DeviceProfile{});
    ScopedSlotInstall<IMetalMainDisplay> installed(gMetalMainDisplay, &display);
    auto* metal = static_cast<GfxDeviceMetal*>(CreateMetalGfxDevice());
    SetRealGfxDevice(metal);
    RenderSurfaceBase* color = metal->CreateRenderColorSurface(CreateTextureID(), 4, 4, 1, 1, 2, 0, 0);
    RenderTargetSetup setup{};
    setup.color[0] = color;
    setup.colorCount = 1;
    metal->SetRenderTargets(setup);
    GpuProgram* programs[6] = {};
    MakeMetalPositionPrograms(*metal, programs);
    // As pass application hands them: by shader stage, vertex 1 and fragment 2.
    GpuProgram* byStage[6] = {nullptr, programs[0], programs[1]};
    // "VGlobals" of 16 bytes holding "_Color" at buffer 0; the stream follows at 1.
    GpuProgramParamTable table;
    ConstantBuffer globals;
    globals.nameId = ResolveFastPropertyName("VGlobals").index;
    globals.size = 16;
    globals.binding = 0;
    table.constantBuffers.push_back(globals);
    AddVectorParam(table, "_Color", 0, 0, kGpuValueFloat, 4, 0, -1, nullptr);
    FinalizeParameterTable(table);
    const GpuProgramParameters* params[6] = {nullptr, reinterpret_cast<const GpuProgramParameters*>(&table)};
    // No loose values, one _Color record, no textures, buffers or samplers.
    uint32_t words[11] = {0xFFFF, 1u << 16, 0, 0, 0, 0x3F800000u, 0xFFFF, 0, 0xFFFFFFFFu, 0, 0};
    const uint8_t* values[6] = {nullptr, reinterpret_cast<const uint8_t*>(words)};
    VertexChannelsInfo layout{};
    layout.channels[0] = {0, 0, 0, 3};
    VertexDeclaration* declaration = metal->GetVertexDeclaration(layout);
    GfxBufferDesc desc;
    desc.size = 48;
    desc.target = 1;
    GfxBuffer* vertices = metal->CreateBuffer(desc);
    desc.size = 12;
    desc.target = 2;
    GfxBuffer* indices = metal->CreateBuffer(desc);
    const uint16_t quad[6] = {0, 1, 2, 0, 2, 3};
    metal->UpdateBuffer(indices, quad, sizeof(quad));
    metal->SetRasterState(metal->CreateRasterState(GfxRasterState{}));
    metal->SetDepthState(metal->CreateDepthState(GfxDepthState{}));
    metal->SetBlendState(metal->CreateBlendState(GfxBlendState{}));
    GfxDrawArgs draw;
    draw.indexCount = 6;
    draw.vertexCount = 4;
    draw.instanceCount = 1;
    const uint32_t strides[1] = {12};
    auto* vertexBuffer = static_cast<BufferMetal*>(vertices);
    auto* indexBuffer = static_cast<BufferMetal*>(indices);
    for (auto _ : state)
    {
        state.PauseTiming();
        metal->EnsureRenderPass();
        host::metal::RenderCommandEncoder& encoder = *metal->GetContext().renderEncoder;
        // The pipeline the device would make, for the direct calls.
        MetalPipelineInfo info;
        metal->SetShadersThreadable(byStage, params, values);
        metal->ApplyRenderEncoderState(declaration, strides, 1, false, info);
        host::metal::RenderPipelineState* pipeline = nullptr;
        static_cast<GpuProgramMetal*>(programs[0])->pipelines.ForEach([&](const metal::PipeKey&, host::metal::RenderPipelineState* s) { pipeline = s; });
        const host::metal::Buffer* lastGlobals = nullptr;
        state.ResumeTiming();
        for (int i = 0; i < kDraws; ++i)
        {
            const float red = float(i % 256) / 255.0f;
            if (throughDevice)
            {
                std::memcpy(&words[2], &red, 4);
                metal->SetShadersThreadable(byStage, params, values);
                metal->DrawBuffers(indices, 2, &vertices, strides, 1, &draw, 1, declaration);
            }
            else
            {
                if (i == 0)
                {
                    encoder.setRenderPipelineState(pipeline);
                    encoder.setVertexBuffer(vertexBuffer->allocation.buffer.Get(), vertexBuffer->allocation.offset, 1);
                }
                MetalScratchAllocation block;
                auto* colour = static_cast<float*>(ScratchAllocate(metal->GetConstantScratch(), 16, &block, 64));
                const float rgba[4] = {red, 0, 0, 1};
                std::memcpy(colour, rgba, sizeof(rgba));
                if (block.buffer.Get() != lastGlobals)
                    encoder.setVertexBuffer(block.buffer.Get(), block.offset, 0);
                else
                    encoder.setVertexBufferOffset(block.offset, 0);
                lastGlobals = block.buffer.Get();
                encoder.drawIndexedPrimitives(3, 6, 0, indexBuffer->allocation.buffer.Get(), indexBuffer->allocation.offset, 1);
            }
        }
        state.PauseTiming();
        metal->FinishPendingRenderTargetWork(true);
        metal->FlushCommandsAndWait(WaitCompleted);
        metal->RecycleFrameScratchMemory();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kDraws);
    metal->DeleteBuffer(vertices);
    metal->DeleteBuffer(indices);
    metal->DestroyGpuProgram(programs[0]);
    metal->DestroyGpuProgram(programs[1]);
    metal->DestroyRenderSurface(&color);
    VX_DELETE(metal, kMemGfxDevice);
    SetRealGfxDevice(nullptr);
    SetMetalDevice(nullptr);
}

void BM_TenThousandDraws_Device(benchmark::State& state) { TenThousandDraws(state, true); }
BENCHMARK(BM_TenThousandDraws_Device)->Unit(benchmark::kMillisecond);
void BM_TenThousandDraws_DirectEncoder(benchmark::State& state) { TenThousandDraws(state, false); }
BENCHMARK(BM_TenThousandDraws_DirectEncoder)->Unit(benchmark::kMillisecond);
} // namespace
