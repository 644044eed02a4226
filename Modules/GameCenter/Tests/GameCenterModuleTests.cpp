#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Host/App/Application.h"
#include "Host/App/Views.h"
#include "Host/GameKit/GameKit.h"
#include "Host/ManagedRuntime/ManagedRuntime.h"
#include "Managed/Engine/SocialPlatforms/GameCenterPlatform.h"
#include "Modules/GameCenter/GameCenterBindings.h"
#include "Modules/GameCenter/GameCenterModule.h"
#include "Modules/GameCenter/GameCenterService.h"
#include "Runtime/Application/PlayerLoopCallbackTable.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Tests/Fixtures/GameKitImages.h"
#include "Tests/Fixtures/ManagedModuleTestEngine.h"
#include "Tests/Fixtures/RecordingGfxDevice.h"

namespace gamecentertests
{
namespace sp = VexalEngine::SocialPlatforms;
namespace gc = VexalEngine::SocialPlatforms::GameCenter;

// What reached the managed platform's callbacks, in order.
inline std::vector<std::string>& Calls()
{
    static std::vector<std::string> calls;
    return calls;
}
inline std::string Str(const vexrt::String* s)
{
    if (!s)
        return "null";
    std::string out(vexrt::StringToUTF8(s, nullptr, 0), '\0');
    vexrt::StringToUTF8(s, out.data(), out.size() + 1);
    return out;
}
// A managed image as the test reads it: its texture's size, or what it is instead.
inline std::string ImageText(vexrt::Object* image)
{
    if (!image)
        return "no image";
    const Texture2D* texture = static_cast<const Texture2D*>(GetCachedPtrFromScriptingWrapper(image));
    return texture ? std::to_string(texture->GetDataWidth()) + "x" + std::to_string(texture->GetDataHeight()) : "no texture";
}
inline std::string Name(vexrt::Object* target) { return Str(static_cast<vexrt::String*>(target)); }
inline std::string Profiles(sp::UserProfileArray* profiles)
{
    std::string text;
    for (uint32_t i = 0; profiles && i < profiles->Length(); ++i)
    {
        const sp::UserProfile* p = (*profiles)[i];
        text += p ? " [" + Str(p->get_userName()) + " " + Str(p->get_id()) + (p->get_isFriend() ? " friend " : " ") + ImageText(p->get_image()) + "]" : " [none]";
    }
    return text;
}

// Script callbacks named by the text each one records before what it receives.
inline gc::BoolCallback* Bool(const char* name)
{
    return gc::BoolCallback::Create(vexrt::NewStringUTF8(name), [](vexrt::Object* target, bool value) { Calls().push_back(Name(target) + (value ? " 1" : " 0")); });
}
// The friends as they are when the callback runs.
inline gc::BoolCallback* Friends(const char* name)
{
    return gc::BoolCallback::Create(vexrt::NewStringUTF8(name), [](vexrt::Object* target, bool value) {
        Calls().push_back(Name(target) + (value ? " 1" : " 0") + Profiles(gc::GameCenterPlatform::s_friends));
    });
}
inline gc::UserProfilesCallback* Users(const char* name)
{
    return gc::UserProfilesCallback::Create(vexrt::NewStringUTF8(name), [](vexrt::Object* target, sp::UserProfileArray* users) { Calls().push_back(Name(target) + Profiles(users)); });
}
inline gc::ScoresCallback* Scores(const char* name)
{
    return gc::ScoresCallback::Create(vexrt::NewStringUTF8(name), [](vexrt::Object* target, sp::ScoreArray* scores) {
        std::string line = Name(target);
        for (uint32_t i = 0; i < scores->Length(); ++i)
        {
            const sp::Score* s = (*scores)[i];
            line += " [" + Str(s->get_leaderboardID()) + " " + std::to_string(s->get_value()) + " " + Str(s->formattedValue()) + " " + Str(s->userID()) + " " +
                    std::to_string(s->rank()) + "]";
        }
        Calls().push_back(line);
    });
}
inline gc::DescriptionsCallback* Descriptions(const char* name)
{
    return gc::DescriptionsCallback::Create(vexrt::NewStringUTF8(name), [](vexrt::Object* target, sp::AchievementDescriptionArray* list) {
        std::string line = Name(target);
        for (uint32_t i = 0; i < list->Length(); ++i)
            line += " [" + Str((*list)[i]->get_id()) + " " + std::to_string((*list)[i]->get_points()) + " " + ImageText((*list)[i]->get_image()) + "]";
        Calls().push_back(line);
    });
}
inline gc::AchievementsCallback* Achievements(const char* name)
{
    return gc::AchievementsCallback::Create(vexrt::NewStringUTF8(name), [](vexrt::Object* target, vexrt::ArrayOf<sp::Achievement*>* list) {
        Calls().push_back(Name(target) + " " + std::to_string(list->Length()));
    });
}
// The pending authentication callback the platform hands the result to.
inline void AwaitAuthentication()
{
    gc::GameCenterPlatform::s_AuthenticateCallback = gc::AuthenticateCallback::Create(nullptr, [](vexrt::Object*, bool ok, vexrt::String* message) {
        Calls().push_back(std::string("Authenticate ") + (ok ? "1 " : "0 ") + Str(message));
    });
}
} // namespace gamecentertests

