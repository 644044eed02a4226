// The band visualisers, the spectrum bars of the options screen and its resolution settings.
#include <gtest/gtest.h>
#include <algorithm>
#include <cmath>
#include <string>
#include "Managed/Packages/Tween/TweenKit.h"
#include "Managed/Game/GameLiterals.h"
#include "Managed/Game/Level/LevelTypes.h"
#include "Managed/Game/Menus/MenuTypes.h"
#include "Managed/Game/Tests/GameFakeEngine.h"

namespace gametests
{
namespace
{
using namespace Brellix::Game;
using VexalEngine::GameObject;
using VexalEngine::Rigidbody2D;
using VexalEngine::Transform;
using VexalEngine::Resolution;

class GameBandsAndScreen : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InstallGameFakes();
        Fake().Clear();
    }
    void TearDown() override { PauseManager::Instance = nullptr; }
    static float Height(Component* bar) { return Fake().poses[TransformOf(bar)].localScale[1]; }
    static size_t CountCalls(const std::string& start)
    {
        return size_t(std::count_if(Fake().calls.begin(), Fake().calls.end(), [&](const std::string& call) { return call.rfind(start, 0) == 0; }));
    }
    // Resolution options as the settings screen holds them, started: the list built from the
    // screen's modes, options entering from x 10 and leaving to x -10.
    static ResolutionOptions* StartedOptions()
    {
        Fake().cloneObjects = true;
        auto* options = AddTo<ResolutionOptions>(MakeGameObject("Options"));
        options->fullScreenToggle = NewLive<UIToggle>();
        options->panelBehaviour = NewLive<VexalEngine::Behaviour>();
        GameObject* prefab = MakeGameObject("Option");
        AddTo<UIText>(prefab);
        options->optionPrefab = prefab;
        options->optionParent = static_cast<Brellix::Game::Transform*>(MakeGameObject("Parent")->get_transform());
        options->leftPosition = static_cast<Brellix::Game::Transform*>(MakeGameObject("Left")->get_transform());
        options->rightPosition = static_cast<Brellix::Game::Transform*>(MakeGameObject("Right")->get_transform());
        options->leftPosition->set_position(Vector3{-10.0f, 0.0f, 0.0f});
        options->rightPosition->set_position(Vector3{10.0f, 0.0f, 0.0f});
        options->Start();
        Fake().cloneObjects = false;
        return options;
    }
};

TEST_F(GameBandsAndScreen, AClampedBarIsCappedOnlyOnItsBufferedBand)
{
    auto* bar = AddTo<ClampedBandBar>(MakeGameObject("Bar"));
    bar->spectrum = NewLive<SpectrumBands>();
    bar->band = 3;
    bar->startScale = 1.0f;
    bar->scaleMultiplier = 10.0f;
    bar->maxStretch = 4.0f;
    bar->spectrum->freqBand->Elements()[3] = 2.0f;
    bar->spectrum->bandBuffer->Elements()[3] = 2.0f;
    bar->Update();
    EXPECT_FLOAT_EQ(Height(bar), 21.0f) << "raw: 2 x 10 + 1, past the cap";
    bar->useBuffer = true;
    bar->Update();
    EXPECT_FLOAT_EQ(Height(bar), 5.0f) << "buffered: capped at 4, + 1";
    bar->band = 8;
    EXPECT_THROW(bar->Update(), vexrt::ManagedException);
}

TEST_F(GameBandsAndScreen, ABandBarStretchesWithItsBandAndGlowsGrey)
{
    auto* bar = AddTo<BandBar>(MakeGameObject("Bar"));
    auto* renderer = NewLive<VexalEngine::Renderer>();
    Fake().components[bar] = renderer;
    Fake().materials[renderer] = Bare<VexalEngine::Material>();
    bar->spectrum = NewLive<SpectrumBands>();
    bar->band = 1;
    bar->startScale = 0.5f;
    bar->scaleMultiplier = 2.0f;
    bar->spectrum->freqBand->Elements()[1] = 3.0f;
    bar->spectrum->audioBand->Elements()[1] = 0.25f;
    bar->Start();
    bar->Update();
    EXPECT_FLOAT_EQ(Height(bar), 6.5f);
    EXPECT_EQ((Fake().colours[{Fake().materials[renderer], kSecondColourProperty}]), (std::vector<float>{0.25f, 0.25f, 0.25f, 1.0f}));
}

