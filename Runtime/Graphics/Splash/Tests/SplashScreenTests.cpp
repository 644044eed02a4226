#include <cmath>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/PersistentManagerInterface.h"
#include "Runtime/Graphics/SpriteFrame/Tests/SpriteTestSupport.h"
#include "Runtime/Graphics/Splash/SplashScreen.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/BuiltinResourceManager.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/ScreenManager.h"
#include "Runtime/Misc/StartupSplash.h"

namespace
{
double s_Now = 0.0;
double Now() { return s_Now; }

std::vector<int32_t>* s_States = nullptr;
void RecordState(int32_t state) { s_States->push_back(state); }

struct FixedScreen : ScreenManager
{
    int32_t width = 1920, height = 1080;
    int32_t GetWidth() override { return width; }
    int32_t GetHeight() override { return height; }
};

// The built-in resources file holds only the engine logo's sprite and texture, made in the test.
struct LogoResources : IPersistentManager
{
    int32_t spriteID = 0, textureID = 0;
    Object* LoadObject(int32_t) override { return nullptr; }
    Object* FindOrLoadObjectThreaded(int32_t) override { return nullptr; }
    Object* FindLoadedOnLoadingThread(int32_t) override { return nullptr; }
    bool IsObjectAvailable(int32_t) override { return false; }
    void MakeObjectUnpersistent(int32_t, int32_t) override {}
    void InstanceIDToSerializedID(int32_t, SerializedObjectIdentifier&) override {}
    void SerializedIDToInstanceID(const SerializedObjectIdentifier&, int32_t&) override {}
    int32_t GetInstanceIDFromPathAndFileID(const char* path, int64_t localID) override
    {
        if (std::strcmp(path, kDefaultResourcesPath) != 0)
            return 0;
        return localID == 10404 ? spriteID : localID == 10403 ? textureID
                                                              : 0;
    }
    void LoadObjectsThreaded(const int32_t*, int32_t) override {}
    int32_t LoadFileCompletely(const char*) override { return 0; }
};

// One immediate-mode quad as the device received it: colour, then per corner UV and position.
struct Quad
{
    float color[4] = {};
    float uv[4][2] = {};
    float pos[4][2] = {};
    float X() const { return pos[0][0]; }
    float Y() const { return pos[0][1]; }
    float W() const { return pos[2][0] - pos[0][0]; }
    float H() const { return pos[2][1] - pos[0][1]; }
};

class SplashScreenTest : public SpriteTest
{
protected:
    void SetUp() override
    {
        SpriteTest::SetUp();
        UninstallMeshGfxServices();
        ResetStartupSplash();
        s_Now = 0.0;
        s_States = &states;
        GlobalCallbacks::Get().splashScreenStateChanged.Register(&RecordState);
        PlayerSettings::InitializeClass();
        settings = Make<PlayerSettings>();
        SetGlobalManager(kPlayerSettingsSlot, settings);
        splash().m_SplashScreenAnimation = 0;
        splash().m_SplashScreenOverlayOpacity = 0.0f;
        splash().m_SplashScreenBackgroundColor = ColorRGBAf(0.2f, 0.4f, 0.6f, 1.0f);
        device.Caps().forceClearByDrawing = false;

        // Not the test's own objects: releasing the splash destroys them, else the tear-down does.
        device.Caps().npotSupport = 0;
        device.Caps().hasScissoredClear = true;
        logoTexture = CreateObjectFromCode<Texture2D>(kInitAfterLoadInstantiate);
        ASSERT_TRUE(logoTexture->InitTexture(256, 128, kTexFormatRGBA32, 0, 1, 1, nullptr, 2));
        engineLogo = CreateObjectFromCode<Sprite>(kInitAfterLoadInstantiate);
        engineLogo->SetRect(Rectf{0, 0, 256, 64});
        engineLogo->GetRenderData().texture = logoTexture;
        engineLogo->GetRenderData().textureRect = Rectf{0, 64, 256, 64};
        resources.spriteID = engineLogo->GetInstanceID();
        resources.textureID = logoTexture->GetInstanceID();
        GetBuiltinResourceManager().InitializeResources();
    }
    void TearDown() override
    {
        GetBuiltinResourceManager().UnloadAll();
        ResetStartupSplash();
        SetGlobalManager(kPlayerSettingsSlot, nullptr);
        GlobalCallbacks::Get().splashScreenStateChanged.Unregister(&RecordState);
        s_States = nullptr;
        InstallMeshGfxServices();
        SpriteTest::TearDown();
    }

