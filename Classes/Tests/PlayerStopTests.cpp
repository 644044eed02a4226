// A stop that ends the process without the shut-down, over the real engine: when the exit step
// runs, none of the engine's threads, nor its host layers', may still be running. The player
// runs in a child process.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include "Classes/ShellMain.h"
#include "Host/App/Application.h"
#include "Host/Audio/System.h"
#include "Host/Media/Dispatch.h"
#include "Host/Net/OperationQueue.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Tests/Fixtures/TemporaryFolder.h"

namespace
{
namespace fs = std::filesystem;

// The system names of this process's threads, the calling one left out.
std::vector<std::string> OtherThreadNames()
{
    const std::string self = std::to_string(syscall(SYS_gettid));
    std::vector<std::string> names;
    for (const fs::directory_entry& task : fs::directory_iterator("/proc/self/task"))
    {
        if (task.path().filename() == self)
            continue;
        std::ifstream comm(task.path() / "comm");
        std::string name;
        std::getline(comm, name);
        names.push_back(name);
    }
    return names;
}

// The collector's markers are the one kind of thread the collector gives no way to end.
bool IsCollectorMarker(const std::string& name) { return name.rfind("GC-marker-", 0) == 0; }

// Threads of the host layers the engine runs on, as they are when the engine has started them:
// an audio system's mixer, a media queue, an operation queue.
void StartHostThreads()
{
    host::audio::System* audio = nullptr;
    if (host::audio::System_Create(&audio) == host::audio::OK)
    {
        audio->setOutput(host::audio::OUTPUTTYPE_NOSOUND);
        audio->init(8, 0, nullptr);
    }
    host::media::dispatch_async(host::media::dispatch_get_global_queue(0, 0), [] {});
    static host::net::NSOperationQueue operations;
    operations.AddOperationWithBlock([] {});
    operations.WaitUntilAllOperationsAreFinished();
}

[[noreturn]] void PlayUntilTheExitStep(const std::string& bundle)
{
    StartHostThreads();
    host::app::Application::Shared().SetExitHook([](int code) {
        std::string running;
        for (const std::string& name : OtherThreadNames())
            if (!IsCollectorMarker(name))
                running += "'" + name + "' ";
        // The job system was started before the failure: there were workers to stop.
        const bool started = GetJobQueue() != nullptr;
        std::fprintf(stderr, "exit %d with threads [%s]%s\n", code, running.c_str(), started ? "" : ", no job system started");
        std::fflush(stderr);
        _exit(running.empty() && started ? code : 100);
    });
    const char* argv[] = {"brellix", "-bundle", bundle.c_str(), "-batchmode", "-nographics", "-frames", "3"};
    VexalShellMain(int(std::size(argv)), argv);
    std::fprintf(stderr, "the player ended without its exit step\n");
    std::fflush(stderr);
    _exit(101);
}

TEST(PlayerStop, AFailedEngineStartUpExitsWithNoThreadOfTheEngineOrItsHostLayersRunning)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The engine starts its threads, then finds no settings file: "engine intialization failed".
    TemporaryFolder bundle{"vx-player-stop"};
    fs::create_directories(bundle.Path() / "Data");
    EXPECT_EXIT(PlayUntilTheExitStep(bundle.String()), testing::ExitedWithCode(1), "exit 1 with threads \\[\\]");
}
} // namespace
