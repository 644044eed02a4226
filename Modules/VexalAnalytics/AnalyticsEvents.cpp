#include "Modules/VexalAnalytics/AnalyticsEvents.h"
#include <rapidjson/document.h>
#include <cstring>
#include <ctime>
#include "Modules/VexalConnect/DeviceInfoSources.h"
#include "Runtime/Utilities/Word.h"

namespace VexalEngine::Analytics
{
namespace
{
void AddText(JSONWrite& writer, const char* name, const core::string& value) { writer.Transfer(const_cast<core::string&>(value), name); }
void AddTextIfSet(JSONWrite& writer, const char* name, const core::string& value)
{
    if (!value.empty())
        AddText(writer, name, value);
}
template <class T>
void Add(JSONWrite& writer, const char* name, T value)
{
    writer.Transfer(value, name);
}
void AddStrings(JSONWrite& writer, const char* name, const std::vector<std::string>& values)
{
    if (values.empty())
        return;
    dynamic_array<core::string> list(kMemTempAlloc);
    for (const std::string& v : values)
        list.push_back(core::string(v.c_str()));
    writer.TransferArray(list, name);
}
void AddVector(JSONWrite& writer, const char* name, Vector3f v)
{
    if (!writer.BeginMember(name, 0))
        return;
    Add(writer, "x", v.x);
    Add(writer, "y", v.y);
    Add(writer, "z", v.z);
    writer.EndMember();
}
void AddPoints(JSONWrite& writer, const char* name, const std::vector<Vector3f>& points)
{
    if (points.empty() || !writer.BeginMember(name, 0))
        return;
    writer.BeginArrayValue();
    for (const Vector3f& p : points)
        AddVector(writer, "data", p);
    writer.EndMember();
}
} // namespace

void BaseAnalyticsEvent::WriteBase(JSONWrite& writer)
{
    Add(writer, "ts", m_Timestamp);
    if (m_TimeSinceStart != 0)
        Add(writer, "t_since_start", m_TimeSinceStart);
}

void BaseAnalyticsEvent::WriteBaseText(JSONTextWriter& text) const
{
    text.Key("ts");
    text.Uint64(m_Timestamp);
    if (m_TimeSinceStart != 0)
    {
        text.Key("t_since_start");
        text.Uint64(m_TimeSinceStart);
    }
}

void BaseAnalyticsEvent::Write(JSONWrite& writer) { WriteBase(writer); }

void BaseAnalyticsEvent::WriteText(JSONTextWriter& text)
{
    JSONWrite members;
    Write(members);
    text.MembersOf(*members.GetCurrentNode());
}

void BaseAnalyticsEventWithParam::Write(JSONWrite& writer)
{
    JSONValue& params = *m_Params->GetCurrentNode();
    if (params.IsObject() && params.MemberCount() > 0)
    {
        JSONPoolAllocator& allocator = writer.GetAllocator();
        if (m_ParamKey.empty())
        {
            JSONValue& target = *writer.GetCurrentNode();
            const JSONValue& source = params; // const iterators: the mutable ones compare ambiguously in C++20
            for (auto it = source.MemberBegin(); it != source.MemberEnd(); ++it)
            {
                JSONValue name(it->name, allocator);
                JSONValue value(it->value, allocator);
                target.AddMember(name, value, allocator);
            }
        }
        else if (writer.BeginMember(m_ParamKey.c_str(), 0))
        {
            writer.GetCurrentNode()->CopyFrom(params, allocator);
            writer.EndMember();
        }
    }
    WriteBase(writer);
    if (m_TrailingKey)
        AddText(writer, m_TrailingKey, m_TrailingText);
}

void BaseAnalyticsEventWithParam::WriteText(JSONTextWriter& text)
{
    const JSONValue& params = *m_Params->GetCurrentNode();
    if (params.IsObject() && params.MemberCount() > 0)
    {
        if (m_ParamKey.empty())
            text.MembersOf(params);
        else
        {
            text.Key(m_ParamKey.c_str());
            text.StartObject();
            text.MembersOf(params);
            text.EndObject();
        }
    }
    WriteBaseText(text);
    if (m_TrailingKey)
    {
        text.Key(m_TrailingKey);
        text.String(m_TrailingText.c_str());
    }
}

core::string FullEventName(const char* prefix, const core::string& name, uint32_t version, MemLabelId label)
{
    // "%s.%s.v%u", without the formatter: every admitted event forms it.
    char digits[12];
    char* end = digits + sizeof(digits);
    char* p = end;
    do
    {
        *--p = char('0' + version % 10);
        version /= 10;
    } while (version != 0);
    core::string text(label);
    const size_t prefixLength = strlen(prefix);
    text.reserve(prefixLength + name.size() + 3 + size_t(end - p));
    text.append(prefix, prefixLength).append(".").append(name).append(".v").append(p, size_t(end - p));
    return text;
}

core::string FormatEventLine(BaseAnalyticsEvent& event, core::string& line, uint32_t version, const char* prefix)
{
    core::string typeName = version != 0 ? FullEventName(prefix, event.GetName(), version) : event.GetName();
    WriteEventLine(event, line, version, typeName);
    return typeName;
}

void WriteEventLine(BaseAnalyticsEvent& event, core::string& line, uint32_t version, const core::string& typeName)
{
    JSONTextWriter text;
    text.StartObject();
    text.Key("type");
    text.String(typeName.c_str());
    if (version != 0)
    {
        text.Key("msg");
        text.StartObject();
        event.WriteText(text);
        text.EndObject();
    }
    else
        event.WriteText(text);
    text.EndObject();
    text.Output(line);
}

int32_t LocalTimeOffset()
{
    time_t now = time(nullptr);
    struct tm local;
    struct tm utc;
    localtime_r(&now, &local);
    gmtime_r(&now, &utc);
    time_t localSeconds = mktime(&local);
    time_t utcSeconds = mktime(&utc);
    return int32_t(int64_t(difftime(utcSeconds, localSeconds)) * 1000);
}

void CommonBlock::WriteCommon(JSONWrite& writer)
{
    AddText(writer, "appid", appid);
    AddText(writer, "userid", userid);
    Add(writer, "sessionid", sessionid);
    AddText(writer, "platform", platform);
    Add(writer, "platformid", platformid);
    AddText(writer, "sdk_ver", sdkVer);
    if (sessionCount != 0)
        Add(writer, "session_count", sessionCount);
    if (debugDevice)
        Add(writer, "debug_device", true);
    AddTextIfSet(writer, "clouduserid", clouduserid);
    AddTextIfSet(writer, "cloudprojectid", cloudprojectid);
    AddTextIfSet(writer, "organizationid", organizationid);
    AddTextIfSet(writer, "localprojectid", localprojectid);
    AddTextIfSet(writer, "build_guid", buildGuid);
    AddTextIfSet(writer, "machineid", machineid);
    AddTextIfSet(writer, "deviceid", deviceid);
    if (serviceDisabled)
        Add(writer, "service_disabled", true);
    if (!sessionTags.empty())
    {
        dynamic_array<core::string> tags(kMemTempAlloc);
        for (const core::string& tag : sessionTags)
            tags.push_back(tag);
        writer.TransferArray(tags, "session_tags");
    }
}

core::string CommonBlock::ToJSON()
{
    JSONWrite writer;
    WriteCommon(writer);
    core::string text(kMemCloudService);
    writer.OutputToString(text, false);
    return text;
}

uint32_t XXHash32(const void* data, size_t length, uint32_t seed)
{
    const uint32_t p1 = 2654435761u, p2 = 2246822519u, p3 = 3266489917u, p4 = 668265263u, p5 = 374761393u;
    auto rotl = [](uint32_t x, int r) { return (x << r) | (x >> (32 - r)); };
    auto read32 = [](const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; };
    const uint8_t* p = static_cast<const uint8_t*>(data);
    const uint8_t* end = p + length;
    uint32_t h;
    if (length >= 16)
    {
        uint32_t v1 = seed + p1 + p2, v2 = seed + p2, v3 = seed, v4 = seed - p1;
        auto round = [&](uint32_t acc, uint32_t input) { return rotl(acc + input * p2, 13) * p1; };
        while (p + 16 <= end)
        {
            v1 = round(v1, read32(p));
            v2 = round(v2, read32(p + 4));
            v3 = round(v3, read32(p + 8));
            v4 = round(v4, read32(p + 12));
            p += 16;
        }
        h = rotl(v1, 1) + rotl(v2, 7) + rotl(v3, 12) + rotl(v4, 18);
    }
    else
        h = seed + p5;
    h += uint32_t(length);
    while (p + 4 <= end)
    {
        h = rotl(h + read32(p) * p3, 17) * p4;
        p += 4;
    }
    while (p < end)
    {
        h = rotl(h + (*p) * p5, 11) * p1;
        ++p;
    }
    h ^= h >> 15;
    h *= p2;
    h ^= h >> 13;
    h *= p3;
    h ^= h >> 16;
    return h;
}

uint32_t DeviceInfoEvent::ComputeHash(const core::string& os, const core::string& app, const core::string& engine, bool debug, const core::string& vrName,
                                      const core::string& vrModel)
{
    core::string text(kMemTempAlloc);
    text.append(os).append(app).append(engine).append(debug ? "1" : "0").append(vrName).append(vrModel);
    return XXHash32(text.data(), text.size(), 2402751819u);
}

DeviceInfoEvent::DeviceInfoEvent() : BaseAnalyticsEvent("deviceInfo", kEventFlagsDevice)
{
    osVer = DeviceInfo::GetOperatingSystem();
    appVer = DeviceInfo::GetAppVersion();
    engineVer = DeviceInfo::GetEngineVersion();
    debugBuild = DeviceInfo::IsDebugBuild();
    vrDeviceName = DeviceInfo::GetVrDeviceName();
    vrDeviceModel = DeviceInfo::GetVrDeviceModel();
    arPluginLoaded = DeviceInfo::IsArPluginLoaded();
    deviceInfoHash = ComputeHash(osVer, appVer, engineVer, debugBuild, vrDeviceName, vrDeviceModel);
}

DeviceInfoEvent::DeviceInfoEvent(const core::string& id, bool tracking) : BaseAnalyticsEvent("deviceInfo", kEventFlagsDevice), adsId(id), adsTracking(tracking) {}

void DeviceInfoEvent::FillDeviceDetails()
{
    vrDevices = DeviceInfo::GetEnabledVrDevices();
    DeviceInfo::GetBuildTags(buildTags);
    model = DeviceInfo::GetDeviceModel();
    deviceName = DeviceInfo::GetDeviceName();
    cpu = DeviceInfo::GetProcessorType();
    cpuCount = uint32_t(DeviceInfo::GetProcessorCount());
    cpuFreq = uint32_t(DeviceInfo::GetProcessorFrequency());
    ram = uint32_t(DeviceInfo::GetSystemMemoryMB());
    vram = DeviceInfo::GetGfxMemoryMB();
    screen = DeviceInfo::GetScreenResolution();
    appResolution = DeviceInfo::GetAppResolution();
    dpi = DeviceInfo::GetScreenDpi();
    lang = DeviceInfo::GetSystemLanguage();
    sensors = DeviceInfo::GetSensorFlags();
    flags = DeviceInfo::GetDeviceFlags();
    appName = DeviceInfo::GetAppName();
    appInstallMode = DeviceInfo::GetInstallMode();
    appInstallStore = DeviceInfo::GetInstallStore();
    appBuildVer = DeviceInfo::GetAppBuildVersion();
    uiScale = DeviceInfo::GetUiScale();
    win8UiScaling = DeviceInfo::GetWindowsUiScaling();
    gfxDeviceId = DeviceInfo::GetGfxDeviceId();
    gfxDeviceVendorId = DeviceInfo::GetGfxVendorId();
    gfxName = DeviceInfo::GetGfxDeviceName();
    gfxVendor = DeviceInfo::GetGfxVendor();
    gfxVer = DeviceInfo::GetGfxVersion();
    gfxDriver = DeviceInfo::GetGfxDriver();
    gfxShader = DeviceInfo::GetShaderLevel();
    gfxApi = DeviceInfo::GetGfxApi();
    gfxTex = DeviceInfo::GetTextureSupport();
    gfxRt = DeviceInfo::GetRenderTargetSupport();
    gfxFlags = DeviceInfo::GetGfxFlags();
    maxTextureSize = DeviceInfo::GetMaxTextureSize();
    copyTextureSupport = DeviceInfo::GetCopyTextureSupport();
    maxCubemapSize = DeviceInfo::GetMaxCubemapSize();
    renderTargetCount = DeviceInfo::GetMaxRenderTargets();
}

void DeviceInfoEvent::Write(JSONWrite& writer)
{
    WriteBase(writer);
    if (!adsId.empty())
    {
        AddText(writer, "adsid", adsId);
        Add(writer, "ads_tracking", adsTracking);
        return;
    }
    AddText(writer, "os_ver", osVer);
    AddText(writer, "app_ver", appVer);
    Add(writer, "debug_build", debugBuild);
    AddTextIfSet(writer, "vr_device_name", vrDeviceName);
    AddTextIfSet(writer, "vr_device_model", vrDeviceModel);
    AddStrings(writer, "vr_devices", vrDevices);
    AddStrings(writer, "build_tags", buildTags);
    if (arPluginLoaded)
        Add(writer, "ar_plugin_loaded", true);
    Add(writer, "device_info_hash", deviceInfoHash);
    AddText(writer, "model", model);
    AddText(writer, "device_name", deviceName);
    AddText(writer, "cpu", cpu);
    Add(writer, "cpu_count", cpuCount);
    Add(writer, "cpu_freq", cpuFreq);
    Add(writer, "ram", ram);
    Add(writer, "vram", vram);
    AddText(writer, "screen", screen);
    AddText(writer, "app_resolution", appResolution);
    Add(writer, "dpi", dpi);
    AddText(writer, "lang", lang);
    Add(writer, "sensors", sensors);
    Add(writer, "flags", flags);
    AddText(writer, "app_name", appName);
    AddText(writer, "app_install_mode", appInstallMode);
    AddText(writer, "app_install_store", appInstallStore);
    AddText(writer, "app_build_ver", appBuildVer);
    if (uiScale != 0)
        Add(writer, "ui_scale", uiScale);
    if (win8UiScaling)
        Add(writer, "win8_ui_scaling", true);
    Add(writer, "gfx_device_id", gfxDeviceId);
    Add(writer, "gfx_device_vendor_id", gfxDeviceVendorId);
    AddText(writer, "gfx_name", gfxName);
    AddText(writer, "gfx_vendor", gfxVendor);
    AddText(writer, "gfx_ver", gfxVer);
    AddText(writer, "gfx_driver", gfxDriver);
    Add(writer, "gfx_shader", gfxShader);
    Add(writer, "gfx_api", gfxApi);
    Add(writer, "gfx_tex", gfxTex);
    Add(writer, "gfx_rt", gfxRt);
    Add(writer, "gfx_flags", gfxFlags);
    Add(writer, "max_texture_size", maxTextureSize);
    Add(writer, "copy_texture_support", copyTextureSupport);
    Add(writer, "max_cubemap_size", maxCubemapSize);
    Add(writer, "render_target_count", renderTargetCount);
}

uint32_t DeviceInfoEvent::UpdateIfChanged(LastKnown& last, DeviceInfoEvent& event, uint32_t lastHash, bool countAppVersion)
{
    bool changed = last.osVersion != event.osVer || last.engineVersion != event.engineVer || last.debugBuild != event.debugBuild;
    if (countAppVersion && last.appVersion != event.appVer)
        changed = true;
    last.osVersion = event.osVer;
    last.appVersion = event.appVer;
    last.engineVersion = event.engineVer;
    last.debugBuild = event.debugBuild;
    if (!changed || event.deviceInfoHash == lastHash)
        return lastHash;
    event.FillDeviceDetails();
    return event.deviceInfoHash;
}

XRDeviceInfoEvent::XRDeviceInfoEvent() : BaseAnalyticsEvent("xrDeviceInfo", kEventFlagsDevice)
{
    xrDeviceName = DeviceInfo::GetVrDeviceName();
    xrDeviceModel = DeviceInfo::GetVrDeviceModel();
    refreshRate = DeviceInfo::GetVrRefreshRate();
    playArea = DeviceInfo::GetVrPlayAreaDimension();
    trackedArea = DeviceInfo::GetVrTrackedAreaDimension();
    playGeometry = DeviceInfo::GetVrPlayAreaGeometry();
    trackedGeometry = DeviceInfo::GetVrTrackedAreaGeometry();
    renderScale = DeviceInfo::GetVrRenderScale();
    aspectRatio = DeviceInfo::GetVrAspectRatio();
    fieldOfView = DeviceInfo::GetVrFieldOfView();
    ipd = DeviceInfo::GetVrUserDeviceIpd();
    mirrorMode = DeviceInfo::GetVrDeviceMirrorMode();
    stereoMode = DeviceInfo::GetStereoRenderingMode();
}

void XRDeviceInfoEvent::Write(JSONWrite& writer)
{
    WriteBase(writer);
    AddTextIfSet(writer, "xr_device_name", xrDeviceName);
    AddTextIfSet(writer, "xr_device_model", xrDeviceModel);
    if (refreshRate != 0)
        Add(writer, "vr_refresh_rate", refreshRate);
    auto isZero = [](Vector3f v) { return v.x == 0 && v.y == 0 && v.z == 0; };
    if (!isZero(playArea))
        AddVector(writer, "vr_play_area_dimension", playArea);
    if (!isZero(trackedArea))
        AddVector(writer, "vr_tracked_area_dimension", trackedArea);
    AddPoints(writer, "vr_play_area_geometry", playGeometry);
    AddPoints(writer, "vr_tracked_area_geometry", trackedGeometry);
    if (renderScale != 0)
        Add(writer, "vr_render_scale", renderScale);
    if (aspectRatio >= 0)
        Add(writer, "vr_aspectratio", aspectRatio);
    if (fieldOfView != 0)
        Add(writer, "vr_field_of_view", fieldOfView);
    if (ipd != 0)
        Add(writer, "vr_user_device_ipd", ipd);
    if (mirrorMode != -1)
        Add(writer, "vr_device_mirror_mode", mirrorMode);
    if (stereoMode != -1)
        Add(writer, "stereo_rendering_mode", stereoMode);
}

EventLimitReachedEvent::EventLimitReachedEvent(uint32_t limit, uint64_t first, uint64_t second, const core::string& eventName, bool custom)
    : BaseAnalyticsEvent(custom ? "customLimitReached" : "eventLimitReached", kEventFlagsQueued), m_Limit(limit), m_First(first), m_Second(second),
      m_EventName(eventName)
{
}

void EventLimitReachedEvent::Write(JSONWrite& writer)
{
    WriteBase(writer);
    Add(writer, "limit", m_Limit);
    Add(writer, "time_remaining_in_msec", m_First);
    Add(writer, "limit_reached_in_msec", m_Second);
    AddTextIfSet(writer, "name", m_EventName);
}

EventLimitResumedEvent::EventLimitResumedEvent(uint32_t dropped, const core::string& eventName, bool custom)
    : BaseAnalyticsEvent(custom ? "customLimitResumed" : "eventLimitResumed", kEventFlagsQueued), m_Dropped(dropped), m_EventName(eventName)
{
}

void EventLimitResumedEvent::Write(JSONWrite& writer)
{
    WriteBase(writer);
    Add(writer, "dropped_events", m_Dropped);
    AddTextIfSet(writer, "name", m_EventName);
}
} // namespace VexalEngine::Analytics
