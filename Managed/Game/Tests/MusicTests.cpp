// Game audio and music: named sounds and music, the volume sliders, sample-accurate starts and
// stops on the DSP clock, and the one-time switch at a loop point.
#include <gtest/gtest.h>
#include "Managed/Game/Audio/AudioTypes.h"
#include "Managed/Game/GameLiterals.h"
#include "Managed/Game/Menus/MenuTypes.h"
#include "Managed/Game/Save/SaveStore.h"
#include "Managed/Game/Tests/GameFakeEngine.h"
#include "Managed/Packages/Tween/TweenKit.h"

namespace gametests
{
namespace
{
using namespace Brellix::Game;

AudioSource* NamedSource(const char* name)
{
    auto* source = NewLive<AudioSource>();
    Fake().names[source] = name;
    return source;
}

AudioClip* NamedClip(const char* name, float length)
{
    auto* clip = NewLive<AudioClip>();
    Fake().names[clip] = name;
    Fake().clipLengths[clip] = length;
    return clip;
}

class GameMusic : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InstallGameFakes();
        Fake().Clear();
    }
};

TEST_F(GameMusic, ALooperStartsAndStopsOnTheReferencesBoundary)
{
    auto* looper = NewLive<MusicLooper>();
    looper->reference = NamedSource("drums");
    Fake().sources[looper->reference].clip = NamedClip("drums", 32.5f);
    Fake().sources[looper->reference].time = 30.0f;
    Fake().dspTime = 100.0;
    looper->startSources = AudioSourceList::Create();
    looper->stopSources = AudioSourceList::Create();
    looper->startSources->Add(NamedSource("lead"));
    looper->startSources->Add(NamedSource("pad"));
    looper->stopSources->Add(NamedSource("bass"));
    looper->Schedule();
    EXPECT_EQ(Fake().calls, (std::vector<std::string>{"SetScheduledEndTime bass 102.5", "PlayScheduled lead 102.5", "PlayScheduled pad 102.5"}));
    // The time left is a single-precision difference added to the double clock.
    Fake().calls.clear();
    Fake().sources[looper->reference].time = 0.1f;
    looper->ScheduleStops();
    char expected[64];
    std::snprintf(expected, sizeof expected, "SetScheduledEndTime bass %.9g", 100.0 + double(32.5f - 0.1f));
    EXPECT_EQ(Fake().calls, (std::vector<std::string>{expected}));
}

TEST_F(GameMusic, ALoopSwitchFiresOnceOnTheFirstLoopAfterItIsArmed)
{
    auto* loopSwitch = NewLive<MusicLoopSwitch>();
    loopSwitch->watched = NamedSource("drums");
    loopSwitch->switchSources = AudioSourceList::Create();
    loopSwitch->switchSources->Add(NamedSource("intro"));
    loopSwitch->switchSources->Add(NamedSource("kept"));
    loopSwitch->otherSources = AudioSourceList::Create();
    loopSwitch->switchDuration = 1.5f;
    loopSwitch->onSwitch = vexrt::New<CrossFadeEvent>();
    loopSwitch->onSwitch->Ctor();
    loopSwitch->Start();
    ASSERT_EQ(loopSwitch->keepLooping->get_Count(), 2);
    loopSwitch->keepLooping->set_Item(1, true);
    auto frame = [&](float position) {
        Fake().sources[loopSwitch->watched].time = position;
        loopSwitch->Update();
    };
    frame(1.0f);
    frame(0.5f); // a loop, not armed yet
    EXPECT_FALSE(loopSwitch->switched);
    loopSwitch->Arm();
    frame(2.0f);
    EXPECT_FALSE(loopSwitch->switched);
    frame(0.25f);
    EXPECT_TRUE(loopSwitch->switched);
    frame(0.1f);
    frame(3.0f);
    frame(0.2f);
    EXPECT_EQ(Fake().calls, (std::vector<std::string>{"set_loop intro 0"})); // once, the kept one untouched
}