namespace
{
using gamecentertests::Calls;
using namespace host::gamekit;

class GameCenterEnvironment : public testing::Environment
{
public:
    void SetUp() override
    {
        moduletests::StartEngineForManagedModules({"VexalEngine.dll", "VexalEngine.CoreModule.dll", "VexalEngine.GameCenterModule.dll"});
    }
};
[[maybe_unused]] testing::Environment* const s_Environment = testing::AddGlobalTestEnvironment(new GameCenterEnvironment);

PlayerLoopUpdateFunction*& Step() { return GetPlayerLoopCallbacks().Slot(PlayerLoopSystem::PostLateUpdate_ExecuteGameCenterCallbacks); }

host::gamekit::Image PngImage(int width, int height) { return gamekittests::PngImage(width, height, 0.75); }

Player MakePlayer(const char* alias, const char* id, host::gamekit::Image photo = nullptr)
{
    auto player = std::make_shared<GKPlayer>();
    player->alias = alias;
    player->playerID = id;
    player->photo = photo;
    if (!photo)
        player->photoError = NSError{1, "no photo"};
    return player;
}

class GameCenterTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetGfxDevice(&device);
        // The local user's placeholder texture.
        device.SetFormatSupported(kFormatR8G8B8A8_UNorm, kUsageSample, true);
        device.SetFormatSupported(kFormatR8G8B8A8_SRGB, kUsageSample, true);
        Calls().clear();
        ResetGameCenterForTests();
        // A script reads the local user before anything arrives for it; made here without asking
        // the service, which would look for the kit before a test installs it.
        gamecentertests::gc::GameCenterPlatform::ResetForTests();
        auto* user = vexrt::New<gamecentertests::sp::LocalUser>();
        user->Ctor();
        gamecentertests::gc::GameCenterPlatform::m_LocalUser = user;
        InitializeGameCenterModule();
        window.SetRootViewController(&root);
        host::app::Application::Shared().SetKeyWindow(&window);
    }
    void TearDown() override
    {
        if (kit)
            kit->Drain();
        ResetGameCenterForTests();
        InstallGameKitFramework(nullptr);
        kit.reset();
        CleanupGameCenterModule();
        host::app::Application::Shared().SetKeyWindow(nullptr);
        SetGfxDevice(nullptr);
    }
    GameKitFramework& InstallKit()
    {
        kit = std::make_unique<GameKitFramework>();
        InstallGameKitFramework(kit.get());
        return *kit;
    }
    // One frame's step after the kit has answered everything asked so far.
    void Frame()
    {
        if (kit)
            kit->Drain();
        Step()();
    }
    // Frames until nothing is left to deliver.
    void Settle()
    {
        for (int i = 0; i < 20; ++i)
            Frame();
    }

    RecordingGfxDevice device;
    std::unique_ptr<GameKitFramework> kit;
    host::app::Window window;
    host::app::ViewController root;
};

