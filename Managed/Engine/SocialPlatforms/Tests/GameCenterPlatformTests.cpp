#include <gtest/gtest.h>
#include <string>
#include <vector>
#include "Host/App/Application.h"
#include "Host/App/Views.h"
#include "Host/GameKit/GameKit.h"
#include "Managed/Engine/SocialPlatforms/GameCenterPlatform.h"
#include "Modules/GameCenter/GameCenterModule.h"
#include "Modules/GameCenter/GameCenterService.h"
#include "Runtime/Application/PlayerLoopCallbackTable.h"
#include "Runtime/GfxDevice/GfxDeviceSetup.h"
#include "Runtime/Graphics/TextureClasses/Texture2D.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"
#include "Tests/Fixtures/GameKitImages.h"
#include "Tests/Fixtures/ManagedModuleTestEngine.h"
#include "Tests/Fixtures/RecordingGfxDevice.h"

using namespace VexalEngine::SocialPlatforms;
using namespace VexalEngine::SocialPlatforms::GameCenter;
namespace gk = host::gamekit;
namespace gc = VexalEngine::SocialPlatforms::GameCenter;

namespace socialtests
{
std::vector<std::string>& Heard()
{
    static std::vector<std::string> heard;
    return heard;
}
std::string Utf8(const vexrt::String* s)
{
    if (!s)
        return "null";
    std::string out(vexrt::StringToUTF8(s, nullptr, 0), '\0');
    vexrt::StringToUTF8(s, out.data(), out.size() + 1);
    return out;
}
vexrt::String* Text(const char* utf8) { return vexrt::NewStringUTF8(utf8); }
// A managed texture as the test reads it: its native texture's size.
std::string Size(VexalEngine::Texture2D* image)
{
    if (!image)
        return "no image";
    const ::Texture2D* texture = static_cast<const ::Texture2D*>(GetCachedPtrFromScriptingWrapper(image));
    return texture ? std::to_string(texture->GetDataWidth()) + "x" + std::to_string(texture->GetDataHeight()) : "no texture";
}
// The class name of what the call raised into managed code, or "nothing".
template <class F>
std::string Raised(F&& call)
{
    try
    {
        call();
    }
    catch (const vexrt::ManagedException& e)
    {
        return e.Get()->GetClass()->name;
    }
    return "nothing";
}

BoolCallback* HearBool(const char* name)
{
    return BoolCallback::Create(Text(name), [](vexrt::Object* target, bool value) {
        Heard().push_back(Utf8(static_cast<vexrt::String*>(target)) + (value ? " true" : " false"));
    });
}

using gamekittests::PngImage;

class SocialEnvironment : public testing::Environment
{
public:
    void SetUp() override { moduletests::StartEngineForManagedModules({"VexalEngine.dll", "VexalEngine.CoreModule.dll", "VexalEngine.GameCenterModule.dll"}); }
};
[[maybe_unused]] testing::Environment* const s_Environment = testing::AddGlobalTestEnvironment(new SocialEnvironment);

class GameCenterPlatformTest : public testing::Test
{
protected:
    void SetUp() override
    {
        SetGfxDevice(&device);
        // New profiles make their 32 by 32 placeholder texture.
        device.SetFormatSupported(kFormatR8G8B8A8_UNorm, kUsageSample, true);
        device.SetFormatSupported(kFormatR8G8B8A8_SRGB, kUsageSample, true);
        Heard().clear();
        ResetGameCenterForTests();
        InitializeGameCenterModule();
        window.SetRootViewController(&root);
        host::app::Application::Shared().SetKeyWindow(&window);
        // Each test starts from the class's first use.
        GameCenterPlatform::ResetForTests();
        platform = vexrt::New<GameCenterPlatform>();
        handle.AcquireStrong(platform);
    }
    void TearDown() override
    {
        if (kit)
            kit->Drain();
        // The platform keeps its queries for the process; their native halves go when disposed.
        for (int32_t i = 0; i < GameCenterPlatform::m_GcBoards->get_Count(); ++i)
            GameCenterPlatform::m_GcBoards->get_Item(i)->Dispose();
        ResetGameCenterForTests();
        gk::InstallGameKitFramework(nullptr);
        kit.reset();
        CleanupGameCenterModule();
        host::app::Application::Shared().SetKeyWindow(nullptr);
        SetGfxDevice(nullptr);
        handle.Release();
    }
    gk::GameKitFramework& InstallSignedInKit()
    {
        kit = std::make_unique<gk::GameKitFramework>();
        gk::InstallGameKitFramework(kit.get());
        kit->localPlayer.authenticated = true;
        kit->localPlayer.alias = "Ada";
        kit->localPlayer.playerID = "G:1";
        kit->localPlayer.photo = PngImage(4, 2);
        return *kit;
    }
    void Settle()
    {
        for (int i = 0; i < 20; ++i)
        {
            if (kit)
                kit->Drain();
            GetPlayerLoopCallbacks().Slot(PlayerLoopSystem::PostLateUpdate_ExecuteGameCenterCallbacks)();
        }
    }
    // Scripts read the local user before they authenticate it.
    void SignIn()
    {
        platform->get_localUser();
        platform->Authenticate(nullptr, HearBool("signed in"));
        Settle();
        Heard().clear();
    }

