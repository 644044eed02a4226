#include "Modules/CrashReporting/CrashReportingService.h"
#include <cstring>
#include "Modules/CrashReporting/PendingCrashReports.h"
#include "Modules/VexalConnect/DeviceInfoSources.h"
#include "Modules/VexalConnect/VexalConnectSettings.h"
#include "Modules/VexalWebRequest/Public/UploadHandler.h"
#include "Modules/VexalWebRequest/Public/VexalWebRequest.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogHooks.h"
#include "Runtime/Misc/ModuleRegistry.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Scripting/ScriptingUtility.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"
#include "Runtime/Utilities/SpookyHash.h"
#include "Runtime/Utilities/Word.h"

Slot<IPendingCrashReports> gPendingCrashReports("PendingCrashReports");

void CrashReportLogBuffer::Write(const std::string& message, uint64_t timestamp, uint32_t frame, int16_t type)
{
    if (m_Slots.empty())
        return;
    Slot& slot = m_Slots[m_Position];
    const std::string text = CutAtCharacter(message, kCrashMessageLimit);
    std::memcpy(slot.text, text.data(), text.size());
    slot.text[text.size()] = 0;
    slot.length = text.size();
    slot.timestamp = timestamp;
    slot.frame = frame;
    slot.type = type;
    m_View[m_Position] = {slot.text, timestamp, frame, type};
    if (++m_Position == m_Slots.size())
    {
        m_Position = 0;
        m_Wrapped = true;
    }
}

std::vector<CrashReportLogEntry> CrashReportLogBuffer::Snapshot() const
{
    std::vector<CrashReportLogEntry> entries;
    auto add = [&](const Slot& slot) { entries.emplace_back(std::string(slot.text, slot.length), slot.timestamp, slot.frame, slot.type); };
    if (m_Wrapped)
        for (size_t i = m_Position; i < m_Slots.size(); ++i)
            add(m_Slots[i]);
    for (size_t i = 0; i < m_Position; ++i)
        add(m_Slots[i]);
    return entries;
}

void CrashReportLogBuffer::Resize(uint32_t capacity)
{
    if (capacity == m_Slots.size() && m_View.size() == capacity)
        return;
    const std::vector<CrashReportLogEntry> kept = Snapshot();
    m_Slots.assign(capacity, Slot());
    m_View.assign(capacity, CrashLogEntry{"", 0, 0, 0});
    m_Position = 0;
    m_Wrapped = false;
    const size_t copied = std::min<size_t>(capacity, kept.size());
    for (size_t i = kept.size() - copied; i < kept.size(); ++i)
        Write(kept[i].GetMessage(), kept[i].GetTimestamp(), kept[i].GetFrame(), kept[i].GetType());
    // Filling every slot left the position at 0 and the ring wrapped, as it should be.
}

void CrashReportLogBuffer::Publish(CrashReportingData& data) const
{
    data.logRing = m_View.empty() ? nullptr : m_View.data();
    data.logCapacity = m_View.size();
    data.logWritePosition = m_Position;
    data.logWrapped = m_Wrapped;
}

namespace
{
CrashReportingService* s_Service = nullptr;
std::atomic<const CrashReportingData*> s_LiveCrashData{nullptr};
// Each service made gets a new number: an answer for an earlier one is not this one's.
uint64_t s_Generation = 0;
bool s_ModuleInitialized = false;

CrashReportingService& Of(const void* user) { return *static_cast<CrashReportingService*>(const_cast<void*>(user)); }

void ApplyStoredSettings(CrashReportingService& service)
{
    if (VexalConnectSettings* settings = FindConnectSettings())
        service.ApplySettings(settings->m_CrashReportingSettings);
}

void OnGraphicsReady(const void* user) { ApplyStoredSettings(Of(user)); }

void OnSessionChanged(const void* user, int32_t state, uint64_t, uint64_t, uint64_t, uint32_t)
{
    if (state == 0 || state == 2)
        Of(user).FlushExceptionGroups();
    else if (state == 1)
        ApplyStoredSettings(Of(user));
}

void OnPlayerCleanup(const void* user) { Of(user).FlushExceptionGroups(); }

void OnLog(const void* user, const LogEntry& entry, LogType type, bool);

// The managed-type caches are cleared: the listener stays registered exactly once.
void OnTypeCachesCleared(const void* user)
{
    GetLogListeners().Unregister(&OnLog, user);
    GetLogListeners().Register(&OnLog, user);
}

void OnLog(const void* user, const LogEntry& entry, LogType type, bool)
{
    const std::string message = entry.message ? entry.message : "";
    const char* trace = entry.longStacktrace && *entry.longStacktrace ? entry.longStacktrace : entry.strippedStacktrace;
    std::string typeName;
    // An exception's text starts with its type's name: "Namespace.Type: message".
    if (type == LogType_Exception)
    {
        const size_t colon = message.find(": ");
        if (colon != std::string::npos && message.find(' ') == colon + 1)
            typeName = message.substr(0, colon);
    }
    Of(user).OnLogMessage(message, typeName, trace ? trace : "", type);
}

// One upload until the server answers; the answer decides whether the report is done.
class CrashUpload final : public VexalWebRequestManager::PolledItem
{
public:
    CrashUpload(VexalWebRequest* request, bool nativeReport, const Hash128& identity, const CrashReport* report)
        : m_Request(request), m_Native(nativeReport), m_Identity(identity), m_Report(report ? new CrashReport(*report) : nullptr), m_Generation(s_Generation)
    {
        m_Request->AddRef();
    }
    bool Poll() override
    {
        if (!m_Request->IsDone())
            return false;
        CrashReportingService* service = CrashReportingService::Get();
        if (service && m_Generation == s_Generation)
            service->Uploaded(m_Request->GetResponseCode(), m_Native, m_Identity, m_Report);
        m_Request->Release();
        delete m_Report;
        delete this;
        return true;
    }

private:
    VexalWebRequest* m_Request;
    bool m_Native;
    Hash128 m_Identity;
    const CrashReport* m_Report;
    uint64_t m_Generation;
};

void CreateService(void*) { CrashReportingService::Create(); }
void DestroyService(void*) { CrashReportingService::Destroy(); }

RuntimeInitCleanupNode s_ServiceNode;
const ModuleSpec kCrashReportingModuleSpec{};
} // namespace

