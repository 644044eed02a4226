#include "Host/GameKit/GameKit.h"
#include <algorithm>
#include <atomic>
#include <cstring>
#include <pthread.h>

namespace host::gamekit
{
namespace
{
std::atomic<GameKitFramework*> s_Installed{nullptr};

constexpr const char* kClassNames[] = {"GKScore", "GKAchievement", "GKAchievementDescription", "GKLeaderboard", "GKPlayer", "GKGameCenterViewController", "GKLocalPlayer"};
} // namespace

GameKitFramework::GameKitFramework() : m_Thread([this] { Run(); }) {}

GameKitFramework::~GameKitFramework()
{
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        m_Stop = true;
        m_Held = false;
    }
    m_Changed.notify_all();
    m_Thread.join();
    if (s_Installed.load() == this)
        s_Installed.store(nullptr);
}

void GameKitFramework::Run()
{
    pthread_setname_np(pthread_self(), "GameKitCompletion");
    std::unique_lock<std::mutex> lock(m_Lock);
    for (;;)
    {
        m_Changed.wait(lock, [this] { return m_Stop || (!m_Held && !m_Pending.empty()); });
        if (m_Stop && (m_Pending.empty() || m_Held))
            return;
        std::function<void()> next = std::move(m_Pending.front());
        m_Pending.pop_front();
        m_Running = true;
        lock.unlock();
        next();
        lock.lock();
        m_Running = false;
        m_Changed.notify_all();
    }
}

void GameKitFramework::Post(std::function<void()> completion)
{
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        m_Pending.push_back(std::move(completion));
    }
    m_Changed.notify_all();
}

void GameKitFramework::Note(std::string request)
{
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Requests.push_back(std::move(request));
}

void GameKitFramework::Hold()
{
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Held = true;
}

void GameKitFramework::Release()
{
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        m_Held = false;
    }
    m_Changed.notify_all();
}

void GameKitFramework::Drain()
{
    std::unique_lock<std::mutex> lock(m_Lock);
    m_Changed.wait(lock, [this] { return m_Held || (m_Pending.empty() && !m_Running); });
}

void GameKitFramework::ReorderHeld(const std::vector<size_t>& order)
{
    std::lock_guard<std::mutex> guard(m_Lock);
    if (order.size() != m_Pending.size())
        return;
    std::deque<std::function<void()>> reordered;
    for (size_t index : order)
        if (index < m_Pending.size())
            reordered.push_back(m_Pending[index]);
    if (reordered.size() == m_Pending.size())
        m_Pending.swap(reordered);
}

size_t GameKitFramework::HeldCount() const
{
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Pending.size();
}

std::vector<std::string> GameKitFramework::Requests() const
{
    std::lock_guard<std::mutex> guard(m_Lock);
    return m_Requests;
}

void GameKitFramework::SetAuthenticateHandler(AuthenticateHandler handler)
{
    Note("setAuthenticateHandler");
    std::lock_guard<std::mutex> guard(m_Lock);
    m_Handler = std::move(handler);
}

void GameKitFramework::CallAuthenticateHandler(host::app::ViewController* viewController, Error error)
{
    Post([this, viewController, error] {
        AuthenticateHandler handler;
        {
            std::lock_guard<std::mutex> guard(m_Lock);
            handler = m_Handler;
        }
        if (handler)
            handler(viewController, error);
    });
}

void GameKitFramework::LoadPhoto(const Player& player, std::function<void(Image, Error)> completion)
{
    Note("loadPhoto " + player->playerID);
    Post([player, completion] { completion(player->photo, player->photoError); });
}

void GameKitFramework::LoadLocalPlayerPhoto(std::function<void(Image, Error)> completion)
{
    Note("loadPhoto local");
    Post([this, completion] { completion(localPlayer.photo, localPlayer.photoError); });
}

void GameKitFramework::LoadFriendPlayers(std::function<void(std::vector<Player>, Error)> completion)
{
    Note("loadFriendPlayers");
    Post([this, completion] { completion(localPlayer.friends, Error()); });
}

void GameKitFramework::LoadFriendIdentifiers(std::function<void(std::vector<std::string>, Error)> completion)
{
    Note("loadFriends");
    Post([this, completion] {
        std::vector<std::string> ids;
        for (const Player& p : localPlayer.friends)
            ids.push_back(p->playerID);
        completion(ids, Error());
    });
}

