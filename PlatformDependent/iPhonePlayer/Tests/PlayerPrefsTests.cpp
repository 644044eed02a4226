#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include "PlatformDependent/iPhonePlayer/PlayerPrefs.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Tests/Fixtures/TemporaryFolder.h"

namespace
{
class PlayerPrefsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        path = folder + "/Documents/PlayerPrefs.dat";
        SetPlayerPrefsStorePath(path);
    }
    void TearDown() override
    {
        SetPlayerPrefsStorePath(std::string());
    }
    static std::string ReadFile(const std::string& p)
    {
        std::ifstream in(p, std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    static void WriteFile(const std::string& p, const std::string& bytes)
    {
        std::filesystem::create_directories(std::filesystem::path(p).parent_path());
        std::ofstream(p, std::ios::binary) << bytes;
    }
    TemporaryFolder temp{"vxprefs"};
    std::string folder = temp.String();
    std::string path;
};

TEST_F(PlayerPrefsTest, ValuesOfTheWrongKindGiveTheDefault)
{
    EXPECT_TRUE(PlayerPrefs::SetString("count", "12"));
    EXPECT_EQ(PlayerPrefs::GetInt("count", 5), 5);
    EXPECT_STREQ(PlayerPrefs::GetString("count", "d").c_str(), "12");

    GetPlayerPrefsStore().Set("volume", 0.5);
    GetPlayerPrefsStore().Set("level", int64_t(7));
    EXPECT_EQ(PlayerPrefs::GetInt("volume", 3), 3);
    EXPECT_EQ(PlayerPrefs::GetInt("level", 3), 7);
    EXPECT_STREQ(PlayerPrefs::GetString("level", "none").c_str(), "none");
    EXPECT_EQ(PlayerPrefs::GetInt("missing", -4), -4);
    EXPECT_FALSE(PlayerPrefs::HasKey("missing"));
}

TEST_F(PlayerPrefsTest, AtSignAndUnderscoreNameTheSameKey)
{
    PlayerPrefs::SetString("user_name", "ann");
    EXPECT_TRUE(PlayerPrefs::HasKey("user@name"));
    EXPECT_STREQ(PlayerPrefs::GetString("user@name", "").c_str(), "ann");
    PlayerPrefs::SetString("@@", "x");
    EXPECT_TRUE(GetPlayerPrefsStore().Find("__") != nullptr);
}

TEST_F(PlayerPrefsTest, SyncWritesTheStoreAndANewStoreReadsItBack)
{
    PlayerPrefs::SetString("name", "bob");
    GetPlayerPrefsStore().Set("VexalGraphicsQuality", int64_t(2));
    GetPlayerPrefsStore().Set("gain", -1.25);
    PlayerPrefs::Sync();
    EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));

    SetPlayerPrefsStorePath(path);
    EXPECT_STREQ(PlayerPrefs::GetString("name", "").c_str(), "bob");
    EXPECT_EQ(PlayerPrefs::GetInt("VexalGraphicsQuality", 0), 2);
    const PlayerPrefsStore::Value* gain = GetPlayerPrefsStore().Find("gain");
    ASSERT_NE(gain, nullptr);
    EXPECT_EQ(std::get<double>(*gain), -1.25);
}

// The file form worked out by hand: header, then one integer and one text record.
TEST_F(PlayerPrefsTest, ReadsAHandWrittenStore)
{
    const std::string bytes("VXPF"
                            "\x01\x00\x00\x00"
                            "\x02\x00\x00\x00"
                            "i\x01\x00\x00\x00"
                            "a"
                            "\xff\xff\xff\xff\xff\xff\xff\xff"
                            "s\x01\x00\x00\x00"
                            "k"
                            "\x02\x00\x00\x00"
                            "hi",
                            4 + 4 + 4 + 14 + 12);
    WriteFile(path, bytes);
    EXPECT_EQ(PlayerPrefs::GetInt("a", 0), -1);
    EXPECT_STREQ(PlayerPrefs::GetString("k", "").c_str(), "hi");
    // Re-encoding the same values gives the same bytes (records in key order).
    PlayerPrefs::SetString("k", "ho");
    PlayerPrefs::SetString("k", "hi");
    PlayerPrefs::Sync();
    EXPECT_EQ(ReadFile(path), bytes);
}

