// A window run's sound on the device, heard through SDL's disk driver under an X server of the
// test's own: the file it writes holds the mix of the -audio-out file in order, bit for bit.
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>
#include "Classes/Tests/ProcessSupport.h"
#include "Tests/Fixtures/TemporaryFolder.h"

#if defined(VX_BRELLIX_PATH) && defined(VX_BUILT_DATA_DIR)
namespace
{
namespace fs = std::filesystem;
using shelltest::ProcessRun;
using shelltest::Spawn;

// Xvfb on a display number it picks, told back through a pipe; stopped with the test.
class VirtualDisplay
{
public:
    VirtualDisplay()
    {
        int fds[2];
        if (pipe(fds) != 0)
            return;
        const std::string fd = std::to_string(fds[1]);
        std::vector<std::string> args = {"/usr/bin/Xvfb", "-displayfd", fd, "-nolisten", "tcp", "-screen", "0", "1280x1024x24"};
        std::vector<char*> argv;
        for (std::string& a : args)
            argv.push_back(a.data());
        argv.push_back(nullptr);
        if (posix_spawn(&m_Pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0)
            m_Pid = 0;
        close(fds[1]);
        // The server writes its number once it takes connections.
        std::string number;
        pollfd wait{fds[0], POLLIN, 0};
        char c = 0;
        while (m_Pid != 0 && poll(&wait, 1, 20000) == 1 && read(fds[0], &c, 1) == 1 && c != '\n')
            number += c;
        close(fds[0]);
        if (!number.empty())
            m_Name = ":" + number;
    }
    ~VirtualDisplay()
    {
        if (m_Pid == 0)
            return;
        kill(m_Pid, SIGTERM);
        waitpid(m_Pid, nullptr, 0);
    }
    const std::string& Name() const { return m_Name; }

private:
    pid_t m_Pid = 0;
    std::string m_Name;
};

std::vector<uint64_t> SoundingFrames(const std::string& bytes, size_t from)
{
    std::vector<uint64_t> frames;
    for (size_t at = from; at + 8 <= bytes.size(); at += 8)
    {
        uint64_t frame;
        std::memcpy(&frame, bytes.data() + at, 8);
        if (frame != 0) // the device's silence before its start and in its underruns
            frames.push_back(frame);
    }
    return frames;
}

class WindowSoundProcessTest : public testing::Test
{
protected:
    TemporaryFolder root{"vx-window-sound"};
    VirtualDisplay display;

    // The sample scenes' looping tone in a window, on the named audio driver.
    ProcessRun PlayWindow(const std::string& name, const char* driver, std::vector<std::string> extra = {})
    {
        const fs::path folder = root.Path() / name;
        fs::create_directories(folder);
        setenv("DISPLAY", display.Name().c_str(), 1);
        setenv("SDL_AUDIODRIVER", driver, 1);
        setenv("SDL_DISKAUDIOFILE", (folder / "device.raw").c_str(), 1);
        std::vector<std::string> command = {VX_BRELLIX_PATH, "-bundle", fs::path(VX_BUILT_DATA_DIR).parent_path().string(), "-window", "-screen", "375x667@1",
                                            "-frames", "60", "-random-seed", "1", "-audio-out", (folder / "mix.wav").string()};
        command.insert(command.end(), extra.begin(), extra.end());
        const ProcessRun run = Spawn(command, folder / "player.log");
        unsetenv("SDL_AUDIODRIVER");
        unsetenv("SDL_DISKAUDIOFILE");
        return run;
    }
    std::string Read(const std::string& name, const char* file) const { return shelltest::ReadText(root.Path() / name / file); }
};

TEST_F(WindowSoundProcessTest, TheDeviceHearsTheMixInOrderAndTheFileIsTheSameWithoutIt)
{
    ASSERT_FALSE(display.Name().empty()) << "Xvfb did not start";
    const ProcessRun heard = PlayWindow("disk", "disk");
    ASSERT_EQ(heard.exitCode, 0) << heard.output;
    EXPECT_NE(heard.output.find("Audio device: disk, 48000 Hz, 2 channels, 1024-frame buffer\n"), std::string::npos) << heard.output;
    const std::string wav = Read("disk", "mix.wav");
    ASSERT_GT(wav.size(), 44u);
    const std::vector<uint64_t> mix = SoundingFrames(wav, 44);
    ASSERT_GT(mix.size(), 48000u / 2) << "the sample's tone plays for most of the run";
    EXPECT_TRUE(SoundingFrames(Read("disk", "device.raw"), 0) == mix) << "the device's file holds the mix's samples in order, bit for bit";

    const ProcessRun silent = PlayWindow("dummy", "dummy");
    ASSERT_EQ(silent.exitCode, 0) << silent.output;
    EXPECT_NE(silent.output.find("Audio device: none (the dummy driver); the sound is silent\n"), std::string::npos) << silent.output;
    EXPECT_TRUE(Read("dummy", "mix.wav") == wav) << "the mix on the virtual clock is the same without the device";

    const ProcessRun muted = PlayWindow("muted", "disk", {"-mute"});
    ASSERT_EQ(muted.exitCode, 0) << muted.output;
    const std::string device = Read("muted", "device.raw");
    EXPECT_GT(device.size(), 48000u * 8u) << "the device played";
    EXPECT_TRUE(SoundingFrames(device, 0).empty()) << "-mute plays silence";
    EXPECT_TRUE(Read("muted", "mix.wav") == wav) << "and the file keeps the mix";
}
} // namespace
#endif
