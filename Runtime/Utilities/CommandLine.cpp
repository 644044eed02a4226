#include "Runtime/Utilities/CommandLine.h"
#include <cstring>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

static int gArgc = 0;
static const char* const* gArgv = nullptr;
static bool gBatchmode = false;
static bool gTestRun = false;
static bool gAutomated = false;

bool CommandLineNamesEqual(const char* a, const char* b)
{
    return CompareCaseInsensitive(a, b) == 0;
}

bool IsCommandLineSwitch(const char* argument)
{
    if (argument == nullptr || argument[0] != '-' || argument[1] == 0)
        return false;
    const unsigned char next = static_cast<unsigned char>(argument[1]);
    return next < '0' || next > '9';
}

static bool IsSwitchNamed(const char* argument, const char* name)
{
    return argument && argument[0] == '-' && CommandLineNamesEqual(argument + 1, name);
}

// Index of the first "-name", or -1.
static int FindSwitch(const char* name)
{
    for (int i = 0; i < gArgc; ++i)
        if (IsSwitchNamed(gArgv[i], name))
            return i;
    return -1;
}

bool IsCommandLineFlagSet(const char* name)
{
    return FindSwitch(name) >= 0;
}

static bool IsValueArgument(const char* argument)
{
    return argument && argument[0] != 0 && !IsCommandLineSwitch(argument);
}

dynamic_array<core::string> GetCommandLineValues(const char* name)
{
    dynamic_array<core::string> values;
    const int found = FindSwitch(name);
    if (found < 0)
        return values;
    for (int i = found + 1; i < gArgc; ++i)
    {
        if (!IsValueArgument(gArgv[i]))
            break;
        values.push_back(core::string(gArgv[i]));
    }
    return values;
}

// Without the list: the memory manager asks before it can allocate.
core::string GetCommandLineValue(const char* name)
{
    const int found = FindSwitch(name);
    if (found < 0 || found + 1 >= gArgc || !IsValueArgument(gArgv[found + 1]))
        return core::string();
    return core::string(gArgv[found + 1]);
}

bool IsBatchmode() { return gBatchmode; }
void SetBatchmode(bool batchmode) { gBatchmode = batchmode; }
bool IsInteractiveRun() { return !gBatchmode && !gAutomated && !gTestRun; }
bool IsNullGraphicsDevice() { return false; }

void ParseCommandLine(int argc, const char* const* argv)
{
    gArgc = argv ? argc : 0;
    gArgv = argv;
    gBatchmode = IsCommandLineFlagSet("batchmode");
    gTestRun = IsCommandLineFlagSet("runTests") || IsCommandLineFlagSet("runEditorTests");
    gAutomated = IsCommandLineFlagSet("automated");

    if (IsCommandLineFlagSet("stackTraceLogType"))
    {
        const core::string mode = GetCommandLineValue("stackTraceLogType");
        static const char* const kModes[] = {"None", "ScriptOnly", "Full"};
        for (int m = 0; m < 3; ++m)
            if (mode == kModes[m])
                SetStackTraceLogTypeAll(m);
    }
    if (IsCommandLineFlagSet("forceFullStacktrace"))
    {
        static const char* const kTypes[LogType_NumLevels] = {"Error", "Assert", "Warning", "Log", "Exception", "Debug"};
        const dynamic_array<core::string> types = GetCommandLineValues("forceFullStacktrace");
        for (const core::string& type : types)
            for (int t = 0; t < LogType_NumLevels; ++t)
                if (type == kTypes[t])
                    ForceStackTraceLogType(static_cast<LogType>(t), kStackTraceLogFull);
    }
}
