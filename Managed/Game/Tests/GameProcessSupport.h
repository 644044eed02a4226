#pragma once
// What the game's process tests read from a played run: the lines that report a fault, the
// score the game's rules give for a run against the level's targets, and the record its save
// holds, as the save inspector dumps it; and the game's project with its effects unheard.
#include <gtest/gtest.h>
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>
#include <rapidjson/document.h>
#include "Classes/Tests/ProcessSupport.h"
#include "Managed/Game/GameLiterals.h"

#if defined(VX_VXSAVE_PATH)
namespace gametests
{
namespace fs = std::filesystem;
using shelltest::ProcessRun;
using shelltest::Spawn;

// The game's sources as vxdata reads them: comments allowed.
inline rapidjson::Document ReadSource(const fs::path& file)
{
    rapidjson::Document document;
    const std::string text = shelltest::ReadText(file);
    document.Parse<rapidjson::kParseCommentsFlag>(text.c_str(), text.size());
    EXPECT_FALSE(document.HasParseError()) << file;
    return document;
}

// The project's text with the effects kept out of the output though they still dip the music
// under them: their headroom stage at its floor, as a muted group would not feed the dip. A run
// of it gives the music as the mix plays it beside each effect.
inline std::string WithTheEffectsUnheard(std::string project)
{
    const std::regex headroom(R"re(("name": "EffectsHeadroom", "parent": "Master", "volume": )[-0-9.]+)re");
    EXPECT_TRUE(std::regex_search(project, headroom)) << "the effects' headroom stage";
    return std::regex_replace(project, headroom, "$1-80");
}

// The lines of a run that report a fault, a managed exception among them unless the scene is
// expected to raise the runtime's errors (scripts left with their defaults do); the scripting
// runtime's notes on the types and methods its images leave out, the service list's names, and
// the GL driver's notes on its shader cache are not faults of the data.
inline std::string FaultLines(const std::string& output, bool exceptionsCount = true)
{
    std::istringstream in(output);
    std::string faults;
    for (std::string line; std::getline(in, line);)
        if (line.rfind("Unable to find ", 0) != 0 && line.rfind("Service ", 0) != 0 && line.find("shader cache") == std::string::npos &&
            (exceptionsCount || line.find("xception") == std::string::npos))
            for (const char* word : {"rror", "issing", "could not", "ailed", "Internal:", "annot", "orrupt", "out of bounds", "xception"})
                if (line.find(word) != std::string::npos)
                {
                    faults += line + "\n";
                    break;
                }
    return faults;
}

// A level's targets as the project's source gives them.
struct LevelTargets
{
    float targetTime = 0.0f;
    int32_t deathAllowance = 0;
    int32_t targetCollectables = 0;
};
inline LevelTargets TargetsOf(const std::string& project, const std::string& id)
{
    std::smatch m;
    const std::regex entry(R"("id": ")" + id + R"(", "fields": [^\n]*\n\s*"targetTime": ([0-9.]+), "deathAllowance": (\d+), "targetCollectables": (\d+))");
    if (!std::regex_search(project, m, entry))
        return {};
    return {std::stof(m[1]), std::stoi(m[2]), std::stoi(m[3])};
}

// The score of a run as the game's rules give it, in 32-bit integers: a division by zero
// gives zero, the death and time parts never go below zero, and each part has its bonus.
struct RunScore
{
    int32_t collect, death, time, total;
};
inline RunScore ScoreOf(const LevelTargets& level, float elapsed, int32_t deaths, int32_t collected)
{
    auto quotient = [](int32_t a, int32_t b) { return b == 0 ? 0 : a / b; };
    RunScore score{};
    score.collect = quotient(1000, level.targetCollectables) * collected + (collected == 3 ? 500 : 0);
    score.death = std::max(0, 1000 - quotient(1000, level.deathAllowance) * deaths) + (deaths == 0 ? 500 : 0);
    score.time = std::max(0, 2000 - quotient(2000, 1200) * int32_t(elapsed)) + (elapsed <= level.targetTime ? 500 : 0);
    score.total = score.collect + score.death + score.time;
    return score;
}

// The line of the output that starts with the prefix, without it; empty when there is none.
inline std::string LineAfter(const std::string& output, const std::string& prefix)
{
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0)
            return line.substr(prefix.size());
    return "";
}

// The last line of the output that starts with the prefix, without it; empty when there is none.
inline std::string LastLineAfter(const std::string& output, const std::string& prefix)
{
    std::string found;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        if (line.rfind(prefix, 0) == 0)
            found = line.substr(prefix.size());
    return found;
}

