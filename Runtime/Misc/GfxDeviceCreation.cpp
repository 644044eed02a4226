#include "Runtime/Misc/GfxDeviceCreation.h"
#include "Runtime/Application/PlayerLoopCallbackTable.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceIds.h"
#include "Runtime/GfxDevice/GfxDeviceServices.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/GfxDevice/MainContextGLES.h"
#include "Runtime/GfxDevice/NullGfxDevice.h"
#include "Runtime/GfxDevice/RenderSurfaceOwners.h"
#include "Runtime/GfxDevice/ScaledSurfaceRegistry.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceClient.h"
#include "Runtime/GfxDevice/threaded/GfxDeviceWorker.h"
#include "Runtime/Graphics/Texture/GfxDeviceQueries.h"
#include "Runtime/Graphics/Texture/SoftwareDecompression.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Misc/CheckGPUSupported.h"
#include "Runtime/Misc/GfxDeviceFactory.h"
#include "Runtime/Misc/GraphicsJobs.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/ShellServices.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Shaders/Base/GraphicsCapsServices.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/CommandLine.h"

namespace
{
int32_t CurrentRenderer()
{
    GfxDevice* device = GetUncheckedGfxDevice();
    return device != nullptr ? device->GetRenderer() : int32_t(kGfxRendererNull);
}
bool CapsSupportFormat(GraphicsFormat format, FormatUsage usage, int mode) { return GetGraphicsCaps().IsFormatSupported(format, usage, mode); }
const GfxDeviceQueries kDeviceQueries = {&CurrentRenderer, &CapsSupportFormat, &ShaderModelForRequirements};
bool s_DeviceFlushesJobs = false;

void FlushWhileTheDeviceLives(int32_t point)
{
    if (s_DeviceFlushesJobs)
        FlushGfxJobsAtSyncPoint(point);
}

void FlushAfterScriptUpdate() { FlushGfxJobsAtSyncPoint(kGfxSyncAfterScriptUpdate); }
void FlushAfterScriptLateUpdate() { FlushGfxJobsAtSyncPoint(kGfxSyncAfterScriptLateUpdate); }

bool IsClientMode(GfxThreadingMode mode) { return mode != kGfxThreadingModeDirect && mode != kGfxThreadingModeDirectJobs; }
bool IsRunWithoutGraphics() { return IsBatchmode() || IsCommandLineFlagSet("nographics"); }
} // namespace

core::string CheckGPUSupported() { return GetUncheckedGfxDevice() != nullptr ? GetGraphicsCaps().CheckGPUSupported() : core::string(); }

GfxDevice* CreateRealGfxDevice(int32_t api)
{
    SetRealGfxDeviceThread(uint64_t(GetCurrentThreadID()));
    // A run that asked for no graphics draws into the device that draws nothing, whatever the
    // shell chose; otherwise a back end that cannot start is no device at all, so the shell
    // reports the failure.
    if (IsRunWithoutGraphics())
    {
        // Nothing is drawn, but text is still laid out into font textures: let them grow as on
        // a device, so a headless run lays out the same texts without running out of room.
        GetGraphicsCaps().maxTextureSize = 4096;
        return VX_NEW(NullGfxDevice, kMemGfxDevice);
    }
    IGfxDeviceFactory* factory = gGfxDeviceFactory.Get();
    if (factory == nullptr)
        return nullptr;
    if (api == kGfxRendererOpenGLES20 || api == kGfxRendererOpenGLES3x || api == kGfxRendererOpenGLCore)
        return factory->CreateGLES(api);
    if (api == kGfxRendererMetal)
        return factory->CreateMetal();
    return nullptr;
}

GfxDevice* CreateGfxDevice(int32_t api, bool noSync)
{
    const GfxThreadingMode mode = GetGfxThreadingMode();
    if (!IsClientMode(mode))
    {
        GfxDevice* real = CreateRealGfxDevice(api);
        SetRealGfxDevice(real);
        SetRealGfxDeviceThread(uint64_t(GetCurrentThreadID()));
        return real;
    }
    const bool threaded = mode != kGfxThreadingModeNonThreadedClient;
    PrintfConsole("GfxDevice: creating device client; threaded=%i\n", threaded ? 1 : 0);
    auto* client = VX_NEW(GfxDeviceClient, kMemGfxDevice, mode, noSync);
    GfxDevice* real = CreateRealGfxDevice(api);
    if (real == nullptr)
    {
        VX_DELETE(client, kMemGfxDevice);
        return nullptr;
    }
    client->GetWorker()->SetRealDevice(real);
    client->AttachRealDevice(real);
    SetRealGfxDevice(real);
    if (threaded)
        client->StartRenderThread();
    client->AcquireThreadOwnership();
    if (auto* threadable = dynamic_cast<GfxThreadableDevice*>(real))
        threadable->SetRunsOnRenderThread(0);
    client->ReleaseThreadOwnership();
    return client;
}

