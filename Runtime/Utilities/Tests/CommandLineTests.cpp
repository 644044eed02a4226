#include <gtest/gtest.h>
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