    SplashScreenSettings& splash() { return settings->m_SplashScreen; }

    // A project logo: a sprite of the given rectangle on its own texture.
    Sprite* MakeLogo(const Rectf& rect)
    {
        Texture2D* texture = MakeTexture(512, 512);
        Sprite* sprite = Make<Sprite>();
        sprite->SetRect(rect);
        sprite->GetRenderData().texture = texture;
        sprite->GetRenderData().textureRect = rect;
        return sprite;
    }
    void AddLogo(Sprite* sprite, float duration) { splash().m_SplashScreenLogos.push_back(SplashScreenLogo{SpritePPtr{sprite->GetInstanceID()}, duration}); }

    // One overlay at the given time: the quads it drew, the first being the background.
    std::vector<Quad> FrameAt(double time)
    {
        s_Now = time;
        device.ClearLog();
        DrawSplashOverlay();
        return Quads();
    }
    std::vector<Quad> Quads() const
    {
        std::vector<Quad> quads;
        int corner = 0;
        for (const GfxCall& call : device.Calls())
        {
            auto f = [&](size_t i) { return std::stof(call.args[i]); };
            if (call.name == "ImmediateBegin")
            {
                quads.emplace_back();
                corner = 0;
            }
            else if (call.name == "ImmediateColor")
                for (int i = 0; i < 4; ++i)
                    quads.back().color[i] = f(size_t(i));
            else if (call.name == "ImmediateTexCoordAll")
            {
                quads.back().uv[corner][0] = f(0);
                quads.back().uv[corner][1] = f(1);
            }
            else if (call.name == "ImmediateVertex")
            {
                quads.back().pos[corner][0] = f(0);
                quads.back().pos[corner][1] = f(1);
                ++corner;
            }
        }
        return quads;
    }

    PlayerSettings* settings = nullptr;
    Sprite* engineLogo = nullptr;
    Texture2D* logoTexture = nullptr;
    std::vector<int32_t> states;
    FixedScreen screen;
    ScopedSlotInstall<ScreenManager> installScreen{gScreenManagerInstance, &screen};
    ScopedSlotInstall<TimeSinceStartupFunction> installClock{gTimeSinceStartup, &Now};
    LogoResources resources;
    ScopedSlotInstall<IPersistentManager> installResources{gPersistentManager, &resources};
};

void ExpectRect(const Quad& q, float x, float y, float w, float h, const char* what)
{
    const float tolerance = 0.01f;
    EXPECT_NEAR(q.X(), x, tolerance) << what;
    EXPECT_NEAR(q.Y(), y, tolerance) << what;
    EXPECT_NEAR(q.W(), w, tolerance) << what;
    EXPECT_NEAR(q.H(), h, tolerance) << what;
}
} // namespace

