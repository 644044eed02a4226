#include <gtest/gtest.h>
#include <cmath>
#include <string>
#include <vector>
#include "Host/Audio/AudioKit.h"
#include "Host/Audio/Outputs.h"
#include "Modules/Audio/Public/AudioEffectHost.h"
#include "Modules/Audio/Public/AudioManager.h"
#include "Modules/Audio/Public/DSPClock.h"
#include "Modules/Audio/Public/Sound/SoundManager.h"
#include "Modules/Audio/Tests/AudioTestSupport.h"
#include "Runtime/Logging/Tests/ScopedLogCapture.h"
#include "Runtime/BaseClasses/GlobalCallbacks.h"
#include "Runtime/Misc/PlayerFrame.h"

namespace
{
using namespace audiotests;

TEST(DSPClockTest, SecondsToSamplesSaturates)
{
    EXPECT_EQ(SecondsToDSPSamples(2.0, 48000), 96000u);
    EXPECT_EQ(SecondsToDSPSamples(0.5, 44100), 22050u);
    EXPECT_EQ(SecondsToDSPSamples(std::nan(""), 48000), 0u);
    EXPECT_EQ(SecondsToDSPSamples(-1.0, 48000), 0u);
    EXPECT_EQ(SecondsToDSPSamples(1e300, 48000), UINT64_MAX);
    EXPECT_EQ(SecondsToDSPSamples(INFINITY, 48000), UINT64_MAX);
    EXPECT_EQ(Vexal_HiWord(0x123456789ull), 0x1u);
    EXPECT_EQ(Vexal_LoWord(0x123456789ull), 0x23456789u);
}

TEST_F(ManualAudioTest, DSPTimeStopsInEitherPauseAndLeavesThePausesOut)
{
    Render(4);
    const double block = double(blockLength) / rate;
    EXPECT_DOUBLE_EQ(manager->GetDSPTime(), 4 * block);
    for (int which = 0; which < 2; ++which)
    {
        SCOPED_TRACE(which == 0 ? "listener pause" : "application pause");
        const double before = manager->GetDSPTime();
        which == 0 ? manager->SetListenerPause(true) : manager->SetApplicationPause(true);
        Render(3);
        EXPECT_DOUBLE_EQ(manager->GetDSPTime(), before);
        which == 0 ? manager->SetListenerPause(false) : manager->SetApplicationPause(false);
        EXPECT_DOUBLE_EQ(manager->GetDSPTime(), before);
        Render(2);
        EXPECT_DOUBLE_EQ(manager->GetDSPTime(), before + 2 * block);
    }
    // Both flags: the pause lasts until the last one clears.
    manager->SetListenerPause(true);
    manager->SetApplicationPause(true);
    manager->SetListenerPause(false);
    Render(1);
    manager->SetApplicationPause(false);
    EXPECT_EQ(manager->GetPausedDSPTime(), 3u * blockLength + 3u * blockLength + 1u * blockLength);
    EXPECT_DOUBLE_EQ(manager->GetDSPTime(), 8 * block);
}

TEST_F(ManualAudioTest, APauseFromTheClocksFirstSampleIsLeftOutToo)
{
    ASSERT_EQ(manager->GetDSPClock(), 0u);
    manager->SetListenerPause(true);
    Render(3);
    manager->SetListenerPause(false);
    EXPECT_EQ(manager->GetPausedDSPTime(), 3u * blockLength);
    Render(2);
    EXPECT_DOUBLE_EQ(manager->GetDSPTime(), 2.0 * blockLength / rate);
}

TEST_F(ManualAudioTest, DSPTimeStartsAgainWithTheKitsClockAfterARestart)
{
    // The restarted kit mixes to the host's clock, held still here so that its clock stays
    // where the restart left it.
    static double held = 5.0;
    host::audio::SetHostClock([](void*) { return held; }, nullptr);
    struct Restore
    {
        ~Restore() { host::audio::SetHostClock(nullptr, nullptr); }
    } restore;
    Render(2);
    manager->SetListenerPause(true);
    Render(3);
    manager->SetListenerPause(false);
    ASSERT_EQ(manager->GetPausedDSPTime(), 3u * blockLength);
    manager->ReloadFMOD();
    ASSERT_NE(manager->GetFMODSystem(), nullptr);
    // The new kit counts from its own start: earlier pauses cannot be taken off its clock.
    const uint64_t clock = manager->GetDSPClock();
    EXPECT_LT(clock, 3u * blockLength);
    EXPECT_EQ(manager->GetPausedDSPTime(), 0u);
    EXPECT_DOUBLE_EQ(manager->GetDSPTime(), double(clock) / manager->GetOutputSampleRate());

    // A pause that spans the restart begins again at the new clock.
    manager->SetListenerPause(true);
    manager->ReloadFMOD();
    const double paused = manager->GetDSPTime();
    EXPECT_LT(paused, 1.0);
    manager->SetListenerPause(false);
    EXPECT_DOUBLE_EQ(manager->GetDSPTime(), paused);
}

// Without a device the kit mixes up to the clock as the frame's update reads it: an update in
// the middle of a frame, as a clip's unload gives the kit, mixes nothing, so a sound the frame
// starts after it still lands in the frame's own block.
TEST(FrameClockTest, AnUpdateInTheMiddleOfAFrameMixesNothing)
{
    static double now = 10.0;
    host::audio::SetHostClock([](void*) { return now; }, nullptr);
    audio::ClearFaults();
    AudioManager* manager = NewAudioManager();
    SetGlobalManager(kAudioManagerSlot, manager);
    struct Restore
    {
        AudioManager* manager;
        ~Restore()
        {
            SetGlobalManager(kAudioManagerSlot, nullptr);
            DeleteObjectInternal(manager);
            host::audio::SetHostClock(nullptr, nullptr);
        }
    } restore{manager};
    ASSERT_TRUE(manager->InitializeFMOD(audio::OUTPUTTYPE_NOSOUND));
    const uint64_t rate = uint64_t(manager->GetOutputSampleRate());
    const uint64_t start = manager->GetDSPClock();
    now += 0.5;
    ASSERT_EQ(manager->GetFMODSystem()->update(), audio::OK);
    EXPECT_EQ(manager->GetDSPClock(), start);
    manager->Update();
    EXPECT_EQ(manager->GetDSPClock(), start + rate / 2);
    now += 0.25;
    manager->Update();
    EXPECT_EQ(manager->GetDSPClock(), start + rate * 3 / 4);
}

// A source as the manager sees it: a channel to start, and its node in the lists.
struct ScheduledSource : AudioManagedObject
{
    SoundChannel channel;
    AudioListNode scheduled{this};
    AudioList<AudioManagedObject> active{this};
    int scheduledStarts = 0, pauseRefreshes = 0;
    SoundChannel* GetScheduledChannel() override { return &channel; }
    void MarkScheduledStart() override { ++scheduledStarts; }
    void RefreshPauseState() override { ++pauseRefreshes; }
    AudioList<AudioManagedObject>* GetActiveSourceNode() override { return &active; }
};

TEST_F(ManualAudioTest, AScheduledStartSoundsOnItsExactSample)
{
    SoundHandle sound = ConstantSound(size_t(rate), 0.5f);
    for (double start : {0.05, -0.02})
    {
        SCOPED_TRACE(start);
        Render(1);
        const uint64_t now = manager->GetDSPClock();
        // Positive: an absolute DSP time (plus the paused total); negative: from now.
        manager->SetListenerPause(true);
        Render(2);
        manager->SetListenerPause(false);
        const uint64_t clock = manager->GetDSPClock();
        const uint64_t expected = start > 0 ? SecondsToDSPSamples(start, rate) + manager->GetPausedDSPTime() : SecondsToDSPSamples(-start, rate) + clock;
        ScheduledSource source;
        source.channel = sound.CreateChannel(false);
        ASSERT_TRUE(source.channel);
        manager->ScheduleSource(source.scheduled, start);
        manager->ProcessScheduledSources();
        EXPECT_EQ(source.scheduledStarts, 1);
        EXPECT_EQ(source.pauseRefreshes, 1);
        EXPECT_TRUE(source.active.IsLinked());
        EXPECT_FALSE(source.scheduled.IsLinked());
        ASSERT_GT(expected, clock);
        const int blocks = int((expected - clock) / blockLength) + 2;
        std::vector<float> out = Render(blocks);
        EXPECT_EQ(FirstSoundingFrame(out), long(expected - clock)) << "now " << now;
        source.channel->Stop();
        source.active.Unlink();
    }
}

TEST_F(ManualAudioTest, SourcesWithoutAChannelAreDroppedFromTheSchedule)
{
    ScheduledSource source;
    manager->ScheduleSource(source.scheduled, 1.0);
    manager->ProcessScheduledSources();
    EXPECT_FALSE(source.scheduled.IsLinked());
    EXPECT_FALSE(source.active.IsLinked());
    EXPECT_EQ(source.scheduledStarts, 0);
}

int s_Notifications = 0;
AudioManager* s_Manager = nullptr;
void RestartingHandler(void*)
{
    ++s_Notifications;
    // A handler that changes the configuration again from inside the notification.
    s_Manager->ReloadFMOD();
}

TEST_F(ManualAudioTest, AConfigurationHandlerThatRestartsNestsAtMostTwice)
{
    s_Notifications = 0;
    s_Manager = manager;
    GlobalCallbacks::Get().audioConfigurationChanged.Register(&RestartingHandler);
    ScopedLogCapture log;
    manager->ReloadFMOD();
    GlobalCallbacks::Get().audioConfigurationChanged.Unregister(&RestartingHandler);
    EXPECT_EQ(s_Notifications, 2);
    EXPECT_EQ(log.Count("It appears that OnAudioConfigurationChanged is being called recursively and therefore the calls have been aborted after two "
                        "recursions."),
              1);
    EXPECT_EQ(manager->GetNotificationDepth(), 0);
}

void CountNotification(void*) { ++s_Notifications; }

TEST_F(ManualAudioTest, ADeviceChangeReselectsTheDriverOrRestartsTheKit)
{
    const audio::GUID kSpeakers{1, 2, 3, {4}};
    const audio::GUID kHeadset{9, 9, 9, {9}};
    const audio::TestDriver speakers{"Speakers", kSpeakers, 48000, audio::SPEAKERMODE_STEREO, false};
    audio::TestDriver headset{"Headset", kHeadset, 48000, audio::SPEAKERMODE_STEREO, false};
    audio::TestDriver first[] = {speakers, headset};
    system->setTestDrivers(first, 2);
    ASSERT_TRUE(manager->SelectDriverByGUID(&kHeadset));
    manager->Update(); // the list change of the set-up
    s_Notifications = 0;
    GlobalCallbacks::Get().audioConfigurationChanged.Register(&CountNotification);

    // The list changes and the headset moved: it is selected again and scripts hear of it.
    ScopedLogCapture log;
    audio::TestDriver moved[] = {headset, speakers};
    system->setTestDrivers(moved, 2);
    manager->Update();
    int current = -1;
    system->getDriver(&current);
    EXPECT_EQ(current, 0);
    EXPECT_EQ(s_Notifications, 1);
    EXPECT_EQ(log.Count("Default audio device was changed"), 0);

    // Now the headset cannot open: the previous driver stays, the kit restarts and scripts hear.
    headset.failsToOpen = true;
    audio::TestDriver failing[] = {speakers, headset};
    system->setTestDrivers(failing, 2);
    manager->Update();
    EXPECT_EQ(log.Count("Default audio device was changed, but the audio system failed to initialize it. Attempting to reset sound system."), 1);
    EXPECT_EQ(s_Notifications, 2);
    audio::OUTPUTTYPE output = audio::OUTPUTTYPE_MANUAL;
    manager->GetFMODSystem()->getOutput(&output);
    EXPECT_NE(output, audio::OUTPUTTYPE_MANUAL); // a restart opens the automatic output
    GlobalCallbacks::Get().audioConfigurationChanged.Unregister(&CountNotification);
}

TEST_F(ManualAudioTest, SelectingTheCurrentOrNoDriverChangesNothingToTellScripts)
{
    const audio::GUID kSpeakers{1, 2, 3, {4}};
    const audio::GUID kHeadset{9, 9, 9, {9}};
    const audio::TestDriver speakers{"Speakers", kSpeakers, 48000, audio::SPEAKERMODE_STEREO, false};
    const audio::TestDriver headset{"Headset", kHeadset, 48000, audio::SPEAKERMODE_STEREO, false};
    audio::TestDriver both[] = {speakers, headset};
    system->setTestDrivers(both, 2);
    ASSERT_TRUE(manager->SelectDriverByGUID(&kHeadset));
    manager->Update();
    s_Notifications = 0;
    GlobalCallbacks::Get().audioConfigurationChanged.Register(&CountNotification);

    // Already the current driver: nothing to switch, nothing to tell.
    EXPECT_TRUE(manager->SelectDriverByGUID(&kHeadset));
    manager->InvokeOnAudioConfigurationChanged();
    EXPECT_EQ(s_Notifications, 0);

    // No identifier: the first driver, and the headset is forgotten, so a list change keeps it.
    EXPECT_TRUE(manager->SelectDriverByGUID(nullptr));
    int current = -1;
    system->getDriver(&current);
    EXPECT_EQ(current, 0);
    system->setTestDrivers(both, 2);
    manager->Update();
    system->getDriver(&current);
    EXPECT_EQ(current, 0);
    GlobalCallbacks::Get().audioConfigurationChanged.Unregister(&CountNotification);
}

TEST_F(ManualAudioTest, TheHostStateTellsEffectsOfTheUpdateAndThePlayersPause)
{
    AudioHostState& host = GetAudioHostState();
    host.flags.store(1u << 5); // a bit the manager does not own
    SetPlayerPauseStateDirect(1);
    manager->Update();
    EXPECT_EQ(host.flags.load(), (1u << 5) | kHostUpdated | kHostPlayerPaused);
    SetPlayerPauseStateDirect(0);
    manager->Update();
    EXPECT_EQ(host.flags.load(), (1u << 5) | kHostUpdated);
    host.flags.store(0);
}

} // namespace

