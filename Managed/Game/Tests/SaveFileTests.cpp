// The save records through the real serializer and their files: round trips, a record laid by
// hand, absent, cut, flipped and foreign files, a failing write, and the stored dictionary.
#include <sys/stat.h>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include "Managed/Game/GameLiterals.h"
#include "Managed/Game/Save/SaveStore.h"
#include "Managed/Game/Tests/GameFakeEngine.h"
#include "Managed/Serializer/Collections/CompiledCollections.h"

namespace gametests
{
namespace
{
using namespace Brellix::Game;
using Bytes = std::vector<uint8_t>;

// A class the saves admit but no code was compiled for: a save naming it cannot be read.
#define VX_MEMBERS_UncompiledRecord(F, S, M, X) F(int32_t, value, FieldAttr::Public)
class UncompiledRecord : public vexrt::Object
{
    VX_CLASS(UncompiledRecord, vexrt::Object, "", "UncompiledRecord", "Brellix.Game.Tests.dll", TypeAttr::Public | TypeAttr::Serializable)
};

vexrt::String* S(const char* text) { return vexrt::NewStringUTF8(text); }

LevelDataFile* NewLevelFile(const char* name)
{
    auto* file = NewLive<LevelDataFile>();
    file->fileName = S(name);
    file->data = vexrt::New<LevelData>();
    return file;
}

SettingsDataFile* NewSettingsFile(const char* name)
{
    auto* file = NewLive<SettingsDataFile>();
    file->fileName = S(name);
    file->data = vexrt::New<SettingsData>();
    file->data->Ctor();
    return file;
}

void Fill(LevelData* level)
{
    level->isCompleted = true;
    level->allGoalsMet = false;
    level->bestCollected = 7;
    level->fewestDeaths = 2;
    level->bestTime = 42.5f;
    level->bestScore = 1234;
}

void ExpectFilled(const LevelData* level)
{
    EXPECT_TRUE(level->isCompleted);
    EXPECT_FALSE(level->allGoalsMet);
    EXPECT_EQ(level->bestCollected, 7);
    EXPECT_EQ(level->fewestDeaths, 2);
    EXPECT_EQ(level->bestTime, 42.5f);
    EXPECT_EQ(level->bestScore, 1234);
}

void ExpectReset(const LevelData* level)
{
    EXPECT_FALSE(level->isCompleted);
    EXPECT_EQ(level->bestCollected, 0);
    EXPECT_EQ(level->fewestDeaths, 0);
    EXPECT_EQ(level->bestTime, 0.0f);
    EXPECT_EQ(level->bestScore, 0);
}

// The binary save format's entries, laid by hand: a two-byte text, a named entry, a number.
void Text(Bytes& out, const std::u16string& text)
{
    out.push_back(0x01);
    for (int i = 0; i < 4; ++i)
        out.push_back(uint8_t(text.size() >> (8 * i)));
    for (char16_t c : text)
    {
        out.push_back(uint8_t(c));
        out.push_back(uint8_t(c >> 8));
    }
}
template <class V>
void Named(Bytes& out, uint8_t code, const std::u16string& name, V value)
{
    out.push_back(code);
    Text(out, name);
    const auto* raw = reinterpret_cast<const uint8_t*>(&value);
    out.insert(out.end(), raw, raw + sizeof(V));
}
// A record's start: reference node (0x02), a type named by text (0x2F) with id 0, reference id 0.
Bytes RecordStart(const std::u16string& type)
{
    Bytes out = {0x02, 0x2F, 0, 0, 0, 0};
    Text(out, type);
    out.insert(out.end(), {0, 0, 0, 0});
    return out;
}

Bytes HandLaidLevel()
{
    Bytes out = RecordStart(u"LevelData, Brellix.Game");
    Named(out, 43, u"isCompleted", uint8_t(1)); // 43 named bool, 23 named int, 31 named float
    Named(out, 43, u"allGoalsMet", uint8_t(0));
    Named(out, 23, u"bestCollected", int32_t(7));
    Named(out, 23, u"fewestDeaths", int32_t(2));
    Named(out, 31, u"bestTime", 42.5f);
    Named(out, 23, u"bestScore", int32_t(1234));
    out.push_back(0x05); // end of the node
    return out;
}

class GameSaveFiles : public ::testing::Test
{
protected:
    void SetUp() override { folder = FreshDataFolder(::testing::UnitTest::GetInstance()->current_test_info()->name()); }
    std::string PathOf(const char* name) const { return folder + "/" + name + ".sav"; }
    std::string folder;
};

TEST_F(GameSaveFiles, ARecordSavedAndLoadedBackKeepsItsSixValues)
{
    LevelDataFile* saved = NewLevelFile("level01");
    Fill(saved->data);
    saved->Save();
    EXPECT_TRUE(FileExists(PathOf("level01")));
    EXPECT_FALSE(FileExists(PathOf("level01") + ".tmp"));
    LevelDataFile* loaded = NewLevelFile("level01");
    LevelData* before = loaded->data;
    loaded->Load();
    EXPECT_NE(loaded->data, before); // the read record replaces the held one
    ExpectFilled(loaded->data);
    EXPECT_EQ(ReadFile(PathOf("level01")), HandLaidLevel());
}

TEST_F(GameSaveFiles, ARecordLaidByHandLoads)
{
    WriteFile(PathOf("level02"), HandLaidLevel());
    LevelDataFile* file = NewLevelFile("level02");
    file->Load();
    ExpectFilled(file->data);
    EXPECT_EQ(Fake().logs.size(), 0u);
}

TEST_F(GameSaveFiles, SettingsRoundTripAndDeleteResetsThemOnlyWhenTheFileExists)
{
    SettingsDataFile* file = NewSettingsFile("settings");
    SettingsData* settings = file->data;
    settings->showTimer = true;
    settings->checkpointsOff = true;
    settings->bindings = S("{\"jump\":\"space\"}");
    settings->volume2 = 0.25f;
    settings->language = 4;
    file->Delete(); // no file yet: nothing changes
    EXPECT_EQ(file->data->volume2, 0.25f);
    file->Load();
    EXPECT_EQ(file->data, settings);
    file->Save();
    SettingsDataFile* loaded = NewSettingsFile("settings");
    loaded->Load();
    EXPECT_TRUE(loaded->data->showTimer);
    EXPECT_TRUE(loaded->data->checkpointsOff);
    EXPECT_EQ(loaded->data->volume2, 0.25f);
    EXPECT_EQ(loaded->data->language, 4);
    loaded->Delete();
    EXPECT_FALSE(FileExists(PathOf("settings")));
    EXPECT_FALSE(loaded->data->showTimer);
    EXPECT_FALSE(loaded->data->checkpointsOff);
    EXPECT_EQ(loaded->data->volume1, 1.0f);
    EXPECT_EQ(loaded->data->volume2, 1.0f);
    EXPECT_EQ(loaded->data->language, -1);
    EXPECT_EQ(vexrt::String::IsNullOrEmpty(loaded->data->bindings), true);
}

TEST_F(GameSaveFiles, ANullRecordRaises)
{
    LevelDataFile* file = NewLevelFile("level03");
    file->data = nullptr;
    for (void (*call)(LevelDataFile*) : {+[](LevelDataFile* f) { f->Save(); }, +[](LevelDataFile* f) { f->ResetData(); }})
    {
        bool raised = false;
        try
        {
            call(file);
        }
        catch (const vexrt::ManagedException& e)
        {
            raised = std::string(e.Get()->GetClass()->name) == "NullReferenceException";
        }
        EXPECT_TRUE(raised);
    }
}

// Bytes that give no record reset it, are kept aside as "<file>.bad.<n>" (each damaged copy under
// its own name) and are named in a warning; the file can be saved again at once.
TEST_F(GameSaveFiles, DamagedBytesResetTheRecordAndAreKeptAside)
{
    SettingsDataFile* settings = NewSettingsFile("foreign-source");
    settings->Save();
    const Bytes good = HandLaidLevel();
    Bytes flipped = good;
    flipped[1] = 0x7E; // the type entry's code
    Bytes uncompiled = RecordStart(u"UncompiledRecord, Brellix.Game.Tests");
    Named(uncompiled, 23, u"value", int32_t(5));
    uncompiled.push_back(0x05);
    const struct
    {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"cut", Bytes(good.begin(), good.begin() + 40)},
        {"flipped", flipped},
        {"foreign", ReadFile(PathOf("foreign-source"))},
        {"uncompiled", uncompiled},
        {"noise", Bytes{0xFF, 0x00, 0x13}},
    };
    Parvex::Serialization::SerializableTypes::Register(vexrt::ClassOf<UncompiledRecord>());
    int copy = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        ++copy;
        Fake().logs.clear();
        WriteFile(PathOf("damaged"), c.bytes);
        LevelDataFile* file = NewLevelFile("damaged");
        Fill(file->data);
        file->Load();
        ASSERT_NE(file->data, nullptr);
        ExpectReset(file->data);
        EXPECT_FALSE(FileExists(PathOf("damaged")));
        EXPECT_EQ(ReadFile(PathOf("damaged") + ".bad." + std::to_string(copy)), c.bytes);
        EXPECT_EQ(Fake().CountLogs("The save file " + PathOf("damaged") + " holds no readable record"), 1u);
        EXPECT_EQ(Fake().logs.back().first, 2); // a warning
        file->Save();
        LevelDataFile* again = NewLevelFile("damaged");
        Fill(again->data);
        again->Load();
        ExpectReset(again->data);
    }
}

