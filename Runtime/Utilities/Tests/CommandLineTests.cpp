#include <gtest/gtest.h>
#include "Runtime/Logging/Tests/LogCapture.h"
#include "Runtime/Utilities/CommandLine.h"

namespace
{
// Parses the given arguments for one test and forgets them afterwards.
struct ScopedCommandLine
{
    template <size_t N>
    explicit ScopedCommandLine(const char* const (&argv)[N]) { ParseCommandLine(static_cast<int>(N), argv); }
    ~ScopedCommandLine()
    {
        ParseCommandLine(0, nullptr);
        SetBatchmode(false);
    }
};
} // namespace

TEST(CommandLine, SwitchesAreDashAndNonDigit)
{
    EXPECT_TRUE(IsCommandLineSwitch("-batchmode"));
    EXPECT_TRUE(IsCommandLineSwitch("--x"));
    EXPECT_TRUE(IsCommandLineSwitch("-\xc3\xa9"));
    EXPECT_FALSE(IsCommandLineSwitch("-"));
    EXPECT_FALSE(IsCommandLineSwitch("-5"));
    EXPECT_FALSE(IsCommandLineSwitch("-0.5"));
    EXPECT_FALSE(IsCommandLineSwitch("value"));
    EXPECT_FALSE(IsCommandLineSwitch(""));
}

TEST(CommandLine, FlagsMatchIgnoringAsciiCase)
{
    const char* const argv[] = {"/app/brellix", "-batchmode", "-RunTests"};
    ScopedCommandLine scoped(argv);
    EXPECT_TRUE(IsCommandLineFlagSet("BatchMode"));
    EXPECT_TRUE(IsCommandLineFlagSet("runtests"));
    EXPECT_FALSE(IsCommandLineFlagSet("batch"));
    EXPECT_FALSE(IsCommandLineFlagSet("automated"));
    EXPECT_TRUE(IsBatchmode());
    EXPECT_FALSE(IsInteractiveRun());
}

TEST(CommandLine, InteractiveUnlessBatchAutomatedOrTests)
{
    struct Case
    {
        const char* flag;
        bool interactive;
    };
    const Case cases[] = {{"-other", true}, {"-batchmode", false}, {"-automated", false}, {"-runTests", false}, {"-runEditorTests", false}};
    for (const Case& c : cases)
    {
        const char* const argv[] = {"app", c.flag};
        ScopedCommandLine scoped(argv);
        EXPECT_EQ(IsInteractiveRun(), c.interactive) << c.flag;
    }
}

TEST(CommandLine, FrameEntryCanChangeBatchmode)
{
    const char* const argv[] = {"app"};
    ScopedCommandLine scoped(argv);
    EXPECT_FALSE(IsBatchmode());
    SetBatchmode(true);
    EXPECT_TRUE(IsBatchmode());
    EXPECT_FALSE(IsInteractiveRun());
}

TEST(CommandLine, ProgramPathCountsAsArgument)
{
    const char* const argv[] = {"-batchmode"};
    ScopedCommandLine scoped(argv);
    EXPECT_TRUE(IsCommandLineFlagSet("batchmode"));
    EXPECT_FALSE(IsNullGraphicsDevice());
}

TEST(CommandLine, ValuesRunToTheNextSwitchOrEmptyArgument)
{
    const char* const argv[] = {"app", "-debugallocator", "-5", "-", "x", "-next", "y", "", "z", "-DEBUGALLOCATOR", "second"};
    ScopedCommandLine scoped(argv);
    const dynamic_array<core::string> values = GetCommandLineValues("DebugAllocator");
    ASSERT_EQ(values.size(), 3u);
    EXPECT_EQ(values[0], "-5");
    EXPECT_EQ(values[1], "-");
    EXPECT_EQ(values[2], "x");
    EXPECT_EQ(GetCommandLineValue("debugallocator"), "-5");

    const dynamic_array<core::string> next = GetCommandLineValues("next");
    ASSERT_EQ(next.size(), 1u);
    EXPECT_EQ(next[0], "y");
    EXPECT_TRUE(GetCommandLineValues("absent").empty());
    EXPECT_EQ(GetCommandLineValue("absent"), "");
    EXPECT_EQ(GetCommandLineValue("second"), "");
}

TEST(CommandLine, SwitchWithoutValueGivesEmptyValue)
{
    const char* const argv[] = {"app", "-a", "-b"};
    ScopedCommandLine scoped(argv);
    EXPECT_TRUE(GetCommandLineValues("a").empty());
    EXPECT_EQ(GetCommandLineValue("a"), "");
    EXPECT_EQ(GetCommandLineValue("b"), "");
}

using CommandLineStackTraces = LogCaptureTest;

TEST_F(CommandLineStackTraces, StackTraceLogTypeSetsEveryType)
{
    struct Case
    {
        const char* value;
        int32_t expected; // -1: unchanged defaults
    };
    const Case cases[] = {{"None", 0}, {"ScriptOnly", 1}, {"Full", 2}, {"full", -1}, {"Other", -1}};
    const int32_t defaults[LogType_NumLevels] = {1, 1, 1, 0, 1, 1};
    for (const Case& c : cases)
    {
        ResetStackTraceTables();
        const char* const argv[] = {"app", "-stackTraceLogType", c.value};
        ScopedCommandLine scoped(argv);
        for (int t = 0; t < LogType_NumLevels; ++t)
            EXPECT_EQ(GetStackTraceLogType(static_cast<LogType>(t)), c.expected == -1 ? defaults[t] : c.expected) << c.value << " type " << t;
    }
}

TEST_F(CommandLineStackTraces, ForcedTypesKeepFullModeAgainstStackTraceLogType)
{
    const char* const argv[] = {"app", "-stackTraceLogType", "None", "-forceFullStacktrace", "Error", "Debug", "Nonsense"};
    ScopedCommandLine scoped(argv);
    const int32_t expected[LogType_NumLevels] = {2, 0, 0, 0, 0, 2};
    for (int t = 0; t < LogType_NumLevels; ++t)
        EXPECT_EQ(GetStackTraceLogType(static_cast<LogType>(t)), expected[t]) << t;
    SetStackTraceLogTypeAll(kStackTraceLogScriptOnly);
    EXPECT_EQ(GetStackTraceLogType(LogType_Error), 2);
    EXPECT_EQ(GetStackTraceLogType(LogType_Log), 1);
}
