// Feeds arbitrary text to vxdata's source readers: the first piece as "project.json", each
// other piece as a source file whose first line is its path under the folder; the sources are
// then checked as "vxdata --check" checks them.
// The corpus's deep-nesting and oversized seeds (about 100 KB each) lift the fuzzer's input cap
// above the 4096 bytes it defaults to, too few to nest deep enough to overflow a recursive reader.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include "Runtime/Misc/BuildSettings.h"
#include "Tools/DataBuilder/Builder/DataBuilder.h"
#include "Tests/Fixtures/FuzzStartup.h"

namespace
{
// A plain relative path inside the folder: no "..", no root, no odd bytes.
bool IsPlainPath(const std::string& path)
{
    return !path.empty() && path[0] != '/' && path.find("..") == std::string::npos &&
           path.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._/-") == std::string::npos;
}

void Write(const std::string& path, const std::string& text)
{
    // A piece may have taken a folder's name as a file: then the later file is left out.
    std::error_code taken;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), taken);
    if (FILE* file = std::fopen(path.c_str(), "wb"))
    {
        std::fwrite(text.data(), 1, text.size(), file);
        std::fclose(file);
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const bool started = [] {
        StartObjectFuzzTargetOnce();
        InitializeDataBuilder();
        // Build settings of an old version end the player; here the fuzzer goes on.
        static IncompatibleBuildDataHandler* const keepGoing = [] {};
        gIncompatibleBuildDataHandler.Install(keepGoing);
        return true;
    }();
    (void)started;
    const std::string folder = FuzzScratchFolder() + "/sources";
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
    const std::vector<std::string> pieces = SplitFuzzInput(data, size, 8);
    Write(folder + "/project.json", pieces[0]);
    for (size_t i = 1; i < pieces.size(); ++i)
    {
        const size_t newline = pieces[i].find('\n');
        const std::string path = pieces[i].substr(0, newline);
        if (newline != std::string::npos && IsPlainPath(path))
            Write(folder + "/" + path, pieces[i].substr(newline + 1));
    }
    DataBuildOptions options;
    options.sourceFolder = folder;
    options.checkOnly = true;
    std::string error;
    if (!BuildGameData(options, error) && error.empty())
        std::abort();
    return 0;
}
