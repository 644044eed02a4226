#pragma once
// The shell's glue around the crash reporter: installing it, keeping a copy of a
// pending report, adding the engine's records to the live report while crashing,
// turning the pending report into the crash report the upload sends, and the
// pasteboard text of the managed API.
#include <cstdint>
#include <string>
#include <vector>
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/Slot.h"

// One message of the engine's crash-reporting log ring.
struct CrashLogEntry
{
    const char* message;
    uint64_t timestamp;
    uint32_t frame;
    int16_t type;
};

// What the crash callback reads without locks: the log ring and the user metadata
// (in key order). Installed by the crash-report service; absent means none.
struct CrashReportingData
{
    const CrashLogEntry* logRing = nullptr;
    size_t logCapacity = 0;
    size_t logWritePosition = 0;
    bool logWrapped = false;
    const char* const* metadataKeys = nullptr;
    const char* const* metadataValues = nullptr;
    size_t metadataCount = 0;
};
extern Slot<const CrashReportingData> gCrashReportingData;

// The engine's record of a pending crash, as the upload sends it.
struct CrashReportFrame
{
    std::string imageUUID, imageName, symbolsFileName, description;
    uint64_t imageBase = 0;
    bool userImage = false;
    uint64_t absolutePC = 0, relativePC = 0;
    bool managed = false;
};
struct CrashReportThread
{
    int32_t number = 0;
    std::string name;
    bool crashed = false;
    std::vector<CrashReportFrame> frames;
};
struct CrashReport
{
    bool nativeCrash = false;
    std::string signalName, signalCode;
    uint64_t signalAddress = 0, signalPC = 0;
    std::vector<CrashReportThread> threads;
    bool hasManagedException = false;
    std::string exceptionType, exceptionMessage, exceptionStackTrace;
    struct Log
    {
        std::string text;
        uint64_t timestamp;
        uint32_t frame;
        int32_t type;
    };
    std::vector<Log> logs;
    std::vector<std::pair<std::string, std::string>> metadata;
};

void InitCrashHandling();
// The process's handler for exceptions nobody caught: logs type, reason and call stack, then
// hands over to the handler that was installed before.
void HandleUncaughtException();
void AddCrashCallback();
const char* GetLiveReportPath();
core::string GetCrashReportFolder();
void WriteCrashExtras();
void RecordManagedCrashInfo(const core::string& name, const core::string& message, const core::string& stackTrace);
[[noreturn]] void ForceCrash();

// The pending report as a record (the caller owns it), or null. The report file stays
// until DeletePendingCrashReport confirms it was handed over.
CrashReport* ReadPendingCrashReport();
bool DeletePendingCrashReport();

// Protocol Buffers wire writers; a negative descriptor only measures.
size_t WriteVarint(int fd, uint64_t value);
size_t WriteStringField(int fd, int fieldNumber, const char* text);
size_t WriteManagedExceptionFields(int fd);
size_t WriteLogMessageFields(int fd, const CrashLogEntry& entry);

// The image holding the address (full 64-bit addresses), or -1; isFirst tells the application's own.
struct CrashImageRange
{
    uint64_t base, size;
};
int FindImageForAddress(const std::vector<CrashImageRange>& images, uint64_t address, bool* isFirst);

core::string GetPasteboardText();
void SetPasteboardText(const core::string& text);

// Back to the state of a fresh process (tests).
void ResetCrashGlueForTests();