TEST_F(SplashScreenTest, WithoutLogosTheEngineLogoShowsTwoSecondsThenFadesHalfASecond)
{
    EXPECT_TRUE(ShouldShowSplash());
    EXPECT_FALSE(IsSplashFinished());
    EXPECT_EQ(GetSplashState(), kSplashNotStarted);

    // 1920 x 1080: m = 1080, logo area (210, 0, 1500, 1080); the engine logo alone sits in the
    // middle band (210, 540 - 113.4, 1500, 226.8), fitted to its aspect of 4.
    std::vector<Quad> quads = FrameAt(0.0);
    EXPECT_EQ(states, std::vector<int32_t>({1}));
    ASSERT_EQ(quads.size(), 1u); // the logo fades in from its start: alpha 0 at first
    quads = FrameAt(0.8);
    ASSERT_EQ(quads.size(), 2u);
    ExpectRect(quads[0], 0, 0, 1920, 1080, "background");
    const float bandH = 0.21f * 1080, logoW = std::min(1500.0f, bandH * 4), logoH = std::min(bandH, 1500.0f / 4);
    ExpectRect(quads[1], 210 + 750 - logoW / 2, 540 - 0.105f * 1080 + bandH / 2 - logoH / 2, logoW, logoH, "engine logo");
    // The engine logo's texture rectangle over its 256 x 128 texture; white on the light style.
    EXPECT_FLOAT_EQ(quads[1].uv[0][1], 0.5f);
    EXPECT_FLOAT_EQ(quads[1].uv[2][0], 1.0f);
    EXPECT_FLOAT_EQ(quads[1].uv[2][1], 1.0f);
    EXPECT_FLOAT_EQ(quads[1].color[0], 0.5f);
    EXPECT_FLOAT_EQ(quads[1].color[3], 0.5f); // alpha (0.8 - 0) / 0.8 = 1, halved for the shader

    FrameAt(1.999);
    EXPECT_EQ(GetSplashState(), kSplashShowingLogos);
    EXPECT_FALSE(IsSplashFadingOrDone());
    quads = FrameAt(2.0);
    EXPECT_EQ(GetSplashState(), kSplashFadingOut);
    EXPECT_TRUE(IsSplashFadingOrDone());
    ASSERT_EQ(quads.size(), 1u);         // no logo while fading
    EXPECT_EQ(device.Count("Clear"), 0); // no clear once fading

    // Half way: t = 2 x 0.25 = 0.5, smoothstep 0.5, so the background's alpha is halved.
    quads = FrameAt(2.25);
    ASSERT_EQ(quads.size(), 1u);
    EXPECT_NEAR(quads[0].color[3], 0.5f * 0.5f, 1e-5f);
    EXPECT_FALSE(IsSplashFinished());

    s_Now = 2.5;
    EXPECT_TRUE(IsSplashFinished());
    EXPECT_EQ(states, std::vector<int32_t>({1, 2, 3}));
    // Finished: the next overlay draws nothing and releases the engine logo's sprite and texture.
    const int32_t spriteID = engineLogo->GetInstanceID(), textureID = logoTexture->GetInstanceID();
    quads = FrameAt(2.6);
    EXPECT_TRUE(quads.empty());
    EXPECT_EQ(FindObjectInMap(spriteID), nullptr);
    EXPECT_EQ(FindObjectInMap(textureID), nullptr);
}

TEST_F(SplashScreenTest, AShortLogoShowsTwoSecondsWithTheEngineLogoBelow)
{
    Sprite* logo = MakeLogo(Rectf{0, 0, 200, 100});
    AddLogo(logo, 0.5f);
    std::vector<Quad> quads = FrameAt(0.0);
    quads = FrameAt(1.0);
    ASSERT_EQ(quads.size(), 3u);
    const float m = 1080, x = 210, w = 1500, h = 1080;
    // The project logo in the upper half, scale 0.8, aligned to the rectangle's start: the box
    // is (1200, 432), the aspect 2 fits (864, 432).
    ExpectRect(quads[1], x + w / 2 - 864 / 2.0f, 540 + 432 / 2.0f - 432 / 2.0f, 864, 432, "project logo");
    EXPECT_FLOAT_EQ(quads[1].uv[2][0], 200 / 512.0f);
    // The engine logo below, centred in (210, 0.15h + 0.125h - 0.105m, 1500, 0.21m), aspect 4.
    const float bandY = 0.15f * h + 0.125f * h - 0.105f * m, bandH = 0.21f * m;
    ExpectRect(quads[2], x + w / 2 - bandH * 4 / 2, bandY + bandH / 2 - bandH / 2, bandH * 4, bandH, "engine logo below");

    FrameAt(1.99);
    EXPECT_EQ(GetSplashState(), kSplashShowingLogos);
    FrameAt(2.0);
    EXPECT_EQ(GetSplashState(), kSplashFadingOut);
}

