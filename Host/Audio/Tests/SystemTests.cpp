// The system's life cycle and settings, the clock-paced update, outputs (no sound, WAV file),
// drivers and the system callback, output plug-ins, memory callbacks and the result texts.
#include <sys/resource.h>
#include <unistd.h>
#include <csignal>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include "Host/Audio/Tests/KitTestSupport.h"

using namespace host::audio;
using namespace host::audio::testing;

namespace
{
std::string TempPath(const char* name)
{
    return ::testing::TempDir() + name + std::to_string(getpid()) + ".wav";
}

std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

uint32_t U32(const std::vector<uint8_t>& b, size_t at)
{
    return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | (uint32_t)b[at + 3] << 24;
}
} // namespace

TEST(AudioSystem, ResultTextsCoverNinetySixCodes)
{
    std::set<std::string> texts;
    for (int code = 0; code < 96; ++code)
    {
        const std::string text = ErrorString((RESULT)code);
        EXPECT_FALSE(text.empty()) << code;
        texts.insert(text);
    }
    EXPECT_EQ(texts.size(), 96u);
    EXPECT_STREQ(ErrorString(OK), "No error.");
    EXPECT_STREQ(ErrorString(ERR_INVALID_FLOAT), "Value passed in was a NaN, Inf or denormalized float.");
    EXPECT_STREQ(ErrorString((RESULT)96), "Unknown error.");
    EXPECT_STREQ(ErrorString((RESULT)-1), "Unknown error.");
}

TEST(AudioSystem, SettingsBeforeInitAndTheirRefusalAfter)
{
    System* system = nullptr;
    ASSERT_EQ(System_Create(&system), OK);
    unsigned length = 0;
    int buffers = 0, rate = 0, channels = 0;
    system->getDSPBufferSize(&length, &buffers);
    system->getSoftwareFormat(&rate, nullptr, &channels, nullptr, nullptr, nullptr);
    EXPECT_EQ(length, 1024u);
    EXPECT_EQ(rate, 48000);
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(system->update(), ERR_UNINITIALIZED);
    ASSERT_EQ(system->setOutput(OUTPUTTYPE_NOSOUND), OK);
    ASSERT_EQ(system->setSpeakerMode(SPEAKERMODE_MONO), OK);
    ASSERT_EQ(system->setSoftwareFormat(44100, SOUND_FORMAT_PCMFLOAT, 0, 8, DSP_RESAMPLER_LINEAR), OK);
    EXPECT_EQ(system->setSoftwareFormat(1000, SOUND_FORMAT_PCMFLOAT, 0, 8, DSP_RESAMPLER_LINEAR), ERR_INVALID_PARAM);
    ASSERT_EQ(system->setDSPBufferSize(512, 4), OK);
    EXPECT_EQ(system->init(0, 0, nullptr), ERR_INVALID_PARAM);
    ASSERT_EQ(system->init(16, 0, nullptr), OK);
    EXPECT_EQ(system->init(16, 0, nullptr), ERR_INITIALIZED);
    EXPECT_EQ(system->setDSPBufferSize(256, 4), ERR_INITIALIZED);
    EXPECT_EQ(system->setSoftwareChannels(8), ERR_INITIALIZED);
    system->getSoftwareFormat(&rate, nullptr, &channels, nullptr, nullptr, nullptr);
    system->getDSPBufferSize(&length, nullptr);
    EXPECT_EQ(rate, 44100);
    EXPECT_EQ(channels, 1);
    EXPECT_EQ(length, 512u);
    OUTPUTTYPE output = OUTPUTTYPE_UNKNOWN;
    system->getOutput(&output);
    EXPECT_EQ(output, OUTPUTTYPE_NOSOUND);
    // Closed, it can be set up again.
    ASSERT_EQ(system->close(), OK);
    ASSERT_EQ(system->setDSPBufferSize(256, 4), OK);
    ASSERT_EQ(system->init(16, 0, nullptr), OK);
    system->release();
}

