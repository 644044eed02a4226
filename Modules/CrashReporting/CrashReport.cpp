#include "Modules/CrashReporting/CrashReport.h"
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include "Modules/CrashReporting/CrashReportingService.h"
#include "Modules/VexalConnect/DeviceInfoSources.h"
#include "Runtime/Misc/ScreenManager.h"
#include "Runtime/Utilities/Hash128.h"
#include "Runtime/Utilities/Word.h"

namespace
{
typedef rapidjson::Writer<rapidjson::StringBuffer> JsonWriter;

void Put(JsonWriter& out, const std::string& value) { out.String(value.data(), (rapidjson::SizeType)value.size()); }
void Put(JsonWriter& out, bool value) { out.Bool(value); }
void Put(JsonWriter& out, int32_t value) { out.Int(value); }
void Put(JsonWriter& out, uint32_t value) { out.Uint(value); }
void Put(JsonWriter& out, int16_t value) { out.Int(value); }
void Put(JsonWriter& out, uint64_t value) { out.Uint64(value); }
void Put(JsonWriter& out, const std::vector<std::string>& values)
{
    out.StartArray();
    for (const std::string& value : values)
        Put(out, value);
    out.EndArray();
}
template <class T>
void Member(JsonWriter& out, const char* key, const T& value)
{
    out.Key(key);
    Put(out, value);
}

std::string NewClientReportId()
{
    uint8_t bytes[16];
    GenerateGUID(bytes);
    char hex[33];
    BytesToHex(bytes, 16, hex);
    hex[32] = 0;
    return hex;
}

std::string Text(const core::string& text) { return std::string(text.c_str(), text.size()); }
} // namespace

std::string CutAtCharacter(const std::string& text, size_t limit)
{
    if (text.size() <= limit)
        return text;
    size_t end = limit;
    // A byte 10xxxxxx continues the character before it: cutting there would split it.
    while (end > 0 && ((uint8_t)text[end] & 0xC0) == 0x80)
        --end;
    return text.substr(0, end);
}

bool CrashReportThread::AddFrame(const CrashReportFrame& frame)
{
    if (m_Frames.size() >= kCrashMaxFrames)
        return false;
    m_Frames.push_back(frame);
    return true;
}

bool CrashReportNativeCrash::AddThread(const CrashReportThread& thread)
{
    if (m_Threads.size() >= kCrashMaxThreads)
        return false;
    m_Threads.push_back(thread);
    return true;
}

CrashReport::CrashReport()
{
    counter = 1;
    clientReportId = NewClientReportId();
}

void CrashReport::FillCommonFields(const CrashReportingService& service, bool includeLogs)
{
    using namespace DeviceInfo;
    appBuild = Text(GetBundleVersion());
    installMode = Text(GetInstallMode());
    installStore = Text(GetInstallStore());
    name = Text(GetAppName());
    version = Text(GetAppVersion());
    buildGuid = Text(GetBuildGuid());
    std::vector<std::string> tags;
    if (GetBuildTags(tags))
        buildTags = tags;
    clientTs = EpochMilliseconds();
    userId = Text(GetCloudUserId());
    debugDevice = IsDebugBuild();
    cpu = Text(GetProcessorType());
    cpuCount = GetProcessorCount();
    cpuFreq = GetProcessorFrequency();
    deviceInfoFlags = GetDeviceFlags();
    deviceModel = Text(GetDeviceModel());
    deviceRam = GetSystemMemoryMB();
    screenSize = Text(GetScreenResolution());
    screenDpi = (int32_t)GetScreenDpi();
    ScreenManager* screen = GetScreenManagerPtr();
    refreshRate = screen ? screen->GetCurrentResolution().refreshRate : 0;
    sensorFlags = GetSensorFlags();
    systemLanguage = Text(GetSystemLanguage());
    deviceType = 1;
    deviceVram = (int32_t)GetGfxMemoryMB();
    enabledVrDevices = GetEnabledVrDevices();
    gpuApi = service.GetGpuApi();
    gpuCaps = service.GetGpuCaps();
    gpuCopyTextureSupport = GetCopyTextureSupport();
    gpuDeviceId = GetGfxDeviceId();
    gpuVendorId = GetGfxVendorId();
    gpuDriver = Text(GetGfxDriver());
    gpuMaxCubemapSize = GetMaxCubemapSize();
    gpuMaxTextureSize = GetMaxTextureSize();
    gfx = Text(GetGfxDeviceName());
    gpuRenderTextureSupport = GetRenderTargetSupport();
    gpuShaderCaps = GetShaderLevel();
    gpuSupportedRenderTargetCount = GetMaxRenderTargets();
    gpuTextureFormatSupport = GetTextureSupport();
    gpuVendor = Text(GetGfxVendor());
    gpuVersion = Text(GetGfxVersion());
    isEditor = false;
    isFullscreen = screen ? screen->IsFullScreen() : false;
    isWsarRemote = IsHolographicRemotingEnabled();
    isArApp = IsArPluginLoaded();
    localProjectId = Text(GetLocalProjectId());
    osFamily = 0;
    os = Text(GetOperatingSystem());
    platform = Text(GetPlatformName());
    platformId = GetPlatformNumber();
    appId = Text(GetCloudProjectId());
    screenOrientation = screen ? screen->GetScreenOrientation() : 0;
    scriptingBackend = "MORVEL";
    sessionId = GetSessionId();
    sdkVer = Text(GetEngineVersion());
    sdkVerFull = Text(GetEngineVersionFull());
    vrDeviceName = Text(GetVrDeviceName());
    vrDeviceModel = Text(GetVrDeviceModel());
    if (!includeLogs)
        return;
    m_LogMessages = service.GetLogSnapshot();
    m_UserMetadata.clear();
    for (const auto& [key, value] : service.GetUserMetadata())
        m_UserMetadata.push_back({key, value});
}

