#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>
#include "Runtime/Export/ScreenBindings.h"
#include "Runtime/Graphics/Texture/GfxDeviceQueries.h"
#include "Tests/Fixtures/BindingsTestSupport.h"
#include "Runtime/Misc/ScreenManager.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Shaders/Base/GraphicsCapsServices.h"
#include "Tests/Fixtures/NullServices.h"

namespace
{
// A screen of a fixed size whose mode the test sets; it records what it is asked.
struct RecordingScreen : ScreenManager
{
    int32_t mode = 1;
    std::vector<bool> shown;
    int32_t GetWidth() override { return 1334; }
    int32_t GetHeight() override { return 750; }
    float GetDPI() override { return 326.0f; }
    int32_t GetFullScreenMode() override { return mode; }
    void SetCursorVisible(bool visible) override { shown.push_back(visible); }
};

struct OneDisplay : NullDisplaySizes
{
    bool GetSystemSize(void*, int32_t& w, int32_t& h) override
    {
        w = 640;
        h = 480;
        return true;
    }
};

struct NamedDevice : NullDeviceInfo
{
    core::string GetSystemName() override { return core::string("iOS"); }
    core::string GetSystemVersion() override { return core::string("12.1"); }
};

class ScreenBindingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        GetBindingsTestMonoManager();
    }
    RecordingScreen screen;
    ScopedSlotInstall<ScreenManager> installed{gScreenManagerInstance, &screen};
};

TEST_F(ScreenBindingsTest, ScreenCallsReachTheScreenManager)
{
    EXPECT_EQ(ScreenBindings::get_width(), 1334);
    EXPECT_EQ(ScreenBindings::get_height(), 750);
    EXPECT_EQ(ScreenBindings::get_dpi(), 326.0f);
    Resolution current{9, 9, 9};
    ScreenBindings::get_currentResolution_Injected(&current);
    EXPECT_EQ(current.width, 1334);
    EXPECT_EQ(current.refreshRate, 0);

    ScreenBindings::SetResolution(1024, 768, 3, 60);
    EXPECT_EQ(screen.GetRequestedWidth(), 1024);
    EXPECT_EQ(screen.GetRequestedFullScreenMode(), 3);
    EXPECT_TRUE(ScreenBindings::get_fullScreen()) << "the current mode answers until the request is applied";

    screen.ApplyRequestedResolution();
    ScreenBindings::set_fullScreen(0);
    EXPECT_EQ(screen.GetRequestedFullScreenMode(), 3);
    screen.ApplyRequestedResolution();
    ScreenBindings::set_fullScreen(2); // any non-zero byte is true; already full screen
    EXPECT_EQ(screen.GetRequestedFullScreenMode(), -1);

    ScopedSlotInstall<ScreenManager> none(gScreenManagerInstance, nullptr);
    EXPECT_EQ(ScreenBindings::get_width(), 0);
    EXPECT_FALSE(ScreenBindings::get_fullScreen());
    ScreenBindings::SetResolution(1, 1, 1, 1); // nowhere to go
    ScreenBindings::get_currentResolution_Injected(&current);
    EXPECT_EQ(current.width, 0);
}

TEST_F(ScreenBindingsTest, DisplaysAndCapabilitiesAnswerTheirFixedCases)
{
    OneDisplay displays;
    ScopedSlotInstall<IDisplaySizes> displaysInstalled(gDisplaySizes, &displays);
    NamedDevice device;
    ScopedSlotInstall<IDeviceInfo> deviceInstalled(gDeviceInfo, &device);

    int32_t w = -5, h = -6;
    DisplayBindings::GetSystemExtImpl(nullptr, &w, &h); // a null display leaves the outputs alone
    EXPECT_EQ(w, -5);
    EXPECT_EQ(h, -6);
    int display = 0;
    DisplayBindings::GetSystemExtImpl(&display, &w, &h);
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    int32_t rx = 9, ry = 9;
    EXPECT_EQ(DisplayBindings::RelativeMouseAtImpl(100, 200, &rx, &ry), 0);
    EXPECT_EQ(rx, 0);
    EXPECT_EQ(ry, 0);

    EXPECT_EQ(ScriptingStringToCoreString(SystemInfoBindings::GetOperatingSystem()), core::string("iOS 12.1"));
    EXPECT_EQ(SystemInfoBindings::GetDeviceModel(), nullptr);
    EXPECT_EQ(SystemInfoBindings::GetDeviceType(), 1);

    // This core module has no Resolution class to build the list from.
    vexrt::Exception* e = RaisedBy([] { ScreenBindings::get_resolutions(); });
    EXPECT_EQ(ExceptionMessage(e), "Cannot unmarshal. No scripting class type for element!");
}