// A store already on disk as it stands is not written again: the file is left exactly as it is
// until a value really changes.
TEST_F(PlayerPrefsTest, SyncWritesOnlyWhenAValueChanged)
{
    const std::string other = PlayerPrefsStore::Encode({{"x", std::string("y")}});
    PlayerPrefs::Sync();
    EXPECT_FALSE(std::filesystem::exists(path)); // nothing stored, nothing to write

    PlayerPrefs::SetString("a", "1");
    PlayerPrefs::Sync();
    std::map<std::string, PlayerPrefsStore::Value> values;
    ASSERT_TRUE(PlayerPrefsStore::Decode(ReadFile(path), values));
    EXPECT_EQ(std::get<std::string>(values.at("a")), "1");
    // Stands in for the file so that a rewrite would show.
    WriteFile(path, other);
    const struct
    {
        const char* name;
        void (*change)();
        bool rewrites;
    } cases[] = {
        {"nothing", [] {}, false},
        {"the same text again", [] { PlayerPrefs::SetString("a", "1"); }, false},
        {"a key that is not there erased", [] { GetPlayerPrefsStore().Erase("none"); }, false},
        {"a new text", [] { PlayerPrefs::SetString("a", "2"); }, true},
        {"a key erased", [] { GetPlayerPrefsStore().Erase("a"); }, true},
        {"a new key", [] { PlayerPrefs::SetString("b", "3"); }, true},
        {"everything cleared", [] { GetPlayerPrefsStore().Clear(); }, true},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        WriteFile(path, other);
        c.change();
        EXPECT_TRUE(GetPlayerPrefsStore().Sync());
        if (c.rewrites)
        {
            EXPECT_NE(ReadFile(path), other);
        }
        else
        {
            EXPECT_EQ(ReadFile(path), other);
        }
        // Written once, the next Sync has nothing to do.
        WriteFile(path, other);
        EXPECT_TRUE(GetPlayerPrefsStore().Sync());
        EXPECT_EQ(ReadFile(path), other);
    }
}

TEST_F(PlayerPrefsTest, DamagedStoresGiveAnEmptyStoreWithoutTouchingTheFile)
{
    const std::string good = PlayerPrefsStore::Encode({{"a", std::string("b")}});
    const std::string cases[] = {
        std::string("junk"),
        good.substr(0, good.size() - 1),                         // cut short
        good + "x",                                              // trailing bytes
        std::string("VXPF\x02\x00\x00\x00\x00\x00\x00\x00", 12), // unknown version
        std::string("VXPF\x01\x00\x00\x00\xff\xff\xff\x7f", 12), // count beyond the file
        std::string("VXPF\x01\x00\x00\x00\x01\x00\x00\x00"
                    "z\x00\x00\x00\x00",
                    17), // unknown type
        std::string("VXPF\x01\x00\x00\x00\x01\x00\x00\x00"
                    "s\xff\xff\xff\xff",
                    17), // key length beyond the file
    };
    for (const std::string& damaged : cases)
    {
        WriteFile(path, damaged);
        SetPlayerPrefsStorePath(path);
        EXPECT_FALSE(PlayerPrefs::HasKey("a"));
        EXPECT_STREQ(PlayerPrefs::GetString("a", "dflt").c_str(), "dflt");
        EXPECT_EQ(ReadFile(path), damaged);
    }
}

