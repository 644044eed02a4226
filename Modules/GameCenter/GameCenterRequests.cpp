// The player, achievement, score and leaderboard requests. Each starts on the main thread, and
// each completion the kit reports on its own thread continues on the main thread, so the
// records, textures, the achievement cache and the counters are touched there only.
#include <ctime>
#include <type_traits>
#include <map>
#include <memory>
#include <set>
#include "Host/GameKit/GameKit.h"
#include "Modules/GameCenter/GameCenterService.h"
#include "Modules/GameCenter/GameCenterServiceInternal.h"
#include "Runtime/Export/CoreModuleScriptingClasses.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Scripting/ScriptingUtility.h"

using namespace host::gamekit;

namespace
{
typedef std::shared_ptr<HeldScriptingObject> Held;
typedef std::function<void()> UserBlock;
typedef std::function<int32_t(const GKPlayer&)> IsFriendRule;

std::unique_ptr<std::map<std::string, Achievement>> s_AchievementCache;

Held Hold(ScriptingObjectPtr object) { return std::make_shared<HeldScriptingObject>(object); }

// A kit completion (any thread) that continues on the main thread with what it was given.
template <class... Args>
std::function<void(Args...)> OnMain(std::type_identity_t<std::function<void(Args...)>> continuation)
{
    return [continuation](Args... args) { RunGameCenterWorkOnMainThread([continuation, args...] { continuation(args...); }); };
}

ScriptingStringPtr Text(const std::string& text) { return ScriptingStringFromUTF8(text.c_str()); }
int32_t Seconds(double since1970) { return int32_t(since1970); }

std::string DateDescription(const std::optional<double>& date)
{
    if (!date)
        return "(null)";
    const std::time_t seconds = std::time_t(*date);
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    char text[40];
    std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S +0000", &parts);
    return text;
}

// ---- Players ----

void ProcessUsers(const std::vector<Player>& players, bool friends, UserBlock userBlock, IsFriendRule isFriend)
{
    const int32_t n = int32_t(players.size());
    ScriptingArguments clear;
    clear.AddInt(n);
    InvokeGameCenterCallbackNow(friends ? "ClearFriends" : "ClearUsers", clear);
    // Each request counts its own photos: overlapping loads trigger once each.
    std::shared_ptr<int32_t> photos = std::make_shared<int32_t>(0);
    GameKitFramework* kit = GetGameKit();
    for (int32_t i = 0; i < n; ++i)
    {
        const GKPlayer& player = *players[size_t(i)];
        GcUserProfileData record{Text(player.alias), Text(player.playerID), isFriend(player), CreatePlaceholderUserImage()};
        ScriptingArguments set;
        set.AddStruct(&record);
        set.AddInt(i);
        InvokeGameCenterCallbackNow(friends ? "SetFriends" : "SetUser", set);
        kit->LoadPhoto(players[size_t(i)], OnMain<Image, Error>([friends, i, n, photos, userBlock](Image photo, Error error) {
                           ScriptingArguments image;
                           image.AddObject(TextureFromPhotoResult(photo.get(), error.has_value()));
                           image.AddInt(i);
                           InvokeGameCenterCallbackNow(friends ? "SetFriendImage" : "SetUserImage", image);
                           if (++*photos == n)
                           {
                               *photos = 0;
                               userBlock();
                           }
                       }));
    }
    if (n == 0)
        userBlock();
}

void ProcessNonFriendUsers(const std::vector<Player>& players, UserBlock userBlock, const std::vector<Player>& friendList)
{
    std::set<std::string> friendIds;
    for (const Player& p : friendList)
        friendIds.insert(p->playerID);
    ProcessUsers(players, false, userBlock, [friendIds](const GKPlayer& p) { return int32_t(friendIds.count(p.playerID) != 0); });
}

void LoadUserIds(const std::vector<std::string>& ids, bool friends, UserBlock userBlock)
{
    if (ids.empty())
        return userBlock();
    GameKitFramework* kit = GetGameKit();
    if (!kit || !GetGKPlayerClass())
        return;
    kit->LoadPlayersForIdentifiers(ids, OnMain<std::vector<Player>, Error>([friends, userBlock](std::vector<Player> players, Error error) {
                                       if (players.empty() || error)
                                           return userBlock();
                                       if (friends)
                                           return ProcessUsers(players, true, userBlock, [](const GKPlayer&) { return 1; });
                                       GameKitFramework* kit = GetGameKit();
                                       if (kit->localPlayer.hasFriendPlayersRequest)
                                       {
                                           kit->LoadFriendPlayers(OnMain<std::vector<Player>, Error>([players, userBlock](std::vector<Player> friendList, Error) {
                                               ProcessNonFriendUsers(players, userBlock, friendList);
                                           }));
                                           return;
                                       }
                                       ProcessUsers(players, false, userBlock, [](const GKPlayer& p) { return int32_t(p.isFriend); });
                                   }));
}

std::vector<std::string> UserIdList(ScriptingArrayPtr userIds)
{
    std::vector<std::string> ids;
    const uint32_t count = GetScriptingArraySizeUInt32(userIds);
    for (uint32_t i = 0; i < count; ++i)
    {
        ScriptingStringPtr id = *static_cast<ScriptingStringPtr*>(ScriptingArrayElementPtr(userIds, i, sizeof(void*)));
        ids.push_back(ScriptingStringToUTF8(id).c_str());
    }
    return ids;
}

// ---- Achievements ----

void ReportWithCache(double progress, const std::string& identifier, std::function<void(int32_t)> progressBlock)
{
    std::map<std::string, Achievement>& cache = *s_AchievementCache;
    Achievement achievement;
    auto found = cache.find(identifier);
    if (found != cache.end())
    {
        achievement = found->second;
        if (achievement->percentComplete >= 100.0 || achievement->percentComplete >= progress)
            return progressBlock(0);
        achievement->showsCompletionBanner = GetDefaultAchievementBanner();
        achievement->percentComplete = progress;
    }
    else
    {
        achievement = std::make_shared<GKAchievement>();
        achievement->identifier = identifier;
        achievement->percentComplete = progress;
        achievement->showsCompletionBanner = GetDefaultAchievementBanner();
        cache[achievement->identifier] = achievement;
    }
    GetGameKit()->ReportAchievements({achievement}, OnMain<Error>([progressBlock](Error error) { progressBlock(error ? 0 : 1); }));
}

GcScoreData ScoreRecord(const GKScore& score)
{
    const uint64_t value = uint64_t(score.value);
    return GcScoreData{Text(score.leaderboardIdentifier), int32_t(uint32_t(value)), int32_t(uint32_t(value >> 32)), Seconds(score.date),
                       Text(score.formattedValue), Text(score.playerID), int32_t(score.rank)};
}
} // namespace

