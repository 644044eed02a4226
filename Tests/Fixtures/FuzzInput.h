#pragma once
// How fuzz targets take their input apart: pieces split at a separator line (so seeds stay
// hand-written text), and a file holding the bytes for readers that only open paths; and the
// console they all silence (inputs are mostly damaged, and every refusal logs).
#include <unistd.h>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#include "Runtime/Logging/LogAssert.h"

inline void SilenceFuzzLog()
{
    SetConsoleOutputHook([](int, const char*, va_list) { return false; });
}

// The input cut at every "\n--\n", at most `most` pieces (the last takes the rest).
inline std::vector<std::string> SplitFuzzInput(const uint8_t* data, size_t size, size_t most)
{
    static const std::string kSeparator = "\n--\n";
    const std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> pieces;
    size_t from = 0;
    while (pieces.size() + 1 < most)
    {
        const size_t at = text.find(kSeparator, from);
        if (at == std::string::npos)
            break;
        pieces.push_back(text.substr(from, at - from));
        from = at + kSeparator.size();
    }
    pieces.push_back(text.substr(from));
    return pieces;
}

// A folder of this process's own for the files targets write, removed when the process ends.
inline const std::string& FuzzScratchFolder()
{
    // Never destroyed: the removal at exit runs after the statics are gone.
    static const std::string* folder = [] {
        const char* base = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        auto* path = new std::string(std::string(base) + "/vxfuzz-" + std::to_string(getpid()));
        std::filesystem::create_directories(*path);
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(FuzzScratchFolder(), ignored);
        });
        return path;
    }();
    return *folder;
}

// One file in that folder, rewritten for each input; `suffix` names its kind for readers that
// go by the extension.
inline std::string WriteFuzzFile(const uint8_t* data, size_t size, const std::string& suffix = std::string())
{
    const std::string path = FuzzScratchFolder() + "/input" + suffix;
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        return std::string();
    if (size > 0)
        std::fwrite(data, 1, size, file);
    std::fclose(file);
    return path;
}
