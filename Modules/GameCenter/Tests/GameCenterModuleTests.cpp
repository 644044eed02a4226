#include <gtest/gtest.h>
#include <algorithm>
#include <string>
#include <vector>
#include "Host/App/Application.h"
#include "Host/App/Views.h"
#include "Host/GameKit/GameKit.h"
#include "Host/ManagedRuntime/ManagedRuntime.h"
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
using namespace vexrt;

inline std::vector<std::string>& Calls()
{
    static std::vector<std::string> calls;
    return calls;
}
inline std::string Str(String* s) { return s ? std::string(ScriptingStringToUTF8(reinterpret_cast<ScriptingStringPtr>(s)).c_str()) : "null"; }
// A managed image as the test reads it: its texture's size, or what it is instead.
inline std::string ImageText(vexrt::Object* image)
{
    if (!image)
        return "no image";
    const Texture2D* texture = static_cast<const Texture2D*>(GetCachedPtrFromScriptingWrapper(image));
    return texture ? std::to_string(texture->GetDataWidth()) + "x" + std::to_string(texture->GetDataHeight()) : "no texture";
}
// The managed callback objects are named by a string the test hands to the requests.
inline std::string CallbackName(vexrt::Object* callback) { return callback ? Str(reinterpret_cast<String*>(callback)) : "null"; }

#define VX_MEMBERS_GcUserProfileData(F, S, M, X) \
    F(String*, userName, FieldAttr::Public) \
    F(String*, userID, FieldAttr::Public) \
    F(int32_t, isFriend, FieldAttr::Public) \
    F(vexrt::Object*, image, FieldAttr::Public)
struct GcUserProfileData
{
    VX_STRUCT(GcUserProfileData, "VexalEngine.SocialPlatforms.GameCenter", "GcUserProfileData", "VexalEngine.GameCenterModule.dll", TypeAttr::Public)
};
#define VX_MEMBERS_GcScoreData(F, S, M, X) \
    F(String*, leaderboardId, FieldAttr::Public) \
    F(int32_t, valueLow, FieldAttr::Public) \
    F(int32_t, valueHigh, FieldAttr::Public) \
    F(int32_t, date, FieldAttr::Public) \
    F(String*, formattedValue, FieldAttr::Public) \
    F(String*, playerID, FieldAttr::Public) \
    F(int32_t, rank, FieldAttr::Public)
struct GcScoreData
{
    VX_STRUCT(GcScoreData, "VexalEngine.SocialPlatforms.GameCenter", "GcScoreData", "VexalEngine.GameCenterModule.dll", TypeAttr::Public)
};
#define VX_MEMBERS_GcAchievementData(F, S, M, X) \
    F(String*, identifier, FieldAttr::Public) \
    F(double, percentCompleted, FieldAttr::Public) \
    F(int32_t, completed, FieldAttr::Public) \
    F(int32_t, hidden, FieldAttr::Public) \
    F(int32_t, lastReportedDate, FieldAttr::Public)
struct GcAchievementData
{
    VX_STRUCT(GcAchievementData, "VexalEngine.SocialPlatforms.GameCenter", "GcAchievementData", "VexalEngine.GameCenterModule.dll", TypeAttr::Public)
};
#define VX_MEMBERS_GcAchievementDescriptionData(F, S, M, X) \
    F(String*, identifier, FieldAttr::Public) \
    F(String*, title, FieldAttr::Public) \
    F(vexrt::Object*, image, FieldAttr::Public) \
    F(String*, achievedDescription, FieldAttr::Public) \
    F(String*, unachievedDescription, FieldAttr::Public) \
    F(int32_t, hidden, FieldAttr::Public) \
    F(int32_t, points, FieldAttr::Public)
struct GcAchievementDescriptionData
{
    VX_STRUCT(GcAchievementDescriptionData, "VexalEngine.SocialPlatforms.GameCenter", "GcAchievementDescriptionData", "VexalEngine.GameCenterModule.dll", TypeAttr::Public)
};

