// The menus' scripts: the main menu's panels, the pause menu's helpers, the level select, its
// carousel and panels, the level results, the screen settings and the menu navigation.
#pragma once
#include "Managed/Engine/Camera.h"
#include "Managed/Engine/SceneManagement.h"
#include "Managed/Engine/Screen.h"
#include "Managed/Engine/RectTransform.h"
#include "Managed/Game/Player/PlayerTypes.h"

namespace Brellix::Game
{
using VexalEngine::Resolution;
using UITextList = vexrt::List<UIText*>;
using SelectableArray = vexrt::ArrayOf<Selectable*>;
using ResolutionArray = vexrt::ArrayOf<Resolution>;

class LevelSelectController;
class LevelInfoPanel;

// The items' local scales, each item then shrunk to nothing until it is grown back.
Vector3Array* HideItems(TransformArray* items);
class MainMenu;
using MainMenuArray = vexrt::ArrayOf<MainMenu*>;

// A menu element: the main list's buttons and the six registered panels, pulsing with the menu
// music.
#define VX_MEMBERS_MainMenu(F, S, M, X) \
    F(VexalEvent<>*, onHighlight, FieldAttr::Public) \
    F(VexalEvent<>*, onUnhighlight, FieldAttr::Public) \
    F(bool, isOpen, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(bool, highlightEnabled, FieldAttr::Public) \
    F(Vector3, highlightScale, FieldAttr::Public) \
    F(Vector3, pressScale, FieldAttr::Public) \
    F(Vector3, openScale, FieldAttr::Public) \
    F(GameObjectArray*, panelObjects, FieldAttr::Public) \
    F(TransformArray*, targets, FieldAttr::Public) \
    F(TransformArray*, items, FieldAttr::Public) \
    F(Vector3Array*, itemScales, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(Selectable*, button, FieldAttr::Public) \
    F(Component*, child, FieldAttr::Public) \
    F(UITextList*, texts, FieldAttr::Public) \
    F(SelectableArray*, buttons, FieldAttr::Public) \
    F(MainMenuArray*, buttonElements, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(ParticleSystemArray*, particleSystems, FieldAttr::Public) \
    F(IntArray*, emitCounts, FieldAttr::Public) \
    F(AudioSource*, musicSource, FieldAttr::Public) \
    F(LevelInfoPanel*, levelInfo, FieldAttr::Public) \
    F(int32_t, panelNumber, FieldAttr::Public) \
    F(Vector3, originalScale, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(Vector3, originalPosition, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(Vector3, originalLocalPosition, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(Vector3, childOriginalLocalPosition, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(bool, highlighted, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(VexalEvent<>*, onOpen, FieldAttr::Public) \
    F(VexalEvent<>*, onClose, FieldAttr::Public) \
    S(LevelSelectController*, levelSelect, FieldAttr::Public) \
    S(MainMenu*, panel1, FieldAttr::Public) \
    S(MainMenu*, panel2, FieldAttr::Public) \
    S(MainMenu*, panel3, FieldAttr::Public) \
    S(MainMenu*, panel4, FieldAttr::Public) \
    S(MainMenu*, panel5, FieldAttr::Public) \
    S(MainMenu*, panel6, FieldAttr::Public) \
    S(int32_t, currentPanel, FieldAttr::Public) \
    S(bool, initialized, FieldAttr::Public) \
    VX_GAME_CTOR(M, MainMenu) \
    M("Start", &MainMenu::Start, MethodAttr::Private) \
    M("set_HighlightEnabled", &MainMenu::set_HighlightEnabled, MethodAttr::Public | MethodAttr::SpecialName) \
    M("OnHighlight", &MainMenu::OnHighlight, MethodAttr::Public) \
    M("OnSelectHighlight", &MainMenu::OnSelectHighlight, MethodAttr::Public) \
    M("OnUnhighlight", &MainMenu::OnUnhighlight, MethodAttr::Public) \
    M("OnDeselectUnhighlight", &MainMenu::OnDeselectUnhighlight, MethodAttr::Public) \
    M("PulseUp", &MainMenu::PulseUp, MethodAttr::Public) \
    M("PulseDown", &MainMenu::PulseDown, MethodAttr::Public) \
    M("PressBounce", &MainMenu::PressBounce, MethodAttr::Public) \
    M("ToggleMenu", &MainMenu::ToggleMenu, MethodAttr::Public) \
    M("GoToPanel2", &MainMenu::GoToPanel2, MethodAttr::Public) \
    M("GoToPanel3", &MainMenu::GoToPanel3, MethodAttr::Public) \
    M("GoToPanel4", &MainMenu::GoToPanel4, MethodAttr::Public) \
    M("Back", &MainMenu::Back, MethodAttr::Public) \
    M("Bounce", &MainMenu::Bounce, MethodAttr::Public) \
    M("ExpandAndSlideChild", &MainMenu::ExpandAndSlideChild, MethodAttr::Public) \
    M("ShrinkAndReturnChild", &MainMenu::ShrinkAndReturnChild, MethodAttr::Public) \
    M("Expand", &MainMenu::Expand, MethodAttr::Public) \
    M("Shrink", &MainMenu::Shrink, MethodAttr::Public) \
    M("EmitParticles", &MainMenu::EmitParticles, MethodAttr::Public) \
    M("PlayMusicByName", &MainMenu::PlayMusicByName, MethodAttr::Public) \
    M("SendToFeedback", &MainMenu::SendToFeedback, MethodAttr::Public) \
    M("StartLevel", &MainMenu::StartLevel, MethodAttr::Public) \
    M("QuitGame", &MainMenu::QuitGame, MethodAttr::Public) \
    M("LoadMenuScene", &MainMenu::LoadMenuScene, MethodAttr::Public) \
    M("RestartLevel", &MainMenu::RestartLevel, MethodAttr::Public) \
    M("NextLevel", &MainMenu::NextLevel, MethodAttr::Public) \
    M("SelectPrevious", &MainMenu::SelectPrevious, MethodAttr::Public | MethodAttr::Static) \
    M("SelectNext", &MainMenu::SelectNext, MethodAttr::Public | MethodAttr::Static) \
    M("OpenPanel1", &MainMenu::OpenPanel1, MethodAttr::Public | MethodAttr::Static) \
    M("OpenPanel2", &MainMenu::OpenPanel2, MethodAttr::Public | MethodAttr::Static) \
    M("OpenPanel3", &MainMenu::OpenPanel3, MethodAttr::Public | MethodAttr::Static) \
    M("OpenPanel4", &MainMenu::OpenPanel4, MethodAttr::Public | MethodAttr::Static) \
    M("ClosePanel1", &MainMenu::ClosePanel1, MethodAttr::Public | MethodAttr::Static) \
    M("ClosePanel2", &MainMenu::ClosePanel2, MethodAttr::Public | MethodAttr::Static) \
    M("ClosePanel3", &MainMenu::ClosePanel3, MethodAttr::Public | MethodAttr::Static) \
    M("ClosePanel4", &MainMenu::ClosePanel4, MethodAttr::Public | MethodAttr::Static) \
    M("TogglePanel1", &MainMenu::TogglePanel1, MethodAttr::Public | MethodAttr::Static) \
    M("TogglePanel2", &MainMenu::TogglePanel2, MethodAttr::Public | MethodAttr::Static) \
    M("TogglePanel3", &MainMenu::TogglePanel3, MethodAttr::Public | MethodAttr::Static) \
    M("TogglePanel4", &MainMenu::TogglePanel4, MethodAttr::Public | MethodAttr::Static) \
    M("ToggleCurrentPanel", &MainMenu::ToggleCurrentPanel, MethodAttr::Public | MethodAttr::Static) \
    M("ShowBackElement", &MainMenu::ShowBackElement, MethodAttr::Public | MethodAttr::Static) \
    M("HideBackElement", &MainMenu::HideBackElement, MethodAttr::Public | MethodAttr::Static) \
    M("EnableMainButtons", &MainMenu::EnableMainButtons, MethodAttr::Public | MethodAttr::Static) \
    M("DisableMainButtons", &MainMenu::DisableMainButtons, MethodAttr::Public | MethodAttr::Static)
class MainMenu : public MusicReactor
{
    VX_CLASS(MainMenu, MusicReactor, kGameNamespace, "MainMenu", kGameImage, TypeAttr::Public)
    static constexpr int32_t kPanelCount = 6;
    void Start();
    void set_HighlightEnabled(bool value) { highlightEnabled = value; }
    // Pointer and selection reach the same two bodies.
    void OnHighlight();
    void OnSelectHighlight() { OnHighlight(); }
    void OnUnhighlight();
    void OnDeselectUnhighlight() { OnUnhighlight(); }
    void PulseUp();
    void PulseDown();
    void PressBounce();
    // Opens or closes the whole menu from its toggle.
    void ToggleMenu();
    void GoToPanel2() { GoToPanel(2); }
    void GoToPanel3() { GoToPanel(3); }
    void GoToPanel4() { GoToPanel(4); }
    // From a sub-panel back to the main list; nothing while the main list is current.
    void Back();
    void Bounce();
    void ExpandAndSlideChild();
    void ShrinkAndReturnChild();
    void Expand();
    void Shrink();
    void EmitParticles();
    void PlayMusicByName(vexrt::String* name);
    void SendToFeedback();
    // Leave the main menu for the level of `levelInfo`, or quit.
    void StartLevel() { LeaveMainMenu(true); }
    void QuitGame() { LeaveMainMenu(false); }
    // The pause and results screens' actions, each after a press.
    void LoadMenuScene();
    void RestartLevel();
    void NextLevel();
    static void SelectPrevious();
    static void SelectNext();
    static void OpenPanel1() { OpenPanel(1); }
    static void OpenPanel2() { OpenPanel(2); }
    static void OpenPanel3() { OpenPanel(3); }
    static void OpenPanel4() { OpenPanel(4); }
    static void ClosePanel1() { ClosePanel(1); }
    static void ClosePanel2() { ClosePanel(2); }
    static void ClosePanel3() { ClosePanel(3); }
    static void ClosePanel4() { ClosePanel(4); }
    static void TogglePanel1() { TogglePanel(1); }
    static void TogglePanel2() { TogglePanel(2); }
    static void TogglePanel3() { TogglePanel(3); }
    static void TogglePanel4() { TogglePanel(4); }
    static void ToggleCurrentPanel();
    static void ShowBackElement();
    static void HideBackElement();
    static void EnableMainButtons() { SetMainButtons(true); }
    static void DisableMainButtons() { SetMainButtons(false); }

    // The registered panel of a number 1..6.
    static MainMenu*& Panel(int32_t number);
    static void OpenPanel(int32_t number);
    static void ClosePanel(int32_t number);
    static void TogglePanel(int32_t number);
    static void SetMainButtons(bool on);
    void GoToPanel(int32_t number);
    void LeaveMainMenu(bool toLevel);
    // What the tweens' completions run.
    void PressedBack();
    void Opened();
    void Closed();
    void Bounced();
    void MenuToggled();
    void WentToPanel2() { WentToPanel(2); }
    void WentToPanel3() { WentToPanel(3); }
    void WentToPanel4() { WentToPanel(4); }
    void WentToPanel(int32_t number);
    void WentBack();
    void LeftForLevel();
    void LeftForQuit();
    void PressedForMenu();
    void PressedForRestart();
    void PressedForNext();
    void ShownByFeedback();
    void GrowItems();
    void ShrinkItems();
    // The own button inert and a press scale, whose completion runs `then`.
    void Press(vexrt::Action<>* then);
    void Ctor()
    {
        MusicReactor::Ctor();
        highlightEnabled = true;
        hysteresis = 0.1f;
    }
};

// The one feedback label of a menu scene.
#define VX_MEMBERS_MenuFeedback(F, S, M, X) \
    S(MenuFeedback*, Instance, FieldAttr::Public) \
    F(UIText*, label, FieldAttr::Public) \
    M("Start", &MenuFeedback::Start, MethodAttr::Private) \
    M("Show", &MenuFeedback::Show, MethodAttr::Public)
class MenuFeedback : public MonoBehaviour
{
    VX_CLASS(MenuFeedback, MonoBehaviour, kGameNamespace, "MenuFeedback", kGameImage, TypeAttr::Public)
    void Start();
    // Shrinks the element (its button inert meanwhile) and swaps the label to its texts.
    void Show(MainMenu* element);
};

// One feedback label swap in flight: the label and the element whose texts it takes.
#define VX_MEMBERS_FeedbackSwap(F, S, M, X) \
    F(UIText*, label, FieldAttr::Public) \
    F(MainMenu*, element, FieldAttr::Public)
class FeedbackSwap : public vexrt::Object
{
    VX_CLASS(FeedbackSwap, vexrt::Object, kGameNamespace, "FeedbackSwap", kGameImage, TypeAttr::NotPublic | TypeAttr::Sealed)
    void LabelShrunk();
};

// Loads a level's scene; no state of its own.
#define VX_MEMBERS_LevelLoader(F, S, M, X) \
    M("Load", &LevelLoader::Load, MethodAttr::Public | MethodAttr::Static) \
    M("LoadNext", &LevelLoader::LoadNext, MethodAttr::Public | MethodAttr::Static) \
    M("LoadMenu", &LevelLoader::LoadMenu, MethodAttr::Public | MethodAttr::Static)
class LevelLoader : public vexrt::Object
{
    VX_CLASS(LevelLoader, vexrt::Object, kGameNamespace, "LevelLoader", kGameImage, TypeAttr::Public | TypeAttr::Abstract | TypeAttr::Sealed)
    // The level's scene; the first level's has a touch variant on phones and tablets.
    static void Load(LevelProperties* level);
    // The level after `current`, or the menu after the last.
    static void LoadNext(LevelProperties* current);
    static void LoadMenu();
};

#define VX_MEMBERS_LevelSelectController(F, S, M, X) \
    S(LevelSelectController*, Instance, FieldAttr::Public) \
    F(MainMenuArray*, entries, FieldAttr::Public) \
    F(int32_t, index, FieldAttr::Public) \
    M("Awake", &LevelSelectController::Awake, MethodAttr::Private) \
    M("SelectCurrent", &LevelSelectController::SelectCurrent, MethodAttr::Public) \
    M("Step", &LevelSelectController::Step, MethodAttr::Public) \
    M("Refresh", &LevelSelectController::Refresh, MethodAttr::Public) \
    M("OnPanelClosed", &LevelSelectController::OnPanelClosed, MethodAttr::Public)
class LevelSelectController : public MonoBehaviour
{
    VX_CLASS(LevelSelectController, MonoBehaviour, kGameNamespace, "LevelSelectController", kGameImage, TypeAttr::Public)
    void Awake();
    void SelectCurrent();
    // The menu calls these three; they have nothing to do.
    void Step(int32_t) {}
    void Refresh() {}
    void OnPanelClosed() {}
};

// One page of the level carousel.
#define VX_MEMBERS_CarouselPage(F, S, M, X) \
    F(vexrt::String*, title, FieldAttr::Public) \
    F(Color, colour, FieldAttr::Public) \
    F(Selectable*, firstButton, FieldAttr::Public) \
    F(Selectable*, upLinkButton, FieldAttr::Public) \
    M("Show", &CarouselPage::Show, MethodAttr::Public) \
    M("Hide", &CarouselPage::Hide, MethodAttr::Public)
class CarouselPage : public MonoBehaviour
{
    VX_CLASS(CarouselPage, MonoBehaviour, kGameNamespace, "CarouselPage", kGameImage, TypeAttr::Public)
    void Show();
    void Hide();
};

using CarouselPageArray = vexrt::ArrayOf<CarouselPage*>;
#define VX_MEMBERS_LevelCarousel(F, S, M, X) \
    F(UIText*, label, FieldAttr::Public) \
    F(SpriteRenderer*, tintRenderer, FieldAttr::Public) \
    F(int32_t, index, FieldAttr::Public) \
    F(CarouselPageArray*, pages, FieldAttr::Public) \
    M("Previous", &LevelCarousel::Previous, MethodAttr::Public) \
    M("Next", &LevelCarousel::Next, MethodAttr::Public) \
    M("SelectCurrent", &LevelCarousel::SelectCurrent, MethodAttr::Public)
class LevelCarousel : public MonoBehaviour
{
    VX_CLASS(LevelCarousel, MonoBehaviour, kGameNamespace, "LevelCarousel", kGameImage, TypeAttr::Public)
    void Previous() { StepPage(-1); }
    void Next() { StepPage(1); }
    void SelectCurrent();
    // Pages round by `step`, wrapping both ways.
    void StepPage(int32_t step);
};

// A level's best results on the level select.
#define VX_MEMBERS_LevelInfoPanel(F, S, M, X) \
    F(int32_t, levelNumber, FieldAttr::Public) \
    F(bool, isCompleted, FieldAttr::Public) \
    F(UIText*, titleText, FieldAttr::Public) \
    F(Behaviour*, statsGroup, FieldAttr::Public) \
    F(vexrt::String*, levelTag, FieldAttr::Public) \
    F(int32_t, score, FieldAttr::Public) \
    F(UIText*, scoreText, FieldAttr::Public) \
    F(int32_t, collected, FieldAttr::Public) \
    F(float, time, FieldAttr::Public) \
    F(int32_t, deaths, FieldAttr::Public) \
    F(UIText*, collectedText, FieldAttr::Public) \
    F(UIText*, timeText, FieldAttr::Public) \
    F(UIText*, deathsText, FieldAttr::Public) \
    F(UIImage*, collectImage, FieldAttr::Public) \
    F(UIImage*, timeImage, FieldAttr::Public) \
    F(UIImage*, deathImage, FieldAttr::Public) \
    F(Sprite*, collectSprite, FieldAttr::Public) \
    F(Sprite*, timeSprite, FieldAttr::Public) \
    F(Sprite*, lockedSprite, FieldAttr::Public) \
    F(Sprite*, noDeathSprite, FieldAttr::Public) \
    F(LevelProperties*, level, FieldAttr::Public) \
    M("Start", &LevelInfoPanel::Start, MethodAttr::Private) \
    M("OnDestroy", &LevelInfoPanel::OnDestroy, MethodAttr::Private) \
    M("Refresh", &LevelInfoPanel::Refresh, MethodAttr::Public) \
    M("Set", &LevelInfoPanel::Set, MethodAttr::Public) \
    M("Display", &LevelInfoPanel::Display, MethodAttr::Public)
class LevelInfoPanel : public MonoBehaviour
{
    VX_CLASS(LevelInfoPanel, MonoBehaviour, kGameNamespace, "LevelInfoPanel", kGameImage, TypeAttr::Public)
    void Start();
    void OnDestroy();
    // The level's stored record, shown.
    void Refresh();
    void Set(int32_t number, bool completed, int32_t collectedCount, int32_t deathCount, int32_t bestScore, float seconds);
    void Display();
};

// The results of a finished level.
#define VX_MEMBERS_LevelResultsPanel(F, S, M, X) \
    F(UIText*, titleText, FieldAttr::Public) \
    F(vexrt::String*, levelTag, FieldAttr::Public) \
    F(UIText*, scoreText, FieldAttr::Public) \
    F(UIText*, collectedText, FieldAttr::Public) \
    F(UIImage*, collectImage, FieldAttr::Public) \
    F(Sprite*, collectSprite, FieldAttr::Public) \
    F(UIImage*, timeImage, FieldAttr::Public) \
    F(UIText*, timeText, FieldAttr::Public) \
    F(Sprite*, timeSprite, FieldAttr::Public) \
    F(UIText*, deathsText, FieldAttr::Public) \
    F(UIImage*, deathImage, FieldAttr::Public) \
    F(Sprite*, noDeathSprite, FieldAttr::Public) \
    F(Selectable*, firstButton, FieldAttr::Public) \
    F(UIGraphic*, background, FieldAttr::Public) \
    F(TransformArray*, items, FieldAttr::Public) \
    F(Vector3Array*, itemScales, FieldAttr::Private | FieldAttr::NotSerialized) \
    M("Start", &LevelResultsPanel::Start, MethodAttr::Private) \
    M("Show", &LevelResultsPanel::Show, MethodAttr::Public) \
    M("Reveal", &LevelResultsPanel::Reveal, MethodAttr::Public)
class LevelResultsPanel : public MonoBehaviour
{
    VX_CLASS(LevelResultsPanel, MonoBehaviour, kGameNamespace, "LevelResultsPanel", kGameImage, TypeAttr::Public)
    void Start();
    void Show(int32_t levelNumber, int32_t collected, int32_t deaths, int32_t totalScore, float time);
    void Reveal() { StartCoroutine(RevealItems()); }

private:
    vexrt::Coroutine RevealItems();
};

// The menu cursor drawn at the mouse, singleton.
#define VX_MEMBERS_CursorEffect(F, S, M, X) \
    S(CursorEffect*, Instance, FieldAttr::Public) \
    F(bool, effectsEnabled, FieldAttr::Public) \
    F(SpriteRenderer*, cursorGraphic, FieldAttr::Public) \
    F(UIGraphic*, trailGraphic, FieldAttr::Public) \
    F(ParticleSystem*, clickParticles, FieldAttr::Public) \
    F(ParticleSystem*, particlesB, FieldAttr::Public) \
    F(ParticleSystem*, particlesA, FieldAttr::Public) \
    F(ParticleSystem::EmissionModule, emissionA, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(ParticleSystem::EmissionModule, emissionB, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(bool, shown, FieldAttr::Public) \
    VX_GAME_CTOR(M, CursorEffect) \
    M("Awake", &CursorEffect::Awake, MethodAttr::Private) \
    M("Start", &CursorEffect::Start, MethodAttr::Private) \
    M("Update", &CursorEffect::Update, MethodAttr::Private) \
    M("Show", &CursorEffect::Show, MethodAttr::Public) \
    M("Hide", &CursorEffect::Hide, MethodAttr::Public)
class CursorEffect : public MonoBehaviour
{
    VX_CLASS(CursorEffect, MonoBehaviour, kGameNamespace, "CursorEffect", kGameImage, TypeAttr::Public)
    void Awake();
    void Start();
    // Follows the mouse; a click bursts while shown.
    void Update();
    void Show();
    void Hide();
    void Ctor()
    {
        MonoBehaviour::Ctor();
        effectsEnabled = true;
        shown = true;
    }
};

// The level's game flow: checkpoints, timer, score, the pause panel and the optional displays.
using MusicFaderList = vexrt::List<MusicFader*>;
using AudioSourceArray = vexrt::ArrayOf<AudioSource*>;
#define VX_MEMBERS_PauseManager(F, S, M, X) \
    S(PauseManager*, Instance, FieldAttr::Public) \
    F(int32_t, levelIndex, FieldAttr::Public) \
    F(int32_t, checkpointIndex, FieldAttr::Public) \
    F(Checkpoint*, currentCheckpoint, FieldAttr::Public) \
    F(Vector3, respawnPosition, FieldAttr::Public) \
    F(AudioSourceList*, levelMusic, FieldAttr::Public) \
    F(float, musicFadeIn, FieldAttr::Public) \
    F(MusicFaderList*, faders, FieldAttr::Public) \
    F(AudioSourceArray*, allSources, FieldAttr::Public) \
    F(BoolArray*, wasPlaying, FieldAttr::Public) \
    F(bool, timerRunning, FieldAttr::Public) \
    F(int32_t, collected, FieldAttr::Public) \
    F(int32_t, deaths, FieldAttr::Public) \
    F(float, elapsed, FieldAttr::Public) \
    F(int32_t, collectScore, FieldAttr::Public) \
    F(int32_t, deathScore, FieldAttr::Public) \
    F(int32_t, timeScore, FieldAttr::Public) \
    F(int32_t, totalScore, FieldAttr::Public) \
    F(GameObject*, thirdDisplay, FieldAttr::Public) \
    F(VexalEngine::RectTransform*, slideRect, FieldAttr::Public) \
    F(float, slideX, FieldAttr::Public) \
    F(UIText*, deathText, FieldAttr::Public) \
    F(UIText*, timerText, FieldAttr::Public) \
    F(Behaviour*, launcherIndicator, FieldAttr::Public) \
    F(bool, isPaused, FieldAttr::Public) \
    F(GameObject*, pausePanel, FieldAttr::Public) \
    F(Selectable*, firstButton, FieldAttr::Public) \
    F(GameObject*, hud, FieldAttr::Public) \
    F(bool, hudAllowed, FieldAttr::Public) \
    F(LevelResultsPanel*, resultsScreen, FieldAttr::Public) \
    F(LevelProperties*, levelProperties, FieldAttr::Public) \
    F(bool, showTimer, FieldAttr::Public) \
    F(bool, showDeathCounter, FieldAttr::Public) \
    F(bool, showThirdDisplay, FieldAttr::Public) \
    F(BoolArray*, savedDisplays, FieldAttr::Public) \
    F(BindingStore*, controls, FieldAttr::Public) \
    VX_GAME_CTOR(M, PauseManager) \
    M("Awake", &PauseManager::Awake, MethodAttr::Private) \
    M("Start", &PauseManager::Start, MethodAttr::Private) \
    M("Update", &PauseManager::Update, MethodAttr::Private) \
    M("CollectAudioSources", &PauseManager::CollectAudioSources, MethodAttr::Public) \
    M("TogglePause", &PauseManager::TogglePause, MethodAttr::Public) \
    M("ReloadLevel", &PauseManager::ReloadLevel, MethodAttr::Public) \
    M("LoadMenu", &PauseManager::LoadMenu, MethodAttr::Public) \
    M("AddDeath", &PauseManager::AddDeath, MethodAttr::Public) \
    M("AddCollectable", &PauseManager::AddCollectable, MethodAttr::Public) \
    M("SetCheckpoint", &PauseManager::SetCheckpoint, MethodAttr::Public) \
    M("CrossFade", &PauseManager::CrossFade, MethodAttr::Public) \
    M("FadeOutAll", &PauseManager::FadeOutAll, MethodAttr::Public) \
    M("StopFaders", &PauseManager::StopFaders, MethodAttr::Public) \
    M("OpenNextLevel", &PauseManager::OpenNextLevel, MethodAttr::Public) \
    M("FinishLevel", &PauseManager::FinishLevel, MethodAttr::Public) \
    M("ComputeScore", &PauseManager::ComputeScore, MethodAttr::Public) \
    M("get_ShowTimer", &PauseManager::get_ShowTimer, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_ShowTimer", &PauseManager::set_ShowTimer, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_ShowDeathCounter", &PauseManager::get_ShowDeathCounter, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_ShowDeathCounter", &PauseManager::set_ShowDeathCounter, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_ShowThirdDisplay", &PauseManager::get_ShowThirdDisplay, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_ShowThirdDisplay", &PauseManager::set_ShowThirdDisplay, MethodAttr::Public | MethodAttr::SpecialName)
class PauseManager : public MonoBehaviour
{
    VX_CLASS(PauseManager, MonoBehaviour, kGameNamespace, "PauseManager", kGameImage, TypeAttr::Public)
    void Awake();
    void Start();
    // The timer, the launcher indicator, and the pause and restart actions.
    void Update();
    // Every audio source of the scene, none of them recorded as playing.
    void CollectAudioSources();
    void TogglePause();
    void ReloadLevel();
    void LoadMenu();
    void AddDeath();
    void AddCollectable();
    void SetCheckpoint(int32_t index, Vector3 position);
    void CrossFade(AudioSourceList* fadeIn, AudioSourceList* fadeOut, float duration);
    // Every source to silence; the last one's fade calls `done`.
    void FadeOutAll(vexrt::Action<>* done, float duration);
    void StopFaders();
    void OpenNextLevel();
    // Stops the timer, scores the run, stores the record and reveals the results.
    void FinishLevel();
    void ComputeScore();
    // The level's record takes the run's best values and is saved.
    void UpdateRecord();
    bool get_ShowTimer() { return showTimer; }
    void set_ShowTimer(bool value);
    bool get_ShowDeathCounter() { return showDeathCounter; }
    void set_ShowDeathCounter(bool value);
    bool get_ShowThirdDisplay() { return showThirdDisplay; }
    void set_ShowThirdDisplay(bool value);

private:
    void CheckMilestones();
    void ShowDeaths();
    vexrt::Coroutine RevealResults();

public:
    static constexpr int32_t kDisplayCount = 3;
    void Ctor();
};

// Sets the application's frame rate at start.
#define VX_MEMBERS_FrameRateSetter(F, S, M, X) \
    F(int32_t, targetFrameRate, FieldAttr::Public) \
    VX_GAME_CTOR(M, FrameRateSetter) \
    M("Start", &FrameRateSetter::Start, MethodAttr::Private)
class FrameRateSetter : public MonoBehaviour
{
    VX_CLASS(FrameRateSetter, MonoBehaviour, kGameNamespace, "FrameRateSetter", kGameImage, TypeAttr::Public)
    void Ctor()
    {
        MonoBehaviour::Ctor();
        targetFrameRate = 60;
    }
    void Start();
};

// What is a level's own in the game-flow manager every level shares (its scenes include the
// manager with the HUD, panels and camera rig from one file), handed over at awake, and the
// shared camera's background in the level's own colour.
#define VX_MEMBERS_LevelSetup(F, S, M, X) \
    F(PauseManager*, manager, FieldAttr::Public) \
    F(int32_t, levelIndex, FieldAttr::Public) \
    F(LevelProperties*, levelProperties, FieldAttr::Public) \
    F(AudioSourceList*, levelMusic, FieldAttr::Public) \
    F(VexalEngine::Camera*, levelCamera, FieldAttr::Public) \
    F(Color, background, FieldAttr::Public) \
    M("Awake", &LevelSetup::Awake, MethodAttr::Private)
class LevelSetup : public MonoBehaviour
{
    VX_CLASS(LevelSetup, MonoBehaviour, kGameNamespace, "LevelSetup", kGameImage, TypeAttr::Public)
    void Awake();
};

// The pause panel's resume button comes before the manager that names the panel, and a stored
// call names only what comes before it: the button calls this, which passes the call on to the
// live manager.
#define VX_MEMBERS_GameFlowLink(F, S, M, X) M("TogglePause", &GameFlowLink::TogglePause, MethodAttr::Public)
class GameFlowLink : public MonoBehaviour
{
    VX_CLASS(GameFlowLink, MonoBehaviour, kGameNamespace, "GameFlowLink", kGameImage, TypeAttr::Public)
    void TogglePause() { Alive(PauseManager::Instance)->TogglePause(); }
};

// Two scene events, each raised by one call.
#define VX_MEMBERS_EventRelay(F, S, M, X) \
    F(VexalEvent<>*, firstEvent, FieldAttr::Public) \
    F(VexalEvent<>*, secondEvent, FieldAttr::Public) \
    M("InvokeFirst", &EventRelay::InvokeFirst, MethodAttr::Public) \
    M("InvokeSecond", &EventRelay::InvokeSecond, MethodAttr::Public)
class EventRelay : public MonoBehaviour
{
    VX_CLASS(EventRelay, MonoBehaviour, kGameNamespace, "EventRelay", kGameImage, TypeAttr::Public)
    void InvokeFirst() { NotNull(firstEvent)->Invoke(); }
    void InvokeSecond() { NotNull(secondEvent)->Invoke(); }
};

// Fires one of two events at start: whether the active scene is the one named.
#define VX_MEMBERS_SceneNameSwitch(F, S, M, X) \
    F(vexrt::String*, sceneName, FieldAttr::Public) \
    F(VexalEvent<>*, onMatch, FieldAttr::Public) \
    F(VexalEvent<>*, onOtherScene, FieldAttr::Public) \
    M("Start", &SceneNameSwitch::Start, MethodAttr::Private) \
    M("OnDestroy", &SceneNameSwitch::OnDestroy, MethodAttr::Private) \
    M("OnSceneLoaded", &SceneNameSwitch::OnSceneLoaded, MethodAttr::Private) \
    M("Check", &SceneNameSwitch::Check, MethodAttr::Public)
class SceneNameSwitch : public MonoBehaviour
{
    VX_CLASS(SceneNameSwitch, MonoBehaviour, kGameNamespace, "SceneNameSwitch", kGameImage, TypeAttr::Public)
    void Start();
    void OnDestroy();
    void OnSceneLoaded(VexalEngine::SceneManagement::Scene scene, VexalEngine::SceneManagement::LoadSceneMode mode) { Check(scene); }
    void Check(VexalEngine::SceneManagement::Scene scene);
};

// Hands one call from a button on to its event.
#define VX_MEMBERS_SingleEventRelay(F, S, M, X) \
    F(VexalEvent<>*, onInvoke, FieldAttr::Public) \
    M("Invoke", &SingleEventRelay::Invoke, MethodAttr::Public)
class SingleEventRelay : public MonoBehaviour
{
    VX_CLASS(SingleEventRelay, MonoBehaviour, kGameNamespace, "SingleEventRelay", kGameImage, TypeAttr::Public)
    void Invoke()
    {
        if (onInvoke)
            onInvoke->Invoke();
    }
};

// The platform's modes, each once, by width, then height, then refresh rate.
ResolutionArray* DistinctSortedModes(ResolutionArray* reported);

// The screen resolution and full-screen choice of the settings screen.
#define VX_MEMBERS_ResolutionOptions(F, S, M, X) \
    F(bool, fullScreen, FieldAttr::Public) \
    F(UIToggle*, fullScreenToggle, FieldAttr::Public) \
    F(Behaviour*, panelBehaviour, FieldAttr::Public) \
    F(Resolution, selectedResolution, FieldAttr::Public) \
    F(ResolutionArray*, resolutions, FieldAttr::Private | FieldAttr::NotSerialized) \
    VX_GAME_OPTION_CAROUSEL(F) \
    M("Start", &ResolutionOptions::Start, MethodAttr::Private) \
    M("Previous", &ResolutionOptions::Previous, MethodAttr::Public) \
    M("Next", &ResolutionOptions::Next, MethodAttr::Public) \
    M("Apply", &ResolutionOptions::Apply, MethodAttr::Public) \
    M("ToggleFullScreen", &ResolutionOptions::ToggleFullScreen, MethodAttr::Public)
class ResolutionOptions : public MonoBehaviour
{
    VX_CLASS(ResolutionOptions, MonoBehaviour, kGameNamespace, "ResolutionOptions", kGameImage, TypeAttr::Public)
    void Start();
    void Previous() { Step(-1); }
    void Next() { Step(1); }
    // Sets the chosen size and reloads the scene to show it; the reloaded menu opens on these
    // options again.
    void Apply();
    // Stored at once; the scene stays.
    void ToggleFullScreen();
    // One option per distinct mode, sorted, the current one shown.
    void BuildList();
    void Step(int32_t direction);

private:
    // Opens the menu, once its panels have registered, on the panel it showed last.
    vexrt::Coroutine ReopenMenu();
};

// Bars scaled by the menu music's spectrum.
#define VX_MEMBERS_SpectrumBars(F, S, M, X) \
    F(float, rms, FieldAttr::Public) \
    F(float, decibels, FieldAttr::Public) \
    F(float, maxHeight, FieldAttr::Public) \
    F(float, heightScale, FieldAttr::Public) \
    F(float, fallSpeed, FieldAttr::Public) \
    F(float, bandPortion, FieldAttr::Public) \
    F(AudioSource*, source, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(FloatArray*, samples, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(FloatArray*, spectrum, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(int32_t, sampleRate, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(TransformArray*, bars, FieldAttr::Public) \
    F(FloatArray*, heights, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(int32_t, barCount, FieldAttr::Public) \
    VX_GAME_CTOR(M, SpectrumBars) \
    M("Start", &SpectrumBars::Start, MethodAttr::Private) \
    M("LayOutInLine", &SpectrumBars::LayOutInLine, MethodAttr::Public) \
    M("Update", &SpectrumBars::Update, MethodAttr::Private)
class SpectrumBars : public MonoBehaviour
{
    VX_CLASS(SpectrumBars, MonoBehaviour, kGameNamespace, "SpectrumBars", kGameImage, TypeAttr::Public)
    static constexpr int32_t kBinCount = 1024;
    void Ctor();
    void Start();
    // Cubes round a circle of radius 10 about the origin, each standing out from it.
    void LayOutInCircle();
    void LayOutInLine();
    void Update()
    {
        Analyse();
        UpdateBars();
    }
    void Analyse();
    // Each bar rises to its bins' average at once and falls at `fallSpeed`.
    void UpdateBars();
};

// Copies its own spectrum settings into every reactor of the scene.
#define VX_MEMBERS_ReactorSettingsBroadcaster(F, S, M, X) \
    VX_GAME_CTOR(M, ReactorSettingsBroadcaster) \
    M("OnStart", &ReactorSettingsBroadcaster::OnStart, MethodAttr::Public | MethodAttr::Virtual)
class ReactorSettingsBroadcaster : public MusicReactor
{
    VX_CLASS(ReactorSettingsBroadcaster, MusicReactor, kGameNamespace, "ReactorSettingsBroadcaster", kGameImage, TypeAttr::Public)
    void Ctor() { MusicReactor::Ctor(); }
    void OnStart() override;
};

#define VX_MEMBERS_ClipInfoLogger(F, S, M, X) \
    F(AudioSource*, source, FieldAttr::Private | FieldAttr::NotSerialized) \
    M("Start", &ClipInfoLogger::Start, MethodAttr::Private) \
    M("Log", &ClipInfoLogger::Log, MethodAttr::Public)
// Prints the sample count of its source's clip when told.
class ClipInfoLogger : public MonoBehaviour
{
    VX_CLASS(ClipInfoLogger, MonoBehaviour, kGameNamespace, "ClipInfoLogger", kGameImage, TypeAttr::Public)
    void Start() { source = GetComponent<AudioSource>(); }
    void Log() { print(vexrt::Box(Alive(Alive(source)->get_clip())->get_samples())); }
};

// Which selectable the menu's links point to as panels open and close.
#define VX_MEMBERS_MenuNavigation(F, S, M, X) \
    S(MenuNavigation*, Instance, FieldAttr::Public) \
    F(GameObject*, root, FieldAttr::Public) \
    F(Selectable*, menuButton, FieldAttr::Public) \
    F(Selectable*, mainFirstButton, FieldAttr::Public) \
    F(Selectable*, mainLastButton, FieldAttr::Public) \
    F(Selectable*, upperButtonA, FieldAttr::Public) \
    F(Selectable*, upperButtonB, FieldAttr::Public) \
    F(Selectable*, currentItemButton, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(Selectable*, itemUpLink, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(Selectable*, panel3FirstButton, FieldAttr::Public) \
    F(Selectable*, panel3LastButton, FieldAttr::Public) \
    F(Selectable*, backButton, FieldAttr::Public) \
    F(Selectable*, deferredSelection, FieldAttr::Public) \
    M("Awake", &MenuNavigation::Awake, MethodAttr::Private) \
    M("Update", &MenuNavigation::Update, MethodAttr::Private) \
    M("get_Panel3FirstButton", &MenuNavigation::get_Panel3FirstButton, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_Panel3LastButton", &MenuNavigation::get_Panel3LastButton, MethodAttr::Public | MethodAttr::SpecialName) \
    M("SelectMenuButton", &MenuNavigation::SelectMenuButton, MethodAttr::Public) \
    M("SelectMainFirstButton", &MenuNavigation::SelectMainFirstButton, MethodAttr::Public) \
    M("SelectCurrentItemButton", &MenuNavigation::SelectCurrentItemButton, MethodAttr::Public) \
    M("SelectPanel3FirstButton", &MenuNavigation::SelectPanel3FirstButton, MethodAttr::Public) \
    M("SelectBackButton", &MenuNavigation::SelectBackButton, MethodAttr::Public) \
    M("SetMenuButtonLinks", &MenuNavigation::SetMenuButtonLinks, MethodAttr::Public) \
    M("SetBackButtonLinks", &MenuNavigation::SetBackButtonLinks, MethodAttr::Public) \
    M("SetCurrentItem", &MenuNavigation::SetCurrentItem, MethodAttr::Public) \
    M("SetItemUpLink", &MenuNavigation::SetItemUpLink, MethodAttr::Public) \
    M("RestoreItemLinks", &MenuNavigation::RestoreItemLinks, MethodAttr::Public) \
    M("SelectDeferred", &MenuNavigation::SelectDeferred, MethodAttr::Public)
class MenuNavigation : public MonoBehaviour
{
    VX_CLASS(MenuNavigation, MonoBehaviour, kGameNamespace, "MenuNavigation", kGameImage, TypeAttr::Public)
    void Awake();
    // A held back action goes back from a sub-panel.
    void Update();
    Selectable* get_Panel3FirstButton() { return panel3FirstButton; }
    Selectable* get_Panel3LastButton() { return panel3LastButton; }
    void SelectMenuButton() { NotNull(menuButton)->Select(); }
    void SelectMainFirstButton() { NotNull(mainFirstButton)->Select(); }
    void SelectCurrentItemButton() { NotNull(currentItemButton)->Select(); }
    void SelectPanel3FirstButton() { NotNull(panel3FirstButton)->Select(); }
    void SelectBackButton() { NotNull(backButton)->Select(); }
    // The menu toggle's links for the current panel, explicit or none.
    void SetMenuButtonLinks(bool isExplicit);
    void SetBackButtonLinks();
    void SetCurrentItem(Selectable* item);
    void SetItemUpLink(Selectable* link);
    void RestoreItemLinks();
    void SelectDeferred() { StartCoroutine(SelectNextFrame()); }

private:
    vexrt::Coroutine SelectNextFrame();
};

// Loads the first scene after a delay, on any key in one mode.
#define VX_MEMBERS_PressAnyKeyLoader(F, S, M, X) \
    F(vexrt::String*, sceneName, FieldAttr::Public) \
    F(float, delay, FieldAttr::Public) \
    F(int32_t, mode, FieldAttr::Public) \
    VX_GAME_CTOR(M, PressAnyKeyLoader) \
    M("get_AnyInput", &PressAnyKeyLoader::get_AnyInput, MethodAttr::Public | MethodAttr::Static | MethodAttr::SpecialName) \
    M("Update", &PressAnyKeyLoader::Update, MethodAttr::Private)
class PressAnyKeyLoader : public MonoBehaviour
{
    VX_CLASS(PressAnyKeyLoader, MonoBehaviour, kGameNamespace, "PressAnyKeyLoader", kGameImage, TypeAttr::Public)
    // A touch beginning on a phone or tablet; elsewhere the menu's submit or back action.
    static bool get_AnyInput();
    void Update();
    void Ctor();
};

#define VX_MEMBERS_PanelSwitcher(F, S, M, X) \
    F(int32_t, index, FieldAttr::Public) \
    F(GameObjectList*, panels, FieldAttr::Public) \
    M("Start", &PanelSwitcher::Start, MethodAttr::Private) \
    M("Update", &PanelSwitcher::Update, MethodAttr::Private)
class PanelSwitcher : public MonoBehaviour
{
    VX_CLASS(PanelSwitcher, MonoBehaviour, kGameNamespace, "PanelSwitcher", kGameImage, TypeAttr::Public)
    void Start() { ShowPanel(index); }
    // Right arrow steps forward, then left arrow back.
    void Update();
    void StepPanel(int32_t step);
    void ShowPanel(int32_t shown);
};

// A key and what pressing it calls.
#define VX_MEMBERS_KeyEvent(F, S, M, X) \
    F(int32_t, key, FieldAttr::Public) \
    F(VexalEvent<>*, onPress, FieldAttr::Public)
class KeyEvent : public vexrt::Object
{
    VX_CLASS(KeyEvent, vexrt::Object, kGameNamespace, "KeyEvent", kGameImage, TypeAttr::Public | TypeAttr::Serializable)
};

using KeyEventArray = vexrt::ArrayOf<KeyEvent*>;
#define VX_MEMBERS_KeyEventListener(F, S, M, X) \
    F(KeyEventArray*, entries, FieldAttr::Public) \
    M("Update", &KeyEventListener::Update, MethodAttr::Private)
class KeyEventListener : public MonoBehaviour
{
    VX_CLASS(KeyEventListener, MonoBehaviour, kGameNamespace, "KeyEventListener", kGameImage, TypeAttr::Public)
    void Update();
};

// A menu event carrying one number; nothing in the menus raises it yet.
#define VX_MEMBERS_MenuChoiceEvent(F, S, M, X) \
    M(".ctor", &MenuChoiceEvent::Ctor, MethodAttr::Public | MethodAttr::SpecialName | MethodAttr::RTSpecialName)
class MenuChoiceEvent : public VexalEvent<int32_t>
{
    VX_CLASS(MenuChoiceEvent, VexalEvent<int32_t>, kGameNamespace, "MenuChoiceEvent", kGameImage, TypeAttr::Public | TypeAttr::Serializable)
    void Ctor() { VexalEngine::Events::VexalEventBase::Ctor(); }
};

// Two markers placed in the menu scenes; no code reads them.
#define VX_MEMBERS_MenuAnchor(F, S, M, X)
class MenuAnchor : public MonoBehaviour
{
    VX_CLASS(MenuAnchor, MonoBehaviour, kGameNamespace, "MenuAnchor", kGameImage, TypeAttr::Public)
};
#define VX_MEMBERS_MenuSpacer(F, S, M, X)
class MenuSpacer : public MonoBehaviour
{
    VX_CLASS(MenuSpacer, MonoBehaviour, kGameNamespace, "MenuSpacer", kGameImage, TypeAttr::Public)
};

} // namespace Brellix::Game
