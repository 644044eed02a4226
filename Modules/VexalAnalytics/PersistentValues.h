#pragma once
// What the analytics client remembers across runs (the last configuration's ETag, the
// install flag, the versions and device hash last reported, the registered events), kept
// as one compact JSON text in the storage folder's "values" or in a preference.
#include <cstdint>
#include <map>
#include "Runtime/Utilities/CoreString.h"

class JSONRead;
class JSONWrite;

namespace VexalEngine::Analytics
{
// The preference holding the JSON text when there is no storage folder.
inline constexpr const char* kAnalyticsValuesPreference = "vexal.analytics_values";
// The file of the storage folder holding it otherwise.
inline constexpr const char* kAnalyticsValuesFile = "values";

class BasePersistentValues
{
public:
    virtual ~BasePersistentValues() = default;
    virtual void Reset();
    virtual void ReadJSON(JSONRead& reader);
    virtual void WriteJSON(JSONWrite& writer);

    core::string configEtag;
    core::string engineVersion;
    core::string appVersion;
    uint32_t appInfoHash = 0;
    bool appInstalled = false;
    std::map<core::string, uint32_t> registeredEvents;
};

class PersistentValues : public BasePersistentValues
{
public:
    void Reset() override { BasePersistentValues::Reset(); }
    void ReadJSON(JSONRead& reader) override { BasePersistentValues::ReadJSON(reader); }
    void WriteJSON(JSONWrite& writer) override { BasePersistentValues::WriteJSON(writer); }

    void ToJSON(core::string& text);
    // False for an empty text or one that does not parse as an object; the record is then
    // left as it was.
    bool FromJSON(const core::string& text);
};
} // namespace VexalEngine::Analytics
