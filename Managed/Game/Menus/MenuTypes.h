// The menus' scripts: the main menu's panels, the pause menu's helpers, the level select, its
// carousel and panels, the level results, the screen settings and the menu navigation.
#pragma once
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
    VX_GAME_CTOR(M, MainMenu)
class MainMenu : public MusicReactor
{
    VX_CLASS(MainMenu, MusicReactor, kGameNamespace, "MainMenu", kGameImage, TypeAttr::Public)
    void Ctor()
    {
        MusicReactor::Ctor();
        highlightEnabled = true;
        hysteresis = 0.1f;
    }
};

// Loads a level's scene; no state of its own.
#define VX_MEMBERS_LevelLoader(F, S, M, X)
class LevelLoader : public vexrt::Object
{
    VX_CLASS(LevelLoader, vexrt::Object, kGameNamespace, "LevelLoader", kGameImage, TypeAttr::Public | TypeAttr::Abstract | TypeAttr::Sealed)
};

#define VX_MEMBERS_LevelSelectController(F, S, M, X) \
    S(LevelSelectController*, Instance, FieldAttr::Public) \
    F(MainMenuArray*, entries, FieldAttr::Public) \
    F(int32_t, index, FieldAttr::Public)
class LevelSelectController : public MonoBehaviour
{
    VX_CLASS(LevelSelectController, MonoBehaviour, kGameNamespace, "LevelSelectController", kGameImage, TypeAttr::Public)
};

// One page of the level carousel.
#define VX_MEMBERS_CarouselPage(F, S, M, X) \
    F(vexrt::String*, title, FieldAttr::Public) \
    F(Color, colour, FieldAttr::Public) \
    F(Selectable*, firstButton, FieldAttr::Public) \
    F(Selectable*, upLinkButton, FieldAttr::Public)
class CarouselPage : public MonoBehaviour
{
    VX_CLASS(CarouselPage, MonoBehaviour, kGameNamespace, "CarouselPage", kGameImage, TypeAttr::Public)
};

using CarouselPageArray = vexrt::ArrayOf<CarouselPage*>;
#define VX_MEMBERS_LevelCarousel(F, S, M, X) \
    F(UIText*, label, FieldAttr::Public) \
    F(SpriteRenderer*, tintRenderer, FieldAttr::Public) \
    F(int32_t, index, FieldAttr::Public) \
    F(CarouselPageArray*, pages, FieldAttr::Public)
