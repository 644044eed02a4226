// The save store: start-up on a first run, the older save's migration, volumes in decibels,
// progress queries and the time text.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include "Managed/Game/Audio/GameMixer.h"
#include "Managed/Game/GameLiterals.h"
#include "Managed/Game/Save/SaveStore.h"
#include "Managed/Game/Tests/GameFakeEngine.h"

namespace gametests
{
namespace
{
using namespace Brellix::Game;

vexrt::String* S(const char* text) { return vexrt::NewStringUTF8(text); }
std::string U(const vexrt::String* s)
{
    std::string out(size_t(s->Length()) * 3 + 1, '\0');
    vexrt::StringToUTF8(s, out.data(), out.size());
    out.resize(std::strlen(out.c_str()));
    return out;
}

class GameSaveStore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = FreshDataFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        SaveStore::Instance = nullptr;
        store = NewStore(9);
    }
    void TearDown() override { SaveStore::Instance = nullptr; }

    static SaveStore* NewStore(int32_t levelCount)
    {
        auto* store = NewLive<SaveStore>();
        store->levelFiles = LevelDataFileArray::New(levelCount);
        store->levels = LevelPropertiesList::Create();
        for (int32_t i = 0; i < levelCount; ++i)
        {
            auto* file = NewLive<LevelDataFile>();
            file->fileName = vexrt::String::Format(S("level{0}"), i);
            file->data = vexrt::New<LevelData>();
            store->levelFiles->Elements()[i] = file;
            auto* properties = NewLive<LevelProperties>();
            properties->levelFile = file;
            properties->targetTime = 60.0f;
            properties->targetCollectables = 3;
            store->levels->Add(properties);
        }
        store->settingsFile = NewLive<SettingsDataFile>();
        store->settingsFile->fileName = S("settings");
        store->settingsFile->data = vexrt::New<SettingsData>();
        store->settingsFile->data->Ctor();
        store->mixer = NewLive<AudioMixer>();
        return store;
    }
    // A store over a folder of its own, as on a first run.
    void StartAfresh(const char* what)
    {
        FreshDataFolder(what);
        folder = Fake().dataPath;
        SaveStore::Instance = nullptr;
        store = NewStore(9);
    }
    // The store of the next run, started over what the last one left.
    static SaveStore* NextRun()
    {
        SaveStore::Instance = nullptr;
        SaveStore* next = NewStore(9);
        next->Awake();
        return next;
    }
    LevelData* Level(int32_t i) { return store->levelFiles->Elements()[i]->data; }
    std::string Legacy() const { return folder + kLegacySaveFileName; }

    std::string folder;
    SaveStore* store = nullptr;
};

TEST_F(GameSaveStore, AFirstRunWritesEveryFileOnceAndAppliesZeroDecibels)
{
    store->Awake();
    EXPECT_EQ(SaveStore::Instance, store);
    for (int i = 0; i < 9; ++i)
        EXPECT_TRUE(FileExists(folder + "/level" + std::to_string(i) + ".sav")) << i;
    EXPECT_TRUE(FileExists(folder + "/settings.sav"));
    EXPECT_EQ(Fake().CountLogs(kSavedMessage), 1u);
    EXPECT_EQ(Fake().calls, (std::vector<std::string>{"DontDestroyOnLoad"}));
    store->Start();
    ASSERT_EQ(Fake().mixer.size(), 3u);
    for (const char* parameter : kVolumeParameters)
        EXPECT_EQ(Fake().mixer[parameter], 0.0f) << parameter;

    // A second store destroys its own object and touches nothing.
    SaveStore* second = NewStore(9);
    Fake().calls.clear();
    second->Awake();
    EXPECT_EQ(SaveStore::Instance, store);
    EXPECT_EQ(Fake().calls, (std::vector<std::string>{"Destroy"}));
    EXPECT_EQ(Fake().CountLogs(kSavedMessage), 1u);
}

