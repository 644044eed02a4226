#pragma once
// The previous run's native crash as the shell keeps it, for the crash-report service: read
// as a report at start-up, deleted only once the server has taken it.
#include "Runtime/Utilities/Slot.h"

class CrashReport;

class IPendingCrashReports
{
public:
    virtual ~IPendingCrashReports() = default;
    // A new report the caller owns, or null when there is none.
    virtual CrashReport* ReadPendingCrashReport() = 0;
    virtual bool DeletePendingCrashReport() = 0;
};

extern Slot<IPendingCrashReports> gPendingCrashReports;
