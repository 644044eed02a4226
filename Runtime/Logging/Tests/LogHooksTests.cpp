#include <thread>
#include "Runtime/Logging/LogHooks.h"
#include "Runtime/Logging/Tests/LogCapture.h"

namespace
{
struct Heard
{
    std::string message;
    LogType type;
    bool mainThread;
    const void* userData;
};
std::vector<Heard> gHeard;

void Listen(const LogEntry& e, LogType type, bool mainThread) { gHeard.push_back({e.message, type, mainThread, nullptr}); }
void ListenWithData(const void* userData, const LogEntry& e, LogType type, bool mainThread) { gHeard.push_back({e.message, type, mainThread, userData}); }

// Logs again from inside the pipeline, two levels deep.
void Relog(const LogEntry& e, LogType, bool)
{
    gHeard.push_back({e.message, LogModeToLogType(e.mode), true, nullptr});
    if (std::string(e.message) == "outer")
        LogString("inner");
    else if (std::string(e.message) == "inner")
        LogString("innermost");
}

int gProviderCalls = 0;
void Provider(const core::string& message, core::string& shortTrace, core::string& longTrace, int32_t errorNum, core::string& file, int32_t& line, int32_t mode, int32_t instanceID)
{
    ++gProviderCalls;
    shortTrace = "at Short()";
    longTrace = "at Long()\nat Caller()";
    file = core::string("Scripts/Player.cs");
    line = 99;
    EXPECT_EQ(message, "boom");
    EXPECT_EQ(errorNum, 0);
    EXPECT_EQ(mode, kLogModeError);
    EXPECT_EQ(instanceID, 42);
}

class LogHooks : public LogCaptureTest
{
protected:
    void SetUp() override
    {
        LogCaptureTest::SetUp();
        gHeard.clear();
        gProviderCalls = 0;
    }
    void TearDown() override
    {
        GetLogListeners().Unregister(Listen);
        GetLogListeners().Unregister(ListenWithData, &gHeard);
        GetLogListeners().Unregister(Relog);
        LogCaptureTest::TearDown();
    }
};
} // namespace

TEST_F(LogHooks, ListenersHearTypeThreadAndUserData)
{
    GetLogListeners().Register(Listen);
    GetLogListeners().Register(ListenWithData, &gHeard);
    LogMessage(Entry("e", kLogModeError));
    std::thread([] { LogMessage(Entry("w", kLogModeWarning)); }).join();
    ASSERT_EQ(gHeard.size(), 4u);
    EXPECT_EQ(gHeard[0].type, LogType_Error);
    EXPECT_TRUE(gHeard[0].mainThread);
    EXPECT_EQ(gHeard[1].userData, &gHeard);
    EXPECT_EQ(gHeard[2].message, "w");
    EXPECT_EQ(gHeard[2].type, LogType_Warning);
    EXPECT_FALSE(gHeard[2].mainThread);
}

TEST_F(LogHooks, RecordNotForwardedSkipsListenersOnly)
{
    GetLogListeners().Register(Listen);
    LogEntry e = Entry("quiet", kLogModeLog);
    e.forwardToListeners = 0;
    LogMessage(e);
    EXPECT_TRUE(gHeard.empty());
    EXPECT_EQ(writes.size(), 1u);
    EXPECT_EQ(console.size(), 1u);
}

TEST_F(LogHooks, LoggingFromAListenerStopsAtDepthTwo)
{
    GetLogListeners().Register(Relog);
    LogString("outer");
    ASSERT_EQ(gHeard.size(), 2u);
    EXPECT_EQ(gHeard[0].message, "outer");
    EXPECT_EQ(gHeard[1].message, "inner");
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[0].text, "inner\n\n");
    EXPECT_EQ(writes[1].text, "outer\n\n");
    // The depth went back to zero: the next record is written again.
    GetLogListeners().Unregister(Relog);
    LogString("after");
    EXPECT_EQ(writes.size(), 3u);
}

TEST_F(LogHooks, ProviderFillsTracesInScriptOnlyMode)
{
    ScopedSlotInstall<ScriptStackTraceProvider> provider(gScriptStackTraceProvider, Provider);
    LogEntry e = Entry("boom", kLogModeError);
    e.instanceID = 42;
    LogMessage(e);
    EXPECT_EQ(gProviderCalls, 1);
    ASSERT_EQ(console.size(), 1u);
    EXPECT_EQ(console[0].text, "boom\nat Long()\nat Caller() \n(Filename: Scripts/Player.cs Line: 99)\n\n");

    LogEntry assertion = Entry("boom", kLogModeAssert);
    SetStackTraceLogType(LogType_Assert, kStackTraceLogNone);
    LogMessage(assertion);
    EXPECT_EQ(gProviderCalls, 1); // None: not asked
    SetStackTraceLogType(LogType_Error, kStackTraceLogFull);
    LogMessage(e);
    EXPECT_EQ(gProviderCalls, 1); // Full: the platform text instead
    SetStackTraceLogType(LogType_Error, kStackTraceLogScriptOnly);
    e.mode |= kLogModeDontExtractStacktrace;
    LogMessage(e);
    EXPECT_EQ(gProviderCalls, 1);
}
