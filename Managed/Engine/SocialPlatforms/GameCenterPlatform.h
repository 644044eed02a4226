// The Game Center platform scripts call: every request starts natively with the script's callback
// as an opaque object, and native code later calls the static members below by name to fill the
// caches and hand results back.
#pragma once
#include "Host/ManagedRuntime/CoreLib/List.h"
#include "Managed/Engine/InternalCallWrappers.h"
#include "Managed/Engine/SocialPlatforms/SocialPlatforms.h"

namespace VexalEngine::icalls
{
#define VX_GC_ICALL(Name, Signature, Type) VX_MANAGED_ICALL(GameCenterPlatform_##Name, "VexalEngine.SocialPlatforms.GameCenter.GameCenterPlatform::" Signature, Type);
VX_GC_ICALL(Authenticate, "Authenticate()", void (*)())
VX_GC_ICALL(GetAuthenticated, "GetAuthenticated()", ScriptingBool (*)())
VX_GC_ICALL(Internal_UserName, "Internal_UserName()", ScriptingStringPtr (*)())
VX_GC_ICALL(Internal_UserID, "Internal_UserID()", ScriptingStringPtr (*)())
VX_GC_ICALL(GetIsUnderage, "GetIsUnderage()", ScriptingBool (*)())
VX_GC_ICALL(GetUserImage, "GetUserImage()", ScriptingObjectPtr (*)())
VX_GC_ICALL(LoadFriends, "LoadFriends(System.Object)", void (*)(ScriptingObjectPtr))
VX_GC_ICALL(InternalLoadAchievementDescriptions, "InternalLoadAchievementDescriptions(System.Object)", void (*)(ScriptingObjectPtr))
VX_GC_ICALL(InternalLoadAchievements, "InternalLoadAchievements(System.Object)", void (*)(ScriptingObjectPtr))
VX_GC_ICALL(InternalReportProgress, "InternalReportProgress(System.String,System.Double,System.Object)", void (*)(ScriptingStringPtr, double, ScriptingObjectPtr))
VX_GC_ICALL(InternalReportScore, "InternalReportScore(System.Int64,System.String,System.Object)", void (*)(int64_t, ScriptingStringPtr, ScriptingObjectPtr))
VX_GC_ICALL(InternalLoadScores, "InternalLoadScores(System.String,System.Object)", void (*)(ScriptingStringPtr, ScriptingObjectPtr))
VX_GC_ICALL(Internal_ShowAchievementsUI, "Internal_ShowAchievementsUI()", void (*)())
VX_GC_ICALL(Internal_ShowLeaderboardUI, "Internal_ShowLeaderboardUI()", void (*)())
VX_GC_ICALL(Internal_LoadUsers, "Internal_LoadUsers(System.String[],System.Object)", void (*)(ScriptingArrayPtr, ScriptingObjectPtr))
VX_GC_ICALL(ResetAllAchievements, "ResetAllAchievements()", void (*)())
VX_GC_ICALL(ShowDefaultAchievementBanner, "ShowDefaultAchievementBanner(System.Boolean)", void (*)(ScriptingBool))
VX_GC_ICALL(ShowSpecificLeaderboardUI, "ShowSpecificLeaderboardUI(System.String,System.Int32)", void (*)(ScriptingStringPtr, int32_t))
#undef VX_GC_ICALL
VX_MANAGED_ICALL(GcLeaderboard_LoadScores,
                 "VexalEngine.SocialPlatforms.GameCenter.GcLeaderboard::GcLeaderboard_LoadScores(System.Object,System.String,System.Int32,System.Int32,System.String[],"
                 "System.Int32,System.Int32,System.Object)",
                 intptr_t (*)(ScriptingObjectPtr, ScriptingStringPtr, int32_t, int32_t, ScriptingArrayPtr, int32_t, int32_t, ScriptingObjectPtr));
VX_MANAGED_ICALL(GcLeaderboard_Loading, "VexalEngine.SocialPlatforms.GameCenter.GcLeaderboard::GcLeaderboard_Loading(System.IntPtr)", ScriptingBool (*)(intptr_t));
VX_MANAGED_ICALL(GcLeaderboard_Dispose, "VexalEngine.SocialPlatforms.GameCenter.GcLeaderboard::GcLeaderboard_Dispose(System.IntPtr)", void (*)(intptr_t));
} // namespace VexalEngine::icalls

