#pragma once
// The one log call of the engine: a record with message, source position, mode
// bits and an optional context object, classified and written to listeners,
// writers and the console.
#include <cstdarg>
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

// Index of the stack-trace tables and the type listeners and writers receive.
enum LogType : int32_t
{
    LogType_Error = 0,
    LogType_Assert = 1,
    LogType_Warning = 2,
    LogType_Log = 3,
    LogType_Exception = 4,
    LogType_Debug = 5, // tables and command line only: no mode selects it
    LogType_NumLevels = 6,
};

enum StackTraceLogType : int32_t
{
    kStackTraceLogNone = 0,
    kStackTraceLogScriptOnly = 1,
    kStackTraceLogFull = 2,
};

LogType LogModeToLogType(int32_t mode);
// Level the console hook receives for a record of this mode.
int LogModeToConsoleLevel(int32_t mode);
// Level of plain console printing.
enum
{
    kConsoleLevelPrintf = 5
};

// Classifies the record, adds its stack traces and writes it.
void LogMessage(const LogEntry& entry);
// Output stage: listeners, log writers and the console.
void WriteLogEntry(const LogEntry& entry);

void SetStackTraceLogTypeAll(int32_t mode);
void SetStackTraceLogType(LogType type, int32_t mode);
int32_t GetStackTraceLogType(LogType type);
// A mode other than -1 also becomes the current mode and survives later Set calls.
void ForceStackTraceLogType(LogType type, int32_t mode);

// Sees every console text first; returns whether it should also reach standard output.
typedef bool ConsoleOutputHook(int level, const char* format, va_list args);
void SetConsoleOutputHook(ConsoleOutputHook* hook);

void PrintConsoleV(int level, const char* format, va_list args);
void WriteToStdout(const char* format, va_list args);
void PrintfConsole(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Prints the text line by line; maxLineLength -1 means 1023, longer lines are split.
void PrintConsoleLines(const char* text, int maxLineLength = -1);

// Log writers receive the log type and the formatted text's format and arguments.
typedef void LogWriter(LogType type, const char* format, va_list args);
void AddLogWriter(LogWriter* writer);
void RemoveLogWriter(LogWriter* writer);
void PrintToLogWriters(LogType type, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Lowers the calling thread's log depth.
void LeaveLogDepth();

// Logs each distinct (message, mode, object) only the first time; every call
// logs until the runtime initialisation has created the remembered set.
void LogMessageOnce(const char* message, int32_t mode, int32_t instanceID);
// Forgets what was logged, so each problem may be reported once more.
void ClearLogMessagesOnce();

// Final clean-up: frees the log-writer list.
void CleanupLog();

// Convenience: build a record on the stack and log it.
void LogMessageAt(const char* message, const char* file, int line, int32_t mode, int32_t instanceID = 0);

#define ErrorString(msg) LogMessageAt((msg), __FILE__, __LINE__, kLogModeError)
#define WarningString(msg) LogMessageAt((msg), __FILE__, __LINE__, kLogModeWarning)
#define LogString(msg) LogMessageAt((msg), __FILE__, __LINE__, kLogModeLog)
#define AssertString(msg) LogMessageAt((msg), __FILE__, __LINE__, kLogModeAssert)
#define ErrorStringObject(msg, instanceID) LogMessageAt((msg), __FILE__, __LINE__, kLogModeError, (instanceID))
#define WarningStringObject(msg, instanceID) LogMessageAt((msg), __FILE__, __LINE__, kLogModeWarning, (instanceID))
