#include "Runtime/Misc/PlayerFrame.h"
#include <cstring>
#include "Runtime/BaseClasses/ManagerContext.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/PluginInterface.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/GlobalCallbacks.h"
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
int32_t s_DeviceEventRenderer = 0;
PlayerSurfaceSettings s_SurfaceSettings = {};

LockFreeQueue* s_EndOfFrameQueues[2] = {};
int s_EndOfFrameIndex = 0;
bool s_RunningEndOfFrame = false;

void CreateEndOfFrameQueues()
{
    for (LockFreeQueue*& queue : s_EndOfFrameQueues)
        if (queue == nullptr)
            queue = CreateLockFreeQueue(kMemThread);
}

void RunAndFree(AtomicNode* node)
{
    EndOfFrameCallback* callback = static_cast<EndOfFrameCallback*>(node->m_Data[0]);
    VX_FREE(kMemThread, node);
    if (callback != nullptr)
    {
        callback->Invoke();
        VX_DELETE(callback, kMemThread);
    }
}

// Takes everything queued so far, so callbacks that register while these run wait
// for the next call instead of being run again in this one.
AtomicNode* DetachQueue(LockFreeQueue* queue)
{
    AtomicNode* first = nullptr;
    AtomicNode** link = &first;
    while (AtomicNode* node = queue->Dequeue())
    {
        node->m_Next = nullptr;
        *link = node;
        link = &node->m_Next;
    }
    return first;
}

void RunDetached(AtomicNode* node)
{
    while (node != nullptr)
    {
        AtomicNode* next = node->m_Next;
        RunAndFree(node);
        node = next;
    }
}

void InitializePlayerFrameState(void*) { CreateEndOfFrameQueues(); }

void CleanupPlayerFrameState(void*)
{
    for (int i = 0; i < 2; ++i)
    {
        LockFreeQueue*& queue = s_EndOfFrameQueues[(s_EndOfFrameIndex + i) & 1];
        if (queue == nullptr)
            continue;
        RunDetached(DetachQueue(queue));
        DestroyLockFreeQueue(queue, kMemThread);
        queue = nullptr;
    }
    s_EndOfFrameIndex = 0;
}

RuntimeInitCleanupNode s_PlayerFrameNode;
REGISTER_RUNTIME_INIT_CLEANUP(s_PlayerFrameNode, InitializePlayerFrameState, CleanupPlayerFrameState, 0, nullptr);

ScriptingMethodPtr ApplicationMethod(const char* name)
{
    if (!IsScriptingRuntimeStarted())
        return nullptr;
    return FindScriptingMethodByClassName("VexalEngine.CoreModule.dll", "VexalEngine", "Application", name);
}

void SetSRGBForColorSpace(GfxDevice& device) { device.SetSRGBWrite(GetActiveColorSpace() == 1); }

void ActivateBackBuffer()
{
    if (auto activate = gSetActiveRenderTexture.Get())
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
    if (auto resetInput = gShellResetInput.Get(); resetInput && !focused)
        resetInput();
    InvokeApplicationMethod("InvokeFocusChanged", kScriptingArgBoolean, focused);
    if (SendMessageToEveryoneFunction* send = gSendMessageToEveryone.Get())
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
    if (auto changed = gShellFramerateChanged.Get())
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

    auto displayCount = gShellDisplayCount.Get();
    auto isMainDisplay = gShellIsMainDisplay.Get();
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

    if (void (*flush)(int32_t) = gFlushGfxJobsAtSyncPoint.Get())
        flush(0);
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
        device->PresentFrame(-1);
    }
    s_RenderedFramePending = false;
}

bool IsRenderedFramePending() { return s_RenderedFramePending; }

void RegisterEndOfFrameCallback(EndOfFrameCallback* callback, bool nextFrame)
{
    CreateEndOfFrameQueues();
    AtomicNode* node = new (VX_MALLOC_ALIGNED(kMemThread, sizeof(AtomicNode), 16)) AtomicNode();
    node->m_Data[0] = callback;
    const int index = __atomic_load_n(&s_EndOfFrameIndex, __ATOMIC_ACQUIRE);
    // While the callbacks of a frame run, that frame is over: both kinds wait for the next one.
    const bool running = __atomic_load_n(&s_RunningEndOfFrame, __ATOMIC_ACQUIRE);
    s_EndOfFrameQueues[nextFrame && !running ? 1 - index : index]->Enqueue(node);
}

void TriggerEndOfFrameCallbacks()
{
    CreateEndOfFrameQueues();
    const int index = s_EndOfFrameIndex;
    AtomicNode* due = DetachQueue(s_EndOfFrameQueues[index]);
    // Flip before running, so what the callbacks register lands in the next call's queue
    // instead of being run again in this one.
    __atomic_store_n(&s_EndOfFrameIndex, 1 - index, __ATOMIC_RELEASE);
    __atomic_store_n(&s_RunningEndOfFrame, true, __ATOMIC_RELEASE);
    RunDetached(due);
    __atomic_store_n(&s_RunningEndOfFrame, false, __ATOMIC_RELEASE);
}

void InvokeDeviceEventCallbacks(int32_t rendererValue, int32_t deviceEvent)
{
    if (deviceEvent == 0)
        s_DeviceEventRenderer = rendererValue;
    GlobalCallbacks::Get().deviceEvent.Invoke(deviceEvent, nullptr);
    NotifyPluginGraphicsDeviceEvent(rendererValue, deviceEvent);
}

int32_t GetDeviceEventRendererValue() { return s_DeviceEventRenderer; }

void InvokeRenderEventCallbacks(int32_t) {}
int32_t GetRenderingPluginCount() { return 0; }
void CallRenderingPluginCallback(int32_t, int32_t) {}

const PlayerSurfaceSettings& GetPlayerSurfaceSettings() { return s_SurfaceSettings; }

void ResetPlayerFrameStateForTests()
{
    s_PauseState = kPlayerRunning;
    s_Unpaused = true;
    s_Focus = true;
    s_TargetFrameRate = -1;
    s_RenderedFramePending = true;
}
