#include <gtest/gtest.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>
#include "Host/Audio/Tests/KitTestSupport.h"
#include "Host/Desktop/AudioDevice.h"
#include "Host/Desktop/Tests/SoundingFrames.h"

using desktoptest::SoundingFrames;

using namespace host::desktop;

namespace
{
// Stereo frames whose every sample differs, so a frame out of place shows.
std::vector<float> Ramp(size_t frames, float start = 1)
{
    std::vector<float> samples(frames * 2);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = start + (float)i;
    return samples;
}

struct ManualClock
{
    double now = 10;
    static double Read(void* self) { return static_cast<ManualClock*>(self)->now; }
};

std::vector<float> Fill(DeviceFeed& feed, size_t frames)
{
    std::vector<float> out(frames * 2, -1.0f);
    feed.Fill(out.data(), frames);
    return out;
}

std::vector<float> Slice(const std::vector<float>& samples, size_t firstFrame, size_t frames)
{
    return {samples.begin() + (long)firstFrame * 2, samples.begin() + (long)(firstFrame + frames) * 2};
}
} // namespace

TEST(SampleRing, KeepsTheOrderAcrossTheWrapAndTakesOnlyWhatFits)
{
    SampleRing ring(5);
    const std::vector<float> in = Ramp(12);
    std::vector<float> out;
    size_t pushed = ring.Push(in.data(), 3);
    EXPECT_EQ(pushed, 3u);
    // Pops and pushes of uneven sizes walk the indices round the end several times.
    for (size_t step : {2u, 4u, 1u, 3u, 5u})
    {
        std::vector<float> got(step * 2);
        got.resize(ring.Pop(got.data(), step) * 2);
        out.insert(out.end(), got.begin(), got.end());
        pushed += ring.Push(in.data() + pushed * 2, std::min<size_t>(step, 12 - pushed));
        EXPECT_LE(ring.Queued(), ring.Capacity());
    }
    std::vector<float> rest(10);
    rest.resize(ring.Pop(rest.data(), 5) * 2);
    out.insert(out.end(), rest.begin(), rest.end());
    EXPECT_EQ(pushed, 12u);
    EXPECT_EQ(out, in);

    EXPECT_EQ(ring.Push(in.data(), 12), 5u) << "a full ring takes no more than its capacity";
    EXPECT_EQ(ring.Push(in.data(), 1), 0u);
}

TEST(DeviceFeed, StartsOnceAFrameIsQueuedAndCountsEachShortPeriod)
{
    ManualClock clock;
    DeviceFeed feed(64, 8, &ManualClock::Read, &clock);
    const std::vector<float> sound = Ramp(40);
    feed.Write(sound.data(), 6, 2);
    EXPECT_EQ(Fill(feed, 4), std::vector<float>(8, 0.0f)) << "silence before the start's depth is queued";
    EXPECT_EQ(feed.Underruns(), 0u) << "the wait before the start is not an underrun";

    feed.Write(sound.data() + 12, 10, 2);
    EXPECT_EQ(Fill(feed, 4), Slice(sound, 0, 4));
    EXPECT_EQ(Fill(feed, 8), Slice(sound, 4, 8));

    ::testing::internal::CaptureStderr();
    std::vector<float> expected = Slice(sound, 12, 4);
    expected.resize(16, 0.0f);
    EXPECT_EQ(Fill(feed, 8), expected) << "a short period plays what is queued, then silence";
    EXPECT_EQ(feed.Underruns(), 1u);
    feed.Write(sound.data() + 32, 4, 2); // less than the start's depth: it waits to refill
    EXPECT_EQ(Fill(feed, 8), std::vector<float>(16, 0.0f));
    clock.now += 0.5;
    EXPECT_EQ(Fill(feed, 8), std::vector<float>(16, 0.0f));
    EXPECT_EQ(feed.Underruns(), 3u);
    clock.now += 0.6;
    EXPECT_EQ(Fill(feed, 8), std::vector<float>(16, 0.0f));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Audio device: 1 underrun (1 in all)\nAudio device: 3 underruns (4 in all)\n")
        << "reported at once, then at most once a second";

    feed.Write(sound.data() + 40, 4, 2);
    EXPECT_EQ(Fill(feed, 8), Slice(sound, 16, 8)) << "the refilled queue plays on where it stopped";
}

TEST(DeviceFeed, MuteConsumesTheMixAsSilenceAndMonoPlaysOnBothSides)
{
    ManualClock clock;
    DeviceFeed feed(64, 4, &ManualClock::Read, &clock);
    const std::vector<float> mono = {1, 2, 3, 4, 5, 6, 7, 8};
    feed.Write(mono.data(), 4, 1);
    EXPECT_EQ(Fill(feed, 4), (std::vector<float>{1, 1, 2, 2, 3, 3, 4, 4}));
    feed.SetMute(true);
    feed.Write(mono.data() + 4, 4, 1);
    EXPECT_EQ(Fill(feed, 4), std::vector<float>(8, 0.0f));
    EXPECT_EQ(feed.Underruns(), 0u) << "muted sound is still played in time";
}

