// The game's built Data with one byte of one object changed, played from the boot through the
// first level: the player may refuse the damage, never crash or hang on it.
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <map>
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
#else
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

// The player's command line, run under a watchdog that kills a hung run; under the sanitizers a
// refused scene or start-up is checked for leaks too.
std::vector<std::string> Command(const std::vector<std::string>& player)
{
    std::vector<std::string> command = {"/usr/bin/timeout", "-s", "KILL", kRunLimitSeconds};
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

struct Outcome
{
    int exitCode = -1;
    std::string output;
    bool sanitizer = false; // a sanitizer's report or an undefined-behaviour line
};

// Each mutant played on a copy of the Data of its own worker's, the file put back after; the
// outcomes in the mutants' order.
std::vector<Outcome> PlayEach(const std::map<std::string, Bytes>& originals, const std::vector<Mutant>& mutants)
{
    const fs::path data = VX_GAME_DATA_DIR;
    TemporaryFolder root{"vx-data-damage"};
    const fs::path input = fs::path(VX_GAME_SOURCE_DIR) / "input/session-level01.input";
    std::vector<Outcome> outcomes(mutants.size());
    std::atomic<size_t> next{0};
    auto work = [&](int worker) {
        const fs::path folder = root.Path() / ("worker" + std::to_string(worker));
        fs::create_directories(folder / "bundle");
        fs::copy(data, folder / "bundle/Data", fs::copy_options::recursive);
        for (size_t i; (i = next++) < mutants.size();)
        {
            const Mutant& m = mutants[i];
            Bytes changed = originals.at(m.file);
            std::copy(m.value.begin(), m.value.end(), changed.begin() + std::ptrdiff_t(m.offset));
            WriteBytes(folder / "bundle/Data" / m.file, changed);
            fs::remove_all(folder / "home");
            const shelltest::ProcessRun run =
                shelltest::Spawn(Command({VX_BRELLIX_PATH, "-bundle", (folder / "bundle").string(), "-batchmode",
                                          "-nographics", "-frames", kFrames, "-input", input.string()}),
                                 folder / "player.log");
            WriteBytes(folder / "bundle/Data" / m.file, originals.at(m.file));
            Outcome& o = outcomes[i];
            o.exitCode = run.exitCode;
            o.output = run.output;
            o.sanitizer = run.output.find("Sanitizer") != std::string::npos || run.output.find("runtime error:") != std::string::npos;
        }
    };
    std::vector<std::thread> workers;
    for (int w = 0; w < kWorkers; ++w)
        workers.emplace_back(work, w);
    for (std::thread& t : workers)
        t.join();
    return outcomes;
}

std::string Tail(const std::string& output) { return output.substr(output.size() > 3000 ? output.size() - 3000 : 0); }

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

    const std::vector<Outcome> outcomes = PlayEach(originals, mutants);
    std::map<int, int> exits;
    for (size_t i = 0; i < mutants.size(); ++i)
    {
        const Outcome& o = outcomes[i];
        ++exits[o.exitCode];
        if ((o.exitCode != 0 && o.exitCode != 1) || o.sanitizer)
            ADD_FAILURE() << mutants[i].what << ": exit " << o.exitCode << "\n"
                          << Tail(o.output);
    }
    std::string summary;
    for (auto [code, count] : exits)
        summary += " exit " + std::to_string(code) + " x" + std::to_string(count);
    std::cout << mutants.size() << " mutants:" << summary << "\n";
}

// The objects of a built file as its object table lists them, with the links at the start of
// their stored forms: a component's game object; a game object's component list and name; a
// transform's children and parent (after its 40 bytes of rotation, position and scale).
class LaidObjects
{
public:
    struct Entry
    {
        int64_t pathID;
        int32_t classID;
        size_t start;
    };
    static constexpr int32_t kGameObject = 1, kTransform = 4, kRectTransform = 224, kCanvasRenderer = 222, kRigidbody2D = 50, kMonoBehaviour = 114;
    static constexpr size_t kLink = 12; // file ID, then path ID