TEST_F(GameSaveStore, StoredRecordsAreLoadedAtStartUp)
{
    Level(3)->isCompleted = true;
    Level(3)->bestScore = 77;
    store->settingsFile->data->volume3 = 0.5f;
    store->Save();
    SaveStore* next = NewStore(9);
    next->Awake();
    EXPECT_TRUE(next->levelFiles->Elements()[3]->data->isCompleted);
    EXPECT_EQ(next->levelFiles->Elements()[3]->data->bestScore, 77);
    next->ApplyVolumes();
    EXPECT_NEAR(Fake().mixer[kVolumeParameters[2]], -6.0206f, 1e-4f);
}

// One save that cannot be read stops neither the others loading nor start-up; the good files keep
// their values through the start-up save, and the unreadable one is kept aside, not overwritten.
TEST_F(GameSaveStore, AnUnreadableSaveLeavesTheOthersLoadingAndIntact)
{
    Level(7)->isCompleted = true;
    Level(7)->bestScore = 900;
    store->settingsFile->data->volume1 = 0.25f;
    store->settingsFile->data->language = 2;
    store->Save();
    const std::string unreadable = folder + "/level2.sav";
    std::filesystem::resize_file(unreadable, (uint64_t(1) << 31) + 1);
    SaveStore::Instance = nullptr;
    SaveStore* next = NewStore(9);
    next->Awake();
    EXPECT_EQ(SaveStore::Instance, next);
    EXPECT_TRUE(next->levelFiles->Elements()[7]->data->isCompleted);
    EXPECT_EQ(next->settingsFile->data->volume1, 0.25f);
    EXPECT_EQ(next->settingsFile->data->language, 2);
    EXPECT_EQ(std::filesystem::file_size(unreadable + ".bad.1"), (uint64_t(1) << 31) + 1);
    std::filesystem::remove(unreadable + ".bad.1");
    SaveStore::Instance = nullptr;
    SaveStore* third = NewStore(9);
    third->Awake();
    EXPECT_EQ(third->levelFiles->Elements()[7]->data->bestScore, 900);
    EXPECT_EQ(third->settingsFile->data->language, 2);
}

// An older save that cannot be read is left where it is; start-up goes on.
TEST_F(GameSaveStore, AnUnreadableOlderSaveIsLeftAndStartUpGoesOn)
{
    std::filesystem::create_directories(folder);
    {
        std::ofstream(Legacy()).put('{');
    }
    std::filesystem::resize_file(Legacy(), (uint64_t(1) << 31) + 1);
    store->Awake();
    EXPECT_TRUE(FileExists(Legacy()));
    EXPECT_EQ(Fake().CountLogs("The older save " + Legacy() + " cannot be read"), 1u);
    EXPECT_TRUE(FileExists(folder + "/settings.sav"));
    std::filesystem::remove(Legacy());
}

TEST(GameVolumes, DecibelsAreClampedTwentyLogTen)
{
    const struct
    {
        float level, decibels;
    } cases[] = {{1.0f, 0.0f}, {0.5f, -6.0206f}, {0.1f, -20.0f}, {0.0001f, -80.0f}, {0.0f, -80.0f}, {2.0f, 0.0f}};
    for (const auto& c : cases)
        EXPECT_NEAR(VolumeToDecibels(c.level), c.decibels, 1e-4f) << c.level;
}