    struct Root
    {
        void AcquireStrong(vexrt::Object* o) { ScriptingGCHandleAcquire(gc, o, kGCHandleStrong); }
        void Release() { ScriptingGCHandleReleaseAndClear(gc); }
        ScriptingGCHandle gc;
    } handle;
    RecordingGfxDevice device;
    std::unique_ptr<gk::GameKitFramework> kit;
    host::app::Window window;
    host::app::ViewController root;
    GameCenterPlatform* platform = nullptr;
};
} // namespace socialtests

using namespace socialtests;

TEST_F(GameCenterPlatformTest, WithoutTheKitAuthenticationFailsWithTheServicesMessageAndRequestsCompleteAtOnce)
{
    auto* callback = AuthenticateCallback::Create(nullptr, [](vexrt::Object*, bool ok, vexrt::String* error) {
        Heard().push_back(std::string(ok ? "ok " : "failed ") + Utf8(error));
    });
    // The refusal arrives before the call returns; before the local user exists it has nothing to fill.
    EXPECT_EQ(Raised([&] { GameCenterPlatform::AuthenticateCallbackWrapper(0, nullptr); }), "NullReferenceException");
    LocalUser* user = platform->get_localUser();
    platform->Authenticate(nullptr, callback);
    EXPECT_EQ(Heard(), (std::vector<std::string>{"failed GameCenter is not supported"}));
    EXPECT_FALSE(user->get_authenticated());
    EXPECT_EQ(Size(user->get_image()), "76x76") << "the service's placeholder photo";
    EXPECT_EQ(GameCenterPlatform::s_AuthenticateCallback, nullptr);

    Heard().clear();
    platform->LoadFriends(nullptr, HearBool("friends"));
    platform->ReportProgress(Text("a"), 50, HearBool("progress"));
    platform->ReportScore(10, Text("board"), HearBool("score"));
    platform->LoadScores(platform->CreateLeaderboard(), HearBool("board"));
    EXPECT_FALSE(platform->IsLoading(platform->CreateLeaderboard()));
    auto* countEmpty = ScoresCallback::Create(nullptr, [](vexrt::Object*, ScoreArray* scores) { Heard().push_back("scores " + std::to_string(scores->Length())); });
    platform->LoadScores(Text("board"), countEmpty);
    platform->LoadAchievements(AchievementsCallback::Create(nullptr, [](vexrt::Object*, vexrt::ArrayOf<VexalEngine::SocialPlatforms::Achievement*>* a) {
        Heard().push_back("achievements " + std::to_string(a->Length()));
    }));
    platform->LoadScores(Text("board"), nullptr); // no callback: nothing to call
    EXPECT_EQ(Heard(), (std::vector<std::string>{"friends false", "progress false", "score false", "board false", "scores 0", "achievements 0"}));
    EXPECT_EQ(GameCenterPlatform::m_GcBoards->get_Count(), 0) << "no query starts unauthenticated";
}