TEST(AudioSystem, UpdateMixesUpToTheClocksSample)
{
    TestClock clock;
    System* system = MakeClockedSystem(OUTPUTTYPE_NOSOUND, &clock);
    struct Step
    {
        double advance;
        uint64_t clockAfter;
    };
    // At 48000 Hz: 0.03 s is 1440 frames (a whole 1024-frame block and a short one), 0.02 s
    // more reaches 2400, 1.0 s more 50400.
    const Step steps[] = {{0.0, 0}, {0.03, 1440}, {0.02, 2400}, {1.0, 50400}};
    for (const Step& s : steps)
    {
        clock.now += s.advance;
        ASSERT_EQ(system->update(), OK);
        unsigned hi = 1, lo = 0;
        ASSERT_EQ(system->getDSPClock(&hi, &lo), OK);
        EXPECT_EQ(((uint64_t)hi << 32) | lo, s.clockAfter);
    }
    system->release();
}

// A system on the host's clock, held while the application is away: the time held is never
// mixed, so the first update after it mixes only what the clock moved since the hold ended.
TEST(AudioSystem, TheHostClocksHeldTimeIsNeverMixed)
{
    static TestClock hostClock;
    SetHostClock(&TestClock::Read, &hostClock);
    struct Restore
    {
        ~Restore() { SetHostClock(nullptr, nullptr); }
    } restore;
    System* system = nullptr;
    ASSERT_EQ(System_Create(&system), OK);
    ASSERT_EQ(system->setOutput(OUTPUTTYPE_NOSOUND), OK);
    ASSERT_EQ(system->init(8, 0, nullptr), OK);
    auto mixed = [system] {
        EXPECT_EQ(system->update(), OK);
        unsigned hi = 0, lo = 0;
        system->getDSPClock(&hi, &lo);
        return ((uint64_t)hi << 32) | lo;
    };
    hostClock.now += 0.5;
    EXPECT_EQ(mixed(), 24000u);
    HoldHostClock(true);
    hostClock.now += 20;
    EXPECT_EQ(mixed(), 24000u);
    HoldHostClock(true); // a second hold keeps the first's start
    HoldHostClock(false);
    hostClock.now += 0.02; // one frame at 50 a second: 960 samples
    EXPECT_EQ(mixed(), 24960u);
    // A second stretch away adds to the first.
    HoldHostClock(true);
    hostClock.now += 5;
    HoldHostClock(false);
    hostClock.now += 0.02;
    EXPECT_EQ(mixed(), 25920u);
    system->release();
}

// A sound played on a frame is heard from that frame's sample whatever the frame: at 30 frames
// a second, frame F's update mixes up to F x 1600 samples, none of them whole 1024-frame blocks.
TEST(AudioSystem, ASoundPlayedOnAnyFrameStartsAtThatFramesSample)
{
    for (const int startFrame : {3, 7, 10})
    {
        SCOPED_TRACE(startFrame);
        const std::string path = TempPath("kit-start");
        TestClock clock;
        const double origin = clock.now;
        System* system = MakeClockedSystem(OUTPUTTYPE_WAVWRITER, &clock, const_cast<char*>(path.c_str()));
        Sound* sound = MakeRawSound(system, std::vector<float>(48000, 0.5f));
        for (int frame = 1; frame <= startFrame + 5; ++frame)
        {
            clock.now = origin + frame / 30.0;
            ASSERT_EQ(system->update(), OK);
            if (frame == startFrame)
            {
                Channel* channel = nullptr;
                ASSERT_EQ(system->playSound(CHANNEL_FREE, sound, false, &channel), OK);
            }
        }
        system->release();
        const std::vector<uint8_t> bytes = ReadFile(path);
        ASSERT_EQ(bytes.size(), 44u + size_t(startFrame + 5) * 1600u * 8u);
        size_t first = 0;
        while (44 + first * 8 < bytes.size() && U32(bytes, 44 + first * 8) == 0)
            ++first;
        EXPECT_EQ(first, size_t(startFrame) * 48000 / 30);
        std::remove(path.c_str());
    }
}