std::string CrashReport::ToJSON() const
{
    rapidjson::StringBuffer buffer;
    JsonWriter out(buffer);
    out.StartObject();
#define VX_CRASH_REPORT_FIELD(type, member, key) Member(out, key, member);
#include "Modules/CrashReporting/CrashReportFields.def"
#undef VX_CRASH_REPORT_FIELD
    if (m_HasManagedException)
    {
        out.Key("managed_exception");
        out.StartObject();
        Member(out, "type", m_ManagedException.GetType());
        Member(out, "message", m_ManagedException.GetMessage());
        Member(out, "stack_trace", m_ManagedException.GetStackTrace());
        out.EndObject();
    }
    if (m_HasNativeCrash)
    {
        out.Key("native_crash");
        out.StartObject();
        Member(out, "signal_name", m_NativeCrash.signalName);
        Member(out, "signal_code", m_NativeCrash.signalCode);
        Member(out, "signal_address", m_NativeCrash.signalAddress);
        Member(out, "signal_pc", m_NativeCrash.signalPC);
        out.Key("threads");
        out.StartArray();
        for (const CrashReportThread& thread : m_NativeCrash.GetThreads())
        {
            out.StartObject();
            Member(out, "number", thread.number);
            Member(out, "name", thread.name);
            Member(out, "crashed", thread.crashed);
            out.Key("frames");
            out.StartArray();
            for (const CrashReportFrame& frame : thread.GetFrames())
            {
                out.StartObject();
                Member(out, "image_uuid", frame.imageUUID);
                Member(out, "image_name", frame.imageName);
                Member(out, "image_base_address", frame.imageBase);
                Member(out, "pdb_name", frame.symbolsFileName);
                Member(out, "is_user_image", frame.userImage);
                Member(out, "absolute_pc", frame.absolutePC);
                Member(out, "relative_pc", frame.relativePC);
                Member(out, "managed", frame.managed);
                Member(out, "managed_frame_desc", frame.description);
                out.EndObject();
            }
            out.EndArray();
            out.EndObject();
        }
        out.EndArray();
        out.EndObject();
    }
    out.Key("log_messages");
    out.StartArray();
    for (const CrashReportLogEntry& entry : m_LogMessages)
    {
        out.StartObject();
        Member(out, "message", entry.GetMessage());
        Member(out, "ts", entry.GetTimestamp());
        Member(out, "frame", entry.GetFrame());
        Member(out, "type", entry.GetType());
        out.EndObject();
    }
    out.EndArray();
    out.Key("user_metadata");
    out.StartArray();
    for (const CrashReportMetadataEntry& entry : m_UserMetadata)
    {
        out.StartObject();
        Member(out, "key", entry.key);
        Member(out, "value", entry.value);
        out.EndObject();
    }
    out.EndArray();
    out.EndObject();
    return std::string(buffer.GetString(), buffer.GetSize());
}