namespace
{
TEST_F(ManualAudioTest, ADriverThatCannotOpenLeavesThePreviousSelected)
{
    const audio::GUID kSpeakers{1, 2, 3, {4}};
    const audio::GUID kHeadset{9, 9, 9, {9}};
    const audio::TestDriver drivers[] = {{"Speakers", kSpeakers, 48000, audio::SPEAKERMODE_STEREO, false},
                                         {"Headset", kHeadset, 48000, audio::SPEAKERMODE_STEREO, true}};
    system->setTestDrivers(drivers, 2);
    audio::TraceCalls(true);
    EXPECT_FALSE(manager->SelectDriverByGUID(&kHeadset));
    int count = 0;
    const char* const* trace = audio::GetCallTrace(count);
    std::vector<std::string> calls;
    for (int i = 0; i < count; ++i)
        if (std::string(trace[i]) == "System::setDriver")
            calls.push_back(trace[i]);
    audio::TraceCalls(false);
    EXPECT_EQ(calls.size(), 2u); // the refused switch, then the previous driver again
    int current = -1;
    system->getDriver(&current);
    EXPECT_EQ(current, 0);
}

TEST_F(ManualAudioTest, TheSystemCallbackRefusesOnlyAType7CallWithData)
{
    int data = 0;
    struct Case
    {
        int type;
        void* data2;
        audio::RESULT result;
    };
    for (const Case& c : {Case{7, &data, audio::ERR_INVALID_PARAM}, Case{7, nullptr, audio::OK}, Case{3, &data, audio::OK}})
        EXPECT_EQ(AudioManager::FMODSystemCallback(system, audio::SYSTEM_CALLBACKTYPE(c.type), nullptr, c.data2), c.result) << c.type;
}
} // namespace