TEST_F(GameCenterTest, WithoutTheKitAuthenticationIsRefusedAtOnceAndRequestsDeliverNothing)
{
    gamecentertests::AwaitAuthentication();
    Authenticate();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Authenticate 0 GameCenter is not supported"})) << "before the call returns";
    EXPECT_FALSE(GameCenterService::Get().IsSupported());
    EXPECT_FALSE(IsLocalUserAuthenticated());
    EXPECT_EQ(GetLocalUserName(), core::string());
    EXPECT_FALSE(IsLocalUserUnderage());
    // Before authentication every ask makes a new placeholder, which replaces the stored one.
    ScriptingObjectPtr first = GetLocalUserImage();
    EXPECT_EQ(gamecentertests::ImageText(static_cast<vexrt::Object*>(first)), "76x76");
    EXPECT_NE(GetLocalUserImage(), first);
    ScriptingObjectPtr last = GetLocalUserImage();
    EXPECT_EQ(GameCenterService::Get().GetLocalUserImage(), last);

    Calls().clear();
    LoadFriends(gamecentertests::Bool("friends"));
    LoadAchievements(gamecentertests::Achievements("achievements"));
    ReportScore(5, "board", gamecentertests::Bool("score"));
    NativeGcLeaderboard* board = CreateGcLeaderboardAndLoadScores(nullptr, "board", 1, 10, nullptr, 0, 2, gamecentertests::Bool("board"));
    EXPECT_FALSE(IsGcLeaderboardLoading(board));
    DisposeGcLeaderboard(board);
    ShowAchievementsUI();
    EXPECT_EQ(root.GetPresentedViewController(), nullptr);
    // An empty list of users needs no kit: it triggers on the next frame.
    LoadUsers(nullptr, gamecentertests::Users("users"));
    EXPECT_TRUE(Calls().empty());
    Settle();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"users"}));
}

TEST_F(GameCenterTest, AuthenticationShowsTheSignInViewThenSucceedsOnceThePhotoArrives)
{
    GameKitFramework& gk = InstallKit();
    gamecentertests::AwaitAuthentication();
    Authenticate();
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(gk.Requests(), (std::vector<std::string>{"setAuthenticateHandler"}));

    host::app::ViewController signIn;
    gk.CallAuthenticateHandler(&signIn, Error());
    Frame();
    EXPECT_EQ(root.GetPresentedViewController(), &signIn);
    EXPECT_TRUE(Calls().empty()) << "the sign-in view delivers nothing";

    gk.localPlayer.authenticated = true;
    gk.localPlayer.alias = "Ada";
    gk.localPlayer.photo = PngImage(4, 2);
    gk.CallAuthenticateHandler(nullptr, Error());
    Settle();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Authenticate 1 null"}));
    EXPECT_EQ(gamecentertests::ImageText(static_cast<vexrt::Object*>(GetLocalUserImage())), "4x2");
    // The photo's PNG is in the texture: red rises across each row as the picture was drawn.
    Texture2D* photo = static_cast<Texture2D*>(GetCachedPtrFromScriptingWrapper(GetLocalUserImage()));
    ColorRGBA32 pixels[8];
    ASSERT_TRUE(photo->GetPixels32(0, pixels, 8));
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(pixels[i].r, uint8_t((i % 4) * 255 / 3)) << i;
    EXPECT_EQ(GetLocalUserName(), core::string("Ada"));

    // Already signed in: answered before the call returns, and no handler is installed again.
    Calls().clear();
    gamecentertests::AwaitAuthentication();
    Authenticate();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Authenticate 1 null"}));
    EXPECT_EQ(gk.Requests(), (std::vector<std::string>{"setAuthenticateHandler", "loadPhoto local"}));
}

