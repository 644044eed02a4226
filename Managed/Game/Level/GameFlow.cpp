#include <cstdio>
#include "Runtime/Math/IntegerConversion.h"
#include "Managed/Engine/Application.h"
#include "Managed/Engine/Camera.h"
#include "Managed/Engine/Debug.h"
#include "Managed/Engine/Mathf.h"
#include "Managed/Engine/Resources.h"
#include "Managed/Engine/Time.h"
#include "Managed/Engine/YieldInstructions.h"
#include "Managed/Game/GameLiterals.h"
#include "Managed/Game/Localization/LocalizationTypes.h"
#include "Managed/Game/Menus/MenuTypes.h"
#include "Managed/Game/Save/SaveStore.h"
#include "Managed/Packages/UI/EventSystem/EventSystem.h"

namespace Brellix::Game
{
using Tweening::TweenKit;
using VexalEngine::Mathf;
using VexalEngine::Time;
using VexalEngine::SceneManagement::SceneManager;

namespace
{
constexpr float kMaxElapsed = 6000.0f;
constexpr int32_t kMaxDeaths = 999;
constexpr int32_t kLastLevel = 8;
constexpr float kLastLevelFastTime = 160.0f;
constexpr int32_t kIntMax = 2147483647;

// Integer division as the game's score rules have it: by zero gives zero.
int32_t Quotient(int32_t a, int32_t b) { return b == 0 ? 0 : (b == -1 ? -a : a / b); }
void SetShown(GameObject* object, bool shown) { Alive(object)->SetActive(shown); }
void Milestone(SaveStore* store, const char* name) { NotNull(store)->NotifyMilestone(GameText(name)); }
} // namespace

void PauseManager::Awake()
{
    if (VexalEngine::Object::op_Implicit(Instance))
        return;
    Instance = this;
    hudAllowed = true;
    VexalEngine::RectTransform* rect = Alive(slideRect);
    rect->set_anchoredPosition(Vector2{slideX, rect->get_anchoredPosition().y});
}

void PauseManager::Start()
{
    if (VexalEngine::Object::op_Implicit(pausePanel))
        pausePanel->SetActive(false);
    if (hudAllowed && VexalEngine::Object::op_Implicit(hud))
        hud->SetActive(true);
    controls = BindingStore::Instance;
    for (int32_t i = 0; i < NotNull(levelMusic)->get_Count(); ++i)
    {
        AudioSource* music = Alive(levelMusic->get_Item(i));
        music->set_playOnAwake(true);
        music->set_volume(0.0f);
        FadeVolume(music, 1.0f, musicFadeIn);
    }
    PlayerController* player = Alive(PlayerController::Instance);
    respawnPosition = TransformOf(player)->get_position();
    player->inputLocked = true;
    const int32_t whole = TruncateToInt32(double(elapsed));
    Alive(timerText)->set_text(vexrt::String::Format(GameText(kTimerFormat), whole / 60, whole % 60, TruncateToInt32(double(elapsed * 100.0f)) % 100));
    ShowDeaths();
    if (VexalEngine::Object::op_Implicit(SaveStore::Instance))
    {
        SettingsData* settings = SaveStore::Instance->Settings();
        set_ShowTimer(settings->showTimer);
        set_ShowThirdDisplay(settings->showThirdDisplay);
        set_ShowDeathCounter(settings->showDeathCounter);
    }
    if (VexalEngine::Object::op_Implicit(CursorEffect::Instance))
        CursorEffect::Instance->Hide();
    GravitySwitcher::SetGravity(true);
}

void PauseManager::Update()
{
    if (!timerRunning)
        return;
    const bool inLauncher = Alive(PlayerController::Instance)->scaleOverridden;
    if (!inLauncher)
        elapsed = Mathf::Clamp(elapsed + Time::get_deltaTime(), 0.0f, kMaxElapsed);
    Alive(launcherIndicator)->set_enabled(inLauncher);
    const bool pausePressed = NotNull(NotNull(Alive(controls)->menuActions)->menuAction1)->get_WasPressed();
    if (VexalEngine::Object::op_Implicit(timerText) && GameObjectOf(timerText)->get_activeSelf())
        timerText->set_text(SaveStore::FormatTime(30, elapsed));
    if (pausePressed)
        TogglePause();
    if (NotNull(NotNull(controls->actions)->restart)->get_WasPressed())
        ReloadLevel();
}

void PauseManager::CollectAudioSources()
{
    allSources = VexalEngine::Object::FindObjectsOfType<AudioSource>();
    wasPlaying = BoolArray::New(allSources->Length());
}

void PauseManager::TogglePause()
{
    // Nothing bound the collection at this level's start: collect now, before the time stops.
    if (!allSources)
        CollectAudioSources();
    // Three display flags are kept; a level file may store fewer.
    ElementOf(savedDisplays, 2);
    bool* displays = savedDisplays->Elements();
    isPaused = !isPaused;
    if (isPaused)
    {
        Time::set_timeScale(0.0f);
        for (uint32_t i = 0; i < allSources->Length(); ++i)
        {
            auto source = ElementOf(allSources, int32_t(i));
            if (VexalEngine::Object::op_Implicit(source) && source->get_isPlaying())
            {
                source->Pause();
                ElementOf(wasPlaying, int32_t(i)) = true;
            }
        }
        SetShown(pausePanel, true);
        displays[0] = showTimer;
        displays[1] = showDeathCounter;
        displays[2] = showThirdDisplay;
        set_ShowTimer(true);
        set_ShowDeathCounter(true);
        set_ShowThirdDisplay(true);
        SetShown(hud, false);
        Alive(CursorEffect::Instance)->Show();
        Alive(firstButton)->Select();
        return;
    }
    Time::set_timeScale(1.0f);
    for (uint32_t i = 0; i < allSources->Length(); ++i)
    {
        bool& played = ElementOf(wasPlaying, int32_t(i));
        if (!played)
            continue;
        Alive(allSources->Elements()[i])->Play();
        played = false;
    }
    SetShown(pausePanel, false);
    set_ShowTimer(displays[0]);
    set_ShowDeathCounter(displays[1]);
    set_ShowThirdDisplay(displays[2]);
    if (hudAllowed)
        SetShown(hud, true);
    Alive(CursorEffect::Instance)->Hide();
    NotNull(VexalEngine::UI::EventSystem::get_current())->SetSelectedGameObject(nullptr);
    if (VexalEngine::Object::op_Implicit(SaveStore::Instance))
        SaveStore::Instance->Save();
}

void PauseManager::ReloadLevel()
{
    Time::set_timeScale(1.0f);
    SceneManager::LoadSceneByIndex(SceneManager::GetActiveScene().get_buildIndex());
}

void PauseManager::LoadMenu()
{
    Time::set_timeScale(1.0f);
    SceneManager::LoadSceneByName(GameText(kMainMenuScene));
}

void PauseManager::ShowDeaths()
{
    EnsureStatics<StringGroup3>();
    vexrt::String* label = NotNull(StringGroup3::Text3)->Get(false);
    Alive(deathText)->set_text(vexrt::String::Format(GameText("{0}{1}{2}"), label, GameText(kDeathLabelSeparator), deaths));
}

void PauseManager::AddDeath()
{
    deaths = Mathf::Clamp(deaths + 1, 0, kMaxDeaths);
    ShowDeaths();
    VexalEngine::Debug::Log(vexrt::String::Format(GameText(kDeathMessage), deaths, Time::get_frameCount()));
}

void PauseManager::AddCollectable()
{
    ++collected;
    VexalEngine::Debug::Log(vexrt::String::Format(GameText(kCollectedMessage), collected, Time::get_frameCount()));
    if (levelIndex > 0 && collected >= NotNull(levelProperties)->targetCollectables && VexalEngine::Object::op_Implicit(SaveStore::Instance))
        Milestone(SaveStore::Instance, kMilestoneAllCollected);
}

void PauseManager::SetCheckpoint(int32_t index, Vector3 position)
{
    if (!VexalEngine::Object::op_Implicit(SaveStore::Instance) || SaveStore::Instance->Settings()->checkpointsOff)
        return;
    checkpointIndex = index;
    respawnPosition = position;
    VexalEngine::Debug::Log(vexrt::String::Format(GameText(kCheckpointMessage), index, Time::get_frameCount()));
}

void PauseManager::CrossFade(AudioSourceList* fadeIn, AudioSourceList* fadeOut, float duration)
{
    for (int32_t i = 0; fadeIn && i < fadeIn->get_Count(); ++i)
    {
        AudioSource* source = Alive(fadeIn->get_Item(i));
        if (!source->get_isPlaying())
            source->Play();
        FadeVolume(source, 1.0f, duration);
    }
    for (int32_t i = 0; fadeOut && i < fadeOut->get_Count(); ++i)
        FadeVolume(Alive(fadeOut->get_Item(i)), 0.0f, duration);
}

void PauseManager::FadeOutAll(vexrt::Action<>* done, float duration)
{
    if (!allSources)
        CollectAudioSources();
    for (uint32_t i = 0; i < allSources->Length(); ++i)
    {
        Tweening::Tween* fade = FadeVolume(Alive(allSources->Elements()[i]), 0.0f, duration);
        if (i + 1 == allSources->Length())
            fade->OnComplete(done);
    }
}

void PauseManager::StopFaders()
{
    for (int32_t i = 0; i < NotNull(faders)->get_Count(); ++i)
        Alive(faders->get_Item(i))->FadeOut();
}

void PauseManager::OpenNextLevel() { LevelLoader::LoadNext(levelProperties); }

void PauseManager::set_ShowTimer(bool value)
{
    showTimer = value;
    GameObjectOf(Alive(TransformOf(Alive(timerText))->get_parent()))->SetActive(value);
}

void PauseManager::set_ShowDeathCounter(bool value)
{
    showDeathCounter = value;
    GameObjectOf(Alive(deathText))->SetActive(value);
}

void PauseManager::set_ShowThirdDisplay(bool value)
{
    showThirdDisplay = value;
    Alive(thirdDisplay)->SetActive(value);
}

void PauseManager::FinishLevel()
{
    timerRunning = false;
    // Every digit of the time, so that a reader of the log gets back the very float the score used.
    char seconds[32];
    std::snprintf(seconds, sizeof seconds, "%.9g", double(elapsed));
    VexalEngine::Debug::Log(vexrt::String::Format(GameText(kFinishedMessage), Time::get_frameCount(), vexrt::NewStringUTF8(seconds), deaths, collected, checkpointIndex));
    Alive(PlayerController::Instance)->FinishLevel();
    SetShown(hud, false);
    ComputeScore();
    if (VexalEngine::Object::op_Implicit(SaveStore::Instance))
        UpdateRecord();
    StartCoroutine(RevealResults());
    CheckMilestones();
}

vexrt::Coroutine PauseManager::RevealResults()
{
    co_yield VexalEngine::WaitForSeconds::Make(4.0f);
    if (VexalEngine::Object::op_Implicit(CursorEffect::Instance))
        CursorEffect::Instance->Show();
    Alive(resultsScreen)->Reveal();
}

void PauseManager::ComputeScore()
{
    EnsureStatics<GameConstants>();
    if (VexalEngine::Object::op_Implicit(resultsScreen))
        GameObjectOf(resultsScreen)->SetActive(true);
    LevelProperties* level = Alive(levelProperties);
    const int32_t whole = TruncateToInt32(double(elapsed));
    collectScore = Quotient(GameConstants::CollectBase, level->targetCollectables) * collected;
    deathScore = Mathf::Clamp(GameConstants::DeathBase - Quotient(GameConstants::DeathBase, level->deathAllowance) * deaths, 0, kIntMax);
    timeScore = Mathf::Clamp(GameConstants::TimeBase - Quotient(GameConstants::TimeBase, GameConstants::TimeDivisor) * whole, 0, kIntMax);
    if (collected == 3)
        collectScore += GameConstants::CollectBonus;
    if (deaths == 0)
        deathScore += GameConstants::NoDeathBonus;
    if (elapsed <= level->targetTime)
        timeScore += GameConstants::TimeBonus;
    totalScore = collectScore + deathScore + timeScore;
    const std::pair<const char*, int32_t> lines[] = {
        {kCollectScoreLabel, collectScore}, {kDeathScoreLabel, deathScore}, {kTimeScoreLabel, timeScore}, {kTotalScoreLabel, totalScore}};
    for (const auto& [label, value] : lines)
        VexalEngine::Debug::Log(vexrt::String::Format(GameText("{0}{1}"), GameText(label), value));
    // Players count levels from 1, as the level select names them.
    Alive(resultsScreen)->Show(levelIndex + 1, collected, deaths, totalScore, elapsed);
}

void PauseManager::UpdateRecord()
{
    LevelProperties* level = Alive(levelProperties);
    LevelData* record = NotNull(Alive(level->levelFile)->data);
    const bool completedBefore = record->isCompleted;
    if (collected > record->bestCollected)
        record->bestCollected = collected;
    if (!completedBefore || deaths < record->fewestDeaths)
        record->fewestDeaths = deaths;
    if (!completedBefore || elapsed < record->bestTime)
        record->bestTime = elapsed;
    record->isCompleted = true;
    if (totalScore > record->bestScore)
        record->bestScore = totalScore;
    if (elapsed <= level->targetTime && deaths < 1 && collected >= level->targetCollectables)
        record->allGoalsMet = true;
    SaveStore::Instance->Save();
}

void PauseManager::CheckMilestones()
{
    if (!VexalEngine::Object::op_Implicit(SaveStore::Instance))
        return;
    auto store = SaveStore::Instance;
    LevelProperties* level = Alive(levelProperties);
    if (levelIndex > 0 && deaths == 0)
        Milestone(store, kMilestoneNoDeath);
    if (elapsed <= level->targetTime)
        Milestone(store, kMilestoneTargetTime);
    if (NotNull(Alive(level->levelFile)->data)->allGoalsMet)
        Milestone(store, kMilestoneAllGoals);
    if (levelIndex == kLastLevel && deaths == 0)
        Milestone(store, kMilestoneLastNoDeath);
    if (levelIndex == kLastLevel && elapsed <= kLastLevelFastTime)
        Milestone(store, kMilestoneLastFast);
    if (store->AreAllLevelsDone())
        store->NotifyAllLevelsDone();
    if (store->AreFirstGroupGoalsMet())
        Milestone(store, kMilestoneFirstGroupGoals);
    if (store->AreSecondGroupDone())
        store->NotifySecondGroupDone();
    if (store->AreSecondGroupGoalsMet())
        store->NotifyAllGoalsMet();
}

void LevelSetup::Awake()
{
    PauseManager* shared = Alive(manager);
    shared->levelIndex = levelIndex;
    shared->levelProperties = levelProperties;
    shared->levelMusic = levelMusic;
    Alive(levelCamera)->set_backgroundColor(background);
}

void FrameRateSetter::Start() { VexalEngine::Application::set_targetFrameRate(targetFrameRate); }
} // namespace Brellix::Game
