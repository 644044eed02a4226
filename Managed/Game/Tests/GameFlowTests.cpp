// The game flow over the fake engine: the score table, the level record, pause and resume,
// checkpoints, zones, pads and collectables, the level loader, the carousel and the medals.
#include <gtest/gtest.h>
#include <algorithm>
#include <cctype>
#include <set>
#include <sstream>
#include "Host/Input/InputDevices.h"
#include "Managed/Game/GameLiterals.h"
#include "Managed/Game/Localization/LocalizationTypes.h"
#include "Managed/Game/Menus/MenuTypes.h"
#include "Managed/Game/Save/SaveStore.h"
#include "Managed/Game/Tests/GameFakeEngine.h"
#include "Managed/Packages/UI/EventSystem/EventSystem.h"

namespace gametests
{
namespace
{
using namespace Brellix::Game;
using VexalEngine::GameObject;

std::string U(const vexrt::String* s)
{
    std::string out(size_t(s->Length()) * 3 + 1, '\0');
    vexrt::StringToUTF8(s, out.data(), out.size());
    out.resize(std::strlen(out.c_str()));
    return out;
}
template <class T>
T* Placed(const char* name, const char* tag = "Untagged")
{
    return AddTo<T>(MakeGameObject(name, tag));
}

class GameFlow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        InstallGameFakes();
        Fake().Clear();
        folder = FreshDataFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        EnsureStatics<GameConstants>();
        EnsureStatics<Localizer>();
        Localizer::Language = 0;
        Tweening::TweenKit::s_Runner = vexrt::New<Tweening::TweenRunner>();
        level = NewLive<LevelProperties>();
        level->targetTime = 100.0f;
        level->deathAllowance = 5;
        level->targetCollectables = 3;
        level->levelFile = NewLive<LevelDataFile>();
        level->levelFile->fileName = vexrt::NewStringUTF8("level01");
        level->levelFile->data = vexrt::New<LevelData>();
        manager = Placed<PauseManager>("Game");
        manager->levelProperties = level;
        manager->resultsScreen = NewResults();
        PauseManager::Instance = manager;
    }
    void TearDown() override
    {
        PauseManager::Instance = nullptr;
        SaveStore::Instance = nullptr;
        Localizer::Language = -1;
        CursorEffect::Instance = nullptr;
        MenuNavigation::Instance = nullptr;
        LevelSelectController::Instance = nullptr;
        EnsureStatics<MainMenu>();
        for (int n = 1; n <= 6; ++n)
            MainMenu::Panel(n) = nullptr;
        if (events)
            events->OnDisable();
        Tweening::TweenKit::s_Runner = nullptr;
    }
    static LevelResultsPanel* NewResults()
    {
        auto* results = Placed<LevelResultsPanel>("Results");
        for (vexrt::Ref<UIText>* text : {&results->titleText, &results->scoreText, &results->collectedText, &results->timeText, &results->deathsText})
            *text = NewLive<UIText>();
        for (vexrt::Ref<UIImage>* image : {&results->collectImage, &results->timeImage, &results->deathImage})
            *image = NewLive<UIImage>();
        results->collectSprite = Bare<Sprite>();
        results->timeSprite = Bare<Sprite>();
        results->noDeathSprite = Bare<Sprite>();
        return results;
    }
    SaveStore* NewStore()
    {
        auto* store = NewLive<SaveStore>();
        store->levelFiles = LevelDataFileArray::New(1);
        store->levelFiles->Elements()[0] = level->levelFile;
        store->levels = LevelPropertiesList::Create();
        store->levels->Add(level);
        store->settingsFile = NewLive<SettingsDataFile>();
        store->settingsFile->fileName = vexrt::NewStringUTF8("settings");
        store->settingsFile->data = vexrt::New<SettingsData>();
        store->settingsFile->data->Ctor();
        SaveStore::Instance = store;
        return store;
    }
    static void StepTweens(int frames, float seconds = 0.05f)
    {
        for (int i = 0; i < frames; ++i)
        {
            ++Fake().frameCount;
            Tweening::TweenKit::s_Runner->Step(Tweening::kNormalUpdate, Fake().frameCount, seconds, seconds);
        }
    }
    static Collider2D* ColliderOn(GameObject* object)
    {
        auto* collider = Bare<Collider2D>();
        Fake().gameObjects[collider] = object;
        if (Fake().components.count(object))
            Fake().components[collider] = Fake().components[object];
        return collider;
    }
    static std::vector<std::string> AudioCalls()
    {
        std::vector<std::string> played;
        for (const std::string& call : Fake().calls)
            if (call.rfind("Pause ", 0) == 0 || call.rfind("Play ", 0) == 0)
                played.push_back(call);
        return played;
    }
    static FakePose& Pose(const void* gameObject) { return Fake().poses[TransformOfObject(gameObject)]; }

    void StartEvents()
    {
        events = Placed<VexalEngine::UI::EventSystem>("Events");
        events->OnEnable();
    }

    // The menu's navigation singleton with every shared button, and the level-select singleton.
    static MenuNavigation* NewNavigation()
    {
        LevelSelectController::Instance = NewLive<LevelSelectController>();
        auto* navigation = Placed<MenuNavigation>("Navigation");
        vexrt::Ref<Selectable>* buttons[] = {&navigation->menuButton, &navigation->mainFirstButton, &navigation->mainLastButton,
                                             &navigation->upperButtonA, &navigation->upperButtonB, &navigation->panel3FirstButton,
                                             &navigation->panel3LastButton, &navigation->backButton};
        for (vexrt::Ref<Selectable>* button : buttons)
            *button = NewLive<Selectable>();
        navigation->currentItemButton = NewLive<Selectable>();
        MenuNavigation::Instance = navigation;
        return navigation;
    }
    // Panels 1 to 6 started in empty slots: panel n's targets stand at x = 10n and 10n + 1, and
    // each has one extra object; `items` (none: no items) go to every panel.
    static void StartPanels(MainMenu* (&panels)[7], TransformArray* (*items)(int) = nullptr)
    {
        EnsureStatics<MainMenu>();
        for (int n = 1; n <= 6; ++n)
            MainMenu::Panel(n) = nullptr;
        for (int n = 1; n <= 6; ++n)
        {
            MainMenu* panel = Placed<MainMenu>(("Panel" + std::to_string(n)).c_str());
            panel->panelNumber = n;
            panel->items = items ? items(n) : TransformArray::New(0);
            panel->buttons = SelectableArray::New(0);
            panel->targets = TransformArray::New(2);
            for (int t = 0; t < 2; ++t)
            {
                GameObject* target = MakeGameObject("Target");
                Pose(target).position[0] = float(10 * n + t);
                panel->targets->Elements()[t] = static_cast<VexalEngine::Transform*>(TransformOfObject(target));
            }
            panel->panelObjects = GameObjectArray::New(1);
            panel->panelObjects->Elements()[0] = MakeGameObject("Extra");
            panel->button = NewLive<Selectable>();
            panel->onOpen = vexrt::New<VexalEvent<>>();
            panel->onOpen->Ctor();
            panel->onClose = vexrt::New<VexalEvent<>>();
            panel->onClose->Ctor();
            panel->Start();
            panels[n] = panel;
        }
    }

