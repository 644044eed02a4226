#include "PlatformDependent/iPhonePlayer/DeviceInfo.h"
#include <link.h>
#include <sys/utsname.h>
#include <unistd.h>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include "Host/App/Bundle.h"
#include "PlatformDependent/iPhonePlayer/PlatformQueries.h"
#include "Runtime/BaseClasses/ApplicationInfoCache.h"

namespace
{
bool StartsWith(const char* text, const char* prefix) { return std::strncmp(text, prefix, std::strlen(prefix)) == 0; }

// The integer after the comma of "Family<major>,<n>".
int MinorOf(const char* model)
{
    const char* comma = std::strchr(model, ',');
    return comma ? std::atoi(comma + 1) : 0;
}

const char* CacheText(const char*& slot, const std::string& value)
{
    if (!slot && !value.empty())
        slot = strdup(value.c_str());
    return slot;
}

const utsname& Uname()
{
    static utsname name = [] {
        utsname n{};
        if (uname(&n) != 0)
            std::memset(&n, 0, sizeof n);
        return n;
    }();
    return name;
}
} // namespace

int32_t DeviceGenerationFromModel(const char* model)
{
    if (!model)
        return 0;
    struct Prefix
    {
        const char* text;
        int32_t generation;
    };
    // Fixed entries first, in table order; the ones that depend on the minor number follow.
    static const Prefix kFixed[] = {
        {"iPhone3,", 8},
        {"iPhone4,", 11},
        {"iPhone6,", 18},
        {"iPhone7,2", 21},
        {"iPhone7,1", 22},
        {"iPhone8,1", 25},
        {"iPhone8,2", 26},
        {"iPhone8,4", 29},
        {"iPhone9,1", 31},
        {"iPhone9,3", 31},
        {"iPhone9,2", 32},
        {"iPhone9,4", 32},
        {"iPhone10,1", 37},
        {"iPhone10,4", 37},
        {"iPhone10,2", 38},
        {"iPhone10,5", 38},
        {"iPhone10,3", 39},
        {"iPhone10,6", 39},
        {"iPhone11,8", 42},
        {"iPhone11,2", 40},
        {"iPhone11,4", 41},
        {"iPhone11,6", 41},
    };
    if (std::strcmp(model, "iPhone2,1") == 0)
        return 3;
    if (StartsWith(model, "iPhone5,"))
        return MinorOf(model) < 3 ? 13 : 17;
    for (const Prefix& p : kFixed)
        if (StartsWith(model, p.text))
            return p.generation;
    if (std::strcmp(model, "iPod4,1") == 0)
        return 9;
    if (StartsWith(model, "iPod5,"))
        return 14;
    if (StartsWith(model, "iPod7,"))
        return 33;
    const int n = MinorOf(model);
    if (StartsWith(model, "iPad2,"))
        return n < 5 ? 10 : 15;
    if (StartsWith(model, "iPad3,"))
        return n < 4 ? 12 : 16;
    if (StartsWith(model, "iPad4,"))
        return n < 4 ? 19 : n <= 6 ? 20
                                   : 23;
    if (StartsWith(model, "iPad5,"))
        return n == 1 || n == 2 ? 28 : 24;
    if (StartsWith(model, "iPad6,"))
        return n == 7 || n == 8 ? 27 : n == 3 || n == 4 ? 30
                                                        : 34;
    if (StartsWith(model, "iPad7,"))
        return n == 1 || n == 2 ? 35 : 36;
    if (StartsWith(model, "iPad8,"))
        return n >= 1 && n <= 4 ? 43 : 44;
    if (StartsWith(model, "iPhone"))
        return 10001;
    if (StartsWith(model, "iPad"))
        return 10002;
    if (StartsWith(model, "iPod"))
        return 10003;
    return 0;
}

