// The first level played whole in the player's window, on an X server of the benchmark's own over
// Mesa at 375 x 667 points, scale 2, from its part of the session, paced to the game's rate,
// while xdotool presses a key the game binds to nothing. The player's own summary gives the
// figures: the late frames, the main thread's frame time, what the present to the window costs
// and how long each press took from the event pump to the end of the present of the frame that
// took it in; its sound goes to SDL's disk driver, which plays it at a device's pace.
// A second case holds the menu through the sound device, quiet and under load, for its underruns.
#include <benchmark/benchmark.h>
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>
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

// In the level, 80 presses of X a quarter of a second apart, to the window with the focus.
void PressKeysInTheLevel(const fs::path& work)
{
    const fs::path log = work / "xdotool.log";
    const shelltest::ProcessRun search = shelltest::Spawn({"/usr/bin/timeout", "60", "/usr/bin/xdotool", "search", "--sync", "--name", "^Brellix$"}, log, shelltest::Streams::kSeparate);
    const std::string window = search.output.substr(0, search.output.find('\n'));
    if (window.empty())
        return;
    shelltest::Spawn({"/usr/bin/xdotool", "windowfocus", "--sync", window}, log);
    shelltest::Spawn({"/usr/bin/xdotool", "key", "--delay", "250", "--repeat", "80", "x"}, log);
}

// The player's desktop: the benchmark's X server, and SDL's disk driver, which plays at the
// device's pace with no sound card, so underruns are counted. False without a server.
bool UseTheDesktop(const XServer& server, const fs::path& work)
{
    if (server.Display().empty())
        return false;
    setenv("DISPLAY", server.Display().c_str(), 1);
    unsetenv("WAYLAND_DISPLAY");
    setenv("SDL_AUDIODRIVER", "disk", 1);
    setenv("SDL_DISKAUDIOFILE", (work / "device.raw").c_str(), 1);
    return true;
}

void BM_Level01InAWindow(benchmark::State& state)
{
    const TemporaryFolder work{"vx-bench-window"};
    const XServer server(1600, 1400, 60);
    if (!UseTheDesktop(server, work.Path()))
        return state.SkipWithError("no X server");
    const fs::path script = work.Path() / "level01.input";
    WriteFirstLevel(script);
    const std::vector<std::string> args = {VX_BRELLIX_PATH, "-bundle", VX_GAME_BUNDLE_DIR, "-window", "-screen", "375x667@2",
                                           "-random-seed", "1", "-input", script.string()};
    const std::regex figures(R"(Window: (\d+) of (\d+) frames late; frame time median ([\d.]+) ms, p99 ([\d.]+) ms; present ([\d.]+) ms a frame, ([\d.]+)%)");
    const std::regex inputFigures(R"(Window: input to frame median ([\d.]+) ms, p99 ([\d.]+) ms over (\d+) events)");
    const std::regex device(R"(Audio device: [^,\n]+, \d+ Hz, \d+ channels, (\d+)-frame buffer)"), underruns(R"(Audio device: (\d+) underruns in all)");
    std::smatch m, input, buffer, heard;
    std::string log;
    for (auto _ : state)
    {
        fs::remove_all(work.Path() / "home");
        const auto start = std::chrono::steady_clock::now();
        shelltest::RunningProcess player(args, work.Path() / "player.log");
        // Each wait ends at a deadline while the player still writes; the run takes longer.
        bool inLevel = false;
        for (int waits = 0; waits < 30 && !inLevel; ++waits)
            inLevel = player.ReadUntil("Input script: scene 'Level01Touch' active");
        std::thread keys;
        if (inLevel)
            keys = std::thread([&] { PressKeysInTheLevel(work.Path()); });
        int exitCode = -1;
        for (int waits = 0; waits < 30 && exitCode == -1; ++waits)
            exitCode = player.WaitForExit();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        if (keys.joinable())
            keys.join();
        log = player.Output();
        if (exitCode != 0 || !std::regex_search(log, m, figures) || !std::regex_search(log, input, inputFigures))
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
    state.counters["input_to_frame_ms_median"] = std::stod(input[1]);
    state.counters["input_to_frame_ms_p99"] = std::stod(input[2]);
    state.counters["input_events"] = std::stod(input[3]);
    if (std::regex_search(log, buffer, device) && std::regex_search(log, heard, underruns))
    {
        state.counters["audio_buffer_frames"] = std::stod(buffer[1]);
        state.counters["audio_underruns"] = std::stod(heard[1]);
    }
}
BENCHMARK(BM_Level01InAWindow)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);

