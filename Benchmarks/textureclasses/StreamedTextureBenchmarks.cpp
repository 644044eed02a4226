// Loading streamed textures through the upload manager onto the recording device, against
// plain read(2) of the same file ranges into one buffer. The argument is the upload ring's size
// in megabytes (the baseline ignores it; it pairs the runs).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>
#include <fstream>
#include <vector>
#include "Runtime/File/AsyncReadManager.h"
#include "Runtime/File/VirtualFileSystem.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/AsyncUpload/AsyncUploadManager.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"
#include "Tests/Fixtures/ObjectModelStartup.h"
#include "Tests/Fixtures/RecordingGfxDevice.h"
#include "Tests/Fixtures/TemporaryFolder.h"

namespace
{
constexpr int kTextures = 64;
constexpr int kSide = 1024;
constexpr size_t kTextureBytes = size_t(kSide) * kSide * 4;
// Four distinct ranges, each read by 16 of the textures.
constexpr int kRanges = 4;

struct StreamedScene
{
    TemporaryFolder folder{"streamed-textures"};
    std::string path = (folder.Path() / "sharedassets0.assets.resS").string();
    RecordingGfxDevice* device = nullptr;
    std::vector<Texture2D*> textures;

    StreamedScene()
    {
        if (!ObjectRegistryExists())
            StartObjectModelAsTheEngineDoes();
        CreateFileSystem();
        ExecuteRuntimeInitializations();
        AsyncReadManager::Create();
        device = new RecordingGfxDevice();
        device->Caps().maxTextureSize = 4096;
        SetGfxDevice(device);
        std::vector<char> bytes(kTextureBytes * kRanges);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = char(i * 13);
        std::ofstream(path, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size()));
        for (int i = 0; i < kTextures; ++i)
        {
            Texture2D* t = CreateObjectFromCode<Texture2D>(kInitAfterLoadInstantiate, kMemTexture);
            t->InitTexture(kSide, kSide, kTexFormatRGBA32, 0, 1, 1, nullptr, 2);
            t->SetIsReadable(false);
            t->GetStreamDataForWriting().path = path.c_str();
            t->GetStreamDataForWriting().offset = uint32_t((i % kRanges) * kTextureBytes);
            t->GetStreamDataForWriting().size = uint32_t(kTextureBytes);
            textures.push_back(t);
        }
    }
};

StreamedScene& Scene()
{
    static StreamedScene* s_Scene = new StreamedScene();
    return *s_Scene;
}

void BM_LoadStreamedTextures_Vx(benchmark::State& state)
{
    StreamedScene& scene = Scene();
    const AsyncUploadSettings settings{int32_t(state.range(0)), true};
    for (auto _ : state)
    {
        for (Texture2D* t : scene.textures)
            t->QueueStreamingUpload(0);
        for (Texture2D* t : scene.textures)
            GetGfxDevice().WaitForAsyncUpload(t->GetAsyncUploadHandle().command, t->GetAsyncUploadHandle().generation, settings);
        scene.device->ClearLog();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kTextures * int64_t(kTextureBytes));
}
BENCHMARK(BM_LoadStreamedTextures_Vx)->Arg(4)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_LoadStreamedTextures_Base(benchmark::State& state)
{
    StreamedScene& scene = Scene();
    std::vector<char> buffer(kTextureBytes);
    const int file = open(scene.path.c_str(), O_RDONLY);
    for (auto _ : state)
        for (int i = 0; i < kTextures; ++i)
        {
            lseek(file, off_t((i % kRanges) * kTextureBytes), SEEK_SET);
            size_t done = 0;
            while (done < kTextureBytes)
            {
                const ssize_t n = read(file, buffer.data() + done, kTextureBytes - done);
                if (n <= 0)
                    break;
                done += size_t(n);
            }
            benchmark::DoNotOptimize(buffer.data());
        }
    close(file);
    state.SetBytesProcessed(int64_t(state.iterations()) * kTextures * int64_t(kTextureBytes));
}
BENCHMARK(BM_LoadStreamedTextures_Base)->Arg(4)->Arg(16)->Arg(64)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