    std::string folder;
    VexalEngine::UI::EventSystem* events = nullptr;
    LevelProperties* level = nullptr;
    PauseManager* manager = nullptr;
};

TEST_F(GameFlow, TheScoreTableGivesEachPartItsPointsAndItsBonus)
{
    struct Case
    {
        int32_t collected, target, deaths, allowance;
        float elapsed;
        int32_t collect, death, time, total;
    };
    const Case cases[] = {
        {3, 3, 0, 5, 95.6f, 999 + 500, 1000 + 500, 2000 - 95 + 500, 5404}, // every goal
        {1, 3, 2, 5, 2500.0f, 333, 600, 0, 933},                           // the time score stops at 0
        {2, 0, 1, 0, 10.0f, 0, 1000, 2490, 3490},                          // targets of 0 divide to 0
        {3, 3, 9, 5, 100.0f, 1499, 0, 2400, 3899},                         // at the target time still earns its bonus
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.total);
        Fake().logs.clear();
        level->targetCollectables = c.target;
        level->deathAllowance = c.allowance;
        manager->collected = c.collected;
        manager->deaths = c.deaths;
        manager->elapsed = c.elapsed;
        manager->ComputeScore();
        EXPECT_EQ(manager->collectScore, c.collect);
        EXPECT_EQ(manager->deathScore, c.death);
        EXPECT_EQ(manager->timeScore, c.time);
        EXPECT_EQ(manager->totalScore, c.total);
        EXPECT_EQ(Fake().CountLogs(kTotalScoreLabel + std::to_string(c.total)), 1u);
        EXPECT_EQ(Fake().CountLogs(kCollectScoreLabel + std::to_string(c.collect)), 1u);
        EXPECT_EQ(U(manager->resultsScreen->scoreText->get_text()), std::to_string(c.total));
        EXPECT_EQ(U(manager->resultsScreen->collectedText->get_text()), std::to_string(c.collected) + " / " + std::to_string(c.target));
    }
    // The fifth level (index 4) is level 5 on its results, as in the level select.
    manager->levelIndex = 4;
    manager->ComputeScore();
    EXPECT_EQ(U(manager->resultsScreen->titleText->get_text()), "LEVEL 5 COMPLETE");
}

TEST_F(GameFlow, TheRecordKeepsTheBestOfEachRunAndAFirstCompletionAlwaysStoresItsTime)
{
    NewStore();
    LevelData* record = level->levelFile->data;
    record->bestTime = 10.0f; // left by an older, unfinished record
    record->fewestDeaths = 0;
    struct Run
    {
        int32_t collected, deaths;
        float elapsed;
        int32_t bestCollected, fewestDeaths;
        float bestTime;
        bool allGoals;
    };
    const Run runs[] = {
        {2, 4, 50.0f, 2, 4, 50.0f, false}, // first completion: its deaths and time whatever was stored
        {1, 6, 80.0f, 2, 4, 50.0f, false}, // slower and worse: nothing improves
        {3, 0, 99.0f, 3, 0, 50.0f, true},  // every goal, not the best time
        {0, 2, 40.0f, 3, 0, 40.0f, true},  // goals stay met; a better time is taken
    };
    int32_t bestScore = 0;
    for (const Run& run : runs)
    {
        SCOPED_TRACE(run.elapsed);
        manager->collected = run.collected;
        manager->deaths = run.deaths;
        manager->elapsed = run.elapsed;
        manager->ComputeScore();
        manager->UpdateRecord();
        bestScore = std::max(bestScore, manager->totalScore);
        EXPECT_TRUE(record->isCompleted);
        EXPECT_EQ(record->bestCollected, run.bestCollected);
        EXPECT_EQ(record->fewestDeaths, run.fewestDeaths);
        EXPECT_EQ(record->bestTime, run.bestTime);
        EXPECT_EQ(record->bestScore, bestScore);
        EXPECT_EQ(record->allGoalsMet, run.allGoals);
    }
    EXPECT_TRUE(FileExists(folder + "/level01.sav"));
}

TEST_F(GameFlow, PausingStopsWhatPlaysAndResumingPlaysOnlyThat)
{
    auto* sources = vexrt::ArrayOf<VexalEngine::Object*>::New(3); // the engine answers an object array
    const char* names[] = {"Drums", "Bass", "Stopped"};
    for (int i = 0; i < 3; ++i)
    {
        AudioSource* source = Bare<AudioSource>();
        Fake().names[source] = names[i];
        Fake().sources[source].playing = i < 2;
        sources->Elements()[i] = source;
    }
    Fake().foundObjects = sources;
    manager->pausePanel = MakeGameObject("Pause");
    manager->hud = MakeGameObject("Hud");
    manager->hudAllowed = true;
    manager->thirdDisplay = MakeGameObject("Third");
    manager->deathText = Placed<UIText>("Deaths");
    manager->timerText = Placed<UIText>("Timer");
    GameObject* timerHolder = MakeGameObject("TimerHolder");
    Fake().parents[TransformOfObject(GameObjectOf(manager->timerText))] = TransformOfObject(timerHolder);
    manager->firstButton = NewLive<Selectable>();
    auto* cursor = NewLive<CursorEffect>();
    cursor->particlesA = Placed<VexalEngine::ParticleSystem>("ParticlesA");
    cursor->particlesB = Placed<VexalEngine::ParticleSystem>("ParticlesB");
    Fake().names[cursor->particlesA] = "ParticlesA";
    Fake().names[cursor->particlesB] = "ParticlesB";
    CursorEffect::Instance = cursor;
    cursor->Start();
    StartEvents();
    manager->set_ShowTimer(false);
    manager->set_ShowDeathCounter(true);
    manager->set_ShowThirdDisplay(false);

    ASSERT_EQ(manager->allSources, nullptr) << "no scene bound the collection";
    manager->TogglePause();
    EXPECT_TRUE(manager->isPaused);
    EXPECT_EQ(Fake().timeScale, 0.0f);
    EXPECT_EQ(AudioCalls(), (std::vector<std::string>{"Pause Drums", "Pause Bass"}));
    EXPECT_TRUE(manager->pausePanel->get_activeSelf());
    EXPECT_FALSE(manager->hud->get_activeSelf());
    EXPECT_TRUE(timerHolder->get_activeSelf() && manager->thirdDisplay->get_activeSelf()) << "every display shows while paused";
    EXPECT_FALSE(manager->savedDisplays->Elements()[0]);
    EXPECT_TRUE(manager->savedDisplays->Elements()[1]);
    EXPECT_TRUE(cursor->shown);
    EXPECT_EQ(CallsStarting("Emission"), (std::vector<std::string>{"Emission ParticlesA 1", "Emission ParticlesB 1"}));

    Fake().calls.clear();
    manager->savedDisplays->Elements()[2] = true; // an option changed while paused
    manager->TogglePause();
    EXPECT_EQ(Fake().timeScale, 1.0f);
    EXPECT_EQ(AudioCalls(), (std::vector<std::string>{"Play Drums 0", "Play Bass 0"}));
    EXPECT_FALSE(manager->pausePanel->get_activeSelf());
    EXPECT_TRUE(manager->hud->get_activeSelf());
    EXPECT_FALSE(timerHolder->get_activeSelf());
    EXPECT_TRUE(manager->thirdDisplay->get_activeSelf());
    EXPECT_FALSE(cursor->shown);
    EXPECT_EQ(CallsStarting("Emission"), (std::vector<std::string>{"Emission ParticlesB 0", "Emission ParticlesA 0"}));
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(manager->wasPlaying->Elements()[i]) << i;
}