int32_t DPIForDeviceGeneration(int32_t g)
{
    switch (g)
    {
        case 3:
        case 15: return 163;
        case 10: return 132;
        case 12:
        case 16:
        case 19:
        case 24:
        case 27:
        case 30:
        case 34:
        case 35:
        case 36:
        case 43:
        case 44:
        case 10002: return 264;
        case 22:
        case 26:
        case 32:
        case 38: return 401;
        case 39:
        case 40:
        case 41: return 458;
        case 8:
        case 9:
        case 11:
        case 13:
        case 14:
        case 17:
        case 18:
        case 20:
        case 21:
        case 23:
        case 25:
        case 28:
        case 29:
        case 31:
        case 33:
        case 37:
        case 42:
        case 10001:
        case 10003: return 326;
        default: return 0;
    }
}

int32_t ParseOSVersionNumber(const char* version)
{
    int major = 0, minor = 0, patch = 0;
    if (version)
        std::sscanf(version, "%d.%d.%d\n", &major, &minor, &patch);
    return major * 10000 + minor * 100 + patch;
}

const char* GetAdvertisingIdentifier() { return nullptr; }
bool IsAdvertisingTrackingEnabled() { return false; }

void FillAdvertisingInfo(AdvertisingInfo& record)
{
    const char* id = GetAdvertisingIdentifier();
    record.identifier = id ? id : "";
    record.trackingEnabled = IsAdvertisingTrackingEnabled();
}

const char* GetVendorIdentifier()
{
    static const char* cached = nullptr;
    if (!cached)
    {
        std::ifstream in("/etc/machine-id");
        std::string id;
        std::getline(in, id);
        CacheText(cached, id);
    }
    return cached;
}

const char* GetDeviceName()
{
    static const char* cached = nullptr;
    return CacheText(cached, Uname().nodename);
}
const char* GetSystemName()
{
    static const char* cached = nullptr;
    return CacheText(cached, Uname().sysname);
}
const char* GetSystemVersion()
{
    static const char* cached = nullptr;
    return CacheText(cached, Uname().release);
}

core::string GetOperatingSystemDescription()
{
    char text[600];
    std::snprintf(text, sizeof text, "%s %s", GetSystemName() ? GetSystemName() : "", GetSystemVersion() ? GetSystemVersion() : "");
    return core::string(text);
}

int32_t GetOSVersionNumber()
{
    static int32_t cached = -1;
    if (cached < 0)
        cached = ParseOSVersionNumber(GetSystemVersion());
    return cached;
}

const char* GetDeviceModel()
{
    static const char* cached = nullptr;
    return CacheText(cached, Uname().machine);
}

int32_t GetDeviceGeneration()
{
    static int32_t cached = -1;
    if (cached < 0)
        cached = DeviceGenerationFromModel(GetDeviceModel());
    return cached;
}

int32_t GetDPI()
{
    static int32_t cached = -1;
    if (cached < 0)
        cached = DPIForDeviceGeneration(GetDeviceGeneration());
    return cached;
}

bool DeviceSupportsStylus()
{
    const int32_t g = GetDeviceGeneration();
    return g == 27 || g == 30 || g == 35 || g == 36;
}

int32_t GetProcessorCount()
{
    static int32_t cached = 0;
    if (cached <= 0)
    {
        const long n = sysconf(_SC_NPROCESSORS_ONLN);
        cached = n > 0 && n < INT_MAX ? int32_t(n) : 0;
    }
    return cached;
}

uint64_t GetPhysicalMemoryMB()
{
    static uint64_t cached = 0;
    if (cached)
        return cached;
    const long pages = sysconf(_SC_PHYS_PAGES), pageSize = sysconf(_SC_PAGESIZE);
    if (pages > 0 && pageSize > 0)
        cached = uint64_t(pages) * uint64_t(pageSize) / 1048576u;
    else
    {
        std::ifstream in("/proc/meminfo");
        std::string label;
        unsigned long long kb = 0;
        if (in >> label >> kb && label == "MemTotal:")
            cached = uint64_t(kb) / 1024u;
    }
    return cached;
}