TEST_F(GameCenterTest, AFailedSignInReportsTheKitsMessage)
{
    GameKitFramework& gk = InstallKit();
    gamecentertests::AwaitAuthentication();
    Authenticate();
    gk.CallAuthenticateHandler(nullptr, NSError{3, "The user cancelled"});
    Settle();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Authenticate 0 The user cancelled"}));
}

TEST_F(GameCenterTest, ThreeQueuedCallbacksReachManagedCodeOverThreeFramesInOrder)
{
    gamecentertests::gc::GameCenterPlatform::s_ResetAchievements = gamecentertests::Bool("Reset");
    ScriptingGCHandle progress, users;
    ScriptingGCHandleAcquire(progress, gamecentertests::Bool("cb"), kGCHandleStrong);
    ScriptingGCHandleAcquire(users, gamecentertests::Users("users"), kGCHandleStrong);
    QueueGameCenterCallback("TriggerResetAchievementCallback", 1);
    QueueGameCenterCallback("ProgressCallbackWrapper", progress, 0);
    QueueGameCenterCallback("TriggerUsersCallbackWrapper", users);
    // The queued records hold the callback objects themselves.
    ScriptingGCHandleReleaseAndClear(progress);
    ScriptingGCHandleReleaseAndClear(users);
    ScriptingGCCollect();
    Step()();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Reset 1"}));
    Step()();
    Step()();
    Step()();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Reset 1", "cb 0", "users"}));
    EXPECT_EQ(GetQueuedGameCenterCallbackCount(), 0u);
}

TEST_F(GameCenterTest, TwoOverlappingFriendLoadsTriggerOnceEachAfterTheirOwnPhotos)
{
    GameKitFramework& gk = InstallKit();
    gk.localPlayer.friends = {MakePlayer("Bo", "p1", PngImage(2, 2)), MakePlayer("Cy", "p2")};
    LoadFriends(gamecentertests::Friends("first"));
    LoadFriends(gamecentertests::Friends("second"));
    gk.Drain(); // both friend lists are in
    gk.Hold();
    Step()(); // each load asks for its two photos
    EXPECT_EQ(gk.Requests().size(), 6u);
    ASSERT_EQ(gk.HeldCount(), 4u);
    // The kit answers the photos interleaved: first's 1, second's 1, first's 2, second's 2.
    gk.ReorderHeld({0, 2, 1, 3});
    gk.Release();
    Settle();
    // Each callback finds both friends with every photo of its own load in place; a failed photo
    // leaves the placeholder.
    EXPECT_EQ(Calls(), (std::vector<std::string>{"first 1 [Bo p1 friend 2x2] [Cy p2 friend 76x76]", "second 1 [Bo p1 friend 2x2] [Cy p2 friend 76x76]"}));
    EXPECT_EQ(vexrt::New<gamecentertests::gc::GameCenterPlatform>()->get_localUser()->get_friends(), gamecentertests::gc::GameCenterPlatform::s_friends);
}

TEST_F(GameCenterTest, ALocalPlayerWithoutFriendsEmptiesTheListAndStillTriggers)
{
    GameKitFramework& gk = InstallKit();
    gk.localPlayer.friends = {MakePlayer("Bo", "p1")};
    LoadFriends(gamecentertests::Friends("some"));
    Settle();
    ASSERT_EQ(Calls(), (std::vector<std::string>{"some 1 [Bo p1 friend 76x76]"}));

    // No photo to wait for: the cleared list triggers by itself.
    gk.localPlayer.friends.clear();
    Calls().clear();
    LoadFriends(gamecentertests::Friends("none"));
    Settle();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"none 1"}));
}