TEST_F(GameFlow, CheckpointsFireOnlyBeyondTheLastOneReachedAndOnlyForThePlayer)
{
    NewStore();
    auto makeCheckpoint = [](int32_t index) {
        auto* checkpoint = Placed<Checkpoint>("Checkpoint");
        checkpoint->index = index;
        checkpoint->spawnPoint = static_cast<VexalEngine::Transform*>(TransformOfObject(MakeGameObject("Spawn")));
        checkpoint->onReached = vexrt::New<CheckpointEvent>();
        checkpoint->onReached->Ctor();
        checkpoint->onCrossFade = vexrt::New<CrossFadeEvent>();
        checkpoint->onCrossFade->Ctor();
        checkpoint->onActivated = vexrt::New<VexalEvent<>>();
        checkpoint->onActivated->Ctor();
        checkpoint->loopingSources = AudioSourceList::Create();
        return checkpoint;
    };
    Checkpoint* first = makeCheckpoint(1);
    Checkpoint* second = makeCheckpoint(2);
    Collider2D* player = ColliderOn(MakeGameObject("Player", kPlayerTag));
    Collider2D* other = ColliderOn(MakeGameObject("Box"));

    first->OnTriggerEnter2D(other);
    EXPECT_EQ(manager->currentCheckpoint, nullptr);
    first->OnTriggerEnter2D(player);
    EXPECT_EQ(manager->currentCheckpoint, first);
    // The scene binds onReached to SetCheckpoint; the store lets it through.
    manager->SetCheckpoint(2, Vector3{5.0f, 1.0f, 0.0f});
    first->OnTriggerEnter2D(player);
    second->OnTriggerEnter2D(player);
    EXPECT_EQ(manager->currentCheckpoint, first) << "not above the index reached";
    EXPECT_EQ(manager->respawnPosition.x, 5.0f);

    SaveStore::Instance->Settings()->checkpointsOff = true;
    manager->SetCheckpoint(3, Vector3{9.0f, 0.0f, 0.0f});
    EXPECT_EQ(manager->checkpointIndex, 2) << "checkpoints switched off keep the start";
}

TEST_F(GameFlow, AZoneMarkedOnceFiresOnTheFirstEntryOnly)
{
    for (bool once : {true, false})
    {
        SCOPED_TRACE(once);
        auto* zone = Placed<ZoneTrigger>("Zone");
        zone->once = once;
        zone->onEnterValue = vexrt::New<IntEvent>();
        zone->onEnterValue->Ctor();
        zone->onEnter = vexrt::New<VexalEvent<>>();
        zone->onEnter->Ctor();
        zone->onCrossFade = vexrt::New<CrossFadeEvent>();
        zone->onCrossFade->Ctor();
        static int entries = 0;
        entries = 0;
        zone->onEnter->AddCallback(vexrt::Action<>::Create(nullptr, [](vexrt::Object*) { ++entries; }));
        Collider2D* player = ColliderOn(MakeGameObject("Player", kPlayerTag));
        zone->OnTriggerEnter2D(ColliderOn(MakeGameObject("Crate")));
        for (int i = 0; i < 3; ++i)
            zone->OnTriggerEnter2D(player);
        EXPECT_EQ(entries, once ? 1 : 3);
    }
}

TEST_F(GameFlow, ASpringPadLaunchesOncePerCooldownAndFromBelowAlongItsDown)
{
    auto* audio = NewLive<GameAudio>();
    audio->effectPrefabs = GameObjectList::Create();
    GameAudio::Instance = audio;
    auto* pad = Placed<SpringPad>("Pad");
    pad->force = 12.0f;
    pad->cooldownTime = 0.5f;
    pad->cooldown = 0.0f;
    pad->sprite = Bare<SpriteRenderer>();
    pad->particles = Bare<VexalEngine::ParticleSystem>();
    Fake().names[pad->particles] = "Sparks";
    GameObject* crate = MakeGameObject("Crate");
    VexalEngine::Rigidbody2D* body = AddTo<VexalEngine::Rigidbody2D>(crate);
    Collider2D* collider = ColliderOn(crate);
    Pose(crate).position[1] = 1.0f;
    pad->OnTriggerEnter2D(collider);
    pad->OnTriggerEnter2D(collider);
    EXPECT_EQ(Fake().bodies[body].impulses, (std::vector<std::string>{"0 12"})) << "the second touch falls in the cooldown";
    EXPECT_EQ(CallsStarting("Emit"), (std::vector<std::string>{"Emit Sparks 10"}));

    Fake().deltaTime = 0.6f;
    pad->Update();
    Pose(crate).position[1] = -1.0f;
    pad->OnTriggerEnter2D(collider);
    EXPECT_EQ(Fake().bodies[body].impulses, (std::vector<std::string>{"0 12", "-0 -12"}));
    GameAudio::Instance = nullptr;
}

TEST_F(GameFlow, ACollectableTouchedTwiceIsCountedOnce)
{
    auto* audio = NewLive<GameAudio>();
    audio->effectSources = AudioSourceList::Create();
    GameAudio::Instance = audio;
    Fake().cloneObjects = true;
    auto* item = Placed<Collectible>("Gem");
    item->loopSource = Bare<AudioSource>();
    item->collectEffect = MakeGameObject("Sparkle");
    item->onCrossFade = vexrt::New<CrossFadeEvent>();
    item->onCrossFade->Ctor();
    item->onCollected = vexrt::New<VexalEvent<>>();
    item->onCollected->Ctor();
    Collider2D* player = ColliderOn(MakeGameObject("Player", kPlayerTag));
    item->OnTriggerEnter2D(player);
    item->OnTriggerEnter2D(player);
    EXPECT_EQ(manager->collected, 0) << "counted once its loop has faded";
    StepTweens(3);
    item->OnTriggerEnter2D(player);
    StepTweens(3);
    EXPECT_EQ(manager->collected, 1);
    EXPECT_FALSE(GameObjectOf(item)->get_activeSelf());
    GameAudio::Instance = nullptr;
}

