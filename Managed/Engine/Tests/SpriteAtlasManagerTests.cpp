#include <gtest/gtest.h>
#include "Managed/Engine/SpriteAtlas.h"
#include "Managed/Engine/Tests/ManagedEngineTestSupport.h"

using namespace VexalEngine::U2D;

namespace
{
std::vector<std::string> s_Tags;
std::vector<AtlasRegistration*> s_Registrations;
std::vector<SpriteAtlas*> s_Announced;

void OnRequest(vexrt::Object*, vexrt::String* tag, AtlasRegistration* registration)
{
    s_Tags.push_back(managedtests::Utf8(tag));
    s_Registrations.push_back(registration);
}
void OnRegistered(vexrt::Object*, SpriteAtlas* atlas) { s_Announced.push_back(atlas); }

class SpriteAtlasManagerTest : public testing::Test
{
protected:
    void SetUp() override { Clear(); }
    void TearDown() override { Clear(); }
    static void Clear()
    {
        SpriteAtlasManager::atlasRequested = nullptr;
        SpriteAtlasManager::onAtlasRegistered = nullptr;
        SpriteAtlasManager::s_RegisterDelegate = nullptr;
        s_Tags.clear();
        s_Registrations.clear();
        s_Announced.clear();
    }
};
} // namespace

TEST_F(SpriteAtlasManagerTest, RequestsReachTheListenerWithOneRegistrationDelegate)
{
    EXPECT_FALSE(SpriteAtlasManager::RequestAtlas(vexrt::NewStringUTF8("heroes")));
    EXPECT_EQ(SpriteAtlasManager::s_RegisterDelegate, nullptr); // no listener: nothing made

    SpriteAtlasManager::atlasRequested = AtlasRequested::Create(nullptr, &OnRequest);
    EXPECT_TRUE(SpriteAtlasManager::RequestAtlas(vexrt::NewStringUTF8("heroes")));
    EXPECT_TRUE(SpriteAtlasManager::RequestAtlas(vexrt::NewStringUTF8("props")));
    EXPECT_EQ(s_Tags, (std::vector<std::string>{"heroes", "props"}));
    ASSERT_EQ(s_Registrations.size(), 2u);
    EXPECT_NE(s_Registrations[0], nullptr);
    EXPECT_EQ(s_Registrations[0], s_Registrations[1]);
}

TEST_F(SpriteAtlasManagerTest, RegisteredAtlasesReachEverySubscriptionOnce)
{
    auto* atlas = vexrt::New<SpriteAtlas>();
    SpriteAtlasManager::PostRegisteredAtlas(atlas); // nobody listens: nothing happens
    EXPECT_TRUE(s_Announced.empty());

    AtlasRegistration* listener = AtlasRegistration::Create(nullptr, &OnRegistered);
    SpriteAtlasManager::add_onAtlasRegistered(listener);
    SpriteAtlasManager::add_onAtlasRegistered(listener);
    SpriteAtlasManager::PostRegisteredAtlas(atlas);
    EXPECT_EQ(s_Announced, (std::vector<SpriteAtlas*>{atlas, atlas}));

    s_Announced.clear();
    SpriteAtlasManager::remove_onAtlasRegistered(listener);
    SpriteAtlasManager::PostRegisteredAtlas(atlas);
    EXPECT_EQ(s_Announced, (std::vector<SpriteAtlas*>{atlas}));
    SpriteAtlasManager::remove_onAtlasRegistered(listener);
    EXPECT_EQ(SpriteAtlasManager::onAtlasRegistered, nullptr);
}

// Subscriptions from several threads lose none of one another.
TEST_F(SpriteAtlasManagerTest, ConcurrentSubscriptionsAreAllKept)
{
    auto* atlas = vexrt::New<SpriteAtlas>();
    constexpr int kThreads = 4, kEach = 50;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([] {
            vexrt::ThreadAttachScope attached;
            for (int i = 0; i < kEach; ++i)
                SpriteAtlasManager::add_onAtlasRegistered(AtlasRegistration::Create(nullptr, &OnRegistered));
        });
    for (std::thread& t : threads)
        t.join();
    SpriteAtlasManager::PostRegisteredAtlas(atlas);
    EXPECT_EQ(s_Announced.size(), size_t(kThreads * kEach));
}
