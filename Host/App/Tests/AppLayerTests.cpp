#include <gtest/gtest.h>
#include <sys/stat.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>
#include "Host/App/Application.h"
#include "Host/App/Bundle.h"
#include "Host/App/Clock.h"
#include "Host/App/RunLoop.h"
#include "Tests/Fixtures/TemporaryFolder.h"

namespace
{
using namespace host::app;

TEST(RunLoopTest, PerformsRunOnALaterTurnAndMainQueueBlocksFirst)
{
    RunLoop loop;
    std::vector<std::string> order;
    loop.Perform([&] {
        order.push_back("perform");
        // Zero delay from inside a turn still waits for the next one.
        loop.Perform([&] { order.push_back("nested"); });
        loop.DispatchMain([&] { order.push_back("block2"); });
    });
    loop.DispatchMain([&] { order.push_back("block1"); });
    EXPECT_TRUE(loop.RunOnce());
    EXPECT_EQ(order, (std::vector<std::string>{"block1", "perform"}));
    EXPECT_TRUE(loop.RunOnce());
    EXPECT_EQ(order, (std::vector<std::string>{"block1", "perform", "block2", "nested"}));
    EXPECT_FALSE(loop.RunOnce());
    EXPECT_LT(loop.NextDeadline(), 0);
}

TEST(RunLoopTest, TimersFireInDeadlineOrderOnTheVirtualClock)
{
    RunLoop loop;
    std::vector<int> fired;
    int repeats = 0;
    loop.Perform([&] { fired.push_back(2); }, 0.5);
    loop.Perform([&] { fired.push_back(1); }, 0.25);
    RunLoop::TimerId cancelled = loop.AddTimer(0.1, false, [&] { fired.push_back(99); });
    RunLoop::TimerId repeating = loop.AddTimer(0.2, true, [&] {
        if (++repeats == 4)
            loop.Stop();
    });
    loop.InvalidateTimer(cancelled);
    loop.Run();
    EXPECT_EQ(fired, (std::vector<int>{1, 2}));
    EXPECT_DOUBLE_EQ(loop.Now(), 0.8);
    loop.InvalidateTimer(repeating);
    loop.Run();
    EXPECT_DOUBLE_EQ(loop.Now(), 0.8);
    EXPECT_EQ(repeats, 4);
}

TEST(ClockTest, TheRealClockCountsFromItsCreationNotFromTheMachinesStart)
{
    MonotonicClock clock;
    const double first = clock.Now();
    EXPECT_GE(first, 0.0);
    EXPECT_LT(first, 1.0);        // the machine has been up far longer
    clock.WaitUntil(first - 1.0); // a past time returns at once
    EXPECT_GE(clock.Now(), first);
}

TEST(RunLoopTest, RunEndsWhenNothingCanRunAgain)
{
    RunLoop loop;
    int ran = 0;
    loop.Perform([&] { ++ran; }, 3);
    loop.Run();
    EXPECT_EQ(ran, 1);
    EXPECT_DOUBLE_EQ(loop.Now(), 3);
}

TEST(DisplayLinkTest, TicksOncePerIntervalCappedByTheScreenRate)
{
    RunLoop loop;
    std::vector<double> stamps;
    DisplayLink link([&](DisplayLink& l) {
        stamps.push_back(l.GetTimestamp());
        if (stamps.size() == 4)
            loop.Stop();
    });
    link.SetMaximumFramesPerSecond(60);
    link.SetPreferredFramesPerSecond(120);
    EXPECT_DOUBLE_EQ(link.GetFrameInterval(), 1.0 / 60);
    link.SetPreferredFramesPerSecond(30);
    link.AddToRunLoop(loop);
    loop.Run();
    ASSERT_EQ(stamps.size(), 4u);
    EXPECT_DOUBLE_EQ(stamps[0], 0);
    EXPECT_NEAR(stamps[3], 3.0 / 30, 1e-12);
    EXPECT_EQ(link.GetTickCount(), 4u);
}

TEST(DisplayLinkTest, PausedOrInvalidatedLinksDoNotTick)
{
    RunLoop loop;
    int ticks = 0;
    DisplayLink link([&](DisplayLink& l) {
        ++ticks;
        // A link paused by its own action (as a frame does) is resumed by it.
        l.SetPaused(true);
        l.SetPaused(false);
    });
    link.AddToRunLoop(loop);
    loop.RunOnce();
    link.SetPaused(true);
    loop.GetClock().WaitUntil(1);
    loop.RunOnce();
    EXPECT_EQ(ticks, 1);
    EXPECT_LT(loop.NextDeadline(), 0);
    link.SetPaused(false);
    loop.RunOnce();
    EXPECT_EQ(ticks, 2);

    // Invalidated from inside another link's tick in the same turn.
    DisplayLink killer([&](DisplayLink&) { link.Invalidate(); });
    RunLoop other;
    killer.AddToRunLoop(other);
    link.AddToRunLoop(other);
    other.RunOnce();
    EXPECT_EQ(ticks, 2);
    EXPECT_FALSE(link.IsValid());
    EXPECT_EQ(other.GetDisplayLinkCount(), 1u);
}

TEST(BundleTest, ReadsTypedInformationAndResources)
{
    TemporaryFolder folder("vxhost-bundle");
    std::ofstream(folder.String() + "/Info.json") << R"({"CFBundleIdentifier":"com.example.game","UIStatusBarHidden":false,
        "Flag":"YES","Vexal_LoadingActivityIndicatorStyle":2,"UISupportedInterfaceOrientations":["A",3,"B"]})";
    std::ofstream(folder.String() + "/LaunchScreen.storyboardc") << "x";
    Bundle bundle = Bundle::Open(folder.String());
    EXPECT_EQ(bundle.GetBundleIdentifier(), "com.example.game");
    EXPECT_EQ(bundle.GetInfoBool("UIStatusBarHidden"), false);
    EXPECT_EQ(bundle.GetInfoBool("Flag"), true);
    EXPECT_EQ(bundle.GetInfoInt("Vexal_LoadingActivityIndicatorStyle"), 2);
    EXPECT_EQ(bundle.GetInfoString("Vexal_LoadingActivityIndicatorStyle"), std::nullopt);
    EXPECT_EQ(bundle.GetInfoStringArray("UISupportedInterfaceOrientations"), (std::vector<std::string>{"A", "B"}));
    EXPECT_FALSE(bundle.HasInfoKey("Missing"));
    EXPECT_EQ(bundle.GetInfoBool("Missing"), std::nullopt);
    EXPECT_FALSE(bundle.PathForResource("LaunchScreen", "storyboardc").empty());
    EXPECT_TRUE(bundle.PathForResource("LaunchScreen", "nib").empty());
}

