#include "Classes/ShellMain.h"
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>
#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include "Classes/FrameCapture.h"
#include "Classes/PlayerSwitches.h"
#include "Classes/PlayerWindow.h"
#include "Classes/ShellEngine.h"
#include "Classes/ShellState.h"
#include "Classes/VexalAppController.h"
#include "Host/App/Application.h"
#include "Host/App/Bundle.h"
#include "Host/App/PlatformFolders.h"
#include "Host/Audio/Outputs.h"
#include "Host/Desktop/AudioDevice.h"
#include "Host/Desktop/SessionRecorder.h"
#include "Host/Media/Player.h"
#include "Host/Net/NetSettings.h"
#include "Host/Net/Trust.h"
#include "PlatformDependent/iPhonePlayer/InstallPlatformServices.h"
#include "PlatformDependent/iPhonePlayer/iPhoneInputScript.h"
#include "Runtime/Input/TimeManager.h"
#include "Runtime/Math/Random.h"
#include "Runtime/PreloadManager/PreloadManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/CommandLine.h"
#include "Runtime/Utilities/HostFileWrite.h"

using namespace host::app;

namespace
{
struct HostOptions
{
    std::string bundle;
    long long frames = 0;
    int fps = 0;
    std::string input;
    std::string audioOut;
    std::string caBundle;
    bool realTime = false;
    // A window run plays its sound on the desktop's device as well; -mute makes that silence.
    bool window = false;
    bool mute = false;
    std::string record;
    bool hasRandomSeed = false;
    uint64_t randomSeed = 0;
    std::string capture;
    std::string captureFrames;
    bool hasCaptureFrames = false;
    bool noGraphics = false;
    bool hasScreen = false;
    ScreenOption screen;
};

bool ParseCount(const char* text, long long low, long long high, long long* out)
{
    if (!text || !*text)
        return false;
    errno = 0;
    char* end = nullptr;
    const long long value = std::strtoll(text, &end, 10);
    if (errno != 0 || *end != 0 || value < low || value > high)
        return false;
    *out = value;
    return true;
}

} // namespace

bool ParseScreenOption(const char* text, ScreenOption* out, const char** reason)
{
    ScreenOption screen;
    if (!host::input::ParseScreenSize(text, &screen.width, &screen.height, &screen.scale, reason))
        return false;
    *out = screen;
    return true;
}