REGISTER_RUNTIME_INIT_CLEANUP(s_ServiceNode, &CreateService, &DestroyService, 0, nullptr);

VX_REGISTER_MODULE(CrashReporting)
{
    RegisterModule(
        registry, &kCrashReportingModuleSpec, [] {}, [] { s_ModuleInitialized = true; }, [] { s_ModuleInitialized = false; });
}

CrashReportingService::CrashReportingService()
{
    m_LogBuffer.Publish(m_CrashData);
    s_LiveCrashData.store(&m_CrashData, std::memory_order_release);
}

CrashReportingService::~CrashReportingService()
{
    UnregisterCallbacks();
    const CrashReportingData* mine = &m_CrashData;
    s_LiveCrashData.compare_exchange_strong(mine, nullptr, std::memory_order_acq_rel);
}

CrashReportingService* CrashReportingService::Get() { return s_Service; }

const CrashReportingData* CrashReportingService::GetLiveCrashData() { return s_LiveCrashData.load(std::memory_order_acquire); }

void CrashReportingService::Create()
{
    if (s_Service)
        return;
    ++s_Generation;
    s_Service = new CrashReportingService();
    s_Service->RegisterCallbacks();
}

void CrashReportingService::Destroy()
{
    delete s_Service;
    s_Service = nullptr;
}

void CrashReportingService::RegisterCallbacks()
{
    if (m_Registered)
        return;
    m_Registered = true;
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.engineGraphicsReady.Register(&OnGraphicsReady, this);
    callbacks.analyticsSessionStateChanged.Register(&OnSessionChanged, this);
    callbacks.playerQuit.Register(&OnPlayerCleanup, this);
    GetScriptingClassCacheCleanupCallbacks().Register(&OnTypeCachesCleared, this);
    GetLogListeners().Unregister(&OnLog, this);
    GetLogListeners().Register(&OnLog, this);
}

void CrashReportingService::UnregisterCallbacks()
{
    if (!m_Registered)
        return;
    m_Registered = false;
    GlobalCallbacks& callbacks = GlobalCallbacks::Get();
    callbacks.engineGraphicsReady.Unregister(&OnGraphicsReady, this);
    callbacks.analyticsSessionStateChanged.Unregister(&OnSessionChanged, this);
    callbacks.playerQuit.Unregister(&OnPlayerCleanup, this);
    GetScriptingClassCacheCleanupCallbacks().Unregister(&OnTypeCachesCleared, this);
    GetLogListeners().Unregister(&OnLog, this);
}

void CrashReportingService::ApplySettings(const CrashReportingSettings& settings)
{
    m_Enabled = settings.m_Enabled;
    if (!m_Enabled)
        return;
    const core::string project = DeviceInfo::GetCloudProjectId();
    m_ReportUrl = Format("%s/api/v2/projects/%s/reports", settings.m_EventUrl.c_str(), project.c_str()).c_str();
    // Too large a size from the settings keeps the ring as it is, silently.
    SetLogBufferSize(settings.m_LogBufferSize);
    m_GpuApi = DeviceInfo::GetGfxApi();
    m_GpuCaps = DeviceInfo::GetGfxFlags();
    if (!m_Running)
    {
        SendPendingNativeReport();
        m_Running = true;
    }
}

bool CrashReportingService::SetLogBufferSize(uint32_t n, std::string* error)
{
    if (n > kCrashLogBufferMax)
    {
        if (error)
            *error = Format("logBufferSize must be less than or equal to %d", (int)kCrashLogBufferMax).c_str();
        return false;
    }
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    // The handler's view goes empty while the slots move.
    m_CrashData.logRing = nullptr;
    m_CrashData.logCapacity = 0;
    m_LogBuffer.Resize(n);
    m_LogBuffer.Publish(m_CrashData);
    return true;
}

