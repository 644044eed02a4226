#include "PlatformDependent/iPhonePlayer/InstallPlatformServices.h"
#include "Classes/ShellEngine.h"
#include "Classes/VexalAppController.h"
#include "PlatformDependent/iPhonePlayer/AssetCatalogFileSystem.h"
#include "PlatformDependent/iPhonePlayer/DeviceInfo.h"
#include "PlatformDependent/iPhonePlayer/ModuleRegistration.h"
#include "PlatformDependent/iPhonePlayer/PlatformGlue.h"
#include "PlatformDependent/iPhonePlayer/PlatformQueries.h"
#include "PlatformDependent/iPhonePlayer/PlayerPrefs.h"
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include "PlatformDependent/iPhonePlayer/iPhoneTouches.h"
#include "Runtime/BaseClasses/MessageHandler.h"
#include "Runtime/Export/ApplicationBindings.h"
#include "Runtime/Export/ScreenBindings.h"
#include "Runtime/File/VirtualFileSystem.h"
#include "Runtime/Misc/ObjectDestruction.h"
#include "Runtime/Misc/Player.h"

namespace
{
ShellEngine gEngine;
PlayerShellServices gShellServices;
ApplicationBindingServices gApplicationServices;
ScreenBindingServices gScreenServices;
bool (*gInitNoGraphics)(const core::string&, const core::string&) = nullptr;
bool (*gShutdown)(bool) = nullptr;

bool PrefsGetString(const core::string& key, core::string& value)
{
    const PlayerPrefsStore::Value* stored = GetPlayerPrefsStore().Find(EscapePlayerPrefsKey(key));
    const std::string* text = stored ? std::get_if<std::string>(stored) : nullptr;
    if (!text)
        return false;
    value = core::string(text->data(), text->size());
    return true;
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
} // namespace

void InstallPlatformServices()
{
    gEngine = GetShellEngine();
    gEngine.syncPlayerPrefs = &PlayerPrefs::Sync;
    if (gEngine.playerInitEngineNoGraphics && gEngine.playerInitEngineNoGraphics != &InitNoGraphicsWithCatalog)
    {
        gInitNoGraphics = gEngine.playerInitEngineNoGraphics;
        gEngine.playerInitEngineNoGraphics = &InitNoGraphicsWithCatalog;
    }
    if (gEngine.playerShutdown && gEngine.playerShutdown != &ShutdownWithoutCatalog)
    {
        gShutdown = gEngine.playerShutdown;
        gEngine.playerShutdown = &ShutdownWithoutCatalog;
    }
    SetShellEngine(gEngine);

    ShellPlatform platform = GetShellPlatform();
    platform.requestDeferredPause = &RequestDeferredPause;
    platform.requestDeferredResume = &RequestDeferredResume;
    platform.isDeferredPausePending = &IsDeferredPausePending;
    platform.isDeferredResumePending = &IsDeferredResumePending;
    platform.processDeferredShellRequests = &ProcessDeferredShellRequests;
    platform.getProcessorCount = [] { return int(GetProcessorCount()); };
    SetShellPlatform(platform);
    SetShellScreenManager(&GetScreenManagerIPhone());

    gShellServices = GetPlayerShellServices();
    gShellServices.syncPlayerPrefs = &PlayerPrefs::Sync;
    gShellServices.shutdownInputBackends = &iphone::ShutdownInputBackends;
    gShellServices.resetInput = &iphone::ResetInput;
    gShellServices.deliverPlatformEvents = &DeliverIosPlatformEvents;
    gShellServices.showDebugAlert = &ShowDebugAlert;
    gShellServices.isMainDisplay = &IsMainDisplay;
    SetPlayerShellServices(&gShellServices);

    PlatformGlueTargets targets;
    targets.sendDisplayList = &SendDisplayListToScripts;
    targets.displaysChanged = [] { ShellDo(GetShellEngine().displaysChanged); };
    targets.sendApplicationPause = &SendApplicationPause;
    SetPlatformGlueTargets(targets);

    gApplicationServices.persistentDataPath = &GetDocumentsPath;
    gApplicationServices.systemLanguage = &GetSystemLanguage;
    gApplicationServices.prefsSetString = &PlayerPrefs::SetString;
    gApplicationServices.prefsGetString = &PrefsGetString;
    gApplicationServices.prefsHasKey = &PlayerPrefs::HasKey;
    gApplicationServices.prefsSync = &PlayerPrefs::Sync;
    gApplicationBindingServices.Install(&gApplicationServices);

    gScreenServices.width = [] { return GetScreenManagerIPhone().GetWidth(); };
    gScreenServices.height = [] { return GetScreenManagerIPhone().GetHeight(); };
    gScreenServices.dpi = [] { return GetScreenManagerIPhone().GetDPI(); };
    gScreenServices.currentResolution = [](Resolution& out) { GetScreenManagerIPhone().GetCurrentResolution(out); };
    gScreenServices.requestResolution = [](int32_t w, int32_t h, int32_t mode, int32_t rate) {
        GetScreenManagerIPhone().RequestResolution(w, h, mode, rate);
    };
    gScreenServices.requestedFullscreenMode = [] { return GetScreenManagerIPhone().GetRequestedFullScreenMode(); };
    gScreenServices.systemName = [] { return core::string(GetSystemName() ? GetSystemName() : ""); };
    gScreenServices.systemVersion = [] { return core::string(GetSystemVersion() ? GetSystemVersion() : ""); };
    gScreenServices.deviceModel = &GetDeviceModel;
    gScreenBindingServices.Install(&gScreenServices);

    ModuleRegistrations modules;
    modules.allModules = &RegisterModuleList;
    SetModuleRegistrations(modules);
}
