// The player as a process, over a Data folder built by the data tool.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>
#include <png.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include "Classes/Tests/ProcessSupport.h"
#include "Modules/TextRendering/Tests/ReferenceFace.h"
#include "Tests/Fixtures/LoopbackHttpServer.h"
#include "Tests/Fixtures/TemporaryFolder.h"


#if defined(VX_BRELLIX_PATH) && defined(VX_VXDATA_PATH) && defined(VX_BUILT_DATA_DIR)
namespace
{
namespace fs = std::filesystem;
using shelltest::DecodedPng;
using shelltest::DecodePng;
using shelltest::ProcessRun;
using shelltest::Spawn;
using shelltest::Streams;
using shelltest::WavLeftChannel;

size_t Count(const std::string& text, const std::string& part)
{
    size_t n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
        ++n;
    return n;
}

// The numbers that follow `head` in the log, in their order.
std::vector<int> LoggedNumbers(const std::string& log, const std::string& head)
{
    std::vector<int> numbers;
    for (size_t at = log.find(head); at != std::string::npos; at = log.find(head, at + 1))
        numbers.push_back(std::stoi(log.substr(at + head.size())));
    return numbers;
}

// The first of the lines that does not follow the ones before it in the text; empty when all do.
template <size_t N>
std::string FirstMissing(const std::string& text, const char* const (&lines)[N])
{
    size_t at = 0;
    for (const char* line : lines)
    {
        const size_t found = text.find(line, at);
        if (found == std::string::npos)
            return line;
        at = found;
    }
    return "";
}

class PlayerProcessTest : public testing::Test
{
protected:
    TemporaryFolder bundle{"vx-player-bundle"};

    // Each case plays a copy of the build's own Data (the gamedata target's, built by vxdata from
    // the same sources), so the game's music is synthesized once per build, not once per run.
    void SetUp() override { fs::copy(VX_BUILT_DATA_DIR, bundle.Path() / "Data", fs::copy_options::recursive); }
    // `launcher` goes before the player (a program and its arguments).
    ProcessRun Play(std::vector<std::string> extra, std::vector<std::string> launcher = {}, Streams streams = Streams::kMerged)
    {
        std::vector<std::string> args = launcher;
        for (std::string a : {std::string(VX_BRELLIX_PATH), std::string("-bundle"), bundle.String(), std::string("-batchmode"), std::string("-nographics")})
            args.push_back(a);
        args.insert(args.end(), extra.begin(), extra.end());
        return Spawn(args, bundle.Path() / "player.log", streams);
    }
    // An interactive run: the OpenGL ES device on the virtual clock.
    ProcessRun PlayInteractive(std::vector<std::string> extra)
    {
        std::vector<std::string> args = {VX_BRELLIX_PATH, "-bundle", bundle.String()};
        args.insert(args.end(), extra.begin(), extra.end());
        return Spawn(args, bundle.Path() / "player.log");
    }
    // An interactive run of two frames; the second frame as captured (its size checked).
    DecodedPng CaptureSecondFrame();
    // One text of a source file and what replaces it.
    struct SourceEdit
    {
        const char* file;
        std::string plain, replacement;
    };
    // The bundle's Data rebuilt from the game's sources with one text of a source replaced.
    void RebuildDataWith(const std::string& plain, const std::string& replacement, const char* file = "project.json")
    {
        RebuildDataWith({SourceEdit{file, plain, replacement}});
    }
    void RebuildDataWith(const std::vector<SourceEdit>& edits)
    {
        const fs::path source = bundle.Path() / "GameData";
        fs::copy(VX_GAMEDATA_DIR, source, fs::copy_options::recursive);
        for (const SourceEdit& edit : edits)
        {
            std::ifstream in(source / edit.file);
            std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            in.close();
            const size_t at = text.find(edit.plain);
            ASSERT_NE(at, std::string::npos) << edit.plain;
            text.replace(at, edit.plain.size(), edit.replacement);
            std::ofstream(source / edit.file) << text;
        }
        fs::remove_all(bundle.Path() / "Data");
        const ProcessRun built = Spawn({VX_VXDATA_PATH, "--quiet", source.string(), (bundle.Path() / "Data").string()}, bundle.Path() / "vxdata.log");
        ASSERT_EQ(built.exitCode, 0) << built.output;
    }
};

// The lines of the start-up service report in the player's output, in their order.
std::vector<std::string> ServiceReportLines(const std::string& output)
{
    std::vector<std::string> lines;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("Service ", 0) == 0 && (line.ends_with(": installed") || line.ends_with(": absent")))
            lines.push_back(line);
    return lines;
}

std::set<std::string> AbsentServices(const std::string& output)
{
    std::set<std::string> names;
    for (const std::string& line : ServiceReportLines(output))
        if (line.ends_with(": absent"))
            names.insert(line.substr(8, line.size() - 8 - 8));
    return names;
}

// The names the "Services not built" section of docs/LIMITS.md lists, one bullet each: "- `Name` ...".
std::set<std::string> ServicesTheDocsListAsNotBuilt()
{
    std::ifstream in(std::string(VX_GAMEDATA_DIR) + "/../../docs/LIMITS.md");
    std::set<std::string> names;
    bool inSection = false;
    for (std::string line; std::getline(in, line);)
    {
        if (line.rfind("#", 0) == 0)
            inSection = line.find("Services not built") != std::string::npos;
        else if (inSection && line.rfind("- `", 0) == 0 && line.find('`', 3) != std::string::npos)
            names.insert(line.substr(3, line.find('`', 3) - 3));
    }
    return names;
}

TEST_F(PlayerProcessTest, UnreadablePlayerDataEndsStartUpWithCodeOne)
{
    std::ofstream(bundle.Path() / "Data/globalgamemanagers", std::ios::trunc) << "not a serialized file";
    const ProcessRun run = Play({"-frames", "5"});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_EQ(Count(run.output, "   engine intialization failed\n"), 1u) << run.output;
    EXPECT_NE(run.output.find("Built from '"), std::string::npos);
    EXPECT_NE(run.output.find("-> applicationDidFinishLaunching()"), std::string::npos);
    EXPECT_EQ(run.output.find("-> applicationDidBecomeActive()"), std::string::npos);
}

TEST_F(PlayerProcessTest, MissingBootConfigIsAWarningNotAFailure)
{
    fs::remove(bundle.Path() / "Data/boot.config");
    const ProcessRun run = Play({"-frames", "3"});
    EXPECT_EQ(Count(run.output, "no boot config - using default values"), 1u) << run.output;
    EXPECT_NE(run.output.find("-> applicationDidFinishLaunching()"), std::string::npos) << run.output;
    const ProcessRun withConfig = [&] {
        std::ofstream(bundle.Path() / "Data/boot.config") << "player-connection-debug=0\n";
        return Play({"-frames", "3"});
    }();
    EXPECT_EQ(Count(withConfig.output, "no boot config"), 0u) << withConfig.output;
}

TEST_F(PlayerProcessTest, MalformedHostSwitchesAreRefused)
{
    for (const std::vector<std::string>& args : {std::vector<std::string>{"-frames", "many"}, {"-fps", "0"}, {"-bundle"}, {"-audio-out"}, {"-random-seed", "-1"}, {"-random-seed"}, {"-screen"}, {"-screen", "480"}, {"-screen", "480x270@0"}, {"-screen", "0x270"}})
    {
        std::vector<std::string> full = {VX_BRELLIX_PATH};
        full.insert(full.end(), args.begin(), args.end());
        const ProcessRun run = Spawn(full, bundle.Path() / "player.log");
        EXPECT_EQ(run.exitCode, 2) << args[0];
        EXPECT_NE(run.output.find("usage: brellix"), std::string::npos) << run.output;
    }
}

TEST_F(PlayerProcessTest, HelpPrintsTheUsageAndExitsWithoutStartingTheGame)
{
    for (const char* help : {"-help", "--help", "-h"})
    {
        const ProcessRun run = Spawn({VX_BRELLIX_PATH, "-bundle", bundle.String(), help}, bundle.Path() / "player.log", Streams::kSeparate);
        EXPECT_EQ(run.exitCode, 0) << help;
        EXPECT_EQ(run.output.rfind("usage: brellix [-bundle DIR]", 0), 0u) << help << ": " << run.output;
        for (const char* listed : {"  -random-seed N", "  -batchmode", "  -stackTraceLogType MODE", "  -gfx-jobs-sync WHEN"})
            EXPECT_NE(run.output.find(listed), std::string::npos) << listed;
        EXPECT_EQ(run.errors.find("applicationDidFinishLaunching"), std::string::npos) << run.errors;
    }
}

