#pragma once
// What engine features ask of the analytics service, reached through GetIAnalytics(): events
// with parameters, API-usage reports and event registration. The analytics core installs it.
#include <cstdint>
#include "Runtime/Utilities/CoreString.h"

class JSONWrite;

class IAnalytics
{
public:
    virtual uint32_t ReportApiUsage(const core::string& apiName) = 0;
    virtual uint32_t SendCustomEvent(const core::string& eventName, JSONWrite& parameters, uint32_t version, const core::string& prefix) = 0;
    virtual uint32_t SendCustomEventVersion1(const core::string& eventName, JSONWrite& parameters) = 0;
    virtual bool RegisterEvent(const core::string& eventName, uint32_t maxPerHour, uint32_t maxItems, const core::string& vendorKey, uint32_t version,
                               const core::string& prefix, const core::string& description, bool flag) = 0;

protected:
    ~IAnalytics() = default;
};