void GameKitFramework::LoadPlayersForIdentifiers(const std::vector<std::string>& ids, std::function<void(std::vector<Player>, Error)> completion)
{
    std::string line = "loadPlayersForIdentifiers";
    for (const std::string& id : ids)
        line += " " + id;
    Note(line);
    Post([this, ids, completion] {
        if (playersError)
            return completion({}, playersError);
        std::vector<Player> players;
        for (const std::string& id : ids)
        {
            auto found = knownPlayers.find(id);
            if (found != knownPlayers.end())
                players.push_back(found->second);
        }
        completion(players, Error());
    });
}

void GameKitFramework::LoadAchievementDescriptions(std::function<void(std::vector<AchievementDescription>, Error)> completion)
{
    Note("loadAchievementDescriptions");
    Post([this, completion] { descriptionsError ? completion({}, descriptionsError) : completion(descriptions, Error()); });
}

void GameKitFramework::LoadDescriptionImage(const AchievementDescription& description, std::function<void(Image, Error)> completion)
{
    Note("loadImage " + description->identifier);
    Post([description, completion] { completion(description->image, description->imageError); });
}

void GameKitFramework::LoadAchievements(std::function<void(std::vector<Achievement>, Error)> completion)
{
    Note("loadAchievements");
    Post([this, completion] { achievementsError ? completion({}, achievementsError) : completion(achievements, Error()); });
}

void GameKitFramework::ReportAchievements(const std::vector<Achievement>& reported, std::function<void(Error)> completion)
{
    std::string line = "reportAchievements";
    for (const Achievement& a : reported)
        line += " " + a->identifier + "=" + std::to_string(int(a->percentComplete)) + (a->showsCompletionBanner ? " banner" : "");
    Note(line);
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        m_Reported.insert(m_Reported.end(), reported.begin(), reported.end());
    }
    Post([this, completion] { completion(reportError); });
}

void GameKitFramework::ResetAchievements(std::function<void(Error)> completion)
{
    Note("resetAchievements");
    Post([this, completion] { completion(resetError); });
}

void GameKitFramework::ReportScores(const std::vector<GKScore>& reported, std::function<void(Error)> completion)
{
    std::string line = "reportScores";
    for (const GKScore& s : reported)
        line += " " + s.leaderboardIdentifier + "=" + std::to_string(s.value);
    Note(line);
    {
        std::lock_guard<std::mutex> guard(m_Lock);
        m_ReportedScores.insert(m_ReportedScores.end(), reported.begin(), reported.end());
    }
    Post([this, completion] { completion(reportError); });
}

void GameKitFramework::LoadScores(const Leaderboard& leaderboard, std::function<void(std::vector<GKScore>, Error)> completion)
{
    Note("loadScores " + leaderboard->identifier + " time " + std::to_string(leaderboard->timeScope) + " player " + std::to_string(leaderboard->playerScope) +
         " range " + std::to_string(leaderboard->rangeLocation) + "," + std::to_string(leaderboard->rangeLength));
    leaderboard->isLoading = true;
    Post([this, leaderboard, completion] {
        leaderboard->isLoading = false;
        if (scoresError)
            return completion({}, scoresError);
        leaderboard->title = "Title of " + leaderboard->identifier;
        leaderboard->maxRange = uint32_t(scores.size());
        completion(scores, Error());
    });
}

GameKitFramework* LoadFrameworkBundle(const char* path)
{
    GameKitFramework* framework = s_Installed.load();
    return framework && path && std::strcmp(path, kGameKitBundlePath) == 0 ? framework : nullptr;
}

const void* ClassFromString(GameKitFramework& framework, const char* name)
{
    if (std::find(framework.missingClasses.begin(), framework.missingClasses.end(), name) != framework.missingClasses.end())
        return nullptr;
    for (const char* const& known : kClassNames)
        if (std::strcmp(known, name) == 0)
            return &known;
    return nullptr;
}

void InstallGameKitFramework(GameKitFramework* framework) { s_Installed.store(framework); }
GameKitFramework* GetInstalledGameKitFramework() { return s_Installed.load(); }
} // namespace host::gamekit