// The managed platform class as far as native code calls it: each call is recorded.
#define VX_MEMBERS_GameCenterPlatform(F, S, M, X) \
    M("AuthenticateCallbackWrapper", &GameCenterPlatform::AuthenticateCallbackWrapper, MethodAttr::Public | MethodAttr::Static) \
    M("ClearFriends", &GameCenterPlatform::ClearFriends, MethodAttr::Public | MethodAttr::Static) \
    M("SetFriends", &GameCenterPlatform::SetFriends, MethodAttr::Public | MethodAttr::Static) \
    M("SetFriendImage", &GameCenterPlatform::SetFriendImage, MethodAttr::Public | MethodAttr::Static) \
    M("TriggerFriendsCallbackWrapper", &GameCenterPlatform::TriggerFriendsCallbackWrapper, MethodAttr::Public | MethodAttr::Static) \
    M("TriggerUsersCallbackWrapper", &GameCenterPlatform::TriggerUsersCallbackWrapper, MethodAttr::Public | MethodAttr::Static) \
    M("ProgressCallbackWrapper", &GameCenterPlatform::ProgressCallbackWrapper, MethodAttr::Public | MethodAttr::Static) \
    M("TriggerResetAchievementCallback", &GameCenterPlatform::TriggerResetAchievementCallback, MethodAttr::Public | MethodAttr::Static) \
    M("ScoreLoaderCallbackWrapper", &GameCenterPlatform::ScoreLoaderCallbackWrapper, MethodAttr::Public | MethodAttr::Static) \
    M("LeaderboardCallbackWrapper", &GameCenterPlatform::LeaderboardCallbackWrapper, MethodAttr::Public | MethodAttr::Static) \
    M("ClearAchievementDescriptions", &GameCenterPlatform::ClearAchievementDescriptions, MethodAttr::Public | MethodAttr::Static) \
    M("SetAchievementDescription", &GameCenterPlatform::SetAchievementDescription, MethodAttr::Public | MethodAttr::Static) \
    M("SetAchievementDescriptionImage", &GameCenterPlatform::SetAchievementDescriptionImage, MethodAttr::Public | MethodAttr::Static) \
    M("TriggerAchievementDescriptionCallback", &GameCenterPlatform::TriggerAchievementDescriptionCallback, MethodAttr::Public | MethodAttr::Static)
class GameCenterPlatform : public vexrt::Object
{
    VX_CLASS(GameCenterPlatform, vexrt::Object, "VexalEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", "VexalEngine.GameCenterModule.dll", TypeAttr::Public)
    static void Record(std::string call) { Calls().push_back(std::move(call)); }
    static void AuthenticateCallbackWrapper(int32_t result, String* message) { Record("Authenticate " + std::to_string(result) + " " + Str(message)); }
    static void ClearFriends(int32_t n) { Record("ClearFriends " + std::to_string(n)); }
    static void SetFriends(GcUserProfileData data, int32_t i)
    {
        Record("SetFriends " + std::to_string(i) + " " + Str(data.userName) + " " + Str(data.userID) + " " + std::to_string(data.isFriend) + " " + ImageText(data.image));
    }
    static void SetFriendImage(vexrt::Object* image, int32_t i) { Record("SetFriendImage " + std::to_string(i) + " " + ImageText(image)); }
    static void TriggerFriendsCallbackWrapper(vexrt::Object* callback, int32_t value) { Record("TriggerFriends " + CallbackName(callback) + " " + std::to_string(value)); }
    static void TriggerUsersCallbackWrapper(vexrt::Object* callback) { Record("TriggerUsers " + CallbackName(callback)); }
    static void ProgressCallbackWrapper(vexrt::Object* callback, int32_t success) { Record("Progress " + CallbackName(callback) + " " + std::to_string(success)); }
    static void TriggerResetAchievementCallback(int32_t success) { Record("Reset " + std::to_string(success)); }
    static void ScoreLoaderCallbackWrapper(vexrt::Object* callback, ArrayOf<GcScoreData>* scores)
    {
        std::string line = "ScoreLoader " + CallbackName(callback);
        for (uint32_t i = 0; scores && i < scores->Length(); ++i)
        {
            const GcScoreData& s = (*scores)[i];
            line += " [" + Str(s.leaderboardId) + " " + std::to_string(s.valueLow) + " " + std::to_string(s.valueHigh) + " " + Str(s.formattedValue) + " " +
                    Str(s.playerID) + " " + std::to_string(s.rank) + "]";
        }
        Record(line);
    }
    static void LeaderboardCallbackWrapper(vexrt::Object* callback, int32_t success) { Record("Leaderboard " + CallbackName(callback) + " " + std::to_string(success)); }
    static void ClearAchievementDescriptions(int32_t n) { Record("ClearDescriptions " + std::to_string(n)); }
    static void SetAchievementDescription(GcAchievementDescriptionData d, int32_t i) { Record("SetDescription " + std::to_string(i) + " " + Str(d.identifier) + " " + std::to_string(d.points)); }
    static void SetAchievementDescriptionImage(vexrt::Object* image, int32_t i) { Record("SetDescriptionImage " + std::to_string(i) + " " + ImageText(image)); }
    static void TriggerAchievementDescriptionCallback(vexrt::Object* callback) { Record("TriggerDescriptions " + CallbackName(callback)); }
};

