#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Interfaces/IAudio.h"
#include "Runtime/Misc/IScreenManager.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/ShellServices.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/SendMessageToEveryone.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/Utilities/BootConfig.h"
#include "Runtime/Utilities/ModuleInterfaces.h"
#include "Tests/Fixtures/NullServices.h"

namespace
{
std::vector<std::string> s_Alerts;

class DebuggerWaitTest : public testing::Test
{
protected:
    void SetUp() override
    {
        s_Alerts.clear();
        ResetDebuggerWaitsForTests();
    }
    void TearDown() override
    {
        GetBootConfig().Clear();
        unsetenv("VEXAL_GIVE_CHANCE_TO_ATTACH_DEBUGGER");
        ResetDebuggerWaitsForTests();
    }
    static inline const ShellServices kServices{.showDebugAlert = [](const char* text, void (*perIteration)()) {
        perIteration();
        s_Alerts.push_back(text);
    }};
    ScopedSlotInstall<const ShellServices> alert{gShellServices, &kServices};
};

TEST_F(DebuggerWaitTest, TheNativeWaitFollowsTheBootOptionAndHappensOnce)
{
    struct Case
    {
        const char* value; // null: key absent
        bool shown;
    };
    const Case cases[] = {{nullptr, false}, {"", true}, {"1", true}, {"yes", true}, {"0", false}, {"no", false}, {"off", false}, {"false", false}};
    for (const Case& c : cases)
    {
        GetBootConfig().Clear();
        if (c.value != nullptr)
            GetBootConfig().SetValue("wait-for-native-debugger", c.value);
        ResetDebuggerWaitsForTests();
        s_Alerts.clear();
        GiveChanceToAttachNativeDebugger();
        GiveChanceToAttachNativeDebugger();
        const std::vector<std::string> expected = c.shown ? std::vector<std::string>{"You can attach a native debugger now if you want"} : std::vector<std::string>{};
        EXPECT_EQ(s_Alerts, expected) << (c.value ? c.value : "(absent)");
    }
}

TEST_F(DebuggerWaitTest, TheEnvironmentVariableAsksForTheManagedWaitWhateverTheOption)
{
    GetBootConfig().SetValue("wait-for-managed-debugger", "false");
    GiveChanceToAttachManagedDebugger();
    EXPECT_TRUE(s_Alerts.empty());
    setenv("VEXAL_GIVE_CHANCE_TO_ATTACH_DEBUGGER", "", 1);
    GiveChanceToAttachManagedDebugger();
    GiveChanceToAttachManagedDebugger();
    EXPECT_EQ(s_Alerts, std::vector<std::string>{"You can attach a managed debugger now if you want"});
}

TEST(PlayerQuit, BeforeThePlayerSettingsLoadAQuitGoesAheadWithoutMessages)
{
    Object* saved = GetGlobalManagerPtr(kPlayerSettingsSlot);
    SetGlobalManager(kPlayerSettingsSlot, nullptr);
    static int s_Messages = 0;
    {
        ScopedTestHook<SendMessageToEveryoneFunction> count(gSendMessageToEveryoneHook, [](const EngineMessage&, bool, bool) { ++s_Messages; });
        EXPECT_TRUE(PlayerRequestQuit(false));
    }
    EXPECT_EQ(s_Messages, 0);
    SetGlobalManager(kPlayerSettingsSlot, saved);
}

// Once the settings are there, every active game object hears the quit, without an argument.
TEST(PlayerQuit, AForcedQuitTellsEveryGameObject)
{
    Object* saved = GetGlobalManagerPtr(kPlayerSettingsSlot);
    PlayerSettings* settings = CreateObjectFromCode<PlayerSettings>();
    SetGlobalManager(kPlayerSettingsSlot, settings);
    static std::vector<std::string> s_Messages;
    s_Messages.clear();
    {
        ScopedTestHook<SendMessageToEveryoneFunction> record(gSendMessageToEveryoneHook, [](const EngineMessage& message, bool hasArgument, bool) {
            s_Messages.push_back(std::string(message.name) + (hasArgument ? " with argument" : ""));
        });
        EXPECT_TRUE(PlayerRequestQuit(true));
    }
    DestroyPreloadManager(); // the quit stopped it; later users get a fresh one
    SetGlobalManager(kPlayerSettingsSlot, saved);
    DeleteObjectInternal(settings);
    EXPECT_EQ(s_Messages, std::vector<std::string>{"OnApplicationQuit"});
}

std::vector<std::string> s_QuitCalls;
struct QuitAudio : NullAudio
{
    void OnPlayerQuit() override { s_QuitCalls.push_back("audio quit"); }
};
struct QuitScreen : IScreenManager
{
    void Create() override {}
    void Destroy() override {}
    bool Exists() override { return true; }
    void SetShowCursor(bool show) override { s_QuitCalls.push_back(show ? "cursor shown" : "cursor hidden"); }
    void SetCursorInsideWindow(bool inside) override { s_QuitCalls.push_back(inside ? "cursor inside" : "cursor outside"); }
    void SetLockCursor(int32_t mode) override { s_QuitCalls.push_back("lock mode " + std::to_string(mode)); }
    int32_t GetLockCursor() override { return 0; }
    void SetAllowCursorLock(bool allow, int32_t reason) override
    {
        s_QuitCalls.push_back((allow ? "lock allowed reason " : "lock blocked reason ") + std::to_string(reason));
    }
    void ProcessMouseInWindow() override {}
    void UpdateResolution() override {}
    void SetActiveDisplay(int32_t) override {}
    bool IsStereoscopic() override { return false; }
};

// A quit that goes ahead tells audio and hands the cursor back to the system.
TEST(PlayerQuit, AQuitTellsAudioAndReleasesTheCursor)
{
    Object* saved = GetGlobalManagerPtr(kPlayerSettingsSlot);
    PlayerSettings* settings = CreateObjectFromCode<PlayerSettings>();
    SetGlobalManager(kPlayerSettingsSlot, settings);
    s_QuitCalls.clear();
    QuitAudio audio;
    QuitScreen screen;
    {
        ScopedSlotInstall<IAudio> installedAudio(gIAudio, &audio);
        ScopedSlotInstall<IScreenManager> install(gScreenManager, &screen);
        EXPECT_TRUE(PlayerRequestQuit(true));
    }
    DestroyPreloadManager();
    SetGlobalManager(kPlayerSettingsSlot, saved);
    DeleteObjectInternal(settings);
    EXPECT_EQ(s_QuitCalls, (std::vector<std::string>{"audio quit", "cursor shown", "cursor outside", "lock mode 0", "lock blocked reason 1"}));
}
}