// The native record behind a managed leaderboard. Its state outlives the record while a creation
// or a score load may still complete into it; a disposed state takes no more results.
struct LeaderboardState
{
    Leaderboard leaderboard;
    Held managed;
    bool disposed = false;
};
struct NativeGcLeaderboard
{
    std::shared_ptr<LeaderboardState> state;
};

namespace
{
void InvokeOnLeaderboard(ScriptingObjectPtr leaderboard, const char* methodName, ScriptingArguments& arguments)
{
    ScriptingMethodPtr method = leaderboard ? FindScriptingMethodWithFlags(ScriptingObjectGetClass(leaderboard), methodName, kScriptingMethodInstanceOnly) : nullptr;
    if (!method)
    {
        ErrorString("Failed to call function because it was null");
        return;
    }
    ScriptingInvocation invocation(leaderboard, method);
    invocation.arguments = arguments;
    invocation.Invoke();
}

// Plain mode without a state; leaderboard mode with one.
void LoadScoresOf(const Leaderboard& leaderboard, Held callback, std::shared_ptr<LeaderboardState> state)
{
    GetGameKit()->LoadScores(leaderboard, OnMain<std::vector<GKScore>, Error>([leaderboard, callback, state](std::vector<GKScore> scores, Error error) {
                                 if (state && state->disposed)
                                     return;
                                 ScriptingClassPtr scoreClass = GetGameCenterModuleScriptingClasses().gcScoreData;
                                 const size_t count = error ? 0 : scores.size();
                                 ScriptingArrayPtr array = ScriptingArrayNew(scoreClass, sizeof(GcScoreData), uint32_t(count));
                                 if (error)
                                 {
                                     PrintfConsole("Failed to load scores %s\n", error->localizedDescription.c_str());
                                     if (state)
                                         QueueGameCenterCallback("LeaderboardCallbackWrapper", callback->handle, 0);
                                 }
                                 else
                                 {
                                     for (size_t i = 0; i < count; ++i)
                                     {
                                         const GKScore& score = scores[i];
                                         PrintfConsole("Nr %d: %s - %s - %s\n", int(i), score.playerID.c_str(), score.formattedValue.c_str(), DateDescription(score.date).c_str());
                                         if (array)
                                             *static_cast<GcScoreData*>(ScriptingArrayElementPtr(array, i, sizeof(GcScoreData))) = ScoreRecord(score);
                                     }
                                     if (state)
                                     {
                                         ScriptingObjectPtr managed = state->managed->Get();
                                         ScriptingArguments setScores;
                                         setScores.AddArray(array);
                                         InvokeOnLeaderboard(managed, "SetScores", setScores);
                                         if (leaderboard->localPlayerScore)
                                         {
                                             GcScoreData local = ScoreRecord(*leaderboard->localPlayerScore);
                                             ScriptingArguments setLocal;
                                             setLocal.AddStruct(&local);
                                             InvokeOnLeaderboard(managed, "SetLocalScore", setLocal);
                                         }
                                         // The unsigned 32-bit value travels in a 32-bit slot, bit for bit.
                                         ScriptingArguments setMaxRange;
                                         setMaxRange.AddInt(int32_t(leaderboard->maxRange));
                                         InvokeOnLeaderboard(managed, "SetMaxRange", setMaxRange);
                                         ScriptingArguments setTitle;
                                         setTitle.AddScriptingString(Text(leaderboard->title));
                                         InvokeOnLeaderboard(managed, "SetTitle", setTitle);
                                         QueueGameCenterCallback("LeaderboardCallbackWrapper", callback->handle, 1);
                                     }
                                 }
                                 if (!state)
                                 {
                                     ScriptingArguments loaded;
                                     loaded.AddObject(callback->Get());
                                     loaded.AddArray(array);
                                     InvokeGameCenterCallbackNow("ScoreLoaderCallbackWrapper", loaded);
                                 }
                             }));
}
} // namespace

