#include <gtest/gtest.h>
#include "Managed/Engine/Screen.h"
#include "Managed/Engine/Tests/InputTestSupport.h"
#include "Managed/Engine/Tests/ManagedEngineTestSupport.h"

using namespace VexalEngine;
using inputtests::GetShell;

namespace
{
class ManagedScreen : public inputtests::InputFixture
{
};

TEST_F(ManagedScreen, SizeDensityAndModesComeFromTheScreenManager)
{
    EXPECT_EQ(Screen::get_width(), 1334);
    EXPECT_EQ(Screen::get_height(), 750);
    EXPECT_EQ(Screen::get_dpi(), 326.0f);
    VexalEngine::Resolution current = Screen::get_currentResolution();
    EXPECT_EQ(current.get_width(), 1334);
    EXPECT_EQ(current.get_height(), 750);
    EXPECT_EQ(current.get_refreshRate(), 60);
    EXPECT_EQ(managedtests::Utf8(current.ToString()), "1334 x 750 @ 60Hz");

    GetShell().modes = {{1334, 750, 60}, {667, 375, 30}};
    ResolutionArray* modes = Screen::get_resolutions();
    ASSERT_NE(modes, nullptr);
    ASSERT_EQ(modes->Length(), 2u);
    EXPECT_EQ((*modes)[1].get_width(), 667);
    EXPECT_EQ((*modes)[1].get_height(), 375);
    EXPECT_EQ((*modes)[1].get_refreshRate(), 30);
}

TEST_F(ManagedScreen, ResolutionRequestsMapTheFullScreenFlagOntoAMode)
{
    Screen::SetResolution(1280, 720, true);
    Screen::SetResolutionWithRefreshRate(1280, 720, false, 60);
    Screen::SetResolutionWithMode(640, 480, FullScreenMode::ExclusiveFullScreen, 30);
    const std::vector<std::vector<int32_t>> expected = {{1280, 720, 1, 0}, {1280, 720, 3, 60}, {640, 480, 0, 30}};
    EXPECT_EQ(GetShell().resolutionRequests, expected);
}

TEST_F(ManagedScreen, FullScreenChangesAreRequestedOnlyWhenTheStateDiffers)
{
    struct Case
    {
        int32_t current;
        bool value;
        int32_t request; // -1: none
        bool fullscreen; // what the getter answers in that mode
    };
    // Without player settings the full-screen request is a full-screen window.
    const Case cases[] = {
        {0, true, -1, true},
        {1, true, -1, true},
        {2, true, -1, true},
        {3, true, 1, false},
        {1, false, 3, true},
        {3, false, -1, false},
    };
    for (const Case& c : cases)
    {
        GetShell().currentMode = c.current;
        inputtests::TakeFullScreenRequest();
        EXPECT_EQ(Screen::get_fullScreen(), c.fullscreen) << c.current;
        Screen::set_fullScreen(c.value);
        EXPECT_EQ(inputtests::TakeFullScreenRequest(), c.request) << c.current << " " << c.value;
    }
}
} // namespace