class LevelCarousel : public MonoBehaviour
{
    VX_CLASS(LevelCarousel, MonoBehaviour, kGameNamespace, "LevelCarousel", kGameImage, TypeAttr::Public)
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
    F(LevelProperties*, level, FieldAttr::Public)
class LevelInfoPanel : public MonoBehaviour
{
    VX_CLASS(LevelInfoPanel, MonoBehaviour, kGameNamespace, "LevelInfoPanel", kGameImage, TypeAttr::Public)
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
    F(Vector3Array*, itemScales, FieldAttr::Private | FieldAttr::NotSerialized)
class LevelResultsPanel : public MonoBehaviour
{
    VX_CLASS(LevelResultsPanel, MonoBehaviour, kGameNamespace, "LevelResultsPanel", kGameImage, TypeAttr::Public)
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
    F(bool, shown, FieldAttr::Public) \
    VX_GAME_CTOR(M, CursorEffect)
class CursorEffect : public MonoBehaviour
{
    VX_CLASS(CursorEffect, MonoBehaviour, kGameNamespace, "CursorEffect", kGameImage, TypeAttr::Public)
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
    VX_GAME_CTOR(M, PauseManager)
class PauseManager : public MonoBehaviour
{
    VX_CLASS(PauseManager, MonoBehaviour, kGameNamespace, "PauseManager", kGameImage, TypeAttr::Public)
    static constexpr int32_t kDisplayCount = 3;
    void Ctor();
};

// Fires one of two events at start: whether the active scene is the one named.
#define VX_MEMBERS_SceneNameSwitch(F, S, M, X) \
    F(vexrt::String*, sceneName, FieldAttr::Public) \
    F(VexalEvent<>*, onMatch, FieldAttr::Public) \
    F(VexalEvent<>*, onOtherScene, FieldAttr::Public)
class SceneNameSwitch : public MonoBehaviour
{
    VX_CLASS(SceneNameSwitch, MonoBehaviour, kGameNamespace, "SceneNameSwitch", kGameImage, TypeAttr::Public)
};

// Hands one call from a button on to its event.
#define VX_MEMBERS_SingleEventRelay(F, S, M, X) F(VexalEvent<>*, onInvoke, FieldAttr::Public)
class SingleEventRelay : public MonoBehaviour
{
    VX_CLASS(SingleEventRelay, MonoBehaviour, kGameNamespace, "SingleEventRelay", kGameImage, TypeAttr::Public)
};

// The screen resolution and full-screen choice of the settings screen.
#define VX_MEMBERS_ResolutionOptions(F, S, M, X) \
    F(bool, fullScreen, FieldAttr::Public) \
    F(UIToggle*, fullScreenToggle, FieldAttr::Public) \
    F(Behaviour*, panelBehaviour, FieldAttr::Public) \
    F(Resolution, selectedResolution, FieldAttr::Public) \
    F(ResolutionArray*, resolutions, FieldAttr::Private | FieldAttr::NotSerialized) \
    VX_GAME_OPTION_CAROUSEL(F)
class ResolutionOptions : public MonoBehaviour
{
    VX_CLASS(ResolutionOptions, MonoBehaviour, kGameNamespace, "ResolutionOptions", kGameImage, TypeAttr::Public)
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
    VX_GAME_CTOR(M, SpectrumBars)
class SpectrumBars : public MonoBehaviour
{
    VX_CLASS(SpectrumBars, MonoBehaviour, kGameNamespace, "SpectrumBars", kGameImage, TypeAttr::Public)
    static constexpr int32_t kBinCount = 1024;
    void Ctor();
};

// Copies its own spectrum settings into every reactor of the scene.
#define VX_MEMBERS_ReactorSettingsBroadcaster(F, S, M, X) VX_GAME_CTOR(M, ReactorSettingsBroadcaster)
class ReactorSettingsBroadcaster : public MusicReactor
{
    VX_CLASS(ReactorSettingsBroadcaster, MusicReactor, kGameNamespace, "ReactorSettingsBroadcaster", kGameImage, TypeAttr::Public)
    void Ctor() { MusicReactor::Ctor(); }
};

#define VX_MEMBERS_ClipInfoLogger(F, S, M, X) F(AudioSource*, source, FieldAttr::Private | FieldAttr::NotSerialized)
class ClipInfoLogger : public MonoBehaviour
{
    VX_CLASS(ClipInfoLogger, MonoBehaviour, kGameNamespace, "ClipInfoLogger", kGameImage, TypeAttr::Public)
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
    F(Selectable*, deferredSelection, FieldAttr::Public)
class MenuNavigation : public MonoBehaviour
{
    VX_CLASS(MenuNavigation, MonoBehaviour, kGameNamespace, "MenuNavigation", kGameImage, TypeAttr::Public)
};

// Loads the first scene after a delay, on any key in one mode.
#define VX_MEMBERS_PressAnyKeyLoader(F, S, M, X) \
    F(vexrt::String*, sceneName, FieldAttr::Public) \
    F(float, delay, FieldAttr::Public) \
    F(int32_t, mode, FieldAttr::Public) \
    VX_GAME_CTOR(M, PressAnyKeyLoader)
class PressAnyKeyLoader : public MonoBehaviour
{
    VX_CLASS(PressAnyKeyLoader, MonoBehaviour, kGameNamespace, "PressAnyKeyLoader", kGameImage, TypeAttr::Public)
    void Ctor();
};

#define VX_MEMBERS_PanelSwitcher(F, S, M, X) \
    F(int32_t, index, FieldAttr::Public) \
    F(GameObjectList*, panels, FieldAttr::Public)
class PanelSwitcher : public MonoBehaviour
{
    VX_CLASS(PanelSwitcher, MonoBehaviour, kGameNamespace, "PanelSwitcher", kGameImage, TypeAttr::Public)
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
#define VX_MEMBERS_KeyEventListener(F, S, M, X) F(KeyEventArray*, entries, FieldAttr::Public)
class KeyEventListener : public MonoBehaviour
{
    VX_CLASS(KeyEventListener, MonoBehaviour, kGameNamespace, "KeyEventListener", kGameImage, TypeAttr::Public)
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
