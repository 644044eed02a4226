// The display surface's colour gamut: the settings' list against device and screen.
#include <gtest/gtest.h>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Graphics/TextureClasses/ColorGamut.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"

namespace
{
bool s_ScreenIsP3 = false;
bool ScreenIsP3() { return s_ScreenIsP3; }

class ColorGamutTest : public testing::Test
{
protected:
    void SetUp() override
    {
        PlayerSettings::InitializeClass();
        settings = CreateObjectFromCode<PlayerSettings>();
        SetGlobalManager(kPlayerSettingsSlot, settings);
        savedWideColor = GetGraphicsCaps().hasWideColor;
    }
    void TearDown() override
    {
        GetGraphicsCaps().hasWideColor = savedWideColor;
        SetGlobalManager(kPlayerSettingsSlot, nullptr);
        DeleteObjectInternal(settings);
    }
    void SetGamuts(std::initializer_list<int32_t> gamuts)
    {
        settings->m_ColorGamuts.clear();
        for (int32_t g : gamuts)
            settings->m_ColorGamuts.push_back(g);
    }
    PlayerSettings* settings = nullptr;
    bool savedWideColor = false;
    ScopedSlotInstall<MainScreenIsDisplayP3Function> screen{gMainScreenIsDisplayP3, &ScreenIsP3};
};

TEST_F(ColorGamutTest, TheFirstGamutDeviceAndScreenCanShowIsChosen)
{
    struct Case
    {
        std::initializer_list<int32_t> gamuts;
        bool wideColor, screenP3;
        int32_t expected;
    } cases[] = {
        {{3, 0}, true, true, 3},
        {{3, 0}, true, false, 0}, // sRGB screen
        {{3, 0}, false, true, 0}, // device without wide colour
        {{7, 3}, true, true, 3},  // an unknown gamut is never possible
        {{7}, true, true, 0},
        {{}, true, true, 0},
    };
    for (const Case& c : cases)
    {
        SetGamuts(c.gamuts);
        GetGraphicsCaps().hasWideColor = c.wideColor;
        s_ScreenIsP3 = c.screenP3;
        ColorGamutChoice choice;
        EXPECT_EQ(choice.Get(5), c.expected) << c.gamuts.size() << c.wideColor << c.screenP3;
    }
}

TEST_F(ColorGamutTest, TheChoiceIsKeptWithinAFrameAndBeforeFramesAreCounted)
{
    SetGamuts({3, 0});
    GetGraphicsCaps().hasWideColor = true;
    s_ScreenIsP3 = false;
    ColorGamutChoice choice;
    EXPECT_EQ(choice.Get(-1), 3) << "without a time manager: the first entry of the first copy";

    EXPECT_EQ(choice.Get(1), 0);
    s_ScreenIsP3 = true;
    EXPECT_EQ(choice.Get(1), 0) << "the same frame answers the stored choice";
    EXPECT_EQ(choice.Get(2), 3);

    SetGamuts({0});
    EXPECT_EQ(choice.Get(3), 0) << "each new frame walks the settings' list, not the cached copy";
}

TEST_F(ColorGamutTest, NoSettingsGivesSRGB)
{
    SetGlobalManager(kPlayerSettingsSlot, nullptr);
    ColorGamutChoice choice;
    EXPECT_EQ(choice.Get(-1), 0);
    EXPECT_EQ(choice.Get(4), 0);
}
} // namespace
