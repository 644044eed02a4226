#include <gtest/gtest.h>
#include "Modules/VexalAnalytics/ConfigValues.h"
#include "Modules/VexalAnalytics/PersistentValues.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"
#include "Runtime/Serialize/TransferFunctions/JSONRead.h"

using namespace VexalEngine::Analytics;

namespace
{
std::vector<int32_t> List(const dynamic_array<int32_t>& list) { return std::vector<int32_t>(list.begin(), list.end()); }

ConfigValue ReadConnect(const char* document, ConfigValue value = ConfigValue())
{
    JSONRead reader(document, std::strlen(document), 0);
    value.Read(reader, "connect");
    return value;
}
} // namespace

TEST(PersistentValuesJson, AFreshRecordWritesItsSixKeysCompactly)
{
    PersistentValues values;
    core::string text;
    values.ToJSON(text);
    EXPECT_STREQ(text.c_str(), R"({"config_etag":"","app_info_hash":0,"app_installed":false,"engine_ver":"","app_ver":"","registered_events":[]})");

    values.configEtag = "\"abc\"";
    values.appInfoHash = 4000000000u;
    values.appInstalled = true;
    values.engineVersion = "6000.1.2f1";
    values.appVersion = "1.4";
    values.registeredEvents["zeta"] = 2;
    values.registeredEvents["alpha"] = 7;
    values.ToJSON(text);
    EXPECT_STREQ(text.c_str(), R"({"config_etag":"\"abc\"","app_info_hash":4000000000,"app_installed":true,"engine_ver":"6000.1.2f1",)"
                               R"("app_ver":"1.4","registered_events":[{"first":"alpha","second":7},{"first":"zeta","second":2}]})");

    PersistentValues back;
    EXPECT_TRUE(back.FromJSON(text));
    EXPECT_EQ(back.registeredEvents, values.registeredEvents);
    EXPECT_STREQ(back.configEtag.c_str(), "\"abc\"");
    EXPECT_EQ(back.appInfoHash, 4000000000u);
}

TEST(PersistentValuesJson, ReadingTakesOnlyWhatIsThere)
{
    PersistentValues values;
    values.engineVersion = "1";
    values.registeredEvents["kept"] = 3;
    EXPECT_TRUE(values.FromJSON(R"({"app_installed":true})"));
    EXPECT_TRUE(values.appInstalled);
    EXPECT_STREQ(values.engineVersion.c_str(), "1");
    EXPECT_EQ(values.registeredEvents.size(), 1u);

    // Text forms of numbers and booleans are read as well.
    EXPECT_TRUE(values.FromJSON(R"({"app_info_hash":"17","app_installed":0})"));
    EXPECT_EQ(values.appInfoHash, 17u);
    EXPECT_FALSE(values.appInstalled);

    // An empty or broken text changes nothing.
    EXPECT_FALSE(values.FromJSON(core::string()));
    {
        ScopedLogCapture log;
        EXPECT_FALSE(values.FromJSON(R"({"app_info_hash":5)"));
    }
    EXPECT_EQ(values.appInfoHash, 17u);

    values.Reset();
    EXPECT_EQ(values.appInfoHash, 0u);
    EXPECT_STREQ(values.engineVersion.c_str(), "1");
}

TEST(PersistentValuesJson, RegisteredEventsAcceptArraysAndNullOnly)
{
    PersistentValues values;
    values.registeredEvents["old"] = 1;
    {
        ScopedLogCapture log;
        EXPECT_TRUE(values.FromJSON(R"({"registered_events":{}})"));
        EXPECT_EQ(log.Count("Unexpected node type."), 1);
    }
    ASSERT_EQ(values.registeredEvents.count("old"), 1u);

    EXPECT_TRUE(values.FromJSON(R"({"registered_events":[{"first":"a","second":1},{"first":"a","second":2},{"second":9}]})"));
    EXPECT_EQ(values.registeredEvents.size(), 2u);
    EXPECT_EQ(values.registeredEvents["a"], 1u);
    EXPECT_EQ(values.registeredEvents[""], 9u);

    EXPECT_TRUE(values.FromJSON(R"({"registered_events":null})"));
    EXPECT_TRUE(values.registeredEvents.empty());
}

TEST(AnalyticsConfig, DefaultsStandUntilAMemberNamesAField)
{
    const ConfigValue value = ReadConnect(R"({"connect":{"enabled":false}})");
    EXPECT_FALSE(value.enabled);
    EXPECT_EQ(value.protocolVersion, -1);
    EXPECT_TRUE(value.eventsEndPoint.empty());
    EXPECT_EQ(List(value.appRunningTimeoutInSec), (std::vector<int32_t>{60, 120, 120, 300, 600, 900}));
    EXPECT_EQ(List(value.session.dispatchRetryInSec), (std::vector<int32_t>{1, 2, 30, 60, 120, 300}));
    EXPECT_EQ(value.session.resumeTimeoutInSec, 1800);
    const GroupingConfig& g = value.session.grouping;
    EXPECT_EQ(std::vector<uint32_t>({g.maxNumInQueue, g.maxNumInGroup, g.maxKBytesInGroup, g.maxTimeoutInSec, g.archivedSessionExpiryTimeInSec,
                                     g.maxContinuousRequest, g.maxContinuousRequestTimeoutInSec}),
              std::vector<uint32_t>({300, 30, 300, 300, 2592000, 20, 60}));

    // No "connect", or a document that is not an object: nothing happens.
    EXPECT_TRUE(ReadConnect(R"({"analytics":{"enabled":false}})").enabled);
    EXPECT_TRUE(ReadConnect(R"([1,2])").enabled);

    const ConfigValue full = ReadConnect(R"({"connect":{"events_end_point":"http://e/","protocol_version":"2","limit_user_tracking":1,
        "session":{"grouping":{"max_num_in_group":"5","max_kbytes_in_group":0}}}})");
    EXPECT_STREQ(full.eventsEndPoint.c_str(), "http://e/");
    EXPECT_EQ(full.protocolVersion, 2);
    EXPECT_TRUE(full.limitUserTracking);
    EXPECT_EQ(full.session.grouping.maxNumInGroup, 5u);
    EXPECT_EQ(full.session.grouping.maxKBytesInGroup, 0u);
    EXPECT_EQ(full.session.grouping.maxNumInQueue, 300u);
}