TEST(BundleTest, MissingInformationIsAnEmptyTableAndABadOneIsReportedByName)
{
    TemporaryFolder folder("vxhost-bundle");
    const std::string info = folder.String() + "/Info.json";
    std::string error;
    EXPECT_FALSE(Bundle::Open(folder.String(), &error).HasInfoKey("x"));
    EXPECT_TRUE(error.empty());
    const struct
    {
        const char* what;
        std::function<void()> lay;
        std::string error;
    } cases[] = {
        {"not JSON", [&] { std::ofstream(info) << R"({"x": tru)"; }, info + ": Invalid value. at offset 9"},
        {"not an object", [&] { std::ofstream(info) << "[1,2]"; }, info + ": not a JSON object"},
        // Deep enough to overflow a recursive reader's stack.
        {"too deep", [&] { std::ofstream(info) << R"({"x":)" << std::string(400000, '[') << std::string(400000, ']') << "}"; },
         info + ": nesting deeper than 1024"},
        {"at the bound", [&] { std::ofstream(info) << R"({"x":)" << std::string(1023, '[') << std::string(1023, ']') << "}"; }, ""},
        {"past 16 MiB", [&] { std::filesystem::resize_file(info, (size_t(16) << 20) + 1); }, info + ": is larger than 16 MiB"},
        {"a pipe", [&] { std::filesystem::remove(info), ::mkfifo(info.c_str(), 0600); }, info + ": is not a regular file"},
        {"a device", [&] { std::filesystem::remove(info), std::filesystem::create_symlink("/dev/zero", info); },
         info + ": is not a regular file"},
        {"a folder", [&] { std::filesystem::remove(info), std::filesystem::create_directory(info); }, info + ": is a directory, not a file"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        c.lay();
        error.clear();
        const Bundle bundle = Bundle::Open(folder.String(), &error);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(bundle.HasInfoKey("x"), c.error.empty());
    }
}

struct RecordingController : ViewController
{
    std::vector<std::string>* log;
    std::string name;
    unsigned mask = kAllOrientationsMask;
    AffineTransform lastTransform;
    RecordingController(std::vector<std::string>* l, std::string n) : log(l), name(std::move(n)) {}
    void ViewWillAppear(bool) override { log->push_back(name + ".willAppear"); }
    void ViewDidAppear(bool) override { log->push_back(name + ".didAppear"); }
    void ViewWillDisappear(bool) override { log->push_back(name + ".willDisappear"); }
    void ViewDidDisappear(bool) override { log->push_back(name + ".didDisappear"); }
    unsigned SupportedInterfaceOrientations() override { return mask; }
    void ViewWillTransitionToSize(Size, TransitionCoordinator* c) override
    {
        lastTransform = c->GetTargetTransform();
        c->AnimateAlongside([this] { log->push_back(name + ".rotated"); });
    }
};

TEST(WindowTest, RootControllersHearAppearanceOnlyWhileVisible)
{
    std::vector<std::string> log;
    View viewA, viewB;
    RecordingController a(&log, "a"), b(&log, "b");
    a.SetView(&viewA);
    b.SetView(&viewB);
    Window window({{0, 0}, {375, 667}});
    window.SetRootViewController(&a);
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(viewA.GetWindow(), &window);
    window.MakeKeyAndVisible();
    window.SetRootViewController(&b);
    EXPECT_EQ(log, (std::vector<std::string>{"a.willAppear", "a.didAppear", "a.willDisappear", "b.willAppear", "b.didAppear", "a.didDisappear"}));
    EXPECT_EQ(viewA.GetSuperview(), nullptr);
    EXPECT_EQ(viewB.GetSuperview(), &window);
}

class ApplicationTest : public testing::Test
{
protected:
    void SetUp() override
    {
        Application::Shared().Reset();
        ResetMainRunLoop(nullptr);
    }
    void TearDown() override { Application::Shared().Reset(); }
};

struct CountingDelegate : ApplicationDelegate
{
    std::vector<std::string> events;
    std::unique_ptr<DisplayLink> link;
    bool DidFinishLaunching(Application&, const LaunchOptions*) override
    {
        events.push_back("launched");
        link = std::make_unique<DisplayLink>([](DisplayLink&) { Application::Shared().CountFrame(); });
        link->AddToRunLoop(GetMainRunLoop());
        return true;
    }
    void DidBecomeActive(Application&) override { events.push_back("active"); }
    void WillResignActive(Application&) override { events.push_back("resign"); }
    void DidEnterBackground(Application&) override { events.push_back("background"); }
    void WillEnterForeground(Application&) override { events.push_back("foreground"); }
    void WillTerminate(Application&) override { events.push_back("terminate"); }
};

TEST_F(ApplicationTest, FrameLimitTerminatesAndMainReturns)
{
    CountingDelegate delegate;
    Application& app = Application::Shared();
    app.SetFrameLimit(5);
    EXPECT_EQ(app.Main(delegate), 0);
    EXPECT_EQ(app.GetFramesRun(), 5u);
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"launched", "active", "terminate"}));
    EXPECT_EQ(app.GetState(), ApplicationState::kNotRunning);
}