    LaidObjects(const std::string& name, const Bytes& bytes) : m_Name(name), m_Bytes(bytes)
    {
        SerializedFile* file = nullptr;
        EXPECT_EQ(OpenSerializedBytes(bytes, file, name.c_str()), 0) << name;
        if (file == nullptr)
            return;
        for (const SerializedObjectEntry& entry : file->GetObjects())
        {
            const TypeRecord& type = file->GetTypes()[entry.typeIndex];
            m_Entries.push_back(Entry{entry.localIdentifierInFile, type.type ? type.type->persistentTypeID : -1, entry.byteStart});
        }
        file->DropReference();
    }
    const Entry* Find(int64_t pathID) const
    {
        for (const Entry& e : m_Entries)
            if (e.pathID == pathID)
                return &e;
        return nullptr;
    }
    const Entry* FirstOf(int32_t classID) const
    {
        for (const Entry& e : m_Entries)
            if (e.classID == classID)
                return &e;
        return nullptr;
    }
    uint32_t U32(size_t at) const { return uint32_t(m_Bytes[at]) | uint32_t(m_Bytes[at + 1]) << 8 | uint32_t(m_Bytes[at + 2]) << 16 | uint32_t(m_Bytes[at + 3]) << 24; }
    int64_t PathAt(size_t link) const { return int64_t(uint64_t(U32(link + 4)) | uint64_t(U32(link + 8)) << 32); }
    // The game object of that name; its components' path IDs.
    const Entry* GameObjectNamed(const std::string& wanted) const
    {
        for (const Entry& e : m_Entries)
        {
            if (e.classID != kGameObject)
                continue;
            const size_t nameAt = e.start + 4 + kLink * U32(e.start) + 4; // past the list and the layer
            const uint32_t length = U32(nameAt);
            if (length == wanted.size() && std::equal(wanted.begin(), wanted.end(), m_Bytes.begin() + std::ptrdiff_t(nameAt + 4)))
                return &e;
        }
        return nullptr;
    }
    size_t ComponentLink(const Entry& gameObject, uint32_t index) const { return gameObject.start + 4 + kLink * index; }
    const Entry* Component(const Entry& gameObject, uint32_t index) const { return Find(PathAt(ComponentLink(gameObject, index))); }
    size_t ChildLink(const Entry& transform, uint32_t index) const { return transform.start + kLink + 40 + 4 + kLink * index; }
    size_t ParentLink(const Entry& transform) const { return ChildLink(transform, U32(transform.start + kLink + 40)); }
    // The link at `link` pointed at `target` (0: none) of this file.
    Mutant Relink(size_t link, int64_t target, const std::string& what) const
    {
        Mutant m;
        m.file = m_Name;
        m.offset = link;
        m.what = m_Name + ": " + what;
        for (int i = 0; i < 4; ++i)
            m.value.push_back(0);
        for (int i = 0; i < 8; ++i)
            m.value.push_back(uint8_t(uint64_t(target) >> (8 * i)));
        return m;
    }

private:
    std::string m_Name;
    const Bytes& m_Bytes;
    std::vector<Entry> m_Entries;
};