// The menu's one feedback label: the first to start serves, a second removes itself; an element
// sent to it shrinks with its button inert, and the label shrinks, takes the element's second and
// first texts, and grows back.
TEST_F(GameFlow, MenuFeedbackShrinksTheElementAndSwapsTheLabelToItsTexts)
{
    MenuFeedback::Instance = nullptr;
    auto* feedback = Placed<MenuFeedback>("Feedback");
    feedback->label = Placed<UIText>("Label");
    feedback->label->set_text(vexrt::NewStringUTF8("old"));
    feedback->Start();
    ASSERT_EQ(MenuFeedback::Instance, feedback);
    auto* spare = Placed<MenuFeedback>("Spare");
    const auto destroys = [] { return std::count(Fake().calls.begin(), Fake().calls.end(), std::string("Destroy")); };
    const auto before = destroys();
    spare->Start();
    EXPECT_EQ(MenuFeedback::Instance, feedback);
    EXPECT_EQ(destroys(), before + 1) << "the second removes itself";

    auto* element = Placed<MainMenu>("Item");
    element->button = NewLive<Selectable>();
    element->highlighted = true;
    element->texts = UITextList::Create();
    for (const char* text : {"Level 3", "Locked"})
    {
        auto* label = NewLive<UIText>();
        label->set_text(vexrt::NewStringUTF8(text));
        element->texts->Add(label);
    }
    FakePose& elementPose = Pose(GameObjectOf(element));
    FakePose& labelPose = Fake().poses[TransformOf(feedback->label)];

    element->SendToFeedback();
    EXPECT_FALSE(element->highlighted);
    EXPECT_FALSE(element->button->get_interactable());
    StepTweens(2);
    EXPECT_GT(elementPose.localScale[0], 0.0f) << "still shrinking at 0.1 s";
    EXPECT_LT(elementPose.localScale[0], 1.0f);
    EXPECT_EQ(U(feedback->label->get_text()), "old") << "the text changes once the label is gone";
    EXPECT_FALSE(element->button->get_interactable());
    StepTweens(3);
    for (int axis = 0; axis < 3; ++axis)
    {
        EXPECT_FLOAT_EQ(elementPose.localScale[axis], 0.0f) << axis;
        EXPECT_LT(labelPose.localScale[axis], 1.0f) << axis;
    }
    EXPECT_TRUE(element->highlighted);
    EXPECT_TRUE(element->button->get_interactable());
    EXPECT_EQ(U(feedback->label->get_text()), "Locked - Level 3");
    StepTweens(5);
    for (int axis = 0; axis < 3; ++axis)
        EXPECT_FLOAT_EQ(labelPose.localScale[axis], 1.0f) << "grown back " << axis;
    MenuFeedback::Instance = nullptr;
}

TEST_F(GameFlow, TheLoaderTakesTheTouchVariantOnPhonesAndTheLastLevelGoesBackToTheMenu)
{
    struct Case
    {
        const char* scene;
        int32_t platform;
        const char* loaded;
    };
    const Case cases[] = {{"Level01", 8, "Level01Touch"}, {"Level01", 13, "Level01"}, {"Level02", 8, "Level02"}, {"level01", 8, "level01"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.loaded);
        Fake().calls.clear();
        Fake().platform = c.platform;
        level->sceneName = vexrt::NewStringUTF8(c.scene);
        LevelLoader::Load(level);
        EXPECT_EQ(Fake().calls, (std::vector<std::string>{std::string("LoadScene ") + c.loaded}));
    }
    auto* last = NewLive<LevelProperties>();
    last->sceneName = vexrt::NewStringUTF8("Level09");
    level->nextLevel = last;
    Fake().calls.clear();
    manager->OpenNextLevel();
    LevelLoader::LoadNext(last);
    last->m_CachedPtr = nullptr; // a next level destroyed counts as none
    LevelLoader::LoadNext(level);
    EXPECT_EQ(Fake().calls, (std::vector<std::string>{"LoadScene Level09", "LoadScene MainMenu", "LoadScene MainMenu"}));
}

// The pause screen's Restart and Menu buttons are pressed with the game stopped: their press
// plays out, and the scene they load starts with time running again.
TEST_F(GameFlow, ThePauseScreensRestartAndMenuLoadWithTimeRunningAgain)
{
    struct Case
    {
        void (MainMenu::*action)();
        const char* loaded;
    } cases[] = {{&MainMenu::RestartLevel, "LoadScene 3"}, {&MainMenu::LoadMenuScene, "LoadScene MainMenu"}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.loaded);
        MainMenu* element = Placed<MainMenu>("Button");
        element->button = NewLive<Selectable>();
        Fake().timeScale = 0.0f;
        Fake().calls.clear();
        (element->*c.action)();
        StepTweens(5); // the 0.2 s press
        EXPECT_EQ(Fake().calls, (std::vector<std::string>{c.loaded}));
        EXPECT_EQ(Fake().timeScale, 1.0f);
    }
}

TEST_F(GameFlow, AResultOfTwoOfThreeWithoutDeathsAndJustLateShowsOnlyTheNoDeathMedal)
{
    level->targetTime = 60.0f;
    LevelResultsPanel* results = manager->resultsScreen;
    results->Show(1, 2, 0, 4000, 60.01f);
    EXPECT_EQ(results->deathImage->get_sprite(), results->noDeathSprite);
    EXPECT_EQ(results->timeImage->get_sprite(), nullptr);
    EXPECT_EQ(results->collectImage->get_sprite(), nullptr);
    EXPECT_EQ(U(results->deathsText->get_text()), "x 0");

    auto* info = Placed<LevelInfoPanel>("Info");
    for (vexrt::Ref<UIText>* text : {&info->titleText, &info->scoreText, &info->collectedText, &info->timeText, &info->deathsText})
        *text = NewLive<UIText>();
    for (vexrt::Ref<UIImage>* image : {&info->collectImage, &info->timeImage, &info->deathImage})
        *image = NewLive<UIImage>();
    info->statsGroup = NewLive<Behaviour>();
    info->collectSprite = results->collectSprite;
    info->timeSprite = results->timeSprite;
    info->noDeathSprite = results->noDeathSprite;
    info->lockedSprite = Bare<Sprite>();
    info->level = level;
    info->Set(1, false, 0, 0, 0, 0.0f);
    EXPECT_EQ(info->deathImage->get_sprite(), info->lockedSprite) << "a level not completed is locked";
    EXPECT_EQ(U(info->collectedText->get_text()), "- / 3");
    info->Set(1, true, 2, 0, 4000, 60.01f);
    EXPECT_EQ(info->deathImage->get_sprite(), info->noDeathSprite);
    EXPECT_EQ(info->timeImage->get_sprite(), nullptr);
    EXPECT_EQ(info->collectImage->get_sprite(), nullptr);
    EXPECT_EQ(U(info->scoreText->get_text()), "4000");
    // A time equal to the target is within it, on both screens.
    results->Show(1, 3, 1, 4000, 60.0f);
    info->Set(1, true, 3, 1, 4000, 60.0f);
    EXPECT_EQ(results->timeImage->get_sprite(), results->timeSprite);
    EXPECT_EQ(info->timeImage->get_sprite(), info->timeSprite);
    EXPECT_EQ(info->collectImage->get_sprite(), info->collectSprite);
}

