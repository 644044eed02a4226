#include "Runtime/Logging/LogAssert.h"
#include <pthread.h>
#include <cstdio>
#include <cstring>
#include <new>
#include "Runtime/Logging/LogHooks.h"
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

static const char kNoStacktraceText[] = "Stacktrace is not supported on this platform.";

static int32_t gStackTraceLogTypes[LogType_NumLevels] = {1, 1, 1, 0, 1, 1};
static int32_t gForcedStackTraceLogTypes[LogType_NumLevels] = {-1, -1, -1, -1, -1, -1};
Slot<ConsoleOutputHook> gConsoleOutputHook("ConsoleOutputHook", SlotUse::kOptional);
Slot<ScriptStackTraceProvider> gScriptStackTraceProvider("ScriptStackTraceProvider", SlotUse::kOptional);
// Constant-initialised: listeners may register from static initialisers.
static LogListenerArray gLogListeners;

// ---- classification ----

LogType LogModeToLogType(int32_t mode)
{
    if (mode & kLogModeException)
        return LogType_Exception;
    if (mode & 0x2951)
        return LogType_Error;
    if (mode & 0x200002)
        return LogType_Assert;
    if (mode & 0x1280)
        return LogType_Warning;
    return LogType_Log;
}

int LogModeToConsoleLevel(int32_t mode)
{
    if (mode & 0x404)
        return 3;
    if (mode & 0x280)
        return 2;
    if (mode & 0x200002)
        return 1;
    return 0;
}

// ---- stack-trace tables ----

static inline bool IsValidLogType(int type) { return type >= 0 && type < LogType_NumLevels; }

void SetStackTraceLogType(LogType type, int32_t mode)
{
    if (!IsValidLogType(type))
        return;
    const int32_t forced = gForcedStackTraceLogTypes[type];
    gStackTraceLogTypes[type] = forced != -1 ? forced : mode;
}

void SetStackTraceLogTypeAll(int32_t mode)
{
    for (int t = 0; t < LogType_NumLevels; ++t)
        SetStackTraceLogType(static_cast<LogType>(t), mode);
}

int32_t GetStackTraceLogType(LogType type)
{
    return IsValidLogType(type) ? gStackTraceLogTypes[type] : kStackTraceLogNone;
}

void ForceStackTraceLogType(LogType type, int32_t mode)
{
    if (!IsValidLogType(type))
        return;
    gForcedStackTraceLogTypes[type] = mode;
    if (mode != -1)
        gStackTraceLogTypes[type] = mode;
}

// ---- hooks ----

void SetScriptStackTraceProvider(ScriptStackTraceProvider* provider) { gScriptStackTraceProvider.Replace(provider); }

LogListenerArray& GetLogListeners()
{
    return gLogListeners;
}

void InvokeLogListeners(const LogEntry& entry, LogType type, bool isMainThread)
{
    // Any thread may log, but the array's walk keeps its own marker: one walk at a time. The
    // lock is recursive for a listener that logs, made on first use and never destroyed, so
    // logging from static initialisers and destructors finds it.
    alignas(Mutex) static unsigned char storage[sizeof(Mutex)];
    static Mutex* const walk = new (storage) Mutex;
    Mutex::AutoLock lock(*walk);
    gLogListeners.Invoke(entry, type, isMainThread);
}

// ---- console ----

void SetConsoleOutputHook(ConsoleOutputHook* hook) { gConsoleOutputHook.Replace(hook); }

// The console is the process's standard error: standard output is kept for what a command is
// asked to print (a tool's report, a benchmark's results), which log lines must not run into.
void WriteToStdout(const char* format, va_list args)
{
    static FILE* out = stderr;
    std::vfprintf(out, format, args);
    std::fflush(out);
}

void PrintConsoleV(int level, const char* format, va_list args)
{
    if (ConsoleOutputHook* hook = gConsoleOutputHook.Get())
    {
        va_list copy;
        va_copy(copy, args);
        const bool alsoStdout = hook(level, format, copy);
        va_end(copy);
        if (!alsoStdout)
            return;
    }
    WriteToStdout(format, args);
}

static void PrintConsole(int level, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    PrintConsoleV(level, format, args);
    va_end(args);
}

void PrintfConsole(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    PrintConsoleV(kConsoleLevelPrintf, format, args);
    va_end(args);
}

static inline bool IsLineBreak(char c) { return c == '\n' || c == '\r'; }

