#pragma once
// What the engine learns about the device and the installed application: identifiers,
// names, model and generation, DPI, memory, processors, OS version, language, bundle facts.
#include <cstdint>
#include <string>
#include <vector>
#include "Runtime/Utilities/CoreString.h"

struct ApplicationInfoCache;

// Device generation and DPI from a hardware model text (tables of the device family).
int32_t DeviceGenerationFromModel(const char* model);
int32_t DPIForDeviceGeneration(int32_t generation);
// major * 10000 + minor * 100 + patch; missing parts count 0.
int32_t ParseOSVersionNumber(const char* version);

const char* GetAdvertisingIdentifier(); // null: no advertising service on this host
bool IsAdvertisingTrackingEnabled();
struct AdvertisingInfo
{
    core::string identifier;
    bool trackingEnabled = false;
};
void FillAdvertisingInfo(AdvertisingInfo& record);
const char* GetVendorIdentifier();
const char* GetDeviceName();
const char* GetSystemName();
const char* GetSystemVersion();
core::string GetOperatingSystemDescription();
int32_t GetOSVersionNumber();
const char* GetDeviceModel();
int32_t GetDeviceGeneration();
int32_t GetDPI();
bool DeviceSupportsStylus();
int32_t GetProcessorCount();
uint64_t GetPhysicalMemoryMB();
uint64_t GetGraphicsMemoryEstimateMB();
core::string GetCPUArchitectureName();
// The user's first language as a tag ("pt-BR"), null when none is set.
const char* GetPreferredLanguage();
// The tag of a locale text ("pt_BR.UTF-8" -> "pt-BR"); empty for none, "C" and "POSIX".
std::string LanguageTagFromLocale(const char* locale);
// Whether the main screen reports the Display P3 gamut; the host screens report sRGB.
bool IsWideColorDisplay();
bool IsARKitLoaded();
std::vector<std::string> GetLoadedLibraryPaths();
core::string GetExecutablePath();

// Install kinds: 1 store, 2 developer build, 3 ad hoc, 4 enterprise.
struct ProvisioningFacts
{
    bool provisionsAllDevices = false;
    size_t provisionedDeviceCount = 0;
    bool getTaskAllow = false;
};
int32_t InstallModeFromProvisioning(const ProvisioningFacts* profile);

core::string GetBundleIdentifier(ApplicationInfoCache& record);
core::string GetBundleVersion(ApplicationInfoCache& record);
core::string GetBundleShortVersion(ApplicationInfoCache& record);
int32_t GetInstallMode(ApplicationInfoCache& record);
core::string GetInstallerName(ApplicationInfoCache& record);
