#include "Runtime/Utilities/CommandLine.h"
#include <cstring>
#include "Runtime/Logging/LogAssert.h"

static int gArgc = 0;
static const char* const* gArgv = nullptr;
static bool gBatchmode = false;
static bool gTestRun = false;
static bool gAutomated = false;

static inline char AsciiLower(char c)
{
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool CommandLineNamesEqual(const char* a, const char* b)
{
    for (;; ++a, ++b)
    {
        if (AsciiLower(*a) != AsciiLower(*b))
            return false;
        if (*a == 0)
            return true;
    }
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

bool IsCommandLineFlagSet(const char* name)
{
    for (int i = 0; i < gArgc; ++i)
        if (IsSwitchNamed(gArgv[i], name))
            return true;
    return false;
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
}