TEST_F(PlayerProcessTest, AnUnknownSwitchIsWarnedOnceAndTheRunGoesOn)
{
    const ProcessRun run = Play({"-frames", "2", "-bogus-switch", "-frame", "100", "-stackTraceLogType", "Full", "-force-clamped"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(Count(run.output, "unknown switch -bogus-switch (ignored); -help lists the switches\n"), 1u) << run.output;
    EXPECT_EQ(Count(run.output, "unknown switch -frame (ignored); -help lists the switches\n"), 1u) << run.output;
    EXPECT_EQ(Count(run.output, "unknown switch"), 2u) << "known switches and values are not warned about: " << run.output;
    EXPECT_NE(run.output.find("-> applicationWillTerminate()"), std::string::npos) << run.output;
}

TEST_F(PlayerProcessTest, TheAudioOutputFileIsMadeAtStartUpOrStopsIt)
{
    const fs::path audio = bundle.Path() / "out.wav";
    const ProcessRun run = Play({"-frames", "2", "-audio-out", audio.string()});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    std::ifstream in(audio, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_GE(bytes.size(), 44u);
    EXPECT_EQ(bytes.substr(0, 4), "RIFF");
    EXPECT_EQ(bytes.substr(8, 8), "WAVEfmt ");

    const std::string unwritable = (bundle.Path() / "no-such-folder" / "out.wav").string();
    const ProcessRun refused = Play({"-frames", "2", "-audio-out", unwritable});
    EXPECT_EQ(refused.exitCode, 1) << refused.output;
    EXPECT_NE(refused.output.find(unwritable), std::string::npos) << refused.output;
    EXPECT_EQ(refused.output.find("-> applicationDidFinishLaunching()"), std::string::npos) << refused.output;
}

// An output switch naming a file an input switch reads is refused before anything is opened,
// however the two name it, and the input is left whole.
TEST_F(PlayerProcessTest, AnOutputOverAnInputIsRefusedAndTheInputKeptWhole)
{
    const fs::path script = bundle.Path() / "a.input";
    const std::string text = "# kept\n1 key a\n";
    std::ofstream(script) << text;
    const fs::path link = bundle.Path() / "link.input", hard = bundle.Path() / "hard.input";
    fs::create_symlink(script, link);
    fs::create_hard_link(script, hard);
    const fs::path frames = bundle.Path() / "frames";
    fs::create_directories(frames);
    const fs::path captured = frames / "frame-000001.png";
    std::ofstream(captured) << text;
    const fs::path spelled = bundle.Path() / "frames" / ".." / "a.input";
    const struct
    {
        std::vector<std::string> args;
        fs::path kept;
        std::string message;
    } cases[] = {
        {{"-input", script.string(), "-record", script.string()}, script, "-record \"" + script.string() + "\" is the file -input reads"},
        {{"-record", spelled.string(), "-input", script.string()}, script, "-record \"" + spelled.string() + "\" is the file -input reads"},
        {{"-input", link.string(), "-audio-out", hard.string()}, script, "-audio-out \"" + hard.string() + "\" is the file -input reads"},
        {{"-tls-ca-bundle", script.string(), "-audio-out", script.string()}, script, "-audio-out \"" + script.string() + "\" is the file -tls-ca-bundle reads"},
        {{"-input", captured.string(), "-capture", (bundle.Path() / "frames" / ".").string()}, captured, "holds the file -input reads as a PNG it may write over"},
    };
    for (const auto& c : cases)
    {
        std::vector<std::string> args = {"-frames", "2"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProcessRun run = c.args[2] == "-capture" ? PlayInteractive(args) : Play(args);
        EXPECT_EQ(run.exitCode, 2) << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        EXPECT_EQ(std::count(run.output.begin(), run.output.end(), '\n'), 1) << run.output;
        EXPECT_EQ(shelltest::ReadText(c.kept), text) << c.message;
    }
}

// A pipe nothing writes into (or, for an output, reads from) stops start-up at once with one
// line naming its switch, as a CA bundle that is not a regular file does; a pipe whose writer
// is there is read to its end.
TEST_F(PlayerProcessTest, APipeThatWouldBlockStartUpIsRefusedAndOneWithAWriterIsPlayed)
{
    const fs::path fifo = bundle.Path() / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const struct
    {
        const char* option;
        std::string path;
        std::string message;
    } cases[] = {
        {"-input", fifo.string(), "brellix: -input: cannot play the input script: " + fifo.string() + ": is a pipe with no writer"},
        {"-tls-ca-bundle", fifo.string(), "brellix: -tls-ca-bundle: cannot use the CA bundle: " + fifo.string() + ": is not a regular file"},
        {"-tls-ca-bundle", "/dev/zero", "brellix: -tls-ca-bundle: cannot use the CA bundle: /dev/zero: is not a regular file"},
        {"-record", fifo.string(), "brellix: -record: cannot write the recording \"" + fifo.string() + "\": is a pipe with no reader"},
        {"-audio-out", fifo.string(), "brellix: -audio-out: cannot write the audio output \"" + fifo.string() + "\": is a pipe with no reader"},
    };
    for (const auto& c : cases)
    {
        shelltest::RunningProcess run({VX_BRELLIX_PATH, "-bundle", bundle.String(), "-batchmode", "-nographics", "-frames", "2", c.option, c.path},
                                      bundle.Path() / "player.log");
        ASSERT_TRUE(run.Started());
        const int code = run.WaitForExit();
        EXPECT_EQ(code, 1) << c.option << " " << c.path << " (-1: still waiting)\n"
                           << run.Output();
        EXPECT_NE(run.Output().find(c.message + "\n"), std::string::npos) << run.Output();
        EXPECT_EQ(run.Output().find("-> applicationDidFinishLaunching()"), std::string::npos) << run.Output();
    }

    const fs::path script = bundle.Path() / "piped.input";
    std::ofstream(script) << "1 key a\n";
    const ProcessRun piped = Play({"-frames", "2"}, {"/bin/bash", "-c", "\"$@\" -input <(cat \"$0\")", script.string()});
    EXPECT_EQ(piped.exitCode, 0) << piped.output;
    EXPECT_NE(piped.output.find("-> applicationDidFinishLaunching()"), std::string::npos) << piped.output;
}

// A loading thread's stack asked smaller than it needs is raised to the least it runs on, said
// once; a larger one is taken as asked.
TEST_F(PlayerProcessTest, ALoadingThreadStackTooSmallIsRaisedToTheLeastItNeeds)
{
    const std::string told = "preload-manager-thread-stack-size ";
    for (const char* size : {"16384", "32768", "2097152"})
    {
        const ProcessRun run = Play({"-frames", "100", "-preload-manager-thread-stack-size", size});
        EXPECT_EQ(run.exitCode, 0) << size << "\n"
                                   << run.output;
        const bool raised = std::stoul(size) < (1u << 20);
        EXPECT_EQ(Count(run.output, told), raised ? 1u : 0u) << run.output;
        if (raised)
        {
            EXPECT_NE(run.output.find(told + size + " is less than the 1048576 bytes the loading thread needs; it runs on 1048576\n"), std::string::npos) << run.output;
        }
    }
}

TEST_F(PlayerProcessTest, BundleInformationThatCannotBeUsedStopsStartUpByName)
{
    const fs::path info = bundle.Path() / "Info.json";
    const struct
    {
        const char* what;
        std::string text;
        std::string reason;
    } cases[] = {
        {"not JSON", "{\"CFBundleIdentifier\": ", "Invalid value."},
        // Deep enough to overflow a recursive reader's stack in every build.
        {"too deep", std::string(400000, '['), "nesting deeper than 1024"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::ofstream(info, std::ios::trunc) << c.text;
        const ProcessRun run = Play({"-frames", "2"});
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_NE(run.output.find(info.string() + ": " + c.reason), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("-> applicationDidFinishLaunching()"), std::string::npos) << run.output;
    }
}

// The WAV header's rate and the seconds of float frames it holds.
std::pair<uint32_t, double> WavRateAndSeconds(const fs::path& path)
{
    std::ifstream in(path, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (bytes.size() < 44)
        return {0, 0};
    uint16_t channels = 0;
    uint32_t rate = 0, dataBytes = 0;
    std::memcpy(&channels, bytes.data() + 22, 2);
    std::memcpy(&rate, bytes.data() + 24, 4);
    std::memcpy(&dataBytes, bytes.data() + 40, 4);
    return {rate, channels && rate ? double(dataBytes) / (4.0 * channels * rate) : 0};
}

// The audio manager opens the kit's automatic output: the run's frames of silence, at the
// project's rate (its largest one when the project asks for more).
TEST_F(PlayerProcessTest, TheAudioOutputHoldsTheRunAtTheProjectsRate)
{
    const fs::path audio = bundle.Path() / "out.wav";
    const ProcessRun run = Play({"-frames", "60", "-audio-out", audio.string()});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const auto [rate, seconds] = WavRateAndSeconds(audio);
    EXPECT_EQ(rate, 48000u);
    EXPECT_NEAR(seconds, 2.0, 0.1) << run.output; // 60 frames at the default 30 a second

    RebuildDataWith("{ \"class\": \"AudioManager\" }", "{ \"class\": \"AudioManager\", \"fields\": { \"m_SampleRate\": 100000 } }");
    if (HasFatalFailure())
        return;
    const ProcessRun fast = Play({"-frames", "60", "-audio-out", audio.string()});
    EXPECT_EQ(fast.exitCode, 0) << fast.output;
    EXPECT_EQ(WavRateAndSeconds(audio).first, 96000u) << fast.output;
}

// Interleaved float frames of a WAV file the kit wrote, and the left channel of them.
// Rising zero crossings and the peak of the last `count` samples.
std::pair<int, float> CrossingsAndPeak(const std::vector<float>& samples, size_t count)
{
    int crossings = 0;
    float peak = 0;
    for (size_t i = samples.size() - count; i + 1 < samples.size(); ++i)
    {
        crossings += samples[i] <= 0 && samples[i + 1] > 0;
        peak = std::max(peak, samples[i]);
    }
    return {crossings, peak};
}

// The sample scene's source loops the one-second tone at its listener: the last second of a
// three-second run holds the tone at the clip's pitch and its level, centred (equal power).
// The mix is the same on every run and on any two cores.
TEST_F(PlayerProcessTest, TheSampleScenePlaysTheLoopingToneTheSameOnEveryRun)
{
    std::ifstream clipFile(fs::path(VX_GAMEDATA_DIR) / "audio/sine440.wav", std::ios::binary);
    const std::string clip((std::istreambuf_iterator<char>(clipFile)), std::istreambuf_iterator<char>());
    ASSERT_GT(clip.size(), 44u);
    uint32_t clipRate = 0;
    std::memcpy(&clipRate, clip.data() + 24, 4);
    std::vector<float> tone;
    for (size_t at = 44; at + 2 <= clip.size(); at += 2)
    {
        int16_t v;
        std::memcpy(&v, clip.data() + at, 2);
        tone.push_back(v / 32768.0f);
    }
    const auto [toneCrossings, tonePeak] = CrossingsAndPeak(tone, clipRate);

    std::vector<std::string> files;
    for (int i = 0; i < 3; ++i)
    {
        const fs::path audio = bundle.Path() / ("run" + std::to_string(i) + ".wav");
        const ProcessRun run = i < 2 ? Play({"-frames", "90", "-audio-out", audio.string()})
                                     : Play({"-frames", "90", "-audio-out", audio.string()}, {"/usr/bin/taskset", "-c", "0,1"});
        ASSERT_EQ(run.exitCode, 0) << run.output;
        std::ifstream in(audio, std::ios::binary);
        files.emplace_back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    const std::vector<float> left = WavLeftChannel(bundle.Path() / "run0.wav");
    ASSERT_GT(left.size(), 2u * 48000u);
    const auto [crossings, peak] = CrossingsAndPeak(left, 48000);
    EXPECT_NEAR(crossings, toneCrossings, 1);
    EXPECT_NEAR(peak, tonePeak * std::cos(float(M_PI) / 4), 0.002f);
    EXPECT_EQ(files[1], files[0]);
    EXPECT_EQ(files[2], files[0]);
}

// The tone plays through the game mixer's music group, whose exposed volume at its default
// 0 dB leaves it as the test above hears it; at -80 dB the group is silent.
TEST_F(PlayerProcessTest, TheMixersMusicVolumeAtMinus80DecibelsSilencesTheTone)
{
    RebuildDataWith(R"({ "name": "Music", "parent": "Master", "volume": 0,)", R"({ "name": "Music", "parent": "Master", "volume": -80,)");
    if (HasFatalFailure())
        return;
    const fs::path audio = bundle.Path() / "quiet.wav";
    const ProcessRun run = Play({"-frames", "90", "-audio-out", audio.string()});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::vector<float> left = WavLeftChannel(audio);
    ASSERT_GT(left.size(), 2u * 48000u);
    EXPECT_EQ(CrossingsAndPeak(left, 48000).second, 0.0f);
    EXPECT_EQ(run.output.find("Mixer is not initialized"), std::string::npos) << run.output;
}

// The data tool writes a timeline track with its clips as a script asset; the player reads it
// back whole, with the range its clips give it.
TEST_F(PlayerProcessTest, TheMusicTimelineTrackComesThroughThePlayerData)
{
    const ProcessRun run = Play({"-frames", "3"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(Count(run.output, "Sample: timeline track 'Music' from 0.50 to 4.00 s, 1 clips, the first 'Tone'"), 1u) << run.output;
}

// The first scene's director plays a 3 s timeline whose animator track slides the block from
// x = 0 to 3 and back: from the frame it starts counting on, each frame is a thirtieth of a
// second, so the block's x on frame N follows from the director's time logged then. Two runs say
// the same.
TEST_F(PlayerProcessTest, TheFirstScenesTimelineSlidesItsBlockOutAndBackTheSameOnEveryRun)
{
    auto timelineLines = [](const std::string& log) {
        std::string lines;
        for (size_t at = log.find("Sample: timeline "); at != std::string::npos; at = log.find("Sample: timeline ", at + 1))
            lines += log.substr(at, log.find('\n', at) - at + 1);
        return lines;
    };
    const ProcessRun run = Play({"-frames", "200"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string lines = timelineLines(run.output);
    double startTime = 0;
    int startFrame = 0;
    const size_t start = lines.find("Sample: timeline at ");
    ASSERT_NE(start, std::string::npos) << run.output;
    ASSERT_EQ(std::sscanf(lines.c_str() + start, "Sample: timeline at %lf s on frame %d", &startTime, &startFrame), 2);
    size_t checked = 0;
    for (size_t at = lines.find("Sample: timeline x "); at != std::string::npos; at = lines.find("Sample: timeline x ", at + 1))
    {
        float x = 0;
        int frame = 0;
        ASSERT_EQ(std::sscanf(lines.c_str() + at, "Sample: timeline x %f on frame %d", &x, &frame), 2);
        EXPECT_EQ(frame % 15, 0);
        const double t = std::fmod(startTime + (frame - startFrame) / 30.0, 3.0);
        const double expected = t <= 1.5 ? 2 * t : 6 - 2 * t; // out at 2 units a second, back the same
        EXPECT_NEAR(x, expected, 2e-3) << "frame " << frame << ", time " << t;
        ++checked;
    }
    EXPECT_EQ(checked, 13u) << lines; // frames 15 to 195
    EXPECT_EQ(timelineLines(Play({"-frames", "200"}).output), lines);
}

// The tone is the first scene's director playing its timeline's audio track through the music
// source: silent until the track's clip starts half a second in (within a frame of that), the
// clip from then on, and silent again once the script sets the mixer's exposed music volume to
// -80 dB on M, within a frame of that.
TEST_F(PlayerProcessTest, TheFirstScenesDirectorPlaysTheToneUntilTheMixerMutesIt)
{
    const fs::path input = bundle.Path() / "mute.input";
    std::ofstream(input) << "150 key m\n";
    const fs::path audio = bundle.Path() / "director.wav";
    const ProcessRun run = Play({"-frames", "200", "-input", input.string(), "-audio-out", audio.string()});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::vector<int> played = LoggedNumbers(run.output, "Sample: music director played at sample ");
    const std::vector<int> muted = LoggedNumbers(run.output, "Sample: music muted at sample ");
    ASSERT_EQ(played.size(), 1u) << run.output;
    ASSERT_EQ(muted.size(), 1u) << run.output;
    const size_t start = size_t(played[0]), mute = size_t(muted[0]);
    const size_t frame = 48000 / 30; // the longest frame of a batch run, in output samples
    const std::vector<float> left = WavLeftChannel(audio);
    ASSERT_GT(left.size(), mute + 2 * frame);
    ASSERT_GT(mute, start + 2 * 48000) << "two seconds of tone to hear";

    size_t firstSound = 0;
    while (firstSound < left.size() && left[firstSound] == 0.0f)
        ++firstSound;
    // The sine's first sample is 0: the clip starts the sample before the first one heard, at
    // most a whole frame after its time (the director starts it on the frame after).
    const size_t clipStart = firstSound - 1;
    EXPECT_GE(clipStart + frame, start + 48000 / 2);
    EXPECT_LE(clipStart, start + 48000 / 2 + frame);

    // The second before the mute holds the tone as the clip file has it, centred.
    std::ifstream clipFile(fs::path(VX_GAMEDATA_DIR) / "audio/sine440.wav", std::ios::binary);
    const std::string clip((std::istreambuf_iterator<char>(clipFile)), std::istreambuf_iterator<char>());
    ASSERT_GT(clip.size(), 44u);
    float tonePeak = 0;
    for (size_t at = 44; at + 2 <= clip.size(); at += 2)
    {
        int16_t v;
        std::memcpy(&v, clip.data() + at, 2);
        tonePeak = std::max(tonePeak, v / 32768.0f);
    }
    const std::vector<float> before(left.begin() + long(mute - 48000), left.begin() + long(mute));
    const auto [crossings, peak] = CrossingsAndPeak(before, 48000);
    EXPECT_NEAR(crossings, 440, 1);
    EXPECT_NEAR(peak, tonePeak * std::cos(float(M_PI) / 4), 0.002f);

    const std::vector<float> after(left.begin() + long(mute + frame), left.end());
    EXPECT_EQ(CrossingsAndPeak(after, after.size()).second, 0.0f);
    EXPECT_EQ(*std::min_element(after.begin(), after.end()), 0.0f);
}

// The music timeline's audio track starts the tone 0.5 s after the timeline's first frame (on the
// audio clock, so to within one mixing block of 1024 samples) and its activation track hides the
// pad from 1 s to 2 s, on the first frames past those times. Two runs write the same file.
TEST_F(PlayerProcessTest, TheMusicTimelineStartsTheToneHalfASecondInAndHidesThePadForASecond)
{
    std::vector<std::string> files;
    std::string log;
    for (int i = 0; i < 2; ++i)
    {
        const fs::path audio = bundle.Path() / ("t" + std::to_string(i) + ".wav");
        const ProcessRun run = Play({"-frames", "120", "-audio-out", audio.string()});
        ASSERT_EQ(run.exitCode, 0) << run.output;
        std::ifstream in(audio, std::ios::binary);
        files.emplace_back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (i == 0)
            log = run.output;
    }
    EXPECT_EQ(files[1], files[0]);

    const size_t at = log.find("Sample: music timeline at ");
    ASSERT_NE(at, std::string::npos) << log;
    double time = 0;
    long long sample = 0;
    ASSERT_EQ(std::sscanf(log.c_str() + at, "Sample: music timeline at %lf s on sample %lld", &time, &sample), 2);
    const double origin = double(sample) - time * 48000.0; // the output sample of the timeline's time 0
    const std::vector<float> left = WavLeftChannel(bundle.Path() / "t0.wav");
    size_t firstSound = 0;
    while (firstSound < left.size() && left[firstSound] == 0.0f)
        ++firstSound;
    ASSERT_LT(firstSound, left.size()) << "no tone";
    EXPECT_NEAR(double(firstSound), origin + 0.5 * 48000.0, 1024.0) << "timeline at " << time << " s on sample " << sample;
    EXPECT_GT(firstSound, 20000u) << "silent before the tone";

    double hidden = 0, shown = 0;
    const size_t h = log.find("Sample: pad hidden at ");
    const size_t w = log.find("Sample: pad shown at ", h == std::string::npos ? 0 : h);
    ASSERT_NE(h, std::string::npos) << log;
    ASSERT_NE(w, std::string::npos) << log;
    ASSERT_EQ(std::sscanf(log.c_str() + h, "Sample: pad hidden at %lf", &hidden), 1);
    ASSERT_EQ(std::sscanf(log.c_str() + w, "Sample: pad shown at %lf", &shown), 1);
    EXPECT_GE(hidden, 1.0);
    EXPECT_LT(hidden, 1.0 + 1.5 / 30);
    EXPECT_GE(shown, 2.0);
    EXPECT_LT(shown, 2.0 + 1.5 / 30);
}

TEST_F(PlayerProcessTest, PlaysTheFramesThenTerminatesWithZero)
{
    std::ofstream(bundle.Path() / "session.txt") << "# no events: the frames run on their own\n";
    const ProcessRun run = Play({"-frames", "30", "-input", (bundle.Path() / "session.txt").string()});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const char* lines[] = {"Built from '", "-> applicationDidFinishLaunching()", "-> applicationDidBecomeActive()", "Initialize engine version: ",
                           "-> applicationWillTerminate()"};
    EXPECT_EQ(FirstMissing(run.output, lines), "") << run.output;
    EXPECT_EQ(run.output.find("intialization failed"), std::string::npos) << run.output;
}

// A run without a window or graphics loads none of the display and sound-device libraries, not
// even by dlopen; one on the OpenGL ES device loads EGL when it starts, which shows the loader's
// report sees the libraries opened on demand.
TEST_F(PlayerProcessTest, OnlyARunThatDrawsLoadsTheDisplayLibraries)
{
    const ProcessRun headless = Play({"-frames", "3"}, {"/usr/bin/env", "LD_DEBUG=files"});
    EXPECT_EQ(headless.exitCode, 0) << headless.output;
    ASSERT_NE(headless.output.find("file=libc.so.6"), std::string::npos) << headless.output;
    for (const char* library : {"libSDL2", "libX11", "libwayland", "libEGL", "libGLES", "libpulse", "libasound", "libsndfile", "libsystemd"})
        EXPECT_EQ(headless.output.find(std::string("file=") + library), std::string::npos) << library;

    std::vector<std::string> drawn = {"/usr/bin/env", "LD_DEBUG=files", VX_BRELLIX_PATH, "-bundle", bundle.String(), "-frames", "3"};
    const ProcessRun drawing = Spawn(drawn, bundle.Path() / "drawn.log");
    EXPECT_EQ(drawing.exitCode, 0) << drawing.output;
    EXPECT_NE(drawing.output.find("file=libEGL.so.1"), std::string::npos) << drawing.output;
    EXPECT_EQ(drawing.output.find("file=libSDL2"), std::string::npos) << drawing.output;
}

// Graphics start-up loads the built-in error shader, whose runtime form stands in for shaders
// the device cannot run; the game's shaders all parse. Data without it says so at start-up on a
// device that draws; without graphics nothing asks for it.
TEST_F(PlayerProcessTest, GraphicsStartUpLoadsTheBuiltinErrorShader)
{
    const ProcessRun run = Play({"-frames", "3"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find("could not be loaded from the resource file"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("WARNING: Shader"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("ERROR: Shader"), std::string::npos) << run.output;

    RebuildDataWith(R"({ "localID": 17, "class": "Shader", "id": "Internal-ErrorShader", "name": "Internal-ErrorShader.shader",
          "fields": { "description": "shaders/Internal-ErrorShader/shader.json" } },)",
                    "", "builtin.json");
    const char* missing = "The resource Internal-ErrorShader.shader could not be loaded from the resource file!";
    const ProcessRun without = PlayInteractive({"-frames", "3"});
    EXPECT_EQ(without.exitCode, 0) << without.output;
    // Each lookup of the missing shader says so: graphics start-up and the error material.
    EXPECT_GE(Count(without.output, missing), 1u) << without.output;
    const ProcessRun withoutGraphics = Play({"-frames", "3"});
    EXPECT_EQ(withoutGraphics.exitCode, 0) << withoutGraphics.output;
    EXPECT_EQ(Count(withoutGraphics.output, missing), 0u) << withoutGraphics.output;
}

// The default Data with the sample input: the scripts find and move objects, resume a
// coroutine, see the input script's touch and key, then load the second scene, in that order.
TEST_F(PlayerProcessTest, SampleScenesRunTheirScriptsWithTheSampleInput)
{
    const ProcessRun run = Play({"-frames", "120", "-input", std::string(VX_GAMEDATA_DIR) + "/input/sample.input"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const char* lines[] = {"Sample: found Mover at (1.0, 0.0, 0.0)",
                           "Sample: coroutine resumed after 1 frame",
                           "Sample: coroutine waited a quarter second",
                           // The engine numbers fingers from 0 and reads positions in pixels from the bottom.
                           "Sample: touch 0 at (240.0, 654.0)",
                           "Sample: space pressed on frame ",
                           "Sample: loading the second scene",
                           "Sample: arrived in scene 1 at (0.0, 5.0, 0.0)"};
    EXPECT_EQ(FirstMissing(run.output, lines), "") << run.output;
    EXPECT_EQ(Count(run.output, "Sample: arrived"), 1u) << run.output;
    EXPECT_EQ(run.output.find("Sample: no Mover"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("is missing!"), std::string::npos) << run.output;
}
// The second scene's managed physics and audio calls with the sample input: the probe finds the
// ground 6.5 below it with the four-argument cast, the chime is scheduled one second ahead and
// the mix starts it at the sample it names, and the tap on the resting box reaches it as a press
// and then a release as a button.
TEST_F(PlayerProcessTest, TheSecondScenesProbeChimeAndBoxWorkThroughTheManagedModules)
{
    const fs::path audio = bundle.Path() / "chime.wav";
    const ProcessRun run = Play({"-frames", "240", "-input", std::string(VX_GAMEDATA_DIR) + "/input/sample.input", "-audio-out", audio.string()});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const char* lines[] = {"Sample: arrived in scene 1", "Sample: box pressed on frame ", "Sample: box released as a button on frame "};
    EXPECT_EQ(FirstMissing(run.output, lines), "") << run.output;
    EXPECT_NE(run.output.find("Sample: ground at 6.50"), std::string::npos) << run.output;
    EXPECT_EQ(Count(run.output, "Sample: box pressed"), 1u) << run.output;
    EXPECT_EQ(Count(run.output, "Sample: box released as a button"), 1u) << run.output;

    const std::string marker = "Sample: scheduled at sample ";
    const size_t at = run.output.find(marker);
    ASSERT_NE(at, std::string::npos) << run.output;
    const size_t start = std::stoul(run.output.substr(at + marker.size()));
    const std::vector<float> left = WavLeftChannel(audio);
    ASSERT_GT(left.size(), start + 48000u);
    // Silent from the scene change (the first scene's tone stops with it) until the chime.
    size_t firstSound = start - 4800;
    while (firstSound < left.size() && left[firstSound] == 0.0f)
        ++firstSound;
    // The sine's own first sample is 0, so the first sound is the one after the start.
    EXPECT_EQ(firstSound, start + 1);
}

// The second scene's pad: its animator runs the pulse clip, whose event reaches the pad's script,
// which sees the held scale in its next update. Both clips play at their own lengths: two idle
// loops of 0.5 s and a pulse of 0.4 s are 42 frames at 30 a second from one pulse to the next.
TEST_F(PlayerProcessTest, TheSecondScenesPadPulsesByItsAnimator)
{
    const ProcessRun run = Play({"-frames", "240", "-input", std::string(VX_GAMEDATA_DIR) + "/input/sample.input"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(Count(run.output, "Sample: pad pulse"), Count(run.output, "Sample: pad pulse, scale 1.500")) << run.output;
    std::vector<int> frames;
    const std::string marker = "Sample: pad pulse, scale 1.500 on frame ";
    for (size_t at = run.output.find(marker); at != std::string::npos; at = run.output.find(marker, at + 1))
        frames.push_back(std::stoi(run.output.substr(at + marker.size())));
    ASSERT_GE(frames.size(), 3u) << run.output;
    // The first three come before the tap that dashes the pad.
    EXPECT_EQ(frames[1] - frames[0], 42) << run.output;
    EXPECT_EQ(frames[2] - frames[1], 42) << run.output;
}

// A tap dashes the second scene's pad: its script sets the animator's "Dash" trigger and bursts
// its particles, then names the state it dashed into by the hash of "Base Layer.Pulse" (the
// CRC-32 of those bytes, 0x5F9BAA5C) with the particles' time since the burst.
TEST_F(PlayerProcessTest, ATapDashesThePadIntoItsPulseWithABurst)
{
    const ProcessRun run = Play({"-frames", "240", "-input", std::string(VX_GAMEDATA_DIR) + "/input/sample.input"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(Count(run.output, "Sample: pad dash on frame "), 1u) << run.output;
    const std::string marker = "Sample: pad dashed into state 1604037212 on frame ";
    const size_t at = run.output.find(marker);
    ASSERT_NE(at, std::string::npos) << run.output;
    const size_t dash = run.output.find("Sample: pad dash on frame ");
    const int dashFrame = std::stoi(run.output.substr(dash + std::strlen("Sample: pad dash on frame ")));
    const int dashedFrame = std::stoi(run.output.substr(at + marker.size()));
    EXPECT_EQ(dashedFrame, dashFrame + 1) << "the animator takes the trigger in the frame of the tap";
    const size_t time = run.output.find("particle time ", at);
    ASSERT_NE(time, std::string::npos);
    const float particleTime = std::stof(run.output.substr(time + std::strlen("particle time ")));
    EXPECT_GT(particleTime, 0.0f) << "the burst started the system";
    EXPECT_LT(particleTime, 0.1f) << "one frame after the burst";
}

// The second scene's event system: vxdata wrote its two UI components from the UI image, and
// the player finds their scripts and runs them every frame with the sample input, quietly.
TEST_F(PlayerProcessTest, TheSecondScenesEventSystemFindsItsScriptsInTheUIImageAndRunsQuietly)
{
    const ProcessRun run = Play({"-frames", "240", "-input", std::string(VX_GAMEDATA_DIR) + "/input/sample.input"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_NE(run.output.find("Sample: arrived in scene 1"), std::string::npos) << run.output;
    // A behaviour whose script class the player cannot find says it "is missing".
    for (const char* trouble : {"is missing", "EventSystem", "InputModule", "ReferenceException", "InvalidCastException", "ArgumentException"})
        EXPECT_EQ(run.output.find(trouble), std::string::npos) << trouble << "\n"
                                                               << run.output;
}

// The second scene's input-kit reader with the sample input: the controller's a 13 and 15 frames
// after the second scene became active and space held from 43 are its only jump presses, each on
// the engine frame the director's space press maps the script's frames to; the stick moves the
// horizontal axis.
TEST_F(PlayerProcessTest, TheInputKitSampleSeesEachPressOnce)
{
    const std::string input = std::string(VX_GAMEDATA_DIR) + "/input/sample.input";
    const ProcessRun run = Play({"-frames", "120", "-input", input});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const size_t space = run.output.find("Sample: space pressed on frame ");
    ASSERT_NE(space, std::string::npos) << run.output;
    const int offset = std::stoi(run.output.substr(space + 31)) - 34;
    const std::vector<int> arrival = LoggedNumbers(run.output, "Input script: scene 'Arrival' active at frame ");
    ASSERT_EQ(arrival.size(), 1u) << run.output;
    std::vector<int> presses = LoggedNumbers(run.output, "Sample: jump pressed on frame ");
    for (int& press : presses)
        press -= offset + arrival[0];
    EXPECT_EQ(presses, (std::vector<int>{13, 15, 43})) << run.output;
    const size_t left = run.output.find("Sample: horizontal -1\n");
    const size_t half = run.output.find("Sample: horizontal 0.5\n");
    const size_t rest = run.output.find("Sample: horizontal 0\n");
    EXPECT_TRUE(left < half && half < rest && rest != std::string::npos) << run.output;
    EXPECT_EQ(Count(run.output, "Sample: horizontal"), 3u) << run.output;
}

// The first scene's immediate-mode GUI panel: its button (GUI pixels 140-340 across, 640-720
// down; view points at half that) is clicked by a tap on it, once, and not by a tap beside it or
// a press dragged off before it lifts; its caption's preferred width is the font's advances.
TEST_F(PlayerProcessTest, TheGUIPanelsButtonIsClickedOnlyByATapOnItAndItsCaptionMeasuresTheFontsAdvances)
{
    const fs::path misses = bundle.Path() / "misses.input";
    std::ofstream(misses) << "10 touch began id=1 x=20 y=20\n12 touch ended id=1 x=20 y=20\n"
                             "20 touch began id=2 x=120 y=340\n22 touch moved id=2 x=300 y=500\n24 touch ended id=2 x=300 y=500\n";
    const ProcessRun missed = Play({"-frames", "30", "-input", misses.string()});
    ASSERT_EQ(missed.exitCode, 0) << missed.output;
    EXPECT_EQ(Count(missed.output, "Sample: GUI button clicked"), 0u) << missed.output;

    const fs::path tap = bundle.Path() / "tap.input";
    std::ofstream(tap) << "10 touch began id=1 x=120 y=340\n12 touch ended id=1 x=120 y=340\n";
    const ProcessRun run = Play({"-frames", "30", "-input", tap.string()});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(Count(run.output, "Sample: GUI button clicked"), 1u) << run.output;
    const size_t width = run.output.find("Sample: GUI caption width ");
    ASSERT_NE(width, std::string::npos) << run.output;
    ReferenceFace face;
    ASSERT_TRUE(face.Loaded());
    float advances = 0;
    for (char c : std::string("Play"))
        advances += face.Advance(uint32_t(c), 16);
    EXPECT_NEAR(std::stof(run.output.substr(width + 26)), advances, 0.5f) << run.output;
}

// A prefab among the second scene's assets, held only by a spawner's script field, outlives the
// asset collection that runs as the scene becomes active, whole: its transform too, which the
// collection once freed under a live game object, so the clones had no transform (or the clone
// read freed memory). The spawner clones it twice on start.
TEST_F(PlayerProcessTest, APrefabHeldByAScriptFieldIsClonedWholeAfterTheSceneSwitchCollection)
{
    RebuildDataWith({
        SourceEdit{"project.json", R"(        { "class": "MonoScript", "id": "guiPanelScript")",
                   R"(        { "class": "MonoScript", "id": "spawnerScript", "name": "SampleSpawner",
          "fields": { "m_ClassName": "SampleSpawner", "m_Namespace": "Brellix.Samples", "m_AssemblyName": "Brellix.Samples.dll" } },
        { "class": "MonoScript", "id": "guiPanelScript")"},
        SourceEdit{"levels/arrival.json", "{\n    \"objects\": [\n",
                   R"({
    "assets": [ { "class": "GameObject", "id": "crate", "name": "Crate", "fields": { "m_IsActive": true },
                  "components": [ { "class": "Transform" } ] } ],
    "objects": [
        { "name": "Spawner", "fields": { "m_IsActive": true }, "components": [ { "class": "Transform" },
          { "class": "MonoBehaviour", "fields": { "m_Enabled": true, "m_Script": { "$ref": "global:spawnerScript" }, "prefab": { "$ref": "crate" } } } ] },
)"},
    });
    const ProcessRun run = Play({"-frames", "60", "-input", std::string(VX_GAMEDATA_DIR) + "/input/sample.input"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const size_t collected = run.output.find("unused Assets to reduce memory usage");
    const size_t arrived = run.output.find("Input script: scene 'Arrival' active");
    ASSERT_NE(collected, std::string::npos) << run.output;
    ASSERT_NE(arrived, std::string::npos) << run.output;
    EXPECT_EQ(Count(run.output, "Sample: spawned Crate(Clone) as object "), 2u) << run.output;
    EXPECT_GT(run.output.find("Sample: spawned Crate(Clone)"), collected) << "the clones are made after the collection";
}

// The tween scene alone: its script moves the cube with the tweening kit's bounce-out over a
// second at 60 frames a second (6.125 = 8 x 0.765625 half-way), and the tween of a cube it
// destroys mid-way ends without a line in the log.
TEST_F(PlayerProcessTest, TheTweenSampleMovesItsCubeOnTheEaseAndADestroyedCubesTweenEndsQuietly)
{
    RebuildDataWith({SourceEdit{"project.json", R"("scenes": ["Levels/Boot", "Levels/Arrival"])", R"("scenes": ["Levels/Tween"])"},
                     SourceEdit{"project.json", R"("scenes": ["levels/boot.json", "levels/arrival.json"])", R"("scenes": ["levels/tween.json"])"}});
    const ProcessRun run = Play({"-frames", "100"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const char* lines[] = {"Sample: tween x 6.125000 at 0.50 s", "Sample: tween x 8.000000 at 1.00 s"};
    EXPECT_EQ(FirstMissing(run.output, lines), "") << run.output;
    for (const char* trouble : {"ReferenceException", "destroyed cube's tween", "TweenKit"})
        EXPECT_EQ(run.output.find(trouble), std::string::npos) << trouble << "\n"
                                                               << run.output;
}

// The sample data played as `make run` plays it, headless and on the OpenGL ES device: the
// engine's own checks (its "Internal:" lines, such as memory held too long) find nothing.
TEST_F(PlayerProcessTest, ARunOfTheSampleDataLogsNoInternalError)
{
    const std::vector<std::string> session = {"-frames", "300", "-input", std::string(VX_GAMEDATA_DIR) + "/input/sample.input"};
    for (const ProcessRun& run : {Play(session), PlayInteractive(session)})
    {
        EXPECT_EQ(run.exitCode, 0) << run.output;
        EXPECT_EQ(run.output.find("Internal:"), std::string::npos) << run.output;
    }
}

// The playable classes, the director, the sample provider's entry points and every other class
// and method that the engine's class tables name are all there to find.
TEST_F(PlayerProcessTest, StartUpFindsThePlayableClassesTheEngineLooksUp)
{
    const ProcessRun run = Play({"-frames", "2"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    const std::string core = "[VexalEngine.CoreModule.dll]VexalEngine.Playables.";
    std::vector<std::string> absent;
    for (const char* type : {"PlayableAsset", "PlayableBehaviour", "PlayableOutput", "ScriptPlayableOutput", "INotificationReceiver"})
        absent.push_back("Unable to find type " + core + type);
    for (const char* method : {"OnGraphStart", "OnGraphStop", "OnPlayableCreate", "OnPlayableDestroy", "OnBehaviourPlay", "OnBehaviourPause", "PrepareFrame", "ProcessFrame"})
        absent.push_back(std::string("Unable to find method ") + method + " in " + core + "IPlayableBehaviour");
    for (const char* method : {"Internal_CreatePlayable", "Internal_GetPlayableAssetDuration"})
        absent.push_back(std::string("Unable to find method ") + method + " in " + core + "PlayableAsset");
    absent.push_back("Unable to find type [VexalEngine.DirectorModule.dll]VexalEngine.Playables.PlayableDirector");
    for (const char* method : {"InvokeSampleFramesAvailable", "InvokeSampleFramesOverflow"})
        absent.push_back(std::string("Unable to find method ") + method + " in [VexalEngine.AudioModule.dll]VexalEngine.Experimental.Audio.AudioSampleProvider");
    for (const char* type : {"AudioClipPlayable", "AudioMixerPlayable", "AudioPlayableOutput"})
        absent.push_back(std::string("Unable to find type [VexalEngine.AudioModule.dll]VexalEngine.Audio.") + type);
    absent.push_back("Unable to find type [VexalEngine.AnimationModule.dll]");
    absent.push_back("Unable to find method OnInvalidateOverrideController");
    absent.push_back("Unable to find type [VexalEngine.ParticleSystemModule.dll]");
    for (const std::string& line : absent)
        EXPECT_EQ(run.output.find(line), std::string::npos) << line;
    // Nor any other class or method of the engine's tables.
    EXPECT_EQ(run.output.find("Unable to find "), std::string::npos) << run.output;
}

// A script's exception reaches the log with its type, its message and the script's frame, and
// the engine's stack-text, stream, snapshot and player-connection entry points, and the analytics,
// web-request and video modules' notification receivers and the Game Center platform, are found at start-up.
TEST_F(PlayerProcessTest, AThrowingScriptsExceptionIsLoggedWithItsTypeMessageAndFrame)
{
    std::ofstream(bundle.Path() / "session.input") << "3 key f\n";
    const ProcessRun run = Play({"-frames", "6", "-input", (bundle.Path() / "session.input").string()});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(Count(run.output, "InvalidOperationException: Sample: the director was asked to fail"), 1u) << run.output;
    EXPECT_NE(run.output.find("SampleDirector.Update ()"), std::string::npos) << run.output;
    for (const char* lookup : {"in [VexalEngine.CoreModule.dll]VexalEngine.StackTraceUtility", "in [VexalEngine.CoreModule.dll]VexalEngine.ManagedStreamHelpers",
                               "in [VexalEngine.CoreModule.dll]VexalEngine.Profiling.Memory.Experimental.MemoryProfiler",
                               "in [VexalEngine.CoreModule.dll]VexalEngine.Networking.PlayerConnection.PlayerConnection",
                               "[VexalEngine.VexalAnalyticsModule.dll]", "[VexalEngine.VexalWebRequestModule.dll]", "[VexalEngine.VideoModule.dll]",
                               "[VexalEngine.GameCenterModule.dll]"})
        EXPECT_EQ(run.output.find(lookup), std::string::npos) << lookup;
}

// The pantry shelf is a script asset whose dictionary and interface-typed field the engine does
// not store: the data tool's write keeps them in the asset's serialization record (its plain
// arrays are stored empty), and the player's load brings both back through it.
TEST_F(PlayerProcessTest, AShelfAssetComesBackWithTheMembersOnlyItsRecordKeeps)
{
    const ProcessRun run = Play({"-frames", "3"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(Count(run.output, "Sample: shelf holds 3 apples and 5 pears, tools hammer and saw"), 1u) << run.output;
    EXPECT_NE(run.output.find("Brellix.Samples.SampleShelfReader:Start () (at ../../Samples/SampleScripts.cpp:"), std::string::npos) << run.output;
}

// The lines of a source file of the samples, numbered from 1 at index 1.
std::vector<std::string> SampleSourceLines(const std::string& file)
{
    std::ifstream in(fs::path(VX_GAMEDATA_DIR).parent_path() / file);
    std::vector<std::string> lines{""};
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    return lines;
}

// Each logged frame of a sample script's method names a line inside that method's body, also
// where the call that logs went through helpers inlined into it.
TEST_F(PlayerProcessTest, LoggedSampleFramesNameLinesInsideTheirMethods)
{
    const ProcessRun run = Play({"-frames", "3"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const std::string head = "Brellix.Samples.", at = " () (at ../../Samples/";
    size_t checked = 0;
    for (size_t start = run.output.find(head); start != std::string::npos; start = run.output.find(head, start + 1))
    {
        const size_t colon = run.output.find(':', start), open = run.output.find(at, start), end = run.output.find(')', open + at.size());
        if (colon == std::string::npos || open == std::string::npos || end == std::string::npos || run.output.find('\n', start) < end)
            continue;
        const std::string klass = run.output.substr(start + head.size(), colon - start - head.size());
        const std::string method = run.output.substr(colon + 1, open - colon - 1);
        const std::string location = run.output.substr(open + at.size(), end - open - at.size());
        const size_t split = location.rfind(':');
        const std::string file = location.substr(0, split);
        const int line = std::atoi(location.c_str() + split + 1);
        const std::vector<std::string> lines = SampleSourceLines(file);
        // The definition starts a line at the margin; its body ends at the first closing brace there.
        size_t first = 0;
        for (size_t i = 1; i < lines.size() && first == 0; ++i)
            if (!lines[i].empty() && lines[i][0] != ' ' && lines[i].find(klass + "::" + method + "(") != std::string::npos)
                first = i;
        ASSERT_NE(first, 0u) << klass << "::" << method << " in " << file;
        size_t last = first;
        while (last + 1 < lines.size() && lines[last] != "}")
            ++last;
        EXPECT_GT(size_t(line), first) << klass << ":" << method << " at " << location;
        EXPECT_LT(size_t(line), last) << klass << ":" << method << " at " << location;
        ++checked;
    }
    EXPECT_GE(checked, 3u) << run.output;
}

// The sample scenes keep their progress in a save file under the persistent data path: the
// director counts the runs, the arrival marks itself; the next run reads what the last one wrote.
TEST_F(PlayerProcessTest, TheSampleProgressSaveIsWrittenByOneRunAndReadByTheNext)
{
    const fs::path save = bundle.Path() / "home" / "data" / "brellix" / "Documents" / "sample-progress.sav";
    ASSERT_FALSE(fs::exists(save));
    const std::vector<std::string> session = {"-frames", "120", "-input", std::string(VX_GAMEDATA_DIR) + "/input/sample.input"};
    const ProcessRun first = Play(session);
    EXPECT_EQ(first.exitCode, 0) << first.output;
    EXPECT_EQ(Count(first.output, "Sample: progress runs 1"), 1u) << first.output;
    ASSERT_TRUE(fs::exists(save)) << first.output;
    const ProcessRun second = Play(session);
    EXPECT_EQ(second.exitCode, 0) << second.output;
    EXPECT_EQ(Count(second.output, "Sample: progress runs 2"), 1u) << second.output;
    // The visits record beside it: a dictionary of both scripts' counts and a list of their starts.
    const fs::path visits = save.parent_path() / "sample-visits.sav";
    EXPECT_TRUE(fs::exists(visits));
    EXPECT_EQ(Count(first.output, "Sample: director visits 1, starts saved 1"), 1u) << first.output;
    EXPECT_EQ(Count(first.output, "Sample: arrival visits 1, starts saved 2"), 1u) << first.output;
    EXPECT_EQ(Count(second.output, "Sample: director visits 2, starts saved 3"), 1u) << second.output;
    EXPECT_EQ(Count(second.output, "Sample: arrival visits 2, starts saved 4"), 1u) << second.output;
#ifdef VX_VXSAVE_PATH
    const ProcessRun dump = Spawn({VX_VXSAVE_PATH, "dump", save.string()}, bundle.Path() / "dump.log", Streams::kSeparate);
    EXPECT_EQ(dump.exitCode, 0) << dump.errors;
    // The inspector does not hold the samples' types, so it cannot name the record's.
    EXPECT_EQ(dump.output, "UnnamedReferenceNodeStart type=unresolved id=0\n"
                           "  NamedInt32 \"runs\" 2\n"
                           "  NamedBoolean \"arrived\" true\n"
                           "  NamedSingle \"bestTime\" 0.25\n"
                           "  NamedString \"note\" \"arrival\"\n"
                           "NodeEnd\n")
        << dump.output;
#endif
}

// A progress save cut short cannot be read whole: both scenes' scripts log it, naming the file
// and the byte where its data ends, and leave it as it is instead of saving a fresh record over it.
TEST_F(PlayerProcessTest, ACutProgressSaveIsReportedAndNotSavedOver)
{
    const fs::path save = bundle.Path() / "home" / "data" / "brellix" / "Documents" / "sample-progress.sav";
    const std::vector<std::string> session = {"-frames", "120", "-input", std::string(VX_GAMEDATA_DIR) + "/input/sample.input"};
    const ProcessRun first = Play(session);
    ASSERT_EQ(first.exitCode, 0) << first.output;
    std::ifstream in(save, std::ios::binary);
    const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    in.close();
    ASSERT_GT(whole.size(), 20u);
    // Without its last byte, the end of the record's node.
    const std::string cut = whole.substr(0, whole.size() - 1);
    std::ofstream(save, std::ios::binary | std::ios::trunc) << cut;

    const ProcessRun second = Play(session);
    EXPECT_EQ(second.exitCode, 0) << second.output;
    std::ifstream after(save, std::ios::binary);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(after)), std::istreambuf_iterator<char>()), cut);
    EXPECT_EQ(Count(second.output, "Sample: progress runs"), 0u) << second.output;
    EXPECT_EQ(Count(second.output, "sample-progress.sav cannot be read, so it is kept as it is"), 2u) << second.output;
    EXPECT_EQ(Count(second.output, "The data ends at byte " + std::to_string(cut.size())), 2u) << second.output;
    // The visits save beside it is whole, and goes on counting.
    EXPECT_EQ(Count(second.output, "Sample: director visits 2, starts saved 3"), 1u) << second.output;
}

// Player settings that turn on the new input system's back end publish the devices.
TEST_F(PlayerProcessTest, TheNewInputBackEndStartsWhenThePlayerSettingsAskForIt)
{
    RebuildDataWith("{ \"class\": \"PlayerSettings\", \"fields\": { ",
                    "{ \"class\": \"PlayerSettings\", \"fields\": { \"enableNativePlatformBackendsForNewInputSystem\": true, ");
    if (HasFatalFailure())
        return;

    std::ofstream(bundle.Path() / "session.txt") << "2 controller connect id=1\n3 controller button id=1 name=a value=1\n4 touch began id=1 x=10 y=10\n"
                                                    "5 controller motion id=1 gravity=0,-1,0\n6 controller disconnect id=1\n";
    const ProcessRun run = Play({"-frames", "20", "-input", (bundle.Path() / "session.txt").string()});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(Count(run.output, "New input system (experimental) initialized"), 1u) << run.output;
    EXPECT_EQ(run.output.find("Could not initialize new input system"), std::string::npos) << run.output;
}

// Every service the player expects is installed by its start-up, except those docs/LIMITS.md
// names as not built yet.
TEST_F(PlayerProcessTest, TheAbsentServicesAreExactlyThoseTheDocsListAsNotBuilt)
{
    const std::set<std::string> listed = ServicesTheDocsListAsNotBuilt();
    ASSERT_FALSE(listed.empty()) << "docs/LIMITS.md has no \"Services not built\" section with bullets";
    const ProcessRun run = Play({"-frames", "3", "-service-report"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    ASSERT_FALSE(ServiceReportLines(run.output).empty()) << run.output;
    const std::set<std::string> absent = AbsentServices(run.output);
    for (const std::string& name : absent)
        if (!listed.count(name))
            ADD_FAILURE() << "absent at start-up but not listed in docs/LIMITS.md's \"Services not built\": " << name;
    for (const std::string& name : listed)
        if (!absent.count(name))
            ADD_FAILURE() << "listed in docs/LIMITS.md's \"Services not built\" but not reported absent (installed, or no such service): " << name;
}

// The log, the service report with it, goes to standard error: standard output is left for what
// a command is asked to print.
TEST_F(PlayerProcessTest, TheLogGoesToStandardErrorAndStandardOutputStaysEmpty)
{
    const ProcessRun run = Play({"-frames", "3", "-service-report"}, {}, Streams::kSeparate);
    EXPECT_EQ(run.exitCode, 0) << run.errors;
    EXPECT_EQ(run.output, "");
    EXPECT_NE(run.errors.find("Built from '"), std::string::npos) << run.errors;
    EXPECT_FALSE(ServiceReportLines(run.errors).empty()) << run.errors;
}

// Only the switch asks for the report, even of a development build (the game's Data is one),
// and it comes once.
TEST_F(PlayerProcessTest, TheServiceReportComesOnceAndOnlyWithTheSwitch)
{
    const ProcessRun plain = Play({"-frames", "3"});
    EXPECT_EQ(plain.exitCode, 0) << plain.output;
    EXPECT_TRUE(ServiceReportLines(plain.output).empty()) << plain.output;

    const std::vector<std::string> asked = ServiceReportLines(Play({"-frames", "3", "-service-report"}).output);
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(std::set<std::string>(asked.begin(), asked.end()).size(), asked.size()) << "a line came twice";
}
std::vector<std::string> FrameFiles(const fs::path& folder)
{
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string ReadBytes(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The default screen is 375 x 667 points at scale 2, portrait: the main view's pixels.
constexpr uint32_t kScreenWidth = 750, kScreenHeight = 1334;

DecodedPng PlayerProcessTest::CaptureSecondFrame()
{
    const fs::path folder = bundle.Path() / "capture";
    const ProcessRun run = PlayInteractive({"-frames", "2", "-capture", folder.string(), "-capture-frames", "2"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    DecodedPng frame = DecodePng(folder / "frame-000002.png");
    EXPECT_EQ(frame.width, kScreenWidth);
    EXPECT_EQ(frame.height, kScreenHeight);
    return frame;
}

// `-screen` sets the view: the surface, and so each captured frame, is its size times its
// scale. The switch after `-random-seed`'s value is read too (it was once skipped).
TEST_F(PlayerProcessTest, TheScreenSwitchSizesTheView)
{
    struct Case
    {
        const char* screen;
        uint32_t width, height;
    } cases[] = {{"480x270@1", 480, 270}, {"200x100@2", 400, 200}, {"64x96", 64, 96}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.screen);
        const fs::path folder = bundle.Path() / "screen";
        fs::remove_all(folder);
        const ProcessRun run = PlayInteractive({"-random-seed", "1", "-screen", c.screen, "-frames", "2", "-capture", folder.string(), "-capture-frames", "2"});
        EXPECT_EQ(run.exitCode, 0) << run.output;
        const DecodedPng frame = DecodePng(folder / "frame-000002.png");
        EXPECT_EQ(frame.width, c.width);
        EXPECT_EQ(frame.height, c.height);
    }
}

// Each channel of the pixels at the left edge, the middle and the right edge of the given rows
// against the colour as 8-bit values, within the tolerance.
void ExpectPixels(const DecodedPng& frame, const float (&color)[4], std::initializer_list<uint32_t> rows, int tolerance)
{
    if (frame.rgba.size() != size_t(kScreenWidth) * kScreenHeight * 4)
        return; // the capture's own checks failed already
    for (uint32_t y : rows)
        for (uint32_t x : {0u, kScreenWidth / 2, kScreenWidth - 1})
        {
            const uint8_t* p = &frame.rgba[(size_t(y) * kScreenWidth + x) * 4];
            for (int c = 0; c < 4; ++c)
                EXPECT_NEAR(int(p[c]), int(std::lround(color[c] * 255.0f)), tolerance) << x << "," << y << " channel " << c;
        }
}

TEST_F(PlayerProcessTest, CaptureWritesOneDecodableFramePerPresentTheSameOnEveryRun)
{
    const fs::path first = bundle.Path() / "capture-a", second = bundle.Path() / "capture-b";
    const ProcessRun run = PlayInteractive({"-frames", "4", "-capture", first.string()});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(Count(run.output, "OPENGL LOG: Creating OpenGL ES 3."), 1u) << run.output;
    EXPECT_NE(run.output.find("Context level  <OpenGL ES 3.0>"), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Renderer: "), std::string::npos) << run.output;
    EXPECT_NE(run.output.find("Version:  OpenGL ES 3"), std::string::npos) << run.output;
    // Frame 0 is the frame the view fills before the display link's first tick.
    const std::vector<std::string> expected = {"frame-000000.png", "frame-000001.png", "frame-000002.png", "frame-000003.png", "frame-000004.png"};
    ASSERT_EQ(FrameFiles(first), expected);
    for (const std::string& name : expected)
    {
        const DecodedPng frame = DecodePng(first / name);
        EXPECT_EQ(frame.width, kScreenWidth) << name;
        EXPECT_EQ(frame.height, kScreenHeight) << name;
        EXPECT_EQ(frame.rgba.size(), size_t(kScreenWidth) * kScreenHeight * 4) << name;
    }

    ASSERT_EQ(PlayInteractive({"-frames", "4", "-capture", second.string()}).exitCode, 0);
    ASSERT_EQ(FrameFiles(second), expected);
    for (const std::string& name : expected)
        EXPECT_EQ(ReadBytes(first / name), ReadBytes(second / name)) << name;
}

// ---- the sample scenes' frames ----

// The second scene's camera sees its origin at the screen's centre, 50 pixels a unit, over a
// dark blue screen; its bodies are white squares tinted per body.
constexpr float kArrivalPixelsPerUnit = 50;
constexpr uint8_t kArrivalBackground[3] = {0, 0, 51}, kGroundGrey[3] = {128, 128, 128}, kBoxRed[3] = {255, 0, 0}, kPendulumYellow[3] = {255, 255, 0};

struct WorldPoint
{
    float x, y;
};

// The colour of the pixel whose centre sees the world point, as "r,g,b".
std::string ArrivalPixel(const DecodedPng& frame, WorldPoint p)
{
    const int x = int(std::floor(kScreenWidth / 2.0f + p.x * kArrivalPixelsPerUnit));
    const int y = int(std::floor(kScreenHeight / 2.0f - p.y * kArrivalPixelsPerUnit));
    if (frame.rgba.size() != size_t(kScreenWidth) * kScreenHeight * 4 || x < 0 || y < 0 || x >= int(kScreenWidth) || y >= int(kScreenHeight))
        return "outside";
    const uint8_t* c = &frame.rgba[(size_t(y) * kScreenWidth + size_t(x)) * 4];
    return std::to_string(c[0]) + "," + std::to_string(c[1]) + "," + std::to_string(c[2]);
}

// Each channel within one of the colour (0.5 of 255 may round either way).
testing::AssertionResult ShowsColour(const DecodedPng& frame, WorldPoint p, const uint8_t (&colour)[3])
{
    const std::string seen = ArrivalPixel(frame, p);
    int c[3] = {-9, -9, -9};
    std::sscanf(seen.c_str(), "%d,%d,%d", &c[0], &c[1], &c[2]);
    for (int i = 0; i < 3; ++i)
        if (std::abs(c[i] - colour[i]) > 1)
            return testing::AssertionFailure() << "(" << p.x << ", " << p.y << ") shows " << seen;
    return testing::AssertionSuccess();
}

// Where the script of `what` ("box", "pendulum") reported its body on the frame.
bool LoggedPosition(const std::string& log, const char* what, int32_t frame, WorldPoint& out)
{
    const std::string tail = ") on frame " + std::to_string(frame) + "\n";
    const std::string head = std::string("Sample: ") + what + " at (";
    for (size_t at = log.find(head); at != std::string::npos; at = log.find(head, at + 1))
    {
        const size_t end = log.find('\n', at);
        if (end == std::string::npos || log.compare(end - tail.size() + 1, tail.size(), tail) != 0)
            continue;
        float z = 0;
        return std::sscanf(log.c_str() + at + head.size(), "%f, %f, %f", &out.x, &out.y, &z) == 3;
    }
    return false;
}

// The sample input first presses space before display-link frame S and the director logs the engine's
// frame count of that press: the difference maps the scripts' frames to the captured ones.
TEST_F(PlayerProcessTest, TheSampleFramesFollowTheSecondSceneAndItsSwingingPendulum)
{
    const std::string input = std::string(VX_GAMEDATA_DIR) + "/input/sample.input";
    int32_t spaceBefore = -1;
    std::ifstream script(input);
    for (std::string line; std::getline(script, line);)
        if (spaceBefore < 0 && line.ends_with(" key space"))
            spaceBefore = std::stoi(line);
    ASSERT_GT(spaceBefore, 0);
    const fs::path folder = bundle.Path() / "capture";
    const ProcessRun run = PlayInteractive({"-frames", "125", "-input", input, "-capture", folder.string(), "-capture-frames", "30,52-64,112-124"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const size_t pressed = run.output.find("Sample: space pressed on frame ");
    ASSERT_NE(pressed, std::string::npos) << run.output;
    const int32_t offset = std::stoi(run.output.substr(pressed + 31)) - spaceBefore;
    auto captured = [&](int32_t scriptFrame) {
        char name[32];
        std::snprintf(name, sizeof name, "frame-%06d.png", int(scriptFrame - offset));
        return DecodePng(folder / name);
    };
    WorldPoint swing[2], box;
    ASSERT_TRUE(LoggedPosition(run.output, "pendulum", 60, swing[0])) << run.output;
    ASSERT_TRUE(LoggedPosition(run.output, "pendulum", 120, swing[1])) << run.output;
    ASSERT_TRUE(LoggedPosition(run.output, "box", 120, box)) << run.output;
    // The squares are half a unit wide: each centre lies outside the other frame's square.
    ASSERT_GT(std::hypot(swing[0].x - swing[1].x, swing[0].y - swing[1].y), 0.36f);

    const DecodedPng before = DecodePng(folder / "frame-000030.png");
    const DecodedPng after[2] = {captured(60), captured(120)};
    const WorldPoint ground{-6.5f, -2.0f}, sky{6.5f, 10.0f};
    for (const WorldPoint& p : {ground, sky})
        EXPECT_NE(ArrivalPixel(before, p), ArrivalPixel(after[0], p)) << "the first scene's frame, before the load";
    for (int i = 0; i < 2; ++i)
    {
        SCOPED_TRACE(i == 0 ? "frame 60" : "frame 120");
        EXPECT_TRUE(ShowsColour(after[i], ground, kGroundGrey));
        EXPECT_TRUE(ShowsColour(after[i], sky, kArrivalBackground));
        EXPECT_TRUE(ShowsColour(after[i], swing[i], kPendulumYellow));
        EXPECT_TRUE(ShowsColour(after[i], swing[1 - i], kArrivalBackground)) << "the other frame's pendulum";
    }
    EXPECT_TRUE(ShowsColour(after[1], box, kBoxRed));
}

// ---- replaying a scripted session ----

// The sample scenes load each other asynchronously: the tap and space key leave the first, the
// b key leaves the second, and the first scene, active again, is left the same way for the
// second scene's second activation. Each stretch counts from the activation before it.
constexpr char kReplaySession[] = "30 touch began id=1 x=120 y=340\n"
                                  "32 touch ended id=1 x=120 y=340\n"
                                  "34 key space\n"
                                  "wait scene Arrival timeout=200\n"
                                  "+10 capture arrival\n"
                                  "+20 key b\n"
                                  "wait scene Boot timeout=200\n"
                                  "+4 capture boot\n"
                                  "+20 touch began id=1 x=120 y=340\n"
                                  "+22 touch ended id=1 x=120 y=340\n"
                                  "+24 key space\n"
                                  "wait scene Arrival timeout=200\n"
                                  "+6 capture again\n";

struct Replay
{
    ProcessRun run;
    fs::path folder;
};

// The log without what differs between identical runs: times measured on the machine's clock,
// addresses, the run's own folder (named in its paths), and a sanitizer's report at exit.
std::string WithoutTimings(const std::string& log, const fs::path& folder)
{
    // The report's line of dashes comes before its heading.
    const size_t report = log.find("\nSuppressions used:");
    std::stringstream in(report == std::string::npos ? log : log.substr(0, log.rfind('\n', report - 1))), out;
    for (std::string line; std::getline(in, line);)
    {
        for (size_t at = line.find(folder.string()); at != std::string::npos; at = line.find(folder.string(), at))
            line.replace(at, folder.string().size(), "RUN");
        if (line.find(" ms") == std::string::npos && line.find("0x") == std::string::npos && line.find("Context handle") == std::string::npos)
            out << line << '\n';
    }
    return out.str();
}

class ReplayProcessTest : public PlayerProcessTest
{
protected:
    void SetUp() override
    {
        PlayerProcessTest::SetUp();
        std::ofstream(bundle.Path() / "session.input") << kReplaySession;
    }
    // An interactive run of the session in a folder of its own (its save files under its own
    // home), keeping only the named captures.
    Replay PlaySession(const std::string& name, std::vector<std::string> launcher = {})
    {
        Replay replay{{}, bundle.Path() / name};
        fs::create_directories(replay.folder);
        std::vector<std::string> args = launcher;
        for (const std::string& a : {std::string(VX_BRELLIX_PATH), std::string("-bundle"), bundle.String(), std::string("-frames"), std::string("120"),
                                     std::string("-input"), (bundle.Path() / "session.input").string(), std::string("-capture"), (replay.folder / "capture").string(),
                                     std::string("-capture-frames"), std::string("none"), std::string("-audio-out"), (replay.folder / "run.wav").string(),
                                     std::string("-random-seed"), std::string("1")})
            args.push_back(a);
        replay.run = Spawn(args, replay.folder / "player.log");
        return replay;
    }
};

// The same session replays exactly, on one core or eight: the same log (but for times), frames,
// sound and saves; each wait is met on the frame it logs, and what follows it lands that many
// frames later; the second scene's second activation meets the last wait.
TEST_F(ReplayProcessTest, ASessionReplaysTheSameOnEveryRunAndCoreCount)
{
    const Replay first = PlaySession("first");
    ASSERT_EQ(first.run.exitCode, 0) << first.run.output;
    const std::string& log = first.run.output;
    const std::vector<int> back = LoggedNumbers(log, "Input script: scene 'Boot' active at frame ");
    const std::vector<int> arrivals = LoggedNumbers(log, "Input script: scene 'Arrival' active at frame ");
    ASSERT_EQ(back.size(), 1u) << log;
    ASSERT_EQ(arrivals.size(), 2u) << log;
    EXPECT_TRUE(arrivals[0] > 34 && back[0] > arrivals[0] + 20 && arrivals[1] > back[0] + 24) << log;
    // The engine counts frames from its own start: the first space press maps the two counts.
    const std::vector<int> spaces = LoggedNumbers(log, "Sample: space pressed on frame ");
    const std::vector<int> leaving = LoggedNumbers(log, "Sample: loading the first scene back on frame ");
    ASSERT_EQ(spaces.size(), 2u) << log;
    ASSERT_EQ(leaving.size(), 1u) << log;
    const int offset = spaces[0] - 34;
    EXPECT_EQ(leaving[0] - offset, arrivals[0] + 20) << log;
    EXPECT_EQ(spaces[1] - offset, back[0] + 24) << log;
    EXPECT_EQ(Count(log, "Sample: random "), 2u) << log;
    EXPECT_EQ(Count(log, "Sample: arrived in scene 1"), 2u) << log;
    EXPECT_EQ(FrameFiles(first.folder / "capture"), (std::vector<std::string>{"again.png", "arrival.png", "boot.png"}));
    // The second scene's camera clears to dark blue, the first scene's does not.
    const WorldPoint sky{6.5f, 10.0f};
    EXPECT_TRUE(ShowsColour(DecodePng(first.folder / "capture/arrival.png"), sky, kArrivalBackground));
    EXPECT_TRUE(ShowsColour(DecodePng(first.folder / "capture/again.png"), sky, kArrivalBackground));
    EXPECT_FALSE(ShowsColour(DecodePng(first.folder / "capture/boot.png"), sky, kArrivalBackground));

    const fs::path saves = "home/data/brellix/Documents";
    for (const auto& [name, launcher] : {std::pair<std::string, std::vector<std::string>>{"second", {}},
                                         {"one-core", {"/usr/bin/taskset", "-c", "0"}},
                                         {"eight-cores", {"/usr/bin/taskset", "-c", "0-7"}}})
    {
        SCOPED_TRACE(name);
        const Replay again = PlaySession(name, launcher);
        ASSERT_EQ(again.run.exitCode, 0) << again.run.output;
        EXPECT_EQ(WithoutTimings(again.run.output, again.folder), WithoutTimings(log, first.folder));
        ASSERT_EQ(FrameFiles(again.folder / "capture"), FrameFiles(first.folder / "capture"));
        for (const std::string& file : FrameFiles(first.folder / "capture"))
            EXPECT_EQ(ReadBytes(again.folder / "capture" / file), ReadBytes(first.folder / "capture" / file)) << file;
        EXPECT_EQ(ReadBytes(again.folder / "run.wav"), ReadBytes(first.folder / "run.wav"));
        for (const char* save : {"sample-progress.sav", "sample-visits.sav"})
            EXPECT_EQ(ReadBytes(again.folder / saves / save), ReadBytes(first.folder / saves / save)) << save;
    }
    EXPECT_GT(ReadBytes(first.folder / "run.wav").size(), 44u);
}

// The director's first random draw follows the seed: the same seed, the same draw.
TEST_F(PlayerProcessTest, TheRandomSeedFixesTheEnginesDraws)
{
    auto draw = [&](const char* seed) {
        const ProcessRun run = Play({"-frames", "2", "-random-seed", seed});
        EXPECT_EQ(run.exitCode, 0) << run.output;
        const size_t at = run.output.find("Sample: random 0.");
        EXPECT_NE(at, std::string::npos) << run.output;
        return at == std::string::npos ? std::string() : run.output.substr(at, run.output.find('\n', at) - at);
    };
    const std::string one = draw("1");
    EXPECT_EQ(one.size(), std::string("Sample: random 0.123456").size()) << one;
    EXPECT_EQ(draw("1"), one);
    EXPECT_NE(draw("2"), one);
}

// A wait whose scene never comes ends the run with 1 after its timeout, or at the end of the
// run without one, naming the scene and the frame; a malformed new line stops the run first.
TEST_F(PlayerProcessTest, AScriptThatCannotGoOnEndsTheRunWithOne)
{
    const struct
    {
        const char* script;
        const char* message;
    } cases[] = {
        {"2 key a\nwait scene Nowhere timeout=5\n+1 key b\n", "Input script: still waiting for scene 'Nowhere' at frame 5"},
        {"wait scene Nowhere\n", "Input script: still waiting for scene 'Nowhere' at frame 40"},
        {"1 key a\nwait scene Arrival\n\n3 key b\n", "session.input:4: after a wait, stamps are +N"},
        {"+3 key b\n", "session.input:1: a +N stamp counts from a wait"},
        {"1 capture ../../up\n", "session.input:1: capture needs one file name"},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.script);
        std::ofstream(bundle.Path() / "session.input") << c.script;
        const ProcessRun run = Play({"-frames", "40", "-input", (bundle.Path() / "session.input").string()});
        EXPECT_EQ(run.exitCode, 1) << run.output;
        EXPECT_EQ(Count(run.output, c.message), 1u) << run.output;
    }
    // The timed-out run stops there, long before its frame budget.
    std::ofstream(bundle.Path() / "session.input") << cases[0].script;
    EXPECT_EQ(Play({"-frames", "40", "-input", (bundle.Path() / "session.input").string()}).output.find("Sample: coroutine waited a quarter second"),
              std::string::npos);
}

// Given no frame budget, a run that outlives its script's last event by the grace frames stops
// there with 1, saying so; the budget of -frames still ends a run quietly, and a recording
// without its termination ends at its last event.
TEST_F(PlayerProcessTest, ARunWhoseScriptEndedWhileTheGameRunsStopsWithOne)
{
    std::ofstream(bundle.Path() / "session.input") << "1 key a\n3 key b\n";
    const ProcessRun run = Play({"-input", (bundle.Path() / "session.input").string()});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_EQ(Count(run.output, "Input script: its last event was at frame 3 and the game still ran at frame 603; stopping"), 1u) << run.output;
    const ProcessRun budgeted = Play({"-frames", "20", "-input", (bundle.Path() / "session.input").string()});
    EXPECT_EQ(budgeted.exitCode, 0) << budgeted.output;
    EXPECT_EQ(Count(budgeted.output, "Input script: its last event"), 0u) << budgeted.output;

    // A recording cut short by a killed play has no end of its own: it stops on its last
    // event's frame, through the termination life cycle, with 0.
    std::ofstream(bundle.Path() / "killed.rec") << "# a session recorded by brellix -record\nseed 7\n1 key a\n3 key b\n";
    const ProcessRun killed = Play({"-random-seed", "7", "-input", (bundle.Path() / "killed.rec").string()});
    EXPECT_EQ(killed.exitCode, 0) << killed.output;
    EXPECT_EQ(Count(killed.output, "Input script: the recording ends at frame 3 without the game's end; the run stops there\n"), 1u) << killed.output;
    EXPECT_EQ(Count(killed.output, "-> applicationWillTerminate()"), 1u) << killed.output;
    EXPECT_EQ(Count(killed.output, "Input script: its last event"), 0u) << killed.output;
}

// On the monotonic clock a load still activates its scene, whenever its thread finishes it.
TEST_F(PlayerProcessTest, ALoadOnTheRealTimeClockStillActivates)
{
    std::ofstream(bundle.Path() / "session.input") << "1 touch began id=1 x=120 y=340\n3 touch ended id=1 x=120 y=340\n5 key space\n"
                                                      "wait scene Arrival timeout=60\n+1 key b\n";
    const ProcessRun run = Play({"-real-time", "-frames", "90", "-input", (bundle.Path() / "session.input").string()});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(Count(run.output, "Input script: scene 'Arrival' active at frame "), 1u) << run.output;
    EXPECT_EQ(Count(run.output, "Sample: arrived in scene 1"), 1u) << run.output;
    EXPECT_EQ(Count(run.output, "Sample: loading the first scene back on frame "), 1u) << run.output;
    // The scene read again on the loading thread finds its behaviours' scripts still loaded.
    EXPECT_EQ(Count(run.output, "Recursive Serialization is not supported"), 0u) << run.output;
    EXPECT_EQ(Count(run.output, "on this Behaviour is missing!"), 0u) << run.output;
}

TEST_F(PlayerProcessTest, CaptureFramesKeepsOnlyTheListedFrames)
{
    const fs::path folder = bundle.Path() / "nested/capture";
    const ProcessRun run = PlayInteractive({"-frames", "9", "-capture", folder.string(), "-capture-frames", "2,5-9/2"});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(FrameFiles(folder), (std::vector<std::string>{"frame-000002.png", "frame-000005.png", "frame-000007.png", "frame-000009.png"}));
}

TEST_F(PlayerProcessTest, CaptureSwitchesThatCannotWorkStopTheRunFirst)
{
    std::ofstream(bundle.Path() / "a-file") << "not a folder";
    struct Case
    {
        std::vector<std::string> args;
        const char* message;
    };
    const Case cases[] = {
        {{"-capture", (bundle.Path() / "c").string(), "-capture-frames", "3-1"}, "-capture-frames: \"3-1\""},
        {{"-capture", (bundle.Path() / "c").string(), "-capture-frames", "1,,2"}, "-capture-frames: \"\""},
        {{"-capture", (bundle.Path() / "c").string(), "-capture-frames", "4/0"}, "-capture-frames: \"4/0\""},
        {{"-capture", (bundle.Path() / "a-file/c").string()}, "cannot make the capture folder"},
        {{"-capture", (bundle.Path() / "c").string(), "-nographics"}, "cannot run with -nographics"},
    };
    for (const Case& c : cases)
    {
        std::vector<std::string> args = {"-frames", "2"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ProcessRun run = PlayInteractive(args);
        EXPECT_EQ(run.exitCode, 2) << c.message << "\n"
                                   << run.output;
        EXPECT_NE(run.output.find(c.message), std::string::npos) << run.output;
        EXPECT_EQ(run.output.find("applicationDidFinishLaunching"), std::string::npos) << "the run started: " << c.message;
    }
}

TEST_F(PlayerProcessTest, AFrameThatCannotBeWrittenEndsTheRunWithOne)
{
    const fs::path folder = bundle.Path() / "capture";
    fs::create_directories(folder / "frame-000002.png"); // a folder where the file should go
    const ProcessRun run = PlayInteractive({"-frames", "6", "-capture", folder.string()});
    EXPECT_EQ(run.exitCode, 1) << run.output;
    EXPECT_NE(run.output.find("cannot write the captured frame"), std::string::npos) << run.output;
    EXPECT_FALSE(fs::exists(folder / "frame-000004.png")) << "the run went on";
}

TEST_F(PlayerProcessTest, HeadlessRunsMakeNoOpenGLESDevice)
{
    const ProcessRun run = Play({"-frames", "3"});
    EXPECT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(run.output.find("OPENGL"), std::string::npos) << run.output;
    EXPECT_EQ(run.output.find("OpenGL ES"), std::string::npos) << run.output;
}

TEST_F(PlayerProcessTest, WithTheSplashOnTheFirstSceneWakesOnlyOnceTheSplashFades)
{
    RebuildDataWith("\"m_ShowVexalSplashScreen\": false", "\"m_ShowVexalSplashScreen\": true");
    if (HasFatalFailure())
        return;
    // 30 frames a second on the virtual clock: the logo shows for 2 s, 60 frames, from the
    // first frame's draw, and the scene may activate only once the fade starts; it does as
    // soon as its load on the read thread has finished. That thread runs on the real clock and
    // frames run as fast as they can, so a busy machine needs many frames before it is done.
    const ProcessRun before = Play({"-frames", "60"});
    ASSERT_EQ(before.exitCode, 0) << before.output;
    EXPECT_EQ(Count(before.output, "Sample: found Mover"), 0u) << before.output;
    const ProcessRun after = Play({"-frames", "3000"});
    ASSERT_EQ(after.exitCode, 0) << after.output;
    EXPECT_EQ(Count(after.output, "Sample: found Mover"), 1u) << after.output;
}

// Build settings that list Metal first: the Metal device over the host GPU, its frames shown as
// the layer's drawables. Draws are recorded, not drawn, so the frames hold the camera's clear
// colour (the default background, 0.1921569, 0.3019608, 0.4745098, 0) everywhere.
TEST_F(PlayerProcessTest, AMetalFirstBundleRunsOnTheMetalDeviceAndCapturesTheClearColour)
{
    RebuildDataWith("\"m_GraphicsAPIs\": [11]", "\"m_GraphicsAPIs\": [16, 11]");
    if (HasFatalFailure())
        return;
    const fs::path folder = bundle.Path() / "capture";
    const ProcessRun run = PlayInteractive({"-frames", "5", "-capture", folder.string()});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(Count(run.output, "Initializing Metal device caps: "), 1u) << run.output;
    EXPECT_EQ(Count(run.output, "OPENGL LOG: Creating OpenGL ES"), 0u) << run.output;
    // The shaders carry Metal programs, which the device makes.
    EXPECT_EQ(Count(run.output, "Desired shader compiler platform"), 0u) << run.output;
    EXPECT_EQ(Count(run.output, "Metal: Failed"), 0u) << run.output;
    EXPECT_EQ(Count(run.output, "Metal: "), 0u) << run.output;
    // Every frame shows, numbered as the OpenGL ES run numbers them, however far the GPU's
    // thread lags: a frame finding all three drawables on their way to the screen waits for one.
    const std::vector<std::string> files = FrameFiles(folder);
    EXPECT_EQ(files, (std::vector<std::string>{"frame-000000.png", "frame-000001.png", "frame-000002.png", "frame-000003.png", "frame-000004.png",
                                               "frame-000005.png"}));
    const float background[4] = {0.1921569f, 0.3019608f, 0.4745098f, 0.0f};
    for (const std::string& name : files)
        ExpectPixels(DecodePng(folder / name), background, {0u, kScreenHeight / 2, kScreenHeight - 1}, 0);
    // A batch run of the same data keeps the null device.
    const ProcessRun batch = Play({"-frames", "2"});
    EXPECT_EQ(batch.exitCode, 0) << batch.output;
    EXPECT_EQ(Count(batch.output, "Initializing Metal device caps: "), 0u) << batch.output;
}

TEST_F(PlayerProcessTest, ACapturedSplashFrameShowsTheSplashBackground)
{
    RebuildDataWith("\"m_ShowVexalSplashScreen\": false", "\"m_ShowVexalSplashScreen\": true");
    if (HasFatalFailure())
        return;
    const DecodedPng frame = CaptureSecondFrame();
    // The samples' splash background (0.1372549, 0.1215686, 0.1254902), opaque, away from the
    // logo in the middle of the screen.
    const float background[4] = {0.1372549f, 0.1215686f, 0.1254902f, 1.0f};
    ExpectPixels(frame, background, {0u, kScreenHeight / 8, kScreenHeight - 1}, 1);
}
// ---- the canvas scene ----

// Samples/GameData/levels/canvas.json alone: an overlay canvas at scale 2 over a screen cleared to
// (0.2, 0.4, 0.6). Its rectangles, given as centres and sizes in canvas units from the bottom
// left, are turned into pixel boxes here, first row the top.
struct PixelBox
{
    int x0, y0, x1, y1; // [x0, x1) x [y0, y1)
};

constexpr int kCanvasScale = 2;

PixelBox CanvasRect(float centreX, float centreY, float width, float height)
{
    const float x = centreX * kCanvasScale, y = float(kScreenHeight) - centreY * kCanvasScale;
    const float w = width * kCanvasScale / 2, h = height * kCanvasScale / 2;
    return PixelBox{int(x - w), int(y - h), int(x + w), int(y + h)};
}

const PixelBox kQuadrants = CanvasRect(187.5f, 500, 100, 100);
const PixelBox kCaption = CanvasRect(187.5f, 380, 300, 50);
const PixelBox kButton = CanvasRect(187.5f, 200, 160, 60);
constexpr uint8_t kCanvasBackground[4] = {51, 102, 153, 255};

std::array<int, 4> PixelAt(const DecodedPng& frame, int x, int y)
{
    const uint8_t* p = &frame.rgba[(size_t(y) * frame.width + size_t(x)) * 4];
    return {p[0], p[1], p[2], p[3]};
}

bool IsBackground(const std::array<int, 4>& p)
{
    return p == std::array<int, 4>{kCanvasBackground[0], kCanvasBackground[1], kCanvasBackground[2], kCanvasBackground[3]};
}

// The ink of one line of text as FreeType lays it out: the glyphs' bitmaps at the pixel size,
// advanced pen to pen, and the line's ascent and descent; x from the pen's start, y down from
// the baseline.
struct LineInk
{
    int left = 1 << 20, right = -(1 << 20), top = 1 << 20, bottom = -(1 << 20);
    int advance = 0, ascent = 0, descent = 0;
};

LineInk InkOf(const char* fontFile, int pixelSize, const std::string& text)
{
    LineInk ink;
    FT_Library library = nullptr;
    FT_Face face = nullptr;
    if (FT_Init_FreeType(&library) != 0)
        return ink;
    if (FT_New_Face(library, fontFile, 0, &face) == 0 && FT_Set_Pixel_Sizes(face, 0, FT_UInt(pixelSize)) == 0)
    {
        ink.ascent = int(face->size->metrics.ascender >> 6);
        ink.descent = int(face->size->metrics.descender >> 6);
        for (char c : text)
        {
            if (FT_Load_Char(face, FT_ULong(uint8_t(c)), FT_LOAD_RENDER) != 0)
                continue;
            const FT_GlyphSlot glyph = face->glyph;
            if (glyph->bitmap.width > 0 && glyph->bitmap.rows > 0)
            {
                ink.left = std::min(ink.left, ink.advance + glyph->bitmap_left);
                ink.right = std::max(ink.right, ink.advance + glyph->bitmap_left + int(glyph->bitmap.width));
                ink.top = std::min(ink.top, -glyph->bitmap_top);
                ink.bottom = std::max(ink.bottom, -glyph->bitmap_top + int(glyph->bitmap.rows));
            }
            ink.advance += int((glyph->advance.x + 32) >> 6);
        }
        FT_Done_Face(face);
    }
    FT_Done_FreeType(library);
    return ink;
}

// The built-in font's file, as builtin.json names it.
std::string BuiltinFontFile()
{
    const std::string text = shelltest::ReadText(fs::path(VX_GAMEDATA_DIR) / "builtin.json");
    const std::string key = "\"fontFile\": \"";
    const size_t at = text.find(key);
    return at == std::string::npos ? "" : text.substr(at + key.size(), text.find('"', at + key.size()) - at - key.size());
}

class CanvasSceneProcessTest : public PlayerProcessTest
{
protected:
    fs::path folder = bundle.Path() / "capture";

    void SetUp() override
    {
        PlayerProcessTest::SetUp();
        RebuildDataWith({SourceEdit{"project.json", R"("scenes": ["Levels/Boot", "Levels/Arrival"])", R"("scenes": ["Levels/Canvas"])"},
                         SourceEdit{"project.json", R"("scenes": ["levels/boot.json", "levels/arrival.json"])", R"("scenes": ["levels/canvas.json"])"}});
    }
    // The scene's own input script, or the same with the touch moved to (x, y) points.
    ProcessRun PlayTouching(const char* x = nullptr, const char* y = nullptr)
    {
        std::string script = shelltest::ReadText(fs::path(VX_GAMEDATA_DIR) / "input/canvas.input");
        if (x != nullptr)
            for (size_t at = script.find("x=187.5 y=467"); at != std::string::npos; at = script.find("x=187.5 y=467", at))
                script.replace(at, 13, std::string("x=") + x + " y=" + y);
        std::ofstream(bundle.Path() / "canvas.input") << script;
        return PlayInteractive({"-frames", "70", "-input", (bundle.Path() / "canvas.input").string(), "-capture", folder.string(), "-capture-frames", "none"});
    }
    DecodedPng Captured(const char* name)
    {
        DecodedPng frame = DecodePng(folder / (std::string(name) + ".png"));
        EXPECT_EQ(frame.width, kScreenWidth) << name;
        EXPECT_EQ(frame.height, kScreenHeight) << name;
        return frame;
    }
    // The button's colour away from its label, the same at four points near its corners.
    std::array<int, 4> ButtonColour(const DecodedPng& frame)
    {
        const std::array<int, 4> corner = PixelAt(frame, kButton.x0 + 8, kButton.y0 + 8);
        for (auto [x, y] : {std::pair{kButton.x1 - 9, kButton.y0 + 8}, std::pair{kButton.x0 + 8, kButton.y1 - 9}, std::pair{kButton.x1 - 9, kButton.y1 - 9}})
            EXPECT_EQ(PixelAt(frame, x, y), corner) << x << "," << y;
        return corner;
    }
};

// The image's four quarters are its sprite's texels exactly, read here from the source image.
// The caption's ink lies where FreeType puts the glyphs of "Vexal UI" at 48 pixels (24 at
// scale 2), centred in its box as a line from ascent to descent.
TEST_F(CanvasSceneProcessTest, TheCanvasDrawsTheSpritesTexelsAndTheCaptionWhereItsFontPutsIt)
{
    const ProcessRun run = PlayTouching();
    ASSERT_EQ(run.exitCode, 0) << run.output;
    const DecodedPng frame = Captured("before");
    if (HasFatalFailure() || frame.rgba.size() != size_t(kScreenWidth) * kScreenHeight * 4)
        return;

    const DecodedPng texels = DecodePng(fs::path(VX_GAMEDATA_DIR) / "images/quadrants.png");
    ASSERT_EQ(texels.width, 2u);
    ASSERT_EQ(texels.height, 2u);
    int wrong = 0;
    const int half = (kQuadrants.x1 - kQuadrants.x0) / 2;
    for (int y = kQuadrants.y0; y < kQuadrants.y1; ++y)
        for (int x = kQuadrants.x0; x < kQuadrants.x1; ++x)
            if (PixelAt(frame, x, y) != PixelAt(texels, x - kQuadrants.x0 < half ? 0 : 1, y - kQuadrants.y0 < half ? 0 : 1) && ++wrong <= 3)
                ADD_FAILURE() << "quadrant pixel " << x << "," << y;
    EXPECT_EQ(wrong, 0);
    for (int x : {kQuadrants.x0 - 1, kQuadrants.x1})
        EXPECT_TRUE(IsBackground(PixelAt(frame, x, (kQuadrants.y0 + kQuadrants.y1) / 2))) << x;

    const std::string fontFile = BuiltinFontFile();
    ASSERT_FALSE(fontFile.empty());
    const LineInk ink = InkOf(fontFile.c_str(), 24 * kCanvasScale, "Vexal UI");
    ASSERT_GT(ink.right, ink.left);
    // The line from the pen's start to its last advance, and from its ascent to its descent,
    // centred in the caption's box.
    const int penX = (kCaption.x0 + kCaption.x1) / 2 - ink.advance / 2;
    const int baseline = (kCaption.y0 + kCaption.y1) / 2 + (ink.ascent + ink.descent) / 2;
    const PixelBox line{penX, baseline - ink.ascent, penX + ink.advance, baseline - ink.descent};
    // Over the caption's box and a margin round it: every pixel off the background is ink.
    PixelBox seen{1 << 20, 1 << 20, -(1 << 20), -(1 << 20)};
    for (int y = kCaption.y0 - 20; y < kCaption.y1 + 20; ++y)
        for (int x = kCaption.x0 - 20; x < kCaption.x1 + 20; ++x)
            if (!IsBackground(PixelAt(frame, x, y)))
                seen = PixelBox{std::min(seen.x0, x), std::min(seen.y0, y), std::max(seen.x1, x + 1), std::max(seen.y1, y + 1)};
    // Two pixels of slack: the half pixel a centred line snaps by, and the glyphs' padding
    // texels, which filtering bleeds into.
    constexpr int kSlack = 2;
    EXPECT_GE(seen.x0, line.x0 - kSlack);
    EXPECT_LE(seen.x1, line.x1 + kSlack);
    EXPECT_GE(seen.y0, line.y0 - kSlack);
    EXPECT_LE(seen.y1, line.y1 + kSlack);
    // ... and it is the whole caption: from the first glyph's ink to the last's, no shorter than
    // its tallest glyph.
    EXPECT_LE(seen.x0, penX + ink.left + kSlack);
    EXPECT_GE(seen.x1, penX + ink.right - kSlack);
    EXPECT_GE(seen.y1 - seen.y0, ink.bottom - ink.top);
}

// The button is white before the touch, in the pressed tint (200/255) while it is down and in
// the highlighted one (245/255) after, the press having selected it; its stored click calls the
// sample once.
TEST_F(CanvasSceneProcessTest, ATouchOnTheButtonTintsItAndItsStoredClickRunsOnce)
{
    const ProcessRun run = PlayTouching();
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(Count(run.output, "Sample: button clicked"), 1u) << run.output;
    const DecodedPng before = Captured("before"), down = Captured("down"), after = Captured("after");
    if (HasFailure())
        return;
    EXPECT_EQ(ButtonColour(before), (std::array<int, 4>{255, 255, 255, 255}));
    EXPECT_EQ(ButtonColour(down), (std::array<int, 4>{200, 200, 200, 255}));
    EXPECT_EQ(ButtonColour(after), (std::array<int, 4>{245, 245, 245, 255}));
}

TEST_F(CanvasSceneProcessTest, ATouchBesideTheButtonNeitherClicksNorTintsIt)
{
    const ProcessRun run = PlayTouching("187.5", "520"); // just below the button
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(Count(run.output, "Sample: button clicked"), 0u) << run.output;
    const DecodedPng down = Captured("down"), after = Captured("after");
    if (HasFailure())
        return;
    EXPECT_EQ(ButtonColour(down), (std::array<int, 4>{255, 255, 255, 255}));
    EXPECT_EQ(ButtonColour(after), (std::array<int, 4>{255, 255, 255, 255}));
}

// The form scene: a tap on the input field opens the shell's on-screen keyboard, "hello" typed
// there and done end the edit, and a tap on the drop-down and then on its second item picks
// it; the sample logs the end of edit with the text and the new value, each once.
class FormSceneProcessTest : public PlayerProcessTest
{
protected:
    void SetUp() override
    {
        PlayerProcessTest::SetUp();
        RebuildDataWith({SourceEdit{"project.json", R"("scenes": ["Levels/Boot", "Levels/Arrival"])", R"("scenes": ["Levels/Form"])"},
                         SourceEdit{"project.json", R"("scenes": ["levels/boot.json", "levels/arrival.json"])", R"("scenes": ["levels/form.json"])"}});
    }
};

TEST_F(FormSceneProcessTest, TheFieldsEditAndTheDropdownsPickReachTheSample)
{
    const ProcessRun run = PlayInteractive({"-frames", "60", "-input", (fs::path(VX_GAMEDATA_DIR) / "input/form.input").string()});
    ASSERT_EQ(run.exitCode, 0) << run.output;
    EXPECT_EQ(Count(run.output, "Sample: edit ended \"hello\""), 1u) << run.output;
    EXPECT_EQ(Count(run.output, "Sample: edit ended"), 1u) << run.output;
    EXPECT_EQ(Count(run.output, "Sample: value changed to 1"), 1u) << run.output;
    EXPECT_EQ(Count(run.output, "Sample: value changed"), 1u) << run.output;
}

// A run killed by SIGSEGV leaves its live report; the next run sends it to the project's end
// point once the cloud settings are applied, and drops it once the server has taken it.
TEST_F(PlayerProcessTest, ANativeCrashIsUploadedAtTheNextStart)
{
    LoopbackHttpServer server;
    LoopbackRoute taken;
    taken.status = 201;
    server.SetRoute("/api/v2/projects/brellix-test/reports", taken);
    const std::string root = server.Url("/");
    RebuildDataWith({SourceEdit{"project.json", R"("CrashReportingSettings": { "m_Enabled": false, "m_EventUrl": "")",
                                R"("CrashReportingSettings": { "m_Enabled": true, "m_EventUrl": ")" + root.substr(0, root.size() - 1) + "\""},
                     SourceEdit{"project.json", "\"m_ShowVexalSplashScreen\": false", "\"m_ShowVexalSplashScreen\": false, \"cloudProjectId\": \"brellix-test\""}});
    if (HasFatalFailure())
        return;
    const std::vector<std::string> args = {VX_BRELLIX_PATH, "-bundle", bundle.String(), "-batchmode", "-nographics"};
    {
        shelltest::RunningProcess crashing(args, bundle.Path() / "player.log");
        ASSERT_TRUE(crashing.ReadUntil("CrashReporter: initialized")) << crashing.Output();
        EXPECT_EQ(crashing.Signal(SIGSEGV), 128 + SIGSEGV) << crashing.Output();
    }
    shelltest::RunningProcess next(args, bundle.Path() / "player.log");
    ASSERT_TRUE(next.ReadUntil("CrashReporter: Successfully deleted pending crash report after sending it: ")) << next.Output();
    next.Signal(SIGKILL);
    const std::string& output = next.Output();
    EXPECT_NE(output.find("CrashReporter: saved pending crash report."), std::string::npos) << output;
    EXPECT_NE(output.find("Uploading Crash Report"), std::string::npos) << output;
    const size_t at = output.find("after sending it: ") + 18;
    EXPECT_FALSE(fs::exists(output.substr(at, output.find('\n', at) - at)));

    std::vector<RecordedRequest> natives;
    for (const RecordedRequest& request : server.Requests())
        if (request.body.find("\"native_crash\"") != std::string::npos)
            natives.push_back(request);
    ASSERT_EQ(natives.size(), 1u);
    EXPECT_EQ(natives[0].method, "POST");
    EXPECT_EQ(natives[0].Header("Content-Type"), "application/json");
    const std::string& body = natives[0].body;
    EXPECT_NE(body.find("\"native_crash\":{\"signal_name\":\"SIGSEGV\",\"signal_code\":\"SI_USER\""), std::string::npos) << body;
    EXPECT_NE(body.find("\"crashed\":true,\"frames\":[{\"image_uuid\""), std::string::npos) << body;
    EXPECT_NE(body.find("\"appid\":\"brellix-test\""), std::string::npos) << body;
    EXPECT_NE(body.find("\"platform\":\"iPhonePlayer\""), std::string::npos) << body;
}
} // namespace
#endif

// Three cameras with the camera-log sample script: depths 1, -1 and 0, the first rendering into
// a render texture. Without -batchmode the frames render, so each frame logs the off-screen
// camera first, then the others by depth.
TEST_F(PlayerProcessTest, CamerasCullAndRenderInTheirFrameOrderEveryFrame)
{
    const std::string cameraLog = R"(, { "class": "MonoBehaviour", "fields": { "m_Enabled": true, "m_Script": { "$ref": "global:cameraLogScript" } } })";
    auto camera = [&](const char* name, int depth, const char* target) {
        return std::string(R"({ "name": ")") + name + R"(", "fields": { "m_IsActive": true }, "components": [ { "class": "Transform" }, )" +
               R"({ "class": "Camera", "fields": { "m_Enabled": true, "m_ClearFlags": 2, "m_Depth": )" + std::to_string(depth) + target + " } }" +
               cameraLog + " ] }";
    };
    const std::string cameras = camera("Offscreen", 1, R"(, "m_TargetTexture": { "$ref": "global:cameraTarget" })") + ", " +
                                camera("Back", -1, "") + ", " + camera("Middle", 0, "");
    // The scene's own "Main Camera" has no camera-log script: it renders without logging.
    RebuildDataWith({SourceEdit{"levels/boot.json", R"("objects": [)", "\"objects\": [" + cameras + ","},
                     SourceEdit{"project.json", R"("assets": [)",
                                R"("assets": [
        { "class": "MonoScript", "id": "cameraLogScript", "name": "SampleCameraLog",
          "fields": { "m_ClassName": "SampleCameraLog", "m_Namespace": "Brellix.Samples", "m_AssemblyName": "Brellix.Samples.dll" } },
        { "class": "RenderTexture", "id": "cameraTarget", "fields": { "m_Name": "CameraTarget", "m_Width": 64, "m_Height": 64, "m_DepthFormat": 1 } },)"}});
    const std::vector<std::string> args = {VX_BRELLIX_PATH, "-bundle", bundle.String(), "-nographics", "-frames", "3"};
    const ProcessRun run = Spawn(args, bundle.Path() / "player.log");
    ASSERT_EQ(run.exitCode, 0) << run.output;
    std::vector<std::string> lines;
    std::istringstream in(run.output);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("Sample: pre", 0) == 0 || line.rfind("Sample: post", 0) == 0)
            lines.push_back(line);
    std::vector<std::string> frame;
    for (const char* name : {"Offscreen", "Back", "Middle"})
        for (const char* message : {"precull", "prerender", "postrender"})
            frame.push_back(std::string("Sample: ") + message + " " + name);
    ASSERT_GE(lines.size(), 3 * frame.size()) << run.output;
    ASSERT_EQ(lines.size() % frame.size(), 0u) << run.output;
    for (size_t i = 0; i < lines.size(); ++i)
        EXPECT_EQ(lines[i], frame[i % frame.size()]) << i;
}

// The boot scene's "Main Camera" clears the screen to its background colour every frame: its
// solid-colour clear with the stored default background, which the player keeps in gamma space.
TEST_F(PlayerProcessTest, TheMainCameraClearsTheCapturedFrameToItsBackgroundColour)
{
    const DecodedPng frame = CaptureSecondFrame();
    // The camera's default background (49, 77, 121, 0) / 255, written as 8-bit values.
    const float background[4] = {49.0f / 255.0f, 77.0f / 255.0f, 121.0f / 255.0f, 0.0f};
    ExpectPixels(frame, background, {0u, kScreenHeight / 2, kScreenHeight - 1}, 0);
}


// The boot scene with a skybox of flat-colour passes as its render settings' skybox and the main
// camera clearing to it; frame 2 captured. Six passes make a six-sided box, fewer a sphere.
class SkyboxProcessTest : public PlayerProcessTest
{
protected:
    // The colours at four points a tenth in from the corners of the captured frame.
    std::vector<std::array<int, 4>> CaptureWithSkybox(const std::vector<const char*>& colours)
    {
        const fs::path shader = bundle.Path() / "GameData/shaders/Skybox-TestFaces";
        fs::create_directories(shader);
        std::string passes;
        for (size_t pass = 0; pass < colours.size(); ++pass)
        {
            std::ofstream(shader / ("pass" + std::to_string(pass) + ".glsl"))
                << "#version 300 es\nprecision highp float;\nuniform highp mat4 vexal_ObjectToWorld;\nuniform highp mat4 vexal_MatrixVP;\n"
                   "#ifdef VERTEX\nin highp vec4 in_POSITION0;\nvoid main() { gl_Position = vexal_MatrixVP * (vexal_ObjectToWorld * in_POSITION0); }\n#endif\n"
                   "#ifdef FRAGMENT\nlayout(location = 0) out lowp vec4 SV_Target0;\nvoid main() { SV_Target0 = vec4("
                << colours[pass] << ", 1.0); }\n#endif\n";
            passes += std::string(pass ? ", " : "") + "{ \"glsl\": \"pass" + std::to_string(pass) +
                      ".glsl\", \"state\": { \"zTest\": 4, \"zWrite\": 0, \"cull\": 0 } }";
        }
        std::ofstream(shader / "shader.json") << "{ \"name\": \"Skybox/TestFaces\", \"properties\": [], \"subShaders\": [ { \"tags\": {}, "
                                                 "\"lod\": 0, \"passes\": [ "
                                              << passes << " ] } ] }";
        const std::string blitCopy =
            "{ \"class\": \"Shader\", \"id\": \"blitCopy\", \"name\": \"Hidden/BlitCopy\", \"fields\": { \"description\": \"shaders/BlitCopy/shader.json\" } },";
        RebuildDataWith({
            SourceEdit{"project.json", blitCopy,
                       blitCopy + "{ \"class\": \"Shader\", \"id\": \"skyFaces\", \"name\": \"Skybox/TestFaces\", \"fields\": { \"description\": "
                                  "\"shaders/Skybox-TestFaces/shader.json\" } },"
                                  "{ \"class\": \"Material\", \"id\": \"sky\", \"name\": \"Sky\", \"fields\": { \"m_Shader\": { \"$ref\": \"global:skyFaces\" } } },"},
            SourceEdit{"levels/boot.json", "\"m_ClearFlags\": 2, \"orthographic\": true", "\"m_ClearFlags\": 1, \"orthographic\": true"},
            SourceEdit{"levels/boot.json", "{\n    \"objects\": [",
                       "{\n    \"managers\": [ { \"class\": \"RenderSettings\", \"fields\": { \"m_SkyboxMaterial\": { \"$ref\": \"global:sky\" } } } ],\n"
                       "    \"objects\": ["},
        });
        const fs::path folder = bundle.Path() / "capture";
        const ProcessRun run = PlayInteractive({"-frames", "2", "-capture", folder.string(), "-capture-frames", "2"});
        EXPECT_EQ(run.exitCode, 0) << run.output;
        const DecodedPng frame = DecodePng(folder / "frame-000002.png");
        std::vector<std::array<int, 4>> seen;
        if (frame.width != kScreenWidth || frame.height != kScreenHeight)
            return seen;
        for (uint32_t y : {kScreenHeight / 10, kScreenHeight - kScreenHeight / 10})
            for (uint32_t x : {kScreenWidth / 10, kScreenWidth - kScreenWidth / 10})
            {
                const uint8_t* p = &frame.rgba[(size_t(y) * kScreenWidth + x) * 4];
                seen.push_back({int(p[0]), int(p[1]), int(p[2]), int(p[3])});
            }
        return seen;
    }
};

// The camera looks along +z, and its far plane (1000) is far nearer than the box (scaled by ten
// times it): only a projection whose far plane is at infinity shows the box at all.
TEST_F(SkyboxProcessTest, ASixSidedSkyboxShowsTheFaceTheCameraLooksAt)
{
    // +z red, -z green, +x blue, -x yellow, +y magenta, -y cyan.
    const auto seen = CaptureWithSkybox({"1.0, 0.0, 0.0", "0.0, 1.0, 0.0", "0.0, 0.0, 1.0", "1.0, 1.0, 0.0", "1.0, 0.0, 1.0", "0.0, 1.0, 1.0"});
    ASSERT_EQ(seen.size(), 4u);
    for (const auto& p : seen)
        EXPECT_EQ(p, (std::array<int, 4>{255, 0, 0, 255}));
}

TEST_F(SkyboxProcessTest, AOnePassSkyboxDrawsTheSphereAllAround)
{
    const auto seen = CaptureWithSkybox({"0.0, 1.0, 0.0"});
    ASSERT_EQ(seen.size(), 4u);
    for (const auto& p : seen)
        EXPECT_EQ(p, (std::array<int, 4>{0, 255, 0, 255}));
}
