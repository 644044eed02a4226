#include "Classes/ShellAssert.h"
#include <cstdarg>
#include <cstdio>
#include "Runtime/Logging/LogAssert.h"

TestHook<void(const char*, int, const char*)> gShellAssertionObserverHook;

void ShellAssertionFailure(const char* file, int line, const char* message)
{
    PrintfConsole("*** Assertion failure in %s:%d: %s\n", file, line, message);
    if (auto observer = gShellAssertionObserverHook.Resolve(nullptr))
        observer(file, line, message);
}

void ShellPrint(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    PrintConsoleV(kConsoleLevelPrintf, format, args);
    va_end(args);
}