void PrintConsoleLines(const char* text, int maxLineLength)
{
    if (text == nullptr)
        return;
    // Zero or other negative lengths would never advance: read them as the default too.
    const size_t maxLength = maxLineLength > 0 ? static_cast<size_t>(maxLineLength) : 1023;
    char stackBuffer[1024];
    char* piece = stackBuffer;
    if (maxLength >= sizeof(stackBuffer))
        piece = static_cast<char*>(VX_MALLOC(kMemTempAlloc, maxLength + 1));
    if (!piece)
        return;

    while (IsLineBreak(*text))
        ++text;
    while (*text)
    {
        size_t length = 0;
        while (length < maxLength && text[length] && !IsLineBreak(text[length]))
            ++length;
        std::memcpy(piece, text, length);
        piece[length] = 0;
        PrintfConsole("%s\n", piece);
        text += length;
        if (IsLineBreak(*text))
            while (IsLineBreak(*text))
                ++text;
    }

    if (piece != stackBuffer)
        VX_FREE(kMemTempAlloc, piece);
}

// ---- log writers: a ring, newest appended before the head ----

struct LogWriterNode
{
    LogWriter* writer;
    LogWriterNode* next;
    LogWriterNode* prev;
};

static LogWriterNode* gLogWriters = nullptr;

void AddLogWriter(LogWriter* writer)
{
    if (!writer)
        return;
    LogWriterNode* node = static_cast<LogWriterNode*>(VX_MALLOC(kMemLog, sizeof(LogWriterNode)));
    if (!node)
        return;
    node->writer = writer;
    if (!gLogWriters)
    {
        node->next = node->prev = node;
        gLogWriters = node;
        return;
    }
    node->next = gLogWriters;
    node->prev = gLogWriters->prev;
    gLogWriters->prev->next = node;
    gLogWriters->prev = node;
}

static void UnlinkLogWriter(LogWriterNode* node)
{
    if (node->next == node)
        gLogWriters = nullptr;
    else
    {
        node->prev->next = node->next;
        node->next->prev = node->prev;
        if (gLogWriters == node)
            gLogWriters = node->next;
    }
    VX_FREE(kMemLog, node);
}

void RemoveLogWriter(LogWriter* writer)
{
    LogWriterNode* node = gLogWriters;
    if (!node)
        return;
    do
    {
        if (node->writer == writer)
        {
            UnlinkLogWriter(node);
            return;
        }
        node = node->next;
    } while (node != gLogWriters);
}

static void PrintToLogWritersV(LogType type, const char* format, va_list args)
{
    LogWriterNode* node = gLogWriters;
    if (!node)
        return;
    do
    {
        va_list copy;
        va_copy(copy, args);
        node->writer(type, format, copy);
        va_end(copy);
        node = node->next;
    } while (node != gLogWriters);
}

void PrintToLogWriters(LogType type, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    PrintToLogWritersV(type, format, args);
    va_end(args);
}

void CleanupLog()
{
    while (gLogWriters)
        UnlinkLogWriter(gLogWriters);
}

// ---- per-thread log depth ----

static pthread_key_t gLogDepthKey;
static bool gLogDepthKeyCreated = false;

static void CreateLogDepthKey()
{
    gLogDepthKeyCreated = pthread_key_create(&gLogDepthKey, nullptr) == 0;
}

// A fresh key forgets every thread's depth; it runs after every other clean-up.
static void RecreateLogDepthKey(void*)
{
    if (gLogDepthKeyCreated)
        pthread_key_delete(gLogDepthKey);
    CreateLogDepthKey();
}

static RuntimeInitCleanupNode gLogDepthKeyNode;
static struct LogDepthKeySetup
{
    LogDepthKeySetup()
    {
        if (!gLogDepthKeyCreated)
            CreateLogDepthKey();
        RegisterRuntimeInitCleanup(gLogDepthKeyNode, nullptr, RecreateLogDepthKey, -1000000, nullptr);
        std::atexit([] { UnregisterRuntimeInitCleanup(gLogDepthKeyNode); });
    }
} gLogDepthKeySetup;

static intptr_t EnterLogDepth()
{
    // Logging from static initialisers that run before this unit's own.
    if (!gLogDepthKeyCreated)
        CreateLogDepthKey();
    const intptr_t depth = reinterpret_cast<intptr_t>(pthread_getspecific(gLogDepthKey)) + 1;
    pthread_setspecific(gLogDepthKey, reinterpret_cast<void*>(depth));
    return depth;
}

void LeaveLogDepth()
{
    if (!gLogDepthKeyCreated)
        return;
    const intptr_t depth = reinterpret_cast<intptr_t>(pthread_getspecific(gLogDepthKey));
    if (depth > 0)
        pthread_setspecific(gLogDepthKey, reinterpret_cast<void*>(depth - 1));
}

