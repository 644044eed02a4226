#pragma once
// The exceptions the engine logs while one of these lives, with their stacks: for the cases where
// a script's exception must reach the log and the frame go on.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Runtime/Logging/LogHooks.h"

class LoggedExceptions
{
public:
    struct Entry
    {
        std::string message, stack;
    };
    LoggedExceptions()
    {
        Current() = this;
        GetLogListeners().Register(&Keep);
    }
    ~LoggedExceptions()
    {
        GetLogListeners().Unregister(&Keep);
        Current() = nullptr;
    }
    LoggedExceptions(const LoggedExceptions&) = delete;
    LoggedExceptions& operator=(const LoggedExceptions&) = delete;

    bool Empty() const { return m_Entries.empty(); }
    std::string First() const { return m_Entries.empty() ? std::string() : m_Entries.front().message; }
    // Exactly one since the last look, a null reference whose stack holds the frame; then none.
    void ExpectOneNullReference(const char* frame)
    {
        ASSERT_EQ(m_Entries.size(), 1u);
        EXPECT_NE(m_Entries[0].message.find("NullReferenceException"), std::string::npos) << m_Entries[0].message;
        EXPECT_NE(m_Entries[0].stack.find(frame), std::string::npos) << m_Entries[0].stack;
        m_Entries.clear();
    }

private:
    static LoggedExceptions*& Current()
    {
        static LoggedExceptions* current = nullptr;
        return current;
    }
    static void Keep(const LogEntry& entry, LogType type, bool)
    {
        if (Current() && type == LogType_Exception)
            Current()->m_Entries.push_back({entry.message ? entry.message : "", entry.longStacktrace ? entry.longStacktrace : ""});
    }

    std::vector<Entry> m_Entries;
};
