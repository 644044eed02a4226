#pragma once
// The one log call of the engine: a record with message, source position, mode
// bits and an optional context object, classified and written to listeners,
// writers and the console.
#include <cstdint>

// Mode bits of a log record.
enum LogMode : int32_t
{
    kLogModeError = 0x1,
    kLogModeAssert = 0x2,
    kLogModeLog = 0x4,
    kLogModeFatal = 0x10,
    kLogModeMemoryError = 0x8000,
    kLogModeScriptError = 0x100,
    kLogModeWarning = 0x200,
    kLogModeScriptLog = 0x400,
    kLogModeFromScript = 0x4000,
    kLogModeException = 0x20000,
    kLogModeDontExtractStacktrace = 0x40000,
    kLogModeScriptAssert = 0x200000,
    kLogModeStacktraceIsPostprocessed = 0x400000,
};

struct LogEntry
{
    const char* message = "";
    const char* strippedStacktrace = ""; // passed unchanged to listeners
    const char* shortStacktrace = nullptr;
    const char* longStacktrace = nullptr;
    int32_t errorNum = 0;
    const char* file = "";
    int32_t line = 0;
    int32_t mode = 0;
    int32_t instanceID = 0;
    int64_t identifier = 0;
    uint8_t forwardToListeners = 1;
};

void LogMessage(const LogEntry& entry);

// Convenience: build a record on the stack and log it.
void LogMessageAt(const char* message, const char* file, int line, int32_t mode, int32_t instanceID = 0);

#define ErrorString(msg) LogMessageAt((msg), __FILE__, __LINE__, kLogModeError)
#define WarningString(msg) LogMessageAt((msg), __FILE__, __LINE__, kLogModeWarning)
#define LogString(msg) LogMessageAt((msg), __FILE__, __LINE__, kLogModeLog)
#define AssertString(msg) LogMessageAt((msg), __FILE__, __LINE__, kLogModeAssert)
#define ErrorStringObject(msg, instanceID) LogMessageAt((msg), __FILE__, __LINE__, kLogModeError, (instanceID))
#define WarningStringObject(msg, instanceID) LogMessageAt((msg), __FILE__, __LINE__, kLogModeWarning, (instanceID))