TEST_F(GameBandsAndScreen, ALineGlowFadesFromBlackUntilTheTimerRunsAndKeepsTheTintsAlpha)
{
    auto* manager = NewLive<PauseManager>();
    PauseManager::Instance = manager;
    auto* glow = AddTo<LineBandGlow>(MakeGameObject("Glow"));
    auto* line = NewLive<LineRenderer>();
    Fake().components[glow] = line;
    auto* material = Bare<VexalEngine::Material>();
    Fake().materials[line] = material;
    glow->spectrum = NewLive<SpectrumBands>();
    glow->spectrum->audioBand->Elements()[0] = 0.5f;
    glow->intensityRange = Vector2{0.2f, 1.0f};
    glow->intensity = 2.0f;
    glow->colourLerpSpeed = 10.0f; // 0.02 s a frame: a fifth of the way
    glow->Start();
    glow->Update();
    // Low end 0: level 0.5, target (1, 1, 1, 0) x 0.5 x 2 = (1, 1, 1, 0); a fifth of it.
    const std::vector<float>& colour = Fake().colours[{material, kGlowColourProperty}];
    EXPECT_NEAR(colour[0], 0.2f, 1e-6f);
    EXPECT_EQ(colour[3], 0.0f);
    manager->timerRunning = true;
    glow->Update();
    // Level lerp(0.2, 1, 0.5) = 0.6, target 1.2: 0.2 + (1.2 - 0.2) / 5.
    EXPECT_NEAR(colour[0], 0.4f, 1e-6f);
    EXPECT_EQ(colour[3], 0.0f);
}

TEST_F(GameBandsAndScreen, SpectrumBarsRiseToTheirBinsAverageFallAtTheirSpeedAndWithoutBinsOnlyFall)
{
    auto* bars = AddTo<SpectrumBars>(MakeGameObject("Ring"));
    bars->barCount = 2;
    bars->bandPortion = 4.0f / 1024.0f; // two bins a bar
    bars->heights = FloatArray::New(2);
    bars->bars = TransformArray::New(2);
    for (int32_t i = 0; i < 2; ++i)
        bars->bars->Elements()[i] = NewLive<VexalEngine::Transform>();
    const float bins[] = {0.1f, 0.3f, 1.0f, 1.0f};
    std::copy(std::begin(bins), std::end(bins), bars->spectrum->Elements());
    bars->UpdateBars();
    EXPECT_NEAR(bars->heights->Elements()[0], 10.0f, 1e-5f) << "average 0.2 x 50";
    EXPECT_EQ(bars->heights->Elements()[1], 25.0f) << "50 capped at the top";
    EXPECT_NEAR(Fake().poses[bars->bars->Elements()[0]].localScale[1], 11.0f, 1e-5f);
    bars->spectrum->Elements()[0] = bars->spectrum->Elements()[1] = 0.0f;
    bars->UpdateBars();
    EXPECT_NEAR(bars->heights->Elements()[0], 9.8f, 1e-5f) << "falls 10 a second";

    bars->barCount = 8;
    bars->bandPortion = 4.0f / 1024.0f; // fewer bins than bars
    bars->heights = FloatArray::New(8);
    bars->bars = TransformArray::New(8);
    for (int32_t i = 0; i < 8; ++i)
        bars->bars->Elements()[i] = NewLive<VexalEngine::Transform>();
    bars->UpdateBars();
    EXPECT_NEAR(bars->heights->Elements()[7], -0.2f, 1e-6f);
}

