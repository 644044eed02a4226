#pragma once
// What the analytics tests share: a real folder on the engine's file system, the two
// clocks the dispatch reads (event epoch and engine time) held still until a test moves
// them, and whole-file reads and writes for laying containers by hand.
#include <gtest/gtest.h>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include "Modules/VexalConnect/DeviceInfoSources.h"
#include "Runtime/File/VirtualFileSystem.h"
#include "Runtime/Input/TimeManager.h"
#include "Tests/Fixtures/TemporaryFolder.h"

namespace analytics_test
{
struct Clocks
{
    static inline uint64_t epochMs = 1600000000000ull;
    static inline double engineSeconds = 100.0;
    static uint64_t Epoch() { return epochMs; }
    static double Engine() { return engineSeconds; }

    Clocks()
    {
        epochMs = 1600000000000ull;
        engineSeconds = 100.0;
    }
    // Both clocks move together, as the event clock follows engine time.
    void Advance(double seconds)
    {
        engineSeconds += seconds;
        epochMs += uint64_t(seconds * 1000.0);
    }

    ScopedSlotInstall<EpochClockFunction> epoch{gEpochClock, &Epoch};
    ScopedSlotInstall<TimeSinceStartupFunction> engine{gTimeSinceStartup, &Engine};
};

inline std::string ReadText(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

inline void WriteText(const std::filesystem::path& path, const std::string& text)
{
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Names of the entries of a folder, sorted.
inline std::vector<std::string> Entries(const std::filesystem::path& folder)
{
    std::vector<std::string> names;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(folder, error))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

class FileSystemTest : public testing::Test
{
protected:
    void SetUp() override { CreateFileSystem(); }
    void TearDown() override { DestroyFileSystem(); }

    Clocks m_Clocks;
    TemporaryFolder m_Folder{"analytics"};
};
} // namespace analytics_test
