#include <gtest/gtest.h>
#include <cstdlib>
#include <string>
#include <vector>
#include "Runtime/BaseClasses/AdvertisingIdentifierProvider.h"
#include "Runtime/BaseClasses/ApplicationInfoCache.h"
#include "Runtime/Utilities/RuntimeInitCleanup.h"

namespace
{
struct Answer
{
    std::string listener;
    std::string identifier;
    bool tracking;
    std::string error;
};

class RecordingListener : public IAdsIdListener
{
public:
    RecordingListener(const char* name, std::vector<Answer>& answers) : m_Name(name), m_Answers(answers) {}
    void OnIdentifierFetched(const core::string& identifier, bool trackingEnabled, const core::string& errorText) override
    {
        m_Answers.push_back({m_Name, identifier.c_str(), trackingEnabled, errorText.c_str()});
    }

private:
    const char* m_Name;
    std::vector<Answer>& m_Answers;
};

TEST(AdvertisingIdentifierProvider, WithoutPlatformSupportAnswersAnEmptyIdentifierWithTrackingOff)
{
    ScopedSlotInstall<const AdvertisingPlatform> none(gAdvertisingPlatform, nullptr);
    AdvertisingIdentifierProvider provider;
    std::vector<Answer> answers;
    RecordingListener listener("a", answers);
    provider.RequestIdentifier(&listener);
    ASSERT_EQ(answers.size(), 1u);
    EXPECT_EQ(answers[0].identifier, "");
    EXPECT_FALSE(answers[0].tracking);
    EXPECT_EQ(answers[0].error, "");
    EXPECT_EQ(provider.GetListenerCount(), 0u);
}

TEST(AdvertisingIdentifierProvider, EveryRequestFetchesAnewAndAnswersAllQueuedListenersInOrder)
{
    static const char* s_Identifier = nullptr;
    static bool s_Tracking = false;
    static const AdvertisingPlatform platform = {[] { return s_Identifier; }, [] { return s_Tracking; }};
    ScopedSlotInstall<const AdvertisingPlatform> installed(gAdvertisingPlatform, &platform);

    AdvertisingIdentifierProvider provider;
    std::vector<Answer> answers;
    RecordingListener first("first", answers), second("second", answers);

    s_Identifier = "6D92078A-8246-4BA4-AE5B-76104861E7DC";
    s_Tracking = true;
    provider.AddListener(&first);
    EXPECT_EQ(provider.GetListenerCount(), 1u);
    provider.RequestIdentifier(&second);
    ASSERT_EQ(answers.size(), 2u);
    EXPECT_EQ(answers[0].listener, "first");
    EXPECT_EQ(answers[1].listener, "second");
    EXPECT_EQ(answers[1].identifier, "6D92078A-8246-4BA4-AE5B-76104861E7DC");
    EXPECT_TRUE(answers[1].tracking);
    EXPECT_EQ(provider.GetListenerCount(), 0u);

    // The platform now has no identifier: the next request answers an empty one.
    s_Identifier = nullptr;
    s_Tracking = false;
    provider.RequestIdentifier(&first);
    ASSERT_EQ(answers.size(), 3u);
    EXPECT_EQ(answers[2].identifier, "");
    EXPECT_FALSE(answers[2].tracking);
}

TEST(AdvertisingIdentifierProvider, AccessorsAnswerOnlyBetweenRuntimeInitialisationAndCleanup)
{
    // The registry runs every unit's nodes, so this runs in a child process.
    EXPECT_EXIT(
        {
            bool ok = GetAdvertisingIdentifierProvider() == nullptr && GetApplicationInfoCache() == nullptr;
            ExecuteRuntimeInitializations();
            AdvertisingIdentifierProvider* provider = GetAdvertisingIdentifierProvider();
            ApplicationInfoCache* cache = GetApplicationInfoCache();
            ok = ok && provider != nullptr && cache != nullptr;
            ok = ok && provider->GetIdentifier().empty() && !provider->IsTrackingEnabled() && provider->GetListenerCount() == 0;
            ok = ok && cache->bundleIdentifier.empty() && cache->bundleVersion.empty() && cache->shortVersion.empty() &&
                 cache->installerStoreName.empty() && cache->installKind == 0;
            ExecuteRuntimeCleanups();
            ok = ok && GetAdvertisingIdentifierProvider() == nullptr && GetApplicationInfoCache() == nullptr;
            std::_Exit(ok ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}
}