TEST(DeviceFeed, AFullRingHoldsTheMixerUntilTheDeviceMakesRoomOrStops)
{
    ManualClock clock;
    DeviceFeed feed(4, 2, &ManualClock::Read, &clock);
    const std::vector<float> sound = Ramp(10);
    std::thread mixer([&] { feed.Write(sound.data(), 10, 2); });
    std::vector<float> heard;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (heard.size() < sound.size() && std::chrono::steady_clock::now() < deadline)
    {
        std::vector<float> got(4, 0.0f);
        feed.Fill(got.data(), 2);
        for (size_t i = 0; i < got.size(); i += 2)
            if (got[i] != 0) // the ramp has no silence: silence is the device waiting
                heard.insert(heard.end(), {got[i], got[i + 1]});
    }
    mixer.join();
    EXPECT_EQ(heard, sound) << "nothing the mixer wrote was dropped";

    std::thread stalled([&] { feed.Write(sound.data(), 10, 2); }); // nobody drains it
    feed.Stop();
    stalled.join(); // returns: a stopped device takes no more
}

namespace
{
std::string TempPath(const char* name) { return ::testing::TempDir() + "/" + name + "-" + std::to_string(::getpid()); }

std::string ReadBytes(const std::string& path)
{
    std::ifstream file(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
}

// One second of a tone played by an automatic-output system on a clock stepped a game frame at
// a time as fast as the device takes it, written to `wav`; with the sound device when `device`.
struct DiskRun
{
    std::string wav, disk;
    bool opened = false;
    std::string log;
};

DiskRun PlayToDisk(const char* driver, bool device, bool mute)
{
    using namespace host::audio;
    using namespace host::audio::testing;
    DiskRun run;
    const std::string wav = TempPath("device.wav"), disk = TempPath("device.raw");
    std::remove(disk.c_str());
    setenv("SDL_AUDIODRIVER", driver, 1);
    setenv("SDL_DISKAUDIOFILE", disk.c_str(), 1);
    ::testing::internal::CaptureStderr();
    if (device)
        run.opened = OpenAudioDevice(mute);
    SetAutomaticOutputFile(wav.c_str());
    TestClock clock;
    System* system = MakeClockedSystem(OUTPUTTYPE_AUTODETECT, &clock);
    std::vector<float> tone(48000);
    for (size_t i = 0; i < tone.size(); ++i)
        tone[i] = 0.5f * std::sin((float)i * 0.05f) + 1e-3f;
    Sound* sound = MakeRawSound(system, tone);
    Channel* channel = nullptr;
    EXPECT_EQ(system->playSound(CHANNEL_FREE, sound, false, &channel), OK);
    for (int frame = 0; frame < 33; ++frame)
    {
        clock.now += 1.0 / 30.0;
        system->update();
    }
    system->release();
    CloseAudioDevice();
    SetAutomaticOutputFile("");
    run.log = ::testing::internal::GetCapturedStderr();
    run.wav = ReadBytes(wav);
    run.disk = ReadBytes(disk);
    std::remove(wav.c_str());
    std::remove(disk.c_str());
    unsetenv("SDL_AUDIODRIVER");
    unsetenv("SDL_DISKAUDIOFILE");
    return run;
}
} // namespace

TEST(AudioDevice, TheDiskDriverReceivesTheWavsSamplesInOrderAndTheWavIsUnchanged)
{
    const DiskRun played = PlayToDisk("disk", true, false);
    ASSERT_TRUE(played.opened) << played.log;
    EXPECT_NE(played.log.find("Audio device: disk, 48000 Hz, 2 channels, 1024-frame buffer\n"), std::string::npos) << played.log;
    ASSERT_GT(played.wav.size(), 44u + 48000u * 8u);
    const std::vector<uint64_t> mix = SoundingFrames(played.wav, 44);
    const std::vector<uint64_t> heard = SoundingFrames(played.disk);
    EXPECT_EQ(mix.size(), 48000u);
    EXPECT_TRUE(heard == mix) << "the device heard " << heard.size() << " sounding frames of the mix's " << mix.size();

    const DiskRun fileOnly = PlayToDisk("disk", false, false);
    EXPECT_TRUE(fileOnly.disk.empty());
    EXPECT_TRUE(fileOnly.wav == played.wav) << "the device output leaves the file's mix as it was";
}

TEST(AudioDevice, MutePlaysSilenceWhileTheFileKeepsTheMix)
{
    const DiskRun muted = PlayToDisk("disk", true, true);
    ASSERT_TRUE(muted.opened) << muted.log;
    EXPECT_GE(muted.disk.size(), 48000u * 8u) << "the device played for the session's length";
    EXPECT_TRUE(SoundingFrames(muted.disk).empty());
    EXPECT_EQ(SoundingFrames(muted.wav, 44).size(), 48000u);
}

TEST(AudioDevice, TheDummyDriverIsOneLineAndSilence)
{
    const DiskRun run = PlayToDisk("dummy", true, false);
    EXPECT_FALSE(run.opened);
    EXPECT_EQ(run.log, "Audio device: none (the dummy driver); the sound is silent\n");
    EXPECT_EQ(SoundingFrames(run.wav, 44).size(), 48000u) << "the file is written as ever";

    const DiskRun missing = PlayToDisk("no-such-driver", true, false);
    EXPECT_FALSE(missing.opened);
    EXPECT_EQ(std::count(missing.log.begin(), missing.log.end(), '\n'), 1) << missing.log;
    EXPECT_EQ(missing.log.rfind("Audio device: none (", 0), 0u) << missing.log;
}
