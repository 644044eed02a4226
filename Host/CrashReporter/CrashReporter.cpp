#include "Host/CrashReporter/CrashReporter.h"

namespace host::crash
{
Slot<CrashReporter> gCrashReporter("CrashReporter", SlotUse::kOptional);
} // namespace host::crash
