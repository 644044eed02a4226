#include <gtest/gtest.h>
#include <optional>
#include <string>
#include <vector>
#include "Runtime/Export/ScreenBindings.h"
#include "Runtime/Export/Tests/BindingsTestSupport.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Shaders/Base/GraphicsCapsServices.h"
#include "Tests/Fixtures/NullServices.h"

namespace
{
int32_t s_Requested = -1;
int32_t s_Current = 1;
std::vector<int32_t> s_Requests;

struct FullscreenScreen : NullPlatformScreen
{
    int32_t GetCurrentFullscreenMode() override { return s_Current; }
    int32_t GetRequestedFullscreenMode() override { return s_Requested; }
    void RequestFullscreenMode(int32_t mode) override { s_Requests.push_back(mode); }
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
        s_Requests.clear();
    }
    FullscreenScreen screen;
    ScopedSlotInstall<IPlatformScreen> installed{gPlatformScreen, &screen};
};

TEST_F(ScreenBindingsTest, FullscreenRequestsOnlyWhenTheStateChanges)
{
    struct Case
    {
        int32_t requested, current;
        ScriptingBool value;
        std::vector<int32_t> expected;
    };
    // Without player settings the fullscreen request is mode 1.
    const Case cases[] = {
        {1, 3, 1, {}},   // already fullscreen by request
        {1, 3, 0, {3}},  // leave fullscreen
        {-1, 3, 1, {1}}, // nothing requested: the reported windowed mode counts
        {-1, 0, 2, {}},  // any non-zero byte is true; already fullscreen
        {3, 0, 0, {}},   // already windowed by request
        {7, 0, 0, {}},   // an unknown mode acts only for true
        {7, 0, 1, {1}},
    };
    for (const Case& c : cases)
    {
        s_Requested = c.requested;
        s_Current = c.current;
        s_Requests.clear();
        ScreenBindings::set_fullScreen(c.value);
        EXPECT_EQ(s_Requests, c.expected) << c.requested << " " << c.current << " " << int(c.value);
    }
    const struct
    {
        int32_t mode;
        bool fullscreen;
    } modes[] = {{-1, true}, {0, true}, {2, true}, {3, false}, {4, false}, {-2, false}};
    for (const auto& m : modes)
        EXPECT_EQ(IsFullscreenMode(m.mode), m.fullscreen) << m.mode;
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
TEST(CursorBindings, VisibilityAndLockStateReachTheScreenManager)
{
    {
        ScopedSlotInstall<IScreenManager> none(gScreenManager, nullptr);
        CursorBindings::set_visible(0);
        EXPECT_EQ(CursorBindings::get_lockState(), 0);
    }
    struct CursorScreen : NullScreenManager
    {
        std::vector<bool> shown;
        void SetShowCursor(bool show) override { shown.push_back(show); }
        int32_t GetLockCursor() override { return 2; }
    } screen;
    ScopedSlotInstall<IScreenManager> installed(gScreenManager, &screen);
    CursorBindings::set_visible(7); // any non-zero byte is true
    CursorBindings::set_visible(0);
    EXPECT_EQ(screen.shown, (std::vector<bool>{true, false}));
    EXPECT_EQ(CursorBindings::get_lockState(), 2);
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
        ScopedSlotInstall<int32_t()> renderer(gGetGfxDeviceRenderer, [] { return int32_t(kGfxRendererMetal); });
        EXPECT_EQ(SystemInfoBindings::GetGraphicsDeviceType(), kGfxRendererMetal);
    }
    {
        ScopedSlotInstall<int32_t()> noDevice(gGetGfxDeviceRenderer, nullptr);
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
