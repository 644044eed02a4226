#include "Modules/GameCenter/GameCenterBindings.h"
#include "Modules/GameCenter/GameCenterService.h"
#include "Runtime/BaseClasses/Object.h"
#include "Runtime/Scripting/ScriptingApi.h"
#include "Runtime/Scripting/ScriptingObjectWrapper.h"

namespace
{
ScriptingStringPtr NewString(const core::string& text) { return ScriptingStringNew(text.c_str(), text.size()); }
// Null stays no text where the service makes an empty identifier of it.
core::string Utf8(ScriptingStringPtr text) { return text ? ScriptingStringToUTF8(text) : core::string(); }
} // namespace

namespace GameCenterPlatformBindings
{
void Authenticate() { ::Authenticate(); }
ScriptingBool GetAuthenticated() { return IsLocalUserAuthenticated() ? 1 : 0; }
ScriptingStringPtr Internal_UserName() { return NewString(GetLocalUserName()); }
ScriptingStringPtr Internal_UserID() { return NewString(GetLocalUserID()); }
ScriptingBool GetIsUnderage() { return IsLocalUserUnderage() ? 1 : 0; }

ScriptingObjectPtr GetUserImage()
{
    ScriptingObjectPtr image = GetLocalUserImage();
    Object* texture = static_cast<Object*>(GetCachedPtrFromScriptingWrapper(image));
    return texture ? Scripting::ScriptingWrapperFor(texture) : image;
}

void LoadFriends(ScriptingObjectPtr callback) { ::LoadFriends(callback); }
void InternalLoadAchievementDescriptions(ScriptingObjectPtr callback) { LoadAchievementDescriptions(callback); }
void InternalLoadAchievements(ScriptingObjectPtr callback) { LoadAchievements(callback); }

void InternalReportProgress(ScriptingStringPtr identifier, double progress, ScriptingObjectPtr callback)
{
    const core::string id = Utf8(identifier);
    ReportProgress(identifier ? id.c_str() : nullptr, progress, callback);
}

void InternalReportScore(int64_t score, ScriptingStringPtr leaderboardId, ScriptingObjectPtr callback)
{
    const core::string id = Utf8(leaderboardId);
    ReportScore(score, leaderboardId ? id.c_str() : nullptr, callback);
}

void InternalLoadScores(ScriptingStringPtr leaderboardId, ScriptingObjectPtr callback) { LoadScores(Utf8(leaderboardId).c_str(), callback); }
void Internal_ShowAchievementsUI() { ShowAchievementsUI(); }
void Internal_ShowLeaderboardUI() { ShowLeaderboardUI(); }
void Internal_LoadUsers(ScriptingArrayPtr userIds, ScriptingObjectPtr callback) { LoadUsers(userIds, callback); }
void ResetAllAchievements() { ::ResetAllAchievements(); }
void ShowDefaultAchievementBanner(ScriptingBool value) { SetDefaultAchievementBanner(value != 0); }

void ShowSpecificLeaderboardUI(ScriptingStringPtr leaderboardId, int32_t timeScope)
{
    // The view takes an empty identifier for none.
    const core::string id = Utf8(leaderboardId);
    ::ShowSpecificLeaderboardUI(id.c_str(), timeScope);
}
} // namespace GameCenterPlatformBindings

namespace GcLeaderboardBindings
{
intptr_t GcLeaderboard_LoadScores(ScriptingObjectPtr leaderboard, ScriptingStringPtr leaderboardId, int32_t rangeStart, int32_t rangeLength,
                                  ScriptingArrayPtr userIds, int32_t playerScope, int32_t timeScope, ScriptingObjectPtr callback)
{
    return reinterpret_cast<intptr_t>(
        CreateGcLeaderboardAndLoadScores(leaderboard, Utf8(leaderboardId).c_str(), rangeStart, rangeLength, userIds, playerScope, timeScope, callback));
}

ScriptingBool GcLeaderboard_Loading(intptr_t handle) { return IsGcLeaderboardLoading(reinterpret_cast<NativeGcLeaderboard*>(handle)) ? 1 : 0; }
void GcLeaderboard_Dispose(intptr_t handle) { DisposeGcLeaderboard(reinterpret_cast<NativeGcLeaderboard*>(handle)); }
} // namespace GcLeaderboardBindings
