#include "Managed/Engine/SocialPlatforms/SocialPlatforms.h"

namespace VexalEngine::SocialPlatforms
{
namespace
{
vexrt::String* Text(const char* utf8) { return vexrt::NewStringUTF8(utf8); }
// Placeholders a new record carries until native data replaces them.
constexpr const char* kUninitialized = "Uninitialized";
constexpr const char* kUnknownAchievement = "unknown";
} // namespace

vexrt::DateTime DateFromSeconds(int32_t seconds) { return vexrt::DateTime::Create(1970, 1, 1).AddSeconds(double(seconds)); }

void UserProfile::Ctor()
{
    m_UserName = Text(kUninitialized);
    m_ID = Text("0");
    m_IsFriend = false;
    m_State = UserState::Offline;
    m_Image = Texture2D::Make(32, 32);
}

void UserProfile::Ctor(vexrt::String* name, vexrt::String* id, bool isFriend, UserState state, Texture2D* image)
{
    m_UserName = name;
    m_ID = id;
    m_IsFriend = isFriend;
    m_State = state;
    m_Image = image;
}

vexrt::String* UserProfile::ToString()
{
    return vexrt::String::Format(Text("{0} - {1} - {2} - {3}"), m_ID, m_UserName, m_IsFriend, m_State);
}

void LocalUser::Ctor()
{
    UserProfile::Ctor();
    m_Friends = UserProfileArray::New(0);
    m_Authenticated = false;
}

void Achievement::Ctor(vexrt::String* id, double percentCompleted, bool completed, bool hidden, vexrt::DateTime lastReportedDate)
{
    m_ID = id;
    m_PercentCompleted = percentCompleted;
    m_Completed = completed;
    m_Hidden = hidden;
    m_LastReportedDate = lastReportedDate;
}

void Achievement::Ctor(vexrt::String* id, double percentCompleted) { Ctor(id, percentCompleted, false, false, vexrt::DateTime::MinValue()); }
void Achievement::Ctor() { Ctor(Text(kUnknownAchievement), 0.0); }

vexrt::String* Achievement::ToString()
{
    return vexrt::String::Format(Text("{0} - {1} - {2} - {3} - {4}"), m_ID, m_PercentCompleted, m_Completed, m_Hidden, m_LastReportedDate);
}

void AchievementDescription::Ctor(vexrt::String* id, vexrt::String* title, Texture2D* image, vexrt::String* achievedDescription,
                                  vexrt::String* unachievedDescription, bool hidden, int32_t points)
{
    m_ID = id;
    m_Title = title;
    m_Image = image;
    m_AchievedDescription = achievedDescription;
    m_UnachievedDescription = unachievedDescription;
    m_Hidden = hidden;
    m_Points = points;
}

vexrt::String* AchievementDescription::ToString()
{
    return vexrt::String::Format(Text("{0} - {1} - {2} - {3} - {4} - {5}"), m_ID, m_Title, m_AchievedDescription, m_UnachievedDescription, m_Points, m_Hidden);
}

void Score::Ctor(vexrt::String* leaderboardID, int64_t value, vexrt::String* userID, vexrt::DateTime date, vexrt::String* formattedValue, int32_t rank)
{
    m_LeaderboardID = leaderboardID;
    m_Value = value;
    m_UserID = userID;
    m_Date = date;
    m_FormattedValue = formattedValue;
    m_Rank = rank;
}

void Score::Ctor(vexrt::String* leaderboardID, int64_t value) { Ctor(leaderboardID, value, Text("0"), vexrt::DateTime::Now(), vexrt::EmptyString(), -1); }

vexrt::String* Score::ToString()
{
    return vexrt::String::Format(Text("Rank: '{0}' Value: '{1}' Category: '{2}' PlayerID: '{3}' Date: '{4}'"), m_Rank, m_Value, m_LeaderboardID, m_UserID, m_Date);
}

void Leaderboard::Ctor()
{
    m_ID = Text("Invalid");
    m_Range.Ctor(1, 10);
    m_UserScope = UserScope::Global;
    m_TimeScope = TimeScope::AllTime;
    m_Loading = false;
    m_LocalUserScore = vexrt::New<Score>();
    m_LocalUserScore->Ctor(Text("Invalid"), 0);
    m_MaxRange = 0;
    m_Scores = ScoreArray::New(0);
    m_Title = Text("Invalid");
    m_UserIDs = vexrt::ArrayOf<vexrt::String*>::New(0);
}

vexrt::String* Leaderboard::ToString()
{
    return vexrt::String::Format(Text("ID: '{0}' Title: '{1}' Loading: '{2}' Range: [{3},{4}] MaxRange: '{5}' Scores: '{6}' UserScope: '{7}' TimeScope: '{8}' "
                                      "UserFilter: '{9}'"),
                                 m_ID, m_Title, m_Loading, m_Range.from, m_Range.count, m_MaxRange, int32_t(m_Scores ? m_Scores->Length() : 0), m_UserScope,
                                 m_TimeScope, int32_t(m_UserIDs ? m_UserIDs->Length() : 0));
}
} // namespace VexalEngine::SocialPlatforms
