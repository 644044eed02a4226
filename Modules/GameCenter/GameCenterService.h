#pragma once
// The native Game Center service: the kit's classes loaded on first use, the service record with
// the local user's image, the delivery of results to the managed platform class (immediate and
// queued for the frame), authentication, the views, and the player, achievement, score and
// leaderboard requests. Every result the kit reports on its own thread is carried to the main
// thread first; the kit is absent unless one is installed (tests).
#include <cstdint>
#include <functional>
#include "Runtime/Scripting/ScriptingInvocation.h"
#include "Runtime/Scripting/ScriptingTypes.h"
#include "Runtime/Utilities/CoreString.h"

namespace host::gamekit
{
class GameKitFramework;
}

// ---- The kit's classes ----
void LoadGameKit();
const void* GetGKScoreClass();
const void* GetGKAchievementClass();
const void* GetGKAchievementDescriptionClass();
const void* GetGKLeaderboardClass();
const void* GetGKPlayerClass();
const void* GetGKGameCenterViewControllerClass();
const void* GetGKLocalPlayerClass();
// The loaded framework, or null (every request then does nothing).
host::gamekit::GameKitFramework* GetGameKit();
// Forgets the loaded kit, the service record, the queue and the cache (tests).
void ResetGameCenterForTests();

class GameCenterService
{
public:
    static GameCenterService& Get();
    bool IsSupported() const { return m_Supported; }
    ScriptingObjectPtr GetLocalUserImage() const;
    void SetLocalUserImage(ScriptingObjectPtr image);

private:
    bool m_Supported = false;
    ScriptingGCHandle m_LocalUserImage{};
    friend void ResetGameCenterForTests();
};

// ---- Delivery ----
// Invokes the static method of the managed platform class with the arguments on this thread.
void InvokeGameCenterCallbackNow(const char* methodName, ScriptingArguments& arguments);
// The four queued shapes; the callback handle is copied (a strong handle of its own).
void QueueGameCenterCallback(const char* methodName, int32_t result, const char* message);
void QueueGameCenterCallback(const char* methodName, const ScriptingGCHandle& callback);
void QueueGameCenterCallback(const char* methodName, int32_t value);
void QueueGameCenterCallback(const char* methodName, const ScriptingGCHandle& callback, int32_t value);
// Carries work that the kit reported on its thread to the main thread: it runs at the next
// frame's step, before that step's queued delivery.
void RunGameCenterWorkOnMainThread(std::function<void()> work);
// The frame's step: the carried work in order, then at most one queued record.
void ExecuteGameCenterCallbacks();
void ClearGameCenterCallbacks();
size_t GetQueuedGameCenterCallbackCount();

// ---- Images ----
ScriptingObjectPtr CreatePlaceholderUserImage();
ScriptingObjectPtr CreateTextureFromImage(const void* image); // a host::gamekit::UIImage
ScriptingObjectPtr TextureFromPhotoResult(const void* photo, bool hasError);

// ---- Authentication, local user, views ----
void Authenticate();
bool IsLocalUserAuthenticated();
core::string GetLocalUserName();
core::string GetLocalUserID();
bool IsLocalUserUnderage();
ScriptingObjectPtr GetLocalUserImage();
void ShowAchievementsUI();
void ShowLeaderboardUI();
void ShowSpecificLeaderboardUI(const char* identifier, int32_t timeScope);
void SetDefaultAchievementBanner(bool show);
bool GetDefaultAchievementBanner();
// The controller the shared wrapper shows, null when none (the player closes it through this).
void* GetShownGameCenterController();
void GameCenterViewControllerDidFinish();

// ---- Players, achievements, scores, leaderboards ----
void LoadFriends(ScriptingObjectPtr callback);
void LoadUsers(ScriptingArrayPtr userIds, ScriptingObjectPtr callback);
void LoadAchievementDescriptions(ScriptingObjectPtr callback);
void LoadAchievements(ScriptingObjectPtr callback);
void ReportProgress(const char* identifier, double progress, ScriptingObjectPtr callback);
void ResetAllAchievements();
void ReportScore(int64_t score, const char* leaderboardIdentifier, ScriptingObjectPtr callback);
void LoadScores(const char* leaderboardIdentifier, ScriptingObjectPtr callback);

struct NativeGcLeaderboard;
NativeGcLeaderboard* CreateGcLeaderboardAndLoadScores(ScriptingObjectPtr leaderboard, const char* identifier, int32_t rangeStart, int32_t rangeLength,
                                                      ScriptingArrayPtr userIds, int32_t playerScope, int32_t timeScope, ScriptingObjectPtr callback);
bool IsGcLeaderboardLoading(NativeGcLeaderboard* leaderboard);
void DisposeGcLeaderboard(NativeGcLeaderboard* leaderboard);

// The records handed to managed code, in their managed field order.
struct GcUserProfileData
{
    ScriptingStringPtr userName;
    ScriptingStringPtr userID;
    int32_t isFriend;
    ScriptingObjectPtr image;
};
struct GcAchievementDescriptionData
{
    ScriptingStringPtr identifier;
    ScriptingStringPtr title;
    ScriptingObjectPtr image;
    ScriptingStringPtr achievedDescription;
    ScriptingStringPtr unachievedDescription;
    int32_t hidden;
    int32_t points;
};
struct GcAchievementData
{
    ScriptingStringPtr identifier;
    double percentCompleted;
    int32_t completed;
    int32_t hidden;
    int32_t lastReportedDate;
};
struct GcScoreData
{
    ScriptingStringPtr leaderboardIdentifier;
    int32_t valueLow;
    int32_t valueHigh;
    int32_t date;
    ScriptingStringPtr formattedValue;
    ScriptingStringPtr playerID;
    int32_t rank;
};
static_assert(sizeof(GcUserProfileData) == 32 && sizeof(GcAchievementData) == 32 && sizeof(GcScoreData) == 48);
