// Temporary log output until the full log pipeline lands.
#include <cstdio>
#include "Runtime/Logging/LogAssert.h"

void LogMessage(const LogEntry& entry)
{
    std::fprintf(stderr, "%s\n", entry.message);
}

void LogMessageAt(const char* message, const char* file, int line, int32_t mode, int32_t instanceID)
{
    LogEntry entry;
    entry.message = message;
    entry.file = file;
    entry.line = line;
    entry.mode = mode;
    entry.instanceID = instanceID;
    LogMessage(entry);
}
