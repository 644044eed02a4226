// Realtime GI's two steady costs: the light hand-in and update of a frame in which no light changed,
// beside plain loops that hash the same lights' records, and loading the data files of 100
// systems, beside read(2) of the same bytes.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>
#include <string>
#include <vector>
#include "Runtime/Camera/Lighting/ActiveLights.h"
#include "Runtime/Camera/Lighting/SharedLightData.h"
#include "Runtime/File/VirtualFileSystem.h"
#include "Runtime/GI/Enlighten/EnlightenRuntimeManager.h"
#include "Runtime/GI/Enlighten/GIDataFiles.h"
#include "Runtime/GI/Enlighten/HLRTManager.h"
#include "Runtime/GI/Enlighten/ProbeSetPositions.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Utilities/SpookyHash.h"
#include "Tests/Fixtures/TemporaryFolder.h"
#include "Tools/DataBuilder/Writers/GIDataFileWriter.h"

using namespace host::gi;

namespace
{
constexpr int kLights = 500;
constexpr int kSystems = 100;

struct LightScene
{
    LightScene()
    {
        for (int i = 0; i < kLights; ++i)
        {
            SharedLightData* light = VX_NEW(SharedLightData, kMemDefault, kMemDefault);
            light->type = i % 3 == 0 ? kLightSpot : i % 3 == 1 ? kLightPoint
                                                               : kLightDirectional;
            light->instanceID = i + 1;
            light->localToWorld[12] = float(i);
            light->range = 5.0f + float(i % 7);
            light->bounceIntensity = 1.0f + 0.001f * float(i); // every light its own key
            ActiveLight record;
            record.lightData = light;
            active.lights.push_back(record);
        }
        manager.GetUpdateManager();
        manager.SetVisibleLights(active);
        manager.UpdateLights();
        manager.GetUpdateManager()->FlushCommands();
        for (const LightRecord& r : manager.GetSentLights())
            records.push_back(r);
    }
    EnlightenRuntimeManager manager;
    ActiveLights active;
    std::vector<LightRecord> records;
};

LightScene& Scene()
{
    static LightScene scene;
    return scene;
}

// The frame's path: the cull hands in its active lights, then the GI update runs.
void BM_UnchangedLights_Vx(benchmark::State& state)
{
    LightScene& scene = Scene();
    for (auto _ : state)
    {
        scene.manager.SetVisibleLights(scene.active);
        scene.manager.UpdateLights();
    }
    if (scene.manager.GetUpdateManager()->GetLightCount() != size_t(kLights))
        state.SkipWithError("lights were not all sent");
    state.SetItemsProcessed(state.iterations() * kLights);
}
BENCHMARK(BM_UnchangedLights_Vx);

// A frame in which one light changed: its record is a copy (as a light's change makes it), so
// the visible set is made again and the difference walked.
void BM_OneLightChanged_Vx(benchmark::State& state)
{
    LightScene& scene = Scene();
    SharedLightData* original = scene.active.lights[0].lightData;
    SharedLightData* changed = VX_NEW(SharedLightData, kMemDefault, *original);
    changed->bounceIntensity = 2.0f;
    bool flip = false;
    for (auto _ : state)
    {
        flip = !flip;
        scene.active.lights[0].lightData = flip ? changed : original;
        scene.manager.SetVisibleLights(scene.active);
        scene.manager.UpdateLights();
    }
    scene.active.lights[0].lightData = original;
    scene.manager.SetVisibleLights(scene.active);
    scene.manager.UpdateLights();
    scene.manager.GetUpdateManager()->FlushCommands();
    changed->Release();
    state.SetItemsProcessed(state.iterations() * kLights);
}
BENCHMARK(BM_OneLightChanged_Vx);

// Change detection by hashing every record whole and comparing with last frame's hashes.
void BM_UnchangedLights_Base(benchmark::State& state)
{
    LightScene& scene = Scene();
    std::vector<Hash128> last(scene.records.size());
    for (auto _ : state)
    {
        int changed = 0;
        for (size_t i = 0; i < scene.records.size(); ++i)
        {
            const Hash128 h = SpookyHash::Hash128Of(&scene.records[i], sizeof(LightRecord));
            changed += h != last[i];
            last[i] = h;
        }
        benchmark::DoNotOptimize(changed);
    }
    state.SetItemsProcessed(state.iterations() * kLights);
}
BENCHMARK(BM_UnchangedLights_Base);

// Change detection by working out every light's key from its settings again.
void BM_RecomputeLightKeys(benchmark::State& state)
{
    LightScene& scene = Scene();
    for (auto _ : state)
    {
        Hash128 all;
        for (const ActiveLight& light : scene.active.lights)
        {
            const Hash128 key = ComputeLightKey(*light.lightData);
            all.hashData.u64[0] ^= key.hashData.u64[0];
        }
        benchmark::DoNotOptimize(all);
    }
    state.SetItemsProcessed(state.iterations() * kLights);
}
BENCHMARK(BM_RecomputeLightKeys);

struct SystemFolder
{
    SystemFolder()
    {
        if (GetFileSystem() == nullptr)
            CreateFileSystem();
        for (int i = 0; i < kSystems; ++i)
        {
            GISystemFiles s;
            for (int b = 0; b < 16; ++b)
                s.key[b] = s.guid[b] = uint8_t(i * 31 + b * 7);
            s.outputWidth = 64;
            s.outputHeight = 64;
            s.clusterCount = 2000;
            s.visibility.assign(24000, uint8_t(i));
            s.ecmWidth = 32;
            s.ecmHeight = 32;
            s.ecm.assign(32 * 32, uint32_t(i));
            s.rgbxWidth = 64;
            s.rgbxHeight = 64;
            Hash128 key;
            std::memcpy(key.hashData.bytes, s.key, 16);
            keys.push_back(key);
            const GIFileList files = WriteGISystemFiles(s);
            SaveGIFiles(folder.String(), files);
            for (const auto& [relative, bytes] : files)
            {
                paths.push_back(folder.String() + "/" + relative);
                bytesTotal += int64_t(bytes.size());
            }
        }
    }
    TemporaryFolder folder{"vx_bench_gi"};
    std::vector<Hash128> keys;
    std::vector<std::string> paths;
    int64_t bytesTotal = 0;
};

SystemFolder& Systems()
{
    static SystemFolder systems;
    return systems;
}

void BM_LoadSystemFiles_Vx(benchmark::State& state)
{
    SystemFolder& systems = Systems();
    const std::string folder = systems.folder.String();
    for (auto _ : state)
        for (const Hash128& key : systems.keys)
        {
            RadiosityData data;
            bool ok = LoadInputWorkspaceFile(data.inputWorkspace, folder.c_str(), key, -1, false);
            ok &= LoadVisibilityFile(data.visibilityData, folder.c_str(), key, -1, false);
            ok &= LoadRadSystemCoreFile(data.systemCore, folder.c_str(), key, -1, false);
            ok &= LoadRGBXTextureFile(data.rgbxTexture, folder.c_str(), key, -1, false);
            ok &= LoadEcmFile(data.ecmGrid, folder.c_str(), key, -1, false);
            ok &= LoadClusterAlbedoFile(data.materialData, folder.c_str(), key, -1, false);
            if (!ok)
                state.SkipWithError("a system did not load");
            data.Release();
        }
    state.SetBytesProcessed(state.iterations() * systems.bytesTotal);
}
BENCHMARK(BM_LoadSystemFiles_Vx);

void BM_LoadSystemFiles_Base(benchmark::State& state)
{
    SystemFolder& systems = Systems();
    std::vector<uint8_t> buffer(1 << 20);
    for (auto _ : state)
        for (const std::string& path : systems.paths)
        {
            const int fd = ::open(path.c_str(), O_RDONLY);
            ssize_t got = 0;
            while ((got = ::read(fd, buffer.data(), buffer.size())) > 0)
                benchmark::DoNotOptimize(buffer.data());
            ::close(fd);
        }
    state.SetBytesProcessed(state.iterations() * systems.bytesTotal);
}
BENCHMARK(BM_LoadSystemFiles_Base);
} // namespace