TEST_F(GameCenterPlatformTest, SigningInFillsTheLocalUserAndCallsOnlyTheLatestPendingCallbackOnce)
{
    gk::GameKitFramework& gk = InstallSignedInKit();
    gk.localPlayer.authenticated = false;
    LocalUser* user = platform->get_localUser();
    EXPECT_EQ(Utf8(user->get_id()), "0") << "not filled while signed out";
    platform->Authenticate(nullptr, HearBool("first"));
    platform->Authenticate(nullptr, HearBool("second")); // replaces the first
    gk.localPlayer.authenticated = true;
    gk.localPlayer.underage = true;
    gk.CallAuthenticateHandler(nullptr, gk::Error());
    Settle();
    EXPECT_EQ(Heard(), (std::vector<std::string>{"second true"}));
    EXPECT_EQ(platform->get_localUser(), user);
    EXPECT_TRUE(user->get_authenticated());
    EXPECT_EQ(Utf8(user->get_userName()), "Ada");
    EXPECT_EQ(Utf8(user->get_id()), "G:1");
    EXPECT_TRUE(user->get_underage());
    EXPECT_EQ(Size(user->get_image()), "4x2");

    // A later completion refreshes the user but has nobody to call.
    Heard().clear();
    gk.localPlayer.alias = "Ada L.";
    GameCenterPlatform::AuthenticateCallbackWrapper(1, nullptr);
    EXPECT_TRUE(Heard().empty());
    EXPECT_EQ(Utf8(user->get_userName()), "Ada L.");
}

TEST_F(GameCenterPlatformTest, ALocalUserReadWhileSignedInWithTheDefaultIdIsFilledFromTheService)
{
    InstallSignedInKit();
    EXPECT_EQ(Raised([] { GameCenterPlatform::PopulateLocalUser(); }), "NullReferenceException") << "no local user yet";
    LocalUser* user = platform->get_localUser();
    EXPECT_EQ(Utf8(user->get_id()), "G:1");
    EXPECT_TRUE(user->get_authenticated());
    EXPECT_EQ(user->get_friends()->Length(), 0u);
}

TEST_F(GameCenterPlatformTest, LoadedAchievementsReachTheCallbackConvertedFromTheirRecords)
{
    gk::GameKitFramework& gk = InstallSignedInKit();
    SignIn();
    auto done = std::make_shared<gk::GKAchievement>();
    done->identifier = "boss";
    done->percentComplete = 100;
    done->isCompleted = true;
    done->lastReportedDate = 86400.0 + 61; // 1970-01-02 00:01:01
    auto secret = std::make_shared<gk::GKAchievement>();
    secret->identifier = "secret";
    secret->percentComplete = 12.5;
    secret->isHidden = true;
    gk.achievements = {done, secret};

    platform->LoadAchievements(AchievementsCallback::Create(nullptr, [](vexrt::Object*, vexrt::ArrayOf<VexalEngine::SocialPlatforms::Achievement*>* list) {
        for (uint32_t i = 0; i < list->Length(); ++i)
        {
            VexalEngine::SocialPlatforms::Achievement* a = (*list)[i];
            const vexrt::DateTime date = a->get_lastReportedDate();
            Heard().push_back(Utf8(a->get_id()) + " " + std::to_string(a->get_percentCompleted()) + (a->get_completed() ? " completed" : " open") +
                              (a->get_hidden() ? " hidden " : " shown ") + std::to_string(date.Year()) + "-" + std::to_string(date.Month()) + "-" +
                              std::to_string(date.Day()) + " " + std::to_string(date.Hour()) + ":" + std::to_string(date.Minute()) + ":" +
                              std::to_string(date.Second()));
        }
    }));
    Settle();
    EXPECT_EQ(Heard(), (std::vector<std::string>{"boss 100.000000 completed shown 1970-1-2 0:1:1", "secret 12.500000 open hidden 1970-1-1 0:0:0"}));
}