TEST(AudioSystem, NoSoundRunsTheMixerAsAnyOutputDoes)
{
    // The same channel on the no-sound output and on the manual one ends on the same update.
    TestClock clock;
    System* system = MakeClockedSystem(OUTPUTTYPE_NOSOUND, &clock);
    Sound* sound = MakeRawSound(system, std::vector<float>(3000, 0.5f));
    Channel* channel = nullptr;
    ASSERT_EQ(system->playSound(CHANNEL_FREE, sound, false, &channel), OK);
    static int ended = 0;
    ended = 0;
    channel->setCallback([](Channel*, CHANNEL_CALLBACKTYPE, void*, void*) { ++ended; return OK; });
    ChannelGroup* master = nullptr;
    system->getMasterChannelGroup(&master);
    float wave[16];
    master->getWaveData(wave, 16, 0);

    clock.now += 2048.0 / 48000.0;
    system->update();
    unsigned position = 0;
    channel->getPosition(&position, TIMEUNIT_PCM);
    EXPECT_EQ(position, 2048u);
    EXPECT_EQ(ended, 0);
    master->getWaveData(wave, 16, 0);
    EXPECT_NEAR(wave[15], 0.5f * kHalfPower, 1e-6f); // analysed though never heard
    clock.now += 1024.0 / 48000.0;
    system->update();
    EXPECT_EQ(ended, 1);
    system->release();
}

TEST(AudioSystem, WavHeaderMatchesTheHandLaidBytes)
{
    // "RIFF", 36 + data, "WAVE", "fmt ", 16, format 3 (float), 2 channels, 48000 Hz,
    // 384000 bytes/s, block 8, 32 bits, "data", data size.
    const uint8_t expected[44] = {'R', 'I', 'F', 'F', 0x34, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 3, 0, 2, 0,
                                  0x80, 0xBB, 0, 0, 0x00, 0xDC, 0x05, 0, 8, 0, 32, 0, 'd', 'a', 't', 'a', 16, 0, 0, 0};
    uint8_t header[44];
    MakeWavHeader(header, 48000, 2, 16);
    EXPECT_EQ(0, std::memcmp(header, expected, 44));

    const std::string path = TempPath("kit-header");
    WavFileWriter writer;
    ASSERT_TRUE(writer.Open(path.c_str(), 48000, 2));
    const float frames[4] = {0.5f, -0.5f, 1.0f, 0.0f};
    ASSERT_TRUE(writer.Write(frames, 2));
    // Sizes are already right before the writer closes: a killed run leaves a valid file.
    const std::vector<uint8_t> bytes = ReadFile(path);
    ASSERT_EQ(bytes.size(), 44u + 16u);
    EXPECT_EQ(0, std::memcmp(bytes.data(), expected, 44));
    const uint8_t firstSample[4] = {0x00, 0x00, 0x00, 0x3F}; // 0.5f
    EXPECT_EQ(0, std::memcmp(bytes.data() + 44, firstSample, 4));
    writer.Close();
    std::remove(path.c_str());
    EXPECT_FALSE(writer.Open("/nonexistent-dir/x.wav", 48000, 2));
}

// At its data limit the writer keeps the whole frames that fit, with sizes that say so, and
// refuses the rest; the format's own limit keeps both 32-bit sizes from wrapping.
TEST(AudioSystem, TheWavWriterStopsAtItsSizeLimitWithAValidFile)
{
    EXPECT_EQ(WavFileWriter::kFormatDataLimit + 36, 0xFFFFFFFFull);
    const std::string path = TempPath("kit-limit");
    WavFileWriter writer(28); // three stereo float frames and half of a fourth
    ASSERT_TRUE(writer.Open(path.c_str(), 48000, 2));
    const float frames[8] = {0.5f, -0.5f, 0.25f, -0.25f, 1.0f, 0.0f, 0.75f, 0.75f};
    EXPECT_TRUE(writer.Write(frames, 2));
    EXPECT_FALSE(writer.IsFull());
    EXPECT_FALSE(writer.Write(frames + 4, 2));
    EXPECT_TRUE(writer.IsFull());
    EXPECT_FALSE(writer.Write(frames, 1));
    const std::vector<uint8_t> bytes = ReadFile(path);
    ASSERT_EQ(bytes.size(), 44u + 24u);
    EXPECT_EQ(U32(bytes, 4), 36u + 24u);
    EXPECT_EQ(U32(bytes, 40), 24u);
    const uint8_t thirdFrame[4] = {0x00, 0x00, 0x80, 0x3F}; // its first sample, 1.0f
    EXPECT_EQ(0, std::memcmp(bytes.data() + 44 + 16, thirdFrame, 4));
    writer.Close();
    std::remove(path.c_str());
}

