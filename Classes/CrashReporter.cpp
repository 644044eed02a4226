#include "Classes/CrashReporter.h"
#include <cxxabi.h>
#include <execinfo.h>
#include <fcntl.h>
#include <unistd.h>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <exception>
#include <typeinfo>
#include <filesystem>
#include <fstream>
#include <iterator>
#include "Host/App/Application.h"
#include "Host/App/Bundle.h"
#include "Host/App/PlatformFolders.h"
#include "Host/CrashReporter/CrashReporter.h"
#include "Modules/CrashReporting/CrashReportingService.h"
#include "Runtime/Logging/LogAssert.h"

TestHook<const CrashReportingData> gCrashReportingDataHook;

namespace
{
const char kPendingReportName[] = "pending-crash-report";
bool gCallbackAdded = false;
char gLiveReportPath[4096];
bool gHasManagedException = false;
char* gExceptionName = nullptr;
char* gExceptionMessage = nullptr;
char* gExceptionStack = nullptr;
std::terminate_handler gPreviousTerminate = nullptr;

char* CopyText(const core::string& text)
{
    char* copy = new char[text.size() + 1];
    std::memcpy(copy, text.c_str(), text.size() + 1);
    return copy;
}

// Writes all of the bytes to the descriptor (or only counts them when it is negative).
size_t Emit(int fd, const void* bytes, size_t size)
{
    if (fd >= 0)
    {
        const char* p = static_cast<const char*>(bytes);
        size_t left = size;
        while (left > 0)
        {
            const ssize_t n = write(fd, p, left);
            if (n < 0 && errno == EINTR)
                continue;
            if (n <= 0)
                break;
            p += n;
            left -= (size_t)n;
        }
    }
    return size;
}

size_t EmitByte(int fd, uint8_t byte)
{
    return Emit(fd, &byte, 1);
}

size_t VarintField(int fd, int fieldNumber, uint64_t value)
{
    return EmitByte(fd, (uint8_t)(fieldNumber << 3)) + WriteVarint(fd, value);
}

void CrashExtrasCallback(void*)
{
    WriteCrashExtras();
}

std::string PendingReportPath()
{
    return std::string(GetCrashReportFolder().c_str()) + "/" + kPendingReportName;
}

bool WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& data)
{
    const std::string temp = path + ".tmp";
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        out.write(reinterpret_cast<const char*>(data.data()), (std::streamsize)data.size());
        if (!out)
            return false;
    }
    std::error_code error;
    std::filesystem::rename(temp, path, error);
    return !error;
}
} // namespace

static void InstallUncaughtExceptionHandler();

size_t WriteVarint(int fd, uint64_t value)
{
    uint8_t bytes[10];
    size_t n = 0;
    do
    {
        uint8_t b = value & 0x7F;
        value >>= 7;
        if (value)
            b |= 0x80;
        bytes[n++] = b;
    } while (value);
    return Emit(fd, bytes, n);
}

size_t WriteStringField(int fd, int fieldNumber, const char* text)
{
    const size_t length = text ? std::strlen(text) : 0;
    size_t size = EmitByte(fd, (uint8_t)((fieldNumber << 3) | 2));
    size += WriteVarint(fd, length);
    return size + Emit(fd, text ? text : "", length);
}

size_t WriteManagedExceptionFields(int fd)
{
    return WriteStringField(fd, 1, gExceptionName) + WriteStringField(fd, 2, gExceptionMessage) + WriteStringField(fd, 3, gExceptionStack);
}

size_t WriteLogMessageFields(int fd, const CrashLogEntry& entry)
{
    return WriteStringField(fd, 1, entry.message) + VarintField(fd, 2, entry.timestamp) + VarintField(fd, 3, entry.frame) +
           VarintField(fd, 4, (uint32_t)(int32_t)entry.type);
}

void WriteCrashExtras()
{
    if (!gCallbackAdded)
        return;
    // Inside the crash handler: no allocation and no logging, a failure only adds nothing.
    const int fd = open(gLiveReportPath, O_WRONLY | O_APPEND);
    if (fd < 0)
        return;
    if (gHasManagedException)
    {
        EmitByte(fd, 0x52);
        WriteVarint(fd, WriteManagedExceptionFields(-1));
        WriteManagedExceptionFields(fd);
    }
    if (const CrashReportingData* data = gCrashReportingDataHook.Resolve(CrashReportingService::GetLiveCrashData()))
    {
        auto writeEntry = [fd](const CrashLogEntry& entry) {
            EmitByte(fd, 0x5A);
            WriteVarint(fd, WriteLogMessageFields(-1, entry));
            WriteLogMessageFields(fd, entry);
        };
        const size_t write = data->logWritePosition < data->logCapacity ? data->logWritePosition : data->logCapacity;
        if (data->logRing && data->logWrapped)
            for (size_t i = write; i < data->logCapacity; ++i)
                writeEntry(data->logRing[i]);
        if (data->logRing)
            for (size_t i = 0; i < write; ++i)
                writeEntry(data->logRing[i]);
        for (size_t i = 0; i < data->metadataCount; ++i)
        {
            EmitByte(fd, 0x62);
            WriteVarint(fd, WriteStringField(-1, 1, data->metadataKeys[i]) + WriteStringField(-1, 2, data->metadataValues[i]));
            WriteStringField(fd, 1, data->metadataKeys[i]);
            WriteStringField(fd, 2, data->metadataValues[i]);
        }
    }
    fsync(fd);
    close(fd);
}

