#include <gtest/gtest.h>
#include <string>
#include "Host/Audio/AudioKit.h"
#include "Modules/Audio/Public/AudioErrorCheck.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/Sound/SoundManager.h"
#include "Modules/Audio/Tests/AudioTestSupport.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"
#include "Runtime/Utilities/CommandLine.h"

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
        manager->SetApplicationPause(false);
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
