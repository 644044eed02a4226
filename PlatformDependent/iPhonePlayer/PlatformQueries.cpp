#include "PlatformDependent/iPhonePlayer/PlatformQueries.h"
#include <sys/xattr.h>
#include <cstring>
#include <fstream>
#include <sstream>
#include "Host/App/Bundle.h"
#include "Host/App/RunLoop.h"
#include "PlatformDependent/iPhonePlayer/DeviceInfo.h"
#include "PlatformDependent/iPhonePlayer/ScreenManagerIPhone.h"
#include "PlatformDependent/iPhonePlayer/ShellPaths.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Misc/PlayerSettings.h"

namespace
{
bool gDebugAlertAnswered = true;
bool gIdleTimerDisabled = false;

// Just enough of the XML property-list form to walk dictionaries, arrays and scalars.
struct PlistReader
{
    const std::string& text;
    size_t pos = 0;

    bool NextTag(std::string& tag)
    {
        for (;;)
        {
            const size_t open = text.find('<', pos);
            if (open == std::string::npos)
                return false;
            const size_t close = text.find('>', open);
            if (close == std::string::npos)
                return false;
            pos = close + 1;
            tag = text.substr(open + 1, close - open - 1);
            // Declarations, doctypes and comments carry no values.
            if (!tag.empty() && (tag[0] == '?' || tag[0] == '!'))
                continue;
            return true;
        }
    }
    bool TextUntil(const std::string& closing, std::string& out)
    {
        const size_t end = text.find("</" + closing + ">", pos);
        if (end == std::string::npos)
            return false;
        out = text.substr(pos, end - pos);
        pos = end + closing.size() + 3;
        return true;
    }
    // Skips one value whose opening tag was just read; counts array entries.
    bool SkipValue(const std::string& tag, size_t* entries = nullptr, int depth = 0)
    {
        if (depth > 64)
            return false;
        if (!tag.empty() && tag.back() == '/')
            return true; // <true/>, <false/>, <array/>, <dict/>
        const std::string name = tag.substr(0, tag.find(' '));
        if (name == "array" || name == "dict")
        {
            std::string inner;
            for (;;)
            {
                if (!NextTag(inner))
                    return false;
                if (inner == "/" + name)
                    return true;
                if (name == "array" && entries)
                    ++*entries;
                if (!SkipValue(inner, nullptr, depth + 1))
                    return false;
            }
        }
        std::string ignored;
        return TextUntil(name, ignored);
    }
};

// Reads the top-level dictionary, calling visit(key, tag) for each value; visit consumes it.
template <typename Visit>
bool ReadDictionary(PlistReader& reader, Visit visit)
{
    std::string tag;
    for (;;)
    {
        if (!reader.NextTag(tag))
            return false;
        if (tag == "/dict")
            return true;
        std::string key;
        if (tag != "key" || !reader.TextUntil("key", key) || !reader.NextTag(tag))
            return false;
        if (!visit(key, tag))
            return false;
    }
}
} // namespace

bool GetUseOSAutorotation()
{
    PlayerSettings* s = GetPlayerSettingsPtr();
    return s && s->GetUseOSAutorotation();
}
int32_t GetAccelerometerFrequency()
{
    PlayerSettings* s = GetPlayerSettingsPtr();
    return s ? s->GetAccelerometerFrequency() : 0;
}
bool GetIOSUseCustomAppBackgroundBehavior()
{
    PlayerSettings* s = GetPlayerSettingsPtr();
    return s && s->GetIosUseCustomAppBackgroundBehavior();
}
bool DeferSystemGesturesTopEdge() { return (GetDeferSystemGesturesMode() & 1) != 0; }
bool DeferSystemGesturesLeftEdge() { return (GetDeferSystemGesturesMode() & 2) != 0; }
bool DeferSystemGesturesBottomEdge() { return (GetDeferSystemGesturesMode() & 4) != 0; }
bool DeferSystemGesturesRightEdge() { return (GetDeferSystemGesturesMode() & 8) != 0; }
bool GetHomeIndicatorAutoHidden() { return GetHideHomeButton(); }

void ShowDebugAlert(const char* message, void (*perIteration)())
{
    PrintfConsole("Debug: %s [Ok]\n", message ? message : "");
    gDebugAlertAnswered = false;
    host::app::RunLoop& loop = host::app::GetMainRunLoop();
    while (!gDebugAlertAnswered)
    {
        if (perIteration)
            perIteration();
        loop.RunOnce();
        loop.GetClock().WaitUntil(loop.Now() + 0.1);
    }
}
void AnswerDebugAlert() { gDebugAlertAnswered = true; }
bool IsDebugAlertShowing() { return !gDebugAlertAnswered; }

