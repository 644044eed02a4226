// The frame loop of the application controller: display link, repaint, frame rate,
// rendering API and the graphics device's callbacks; the engine-side frame entry.
#include <algorithm>
#include <utility>
#include "Classes/ShellAssert.h"
#include "Classes/ShellEngine.h"
#include "Classes/ShellPlatform.h"
#include "Classes/ShellState.h"
#include "Classes/UI/VexalView.h"
#include "Classes/VexalAppController.h"
#include "Runtime/BaseClasses/AsyncOperation.h"
#include "Runtime/Misc/MainContextGLES.h"
#include "Runtime/Utilities/CommandLine.h"
#include "Runtime/Utilities/ModuleInterfaces.h"

using namespace host::app;

void VexalAppController::createDisplayLink()
{
    _displayLink = std::make_unique<DisplayLink>([this](DisplayLink&) { repaintDisplayLink(); });
    _displayLink->SetMaximumFramesPerSecond(GetMainScreen().GetMaximumFramesPerSecond());
    callbackFramerateChange(-1);
    _displayLink->AddToRunLoop(GetMainRunLoop());
}

void VexalAppController::destroyDisplayLink()
{
    if (!_displayLink)
        return;
    _displayLink->Invalidate();
    _displayLink.reset();
}

void VexalAppController::repaintDisplayLink()
{
    Application::Shared().CountFrame();
    DisplayLink* link = _displayLink.get();
    link->SetPaused(true);
    if (!GetShellState().didResignActive)
    {
        repaint();
        processTouchEvents();
    }
    // The frame may have destroyed the link (quit).
    if (_displayLink)
        _displayLink->SetPaused(false);
}

void VexalAppController::repaint()
{
    // After the player clean-up no frame may run: the engine's objects are gone.
    if (GetShellState().playerCleanedUp)
        return;
    checkOrientationRequest();
    if (_vexalView)
        _vexalView->recreateRenderingSurfaceIfNeeded();
    ShellDo(gPlatformProcessKeyboard.Get());
    ShellDo(gPlatformProcessDeferredShellRequests.Get());
    if (!IsPlayerPaused())
        RunEngineFrame();
}

void VexalAppController::processTouchEvents()
{
    if (GetShellState().touchProcessingEnabled && !Application::Shared().IsIgnoringInteractionEvents())
        GetMainRunLoop().AcceptInput(0);
}

int GetDisplayLinkFrameRate()
{
    const int32_t target = ShellAsk(GetShellEngine().getTargetFrameRate, (int32_t)-1);
    return target >= 1 ? target : 30;
}

void VexalAppController::callbackFramerateChange(int rate)
{
    const int max = GetMainScreen().GetMaximumFramesPerSecond();
    if (rate <= 0)
        rate = GetDisplayLinkFrameRate();
    GetShellState().touchProcessingEnabled = rate >= max && ShellAsk(gPlatformProcessorCount.Get(), 1) > 1;
    if (_displayLink)
        _displayLink->SetPreferredFramesPerSecond(std::min(max, rate));
}

void VexalAppController::selectRenderingAPI()
{
    ShellState& state = GetShellState();
    if (state.renderingAPI != 0)
        ShellAssertionFailure("VexalAppController+Rendering", 142, "[VexalAppController selectRenderingApi] called twice");
    // An interactive run draws through OpenGL ES 3 on the host's GL; batch and "-nographics"
    // runs get the null device, which stands where the Metal device would: API 4.
    const bool graphics = IsInteractiveRun() && !IsCommandLineFlagSet("nographics") && gCreateGfxDeviceGLES.IsInstalled();
    state.renderingAPI = graphics ? 3 : 4;
}

int VexalAppController::renderingAPI()
{
    if (GetShellState().renderingAPI == 0)
        ShellAssertionFailure("VexalAppController+Rendering", 148, "[VexalAppController renderingAPI] called before [VexalAppController selectRenderingApi]");
    return GetShellState().renderingAPI;
}

void VexalAppController::callbackGfxInited()
{
    GetShellState().gfxInited = true;
    shouldAttachRenderDelegate();
    if (_renderDelegate)
        _renderDelegate->mainDisplayInited(nullptr);
    if (_vexalView)
        _vexalView->recreateRenderingSurface();
}

void VexalAppController::callbackPresent(const void*)
{
    ShellState& state = GetShellState();
    if (state.skipPresent || state.didResignActive)
        return;
    ++state.presentCount;
    ShellDo(gPlatformPresentDisplays.Get());
}

int VexalSelectedRenderingAPI() { return GetShellState().renderingAPI; }

void NotifyShellGfxInited()
{
    if (VexalAppController* app = GetAppController())
        app->callbackGfxInited();
}

void NotifyShellPresent(const void* frameStats)
{
    if (VexalAppController* app = GetAppController())
        app->callbackPresent(frameStats);
}

void NotifyShellFramerateChange(int rate)
{
    if (VexalAppController* app = GetAppController())
        app->callbackFramerateChange(rate);
}

void RunEngineFrame()
{
    if (GetShellState().playerCleanedUp)
        return;
    UpdateShellInputBeforeFrame();
    PlayerMainLoopFrame(GetShellState().batchMode);
}

void UpdateShellInputBeforeFrame()
{
    const ShellEngine& engine = GetShellEngine();
    if (ShellAsk(engine.getPlayerPauseState, (int32_t)0) != 0)
        return;
    // No splash screen module: nothing is showing.
    if (engine.isSplashScreenFinished && !engine.isSplashScreenFinished())
        return;
    ShellState& state = GetShellState();
    if (!state.inputResetDone)
    {
        ShellDo(gPlatformResetInput.Get());
        state.inputResetDone = true;
    }
    ShellDo(gPlatformSampleGyroAndMotion.Get());
    ShellDo(gPlatformSampleAccelerometer.Get());
    ShellDo(gPlatformCommitTouchFrame.Get());
}

void PlayerMainLoopFrame(bool batchMode)
{
    const ShellEngine& engine = GetShellEngine();
    ShellState& state = GetShellState();
    ShellDo(engine.setBatchMode, batchMode);
    ShellDo(engine.setPlayerUnpaused, !batchMode);
    if (state.firstSceneLoaded)
    {
        ShellDo(engine.playerLoop);
    }
    else if (ShellAsk(engine.isSplashScreenEnding, false))
    {
        AsyncOperation* operation = state.firstSceneOperation;
        if (!operation->GetAllowSceneActivation())
        {
            operation->SetAllowSceneActivation(true);
            ShellDo(engine.setSplashScreenTimePaused, true);
        }
        ShellDo(engine.updatePreloading);
        if (operation->IsDone())
        {
            state.firstSceneOperation = nullptr;
            operation->Release();
            state.firstSceneLoaded = true;
            ShellDo(engine.setSplashScreenTimePaused, false);
            ShellDo(engine.playerLoop);
        }
        else
        {
            ShellDo(engine.playerRenderFrame, true);
        }
    }
    else
    {
        ShellDo(engine.updatePreloading);
        ShellDo(engine.playerRenderFrame, true);
    }

    if (ShellAsk(engine.getQuitFlag, false, 1))
    {
        PlayerCleanup();
        QuitApplicationFromShell();
        return;
    }
    if (ShellAsk(engine.getQuitFlag, false, 0))
    {
        PlayerCleanup();
        if (VexalAppController* app = GetAppController())
            app->destroyDisplayLink();
    }
}

void PlayerMainLoopFrameDefault()
{
    PlayerMainLoopFrame(false);
}
