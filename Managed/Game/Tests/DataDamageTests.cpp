// The game's built Data with one byte of one object changed, played from the boot through the
// first level: the player may refuse the damage, never crash or hang on it.
#include <gtest/gtest.h>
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
const char* const kPlayedFiles[] = {"globalgamemanagers", "globalgamemanagers.assets", "level0", "level1", "level3", "sharedassets3.assets"};
// Objects of each class in each file given a changed byte; one seed for every run. The
// sanitizer build plays each run several times slower: one object a class keeps it in time.
#if defined(__SANITIZE_ADDRESS__)
constexpr size_t kPerClass = 1;
#else
constexpr size_t kPerClass = 2;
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
    uint8_t value = 0;
};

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
            m.value = uint8_t(bytes[m.offset] ^ (1 + random() % 255));
            m.what = name + ": class " + std::to_string(classID) + ", path ID " + std::to_string(entry.localIdentifierInFile) + ", byte " +
                     std::to_string(m.offset) + " set to " + std::to_string(m.value);
            mutants.push_back(m);
        }
    }
    file->DropReference();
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
    ASSERT_GE(mutants.size(), 40u);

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
            changed[m.offset] = m.value;
            WriteBytes(folder / "bundle/Data" / m.file, changed);
            fs::remove_all(folder / "home");
            const shelltest::ProcessRun run =
                shelltest::Spawn({"/usr/bin/timeout", "-s", "KILL", kRunLimitSeconds, VX_BRELLIX_PATH, "-bundle", (folder / "bundle").string(), "-batchmode",
                                  "-nographics", "-frames", "1450", "-input", input.string()},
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