// A close asked for in a turn ends the run through Terminate once that turn is over: its frame
// still runs, the next does not.
TEST_F(ApplicationTest, RequestedTerminationEndsAfterTheTurnItWasAskedIn)
{
    CountingDelegate delegate;
    Application& app = Application::Shared();
    DisplayLink closer([&app](DisplayLink&) {
        if (app.GetFramesRun() == 3)
            app.RequestTermination();
    });
    closer.AddToRunLoop(GetMainRunLoop());
    EXPECT_EQ(app.Main(delegate), 0);
    EXPECT_EQ(app.GetFramesRun(), 4u);
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"launched", "active", "terminate"}));
}

TEST_F(ApplicationTest, LifeCycleEventsFollowTheApplicationState)
{
    CountingDelegate delegate;
    Application& app = Application::Shared();
    app.Launch(delegate);
    app.BecomeActive(); // already active: nothing
    app.EnterBackground();
    app.EnterBackground();
    app.BecomeActive();
    app.Terminate();
    app.Terminate();
    EXPECT_EQ(delegate.events, (std::vector<std::string>{"launched", "active", "resign", "background", "foreground", "active", "terminate"}));
}

TEST_F(ApplicationTest, RotationFollowsTheDeviceWithinTheSupportedSet)
{
    std::vector<std::string> log;
    View view;
    RecordingController root(&log, "root");
    root.SetView(&view);
    Window window(GetMainScreen().GetBounds());
    window.SetRootViewController(&root);
    window.MakeKeyAndVisible();
    Application& app = Application::Shared();
    app.SetKeyWindow(&window);
    log.clear();

    root.mask = OrientationMaskBit(1) | OrientationMaskBit(3);
    app.SetDeviceOrientation(4);
    EXPECT_EQ(GetMainScreen().GetInterfaceOrientation(), 1);
    app.SetDeviceOrientation(3);
    EXPECT_EQ(GetMainScreen().GetInterfaceOrientation(), 3);
    EXPECT_EQ(log, (std::vector<std::string>{"root.rotated"}));
    // Portrait to landscape 3 is a +90 degree interface rotation.
    EXPECT_NEAR(root.lastTransform.a, 0, 1e-12);
    EXPECT_NEAR(root.lastTransform.b, 1, 1e-12);
    EXPECT_EQ(window.GetBounds().size, (Size{667, 375}));
    EXPECT_EQ(GetMainScreen().ConvertOriginToFixedSpace(), (Point{375, 0}));
}

TEST_F(ApplicationTest, ExitGoesThroughTheHook)
{
    int code = -1;
    Application::Shared().SetExitHook([&](int c) { code = c; });
    Application::Shared().ExitProcess(3);
    EXPECT_EQ(code, 3);
}
} // namespace

namespace
{
TEST(DisplayLinkTest, ALinkAddedDuringATurnFirstTicksOnTheNext)
{
    host::app::RunLoop loop;
    int ticks = 0;
    host::app::DisplayLink link([&](host::app::DisplayLink&) { ++ticks; });
    loop.Perform([&] { link.AddToRunLoop(loop); });
    loop.RunOnce();
    EXPECT_EQ(ticks, 0);
    loop.RunOnce();
    EXPECT_EQ(ticks, 1);
}
} // namespace