namespace
{
// The host's own switches; everything else is the engine's and passes through.
bool ParseHostOptions(int argc, const char* const* argv, HostOptions* options)
{
    for (int i = 1; i < argc; ++i)
    {
        const char* a = argv[i];
        const bool hasValue = i + 1 < argc;
        long long number = 0;
        if (CommandLineNamesEqual(a, "-bundle") || CommandLineNamesEqual(a, "-input") || CommandLineNamesEqual(a, "-audio-out") ||
            CommandLineNamesEqual(a, "-capture") || CommandLineNamesEqual(a, "-tls-ca-bundle") || CommandLineNamesEqual(a, "-record"))
        {
            if (!hasValue || !*argv[i + 1])
            {
                std::fprintf(stderr, "brellix: %s needs a path\n", a);
                return false;
            }
            std::string& path = CommandLineNamesEqual(a, "-bundle")          ? options->bundle
                                : CommandLineNamesEqual(a, "-input")         ? options->input
                                : CommandLineNamesEqual(a, "-capture")       ? options->capture
                                : CommandLineNamesEqual(a, "-tls-ca-bundle") ? options->caBundle
                                : CommandLineNamesEqual(a, "-record")        ? options->record
                                                                             : options->audioOut;
            path = argv[++i];
        }
        else if (CommandLineNamesEqual(a, "-capture-frames"))
        {
            if (!hasValue)
            {
                std::fprintf(stderr, "brellix: %s needs a frame list\n", a);
                return false;
            }
            options->captureFrames = argv[++i];
            options->hasCaptureFrames = true;
        }
        else if (CommandLineNamesEqual(a, "-nographics"))
        {
            options->noGraphics = true;
        }
        else if (CommandLineNamesEqual(a, "-frames") || CommandLineNamesEqual(a, "-fps"))
        {
            const bool frames = CommandLineNamesEqual(a, "-frames");
            if (!hasValue || !ParseCount(argv[i + 1], frames ? 0 : 1, frames ? LLONG_MAX : 1000, &number))
            {
                std::fprintf(stderr, "brellix: %s needs a %s\n", a, frames ? "frame count of 0 or more" : "rate from 1 to 1000");
                return false;
            }
            ++i;
            if (frames)
                options->frames = number;
            else
                options->fps = (int)number;
        }
        else if (CommandLineNamesEqual(a, "-screen"))
        {
            const char* reason = nullptr;
            if (!hasValue || !ParseScreenOption(argv[i + 1], &options->screen, &reason))
            {
                std::fprintf(stderr, "brellix: -screen %s\n", reason ? reason : "needs WIDTHxHEIGHT[@SCALE]");
                return false;
            }
            ++i;
            options->hasScreen = true;
        }
        else if (CommandLineNamesEqual(a, "-real-time"))
        {
            options->realTime = true;
        }
        else if (CommandLineNamesEqual(a, "-window"))
        {
            options->window = true;
        }
        else if (CommandLineNamesEqual(a, "-mute"))
        {
            options->mute = true;
        }
        else if (CommandLineNamesEqual(a, "-random-seed"))
        {
            if (!hasValue || !ParseCount(argv[i + 1], 0, LLONG_MAX, &number))
            {
                std::fprintf(stderr, "brellix: %s needs a whole number from 0 to %lld\n", a, LLONG_MAX);
                return false;
            }
            ++i;
            options->randomSeed = (uint64_t)number;
            options->hasRandomSeed = true;
        }
    }
    return true;
}

bool SameFile(const std::string& a, const std::string& b)
{
    struct stat first, second;
    return !a.empty() && !b.empty() && ::stat(a.c_str(), &first) == 0 && ::stat(b.c_str(), &second) == 0 && first.st_dev == second.st_dev &&
           first.st_ino == second.st_ino;
}

// An output opened over an input would destroy it before it is read: the files are compared
// (a link or another spelling is the same file), before anything is opened; false after the
// message. The capture folder's PNGs are its frames' and the script's own names, which the
// script tells only once read, so an input kept there as any PNG is refused.
bool CheckOutputsSpareInputs(const HostOptions& options)
{
    const std::pair<const char*, const std::string*> inputs[] = {{"-input", &options.input}, {"-tls-ca-bundle", &options.caBundle}};
    const std::pair<const char*, const std::string*> outputs[] = {{"-record", &options.record}, {"-audio-out", &options.audioOut}};
    for (const auto& [inputSwitch, input] : inputs)
    {
        for (const auto& [outputSwitch, output] : outputs)
            if (SameFile(*output, *input))
                return std::fprintf(stderr, "brellix: %s \"%s\" is the file %s reads; writing it would destroy it\n", outputSwitch, output->c_str(), inputSwitch),
                       false;
        const std::filesystem::path name = std::filesystem::path(*input).filename();
        if (!options.capture.empty() && name.extension() == ".png" && SameFile((std::filesystem::path(options.capture) / name).string(), *input))
            return std::fprintf(stderr, "brellix: -capture \"%s\" holds the file %s reads as a PNG it may write over\n", options.capture.c_str(), inputSwitch),
                   false;
    }
    return true;
}

// The capture switches, checked before anything starts; false after the message.
bool SetUpFrameCapture(const HostOptions& options)
{
    std::vector<CaptureFrameRange> frames;
    std::string error;
    if (options.hasCaptureFrames && !ParseCaptureFrames(options.captureFrames, &frames, &error))
    {
        std::fprintf(stderr, "brellix: -capture-frames: %s\n", error.c_str());
        return false;
    }
    if (options.capture.empty())
    {
        if (options.hasCaptureFrames)
            std::fprintf(stderr, "brellix: -capture-frames needs -capture DIR\n");
        return !options.hasCaptureFrames;
    }
    if (options.noGraphics)
    {
        std::fprintf(stderr, "brellix: -capture needs graphics; it cannot run with -nographics\n");
        return false;
    }
    if (!StartFrameCapture(options.capture, std::move(frames), &error))
    {
        std::fprintf(stderr, "brellix: %s\n", error.c_str());
        return false;
    }
    return true;
}
} // namespace

