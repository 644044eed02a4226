#include "Runtime/Application/PlayerLoopCallbacks.h"
#include "Runtime/Application/PlayerLoop.h"
#include "Runtime/Application/PlayerLoopCallbackTable.h"
#include "Runtime/BaseClasses/Behaviour.h"
#include "Runtime/BaseClasses/DelayedCallManager.h"
#include "Runtime/BaseClasses/SendMessageQueue.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Jobs/BackgroundJobQueue.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/ShellServices.h"
#include "Runtime/Misc/PlayerFrame.h"
#include "Runtime/Misc/GraphicsJobs.h"
#include "Runtime/Scripting/IRenderManager.h"
#include "Runtime/Misc/IRendererScene.h"
#include "Runtime/Misc/IScreenManager.h"
#include "Runtime/GfxDevice/IShaders.h"
#include "Runtime/Misc/ITextureSystem.h"
#include "Runtime/Misc/SaveAndLoadHelper.h"
#include "Runtime/Misc/TextFieldInput.h"
#include "Runtime/Mono/MonoManager.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Utilities/CommandLine.h"

namespace
{
bool s_FirstPresentPending = true;
bool s_TextFieldInputAtFrameStart = false;

// Delayed-call kinds.
enum : uint32_t
{
    kRunFixedFrameRate = 1,
    kRunDynamicFrameRate = 2,
    kRunStartupFrame = 4,
    kEndOfFrame = 32,
};

PlayerLoopCallbackTable& Hooks() { return GetPlayerLoopCallbacks(); }

void CallHook(const Slot<void()>& hook)
{
    if (void (*function)() = hook.Get())
        function();
}

void RunDelayedCalls(uint32_t kinds)
{
    if (DelayedCallManager* manager = GetDelayedCallManagerPtr())
        manager->Update(kinds);
}

void InvokeStatic(const char* namespaze, const char* className, const char* method, bool withInt, int32_t value)
{
    if (!IsScriptingRuntimeStarted())
        return;
    ScriptingMethodPtr m = FindScriptingMethodByClassName("VexalEngine.CoreModule.dll", namespaze, className, method);
    if (m == nullptr)
        return;
    ScriptingInvocation invocation(m);
    if (withInt)
        invocation.arguments.AddInt(value);
    invocation.Invoke();
}

bool TextFieldInputNow()
{
    bool (*focused)() = gTextFieldInputFocused.Get();
    return focused != nullptr && focused();
}

int32_t PresentMode()
{
    GfxDevice* device = GetUncheckedGfxDevice();
    return device != nullptr ? device->GetPresentMode() : -1;
}

void PlayerUpdateTime()
{
    if (IRenderManager* render = gRenderManager.Get())
        render->PrepareMotionVectors();
    if (TimeManager* time = GetTimeManagerPtr())
        time->Update();
}

void AsyncUploadTimeSlicedUpdate()
{
    if (IAsyncUploadProcessing* uploads = gAsyncUploadProcessing.Get())
        uploads->TimeSlicedUpdate();
}

void Empty() {}

void ExecuteMainThreadJobs()
{
    if (BackgroundJobQueue* queue = GetBackgroundJobQueue())
        queue->ExecuteMainThreadJobs();
}

void ProcessMouseInWindow()
{
    if (IsBatchmode())
        return;
    if (IScreenManager* screen = gScreenManager.Get())
        screen->ProcessMouseInWindow();
}

void PresentBeforeUpdate()
{
    if (!IsBatchmode() && PresentMode() == 0 && IsRenderedFramePending())
        PlayerPresentFrame();
}

void ResetFrameStatsAfterPresent()
{
    if (PresentMode() == 0)
        GetGfxDevice().ResetFrameStats();
}

void UpdateTextureStreamingManager()
{
    if (ITextureStreaming* streaming = gTextureStreaming.Get())
        streaming->Update();
}

void UpdatePreloading() { GetPreloadManager().UpdatePreloading(); }

void RendererNotifyInvisible()
{
    if (!IsPlayerUnpaused())
        return;
    if (IRendererScene* renderers = gRendererScene.Get())
        renderers->NotifyInvisible();
}

void PlayerCleanupCachedData()
{
    if (auto collect = GetRenderBufferManagerSteps().garbageCollect)
        collect(15);
    CallHook(Hooks().cleanupCachedData);
}

void UpdateInputManager()
{
    if (IsWorldPlayingThisFrame())
        if (InputManager* input = GetInputManagerPtr())
            input->ProcessInput();
}

void ScriptRunDelayedStartupFrame() { RunDelayedCalls(kRunStartupFrame); }

void DeliverIosPlatformEvents()
{
    if (auto deliver = GetShellServices().deliverPlatformEvents)
        deliver();
}

void ScriptRunBehaviourFixedUpdate()
{
    if (IsWorldPlayingThisFrame())
        GetFixedBehaviourManager().Update();
}

void ScriptRunDelayedFixedFrameRate()
{
    if (IsWorldPlayingThisFrame())
        RunDelayedCalls(kRunFixedFrameRate);
}

void CheckTexFieldInput() { s_TextFieldInputAtFrameStart = TextFieldInputNow(); }

void SendMouseEvents()
{
    BuildSettings* build = GetBuildSettingsPtr();
    if (IsWorldPlayingThisFrame() && build != nullptr && build->usesOnMouseEvents)
        InvokeStatic("VexalEngine", "SendMouseEvents", "DoSendMouseEvents", true, 1);
}

void ScriptRunBehaviourUpdate()
{
    GetBehaviourManager().Update();
    if (void (*hook)() = GetPlayerLoopCallbacks().afterScriptUpdate.Get())
        hook();
}
void ScriptRunDelayedDynamicFrameRate() { RunDelayedCalls(kRunDynamicFrameRate); }
void ScriptRunDelayedTasks() { InvokeStatic("VexalEngine", "VexalSynchronizationContext", "ExecuteTasks", false, 0); }
void ScriptRunBehaviourLateUpdate()
{
    GetLateBehaviourManager().Update();
    if (void (*hook)() = GetPlayerLoopCallbacks().afterScriptLateUpdate.Get())
        hook();
}

void PlayerSendFrameStarted()
{
    PlayerLoopCallbackTable& hooks = Hooks();
    CallHook(hooks.frameStarted1);
    CallHook(hooks.frameStarted2);
    CallHook(hooks.frameStarted3);
    CallHook(hooks.beforeRender);
    CallHook(hooks.audioFrame);
}

void InvokeOnBeforeRender() { InvokeStatic("VexalEngine", "Application", "InvokeOnBeforeRender", false, 0); }

void PlayerUpdateCanvases() { InvokeCanvasPreRenderHooks(); }

void UpdateCustomRenderTextures()
{
    GfxDevice* device = GetUncheckedGfxDevice();
    auto* update = gUpdateCustomRenderTextures.Get();
    if (IsPlayerUnpaused() && device != nullptr && device->IsValidState() && update != nullptr)
        update(false);
}

void UpdateAllRenderers()
{
    if (IRendererScene* renderers = gRendererScene.Get())
        renderers->UpdateAllRenderers();
}

void ProcessWebSendMessages() { DeliverQueuedSendMessages(); }

void PlayerEmitCanvasGeometry()
{
    CallHook(Hooks().canvasGeometry2);
    CallHook(Hooks().canvasGeometry1);
}

void FinishFrameRendering()
{
    if (IsPlayerUnpaused() && !IsBatchmode())
        PlayerRenderFrame(false);
}

void BatchModeUpdate()
{
    if (!IsPlayerUnpaused() || !IsBatchmode())
        return;
    if (IRenderManager* render = gRenderManager.Get())
        render->ClearPerCameraIntermediateRenderers();
    FlushPlayerGfxJobsAtSyncPoint(0);
}

void PlayerSendFrameComplete()
{
    if (IsPlayerUnpaused())
        SendFrameComplete(true);
}

void PresentAfterDraw()
{
    GfxDevice* device = GetUncheckedGfxDevice();
    if (!IsPlayerUnpaused() || IsBatchmode() || device == nullptr)
        return;
    const int32_t mode = device->GetPresentMode();
    if (device->IsInsideFrame())
        device->EndFrame();
    PresentIfDue(mode);
}

void ClearImmediateRenderers()
{
    if (IRendererScene* renderers = gRendererScene.Get())
        renderers->ClearIntermediateRenderers();
}

void PlayerSendFramePostPresent()
{
    if (IsPlayerUnpaused())
        CallHook(Hooks().postPresent);
}

void UpdateResolution()
{
    if (IScreenManager* screen = gScreenManager.Get())
        screen->UpdateResolution();
}

void InputEndFrame()
{
    if (InputManager* input = GetInputManagerPtr())
        input->ClearFrameState();
}

void GUIClearEvents() { GetGUIEventManager().Clear(); }

void ShaderHandleErrors()
{
    if (IShaders* shaders = gShaders.Get())
        shaders->HandleErrors();
}

void ResetInputAxis()
{
    if (TextFieldInputNow() && !s_TextFieldInputAtFrameStart)
        if (InputManager* input = GetInputManagerPtr())
            input->ResetInput();
}

void MemoryFrameMaintenance() { GetMemoryManager().EndFrame(false); }

void ProfilerEndFrame()
{
    if (PresentMode() == 1)
        GetGfxDevice().ResetFrameStats();
}
}

