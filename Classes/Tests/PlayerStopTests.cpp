// A stop that ends the process without the shut-down, over the real engine: when the exit step
// runs, none of the engine's threads may still be running. The player runs in a child process.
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

// The engine's workers, loading, batch-delete and read threads, by the names they give
// themselves (cut to the system's fifteen characters).
bool IsEngineThread(const std::string& name)
{
    for (const char* prefix : {"Job.Worker", "Background Job.", "VexalPreload", "BatchDeleteObje", "AsyncReadManage"})
        if (name.rfind(prefix, 0) == 0)
            return true;
    return false;
}

[[noreturn]] void PlayUntilTheExitStep(const std::string& bundle)
{
    host::app::Application::Shared().SetExitHook([](int code) {
        std::string engine;
        for (const std::string& name : OtherThreadNames())
            if (IsEngineThread(name))
                engine += "'" + name + "' ";
        // The job system was started before the failure: there were workers to stop.
        const bool started = GetJobQueue() != nullptr;
        std::fprintf(stderr, "exit %d with engine threads [%s]%s\n", code, engine.c_str(), started ? "" : ", no job system started");
        std::fflush(stderr);
        _exit(engine.empty() && started ? code : 100);
    });
    const char* argv[] = {"brellix", "-bundle", bundle.c_str(), "-batchmode", "-nographics", "-frames", "3"};
    VexalShellMain(int(std::size(argv)), argv);
    std::fprintf(stderr, "the player ended without its exit step\n");
    std::fflush(stderr);
    _exit(101);
}

TEST(PlayerStop, AFailedEngineStartUpExitsWithNoEngineThreadRunning)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The engine starts its threads, then finds no settings file: "engine intialization failed".
    TemporaryFolder bundle{"vx-player-stop"};
    fs::create_directories(bundle.Path() / "Data");
    EXPECT_EXIT(PlayUntilTheExitStep(bundle.String()), testing::ExitedWithCode(1), "exit 1 with engine threads \\[\\]");
}
} // namespace