int32_t SystemLanguageFromTag(const char* tag)
{
    if (!tag || !*tag)
        return 42;
    struct Entry
    {
        const char* prefix;
        int32_t code;
    };
    static const Entry kScripts[] = {{"zh-Hans", 40}, {"zh-Hant", 41}, {"zh-HK", 41}, {"zh-TW", 41}};
    for (const Entry& e : kScripts)
        if (std::strncmp(tag, e.prefix, std::strlen(e.prefix)) == 0)
            return e.code;
    static const Entry kLanguages[] = {
        {"af", 0},
        {"ar", 1},
        {"eu", 2},
        {"be", 3},
        {"bg", 4},
        {"ca", 5},
        {"zh", 6},
        {"hr", 31},
        {"cs", 7},
        {"da", 8},
        {"nl", 9},
        {"en", 10},
        {"et", 11},
        {"fo", 12},
        {"fi", 13},
        {"fr", 14},
        {"de", 15},
        {"el", 16},
        {"he", 17},
        {"iw", 17},
        {"hu", 18},
        {"is", 19},
        {"id", 20},
        {"in", 20},
        {"it", 21},
        {"ja", 22},
        {"ko", 23},
        {"lv", 24},
        {"lt", 25},
        {"no", 26},
        {"nb", 26},
        {"pl", 27},
        {"pt", 28},
        {"ro", 29},
        {"ru", 30},
        {"sr", 31},
        {"sk", 32},
        {"sl", 33},
        {"es", 34},
        {"sv", 35},
        {"th", 36},
        {"tr", 37},
        {"uk", 38},
        {"vi", 39},
    };
    for (const Entry& e : kLanguages)
        if (std::strncmp(tag, e.prefix, 2) == 0)
            return e.code;
    return 42;
}

int32_t GetSystemLanguage()
{
    static int32_t cached = -1;
    if (cached < 0)
        cached = SystemLanguageFromTag(GetPreferredLanguage());
    return cached;
}

const char* const* GetFontFallbackHint() { return GetDefaultFontNames(); }

const char* GetLaunchStoryboardName()
{
    static const char* cached = nullptr;
    static bool read = false;
    if (!read)
    {
        read = true;
        if (auto name = host::app::GetMainBundle().GetInfoString("UILaunchStoryboardName"))
            cached = strdup(name->c_str());
    }
    return cached;
}

std::optional<std::string> GetProvisioningProfilePath()
{
    const std::string path = host::app::GetMainBundle().PathForResource("embedded", "mobileprovision");
    if (path.empty())
        return std::nullopt;
    return path;
}

std::optional<std::string> ReadProvisioningProfileText()
{
    const auto path = GetProvisioningProfilePath();
    if (!path)
        return std::nullopt;
    std::ifstream in(*path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    return text.str(); // Latin-1: every byte is one character
}

std::optional<std::string> ExtractProvisioningPlist(const std::string& text)
{
    const size_t start = text.find("<plist");
    if (start == std::string::npos)
        return std::nullopt;
    const size_t end = text.find("</plist>", start);
    if (end == std::string::npos)
        return std::nullopt;
    return text.substr(start, end - start) + "</plist>";
}

bool ParseProvisioningPlist(const std::string& plist, ProvisioningFacts& facts)
{
    PlistReader reader{plist};
    std::string tag;
    if (!reader.NextTag(tag) || tag.rfind("plist", 0) != 0 || !reader.NextTag(tag) || tag != "dict")
        return false;
    ProvisioningFacts result;
    const bool ok = ReadDictionary(reader, [&](const std::string& key, const std::string& valueTag) {
        if (key == "ProvisionsAllDevices")
        {
            result.provisionsAllDevices = valueTag == "true/";
            return reader.SkipValue(valueTag);
        }
        if (key == "ProvisionedDevices")
            return reader.SkipValue(valueTag, &result.provisionedDeviceCount);
        if (key == "Entitlements" && valueTag == "dict")
            return ReadDictionary(reader, [&](const std::string& inner, const std::string& innerTag) {
                if (inner == "get-task-allow")
                    result.getTaskAllow = innerTag == "true/";
                return reader.SkipValue(innerTag);
            });
        return reader.SkipValue(valueTag);
    });
    if (!ok)
        return false;
    facts = result;
    return true;
}

bool ReadProvisioningProfile(ProvisioningFacts& facts)
{
    const auto text = ReadProvisioningProfileText();
    const auto plist = text ? ExtractProvisioningPlist(*text) : std::nullopt;
    return plist && ParseProvisioningPlist(*plist, facts);
}

bool IsIPhoneDevice()
{
    static int cached = -1;
    if (cached < 0)
    {
        const char* model = GetDeviceModel();
        cached = model && std::strncmp(model, "iPhone", 6) == 0;
    }
    return cached == 1;
}

bool IsIdleTimerEnabled() { return !gIdleTimerDisabled; }
void SetIdleTimerEnabled(bool enabled) { gIdleTimerDisabled = !enabled; }

bool SetFileBackupAttributes(const char* path, uint32_t mask, uint32_t attributes)
{
    const uint32_t bits = 1u | 8u;
    if ((mask & bits) && ((attributes & bits) || (mask & 8u)))
        return SetExcludeFromBackup(path, (attributes & bits) != 0);
    return true;
}

void OnPlayerPauseHook() {}
bool IsSensorCapabilityPresent() { return false; }
