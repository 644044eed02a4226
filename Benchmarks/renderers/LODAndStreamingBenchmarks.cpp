// The LOD computation over 100,000 groups against a plain loop that works out each group's
// distance and first shown level, and one mipmap streaming job over 10,000 textures and 20,000
// renderers (timed alone).
#include <benchmark/benchmark.h>
#include <cmath>
#include <random>
#include <vector>
#include "Runtime/Camera/CullingParameters.h"
#include "Runtime/Graphics/LOD/LODGroupManager.h"
#include "Runtime/Graphics/Streaming/TextureStreamingData.h"

namespace
{
constexpr int kGroups = 100000;

struct LODField
{
    LODGroupManager manager;
    std::vector<LODGroupData> groups;
    std::vector<uint8_t> states;
    std::vector<float> fades;
    LODParameters camera;

    LODField() : groups(kGroups)
    {
        std::mt19937 rng{5};
        std::uniform_real_distribution<float> position(-200.0f, 200.0f);
        for (LODGroupData& group : groups)
        {
            for (float h : {0.6f, 0.3f, 0.1f})
            {
                LODLevel level;
                level.relativeHeight = h;
                group.levels.push_back(level);
            }
            const int32_t index = manager.AddRecord(group);
            manager.UpdateLODGroupParameters(index, group, Vector3f(position(rng), position(rng), position(rng)), 10.0f);
        }
        states.resize(manager.GetRecords().size());
        fades.resize(states.size());
        camera.fieldOfView = 60.0f;
    }
};

LODField& Field()
{
    static LODField field;
    return field;
}

void BM_ComputeCameraLODs_Vx(benchmark::State& state)
{
    LODField& f = Field();
    for (auto _ : state)
    {
        f.manager.ComputeCameraLODs(f.camera, f.states.data(), f.fades.data(), 0.0f);
        benchmark::DoNotOptimize(f.states.data());
        benchmark::ClobberMemory();
    }
}

// The baseline: the LOD distance of each record and the first level it falls within.
void BM_ComputeCameraLODs_Base(benchmark::State& state)
{
    LODField& f = Field();
    const dynamic_array<LODGroupRecord>& records = f.manager.GetRecords();
    const float k = 2.0f * std::tan(f.camera.fieldOfView / 360.0f * 3.1415927f);
    for (auto _ : state)
    {
        for (size_t i = 1; i < records.size(); ++i)
        {
            const LODGroupRecord& r = records[i];
            const Vector3f d = r.worldReferencePoint - f.camera.cameraPosition;
            const float distance = k * std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
            int level = 0;
            while (level < r.levelCount && !(distance < r.distances[level]))
                ++level;
            f.states[i] = level < r.levelCount ? uint8_t(1u << level) : 0;
            f.fades[i] = 0.0f;
        }
        benchmark::DoNotOptimize(f.states.data());
        benchmark::ClobberMemory();
    }
}

constexpr int kTextures = 10000;
constexpr int kRenderers = 20000;

struct StreamingField
{
    TextureStreamingData data{kMemTextureStreaming};
    TextureStreamingResults results{kMemTextureStreaming};
    std::vector<TextureStreamingCamera> cameras{1};

    StreamingField()
    {
        std::mt19937 rng{9};
        std::uniform_real_distribution<float> position(-500.0f, 500.0f);
        std::uniform_int_distribution<int> texture(0, kTextures - 1), priority(-2, 2);
        for (int t = 0; t < kTextures; ++t)
        {
            TextureStreamingTexture& record = data.textures[size_t(data.AllocateTexture())];
            record.texelCount = 1024.0f * 1024.0f;
            record.priority = int8_t(priority(rng));
            for (int k = 0; k < kStreamingLevelSizes; ++k)
                record.sizes[k] = (4 << 20) >> (2 * k);
        }
        for (int r = 0; r < kRenderers; ++r)
        {
            TextureStreamingRenderer renderer;
            renderer.boundsCentre = Vector3f(position(rng), position(rng), position(rng));
            renderer.boundsExtent = Vector3f(1, 1, 1);
            renderer.listStart = data.AllocateBlock(2);
            renderer.countAndFlags = kStreamingRendererActive | 2u;
            data.entries[size_t(renderer.listStart)] = TextureStreamingListEntry{texture(rng), 1.0f};
            data.entries[size_t(renderer.listStart) + 1] = TextureStreamingListEntry{texture(rng), 4.0f};
            data.renderers.push_back(renderer);
        }
        data.RefreshValid();
        results.maximumLevel = 7;
        results.renderersPerBatch = kRenderers;
        results.Resize(kTextures, kRenderers, 1024);
        cameras[0].pixelHeight = 1334;
    }
};

void BM_TextureStreamingJob(benchmark::State& state)
{
    static StreamingField f;
    // A budget below the desired total, so the reduction walks run too.
    const TextureStreamingJobInput input{&f.data, f.cameras.data(), 1, 0, int64_t(512) << 20, 0};
    for (auto _ : state)
    {
        RunTextureStreamingJob(input, f.results);
        benchmark::DoNotOptimize(f.results.textures.data());
    }
}
} // namespace

BENCHMARK(BM_ComputeCameraLODs_Base)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ComputeCameraLODs_Vx)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TextureStreamingJob)->Unit(benchmark::kMillisecond);