void ResetGameCenterRequestsForTests() { s_AchievementCache.reset(); }

void LoadFriends(ScriptingObjectPtr callback)
{
    Held held = Hold(callback);
    UserBlock userBlock = [held] { QueueGameCenterCallback("TriggerFriendsCallbackWrapper", held->handle, 1); };
    GameKitFramework* kit = GetGameKit();
    if (!kit || !GetGKLocalPlayerClass())
        return;
    if (kit->localPlayer.hasFriendPlayersRequest)
    {
        // The error is not looked at: a missing list counts as empty.
        kit->LoadFriendPlayers(OnMain<std::vector<Player>, Error>([userBlock](std::vector<Player> friends, Error) {
            ProcessUsers(friends, true, userBlock, [](const GKPlayer&) { return 1; });
        }));
        return;
    }
    kit->LoadFriendIdentifiers(OnMain<std::vector<std::string>, Error>([userBlock](std::vector<std::string> ids, Error) { LoadUserIds(ids, true, userBlock); }));
}

void LoadUsers(ScriptingArrayPtr userIds, ScriptingObjectPtr callback)
{
    Held held = Hold(callback);
    LoadUserIds(UserIdList(userIds), false, [held] { QueueGameCenterCallback("TriggerUsersCallbackWrapper", held->handle); });
}

