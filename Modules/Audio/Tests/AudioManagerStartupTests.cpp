#include <gtest/gtest.h>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include "Host/Audio/AudioKit.h"
#include "Modules/Audio/Public/AudioErrorCheck.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/Sound/SoundManager.h"
#include "Modules/Audio/Tests/AudioTestSupport.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"
#include "Runtime/Misc/PlayerSettings.h"
#include "Runtime/Utilities/CommandLine.h"
#include "Tests/Fixtures/TemporaryFolder.h"

namespace
{
using namespace audiotests;

// No kit object lives: the kit takes new memory callbacks only then.
bool KitIsEmpty() { return audio::Memory_Initialize(nullptr, 0, nullptr, nullptr, nullptr, audio::MEMORY_ALL) == audio::OK; }

struct StartupStep
{
    const char* call;
    const char* message;
    bool perOutputAttempt; // tried again by each of the three output attempts
    int skip = 0;          // the kit's own calls before the manager's (init makes the master group)
};

// Each kit call of the start-up and the message its failure logs.
const StartupStep kSteps[] = {
    {"System_Create", "FMOD failed to create System object ... ", false},
    {"System::registerOutput", "FMOD failed to register internal output recorder ... ", false},
    {"System::createOutputInstance", "FMOD failed to create internal output recorder ... ", false},
    {"System::setStreamBufferSize", "FMOD failed to set stream buffer size ... ", false},
    {"System::setCallback", "FMOD failed to setup system callbacks ... ", false},
    {"System::set3DRolloffCallback", "FMOD failed to setup 3D rolloffs ... ", false},
    {"System::getNumDrivers", "FMOD failed to get number of drivers ... ", true},
    {"System::getDriver", "FMOD failed to get driver the current driver ... ", true},
    {"System::getDriverCaps", "FMOD failed to get driver capabilities ... ", true},
    {"System::getSoftwareFormat", "FMOD failed to get software format ... ", true},
    {"System::setSoftwareChannels", "FMOD failed to set software channel count ... ", true},
    {"System::init", "FMOD failed to initialize the output device.", true},
    {"System::getMasterChannelGroup", "FMOD failed to setup master channel groups ... ", false},
    {"System::createChannelGroup", "FMOD failed to setup channel groups ... ", false, 1},
    {"ChannelGroup::addGroup", "FMOD failed to setup channel groups ... ", false, 4}, // each new group first joins the master
};

class AudioStartupTest : public testing::Test
{
protected:
    void SetUp() override { audio::ClearFaults(); }
    void TearDown() override { audio::ClearFaults(); }
};

TEST_F(AudioStartupTest, EveryFailingStepLogsItsMessageAndLeavesNoKitBehind)
{
    for (const StartupStep& step : kSteps)
    {
        SCOPED_TRACE(step.call);
        AudioManager* manager = NewAudioManager();
        // An output step fails in all three attempts; the others once.
        for (int attempt = 0; attempt < (step.perOutputAttempt ? 3 : 1); ++attempt)
            audio::InjectFault(step.call, audio::ERR_INVALID_PARAM, step.skip);
        ScopedLogCapture log;
        EXPECT_FALSE(manager->InitializeFMOD(audio::OUTPUTTYPE_MANUAL));
        const std::string expected = std::string(step.message) + ": \"" + FMODErrorText(audio::ERR_INVALID_PARAM) + "\" (37)";
        EXPECT_EQ(log.Count(expected), step.perOutputAttempt ? 3 : 1);
        EXPECT_EQ(manager->GetLastError(), audio::ERR_INVALID_PARAM);
        EXPECT_EQ(manager->GetFMODSystem(), nullptr);
        EXPECT_EQ(manager->GetSoundManager(), nullptr);
        // A half-built system is released and audio switched off, as when no output opens;
        // without a system there is nothing to release.
        EXPECT_EQ(manager->IsAudioDisabled(), std::string(step.call) != "System_Create");
        EXPECT_EQ(log.Count("Unable to initalize any audio device (even FMOD nosound device)"), step.perOutputAttempt ? 1 : 0);
        DeleteObjectInternal(manager);
        EXPECT_TRUE(KitIsEmpty());
    }
}

TEST_F(AudioStartupTest, AFailedFirstOutputFallsBackToTheDriverRate)
{
    AudioManager* manager = NewAudioManager();
    manager->m_SampleRate = 22050;
    audio::InjectFault("System::init", audio::ERR_OUTPUT_INIT);
    ScopedLogCapture log;
    ASSERT_TRUE(manager->InitializeFMOD(audio::OUTPUTTYPE_MANUAL));
    EXPECT_EQ(log.Count("FMOD failed to initialize the output device."), 1);
    EXPECT_EQ(log.Count("Forced to initialize FMOD to to the device driver's system output rate"), 1);
    EXPECT_NE(manager->GetSoundManager(), nullptr);
    EXPECT_FALSE(manager->IsRunningOnEmulatedOutput());
    DeleteObjectInternal(manager);
    EXPECT_TRUE(KitIsEmpty());
}

TEST_F(AudioStartupTest, OnlyTheNoSoundOutputOpeningRunsEmulatedUntilTheNextResume)
{
    AudioManager* manager = NewAudioManager();
    audio::InjectFault("System::init", audio::ERR_OUTPUT_INIT);
    audio::InjectFault("System::init", audio::ERR_OUTPUT_INIT);
    ScopedLogCapture log;
    ASSERT_TRUE(manager->InitializeFMOD(audio::OUTPUTTYPE_MANUAL));
    audio::OUTPUTTYPE output = audio::OUTPUTTYPE_MANUAL;
    manager->GetFMODSystem()->getOutput(&output);
    EXPECT_EQ(output, audio::OUTPUTTYPE_NOSOUND);
    EXPECT_EQ(manager->IsRunningOnEmulatedOutput(), IsInteractiveRun());
    if (manager->IsRunningOnEmulatedOutput())
    {
        // Resuming tries the real device again.
        manager->SetApplicationPause(true);
        audio::TraceCalls(true);
        manager->SetApplicationPause(false);
        int count = 0;
        const char* const* trace = audio::GetCallTrace(count);
        const long inits = std::count_if(trace, trace + count, [](const char* call) { return std::string(call) == "System::init"; });
        audio::TraceCalls(false);
        EXPECT_EQ(inits, 1); // the kit was restarted
        EXPECT_FALSE(manager->IsRunningOnEmulatedOutput());
        EXPECT_NE(manager->GetSoundManager(), nullptr);
    }
    DeleteObjectInternal(manager);
    EXPECT_TRUE(KitIsEmpty());
}

TEST_F(AudioStartupTest, DisabledAudioStartsNothing)
{
    AudioManager* manager = NewAudioManager();
    manager->m_DisableAudio = true;
    EXPECT_FALSE(manager->InitializeFMOD(audio::OUTPUTTYPE_MANUAL));
    manager->InitAfterLoad(0);
    EXPECT_EQ(manager->GetFMODSystem(), nullptr);
    DeleteObjectInternal(manager);
}

TEST_F(AudioStartupTest, SettingsAreClampedBeforeEveryOutputAttempt)
{
    struct Case
    {
        int32_t AudioManager::*field;
        int32_t stored, clamped;
    };
    const Case kCases[] = {
        {&AudioManager::m_DefaultSpeakerMode, 0, 1},
        {&AudioManager::m_DefaultSpeakerMode, 9, 7},
        {&AudioManager::m_SampleRate, 100000, 96000},
        {&AudioManager::m_DSPBufferSize, 9000, 8192},
        {&AudioManager::m_RequestedDSPBufferSize, 9000, 8192},
        {&AudioManager::m_VirtualVoiceCount, 0, 1},
        {&AudioManager::m_VirtualVoiceCount, 5000, 4095},
        {&AudioManager::m_RealVoiceCount, 0, 1},
        {&AudioManager::m_RealVoiceCount, 300, 255},
    };
    for (const Case& c : kCases)
    {
        AudioManager* manager = NewAudioManager();
        manager->*c.field = c.stored;
        manager->CheckConsistency();
        EXPECT_EQ(manager->*c.field, c.clamped);
        DeleteObjectInternal(manager);
    }
    AudioManager* manager = NewAudioManager();
    manager->m_Volume = 1.5f;
    manager->m_RolloffScale = -1;
    manager->m_DopplerFactor = 11;
    manager->CheckConsistency();
    EXPECT_EQ(manager->m_Volume, 1.0f);
    EXPECT_EQ(manager->m_RolloffScale, 0.0f);
    EXPECT_EQ(manager->m_DopplerFactor, 10.0f);
    // The output attempt clamps too: 100000 Hz plays at the largest rate.
    manager->m_SampleRate = 100000;
    ASSERT_TRUE(manager->InitializeFMOD(audio::OUTPUTTYPE_MANUAL));
    EXPECT_EQ(manager->GetOutputSampleRate(), 96000);
    DeleteObjectInternal(manager);
}

TEST_F(ManualAudioTest, TheGroupTreeHangsUnderTheMasterWithItsPassThroughDSP)
{
    audio::ChannelGroup* parent = nullptr;
    ASSERT_EQ(manager->GetChannelGroup_FX_UseVolume()->getParentGroup(&parent), audio::OK);
    EXPECT_EQ(parent, manager->GetChannelGroup_FX_IgnoreVolume());
    ASSERT_EQ(manager->GetChannelGroup_NoFX_UseVolume()->getParentGroup(&parent), audio::OK);
    EXPECT_EQ(parent, manager->GetChannelGroup_NoFX_IgnoreVolume());
    for (audio::ChannelGroup* group : {manager->GetChannelGroup_FX_IgnoreVolume(), manager->GetChannelGroup_NoFX_IgnoreVolume()})
    {
        ASSERT_EQ(group->getParentGroup(&parent), audio::OK);
        EXPECT_EQ(parent, manager->GetChannelGroup_FMODMaster());
    }
    char name[32];
    manager->GetChannelGroup_NoFX_UseVolume()->getName(name, sizeof(name));
    EXPECT_STREQ(name, "NoFX_UseVol");
    ASSERT_NE(manager->GetMasterDSP(), nullptr);
    manager->GetMasterDSP()->getInfo(name, nullptr, nullptr, nullptr, nullptr);
    EXPECT_STREQ(name, "MasterDSP");

    // The engine's clock is the master group's mixed samples.
    const uint64_t before = GetAudioHostState().dspClock.load();
    Render(3);
    EXPECT_EQ(GetAudioHostState().dspClock.load() - before, 3u * blockLength);
    EXPECT_EQ(manager->GetDSPClock(), GetAudioHostState().dspClock.load());
}

TEST_F(ManualAudioTest, SettingsApplyWithoutRestartUnlessTheConfigurationChanges)
{
    audio::System* before = manager->GetFMODSystem();
    Render(2); // a restart would start the clock again
    manager->m_Volume = 0.25f;
    manager->m_RolloffScale = 3.0f;
    manager->InitAfterLoad(0);
    EXPECT_EQ(manager->GetDSPClock(), 2u * blockLength); // no restart
    float volume = 0, rolloff = 0, doppler = 1;
    manager->GetChannelGroup_FX_UseVolume()->getVolume(&volume);
    EXPECT_EQ(volume, 0.25f);
    manager->GetChannelGroup_NoFX_UseVolume()->getVolume(&volume);
    EXPECT_EQ(volume, 0.25f);
    manager->GetChannelGroup_FX_IgnoreVolume()->getVolume(&volume);
    EXPECT_EQ(volume, 1.0f);
    before->get3DSettings(&doppler, nullptr, &rolloff);
    EXPECT_EQ(doppler, 0.0f);
    EXPECT_EQ(rolloff, 3.0f);

    manager->m_RealVoiceCount = 12;
    manager->InitAfterLoad(0);
    int realVoices = 0;
    manager->GetFMODSystem()->getSoftwareChannels(&realVoices);
    EXPECT_EQ(realVoices, 12); // only a restart applies it
    EXPECT_NE(manager->GetSoundManager(), nullptr);
}
} // namespace

