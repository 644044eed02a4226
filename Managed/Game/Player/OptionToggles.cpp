#include "Managed/Engine/YieldInstructions.h"
#include "Managed/Game/Menus/MenuTypes.h"
#include "Managed/Game/Player/PlayerTypes.h"
#include "Managed/Game/Save/SaveStore.h"

namespace Brellix::Game
{
namespace
{
using DisplaySetter = void (SaveStore::*)(bool);
// The three displays in the order of the pause manager's saved states.
constexpr DisplaySetter kDisplaySetters[3] = {&SaveStore::SetShowTimer, &SaveStore::SetShowDeathCounter, &SaveStore::SetShowThirdDisplay};
} // namespace

void OptionToggles::OnEnable()
{
    if (!initialized)
    {
        SettingsData* settings = Alive(SaveStore::Instance)->Settings();
        // Set before `initialized`, so the handlers these changes call store nothing.
        Alive(timerToggle)->set_isOn(settings->showTimer);
        Alive(deathCounterToggle)->set_isOn(settings->showDeathCounter);
        Alive(thirdDisplayToggle)->set_isOn(settings->showThirdDisplay);
        initialized = true;
    }
    StartCoroutine(GrowBack());
}

vexrt::Coroutine OptionToggles::GrowBack()
{
    co_yield VexalEngine::WaitForSeconds::Make(0.4f);
    for (UIToggle* toggle : {timerToggle, deathCounterToggle, thirdDisplayToggle})
        TransformOf(Alive(toggle))->set_localScale(Vector3{1.0f, 1.0f, 1.0f});
}

void OptionToggles::ToggleTimer()
{
    if (initialized)
        Alive(SaveStore::Instance)->SetShowTimer(!SaveStore::Instance->Settings()->showTimer);
}

void OptionToggles::ToggleDeathCounter()
{
    if (initialized)
        Alive(SaveStore::Instance)->SetShowDeathCounter(!SaveStore::Instance->Settings()->showDeathCounter);
}

void OptionToggles::ToggleThirdDisplay()
{
    if (initialized)
        Alive(SaveStore::Instance)->SetShowThirdDisplay(!SaveStore::Instance->Settings()->showThirdDisplay);
}

void OptionToggles::TogglePaused(int32_t display)
{
    if (!initialized)
        return;
    bool& shown = ElementOf(Alive(PauseManager::Instance)->savedDisplays, display);
    shown = !shown;
    (Alive(SaveStore::Instance)->*kDisplaySetters[display])(shown);
}
} // namespace Brellix::Game
