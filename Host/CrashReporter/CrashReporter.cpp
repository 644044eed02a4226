#include "Host/CrashReporter/CrashReporter.h"

namespace host::crash
{
namespace
{
CrashReporter* gReporter = nullptr;
}
CrashReporter* GetCrashReporter() { return gReporter; }
void SetCrashReporter(CrashReporter* reporter) { gReporter = reporter; }
} // namespace host::crash
