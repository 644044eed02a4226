#pragma once
// One report to the cloud crash-report endpoint: the application, device, graphics and
// session, then a managed exception or a native crash, the recent log messages and the
// user metadata; posted as one compact JSON object.
#include <cstdint>
#include <string>
#include <vector>

class CrashReportingService;

// Texts the endpoint takes at most this long; longer ones lose their tail.
constexpr size_t kCrashMessageLimit = 1024;
constexpr size_t kCrashStackTraceLimit = 65535;
constexpr size_t kCrashMaxThreads = 1024;
constexpr size_t kCrashMaxFrames = 2048;

// The text cut to at most `limit` bytes, ending at a whole UTF-8 character.
std::string CutAtCharacter(const std::string& text, size_t limit);

class CrashReportException
{
public:
    void SetType(const std::string& type) { m_Type = type; }
    void SetMessage(const std::string& message) { m_Message = CutAtCharacter(message, kCrashMessageLimit); }
    void SetStackTrace(const std::string& stackTrace) { m_StackTrace = CutAtCharacter(stackTrace, kCrashStackTraceLimit); }
    const std::string& GetType() const { return m_Type; }
    const std::string& GetMessage() const { return m_Message; }
    const std::string& GetStackTrace() const { return m_StackTrace; }

private:
    std::string m_Type, m_Message, m_StackTrace;
};

struct CrashReportFrame
{
    std::string imageUUID, imageName;
    uint64_t imageBase = 0;
    std::string symbolsFileName;
    bool userImage = false;
    uint64_t absolutePC = 0, relativePC = 0;
    bool managed = false;
    std::string description;
};

class CrashReportThread
{
public:
    uint32_t number = 0;
    std::string name;
    bool crashed = false;

    // Refused (false) once the thread holds the most frames a report carries.
    bool AddFrame(const CrashReportFrame& frame);
    const std::vector<CrashReportFrame>& GetFrames() const { return m_Frames; }

private:
    std::vector<CrashReportFrame> m_Frames;
};

class CrashReportNativeCrash
{
public:
    std::string signalName, signalCode;
    uint64_t signalAddress = 0, signalPC = 0;

    // Refused (false) once the crash holds the most threads a report carries.
    bool AddThread(const CrashReportThread& thread);
    const std::vector<CrashReportThread>& GetThreads() const { return m_Threads; }

private:
    std::vector<CrashReportThread> m_Threads;
};

class CrashReportLogEntry
{
public:
    CrashReportLogEntry() = default;
    CrashReportLogEntry(const std::string& message, uint64_t timestamp, uint32_t frame, int16_t type)
        : m_Message(CutAtCharacter(message, kCrashMessageLimit)), m_Timestamp(timestamp), m_Frame(frame), m_Type(type)
    {
    }
    const std::string& GetMessage() const { return m_Message; }
    uint64_t GetTimestamp() const { return m_Timestamp; }
    uint32_t GetFrame() const { return m_Frame; }
    int16_t GetType() const { return m_Type; }

private:
    std::string m_Message;
    uint64_t m_Timestamp = 0;
    uint32_t m_Frame = 0;
    int16_t m_Type = 0;
};

struct CrashReportMetadataEntry
{
    std::string key, value;
};

class CrashReport
{
public:
    // Everything empty, counter 1 and a new client report id.
    CrashReport();

#define VX_CRASH_REPORT_FIELD(type, member, key) type member{};
#include "Modules/CrashReporting/CrashReportFields.def"
#undef VX_CRASH_REPORT_FIELD

    // Sets every common member from the current run; with logs also the log messages
    // (the service's ring, oldest first) and the user metadata (key order).
    void FillCommonFields(const CrashReportingService& service, bool includeLogs);
    std::string ToJSON() const;

    void SetHasManagedException(bool has) { m_HasManagedException = has; }
    bool HasManagedException() const { return m_HasManagedException; }
    CrashReportException& GetManagedException() { return m_ManagedException; }
    const CrashReportException& GetManagedException() const { return m_ManagedException; }

    void SetHasNativeCrash(bool has) { m_HasNativeCrash = has; }
    bool HasNativeCrash() const { return m_HasNativeCrash; }
    CrashReportNativeCrash& GetNativeCrash() { return m_NativeCrash; }
    const CrashReportNativeCrash& GetNativeCrash() const { return m_NativeCrash; }

    void ClearLogMessages() { m_LogMessages.clear(); }
    void AddLogMessage(const CrashReportLogEntry& entry) { m_LogMessages.push_back(entry); }
    const std::vector<CrashReportLogEntry>& GetLogMessages() const { return m_LogMessages; }

    void ClearMetadata() { m_UserMetadata.clear(); }
    void AddMetadata(const std::string& key, const std::string& value) { m_UserMetadata.push_back({key, value}); }
    const std::vector<CrashReportMetadataEntry>& GetUserMetadata() const { return m_UserMetadata; }

private:
    bool m_HasManagedException = false;
    CrashReportException m_ManagedException;
    bool m_HasNativeCrash = false;
    CrashReportNativeCrash m_NativeCrash;
    std::vector<CrashReportLogEntry> m_LogMessages;
    std::vector<CrashReportMetadataEntry> m_UserMetadata;
};