// Only the newest five damaged copies stay; numbering goes on past the dropped ones.
TEST_F(GameSaveFiles, TheNewestFiveDamagedCopiesAreKept)
{
    for (uint8_t i = 1; i <= 7; ++i)
    {
        WriteFile(PathOf("level04"), Bytes{0xFF, i});
        NewLevelFile("level04")->Load();
    }
    for (int n = 1; n <= 7; ++n)
        EXPECT_EQ(FileExists(PathOf("level04") + ".bad." + std::to_string(n)), n >= 3) << n;
    EXPECT_EQ(ReadFile(PathOf("level04") + ".bad.7"), (Bytes{0xFF, 7}));
    EXPECT_EQ(ReadFile(PathOf("level04") + ".bad.3"), (Bytes{0xFF, 3}));
}

// A file that cannot be read at all (here past the saves' ceiling, left sparse) is moved aside
// and its record starts afresh; when it cannot even be moved it stays and is never written.
TEST_F(GameSaveFiles, AnUnreadableFileIsKeptAsideOrLeftUnwritten)
{
    const std::string path = PathOf("level05");
    const uint64_t size = kMaxSaveBytes + 1;
    {
        std::ofstream(path, std::ios::binary).put('x');
        std::filesystem::resize_file(path, size);
    }
    LevelDataFile* file = NewLevelFile("level05");
    Fill(file->data);
    file->Load();
    ExpectReset(file->data);
    EXPECT_FALSE(FileExists(path));
    EXPECT_EQ(std::filesystem::file_size(path + ".bad.1"), size);
    EXPECT_EQ(Fake().CountLogs("The save file " + path + " cannot be read (is larger than 16 MiB)"), 1u);
    EXPECT_EQ(Fake().CountLogs("it is kept as " + path + ".bad.1"), 1u);
    std::filesystem::remove(path + ".bad.1");

    // A directory where the copy would go makes the move fail.
    std::filesystem::create_directories(path + ".bad.1/inside");
    {
        std::ofstream(path, std::ios::binary).put('x');
        std::filesystem::resize_file(path, size);
    }
    Fake().logs.clear();
    LevelDataFile* stuck = NewLevelFile("level05");
    stuck->Load();
    EXPECT_EQ(Fake().CountLogs("The save file " + path + " cannot be read"), 1u);
    EXPECT_EQ(Fake().CountLogs("not written this session"), 1u);
    EXPECT_FALSE(stuck->Save());
    EXPECT_EQ(std::filesystem::file_size(path), size);
    stuck->Delete(); // deleting on purpose frees the name again
    EXPECT_FALSE(FileExists(path));
    EXPECT_TRUE(stuck->Save());
    EXPECT_TRUE(FileExists(path));
}

