// The first level played whole in the player's window, on an X server of the benchmark's own over
// Mesa at 375 x 667 points, scale 2, from its part of the session, paced to the game's rate.
// The player's own summary gives the figures: the late frames, the main thread's frame time and
// what the present to the window costs.
#include <benchmark/benchmark.h>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include "Classes/Tests/ProcessSupport.h"
#include "Tests/Fixtures/TemporaryFolder.h"
#include "Tests/Fixtures/XServer.h"

#if defined(VX_BRELLIX_PATH) && defined(VX_GAME_BUNDLE_DIR) && defined(VX_GAME_SOURCE_DIR)
namespace
{
namespace fs = std::filesystem;

// The session up to the first level's end, then the termination 30 frames after its last line.
void WriteFirstLevel(const fs::path& file)
{
    std::istringstream lines(shelltest::ReadText(fs::path(VX_GAME_SOURCE_DIR) / "input/session-375x667@2.input"));
    std::string part;
    int last = 0;
    bool inLevel = false;
    const std::regex stamp(R"(^\+(\d+) )");
    for (std::string line; std::getline(lines, line);)
    {
        if (line == "# level02")
            break;
        if (line.rfind("wait scene Level01", 0) == 0)
            inLevel = true;
        std::smatch m;
        if (inLevel && std::regex_search(line, m, stamp))
            last = std::max(last, std::stoi(m[1]));
        part += line + "\n";
    }
    std::ofstream(file) << part << "+" << last + 30 << " app terminate\n";
}

void BM_Level01InAWindow(benchmark::State& state)
{
    const TemporaryFolder work{"vx-bench-window"};
    const XServer server(1600, 1400, 60);
    if (server.Display().empty())
        return state.SkipWithError("no X server");
    setenv("DISPLAY", server.Display().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    const fs::path script = work.Path() / "level01.input";
    WriteFirstLevel(script);
    const std::vector<std::string> args = {VX_BRELLIX_PATH, "-bundle", VX_GAME_BUNDLE_DIR, "-window", "-screen", "375x667@2",
                                           "-random-seed", "1", "-input", script.string()};
    const std::regex figures(R"(Window: (\d+) of (\d+) frames late; frame time median ([\d.]+) ms, p99 ([\d.]+) ms; present ([\d.]+) ms a frame, ([\d.]+)%)");
    std::smatch m;
    std::string log;
    for (auto _ : state)
    {
        fs::remove_all(work.Path() / "home");
        const auto start = std::chrono::steady_clock::now();
        const shelltest::ProcessRun run = shelltest::Spawn(args, work.Path() / "player.log");
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        log = run.output;
        if (run.exitCode != 0 || !std::regex_search(log, m, figures))
            return state.SkipWithError("the player failed or logged no figures");
    }
    const double late = std::stod(m[1]), frames = std::stod(m[2]);
    state.counters["frames"] = frames;
    state.counters["late_frames"] = late;
    state.counters["late_pct"] = frames > 0 ? 100 * late / frames : 0;
    state.counters["frame_ms_median"] = std::stod(m[3]);
    state.counters["frame_ms_p99"] = std::stod(m[4]);
    state.counters["present_ms"] = std::stod(m[5]);
    state.counters["present_pct_of_render_thread"] = std::stod(m[6]);
}
BENCHMARK(BM_Level01InAWindow)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
} // namespace
#endif