namespace
{
// Names of a unit's inputs, in order.
std::vector<std::string> InputNames(audio::DSP* dsp)
{
    std::vector<std::string> names;
    int count = 0;
    dsp->getNumInputs(&count);
    for (int i = 0; i < count; ++i)
    {
        audio::DSP* input = nullptr;
        char name[32] = {};
        if (dsp->getInput(i, &input, nullptr) == audio::OK && input && input->getInfo(name, nullptr, nullptr, nullptr, nullptr) == audio::OK)
            names.push_back(name);
    }
    return names;
}

int CountOf(const std::vector<std::string>& names, const char* name) { return int(std::count(names.begin(), names.end(), std::string(name))); }
} // namespace

TEST_F(ManualAudioTest, TheKitsReverbUnitFeedsTheMastersInnerUnitAfterEveryStart)
{
    for (int start = 0; start < 2; ++start)
    {
        SCOPED_TRACE(start);
        audio::DSP *head = nullptr, *parent = nullptr, *first = nullptr, *target = nullptr;
        ASSERT_EQ(manager->GetChannelGroup_FMODMaster()->getDSPHead(&head), audio::OK);
        ASSERT_EQ(head->getOutput(0, &parent, nullptr), audio::OK);
        ASSERT_EQ(head->getInput(0, &first, nullptr), audio::OK);
        ASSERT_EQ(first->getInput(0, &target, nullptr), audio::OK);
        ASSERT_NE(parent, nullptr);
        ASSERT_NE(target, nullptr);
        EXPECT_EQ(CountOf(InputNames(target), "SFX Reverb"), 1);
        EXPECT_EQ(CountOf(InputNames(parent), "SFX Reverb"), 0);
        manager->ReloadFMOD();
    }
}

