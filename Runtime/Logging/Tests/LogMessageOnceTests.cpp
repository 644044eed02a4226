#include "Runtime/Logging/Tests/LogCapture.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

using LogOnce = LogCaptureTest;

TEST_F(LogOnce, BeforeStartUpEveryCallLogs)
{
    // In a child process, taken back to before the runtime initialisation.
    EXPECT_EXIT(
        {
            ExecuteRuntimeCleanups();
            LogMessageOnce("early", kLogModeWarning, 0);
            LogMessageOnce("early", kLogModeWarning, 0);
            std::exit(writes.size() == 2 ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST_F(LogOnce, EachDistinctProblemLogsOnce)
{
    ExecuteRuntimeInitializations();
    ClearLogMessagesOnce();
    struct Call
    {
        const char* message;
        int32_t mode;
        int32_t instanceID;
    };
    const Call calls[] = {
        {"missing target", kLogModeWarning, 7},
        {"missing target", kLogModeWarning, 7},
        {"missing target", kLogModeWarning, 8}, // another object
        {"missing target", kLogModeError, 7},   // another mode
        {"missing targets", kLogModeWarning, 7},
        {"missing target", kLogModeError, 7},
    };
    for (const Call& c : calls)
        LogMessageOnce(c.message, c.mode, c.instanceID);
    ASSERT_EQ(writes.size(), 4u);
    EXPECT_EQ(writes[0].text, "missing target\n\n");
    EXPECT_EQ(writes[2].type, LogType_Error);
    ASSERT_EQ(console.size(), 4u);
    EXPECT_EQ(console[0].text, "missing target\n \n(Filename:  Line: 0)\n\n");

    for (int i = 0; i < 3; ++i)
        LogMessageOnce("missing target", kLogModeWarning, 7);
    EXPECT_EQ(writes.size(), 4u);
    ClearLogMessagesOnce();
    LogMessageOnce("missing target", kLogModeWarning, 7);
    EXPECT_EQ(writes.size(), 5u);
}