namespace VexalEngine::SocialPlatforms::GameCenter
{
// Native code writes these records, so their fields keep this order and these widths.
#define VX_MEMBERS_GcUserProfileData(F, S, M, X) \
    F(vexrt::String*, userName, FieldAttr::Public) \
    F(vexrt::String*, userID, FieldAttr::Public) \
    F(int32_t, isFriend, FieldAttr::Public) \
    F(Texture2D*, image, FieldAttr::Public)
struct GcUserProfileData
{
    VX_STRUCT(GcUserProfileData, "VexalEngine.SocialPlatforms.GameCenter", "GcUserProfileData", kGameCenterModuleImage, TypeAttr::Public)
    UserProfile* ToUserProfile() const;
};
#define VX_MEMBERS_GcAchievementData(F, S, M, X) \
    F(vexrt::String*, m_Identifier, FieldAttr::Public) \
    F(double, m_PercentCompleted, FieldAttr::Public) \
    F(int32_t, m_Completed, FieldAttr::Public) \
    F(int32_t, m_Hidden, FieldAttr::Public) \
    F(int32_t, m_LastReportedDate, FieldAttr::Public)
struct GcAchievementData
{
    VX_STRUCT(GcAchievementData, "VexalEngine.SocialPlatforms.GameCenter", "GcAchievementData", kGameCenterModuleImage, TypeAttr::Public)
    Achievement* ToAchievement() const;
};
#define VX_MEMBERS_GcAchievementDescriptionData(F, S, M, X) \
    F(vexrt::String*, m_Identifier, FieldAttr::Public) \
    F(vexrt::String*, m_Title, FieldAttr::Public) \
    F(Texture2D*, m_Image, FieldAttr::Public) \
    F(vexrt::String*, m_AchievedDescription, FieldAttr::Public) \
    F(vexrt::String*, m_UnachievedDescription, FieldAttr::Public) \
    F(int32_t, m_Hidden, FieldAttr::Public) \
    F(int32_t, m_Points, FieldAttr::Public)
struct GcAchievementDescriptionData
{
    VX_STRUCT(GcAchievementDescriptionData, "VexalEngine.SocialPlatforms.GameCenter", "GcAchievementDescriptionData", kGameCenterModuleImage, TypeAttr::Public)
    AchievementDescription* ToAchievementDescription() const;
};
#define VX_MEMBERS_GcScoreData(F, S, M, X) \
    F(vexrt::String*, m_Category, FieldAttr::Public) \
    F(int64_t, m_Value, FieldAttr::Public) \
    F(int32_t, m_Date, FieldAttr::Public) \
    F(vexrt::String*, m_FormattedValue, FieldAttr::Public) \
    F(vexrt::String*, m_PlayerID, FieldAttr::Public) \
    F(int32_t, m_Rank, FieldAttr::Public)
struct GcScoreData
{
    VX_STRUCT(GcScoreData, "VexalEngine.SocialPlatforms.GameCenter", "GcScoreData", kGameCenterModuleImage, TypeAttr::Public)
    Score* ToScore() const;
};
static_assert(sizeof(GcUserProfileData) == 32 && sizeof(GcAchievementData) == 32 && sizeof(GcAchievementDescriptionData) == 48 && sizeof(GcScoreData) == 48);

// One script leaderboard's native query; the handle is zero when there is none.
#define VX_MEMBERS_GcLeaderboard(F, S, M, X) \
    F(intptr_t, m_InternalLeaderboard, FieldAttr::Private) \
    F(Leaderboard*, m_GenericLeaderboard, FieldAttr::Private) \
    M(".ctor", &GcLeaderboard::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName) \
    M("Contains", &GcLeaderboard::Contains, MethodAttr::Public) \
    M("SetScores", &GcLeaderboard::SetScores, MethodAttr::Public) \
    M("SetLocalScore", &GcLeaderboard::SetLocalScore, MethodAttr::Public) \
    M("SetMaxRange", &GcLeaderboard::SetMaxRange, MethodAttr::Public) \
    M("SetTitle", &GcLeaderboard::SetTitle, MethodAttr::Public) \
    M("Loading", &GcLeaderboard::Loading, MethodAttr::Public) \
    M("Dispose", &GcLeaderboard::Dispose, MethodAttr::Public)
class GcLeaderboard : public vexrt::Object
{
    VX_CLASS(GcLeaderboard, vexrt::Object, "VexalEngine.SocialPlatforms.GameCenter", "GcLeaderboard", kGameCenterModuleImage, TypeAttr::Public)
    void Ctor(Leaderboard* board) { m_GenericLeaderboard = board; }
    bool Contains(Leaderboard* board) const { return m_GenericLeaderboard == board; }
    void SetScores(vexrt::ArrayOf<GcScoreData>* scores);
    void SetLocalScore(GcScoreData score);
    void SetMaxRange(uint32_t maxRange);
    void SetTitle(vexrt::String* title);
    // Starts the native query and keeps its handle.
    void Internal_LoadScores(vexrt::String* id, Range range, vexrt::ArrayOf<vexrt::String*>* filter, UserScope scope, TimeScope timeScope, vexrt::Object* callback);
    bool Loading() const;
    void Dispose();
    void Finalize() override;
    intptr_t handle() const { return m_InternalLeaderboard; }
    Leaderboard* leaderboard() const { return m_GenericLeaderboard; }
};

using BoolCallback = vexrt::Action<bool>;
using AuthenticateCallback = vexrt::Action<bool, vexrt::String*>;
using UserProfilesCallback = vexrt::Action<UserProfileArray*>;
using AchievementsCallback = vexrt::Action<vexrt::ArrayOf<Achievement*>*>;
using DescriptionsCallback = vexrt::Action<AchievementDescriptionArray*>;
using ScoresCallback = vexrt::Action<ScoreArray*>;

#define VX_MEMBERS_GameCenterPlatform(F, S, M, X) \
    S(AuthenticateCallback*, s_AuthenticateCallback, FieldAttr::Private) \
    S(AchievementDescriptionArray*, s_adCache, FieldAttr::Private) \
    S(UserProfileArray*, s_friends, FieldAttr::Private) \
    S(UserProfileArray*, s_users, FieldAttr::Private) \
    S(BoolCallback*, s_ResetAchievements, FieldAttr::Private) \
    S(LocalUser*, m_LocalUser, FieldAttr::Private) \
    S(vexrt::List<GcLeaderboard*>*, m_GcBoards, FieldAttr::Private) \
    M(".cctor", &GameCenterPlatform::StaticCtor, MethodAttr::Private | MethodAttr::Static | MethodAttr::RTSpecialName) \
    M(".ctor", &GameCenterPlatform::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName) \
    M("get_localUser", &GameCenterPlatform::get_localUser, MethodAttr::Public | MethodAttr::SpecialName) \
    M("Authenticate", static_cast<void (GameCenterPlatform::*)(vexrt::Object*, BoolCallback*)>(&GameCenterPlatform::Authenticate), MethodAttr::Public) \
    M("Authenticate", static_cast<void (GameCenterPlatform::*)(vexrt::Object*, AuthenticateCallback*)>(&GameCenterPlatform::Authenticate), MethodAttr::Public) \
    M("LoadFriends", &GameCenterPlatform::LoadFriends, MethodAttr::Public) \
    M("LoadAchievementDescriptions", &GameCenterPlatform::LoadAchievementDescriptions, MethodAttr::Public) \
    M("ReportProgress", &GameCenterPlatform::ReportProgress, MethodAttr::Public) \
    M("LoadAchievements", &GameCenterPlatform::LoadAchievements, MethodAttr::Public) \
    M("ReportScore", &GameCenterPlatform::ReportScore, MethodAttr::Public) \
    M("LoadScores", static_cast<void (GameCenterPlatform::*)(vexrt::String*, ScoresCallback*)>(&GameCenterPlatform::LoadScores), MethodAttr::Public) \
    M("LoadScores", static_cast<void (GameCenterPlatform::*)(vexrt::Object*, BoolCallback*)>(&GameCenterPlatform::LoadScores), MethodAttr::Public) \
    M("IsLoading", &GameCenterPlatform::IsLoading, MethodAttr::Public) \
    M("ShowAchievementsUI", &GameCenterPlatform::ShowAchievementsUI, MethodAttr::Public) \
    M("ShowLeaderboardUI", static_cast<void (GameCenterPlatform::*)()>(&GameCenterPlatform::ShowLeaderboardUI), MethodAttr::Public) \
    M("LoadUsers", &GameCenterPlatform::LoadUsers, MethodAttr::Public) \
    M("CreateLeaderboard", &GameCenterPlatform::CreateLeaderboard, MethodAttr::Public) \
    M("CreateAchievement", &GameCenterPlatform::CreateAchievement, MethodAttr::Public) \
    M("ResetAllAchievements", &GameCenterPlatform::ResetAllAchievements, MethodAttr::Public | MethodAttr::Static) \
    M("ShowCompletionBanner", &GameCenterPlatform::ShowCompletionBanner, MethodAttr::Public | MethodAttr::Static) \
    M("ShowLeaderboardUI", static_cast<void (*)(vexrt::String*, TimeScope)>(&GameCenterPlatform::ShowLeaderboardUI), MethodAttr::Public | MethodAttr::Static) \
    M("AuthenticateCallbackWrapper", &GameCenterPlatform::AuthenticateCallbackWrapper, MethodAttr::Private | MethodAttr::Static) \
    M("PopulateLocalUser", &GameCenterPlatform::PopulateLocalUser, MethodAttr::Private | MethodAttr::Static) \
    M("ClearAchievementDescriptions", &GameCenterPlatform::ClearAchievementDescriptions, MethodAttr::Private | MethodAttr::Static) \
    M("SetAchievementDescription", &GameCenterPlatform::SetAchievementDescription, MethodAttr::Private | MethodAttr::Static) \
    M("SetAchievementDescriptionImage", &GameCenterPlatform::SetAchievementDescriptionImage, MethodAttr::Private | MethodAttr::Static) \
    M("TriggerAchievementDescriptionCallback", &GameCenterPlatform::TriggerAchievementDescriptionCallback, MethodAttr::Private | MethodAttr::Static) \
    M("ClearFriends", &GameCenterPlatform::ClearFriends, MethodAttr::Private | MethodAttr::Static) \
    M("ClearUsers", &GameCenterPlatform::ClearUsers, MethodAttr::Private | MethodAttr::Static) \
    M("SetFriends", &GameCenterPlatform::SetFriends, MethodAttr::Private | MethodAttr::Static) \
    M("SetUser", &GameCenterPlatform::SetUser, MethodAttr::Private | MethodAttr::Static) \
    M("SetFriendImage", &GameCenterPlatform::SetFriendImage, MethodAttr::Private | MethodAttr::Static) \
    M("SetUserImage", &GameCenterPlatform::SetUserImage, MethodAttr::Private | MethodAttr::Static) \
    M("TriggerFriendsCallbackWrapper", &GameCenterPlatform::TriggerFriendsCallbackWrapper, MethodAttr::Private | MethodAttr::Static) \
    M("TriggerUsersCallbackWrapper", &GameCenterPlatform::TriggerUsersCallbackWrapper, MethodAttr::Private | MethodAttr::Static) \
    M("AchievementCallbackWrapper", &GameCenterPlatform::AchievementCallbackWrapper, MethodAttr::Private | MethodAttr::Static) \
    M("ScoreLoaderCallbackWrapper", &GameCenterPlatform::ScoreLoaderCallbackWrapper, MethodAttr::Private | MethodAttr::Static) \
    M("ProgressCallbackWrapper", &GameCenterPlatform::ProgressCallbackWrapper, MethodAttr::Private | MethodAttr::Static) \
    M("ScoreCallbackWrapper", &GameCenterPlatform::ScoreCallbackWrapper, MethodAttr::Private | MethodAttr::Static) \
    M("LeaderboardCallbackWrapper", &GameCenterPlatform::LeaderboardCallbackWrapper, MethodAttr::Private | MethodAttr::Static) \
    M("TriggerResetAchievementCallback", &GameCenterPlatform::TriggerResetAchievementCallback, MethodAttr::Private | MethodAttr::Static) \
    M("SafeSetUserImage", &GameCenterPlatform::SafeSetUserImage, MethodAttr::Private | MethodAttr::Static) \
    X(vexrt::Implements<ISocialPlatform>)
class GameCenterPlatform : public vexrt::Object
{
    VX_CLASS(GameCenterPlatform, vexrt::Object, "VexalEngine.SocialPlatforms.GameCenter", "GameCenterPlatform", kGameCenterModuleImage, TypeAttr::Public)
    // Runs once, whether the runtime or the first entry that reads the caches gets there first.
    static void StaticCtor();
    // Back to the class's first use: no local user, no pending callbacks, empty caches (tests).
    static void ResetForTests();
    void Ctor() {}