GfxDevice* CreateGfxDeviceForRenderer(int32_t api, bool noSync)
{
    const GfxThreadingMode remembered = GetGfxThreadingMode();
    SetGfxThreadingMode(AdjustGfxThreadingModeForRenderer(remembered, api));
    GfxDevice* device = CreateGfxDevice(api, noSync);
    if (device == nullptr)
        SetGfxThreadingMode(remembered);
    return device;
}

void FinishGraphicsCapsForDevice()
{
    GetGraphicsCaps().InitDeferredSupport();
    GlobalCallbacks::Get().graphicsCapsInitialized.Invoke();
}

void FlushPlayerGfxJobsAtSyncPoint(int32_t point)
{
    if (void (*flush)(int32_t) = gFlushGfxJobsAtSyncPointHook.Resolve(&FlushWhileTheDeviceLives))
        flush(point);
}

GfxDevice* InitializeGfxDevice(int32_t renderingAPI)
{
    if (GetUncheckedGfxDevice() == nullptr)
    {
        SetGfxThreadingMode(ChooseGfxThreadingMode());
        GlobalCallbacks::Get().willInitializeGfxDevice.Invoke();
        const int32_t api = GetRendererForRenderingAPI(renderingAPI);
        GfxDevice* device = CreateGfxDeviceForRenderer(api, false);
        if (device == nullptr)
            return nullptr;
        ChooseFrameSyncPoint(*device);
        // Frame timings are kept only when the player asks for them.
        GfxDevice* real = GetUncheckedRealGfxDevice();
        if (FrameTimingManager* timing = real != nullptr ? real->GetFrameTimingManager() : nullptr)
            if (const PlayerSettings* settings = GetPlayerSettingsPtr())
                timing->SetTimingStatsEnabled(settings->GetEnableFrameTimingStats());
        SetGfxDevice(device);
        if (GetGfxThreadingMode() == kGfxThreadingModeDirect)
        {
            SetRealGfxDevice(device);
            SetRealGfxDeviceThread(uint64_t(GetCurrentThreadID()));
        }
        gGfxDeviceQueries.Install(&kDeviceQueries);
        FinishGraphicsCapsForDevice();
        GlobalCallbacks::Get().gfxDeviceInitialized.Invoke();
        CreateRenderSurfaceOwners();
        IGfxMeshServices* mesh = gGfxMeshServices.Get();
        if (mesh != nullptr && GetGraphicsCaps().supportsGpuSyncRecords)
            mesh->CreateGpuSyncRecordQueue();
        if (auto activate = InstalledTableOrEmpty(gRenderTargetServices).setActiveRenderTexture)
            activate(nullptr, 0, -1, 0, 0);
        GetScaledSurfaceRegistry();
        s_DeviceFlushesJobs = true;
        GetPlayerLoopCallbacks().afterScriptUpdate.Install(&FlushAfterScriptUpdate);
        GetPlayerLoopCallbacks().afterScriptLateUpdate.Install(&FlushAfterScriptLateUpdate);
    }
    if (auto inited = GetShellNotices().gfxInited)
        inited();
    return GetUncheckedGfxDevice();
}

void DestroyRealGfxDevice()
{
    if (GfxDevice* real = GetUncheckedRealGfxDevice())
        VX_DELETE(real, kMemGfxDevice);
    SetRealGfxDevice(nullptr);
}

void DestroyGfxDevice()
{
    if (GfxDevice* device = GetUncheckedGfxDevice())
    {
        GlobalCallbacks::Get().gfxDeviceCleanup.Invoke();
        IGfxMeshServices* mesh = gGfxMeshServices.Get();
        if (mesh != nullptr)
            mesh->ReleaseSharedGeometryBuffers();
        const bool client = GetUncheckedRealGfxDevice() != device;
        if (!client)
            SetRealGfxDevice(nullptr);
        // A client first ends its render thread, then the real device behind it goes.
        VX_DELETE(device, kMemGfxDevice);
        SetGfxDevice(nullptr);
        if (client)
            DestroyRealGfxDevice();
        GetGraphicsCaps().ReleaseStrings();
        ClearTextureResourceTable();
        DestroyRenderSurfaceOwners();
        if (mesh != nullptr && mesh->HasGpuSyncRecordQueue())
            mesh->DestroyGpuSyncRecordQueue();
    }
    GetPlayerLoopCallbacks().afterScriptLateUpdate.Uninstall(&FlushAfterScriptLateUpdate);
    GetPlayerLoopCallbacks().afterScriptUpdate.Uninstall(&FlushAfterScriptUpdate);
    s_DeviceFlushesJobs = false;
    gGfxDeviceQueries.Uninstall(&kDeviceQueries);
}