namespace
{
// What this run plays on, as a recording's header names it; the data build's identity only
// when asked, as it reads the whole build.
host::input::ScriptHeader RunHeader(const HostOptions& options, bool withData)
{
    host::input::ScriptHeader header;
    const Screen& screen = GetMainScreen();
    header.hasScreen = true;
    header.screenWidth = (int)screen.GetNativeBounds().width;
    header.screenHeight = (int)screen.GetNativeBounds().height;
    header.screenScale = screen.GetScale();
    header.hasSeed = options.hasRandomSeed;
    header.seed = options.randomSeed;
    if (withData)
        header.data = host::desktop::DataBuildIdentity(GetPlatformFolder(PlatformFolder::kBundle) + "/Data");
    return header;
}

// The saves a recording starts from, kept beside it: a replay starts from the same ones.
std::string RecordedSaves(const std::string& recording) { return recording + ".saves"; }

// A recording keeps the saves its play starts from; a replay of one that has them starts from
// them, in a home with no saves of its own (it never writes over a player's saves). False after
// the message.
bool CarryRecordedSaves(const HostOptions& options, const std::string& documents)
{
    namespace fs = std::filesystem;
    std::error_code error;
    const fs::path saves = options.input.empty() ? fs::path() : fs::path(RecordedSaves(options.input));
    if (!saves.empty() && fs::is_directory(saves, error))
    {
        if (!fs::is_empty(documents, error))
        {
            std::fprintf(stderr, "brellix: the recording \"%s\" starts from the saves in \"%s\"; replay it in a home without saves (make run empties its own)\n",
                         options.input.c_str(), saves.c_str());
            return false;
        }
        fs::copy(saves, documents, fs::copy_options::recursive, error);
        if (error)
        {
            std::fprintf(stderr, "brellix: cannot start from the recording's saves in \"%s\": %s\n", saves.c_str(), error.message().c_str());
            return false;
        }
    }
    if (options.record.empty())
        return true;
    const fs::path kept = RecordedSaves(options.record);
    fs::remove_all(kept, error);
    fs::create_directories(kept, error);
    if (!error)
        fs::copy(documents, kept, fs::copy_options::recursive, error);
    if (error)
    {
        std::fprintf(stderr, "brellix: cannot keep the saves beside the recording in \"%s\": %s\n", kept.c_str(), error.message().c_str());
        return false;
    }
    return true;
}

// A recording replays only on what it was recorded on; false after the message.
bool CheckRecordedHeader(const HostOptions& options)
{
    const host::input::ScriptHeader& recorded = GetShellInputScriptPlayer().GetHeader();
    std::string why;
    if (host::desktop::CheckScriptHeader(recorded, RunHeader(options, !recorded.data.empty()), &why))
        return true;
    ErrorString(("brellix: cannot play the input script \"" + options.input + "\": " + why).c_str());
    return false;
}
} // namespace

namespace
{
ShellEngine gPlayerEngine;
bool s_PlayerEngineStarted = false;
}

const ShellEngine* GetStartedPlayerEngine() { return s_PlayerEngineStarted ? &gPlayerEngine : nullptr; }

void InstallPlayerTables()
{
    gPlayerEngine = MakePlayerShellEngine();
    AddPlatformEngineEntries(gPlayerEngine);
    s_PlayerEngineStarted = true;
    InstallEngineShellServices();
    InstallPlatformServices();
    InstallShellInput();
}

void UninstallPlayerTables()
{
    UninstallShellInput();
    UninstallPlatformServices();
    UninstallEngineShellServices();
    s_PlayerEngineStarted = false;
}