TEST_F(AudioStartupTest, TheSpeakerModeFollowsTheDriverUnlessTheSettingFoldsToStereo)
{
    // The driver of the manual output is stereo.
    const struct
    {
        int32_t setting, active;
    } kCases[] = {{1, 1}, {2, 2}, {5, 2}, {6, 2}, {7, 7}};
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(c.setting);
        AudioManager* manager = NewAudioManager();
        manager->m_DefaultSpeakerMode = c.setting;
        ASSERT_TRUE(manager->InitializeFMOD(audio::OUTPUTTYPE_MANUAL));
        audio::SPEAKERMODE mode = audio::SPEAKERMODE_RAW;
        manager->GetFMODSystem()->getSpeakerMode(&mode);
        EXPECT_EQ(int(mode), c.active);
        // Sources count the channels the kit mixes, not the ones the setting asked for.
        EXPECT_EQ(manager->GetActiveSpeakerMode(), c.active);
        // Loading the same settings again restarts nothing, though the kit runs at another mode.
        audio::TraceCalls(true);
        manager->InitAfterLoad(0);
        int count = 0;
        const char* const* trace = audio::GetCallTrace(count);
        EXPECT_EQ(std::count_if(trace, trace + count, [](const char* call) { return std::string(call) == "System::init"; }), 0);
        audio::TraceCalls(false);
        EXPECT_EQ(manager->GetActiveSpeakerMode(), c.active);
        DeleteObjectInternal(manager);
    }
}

