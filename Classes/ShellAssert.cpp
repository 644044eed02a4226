#include "Classes/ShellAssert.h"
#include <cstdarg>
#include <cstdio>
#include "Runtime/Logging/LogAssert.h"

namespace
{
std::function<void(const char*, int, const char*)> gObserver;
}

void ShellAssertionFailure(const char* file, int line, const char* message)
{
    PrintfConsole("*** Assertion failure in %s:%d: %s\n", file, line, message);
    if (gObserver)
        gObserver(file, line, message);
}

void SetShellAssertionObserver(std::function<void(const char*, int, const char*)> observer)
{
    gObserver = std::move(observer);
}

void ShellPrint(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    PrintConsoleV(kConsoleLevelPrintf, format, args);
    va_end(args);
}
