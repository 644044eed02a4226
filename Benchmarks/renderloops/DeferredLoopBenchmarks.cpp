// The G-buffer pass over 10k quads of four materials on the recording device (classification,
// the stencil and draw keys, batched draws through the device's render jobs) against the forward
// loop's opaque pass over the same scene: both from the camera's records of its nodes, each
// material with a forward base pass and a deferred pass.
#include <benchmark/benchmark.h>
#include <algorithm>
#include "Benchmarks/renderloops/QuadScene.h"
#include "Runtime/Camera/CameraStack.h"
#include "Runtime/Camera/RenderLoops/Deferred/DeferredRenderLoop.h"
#include "Runtime/Shaders/ShaderLab/ShaderStateContext.h"

namespace
{
using namespace quadbench;

QuadScene& Scene()
{
    static QuadScene* scene = new QuadScene({"Bench/Lit", {"ForwardBase", "Deferred"}, true});
    return *scene;
}

void GBufferPass10kQuads_Vx(benchmark::State& state)
{
    QuadScene& s = Scene();
    CameraStackScope stack(*s.camera);
    ShaderStateContext passContext;
    dynamic_array<RenderObjectData> forward(kMemTempJobAlloc);
    int64_t draws = 0;
    for (auto _ : state)
    {
        s.device.ClearLog();
        s_QuadDraws = 0;
        s.BuildRecords();
        DeferredRenderLoop* loop = VX_NEW(DeferredRenderLoop, kMemTempJobAlloc);
        loop->context = s.context;
        forward.clear();
        loop->forwardObjects = &forward;
        loop->objects.assign(s.context->opaqueObjects.begin(), s.context->opaqueObjects.end());
        loop->objectOrder.resize_uninitialized(loop->objects.size());
        for (size_t i = 0; i < loop->objects.size(); ++i)
            loop->objectOrder[i] = uint32_t(i);
        DeferredRenderLoopScratch* main = VX_NEW(DeferredRenderLoopScratch, kMemTempJobAlloc, kMemTempJobAlloc, passContext, s.context);
        std::stable_sort(loop->objects.begin(), loop->objects.end(), DeferredSortOrder{s.scene->renderNodeQueue.nodes.data(), true, false});
        ClassifyDeferredObjects(*loop, *main, 0);
        DeferredGBuffer gbuffer;
        JobFence none;
        RenderDeferredGBuffer(*loop, gbuffer, none, *main, nullptr);
        main->Release();
        loop->Release();
        draws = s_QuadDraws;
    }
    state.counters["draws"] = double(draws);
}

void GBufferPass10kQuads_Base(benchmark::State& state)
{
    QuadScene& s = Scene();
    int64_t draws = 0;
    for (auto _ : state)
        draws = s.RenderForwardOpaque();
    state.counters["draws"] = double(draws);
}
} // namespace

BENCHMARK(GBufferPass10kQuads_Vx)->Unit(benchmark::kMillisecond);
BENCHMARK(GBufferPass10kQuads_Base)->Unit(benchmark::kMillisecond);
