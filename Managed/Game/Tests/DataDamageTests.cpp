// The game's built Data with one byte of one object changed, played from the boot through the
// first level: the player may refuse the damage, never crash or hang on it.
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>
#include "Classes/Tests/ProcessSupport.h"
#include "Managed/Game/Tests/GameSchemaSupport.h"
#include "Runtime/Serialize/Tests/SerializedFileTestSupport.h"
#include "Tests/Fixtures/TemporaryFolder.h"

#if defined(VX_BRELLIX_PATH) && defined(VX_GAME_DATA_DIR) && defined(VX_GAME_SOURCE_DIR)
namespace gametests
{
namespace
{
namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

// The files the boot, the menu and the first level read.
const char* const kPlayedFiles[] = {"globalgamemanagers", "globalgamemanagers.assets", "level0", "level1", "level3", "sharedassets3.assets", "vexal default resources"};
constexpr const char* kBuiltinResources = "vexal default resources";
constexpr int32_t kFontClassID = 128;
// One object of each class in each file given a changed byte; one seed for every run. The
// sanitizer build plays each run several times slower: it plays into the first level only.
constexpr size_t kPerClass = 1;
#if defined(__SANITIZE_ADDRESS__)
constexpr const char* kFrames = "700";
// A player stopped for damaged data exits without freeing its objects: memory errors are
// checked, not leaks.
const std::vector<std::string> kRunPrefix = {"/usr/bin/env", "ASAN_OPTIONS=detect_leaks=0"};
#else
const std::vector<std::string> kRunPrefix;
constexpr const char* kFrames = "1450"; // the first level to its results and on to the second
#endif
constexpr uint32_t kSeed = 20261229;
constexpr int kWorkers = 4;
// A run past this is a hang: the played frames take a few seconds.
constexpr const char* kRunLimitSeconds = "60";

struct Mutant
{
    std::string file;
    std::string what; // class, path ID and offset, for the report
    size_t offset = 0;
    Bytes value; // written from the offset on
};

// The player's command line, run under a watchdog that kills a hung run.
std::vector<std::string> Command(const std::vector<std::string>& player)
{
    std::vector<std::string> command = kRunPrefix;
    command.insert(command.end(), {"/usr/bin/timeout", "-s", "KILL", kRunLimitSeconds});
    command.insert(command.end(), player.begin(), player.end());
    return command;
}

Bytes ReadBytes(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const fs::path& path, const Bytes& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The class id of every object of the file, with its bytes' range, read through the engine's
// own header reader (the bytes are the builder's, unchanged).
std::vector<Mutant> SampleFile(const std::string& name, const Bytes& bytes, std::mt19937& random)
{
    SerializedFile* file = nullptr;
    EXPECT_EQ(OpenSerializedBytes(bytes, file, name.c_str()), 0) << name;
    if (file == nullptr)
        return {};
    std::map<int32_t, std::vector<const SerializedObjectEntry*>> byClass;
    for (const SerializedObjectEntry& entry : file->GetObjects())
    {
        const TypeRecord& type = file->GetTypes()[entry.typeIndex];
        if (entry.byteSize > 0)
            byClass[type.type ? type.type->persistentTypeID : -1].push_back(&entry);
    }
    std::vector<Mutant> mutants;
    for (auto& [classID, entries] : byClass)
    {
        std::shuffle(entries.begin(), entries.end(), random);
        for (size_t i = 0; i < entries.size() && i < kPerClass; ++i)
        {
            const SerializedObjectEntry& entry = *entries[i];
            Mutant m;
            m.file = name;
            m.offset = entry.byteStart + random() % entry.byteSize;
            m.value = {uint8_t(bytes[m.offset] ^ (1 + random() % 255))};
            m.what = name + ": class " + std::to_string(classID) + ", path ID " + std::to_string(entry.localIdentifierInFile) + ", byte " +
                     std::to_string(m.offset) + " set to " + std::to_string(m.value[0]);
            mutants.push_back(m);
        }
    }
    file->DropReference();
    return mutants;
}

// The built-in font's first name's length and its fallback count, each made huge: the counts
// no longer fit the font's bytes. The font's one name is "Arial".
std::vector<Mutant> FontCountMutants(const Bytes& bytes)
{
    SerializedFile* file = nullptr;
    EXPECT_EQ(OpenSerializedBytes(bytes, file, kBuiltinResources), 0);
    if (file == nullptr)
        return {};
    std::vector<Mutant> mutants;
    const Bytes name = {1, 0, 0, 0, 5, 0, 0, 0, 'A', 'r', 'i', 'a', 'l'}; // one name, five letters
    for (const SerializedObjectEntry& entry : file->GetObjects())
    {
        const TypeRecord& type = file->GetTypes()[entry.typeIndex];
        if (!type.type || type.type->persistentTypeID != kFontClassID)
            continue;
        const auto begin = bytes.begin() + entry.byteStart, end = begin + entry.byteSize;
        const auto at = std::search(begin, end, name.begin(), name.end());
        if (at == end)
            continue;
        const size_t length = size_t(at - bytes.begin()) + 4;
        const size_t fallbacks = length + 4 + 8; // past the five letters and their alignment
        for (size_t offset : {length, fallbacks})
            mutants.push_back(Mutant{kBuiltinResources, std::string("the built-in font's count at byte ") + std::to_string(offset) + " set to 0x7fffffff",
                                     offset, Bytes{0xFF, 0xFF, 0xFF, 0x7F}});
    }
    file->DropReference();
    EXPECT_EQ(mutants.size(), 2u) << "the built-in font's name was not found";
    return mutants;
}

TEST(GameDataDamage, OneChangedByteInAnyObjectClassIsRefusedOrPlayedNeverCrashedOrHung)
{
    StartRuntime();
    const fs::path data = VX_GAME_DATA_DIR;
    std::mt19937 random(kSeed);
    std::map<std::string, Bytes> originals;
    std::vector<Mutant> mutants;
    for (const char* name : kPlayedFiles)
    {
        originals[name] = ReadBytes(data / name);
        ASSERT_FALSE(originals[name].empty()) << name;
        for (Mutant& m : SampleFile(name, originals[name], random))
            mutants.push_back(std::move(m));
    }
    ASSERT_GE(mutants.size(), 30u);
    for (Mutant& m : FontCountMutants(originals[kBuiltinResources]))
        mutants.push_back(std::move(m));

    TemporaryFolder root{"vx-data-damage"};
    const fs::path input = fs::path(VX_GAME_SOURCE_DIR) / "input/session-level01.input";
    std::atomic<size_t> next{0};
    std::mutex reportLock;
    std::vector<std::string> faults;
    std::map<int, int> exits;
    auto work = [&](int worker) {
        const fs::path folder = root.Path() / ("worker" + std::to_string(worker));
        fs::create_directories(folder / "bundle");
        fs::copy(data, folder / "bundle/Data", fs::copy_options::recursive);
        for (size_t i; (i = next++) < mutants.size();)
        {
            const Mutant& m = mutants[i];
            Bytes changed = originals[m.file];
            std::copy(m.value.begin(), m.value.end(), changed.begin() + std::ptrdiff_t(m.offset));
            WriteBytes(folder / "bundle/Data" / m.file, changed);
            fs::remove_all(folder / "home");
            const shelltest::ProcessRun run =
                shelltest::Spawn(Command({VX_BRELLIX_PATH, "-bundle", (folder / "bundle").string(), "-batchmode",
                                          "-nographics", "-frames", kFrames, "-input", input.string()}),
                                 folder / "player.log");
            WriteBytes(folder / "bundle/Data" / m.file, originals[m.file]);
            const bool sanitizer = run.output.find("Sanitizer") != std::string::npos || run.output.find("runtime error:") != std::string::npos;
            std::lock_guard<std::mutex> lock(reportLock);
            ++exits[run.exitCode];
            if ((run.exitCode != 0 && run.exitCode != 1) || sanitizer)
                faults.push_back(m.what + ": exit " + std::to_string(run.exitCode) + "\n" + run.output.substr(run.output.size() > 3000 ? run.output.size() - 3000 : 0));
        }
    };
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w)
        workers.emplace_back(work, w);
    for (std::thread& t : workers)
        t.join();
    for (const std::string& fault : faults)
        ADD_FAILURE() << fault;
    std::string summary;
    for (auto [code, count] : exits)
        summary += " exit " + std::to_string(code) + " x" + std::to_string(count);
    std::cout << mutants.size() << " mutants:" << summary << "\n";
}
} // namespace
} // namespace gametests
#endif
