// Feeds arbitrary bytes to the crash glue as the pending report a crash left behind, read back
// at start-up into the record the upload sends.
#include <sys/stat.h>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include "Classes/CrashReporter.h"
#include "Host/CrashReporter/CrashReporter.h"
#include "Host/CrashReporter/SignalCrashReporter.h"
#include "Tests/Fixtures/FuzzInput.h"

namespace
{
// The caches folder of this process only, with the signal handler's package installed to read.
std::string StartOnce()
{
    static std::string report;
    if (!report.empty())
        return report;
    SilenceFuzzLog();
    const std::string home = FuzzScratchFolder() + "/caches";
    setenv("XDG_CACHE_HOME", home.c_str(), 1);
    host::crash::gCrashReporter.Install(&host::crash::GetSignalCrashReporter());
    std::filesystem::create_directories(GetCrashReportFolder().c_str());
    report = std::string(GetCrashReportFolder().c_str()) + "/pending-crash-report";
    return report;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = StartOnce();
    FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr)
        std::abort();
    if (size > 0)
        std::fwrite(data, 1, size, file);
    std::fclose(file);
    delete ReadPendingCrashReport();
    return 0;
}