// ---- the pipeline ----

namespace
{
// "first\nsecond" when second is given, else first; on the stack when it fits.
class JoinedText
{
public:
    JoinedText(const char* first, const char* second)
    {
        if (!second)
        {
            m_Text = first;
            return;
        }
        const size_t a = std::strlen(first), b = std::strlen(second);
        char* out = m_Buffer;
        if (a + b + 2 > sizeof(m_Buffer))
            out = m_Heap = static_cast<char*>(VX_MALLOC(kMemTempAlloc, a + b + 2));
        if (!out)
        {
            m_Text = first; // out of memory: the message without its trace
            return;
        }
        std::memcpy(out, first, a);
        out[a] = '\n';
        std::memcpy(out + a + 1, second, b + 1);
        m_Text = out;
    }
    ~JoinedText()
    {
        if (m_Heap)
            VX_FREE(kMemTempAlloc, m_Heap);
    }
    JoinedText(const JoinedText&) = delete;
    JoinedText& operator=(const JoinedText&) = delete;
    const char* c_str() const { return m_Text; }

private:
    const char* m_Text = "";
    char* m_Heap = nullptr;
    char m_Buffer[512];
};
} // namespace

void WriteLogEntry(const LogEntry& entry)
{
    if (EnterLogDepth() > 2)
    {
        LeaveLogDepth();
        return;
    }

    const LogType type = LogModeToLogType(entry.mode);
    const char* message = entry.message ? entry.message : "";

    if (entry.forwardToListeners)
        InvokeLogListeners(entry, type, CurrentThreadIsMainThread());

    if (entry.errorNum != 0)
        PrintToLogWriters(type, "%s (Error: %d)\n\n", message, entry.errorNum);
    else if (type == LogType_Assert)
    {
        JoinedText text(message, entry.shortStacktrace);
        PrintToLogWriters(LogType_Assert, "Assertion failed: %s\n\n", text.c_str());
    }
    else
        PrintToLogWriters(type, "%s\n\n", message);

    const int level = LogModeToConsoleLevel(entry.mode);
    if (GetStackTraceLogType(type) != kStackTraceLogNone || (entry.mode & (kLogModeScriptError | kLogModeWarning)))
    {
        JoinedText text(message, entry.longStacktrace);
        const bool multiLine = entry.longStacktrace != nullptr || std::strchr(text.c_str(), '\n') != nullptr;
        char errorText[32] = "";
        if (entry.errorNum != 0)
            std::snprintf(errorText, sizeof(errorText), "Error: %i ", entry.errorNum);
        PrintConsole(level, "%s %s(%sFilename: %s Line: %i)%s", text.c_str(), multiLine ? "\n" : "", errorText,
                     entry.file ? entry.file : "", entry.line, multiLine ? "\n\n" : "\n");
    }
    else
        PrintConsole(level, "%s\n", message);

    LeaveLogDepth();
}

void LogMessage(const LogEntry& entry)
{
    if (entry.mode & kLogModeStacktraceIsPostprocessed)
    {
        WriteLogEntry(entry);
        return;
    }

    LogEntry copy = entry;
    copy.shortStacktrace = "";
    copy.longStacktrace = "";
    if (entry.mode & kLogModeDontExtractStacktrace)
    {
        WriteLogEntry(copy);
        return;
    }

    const int32_t traceMode = gStackTraceLogTypes[LogModeToLogType(entry.mode)];
    if (traceMode == kStackTraceLogFull)
    {
        copy.shortStacktrace = kNoStacktraceText;
        copy.longStacktrace = kNoStacktraceText;
    }
    else if (ScriptStackTraceProvider* provider = gScriptStackTraceProvider.Get(); traceMode == kStackTraceLogScriptOnly && provider)
    {
        core::string message;
        message.AssignExternal(entry.message ? entry.message : "");
        core::string shortTrace, longTrace;
        core::string file(entry.file ? entry.file : "");
        int32_t line = entry.line;
        provider(message, shortTrace, longTrace, entry.errorNum, file, line, entry.mode, entry.instanceID);
        copy.shortStacktrace = shortTrace.c_str();
        copy.longStacktrace = longTrace.c_str();
        copy.file = file.c_str();
        copy.line = line;
        WriteLogEntry(copy);
        return;
    }
    WriteLogEntry(copy);
}

void LogMessageAt(const char* message, const char* file, int line, int32_t mode, int32_t instanceID)
{
    LogEntry entry;
    entry.message = message;
    entry.file = file;
    entry.line = line;
    entry.mode = mode;
    entry.instanceID = instanceID;
    LogMessage(entry);
}