// Each bar is set at (0, 0, 100) while the ring has turned i steps of 360/512 degrees about its
// up axis, and the later steps carry it on around the ring: bar i ends up turned by the 511 - i
// steps still to come. Each frame a bar's height is its sample times the scale, plus 2.
TEST_F(GameBandsAndScreen, ARingSpreadsItsBarsRoundItselfAndStretchesThemWithTheSamples)
{
    Fake().cloneObjects = true;
    GameObject* ringObject = MakeGameObject("Ring");
    auto* ring = AddTo<SpectrumRing>(ringObject);
    ring->bars = GameObjectArray::New(SpectrumRing::kBarCount);
    ring->barPrefab = MakeGameObject("Bar");
    FakePose& ringPose = Fake().poses[TransformOfObject(ringObject)];
    const double centre[3] = {2.0, -1.0, 4.0};
    for (int i = 0; i < 3; ++i)
        ringPose.position[i] = float(centre[i]);
    ring->Start();
    Fake().cloneObjects = false;

    const double kPi = 3.14159265358979323846;
    const double ax = 0.0 - centre[0], ay = 0.0 - centre[1], az = 100.0 - centre[2];
    for (int32_t i : {0, 1, 100, 255, 256, 510, 511})
    {
        SCOPED_TRACE(i);
        GameObject* bar = ring->bars->Elements()[i];
        ASSERT_NE(bar, nullptr);
        EXPECT_NE(bar, ring->barPrefab) << "a clone of its own";
        EXPECT_EQ(Fake().names[bar], "Bar " + std::to_string(i));
        EXPECT_EQ(Fake().parents[TransformOfObject(bar)], TransformOfObject(ringObject));
        // A turn of a about the up axis takes (x, y, z) to (x cos a + z sin a, y, z cos a - x sin a).
        const double a = -0.703125 * double(511 - i) * kPi / 180.0;
        const FakePose& pose = Fake().poses[TransformOfObject(bar)];
        EXPECT_NEAR(pose.position[0], centre[0] + ax * std::cos(a) + az * std::sin(a), 0.05);
        EXPECT_NEAR(pose.position[1], centre[1] + ay, 0.05);
        EXPECT_NEAR(pose.position[2], centre[2] + az * std::cos(a) - ax * std::sin(a), 0.05);
    }
    EXPECT_NE(ring->bars->Elements()[0], ring->bars->Elements()[1]);

    ring->heightScale = 4.0f;
    ring->analyser = NewLive<SpectrumBands>();
    ring->analyser->samples = FloatArray::New(3);
    const float samples[] = {0.0f, 0.25f, 1.5f};
    std::copy(std::begin(samples), std::end(samples), ring->analyser->samples->Elements());
    ring->Update();
    for (int32_t i = 0; i < 3; ++i)
    {
        const FakePose& pose = Fake().poses[TransformOfObject(ring->bars->Elements()[i])];
        EXPECT_FLOAT_EQ(pose.localScale[0], 1.0f);
        EXPECT_FLOAT_EQ(pose.localScale[1], samples[i] * 4.0f + 2.0f) << i;
        EXPECT_FLOAT_EQ(pose.localScale[2], 1.0f);
    }
    EXPECT_FLOAT_EQ(Fake().poses[TransformOfObject(ring->bars->Elements()[3])].localScale[1], 1.0f) << "no sample, left as it was";
}

TEST_F(GameBandsAndScreen, TheResolutionsAreListedOnceInOrderAndOnlyApplyingReloadsTheScene)
{
    Fake().screenModes = {{1280, 720, 60}, {800, 600, 60}, {1280, 720, 60}, {1280, 720, 30}, {800, 480, 75}};
    ResolutionArray* modes = DistinctSortedModes(VexalEngine::Screen::get_resolutions());
    std::vector<std::array<int32_t, 3>> listed;
    for (uint32_t i = 0; i < modes->Length(); ++i)
        listed.push_back({modes->Elements()[i].get_width(), modes->Elements()[i].get_height(), modes->Elements()[i].get_refreshRate()});
    EXPECT_EQ(listed, (std::vector<std::array<int32_t, 3>>{{800, 480, 75}, {800, 600, 60}, {1280, 720, 30}, {1280, 720, 60}}));

    auto* options = AddTo<ResolutionOptions>(MakeGameObject("Options"));
    options->fullScreenToggle = NewLive<UIToggle>();
    options->fullScreenToggle->m_IsOn = true;
    options->ToggleFullScreen();
    EXPECT_EQ(Fake().calls, (std::vector<std::string>{"set_fullScreen 1"})) << "no reload";
    options->selectedResolution = modes->Elements()[1];
    options->Apply();
    EXPECT_EQ(Fake().calls, (std::vector<std::string>{"set_fullScreen 1", "SetResolution 800 600 1 0", "LoadScene 3"}));
}