// Only a regular file is read: a pipe (which would hold the read until a writer came) and a link
// to a device that never ends are refused at once, kept aside as they are, and named with why.
TEST_F(GameSaveFiles, APipeOrDeviceIsRefusedWithoutBeingRead)
{
    const struct
    {
        const char* name;
        void (*lay)(const std::string& path);
    } cases[] = {
        {"pipe", [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
        {"device", [](const std::string& p) { std::filesystem::create_symlink("/dev/zero", p); }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        Fake().logs.clear();
        const std::string path = PathOf(c.name);
        c.lay(path);
        LevelDataFile* file = NewLevelFile(c.name);
        Fill(file->data);
        file->Load();
        ExpectReset(file->data);
        EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path)));
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(path + ".bad.1")));
        EXPECT_EQ(Fake().CountLogs("The save file " + path + " cannot be read (is not a regular file)"), 1u);
        EXPECT_TRUE(file->Save());
        EXPECT_TRUE(std::filesystem::is_regular_file(std::filesystem::symlink_status(path)));
    }
}

// A member the record does not know is skipped, as the serializer's rules say, but the file as
// read is copied aside before anything writes over it, and the log names the member and file.
TEST_F(GameSaveFiles, AnUnknownMemberKeepsACopyAndIsNamed)
{
    Bytes bytes = RecordStart(u"LevelData, Brellix.Game");
    Named(bytes, 43, u"isCompleted", uint8_t(1));
    Named(bytes, 23, u"bestCollectes", int32_t(7)); // one letter changed
    Named(bytes, 23, u"bestScore", int32_t(1234));
    bytes.push_back(0x05);
    WriteFile(PathOf("level06"), bytes);
    LevelDataFile* file = NewLevelFile("level06");
    file->Load();
    EXPECT_TRUE(file->data->isCompleted);
    EXPECT_EQ(file->data->bestCollected, 0);
    EXPECT_EQ(file->data->bestScore, 1234);
    EXPECT_EQ(ReadFile(PathOf("level06") + ".bad.1"), bytes);
    EXPECT_EQ(ReadFile(PathOf("level06")), bytes);
    EXPECT_EQ(Fake().CountLogs("The save file " + PathOf("level06") + " holds a member this game does not know"), 1u);
    EXPECT_EQ(Fake().CountLogs("'bestCollectes'"), 1u);

    // A clean file keeps no copy and logs nothing.
    Fake().logs.clear();
    WriteFile(PathOf("level07"), HandLaidLevel());
    NewLevelFile("level07")->Load();
    EXPECT_FALSE(FileExists(PathOf("level07") + ".bad.1"));
    EXPECT_EQ(Fake().logs.size(), 0u);
}