// A write that fails during mixing ends the file output for good, with one message: the file
// keeps the blocks written before, valid, even once writing would succeed again.
TEST(AudioSystem, AWavWriteFailingDuringMixingEndsTheOutputWithOneMessage)
{
    const std::string path = TempPath("kit-failing");
    TestClock clock;
    System* system = MakeClockedSystem(OUTPUTTYPE_WAVWRITER, &clock, const_cast<char*>(path.c_str()));
    const auto mixBlock = [&] {
        clock.now += 1024.0 / 48000.0;
        ASSERT_EQ(system->update(), OK);
    };
    mixBlock();
    const size_t written = 44u + 1024u * 8u;
    ASSERT_EQ(ReadFile(path).size(), written);

    // No file of this process may grow past what is there: the next blocks' writes fail.
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    rlimit limited = saved;
    limited.rlim_cur = written;
    void (*savedSignal)(int) = std::signal(SIGXFSZ, SIG_IGN);
    ::testing::internal::CaptureStderr();
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    for (int block = 0; block < 3; ++block)
        mixBlock();
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, savedSignal);
    mixBlock();
    const std::string messages = ::testing::internal::GetCapturedStderr();
    system->release();

    const std::string message = "the WAV output cannot be written; the rest of the sound is not written";
    size_t count = 0;
    for (size_t at = messages.find(message); at != std::string::npos; at = messages.find(message, at + 1))
        ++count;
    EXPECT_EQ(count, 1u) << messages;
    const std::vector<uint8_t> bytes = ReadFile(path);
    ASSERT_EQ(bytes.size(), written);
    EXPECT_EQ(U32(bytes, 40), 1024u * 8u);
    std::remove(path.c_str());
}

TEST(AudioSystem, TheWavOutputWritesTheSameBytesOnEveryRun)
{
    auto run = [](const std::string& path) {
        TestClock clock;
        System* system = MakeClockedSystem(OUTPUTTYPE_WAVWRITER, &clock, const_cast<char*>(path.c_str()));
        std::vector<float> wave(5000);
        for (size_t i = 0; i < wave.size(); ++i)
            wave[i] = std::sin(i * 0.01f);
        Sound* sound = MakeRawSound(system, wave, 1, 44100, MODE_LOOP_NORMAL);
        Channel* channel = nullptr;
        system->playSound(CHANNEL_FREE, sound, false, &channel);
        channel->setPan(0.3f);
        channel->setFrequency(51000);
        for (int frame = 0; frame < 10; ++frame)
        {
            clock.now += 1.0 / 60.0;
            system->update();
        }
        const std::vector<uint8_t> midRun = ReadFile(path);
        EXPECT_EQ(U32(midRun, 40), midRun.size() - 44); // valid while still being written
        EXPECT_EQ(U32(midRun, 4), midRun.size() - 8);
        system->release();
        return ReadFile(path);
    };
    const std::string first = TempPath("kit-run1"), second = TempPath("kit-run2");
    const std::vector<uint8_t> a = run(first), b = run(second);
    EXPECT_EQ(a.size(), 44u + 8000u * 8u); // 10/60 s is 8000 frames
    EXPECT_EQ(a, b);
    std::remove(first.c_str());
    std::remove(second.c_str());
}

TEST(AudioSystem, AnUnwritableWavPathFailsInit)
{
    System* system = nullptr;
    ASSERT_EQ(System_Create(&system), OK);
    ASSERT_EQ(system->setOutput(OUTPUTTYPE_WAVWRITER), OK);
    EXPECT_EQ(system->init(8, 0, const_cast<char*>("/nonexistent-dir/out.wav")), ERR_OUTPUT_INIT);
    system->release();
}

TEST(AudioSystem, TheAutomaticOutputWritesTheHostsFile)
{
    const std::string path = TempPath("kit-auto");
    SetAutomaticOutputFile(path.c_str());
    {
        ManualSystem probe; // a manual system is not affected
        OUTPUTTYPE output = OUTPUTTYPE_UNKNOWN;
        probe.system->getOutput(&output);
        EXPECT_EQ(output, OUTPUTTYPE_MANUAL);
    }
    TestClock clock;
    System* system = MakeClockedSystem(OUTPUTTYPE_AUTODETECT, &clock);
    OUTPUTTYPE output = OUTPUTTYPE_UNKNOWN;
    system->getOutput(&output);
    EXPECT_EQ(output, OUTPUTTYPE_WAVWRITER);
    clock.now += 1024.0 / 48000.0;
    system->update();
    system->release();
    SetAutomaticOutputFile("");
    EXPECT_EQ(ReadFile(path).size(), 44u + 1024u * 8u);
    std::remove(path.c_str());
}