TEST_F(GameFlow, TheCarouselWrapsBothWays)
{
    auto* navigation = Placed<MenuNavigation>("Navigation");
    for (vexrt::Ref<Selectable>* button : {&navigation->menuButton, &navigation->upperButtonA, &navigation->upperButtonB, &navigation->backButton})
        *button = NewLive<Selectable>();
    MenuNavigation::Instance = navigation;
    StartEvents();
    auto* carousel = Placed<LevelCarousel>("Carousel");
    carousel->label = NewLive<UIText>();
    carousel->tintRenderer = Bare<SpriteRenderer>();
    carousel->pages = CarouselPageArray::New(3);
    for (int i = 0; i < 3; ++i)
    {
        CarouselPage* page = Placed<CarouselPage>(("Page" + std::to_string(i)).c_str());
        page->title = vexrt::NewStringUTF8(("Group " + std::to_string(i)).c_str());
        page->colour = Color{float(i), 0.0f, 0.0f, 1.0f};
        page->firstButton = NewLive<Selectable>();
        page->upLinkButton = NewLive<Selectable>();
        carousel->pages->Elements()[i] = page;
    }
    auto shownPage = [&] {
        int shown = -1;
        for (int i = 0; i < 3; ++i)
            if (GameObjectOf(carousel->pages->Elements()[i])->get_activeSelf())
                shown = shown == -1 ? i : 99;
        return shown;
    };
    const std::pair<int, int> steps[] = {{-1, 2}, {1, 0}, {1, 1}, {1, 2}, {1, 0}};
    for (const auto& [step, expected] : steps)
    {
        step < 0 ? carousel->Previous() : carousel->Next();
        EXPECT_EQ(carousel->index, expected);
        EXPECT_EQ(shownPage(), expected) << "only the current page shows";
        EXPECT_EQ(U(carousel->label->get_text()), "Group " + std::to_string(expected));
        EXPECT_EQ(navigation->currentItemButton, carousel->pages->Elements()[expected]->firstButton);
        EXPECT_EQ(navigation->backButton->get_navigation().get_selectOnUp(), carousel->pages->Elements()[expected]->upLinkButton);
    }
}

// Only 0 to 3 name a sub-panel to toggle: any other value does nothing (here, with no panel
// registered, a toggle would raise).
TEST_F(GameFlow, ToggleCurrentPanelDoesNothingOutsideTheFourSubPanels)
{
    EnsureStatics<MainMenu>();
    const int32_t kept = MainMenu::currentPanel;
    for (int32_t value : {-1, 4, 5})
    {
        MainMenu::currentPanel = value;
        EXPECT_NO_THROW(MainMenu::ToggleCurrentPanel()) << value;
    }
    MainMenu::currentPanel = kept;
}

TEST_F(GameFlow, PanelsFollowTheStateTableAndRewireTheSharedButtons)
{
    NewStore();
    MenuNavigation* navigation = NewNavigation();
    MainMenu::initialized = false;
    MainMenu::currentPanel = 3;
    MainMenu* panels[7] = {};
    StartPanels(panels);
    EXPECT_EQ(MainMenu::currentPanel, 0) << "the first scene starts on the main list";
    MainMenu* second = Placed<MainMenu>("Second");
    second->panelNumber = 2;
    second->items = TransformArray::New(0);
    second->buttons = SelectableArray::New(0);
    second->Start();
    EXPECT_EQ(MainMenu::Panel(2), panels[2]) << "a live panel keeps its slot";

    Selectable* none = nullptr;
    Selectable* menu = navigation->menuButton;
    Selectable* first = navigation->mainFirstButton;
    Selectable* last = navigation->mainLastButton;
    Selectable* item = navigation->currentItemButton;
    Selectable* p3first = navigation->panel3FirstButton;
    Selectable* p3last = navigation->panel3LastButton;
    Selectable* back = navigation->backButton;
    struct Row
    {
        int panel;
        std::array<Selectable*, 4> menuLinks; // up down left right
        std::array<Selectable*, 4> backLinks;
        bool backShown;
    };
    const Row rows[] = {
        {2, {none, none, none, item}, {back->get_navigation().get_selectOnUp(), none, menu, menu}, true},
        {3, {p3first, back, back, p3first}, {p3last, p3first, p3last, menu}, true},
        {4, {back, back, back, back}, {menu, menu, menu, menu}, true},
        {1, {first, last, last, first}, {last, first, menu, menu}, false},
    };
    auto links = [](Selectable* s) {
        const VexalEngine::UI::Navigation n = s->get_navigation();
        return std::array<Selectable*, 4>{n.get_selectOnUp(), n.get_selectOnDown(), n.get_selectOnLeft(), n.get_selectOnRight()};
    };
    for (const Row& row : rows)
    {
        SCOPED_TRACE(row.panel);
        MainMenu::OpenPanel(row.panel);
        EXPECT_EQ(MainMenu::currentPanel, row.panel - 1);
        EXPECT_TRUE(panels[row.panel]->isOpen) << "flipped when issued";
        EXPECT_EQ(links(menu), row.menuLinks);
        EXPECT_EQ(menu->get_navigation().get_mode(), VexalEngine::UI::NavigationMode::Explicit);
        EXPECT_EQ(links(back), row.backLinks);
        EXPECT_EQ(panels[6]->highlightEnabled, row.backShown);
        StepTweens(5);
        EXPECT_FLOAT_EQ(Pose(GameObjectOf(panels[row.panel])).position[0], float(10 * row.panel)) << "moved to its open place";
        MainMenu::ClosePanel(row.panel);
        EXPECT_FALSE(panels[row.panel]->isOpen);
        EXPECT_EQ(MainMenu::currentPanel, row.panel - 1) << "closing keeps the context";
    }
    EXPECT_FALSE(panels[4]->panelObjects->Elements()[0]->get_activeSelf()) << "panel 4's extra goes with it";

    // Back does nothing on the main list: no save, no press.
    const size_t saves = Fake().CountLogs(kSavedMessage);
    panels[6]->Back();
    EXPECT_EQ(Fake().CountLogs(kSavedMessage), saves);
    MainMenu::OpenPanel(3);
    panels[6]->Back();
    EXPECT_EQ(Fake().CountLogs(kSavedMessage), saves + 1);
    StepTweens(5);
    EXPECT_EQ(MainMenu::currentPanel, 0) << "back on the main list once the press ends";
    EXPECT_TRUE(panels[1]->isOpen);
    EXPECT_FALSE(panels[2]->isOpen || panels[3]->isOpen || panels[4]->isOpen);
    LevelSelectController::Instance = nullptr;
    for (int n = 1; n <= 6; ++n)
        MainMenu::Panel(n) = nullptr;
}