TEST_F(GameCenterPlatformTest, ScoresArriveAsScoresAndALeaderboardIsFilledBeforeItsCallback)
{
    gk::GameKitFramework& gk = InstallSignedInKit();
    SignIn();
    gk::GKScore score;
    score.leaderboardIdentifier = "board";
    score.value = (int64_t(1) << 32) + 5; // both halves of the 64-bit value
    score.date = 3600;
    score.formattedValue = "4,294,967,301";
    score.playerID = "G:2";
    score.rank = 3;
    gk.scores = {score};

    platform->LoadScores(Text("board"), ScoresCallback::Create(nullptr, [](vexrt::Object*, ScoreArray* scores) {
                             for (uint32_t i = 0; i < scores->Length(); ++i)
                             {
                                 Score* s = (*scores)[i];
                                 Heard().push_back(Utf8(s->get_leaderboardID()) + " " + std::to_string(s->get_value()) + " " + Utf8(s->formattedValue()) + " " + Utf8(s->userID()) +
                                                   " rank " + std::to_string(s->rank()) + " hour " + std::to_string(s->date().Hour()));
                             }
                         }));
    Settle();
    EXPECT_EQ(Heard(), (std::vector<std::string>{"board 4294967301 4,294,967,301 G:2 rank 3 hour 1"}));

    Heard().clear();
    VexalEngine::SocialPlatforms::Leaderboard* board = platform->CreateLeaderboard();
    board->set_id(Text("board"));
    gk.Hold();
    platform->LoadScores(board, HearBool("board loaded"));
    EXPECT_TRUE(platform->IsLoading(board));
    EXPECT_FALSE(platform->IsLoading(platform->CreateLeaderboard())) << "a board that was never loaded";
    EXPECT_EQ(Raised([&] { platform->IsLoading(Text("not a board")); }), "InvalidCastException");
    gk.Release();
    Settle();
    EXPECT_EQ(Heard(), (std::vector<std::string>{"board loaded true"}));
    ASSERT_EQ(board->scores()->Length(), 1u);
    EXPECT_EQ((*board->scores())[0]->get_value(), (int64_t(1) << 32) + 5);
    EXPECT_EQ(Utf8(board->title()), "Title of board");
    EXPECT_EQ(board->maxRange(), 1u);
    EXPECT_FALSE(platform->IsLoading(board));
    EXPECT_EQ(gk.Requests().back(), "loadScores board time 2 player 0 range 1,10");
    // The query stays listed; disposing releases its native half once.
    ASSERT_EQ(GameCenterPlatform::m_GcBoards->get_Count(), 1);
    GcLeaderboard* query = GameCenterPlatform::m_GcBoards->get_Item(0);
    EXPECT_NE(query->handle(), 0);
    query->Dispose();
    EXPECT_EQ(query->handle(), 0);
    query->Dispose();
    EXPECT_EQ(Raised([&] { platform->LoadScores(Text("not a board"), HearBool("x")); }), "InvalidCastException");
}