TEST_F(AudioStartupTest, ARefusedSpeakerModeWarnsAndFallsBackToStereo)
{
    AudioManager* manager = NewAudioManager();
    manager->m_DefaultSpeakerMode = 7;
    audio::InjectFault("System::setSpeakerMode", audio::ERR_INVALID_PARAM);
    ScopedLogCapture log;
    ASSERT_TRUE(manager->InitializeFMOD(audio::OUTPUTTYPE_MANUAL));
    EXPECT_EQ(log.Count("FMOD could not set speaker mode to the one specified in the project settings (7). Falling back to stereo."), 1);
    audio::SPEAKERMODE mode = audio::SPEAKERMODE_RAW;
    manager->GetFMODSystem()->getSpeakerMode(&mode);
    EXPECT_EQ(mode, audio::SPEAKERMODE_STEREO);
    EXPECT_EQ(manager->GetActiveSpeakerMode(), audio::SPEAKERMODE_STEREO);
    DeleteObjectInternal(manager);
}

TEST_F(AudioStartupTest, EachRefusedSampleRateWarnsBeforeTheNextIsTried)
{
    // The manual output mixes at 48000 Hz and its driver reports 48000 Hz.
    const std::string custom = "FMOD failed to set the software format to the custom sample rate 22050, trying software fallback rate 48000";
    const std::string previous =
        "FMOD failed to set the software format to the previously acquired software sample rate 48000, trying device driver's system output rate 48000";
    const std::string forced = "Forced to initialize FMOD to to the device driver's system output rate 48000, this may impact performance and/or give "
                               "inconsistent experiences compared to selected sample rate ";
    const struct
    {
        int32_t sampleRate;
        int refusals;
        int customs, previouses;
        const char* forcedRate; // empty: not forced
        int outputRate;
    } kCases[] = {
        {22050, 0, 0, 0, "", 22050},
        {22050, 1, 1, 0, "", 48000},
        {22050, 2, 1, 1, "22050", 48000},
        {0, 1, 0, 1, "48000", 48000}, // no custom rate: the kit's own is tried first
    };
    for (const auto& c : kCases)
    {
        SCOPED_TRACE(testing::Message() << c.sampleRate << " refused " << c.refusals);
        AudioManager* manager = NewAudioManager();
        manager->m_SampleRate = c.sampleRate;
        for (int i = 0; i < c.refusals; ++i)
            audio::InjectFault("System::setSoftwareFormat", audio::ERR_FORMAT);
        ScopedLogCapture log;
        ASSERT_TRUE(manager->InitializeFMOD(audio::OUTPUTTYPE_MANUAL));
        EXPECT_EQ(log.Count(custom), c.customs);
        EXPECT_EQ(log.Count(previous), c.previouses);
        EXPECT_EQ(log.Count(forced + c.forcedRate), *c.forcedRate ? 1 : 0);
        EXPECT_EQ(manager->GetOutputSampleRate(), c.outputRate);
        DeleteObjectInternal(manager);
    }
}