// Panel 3's two items, of scales 2 and 3.
TransformArray* TwoItemsOnPanel3(int n)
{
    TransformArray* items = TransformArray::New(n == 3 ? 2 : 0);
    for (uint32_t i = 0; i < items->Length(); ++i)
    {
        GameObject* item = MakeGameObject("Item");
        for (float& axis : Fake().poses[TransformOfObject(item)].localScale)
            axis = float(i + 2);
        items->Elements()[i] = static_cast<VexalEngine::Transform*>(TransformOfObject(item));
    }
    return items;
}

// Items wait at zero scale until their panel has moved open and shrink once it has moved shut;
// a panel destroyed with its scene gives its slot to the next scene's, and the context stays.
TEST_F(GameFlow, ItemsWaitAtZeroForTheirPanelAndADeadPanelGivesUpItsSlotButNotTheContext)
{
    NewNavigation();
    MainMenu* panels[7] = {};
    StartPanels(panels, &TwoItemsOnPanel3);
    auto scaleOf = [&](uint32_t i) { return Fake().poses[panels[3]->items->Elements()[i]].localScale[1]; };
    EXPECT_EQ(scaleOf(0), 0.0f);
    EXPECT_EQ(scaleOf(1), 0.0f);
    EXPECT_FLOAT_EQ(panels[3]->itemScales->Elements()[1].y, 3.0f);
    MainMenu::OpenPanel(3);
    StepTweens(2);
    EXPECT_EQ(scaleOf(1), 0.0f) << "not before the panel's move ends";
    StepTweens(8);
    EXPECT_FLOAT_EQ(scaleOf(0), 2.0f);
    EXPECT_FLOAT_EQ(scaleOf(1), 3.0f);
    MainMenu::ClosePanel(3);
    StepTweens(2);
    EXPECT_FLOAT_EQ(scaleOf(1), 3.0f) << "not before the panel's move ends";
    StepTweens(8);
    EXPECT_EQ(scaleOf(1), 0.0f);

    // The next scene: panel 2 died with the old one, panel 3 lives on.
    panels[2]->m_CachedPtr = nullptr;
    for (int n : {2, 3})
    {
        MainMenu* next = Placed<MainMenu>("Next");
        next->panelNumber = n;
        next->items = TransformArray::New(0);
        next->buttons = SelectableArray::New(0);
        next->Start();
        EXPECT_EQ(MainMenu::Panel(n), n == 2 ? next : panels[3]) << n;
    }
    EXPECT_EQ(MainMenu::currentPanel, 2) << "only the first scene starts on the main list";
}

// The toggle opens the menu on its current panel and closes it again; a press bounce runs on
// unscaled time and ends at the element's own scale 0.3 s after it began.
TEST_F(GameFlow, TheMenuToggleOpensTheCurrentPanelAndAPressBounceRunsOnAtTimeScaleZero)
{
    NewNavigation();
    MainMenu* panels[7] = {};
    MainMenu::currentPanel = 0;
    StartPanels(panels);
    MainMenu* toggle = Placed<MainMenu>("Toggle");
    toggle->items = TransformArray::New(0);
    toggle->buttons = SelectableArray::New(0);
    toggle->targets = TransformArray::New(1);
    GameObject* open = MakeGameObject("Open");
    Pose(open).position[0] = 99.0f;
    toggle->targets->Elements()[0] = static_cast<VexalEngine::Transform*>(TransformOfObject(open));
    toggle->button = NewLive<Selectable>();
    toggle->pressScale = Vector3{0.5f, 0.5f, 0.5f};
    toggle->openScale = Vector3{2.0f, 2.0f, 2.0f};
    toggle->Start();
    FakePose& pose = Pose(GameObjectOf(toggle));

    toggle->ToggleMenu();
    EXPECT_TRUE(toggle->isOpen) << "flipped when issued";
    EXPECT_FALSE(toggle->button->get_interactable());
    EXPECT_FALSE(panels[1]->isOpen);
    StepTweens(10);
    EXPECT_FLOAT_EQ(pose.position[0], 99.0f);
    EXPECT_FLOAT_EQ(pose.localScale[0], 2.0f);
    EXPECT_TRUE(toggle->button->get_interactable());
    EXPECT_TRUE(panels[1]->isOpen) << "the main list, the current context";

    toggle->ToggleMenu();
    EXPECT_FALSE(toggle->isOpen);
    StepTweens(10);
    EXPECT_FLOAT_EQ(pose.position[0], 0.0f);
    EXPECT_FLOAT_EQ(pose.localScale[0], 1.0f);
    EXPECT_FALSE(panels[1]->isOpen);
    EXPECT_FALSE(panels[6]->highlightEnabled) << "the back element hidden";

    // Frames at time scale 0 with the kit's tweens following it: only the bounce's unscaled
    // time passes.
    auto stepFrozen = [](int frames) {
        for (int i = 0; i < frames; ++i)
            Tweening::TweenKit::s_Runner->Step(Tweening::kNormalUpdate, ++Fake().frameCount, 0.0f, 0.05f);
    };
    struct Following
    {
        Following() { Tweening::TweenKit::followTimeScaleByDefault = true; }
        ~Following() { Tweening::TweenKit::followTimeScaleByDefault = false; }
    } following;
    toggle->PressBounce();
    stepFrozen(4);
    EXPECT_FLOAT_EQ(pose.localScale[0], 0.5f) << "pressed after 0.2 s";
    stepFrozen(2);
    EXPECT_FLOAT_EQ(pose.localScale[0], 1.0f) << "back 0.1 s later";
}