// A write that cannot be made keeps the old file, leaves nothing beside it, and is logged once
// with the file and the reason until a write succeeds; what a save cut short left is cleared.
TEST_F(GameSaveFiles, AFailingWriteKeepsTheOldFileAndIsLoggedOnce)
{
    const struct
    {
        const char* what;
        void (*lay)(const std::string& path); // over the file saved before
        bool written;
    } cases[] = {
        {"a directory at the bytes' own name", [](const std::string& p) { std::filesystem::create_directory(p + ".tmp"); }, false},
        {"a directory at the file's name", [](const std::string& p) {
             std::filesystem::remove(p);
             std::filesystem::create_directories(p + "/inside");
         },
         false},
        {"stale bytes of a save cut short", [](const std::string& p) { std::ofstream(p + ".tmp", std::ios::binary) << "stale"; }, true},
        {"a pipe at the bytes' own name", [](const std::string& p) { ASSERT_EQ(mkfifo((p + ".tmp").c_str(), 0600), 0); }, true},
    };
    int n = 0;
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        const std::string name = "level0" + std::to_string(++n);
        const std::string path = PathOf(name.c_str());
        LevelDataFile* file = NewLevelFile(name.c_str());
        Fill(file->data);
        ASSERT_TRUE(file->Save());
        const Bytes before = ReadFile(path);
        c.lay(path);
        const bool wasFile = std::filesystem::is_regular_file(path);
        Fake().logs.clear();
        file->data->bestScore = 9;
        EXPECT_EQ(file->Save(), c.written);
        EXPECT_EQ(file->Save(), c.written);
        const std::string logged = "The save file " + path + " cannot be written (";
        if (c.written)
        {
            EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path + ".tmp")));
            EXPECT_EQ(Fake().CountLogs(logged), 0u);
            LevelDataFile* loaded = NewLevelFile(name.c_str());
            loaded->Load();
            EXPECT_EQ(loaded->data->bestScore, 9);
            continue;
        }
        EXPECT_EQ(Fake().CountLogs(logged), 1u);
        ASSERT_EQ(Fake().logs.size(), 1u);
        EXPECT_EQ(Fake().logs.back().first, 2); // a warning
        if (wasFile)
        {
            EXPECT_EQ(ReadFile(path), before);
        }
        else
        {
            EXPECT_FALSE(FileExists(path + ".tmp")); // the bytes written beside it are gone
        }
        // Once the way is clear the next save writes, and a later failure is logged again.
        std::filesystem::remove_all(wasFile ? path + ".tmp" : path);
        EXPECT_TRUE(file->Save());
        EXPECT_FALSE(FileExists(path + ".tmp"));
        std::filesystem::create_directory(path + ".tmp");
        EXPECT_FALSE(file->Save());
        EXPECT_EQ(Fake().CountLogs(logged), 2u);
    }
}

using StringToInt = SerializableDictionary<vexrt::String*, int32_t>;

TEST(GameSerializableDictionary, PairsTravelAsTwoListsInOrder)
{
    InstallGameFakes();
    auto* dictionary = vexrt::New<StringToInt>();
    dictionary->Ctor();
    dictionary->Add(S("b"), 2);
    dictionary->Add(S("a"), 1);
    dictionary->OnBeforeSerialize();
    ASSERT_EQ(dictionary->keys->get_Count(), 2);
    EXPECT_TRUE(vexrt::String::Equals(dictionary->keys->get_Item(0), S("b")));
    EXPECT_EQ(dictionary->values->get_Item(1), 1);

    dictionary->Clear();
    dictionary->OnAfterDeserialize();
    EXPECT_EQ(dictionary->get_Count(), 2);
    EXPECT_EQ(dictionary->get_Item(S("a")), 1);

    dictionary->values->Add(3);
    bool raised = false;
    try
    {
        dictionary->OnAfterDeserialize();
    }
    catch (const vexrt::ManagedException& e)
    {
        raised = std::string(e.Get()->GetClass()->name) == "Exception";
    }
    EXPECT_TRUE(raised);
    EXPECT_EQ(dictionary->get_Count(), 0); // cleared before the counts were compared
}
} // namespace
} // namespace gametests
