#include "PlatformDependent/iPhonePlayer/InstallPlatformServices.h"
#include "Classes/CrashReporter.h"
#include "Host/Audio/System.h"
#include "Host/Desktop/AudioDevice.h"
#include "Host/ManagedRuntime/Runtime.h"
#include "Host/Media/Dispatch.h"
#include "Host/Net/OperationQueue.h"
#include "Host/Net/UrlConnection.h"
#include "Host/CrashReporter/SignalCrashReporter.h"
#include "Modules/CrashReporting/PendingCrashReports.h"
#include "Classes/iPhone_Sensors/iPhoneMotion.h"
#include "Classes/ShellEngine.h"
#include "Classes/ShellPlatform.h"
#include "Classes/UI/VexalViewController.h"
#include "Classes/Vexal/DisplayManager.h"
#include "Classes/Vexal/GlesHelper.h"
#include "Classes/Vexal/MetalHelper.h"
#include "Classes/VexalAppController.h"
#include "Classes/WWWConnection.h"
#include "Modules/TLS/TLSModule.h"
#include "PlatformDependent/iPhonePlayer/AssetCatalogFileSystem.h"
#include "PlatformDependent/iPhonePlayer/DeviceInfo.h"
#include "PlatformDependent/iPhonePlayer/DisplayList.h"
#include "PlatformDependent/iPhonePlayer/ModuleRegistration.h"
#include "PlatformDependent/iPhonePlayer/PlatformGlue.h"
#include "PlatformDependent/iPhonePlayer/PlatformQueries.h"
#include "PlatformDependent/iPhonePlayer/PlayerPrefs.h"
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include "PlatformDependent/iPhonePlayer/SystemFontsService.h"
#include "PlatformDependent/iPhonePlayer/iPhoneTouches.h"
#include "Runtime/Graphics/Quality/QualitySettings.h"
#include "Runtime/Graphics/TextureClasses/ColorGamut.h"
#include "Runtime/BaseClasses/ApplicationInfoCache.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Export/ApplicationBindings.h"
#include "Runtime/Export/IDeviceInfo.h"
#include "Runtime/Export/IDisplaySizes.h"
#include "Runtime/Export/IPlayerPrefsStore.h"
#include "Runtime/Export/ScreenBindings.h"
#include "Runtime/File/VirtualFileSystem.h"
#include "Runtime/Input/InputPlatform.h"
#include "Runtime/Misc/ObjectDestruction.h"
#include "Runtime/Misc/Player.h"
#include "Runtime/Misc/GfxDeviceFactory.h"
#include "Runtime/GfxDevice/metal/GfxDeviceMetal.h"
#include "Runtime/GfxDevice/opengles/GfxDeviceGLES.h"
#include "Runtime/GfxDevice/MainContextGLES.h"
#include "Runtime/Misc/ScreenManager.h"
#include "Runtime/Misc/ShellServices.h"
#include "Runtime/Shaders/Base/GraphicsCapsServices.h"

namespace
{
bool (*gInitNoGraphics)(const core::string&, const core::string&) = nullptr;
bool (*gShutdown)(bool) = nullptr;

ScreenManagerService gScreenManagerOwner(&CreateScreenManager, &ReleaseScreenManager);


struct DeviceInfo : IDeviceInfo
{
    core::string GetSystemName() override { return core::string(::GetSystemName() ? ::GetSystemName() : ""); }
    core::string GetSystemVersion() override { return core::string(::GetSystemVersion() ? ::GetSystemVersion() : ""); }
    const char* GetDeviceModel() override { return ::GetDeviceModel(); }
    core::string GetPersistentDataPath() override { return GetDocumentsPath(); }
    int32_t GetSystemLanguage() override { return ::GetSystemLanguage(); }
    core::string GetBundleIdentifier() override { return ::GetBundleIdentifier(AppInfo()); }
    core::string GetBundleVersion() override { return ::GetBundleVersion(AppInfo()); }
    core::string GetBundleShortVersion() override { return ::GetBundleShortVersion(AppInfo()); }
    core::string GetDeviceName() override { return core::string(::GetDeviceName() ? ::GetDeviceName() : ""); }
    core::string GetDeviceUniqueIdentifier() override { return core::string(GetVendorIdentifier() ? GetVendorIdentifier() : ""); }
    core::string GetProcessorType() override { return GetCPUArchitectureName(); }
    int32_t GetInstallMode() override { return ::GetInstallMode(AppInfo()); }
    bool IsGyroAvailable() override { return ::IsGyroAvailable(); }
    bool IsMultiTouchEnabled() override { return iphone::IsMultiTouchEnabled(); }
    bool HasSensorCapability() override { return IsSensorCapabilityPresent(); }
    bool IsArPluginLoaded() override { return IsARKitLoaded(); }