    // ---- What scripts call ----
    LocalUser* get_localUser();
    // The user arguments are not used.
    void Authenticate(vexrt::Object* user, BoolCallback* callback);
    void Authenticate(vexrt::Object* user, AuthenticateCallback* callback);
    void LoadFriends(vexrt::Object* user, BoolCallback* callback);
    void LoadAchievementDescriptions(DescriptionsCallback* callback);
    void ReportProgress(vexrt::String* id, double progress, BoolCallback* callback);
    void LoadAchievements(AchievementsCallback* callback);
    void ReportScore(int64_t score, vexrt::String* board, BoolCallback* callback);
    void LoadScores(vexrt::String* category, ScoresCallback* callback);
    void LoadScores(vexrt::Object* board, BoolCallback* callback);
    bool IsLoading(vexrt::Object* board);
    void ShowAchievementsUI();
    void ShowLeaderboardUI();
    void LoadUsers(vexrt::ArrayOf<vexrt::String*>* userIds, UserProfilesCallback* callback);
    Leaderboard* CreateLeaderboard();
    Achievement* CreateAchievement();
    static void ResetAllAchievements(BoolCallback* callback);
    static void ShowCompletionBanner(bool value);
    static void ShowLeaderboardUI(vexrt::String* leaderboardID, TimeScope timeScope);

