#pragma once
// What stands in for the social-gaming kit: its players, achievements, scores and leaderboards as
// plain records, and a scriptable framework that answers every request on a completion thread of
// its own. No framework is present unless one is installed (tests); the loader then finds none.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>
#include "Host/App/Views.h"

namespace host::gamekit
{
struct NSError
{
    int64_t code = 0;
    std::string localizedDescription;
};
using Error = std::optional<NSError>;

// An image as the kit hands it over: its size in points and its PNG encoding.
struct UIImage
{
    double widthPoints = 0;
    double heightPoints = 0;
    std::vector<uint8_t> png;
};
using Image = std::shared_ptr<const UIImage>;

struct GKPlayer
{
    std::string alias;
    std::string playerID;
    bool isFriend = false;
    Image photo;
    Error photoError;
};
using Player = std::shared_ptr<const GKPlayer>;

struct GKAchievement
{
    std::string identifier;
    double percentComplete = 0;
    bool isCompleted = false;
    bool isHidden = false;
    std::optional<double> lastReportedDate; // seconds since 1970
    bool showsCompletionBanner = false;
};
using Achievement = std::shared_ptr<GKAchievement>;

struct GKAchievementDescription
{
    std::string identifier;
    std::string title;
    std::string achievedDescription;
    std::string unachievedDescription;
    bool isHidden = false;
    int64_t maximumPoints = 0;
    Image image;
    Error imageError;
};
using AchievementDescription = std::shared_ptr<const GKAchievementDescription>;

struct GKScore
{
    std::string leaderboardIdentifier;
    int64_t value = 0;
    double date = 0;
    std::string formattedValue;
    std::string playerID;
    int64_t rank = 0;
};

struct GKLeaderboard
{
    std::string identifier;
    int64_t timeScope = 2;
    int64_t playerScope = 0;
    int64_t rangeLocation = 1;
    int64_t rangeLength = 25;
    std::vector<std::string> playerIDs; // made from players
    // What the kit fills on a load.
    std::atomic<bool> isLoading{false}; // set by a load, cleared on the completion thread
    std::string title;
    uint32_t maxRange = 0;
    std::optional<GKScore> localPlayerScore;
};
using Leaderboard = std::shared_ptr<GKLeaderboard>;

class GKGameCenterViewController : public host::app::ViewController
{
public:
    void* gameCenterDelegate = nullptr;
    int64_t viewState = -1;
    std::string leaderboardIdentifier;
    int64_t leaderboardTimeScope = 2; // the kit's default
};

// The one framework; every request answers on the completion thread, in request order.
class GameKitFramework
{
public:
    GameKitFramework();
    ~GameKitFramework();
    GameKitFramework(const GameKitFramework&) = delete;
    GameKitFramework& operator=(const GameKitFramework&) = delete;

    // ---- What a script of the kit sets ----
    struct LocalPlayer
    {
        bool authenticated = false;
        bool underage = false;
        std::string alias;
        std::string playerID;
        Image photo;
        Error photoError;
        std::vector<Player> friends;
        // Whether the local player answers the newer friend-player request.
        bool hasFriendPlayersRequest = true;
    } localPlayer;
    std::map<std::string, Player> knownPlayers; // by player ID
    Error playersError;
    std::vector<AchievementDescription> descriptions;
    Error descriptionsError;
    std::vector<Achievement> achievements;
    Error achievementsError;
    Error reportError;
    Error resetError;
    std::vector<GKScore> scores;
    Error scoresError;
    // Classes the framework does not have; the loader resolves the others.
    std::vector<std::string> missingClasses;

    // ---- Requests (any thread) ----
    typedef std::function<void(host::app::ViewController* viewController, const Error& error)> AuthenticateHandler;
    void SetAuthenticateHandler(AuthenticateHandler handler);
    void LoadPhoto(const Player& player, std::function<void(Image, Error)> completion);
    void LoadLocalPlayerPhoto(std::function<void(Image, Error)> completion);
    void LoadFriendPlayers(std::function<void(std::vector<Player>, Error)> completion);
    void LoadFriendIdentifiers(std::function<void(std::vector<std::string>, Error)> completion);
    void LoadPlayersForIdentifiers(const std::vector<std::string>& ids, std::function<void(std::vector<Player>, Error)> completion);
    void LoadAchievementDescriptions(std::function<void(std::vector<AchievementDescription>, Error)> completion);
    void LoadDescriptionImage(const AchievementDescription& description, std::function<void(Image, Error)> completion);
    void LoadAchievements(std::function<void(std::vector<Achievement>, Error)> completion);
    void ReportAchievements(const std::vector<Achievement>& achievements, std::function<void(Error)> completion);
    void ResetAchievements(std::function<void(Error)> completion);
    void ReportScores(const std::vector<GKScore>& scores, std::function<void(Error)> completion);
    void LoadScores(const Leaderboard& leaderboard, std::function<void(std::vector<GKScore>, Error)> completion);

    // ---- What the script does as the kit ----
    // Calls the installed authentication handler on the completion thread.
    void CallAuthenticateHandler(host::app::ViewController* viewController, Error error);
    // Completions wait while held; Release lets them run again.
    void Hold();
    void Release();
    // Waits until every completion posted so far has run (never while held).
    void Drain();
    // Puts the held completions in this order of their current positions (as the kit may answer
    // requests out of order).
    void ReorderHeld(const std::vector<size_t>& order);
    size_t HeldCount() const;
    // What was asked of the kit, one line per request, in order.
    std::vector<std::string> Requests() const;
    const std::vector<Achievement>& Reported() const { return m_Reported; }
    const std::vector<GKScore>& ReportedScores() const { return m_ReportedScores; }

private:
    void Post(std::function<void()> completion);
    void Note(std::string request);
    void Run();

    mutable std::mutex m_Lock;
    std::condition_variable m_Changed;
    std::deque<std::function<void()>> m_Pending;
    bool m_Running = false;
    bool m_Held = false;
    bool m_Stop = false;
    std::vector<std::string> m_Requests;
    std::vector<Achievement> m_Reported;
    std::vector<GKScore> m_ReportedScores;
    AuthenticateHandler m_Handler;
    std::thread m_Thread;
};

// The bundle at `path` when an installed framework stands there; null by default.
GameKitFramework* LoadFrameworkBundle(const char* path);
// A class reference of the loaded framework by name, or null.
const void* ClassFromString(GameKitFramework& framework, const char* name);
void InstallGameKitFramework(GameKitFramework* framework);
GameKitFramework* GetInstalledGameKitFramework();
inline constexpr const char* kGameKitBundlePath = "/System/Library/Frameworks/GameKit.framework";
} // namespace host::gamekit