TEST_F(GameCenterPlatformTest, FriendsArriveWithTheirPhotosAndBecomeTheLocalUsersFriends)
{
    gk::GameKitFramework& gk = InstallSignedInKit();
    SignIn();
    auto bo = std::make_shared<gk::GKPlayer>();
    bo->alias = "Bo";
    bo->playerID = "G:3";
    bo->photo = PngImage(2, 2);
    auto cy = std::make_shared<gk::GKPlayer>();
    cy->alias = "Cy";
    cy->playerID = "G:4";
    cy->photoError = gk::NSError{1, "no photo"};
    gk.localPlayer.friends = {bo, cy};

    platform->LoadFriends(nullptr, HearBool("friends"));
    Settle();
    EXPECT_EQ(Heard(), (std::vector<std::string>{"friends true"}));
    UserProfileArray* friends = platform->get_localUser()->get_friends();
    ASSERT_EQ(friends->Length(), 2u);
    EXPECT_EQ(friends, GameCenterPlatform::s_friends) << "the cache itself is handed over";
    EXPECT_EQ(Utf8((*friends)[0]->get_userName()) + " " + Utf8((*friends)[0]->get_id()) + " " + Size((*friends)[0]->get_image()), "Bo G:3 2x2");
    EXPECT_TRUE((*friends)[0]->get_isFriend());
    EXPECT_EQ((*friends)[0]->get_state(), UserState::Offline);
    EXPECT_EQ(Size((*friends)[1]->get_image()), "76x76") << "a failed photo leaves the blank one";

    // Indices outside the array from native code are skipped; a count already held keeps the array.
    GameCenterPlatform::SetFriends(gc::GcUserProfileData{Text("Di"), Text("G:5"), 1, nullptr}, 2);
    GameCenterPlatform::SetFriendImage(nullptr, -1);
    GameCenterPlatform::ClearFriends(2);
    EXPECT_EQ(GameCenterPlatform::s_friends, friends);
    EXPECT_EQ(Utf8((*friends)[1]->get_userName()), "Cy");
    GameCenterPlatform::ClearFriends(3);
    EXPECT_NE(GameCenterPlatform::s_friends, friends);
}

TEST_F(GameCenterPlatformTest, LoadedUsersArriveWithTheirPhotosInTheUsersArrayItself)
{
    gk::GameKitFramework& gk = InstallSignedInKit();
    SignIn();
    auto ed = std::make_shared<gk::GKPlayer>();
    ed->alias = "Ed";
    ed->playerID = "G:7";
    ed->photo = PngImage(3, 1);
    gk.knownPlayers["G:7"] = ed;
    static UserProfileArray* handed = nullptr;
    handed = nullptr;
    auto* callback = UserProfilesCallback::Create(nullptr, [](vexrt::Object*, UserProfileArray* users) {
        handed = users;
        for (uint32_t i = 0; i < users->Length(); ++i)
            Heard().push_back(Utf8((*users)[i]->get_userName()) + " " + Utf8((*users)[i]->get_id()) + " " + Size((*users)[i]->get_image()) +
                              ((*users)[i]->get_isFriend() ? " friend" : " not a friend"));
    });
    auto* ids = vexrt::ArrayOf<vexrt::String*>::New(1);
    (*ids)[0] = Text("G:7");
    platform->LoadUsers(ids, callback);
    Settle();
    EXPECT_EQ(Heard(), (std::vector<std::string>{"Ed G:7 3x1 not a friend"}));
    EXPECT_EQ(handed, GameCenterPlatform::s_users) << "the cache itself is handed over";

    // Out-of-range entries from native code are logged and skipped.
    EXPECT_EQ(Raised([] { GameCenterPlatform::SetUser(gc::GcUserProfileData{Text("Fy"), Text("G:8"), 0, nullptr}, 1); }), "nothing");
    EXPECT_EQ(Raised([] { GameCenterPlatform::SetUserImage(nullptr, 1); }), "nothing");
    EXPECT_EQ(Utf8((*GameCenterPlatform::s_users)[0]->get_userName()), "Ed");
    EXPECT_EQ(Size((*GameCenterPlatform::s_users)[0]->get_image()), "3x1");
    GameCenterPlatform::SetUser(gc::GcUserProfileData{Text("Fy"), Text("G:8"), 1, nullptr}, 0);
    EXPECT_EQ(Utf8((*GameCenterPlatform::s_users)[0]->get_userName()), "Fy");
    EXPECT_TRUE((*GameCenterPlatform::s_users)[0]->get_isFriend());
}

