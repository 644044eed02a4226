#include "Classes/RenderPluginDelegate.h"
#include "Classes/ShellAssert.h"
#include "Classes/Tests/ShellTestSupport.h"
#include "Classes/UI/OrientationSupport.h"
#include "Classes/UI/VexalView.h"

namespace
{
using namespace shelltest;
using host::app::AffineTransform;
using host::app::Application;
using host::app::GetMainScreen;

TEST(OrientationSupportTest, RotationTableAndUnhandledOrientations)
{
    struct Case
    {
        int from;
        double degrees;
        int to;
    };
    const Case cases[] = {{1, 90, 3}, {2, 90, 4}, {3, 90, 2}, {4, 90, 1}, {1, -90, 4}, {4, -90, 2}, {3, -90, 1}, {1, 180, 2}, {3, -180, 4}, {4, 180, 3}, {2, 0, 2}};
    for (const Case& c : cases)
        EXPECT_EQ(OrientationAfterTransform(c.from, AffineTransform::Rotation(c.degrees * M_PI / 180)), c.to) << c.from << " " << c.degrees;
    // a = 0, b = -1 is a turn of -90 degrees.
    EXPECT_EQ(OrientationAfterTransform(1, AffineTransform{0, -1, 1, 0, 0, 0}), 4);
    EXPECT_EQ(ToInterfaceOrientation(5), 1);
    EXPECT_EQ(ToContentOrientation(3), 3);
}

TEST(OrientationSupportTest, TransformsBetweenOrientationsComposeToTheTable)
{
    for (int from = 1; from <= 4; ++from)
        for (int to = 1; to <= 4; ++to)
            EXPECT_EQ(OrientationAfterTransform(from, TransformBetweenOrientations(from, to)), to) << from << "->" << to;
}

class OrientationTest : public ShellTest
{
};

TEST_F(OrientationTest, UnhandledAndUnexpectedRotationsAreReported)
{
    ScopedTestHook<void(const char*, int, const char*)> observer(gShellAssertionObserverHook, &RecordAssertion);
    EXPECT_EQ(OrientationAfterTransform(0, AffineTransform::Rotation(M_PI)), 0);
    EXPECT_TRUE(Printed("rotation unhandled: 180\n"));
    EXPECT_EQ(OrientationAfterTransform(1, AffineTransform::Rotation(M_PI / 4)), 1);
    ASSERT_EQ(world.assertions.size(), 1u);
}

TEST_F(OrientationTest, ControllerOrientationFromTheScreenOrigin)
{
    host::app::Window window(GetMainScreen().GetBounds());
    host::app::View view;
    host::app::ViewController controller;
    controller.SetView(&view);
    window.AddSubview(&view);
    const int expected[5] = {0, 1, 2, 3, 4};
    for (int o = 1; o <= 4; ++o)
    {
        GetMainScreen().SetInterfaceOrientation(o);
        EXPECT_EQ(ComputeViewControllerOrientation(&controller), expected[o]);
    }
}

TEST_F(OrientationTest, OrientViewSwapsTheBoundsForAQuarterTurn)
{
    host::app::ViewController controller;
    host::app::View view({{0, 0}, {375, 667}});
    OrientView(&controller, &view, 3);
    EXPECT_NEAR(view.GetBounds().size.width, 667, 1e-9);
    EXPECT_NEAR(view.GetBounds().size.height, 375, 1e-9);
    OrientView(&controller, &view, 1);
    EXPECT_NEAR(view.GetBounds().size.width, 375, 1e-9);
}

// The screen manager's orientation requests, scripted.
struct FakeScreenManager : ShellScreenManager
{
    bool pending = false, allowedChanged = false, autorotate = false;
    int effective = 1;
    unsigned allowed = 30;
    int acknowledged = 0;
    std::vector<int> requested;
    void RequestOrientation(int o) override { requested.push_back(o); }
    bool IsOrientationRequestPending() override { return pending; }
    bool HaveAllowedOrientationsChanged() override { return allowedChanged; }
    void AcknowledgeOrientationRequest() override
    {
        pending = allowedChanged = false;
        ++acknowledged;
    }
    bool GetRequestedAutorotation() override { return autorotate; }
    int GetEffectiveOrientation() override { return autorotate ? 5 : effective; }
    bool IsAutorotationAllowedFor(int o) override { return (allowed >> o) & 1; }
};

// The splash and the game view are drawn at the display's content scale, which stands in for a
// screen that reports no scale of its own; both report their size in those pixels.
TEST_F(OrientationTest, TheSplashAndTheGameViewTakeTheDisplaysContentScale)
{
    struct SizeRecorder : FakeScreenManager
    {
        std::vector<std::pair<unsigned, unsigned>> sizes;
        int UpdateScreenSizeAndOrientation(unsigned width, unsigned height, int orientation) override
        {
            sizes.emplace_back(width, height);
            return orientation;
        }
    } screen;
    ScopedTestHook<ShellScreenManager> screenSlot(gShellScreenManagerHook, &screen);
    host::app::Screen& main = GetMainScreen();
    const double saved = main.GetScale();
    main.SetScale(0);
    VexalAppController controller;
    LaunchAndStart(controller);
    main.SetScale(saved);
    ASSERT_NE(controller.vexalView(), nullptr);
    EXPECT_DOUBLE_EQ(controller.vexalView()->GetContentScaleFactor(), 1.0);
    ASSERT_FALSE(screen.sizes.empty());
    const std::pair<unsigned, unsigned> points{unsigned(main.GetBounds().size.width), unsigned(main.GetBounds().size.height)};
    for (const auto& size : screen.sizes)
        EXPECT_TRUE(size == points || size == std::make_pair(points.second, points.first)) << size.first << "x" << size.second;
}

TEST_F(OrientationTest, FixedRequestSwitchesToTheLockedController)
{
    FakeScreenManager screen;
    ScopedTestHook<ShellScreenManager> screenSlot(gShellScreenManagerHook, &screen);
    VexalAppController controller;
    LaunchAndStart(controller);
    EXPECT_EQ(controller.rootViewController(), controller.viewControllerForOrientation(1));
    EXPECT_EQ(GetMainViewContentOrientation(), 1);

    screen.effective = 3;
    screen.pending = true;
    RunFrames(1);
    EXPECT_EQ(screen.acknowledged, 1);
    ASSERT_NE(controller.viewControllerForOrientation(3), nullptr);
    EXPECT_NE(dynamic_cast<VexalLandscapeRightOnlyViewController*>(controller.rootViewController()), nullptr);
    EXPECT_EQ(Application::Shared().GetStatusBarOrientation(), 3);
    EXPECT_EQ(GetMainViewContentOrientation(), 3);
    EXPECT_EQ(controller.interfaceOrientation(), 3);
    // The view now spans the landscape screen.
    EXPECT_EQ(controller.rootView()->GetBounds().size, (host::app::Size{667, 375}));
}

// The auto-rotating controller offers the orientations the screen manager allows, and is
// reported when asked without auto-rotation.
TEST_F(OrientationTest, TheDefaultControllerOffersTheAllowedOrientations)
{
    FakeScreenManager screen;
    ScopedTestHook<ShellScreenManager> screenSlot(gShellScreenManagerHook, &screen);
    ScopedTestHook<void(const char*, int, const char*)> observer(gShellAssertionObserverHook, &RecordAssertion);
    VexalDefaultViewController controller;
    screen.autorotate = true;
    screen.allowed = (1u << 1) | (1u << 3);
    EXPECT_EQ(controller.SupportedInterfaceOrientations(), 2u | 8u);
    EXPECT_TRUE(world.assertions.empty());
    screen.autorotate = false;
    controller.SupportedInterfaceOrientations();
    EXPECT_EQ(world.assertions, std::vector<std::string>{"VexalDefaultViewController should be used only if vexal is set to autorotate"});
}

// A platform rotation turns the content with the interface only into an orientation the root
// controller supports, and the rotation closes when the transition completes.
TEST_F(OrientationTest, APlatformRotationTurnsTheContentOnlyIntoASupportedOrientation)
{
    FakeScreenManager screen;
    screen.autorotate = true;
    screen.allowed = (1u << 1) | (1u << 3);
    ScopedTestHook<ShellScreenManager> screenSlot(gShellScreenManagerHook, &screen);
    VexalAppController controller;
    LaunchAndStart(controller);
    ASSERT_EQ(controller.rootViewController(), controller.viewControllerForOrientation(0));
    ASSERT_EQ(GetMainViewContentOrientation(), 1);
    auto* root = static_cast<VexalViewControllerBase*>(controller.rootViewController());

    host::app::TransitionCoordinator toUnsupported(AffineTransform::Rotation(-M_PI / 2)); // 1 -> 4
    root->ViewWillTransitionToSize({667, 375}, &toUnsupported);
    toUnsupported.Complete();
    EXPECT_EQ(GetMainViewContentOrientation(), 1);
    EXPECT_EQ(controller.interfaceOrientation(), 1);

    host::app::TransitionCoordinator toLandscape(AffineTransform::Rotation(M_PI / 2)); // 1 -> 3
    root->ViewWillTransitionToSize({667, 375}, &toLandscape);
    EXPECT_EQ(GetMainViewContentOrientation(), 3);
    EXPECT_EQ(controller.interfaceOrientation(), 3);
    EXPECT_TRUE(controller.vexalView()->viewIsRotating());
    toLandscape.Complete();
    EXPECT_FALSE(controller.vexalView()->viewIsRotating());
}

TEST_F(OrientationTest, AutorotationFollowsTheDeviceAndStaysUnacknowledgedWhileAllowed)
{
    FakeScreenManager screen;
    ScopedTestHook<ShellScreenManager> screenSlot(gShellScreenManagerHook, &screen);
    VexalAppController controller;
    LaunchAndStart(controller);

    screen.autorotate = true;
    screen.pending = true;
    Application::Shared().SetDeviceOrientation(4);
    RunFrames(1);
    EXPECT_EQ(controller.rootViewController(), controller.viewControllerForOrientation(0));
    EXPECT_EQ(GetMainScreen().GetInterfaceOrientation(), 4);
    EXPECT_EQ(GetMainViewContentOrientation(), 4);
    EXPECT_EQ(screen.acknowledged, 1);

    // A change of the allowed set that keeps the current orientation is not acknowledged.
    screen.allowedChanged = true;
    screen.allowed = (1u << 4) | (1u << 1);
    RunFrames(2);
    EXPECT_EQ(screen.acknowledged, 1);
    EXPECT_TRUE(screen.allowedChanged);
    // Leaving the allowed set replaces the controller and acknowledges.
    screen.allowed = 1u << 1;
    RunFrames(1);
    EXPECT_EQ(screen.acknowledged, 2);
    EXPECT_EQ(controller.rootViewController(), controller.viewControllerForOrientation(0));
}

TEST_F(OrientationTest, DefaultOrientationSettingBecomesTheFirstRequest)
{
    FakeScreenManager screen;
    ScopedTestHook<ShellScreenManager> screenSlot(gShellScreenManagerHook, &screen);
    const int32_t settings[] = {0, 1, 2, 3, 4, 7};
    const std::vector<int> expected = {1, 2, 4, 3, 5};
    for (int32_t setting : settings)
    {
        static int32_t current;
        current = setting;
        ShellEngine engine = MakeFakeEngine();
        engine.getDefaultScreenOrientation = [] { return current; };
        ScopedTestHook<const ShellEngine> engineSlot(gShellEngineHook, &engine);
        PlayerInitEngineAndScripting("/b");
    }
    EXPECT_EQ(screen.requested, expected);
}

class ViewTest : public ShellTest
{
};

TEST_F(ViewTest, SafeAreaInPixelsFromTheBottomLeft)
{
    VexalView view({{0, 0}, {812, 375}}, 3);
    view.SetSafeAreaInsets({0, 44, 21, 44});
    const SafeAreaPixels area = ComputeSafeAreaPixels(&view);
    EXPECT_EQ(area.x, 132u);
    EXPECT_EQ(area.y, 63u);
    EXPECT_EQ(area.width, 2172u);
    EXPECT_EQ(area.height, 1062u);
}

TEST_F(ViewTest, LayoutMarksTheSurfaceOnlyWhenTheSizeChanged)
{
    VexalAppController controller;
    LaunchAndStart(controller);
    VexalView* view = controller.vexalView();
    const int builds = view->surfaceBuildCount();
    view->LayoutSubviews();
    EXPECT_FALSE(view->shouldRecreateView());
    view->SetBounds({{0, 0}, {320, 480}});
    view->LayoutSubviews();
    EXPECT_TRUE(view->shouldRecreateView());
    const int loops = world.loops;
    RunFrames(1);
    EXPECT_EQ(view->surfaceBuildCount(), builds + 1);
    EXPECT_EQ(view->builtSurfaceWidth(), 640);
    EXPECT_FALSE(view->shouldRecreateView());
    // The rebuild fills the surface with an unpresented frame, then the frame itself runs.
    EXPECT_EQ(world.loops, loops + 2);
}

std::vector<std::string>* gRecreations = nullptr;

// Records the calls around the main display's rebuilds; the delegate asks for 2 samples.
struct RecreationWatcher : RenderPluginDelegate
{
    bool respondsTo(DelegateMethod) const override { return true; }
    void mainDisplayInited(VexalDisplaySurfaceBase* surface) override
    {
        gRecreations->push_back("inited");
        RenderPluginDelegate::mainDisplayInited(surface);
    }
    void onBeforeMainDisplaySurfaceRecreate(RenderingSurfaceParams* params) override
    {
        gRecreations->push_back("before");
        params->msaaSampleCount = 2;
    }
    void onAfterMainDisplaySurfaceRecreate() override { gRecreations->push_back("after"); }
};

TEST_F(ViewTest, TheRenderDelegateIsToldOfTheMainDisplayFirstAndMayChangeEachRebuildsRequest)
{
    std::vector<std::string> calls;
    gRecreations = &calls;
    ShellPlatformServices services = FakePlatform::kServices;
    services.recreateMainDisplaySurface = [](const RenderingSurfaceParams& params) {
        gRecreations->push_back("rebuilt with " + std::to_string(params.msaaSampleCount));
    };
    ScopedTestHook<const ShellPlatformServices> recording{gShellPlatformServicesHook, &services};
    VexalAppController controller;
    controller.setRenderDelegate(std::make_shared<RecreationWatcher>());
    LaunchAndStart(controller);
    // The first frame may rebuild again (nothing is built here to compare with).
    ASSERT_GE(calls.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(calls.begin(), calls.begin() + 4), (std::vector<std::string>{"inited", "before", "rebuilt with 2", "after"}));
    calls.clear();
    controller.vexalView()->SetBounds({{0, 0}, {320, 480}});
    controller.vexalView()->LayoutSubviews();
    RunFrames(1);
    EXPECT_EQ(calls, (std::vector<std::string>{"before", "rebuilt with 2", "after"}));
    gRecreations = nullptr;
}

TEST_F(ViewTest, BeforeTheDeviceExistsRecreationOnlyClearsTheMark)
{
    VexalView view({{0, 0}, {100, 100}}, 1);
    view.SetBounds({{0, 0}, {50, 50}});
    view.LayoutSubviews();
    ASSERT_TRUE(view.shouldRecreateView());
    view.recreateRenderingSurface();
    EXPECT_FALSE(view.shouldRecreateView());
    EXPECT_EQ(view.surfaceBuildCount(), 0);
}

TEST_F(ViewTest, StatusBarAnswersComeFromTheBundleInformation)
{
    VexalViewControllerBase controller;
    EXPECT_TRUE(controller.PrefersStatusBarHidden());
    EXPECT_EQ(controller.PreferredStatusBarStyle(), 0);
}

TEST_F(ViewTest, ViewControllerLifeCyclePostsNotifications)
{
    std::vector<std::string> names;
    host::app::GetDefaultNotificationCenter().AddObserver("", [&](const host::app::Notification& n) { names.push_back(n.name); });
    VexalLandscapeLeftOnlyViewController controller;
    EXPECT_EQ(controller.SupportedInterfaceOrientations(), 16u);
    controller.ViewWillLayoutSubviews();
    controller.ViewDidAppear(false);
    controller.ViewWillDisappear(false);
    EXPECT_EQ(names, (std::vector<std::string>{"kVexalViewWillLayoutSubviews", "kVexalViewDidAppear", "kVexalViewWillDisappear"}));
}
} // namespace