bool PrintUsageIfAsked(int argc, const char* const* argv)
{
    for (int i = 1; i < argc; ++i)
        if (IsHelpSwitch(argv[i]))
        {
            std::fputs(PlayerUsage().c_str(), stdout);
            return true;
        }
    return false;
}

int VexalShellMain(int argc, const char* const* argv)
{
    GetTimeSinceStartup();

    if (PrintUsageIfAsked(argc, argv))
        return 0;
    HostOptions options;
    if (!ParseHostOptions(argc, argv, &options))
    {
        std::fprintf(stderr, "usage: %s\n", PlayerSynopsis().c_str());
        return 2;
    }
    // The engine keeps switches nothing reads, without effect: a typo would pass unseen.
    WarnUnknownSwitches(argc, argv);
    if (!CheckOutputsSpareInputs(options) || !SetUpFrameCapture(options))
        return 2;
    if (options.window && options.noGraphics)
    {
        std::fprintf(stderr, "brellix: -window needs graphics; it cannot run with -nographics\n");
        return 2;
    }
    // Whatever way the run ends, the window closes after the engine has stopped drawing into it.
    struct WindowCloser
    {
        ~WindowCloser() { ClosePlayerWindow(); }
    } windowCloser;
    if (!options.bundle.empty())
    {
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(options.bundle, error);
        const std::string bundle = error ? options.bundle : absolute.lexically_normal().string();
        SetPlatformFolderOverride(PlatformFolder::kBundle, bundle.size() > 1 && bundle.back() == '/' ? bundle.substr(0, bundle.size() - 1) : bundle);
    }
    {
        // The bundle information decides how the player starts: a file it cannot use stops it.
        std::string why;
        Bundle bundle = Bundle::Open(GetPlatformFolder(PlatformFolder::kBundle), &why);
        if (!why.empty())
        {
            std::fprintf(stderr, "brellix: cannot use the bundle information: %s\n", why.c_str());
            return 1;
        }
        SetMainBundle(std::move(bundle));
    }
    // The device always has its documents folder; scripts save into it from their first frame.
    {
        std::error_code ignored;
        const std::string documents = GetPlatformFolder(PlatformFolder::kDocuments);
        if (!documents.empty())
            std::filesystem::create_directories(documents, ignored);
        if (!documents.empty() && !CarryRecordedSaves(options, documents))
            return 1;
    }
    if (options.window)
    {
        PlayerWindowOptions window;
        const Size points = options.hasScreen ? Size{(double)options.screen.width, (double)options.screen.height} : GetMainScreen().GetNativeBounds();
        window.pointsWidth = points.width;
        window.pointsHeight = points.height;
        window.scale = options.hasScreen ? options.screen.scale : 0;
        window.realTime = options.realTime;
        if (!OpenPlayerWindow(window))
            return 1;
    }
    else if (options.realTime)
        ResetMainRunLoop(std::make_unique<MonotonicClock>());
    // A recording replays only with the seed it was played with: without one, it draws its own.
    if (!options.record.empty() && !options.hasRandomSeed)
    {
        options.randomSeed = std::random_device()() & 0x7fffffffu;
        options.hasRandomSeed = true;
    }
    if (options.hasRandomSeed)
        SetFixedRandomSeed(options.randomSeed);
    // The engine's time follows the run loop's clock: on the virtual clock a frame lasts one
    // frame interval however fast it ran, so headless runs see the same times every time.
    gTimeSinceStartup.Install([] { return GetMainRunLoop().Now(); });
    // The audio kit mixes up to the same clock, and writes the audio file when asked: the file
    // is made (a valid empty WAV) now, so a path that cannot be written stops start-up here.
    host::audio::SetHostClock([](void*) { return GetMainRunLoop().Now(); }, nullptr);
    if (!options.audioOut.empty())
    {
        host::audio::WavFileWriter probe;
        if (!probe.Open(options.audioOut.c_str(), 48000, 2))
        {
            std::fprintf(stderr, "brellix: -audio-out: cannot write the audio output \"%s\": %s\n", options.audioOut.c_str(), HostWriteOpenReason(errno).c_str());
            return 1;
        }
        host::audio::SetAutomaticOutputFile(options.audioOut.c_str());
    }
    if (options.window)
        host::desktop::OpenAudioDevice(options.mute);
    // Whatever way the run ends, the device's thread is joined.
    struct SoundCloser
    {
        ~SoundCloser() { host::desktop::CloseAudioDevice(); }
    } soundCloser;
    // Server trust is judged against this bundle instead of the system's: read now, so a file
    // that cannot be read stops start-up rather than failing every secure load later.
    if (!options.caBundle.empty())
    {
        std::string why;
        if (!host::net::CheckCABundle(options.caBundle, &why))
        {
            std::fprintf(stderr, "brellix: -tls-ca-bundle: cannot use the CA bundle: %s\n", why.c_str());
            return 1;
        }
        host::net::SetCABundlePath(options.caBundle);
    }
    if (options.fps > 0)
        GetMainScreen().SetMaximumFramesPerSecond(options.fps);
    if (options.hasScreen)
    {
        GetMainScreen().SetNativeBounds({(double)options.screen.width, (double)options.screen.height});
        GetMainScreen().SetScale(options.screen.scale);
    }

    InstallPlayerTables();

    InitShellEnvironment();
    PlayerInitRuntime(argc, argv);
    // On the virtual clock a load must end on the same frame however fast its thread ran.
    GetPreloadManager().SetWaitsForLoadingThread(!options.realTime);
    // And a playing video's decodes and audio on the frame that asks for them.
    host::media::SetWaitsForMediaThreads(!options.realTime);
    RegisterManagedModules();
    PrintfConsole("Managed modules registered\n");
    RegisterShellFeatures();
    signal(SIGPIPE, SIG_IGN);

    GetShellState().batchMode = IsBatchmode();
    if (!options.input.empty())
    {
        if (InputScriptPlayer* player = GetInputScriptPlayer())
        {
            std::string error;
            if (!player->Open(options.input, &error))
                return ErrorString(("brellix: -input: cannot play the input script: " + error).c_str()), 1;
            if (!CheckRecordedHeader(options))
                return 1;
        }
        else
        {
            WarningString("brellix: input scripts are not played by this build; -input is ignored");
        }
    }

    if (!options.record.empty())
    {
        std::string error;
        if (!GetShellInputScriptPlayer().StartRecording(options.record, RunHeader(options, true), &error))
            return ErrorString(("brellix: -record: " + error).c_str()), 1;
    }

    StartPlayerWindowInput();
    // A played session names each scene as it becomes active, as a script's waits do.
    if (options.window)
        GetShellInputScriptPlayer().FollowScenes();

    Application& application = Application::Shared();
    application.SetFrameLimit((uint64_t)options.frames);
    // A run without a window ends on SIGTERM and SIGINT as a window's does (the desktop turns
    // them into its quit): through the termination life cycle, its saves and recording finished.
    if (!options.window)
    {
        struct sigaction ending;
        std::memset(&ending, 0, sizeof ending);
        ending.sa_handler = [](int) { Application::Shared().RequestTermination(); };
        sigemptyset(&ending.sa_mask);
        sigaction(SIGTERM, &ending, nullptr);
        sigaction(SIGINT, &ending, nullptr);
    }
    VexalAppController controller;
    // The game's own quit ends the same way, so the run's last steps below still happen.
    controller.setQuitHandler([] { Application::Shared().RequestTermination(); });
    const int code = application.Main(controller);
    const bool scriptFailed = !GetShellInputScriptPlayer().EndRun();
    host::desktop::CloseAudioDevice();
    GetShellInputScriptPlayer().StopRecording();
    UninstallPlayerTables();
    const bool captureFailed = FrameCaptureFailed();
    StopFrameCapture();
    return code != 0 ? code : captureFailed || scriptFailed ? 1
                                                            : 0;
}