TEST_F(GameCenterTest, ALeaderboardDisposedBeforeItsScoresArriveTakesNothing)
{
    GameKitFramework& gk = InstallKit();
    GKScore score;
    score.leaderboardIdentifier = "board";
    score.value = (int64_t(1) << 32) + 5;
    score.formattedValue = "4,294,967,301";
    score.playerID = "p1";
    score.rank = 1;
    gk.scores = {score};

    gk.Hold();
    auto* leaderboard = vexrt::New<gamecentertests::sp::Leaderboard>();
    leaderboard->Ctor();
    auto* managed = vexrt::New<gamecentertests::gc::GcLeaderboard>();
    managed->Ctor(leaderboard);
    NativeGcLeaderboard* board = CreateGcLeaderboardAndLoadScores(managed, "board", 1, 10, nullptr, 0, 2, gamecentertests::Bool("board"));
    EXPECT_TRUE(IsGcLeaderboardLoading(board)) << "made before the call returns";
    DisposeGcLeaderboard(board);
    gk.Release();
    Settle();
    EXPECT_TRUE(Calls().empty());
    EXPECT_EQ(leaderboard->scores()->Length(), 0u);
    EXPECT_EQ(gamecentertests::Str(leaderboard->title()), "Invalid");

    // One that stays gets its scores, range and title before its callback.
    NativeGcLeaderboard* kept = CreateGcLeaderboardAndLoadScores(managed, "board", 1, 10, nullptr, 0, 2, gamecentertests::Bool("kept"));
    Frame();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"kept 1"}));
    ASSERT_EQ(leaderboard->scores()->Length(), 1u);
    EXPECT_EQ((*leaderboard->scores())[0]->get_value(), (int64_t(1) << 32) + 5);
    EXPECT_EQ(leaderboard->maxRange(), 1u);
    EXPECT_EQ(gamecentertests::Str(leaderboard->title()), "Title of board");
    EXPECT_FALSE(IsGcLeaderboardLoading(kept));
    DisposeGcLeaderboard(kept);

    // A plain load asks for one all-time score from rank 1; the 64-bit value arrives in halves.
    Calls().clear();
    LoadScores("board", gamecentertests::Scores("plain"));
    Settle();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"plain [board 4294967301 4,294,967,301 p1 1]"}));
    EXPECT_EQ(gk.Requests().back(), "loadScores board time 2 player 0 range 1,1");
}

TEST_F(GameCenterTest, ProgressBelowTheCachedValueReportsNothingAndNewOnesEnterTheCache)
{
    GameKitFramework& gk = InstallKit();
    auto cached = std::make_shared<GKAchievement>();
    cached->identifier = "a80";
    cached->percentComplete = 80;
    auto done = std::make_shared<GKAchievement>();
    done->identifier = "a100";
    done->percentComplete = 100;
    gk.achievements = {cached, done};
    ReportProgress("a80", 50, gamecentertests::Bool("low"));
    Settle();
    // A finished achievement takes no more, even a value above the full one.
    ReportProgress("a100", 150, gamecentertests::Bool("over"));
    Settle();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"low 0", "over 0"}));
    SetDefaultAchievementBanner(true);
    ReportProgress("fresh", 10, gamecentertests::Bool("new"));
    ReportProgress("fresh", 5, gamecentertests::Bool("lower"));
    Settle();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"low 0", "over 0", "lower 0", "new 1"}));
    EXPECT_EQ(gk.Requests(), (std::vector<std::string>{"loadAchievements", "reportAchievements fresh=10 banner"}));
}
} // namespace

namespace
{
TEST_F(GameCenterTest, TheModuleInstallsTheStepOnceAndCleanUpTakesItOut)
{
    CleanupGameCenterModule();
    EXPECT_EQ(Step(), nullptr);
    CleanupGameCenterModule(); // not initialised: nothing happens
    InitializeGameCenterModule();
    InitializeGameCenterModule();
    EXPECT_TRUE(IsGameCenterModuleInitialized());
    EXPECT_EQ(Step(), &ExecuteGameCenterCallbacks);
    CleanupGameCenterModule();
    EXPECT_EQ(Step(), nullptr);
    InitializeGameCenterModule();
}

TEST_F(GameCenterTest, DescriptionImagesThatAllFailStillTriggerOnceAfterTheLast)
{
    GameKitFramework& gk = InstallKit();
    for (const char* id : {"a", "b", "c"})
    {
        auto d = std::make_shared<GKAchievementDescription>();
        d->identifier = id;
        d->maximumPoints = 10;
        d->imageError = NSError{2, "no image"};
        gk.descriptions.push_back(d);
    }
    LoadAchievementDescriptions(gamecentertests::Descriptions("descriptions"));
    Settle();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"descriptions [a 10 no image] [b 10 no image] [c 10 no image]"}));
    // A failed load clears and triggers through the queue.
    Calls().clear();
    gk.descriptionsError = NSError{5, "offline"};
    LoadAchievementDescriptions(gamecentertests::Descriptions("again"));
    Settle();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"again"}));
}