TEST(AnalyticsConfig, SecondListsKeepTheirNonZeroEntriesOrStayAsTheyWere)
{
    const struct
    {
        const char* list;
        std::vector<int32_t> stored;
    } cases[] = {
        {"[0,5,0,10]", {5, 10}},
        {"[0,0]", {1, 2, 30, 60, 120, 300}},
        {"[]", {1, 2, 30, 60, 120, 300}},
        {"[1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17,18,19,20,21,22,23,24,25]",
         {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20}},
        // Only the first twenty entries are looked at.
        {"[0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0,7]", {1, 2, 30, 60, 120, 300}},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.list);
        const std::string document = std::string(R"({"connect":{"session":{"dispatch_retry_in_sec":)") + c.list + "}}}";
        EXPECT_EQ(List(ReadConnect(document.c_str()).session.dispatchRetryInSec), c.stored);
    }
    ConfigValue resumed;
    resumed.session.resumeTimeoutInSec = 77;
    EXPECT_EQ(ReadConnect(R"({"connect":{"session":{"resume_timeout_in_sec":0}}})", resumed).session.resumeTimeoutInSec, 77);
    EXPECT_EQ(ReadConnect(R"({"connect":{"session":{"resume_timeout_in_sec":90}}})", resumed).session.resumeTimeoutInSec, 90);

    ConfigValue changed = ReadConnect(R"({"connect":{"app_running_timeout_in_sec":[5],"events":{"limits":{"a":{}}}}})");
    changed.Reset();
    EXPECT_EQ(List(changed.appRunningTimeoutInSec), (std::vector<int32_t>{60, 120, 120, 300, 600, 900}));
    EXPECT_TRUE(changed.events.limits.empty());
}

TEST(AnalyticsConfig, LimitMapsReadObjectsArraysAndNull)
{
    const ConfigValue one = ReadConnect(R"({"connect":{"events":{"limits":{"levelUp":{"max_event_per_hour":5}}}}})");
    ASSERT_EQ(one.events.limits.count("levelUp"), 1u);
    const NamedLimitEventConfig& limit = one.events.limits.at("levelUp");
    EXPECT_TRUE(limit.enabled);
    EXPECT_EQ(limit.limits, 100u);
    EXPECT_EQ(limit.maxEventPerHour, 5u);
    EXPECT_EQ(limit.maxNumOfItems, 10u);
    EXPECT_EQ(limit.maxTotalItemsSize, 500u);

    // A repeated member replaces the earlier one; a repeated pair keeps the first.
    const ConfigValue objects = ReadConnect(R"({"connect":{"events":{"limits":{"a":{"limits":1},"b":{},"a":{"limits":2}}}}})");
    EXPECT_EQ(objects.events.limits.size(), 2u);
    EXPECT_EQ(objects.events.limits.at("a").limits, 2u);
    const ConfigValue pairs = ReadConnect(R"({"connect":{"events":{"limits":[{"first":"a","second":{"limits":1}},
        {"first":"a","second":{"limits":2}},{"first":"c","second":{"continuous_event_config":{"collector_name":"fps","interval":0.5}}}]}}})");
    EXPECT_EQ(pairs.events.limits.at("a").limits, 1u);
    EXPECT_STREQ(pairs.events.limits.at("c").continuousEventConfig.collectorName.c_str(), "fps");
    EXPECT_FLOAT_EQ(pairs.events.limits.at("c").continuousEventConfig.interval, 0.5f);

    EXPECT_TRUE(ReadConnect(R"({"connect":{"events":{"limits":null}}})", pairs).events.limits.empty());
    {
        ScopedLogCapture log;
        EXPECT_EQ(ReadConnect(R"({"connect":{"events":{"limits":"none"}}})", pairs).events.limits.size(), 2u);
        EXPECT_EQ(log.Count("Unexpected node type."), 1);
    }
}

TEST(AnalyticsConfig, CustomEventLimitsComeFromTheAnalyticsMember)
{
    const char* document = R"({"analytics":{"enabled":false,"events":{"custom_event":{"max_num_of_items":3},
        "custom_limits":{"shop":{"enabled":false}},"limits":[{"first":"x","second":{"limits":9}}]}}})";
    JSONRead reader(document, std::strlen(document), 0);
    CustomEventConfigValue value;
    value.Read(reader, "analytics");
    EXPECT_FALSE(value.enabled);
    EXPECT_EQ(value.events.customEvent.maxNumOfItems, 3u);
    EXPECT_EQ(value.events.customEvent.maxEventPerHour, 100u);
    EXPECT_FALSE(value.events.customLimits.at("shop").enabled);
    EXPECT_EQ(value.events.limits.at("x").limits, 9u);
    value.Reset();
    EXPECT_TRUE(value.enabled);
    EXPECT_TRUE(value.events.customLimits.empty());
}