// The game's own lines of what a player does in a level, each ending in " on frame N" but the
// finish's, which gives its frame first.
inline constexpr const char* kStartedPrefix = "Level started on frame ";
inline constexpr const char* kFinishedPrefix = "Level finished on frame ";
inline const std::vector<std::string> kPlayLinePrefixes = {kStartedPrefix, "Checkpoint ", "Death ", "Collected ", kFinishedPrefix};
inline bool IsPlayLine(const std::string& line)
{
    return std::any_of(kPlayLinePrefixes.begin(), kPlayLinePrefixes.end(), [&](const std::string& prefix) { return line.rfind(prefix, 0) == 0; }) &&
           line.find(" on frame ") != std::string::npos;
}

struct PlayedRun
{
    float elapsed = 0.0f;
    int32_t deaths = -1, collected = -1, checkpoint = -1;
};

// A run that reached the level's finish: its four score lines are what the game's rules give
// for the time, deaths and collectables the game logged at the level's (last) finish, against
// the level's targets in the project's source; the level's save, as the save
// inspector dumps it, holds the record of that first completion field by field.
inline PlayedRun ExpectScoredAndRecorded(const std::string& output, const fs::path& project, const std::string& level, const fs::path& dumpLog)
{
    PlayedRun run;
    const std::regex ended(R"(\d+ after (\S+) s with (\d+) deaths and (\d+) collected, past checkpoint (\d+))");
    std::smatch m;
    const std::string endLine = LastLineAfter(output, kFinishedPrefix);
    EXPECT_TRUE(std::regex_match(endLine, m, ended)) << output;
    if (m.empty())
        return run;
    run = {std::stof(m[1]), std::stoi(m[2]), std::stoi(m[3]), std::stoi(m[4])};
    const LevelTargets targets = TargetsOf(shelltest::ReadText(project / "project.json"), level);
    EXPECT_EQ(targets.targetCollectables, 3) << level;
    const RunScore score = ScoreOf(targets, run.elapsed, run.deaths, run.collected);
    EXPECT_EQ(LineAfter(output, Brellix::Game::kCollectScoreLabel), std::to_string(score.collect));
    EXPECT_EQ(LineAfter(output, Brellix::Game::kDeathScoreLabel), std::to_string(score.death));
    EXPECT_EQ(LineAfter(output, Brellix::Game::kTimeScoreLabel), std::to_string(score.time));
    EXPECT_EQ(LineAfter(output, Brellix::Game::kTotalScoreLabel), std::to_string(score.total));

    const fs::path save = dumpLog.parent_path() / "home/data/brellix/Documents" / (level + ".sav");
    const ProcessRun dumped = Spawn({VX_VXSAVE_PATH, "dump", save.string()}, dumpLog);
    EXPECT_EQ(dumped.exitCode, 0) << dumped.output;
    const bool goalsMet = run.elapsed <= targets.targetTime && run.deaths < 1 && run.collected >= targets.targetCollectables;
    EXPECT_EQ(LineAfter(dumped.output, "  NamedBoolean \"isCompleted\" "), "true") << dumped.output;
    EXPECT_EQ(LineAfter(dumped.output, "  NamedBoolean \"allGoalsMet\" "), goalsMet ? "true" : "false") << dumped.output;
    EXPECT_EQ(LineAfter(dumped.output, "  NamedInt32 \"bestCollected\" "), std::to_string(run.collected)) << dumped.output;
    EXPECT_EQ(LineAfter(dumped.output, "  NamedInt32 \"fewestDeaths\" "), std::to_string(run.deaths)) << dumped.output;
    const std::string bestTime = LineAfter(dumped.output, "  NamedSingle \"bestTime\" ");
    EXPECT_FALSE(bestTime.empty()) << dumped.output;
    if (!bestTime.empty())
    {
        EXPECT_EQ(std::stof(bestTime), run.elapsed) << dumped.output;
    }
    EXPECT_EQ(LineAfter(dumped.output, "  NamedInt32 \"bestScore\" "), std::to_string(score.total)) << dumped.output;
    return run;
}
// The lines two plays of one session must share: each scene's activation with its frame, what
// the player did in a level and on which frame, and the results' scores.
inline std::vector<std::string> SessionLines(const std::string& output)
{
    const std::string scores[] = {Brellix::Game::kCollectScoreLabel, Brellix::Game::kDeathScoreLabel, Brellix::Game::kTimeScoreLabel, Brellix::Game::kTotalScoreLabel};
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
    {
        bool keep = line.rfind("Input script: scene '", 0) == 0 || IsPlayLine(line);
        for (const std::string& label : scores)
            keep = keep || line.rfind(label, 0) == 0;
        if (keep)
            lines.push_back(line);
    }
    return lines;
}

inline std::map<std::string, std::string> FilesIn(const fs::path& folder)
{
    std::map<std::string, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder))
        if (entry.is_regular_file())
            files[entry.path().lexically_relative(folder).string()] = shelltest::ReadText(entry.path());
    return files;
}

} // namespace gametests
#endif
