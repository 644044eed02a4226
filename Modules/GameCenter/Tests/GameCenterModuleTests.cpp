#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Modules/GameCenter/GameCenterModule.h"
#include "Runtime/Application/PlayerLoopCallbackTable.h"

namespace
{
PlayerLoopUpdateFunction*& Step() { return GetPlayerLoopCallbacks().Slot(PlayerLoopSystem::PostLateUpdate_ExecuteGameCenterCallbacks); }

class GameCenterModuleTest : public testing::Test
{
protected:
    void TearDown() override
    {
        CleanupGameCenterModule();
        ClearGameCenterCallbacks();
        Step() = nullptr;
    }
};

TEST_F(GameCenterModuleTest, InitialiseInstallsTheStepOnceAndCleanUpTakesItOut)
{
    CleanupGameCenterModule(); // never initialised: nothing happens
    EXPECT_FALSE(IsGameCenterModuleInitialized());
    EXPECT_EQ(Step(), nullptr);
    InitializeGameCenterModule();
    InitializeGameCenterModule();
    EXPECT_TRUE(IsGameCenterModuleInitialized());
    EXPECT_EQ(Step(), &ExecuteGameCenterCallbacks);
    CleanupGameCenterModule();
    EXPECT_FALSE(IsGameCenterModuleInitialized());
    EXPECT_EQ(Step(), nullptr);
    InitializeGameCenterModule();
    EXPECT_EQ(Step(), &ExecuteGameCenterCallbacks);
}

TEST_F(GameCenterModuleTest, ThreeQueuedResultsReachManagedCodeOnePerFrameOldestFirst)
{
    InitializeGameCenterModule();
    std::vector<std::string> delivered;
    for (const char* name : {"auth", "scores", "achievements"})
        QueueGameCenterCallback([&delivered, name] { delivered.push_back(name); });
    Step()(); // an empty frame would do nothing; this one runs the oldest
    EXPECT_EQ(delivered, (std::vector<std::string>{"auth"}));
    Step()();
    Step()();
    EXPECT_EQ(delivered, (std::vector<std::string>{"auth", "scores", "achievements"}));
    Step()();
    EXPECT_EQ(delivered.size(), 3u);
}

TEST_F(GameCenterModuleTest, ACallbackQueuingAnotherRunsItOnTheNextFrame)
{
    int runs = 0;
    QueueGameCenterCallback([&runs] {
        ++runs;
        QueueGameCenterCallback([&runs] { runs += 10; });
    });
    ExecuteGameCenterCallbacks();
    EXPECT_EQ(runs, 1);
    ExecuteGameCenterCallbacks();
    EXPECT_EQ(runs, 11);
}
} // namespace
