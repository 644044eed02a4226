#include <gtest/gtest.h>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Tests/ObjectTestSupport.h"
#include "Runtime/BaseClasses/TypeRegistry.h"

namespace
{
const int32_t kEarlySlots[] = {0, 1, 10, 6, 11, 16};

// Binds the slots to the test manager class (the real managers are other areas' classes)
// and restores the binding afterwards.
class ManagerLoading : public testing::Test
{
protected:
    void SetUp() override
    {
        ManagerContext& context = GetManagerContext();
        for (int32_t s = 0; s < kManagerSlotCount; ++s)
        {
            savedClasses[s] = context.managerClasses[s];
            savedManagers[s] = context.managers[s];
            context.managers[s] = nullptr;
        }
        for (int32_t s : kEarlySlots)
            context.managerClasses[s] = TestManager::GetTypeStatic();
        for (int32_t s : kEarlySlots)
            pm.AddFileObject("globalgamemanagers", s + 1, TestManager::GetTypeStatic());
    }
    void TearDown() override
    {
        ManagerContext& context = GetManagerContext();
        for (int32_t s = 0; s < kManagerSlotCount; ++s)
            context.managers[s] = nullptr;
        DestroyLoadedFileObjects(pm);
        for (int32_t s = 0; s < kManagerSlotCount; ++s)
        {
            context.managerClasses[s] = savedClasses[s];
            context.managers[s] = savedManagers[s];
        }
    }

