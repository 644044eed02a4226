// The frame loop of the application controller: display link, repaint, frame rate,
// rendering API and the graphics device's callbacks; the engine-side frame entry.
#include <algorithm>
#include <utility>
#include "Classes/ShellAssert.h"
#include "Classes/ShellEngine.h"
#include "Classes/ShellPlatform.h"
#include "Classes/ShellState.h"
#include "Classes/UI/VexalView.h"
#include "Classes/Vexal/DisplayManager.h"
#include "Classes/Vexal/GlesHelper.h"
#include "Classes/Vexal/MetalHelper.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Classes/VexalAppController.h"
#include "PlatformDependent/iPhonePlayer/PlatformGlue.h"
#include "Runtime/BaseClasses/AsyncOperation.h"
#include "Runtime/Misc/GfxDeviceFactory.h"
#include "Runtime/GfxDevice/MainContextGLES.h"
#include "Runtime/Utilities/CommandLine.h"
#include "Runtime/Interfaces/IVRDeviceShim.h"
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
    ShellDo(GetShellPlatformInput().processKeyboard);
    ShellDo(GetShellPlatformServices().processDeferredShellRequests);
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
    if (target >= 1)
        return target;
    if (const IVRDeviceShim* device = GetIVRDevice(); device != nullptr && !device->UsesDefaultFrameRate())
        return device->GetFrameRate();
    return 30;
}

void VexalAppController::callbackFramerateChange(int rate)
{
    const int max = GetMainScreen().GetMaximumFramesPerSecond();
    if (rate <= 0)
        rate = GetDisplayLinkFrameRate();
    GetShellState().touchProcessingEnabled = rate >= max && ShellAsk(GetShellPlatformServices().processorCount, 1) > 1;
    if (_displayLink)
        _displayLink->SetPreferredFramesPerSecond(std::min(max, rate));
}

void VexalAppController::selectRenderingAPI()
{
    ShellState& state = GetShellState();
    if (state.renderingAPI != 0)
        ShellAssertionFailure("VexalAppController+Rendering", 142, "[VexalAppController selectRenderingApi] called twice");
    state.renderingAPI = 0;
    // Batch and "-nographics" runs try no candidate: the null device stands where the Metal
    // device would, and draws nothing. So does a build without the OpenGL ES back end.
    if (!IsInteractiveRun() || IsCommandLineFlagSet("nographics") || !gGfxDeviceFactory.IsInstalled())
    {
        state.renderingAPI = apiMetal;
        return;
    }
    int32_t candidates[3];
    const int32_t count = GetRenderingAPICandidates(3, candidates);
    for (int32_t i = 0; i < count; ++i)
    {
        const int32_t api = candidates[i];
        // Metal needs the system's GPU; without one the next candidate is tried.
        if (api == apiMetal && GetShellMetalDevice() != nullptr)
        {
            state.renderingAPI = apiMetal;
            return;
        }
        if ((api == apiOpenGLES2 || api == apiOpenGLES3) && TryCreateMasterContextGLES(api))
        {
            state.renderingAPI = api;
            return;
        }
    }
}

int VexalAppController::renderingAPI()
{
    if (GetShellState().renderingAPI == 0)
        ShellAssertionFailure("VexalAppController+Rendering", 148, "[VexalAppController renderingAPI] called before [VexalAppController selectRenderingApi]");
    return GetShellState().renderingAPI;
}

void VexalAppController::callbackGfxInited()
{
    ShellState& state = GetShellState();
    if (state.renderingAPI == apiOpenGLES2 || state.renderingAPI == apiOpenGLES3)
        InitRenderingGLES();
    else if (state.renderingAPI == apiMetal && GetMetalGfxDevice() != nullptr)
        InitRenderingMTL();
    state.gfxInited = true;
    shouldAttachRenderDelegate();
    VexalDisplaySurfaceBase* surface = _mainDisplay != nullptr ? _mainDisplay->surface() : nullptr;
    if (_renderDelegate)
        _renderDelegate->mainDisplayInited(surface);
    if (_vexalView)
        _vexalView->recreateRenderingSurface();
    if (_mainDisplay != nullptr && _mainDisplay->surface() != nullptr)
        _mainDisplay->surface()->graphicsReady = 1;
}

void VexalAppController::callbackPresent(const void*)
{
    ShellState& state = GetShellState();
    if (state.skipPresent || state.didResignActive)
        return;
    ++state.presentCount;
    ShellDo(GetShellPlatformServices().presentDisplays);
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
        ShellDo(GetShellPlatformInput().resetInput);
        state.inputResetDone = true;
    }
    ShellDo(GetShellPlatformInput().sampleGyroAndMotion);
    ShellDo(GetShellPlatformInput().sampleAccelerometer);
    ShellDo(GetShellPlatformInput().commitTouchFrame);
}

void PlayerMainLoopFrame(bool batchMode)
{
    const ShellEngine& engine = GetShellEngine();
    ShellState& state = GetShellState();
    ShellDo(engine.setBatchMode, batchMode);
    // A batch-mode frame is not a paused one: its player-loop systems test the unpaused flag,
    // and the batch-mode update (which completes the frame's graphics jobs) needs both.
    ShellDo(engine.setPlayerUnpaused, true);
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

    if (StopAfterRefusedScene())
        return;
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
