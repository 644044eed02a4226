#include "Host/CrashReporter/CrashReporter.h"
#include "Host/CrashReporter/CrashReportingData.h"
#include "Host/App/Bundle.h"
#include "Host/App/PlatformFolders.h"

namespace host::crash
{
Slot<CrashReporter> gCrashReporter("CrashReporter");

std::string LiveReportPathFor(const CrashReporter* reporter)
{
    std::string identifier = host::app::GetMainBundle().GetBundleIdentifier();
    for (char& c : identifier)
        if (c == '/')
            c = '_';
    return host::app::GetPlatformFolder(host::app::PlatformFolder::kCaches) + "/" + (reporter ? reporter->DataFolderName() : "crashreporter") +
           "/" + identifier + "/" + (reporter ? reporter->LiveReportFileName() : "live_report");
}
} // namespace host::crash