    FakePersistentManager pm;
    const RuntimeTypeInfo* savedClasses[kManagerSlotCount];
    Object* savedManagers[kManagerSlotCount];
};

TEST_F(ManagerLoading, EarlyManagersLoadIntoTheirSlots)
{
    EXPECT_EQ(LoadGlobalManagersEarly("globalgamemanagers"), core::string());
    for (int32_t s : kEarlySlots)
    {
        ASSERT_TRUE(HasGlobalManager(s)) << s;
        EXPECT_EQ(GetGlobalManager(s).GetInstanceID(), pm.IDFor("globalgamemanagers", s + 1));
    }
    EXPECT_FALSE(HasGlobalManager(kTimeManagerSlot));
}

TEST_F(ManagerLoading, AManagerOfAnotherClassFailsStartUpWithItsSlot)
{
    pm.AddFileObject("globalgamemanagers", 11, TestOtherManager::GetTypeStatic());
    core::string error = LoadGlobalManagersEarly("globalgamemanagers");
    EXPECT_STREQ(error.c_str(),
                 "Failed to load BuildSettings (internal index #10).\r\nMost likely data file is corrupted, or built with mismatching\r\n"
                 "editor and platform support versions.");
}

// Graphics and quality settings have no class in this build: their slots are skipped and
// stay empty even though the file holds objects at their local IDs.
TEST_F(ManagerLoading, EarlySlotsOfClassesOutsideTheBuildAreSkipped)
{
    GetManagerContext().managerClasses[kGraphicsSettingsSlot] = nullptr;
    GetManagerContext().managerClasses[kQualitySettingsSlot] = nullptr;
    EXPECT_EQ(LoadGlobalManagersEarly("globalgamemanagers"), core::string());
    EXPECT_FALSE(HasGlobalManager(kGraphicsSettingsSlot));
    EXPECT_FALSE(HasGlobalManager(kQualitySettingsSlot));
    for (int32_t s : {0, 1, 10, 16})
        EXPECT_TRUE(HasGlobalManager(s)) << s;
}

// Slot 16 comes after the skipped ones: its class is present, so a wrong object still fails.
TEST_F(ManagerLoading, APresentClassAfterSkippedSlotsStillFailsOnAWrongObject)
{
    GetManagerContext().managerClasses[kGraphicsSettingsSlot] = nullptr;
    GetManagerContext().managerClasses[kQualitySettingsSlot] = nullptr;
    pm.AddFileObject("globalgamemanagers", kRuntimeInitializeOnLoadManagerSlot + 1, TestOtherManager::GetTypeStatic());
    EXPECT_STREQ(LoadGlobalManagersEarly("globalgamemanagers").c_str(),
                 "Failed to load RuntimeInitializeOnLoadManager (internal index #16).\r\nMost likely data file is corrupted, or built with mismatching\r\n"
                 "editor and platform support versions.");
}

TEST_F(ManagerLoading, MaskSelectsSlotsAndMissingPreloadDataFails)
{
    GetManagerContext().managerClasses[kTimeManagerSlot] = TestManager::GetTypeStatic();
    pm.AddFileObject("globalgamemanagers", kTimeManagerSlot + 1, TestManager::GetTypeStatic());
    pm.AddFileObject("globalgamemanagers.assets", 1, TestThing::GetTypeStatic()); // not preload data

    core::string error = LoadGlobalManagersAndPreloadData("globalgamemanagers", "globalgamemanagers.assets", 1u << kTimeManagerSlot);
    EXPECT_STREQ(error.c_str(), "PreloadData is missing. It should always be there.");
    EXPECT_TRUE(HasGlobalManager(kTimeManagerSlot));
    for (int32_t s : kEarlySlots)
        EXPECT_FALSE(HasGlobalManager(s)) << s;
    EXPECT_TRUE(pm.completelyLoaded.empty());
}

// A manager the file holds whose read fails would leave its slot empty for the whole run: start-up
// fails naming it. A slot the file holds nothing for stays empty as before.
TEST_F(ManagerLoading, AManagerTheFileHoldsButCannotReadFailsStartUpWithItsSlot)
{
    GetManagerContext().managerClasses[kTimeManagerSlot] = TestManager::GetTypeStatic();
    GetManagerContext().managerClasses[kAudioManagerSlot] = TestManager::GetTypeStatic();
    pm.AddFileObject("globalgamemanagers", kTimeManagerSlot + 1, TestManager::GetTypeStatic());
    pm.unreadable.push_back(pm.IDFor("globalgamemanagers", kTimeManagerSlot + 1));
    const uint32_t slots = (1u << kTimeManagerSlot) | (1u << kAudioManagerSlot);
    EXPECT_STREQ(LoadGlobalManagersAndPreloadData("globalgamemanagers", "globalgamemanagers.assets", slots).c_str(),
                 "Failed to load TimeManager (internal index #7).\r\nMost likely data file is corrupted, or built with mismatching\r\n"
                 "editor and platform support versions.");
    pm.unreadable.clear();
    EXPECT_STREQ(LoadGlobalManagersAndPreloadData("globalgamemanagers", "globalgamemanagers.assets", slots).c_str(),
                 "PreloadData is missing. It should always be there.");
    EXPECT_TRUE(HasGlobalManager(kTimeManagerSlot));
    EXPECT_FALSE(HasGlobalManager(kAudioManagerSlot));
}

TEST(ManagerContextBinding, SlotsOfClassesOutsideTheBuildStayEmpty)
{
    GetManagerContext().InitializeClasses();
    for (int32_t s : {13, 15, 18, 19, 20, 23})
    {
        EXPECT_EQ(GetManagerSlotClass(s), nullptr) << s;
        EXPECT_EQ(GetGlobalManagerPtr(s), nullptr) << s;
    }
    EXPECT_STREQ(GetManagerSlotClassName(kBuildSettingsSlot), "BuildSettings");
    EXPECT_EQ(GetGlobalManagerPtr(-1), nullptr);
    EXPECT_EQ(GetGlobalManagerPtr(kManagerSlotCount), nullptr);
}

TEST(GameManagers, DestroyingAManagerClearsEverySlotHoldingIt)
{
    TestManager* manager = CreateObjectFromCode<TestManager>();
    TestManager* other = CreateObjectFromCode<TestManager>();
    SetGlobalManager(kTimeManagerSlot, manager);
    SetGlobalManager(kDelayedCallManagerSlot, manager);
    SetGlobalManager(kTagManagerSlot, other);
    EXPECT_STREQ(manager->GetName(), "TestManager");

    DeleteObjectInternal(manager);
    EXPECT_EQ(GetGlobalManagerPtr(kTimeManagerSlot), nullptr);
    EXPECT_EQ(GetGlobalManagerPtr(kDelayedCallManagerSlot), nullptr);
    EXPECT_EQ(GetGlobalManagerPtr(kTagManagerSlot), other);

    TestManager* loose = CreateObjectFromCode<TestManager>();
    DeleteObjectInternal(loose);
    EXPECT_EQ(GetGlobalManagerPtr(kTagManagerSlot), other);
    DeleteObjectInternal(other);
    EXPECT_EQ(GetGlobalManagerPtr(kTagManagerSlot), nullptr);

    EXPECT_EQ(FindTypeByName("GameManager")->factory, nullptr);
    EXPECT_TRUE(FindTypeByName("GlobalGameManager")->isAbstract);
    EXPECT_TRUE(TestManager::GetTypeStatic()->IsDerivedFrom(FindTypeByName("GameManager")));
}
}
