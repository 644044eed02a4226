#pragma once
// Sends crash reports as JSON to the project's crash-report endpoint: managed exceptions
// logged in this process (grouped, repeats counted and sent later as one report) and the
// native crash of the previous run. Keeps the ring of recent log messages every report
// carries and that the crash handler copies.
#include <atomic>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>
#include "Host/CrashReporter/CrashReportingData.h"
#include "Modules/CrashReporting/CrashReport.h"
#include "Runtime/Utilities/Hash128.h"

class CrashReportingSettings;
class VexalWebRequest;

constexpr uint32_t kCrashLogBufferMax = 50;
constexpr size_t kCrashMaxGroups = 100;
constexpr uint32_t kCrashMaxRepeats = 10000;

// The log ring: fixed slots the crash handler reads without locks.
class CrashReportLogBuffer
{
public:
    explicit CrashReportLogBuffer(uint32_t capacity = 10) { Resize(capacity); }
    uint32_t GetCapacity() const { return (uint32_t)m_Slots.size(); }
    uint32_t GetPosition() const { return m_Position; }
    bool IsWrapped() const { return m_Wrapped; }
    void Write(const std::string& message, uint64_t timestamp, uint32_t frame, int16_t type);
    // Oldest first.
    std::vector<CrashReportLogEntry> Snapshot() const;
    // Keeps the newest entries that fit, oldest first from slot 0.
    void Resize(uint32_t capacity);
    // Points the handler's view at the slots.
    void Publish(CrashReportingData& data) const;

private:
    struct Slot
    {
        char text[kCrashMessageLimit + 1] = {};
        size_t length = 0;
        uint64_t timestamp = 0;
        uint32_t frame = 0;
        int16_t type = 0;
    };
    std::vector<Slot> m_Slots;
    std::vector<CrashLogEntry> m_View;
    uint32_t m_Position = 0;
    bool m_Wrapped = false;
};

class CrashReportingService
{
public:
    CrashReportingService();
    ~CrashReportingService();

    // Null outside the runtime's start-up and shut-down, which make and destroy it.
    static CrashReportingService* Get();
    static void Create();
    static void Destroy();
    // The records of the service that lives now, or null; safe to read from a signal handler.
    static const CrashReportingData* GetLiveCrashData();

    void ApplySettings(const CrashReportingSettings& settings);
    // False with the argument error's text when n is above the most the ring holds.
    bool SetLogBufferSize(uint32_t n, std::string* error = nullptr);
    void OnLogMessage(const std::string& message, const std::string& typeName, const std::string& stackTrace, int32_t logType);
    size_t FlushExceptionGroups();
    // Starts the upload of one report; the answer decides whether it is done (see Uploaded).
    void Upload(const CrashReport& report) { StartUpload(report, false, Hash128()); }

    bool IsRunning() const { return m_Running; }
    bool IsEnabled() const { return m_Enabled; }
    const std::string& GetReportUrl() const { return m_ReportUrl; }
    uint32_t GetGpuApi() const { return m_GpuApi; }
    uint32_t GetGpuCaps() const { return m_GpuCaps; }
    std::vector<CrashReportLogEntry> GetLogSnapshot() const;
    const std::map<std::string, std::string>& GetUserMetadata() const { return m_UserMetadata; }
    const CrashReportLogBuffer& GetLogBuffer() const { return m_LogBuffer; }
    size_t GetGroupCount();
    // Uploads started whose answer has not been seen yet.
    size_t GetUploadsInFlight() const { return m_UploadsInFlight.load(); }
    // The stored report of a group, for its repeat counter; null when there is none.
    const CrashReport* FindGroup(const Hash128& identity);

    // The server's answer to an upload: 0 when none came (transport error).
    void Uploaded(uint64_t status, bool nativeReport, const Hash128& identity, const CrashReport* exceptionReport);

    // The identity an exception is grouped by.
    static Hash128 ExceptionIdentity(const std::string& typeName, const std::string& message, const std::string& stackTrace);
    // Whether a server's answer means the report was taken or refused for good.
    static bool IsFinalAnswer(uint64_t status);

    void RegisterCallbacks();
    void UnregisterCallbacks();

private:
    void StartUpload(const CrashReport& report, bool nativeReport, const Hash128& identity);
    void SendPendingNativeReport();
    void ShutDownAfterFlood();
    void StoreFailedException(const Hash128& identity, const CrashReport& report);

    bool m_Running = false;
    bool m_Enabled = false;
    bool m_Registered = false;
    std::string m_ReportUrl;
    mutable std::recursive_mutex m_Lock;
    std::map<Hash128, CrashReport> m_Groups;
    CrashReportLogBuffer m_LogBuffer;
    std::map<std::string, std::string> m_UserMetadata;
    uint32_t m_GpuApi = 0;
    uint32_t m_GpuCaps = 0;
    CrashReportingData m_CrashData;
    std::atomic<size_t> m_UploadsInFlight{0};
};
