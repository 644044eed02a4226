#include "Runtime/VR/XRCallbackHub.h"
#include <new>
#include "Runtime/Application/PlayerLoopCallbackTable.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"

namespace
{
XRCallbackHub* s_Hub = nullptr;
alignas(XRCallbackHub) unsigned char s_HubStorage[sizeof(XRCallbackHub)];

void XREarlyUpdate()
{
    if (!s_Hub)
        return;
    s_Hub->lists[kXRHubEarlyUpdate0].Invoke();
    s_Hub->lists[kXRHubEarlyUpdate1].Invoke();
}
void XRUpdate()
{
    if (s_Hub)
        s_Hub->lists[kXRHubEarlyUpdateInput].Invoke();
}
void XRFixedUpdate()
{
    if (s_Hub)
        s_Hub->lists[kXRHubFixedUpdate].Invoke();
}
void FrameStarted()
{
    if (!s_Hub)
        return;
    if (s_Hub->frameStartedWithFence.GetNumRegistered() != 0)
    {
        // What runs on the fence list reads what the graphics jobs wrote this frame.
        FlushGfxJobsAtSyncPoint(kGfxSyncWaitForPresent);
        uint32_t fence = 0;
        if (IsGfxDeviceCreated())
        {
            GfxDevice& device = GetGfxDevice();
            fence = device.InsertCPUFence();
            device.WaitOnCPUFence(fence);
        }
        s_Hub->frameStartedWithFence.Invoke(fence);
    }
    s_Hub->lists[kXRHubFrameStarted].Invoke();
}
void FrameComplete()
{
    if (s_Hub)
        s_Hub->lists[kXRHubFrameComplete].Invoke();
}
void PostPresent()
{
    if (s_Hub)
        s_Hub->lists[kXRHubPostPresent].Invoke();
}
void PlayerPaused(bool paused)
{
    // The list purges entries removed while it ran once the walk ends.
    if (s_Hub)
        s_Hub->paused.Invoke(paused);
}

struct LoopEntry
{
    PlayerLoopSystem system;
    PlayerLoopUpdateFunction* function;
};
constexpr LoopEntry kLoopEntries[] = {
    {PlayerLoopSystem::Initialization_XREarlyUpdate, &XREarlyUpdate},
    {PlayerLoopSystem::EarlyUpdate_XRUpdate, &XRUpdate},
    {PlayerLoopSystem::FixedUpdate_XRFixedUpdate, &XRFixedUpdate},
};
} // namespace

XRCallbackHub::XRCallbackHub()
{
    PlayerLoopCallbackTable& loop = GetPlayerLoopCallbacks();
    for (const LoopEntry& entry : kLoopEntries)
        loop.Slot(entry.system) = entry.function;
    loop.frameStarted1.Install(&FrameStarted);
    loop.frameComplete.Install(&FrameComplete);
    loop.postPresent.Install(&PostPresent);
    CallbackArrayBase<bool>& pausedList = GlobalCallbacks::Get().playerPaused;
    if (!pausedList.IsRegistered(&PlayerPaused))
        pausedList.Register(&PlayerPaused);
}

XRCallbackHub::~XRCallbackHub()
{
    PlayerLoopCallbackTable& loop = GetPlayerLoopCallbacks();
    for (const LoopEntry& entry : kLoopEntries)
        if (loop.Slot(entry.system) == entry.function)
            loop.Slot(entry.system) = nullptr;
    loop.frameStarted1.Uninstall(&FrameStarted);
    loop.frameComplete.Uninstall(&FrameComplete);
    loop.postPresent.Uninstall(&PostPresent);
    GlobalCallbacks::Get().playerPaused.Unregister(&PlayerPaused);
}

XRCallbackHub& GetXRCallbackHub()
{
    if (!s_Hub)
    {
        // Published before the wiring runs: the hooks find the lists as soon as they are installed.
        s_Hub = static_cast<XRCallbackHub*>(static_cast<void*>(s_HubStorage));
        new (s_HubStorage) XRCallbackHub();
    }
    return *s_Hub;
}

XRCallbackHub* GetXRCallbackHubIfCreated() { return s_Hub; }

void DestroyXRCallbackHub()
{
    if (!s_Hub)
        return;
    XRCallbackHub* hub = s_Hub;
    s_Hub = nullptr;
    hub->~XRCallbackHub();
}
