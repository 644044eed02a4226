#include "Managed/Engine/Application.h"
#include "Managed/Engine/Input.h"
#include "Managed/Engine/Mathf.h"
#include "Managed/Engine/Time.h"
#include "Managed/Game/Menus/MenuTypes.h"

namespace Brellix::Game
{
using VexalEngine::Input;
using VexalEngine::UI::Navigation;
using VexalEngine::UI::NavigationMode;

namespace
{
// Reads a selectable's links, lets `change` set some, and writes the record back.
template <class Change>
void Relink(Selectable* target, Change change)
{
    Navigation links = Alive(target)->get_navigation();
    change(links);
    target->set_navigation(links);
}

// One row of a link table: where up, down, left and right go; `keep` leaves a link as it is.
struct Links
{
    Selectable* up;
    Selectable* down;
    Selectable* left;
    Selectable* right;
    bool keepUp = false;
};
void Apply(Navigation& links, const Links& row)
{
    if (!row.keepUp)
        links.set_selectOnUp(row.up);
    links.set_selectOnDown(row.down);
    links.set_selectOnLeft(row.left);
    links.set_selectOnRight(row.right);
}
int32_t CurrentPanel()
{
    EnsureStatics<MainMenu>();
    return MainMenu::currentPanel;
}
MenuActions* Menu() { return NotNull(Alive(BindingStore::Instance)->menuActions); }
} // namespace

void MenuNavigation::Awake()
{
    if (VexalEngine::Object::op_Implicit(Instance))
    {
        VexalEngine::Object::Destroy(GameObjectOf(this));
        return;
    }
    Instance = this;
    Alive(root)->SetActive(true);
}

void MenuNavigation::Update()
{
    if (NotNull(Menu()->backAction)->get_IsPressed())
        NotNull(MainMenu::Panel(6))->Back();
}

void MenuNavigation::SetMenuButtonLinks(bool isExplicit)
{
    const int32_t panel = CurrentPanel();
    Relink(menuButton, [&](Navigation& links) {
        links.set_mode(isExplicit ? NavigationMode::Explicit : NavigationMode::None);
        switch (panel)
        {
            case 0: Apply(links, {mainFirstButton, mainLastButton, mainLastButton, mainFirstButton}); break;
            case 1: Apply(links, {nullptr, nullptr, nullptr, currentItemButton}); break;
            case 2: Apply(links, {panel3FirstButton, backButton, backButton, panel3FirstButton}); break;
            case 3: Apply(links, {backButton, backButton, backButton, backButton}); break;
            default: break;
        }
    });
}

void MenuNavigation::SetBackButtonLinks()
{
    const int32_t panel = CurrentPanel();
    Relink(backButton, [&](Navigation& links) {
        switch (panel)
        {
            case 0: Apply(links, {mainLastButton, mainFirstButton, menuButton, menuButton}); break;
            case 1: Apply(links, {nullptr, nullptr, menuButton, menuButton, true}); break;
            case 2: Apply(links, {panel3LastButton, panel3FirstButton, panel3LastButton, menuButton}); break;
            case 3: Apply(links, {menuButton, menuButton, menuButton, menuButton}); break;
            default: break;
        }
    });
}

void MenuNavigation::SetCurrentItem(Selectable* item)
{
    currentItemButton = item;
    Relink(upperButtonA, [&](Navigation& links) { links.set_selectOnDown(item); });
    Relink(upperButtonB, [&](Navigation& links) { links.set_selectOnDown(item); });
    Relink(menuButton, [&](Navigation& links) {
        links.set_selectOnLeft(nullptr);
        links.set_selectOnRight(item);
    });
    Relink(item, [](Navigation&) {});
}

void MenuNavigation::SetItemUpLink(Selectable* link)
{
    itemUpLink = link;
    Relink(backButton, [&](Navigation& links) { links.set_selectOnUp(link); });
}

void MenuNavigation::RestoreItemLinks()
{
    Relink(backButton, [&](Navigation& links) { links.set_selectOnUp(itemUpLink); });
    Relink(menuButton, [&](Navigation& links) { links.set_selectOnRight(currentItemButton); });
    Alive(currentItemButton)->Select();
}

vexrt::Coroutine MenuNavigation::SelectNextFrame()
{
    co_yield nullptr;
    Relink(backButton, [&](Navigation& links) { links.set_selectOnUp(deferredSelection); });
    Relink(menuButton, [&](Navigation& links) { links.set_selectOnRight(deferredSelection); });
    Alive(deferredSelection)->Select();
}

bool PressAnyKeyLoader::get_AnyInput()
{
    if (VexalEngine::Application::get_isMobilePlatform())
        return Input::GetMouseButtonDown(0);
    MenuActions* menu = Menu();
    return NotNull(menu->menuAction2)->get_IsPressed() || NotNull(menu->backAction)->get_IsPressed();
}

void PressAnyKeyLoader::Update()
{
    delay = VexalEngine::Mathf::Max(delay - VexalEngine::Time::get_deltaTime(), 0.0f);
    bool load = false;
    if (mode == 1)
        load = get_AnyInput() || delay == 0.0f;
    else if (mode == 0)
        load = get_AnyInput() && delay == 0.0f;
    if (!load)
        return;
    VexalEngine::SceneManagement::SceneManager::LoadSceneAsyncByName(sceneName);
    VexalEngine::Object::Destroy(GameObjectOf(this));
}

void PanelSwitcher::Update()
{
    if (Input::GetKeyDown(VexalEngine::KeyCode(275)))
        StepPanel(1);
    if (Input::GetKeyDown(VexalEngine::KeyCode(276)))
        StepPanel(-1);
}

void PanelSwitcher::StepPanel(int32_t step)
{
    const int32_t count = NotNull(panels)->get_Count();
    index += step;
    if (index < 0)
        index = count - 1;
    else if (index >= count)
        index = 0;
    ShowPanel(index);
}

void PanelSwitcher::ShowPanel(int32_t shown)
{
    const int32_t count = NotNull(panels)->get_Count();
    if (shown < 0 || shown >= count)
        vexrt::Raise<vexrt::ArgumentOutOfRangeException>("Index was out of range.");
    for (int32_t i = 0; i < count; ++i)
        if (i != shown)
            Alive(panels->get_Item(i))->SetActive(false);
    Alive(panels->get_Item(shown))->SetActive(true);
}

void KeyEventListener::Update()
{
    for (uint32_t i = 0; i < NotNull(entries)->Length(); ++i)
    {
        KeyEvent* entry = NotNull(entries->Elements()[i]);
        if (Input::GetKeyDown(VexalEngine::KeyCode(entry->key)) && entry->onPress)
            entry->onPress->Invoke();
    }
}
} // namespace Brellix::Game