TEST_F(GameCenterPlatformTest, DescriptionsFillTheCacheAndAnIndexOutsideItIsAnError)
{
    gk::GameKitFramework& gk = InstallSignedInKit();
    SignIn();
    auto d = std::make_shared<gk::GKAchievementDescription>();
    d->identifier = "boss";
    d->title = "Boss";
    d->achievedDescription = "Beat it";
    d->unachievedDescription = "Beat the boss";
    d->maximumPoints = 40;
    d->image = PngImage(3, 3);
    gk.descriptions = {d};
    auto* callback = DescriptionsCallback::Create(nullptr, [](vexrt::Object*, AchievementDescriptionArray* list) {
        for (uint32_t i = 0; i < list->Length(); ++i)
        {
            AchievementDescription* a = (*list)[i];
            Heard().push_back(Utf8(a->get_id()) + " " + Utf8(a->get_title()) + " " + Utf8(a->get_achievedDescription()) + " / " +
                              Utf8(a->get_unachievedDescription()) + " " + std::to_string(a->get_points()) + " " + Size(a->get_image()));
        }
    });
    platform->LoadAchievementDescriptions(callback);
    Settle();
    EXPECT_EQ(Heard(), (std::vector<std::string>{"boss Boss Beat it / Beat the boss 40 3x3"}));
    EXPECT_EQ(Raised([] { GameCenterPlatform::SetAchievementDescription(gc::GcAchievementDescriptionData{}, 1); }), "IndexOutOfRangeException");
    EXPECT_EQ(Raised([] { GameCenterPlatform::SetAchievementDescriptionImage(nullptr, 1); }), "nothing") << "logged and skipped";
}

TEST_F(GameCenterPlatformTest, ResetAndReportsCallBackAndTheResetCallbackStays)
{
    InstallSignedInKit();
    SignIn();
    GameCenterPlatform::ResetAllAchievements(HearBool("reset"));
    platform->ReportScore(7, Text("board"), HearBool("score"));
    Settle();
    GameCenterPlatform::TriggerResetAchievementCallback(0);
    EXPECT_EQ(Heard(), (std::vector<std::string>{"reset true", "score true", "reset false"}));
}

TEST_F(GameCenterPlatformTest, NewRecordsCarryTheirDefaults)
{
    VexalEngine::SocialPlatforms::Leaderboard* board = platform->CreateLeaderboard();
    EXPECT_EQ(board->get_range().from, 1);
    EXPECT_EQ(board->get_range().count, 10);
    EXPECT_EQ(board->get_timeScope(), TimeScope::AllTime);
    EXPECT_EQ(board->get_userScope(), UserScope::Global);
    EXPECT_EQ(board->localUserScore()->get_value(), 0);
    EXPECT_EQ(board->localUserScore()->rank(), -1);
    EXPECT_EQ(Utf8(board->localUserScore()->userID()), "0");
    EXPECT_EQ(board->GetUserFilter()->Length(), 0u);
    VexalEngine::SocialPlatforms::Achievement* achievement = platform->CreateAchievement();
    EXPECT_EQ(achievement->get_lastReportedDate().get_Ticks(), 0);
    EXPECT_FALSE(achievement->get_completed());
    auto* user = vexrt::New<LocalUser>();
    user->Ctor();
    EXPECT_EQ(Utf8(user->get_id()), "0");
    EXPECT_EQ(user->get_state(), UserState::Offline);
    EXPECT_EQ(Size(user->get_image()), "32x32");
    EXPECT_EQ(Utf8(gc::GcScoreData{Text("b"), 9, 0, Text("9"), Text("p"), 2}.ToScore()->ToString()), "Rank: '2' Value: '9' Category: 'b' PlayerID: 'p' Date: '01/01/1970 00:00:00'");
}