TEST_F(GameMusic, NamedSoundsAndMusicPlayWhatMatches)
{
    // No runner yet, as before the boot's first tween.
    Tweening::TweenKit::Runner()->OnDestroy();
    Fake().calls.clear();
    auto* audio = NewLive<GameAudio>();
    audio->Awake();
    EXPECT_EQ(GameAudio::Instance, audio);
    auto* second = NewLive<GameAudio>();
    second->Awake();
    EXPECT_EQ(GameAudio::Instance, audio);
    // Each audio is kept across scenes, and the first makes the tween runner's object, kept too.
    EXPECT_EQ(Fake().calls, (std::vector<std::string>{"DontDestroyOnLoad", "DontDestroyOnLoad", "DontDestroyOnLoad"}));
    Fake().calls.clear();
    audio->musicSource = NamedSource("music");
    audio->musicClips = AudioClipList::Create();
    AudioClip* first = NamedClip("theme", 10.0f);
    AudioClip* last = NamedClip("theme", 20.0f);
    audio->musicClips->Add(first);
    audio->musicClips->Add(NamedClip("other", 5.0f));
    audio->musicClips->Add(last);
    audio->PlayMusic(GameText("theme"));
    EXPECT_EQ(Fake().sources[audio->musicSource].clip, last);
    EXPECT_EQ(Fake().calls, (std::vector<std::string>{"Play music 0", "Play music 0"}));
    Fake().calls.clear();
    audio->effectSources = AudioSourceList::Create();
    audio->effectSources->Add(NamedSource("Jump"));
    auto* player = NewLive<SoundPlayer>();
    player->Play(GameText("Nothing"));
    player->Play(GameText("Jump"));
    EXPECT_EQ(Fake().calls, (std::vector<std::string>{"PlayOneShot Jump at 1"}));
    GameAudio::Instance = nullptr;
}

TEST_F(GameMusic, ASliderSetsDecibelsAndTheMatchingStoredVolumeWithoutSaving)
{
    FreshDataFolder("slider");
    auto* store = NewLive<SaveStore>();
    store->settingsFile = NewLive<SettingsDataFile>();
    store->settingsFile->data = vexrt::New<SettingsData>();
    store->settingsFile->data->Ctor();
    SaveStore::Instance = store;
    auto* slider = NewLive<VolumeSlider>();
    slider->mixer = NewLive<AudioMixer>();
    slider->parameter = GameText(kVolumeParameters[1]);
    EXPECT_FALSE(slider->ReadMixer());
    slider->OnValueChanged(0.0f);
    EXPECT_EQ(Fake().mixer[kVolumeParameters[1]], -80.0f);
    EXPECT_EQ(store->settingsFile->data->volume2, 0.0f);
    slider->OnValueChanged(0.5f);
    EXPECT_TRUE(slider->ReadMixer());
    EXPECT_NEAR(slider->mixerValue, -6.0206f, 1e-4f);
    EXPECT_EQ(slider->StoredLevel(), 0.5f);
    EXPECT_EQ(store->settingsFile->data->volume1, 1.0f);
    EXPECT_EQ(Fake().CountLogs(kSavedMessage), 0u);
    slider->parameter = GameText("Other");
    EXPECT_EQ(slider->StoredLevel(), 1.0f);
    slider->OnValueChanged(0.25f);
    EXPECT_EQ(store->settingsFile->data->volume2, 0.5f);

    // On start the UI slider shows the stored level of its parameter, 1 for another one.
    slider->slider = NewLive<UISlider>();
    slider->parameter = GameText(kVolumeParameters[1]);
    slider->Start();
    EXPECT_EQ(slider->slider->get_value(), 0.5f);
    slider->parameter = GameText("Other");
    slider->Start();
    EXPECT_EQ(slider->slider->get_value(), 1.0f);
    slider->slider = nullptr;
    EXPECT_THROW(slider->Start(), vexrt::ManagedException);
    SaveStore::Instance = nullptr;
}
MusicFader* NewFader(int32_t mode)
{
    auto* fader = NewLive<MusicFader>();
    fader->mode = mode;
    fader->keepOwnSource = true;
    fader->fadeInSources = AudioSourceList::Create();
    fader->fadeOutSources = AudioSourceList::Create();
    fader->leadTime = 2.0f;
    fader->source = NamedSource("music");
    Fake().sources[fader->source].clip = NamedClip("piece", 10.0f);
    fader->onFade = vexrt::New<VexalEvent<>>();
    fader->onFade->Ctor();
    fader->Start();
    return fader;
}