Hash128 CrashReportingService::ExceptionIdentity(const std::string& typeName, const std::string& message, const std::string& stackTrace)
{
    const std::string& head = typeName.empty() ? message : typeName;
    const std::string text = head + stackTrace;
    return SpookyHash::Hash128Of(text.data(), text.size());
}

bool CrashReportingService::IsFinalAnswer(uint64_t status)
{
    if (status >= 200 && status < 300)
        return true;
    return status >= 400 && status < 500 && status != 408 && status != 429;
}

void CrashReportingService::OnLogMessage(const std::string& message, const std::string& typeName, const std::string& stackTrace, int32_t logType)
{
    if (!m_Running || !m_Enabled)
        return;
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    if (logType != LogType_Exception)
    {
        if (m_LogBuffer.GetCapacity() == 0)
            return;
        TimeManager* time = GetTimeManagerPtr();
        m_LogBuffer.Write(message, EpochMilliseconds(), time ? (uint32_t)time->GetFrameCount() : 0, (int16_t)logType);
        m_LogBuffer.Publish(m_CrashData);
        return;
    }
    const Hash128 identity = ExceptionIdentity(typeName, message, stackTrace);
    auto found = m_Groups.find(identity);
    if (found == m_Groups.end())
    {
        CrashReport report;
        report.SetHasManagedException(true);
        report.GetManagedException().SetType(typeName);
        report.GetManagedException().SetMessage(message);
        report.GetManagedException().SetStackTrace(stackTrace);
        report.FillCommonFields(*this, true);
        StartUpload(report, false, identity);
        report.counter = 0;
        m_Groups.emplace(identity, report);
        if (m_Groups.size() > kCrashMaxGroups)
            ShutDownAfterFlood();
        return;
    }
    CrashReport& stored = found->second;
    stored.FillCommonFields(*this, true);
    ++stored.counter;
    if (stored.counter > kCrashMaxRepeats || m_Groups.size() > kCrashMaxGroups)
        ShutDownAfterFlood();
}

void CrashReportingService::ShutDownAfterFlood()
{
    FlushExceptionGroups();
    m_Running = false;
    UnregisterCallbacks();
}

size_t CrashReportingService::FlushExceptionGroups()
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    size_t sent = 0;
    for (auto& [identity, report] : m_Groups)
    {
        if (report.counter == 0)
            continue;
        StartUpload(report, false, identity);
        report.counter = 0;
        ++sent;
    }
    m_Groups.clear();
    return sent;
}

void CrashReportingService::StartUpload(const CrashReport& report, bool nativeReport, const Hash128& identity)
{
    const std::string json = report.ToJSON();
    PrintfConsole("Uploading Crash Report\n");
    UploadHandlerRaw* body = UploadHandlerRaw::Create(json.data(), json.size());
    body->SetContentType("application/json");
    VexalWebRequest* request = VexalWebRequest::Create();
    request->SetUrl(m_ReportUrl.c_str());
    request->SetMethod(kWebMethodPost);
    request->SetRequestHeader("Content-Type", "application/json", true);
    request->SetUploadHandler(body);
    body->Release();
    if (request->Send() == kWebErrorOK)
    {
        ++m_UploadsInFlight;
        GetVexalWebRequestManager().AddPolledItem(new CrashUpload(request, nativeReport, identity, nativeReport ? nullptr : &report));
    }
    request->Release();
}

void CrashReportingService::Uploaded(uint64_t status, bool nativeReport, const Hash128& identity, const CrashReport* exceptionReport)
{
    if (m_UploadsInFlight > 0)
        --m_UploadsInFlight;
    if (IsFinalAnswer(status))
    {
        if (nativeReport && gPendingCrashReports.Get())
            gPendingCrashReports.Get()->DeletePendingCrashReport();
        return;
    }
    // Not taken: the native report stays for the next start, an exception waits for the next flush.
    if (!nativeReport && exceptionReport)
        StoreFailedException(identity, *exceptionReport);
}

void CrashReportingService::StoreFailedException(const Hash128& identity, const CrashReport& report)
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    if (!m_Running)
        return;
    const uint32_t unsent = report.counter;
    auto found = m_Groups.find(identity);
    if (found == m_Groups.end())
        m_Groups.emplace(identity, report);
    else
        found->second.counter += unsent;
}

void CrashReportingService::SendPendingNativeReport()
{
    IPendingCrashReports* pending = gPendingCrashReports.Get();
    CrashReport* report = pending ? pending->ReadPendingCrashReport() : nullptr;
    if (!report)
        return;
    report->FillCommonFields(*this, false);
    StartUpload(*report, true, Hash128());
    delete report;
}

std::vector<CrashReportLogEntry> CrashReportingService::GetLogSnapshot() const
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    return m_LogBuffer.Snapshot();
}

size_t CrashReportingService::GetGroupCount()
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    return m_Groups.size();
}

const CrashReport* CrashReportingService::FindGroup(const Hash128& identity)
{
    std::lock_guard<std::recursive_mutex> lock(m_Lock);
    auto found = m_Groups.find(identity);
    return found == m_Groups.end() ? nullptr : &found->second;
}