// A screen reporting one mode keeps that mode's label in place whichever way the player steps,
// and applying it still sets that mode; with no mode, a step reports the empty list.
TEST_F(GameBandsAndScreen, AResolutionListOfOneModeKeepsItsLabelWhenStepped)
{
    Fake().screenModes = {{800, 600, 60}};
    Fake().currentMode = {800, 600, 60};
    ResolutionOptions* options = StartedOptions();
    ASSERT_EQ(options->options->get_Count(), 1);
    auto* shown = static_cast<Brellix::Game::Transform*>(options->options->get_Item(0)->get_transform());
    for (void (ResolutionOptions::*step)() : {&ResolutionOptions::Previous, &ResolutionOptions::Next})
    {
        (options->*step)();
        for (int frame = 1; frame <= 10 && Tweening::TweenKit::s_Runner; ++frame)
            Tweening::TweenKit::s_Runner->Step(Tweening::kNormalUpdate, frame, 0.05f, 0.05f);
        EXPECT_EQ(options->index, 0);
        EXPECT_TRUE(Vector3::op_Equality(shown->get_localPosition(), Vector3{0, 0, 0})) << shown->get_position().x;
    }
    Fake().calls.clear();
    options->Apply();
    EXPECT_EQ(Fake().calls.front(), "SetResolution 800 600 3 0");

    options->options = GameObjectList::Create();
    options->resolutions = ResolutionArray::New(0);
    bool raised = false;
    try
    {
        options->Next();
    }
    catch (const vexrt::ManagedException&)
    {
        raised = true;
    }
    EXPECT_TRUE(raised);
}

// Applying a size reloads the scene, closing the menu; the reloaded scene's options open the
// menu again a frame on, once its panels have registered, so the player is back on them. A
// scene started without an Apply before it leaves the menu shut.
TEST_F(GameBandsAndScreen, TheMenuReloadedByApplyOpensOnTheOptionsAgain)
{
    Fake().screenModes = {{800, 600, 60}};
    Fake().currentMode = {800, 600, 60};
    auto* navigation = NewLive<MenuNavigation>();
    MenuNavigation::Instance = navigation;
    GameObject* toggleObject = MakeGameObject("MenuToggle");
    navigation->menuButton = AddTo<Selectable>(toggleObject);
    auto* toggle = AddTo<MainMenu>(toggleObject);
    toggle->button = navigation->menuButton;
    auto* list = NewLive<MainMenu>();
    list->buttons = SelectableArray::New(0);
    list->buttonElements = MainMenuArray::New(0);
    MainMenu::panel1 = list;

    StartedOptions(); // whatever an earlier case's Apply left
    Fake().calls.clear();
    StartedOptions();
    EXPECT_EQ(CountCalls("StartCoroutine"), 0u) << "no Apply came before";
    ResolutionOptions* applied = StartedOptions();
    applied->Apply();
    ASSERT_EQ(CountCalls("LoadScene"), 1u);

    Fake().calls.clear();
    StartedOptions();
    ASSERT_EQ(CountCalls("StartCoroutine"), 1u);
    EXPECT_TRUE(vexrt::IEnumerator::MoveNext(Fake().lastRoutine)) << "waits a frame first";
    EXPECT_FALSE(toggle->isOpen);
    EXPECT_FALSE(vexrt::IEnumerator::MoveNext(Fake().lastRoutine));
    EXPECT_TRUE(toggle->isOpen) << "the menu opens again";

    Fake().calls.clear();
    StartedOptions();
    EXPECT_EQ(CountCalls("StartCoroutine"), 0u) << "the next start after is a scene's own";
    MainMenu::panel1 = nullptr;
    MenuNavigation::Instance = nullptr;
}
} // namespace
} // namespace gametests
