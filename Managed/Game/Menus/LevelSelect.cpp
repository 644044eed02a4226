#include "Host/ManagedRuntime/DelegateOfType.h"
#include "Managed/Engine/Application.h"
#include "Managed/Engine/Input.h"
#include "Managed/Engine/Mathf.h"
#include "Managed/Engine/Time.h"
#include "Managed/Engine/YieldInstructions.h"
#include "Managed/Game/GameLiterals.h"
#include "Managed/Game/Localization/LocalizationTypes.h"
#include "Managed/Game/Menus/MenuTypes.h"
#include "Managed/Game/Save/SaveStore.h"
#include "Managed/Packages/UI/EventSystem/EventSystem.h"
#include "Runtime/Math/IntegerConversion.h"

namespace Brellix::Game
{
using Tweening::TweenKit;
using VexalEngine::Mathf;
using VexalEngine::SceneManagement::SceneManager;

namespace
{
// Title string i of the level select, upper case in the current language.
vexrt::String* Title(int32_t i)
{
    EnsureStatics<StringGroup2>();
    LocalizedString* const titles[3] = {StringGroup2::Text0, StringGroup2::Text1, StringGroup2::Text2};
    return NotNull(titles[i])->Get(true);
}
vexrt::String* Join(vexrt::String* a, vexrt::String* b) { return vexrt::String::Concat(a, GameText(kTitleSeparator), b); }
vexrt::String* Number(int32_t value) { return vexrt::String::Format(GameText("{0}"), value); }
vexrt::String* Count(int32_t collected, int32_t target) { return vexrt::String::Format(GameText("{0}{1}{2}"), collected, GameText(kCountSeparator), target); }
vexrt::String* Deaths(int32_t deaths) { return vexrt::String::Format(GameText("{0}{1}"), GameText(kDeathPrefix), deaths); }
bool IsEmpty(vexrt::String* text) { return vexrt::String::IsNullOrEmpty(text); }
} // namespace

void LevelLoader::Load(LevelProperties* level)
{
    vexrt::String* scene = NotNull(NotNull(level)->sceneName);
    if (vexrt::String::Equals(scene, GameText(kTouchVariantScene)) && VexalEngine::Application::get_isMobilePlatform())
        scene = GameText(kTouchScene);
    SceneManager::LoadSceneAsyncByName(scene);
}

void LevelLoader::LoadNext(LevelProperties* current)
{
    if (VexalEngine::Object::op_Implicit(NotNull(current)->nextLevel))
        Load(current->nextLevel);
    else
        LoadMenu();
}

void LevelLoader::LoadMenu() { SceneManager::LoadSceneByName(GameText(kMainMenuScene)); }

void LevelSelectController::Awake()
{
    if (!VexalEngine::Object::op_Implicit(Instance))
        Instance = this;
    else
        VexalEngine::Object::Destroy(GameObjectOf(this));
}

void LevelSelectController::SelectCurrent() { Alive(MenuNavigation::Instance)->SetCurrentItem(Alive(ElementOf(entries, index))->button); }

void CarouselPage::Show()
{
    GameObjectOf(this)->SetActive(true);
    MenuNavigation* navigation = Alive(MenuNavigation::Instance);
    navigation->SetCurrentItem(firstButton);
    navigation->SetItemUpLink(upLinkButton);
    navigation->RestoreItemLinks();
    Alive(firstButton)->Select();
}

void CarouselPage::Hide()
{
    NotNull(VexalEngine::UI::EventSystem::get_current())->SetSelectedGameObject(nullptr);
    GameObjectOf(this)->SetActive(false);
}

void LevelCarousel::StepPage(int32_t step)
{
    const int32_t count = int32_t(NotNull(pages)->Length());
    index = TruncateToInt32(double(Mathf::Repeat(float(index + step), float(count))));
    for (int32_t i = 0; i < count; ++i)
        if (i != index)
            Alive(pages->Elements()[i])->Hide();
    CarouselPage* page = Alive(ElementOf(pages, index));
    page->Show();
    Alive(label)->set_text(page->title);
    label->set_color(page->colour);
    Alive(tintRenderer)->set_color(page->colour);
}

void LevelCarousel::SelectCurrent() { Alive(MenuNavigation::Instance)->SetItemUpLink(Alive(ElementOf(pages, index))->upLinkButton); }

void LevelInfoPanel::Start()
{
    Refresh();
    EnsureStatics<Localizer>();
    Localizer::add_LanguageChanged(vexrt::BindDelegateOf<LanguageChangedHandler, &LevelInfoPanel::Display>(this));
}

void LevelInfoPanel::OnDestroy()
{
    EnsureStatics<Localizer>();
    Localizer::remove_LanguageChanged(vexrt::BindDelegateOf<LanguageChangedHandler, &LevelInfoPanel::Display>(this));
}

void LevelInfoPanel::Refresh()
{
    LevelData* record = NotNull(Alive(Alive(level)->levelFile)->data);
    isCompleted = record->isCompleted;
    score = record->bestScore;
    collected = record->bestCollected;
    time = record->bestTime;
    deaths = record->fewestDeaths;
    Display();
}

void LevelInfoPanel::Set(int32_t number, bool completed, int32_t collectedCount, int32_t deathCount, int32_t bestScore, float seconds)
{
    levelNumber = number;
    isCompleted = completed;
    collected = collectedCount;
    deaths = deathCount;
    score = bestScore;
    time = seconds;
    Display();
}

void LevelInfoPanel::Display()
{
    Alive(titleText)->set_text(IsEmpty(levelTag) ? Join(Title(1), Number(levelNumber)) : Title(0));
    LevelProperties* shown = Alive(level);
    if (!isCompleted)
    {
        Alive(scoreText)->set_text(GameText(kPlaceholder));
        Alive(deathsText)->set_text(GameText(kPlaceholder));
        Alive(collectedText)->set_text(vexrt::String::Format(GameText("{0}{1}"), GameText(kCollectedPlaceholder), shown->targetCollectables));
        Alive(timeText)->set_text(GameText(kTimePlaceholder));
        Alive(statsGroup)->set_enabled(false);
        Alive(deathImage)->set_sprite(lockedSprite);
        return;
    }
    Alive(statsGroup)->set_enabled(true);
    Alive(scoreText)->set_text(Number(score));
    Alive(collectedText)->set_text(Count(collected, shown->targetCollectables));
    Alive(timeText)->set_text(SaveStore::FormatTime(20, time));
    Alive(deathsText)->set_text(Deaths(deaths));
    if (deaths == 0)
        Alive(deathImage)->set_sprite(noDeathSprite);
    if (time <= shown->targetTime)
        Alive(timeImage)->set_sprite(timeSprite);
    if (collected == 3)
        Alive(collectImage)->set_sprite(collectSprite);
}

void LevelResultsPanel::Start()
{
    const Color colour = Alive(background)->get_color();
    background->set_color(Color{colour.r, colour.g, colour.b, colour.a - 1.0f});
    itemScales = HideItems(items);
}

void LevelResultsPanel::Show(int32_t levelNumber, int32_t collected, int32_t deaths, int32_t totalScore, float time)
{
    vexrt::String* title = IsEmpty(levelTag) ? Join(Join(Title(1), Number(levelNumber)), Title(2)) : Join(Title(0), Title(2));
    Alive(titleText)->set_text(title);
    LevelProperties* level = Alive(Alive(PauseManager::Instance)->levelProperties);
    Alive(scoreText)->set_text(Number(totalScore));
    Alive(collectedText)->set_text(Count(collected, level->targetCollectables));
    Alive(timeText)->set_text(SaveStore::FormatTime(30, time));
    Alive(deathsText)->set_text(Deaths(deaths));
    if (time <= level->targetTime)
        Alive(timeImage)->set_sprite(timeSprite);
    if (deaths == 0)
        Alive(deathImage)->set_sprite(noDeathSprite);
    if (collected == 3)
        Alive(collectImage)->set_sprite(collectSprite);
}

vexrt::Coroutine LevelResultsPanel::RevealItems()
{
    co_yield nullptr;
    for (uint32_t i = 0; i < NotNull(items)->Length(); ++i)
        TweenKit::ScaleTo(Alive(items->Elements()[i]), ElementOf(itemScales, int32_t(i)), 0.2f);
    TweenKit::ColorTo(Alive(background), Color{0.0f, 0.0f, 0.0f, 1.0f}, 0.2f);
    Alive(firstButton)->Select();
}
} // namespace Brellix::Game
