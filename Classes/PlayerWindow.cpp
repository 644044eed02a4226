#include "Classes/PlayerWindow.h"
#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <memory>
#include <vector>
#include "Classes/VexalAppController.h"
#include "Host/App/Application.h"
#include "Host/App/RunLoop.h"
#include "Host/App/Views.h"
#include "Host/Desktop/DesktopWindow.h"
#include "Host/Desktop/PacedClock.h"
#include "Host/GL/GLContext.h"
#include "PlatformDependent/iPhonePlayer/iPhoneInputScript.h"
#include "Runtime/Logging/LogAssert.h"

using host::desktop::DesktopWindow;

namespace
{
struct PlayerWindow
{
    std::unique_ptr<DesktopWindow> window;
    host::desktop::PacedClock* clock = nullptr; // owned by the main run loop
    std::unique_ptr<host::app::DisplayLink> inputLink;
    std::vector<host::input::ScriptEvent> frameEvents;
    uint64_t takenFor = 0; // the frame whose events were taken last
};

std::unique_ptr<PlayerWindow>& GetPlayerWindow()
{
    static std::unique_ptr<PlayerWindow> window;
    return window;
}

// The run's pace in one line: late frames, the main thread's frame time, what the presents cost.
void LogWindowFigures(const host::desktop::PacedClock& clock)
{
    std::vector<float> times = clock.GetFrameTimes();
    std::sort(times.begin(), times.end());
    auto at = [&times](double share) { return times.empty() ? 0.0 : 1000.0 * times[std::min(times.size() - 1, size_t(share * times.size()))]; };
    const host::gl::PresentWindowStats present = host::gl::GetPresentWindowStats();
    const double span = present.lastEnd - present.firstStart;
    PrintfConsole("Window: %" PRIu64 " of %zu frames late; frame time median %.2f ms, p99 %.2f ms; present %.2f ms a frame, %.1f%% of the render thread's time\n",
                  clock.GetLateFrames(), times.size(), at(0.5), at(0.99), present.presents ? 1000.0 * present.seconds / present.presents : 0.0,
                  span > 0 ? 100.0 * present.seconds / span : 0.0);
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
        run->window->GetLiveInput().TakeFrame(frame, run->frameEvents);
        for (const host::input::ScriptEvent& event : run->frameEvents)
            GetShellInputScriptPlayer().Deliver(event);
    });
    run->inputLink->SetMaximumFramesPerSecond(host::app::GetMainScreen().GetMaximumFramesPerSecond());
    run->inputLink->AddToRunLoop(host::app::GetMainRunLoop());
}

void ClosePlayerWindow()
{
    std::unique_ptr<PlayerWindow>& run = GetPlayerWindow();
    if (!run)
        return;
    run->inputLink.reset();
    if (run->clock && &host::app::GetMainRunLoop().GetClock() == run->clock)
        LogWindowFigures(*run->clock);
    run.reset();
}
