// The screen manager's base: pending resolution requests and their application, the
// full-screen switch, cursor lock and visibility, orientation from the player settings, and
// the player's view of it.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/ScreenManager.h"

namespace
{
// A 800 x 600 screen that records what the base asks of its subclass.
struct RecordingScreen : ScreenManager
{
    std::vector<std::string> calls;
    int32_t mode = 1;
    bool keepsLock = false;
    int32_t GetWidth() override { return 800; }
    int32_t GetHeight() override { return 600; }
    int32_t GetFullScreenMode() override { return mode; }
    bool KeepsRequestedCursorLock() override { return keepsLock; }
    void SetResolutionImmediate(int32_t w, int32_t h, int32_t m, int32_t r) override
    {
        calls.push_back("apply " + std::to_string(w) + "x" + std::to_string(h) + " " + std::to_string(m) + " " + std::to_string(r));
    }
    void SetCursorVisible(bool visible) override { calls.push_back(visible ? "show" : "hide"); }
    void ApplyCursorLock(int32_t lock) override { calls.push_back("lock " + std::to_string(lock)); }
    void RequestOrientation(int32_t orientation) override
    {
        calls.push_back("orientation " + std::to_string(orientation));
        ScreenManager::RequestOrientation(orientation);
    }
};

class ScreenManagerTest : public testing::Test
{
protected:
    void SetUp() override
    {
        PlayerSettings::InitializeClass();
        settings = CreateObjectFromCode<PlayerSettings>();
        SetGlobalManager(kPlayerSettingsSlot, settings);
    }
    void TearDown() override
    {
        SetGlobalManager(kPlayerSettingsSlot, nullptr);
        DeleteObjectInternal(settings);
    }
    PlayerSettings* settings = nullptr;
    RecordingScreen screen;
};

TEST_F(ScreenManagerTest, ARequestWaitsUntilAppliedAndUnsetValuesTakeTheCurrentOnes)
{
    EXPECT_FALSE(screen.ApplyRequestedResolution()) << "nothing pending";
    EXPECT_TRUE(screen.calls.empty());

    screen.RequestResolution(1024, 768, 3, 60);
    EXPECT_TRUE(screen.IsFullScreen()) << "the current mode answers until the request is applied";
    EXPECT_TRUE(screen.ApplyRequestedResolution());
    EXPECT_EQ(screen.GetRequestedWidth(), -1);
    EXPECT_EQ(screen.GetRequestedHeight(), -1);
    EXPECT_EQ(screen.GetRequestedFullScreenMode(), -1);
    EXPECT_EQ(screen.GetRequestedRefreshRate(), -1);

    screen.RequestResolution(-1, 480, -1, -1);
    EXPECT_TRUE(screen.ApplyRequestedResolution());
    EXPECT_EQ(screen.calls, (std::vector<std::string>{"apply 1024x768 3 60", "apply 800x480 1 0"}));

    screen.ReapplyResolution();
    EXPECT_EQ(screen.GetRequestedWidth(), 800);
    EXPECT_EQ(screen.GetRequestedFullScreenMode(), 1);
    EXPECT_EQ(screen.GetRequestedRefreshRate(), 0);
}

TEST_F(ScreenManagerTest, FullScreenIsRequestedOnlyWhenTheStateDiffers)
{
    struct Case
    {
        int32_t pending, current;
        bool on;
        int32_t playerSettingsMode, expectedPending;
    } cases[] = {
        {-1, 1, true, 1, -1}, // already full screen
        {-1, 1, false, 1, 3}, // leave it
        {-1, 3, true, 2, 2},  // the player settings' mode
        {-1, 3, true, 3, 1},  // a windowed default asks for a full-screen window
        {3, 1, false, 1, 3},  // already windowed by request
        {7, 1, false, 1, 7},  // an unknown pending mode acts only for on
        {7, 1, true, 0, 0},
        {-1, -1, true, 1, -1}, // mode -1 counts as full screen
    };
    for (const Case& c : cases)
    {
        screen.mode = c.current;
        settings->fullscreenMode = PlayerSettings::FullScreenMode(c.playerSettingsMode);
        screen.RequestResolution(-1, -1, c.pending, -1);
        screen.SetFullScreen(c.on);
        EXPECT_EQ(screen.GetRequestedFullScreenMode(), c.expectedPending) << c.pending << " " << c.current << " " << c.on;
    }
    const struct
    {
        int32_t mode;
        bool fullScreen;
    } modes[] = {{-1, true}, {0, true}, {2, true}, {3, false}, {4, false}, {-2, false}};
    for (const auto& m : modes)
    {
        screen.mode = m.mode;
        EXPECT_EQ(screen.IsFullScreen(), m.fullScreen) << m.mode;
    }
}

TEST_F(ScreenManagerTest, ASuppressedLockAppliesNothingUntilTheLastReasonGoes)
{
    screen.SetCursorLockSuppressed(false, 1);
    screen.SetRequestedCursorLock(1);
    EXPECT_EQ(screen.GetAppliedCursorLock(), 0);
    EXPECT_EQ(screen.GetRequestedCursorLock(), 1) << "scripts read the request back";
    screen.SetCursorLockSuppressed(false, 4);
    screen.SetCursorLockSuppressed(true, 1);
    EXPECT_EQ(screen.GetAppliedCursorLock(), 0);
    screen.SetCursorLockSuppressed(true, 4);
    EXPECT_EQ(screen.GetAppliedCursorLock(), 1);
    screen.SetRequestedCursorLock(1);
    EXPECT_EQ(screen.calls, (std::vector<std::string>{"lock 1"})) << "an unchanged mode is not applied again";

    RecordingScreen keeping;
    keeping.keepsLock = true;
    keeping.SetRequestedCursorLock(2);
    EXPECT_EQ(keeping.GetAppliedCursorLock(), 0) << "a platform that keeps the lock leaves the request alone";
    keeping.SetCursorLockSuppressed(false, 1);
    EXPECT_TRUE(keeping.calls.empty());
}

TEST_F(ScreenManagerTest, TheMouseInsideTheScreenShowsTheCursorUnlessItIsLocked)
{
    Object* savedInput = GetGlobalManagerPtr(kInputManagerSlot);
    InputManager* input = CreateObjectFromCode<InputManager>();
    SetGlobalManager(kInputManagerSlot, input);
    struct Case
    {
        float x, y;
        bool inside;
    } cases[] = {{0, 0, true}, {799, 599, true}, {800, 10, false}, {10, 600, false}, {-1, 10, false}};
    for (const Case& c : cases)
    {
        input->SetMousePosition(Vector2f(c.x, c.y));
        screen.UpdateMouseInsideWindow();
        EXPECT_EQ(screen.IsMouseInsideWindow(), c.inside) << c.x << "," << c.y;
    }
    screen.calls.clear();
    screen.SetCursorVisibleFlag(false);
    screen.SetRequestedCursorLock(1);
    screen.calls.clear();
    screen.SetMouseInsideWindow(true);
    EXPECT_EQ(screen.calls, (std::vector<std::string>{"hide"}));
    EXPECT_FALSE(screen.GetCursorVisibleFlag()) << "the visibility byte is kept";
    // Also where the platform's visibility call writes the byte.
    struct WritingScreen : RecordingScreen
    {
        void SetCursorVisible(bool visible) override { SetCursorVisibleFlag(visible); }
    } writing;
    writing.SetCursorVisibleFlag(false);
    writing.SetMouseInsideWindow(true);
    EXPECT_FALSE(writing.GetCursorVisibleFlag());
    SetGlobalManager(kInputManagerSlot, savedInput);
    DeleteObjectInternal(input);
}

TEST_F(ScreenManagerTest, OrientationsComeFromThePlayerSettings)
{
    settings->allowedAutorotateToPortrait = true;
    settings->allowedAutorotateToPortraitUpsideDown = false;
    settings->allowedAutorotateToLandscapeRight = true;
    settings->allowedAutorotateToLandscapeLeft = false;
    screen.SetOrientationAllowed(2 | 4, true);
    screen.InitOrientationsFromPlayerSettings();
    EXPECT_EQ(screen.GetAllowedOrientations(), 1u | 8u) << "landscape right is bit 8, left bit 4";

    for (int32_t setting : {0, 1, 2, 3, 4, -1})
    {
        settings->defaultScreenOrientation = setting;
        screen.ApplyDefaultOrientationFromPlayerSettings();
    }
    EXPECT_EQ(screen.calls, (std::vector<std::string>{"orientation 1", "orientation 2", "orientation 4", "orientation 3"}));
    EXPECT_EQ(screen.GetRequestedOrientation(), 3);
}

bool s_SecondDisplay(int32_t index, int32_t& width, int32_t& height)
{
    if (index != 1)
        return false;
    width = 1920;
    height = 1080;
    return true;
}

TEST_F(ScreenManagerTest, DisplayRectsAndUsableArea)
{
    const ScreenRect main = screen.GetDisplayRect(0);
    EXPECT_EQ(main.width, 800.f);
    EXPECT_EQ(main.height, 600.f);
    EXPECT_EQ(screen.GetDisplayRect(1).width, 0.f) << "no display manager";
    ScopedSlotInstall<DisplayRenderingSizeFunction> displays(gDisplayRenderingSize, &s_SecondDisplay);
    EXPECT_EQ(screen.GetDisplayRect(1).width, 1920.f);
    EXPECT_EQ(screen.GetDisplayRect(1).height, 1080.f);
    EXPECT_EQ(screen.GetDisplayRect(2).width, 0.f);
    EXPECT_EQ(screen.GetUsableArea().height, 600.f);
    const Resolution current = screen.GetSystemResolution();
    EXPECT_EQ(current.width, 800);
    EXPECT_EQ(current.refreshRate, 0);
}

RecordingScreen* s_Made = nullptr;
void MakeScreen()
{
    s_Made = new RecordingScreen();
    gScreenManagerInstance.Install(s_Made);
}
void ReleaseScreen()
{
    gScreenManagerInstance.Uninstall(s_Made);
    delete s_Made;
    s_Made = nullptr;
}

TEST_F(ScreenManagerTest, ThePlayersViewMakesReleasesAndForwards)
{
    ScreenManagerService service(&MakeScreen, &ReleaseScreen);
    EXPECT_FALSE(service.Exists());
    service.SetLockCursor(1); // nothing to reach yet
    EXPECT_EQ(service.GetLockCursor(), 0);
    service.Create();
    ASSERT_TRUE(service.Exists());
    EXPECT_EQ(&GetScreenManager(), s_Made);

    service.SetAllowCursorLock(false, 1);
    service.SetLockCursor(1);
    EXPECT_EQ(service.GetLockCursor(), 1);
    service.SetAllowCursorLock(true, 1);
    s_Made->RequestResolution(640, -1, -1, -1);
    service.UpdateResolution();
    service.SetShowCursor(false);
    EXPECT_FALSE(service.IsStereoscopic());
    EXPECT_EQ(s_Made->calls, (std::vector<std::string>{"lock 1", "apply 640x600 1 0", "hide"}));

    service.Destroy();
    EXPECT_FALSE(service.Exists());
}
} // namespace