// Loading leaves such a file alone; the first write moves it to "<file>.bad" and then writes
// the store, so nothing the player could not read is lost to a write.
TEST_F(PlayerPrefsTest, AStoreThatCouldNotBeReadIsKeptAsideBeforeItIsWrittenOver)
{
    const std::string damaged("VXPF\x01\x00\x00\x00\xff\xff\xff\x7f", 12);
    const struct
    {
        const char* name;
        void (*lay)(const std::string& path, const std::string& damaged);
    } cases[] = {
        {"damaged", [](const std::string& p, const std::string& bytes) { WriteFile(p, bytes); }},
        {"past the ceiling", [](const std::string& p, const std::string&) {
             WriteFile(p, "");
             std::filesystem::resize_file(p, kMaxPlayerPrefsBytes + 1);
         }},
        {"a directory", [](const std::string& p, const std::string&) { std::filesystem::create_directories(p + "/inside"); }},
        // Neither waited on nor read: a pipe with no writer and a device that never ends.
        {"a pipe", [](const std::string& p, const std::string&) {
             std::filesystem::create_directories(std::filesystem::path(p).parent_path());
             ASSERT_EQ(mkfifo(p.c_str(), 0600), 0);
         }},
        {"a device", [](const std::string& p, const std::string&) {
             std::filesystem::create_directories(std::filesystem::path(p).parent_path());
             std::filesystem::create_symlink("/dev/zero", p);
         }},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        std::filesystem::remove_all(path);
        std::filesystem::remove_all(path + ".bad");
        c.lay(path, damaged);
        const bool wasDirectory = std::filesystem::is_directory(path);
        const bool wasFile = std::filesystem::is_regular_file(std::filesystem::symlink_status(path));
        const uintmax_t size = wasFile ? std::filesystem::file_size(path) : 0;
        SetPlayerPrefsStorePath(path);
        EXPECT_FALSE(PlayerPrefs::HasKey("a"));
        EXPECT_FALSE(std::filesystem::exists(path + ".bad"));

        PlayerPrefs::SetString("a", "new");
        EXPECT_TRUE(GetPlayerPrefsStore().Sync());
        EXPECT_EQ(std::filesystem::is_directory(path + ".bad"), wasDirectory);
        EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(path + ".bad")));
        if (wasFile)
        {
            EXPECT_EQ(std::filesystem::file_size(path + ".bad"), size);
        }
        std::map<std::string, PlayerPrefsStore::Value> values;
        ASSERT_TRUE(PlayerPrefsStore::Decode(ReadFile(path), values));
        EXPECT_EQ(std::get<std::string>(values.at("a")), "new");
    }
}

TEST_F(PlayerPrefsTest, AStoreThatCannotBeKeptAsideIsNotWrittenOver)
{
    const std::string damaged = "junk";
    WriteFile(path, damaged);
    // A folder with something in it where the copy would go makes the rename fail.
    std::filesystem::create_directories(path + ".bad/taken");
    SetPlayerPrefsStorePath(path);
    PlayerPrefs::SetString("a", "new");
    EXPECT_FALSE(GetPlayerPrefsStore().Sync());
    EXPECT_EQ(ReadFile(path), damaged);
}

// The replaced store lives on under a second name only until its removal: at once without the
// background queue, in a background job with it. A name left by an earlier run is taken over.
TEST_F(PlayerPrefsTest, ReplacedStoreIsRemovedOnceTheNewOneIsInPlace)
{
    const std::string retired = path + kRetiredPlayerPrefsSuffix;
    for (const bool background : {false, true})
    {
        SCOPED_TRACE(background);
        SetPlayerPrefsStorePath(path);
        PlayerPrefs::SetString("a", background ? "1" : "3");
        ASSERT_TRUE(GetPlayerPrefsStore().Sync());
        WriteFile(retired, "left by an earlier run");
        if (background)
            CreateBackgroundJobQueue();
        PlayerPrefs::SetString("a", "2");
        ASSERT_TRUE(GetPlayerPrefsStore().Sync());
        if (background)
            DestroyBackgroundJobQueue(); // runs what is queued
        EXPECT_FALSE(std::filesystem::exists(retired));
        SetPlayerPrefsStorePath(path);
        EXPECT_STREQ(PlayerPrefs::GetString("a", "").c_str(), "2");
    }
}

TEST_F(PlayerPrefsTest, FailedSyncKeepsTheOldStore)
{
    PlayerPrefs::SetString("a", "1");
    PlayerPrefs::Sync();
    const std::string before = ReadFile(path);
    // A folder in the temporary file's place makes the write fail.
    std::filesystem::create_directory(path + ".tmp");
    PlayerPrefs::SetString("a", "2");
    EXPECT_FALSE(GetPlayerPrefsStore().Sync());
    EXPECT_EQ(ReadFile(path), before);
    EXPECT_FALSE(std::filesystem::exists(path + kRetiredPlayerPrefsSuffix));
}
} // namespace
