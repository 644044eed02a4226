#include "Managed/Engine/Application.h"
#include "Managed/Game/GameLiterals.h"
#include "Managed/Game/Menus/MenuTypes.h"
#include "Managed/Game/Save/SaveStore.h"

namespace Brellix::Game
{
using Tweening::Tween;
using Tweening::TweenCallback;
using Tweening::TweenKit;
using VexalEngine::SceneManagement::SceneManager;

namespace
{
constexpr float kTweenTime = 0.2f;
Tween* Unscaled(Tween* tween) { return NotNull(tween)->SetUpdate(Tweening::kNormalUpdate, true); }
Vector3 TargetOf(MainMenu* element, int32_t index) { return Alive(ElementOf(NotNull(element)->targets, index))->get_position(); }
MenuNavigation* Navigator() { return Alive(MenuNavigation::Instance); }
} // namespace

Vector3Array* HideItems(TransformArray* items)
{
    Vector3Array* scales = Vector3Array::New(NotNull(items)->Length());
    for (uint32_t i = 0; i < items->Length(); ++i)
    {
        Transform* item = Alive(items->Elements()[i]);
        scales->Elements()[i] = item->get_localScale();
        item->set_localScale(Vector3::get_zero());
    }
    return scales;
}

MainMenu*& MainMenu::Panel(int32_t number)
{
    EnsureStatics<MainMenu>();
    MainMenu** slots[kPanelCount] = {&panel1.Slot(), &panel2.Slot(), &panel3.Slot(), &panel4.Slot(), &panel5.Slot(), &panel6.Slot()};
    return *slots[number - 1];
}

void MainMenu::Start()
{
    EnsureStatics<MainMenu>();
    if (!initialized)
        currentPanel = 0;
    EnsureStatics<LevelSelectController>();
    levelSelect = LevelSelectController::Instance;
    Transform* own = TransformOf(this);
    originalScale = own->get_localScale();
    originalPosition = own->get_position();
    originalLocalPosition = own->get_localPosition();
    if (VexalEngine::Object::op_Implicit(child))
        childOriginalLocalPosition = TransformOf(child)->get_localPosition();
    itemScales = HideItems(items);
    if (panelNumber >= 1 && panelNumber <= kPanelCount && !VexalEngine::Object::op_Implicit(Panel(panelNumber)))
    {
        Panel(panelNumber) = this;
        if (panelNumber == 4)
            Alive(ElementOf(panelObjects, 0))->SetActive(false);
    }
    buttonElements = MainMenuArray::New(NotNull(buttons)->Length());
    if (panelNumber == 1 && panel1 == this)
        for (uint32_t i = 0; i < buttons->Length(); ++i)
            buttonElements->Elements()[i] = Alive(buttons->Elements()[i])->GetComponent<MainMenu>();
    initialized = true;
}

void MainMenu::OnHighlight()
{
    if (!highlightEnabled)
        return;
    NotNull(onHighlight)->Invoke();
    highlighted = true;
}

void MainMenu::OnUnhighlight()
{
    if (!highlightEnabled)
        return;
    NotNull(onUnhighlight)->Invoke();
    highlighted = false;
}

void MainMenu::PulseUp() { Unscaled(TweenKit::ScaleTo(TransformOf(this), highlightScale, kTweenTime)); }
void MainMenu::PulseDown() { Unscaled(TweenKit::ScaleTo(TransformOf(this), originalScale, kTweenTime)); }

void MainMenu::PressBounce()
{
    Unscaled(TweenKit::ScaleTo(TransformOf(this), pressScale, kTweenTime))->OnComplete(TweenCallback::Bind<&MainMenu::PressedBack>(this));
}

void MainMenu::PressedBack() { Unscaled(TweenKit::ScaleTo(TransformOf(this), originalScale, 0.1f)); }

void MainMenu::GrowItems()
{
    for (uint32_t i = 0; i < NotNull(items)->Length(); ++i)
        TweenKit::ScaleTo(Alive(items->Elements()[i]), ElementOf(itemScales, int32_t(i)), kTweenTime);
}

void MainMenu::ShrinkItems()
{
    for (uint32_t i = 0; i < NotNull(items)->Length(); ++i)
        TweenKit::ScaleTo(Alive(items->Elements()[i]), Vector3::get_zero(), kTweenTime);
}

void MainMenu::OpenPanel(int32_t number)
{
    MainMenu* panel = NotNull(Panel(number));
    currentPanel = number - 1;
    MenuNavigation* navigation = Navigator();
    if (number == 2)
        NotNull(navigation->currentItemButton)->Select();
    else if (number == 3)
        NotNull(navigation->panel3FirstButton)->Select();
    else if (number == 4)
        NotNull(navigation->backButton)->Select();
    navigation->SetMenuButtonLinks(true);
    navigation->SetBackButtonLinks();
    TweenKit::MoveTo(TransformOf(panel), TargetOf(panel, 0), kTweenTime)->OnComplete(TweenCallback::Bind<&MainMenu::Opened>(panel));
    if (number == 1)
    {
        panel->isOpen = true;
        HideBackElement();
        return;
    }
    ShowBackElement();
    panel->isOpen = true;
    if (number == 2)
        NotNull(panel->onOpen)->Invoke();
}

void MainMenu::Opened()
{
    if (panelNumber == 1)
    {
        Navigator()->SelectMainFirstButton();
        EnableMainButtons();
    }
    GrowItems();
    if (panelNumber == 4)
        Alive(ElementOf(panelObjects, 0))->SetActive(true);
}

void MainMenu::ClosePanel(int32_t number)
{
    MainMenu* panel = NotNull(Panel(number));
    if (number == 2)
        Alive(levelSelect)->OnPanelClosed();
    TweenKit::MoveTo(TransformOf(panel), panel->originalPosition, kTweenTime)->OnComplete(TweenCallback::Bind<&MainMenu::Closed>(panel));
    panel->isOpen = false;
    if (number == 2)
        NotNull(panel->onClose)->Invoke();
}

void MainMenu::Closed()
{
    ShrinkItems();
    if (panelNumber == 4)
        Alive(ElementOf(panelObjects, 0))->SetActive(false);
}

void MainMenu::TogglePanel(int32_t number)
{
    if (NotNull(Panel(number))->isOpen)
        ClosePanel(number);
    else
        OpenPanel(number);
}

void MainMenu::ToggleCurrentPanel()
{
    EnsureStatics<MainMenu>();
    if (currentPanel >= 0 && currentPanel <= 3)
        TogglePanel(currentPanel + 1);
}

void MainMenu::ShowBackElement()
{
    MainMenu* back = NotNull(Panel(6));
    Alive(back->button)->set_interactable(true);
    back->highlightEnabled = true;
    TweenKit::MoveTo(TransformOf(back), TargetOf(back, 0), kTweenTime);
}

void MainMenu::HideBackElement()
{
    MainMenu* back = NotNull(Panel(6));
    Alive(back->button)->set_interactable(false);
    back->highlightEnabled = false;
    TweenKit::MoveTo(TransformOf(back), back->originalPosition, kTweenTime);
}

void MainMenu::SetMainButtons(bool on)
{
    MainMenu* list = NotNull(Panel(1));
    for (uint32_t i = 0; i < NotNull(list->buttons)->Length(); ++i)
    {
        Alive(list->buttons->Elements()[i])->set_interactable(on);
        NotNull(ElementOf(list->buttonElements, int32_t(i)))->highlightEnabled = on;
    }
}

void MainMenu::ToggleMenu()
{
    const bool wasOpen = isOpen;
    DisableMainButtons();
    Alive(button)->set_interactable(false);
    TweenKit::ScaleTo(TransformOf(this), pressScale, kTweenTime)->OnComplete(TweenCallback::Bind<&MainMenu::MenuToggled>(this));
    // The flag flips when the toggle is issued; the completion reads the new state.
    isOpen = !wasOpen;
    if (wasOpen)
        Navigator()->SelectMenuButton();
}

void MainMenu::MenuToggled()
{
    Transform* own = TransformOf(this);
    if (isOpen)
    {
        TweenKit::ScaleTo(own, openScale, kTweenTime);
        TweenKit::MoveTo(own, TargetOf(this, 0), kTweenTime);
        Alive(button)->set_interactable(true);
        ToggleCurrentPanel();
        Navigator()->SetMenuButtonLinks(true);
        return;
    }
    TweenKit::MoveTo(own, originalPosition, kTweenTime);
    TweenKit::ScaleTo(own, originalScale, kTweenTime);
    Alive(button)->set_interactable(true);
    HideBackElement();
    ToggleCurrentPanel();
    Navigator()->SetMenuButtonLinks(false);
}

void MainMenu::GoToPanel(int32_t number)
{
    Alive(button)->set_interactable(false);
    DisableMainButtons();
    TweenCallback* then = number == 2   ? TweenCallback::Bind<&MainMenu::WentToPanel2>(this)
                          : number == 3 ? TweenCallback::Bind<&MainMenu::WentToPanel3>(this)
                                        : TweenCallback::Bind<&MainMenu::WentToPanel4>(this);
    TweenKit::ScaleTo(TransformOf(this), pressScale, kTweenTime)->OnComplete(then);
}

void MainMenu::WentToPanel(int32_t number)
{
    ShrinkAndReturnChild();
    Alive(button)->set_interactable(true);
    TweenKit::LocalMoveTo(TransformOf(this), originalLocalPosition, kTweenTime);
    ClosePanel1();
    OpenPanel(number);
}

void MainMenu::Back()
{
    EnsureStatics<MainMenu>();
    if (currentPanel == 0)
        return;
    pulsed = false;
    Alive(SaveStore::Instance)->Save();
    TweenKit::ScaleTo(TransformOf(this), pressScale, kTweenTime)->OnComplete(TweenCallback::Bind<&MainMenu::WentBack>(this));
}

void MainMenu::WentBack()
{
    TweenKit::ScaleTo(TransformOf(this), originalScale, kTweenTime);
    OpenPanel1();
    ClosePanel2();
    ClosePanel3();
    ClosePanel4();
}

void MainMenu::Bounce()
{
    if (!pulsed)
        return;
    TweenKit::ScaleTo(TransformOf(this), openScale, kTweenTime)->OnComplete(TweenCallback::Bind<&MainMenu::Bounced>(this));
}

void MainMenu::Bounced() { TweenKit::ScaleTo(TransformOf(this), pulsed ? highlightScale : originalScale, kTweenTime); }

void MainMenu::ExpandAndSlideChild()
{
    pulsed = true;
    TweenKit::ScaleTo(TransformOf(this), highlightScale, 0.0f);
    TweenKit::MoveTo(TransformOf(Alive(child)), TargetOf(this, 0), kTweenTime);
}

void MainMenu::ShrinkAndReturnChild()
{
    pulsed = false;
    TweenKit::ScaleTo(TransformOf(this), originalScale, kTweenTime);
    TweenKit::LocalMoveTo(TransformOf(Alive(child)), childOriginalLocalPosition, kTweenTime);
}

void MainMenu::Expand()
{
    pulsed = true;
    TweenKit::ScaleTo(TransformOf(this), highlightScale, kTweenTime);
}

void MainMenu::Shrink()
{
    pulsed = false;
    TweenKit::ScaleTo(TransformOf(this), originalScale, kTweenTime);
}

void MainMenu::EmitParticles()
{
    for (uint32_t i = 0; i < NotNull(particleSystems)->Length(); ++i)
        Alive(particleSystems->Elements()[i])->Emit(ElementOf(emitCounts, int32_t(i)));
}

void MainMenu::PlayMusicByName(vexrt::String* name) { Alive(GameAudio::Instance)->PlayMusic(name); }
void MainMenu::SendToFeedback() { Alive(MenuFeedback::Instance)->Show(this); }

void MainMenu::SelectPrevious()
{
    EnsureStatics<MainMenu>();
    Alive(levelSelect)->Step(-1);
}

void MainMenu::SelectNext()
{
    EnsureStatics<MainMenu>();
    Alive(levelSelect)->Step(1);
}

void MainMenu::LeaveMainMenu(bool toLevel)
{
    ClosePanel1();
    ClosePanel2();
    ClosePanel4();
    ClosePanel3();
    HideBackElement();
    Alive(CursorEffect::Instance)->Hide();
    MainMenu* exitPanel = NotNull(Panel(5));
    FadeVolume(Alive(exitPanel->musicSource), 0.0f, 0.5f);
    TweenCallback* then = toLevel ? TweenCallback::Bind<&MainMenu::LeftForLevel>(this) : TweenCallback::Bind<&MainMenu::LeftForQuit>(this);
    TweenKit::MoveTo(TransformOf(exitPanel), TargetOf(exitPanel, 1), kTweenTime)->OnComplete(then);
}

void MainMenu::LeftForLevel() { LevelLoader::Load(NotNull(Alive(levelInfo)->level)); }
void MainMenu::LeftForQuit() { VexalEngine::Application::Quit(); }

void MainMenu::Press(vexrt::Action<>* then)
{
    Alive(button)->set_interactable(false);
    TweenKit::ScaleTo(TransformOf(this), pressScale, kTweenTime)->OnComplete(then);
}

void MainMenu::LoadMenuScene() { Press(TweenCallback::Bind<&MainMenu::PressedForMenu>(this)); }
void MainMenu::RestartLevel() { Press(TweenCallback::Bind<&MainMenu::PressedForRestart>(this)); }
void MainMenu::NextLevel() { Press(TweenCallback::Bind<&MainMenu::PressedForNext>(this)); }
// Pressed on the pause screen at time scale 0: the next scene starts with time running, as the
// game-flow manager's own loads do.
void MainMenu::PressedForMenu()
{
    VexalEngine::Time::set_timeScale(1.0f);
    SceneManager::LoadSceneAsyncByName(GameText(kMainMenuScene));
}
void MainMenu::PressedForRestart()
{
    VexalEngine::Time::set_timeScale(1.0f);
    SceneManager::LoadSceneAsyncByIndex(SceneManager::GetActiveScene().get_buildIndex());
}
void MainMenu::PressedForNext() { Alive(PauseManager::Instance)->OpenNextLevel(); }

void SceneNameSwitch::Start()
{
    SceneManager::add_sceneLoaded(VexalEngine::SceneManagement::SceneLoadedCallback::Bind<&SceneNameSwitch::OnSceneLoaded>(this));
    Check(SceneManager::GetActiveScene());
}

void SceneNameSwitch::OnDestroy()
{
    SceneManager::remove_sceneLoaded(VexalEngine::SceneManagement::SceneLoadedCallback::Bind<&SceneNameSwitch::OnSceneLoaded>(this));
}

void SceneNameSwitch::Check(VexalEngine::SceneManagement::Scene scene)
{
    if (vexrt::String::Equals(scene.get_name(), sceneName))
        NotNull(onMatch)->Invoke();
    else
        NotNull(onOtherScene)->Invoke();
}
} // namespace Brellix::Game
