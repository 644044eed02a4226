// The frame time of each of the game's levels as the player plays it: booted into at once and
// played by its part of the session to its results' Next, headless and on the GL device over Mesa at the
// session's 480 x 270 view. Each run is one process; the time per frame is the run's wall time
// over its frames (start-up included, as a session pays it once per run).
#include <benchmark/benchmark.h>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>
#include "Classes/Tests/ProcessSupport.h"
#include "Tests/Fixtures/TemporaryFolder.h"

#if defined(VX_BRELLIX_PATH) && defined(VX_VXDATA_PATH) && defined(VX_GAME_SOURCE_DIR)
namespace
{
namespace fs = std::filesystem;

// The levels' sources, Data and runs, removed when the benchmarks end.
const TemporaryFolder gWork{"vx-bench-level-frames"};
const fs::path& kWork = gWork.Path();

std::string Scene(int level) { return level == 1 ? "Level01Touch" : "Level0" + std::to_string(level); }

// The level's Data (a boot that loads it at once), built once per run of the benchmarks.
fs::path LevelBundle(int level)
{
    static std::map<int, fs::path> built;
    if (built.count(level))
        return built[level];
    const fs::path project = kWork / ("source" + std::to_string(level));
    fs::copy(VX_GAME_SOURCE_DIR, project, fs::copy_options::recursive);
    std::string boot = shelltest::ReadText(project / "levels/boot.json");
    const std::string loader = R"("$ref": "script:PressAnyKeyLoader" }, "sceneName": "MainMenu", "delay": 0.5, "mode": 0)";
    const size_t at = boot.find(loader);
    if (at == std::string::npos)
        return {};
    boot.replace(at, loader.size(), R"("$ref": "script:SampleLevelLoader" }, "sceneName": ")" + Scene(level) + R"(")");
    std::ofstream(project / "levels/boot.json", std::ios::trunc) << boot;
    const fs::path bundle = kWork / ("bundle" + std::to_string(level));
    if (shelltest::Spawn({VX_VXDATA_PATH, "--quiet", project.string(), (bundle / "Data").string()}, kWork / "vxdata.log").exitCode != 0)
        return {};
    return built[level] = bundle;
}

// The level's part of the session `make run` plays (its touches at the session's view), its
// wait counted from the run's start, written beside the bundle; the frames to its Next.
int WriteSessionPart(int level, const fs::path& file)
{
    std::istringstream lines(shelltest::ReadText(fs::path(VX_GAME_SOURCE_DIR) / "input/session.input"));
    const std::string head = "# level0" + std::to_string(level);
    std::string part;
    bool in = false;
    int last = 0;
    const std::regex stamp(R"(^\+(\d+) )"), timeout(R"(timeout=\d+)");
    for (std::string line; std::getline(lines, line);)
    {
        if (line == head)
            in = true;
        else if (in && (line.rfind("# level", 0) == 0 || line.rfind("wait scene MainMenu", 0) == 0))
            break;
        else if (in)
        {
            std::smatch m;
            if (std::regex_search(line, m, stamp))
                last = std::max(last, std::stoi(m[1]));
            part += std::regex_replace(line, timeout, "timeout=1000") + "\n";
        }
    }
    std::ofstream(file) << part;
    return last + 1;
}

void PlayLevel(benchmark::State& state, bool graphics)
{
    const int level = int(state.range(0));
    const fs::path bundle = LevelBundle(level);
    if (bundle.empty())
    {
        state.SkipWithError("the level's Data did not build");
        return;
    }
    const fs::path script = kWork / ("level" + std::to_string(level) + ".input");
    const int frames = WriteSessionPart(level, script);
    std::vector<std::string> args = {VX_BRELLIX_PATH, "-bundle", bundle.string(), "-screen", "480x270@1", "-frames", std::to_string(frames), "-input", script.string()};
    if (!graphics)
        args.insert(args.end(), {"-batchmode", "-nographics"});
    double total = 0;
    for (auto _ : state)
    {
        fs::remove_all(kWork / "home");
        const auto start = std::chrono::steady_clock::now();
        const int code = shelltest::Spawn(args, kWork / "player.log").exitCode;
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        if (code != 0)
        {
            state.SkipWithError("the player failed");
            return;
        }
        state.SetIterationTime(seconds);
        total += seconds;
    }
    state.counters["frames"] = frames;
    state.counters["ms_per_frame"] = 1000.0 * total / double(state.iterations()) / frames;
    state.SetLabel(Scene(level));
}

void BM_LevelHeadless(benchmark::State& state) { PlayLevel(state, false); }
void BM_LevelOnMesa(benchmark::State& state) { PlayLevel(state, true); }
BENCHMARK(BM_LevelHeadless)->DenseRange(1, 9)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LevelOnMesa)->DenseRange(1, 9)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
} // namespace
#endif
