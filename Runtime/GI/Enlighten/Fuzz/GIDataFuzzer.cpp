// Feeds arbitrary bytes to the GI data loaders as one system's files (input workspace,
// visibility, system core, texture, environment grid and albedo workspace, one piece each),
// then makes the buffers the runtime updates from them and releases everything.
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include "Runtime/GI/Enlighten/GIDataFiles.h"
#include "Runtime/GI/Enlighten/RadiosityData.h"
#include "Tests/Fixtures/FuzzStartup.h"

namespace
{
const Hash128 kKey(0x0123456789abcdefull, 0xfedcba9876543210ull);

void Place(const std::string& folder, const char* name, const std::string& bytes)
{
    const std::string path = std::string(GetGIFileAbsolutePath(folder.c_str(), GetGIFileRelativePath(kKey, name)).c_str());
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    if (FILE* file = std::fopen(path.c_str(), "wb"))
    {
        std::fwrite(bytes.data(), 1, bytes.size(), file);
        std::fclose(file);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartFileFuzzTargetOnce();
    static const std::string folder = FuzzScratchFolder() + "/gi";
    // The platform's files carry its name after the kind.
    static const char* const kNames[] = {"iws.neo", "vis", "rsc.neo", "rgb", "ecm", "caw"};
    const std::vector<std::string> pieces = SplitFuzzInput(data, size, 6);
    for (size_t i = 0; i < 6; ++i)
        Place(folder, kNames[i], i < pieces.size() ? pieces[i] : std::string());

    RadiosityData radiosity;
    LoadInputWorkspaceFile(radiosity.inputWorkspace, folder.c_str(), kKey, -1, true);
    LoadVisibilityFile(radiosity.visibilityData, folder.c_str(), kKey, -1, true);
    LoadRadSystemCoreFile(radiosity.systemCore, folder.c_str(), kKey, -1, true);
    LoadRGBXTextureFile(radiosity.rgbxTexture, folder.c_str(), kKey, -1, true);
    LoadEcmFile(radiosity.ecmGrid, folder.c_str(), kKey, -1, true);
    LoadClusterAlbedoFile(radiosity.materialData, folder.c_str(), kKey, -1, true);
    int32_t width = 0, height = 0;
    if (host::gi::Enlighten::GetTextureSize(radiosity.systemCore, 0, width, height) && int64_t(width) * height <= 1024 * 1024)
    {
        radiosity.AllocateDynamicBuffers();
        radiosity.GetAlbedoTextureData();
        radiosity.GetEmissiveTextureData();
    }
    radiosity.Release();
    return 0;
}
