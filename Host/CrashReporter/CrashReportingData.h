#pragma once
// The engine's records the crash handler copies into the live report without locks: the
// crash-report service's log ring and its user metadata.
#include <cstddef>
#include <cstdint>

// One message of the engine's crash-reporting log ring.
struct CrashLogEntry
{
    const char* message;
    uint64_t timestamp;
    uint32_t frame;
    int16_t type;
};

// Published by the crash-report service while it lives.
struct CrashReportingData
{
    const CrashLogEntry* logRing = nullptr;
    size_t logCapacity = 0;
    size_t logWritePosition = 0;
    bool logWrapped = false;
    const char* const* metadataKeys = nullptr;
    const char* const* metadataValues = nullptr;
    size_t metadataCount = 0;
};