TEST(AudioErrorCheck, AFailedCallLogsItsSourceLineTextAndTheKitsWords)
{
    ScopedLogCapture log;
    const auto refuse = [](int) { return audio::ERR_INVALID_HANDLE; };
    const int line = __LINE__ + 1;
    EXPECT_EQ(VX_FMOD_CHECK("Modules/Audio/Public/AudioSource", refuse(1)), audio::ERR_INVALID_HANDLE);
    EXPECT_EQ(VX_FMOD_CHECK("Modules/Audio/Public/AudioSource", audio::OK), audio::OK);
    ASSERT_EQ(log.lines.size(), 1u);
    const std::string expected = "Modules/Audio/Public/AudioSource(" + std::to_string(line) + ") : Error executing refuse(1) (" +
                                 FMODErrorText(audio::ERR_INVALID_HANDLE) + ")";
    EXPECT_NE(log.lines[0].find(expected), std::string::npos) << log.lines[0];
    EXPECT_STREQ(FMODErrorText(audio::RESULT(96)), "Unknown error.");
}

TEST_F(ManualAudioTest, NamedSoundsOpenThroughTheEngineFilesAndAMissingOneAnswersNotFound)
{
    // PCM16 mono at 48000 Hz, two frames.
    const unsigned char wav[] = {'R', 'I', 'F', 'F', 40, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0, 1, 0, 0x80, 0xBB, 0, 0,
                                 0x00, 0x77, 0x01, 0, 2, 0, 16, 0, 'd', 'a', 't', 'a', 4, 0, 0, 0, 0x00, 0x40, 0x00, 0xC0};
    TemporaryFolder folder("vx-audio-named");
    const std::string path = (folder.Path() / "two-frames.wav").string();
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(wav), sizeof(wav));

    audio::Sound* sound = nullptr;
    ASSERT_EQ(system->createSound(path.c_str(), audio::MODE_CREATESAMPLE, nullptr, &sound), audio::OK);
    unsigned int frames = 0;
    sound->getLength(&frames, audio::TIMEUNIT_PCM);
    EXPECT_EQ(frames, 2u);
    sound->release();
    std::filesystem::remove(path);
    EXPECT_EQ(system->createSound(path.c_str(), audio::MODE_CREATESAMPLE, nullptr, &sound), audio::ERR_FILE_NOTFOUND);
}

TEST_F(AudioStartupTest, NoRequestedBufferSizeMeansTheKitsFirstLength)
{
    AudioManager* manager = NewAudioManager();
    ASSERT_TRUE(manager->InitializeFMOD(audio::OUTPUTTYPE_MANUAL));
    const int first = manager->GetDSPBufferSize();
    ASSERT_GT(first, 256);
    manager->m_RequestedDSPBufferSize = 256;
    manager->InitAfterLoad(0);
    EXPECT_EQ(manager->GetDSPBufferSize(), 256);
    EXPECT_EQ(manager->m_DSPBufferSize, 256);
    manager->m_RequestedDSPBufferSize = 0;
    manager->InitAfterLoad(0);
    EXPECT_EQ(manager->GetDSPBufferSize(), first);
    EXPECT_EQ(manager->m_DSPBufferSize, first);
    DeleteObjectInternal(manager);
}

namespace
{
TEST(AudioKitMemory, EachMemoryTypeTakesItsLabelFromItsLow16Bits)
{
    struct Case
    {
        audio::MEMORY_TYPE type;
        MemLabelId label;
    };
    const Case cases[] = {
        {0, kMemFMOD},
        {1, kMemFMODStream},
        {2, kMemFMODStream},
        {3, kMemFMOD},
        {4, kMemFMODSample},
        {5, kMemFMOD},
        {7, kMemFMOD},
        {8, kMemFMODExtraDSP},
        {9, kMemFMOD},
        {0x100, kMemFMOD},
        {0x10004, kMemFMODSample},
        {0xffff0008, kMemFMODExtraDSP},
        {0x10000, kMemFMOD},
    };
    for (const Case& c : cases)
        EXPECT_EQ(LabelForKitMemory(c.type), c.label) << std::hex << c.type;
}
} // namespace