namespace
{
int gDeviceListChanges = 0;
RESULT OnSystemEvent(System*, SYSTEM_CALLBACKTYPE type, void*, void*)
{
    if (type == SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED)
        ++gDeviceListChanges;
    return OK;
}
} // namespace

TEST(AudioSystem, DriversAndTheDeviceListCallback)
{
    ManualSystem kit;
    int count = 0;
    kit.system->getNumDrivers(&count);
    ASSERT_EQ(count, 1);
    GUID first{}, again{};
    char name[64] = {};
    ASSERT_EQ(kit.system->getDriverInfo(0, name, sizeof name, &first), OK);
    ASSERT_EQ(kit.system->getDriverInfo(0, nullptr, 0, &again), OK);
    EXPECT_EQ(0, std::memcmp(&first, &again, sizeof first));
    unsigned caps = 0;
    int rate = 0;
    SPEAKERMODE mode = SPEAKERMODE_RAW;
    ASSERT_EQ(kit.system->getDriverCaps(0, &caps, &rate, &mode), OK);
    EXPECT_EQ(rate, 48000);
    EXPECT_EQ(mode, SPEAKERMODE_STEREO);
    EXPECT_EQ(kit.system->getDriverInfo(1, name, sizeof name, nullptr), ERR_INVALID_PARAM);

    gDeviceListChanges = 0;
    ASSERT_EQ(kit.system->setCallback(OnSystemEvent), OK);
    const TestDriver drivers[] = {{"Speakers", {1, 2, 3, {4}}, 44100, SPEAKERMODE_STEREO, false}, {"Broken", {9, 9, 9, {9}}, 48000, SPEAKERMODE_STEREO, true}};
    ASSERT_EQ(kit.system->setTestDrivers(drivers, 2), OK);
    EXPECT_EQ(gDeviceListChanges, 0);
    ASSERT_EQ(kit.system->update(), OK);
    EXPECT_EQ(gDeviceListChanges, 1);
    ASSERT_EQ(kit.system->update(), OK);
    EXPECT_EQ(gDeviceListChanges, 1);
    kit.system->getNumDrivers(&count);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(kit.system->setDriver(1), ERR_OUTPUT_INIT);
    EXPECT_EQ(kit.system->setDriver(0), OK);
}

namespace
{
struct RecorderState
{
    int rate = 0;
    int channels = 0;
    bool closed = false;
} gRecorder;

RESULT RecorderInit(OUTPUT_STATE* state, int, int, int* rate, int channels, SOUND_FORMAT* format, int, int, void*)
{
    state->plugindata = &gRecorder;
    gRecorder.rate = *rate;
    gRecorder.channels = channels;
    *format = SOUND_FORMAT_PCMFLOAT;
    return OK;
}
RESULT RecorderClose(OUTPUT_STATE* state)
{
    static_cast<RecorderState*>(state->plugindata)->closed = true;
    return OK;
}
} // namespace

TEST(AudioSystem, OutputPluginsAreRegisteredAndInstantiated)
{
    ManualSystem kit;
    OUTPUT_DESCRIPTION description{};
    description.name = "Recorder";
    description.init = RecorderInit;
    description.close = RecorderClose;
    unsigned handle = 0;
    ASSERT_EQ(kit.system->registerOutput(&description, &handle), OK);
    EXPECT_NE(handle, 0u);
    OutputInstance* instance = nullptr;
    int format = 0;
    gRecorder = {};
    ASSERT_EQ(kit.system->createOutputInstance(handle, &instance, &format), OK);
    EXPECT_EQ(format, 5);
    EXPECT_EQ(gRecorder.rate, 48000);
    EXPECT_EQ(gRecorder.channels, 2);
    EXPECT_EQ(kit.system->createOutputInstance(handle + 1, &instance, &format), ERR_INVALID_PARAM);
    ASSERT_EQ(kit.system->releaseOutputInstance(instance), OK);
    EXPECT_TRUE(gRecorder.closed);
    EXPECT_EQ(kit.system->releaseOutputInstance(instance), ERR_INVALID_HANDLE);
}