core::string GetCrashReportFolder()
{
    return core::string((host::app::GetPlatformFolder(host::app::PlatformFolder::kCaches) + "/CrashReports").c_str());
}

const char* GetLiveReportPath()
{
    return gLiveReportPath;
}

void AddCrashCallback()
{
    if (gCallbackAdded)
    {
        LogString("Crash callback already added!");
        return;
    }
    gCallbackAdded = true;
    host::crash::CrashReporter* reporter = host::crash::GetCrashReporter();
    const std::string path = host::crash::LiveReportPathFor(reporter);
    std::snprintf(gLiveReportPath, sizeof(gLiveReportPath), "%s", path.c_str());
    if (reporter)
        reporter->SetCrashCallback(&CrashExtrasCallback, nullptr);
}

void InitCrashHandling()
{
    AddCrashCallback();
    InstallUncaughtExceptionHandler();
    host::crash::CrashReporter* reporter = host::crash::GetCrashReporter();
    // No crash-reporter package on this host unless one is installed.
    if (!reporter)
        return;
    std::string error;
    if (reporter->Enable(&error))
        std::fprintf(stderr, "CrashReporter: initialized\n");
    else
        PrintfConsole("CrashReporter: could not enable crash reporter: %s\n", error.c_str());
    if (!reporter->HasPendingReport())
        return;
    const std::string folder = GetCrashReportFolder().c_str();
    std::error_code fsError;
    std::filesystem::create_directories(folder, fsError);
    if (fsError)
    {
        std::fprintf(stderr, "CrashReporter: could not create crash report directory: %s\n", fsError.message().c_str());
        return;
    }
    std::vector<uint8_t> data;
    if (!reporter->LoadPendingReport(&data, &error))
    {
        std::fprintf(stderr, "CrashReporter: failed to load crash report data: %s\n", error.c_str());
        return;
    }
    char name[64];
    std::snprintf(name, sizeof(name), "crash-%llu%s", (unsigned long long)std::time(nullptr), reporter->ReportFileExtension());
    if (WriteFileAtomically(folder + "/" + name, data))
    {
        std::fprintf(stderr, "CrashReporter: saved pending crash report.\n");
        if (!reporter->PurgePendingReport(&error))
            std::fprintf(stderr, "CrashReporter: couldn't remove pending report: %s\n", error.c_str());
    }
    else
    {
        std::fprintf(stderr, "CrashReporter: couldn't save crash report.\n");
    }
    if (WriteFileAtomically(PendingReportPath(), data))
        std::fprintf(stderr, "CrashReporter: saved copy of pending crash report.\n");
    else
        std::fprintf(stderr, "CrashReporter: couldn't save copy of pending crash report.\n");
}

static void InstallUncaughtExceptionHandler()
{
    std::terminate_handler previous = std::set_terminate(&HandleUncaughtException);
    if (previous != &HandleUncaughtException)
        gPreviousTerminate = previous;
}

void HandleUncaughtException()
{
    std::string name = "unknown", reason;
    if (std::exception_ptr current = std::current_exception())
    {
        try
        {
            std::rethrow_exception(current);
        }
        catch (const std::exception& e)
        {
            int status = 0;
            char* demangled = abi::__cxa_demangle(typeid(e).name(), nullptr, nullptr, &status);
            name = status == 0 && demangled ? demangled : typeid(e).name();
            std::free(demangled);
            reason = e.what();
        }
        catch (...)
        {
        }
    }
    void* frames[64];
    const int count = backtrace(frames, 64);
    std::string stack;
    if (char** symbols = backtrace_symbols(frames, count))
    {
        for (int i = 0; i < count; ++i)
            stack += std::string(symbols[i]) + "\n";
        std::free(symbols);
    }
    PrintfConsole("Uncaught exception: %s: %s\n%s", name.c_str(), reason.c_str(), stack.c_str());
    if (gPreviousTerminate)
        gPreviousTerminate();
    std::abort();
}

