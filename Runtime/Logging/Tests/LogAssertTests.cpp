#include "Runtime/Logging/Tests/LogCapture.h"

TEST(LogClassification, ModesMapToTypesAndConsoleLevels)
{
    struct Case
    {
        int32_t mode;
        LogType type;
        int level;
    };
    const Case cases[] = {
        {0x1, LogType_Error, 0},
        {0x11, LogType_Error, 0},
        {0x8011, LogType_Error, 0},
        {0x2, LogType_Assert, 1},
        {0x200000, LogType_Assert, 1},
        {0x4, LogType_Log, 3},
        {0x200, LogType_Warning, 2},
        {0x80, LogType_Warning, 2},
        {0x100 | 0x4000, LogType_Error, 0},
        {0x400 | 0x4000, LogType_Log, 3},
        {0x20000, LogType_Exception, 0},
        {0x20000 | 0x1, LogType_Exception, 0}, // exception wins over error
        {0x0, LogType_Log, 0},
        // The remaining bits of the error and warning masks (0x2951, 0x1280) alone.
        {0x40, LogType_Error, 0},
        {0x800, LogType_Error, 0},
        {0x2000, LogType_Error, 0},
        {0x1000, LogType_Warning, 0},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(LogModeToLogType(c.mode), c.type) << std::hex << c.mode;
        EXPECT_EQ(LogModeToConsoleLevel(c.mode), c.level) << std::hex << c.mode;
    }
}

using LogPipeline = LogCaptureTest;

TEST_F(LogPipeline, ErrorGoesToWritersAndDetailedConsoleLine)
{
    LogMessage(Entry("msg", kLogModeError));
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].type, LogType_Error);
    EXPECT_EQ(writes[0].text, "msg\n\n");
    ASSERT_EQ(console.size(), 1u);
    EXPECT_EQ(console[0].level, 0);
    EXPECT_EQ(console[0].format, "%s %s(%sFilename: %s Line: %i)%s");
    EXPECT_EQ(console[0].text, "msg\n \n(Filename: a.cpp Line: 12)\n\n");
}

TEST_F(LogPipeline, PlainLogPrintsOnlyTheMessage)
{
    LogMessage(Entry("hello", kLogModeLog));
    ASSERT_EQ(console.size(), 1u);
    EXPECT_EQ(console[0].level, 3);
    EXPECT_EQ(console[0].format, "%s\n");
    EXPECT_EQ(console[0].text, "hello\n");
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].type, LogType_Log);
}

TEST_F(LogPipeline, WarningForcesTheDetailedLineEvenWithoutTraces)
{
    SetStackTraceLogType(LogType_Warning, kStackTraceLogNone);
    LogMessage(Entry("w", kLogModeWarning, "b.cpp", 3));
    ASSERT_EQ(console.size(), 1u);
    EXPECT_EQ(console[0].level, 2);
    EXPECT_EQ(console[0].text, "w\n \n(Filename: b.cpp Line: 3)\n\n");
}

TEST_F(LogPipeline, ErrorNumberReachesWritersAndConsole)
{
    LogEntry e = Entry("msg", kLogModeError);
    e.errorNum = 5;
    LogMessage(e);
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].text, "msg (Error: 5)\n\n");
    ASSERT_EQ(console.size(), 1u);
    EXPECT_EQ(console[0].text, "msg\n \n(Error: 5 Filename: a.cpp Line: 12)\n\n");
}

TEST_F(LogPipeline, AssertionTextGoesToWritersAsAssert)
{
    LogMessage(Entry("x > 0", kLogModeAssert));
    ASSERT_EQ(writes.size(), 1u);
    EXPECT_EQ(writes[0].type, LogType_Assert);
    // The short trace is present (empty) after LogMessage.
    EXPECT_EQ(writes[0].text, "Assertion failed: x > 0\n\n\n");
}

TEST_F(LogPipeline, FullModePrintsThePlatformTraceText)
{
    SetStackTraceLogTypeAll(kStackTraceLogFull);
    LogMessage(Entry("m", kLogModeLog, "c.cpp", 7));
    ASSERT_EQ(console.size(), 1u);
    EXPECT_EQ(console[0].text, "m\nStacktrace is not supported on this platform. \n(Filename: c.cpp Line: 7)\n\n");

    LogEntry assertion = Entry("a", kLogModeAssert);
    LogMessage(assertion);
    ASSERT_EQ(writes.size(), 2u);
    EXPECT_EQ(writes[1].text, "Assertion failed: a\nStacktrace is not supported on this platform.\n\n");
}

