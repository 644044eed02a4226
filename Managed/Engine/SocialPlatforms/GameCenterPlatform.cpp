#include "Managed/Engine/SocialPlatforms/GameCenterPlatform.h"
#include "Host/ManagedRuntime/CoreLib/Cloneable.h"
#include <mutex>
#include "Managed/Engine/Debug.h"

namespace VexalEngine::SocialPlatforms::GameCenter
{
namespace
{
// Native code may reach the class before any instance runs its initialiser: every entry that
// reads the caches makes sure it has run.
void Ready() { GameCenterPlatform::StaticCtor(); }

void LogInfo(const char* message) { Debug::Log(vexrt::NewStringUTF8(message)); }

template <class T>
vexrt::ArrayOf<T*>* EmptyArray()
{
    return vexrt::ArrayOf<T*>::New(0);
}

// Native code announces a count before it sets entries: a cache of that length is kept.
template <class T>
void Resize(vexrt::ArrayOf<T*>*& cache, int32_t size)
{
    if (cache && int32_t(cache->Length()) == size)
        return;
    cache = vexrt::ArrayOf<T*>::New(size);
}

void StoreProfile(UserProfileArray* array, const GcUserProfileData& data, int32_t index)
{
    if (!array)
        vexrt::RaiseNullReference();
    if (index < 0 || index >= int32_t(array->Length()))
    {
        LogInfo("Trying to set a user profile at an index outside the array");
        return;
    }
    (*array)[uint32_t(index)] = data.ToUserProfile();
}

template <class C, class... A>
void InvokeIfSet(C* callback, A... arguments)
{
    if (callback)
        callback->Invoke(arguments...);
}

Leaderboard* AsLeaderboard(vexrt::Object* board)
{
    if (board && !vexrt::IsSubclassOf(board->GetClass(), vexrt::ClassOf<Leaderboard>()))
        vexrt::RaiseInvalidCast();
    return static_cast<Leaderboard*>(board);
}

ScriptingArrayPtr ToScriptingArray(vexrt::Array* array) { return reinterpret_cast<ScriptingArrayPtr>(array); }
} // namespace

// ---- Records ----

UserProfile* GcUserProfileData::ToUserProfile() const
{
    auto* profile = vexrt::New<UserProfile>();
    profile->Ctor(userName, userID, isFriend == 1, UserState::Offline, image);
    return profile;
}

Achievement* GcAchievementData::ToAchievement() const
{
    auto* achievement = vexrt::New<Achievement>();
    achievement->Ctor(m_Identifier, m_PercentCompleted, m_Completed != 0, m_Hidden != 0, DateFromSeconds(m_LastReportedDate));
    return achievement;
}

AchievementDescription* GcAchievementDescriptionData::ToAchievementDescription() const
{
    auto* description = vexrt::New<AchievementDescription>();
    description->Ctor(m_Identifier, m_Title, m_Image, m_AchievedDescription, m_UnachievedDescription, m_Hidden != 0, m_Points);
    return description;
}

Score* GcScoreData::ToScore() const
{
    auto* score = vexrt::New<Score>();
    score->Ctor(m_Category, m_Value, m_PlayerID, DateFromSeconds(m_Date), m_FormattedValue, m_Rank);
    return score;
}

// ---- Leaderboard queries ----

void GcLeaderboard::SetScores(vexrt::ArrayOf<GcScoreData>* scores)
{
    if (!m_GenericLeaderboard)
        return;
    if (!scores)
        vexrt::RaiseNullReference();
    ScoreArray* converted = ScoreArray::New(int32_t(scores->Length()));
    for (uint32_t i = 0; i < scores->Length(); ++i)
        (*converted)[i] = (*scores)[i].ToScore();
    m_GenericLeaderboard->SetScores(converted);
}

void GcLeaderboard::SetLocalScore(GcScoreData score)
{
    if (m_GenericLeaderboard)
        m_GenericLeaderboard->SetLocalUserScore(score.ToScore());
}

void GcLeaderboard::SetMaxRange(uint32_t maxRange)
{
    if (m_GenericLeaderboard)
        m_GenericLeaderboard->SetMaxRange(maxRange);
}

void GcLeaderboard::SetTitle(vexrt::String* title)
{
    if (m_GenericLeaderboard)
        m_GenericLeaderboard->SetTitle(title);
}

void GcLeaderboard::Internal_LoadScores(vexrt::String* id, Range range, vexrt::ArrayOf<vexrt::String*>* filter, UserScope scope, TimeScope timeScope,
                                        vexrt::Object* callback)
{
    m_InternalLeaderboard = icalls::GcLeaderboard_LoadScores(this, ToScripting(id), range.from, range.count, ToScriptingArray(filter), int32_t(scope),
                                                             int32_t(timeScope), callback);
}

bool GcLeaderboard::Loading() const { return icalls::GcLeaderboard_Loading(m_InternalLeaderboard) != 0; }

void GcLeaderboard::Dispose()
{
    icalls::GcLeaderboard_Dispose(m_InternalLeaderboard);
    m_InternalLeaderboard = 0;
}

void GcLeaderboard::Finalize()
{
    struct Base
    {
        GcLeaderboard* self;
        ~Base() { self->vexrt::Object::Finalize(); }
    } base{this};
    Dispose();
}

// ---- The platform ----

void GameCenterPlatform::StaticCtor()
{
    static std::once_flag once;
    std::call_once(once, &GameCenterPlatform::InitializeState);
}

void GameCenterPlatform::InitializeState()
{
    s_adCache = EmptyArray<AchievementDescription>();
    s_friends = EmptyArray<UserProfile>();
    s_users = EmptyArray<UserProfile>();
    m_GcBoards = vexrt::List<GcLeaderboard*>::Create();
}

void GameCenterPlatform::ResetForTests()
{
    Ready();
    InitializeState();
    m_LocalUser = nullptr;
    s_AuthenticateCallback = nullptr;
    s_ResetAchievements = nullptr;
}

bool GameCenterPlatform::CheckAuthenticated()
{
    Ready();
    if (LocalUserNow()->get_authenticated())
        return true;
    LogInfo("Not authenticated to the Game Center service");
    return false;
}

LocalUser* GameCenterPlatform::get_localUser() { return LocalUserNow(); }

LocalUser* GameCenterPlatform::LocalUserNow()
{
    Ready();
    if (!m_LocalUser)
    {
        m_LocalUser = vexrt::New<LocalUser>();
        m_LocalUser->Ctor();
    }
    if (icalls::GameCenterPlatform_GetAuthenticated() && vexrt::StringEquals(m_LocalUser->get_id(), "0"))
        PopulateLocalUser();
    return m_LocalUser;
}

namespace
{
// The bool-only form's callback, carried as the target of the two-argument one.
void PassResultOn(vexrt::Object* target, bool result, vexrt::String*)
{
    if (!target)
        vexrt::RaiseNullReference();
    static_cast<BoolCallback*>(target)->Invoke(result);
}
} // namespace

void GameCenterPlatform::Authenticate(vexrt::Object* user, BoolCallback* callback)
{
    Authenticate(user, AuthenticateCallback::Create(callback, &PassResultOn));
}

void GameCenterPlatform::Authenticate(vexrt::Object*, AuthenticateCallback* callback)
{
    s_AuthenticateCallback = callback;
    icalls::GameCenterPlatform_Authenticate();
}

void GameCenterPlatform::LoadFriends(vexrt::Object*, BoolCallback* callback)
{
    if (!CheckAuthenticated())
        return InvokeIfSet(callback, false);
    icalls::GameCenterPlatform_LoadFriends(callback);
}

void GameCenterPlatform::LoadAchievementDescriptions(DescriptionsCallback* callback)
{
    if (!CheckAuthenticated())
        return InvokeIfSet(callback, EmptyArray<AchievementDescription>());
    icalls::GameCenterPlatform_InternalLoadAchievementDescriptions(callback);
}

void GameCenterPlatform::ReportProgress(vexrt::String* id, double progress, BoolCallback* callback)
{
    if (!CheckAuthenticated())
        return InvokeIfSet(callback, false);
    icalls::GameCenterPlatform_InternalReportProgress(ToScripting(id), progress, callback);
}

void GameCenterPlatform::LoadAchievements(AchievementsCallback* callback)
{
    if (!CheckAuthenticated())
        return InvokeIfSet(callback, EmptyArray<Achievement>());
    icalls::GameCenterPlatform_InternalLoadAchievements(callback);
}

void GameCenterPlatform::ReportScore(int64_t score, vexrt::String* board, BoolCallback* callback)
{
    if (!CheckAuthenticated())
        return InvokeIfSet(callback, false);
    icalls::GameCenterPlatform_InternalReportScore(score, ToScripting(board), callback);
}

void GameCenterPlatform::LoadScores(vexrt::String* category, ScoresCallback* callback)
{
    if (!CheckAuthenticated())
        return InvokeIfSet(callback, EmptyArray<Score>());
    icalls::GameCenterPlatform_InternalLoadScores(ToScripting(category), callback);
}

void GameCenterPlatform::LoadScores(vexrt::Object* board, BoolCallback* callback)
{
    if (!CheckAuthenticated())
        return InvokeIfSet(callback, false);
    Leaderboard* leaderboard = AsLeaderboard(board);
    auto* query = vexrt::New<GcLeaderboard>();
    query->Ctor(leaderboard);
    m_GcBoards->Add(query);
    if (!leaderboard)
        vexrt::RaiseNullReference();
    vexrt::ArrayOf<vexrt::String*>* filter = leaderboard->GetUserFilter();
    if (!filter)
        vexrt::RaiseNullReference();
    query->Internal_LoadScores(leaderboard->get_id(), leaderboard->get_range(), filter->Length() > 0 ? filter : nullptr, leaderboard->get_userScope(),
                               leaderboard->get_timeScope(), callback);
}

bool GameCenterPlatform::IsLoading(vexrt::Object* board)
{
    if (!CheckAuthenticated())
        return false;
    for (int32_t i = 0; i < m_GcBoards->get_Count(); ++i)
    {
        GcLeaderboard* query = m_GcBoards->get_Item(i);
        if (query->Contains(AsLeaderboard(board)))
            return query->Loading();
    }
    return false;
}

void GameCenterPlatform::ShowAchievementsUI()
{
    if (CheckAuthenticated())
        icalls::GameCenterPlatform_Internal_ShowAchievementsUI();
}

void GameCenterPlatform::ShowLeaderboardUI()
{
    if (CheckAuthenticated())
        icalls::GameCenterPlatform_Internal_ShowLeaderboardUI();
}

void GameCenterPlatform::LoadUsers(vexrt::ArrayOf<vexrt::String*>* userIds, UserProfilesCallback* callback)
{
    if (!CheckAuthenticated())
        return InvokeIfSet(callback, EmptyArray<UserProfile>());
    icalls::GameCenterPlatform_Internal_LoadUsers(ToScriptingArray(userIds), callback);
}

Leaderboard* GameCenterPlatform::CreateLeaderboard()
{
    auto* board = vexrt::New<Leaderboard>();
    board->Ctor();
    return board;
}

Achievement* GameCenterPlatform::CreateAchievement()
{
    auto* achievement = vexrt::New<Achievement>();
    achievement->Ctor();
    return achievement;
}

void GameCenterPlatform::ResetAllAchievements(BoolCallback* callback)
{
    s_ResetAchievements = callback;
    icalls::GameCenterPlatform_ResetAllAchievements();
}

void GameCenterPlatform::ShowCompletionBanner(bool value) { icalls::GameCenterPlatform_ShowDefaultAchievementBanner(value ? 1 : 0); }

void GameCenterPlatform::ShowLeaderboardUI(vexrt::String* leaderboardID, TimeScope timeScope)
{
    icalls::GameCenterPlatform_ShowSpecificLeaderboardUI(ToScripting(leaderboardID), int32_t(timeScope));
}

// ---- Native results ----

void GameCenterPlatform::AuthenticateCallbackWrapper(int32_t result, vexrt::String* error)
{
    PopulateLocalUser();
    if (AuthenticateCallback* pending = s_AuthenticateCallback)
    {
        // Emptied first: a callback that authenticates again installs its successor.
        s_AuthenticateCallback = nullptr;
        pending->Invoke(result == 1, error);
    }
}

void GameCenterPlatform::PopulateLocalUser()
{
    LocalUser* user = m_LocalUser;
    if (!user)
        vexrt::RaiseNullReference();
    user->SetAuthenticated(icalls::GameCenterPlatform_GetAuthenticated() != 0);
    user->SetUserName(FromScripting(icalls::GameCenterPlatform_Internal_UserName()));
    user->SetUserID(FromScripting(icalls::GameCenterPlatform_Internal_UserID()));
    user->SetUnderage(icalls::GameCenterPlatform_GetIsUnderage() != 0);
    user->SetImage(static_cast<Texture2D*>(FromScripting(icalls::GameCenterPlatform_GetUserImage())));
}

void GameCenterPlatform::ClearAchievementDescriptions(int32_t size)
{
    Ready();
    Resize(s_adCache, size);
}

void GameCenterPlatform::SetAchievementDescription(GcAchievementDescriptionData data, int32_t index)
{
    Ready();
    if (!s_adCache)
        vexrt::RaiseNullReference();
    if (index < 0 || index >= int32_t(s_adCache->Length()))
        vexrt::RaiseIndexOutOfRange();
    (*s_adCache)[uint32_t(index)] = data.ToAchievementDescription();
}

void GameCenterPlatform::SetAchievementDescriptionImage(Texture2D* texture, int32_t index)
{
    Ready();
    if (!s_adCache)
        vexrt::RaiseNullReference();
    if (index < 0 || index >= int32_t(s_adCache->Length()))
    {
        LogInfo("Achievement description image index is outside the cache");
        return;
    }
    AchievementDescription* description = (*s_adCache)[uint32_t(index)];
    if (!description)
        vexrt::RaiseNullReference();
    description->SetImage(texture);
}

void GameCenterPlatform::TriggerAchievementDescriptionCallback(DescriptionsCallback* callback)
{
    Ready();
    if (!callback || !s_adCache)
        return;
    if (s_adCache->Length() == 0)
        LogInfo("No achievement descriptions returned");
    callback->Invoke(s_adCache);
}

void GameCenterPlatform::ClearFriends(int32_t size)
{
    Ready();
    Resize(s_friends, size);
}

void GameCenterPlatform::ClearUsers(int32_t size)
{
    Ready();
    Resize(s_users, size);
}

void GameCenterPlatform::SetFriends(GcUserProfileData data, int32_t index)
{
    Ready();
    StoreProfile(s_friends, data, index);
}

void GameCenterPlatform::SetUser(GcUserProfileData data, int32_t index)
{
    Ready();
    StoreProfile(s_users, data, index);
}

void GameCenterPlatform::SetFriendImage(Texture2D* texture, int32_t index)
{
    Ready();
    SafeSetUserImage(s_friends, texture, index);
}

void GameCenterPlatform::SetUserImage(Texture2D* texture, int32_t index)
{
    Ready();
    SafeSetUserImage(s_users, texture, index);
}

void GameCenterPlatform::TriggerFriendsCallbackWrapper(BoolCallback* callback, int32_t result)
{
    Ready();
    if (s_friends)
    {
        if (!m_LocalUser)
            vexrt::RaiseNullReference();
        m_LocalUser->SetFriends(s_friends);
    }
    InvokeIfSet(callback, result == 1);
}

void GameCenterPlatform::TriggerUsersCallbackWrapper(UserProfilesCallback* callback)
{
    Ready();
    InvokeIfSet(callback, s_users);
}

void GameCenterPlatform::AchievementCallbackWrapper(AchievementsCallback* callback, vexrt::ArrayOf<GcAchievementData>* result)
{
    if (!callback)
        return;
    if (!result)
        vexrt::RaiseNullReference();
    if (result->Length() == 0)
        LogInfo("No achievements returned");
    auto* achievements = vexrt::ArrayOf<Achievement*>::New(int32_t(result->Length()));
    for (uint32_t i = 0; i < result->Length(); ++i)
        (*achievements)[i] = (*result)[i].ToAchievement();
    callback->Invoke(achievements);
}

void GameCenterPlatform::ScoreLoaderCallbackWrapper(ScoresCallback* callback, vexrt::ArrayOf<GcScoreData>* result)
{
    if (!callback)
        return;
    if (!result)
        vexrt::RaiseNullReference();
    ScoreArray* scores = ScoreArray::New(int32_t(result->Length()));
    for (uint32_t i = 0; i < result->Length(); ++i)
        (*scores)[i] = (*result)[i].ToScore();
    callback->Invoke(scores);
}

void GameCenterPlatform::ProgressCallbackWrapper(BoolCallback* callback, int32_t success) { InvokeIfSet(callback, success != 0); }
void GameCenterPlatform::ScoreCallbackWrapper(BoolCallback* callback, int32_t success) { InvokeIfSet(callback, success != 0); }
void GameCenterPlatform::LeaderboardCallbackWrapper(BoolCallback* callback, int32_t success) { InvokeIfSet(callback, success != 0); }
void GameCenterPlatform::TriggerResetAchievementCallback(int32_t result) { InvokeIfSet(s_ResetAchievements, result != 0); }

void GameCenterPlatform::SafeSetUserImage(UserProfileArray*& array, Texture2D* texture, int32_t index)
{
    UserProfileArray* profiles = array;
    if (!profiles)
        vexrt::RaiseNullReference();
    if (index < 0 || index >= int32_t(profiles->Length()))
    {
        LogInfo("Failed to set a user image: the index is outside the user array");
        LogInfo("The image is not stored");
        return;
    }
    UserProfile* profile = (*profiles)[uint32_t(index)];
    if (!profile)
        vexrt::RaiseNullReference();
    profile->SetImage(texture);
}
} // namespace VexalEngine::SocialPlatforms::GameCenter