    // ---- What native code calls by name ----
    static void AuthenticateCallbackWrapper(int32_t result, vexrt::String* error);
    static void PopulateLocalUser();
    static void ClearAchievementDescriptions(int32_t size);
    static void SetAchievementDescription(GcAchievementDescriptionData data, int32_t index);
    static void SetAchievementDescriptionImage(Texture2D* texture, int32_t index);
    static void TriggerAchievementDescriptionCallback(DescriptionsCallback* callback);
    static void ClearFriends(int32_t size);
    static void ClearUsers(int32_t size);
    static void SetFriends(GcUserProfileData data, int32_t index);
    static void SetUser(GcUserProfileData data, int32_t index);
    static void SetFriendImage(Texture2D* texture, int32_t index);
    static void SetUserImage(Texture2D* texture, int32_t index);
    // The service passes results as 32-bit ints; 1 is success.
    static void TriggerFriendsCallbackWrapper(BoolCallback* callback, int32_t result);
    static void TriggerUsersCallbackWrapper(UserProfilesCallback* callback);
    static void AchievementCallbackWrapper(AchievementsCallback* callback, vexrt::ArrayOf<GcAchievementData>* result);
    static void ScoreLoaderCallbackWrapper(ScoresCallback* callback, vexrt::ArrayOf<GcScoreData>* result);
    static void ProgressCallbackWrapper(BoolCallback* callback, int32_t success);
    static void ScoreCallbackWrapper(BoolCallback* callback, int32_t success);
    static void LeaderboardCallbackWrapper(BoolCallback* callback, int32_t success);
    static void TriggerResetAchievementCallback(int32_t result);
    static void SafeSetUserImage(UserProfileArray*& array, Texture2D* texture, int32_t index);

private:
    static void InitializeState();
    static LocalUser* LocalUserNow();
    static bool CheckAuthenticated();
};
} // namespace VexalEngine::SocialPlatforms::GameCenter
