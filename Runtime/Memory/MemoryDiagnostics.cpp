#include "Runtime/Memory/MemoryDiagnostics.h"
#include <cstdio>
#include "Runtime/Logging/LogAssert.h"

namespace
{
thread_local int tAllocatorLogDepth = 0;
}

void LogAllocatorError(const char* message, int mode)
{
    if (tAllocatorLogDepth > 0)
    {
        // Logging needs memory and memory is what failed: go straight to the console.
        std::fprintf(stderr, "%s\n", message);
        return;
    }
    ++tAllocatorLogDepth;
    LogMessageAt(message, __FILE__, __LINE__, mode);
    --tAllocatorLogDepth;
}

void ReportPageTableRefusal(const void*)
{
    LogAllocatorError("Using memoryadresses from more that 16GB of memory", kLogModeError);
}

void ReportAllocationOverflow(bool mayFail)
{
    LogAllocatorError("Overflow in memory allocator.", mayFail ? kLogModeWarning : 0x11);
}