// The main menu held for 60 s of its music through the sound device (SDL's disk driver, at a
// device's pace), quiet (argument 0) and beside one busy process per core that the benchmark
// starts itself (1): the device's underruns, which a queue deep enough to ride out a late frame
// keeps at none, and the late frames.
void BM_MenuSoundInAWindow(benchmark::State& state)
{
    const TemporaryFolder work{"vx-bench-menu"};
    const XServer server(1600, 1400, 60);
    if (!UseTheDesktop(server, work.Path()))
        return state.SkipWithError("no X server");
    const fs::path script = work.Path() / "menu.input";
    // The title's touch opens the menu, whose theme plays; 1800 frames at 30 a second later the run ends.
    std::ofstream(script) << "wait scene Boot timeout=3000\n+30 touch began id=1 x=187 y=333\n+32 touch ended id=1 x=187 y=333\n"
                             "wait scene MainMenu timeout=3000\n+1800 app terminate\n";
    const std::vector<std::string> args = {VX_BRELLIX_PATH, "-bundle", VX_GAME_BUNDLE_DIR, "-window", "-screen", "375x667@1",
                                           "-random-seed", "1", "-input", script.string()};
    const std::regex figures(R"(Window: (\d+) of (\d+) frames late)"), underruns(R"(Audio device: (\d+) underruns in all)");
    std::smatch m, heard;
    std::string log;
    for (auto _ : state)
    {
        std::vector<std::unique_ptr<shelltest::RunningProcess>> busy;
        if (state.range(0) != 0)
            for (unsigned core = 0; core < std::max(1u, std::thread::hardware_concurrency()); ++core)
                busy.push_back(std::make_unique<shelltest::RunningProcess>(std::vector<std::string>{"/bin/sh", "-c", "while :; do :; done"},
                                                                           work.Path() / "busy.log"));
        fs::remove_all(work.Path() / "home");
        const auto start = std::chrono::steady_clock::now();
        shelltest::RunningProcess player(args, work.Path() / "player.log");
        int exitCode = -1;
        for (int waits = 0; waits < 30 && exitCode == -1; ++waits)
            exitCode = player.WaitForExit();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
        busy.clear(); // each is killed and reaped
        log = player.Output();
        if (exitCode != 0 || !std::regex_search(log, m, figures) || log.find("Audio device: disk") == std::string::npos)
        {
            const std::string why = "the player failed (exit code " + std::to_string(exitCode) + "), logged no figures or played on no device; its last lines: " +
                                    log.substr(log.size() > 400 ? log.size() - 400 : 0);
            return state.SkipWithError(why.c_str());
        }
    }
    state.counters["busy_processes"] = state.range(0) != 0 ? std::max(1u, std::thread::hardware_concurrency()) : 0;
    state.counters["frames"] = std::stod(m[2]);
    state.counters["late_frames"] = std::stod(m[1]);
    state.counters["late_pct"] = std::stod(m[2]) > 0 ? 100 * std::stod(m[1]) / std::stod(m[2]) : 0;
    // The device reports its underruns at the end only when there were some.
    state.counters["audio_underruns"] = std::regex_search(log, heard, underruns) ? std::stod(heard[1]) : 0;
}
BENCHMARK(BM_MenuSoundInAWindow)->Arg(0)->Arg(1)->Iterations(1)->UseManualTime()->Unit(benchmark::kMillisecond);
} // namespace
#endif