// The managed leaderboard object's methods that the score load calls.
#define VX_MEMBERS_GcLeaderboard(F, S, M, X) \
    M("SetScores", &GcLeaderboard::SetScores, MethodAttr::Public) \
    M("SetMaxRange", &GcLeaderboard::SetMaxRange, MethodAttr::Public) \
    M("SetTitle", &GcLeaderboard::SetTitle, MethodAttr::Public)
class GcLeaderboard : public vexrt::Object
{
    VX_CLASS(GcLeaderboard, vexrt::Object, "VexalEngine.SocialPlatforms.GameCenter", "GcLeaderboard", "VexalEngine.GameCenterModule.dll", TypeAttr::Public)
    void SetScores(ArrayOf<GcScoreData>* scores) { Calls().push_back("SetScores " + std::to_string(scores ? scores->Length() : 0)); }
    void SetMaxRange(uint32_t range) { Calls().push_back("SetMaxRange " + std::to_string(range)); }
    void SetTitle(String* title) { Calls().push_back("SetTitle " + Str(title)); }
};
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
        Calls().clear();
        ResetGameCenterForTests();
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
    static ScriptingObjectPtr Named(const char* name) { return ScriptingStringFromUTF8(name); }

    RecordingGfxDevice device;
    std::unique_ptr<GameKitFramework> kit;
    host::app::Window window;
    host::app::ViewController root;
};

TEST_F(GameCenterTest, WithoutTheKitAuthenticationIsRefusedAtOnceAndRequestsDeliverNothing)
{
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
    LoadFriends(Named("friends"));
    LoadAchievements(Named("achievements"));
    ReportScore(5, "board", Named("score"));
    NativeGcLeaderboard* board = CreateGcLeaderboardAndLoadScores(nullptr, "board", 1, 10, nullptr, 0, 2, Named("board"));
    EXPECT_FALSE(IsGcLeaderboardLoading(board));
    DisposeGcLeaderboard(board);
    ShowAchievementsUI();
    EXPECT_EQ(root.GetPresentedViewController(), nullptr);
    // An empty list of users needs no kit: it triggers on the next frame.
    LoadUsers(nullptr, Named("users"));
    EXPECT_TRUE(Calls().empty());
    Settle();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"TriggerUsers users"}));
}

TEST_F(GameCenterTest, AuthenticationShowsTheSignInViewThenSucceedsOnceThePhotoArrives)
{
    GameKitFramework& gk = InstallKit();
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
    Authenticate();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Authenticate 1 null"}));
    EXPECT_EQ(gk.Requests(), (std::vector<std::string>{"setAuthenticateHandler", "loadPhoto local"}));
}

TEST_F(GameCenterTest, AFailedSignInReportsTheKitsMessage)
{
    GameKitFramework& gk = InstallKit();
    Authenticate();
    gk.CallAuthenticateHandler(nullptr, NSError{3, "The user cancelled"});
    Settle();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Authenticate 0 The user cancelled"}));
}

TEST_F(GameCenterTest, ThreeQueuedCallbacksReachManagedCodeOverThreeFramesInOrder)
{
    ScriptingGCHandle callback;
    ScriptingGCHandleAcquire(callback, Named("cb"), kGCHandleStrong);
    QueueGameCenterCallback("TriggerResetAchievementCallback", 1);
    QueueGameCenterCallback("ProgressCallbackWrapper", callback, 0);
    QueueGameCenterCallback("TriggerUsersCallbackWrapper", callback);
    // The queued records hold the callback object themselves.
    ScriptingGCHandleReleaseAndClear(callback);
    ScriptingGCCollect();
    Step()();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Reset 1"}));
    Step()();
    Step()();
    Step()();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Reset 1", "Progress cb 0", "TriggerUsers cb"}));
    EXPECT_EQ(GetQueuedGameCenterCallbackCount(), 0u);
}