// Leaving for a level closes the panels and hides the cursor at once; the load is asked for when
// the exit panel's 0.2 s move ends, while the music's 0.5 s fade still runs.
TEST_F(GameFlow, LeavingTheMenuLoadsTheLevelOnceTheExitPanelHasMovedWhileTheMusicStillFades)
{
    NewNavigation();
    MainMenu* panels[7] = {};
    StartPanels(panels);
    AudioSource* music = Bare<AudioSource>();
    Fake().sources[music].volume = 1.0f;
    panels[5]->musicSource = music;
    auto* cursor = NewLive<CursorEffect>();
    cursor->shown = true;
    cursor->effectsEnabled = false;
    CursorEffect::Instance = cursor;
    level->sceneName = vexrt::NewStringUTF8("Level05");
    MainMenu* start = Placed<MainMenu>("Start");
    start->levelInfo = NewLive<LevelInfoPanel>();
    start->levelInfo->level = level;
    MainMenu::OpenPanel(2);
    Fake().calls.clear();

    start->StartLevel();
    EXPECT_FALSE(cursor->shown);
    EXPECT_FALSE(panels[2]->isOpen);
    EXPECT_TRUE(CallsStarting("LoadScene").empty());
    StepTweens(4);
    EXPECT_EQ(CallsStarting("LoadScene"), (std::vector<std::string>{"LoadScene Level05"}));
    EXPECT_FLOAT_EQ(Pose(GameObjectOf(panels[5])).position[0], 51.0f) << "at its exit position";
    const float volume = Fake().sources[music].volume;
    EXPECT_GT(volume, 0.0f);
    EXPECT_LT(volume, 1.0f);
    StepTweens(8);
    EXPECT_EQ(Fake().sources[music].volume, 0.0f);
    EXPECT_EQ(CallsStarting("LoadScene").size(), 1u);
}

TEST_F(GameFlow, ThePressAnyKeyLoaderWaitsOrSkipsByItsModeAndOnAPhoneATouchCounts)
{
    Fake().platform = 8;
    Fake().deltaTime = 0.5f;
    struct Case
    {
        int32_t mode;
        int pressFrame; // the frame (0.5 s each) a touch begins, -1 none
        int loadFrame;  // the frame the load is issued, -1 none in 8 frames
    };
    const Case cases[] = {{0, 1, -1}, {0, 5, 5}, {1, -1, 3}, {1, 0, 0}, {2, 5, -1}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.mode * 100 + c.pressFrame);
        Fake().calls.clear();
        auto* loader = Placed<PressAnyKeyLoader>("Title");
        loader->sceneName = vexrt::NewStringUTF8("MainMenu");
        loader->delay = 2.0f;
        loader->mode = c.mode;
        int loadedAt = -1;
        for (int frame = 0; frame < 8 && loadedAt < 0; ++frame)
        {
            Fake().mouseDown = frame == c.pressFrame;
            loader->Update();
            if (!Fake().calls.empty() && Fake().calls[0] == "LoadScene MainMenu")
                loadedAt = frame;
        }
        EXPECT_EQ(loadedAt, c.loadFrame);
    }
    Fake().mouseDown = false;
}

// The HUD's death counter and the levels' jump hint read in the language the player chose: in
// every language but English neither keeps an English word of the English text.
// The arrow keys page a panel switcher round its list, right before left within one frame; a key
// listener fires the event of each record whose key went down, in the records' order.
TEST_F(GameFlow, ArrowKeysPageAPanelSwitcherRoundItsListAndKeysFireTheirEvents)
{
    constexpr int32_t kRight = 275, kLeft = 276;
    struct Case
    {
        int32_t from;
        std::set<int32_t> keys;
        int32_t to;
    };
    for (const Case& c : {Case{2, {kRight}, 0}, Case{0, {kLeft}, 2}, Case{1, {kRight}, 2}, Case{1, {kRight, kLeft}, 1}, Case{0, {kRight, kLeft}, 0}})
    {
        SCOPED_TRACE(c.from);
        auto* switcher = Placed<PanelSwitcher>("Switcher");
        switcher->panels = GameObjectList::Create();
        for (int i = 0; i < 3; ++i)
            switcher->panels->Add(MakeGameObject("Panel"));
        switcher->index = c.from;
        switcher->Start();
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(switcher->panels->get_Item(i)->get_activeSelf(), i == c.from) << "shown at start " << i;
        Fake().keysDown = c.keys;
        switcher->Update();
        EXPECT_EQ(switcher->index, c.to);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(switcher->panels->get_Item(i)->get_activeSelf(), i == c.to) << i;
    }

    static std::string fired;
    fired.clear();
    auto* listener = Placed<KeyEventListener>("Keys");
    listener->entries = KeyEventArray::New(3);
    const std::pair<int32_t, void (*)(vexrt::Object*)> records[] = {
        {kLeft, [](vexrt::Object*) { fired += "a"; }}, {32, [](vexrt::Object*) { fired += "b"; }}, {kRight, [](vexrt::Object*) { fired += "c"; }}};
    for (int i = 0; i < 3; ++i)
    {
        auto* entry = vexrt::New<KeyEvent>();
        entry->key = records[i].first;
        entry->onPress = vexrt::New<VexalEvent<>>();
        entry->onPress->Ctor();
        entry->onPress->AddCallback(vexrt::Action<>::Create(nullptr, records[i].second));
        listener->entries->Elements()[i] = entry;
    }
    Fake().keysDown = {kRight, kLeft};
    listener->Update();
    EXPECT_EQ(fired, "ac");
    Fake().keysDown.clear();
    listener->Update();
    EXPECT_EQ(fired, "ac") << "nothing without a key going down";
}

TEST_F(GameFlow, TheHudsDeathCounterAndTheJumpHintSpeakTheCurrentLanguage)
{
    EnsureStatics<StringGroup3>();
    EnsureStatics<GameTexts>();
    auto words = [](const std::string& text) {
        std::vector<std::string> found;
        std::istringstream in(text);
        for (std::string word; in >> word;)
            if (std::isalpha(static_cast<unsigned char>(word[0])) && word.size() > 2)
                found.push_back(word);
        return found;
    };
    manager->deathText = Placed<UIText>("Deaths");
    const std::string englishHint = U(GameTexts::JumpHint->texts->Elements()[0]);
    for (int32_t language = 0; language < LocalizedString::kLanguageCount; ++language)
    {
        SCOPED_TRACE(language);
        Localizer::Language = language;
        manager->deaths = 1;
        manager->AddDeath();
        const std::string shown = U(manager->deathText->get_text());
        EXPECT_EQ(shown, U(StringGroup3::Text3->texts->Elements()[language]) + ": 2");
        const std::string hint = U(GameTexts::JumpHint->Get(false));
        if (language == 0)
        {
            EXPECT_EQ(shown, "Deaths: 2");
            continue;
        }
        EXPECT_EQ(shown.find("Deaths"), std::string::npos);
        for (const std::string& word : words(englishHint))
            EXPECT_EQ(hint.find(word), std::string::npos) << word << " in " << hint;
    }
}