    // The records outlive nothing here: a call outside the runtime's span gets a fresh one.
    ApplicationInfoCache& AppInfo()
    {
        if (ApplicationInfoCache* cache = GetApplicationInfoCache())
            return *cache;
        m_Fallback = ApplicationInfoCache();
        return m_Fallback;
    }
    ApplicationInfoCache m_Fallback;
} gDeviceInfoOwner;

struct PendingCrashReports : IPendingCrashReports
{
    CrashReport* ReadPendingCrashReport() override { return ::ReadPendingCrashReport(); }
    bool DeletePendingCrashReport() override { return ::DeletePendingCrashReport(); }
} gPendingCrashReportsOwner;

struct PrefsStore : IPlayerPrefsStore
{
    bool SetString(const core::string& key, const core::string& value) override { return PlayerPrefs::SetString(key, value); }
    bool GetString(const core::string& key, core::string& value) override
    {
        const PlayerPrefsStore::Value* stored = GetPlayerPrefsStore().Find(EscapePlayerPrefsKey(key));
        const std::string* text = stored ? std::get_if<std::string>(stored) : nullptr;
        if (!text)
            return false;
        value = core::string(text->data(), text->size());
        return true;
    }
    bool HasKey(const core::string& key) override { return PlayerPrefs::HasKey(key); }
    void Sync() override { PlayerPrefs::Sync(); }
} gPrefsStoreOwner;

void RecordUnhandledException(const char* type, const char* message, const char* stackTrace)
{
    RecordManagedCrashInfo(type, message, stackTrace);
}

// The "res:" files are there before the engine reads anything, and go before it shuts down.
bool InitNoGraphicsWithCatalog(const core::string& dataFolder, const core::string& bundleFolder)
{
    MountAssetCatalogFileSystem();
    const bool started = gInitNoGraphics(dataFolder, bundleFolder);
    MountAssetCatalogFileSystem(); // when the engine made its file system only now
    return started;
}

bool ShutdownWithoutCatalog(bool force)
{
    UnmountAssetCatalogFileSystem();
    return gShutdown(force);
}

void SendApplicationPause(bool paused)
{
    MessageData data = MessageData::Bool(paused);
    SendMessageToEveryone(kApplicationPause, data);
}

void DisplaysChanged() { ShellDo(GetShellEngine().displaysChanged); }
int ProcessorCount() { return int(GetProcessorCount()); }

struct DisplaySizes : IDisplaySizes
{
    bool GetSystemSize(void* display, int32_t& width, int32_t& height) override { return GetDisplaySystemSize(display, width, height); }
    bool GetRenderingSize(void* display, int32_t& width, int32_t& height) override { return GetDisplayRenderingSize(display, width, height); }
} gDisplaySizesOwner;

bool DisplayRenderingSizeAt(int32_t index, int32_t& width, int32_t& height)
{
    const DisplayListEntry* entry = GetDisplayRenderingInfo(index);
    if (entry == nullptr)
        return false;
    width = entry->renderingWidth;
    height = entry->renderingHeight;
    return true;
}

int32_t DisplayCount() { return GetDisplayCount(); }

// The back ends this platform links.
struct GfxDeviceFactory : IGfxDeviceFactory
{
    GfxDevice* CreateGLES(int32_t kind) override { return CreateGfxDeviceGLES(kind); }
    GfxDevice* CreateMetal() override { return CreateMetalGfxDevice(); }
} gGfxDeviceFactoryOwner;

// The collector's markers stay: the collector has no way to end them, and they run only inside
// a collection that a registered thread starts.
void StopHostThreads()
{
    // The device first: a mixer thread waiting for room in its queue is let go.
    host::desktop::CloseAudioDevice();
    host::audio::StopSystemThreads();
    host::media::StopDispatchQueues();
    // The loads before the queues their delegates hear on.
    host::net::StopLoaderThreads();
    host::net::StopOperationQueues();
    vexrt::StopFinalizerThread();
}

const ShellServices kShellServices{
    .showDebugAlert = &ShowDebugAlert,
    .resetInput = &iphone::ResetInput,
    .shutdownInputBackends = &iphone::ShutdownInputBackends,
    .syncPlayerPrefs = &PlayerPrefs::Sync,
    .deliverPlatformEvents = &DeliverIosPlatformEvents,
    .displayCount = &DisplayCount,
    .isMainDisplay = &IsMainDisplay,
    .stopPlatformThreads = &StopHostThreads,
};

const ShellPlatformServices kShellPlatformServices{
    .processDeferredShellRequests = &ProcessDeferredShellRequests,
    .requestDeferredPause = &RequestDeferredPause,
    .requestDeferredResume = &RequestDeferredResume,
    .isDeferredPausePending = &IsDeferredPausePending,
    .isDeferredResumePending = &IsDeferredResumePending,
    .finishGraphicsCommands = &FinishGraphicsCommands,
    .releaseAllDisplaySurfaces = &ReleaseAllDisplaySurfaces,
    .recreateMainDisplaySurface = &RecreateMainDisplaySurface,
    .presentDisplays = &PresentAllDisplays,
    .processorCount = &ProcessorCount,
};

const PlatformDeviceFacts kPlatformDeviceFacts{&GetPhysicalMemoryMB, &GetDeviceGeneration};
const GlueDeliveries kGlueDeliveries{&SendDisplayListToScripts, &DisplaysChanged, &SendApplicationPause};
bool s_PlatformServicesInstalled = false;

// Every slot this layer fills, with what it fills it with: installed at start-up and
// taken back at shut-down from the one list.
template <class Visit>
void ForEachPlatformService(Visit visit)
{
    visit(gPlatformDeviceFacts, &kPlatformDeviceFacts);
    visit(gMainScreenIsDisplayP3, &IsWideColorDisplay);
    visit(gSelectedRenderingAPI, &VexalSelectedRenderingAPI);
    visit(gGfxDeviceFactory, &gGfxDeviceFactoryOwner);
    visit(gMainContextGLES, &GetShellMainContextGLES());
    visit(gMetalMainDisplay, &GetShellMetalMainDisplay());
    visit(gDisplaySizes, &gDisplaySizesOwner);
    visit(gDisplayRenderingSize, &DisplayRenderingSizeAt);
    visit(gShellServices, &kShellServices);


    visit(gScreenManager, &gScreenManagerOwner);
    visit(gDeviceInfo, &gDeviceInfoOwner);
    visit(gPlayerPrefsStore, &gPrefsStoreOwner);
    visit(gReadIntPlayerPref, &PlayerPrefs::GetInt);
    visit(gRecordUnhandledException, &RecordUnhandledException);
    visit(gTlsModuleRegistration, &VxRegisterModule_TLS);
    visit(gModuleListRegistration, &RegisterModuleList);
    visit(gWebConnections, &GetShellWebConnections());
    visit(host::crash::gCrashReporter, &host::crash::GetSignalCrashReporter());
    visit(gPendingCrashReports, &gPendingCrashReportsOwner);
    visit(TextRendering::gSystemFonts, &GetPlatformSystemFonts());
}
} // namespace

