#include "Runtime/Misc/PlayerFrame.h"
#include <atomic>
#include <cstring>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/Misc/GfxDeviceCreation.h"
#include "Runtime/GfxDevice/PluginInterface.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Application/PlayerLoopCallbackTable.h"
#include "Runtime/Interfaces/IAudio.h"
#include "Runtime/Interfaces/IVRDeviceShim.h"
#include "Runtime/Misc/GraphicsJobs.h"
#include "Runtime/Misc/IPlayables.h"
#include "Runtime/Scripting/IRenderManager.h"
#include "Runtime/Misc/IScreenManager.h"
#include "Runtime/Misc/StartupSplash.h"
#include "Runtime/Misc/SendMessageToEveryone.h"
#include "Runtime/Misc/ShellServices.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Threads/LockFreeQueue.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Utilities/ModuleInterfaces.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
int32_t s_PauseState = kPlayerRunning;
bool s_Unpaused = true;
bool s_Focus = true;
int32_t s_TargetFrameRate = -1;
bool s_RenderedFramePending = true;
std::atomic<uint64_t> s_PresentsRequested{0};
PlayerSurfaceSettings s_SurfaceSettings = {};

ScriptingMethodPtr ApplicationMethod(const char* name)
{
    if (!IsScriptingRuntimeStarted())
        return nullptr;
    return FindScriptingMethodByClassName("VexalEngine.CoreModule.dll", "VexalEngine", "Application", name);
}

void SetSRGBForColorSpace(GfxDevice& device) { device.SetSRGBWrite(GetActiveColorSpace() == 1); }

void ActivateBackBuffer()
{
    if (auto activate = InstalledTableOrEmpty(gRenderTargetServices).setActiveRenderTexture)
        activate(nullptr, 0, -1, 0, 0);
}

void SetScreenActiveDisplay(int32_t display)
{
    if (IScreenManager* screen = gScreenManager.Get())
        screen->SetActiveDisplay(display);
}
}

void InvokeApplicationMethod(const char* name, int argumentKind, bool argument)
{
    ScriptingMethodPtr method = ApplicationMethod(name);
    if (method == nullptr)
        return;
    ScriptingInvocation invocation(method);
    if (argumentKind == kScriptingArgBoolean)
        invocation.arguments.AddBoolean(argument);
    invocation.Invoke();
}

void SetPlayerPause(int32_t state, bool runCallbacks)
{
    IVRDeviceShim* xr = GetIVRDevice();
    if (xr != nullptr && !xr->AllowPauseChange(s_PauseState, state))
        return;
    if (state == s_PauseState || (state == kPlayerPausing && s_PauseState == kPlayerPaused))
        return;
    if (!HasGlobalManager(kBuildSettingsSlot))
        return;

    const bool audioPaused = state != kPlayerRunning;
    if (IAudio* audio = GetIAudio())
        audio->SetPause(audioPaused);
    if (IPlayables* playables = gPlayables.Get())
        playables->SetPaused(audioPaused);
    if (TimeManager* time = GetTimeManagerPtr())
        time->NotifyPauseChanged();
    if (IScreenManager* screen = gScreenManager.Get())
    {
        if (state == kPlayerPaused)
            screen->SetCursorInsideWindow(false);
        screen->SetAllowCursorLock(state == kPlayerRunning, kCursorLockReasonPause);
    }

    s_PauseState = state;
    if (state == kPlayerRunning || state == kPlayerPaused)
    {
        if (runCallbacks)
            GlobalCallbacks::Get().playerPaused.Invoke(state == kPlayerPaused);
        if (xr != nullptr)
            xr->SetPaused(state == kPlayerPaused);
    }
}

int32_t GetPlayerPauseState() { return s_PauseState; }

// Shut-down moves the state without the pause side effects.
void SetPlayerPauseStateDirect(int32_t state) { s_PauseState = state; }

void SetPlayerFocus(bool focused, bool force)
{
    IScreenManager* screen = gScreenManager.Get();
    if (screen != nullptr && screen->Exists())
        screen->SetAllowCursorLock(focused, kCursorLockReasonFocus);
    if (!HasGlobalManager(kBuildSettingsSlot))
        return;
    if (focused == s_Focus && !force)
        return;
    s_Focus = focused;
    if (auto resetInput = GetShellServices().resetInput; resetInput && !focused)
        resetInput();
    InvokeApplicationMethod("InvokeFocusChanged", kScriptingArgBoolean, focused);
    if (SendMessageToEveryoneFunction* send = GetSendMessageToEveryone())
        send(kApplicationFocus, true, focused);
}

