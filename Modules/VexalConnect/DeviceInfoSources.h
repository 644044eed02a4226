#pragma once
// What the cloud services report about the device, the build, the graphics hardware and
// any VR device: small stateless accessors over the platform, the settings and the caps.
#include <cstdint>
#include <vector>
#include <string>
#include "Runtime/Math/Vector3.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/Slot.h"

// Milliseconds since 1970 of the cloud services' events; tests install a clock.
typedef uint64_t EpochClockFunction();
extern Slot<EpochClockFunction> gEpochClock;
uint64_t EpochMilliseconds();

namespace DeviceInfo
{
// "%u x %u", width then height.
core::string ScreenText(uint32_t width, uint32_t height);
// The language code of a platform language index; empty above 41.
core::string LanguageCode(int32_t index);
// The name of a platform install mode (1 to 5); empty otherwise.
core::string InstallModeName(int32_t mode);
// The version text without the driver text found at position 2 or later (and the character before it).
core::string VersionWithoutDriver(const core::string& version, const core::string& driver);

core::string GetDeviceModel();
core::string GetDeviceName();
core::string GetOperatingSystem();
core::string GetProcessorType();
int32_t GetProcessorCount();
int32_t GetProcessorFrequency();
int32_t GetSystemMemoryMB();
core::string GetSystemLanguage();
core::string GetScreenResolution();
core::string GetAppResolution();
uint32_t GetScreenDpi();
uint32_t GetSensorFlags();
uint32_t GetDeviceFlags();
core::string GetAppVersion();
core::string GetAppBuildVersion();
core::string GetBundleVersion();
core::string GetAppName();
core::string GetInstallMode();
core::string GetInstallStore();
core::string GetEngineVersion();
core::string GetEngineVersionFull();
core::string GetPlatformName();
core::string GetCloudProjectId();
core::string GetLocalProjectId();
core::string GetBuildGuid();
uint64_t GetSessionId();
core::string GetCloudUserId();
bool IsDebugBuild();
uint32_t GetPlatformNumber();
core::string GetDeviceUniqueIdentifier();
bool IsArPluginLoaded();
// False (and `out` untouched) without build settings.
bool GetBuildTags(std::vector<std::string>& out);
std::vector<std::string> GetEnabledVrDevices();
float GetUiScale();
bool GetWindowsUiScaling();
bool IsHolographicRemotingEnabled();

core::string GetGfxDeviceName();
core::string GetGfxVendor();
core::string GetGfxVersion();
core::string GetGfxDriver();
int32_t GetGfxDeviceId();
int32_t GetGfxVendorId();
uint32_t GetGfxMemoryMB();
uint32_t GetShaderLevel();
uint32_t GetGfxApi();
uint32_t GetTextureSupport();
uint32_t GetRenderTargetSupport();
uint32_t GetGfxFlags();
int32_t GetMaxTextureSize();
int32_t GetMaxCubemapSize();
int32_t GetMaxRenderTargets();
uint32_t GetCopyTextureSupport();

// The registered VR device's values while it is active, else each one's fallback (empty, 0,
// -1 or the zero vector).
core::string GetVrDeviceName();
core::string GetVrDeviceModel();
float GetVrRefreshRate();
Vector3f GetVrPlayAreaDimension();
Vector3f GetVrTrackedAreaDimension();
std::vector<Vector3f> GetVrPlayAreaGeometry();
std::vector<Vector3f> GetVrTrackedAreaGeometry();
float GetVrRenderScale();
float GetVrAspectRatio();
float GetVrFieldOfView();
float GetVrUserDeviceIpd();
int32_t GetVrDeviceMirrorMode();
int32_t GetStereoRenderingMode();
} // namespace DeviceInfo
