#include "Modules/VexalConnect/DeviceInfoSources.h"
#include <chrono>
#include <thread>
#include "Modules/VexalConnect/AnalyticsSessionService.h"
#include "Runtime/BaseClasses/EngineVersion.h"
#include "Runtime/Export/IDeviceInfo.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Interfaces/IVRDeviceShim.h"
#include "Runtime/Graphics/Texture/GraphicsFormat.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Misc/BuildSettings.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Misc/ScreenManager.h"
#include "Runtime/Shaders/Base/GraphicsCaps.h"
#include "Runtime/Shaders/Base/GraphicsCapsServices.h"
#include "Runtime/Utilities/ModuleInterfaces.h"
#include "Runtime/Utilities/Word.h"

Slot<EpochClockFunction> gEpochClock("EpochClock", SlotUse::kOptional);

uint64_t EpochMilliseconds()
{
    if (EpochClockFunction* clock = gEpochClock.Get())
        return clock();
    // The wall clock is read once; engine time moves the event clock on from there, so a
    // change of the device's clock never reorders events.
    static const double engineStart = GetTimeSinceStartup();
    static const uint64_t wallStart =
        (uint64_t)std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    return wallStart + (uint64_t)((GetTimeSinceStartup() - engineStart) * 1000.0);
}

namespace DeviceInfo
{
namespace
{
const char* const kLanguages[] = {"af", "ar", "eu", "be", "bg", "ca", "zh", "cs", "da", "nl", "en", "et", "fo", "fi",
                                  "fr", "de", "el", "he", "hu", "is", "id", "it", "ja", "ko", "lv", "lt", "no", "pl",
                                  "pt", "ro", "ru", "hr", "sk", "sl", "es", "sv", "th", "tr", "uk", "vi", "zh-hant", "zh-hans"};
static_assert(sizeof(kLanguages) / sizeof(kLanguages[0]) == 42, "the platform's 42 languages");

const char* const kInstallModes[] = {"store", "dev_release", "adhoc", "enterprise", "editor"};

IDeviceInfo* Device() { return gDeviceInfo.Get(); }
const GraphicsCaps& Caps() { return GetGraphicsCaps(); }

core::string HexOf(const GUID& guid)
{
    char hex[33];
    BytesToHex(guid.data, sizeof(guid.data), hex);
    hex[32] = 0;
    return core::string(hex);
}

bool Samples(int32_t format) { return Caps().IsFormatSupported(GraphicsFormat(format), kUsageSample, 0); }
bool Renders(int32_t format) { return Caps().IsFormatSupported(GraphicsFormat(format), kUsageRender, 0); }
// The low three bits of the support words: 1, 3, 5 or 7 for neither, the first, the second or both.
uint32_t PairBits(bool first, bool second) { return 1u | (first ? 2u : 0u) | (second ? 4u : 0u); }
} // namespace

core::string ScreenText(uint32_t width, uint32_t height) { return Format("%u x %u", width, height); }

core::string LanguageCode(int32_t index)
{
    return index >= 0 && index < 42 ? core::string(kLanguages[index]) : core::string();
}

core::string InstallModeName(int32_t mode) { return mode >= 1 && mode <= 5 ? core::string(kInstallModes[mode - 1]) : core::string(); }

core::string VersionWithoutDriver(const core::string& version, const core::string& driver)
{
    core::string result = version;
    if (driver.empty())
        return result;
    const size_t at = result.find(driver.c_str());
    if (at != core::string::npos && at >= 2)
        result.erase(at - 1, driver.size() + 1);
    return result;
}

core::string GetDeviceModel()
{
    const char* model = Device() ? Device()->GetDeviceModel() : nullptr;
    return core::string(model ? model : "");
}
core::string GetDeviceName() { return Device() ? Device()->GetDeviceName() : core::string(); }
core::string GetOperatingSystem()
{
    return Device() ? Device()->GetSystemName() + " " + Device()->GetSystemVersion() : core::string();
}
core::string GetProcessorType()
{
    core::string type = Device() ? Device()->GetProcessorType() : core::string();
    return type.empty() ? core::string("UNKNOWN") : type;
}
int32_t GetProcessorCount() { return (int32_t)std::max(1u, std::thread::hardware_concurrency()); }
int32_t GetProcessorFrequency() { return 0; }
int32_t GetSystemMemoryMB() { return int32_t(GetPhysicalMemoryMBOrZero()); }
core::string GetSystemLanguage() { return LanguageCode(Device() ? Device()->GetSystemLanguage() : 42); }

core::string GetScreenResolution()
{
    ScreenManager* screen = GetScreenManagerPtr();
    if (!screen)
        return ScreenText(0, 0);
    const Resolution current = screen->GetCurrentResolution();
    return ScreenText((uint32_t)current.width, (uint32_t)current.height);
}
core::string GetAppResolution()
{
    ScreenManager* screen = GetScreenManagerPtr();
    return screen ? ScreenText((uint32_t)screen->GetWidth(), (uint32_t)screen->GetHeight()) : ScreenText(0, 0);
}
uint32_t GetScreenDpi()
{
    ScreenManager* screen = GetScreenManagerPtr();
    return screen ? (uint32_t)screen->GetDPI() : 0;
}

uint32_t GetSensorFlags()
{
    IDeviceInfo* device = Device();
    uint32_t flags = (1u << 1) | (1u << 2) | (1u << 7);
    if (device && device->IsGyroAvailable())
        flags |= 1u << 0;
    if (device && device->IsMultiTouchEnabled())
        flags |= 1u << 4;
    if (GetDeviceModel().starts_with("iPhone"))
        flags |= 1u << 5;
    if (device && device->HasSensorCapability())
        flags |= 1u << 6;
    return flags;
}

uint32_t GetDeviceFlags()
{
    // Bits 24 and 25 follow the first two features of the graphics flags.
    const uint32_t gfx = GetGfxFlags();
    uint32_t flags = (1u << 6) | (1u << 11) | (1u << 30) | (1u << 31);
    flags |= (gfx & 1u) << 24;
    flags |= ((gfx >> 1) & 1u) << 25;
    return flags;
}

core::string GetAppVersion()
{
    static core::string cached;
    if (cached.empty() && Device())
        cached = Device()->GetBundleShortVersion();
    return cached;
}
core::string GetAppBuildVersion()
{
    BuildSettings* build = GetBuildSettingsPtr();
    return build ? build->m_Version : core::string();
}
core::string GetBundleVersion() { return Device() ? Device()->GetBundleVersion() : core::string(); }
core::string GetAppName() { return Device() ? Device()->GetBundleIdentifier() : core::string(); }
core::string GetInstallMode() { return InstallModeName(Device() ? Device()->GetInstallMode() : 0); }
core::string GetInstallStore() { return Device() && Device()->GetInstallMode() == 1 ? core::string("Apple Store") : core::string(); }
core::string GetEngineVersion() { return core::string(GetFullEngineVersionString()); }
core::string GetEngineVersionFull() { return core::string(GetEngineVersionAndRevision()); }
core::string GetPlatformName() { return core::string("iPhonePlayer"); }
core::string GetCloudProjectId()
{
    PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings ? settings->GetCloudProjectId() : core::string();
}
core::string GetLocalProjectId()
{
    PlayerSettings* settings = GetPlayerSettingsPtr();
    return HexOf(settings ? settings->GetProductGUID() : GUID());
}
core::string GetBuildGuid()
{
    BuildSettings* build = GetBuildSettingsPtr();
    return build ? HexOf(build->buildGUID) : core::string();
}
uint64_t GetSessionId()
{
    AnalyticsSessionService* session = AnalyticsSessionService::Get();
    return session ? session->GetSessionId() : 0;
}
core::string GetCloudUserId()
{
    // The preferences are the lasting store: a passing service object reads or makes it there.
    AnalyticsSessionService passing;
    return passing.GetCloudUserId();
}
bool IsDebugBuild()
{
    BuildSettings* build = GetBuildSettingsPtr();
    return build && build->isDebugBuild;
}
uint32_t GetPlatformNumber() { return 8; }
core::string GetDeviceUniqueIdentifier() { return Device() ? Device()->GetDeviceUniqueIdentifier() : core::string(); }
bool IsArPluginLoaded() { return Device() && Device()->IsArPluginLoaded(); }
bool GetBuildTags(std::vector<std::string>& out)
{
    BuildSettings* build = GetBuildSettingsPtr();
    if (!build)
        return false;
    out.clear();
    for (const core::string& tag : build->buildTags)
        out.emplace_back(tag.c_str(), tag.size());
    return true;
}
std::vector<std::string> GetEnabledVrDevices()
{
    std::vector<std::string> devices;
    if (BuildSettings* build = GetBuildSettingsPtr())
        for (const core::string& device : build->enabledVRDevices)
            devices.emplace_back(device.c_str(), device.size());
    return devices;
}
float GetUiScale() { return 0.0f; }
bool GetWindowsUiScaling() { return false; }
bool IsHolographicRemotingEnabled()
{
    PlayerSettings* settings = GetPlayerSettingsPtr();
    return settings && settings->GetIsWsaHolographicRemotingEnabled();
}

core::string GetGfxDeviceName() { return Caps().rendererName; }
core::string GetGfxVendor() { return Caps().vendorName; }
core::string GetGfxVersion() { return VersionWithoutDriver(Caps().fullVersion, Caps().driverVersion); }
core::string GetGfxDriver() { return Caps().driverVersion; }
int32_t GetGfxDeviceId() { return Caps().rendererID; }
int32_t GetGfxVendorId() { return Caps().vendorID; }
uint32_t GetGfxMemoryMB() { return Caps().videoMemoryMB > 0 ? (uint32_t)Caps().videoMemoryMB : 0; }
uint32_t GetShaderLevel() { return (uint32_t)Caps().GetGraphicsShaderLevel(); }
uint32_t GetGfxApi() { return IsGfxDeviceCreated() ? (uint32_t)GetGfxDevice().GetRenderer() : 0; }

uint32_t GetTextureSupport()
{
    uint32_t bits = PairBits(Samples(101), Samples(113));
    bits |= Samples(118) ? 1u << 3 : 0;
    bits |= (Samples(124) ? 3u : 1u) << 4;
    bits |= Samples(136) ? 1u << 6 : 0;
    bits |= Samples(52) ? 1u << 7 : 0;
    bits |= Samples(48) ? 1u << 8 : 0;
    bits |= Samples(49) ? 1u << 9 : 0;
    return bits;
}

uint32_t GetRenderTargetSupport()
{
    uint32_t bits = PairBits(Renders(144), Renders(145));
    bits |= Renders(48) ? 1u << 3 : 0;
    bits |= Renders(52) ? 1u << 4 : 0;
    bits |= Renders(75) ? 1u << 5 : 0;
    bits |= Renders(49) ? 1u << 6 : 0;
    bits |= Renders(46) ? 1u << 7 : 0;
    bits |= Caps().textureArraySupport != 0 ? 1u << 8 : 0;
    return bits;
}

uint32_t GetGfxFlags()
{
    // One bit per capability, in this fixed order, wherever the value is reported.
    const GraphicsCaps& caps = Caps();
    const bool features[] = {
        caps.hasRenderTextureMipMaps,
        caps.has32BitIndexBuffers,
        caps.hasRenderToCubemap,
        caps.has3DTextures,
        caps.hasRenderTo3D,
        caps.hasNativeShadowMaps,
        caps.SupportsComputeShaders(),
        (caps.shaderCaps & GraphicsCaps::kShaderCapsInstancing) != 0,
        caps.hasSparseTextures,
        caps.hasMultiSampleRenderTargets,
        caps.hasMultiSampleAutoResolve,
        caps.hasAnisoFilter,
        caps.hasMipLevelBias,
        caps.hasMipMaxLevel,
        caps.hasBlendMinMax,
        caps.hasSeparateMRTBlend,
        caps.hasStereoInstancing,
        caps.supportsMipStreaming,
        caps.supportsDeferredShading,
        caps.hasNativeRenderPass,
        caps.hasDepthTextures,
        caps.hasSRGBTextures,
    };
    uint32_t flags = 0;
    for (size_t i = 0; i < sizeof(features) / sizeof(features[0]); ++i)
        flags |= features[i] ? 1u << i : 0;
    return flags;
}

int32_t GetMaxTextureSize() { return Caps().maxTextureSize; }
int32_t GetMaxCubemapSize() { return Caps().maxCubeMapSize; }
int32_t GetMaxRenderTargets() { return Caps().supportedRenderTargetCount; }
uint32_t GetCopyTextureSupport() { return Caps().copyTextureSupport; }

namespace
{
// No device, or one not running, describes itself by the fallbacks.
VRDeviceDescription ActiveVRDevice()
{
    IVRDeviceShim* device = GetIVRDevice();
    return device && device->IsActive() ? device->Describe() : VRDeviceDescription();
}
} // namespace

core::string GetVrDeviceName() { return ActiveVRDevice().name; }
core::string GetVrDeviceModel() { return ActiveVRDevice().model; }
float GetVrRefreshRate() { return ActiveVRDevice().refreshRate; }
Vector3f GetVrPlayAreaDimension() { return ActiveVRDevice().playAreaDimension; }
Vector3f GetVrTrackedAreaDimension() { return ActiveVRDevice().trackedAreaDimension; }
std::vector<Vector3f> GetVrPlayAreaGeometry() { return ActiveVRDevice().playAreaGeometry; }
std::vector<Vector3f> GetVrTrackedAreaGeometry() { return ActiveVRDevice().trackedAreaGeometry; }
float GetVrRenderScale() { return ActiveVRDevice().renderScale; }
float GetVrAspectRatio() { return ActiveVRDevice().aspectRatio; }
float GetVrFieldOfView() { return ActiveVRDevice().fieldOfView; }
float GetVrUserDeviceIpd() { return ActiveVRDevice().userDeviceIpd; }
int32_t GetVrDeviceMirrorMode() { return ActiveVRDevice().mirrorMode; }
int32_t GetStereoRenderingMode() { return ActiveVRDevice().stereoRenderingMode; }
} // namespace DeviceInfo