void AddPlatformEngineEntries(ShellEngine& engine)
{
    engine.syncPlayerPrefs = &PlayerPrefs::Sync;
    if (engine.playerInitEngineNoGraphics && engine.playerInitEngineNoGraphics != &InitNoGraphicsWithCatalog)
    {
        gInitNoGraphics = engine.playerInitEngineNoGraphics;
        engine.playerInitEngineNoGraphics = &InitNoGraphicsWithCatalog;
    }
    if (engine.playerShutdown && engine.playerShutdown != &ShutdownWithoutCatalog)
    {
        gShutdown = engine.playerShutdown;
        engine.playerShutdown = &ShutdownWithoutCatalog;
    }
}

void InstallPlatformServices()
{
    ForEachPlatformService([](auto& slot, auto owner) { slot.Install(owner); });
    s_PlatformServicesInstalled = true;
}

void UninstallPlatformServices()
{
    s_PlatformServicesInstalled = false;
    ForEachPlatformService([](auto& slot, auto owner) { slot.Uninstall(owner); });
}

const GlueDeliveries* GetInstalledGlueDeliveries() { return s_PlatformServicesInstalled ? &kGlueDeliveries : nullptr; }
const ShellPlatformServices* GetInstalledShellPlatformServices() { return s_PlatformServicesInstalled ? &kShellPlatformServices : nullptr; }
ShellScreenManager* GetInstalledShellScreenManager() { return s_PlatformServicesInstalled ? &GetScreenManagerIPhone() : nullptr; }
