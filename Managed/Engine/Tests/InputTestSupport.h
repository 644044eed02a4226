// The real input, keyboard and screen natives registered for the managed tests, an input
// manager to feed, and a shell double that serves touches and records keyboard calls.
#pragma once
#include <optional>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include "Runtime/Export/IPlatformKeyboard.h"
#include "Runtime/Misc/ScreenManager.h"
#include "Runtime/Export/InputBindings.h"
#include "Runtime/Export/ScreenBindings.h"

class InputManager;

namespace inputtests
{
// Registers the engine's own functions for the input, gyroscope, keyboard, notification and
// screen calls, once per process and before any of their wrappers binds.
void InstallInputNatives();

// What the shell double answers and what it was asked.
struct Shell
{
    std::vector<ScriptingTouch> touches;
    bool refuseCopy = false;
    Quaternionf attitude;
    int keyboardsCreated = 0;
    TouchScreenKeyboardArguments lastArguments{};
    std::string lastText, lastPlaceholder, text;
    int32_t status = 0; // what the keyboard reports: 0 shown, 1 done, 2 cancelled
    std::vector<std::pair<int32_t, int32_t>> selections;
    std::vector<void*> localReleased, remoteReleased;

    std::vector<std::vector<int32_t>> resolutionRequests;
    int32_t currentMode = 3;
    std::vector<::Resolution> modes;
};
Shell& GetShell();
// The full-screen mode the screen manager holds as pending, -1 for none; taking it clears it.
int32_t TakeFullScreenRequest();

// Each test starts with a fresh input manager and shell and the shell services installed.
class InputFixture : public testing::Test
{
protected:
    static void SetUpTestSuite() { InstallInputNatives(); }
    void SetUp() override;
    void TearDown() override;
    InputManager* input = nullptr;

private:
    InputManager* m_Previous = nullptr;
    // The shell double in every slot the calls reach, for the test's scope.
    struct Installed
    {
        Installed();
        ScopedSlotInstall<const ScriptInputServices> input;
        ScopedSlotInstall<IPlatformKeyboard> keyboard;
        ScopedSlotInstall<ScreenManager> screen;
    };
    std::optional<Installed> m_Installed;
};
} // namespace inputtests
