#include "Classes/PlayerWindow.h"
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>
#include "Classes/VexalAppController.h"
#include "Classes/iPhone_Sensors/iPhoneJoysticks.h"
#include "Host/App/Application.h"
#include "Host/App/RunLoop.h"
#include "Host/App/Views.h"
#include "Host/Desktop/DesktopWindow.h"
#include "Host/Desktop/InputToPresent.h"
#include "Host/Desktop/PacedClock.h"
#include "Host/GL/GLContext.h"
#include "PlatformDependent/iPhonePlayer/iPhoneInputScript.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerFrame.h"

using host::desktop::DesktopWindow;

namespace
{
struct PlayerWindow
{
    std::unique_ptr<DesktopWindow> window;
    host::desktop::PacedClock* clock = nullptr; // owned by the main run loop
    std::unique_ptr<host::app::DisplayLink> inputLink;
    std::vector<host::input::ScriptEvent> frameEvents;
    std::vector<double> arrivals; // of the SDL events frameEvents carry
    uint64_t takenFor = 0;        // the frame whose events were taken last
};

std::unique_ptr<PlayerWindow>& GetPlayerWindow()
{
    static std::unique_ptr<PlayerWindow> window;
    return window;
}

host::desktop::InputToPresent& GetInputToPresent()
{
    static host::desktop::InputToPresent delays;
    return delays;
}

// The render thread's, at the end of each present to the window: the device asks for the next
// present only after this one, so the count of those asked for names the one that ended.
void OnWindowPresented(double end) { GetInputToPresent().Presented(GetPresentsRequested(), end); }

// The controllers' names as the engine gives them to scripts, logged when the live list changes.
void LogControllerNames()
{
    std::vector<core::string> names;
    GetJoystickNames(names);
    std::string line;
    for (const core::string& name : names)
        line += (line.empty() ? "" : "; ") + std::string(name.c_str());
    PrintfConsole("Game controllers: %s\n", line.empty() ? "none" : line.c_str());
}

// The median and 99th percentile of seconds, in milliseconds.
std::pair<double, double> MedianAndP99(std::vector<float> seconds)
{
    std::sort(seconds.begin(), seconds.end());
    auto at = [&seconds](double share) { return seconds.empty() ? 0.0 : 1000.0 * seconds[std::min(seconds.size() - 1, size_t(share * seconds.size()))]; };
    return {at(0.5), at(0.99)};
}

// The run's pace in one line: late frames, the main thread's frame time, what the presents cost.
void LogWindowFigures(const host::desktop::PacedClock& clock)
{
    const std::pair<double, double> frame = MedianAndP99(clock.GetFrameTimes());
    const host::gl::PresentWindowStats present = host::gl::GetPresentWindowStats();
    const double span = present.lastEnd - present.firstStart;
    PrintfConsole("Window: %" PRIu64 " of %zu frames late; frame time median %.2f ms, p99 %.2f ms; present %.2f ms a frame, %.1f%% of the render thread's time\n",
                  clock.GetLateFrames(), clock.GetFrameTimes().size(), frame.first, frame.second, present.presents ? 1000.0 * present.seconds / present.presents : 0.0,
                  span > 0 ? 100.0 * present.seconds / span : 0.0);
    const std::vector<float> delays = GetInputToPresent().GetDelays();
    const std::pair<double, double> input = MedianAndP99(delays);
    PrintfConsole("Window: input to frame median %.2f ms, p99 %.2f ms over %zu events\n", input.first, input.second, delays.size());
}
} // namespace

bool OpenPlayerWindow(const PlayerWindowOptions& options)
{
    DesktopWindow::Failure failure = DesktopWindow::Failure::kNone;
    std::string error;
    auto run = std::make_unique<PlayerWindow>();
    run->window = DesktopWindow::Open(options.pointsWidth, options.pointsHeight, options.scale, &failure, &error);
    if (!run->window)
    {
        if (failure == DesktopWindow::Failure::kNoDisplay)
            std::fprintf(stderr, "brellix: no display: `make run` plays the game without one\n");
        else
            std::fprintf(stderr, "brellix: -window: %s\n", error.c_str());
        return false;
    }
    host::app::GetMainScreen().SetScale(run->window->GetScale());
    DesktopWindow* window = run->window.get();
    auto clock = std::make_unique<host::desktop::PacedClock>(
        options.realTime, host::desktop::SteadySeconds, [window](double deadline) { window->PumpUntil(deadline); },
        [] { return host::app::Application::Shared().GetFramesRun(); });
    run->clock = clock.get();
    host::app::ResetMainRunLoop(std::move(clock));
    // Through the shell's one delivery, so a recording holds the resize as the engine got it.
    window->SetViewResizer([](double width, double height) {
        host::input::ScriptEvent resize;
        resize.kind = host::input::ScriptEventKind::kViewSize;
        resize.x = (float)width;
        resize.y = (float)height;
        GetShellInputScriptPlayer().Deliver(resize);
    });
    GetPlayerWindow() = std::move(run);
    return true;
}

bool IsPlayerWindowOpen() { return GetPlayerWindow() != nullptr; }

bool IsPlayerWindowFullScreen() { return GetPlayerWindow() && GetPlayerWindow()->window->IsFullScreen(); }

void SetPlayerWindowFullScreen(bool on)
{
    if (GetPlayerWindow())
        GetPlayerWindow()->window->SetFullScreen(on);
}

void StartPlayerWindowInput()
{
    PlayerWindow* run = GetPlayerWindow().get();
    if (!run)
        return;
    run->inputLink = std::make_unique<host::app::DisplayLink>([run](host::app::DisplayLink& link) {
        // Ticks with the application's link, so each frame's events are taken once and no
        // turn runs for input alone.
        if (VexalAppController* controller = GetAppController(); controller && controller->vexalDisplayLink())
            link.SetPreferredFramesPerSecond(controller->vexalDisplayLink()->GetPreferredFramesPerSecond());
        const uint64_t frame = host::app::Application::Shared().GetFramesRun() + 1;
        if (frame == run->takenFor)
            return;
        run->takenFor = frame;
        run->frameEvents.clear();
        run->arrivals.clear();
        run->window->GetLiveInput().TakeFrame(frame, run->frameEvents, &run->arrivals);
        bool controllersChanged = false;
        for (const host::input::ScriptEvent& event : run->frameEvents)
        {
            GetShellInputScriptPlayer().Deliver(event);
            controllersChanged |= event.kind == host::input::ScriptEventKind::kControllerConnect || event.kind == host::input::ScriptEventKind::kControllerDisconnect;
        }
        // The frame's own present is the next one asked for.
        GetInputToPresent().Delivered(GetPresentsRequested() + 1, run->arrivals);
        if (controllersChanged)
            LogControllerNames();
    });
    host::gl::SetPresentObserver(&OnWindowPresented);
    run->inputLink->SetMaximumFramesPerSecond(host::app::GetMainScreen().GetMaximumFramesPerSecond());
    run->inputLink->AddToRunLoop(host::app::GetMainRunLoop());
}

void ClosePlayerWindow()
{
    std::unique_ptr<PlayerWindow>& run = GetPlayerWindow();
    if (!run)
        return;
    run->inputLink.reset();
    host::gl::SetPresentObserver(nullptr);
    if (run->clock && &host::app::GetMainRunLoop().GetClock() == run->clock)
        LogWindowFigures(*run->clock);
    run.reset();
}
