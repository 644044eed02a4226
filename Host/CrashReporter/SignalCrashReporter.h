#pragma once
// The crash-reporter package of this host: handlers for the fatal signals, on an alternate
// stack, that write a protobuf-c report of the crashed thread without allocating or locking,
// and the reading of that report at the next start.
#include "Host/CrashReporter/CrashReporter.h"

namespace host::crash
{
// The one package of the process.
CrashReporter& GetSignalCrashReporter();

// Writes the live report as the handler would for this signal and address, without
// crashing: the frames are those of the caller (tests of the format).
bool WriteLiveReportForTests(int signalNumber, uint64_t address);
} // namespace host::crash