TEST_F(LogPipeline, NoStacktraceBitKeepsTracesEmptyEvenInFullMode)
{
    SetStackTraceLogTypeAll(kStackTraceLogFull);
    LogMessage(Entry("m", kLogModeError | kLogModeDontExtractStacktrace));
    ASSERT_EQ(console.size(), 1u);
    EXPECT_EQ(console[0].text, "m\n \n(Filename: a.cpp Line: 12)\n\n");
}

TEST_F(LogPipeline, PostprocessedRecordKeepsItsOwnTraces)
{
    SetStackTraceLogTypeAll(kStackTraceLogFull);
    LogEntry e = Entry("m", kLogModeError | kLogModeStacktraceIsPostprocessed);
    e.shortStacktrace = "short";
    e.longStacktrace = "long";
    LogMessage(e);
    ASSERT_EQ(console.size(), 1u);
    EXPECT_EQ(console[0].text, "m\nlong \n(Filename: a.cpp Line: 12)\n\n");
}

TEST_F(LogPipeline, RecordWithoutLongTraceUsesSingleLineFormUnlessMultiLine)
{
    // Straight to the output stage: no trace texts at all.
    WriteLogEntry(Entry("one", kLogModeError));
    WriteLogEntry(Entry("two\nlines", kLogModeError));
    ASSERT_EQ(console.size(), 2u);
    EXPECT_EQ(console[0].text, "one (Filename: a.cpp Line: 12)\n");
    EXPECT_EQ(console[1].text, "two\nlines \n(Filename: a.cpp Line: 12)\n\n");
}

TEST_F(LogPipeline, ForcedModeSurvivesSetAll)
{
    ForceStackTraceLogType(LogType_Error, kStackTraceLogFull);
    SetStackTraceLogTypeAll(kStackTraceLogNone);
    EXPECT_EQ(GetStackTraceLogType(LogType_Error), kStackTraceLogFull);
    for (int t = 1; t < LogType_NumLevels; ++t)
        EXPECT_EQ(GetStackTraceLogType(static_cast<LogType>(t)), kStackTraceLogNone) << t;
    SetStackTraceLogType(LogType_Error, kStackTraceLogScriptOnly);
    EXPECT_EQ(GetStackTraceLogType(LogType_Error), kStackTraceLogFull);
}

TEST_F(LogPipeline, WritersAreCalledInRingOrderAndRemovable)
{
    static std::vector<int> order;
    order.clear();
    struct W
    {
        static void A(LogType, const char*, va_list) { order.push_back(1); }
        static void B(LogType, const char*, va_list) { order.push_back(2); }
    };
    AddLogWriter(W::A);
    AddLogWriter(W::B);
    LogMessage(Entry("m", kLogModeLog));
    RemoveLogWriter(W::A);
    LogMessage(Entry("m", kLogModeLog));
    RemoveLogWriter(W::B);
    EXPECT_EQ(order, (std::vector<int>{1, 2, 2}));
    EXPECT_EQ(writes.size(), 2u); // the fixture's writer, first in the ring, saw both
}

using ConsolePrinting = LogCaptureTest;

TEST_F(ConsolePrinting, PrintfConsoleUsesLevelFive)
{
    PrintfConsole("v=%d\n", 7);
    ASSERT_EQ(console.size(), 1u);
    EXPECT_EQ(console[0].level, 5);
    EXPECT_EQ(console[0].text, "v=7\n");
    EXPECT_TRUE(writes.empty());
}

TEST_F(ConsolePrinting, PrintConsoleLinesSplitsAtBreaksAndLength)
{
    struct Case
    {
        const char* text;
        int maxLength;
        std::vector<std::string> lines;
    };
    const Case cases[] = {
        {"\r\n\nab\ncd", -1, {"ab\n", "cd\n"}},
        {"ab\r\n\r\ncd\n", -1, {"ab\n", "cd\n"}},
        {"abcdefg", 3, {"abc\n", "def\n", "g\n"}},
        {"abc\ndef", 3, {"abc\n", "def\n"}},
        {"", -1, {}},
        {"\n\n", -1, {}},
    };
    for (const Case& c : cases)
    {
        console.clear();
        PrintConsoleLines(c.text, c.maxLength);
        std::vector<std::string> got;
        for (const CapturedLine& l : console)
        {
            EXPECT_EQ(l.format, "%s\n");
            got.push_back(l.text);
        }
        EXPECT_EQ(got, c.lines) << c.text;
    }
}

TEST_F(ConsolePrinting, PrintConsoleLinesDefaultSplitsAt1023)
{
    std::string longLine(1030, 'x');
    PrintConsoleLines(longLine.c_str());
    ASSERT_EQ(console.size(), 2u);
    EXPECT_EQ(console[0].text.size(), 1024u);
    EXPECT_EQ(console[1].text, std::string(7, 'x') + "\n");
}