bool GetPlayerFocus() { return s_Focus; }

void HandleLowMemory()
{
    GlobalCallbacks::Get().lowMemory.Invoke();
    InvokeApplicationMethod("CallLowMemory", -1, false);
}

void SetPlayerUnpaused(bool unpaused) { s_Unpaused = unpaused; }
bool IsPlayerUnpaused() { return s_Unpaused; }

void SetTargetFrameRate(int32_t frameRate)
{
    s_TargetFrameRate = frameRate;
    if (auto changed = GetShellNotices().framerateChanged)
        changed(frameRate);
}

int32_t GetTargetFrameRate() { return s_TargetFrameRate; }

void PlayerRenderFrame(bool presentNow)
{
    GfxDevice* device = GetUncheckedGfxDevice();
    if (device == nullptr)
        return;
    while (!device->IsValidState())
    {
        if (!device->HandleInvalidState())
        {
            LogString("Skipped rendering frame because GfxDevice is in invalid state (device lost)");
            return;
        }
    }
    IRenderManager* render = gRenderManager.Get();
    SetSRGBForColorSpace(*device);
    if (render != nullptr)
        render->RenderOffscreenCameras();
    ActivateBackBuffer();
    if (!device->IsInsideFrame())
        device->BeginFrame();

    auto displayCount = GetShellServices().displayCount;
    auto isMainDisplay = GetShellServices().isMainDisplay;
    const int32_t displays = displayCount ? displayCount() : 1;
    for (int32_t display = 0; display < displays; ++display)
    {
        const bool mainDisplay = isMainDisplay ? isMainDisplay(display) : display == 0;
        if (!mainDisplay)
            continue;
        SetScreenActiveDisplay(display);
        device->SetActiveDisplay(display);
        if (render != nullptr)
            render->RenderCameras(display);
        if (void (*afterCameras)(int32_t) = GetPlayerLoopCallbacks().afterCamerasPerDisplay.Get())
            afterCameras(display);
        IScreenManager* screen = gScreenManager.Get();
        if (screen != nullptr && screen->IsStereoscopic())
        {
            RenderDisplayOverlays(display);
            device->SetActiveStereoEye(1);
            RenderDisplayOverlays(display);
            device->SetActiveStereoEye(0);
        }
        else
            RenderDisplayOverlays(display);
    }

    FlushPlayerGfxJobsAtSyncPoint(0);
    ActivateBackBuffer();
    if (render != nullptr && render->IsScriptableRenderPipelineActive())
        render->ClearPerCameraIntermediateRenderers();

    s_RenderedFramePending = true;
    if (presentNow)
    {
        device->EndFrame();
        PlayerPresentFrame();
    }
    SetScreenActiveDisplay(0);
}

void RenderDisplayOverlays(int32_t displayIndex)
{
    GfxDevice* device = GetUncheckedGfxDevice();
    if (device == nullptr)
        return;
    const bool sRGB = device->GetSRGBWrite();
    device->SetSRGBWrite(false);
    if (void (*overlay)(int32_t) = GetPlayerLoopCallbacks().overlayPerDisplay.Get())
        overlay(displayIndex);
    if (IStartupSplash* splash = gStartupSplash.Get())
        splash->DrawSplashOverlay();
    device->SetSRGBWrite(sRGB);
}

void PlayerPresentFrame()
{
    IVRDeviceShim* xr = GetIVRDevice();
    if (xr != nullptr && xr->PresentFrame())
        return;
    if (GfxDevice* device = GetUncheckedGfxDevice())
    {
        device->SetInvertProjectionMatrix(false);
        s_PresentsRequested.fetch_add(1, std::memory_order_release);
        device->PresentFrame(-1);
    }
    s_RenderedFramePending = false;
}

uint64_t GetPresentsRequested() { return s_PresentsRequested.load(std::memory_order_acquire); }

bool IsRenderedFramePending() { return s_RenderedFramePending; }

const PlayerSurfaceSettings& GetPlayerSurfaceSettings() { return s_SurfaceSettings; }

void ResetPlayerFrameStateForTests()
{
    s_PauseState = kPlayerRunning;
    s_Unpaused = true;
    s_Focus = true;
    s_TargetFrameRate = -1;
    s_RenderedFramePending = true;
}