uint64_t GetGraphicsMemoryEstimateMB()
{
    const uint64_t mb = GetPhysicalMemoryMB();
    uint64_t p = 1;
    while (p < mb)
        p <<= 1;
    return mb ? p / 4 : 0;
}

core::string GetCPUArchitectureName()
{
    const char* machine = Uname().machine;
    return core::string(*machine ? machine : "UNKNOWN");
}

std::string LanguageTagFromLocale(const char* locale)
{
    if (!locale)
        return std::string();
    std::string tag(locale);
    tag = tag.substr(0, tag.find_first_of(".@:"));
    if (tag.empty() || tag == "C" || tag == "POSIX")
        return std::string();
    for (char& c : tag)
        if (c == '_')
            c = '-';
    return tag;
}

const char* GetPreferredLanguage()
{
    static const char* cached = nullptr;
    if (cached)
        return cached;
    // LANGUAGE lists the user's languages in order; the locale variables name one.
    for (const char* variable : {"LANGUAGE", "LC_ALL", "LC_MESSAGES", "LANG"})
    {
        const char* value = std::getenv(variable);
        if (value && *value)
            return CacheText(cached, LanguageTagFromLocale(value));
    }
    return nullptr;
}

bool IsWideColorDisplay() { return false; }

std::vector<std::string> GetLoadedLibraryPaths()
{
    std::vector<std::string> paths;
    const std::string self = GetExecutablePath().c_str();
    dl_iterate_phdr(
        [](dl_phdr_info* info, size_t, void* data) {
            auto* out = static_cast<std::vector<std::string>*>(data);
            if (info->dlpi_name && *info->dlpi_name)
                out->push_back(info->dlpi_name);
            return 0;
        },
        &paths);
    std::erase(paths, self);
    return paths;
}

bool IsARKitLoaded()
{
    for (const std::string& path : GetLoadedLibraryPaths())
        if (path.find("ARKit") != std::string::npos)
            return true;
    return false;
}

core::string GetExecutablePath()
{
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    return n > 0 ? core::string(path, size_t(n)) : core::string();
}

int32_t InstallModeFromProvisioning(const ProvisioningFacts* profile)
{
    if (!profile)
        return 1;
    if (profile->provisionsAllDevices)
        return 4;
    if (profile->provisionedDeviceCount > 0)
        return profile->getTaskAllow ? 2 : 3;
    return 1;
}

core::string GetBundleIdentifier(ApplicationInfoCache& record)
{
    if (record.bundleIdentifier.empty())
        record.bundleIdentifier = host::app::GetMainBundle().GetBundleIdentifier().c_str();
    return record.bundleIdentifier;
}

core::string GetBundleVersion(ApplicationInfoCache& record)
{
    if (record.bundleVersion.empty())
        record.bundleVersion = host::app::GetMainBundle().GetInfoString("CFBundleVersion").value_or("").c_str();
    return record.bundleVersion;
}

core::string GetBundleShortVersion(ApplicationInfoCache& record)
{
    if (record.shortVersion.empty())
    {
        const auto shortVersion = host::app::GetMainBundle().GetInfoString("CFBundleShortVersionString");
        record.shortVersion = shortVersion ? shortVersion->c_str() : GetBundleVersion(record).c_str();
    }
    return record.shortVersion;
}

int32_t GetInstallMode(ApplicationInfoCache& record)
{
    static std::once_flag once;
    static int32_t mode = 1;
    std::call_once(once, [] {
        ProvisioningFacts facts;
        mode = InstallModeFromProvisioning(ReadProvisioningProfile(facts) ? &facts : nullptr);
    });
    record.installKind = mode;
    return mode;
}

core::string GetInstallerName(ApplicationInfoCache& record)
{
    if (record.installerStoreName.empty() && GetInstallMode(record) == 1)
        record.installerStoreName = "Apple Store";
    return GetInstallMode(record) == 1 ? record.installerStoreName : core::string();
}