TEST_F(SplashScreenTest, TheEngineLogoListedAmongTheLogosIsNeverAlsoDrawnBelow)
{
    Sprite* logo = MakeLogo(Rectf{0, 0, 100, 100});
    AddLogo(logo, 2.0f);
    AddLogo(engineLogo, 3.0f);
    splash().m_SplashScreenLogoStyle = 0; // dark: the engine logo is black
    FrameAt(0.0);
    std::vector<Quad> quads = FrameAt(1.0);
    ASSERT_EQ(quads.size(), 2u);
    // Alone, the project logo fills the logo area at scale 0.8: a square of 864.
    ExpectRect(quads[1], 210 + 750 - 432, 540 - 432, 864, 864, "project logo");

    quads = FrameAt(2.0); // the engine logo starts where it is listed
    quads = FrameAt(3.0);
    ASSERT_EQ(quads.size(), 2u);
    const float bandH = 0.21f * 1080;
    ExpectRect(quads[1], 960 - bandH * 2, 540 - bandH / 2, bandH * 4, bandH, "engine logo in its turn");
    EXPECT_FLOAT_EQ(quads[1].color[0], 0.0f);
    FrameAt(4.99);
    EXPECT_EQ(GetSplashState(), kSplashShowingLogos);
    FrameAt(5.0);
    EXPECT_EQ(GetSplashState(), kSplashFadingOut);
}

TEST_F(SplashScreenTest, ZoomedLogosShrinkTowardsTheirSizeAndFadeAtBothEnds)
{
    splash().m_SplashScreenAnimation = 1; // logo zoom 0.6
    splash().m_ShowVexalSplashLogo = false;
    AddLogo(MakeLogo(Rectf{0, 0, 100, 100}), 4.0f);
    FrameAt(0.0);
    // At 3.6 s of 4: alpha min(0.4, 3.6) / 0.8 = 0.5; zoom f = 1 / (0.4 x 0.6 x 0.05 + 1).
    const std::vector<Quad> quads = FrameAt(3.6);
    ASSERT_EQ(quads.size(), 2u);
    const float f = 1.0f / (0.4f * 0.6f * 0.05f + 1.0f), side = f * 0.8f * 1080;
    ExpectRect(quads[1], 960 - side / 2, 540 - side / 2, side, side, "zoomed logo");
    EXPECT_NEAR(quads[1].color[3], 0.5f * 0.5f, 1e-5f);
}

TEST_F(SplashScreenTest, PausingStopsTheTimelineAndResumingContinuesWhereItStood)
{
    FrameAt(0.0);
    FrameAt(1.0);
    s_Now = 1.0;
    SetSplashPaused(true);
    FrameAt(30.0);
    EXPECT_FALSE(IsSplashFinished());
    EXPECT_EQ(GetSplashState(), kSplashShowingLogos);
    s_Now = 30.0;
    SetSplashPaused(false);
    FrameAt(30.99);
    EXPECT_EQ(GetSplashState(), kSplashShowingLogos); // 1.99 s of the logo's 2 have run
    FrameAt(31.0);
    EXPECT_EQ(GetSplashState(), kSplashFadingOut);
}

TEST_F(SplashScreenTest, TheBackgroundColourClearsTheScreenTintedByTheOverlayAndLinearised)
{
    struct Case
    {
        ColorRGBAf color;
        int32_t style;
        float opacity;
        int32_t colorSpace;
    };
    const Case cases[] = {
        {ColorRGBAf(0.2f, 0.4f, 0.6f, 0.3f), 1, 0.0f, 0},
        {ColorRGBAf(0.8f, 0.6f, 0.2f, 1.0f), 1, 1.0f, 0},  // brightest 0.8 darkened
        {ColorRGBAf(0.2f, 0.6f, 0.7f, 1.0f), 0, 0.5f, 0},  // darkest 0.2 lightened by half
        {ColorRGBAf(0.3f, 0.6f, 0.02f, 1.0f), 1, 0.0f, 1}, // linear space
    };
    for (const Case& c : cases)
    {
        ResetStartupSplash();
        splash().m_SplashScreenBackgroundColor = c.color;
        splash().m_SplashScreenLogoStyle = c.style;
        splash().m_SplashScreenOverlayOpacity = c.opacity;
        settings->m_ActiveColorSpace = c.colorSpace;
        float rgb[3] = {c.color.r, c.color.g, c.color.b};
        if (c.opacity > 0 && c.style == 1)
        {
            const float m = std::max({rgb[0], rgb[1], rgb[2]}), k = (1 - 0.5f / m) * c.opacity;
            for (float& v : rgb)
                v = v * (1 - k);
        }
        else if (c.opacity > 0)
        {
            const float m = std::min({rgb[0], rgb[1], rgb[2]}), k = (1 - 0.5f / (1 - m)) * c.opacity;
            for (float& v : rgb)
                v = k + v * (1 - k);
        }
        if (c.colorSpace == 1)
            for (float& v : rgb)
                v = v <= 0.04045f ? v / 12.92f : std::pow((v + 0.055f) / 1.055f, 2.4f);
        const std::vector<Quad> quads = FrameAt(1.0);
        ASSERT_EQ(device.Count("Clear"), 1);
        const GfxCall& clear = *std::find_if(device.Calls().begin(), device.Calls().end(), [](const GfxCall& call) { return call.name == "Clear"; });
        EXPECT_EQ(clear.args[0], "7");
        const std::string expected = "(" + gfx_recording::Arg(rgb[0]) + "," + gfx_recording::Arg(rgb[1]) + "," + gfx_recording::Arg(rgb[2]) + ",1)";
        EXPECT_EQ(clear.args[1], expected) << c.color.r << " style " << c.style;
        ASSERT_FALSE(quads.empty());
        EXPECT_NEAR(quads[0].color[0], rgb[0] * 0.5f, 1e-5f);
        EXPECT_NEAR(quads[0].color[3], 0.5f, 1e-5f);
    }
    settings->m_ActiveColorSpace = 0;
}

