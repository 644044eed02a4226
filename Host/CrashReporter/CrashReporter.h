#pragma once
// The crash-reporter interface the shell installs at start: it catches native crashes,
// writes a live report of the crashed process and hands it back as the pending report
// at the next start.
#include <cstdint>
#include <string>
#include <vector>
#include "Runtime/Utilities/Slot.h"

namespace host::crash
{
struct Frame
{
    uint64_t instructionPointer = 0;
};

struct Thread
{
    int32_t number = 0;
    bool crashed = false;
    std::vector<Frame> frames;
};

struct Image
{
    uint64_t baseAddress = 0;
    uint64_t size = 0;
    std::string name;
    std::string uuid;
};

struct LogMessage
{
    std::string text;
    uint64_t timestamp = 0;
    uint32_t frame = 0;
    int32_t type = 0;
};

// A parsed report.
struct Report
{
    std::string signalName, signalCode;
    uint64_t signalAddress = 0;
    std::vector<Thread> threads;
    std::vector<Image> images; // the first is the application's own executable
    bool hasManagedException = false;
    std::string exceptionType, exceptionMessage, exceptionStackTrace;
    std::vector<LogMessage> logs;
    std::vector<std::pair<std::string, std::string>> metadata;
};

// Runs inside the crash handler after the live report is written: no allocation, no locks.
typedef void (*CrashCallback)(void* context);

class CrashReporter
{
public:
    virtual ~CrashReporter() = default;
    // False with an error text when the handlers cannot be installed.
    virtual bool Enable(std::string* error) = 0;
    virtual void SetCrashCallback(CrashCallback callback, void* context) = 0;
    virtual bool HasPendingReport() = 0;
    // False with an error text when the pending report cannot be read.
    virtual bool LoadPendingReport(std::vector<uint8_t>* data, std::string* error) = 0;
    virtual bool PurgePendingReport(std::string* error) = 0;
    // False with an error text when the bytes are no report.
    virtual bool ParseReport(const std::vector<uint8_t>& data, Report* report, std::string* error) = 0;
    // Names chosen by the package: its data folder, live report file and report extension.
    virtual const char* DataFolderName() const = 0;
    virtual const char* LiveReportFileName() const = 0;
    virtual const char* ReportFileExtension() const = 0;
};

// The shell installs the signal-handler package; tests install a scriptable one.
extern Slot<CrashReporter> gCrashReporter;
inline CrashReporter* GetCrashReporter() { return gCrashReporter.Get(); }

// Where a package's live report lives: the caches folder, the package's data folder, the
// bundle identifier with every "/" made "_", then the live report's file name.
std::string LiveReportPathFor(const CrashReporter* reporter);
} // namespace host::crash