void RecordManagedCrashInfo(const core::string& name, const core::string& message, const core::string& stackTrace)
{
    delete[] gExceptionName;
    delete[] gExceptionMessage;
    delete[] gExceptionStack;
    gExceptionName = CopyText(name);
    gExceptionMessage = CopyText(message);
    gExceptionStack = CopyText(stackTrace);
    gHasManagedException = true;
}

void ForceCrash()
{
    __builtin_trap();
}

int FindImageForAddress(const std::vector<CrashImageRange>& images, uint64_t address, bool* isFirst)
{
    for (size_t i = 0; i < images.size(); ++i)
        if (images[i].base <= address && address - images[i].base < images[i].size)
        {
            if (isFirst)
                *isFirst = i == 0;
            return (int)i;
        }
    return -1;
}

CrashReport* ReadPendingCrashReport()
{
    const std::string path = PendingReportPath();
    std::error_code fsError;
    if (!std::filesystem::exists(path, fsError))
    {
        PrintfConsole("CrashReporter: No pending report exists at %s\n", path.c_str());
        return nullptr;
    }
    std::ifstream in(path, std::ios::binary);
    if (!in)
    {
        PrintfConsole("CrashReporter: failed to load crash report data: %s\n", std::strerror(errno));
        return nullptr;
    }
    const std::vector<uint8_t> data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    host::crash::CrashReporter* reporter = host::crash::GetCrashReporter();
    host::crash::Report report;
    std::string error = "no crash reporter";
    if (!reporter || !reporter->ParseReport(data, &report, &error))
    {
        PrintfConsole("CrashReporter: Could not parse crash report: %s\n", error.c_str());
        return nullptr;
    }
    CrashReport* record = new CrashReport();
    record->SetHasNativeCrash(true);
    CrashReportNativeCrash& native = record->GetNativeCrash();
    native.signalName = report.signalName;
    native.signalCode = report.signalCode;
    native.signalAddress = report.signalAddress;
    std::vector<CrashImageRange> ranges;
    for (const host::crash::Image& image : report.images)
        ranges.push_back({image.baseAddress, image.size});
    for (const host::crash::Thread& thread : report.threads)
    {
        CrashReportThread out;
        out.number = (uint32_t)thread.number;
        out.crashed = thread.crashed;
        for (const host::crash::Frame& frame : thread.frames)
        {
            CrashReportFrame f;
            bool first = false;
            const int index = FindImageForAddress(ranges, frame.instructionPointer, &first);
            f.absolutePC = frame.instructionPointer;
            if (index >= 0)
            {
                const host::crash::Image& image = report.images[(size_t)index];
                f.imageUUID = image.uuid;
                f.imageName = image.name;
                f.imageBase = image.baseAddress;
                f.userImage = first;
                f.relativePC = frame.instructionPointer - image.baseAddress;
            }
            else
            {
                f.imageName = "Unknown";
            }
            out.AddFrame(f);
        }
        native.AddThread(out);
    }
    if (report.hasManagedException)
    {
        record->SetHasManagedException(true);
        record->GetManagedException().SetType(report.exceptionType);
        record->GetManagedException().SetMessage(report.exceptionMessage);
        record->GetManagedException().SetStackTrace(report.exceptionStackTrace);
    }
    record->ClearLogMessages();
    for (const host::crash::LogMessage& log : report.logs)
        record->AddLogMessage(CrashReportLogEntry(log.text, log.timestamp, log.frame, (int16_t)log.type));
    record->ClearMetadata();
    for (const auto& [key, value] : report.metadata)
        record->AddMetadata(key, value);
    return record;
}

bool DeletePendingCrashReport()
{
    const std::string path = PendingReportPath();
    if (std::remove(path.c_str()) == 0)
    {
        PrintfConsole("CrashReporter: Successfully deleted pending crash report after sending it: %s\n", path.c_str());
        return true;
    }
    PrintfConsole("CrashReporter: Failed to delete pending crash report after sending it: %s - Error: %s\n", path.c_str(), std::strerror(errno));
    return false;
}

core::string GetPasteboardText()
{
    return core::string(host::app::GetPasteboardString().c_str());
}

void SetPasteboardText(const core::string& text)
{
    host::app::SetPasteboardString(std::string(text.c_str(), text.size()));
}

void ResetCrashGlueForTests()
{
    gCallbackAdded = false;
    gLiveReportPath[0] = 0;
    gHasManagedException = false;
    delete[] gExceptionName;
    delete[] gExceptionMessage;
    delete[] gExceptionStack;
    gExceptionName = gExceptionMessage = gExceptionStack = nullptr;
    if (gPreviousTerminate)
        std::set_terminate(gPreviousTerminate);
    gPreviousTerminate = nullptr;
}