TEST_F(SplashScreenTest, APortraitBackgroundIsUsedOnlyWithALandscapeOne)
{
    screen.width = 1080;
    screen.height = 1920;
    Texture2D* portrait = MakeTexture(64, 64);
    Texture2D* landscape = MakeTexture(64, 64);
    splash().m_SplashScreenBackgroundPortrait.instanceID = portrait->GetInstanceID();
    splash().m_SplashScreenBackgroundPortraitAspect = 1080.0f / 1920.0f;
    splash().m_SplashScreenBackgroundPortraitUvs = Rectf{0.5f, 0.5f, 0.5f, 0.5f};
    splash().m_SplashScreenBackgroundLandscapeUvs = Rectf{0.0f, 0.0f, 1.0f, 1.0f};

    // Portrait alone: no background texture, the white one over the whole UV range, in colour.
    std::vector<Quad> quads = FrameAt(1.0);
    ASSERT_FALSE(quads.empty());
    EXPECT_FLOAT_EQ(quads[0].uv[0][0], 0.0f);
    EXPECT_FLOAT_EQ(quads[0].uv[2][0], 1.0f);
    EXPECT_NEAR(quads[0].color[0], 0.2f * 0.5f, 1e-5f);

    // With a landscape one too, the narrow screen takes the portrait texture at its base UVs
    // (its aspect matches the screen), drawn white.
    splash().m_SplashScreenBackgroundLandscape.instanceID = landscape->GetInstanceID();
    ResetStartupSplash();
    quads = FrameAt(1.0);
    ASSERT_FALSE(quads.empty());
    EXPECT_FLOAT_EQ(quads[0].uv[0][0], 0.5f);
    EXPECT_FLOAT_EQ(quads[0].uv[2][1], 1.0f);
    EXPECT_FLOAT_EQ(quads[0].color[0], 0.5f);

    // A wide screen takes the landscape one; aspect 1 on 1920 x 1080 shows the middle 9/16 of its height.
    screen.width = 1920;
    screen.height = 1080;
    ResetStartupSplash();
    quads = FrameAt(1.0);
    ASSERT_FALSE(quads.empty());
    EXPECT_NEAR(quads[0].uv[0][1], (1 - 1080.0f / 1920.0f) / 2, 1e-5f);
    EXPECT_NEAR(quads[0].uv[2][1] - quads[0].uv[0][1], 1080.0f / 1920.0f, 1e-5f);
}

TEST_F(SplashScreenTest, WithTheSplashOffNothingStartsAndItCountsAsFinished)
{
    splash().m_ShowVexalSplashScreen = false;
    EXPECT_FALSE(ShouldShowSplash());
    EXPECT_TRUE(IsSplashFinished());
    EXPECT_TRUE(FrameAt(1.0).empty());
    EXPECT_EQ(GetSplashState(), kSplashNotStarted);
    EXPECT_TRUE(states.empty());
}