// The cursor is the screen manager's; without one it is hidden nowhere and never locked.
TEST_F(ScreenBindingsTest, CursorVisibilityAndLockStateReachTheScreenManager)
{
    CursorBindings::set_visible(7); // any non-zero byte is true
    CursorBindings::set_visible(0);
    EXPECT_EQ(screen.shown, (std::vector<bool>{true, false}));
    screen.SetRequestedCursorLock(2);
    EXPECT_EQ(CursorBindings::get_lockState(), 2);

    ScopedSlotInstall<ScreenManager> none(gScreenManagerInstance, nullptr);
    CursorBindings::set_visible(0);
    EXPECT_EQ(CursorBindings::get_lockState(), 0);
}

// The graphics answers are the capabilities' own, whatever the scripts pass.
TEST(SystemInfoBindings, GraphicsAnswersComeFromTheCapabilities)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    const GraphicsCaps saved = caps;
    caps.supportedRenderTargetCount = 4;
    caps.shaderCaps = 1u << 14;
    caps.formatUsage[8] |= 1u << kUsageRender;
    {
        ScopedTableEdit<GfxDeviceQueries> renderer(gGfxDeviceQueries, [](GfxDeviceQueries& q) { q.renderer = [] { return int32_t(kGfxRendererMetal); }; });
        EXPECT_EQ(SystemInfoBindings::GetGraphicsDeviceType(), kGfxRendererMetal);
    }
    {
        ScopedTableEdit<GfxDeviceQueries> noDevice(gGfxDeviceQueries, [](GfxDeviceQueries& q) { q.renderer = nullptr; });
        EXPECT_EQ(SystemInfoBindings::GetGraphicsDeviceType(), kGfxRendererNull);
    }
    {
        ScopedSlotInstall<bool()> noMotionVectors(gSupportsMotionVectors, nullptr);
        EXPECT_EQ(SystemInfoBindings::SupportsMotionVectors(), 0);
        ScopedSlotInstall<bool()> motionVectors(gSupportsMotionVectors, [] { return true; });
        EXPECT_EQ(SystemInfoBindings::SupportsMotionVectors(), 1);
    }
    EXPECT_EQ(SystemInfoBindings::SupportedRenderTargetCount(), 4);
    EXPECT_EQ(SystemInfoBindings::SupportsComputeShaders(), 1);
    EXPECT_EQ(SystemInfoBindings::HasRenderTextureNative(0), 1);
    EXPECT_EQ(SystemInfoBindings::HasRenderTextureNative(29), 0);
    EXPECT_EQ(SystemInfoBindings::SupportsTextureFormatNative(4), 0);
    EXPECT_EQ(SystemInfoBindings::IsFormatSupported(8, 8), 1);
    EXPECT_EQ(SystemInfoBindings::IsFormatSupported(5, 8), 0);
    EXPECT_EQ(SystemInfoBindings::IsFormatSupported(8, 32), 0);
    EXPECT_EQ(SystemInfoBindings::IsFormatSupported(147, 1), 0);
    EXPECT_EQ(SystemInfoBindings::IsFormatSupported(0, 1), 0);
    caps = saved;
}
} // namespace