TEST_F(GameFlow, AScaleStepWithNoTargetScalesTheRecordedScaleByItsMultiplier)
{
    auto* steps = Placed<ScaleSteps>("Steps");
    FakePose& pose = Fake().poses[TransformOfObject(GameObjectOf(steps))];
    pose.localScale[0] = pose.localScale[1] = 2.0f;
    steps->Start();
    steps->steps = ScaleStepList::Create();
    auto* step = vexrt::New<ScaleStep>();
    step->Ctor();
    step->multiplier = 1.5f;
    steps->steps->Add(step);
    steps->PlayStep(0);
    StepTweens(10);
    EXPECT_FLOAT_EQ(pose.localScale[0], 3.0f);
    EXPECT_FLOAT_EQ(pose.localScale[1], 3.0f);
    EXPECT_FLOAT_EQ(pose.localScale[2], 1.5f);
    EXPECT_THROW(steps->PlayStep(1), vexrt::ManagedException) << "past the steps";
}

TEST_F(GameFlow, ALifetimeEndsItsObjectOnTheFirstFrameAtOrPastItsTime)
{
    auto* life = Placed<Lifetime>("Spark");
    life->lifeTime = 1.0f;
    Fake().deltaTime = 0.25f;
    for (int frame = 1; frame <= 4; ++frame)
    {
        life->Update();
        EXPECT_EQ(CallsStarting("Destroy").size(), frame < 4 ? 0u : 1u) << "frame " << frame;
    }
}

TEST_F(GameFlow, AReturnMoverGoesBackOnlyWhenItsOwnCheckpointResets)
{
    auto* mover = Placed<ReturnMover>("Gate");
    GameObject* end = MakeGameObject("End");
    Pose(end).position[0] = 10.0f;
    mover->destination = static_cast<VexalEngine::Transform*>(TransformOfObject(end));
    mover->duration = 1.0f;
    mover->moverCheckpoint = 2;
    FakePose& pose = Pose(GameObjectOf(mover));
    mover->Start();
    mover->StartMove();
    StepTweens(5, 0.1f);
    EXPECT_NEAR(pose.position[0], 5.0f, 1e-4f) << "halfway at the linear ease";

    manager->checkpointIndex = 1;
    mover->ResetMove();
    StepTweens(1, 0.1f);
    EXPECT_NEAR(pose.position[0], 6.0f, 1e-4f) << "another checkpoint's reset leaves it moving";

    manager->checkpointIndex = 2;
    mover->ResetMove();
    EXPECT_EQ(pose.position[0], 0.0f);
    StepTweens(2, 0.1f);
    EXPECT_NEAR(pose.position[0], 2.0f, 1e-4f) << "and it sets off again";

    // Paused (no game time passes however long the frames take), it stays where it is.
    for (int i = 0; i < 30; ++i)
    {
        ++Fake().frameCount;
        Tweening::TweenKit::s_Runner->Step(Tweening::kNormalUpdate, Fake().frameCount, 0.0f, 0.1f);
    }
    EXPECT_NEAR(pose.position[0], 2.0f, 1e-4f) << "held by the pause";
    StepTweens(1, 0.1f);
    EXPECT_NEAR(pose.position[0], 3.0f, 1e-4f) << "and on again after it";
}

TEST_F(GameFlow, ABoostSignBoostsOnlyAPlayerComingFromTheSideItDoesNotFace)
{
    auto* sign = Placed<BoostSign>("Sign");
    sign->pulseScale = Vector3{1.2f, 1.2f, 1.0f};
    sign->Start();
    auto* player = Placed<PlayerController>("Player");
    Fake().tags[GameObjectOf(player)] = kPlayerTag;
    player->Awake();
    player->boostEffect = MakeGameObject("Boost");
    Collider2D* body = ColliderOn(GameObjectOf(player));
    FakePose& signPose = Pose(GameObjectOf(sign));
    for (const float x : {2.0f, -2.0f})
    {
        SCOPED_TRACE(x);
        Pose(GameObjectOf(player)).position[0] = x;
        sign->OnTriggerEnter2D(body);
        StepTweens(2);
        const bool boosted = x < 0.0f; // the sign faces along +x
        EXPECT_EQ(player->boosting, boosted);
        EXPECT_EQ(signPose.localScale[0] > 1.0f, boosted) << "the pulse";
    }
    PlayerController::Instance = nullptr;
}

TEST_F(GameFlow, ALevelsSetupHandsItsOwnValuesToTheSharedManager)
{
    auto* setup = Placed<LevelSetup>("Level");
    setup->manager = manager;
    setup->levelIndex = 4;
    auto* other = NewLive<LevelProperties>();
    setup->levelProperties = other;
    setup->levelMusic = AudioSourceList::Create();
    setup->levelCamera = NewLive<VexalEngine::Camera>();
    setup->background = Color{0.25f, 0.5f, 0.75f, 1.0f};
    setup->Awake();
    EXPECT_EQ(manager->levelIndex, 4);
    EXPECT_EQ(manager->levelProperties, other);
    EXPECT_EQ(manager->levelMusic, setup->levelMusic);
    EXPECT_EQ(Fake().backgrounds[setup->levelCamera], (std::array<float, 4>{0.25f, 0.5f, 0.75f, 1.0f}));
    // Both are the level's own: a setup that names no camera is a fault of its data.
    setup->levelCamera = nullptr;
    EXPECT_THROW(setup->Awake(), vexrt::ManagedException);
    setup->levelCamera = NewLive<VexalEngine::Camera>();
    setup->manager = nullptr;
    EXPECT_THROW(setup->Awake(), vexrt::ManagedException);
}

// The right half starts past the screen's width halved in whole pixels: 511 of 1023.
TEST_F(GameFlow, ATapJumpsOnlyOnTheRightHalfWhileTouchesAreInUse)
{
    auto* player = NewLive<PlayerController>();
    player->groundHistory = BoolArray::New(3);
    player->jumpBuffer = BoolArray::New(3);
    PlayerController::Instance = player;
    auto* tap = Placed<ScreenTapInput>("Tap");
    tap->touchInput = NewLive<InputKit::TouchManager>();
    Fake().screenWidth = 1023;
    Fake().mouseDown = true;
    host::input::NoteTouchInput();
    struct Case
    {
        float x;
        bool down;
        bool jumps;
    } cases[] = {{511.0f, true, false}, {511.5f, true, true}, {900.0f, false, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.x);
        player->SetJumpBuffer(false);
        Fake().mousePosition[0] = c.x;
        Fake().mouseDown = c.down;
        tap->Update();
        EXPECT_EQ(player->jumpBuffer->Elements()[0], c.jumps) << "a jump in the air is buffered";
    }
    Fake().mouseDown = false;
    PlayerController::Instance = nullptr;
}
} // namespace
} // namespace gametests
