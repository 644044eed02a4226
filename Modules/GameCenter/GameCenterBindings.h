#pragma once
// Native halves of the internal calls of the managed Game Center platform class and its
// leaderboard, each forwarding to the Game Center service. All are static.
#include <cstdint>
#include "Runtime/Scripting/Bindings/BindingHelpers.h"
#include "Runtime/Scripting/Bindings/InternalCallRegistration.h"

namespace GameCenterPlatformBindings
{
void Authenticate();
VX_INTERNAL_CALL("VexalEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Authenticate", Authenticate);
ScriptingBool GetAuthenticated();
VX_INTERNAL_CALL("VexalEngine.SocialPlatforms.GameCenter.GameCenterPlatform::GetAuthenticated", GetAuthenticated);
ScriptingStringPtr Internal_UserName();
VX_INTERNAL_CALL("VexalEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_UserName", Internal_UserName);
ScriptingStringPtr Internal_UserID();
VX_INTERNAL_CALL("VexalEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_UserID", Internal_UserID);
ScriptingBool GetIsUnderage();
VX_INTERNAL_CALL("VexalEngine.SocialPlatforms.GameCenter.GameCenterPlatform::GetIsUnderage", GetIsUnderage);
ScriptingObjectPtr GetUserImage();
VX_INTERNAL_CALL("VexalEngine.SocialPlatforms.GameCenter.GameCenterPlatform::GetUserImage", GetUserImage);
void LoadFriends(ScriptingObjectPtr callback);
VX_INTERNAL_CALL("VexalEngine.SocialPlatforms.GameCenter.GameCenterPlatform::LoadFriends", LoadFriends);
void InternalLoadAchievementDescriptions(ScriptingObjectPtr callback);
VX_INTERNAL_CALL("VexalEngine.SocialPlatforms.GameCenter.GameCenterPlatform::InternalLoadAchievementDescriptions", InternalLoadAchievementDescriptions);
void InternalLoadAchievements(ScriptingObjectPtr callback);
VX_INTERNAL_CALL("VexalEngine.SocialPlatforms.GameCenter.GameCenterPlatform::InternalLoadAchievements", InternalLoadAchievements);
void InternalReportProgress(ScriptingStringPtr identifier, double progress, ScriptingObjectPtr callback);
VX_INTERNAL_CALL("VexalEngine.SocialPlatforms.GameCenter.GameCenterPlatform::InternalReportProgress", InternalReportProgress);
void InternalReportScore(int64_t score, ScriptingStringPtr leaderboardId, ScriptingObjectPtr callback);
VX_INTERNAL_CALL("VexalEngine.SocialPlatforms.GameCenter.GameCenterPlatform::InternalReportScore", InternalReportScore);
void InternalLoadScores(ScriptingStringPtr leaderboardId, ScriptingObjectPtr callback);
VX_INTERNAL_CALL("VexalEngine.SocialPlatforms.GameCenter.GameCenterPlatform::InternalLoadScores", InternalLoadScores);
void Internal_ShowAchievementsUI();
VX_INTERNAL_CALL("VexalEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_ShowAchievementsUI", Internal_ShowAchievementsUI);
void Internal_ShowLeaderboardUI();
VX_INTERNAL_CALL("VexalEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_ShowLeaderboardUI", Internal_ShowLeaderboardUI);
void Internal_LoadUsers(ScriptingArrayPtr userIds, ScriptingObjectPtr callback);
VX_INTERNAL_CALL("VexalEngine.SocialPlatforms.GameCenter.GameCenterPlatform::Internal_LoadUsers", Internal_LoadUsers);
void ResetAllAchievements();
VX_INTERNAL_CALL("VexalEngine.SocialPlatforms.GameCenter.GameCenterPlatform::ResetAllAchievements", ResetAllAchievements);
void ShowDefaultAchievementBanner(ScriptingBool value);
VX_INTERNAL_CALL("VexalEngine.SocialPlatforms.GameCenter.GameCenterPlatform::ShowDefaultAchievementBanner", ShowDefaultAchievementBanner);
void ShowSpecificLeaderboardUI(ScriptingStringPtr leaderboardId, int32_t timeScope);
VX_INTERNAL_CALL("VexalEngine.SocialPlatforms.GameCenter.GameCenterPlatform::ShowSpecificLeaderboardUI", ShowSpecificLeaderboardUI);
} // namespace GameCenterPlatformBindings

namespace GcLeaderboardBindings
{
intptr_t GcLeaderboard_LoadScores(ScriptingObjectPtr leaderboard, ScriptingStringPtr leaderboardId, int32_t rangeStart, int32_t rangeLength,
                                  ScriptingArrayPtr userIds, int32_t playerScope, int32_t timeScope, ScriptingObjectPtr callback);
VX_INTERNAL_CALL("VexalEngine.SocialPlatforms.GameCenter.GcLeaderboard::GcLeaderboard_LoadScores", GcLeaderboard_LoadScores);
ScriptingBool GcLeaderboard_Loading(intptr_t handle);
VX_INTERNAL_CALL("VexalEngine.SocialPlatforms.GameCenter.GcLeaderboard::GcLeaderboard_Loading", GcLeaderboard_Loading);
void GcLeaderboard_Dispose(intptr_t handle);
VX_INTERNAL_CALL("VexalEngine.SocialPlatforms.GameCenter.GcLeaderboard::GcLeaderboard_Dispose", GcLeaderboard_Dispose);
} // namespace GcLeaderboardBindings