TEST(GameTimeText, MinutesSecondsAndTruncatedHundredths)
{
    InstallGameFakes();
    const struct
    {
        int32_t size;
        float seconds;
        const char* text;
    } cases[] = {
        {30, 65.25f, "1:05<size=30>.25</size>"},
        {30, 62.03125f, "1:02<size=30>.03</size>"},
        {20, 59.999f, "0:59<size=20>.99</size>"},
        {20, 0.0f, "0:00<size=20>.00</size>"},
        // 0.29f is 0.28999999: times 100 in single precision rounds to 29, in double it is 28.9999992.
        {20, 0.29f, "0:00<size=20>.29</size>"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(U(SaveStore::FormatTime(c.size, c.seconds)), c.text) << c.seconds;
}

LegacySaveData* NewLegacy(int32_t completed, int32_t others)
{
    auto* legacy = vexrt::New<LegacySaveData>();
    legacy->Ctor();
    legacy->levelCompleted = BoolArray::New(completed);
    legacy->levelCollected = IntArray::New(others);
    legacy->levelDeaths = IntArray::New(others);
    legacy->levelTime = FloatArray::New(others);
    legacy->levelScore = IntArray::New(others);
    for (int32_t i = 0; i < others; ++i)
    {
        legacy->levelCollected->Elements()[i] = 10 + i;
        legacy->levelDeaths->Elements()[i] = i;
        legacy->levelTime->Elements()[i] = 30.0f + float(i);
        legacy->levelScore->Elements()[i] = 100 * i;
    }
    for (int32_t i = 0; i < completed; i += 2)
        legacy->levelCompleted->Elements()[i] = true; // levels 0, 2, 4, ...
    legacy->showDeathCounter = true;
    legacy->bindings = vexrt::NewStringUTF8("keys");
    legacy->volume1 = 0.5f;
    legacy->volume2 = 0.25f;
    legacy->volume3 = 1.0f;
    legacy->checkpointsOff = true;
    legacy->language = 2;
    return legacy;
}

// The older save's levels in range are copied when completed; the settings always are; the
// older file goes once everything was saved.
TEST_F(GameSaveStore, TheOlderSaveIsCopiedOnceWithinRange)
{
    const struct
    {
        const char* what;
        int32_t completed, others;
    } cases[] = {{"as many levels", 9, 9}, {"more levels than files", 12, 12}, {"shorter value arrays", 9, 3}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        StartAfresh(c.what);
        WriteFile(Legacy(), {'{', '}'});
        Fake().jsonResult = NewLegacy(c.completed, c.others);
        store->Awake();
        EXPECT_FALSE(FileExists(Legacy()));
        for (int32_t i = 0; i < 9; ++i)
        {
            const bool copied = i % 2 == 0;
            EXPECT_EQ(Level(i)->isCompleted, copied) << i;
            EXPECT_EQ(Level(i)->bestCollected, copied && i < c.others ? 10 + i : 0) << i;
            EXPECT_EQ(Level(i)->bestTime, copied && i < c.others ? 30.0f + float(i) : 0.0f) << i;
            EXPECT_FALSE(Level(i)->allGoalsMet) << i;
        }
        SettingsData* settings = store->settingsFile->data;
        EXPECT_TRUE(settings->showDeathCounter);
        EXPECT_EQ(U(settings->bindings), "keys");
        EXPECT_EQ(settings->volume2, 0.25f);
        EXPECT_TRUE(settings->checkpointsOff);
        EXPECT_EQ(settings->language, 2);

        // Read back from the files the migration wrote, by a store of the next run.
        SaveStore::Instance = nullptr;
        SaveStore* next = NewStore(9);
        Fake().jsonResult = nullptr;
        next->Awake();
        EXPECT_TRUE(next->levelFiles->Elements()[2]->data->isCompleted);
        EXPECT_EQ(next->settingsFile->data->language, 2);
    }
}

// Beside current saves the older one fills only what they do not hold: a level whose file was
// missing or unreadable, the settings only when no settings file was read. Files read keep
// their bytes; the older file goes once what it gave is saved, and stays while it is not.
TEST_F(GameSaveStore, AnOlderSaveFillsOnlyWhatTheCurrentSavesDoNotHold)
{
    const struct
    {
        const char* what;
        bool settingsOnDisk;
        bool levelTwoWritable;
    } cases[] = {{"a full save set", true, true}, {"no settings file", false, true}, {"a copy that cannot be saved", true, false}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        StartAfresh(c.what);
        Level(0)->isCompleted = true;
        Level(0)->bestScore = 4773;
        Level(0)->bestTime = 26.07f;
        store->settingsFile->data->volume2 = 0.75f;
        store->settingsFile->data->language = 1;
        store->Save();
        const std::string level0 = folder + "/level0.sav", level2 = folder + "/level2.sav", settings = folder + "/settings.sav";
        const std::vector<uint8_t> level0Bytes = ReadFile(level0), settingsBytes = ReadFile(settings);
        WriteFile(level2, {0xFF, 0x00}); // unreadable: set aside, its record open to the older save
        if (!c.settingsOnDisk)
            std::filesystem::remove(settings);
        if (!c.levelTwoWritable)
            std::filesystem::create_directory(level2 + ".tmp");
        WriteFile(Legacy(), {'{', '}'});
        Fake().jsonResult = NewLegacy(9, 9); // levels 0, 2, 4, 6 and 8 completed
        Fake().logs.clear();

        SaveStore* next = NextRun();
        Fake().jsonResult = nullptr;
        LevelData* first = next->levelFiles->Elements()[0]->data;
        EXPECT_EQ(first->bestScore, 4773);
        EXPECT_EQ(first->bestTime, 26.07f);
        EXPECT_EQ(ReadFile(level0), level0Bytes);
        EXPECT_EQ(ReadFile(level2 + ".bad.1"), (std::vector<uint8_t>{0xFF, 0x00}));
        // Level 4's file was read too: a record written by this game, never filled from the older one.
        EXPECT_EQ(next->levelFiles->Elements()[4]->data->bestScore, 0);
        SettingsData* read = next->settingsFile->data;
        if (c.settingsOnDisk)
        {
            EXPECT_EQ(read->volume2, 0.75f);
            EXPECT_EQ(read->language, 1);
            EXPECT_EQ(ReadFile(settings), settingsBytes);
        }
        else
        {
            EXPECT_EQ(read->volume2, 0.25f);
            EXPECT_EQ(read->language, 2);
        }
        EXPECT_EQ(FileExists(Legacy()), !c.levelTwoWritable);
        EXPECT_EQ(Fake().CountLogs("The older save " + Legacy() + " is kept"), c.levelTwoWritable ? 0u : 1u);
        if (!c.levelTwoWritable)
        {
            // Kept, it fills the record at the next start that can save it.
            EXPECT_TRUE(FileExists(Legacy()));
            std::filesystem::remove(level2 + ".tmp");
            std::filesystem::remove(level2);
            Fake().jsonResult = NewLegacy(9, 9);
            NextRun();
            Fake().jsonResult = nullptr;
            EXPECT_FALSE(FileExists(Legacy()));
        }
        // What the older save gave was saved: a store of the next run reads it back.
        SaveStore* third = NextRun();
        EXPECT_EQ(third->levelFiles->Elements()[2]->data->bestScore, 200);
        EXPECT_TRUE(third->levelFiles->Elements()[2]->data->isCompleted);
        EXPECT_EQ(third->levelFiles->Elements()[0]->data->bestScore, 4773);
    }
}

// One save that cannot be written stops neither the others nor the game: start-up, the setters
// and every later save go on, each failing file logged once with the reason, and "saved" is
// never claimed while a file is not.
TEST_F(GameSaveStore, AnUnwritableSaveLeavesTheOthersSaved)
{
    std::filesystem::create_directories(folder + "/level1.sav/inside");
    std::filesystem::create_directories(folder + "/level3.sav.tmp");
    std::filesystem::create_directories(folder + "/settings.sav/inside");
    store->Awake();
    EXPECT_EQ(SaveStore::Instance, store);
    for (int i : {0, 2, 4, 5, 6, 7, 8})
        EXPECT_TRUE(std::filesystem::is_regular_file(folder + "/level" + std::to_string(i) + ".sav")) << i;
    store->SetShowTimer(true);
    Level(8)->bestScore = 55;
    store->Save();
    for (const char* name : {"level1.sav", "level3.sav", "settings.sav"})
        EXPECT_EQ(Fake().CountLogs("The save file " + folder + "/" + name + " cannot be written ("), 1u) << name;
    EXPECT_FALSE(FileExists(folder + "/level1.sav.tmp"));
    EXPECT_EQ(Fake().CountLogs(kSavedMessage), 0u);
    SaveStore::Instance = nullptr;
    SaveStore* next = NewStore(9);
    next->Load();
    EXPECT_EQ(next->levelFiles->Elements()[8]->data->bestScore, 55);

    std::filesystem::remove_all(folder + "/settings.sav");
    std::filesystem::remove_all(folder + "/level1.sav");
    std::filesystem::remove_all(folder + "/level3.sav.tmp");
    store->Save();
    EXPECT_EQ(Fake().CountLogs(kSavedMessage), 1u);
    next->Load();
    EXPECT_TRUE(next->settingsFile->data->showTimer);
}

TEST_F(GameSaveStore, AnOlderSaveWithNoRecordIsKeptAsideAndNothingIsCopied)
{
    WriteFile(Legacy(), {'x'});
    Fake().jsonResult = nullptr;
    store->Awake();
    EXPECT_FALSE(FileExists(Legacy()));
    EXPECT_EQ(ReadFile(Legacy() + ".unreadable"), (std::vector<uint8_t>{'x'}));
    EXPECT_EQ(Fake().CountLogs("The older save " + Legacy() + " holds no readable record"), 1u);
    EXPECT_EQ(store->settingsFile->data->language, -1);
    EXPECT_TRUE(FileExists(folder + "/settings.sav")); // start-up went on
}

TEST_F(GameSaveStore, ProgressQueriesReadTheRecords)
{
    for (int32_t i = 0; i < 4; ++i)
    {
        Level(i)->isCompleted = true;
        Level(i)->bestCollected = 3;
        Level(i)->bestTime = 60.0f;
    }
    EXPECT_TRUE(store->AreAllLevelsDone());
    EXPECT_TRUE(store->AreFirstGroupGoalsMet());
    EXPECT_FALSE(store->AreSecondGroupDone());
    Level(1)->fewestDeaths = 1;
    EXPECT_FALSE(store->AreFirstGroupGoalsMet());
    Level(1)->fewestDeaths = 0;
    Level(2)->bestTime = 60.01f;
    EXPECT_FALSE(store->AreFirstGroupGoalsMet());
    Level(2)->bestTime = 60.0f;
    Level(3)->bestCollected = 2;
    EXPECT_FALSE(store->AreFirstGroupGoalsMet());
    Level(0)->isCompleted = false;
    EXPECT_FALSE(store->AreAllLevelsDone());
    for (int32_t i = 4; i < 9; ++i)
    {
        Level(i)->isCompleted = true;
        Level(i)->allGoalsMet = true;
    }
    EXPECT_TRUE(store->AreSecondGroupDone());
    EXPECT_TRUE(store->AreSecondGroupGoalsMet());
    Level(8)->allGoalsMet = false;
    EXPECT_FALSE(store->AreSecondGroupGoalsMet());
}

TEST_F(GameSaveStore, SettersSaveAndMilestonesNeedAStore)
{
    store->SetShowTimer(true);
    store->SetShowThirdDisplay(true);
    EXPECT_EQ(Fake().CountLogs(kSavedMessage), 2u);
    SaveStore* next = NewStore(9);
    next->Load();
    EXPECT_TRUE(next->settingsFile->data->showTimer);
    EXPECT_TRUE(next->settingsFile->data->showThirdDisplay);

    auto* trigger = NewLive<MilestoneTrigger>();
    bool raised = false;
    try
    {
        trigger->Notify();
    }
    catch (const vexrt::ManagedException& e)
    {
        raised = std::string(e.Get()->GetClass()->name) == "NullReferenceException";
    }
    EXPECT_TRUE(raised);
    SaveStore::Instance = store;
    trigger->Notify(); // an empty hook
}
} // namespace
} // namespace gametests