void InvokeCanvasPreRenderHooks()
{
    CallHook(Hooks().canvasUpdate1);
    CallHook(Hooks().canvasUpdate2);
}

void PresentIfDue(int32_t presentMode)
{
    if (presentMode == 1 || (presentMode == 0 && s_FirstPresentPending))
        PlayerPresentFrame();
    s_FirstPresentPending = false;
}

void SendFrameComplete(bool callFrameCompleteHook)
{
    RunDelayedCalls(kEndOfFrame);
    if (callFrameCompleteHook)
        CallHook(Hooks().frameComplete);
}

bool IsFirstPresentPending() { return s_FirstPresentPending; }

void ResetPlayerLoopCallbackStateForTests()
{
    s_FirstPresentPending = true;
    s_TextFieldInputAtFrameStart = false;
}

void RegisterPlayerLoopCallbacks()
{
    PlayerLoopCallbackTable& table = GetPlayerLoopCallbacks();
    auto set = [&table](PlayerLoopSystem system, PlayerLoopUpdateFunction* function) { table.Slot(system) = function; };
    using S = PlayerLoopSystem;
    set(S::Initialization_PlayerUpdateTime, PlayerUpdateTime);
    set(S::Initialization_AsyncUploadTimeSlicedUpdate, AsyncUploadTimeSlicedUpdate);
    set(S::EarlyUpdate_GpuTimestamp, Empty);
    set(S::EarlyUpdate_ExecuteMainThreadJobs, ExecuteMainThreadJobs);
    set(S::EarlyUpdate_ProcessMouseInWindow, ProcessMouseInWindow);
    set(S::EarlyUpdate_ClearLines, Empty);
    set(S::EarlyUpdate_PresentBeforeUpdate, PresentBeforeUpdate);
    set(S::EarlyUpdate_ResetFrameStatsAfterPresent, ResetFrameStatsAfterPresent);
    set(S::EarlyUpdate_UpdateTextureStreamingManager, UpdateTextureStreamingManager);
    set(S::EarlyUpdate_UpdatePreloading, UpdatePreloading);
    set(S::EarlyUpdate_RendererNotifyInvisible, RendererNotifyInvisible);
    set(S::EarlyUpdate_PlayerCleanupCachedData, PlayerCleanupCachedData);
    set(S::EarlyUpdate_UpdateInputManager, UpdateInputManager);
    set(S::EarlyUpdate_ScriptRunDelayedStartupFrame, ScriptRunDelayedStartupFrame);
    set(S::EarlyUpdate_DeliverIosPlatformEvents, DeliverIosPlatformEvents);
    set(S::FixedUpdate_ClearLines, Empty);
    set(S::FixedUpdate_ScriptRunBehaviourFixedUpdate, ScriptRunBehaviourFixedUpdate);
    set(S::FixedUpdate_ScriptRunDelayedFixedFrameRate, ScriptRunDelayedFixedFrameRate);
    set(S::PreUpdate_CheckTexFieldInput, CheckTexFieldInput);
    set(S::PreUpdate_SendMouseEvents, SendMouseEvents);
    set(S::Update_ScriptRunBehaviourUpdate, ScriptRunBehaviourUpdate);
    set(S::Update_ScriptRunDelayedDynamicFrameRate, ScriptRunDelayedDynamicFrameRate);
    set(S::Update_ScriptRunDelayedTasks, ScriptRunDelayedTasks);
    set(S::PreLateUpdate_ScriptRunBehaviourLateUpdate, ScriptRunBehaviourLateUpdate);
    set(S::PostLateUpdate_PlayerSendFrameStarted, PlayerSendFrameStarted);
    set(S::PostLateUpdate_ScriptRunDelayedDynamicFrameRate, ScriptRunDelayedDynamicFrameRate);
    set(S::PostLateUpdate_PlayerUpdateCanvases, PlayerUpdateCanvases);
    set(S::PostLateUpdate_UpdateCustomRenderTextures, UpdateCustomRenderTextures);
    set(S::PostLateUpdate_UpdateAllRenderers, UpdateAllRenderers);
    set(S::PostLateUpdate_ProcessWebSendMessages, ProcessWebSendMessages);
    set(S::PostLateUpdate_PlayerEmitCanvasGeometry, PlayerEmitCanvasGeometry);
    set(S::PostLateUpdate_FinishFrameRendering, FinishFrameRendering);
    set(S::PostLateUpdate_BatchModeUpdate, BatchModeUpdate);
    set(S::PostLateUpdate_PlayerSendFrameComplete, PlayerSendFrameComplete);
    set(S::PostLateUpdate_PresentAfterDraw, PresentAfterDraw);
    set(S::PostLateUpdate_ClearImmediateRenderers, ClearImmediateRenderers);
    set(S::PostLateUpdate_PlayerSendFramePostPresent, PlayerSendFramePostPresent);
    set(S::PostLateUpdate_UpdateResolution, UpdateResolution);
    set(S::PostLateUpdate_InputEndFrame, InputEndFrame);
    set(S::PostLateUpdate_TriggerEndOfFrameCallbacks, TriggerEndOfFrameCallbacks);
    set(S::PostLateUpdate_GUIClearEvents, GUIClearEvents);
    set(S::PostLateUpdate_ShaderHandleErrors, ShaderHandleErrors);
    set(S::PostLateUpdate_ResetInputAxis, ResetInputAxis);
    set(S::PostLateUpdate_MemoryFrameMaintenance, MemoryFrameMaintenance);
    set(S::PostLateUpdate_ProfilerEndFrame, ProfilerEndFrame);
    table.beforeRender.Install(&InvokeOnBeforeRender);
}
