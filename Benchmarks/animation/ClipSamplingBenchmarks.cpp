// Streamed clip sampling of 200 curves over 10,000 frames played forward, against evaluating
// the same 200 keyframed curves one by one, each with its own segment cache.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>
#include "Runtime/Animation/Evaluation/ClipSampling.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threads/Thread.h"

namespace
{
constexpr int kCurves = 200;
constexpr int kKeys = 41; // a key every quarter second over ten seconds
constexpr int kFrames = 10000;
constexpr float kDuration = 10.0f;

struct Curves
{
    std::vector<AnimationCurve> curves;
    tessik::memory::HeapAllocator allocator{kMemAnimation};
    std::vector<uint32_t> words;
    Clip clip;

    Curves()
    {
        static const bool ready = [] {
            RecordMainThread();
            GetMemoryManager().InitializeMainThread();
            return true;
        }();
        (void)ready;
        curves.resize(kCurves);
        for (int c = 0; c < kCurves; ++c)
            for (int k = 0; k < kKeys; ++k)
            {
                Keyframe key(kDuration * float(k) / float(kKeys - 1), std::sin(float(c) * 0.37f + float(k) * 0.91f));
                key.inSlope = key.outSlope = std::cos(float(c) + float(k));
                curves[c].AddKey(key);
            }
        BuildStream();
    }

    void Push(float value)
    {
        uint32_t bits;
        std::memcpy(&bits, &value, 4);
        words.push_back(bits);
    }

    // One frame per key time, holding each curve's segment from there on: the curves' own cubics.
    void BuildStream()
    {
        for (int k = 0; k < kKeys - 1; ++k)
        {
            Push(curves[0].GetKey(k).time);
            words.push_back(kCurves);
            for (int c = 0; c < kCurves; ++c)
            {
                AnimationCurve::Cache cache;
                curves[c].FillCache(cache, k, k + 1, 0.0f);
                words.push_back(uint32_t(c));
                for (int i = 0; i < 4; ++i)
                    Push(cache.coeff[i]);
            }
        }
        Push(INFINITY);
        words.push_back(0);
        clip.m_StreamedClip.data.Set(words.data());
        clip.m_StreamedClip.dataSize = uint32_t(words.size());
        clip.m_StreamedClip.curveCount = kCurves;
    }
};

float FrameTime(int f) { return kDuration * float(f) / float(kFrames); }

void BM_StreamedClipForward_Vx(benchmark::State& state)
{
    Curves c;
    ClipMemory* memory = CreateClipMemory(c.clip, c.allocator);
    ClipOutput* output = CreateClipOutput(c.clip, c.allocator);
    for (auto _ : state)
    {
        memory->m_Cursor = 0;
        memory->m_CachedTime = -INFINITY;
        for (int f = 0; f < kFrames; ++f)
        {
            EvaluateClip(c.clip, FrameTime(f), *memory, *output);
            benchmark::DoNotOptimize(output->m_Values[kCurves - 1]);
        }
    }
    state.SetItemsProcessed(state.iterations() * kFrames * kCurves);
    DestroyClipOutput(output, c.allocator);
    DestroyClipMemory(memory, c.allocator);
}

void BM_StreamedClipForward_Base(benchmark::State& state)
{
    Curves c;
    std::vector<AnimationCurve::Cache> caches(kCurves);
    std::vector<float> values(kCurves);
    for (auto _ : state)
    {
        for (AnimationCurve::Cache& cache : caches)
            cache.Invalidate();
        for (int f = 0; f < kFrames; ++f)
        {
            const float t = FrameTime(f);
            for (int i = 0; i < kCurves; ++i)
                values[i] = c.curves[i].Evaluate(t, &caches[i]);
            benchmark::DoNotOptimize(values[kCurves - 1]);
        }
    }
    state.SetItemsProcessed(state.iterations() * kFrames * kCurves);
}
} // namespace

BENCHMARK(BM_StreamedClipForward_Vx)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StreamedClipForward_Base)->Unit(benchmark::kMillisecond);