int gFades = 0;

TEST_F(GameMusic, ACountdownFaderFadesOnceLeadTimeBeforeTheEndThenCountsCycles)
{
    MusicFader* fader = NewFader(1);
    gFades = 0;
    fader->onFade->AddCallback(vexrt::Action<>::Create(nullptr, [](vexrt::Object*) { ++gFades; }));
    Fake().deltaTime = 0.5f;
    Fake().sources[fader->source].volume = 0.0f;
    for (int frame = 0; frame < 10; ++frame)
        fader->Update(); // silent: nothing counts
    EXPECT_EQ(fader->remaining, 10.0f);
    Fake().sources[fader->source].volume = 1.0f;
    int frames = 0;
    while (gFades == 0 && frames < 100)
    {
        fader->Update();
        ++frames;
    }
    EXPECT_EQ(frames, 16); // 8 s of audible frames
    EXPECT_EQ(Fake().CountLogs("Music fades at"), 1u);
    EXPECT_EQ(fader->remaining, 10.0f);
    for (int frame = 0; frame < 60; ++frame)
        fader->Update();
    EXPECT_EQ(gFades, 1);
    EXPECT_EQ(fader->remaining, 4.0f); // three 16-frame cycles, each back to 10, then 12 frames
}

TEST_F(GameMusic, AScheduledFaderQueuesItsRepeatingCallOnce)
{
    MusicFader* fader = NewFader(0);
    for (int frame = 0; frame < 3; ++frame)
        fader->Update();
    EXPECT_EQ(Fake().calls, (std::vector<std::string>{"InvokeDelayed FadeOut 12 10"}));
}

TEST_F(GameMusic, AStarterRestartsItsMusicForTheMatchingCheckpoints)
{
    auto* manager = NewLive<PauseManager>();
    PauseManager::Instance = manager;
    const struct
    {
        int32_t matchMode, index;
        bool restarts;
    } cases[] = {{0, 2, true}, {0, 3, false}, {1, 2, true}, {1, 5, true}, {1, 1, false}, {2, 2, false}};
    for (const auto& c : cases)
    {
        Fake().calls.clear();
        manager->checkpointIndex = c.index;
        auto* starter = NewLive<MusicStarter>();
        starter->checkpoint = 2;
        starter->matchMode = c.matchMode;
        starter->fade = false;
        starter->sources = AudioSourceList::Create();
        starter->sources->Add(NamedSource("bass"));
        Fake().sources[starter->sources->get_Item(0)].time = 7.0f;
        starter->Start();
        EXPECT_EQ(Fake().calls, c.restarts ? std::vector<std::string>{"Play bass 0"} : std::vector<std::string>{}) << c.matchMode << " " << c.index;
        EXPECT_EQ(Fake().sources[starter->sources->get_Item(0)].time, c.restarts ? 0.0f : 7.0f);
    }
    PauseManager::Instance = nullptr;
}
// The menu's music fades out over half a second while its scene is already being replaced: once
// the source has gone with it, the fade ends and writes nothing more.
TEST_F(GameMusic, AVolumeFadeEndsWithItsSource)
{
    Tweening::TweenKit::s_Runner = vexrt::New<Tweening::TweenRunner>();
    AudioSource* music = NamedSource("menu");
    Fake().sources[music].volume = 1.0f;
    FadeVolume(music, 0.0f, 0.5f);
    auto step = [](int frames) {
        for (int i = 0; i < frames; ++i)
            Tweening::TweenKit::s_Runner->Step(Tweening::kNormalUpdate, ++Fake().frameCount, 0.05f, 0.05f);
    };
    step(2);
    const float faded = Fake().sources[music].volume;
    EXPECT_LT(faded, 1.0f);
    EXPECT_GT(faded, 0.0f);
    music->m_CachedPtr = nullptr; // destroyed with its scene
    step(10);
    EXPECT_EQ(Fake().sources[music].volume, faded);
    Tweening::TweenKit::s_Runner = nullptr;
}
} // namespace
} // namespace gametests
