#pragma once
// The shell's glue around the crash reporter: installing it, keeping a copy of a
// pending report, adding the engine's records to the live report while crashing,
// turning the pending report into the crash report the upload sends, and the
// pasteboard text of the managed API.
#include <cstdint>
#include <string>
#include <vector>
#include "Host/CrashReporter/CrashReportingData.h"
#include "Modules/CrashReporting/CrashReport.h"
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/TestHook.h"

void InitCrashHandling();
// The process's handler for exceptions nobody caught: logs type, reason and call stack, then
// hands over to the handler that was installed before.
void HandleUncaughtException();
void AddCrashCallback();
const char* GetLiveReportPath();
core::string GetCrashReportFolder();
void WriteCrashExtras();
// Tests hand the crash extras records of their own in place of the live service's.
extern TestHook<const CrashReportingData> gCrashReportingDataHook;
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