void LoadAchievementDescriptions(ScriptingObjectPtr callback)
{
    Held held = Hold(callback);
    GameKitFramework* kit = GetGameKit();
    if (!kit || !GetGKAchievementDescriptionClass())
        return;
    kit->LoadAchievementDescriptions(OnMain<std::vector<AchievementDescription>, Error>([held](std::vector<AchievementDescription> descriptions, Error error) {
        if (error)
        {
            PrintfConsole("Failed to load achievement descriptions %s\n", error->localizedDescription.c_str());
            QueueGameCenterCallback("ClearAchievementDescriptions", 0);
            QueueGameCenterCallback("TriggerAchievementDescriptionCallback", held->handle);
            return;
        }
        const int32_t n = int32_t(descriptions.size());
        ScriptingArguments clear;
        clear.AddInt(n);
        InvokeGameCenterCallbackNow("ClearAchievementDescriptions", clear);
        if (n == 0)
            return QueueGameCenterCallback("TriggerAchievementDescriptionCallback", held->handle);
        std::shared_ptr<int32_t> images = std::make_shared<int32_t>(0);
        for (int32_t i = 0; i < n; ++i)
        {
            const GKAchievementDescription& d = *descriptions[size_t(i)];
            GcAchievementDescriptionData record{Text(d.identifier), Text(d.title), nullptr, Text(d.achievedDescription), Text(d.unachievedDescription), int32_t(d.isHidden),
                                                int32_t(d.maximumPoints)};
            ScriptingArguments set;
            set.AddStruct(&record);
            set.AddInt(i);
            InvokeGameCenterCallbackNow("SetAchievementDescription", set);
            GetGameKit()->LoadDescriptionImage(descriptions[size_t(i)], OnMain<Image, Error>([held, images, i, n](Image image, Error imageError) {
                                                   ++*images;
                                                   if (!imageError)
                                                   {
                                                       ScriptingArguments setImage;
                                                       setImage.AddObject(CreateTextureFromImage(image.get()));
                                                       setImage.AddInt(i);
                                                       InvokeGameCenterCallbackNow("SetAchievementDescriptionImage", setImage);
                                                   }
                                                   if (*images == n)
                                                   {
                                                       *images = 0;
                                                       QueueGameCenterCallback("TriggerAchievementDescriptionCallback", held->handle);
                                                   }
                                               }));
        }
    }));
}

void LoadAchievements(ScriptingObjectPtr callback)
{
    Held held = Hold(callback);
    GameKitFramework* kit = GetGameKit();
    if (!kit || !GetGKAchievementClass())
        return;
    kit->LoadAchievements(OnMain<std::vector<Achievement>, Error>([held](std::vector<Achievement> achievements, Error error) {
        ScriptingClassPtr element = GetGameCenterModuleScriptingClasses().gcAchievementData;
        ScriptingArrayPtr array = nullptr;
        if (error)
        {
            PrintfConsole("Failed to load achievements %s\n", error->localizedDescription.c_str());
            array = ScriptingArrayNew(element, sizeof(GcAchievementData), 0);
        }
        else
        {
            const size_t n = achievements.size();
            array = ScriptingArrayNew(element, sizeof(GcAchievementData), uint32_t(n));
            s_AchievementCache = std::make_unique<std::map<std::string, Achievement>>();
            for (size_t i = 0; i < n; ++i)
            {
                const GKAchievement& a = *achievements[i];
                PrintfConsole("Nr %d: %s - %d - %s\n", int(i), a.identifier.c_str(), int(a.isCompleted), DateDescription(a.lastReportedDate).c_str());
                (*s_AchievementCache)[a.identifier] = achievements[i];
                if (array)
                    *static_cast<GcAchievementData*>(ScriptingArrayElementPtr(array, i, sizeof(GcAchievementData))) =
                        GcAchievementData{Text(a.identifier), a.percentComplete, int32_t(a.isCompleted), int32_t(a.isHidden), a.lastReportedDate ? Seconds(*a.lastReportedDate) : 0};
            }
        }
        ScriptingArguments arguments;
        arguments.AddObject(held->Get());
        arguments.AddArray(array);
        InvokeGameCenterCallbackNow("AchievementCallbackWrapper", arguments);
    }));
}

void ReportProgress(const char* identifier, double progress, ScriptingObjectPtr callback)
{
    Held held = Hold(callback);
    const std::string id = identifier ? identifier : "";
    std::function<void(int32_t)> progressBlock = [held](int32_t success) { QueueGameCenterCallback("ProgressCallbackWrapper", held->handle, success); };
    GameKitFramework* kit = GetGameKit();
    if (!kit || !GetGKAchievementClass())
        return;
    if (s_AchievementCache)
        return ReportWithCache(progress, id, progressBlock);
    kit->LoadAchievements(OnMain<std::vector<Achievement>, Error>([progress, id, progressBlock](std::vector<Achievement> achievements, Error error) {
        if (error)
            return progressBlock(0);
        if (!s_AchievementCache)
        {
            s_AchievementCache = std::make_unique<std::map<std::string, Achievement>>();
            for (const Achievement& a : achievements)
                (*s_AchievementCache)[a->identifier] = a;
        }
        ReportWithCache(progress, id, progressBlock);
    }));
}

