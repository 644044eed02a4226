// Feeds arbitrary text to the analytics client's readers: the first piece as its stored state
// (read, written and read again), the second as a configuration answer from the server,
// handed to the registry and read into the "connect" and "analytics" sections.
#include <cstdint>
#include <cstdlib>
#include "Modules/VexalAnalytics/ConfigRegistry.h"
#include "Modules/VexalAnalytics/ConfigValues.h"
#include "Modules/VexalAnalytics/PersistentValues.h"
#include "Runtime/Serialize/TransferFunctions/JSONRead.h"
#include "Tests/Fixtures/FuzzStartup.h"

using namespace VexalEngine::Analytics;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    StartObjectFuzzTargetOnce();
    const std::vector<std::string> pieces = SplitFuzzInput(data, size, 2);

    PersistentValues stored;
    if (stored.FromJSON(core::string(pieces[0].c_str(), pieces[0].size())))
    {
        core::string written;
        stored.ToJSON(written);
        PersistentValues again;
        if (!again.FromJSON(written) || again.configEtag != stored.configEtag || again.registeredEvents != stored.registeredEvents)
            std::abort();
    }

    if (pieces.size() < 2)
        return 0;
    const core::string answer(pieces[1].c_str(), pieces[1].size());
    ConfigRegistry* registry = new ConfigRegistry();
    registry->HandleDocument(answer, true, true, 200);
    {
        std::lock_guard<std::mutex> lock(registry->Lock());
        registry->Find("connect");
        registry->GetObjectMembers("analytics");
    }
    registry->Release();
    JSONRead reader(answer.c_str(), answer.size(), 0);
    ConfigValue connect;
    connect.Read(reader, "connect");
    CustomEventConfigValue analytics;
    analytics.Read(reader, "analytics");
    return 0;
}
