#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Host/ManagedRuntime/InternalCalls.h"
#include "Host/ManagedRuntime/Runtime.h"
#include "Managed/Engine/Analytics/AnalyticsCallbacks.h"

using namespace VexalEngine;
using namespace VexalEngine::Analytics;

namespace analyticscallbacks
{
std::vector<std::string>& Heard()
{
    static std::vector<std::string> heard;
    return heard;
}
std::vector<void*>& Destroyed()
{
    static std::vector<void*> destroyed;
    return destroyed;
}
void Destroy(void* record) { Destroyed().push_back(record); }

class AnalyticsCallbacksTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        vexrt::Initialize();
        vexrt::RegisterInternalCall("VexalEngine.RemoteConfigSettings::Internal_Destroy", &Destroy);
    }
    void SetUp() override
    {
        Heard().clear();
        Destroyed().clear();
    }
    void TearDown() override
    {
        AnalyticsSessionInfo::sessionStateChanged = nullptr;
        RemoteSettings::Updated = nullptr;
        RemoteSettings::BeforeFetchFromServer = nullptr;
        RemoteSettings::Completed = nullptr;
    }
};
} // namespace analyticscallbacks

using namespace analyticscallbacks;

TEST_F(AnalyticsCallbacksTest, NotificationsReachTheirListenersWithTheirArgumentsInOrder)
{
    // Without listeners every notification does nothing.
    AnalyticsSessionInfo::CallSessionStateChanged(AnalyticsSessionState::kSessionStarted, 1, 2, true);
    RemoteSettings::RemoteSettingsUpdated(true);
    RemoteSettings::RemoteSettingsBeforeFetchFromServer();
    RemoteSettings::RemoteSettingsUpdateCompleted(true, false, 200);

    auto* session = SessionStateChanged::Create(nullptr, [](vexrt::Object*, AnalyticsSessionState state, int64_t id, int64_t elapsed, bool changed) {
        Heard().push_back("session " + std::to_string(int32_t(state)) + " " + std::to_string(id) + " " + std::to_string(elapsed) + (changed ? " new" : " same"));
    });
    AnalyticsSessionInfo::add_sessionStateChanged(session);
    RemoteSettings::add_Updated(UpdatedEventHandler::Create(nullptr, [](vexrt::Object*) { Heard().push_back("updated"); }));
    RemoteSettings::add_BeforeFetchFromServer(vexrt::Action<>::Create(nullptr, [](vexrt::Object*) { Heard().push_back("before fetch"); }));
    RemoteSettings::add_Completed(RemoteSettingsCompleted::Create(nullptr, [](vexrt::Object*, bool fromServer, bool changed, int32_t response) {
        Heard().push_back(std::string("completed ") + (fromServer ? "server " : "cache ") + (changed ? "changed " : "same ") + std::to_string(response));
    }));

    AnalyticsSessionInfo::CallSessionStateChanged(AnalyticsSessionState::kSessionPaused, 5000000000ll, 1200, false);
    RemoteSettings::RemoteSettingsBeforeFetchFromServer();
    RemoteSettings::RemoteSettingsUpdated(true);
    RemoteSettings::RemoteSettingsUpdated(false);
    RemoteSettings::RemoteSettingsUpdateCompleted(true, false, 304);
    EXPECT_EQ(Heard(), (std::vector<std::string>{"session 2 5000000000 1200 same", "before fetch", "updated", "updated", "completed server same 304"}));

    AnalyticsSessionInfo::remove_sessionStateChanged(session);
    Heard().clear();
    AnalyticsSessionInfo::CallSessionStateChanged(AnalyticsSessionState::kSessionResumed, 1, 1, true);
    EXPECT_TRUE(Heard().empty());
}

TEST_F(AnalyticsCallbacksTest, AConfigurationRecordPassesItsFlagOnAndIsReleasedOnce)
{
    auto* settings = vexrt::New<RemoteConfigSettings>();
    settings->RemoteConfigSettingsUpdated(true); // no listener
    settings->add_Updated(vexrt::Action<bool>::Create(nullptr, [](vexrt::Object*, bool fromServer) { Heard().push_back(fromServer ? "server" : "cache"); }));
    settings->RemoteConfigSettingsUpdated(false);
    EXPECT_EQ(Heard(), (std::vector<std::string>{"cache"}));

    int record = 0;
    settings->m_Ptr = &record;
    settings->Dispose();
    settings->Dispose();
    EXPECT_EQ(Destroyed(), (std::vector<void*>{&record}));
    EXPECT_EQ(settings->m_Ptr, nullptr);
}