TEST_F(GameCenterTest, TheAchievementViewIsPresentedOnTheRootAndClosedThroughItsDelegate)
{
    InstallKit();
    ShowAchievementsUI();
    auto* shown = static_cast<GKGameCenterViewController*>(GetShownGameCenterController());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(root.GetPresentedViewController(), shown);
    EXPECT_EQ(shown->viewState, 1);
    GameCenterViewControllerDidFinish();
    EXPECT_EQ(root.GetPresentedViewController(), nullptr);
    EXPECT_EQ(GetShownGameCenterController(), nullptr);
    // Without an identifier the kit's default time scope stays.
    ShowLeaderboardUI();
    shown = static_cast<GKGameCenterViewController*>(GetShownGameCenterController());
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->viewState, 0);
    EXPECT_EQ(shown->leaderboardTimeScope, 2);
    EXPECT_EQ(shown->leaderboardIdentifier, "");
    ShowSpecificLeaderboardUI("board", 0);
    shown = static_cast<GKGameCenterViewController*>(GetShownGameCenterController());
    EXPECT_EQ(shown->leaderboardIdentifier, "board");
    EXPECT_EQ(shown->leaderboardTimeScope, 0);
    GameCenterViewControllerDidFinish();
}
} // namespace

namespace
{
TEST_F(GameCenterTest, TheBindingsAreRegisteredByNameAndForwardToTheService)
{
    int found = 0;
    const InternalCallEntry* entries = GetInternalCallEntries();
    for (size_t i = 0; i < GetInternalCallCount(); ++i)
    {
        const std::string name = entries[i].name;
        if (name.rfind("VexalEngine.SocialPlatforms.GameCenter.", 0) == 0)
            ++found;
    }
    EXPECT_EQ(found, 21);

    // Without the kit the user name is an empty string, not null, and a zero handle is ignored.
    ScriptingStringPtr name = GameCenterPlatformBindings::Internal_UserName();
    ASSERT_NE(name, nullptr);
    EXPECT_EQ(ScriptingStringGetLength(name), 0);
    GcLeaderboardBindings::GcLeaderboard_Dispose(0);
    EXPECT_EQ(GcLeaderboardBindings::GcLeaderboard_Loading(0), 0);

    // The banner switch reaches an achievement that a progress report creates.
    GameKitFramework& gk = InstallKit();
    ResetGameCenterForTests(); // the kit is looked up again on the next request
    GameCenterPlatformBindings::ShowDefaultAchievementBanner(1);
    GameCenterPlatformBindings::InternalReportProgress(ScriptingStringFromUTF8("first"), 40, gamecentertests::Bool("p"));
    Settle();
    EXPECT_EQ(gk.Requests(), (std::vector<std::string>{"loadAchievements", "reportAchievements first=40 banner"}));
    EXPECT_EQ(Calls(), (std::vector<std::string>{"p 1"}));
    Calls().clear();
    gk.localPlayer.authenticated = true;
    gk.localPlayer.alias = "Ada";
    EXPECT_EQ(ScriptingStringToUTF8(GameCenterPlatformBindings::Internal_UserName()), core::string("Ada"));
    EXPECT_EQ(GameCenterPlatformBindings::GetAuthenticated(), 1);
    gamecentertests::AwaitAuthentication();
    GameCenterPlatformBindings::Authenticate();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Authenticate 1 null"}));
}
} // namespace
