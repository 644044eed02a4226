#include "Managed/Engine/Debug.h"
#include "Managed/Game/GameLiterals.h"
#include "Managed/Game/Player/PlayerTypes.h"
#include "Managed/Game/Save/SaveStore.h"
#include "Managed/Packages/Input/ActionInputModule.h"

namespace Brellix::Game
{
using InputKit::Action;
using InputKit::Binding;

namespace
{
// The kit's key numbers and control types of the default bindings.
enum Key : int32_t
{
    kEscape = 13,
    kA = 36,
    kD = 39,
    kR = 53,
    kS = 54,
    kW = 58,
    kReturn = 72,
    kSpace = 76,
    kLeftArrow = 83,
    kRightArrow = 84,
    kUpArrow = 85,
    kDownArrow = 86,
};

// One default binding: a key or a controller control.
struct Default
{
    bool key;
    int32_t code;
};
constexpr Default K(int32_t key) { return {true, key}; }
constexpr Default C(int32_t control) { return {false, control}; }

// Adds the defaults in the order given.
Action* AddDefaults(Action* action, std::initializer_list<Default> defaults)
{
    for (const Default& d : defaults)
        d.key ? NotNull(action)->AddDefaultKeyBinding(d.code) : NotNull(action)->AddDefaultControlBinding(d.code);
    return action;
}
Action* MakeAction(InputKit::ActionSet* set, const char* name, std::initializer_list<Default> defaults)
{
    return AddDefaults(NotNull(set)->CreateAction(GameText(name)), defaults);
}

// Escape while listening gives up the listening and is never taken as a binding.
bool RefuseEscape(vexrt::Object*, Action* action, Binding* found)
{
    if (Binding::op_Equality(found, Binding::Key(kEscape)))
    {
        NotNull(action)->StopListeningForBinding();
        return false;
    }
    return true;
}
} // namespace

GameActions* GameActions::Create()
{
    auto* set = vexrt::New<GameActions>();
    set->left = MakeAction(set, kGameActionNames[0], {K(kLeftArrow), K(kA), C(13), C(3), C(8)});
    set->right = MakeAction(set, kGameActionNames[1], {K(kRightArrow), K(kD), C(14), C(4), C(9)});
    set->down = MakeAction(set, kGameActionNames[2], {K(kDownArrow), K(kS), C(12), C(2), C(7)});
    set->up = MakeAction(set, kGameActionNames[3], {K(kUpArrow), K(kW), C(11), C(1), C(6)});
    set->jump = MakeAction(set, kGameActionNames[4], {K(kUpArrow), K(kSpace), C(19), C(15), C(16), C(17), C(18)});
    set->restart = MakeAction(set, kGameActionNames[5], {C(22), K(kR)});
    set->horizontal = set->CreateOneAxisAction(set->left, set->right);
    set->move = set->CreateTwoAxisAction(set->left, set->right, set->down, set->up);
    InputKit::ListenOptions* options = InputKit::ListenOptions::Make();
    options->allowDuplicates = options->keepReplacedBinding = options->acceptModifierKeys = false;
    options->onBindingFound = InputKit::BindingFilter::Create(nullptr, &RefuseEscape);
    set->set_ListenOptions(options);
    return set;
}

void MenuActions::Ctor()
{
    InputKit::Action** actions[5] = {&menuAction1.Slot(), &menuAction2.Slot(), &backAction.Slot(), &menuAction4.Slot(), &menuAction5.Slot()};
    for (int i = 0; i < 5; ++i)
        *actions[i] = CreateAction(GameText(kMenuActionNames[i]));
}

void BindingStore::Awake()
{
    if (Object::op_Implicit(Instance) && Instance != this)
    {
        static_cast<GameObject*>(get_gameObject())->SetActive(false);
        return;
    }
    Instance = this;
    Object::DontDestroyOnLoad(static_cast<Object*>(get_gameObject()));
}

void BindingStore::Start()
{
    Alive(activateOnStart)->SetActive(true);
    CreateActions();
    if (Object::op_Implicit(SaveStore::Instance))
        LoadBindings();
}

void BindingStore::CreateActions()
{
    actions = GameActions::Create();
    auto* menus = vexrt::New<MenuActions>();
    menus->Ctor();
    AddDefaults(menus->menuAction1, {C(101), K(kEscape), C(105)});
    AddDefaults(menus->menuAction2, {K(kReturn), C(19)});
    AddDefaults(menus->backAction, {K(kEscape), C(20)});
    AddDefaults(menus->menuAction4, {C(17)});
    AddDefaults(menus->menuAction5, {C(18)});
    menuActions = menus;
    VexalEngine::Debug::Log(GameText(kActionsCreatedMessage));
}

void BindingStore::LoadBindings()
{
    vexrt::String* stored = Alive(SaveStore::Instance)->Settings()->bindings;
    if (vexrt::String::Equals(stored, GameText(kUnsavedBindings)))
        return;
    NotNull(actions)->Load(stored);
    VexalEngine::Debug::Log(GameText(kBindingsLoadedMessage));
}

void BindingStore::SaveBindings()
{
    SaveStore* store = Alive(SaveStore::Instance);
    store->Settings()->bindings = NotNull(actions)->Save();
    store->Save();
}

Binding* SecondBinding(Action* action) { return ElementOf(NotNull(action)->get_Bindings(), 1); }

void BindingStore::ListenForBinding(Action* action)
{
    Binding* replaced = SecondBinding(action); // raises for no action before the call below
    NotNull(action)->ListenForBindingReplacing(replaced);
}

void BindingStore::Vibrate(float intensity, float seconds)
{
    if (vibrationRoutine)
        StopCoroutine(vibrationRoutine);
    vibrationRoutine = StartCoroutine(Rumble(intensity, seconds));
}

vexrt::Coroutine BindingStore::Rumble(float intensity, float seconds)
{
    InputKit::ActiveDevice::Vibrate(intensity);
    co_yield VexalEngine::WaitForSeconds::Make(seconds);
    InputKit::ActiveDevice::StopVibration();
}

void BindingStore::StopVibration()
{
    if (vibrationRoutine)
        StopCoroutine(vibrationRoutine);
    InputKit::ActiveDevice::StopVibration();
}

Action* RebindButton::ChosenAction()
{
    GameActions* set = Alive(BindingStore::Instance)->actions;
    switch (actionIndex)
    {
        case 0:
            return NotNull(set)->left;
        case 1:
            return NotNull(set)->right;
        case 2:
            return NotNull(set)->jump;
        case 3:
            return NotNull(set)->restart;
        default:
            return nullptr;
    }
}

void RebindButton::Start()
{
    action = ChosenAction();
    shownBinding = SecondBinding(action);
    Alive(label)->set_text(shownBinding->get_Name());
}

void RebindButton::Update()
{
    if (NotNull(action)->get_IsListeningForBinding())
    {
        Alive(highlight)->set_color(Color{1.0f, 1.0f, 1.0f, 1.0f});
        return;
    }
    Alive(highlight)->set_color(Color{0.0f, 0.0f, 0.0f, 1.0f});
    Binding* current = SecondBinding(action);
    if (Binding::op_Equality(current, shownBinding))
        return;
    shownBinding = current;
    Alive(label)->set_text(current->get_Name());
    Alive(BindingStore::Instance)->SaveBindings();
}

void RebindButton::OnClick()
{
    action = ChosenAction();
    Alive(BindingStore::Instance)->ListenForBinding(action);
}

void InputModuleLink::Start()
{
    auto* module = GetComponent<InputKit::ActionInputModule>();
    if (!Object::op_Implicit(module))
        return;
    BindingStore* store = Alive(BindingStore::Instance);
    module->submitAction = NotNull(store->menuActions)->menuAction2;
    module->cancelAction = store->menuActions->backAction;
    module->moveAction = NotNull(store->actions)->move;
}
} // namespace Brellix::Game