TEST_F(GameCenterTest, TwoOverlappingFriendLoadsTriggerOnceEachAfterTheirOwnPhotos)
{
    GameKitFramework& gk = InstallKit();
    gk.localPlayer.friends = {MakePlayer("Bo", "p1", PngImage(2, 2)), MakePlayer("Cy", "p2")};
    LoadFriends(Named("first"));
    LoadFriends(Named("second"));
    gk.Drain(); // both friend lists are in
    gk.Hold();
    Step()(); // each load asks for its two photos
    EXPECT_EQ(gk.Requests().size(), 6u);
    ASSERT_EQ(gk.HeldCount(), 4u);
    // The kit answers the photos interleaved: first's 1, second's 1, first's 2, second's 2.
    gk.ReorderHeld({0, 2, 1, 3});
    gk.Release();
    Settle();
    std::vector<std::string> triggers;
    for (const std::string& call : Calls())
        if (call.rfind("TriggerFriends", 0) == 0)
            triggers.push_back(call);
    EXPECT_EQ(triggers, (std::vector<std::string>{"TriggerFriends first 1", "TriggerFriends second 1"}));
    EXPECT_EQ(std::count(Calls().begin(), Calls().end(), "SetFriends 0 Bo p1 1 76x76"), 2);
    EXPECT_EQ(std::count(Calls().begin(), Calls().end(), "SetFriendImage 0 2x2"), 2);
    EXPECT_EQ(std::count(Calls().begin(), Calls().end(), "SetFriendImage 1 76x76"), 2) << "a failed photo leaves the placeholder";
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
    gamecentertests::GcLeaderboard* managed = vexrt::New<gamecentertests::GcLeaderboard>();
    NativeGcLeaderboard* board = CreateGcLeaderboardAndLoadScores(managed, "board", 1, 10, nullptr, 0, 2, Named("board"));
    EXPECT_TRUE(IsGcLeaderboardLoading(board)) << "made before the call returns";
    DisposeGcLeaderboard(board);
    gk.Release();
    Settle();
    EXPECT_TRUE(Calls().empty());

    // One that stays gets its scores, range and title, then its callback a frame later.
    NativeGcLeaderboard* kept = CreateGcLeaderboardAndLoadScores(managed, "board", 1, 10, nullptr, 0, 2, Named("kept"));
    Frame();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"SetScores 1", "SetMaxRange 1", "SetTitle Title of board", "Leaderboard kept 1"}));
    EXPECT_FALSE(IsGcLeaderboardLoading(kept));
    DisposeGcLeaderboard(kept);

    // A plain load asks for one all-time score from rank 1; the 64-bit value arrives in halves.
    Calls().clear();
    LoadScores("board", Named("plain"));
    Settle();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"ScoreLoader plain [board 5 1 4,294,967,301 p1 1]"}));
    EXPECT_EQ(gk.Requests().back(), "loadScores board time 2 player 0 range 1,1");
}

TEST_F(GameCenterTest, ProgressBelowTheCachedValueReportsNothingAndNewOnesEnterTheCache)
{
    GameKitFramework& gk = InstallKit();
    auto cached = std::make_shared<GKAchievement>();
    cached->identifier = "a80";
    cached->percentComplete = 80;
    gk.achievements = {cached};
    ReportProgress("a80", 50, Named("low"));
    Settle();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Progress low 0"}));
    SetDefaultAchievementBanner(true);
    ReportProgress("fresh", 10, Named("new"));
    ReportProgress("fresh", 5, Named("lower"));
    Settle();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Progress low 0", "Progress lower 0", "Progress new 1"}));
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
    LoadAchievementDescriptions(Named("descriptions"));
    Settle();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"ClearDescriptions 3", "SetDescription 0 a 10", "SetDescription 1 b 10", "SetDescription 2 c 10",
                                                 "TriggerDescriptions descriptions"}));
    // A failed load clears and triggers through the queue.
    Calls().clear();
    gk.descriptionsError = NSError{5, "offline"};
    LoadAchievementDescriptions(Named("again"));
    Settle();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"ClearDescriptions 0", "TriggerDescriptions again"}));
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
    GameCenterPlatformBindings::InternalReportProgress(ScriptingStringFromUTF8("first"), 40, Named("p"));
    Settle();
    EXPECT_EQ(gk.Requests(), (std::vector<std::string>{"loadAchievements", "reportAchievements first=40 banner"}));
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Progress p 1"}));
    Calls().clear();
    gk.localPlayer.authenticated = true;
    gk.localPlayer.alias = "Ada";
    EXPECT_EQ(ScriptingStringToUTF8(GameCenterPlatformBindings::Internal_UserName()), core::string("Ada"));
    EXPECT_EQ(GameCenterPlatformBindings::GetAuthenticated(), 1);
    GameCenterPlatformBindings::Authenticate();
    EXPECT_EQ(Calls(), (std::vector<std::string>{"Authenticate 1 null"}));
}
} // namespace