void ResetAllAchievements()
{
    GameKitFramework* kit = GetGameKit();
    if (!kit || !GetGKAchievementClass())
        return;
    kit->ResetAchievements(OnMain<Error>([](Error error) { QueueGameCenterCallback("TriggerResetAchievementCallback", error ? 0 : 1); }));
}

void ReportScore(int64_t score, const char* leaderboardIdentifier, ScriptingObjectPtr callback)
{
    GameKitFramework* kit = GetGameKit();
    if (!kit || !GetGKScoreClass())
        return;
    GKScore report;
    report.leaderboardIdentifier = leaderboardIdentifier ? leaderboardIdentifier : "";
    report.value = score;
    Held held = Hold(callback);
    kit->ReportScores({report}, OnMain<Error>([held](Error error) { QueueGameCenterCallback("ScoreCallbackWrapper", held->handle, error ? 0 : 1); }));
}

void LoadScores(const char* leaderboardIdentifier, ScriptingObjectPtr callback)
{
    GameKitFramework* kit = GetGameKit();
    if (!kit || !GetGKLeaderboardClass())
        return;
    Leaderboard leaderboard = std::make_shared<GKLeaderboard>();
    leaderboard->identifier = leaderboardIdentifier ? leaderboardIdentifier : "";
    leaderboard->timeScope = 2;
    leaderboard->rangeLocation = 1;
    leaderboard->rangeLength = 1;
    LoadScoresOf(leaderboard, Hold(callback), nullptr);
}

NativeGcLeaderboard* CreateGcLeaderboardAndLoadScores(ScriptingObjectPtr managed, const char* identifier, int32_t rangeStart, int32_t rangeLength,
                                                      ScriptingArrayPtr userIds, int32_t playerScope, int32_t timeScope, ScriptingObjectPtr callback)
{
    NativeGcLeaderboard* record = new NativeGcLeaderboard{std::make_shared<LeaderboardState>()};
    std::shared_ptr<LeaderboardState> state = record->state;
    state->managed = Hold(managed);
    Held held = Hold(callback);
    const std::string id = identifier ? identifier : "";
    std::function<void(Leaderboard)> created = [state, held, id, rangeStart, rangeLength, playerScope, timeScope](Leaderboard leaderboard) {
        if (state->disposed)
            return;
        state->leaderboard = leaderboard;
        leaderboard->identifier = id;
        leaderboard->timeScope = timeScope;
        leaderboard->playerScope = playerScope;
        leaderboard->rangeLocation = rangeStart;
        leaderboard->rangeLength = rangeLength;
        LoadScoresOf(leaderboard, held, state);
    };
    GameKitFramework* kit = GetGameKit();
    if (!userIds)
    {
        if (kit && GetGKLeaderboardClass())
            created(std::make_shared<GKLeaderboard>());
        return record;
    }
    if (!kit || !GetGKPlayerClass())
        return record;
    kit->LoadPlayersForIdentifiers(UserIdList(userIds), OnMain<std::vector<Player>, Error>([created](std::vector<Player> players, Error error) {
                                       Leaderboard leaderboard = std::make_shared<GKLeaderboard>();
                                       if (error)
                                           PrintfConsole("Failed to init leaderboard with player ids %s\n", error->localizedDescription.c_str());
                                       else
                                           for (const Player& p : players)
                                               leaderboard->playerIDs.push_back(p->playerID);
                                       created(leaderboard);
                                   }));
    return record;
}

bool IsGcLeaderboardLoading(NativeGcLeaderboard* record) { return record && record->state->leaderboard && record->state->leaderboard->isLoading.load(); }

void DisposeGcLeaderboard(NativeGcLeaderboard* record)
{
    if (!record)
        return;
    record->state->disposed = true;
    record->state->leaderboard.reset();
    record->state->managed.reset();
    delete record;
}