namespace
{
std::atomic<long> gLiveBlocks{0};
std::atomic<long> gTypedBlocks[16];
void* CountingAlloc(unsigned size, MEMORY_TYPE type, const char*)
{
    ++gLiveBlocks;
    ++gTypedBlocks[type & 15];
    return std::malloc(size);
}
void* CountingRealloc(void* p, unsigned size, MEMORY_TYPE, const char*)
{
    if (!p)
        ++gLiveBlocks;
    return std::realloc(p, size);
}
void CountingFree(void* p, MEMORY_TYPE, const char*)
{
    if (p)
        --gLiveBlocks;
    std::free(p);
}
} // namespace

TEST(AudioSystem, EveryKitAllocationGoesThroughTheMemoryCallbacks)
{
    ASSERT_EQ(Memory_Initialize(nullptr, 0, CountingAlloc, CountingRealloc, CountingFree, MEMORY_ALL), OK);
    gLiveBlocks = 0;
    for (auto& t : gTypedBlocks)
        t = 0;
    {
        ManualSystem kit;
        EXPECT_EQ(Memory_Initialize(nullptr, 0, nullptr, nullptr, nullptr, MEMORY_ALL), ERR_INITIALIZED);
        ChannelGroup* group = nullptr;
        kit.system->createChannelGroup("g", &group);
        Channel* channel = kit.Play(kit.MakeSound(Constant(4096, 0.5f)), group);
        DSP* lowpass = nullptr;
        kit.system->createDSPByType(DSP_TYPE_LOWPASS, &lowpass);
        channel->addDSP(lowpass, nullptr);
        kit.Render(2);
        EXPECT_GT(gLiveBlocks.load(), 0);
        EXPECT_GT(gTypedBlocks[MEMORY_SAMPLEDATA].load(), 0);
        EXPECT_GT(gTypedBlocks[MEMORY_DSP_BUFFER].load(), 0);
    }
    EXPECT_EQ(gLiveBlocks.load(), 0); // all handed back
    ASSERT_EQ(Memory_Initialize(nullptr, 0, nullptr, nullptr, nullptr, MEMORY_ALL), OK);
}

TEST(AudioSystem, RawSoundsFromMemory)
{
    ManualSystem kit;
    const int16_t pcm[4] = {16384, -16384, 32767, 0};
    CREATESOUNDEXINFO info{};
    info.cbsize = sizeof info;
    info.length = sizeof pcm;
    info.numchannels = 2;
    info.defaultfrequency = 22050;
    info.format = SOUND_FORMAT_PCM16;
    Sound* sound = nullptr;
    ASSERT_EQ(kit.system->createSound(reinterpret_cast<const char*>(pcm), MODE_OPENMEMORY | MODE_OPENRAW, &info, &sound), OK);
    unsigned length = 0;
    sound->getLength(&length, TIMEUNIT_PCM);
    EXPECT_EQ(length, 2u);
    float frequency = 0;
    sound->getDefaults(&frequency, nullptr, nullptr, nullptr);
    EXPECT_EQ(frequency, 22050.0f);
    Channel* channel = kit.Play(sound);
    channel->setFrequency(48000);
    const std::vector<float> out = kit.Render(1);
    EXPECT_NEAR(out[0], 0.5f, 1e-6f);
    EXPECT_NEAR(out[1], -0.5f, 1e-6f);
    EXPECT_EQ(kit.system->createSound("/nonexistent/file.ogg", MODE_DEFAULT, nullptr, &sound), ERR_FILE_NOTFOUND);
    kit.system->update();
    EXPECT_EQ(channel->setPosition(0, TIMEUNIT_PCM), ERR_INVALID_HANDLE); // ended after two frames
}

TEST(AudioSystem, AFileOver4GiBIsRefusedWithAMessage)
{
    // Sparse: 4 GiB and one byte on disk cost nothing.
    const std::string path = TempPath("huge");
    {
        std::ofstream(path, std::ios::binary).put('x');
    }
    ASSERT_EQ(::truncate(path.c_str(), 0x100000001ll), 0);
    ManualSystem kit;
    Sound* sound = nullptr;
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(kit.system->createSound(path.c_str(), MODE_CREATESAMPLE, nullptr, &sound), ERR_FILE_BAD);
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(err.find("larger than 4 GiB"), std::string::npos) << err;
    EXPECT_EQ(sound, nullptr);
    std::remove(path.c_str());
}