namespace
{
TEST(AudioKitFiles, EachCallbackAnswersTheKitsCodes)
{
    TemporaryFolder folder("vx-audio-files");
    const std::string path = (folder.Path() / "four.bin").string();
    std::ofstream(path, std::ios::binary) << "abcd";
    unsigned size = 0;
    void* handle = nullptr;
    EXPECT_EQ(AudioKitFiles::Open((path + ".missing").c_str(), 0, &size, &handle, nullptr), audio::ERR_FILE_NOTFOUND);
    ASSERT_EQ(AudioKitFiles::Open(path.c_str(), 0, &size, &handle, nullptr), audio::OK);
    EXPECT_EQ(size, 4u);
    char bytes[8] = {};
    unsigned read = 0;
    EXPECT_EQ(AudioKitFiles::Read(handle, bytes, 3, &read, nullptr), audio::OK);
    EXPECT_EQ(read, 3u);
    EXPECT_EQ(AudioKitFiles::Read(handle, bytes, 3, &read, nullptr), audio::ERR_FILE_EOF); // short: the count still comes back
    EXPECT_EQ(read, 1u);
    EXPECT_EQ(bytes[0], 'd');
    EXPECT_EQ(AudioKitFiles::Seek(handle, 1, nullptr), audio::OK);
    EXPECT_EQ(AudioKitFiles::Read(handle, bytes, 2, &read, nullptr), audio::OK);
    EXPECT_EQ(std::string(bytes, 2), "bc");
    EXPECT_EQ(AudioKitFiles::Close(handle, nullptr), audio::OK);
    // Without a handle.
    EXPECT_EQ(AudioKitFiles::Read(nullptr, bytes, 1, &read, nullptr), audio::ERR_INTERNAL);
    EXPECT_EQ(AudioKitFiles::Seek(nullptr, 0, nullptr), audio::ERR_INTERNAL);
    EXPECT_EQ(AudioKitFiles::Close(nullptr, nullptr), audio::ERR_FILE_BAD);

    // The kit takes the size in 32 bits: a larger (sparse) file is refused, not sized modulo 4 GiB.
    const std::string huge = (folder.Path() / "huge.bin").string();
    std::ofstream(huge, std::ios::binary).put('x');
    std::filesystem::resize_file(huge, 0x100000001ull);
    ScopedLogCapture log;
    size = 7;
    EXPECT_EQ(AudioKitFiles::Open(huge.c_str(), 0, &size, &handle, nullptr), audio::ERR_FILE_BAD);
    EXPECT_EQ(log.Count("is larger than 4 GiB"), 1);
    EXPECT_EQ(size, 7u);
}
} // namespace

namespace
{
TEST_F(AudioStartupTest, TheSessionBlockCarriesThePlayersAudioSettings)
{
    struct Case
    {
        bool prepareForRecording, muteOthers, forceSpeakers;
        int32_t category;
        uint8_t forceSpeakerOutput, mixWithOthers;
    };
    const Case cases[] = {
        {false, false, false, 1, 0, 1},
        {false, true, true, 2, 1, 0},
        {true, true, false, 4, 0, 0},
        {true, false, true, 4, 1, 1},
    };
    PlayerSettings* settings = CreateObjectFromCode<PlayerSettings>();
    SetGlobalManager(kPlayerSettingsSlot, settings);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.category);
        settings->prepareIOSForRecording = c.prepareForRecording;
        settings->muteOtherAudioSources = c.muteOthers;
        settings->forceIOSSpeakersWhenRecording = c.forceSpeakers;
        AudioManager* manager = NewAudioManager();
        ASSERT_TRUE(manager->InitializeFMOD(audio::OUTPUTTYPE_MANUAL));
        const auto* block = static_cast<const AudioSessionBlock*>(manager->GetFMODSystem()->getInitExtraDriverData());
        ASSERT_NE(block, nullptr);
        EXPECT_EQ(block->category, c.category);
        EXPECT_EQ(block->forceSpeakerOutput, c.forceSpeakerOutput);
        EXPECT_EQ(block->mixWithOthers, c.mixWithOthers);
        DeleteObjectInternal(manager);
    }
    SetGlobalManager(kPlayerSettingsSlot, nullptr);
    DeleteObjectInternal(settings);
}
} // namespace
