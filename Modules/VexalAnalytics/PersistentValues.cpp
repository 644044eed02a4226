#include "Modules/VexalAnalytics/PersistentValues.h"
#include "Modules/VexalAnalytics/JSONMaps.h"
#include "Runtime/Serialize/TransferFunctions/JSONRead.h"
#include "Runtime/Serialize/TransferFunctions/JSONWrite.h"
#include "Runtime/Utilities/DynamicArray.h"

namespace VexalEngine::Analytics
{
namespace
{
struct RegisteredEvent
{
    core::string first;
    uint32_t second = 0;

    static const char* GetTypeString() { return "pair"; }
    template <class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second");
    }
};
} // namespace

void BasePersistentValues::Reset()
{
    appInfoHash = 0;
    appInstalled = false;
    configEtag.clear();
}

void BasePersistentValues::ReadJSON(JSONRead& reader)
{
    reader.Transfer(configEtag, "config_etag");
    reader.Transfer(appInfoHash, "app_info_hash");
    reader.Transfer(appInstalled, "app_installed");
    reader.Transfer(engineVersion, "engine_ver");
    reader.Transfer(appVersion, "app_ver");
    ReadNamedMap(reader, registeredEvents, "registered_events", "unsigned int", 0u, MapForms::kPairsOnly);
}

void BasePersistentValues::WriteJSON(JSONWrite& writer)
{
    writer.Transfer(configEtag, "config_etag");
    writer.Transfer(appInfoHash, "app_info_hash");
    writer.Transfer(appInstalled, "app_installed");
    writer.Transfer(engineVersion, "engine_ver");
    writer.Transfer(appVersion, "app_ver");
    dynamic_array<RegisteredEvent> events(kMemTempAlloc);
    for (const auto& entry : registeredEvents)
        events.push_back(RegisteredEvent{entry.first, entry.second});
    writer.TransferArray(events, "registered_events");
}

void PersistentValues::ToJSON(core::string& text)
{
    JSONWrite writer;
    WriteJSON(writer);
    writer.OutputToString(text, false);
}

bool PersistentValues::FromJSON(const core::string& text)
{
    if (text.empty())
        return false;
    JSONRead reader(text.c_str(), text.size(), 0);
    if (!ReportJSONReadProblems(reader))
        return false;
    ReadJSON(reader);
    return true;
}
} // namespace VexalEngine::Analytics
