#pragma once
// Captures what the log pipeline hands to the console hook and the log writers,
// and puts the stack-trace tables back to their start-up values afterwards.
#include <optional>
#include <gtest/gtest.h>
#include <cstdio>
#include <mutex>
#include <string>
#include <vector>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Logging/LogHooks.h"

struct CapturedLine
{
    int level;
    std::string format;
    std::string text;
};

struct CapturedWrite
{
    LogType type;
    std::string text;
};

class LogCaptureTest : public testing::Test
{
public:
    static inline std::vector<CapturedLine> console;
    static inline std::vector<CapturedWrite> writes;

    static std::string Format(const char* format, va_list args)
    {
        char buffer[4096];
        std::vsnprintf(buffer, sizeof(buffer), format, args);
        return buffer;
    }
    // Worker threads of the code under test log too (a thread announcing itself as it starts).
    static inline std::mutex captureLock;
    static bool Hook(int level, const char* format, va_list args)
    {
        std::string text = Format(format, args);
        std::lock_guard<std::mutex> lock(captureLock);
        console.push_back({level, format, std::move(text)});
        return false;
    }
    // What the console received so far, copied under the lock while worker threads may still log.
    static std::vector<CapturedLine> ConsoleSnapshot()
    {
        std::lock_guard<std::mutex> lock(captureLock);
        return console;
    }
    static void Writer(LogType type, const char* format, va_list args)
    {
        std::string text = Format(format, args);
        std::lock_guard<std::mutex> lock(captureLock);
        writes.push_back({type, std::move(text)});
    }

protected:
    std::optional<ScopedSlotInstall<ConsoleOutputHook>> consoleHook;

    void SetUp() override
    {
        {
            std::lock_guard<std::mutex> lock(captureLock);
            console.clear();
            writes.clear();
        }
        consoleHook.emplace(gConsoleOutputHook, Hook);
        AddLogWriter(Writer);
        ResetStackTraceTables();
    }
    void TearDown() override
    {
        RemoveLogWriter(Writer);
        consoleHook.reset();
        ResetStackTraceTables();
    }
    static void ResetStackTraceTables()
    {
        static const int32_t defaults[LogType_NumLevels] = {1, 1, 1, 0, 1, 1};
        for (int t = 0; t < LogType_NumLevels; ++t)
        {
            ForceStackTraceLogType(static_cast<LogType>(t), -1);
            SetStackTraceLogType(static_cast<LogType>(t), defaults[t]);
        }
    }
    // The error texts written so far, without their trailing line breaks.
    static std::vector<std::string> ErrorTexts()
    {
        std::vector<std::string> out;
        for (const CapturedWrite& w : writes)
            if (w.type == LogType_Error)
                out.push_back(w.text.substr(0, w.text.find_last_not_of('\n') + 1));
        return out;
    }
    static LogEntry Entry(const char* message, int32_t mode, const char* file = "a.cpp", int line = 12)
    {
        LogEntry e;
        e.message = message;
        e.file = file;
        e.line = line;
        e.mode = mode;
        return e;
    }
};
