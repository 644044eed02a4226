// The social-platform data a script sees: the interfaces of the platform and its records, and the
// plain profiles, achievements, descriptions, scores and leaderboards the Game Center platform
// fills from native results.
#pragma once
#include "Host/ManagedRuntime/CoreLib/DateTime.h"
#include "Managed/Engine/Texture2D.h"

namespace VexalEngine::SocialPlatforms
{
inline constexpr const char* kGameCenterModuleImage = "VexalEngine.GameCenterModule.dll";

#define VX_VALUES_UserState(V) V(Online, 0) V(OnlineAndAway, 1) V(OnlineAndBusy, 2) V(Offline, 3) V(Playing, 4)
VX_ENUM(UserState, int32_t, "VexalEngine.SocialPlatforms", "UserState", kGameCenterModuleImage)
#define VX_VALUES_UserScope(V) V(Global, 0) V(FriendsOnly, 1)
VX_ENUM(UserScope, int32_t, "VexalEngine.SocialPlatforms", "UserScope", kGameCenterModuleImage)
#define VX_VALUES_TimeScope(V) V(Today, 0) V(Week, 1) V(AllTime, 2)
VX_ENUM(TimeScope, int32_t, "VexalEngine.SocialPlatforms", "TimeScope", kGameCenterModuleImage)

// The interfaces name what each class is; scripts reach the members on the classes themselves.
struct SocialInterfaceTable
{
};
#define VX_SOCIAL_INTERFACE(Name) \
    struct Name \
    { \
        using VTable = SocialInterfaceTable; \
        VX_INTERFACE(Name, "VexalEngine.SocialPlatforms", #Name, kGameCenterModuleImage) \
        template <class T> \
        static constexpr VTable kTableFor = {}; \
    };
#define VX_MEMBERS_ISocialPlatform(F, S, M, X)
VX_SOCIAL_INTERFACE(ISocialPlatform)
#define VX_MEMBERS_IUserProfile(F, S, M, X)
VX_SOCIAL_INTERFACE(IUserProfile)
#define VX_MEMBERS_ILocalUser(F, S, M, X) X(vexrt::Implements<IUserProfile>)
VX_SOCIAL_INTERFACE(ILocalUser)
#define VX_MEMBERS_IAchievement(F, S, M, X)
VX_SOCIAL_INTERFACE(IAchievement)
#define VX_MEMBERS_IAchievementDescription(F, S, M, X)
VX_SOCIAL_INTERFACE(IAchievementDescription)
#define VX_MEMBERS_IScore(F, S, M, X)
VX_SOCIAL_INTERFACE(IScore)
#define VX_MEMBERS_ILeaderboard(F, S, M, X)
VX_SOCIAL_INTERFACE(ILeaderboard)
#undef VX_SOCIAL_INTERFACE

// 1970-01-01 00:00:00 plus the seconds native code stores.
vexrt::DateTime DateFromSeconds(int32_t seconds);

#define VX_MEMBERS_UserProfile(F, S, M, X) \
    F(vexrt::String*, m_UserName, FieldAttr::Assembly) \
    F(vexrt::String*, m_ID, FieldAttr::Assembly) \
    F(bool, m_IsFriend, FieldAttr::Assembly) \
    F(UserState, m_State, FieldAttr::Assembly) \
    F(Texture2D*, m_Image, FieldAttr::Assembly) \
    M(".ctor", static_cast<void (UserProfile::*)()>(&UserProfile::Ctor), MethodAttr::Public | MethodAttr::RTSpecialName) \
    M(".ctor", static_cast<void (UserProfile::*)(vexrt::String*, vexrt::String*, bool, UserState, Texture2D*)>(&UserProfile::Ctor), \
      MethodAttr::Public | MethodAttr::RTSpecialName) \
    M("get_userName", &UserProfile::get_userName, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_id", &UserProfile::get_id, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_isFriend", &UserProfile::get_isFriend, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_state", &UserProfile::get_state, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_image", &UserProfile::get_image, MethodAttr::Public | MethodAttr::SpecialName) \
    M("SetUserName", &UserProfile::SetUserName, MethodAttr::Public) \
    M("SetUserID", &UserProfile::SetUserID, MethodAttr::Public) \
    M("SetImage", &UserProfile::SetImage, MethodAttr::Public) \
    M("ToString", &UserProfile::ToString, MethodAttr::Public | MethodAttr::Virtual) \
    X(vexrt::Implements<IUserProfile>)
class UserProfile : public vexrt::Object
{
    VX_CLASS(UserProfile, vexrt::Object, "VexalEngine.SocialPlatforms", "UserProfile", kGameCenterModuleImage, TypeAttr::Public)
    void Ctor();
    void Ctor(vexrt::String* name, vexrt::String* id, bool isFriend, UserState state, Texture2D* image);
    vexrt::String* get_userName() const { return m_UserName; }
    vexrt::String* get_id() const { return m_ID; }
    bool get_isFriend() const { return m_IsFriend; }
    UserState get_state() const { return m_State; }
    Texture2D* get_image() const { return m_Image; }
    void SetUserName(vexrt::String* name) { m_UserName = name; }
    void SetUserID(vexrt::String* id) { m_ID = id; }
    void SetImage(Texture2D* image) { m_Image = image; }
    vexrt::String* ToString() override;
};
using UserProfileArray = vexrt::ArrayOf<UserProfile*>;

#define VX_MEMBERS_LocalUser(F, S, M, X) \
    F(UserProfileArray*, m_Friends, FieldAttr::Private) \
    F(bool, m_Authenticated, FieldAttr::Private) \
    F(bool, m_Underage, FieldAttr::Private) \
    M(".ctor", &LocalUser::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName) \
    M("get_friends", &LocalUser::get_friends, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_authenticated", &LocalUser::get_authenticated, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_underage", &LocalUser::get_underage, MethodAttr::Public | MethodAttr::SpecialName) \
    M("SetFriends", &LocalUser::SetFriends, MethodAttr::Public) \
    M("SetAuthenticated", &LocalUser::SetAuthenticated, MethodAttr::Public) \
    M("SetUnderage", &LocalUser::SetUnderage, MethodAttr::Public) \
    X(vexrt::Implements<ILocalUser>) \
    X(vexrt::Implements<IUserProfile>)
class LocalUser : public UserProfile
{
    VX_CLASS(LocalUser, UserProfile, "VexalEngine.SocialPlatforms", "LocalUser", kGameCenterModuleImage, TypeAttr::Public)
    void Ctor();
    UserProfileArray* get_friends() const { return m_Friends; }
    bool get_authenticated() const { return m_Authenticated; }
    bool get_underage() const { return m_Underage; }
    void SetFriends(UserProfileArray* friends) { m_Friends = friends; }
    void SetAuthenticated(bool value) { m_Authenticated = value; }
    void SetUnderage(bool value) { m_Underage = value; }
};

#define VX_MEMBERS_Achievement(F, S, M, X) \
    F(bool, m_Completed, FieldAttr::Private) \
    F(bool, m_Hidden, FieldAttr::Private) \
    F(vexrt::DateTime, m_LastReportedDate, FieldAttr::Private) \
    F(vexrt::String*, m_ID, FieldAttr::Private) \
    F(double, m_PercentCompleted, FieldAttr::Private) \
    M(".ctor", static_cast<void (Achievement::*)(vexrt::String*, double, bool, bool, vexrt::DateTime)>(&Achievement::Ctor), \
      MethodAttr::Public | MethodAttr::RTSpecialName) \
    M(".ctor", static_cast<void (Achievement::*)(vexrt::String*, double)>(&Achievement::Ctor), MethodAttr::Public | MethodAttr::RTSpecialName) \
    M(".ctor", static_cast<void (Achievement::*)()>(&Achievement::Ctor), MethodAttr::Public | MethodAttr::RTSpecialName) \
    M("get_id", &Achievement::get_id, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_id", &Achievement::set_id, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_percentCompleted", &Achievement::get_percentCompleted, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_percentCompleted", &Achievement::set_percentCompleted, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_completed", &Achievement::get_completed, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_hidden", &Achievement::get_hidden, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_lastReportedDate", &Achievement::get_lastReportedDate, MethodAttr::Public | MethodAttr::SpecialName) \
    M("ToString", &Achievement::ToString, MethodAttr::Public | MethodAttr::Virtual) \
    X(vexrt::Implements<IAchievement>)
class Achievement : public vexrt::Object
{
    VX_CLASS(Achievement, vexrt::Object, "VexalEngine.SocialPlatforms", "Achievement", kGameCenterModuleImage, TypeAttr::Public)
    void Ctor(vexrt::String* id, double percentCompleted, bool completed, bool hidden, vexrt::DateTime lastReportedDate);
    void Ctor(vexrt::String* id, double percentCompleted);
    void Ctor();
    vexrt::String* get_id() const { return m_ID; }
    void set_id(vexrt::String* id) { m_ID = id; }
    double get_percentCompleted() const { return m_PercentCompleted; }
    void set_percentCompleted(double value) { m_PercentCompleted = value; }
    bool get_completed() const { return m_Completed; }
    bool get_hidden() const { return m_Hidden; }
    vexrt::DateTime get_lastReportedDate() const { return m_LastReportedDate; }
    vexrt::String* ToString() override;
};

#define VX_MEMBERS_AchievementDescription(F, S, M, X) \
    F(vexrt::String*, m_Title, FieldAttr::Private) \
    F(Texture2D*, m_Image, FieldAttr::Private) \
    F(vexrt::String*, m_AchievedDescription, FieldAttr::Private) \
    F(vexrt::String*, m_UnachievedDescription, FieldAttr::Private) \
    F(bool, m_Hidden, FieldAttr::Private) \
    F(int32_t, m_Points, FieldAttr::Private) \
    F(vexrt::String*, m_ID, FieldAttr::Private) \
    M(".ctor", &AchievementDescription::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName) \
    M("get_id", &AchievementDescription::get_id, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_id", &AchievementDescription::set_id, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_title", &AchievementDescription::get_title, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_image", &AchievementDescription::get_image, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_achievedDescription", &AchievementDescription::get_achievedDescription, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_unachievedDescription", &AchievementDescription::get_unachievedDescription, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_hidden", &AchievementDescription::get_hidden, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_points", &AchievementDescription::get_points, MethodAttr::Public | MethodAttr::SpecialName) \
    M("SetImage", &AchievementDescription::SetImage, MethodAttr::Public) \
    M("ToString", &AchievementDescription::ToString, MethodAttr::Public | MethodAttr::Virtual) \
    X(vexrt::Implements<IAchievementDescription>)
class AchievementDescription : public vexrt::Object
{
    VX_CLASS(AchievementDescription, vexrt::Object, "VexalEngine.SocialPlatforms", "AchievementDescription", kGameCenterModuleImage, TypeAttr::Public)
    void Ctor(vexrt::String* id, vexrt::String* title, Texture2D* image, vexrt::String* achievedDescription, vexrt::String* unachievedDescription, bool hidden,
              int32_t points);
    vexrt::String* get_id() const { return m_ID; }
    void set_id(vexrt::String* id) { m_ID = id; }
    vexrt::String* get_title() const { return m_Title; }
    Texture2D* get_image() const { return m_Image; }
    vexrt::String* get_achievedDescription() const { return m_AchievedDescription; }
    vexrt::String* get_unachievedDescription() const { return m_UnachievedDescription; }
    bool get_hidden() const { return m_Hidden; }
    int32_t get_points() const { return m_Points; }
    void SetImage(Texture2D* image) { m_Image = image; }
    vexrt::String* ToString() override;
};
using AchievementDescriptionArray = vexrt::ArrayOf<AchievementDescription*>;

#define VX_MEMBERS_Score(F, S, M, X) \
    F(vexrt::DateTime, m_Date, FieldAttr::Private) \
    F(vexrt::String*, m_FormattedValue, FieldAttr::Private) \
    F(vexrt::String*, m_UserID, FieldAttr::Private) \
    F(int32_t, m_Rank, FieldAttr::Private) \
    F(vexrt::String*, m_LeaderboardID, FieldAttr::Private) \
    F(int64_t, m_Value, FieldAttr::Private) \
    M(".ctor", static_cast<void (Score::*)(vexrt::String*, int64_t, vexrt::String*, vexrt::DateTime, vexrt::String*, int32_t)>(&Score::Ctor), \
      MethodAttr::Public | MethodAttr::RTSpecialName) \
    M(".ctor", static_cast<void (Score::*)(vexrt::String*, int64_t)>(&Score::Ctor), MethodAttr::Public | MethodAttr::RTSpecialName) \
    M("get_leaderboardID", &Score::get_leaderboardID, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_leaderboardID", &Score::set_leaderboardID, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_value", &Score::get_value, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_value", &Score::set_value, MethodAttr::Public | MethodAttr::SpecialName) \
    M("ToString", &Score::ToString, MethodAttr::Public | MethodAttr::Virtual) \
    X(vexrt::Implements<IScore>)
class Score : public vexrt::Object
{
    VX_CLASS(Score, vexrt::Object, "VexalEngine.SocialPlatforms", "Score", kGameCenterModuleImage, TypeAttr::Public)
    void Ctor(vexrt::String* leaderboardID, int64_t value, vexrt::String* userID, vexrt::DateTime date, vexrt::String* formattedValue, int32_t rank);
    void Ctor(vexrt::String* leaderboardID, int64_t value);
    vexrt::String* get_leaderboardID() const { return m_LeaderboardID; }
    void set_leaderboardID(vexrt::String* id) { m_LeaderboardID = id; }
    int64_t get_value() const { return m_Value; }
    void set_value(int64_t value) { m_Value = value; }
    vexrt::DateTime date() const { return m_Date; }
    vexrt::String* formattedValue() const { return m_FormattedValue; }
    vexrt::String* userID() const { return m_UserID; }
    int32_t rank() const { return m_Rank; }
    vexrt::String* ToString() override;
};
using ScoreArray = vexrt::ArrayOf<Score*>;

#define VX_MEMBERS_Range(F, S, M, X) \
    F(int32_t, from, FieldAttr::Public) \
    F(int32_t, count, FieldAttr::Public) \
    M(".ctor", &Range::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName)
struct Range
{
    VX_STRUCT(Range, "VexalEngine.SocialPlatforms", "Range", kGameCenterModuleImage, TypeAttr::Public)
    void Ctor(int32_t fromValue, int32_t valueCount)
    {
        from = fromValue;
        count = valueCount;
    }
};

#define VX_MEMBERS_Leaderboard(F, S, M, X) \
    F(bool, m_Loading, FieldAttr::Private) \
    F(Score*, m_LocalUserScore, FieldAttr::Private) \
    F(uint32_t, m_MaxRange, FieldAttr::Private) \
    F(ScoreArray*, m_Scores, FieldAttr::Private) \
    F(vexrt::String*, m_Title, FieldAttr::Private) \
    F(vexrt::ArrayOf<vexrt::String*>*, m_UserIDs, FieldAttr::Private) \
    F(vexrt::String*, m_ID, FieldAttr::Private) \
    F(UserScope, m_UserScope, FieldAttr::Private) \
    F(Range, m_Range, FieldAttr::Private) \
    F(TimeScope, m_TimeScope, FieldAttr::Private) \
    M(".ctor", &Leaderboard::Ctor, MethodAttr::Public | MethodAttr::RTSpecialName) \
    M("get_id", &Leaderboard::get_id, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_id", &Leaderboard::set_id, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_userScope", &Leaderboard::get_userScope, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_userScope", &Leaderboard::set_userScope, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_range", &Leaderboard::get_range, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_range", &Leaderboard::set_range, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_timeScope", &Leaderboard::get_timeScope, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_timeScope", &Leaderboard::set_timeScope, MethodAttr::Public | MethodAttr::SpecialName) \
    M("SetLocalUserScore", &Leaderboard::SetLocalUserScore, MethodAttr::Public) \
    M("SetMaxRange", &Leaderboard::SetMaxRange, MethodAttr::Public) \
    M("SetScores", &Leaderboard::SetScores, MethodAttr::Public) \
    M("SetTitle", &Leaderboard::SetTitle, MethodAttr::Public) \
    M("GetUserFilter", &Leaderboard::GetUserFilter, MethodAttr::Public) \
    M("ToString", &Leaderboard::ToString, MethodAttr::Public | MethodAttr::Virtual) \
    X(vexrt::Implements<ILeaderboard>)
class Leaderboard : public vexrt::Object
{
    VX_CLASS(Leaderboard, vexrt::Object, "VexalEngine.SocialPlatforms", "Leaderboard", kGameCenterModuleImage, TypeAttr::Public)
    void Ctor();
    vexrt::String* get_id() const { return m_ID; }
    void set_id(vexrt::String* id) { m_ID = id; }
    UserScope get_userScope() const { return m_UserScope; }
    void set_userScope(UserScope scope) { m_UserScope = scope; }
    Range get_range() const { return m_Range; }
    void set_range(Range range) { m_Range = range; }
    TimeScope get_timeScope() const { return m_TimeScope; }
    void set_timeScope(TimeScope scope) { m_TimeScope = scope; }
    void SetLocalUserScore(Score* score) { m_LocalUserScore = score; }
    void SetMaxRange(uint32_t maxRange) { m_MaxRange = maxRange; }
    void SetScores(ScoreArray* scores) { m_Scores = scores; }
    void SetTitle(vexrt::String* title) { m_Title = title; }
    vexrt::ArrayOf<vexrt::String*>* GetUserFilter() const { return m_UserIDs; }
    void SetUserFilter(vexrt::ArrayOf<vexrt::String*>* ids) { m_UserIDs = ids; }
    bool loading() const { return m_Loading; }
    Score* localUserScore() const { return m_LocalUserScore; }
    uint32_t maxRange() const { return m_MaxRange; }
    ScoreArray* scores() const { return m_Scores; }
    vexrt::String* title() const { return m_Title; }
    vexrt::String* ToString() override;
};
} // namespace VexalEngine::SocialPlatforms