// One link of one object laid wrong by hand, for each place a damaged link of the menu or the
// first level was followed into a crash before links were checked after loading: the player
// refuses the object with a line naming its class, path ID and file and why, and stops with
// exit 1 before any of it wakes.
TEST(GameDataDamage, EachBrokenLinkIsRefusedWithItsLineNeverFollowed)
{
    StartRuntime();
    const fs::path data = VX_GAME_DATA_DIR;
    std::map<std::string, Bytes> originals;
    for (const char* name : {"level1", "level3"})
        originals[name] = ReadBytes(data / name);
    const LaidObjects menu("level1", originals["level1"]), level("level3", originals["level3"]);
    using L = LaidObjects;
    // PreviousPage: a rect transform, a canvas renderer, an image and a button, with the child
    // Label; NextPage is laid out the same.
    const L::Entry* previous = menu.GameObjectNamed("PreviousPage");
    const L::Entry* nextPage = menu.GameObjectNamed("NextPage");
    ASSERT_TRUE(previous && nextPage);
    const L::Entry* rect = menu.Component(*previous, 0);
    const L::Entry* nextRect = menu.Component(*nextPage, 0);
    ASSERT_TRUE(rect && nextRect && rect->classID == L::kRectTransform && nextRect->classID == L::kRectTransform);
    ASSERT_EQ(menu.Component(*previous, 1)->classID, L::kCanvasRenderer);
    ASSERT_EQ(menu.Component(*previous, 3)->classID, L::kMonoBehaviour);
    const L::Entry* label = menu.Find(menu.PathAt(menu.ChildLink(*rect, 0)));
    const L::Entry* nextLabel = menu.Find(menu.PathAt(menu.ChildLink(*nextRect, 0)));
    ASSERT_TRUE(label && nextLabel && menu.PathAt(menu.ParentLink(*label)) == rect->pathID);
    const L::Entry* body = level.FirstOf(L::kRigidbody2D);
    ASSERT_NE(body, nullptr);
    const L::Entry* bodyOwner = level.Find(level.PathAt(body->start));
    const L::Entry* stranger = nullptr; // a game object of the level other than the body's
    for (int64_t id = 1; stranger == nullptr && id < 100000; ++id)
        if (const L::Entry* e = level.Find(id); e && e->classID == L::kGameObject && e != bodyOwner)
            stranger = e;
    ASSERT_TRUE(bodyOwner && stranger);

    struct Row
    {
        Mutant mutant;
        const char* refusal; // the reason the line gives
    };
    const std::vector<Row> rows = {
        // Selectable's registration walked a button whose game object was another's.
        {menu.Relink(menu.Component(*previous, 3)->start, nextPage->pathID, "the button's game object is NextPage"), "its game object does not list it"},
        // The mask search climbed from an image whose game object was a rect transform: the
        // script and its game object go.
        {menu.Relink(menu.Component(*previous, 2)->start, rect->pathID, "the image's game object is a rect transform"),
         "a component entry names a component of another game object"},
        // A script whose stored game object is in no file is not taken for an asset of its own.
        {menu.Relink(menu.Component(*previous, 3)->start, int64_t(1) << 40, "the button's game object is in no file"), "its game object is missing or unreadable"},
        // Remapping a canvas renderer's links reached its missing game object.
        {menu.Relink(menu.Component(*previous, 1)->start, 0, "the canvas renderer has no game object"), "its game object is missing or unreadable"},
        // Unloading validated a game object that listed another's component.
        {menu.Relink(menu.ComponentLink(*previous, 1), menu.PathAt(menu.ComponentLink(*nextPage, 1)), "PreviousPage lists NextPage's canvas renderer"),
         "a component entry names a component of another game object"},
        {menu.Relink(menu.ComponentLink(*previous, 2), nextPage->pathID, "PreviousPage lists a game object as its component"),
         "a component entry names no readable component"},
        // The batch delete freed a component listed twice a second time.
        {menu.Relink(menu.ComponentLink(*previous, 1), rect->pathID, "PreviousPage lists its rect transform twice"),
         "two component entries name the same component"},
        // A rect transform's initialisation read the position of a child that was not there.
        {menu.Relink(menu.ChildLink(*rect, 0), 0, "PreviousPage's child entry is empty"), "a child entry names no readable transform"},
        {menu.Relink(menu.ChildLink(*rect, 0), nextLabel->pathID, "PreviousPage's child is NextPage's label"), "a child entry names a transform with another parent"},
        // The mask search climbed into a parent that did not hold the child.
        {menu.Relink(menu.ParentLink(*label), nextRect->pathID, "the label's parent is NextPage"), "its parent does not list it"},
        // The 2D world synced a body whose game object did not hold it.
        {level.Relink(body->start, stranger->pathID, "the body's game object is another"), "its game object does not list it"},
    };
    std::vector<Mutant> mutants;
    for (const Row& row : rows)
        mutants.push_back(row.mutant);
    const std::vector<Outcome> outcomes = PlayEach(originals, mutants);
    for (size_t i = 0; i < rows.size(); ++i)
    {
        SCOPED_TRACE(rows[i].mutant.what);
        const Outcome& o = outcomes[i];
        EXPECT_FALSE(o.sanitizer) << Tail(o.output);
        EXPECT_EQ(o.exitCode, 1) << Tail(o.output);
        // The line names the file the object came from, and why.
        EXPECT_NE(o.output.find(rows[i].mutant.file + "' is not loaded: " + rows[i].refusal), std::string::npos) << Tail(o.output);
    }
}
} // namespace
} // namespace gametests
#endif
