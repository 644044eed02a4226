// The input manager over the real input kit: the default bindings of both action sets,
// rebinding, the bindings kept in the settings record, the rumble routine, and the settings
// screen's rebinding buttons and display toggles.
#include <gtest/gtest.h>
#include <cstring>
#include "Host/Input/InputKit.h"
#include "Managed/Game/GameLiterals.h"
#include "Managed/Game/Menus/MenuTypes.h"
#include "Managed/Game/Player/PlayerTypes.h"
#include "Managed/Game/Save/SaveStore.h"
#include "Managed/Game/Tests/GameFakeEngine.h"
#include "Managed/Packages/Input/ActionInputModule.h"
#include "Runtime/Application/PlayerLoopCallbackTable.h"

namespace gametests
{
namespace
{
using namespace Brellix::Game;
using InputKit::Action;

std::string Text(const vexrt::String* s)
{
    std::string out(size_t(s->Length()) * 3 + 1, '\0');
    vexrt::StringToUTF8(s, out.data(), out.size());
    out.resize(std::strlen(out.c_str()));
    return out;
}

// kind 1 a key, 2 a controller control, as the kit numbers them.
using Bound = std::vector<std::pair<int32_t, int32_t>>;
Bound BindingsOf(Action* action)
{
    Bound out;
    vexrt::ArrayOf<InputKit::Binding*>* bindings = action->get_Bindings();
    for (uint32_t i = 0; i < bindings->Length(); ++i)
        out.emplace_back(bindings->Elements()[i]->kind, bindings->Elements()[i]->code);
    return out;
}
std::pair<int32_t, int32_t> K(int32_t key) { return {1, key}; }
std::pair<int32_t, int32_t> C(int32_t control) { return {2, control}; }

class GameBindingStore : public ::testing::Test
{
protected:
    void SetUp() override
    {
        folder = FreshDataFolder(::testing::UnitTest::GetInstance()->current_test_info()->name());
        host::input::ResetInputDevices();
        InputKit::StartInputKit();
        SaveStore::Instance = nullptr;
        BindingStore::Instance = nullptr;
    }
    void TearDown() override
    {
        InputKit::CleanUpInputKit();
        host::input::ResetInputDevices();
        SaveStore::Instance = nullptr;
        BindingStore::Instance = nullptr;
    }
    static void InputUpdate() { GetPlayerLoopCallbacks().Slot(PlayerLoopSystem::PreUpdate_NewInputUpdate)(); }
    static void Tap(int32_t engineCode)
    {
        host::input::GetKeyboard().SetKey(engineCode, true);
        InputUpdate();
        host::input::GetKeyboard().SetKey(engineCode, false);
        InputUpdate();
    }
    // A store of the settings file only, awake: it loads the file or writes a fresh one.
    static SaveStore* AwakeStore()
    {
        auto* store = NewLive<SaveStore>();
        store->levelFiles = LevelDataFileArray::New(0);
        store->levels = LevelPropertiesList::Create();
        store->settingsFile = NewLive<SettingsDataFile>();
        store->settingsFile->fileName = vexrt::NewStringUTF8("settings");
        store->settingsFile->data = vexrt::New<SettingsData>();
        store->settingsFile->data->Ctor();
        store->Awake();
        return store;
    }
    static BindingStore* StartedInput()
    {
        auto* input = NewLive<BindingStore>();
        input->activateOnStart = Bare<VexalEngine::GameObject>();
        Fake().names[input->activateOnStart] = "Panel";
        input->Awake();
        input->Start();
        return input;
    }
    std::string folder;
};

TEST_F(GameBindingStore, BothSetsHoldTheirDefaultBindingsInOrder)
{
    BindingStore* input = StartedInput();
    EXPECT_EQ(BindingStore::Instance, input);
    EXPECT_EQ(Fake().calls, (std::vector<std::string>{"DontDestroyOnLoad", "SetActive Panel 1"}));
    EXPECT_EQ(Fake().CountLogs(kActionsCreatedMessage), 1u);
    GameActions* game = input->actions;
    const std::pair<Action*, Bound> expected[] = {
        {game->left, {K(83), K(36), C(13), C(3), C(8)}},
        {game->right, {K(84), K(39), C(14), C(4), C(9)}},
        {game->down, {K(86), K(54), C(12), C(2), C(7)}},
        {game->up, {K(85), K(58), C(11), C(1), C(6)}},
        {game->jump, {K(85), K(76), C(19), C(15), C(16), C(17), C(18)}},
        {game->restart, {C(22), K(53)}},
        {input->menuActions->menuAction1, {C(101), K(13), C(105)}},
        {input->menuActions->menuAction2, {K(72), C(19)}},
        {input->menuActions->backAction, {K(13), C(20)}},
        {input->menuActions->menuAction4, {C(17)}},
        {input->menuActions->menuAction5, {C(18)}},
    };
    for (const auto& [action, bound] : expected)
        EXPECT_EQ(BindingsOf(action), bound) << Text(action->get_Name());
    const char* names[] = {"left", "right", "down", "up", "jump", "restart"};
    Action* ordered[] = {game->left, game->right, game->down, game->up, game->jump, game->restart};
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(Text(ordered[i]->get_Name()), names[i]);

    // The axis: D is the right action's second key.
    InputUpdate();
    host::input::GetKeyboard().SetKey('d', true);
    InputUpdate();
    EXPECT_FLOAT_EQ(game->horizontal->get_Value(), 1.0f);
    EXPECT_FLOAT_EQ(game->move->get_X(), 1.0f);
    EXPECT_FLOAT_EQ(game->move->get_Y(), 0.0f);
}

TEST_F(GameBindingStore, RebindingJumpReplacesSpaceOnlyAndEscapeGivesUp)
{
    BindingStore* input = StartedInput();
    Action* jump = input->actions->jump;
    const Bound defaults = BindingsOf(jump);
    input->ListenForBinding(jump);
    EXPECT_TRUE(jump->get_IsListeningForBinding());
    Tap(27); // Escape
    EXPECT_FALSE(jump->get_IsListeningForBinding());
    EXPECT_EQ(BindingsOf(jump), defaults);

    input->ListenForBinding(jump);
    Tap('w'); // the up action's: no binding is taken twice
    EXPECT_TRUE(jump->get_IsListeningForBinding());
    EXPECT_EQ(BindingsOf(jump), defaults);
    Tap('q');
    EXPECT_FALSE(jump->get_IsListeningForBinding());
    EXPECT_EQ(BindingsOf(jump), (Bound{K(85), K(52), C(19), C(15), C(16), C(17), C(18)}));

    // An action with one binding has no second one to replace.
    Action* paging = input->menuActions->menuAction4;
    EXPECT_THROW(input->ListenForBinding(paging), vexrt::ManagedException);
}

TEST_F(GameBindingStore, ARebindingIsStoredInTheSettingsAndComesBackAfterARestart)
{
    AwakeStore();
    BindingStore* input = StartedInput();
    EXPECT_EQ(Fake().CountLogs(kBindingsLoadedMessage), 0u); // a fresh record keeps the defaults
    EXPECT_EQ(BindingsOf(input->actions->left)[1], K(36));
    input->ListenForBinding(input->actions->left);
    Tap('q');
    input->SaveBindings();
    const std::string text = Text(SaveStore::Instance->Settings()->bindings);
    EXPECT_EQ(text.substr(0, 6), "QklORA"); // Base64 of "BIND"

    SaveStore::Instance = nullptr;
    BindingStore::Instance = nullptr;
    Fake().Clear();
    Fake().dataPath = folder;
    AwakeStore();
    BindingStore* restarted = StartedInput();
    EXPECT_EQ(Fake().CountLogs(kBindingsLoadedMessage), 1u);
    EXPECT_EQ(BindingsOf(restarted->actions->left), (Bound{K(83), K(52), C(13), C(3), C(8)}));

    SaveStore::Instance = nullptr;
    EXPECT_THROW(restarted->SaveBindings(), vexrt::ManagedException);
}

TEST_F(GameBindingStore, ASecondRumbleReplacesTheFirstAndEndsAfterItsOwnWait)
{
    auto pad = std::make_shared<host::input::GameController>();
    host::input::GetControllers().push_back(pad);
    pad->SetButton(host::input::GameController::kA, 1);
    InputUpdate();
    BindingStore* input = StartedInput();
    Fake().calls.clear();
    input->Vibrate(1.0f, 0.2f);
    vexrt::Object* first = Fake().lastRoutine;
    EXPECT_TRUE(vexrt::IEnumerator::MoveNext(first));
    EXPECT_FLOAT_EQ(pad->vibration.intensity, 1.0f);
    input->Vibrate(0.5f, 0.4f);
    EXPECT_EQ(Fake().calls, (std::vector<std::string>{"StartCoroutine", "StopCoroutine newest", "StartCoroutine"}));
    vexrt::Object* second = Fake().lastRoutine;
    ASSERT_NE(first, second);
    EXPECT_TRUE(vexrt::IEnumerator::MoveNext(second));
    EXPECT_TRUE(pad->vibration.running);
    EXPECT_FLOAT_EQ(pad->vibration.intensity, 0.5f);
    auto* wait = static_cast<VexalEngine::WaitForSeconds*>(vexrt::IEnumerator::get_Current(second));
    EXPECT_FLOAT_EQ(wait->m_Seconds, 0.4f);
    EXPECT_FALSE(vexrt::IEnumerator::MoveNext(second)); // the wait is over
    EXPECT_FALSE(pad->vibration.running);

    input->Vibrate(0.75f, 0.2f);
    EXPECT_TRUE(vexrt::IEnumerator::MoveNext(Fake().lastRoutine));
    input->StopVibration();
    EXPECT_FALSE(pad->vibration.running);
}

TEST_F(GameBindingStore, ASecondStoreSwitchesItsObjectOff)
{
    BindingStore* first = StartedInput();
    auto* second = NewLive<BindingStore>();
    Fake().names[second] = "Second";
    Fake().calls.clear();
    second->Awake();
    EXPECT_EQ(BindingStore::Instance, first);
    EXPECT_EQ(Fake().calls, (std::vector<std::string>{"SetActive Second 0"}));
}
TEST_F(GameBindingStore, TheRelayTurnsEachMenuPressIntoItsOwnEvent)
{
    StartedInput();
    InputUpdate(); // the actions' first update: nothing down yet
    auto* relay = NewLive<ActionEventRelay>();
    static std::vector<int> told;
    told.clear();
    vexrt::Ref<VexalEvent<>>* events[] = {&relay->onFourthAction, &relay->onFifthAction, &relay->onBackAction};
    for (int i = 0; i < 3; ++i)
    {
        *events[i] = vexrt::New<VexalEvent<>>();
        (*events[i])->Ctor();
    }
    relay->onBackAction->AddCallback(vexrt::Action<>::Create(nullptr, [](vexrt::Object*) { told.push_back(3); }));
    relay->onFifthAction = nullptr;              // an event nobody set does nothing
    host::input::GetKeyboard().SetKey(27, true); // Escape: back
    InputUpdate();
    relay->Update();
    relay->Update(); // read again in the same input update: still pressed this frame
    host::input::GetKeyboard().SetKey(27, false);
    InputUpdate();
    relay->Update();
    EXPECT_EQ(told, (std::vector<int>{3, 3}));
}

TEST_F(GameBindingStore, ARebindButtonShowsListensAndSavesTheNewSecondBinding)
{
    AwakeStore();
    BindingStore* input = StartedInput();
    auto* button = NewLive<RebindButton>();
    button->actionIndex = 2; // jump
    button->highlight = NewLive<UIText>();
    button->label = NewLive<UIText>();
    button->Start();
    const std::string space = Text(InputKit::Binding::Key(76)->get_Name());
    EXPECT_EQ(Text(button->label->get_text()), space);

    button->Update();
    EXPECT_TRUE(Color::op_Equality(button->highlight->get_color(), Color{0, 0, 0, 1}));
    EXPECT_EQ(Text(SaveStore::Instance->Settings()->bindings), kUnsavedBindings); // nothing changed, nothing saved

    button->OnClick();
    button->Update();
    EXPECT_TRUE(Color::op_Equality(button->highlight->get_color(), Color{1, 1, 1, 1}));
    Tap('q');
    button->Update();
    EXPECT_TRUE(Color::op_Equality(button->highlight->get_color(), Color{0, 0, 0, 1}));
    EXPECT_EQ(Text(button->label->get_text()), Text(InputKit::Binding::Key(52)->get_Name()));
    EXPECT_EQ(Text(SaveStore::Instance->Settings()->bindings), Text(input->actions->Save()));

    // Left, right and restart by index; any other index has no action to show.
    const std::pair<int32_t, int32_t> seconds[] = {{0, 36}, {1, 39}, {3, 53}};
    for (const auto& [index, key] : seconds)
    {
        button->actionIndex = index;
        button->Start();
        EXPECT_EQ(Text(button->label->get_text()), Text(InputKit::Binding::Key(key)->get_Name())) << index;
    }
    button->actionIndex = 4;
    EXPECT_THROW(button->Start(), vexrt::ManagedException);
    EXPECT_THROW(button->OnClick(), vexrt::ManagedException);
}

TEST_F(GameBindingStore, TheModuleLinkHandsTheMenuActionsToTheKitsInputModule)
{
    BindingStore* input = StartedInput();
    auto* link = NewLive<InputModuleLink>();
    link->Start(); // no module beside it: nothing to do
    auto* module = NewLive<InputKit::ActionInputModule>();
    Fake().components[link] = module;
    link->Start();
    EXPECT_EQ(module->submitAction, input->menuActions->menuAction2);
    EXPECT_EQ(module->cancelAction, input->menuActions->backAction);
    EXPECT_EQ(module->moveAction, input->actions->move);
}

TEST_F(GameBindingStore, OptionTogglesShowTheStoredFlagsOnceAndFlipThemWhenChanged)
{
    AwakeStore();
    SettingsData* settings = SaveStore::Instance->Settings();
    settings->showTimer = true;
    settings->showDeathCounter = false;
    settings->showThirdDisplay = true;
    auto* toggles = NewLive<OptionToggles>();
    vexrt::Ref<UIToggle>* fields[] = {&toggles->timerToggle, &toggles->deathCounterToggle, &toggles->thirdDisplayToggle};
    for (vexrt::Ref<UIToggle>* field : fields)
    {
        *field = NewLive<UIToggle>();
        TransformOf(*field)->set_localScale(Vector3{0, 0, 0});
    }
    toggles->ToggleTimer(); // not yet set up: ignored
    EXPECT_TRUE(settings->showTimer);

    toggles->OnEnable();
    EXPECT_TRUE(toggles->timerToggle->get_isOn());
    EXPECT_FALSE(toggles->deathCounterToggle->get_isOn());
    EXPECT_TRUE(toggles->thirdDisplayToggle->get_isOn());
    vexrt::Object* growBack = Fake().lastRoutine;
    ASSERT_TRUE(vexrt::IEnumerator::MoveNext(growBack));
    EXPECT_FLOAT_EQ(static_cast<VexalEngine::WaitForSeconds*>(vexrt::IEnumerator::get_Current(growBack))->m_Seconds, 0.4f);
    EXPECT_TRUE(Vector3::op_Equality(TransformOf(toggles->timerToggle)->get_localScale(), Vector3{0, 0, 0}));
    EXPECT_FALSE(vexrt::IEnumerator::MoveNext(growBack));
    for (vexrt::Ref<UIToggle>* field : fields)
        EXPECT_TRUE(Vector3::op_Equality(TransformOf(*field)->get_localScale(), Vector3{1, 1, 1}));

    // The settings screen flips the stored flags; a later enable keeps the toggles as they are.
    toggles->ToggleTimer();
    toggles->ToggleDeathCounter();
    toggles->ToggleThirdDisplay();
    EXPECT_FALSE(settings->showTimer);
    EXPECT_TRUE(settings->showDeathCounter);
    EXPECT_FALSE(settings->showThirdDisplay);
    toggles->OnEnable();
    EXPECT_TRUE(toggles->timerToggle->get_isOn());

    // The pause screen flips the state restored on resume and stores that one.
    auto* pause = NewLive<PauseManager>();
    PauseManager::Instance = pause;
    pause->savedDisplays = BoolArray::New(3);
    pause->savedDisplays->Elements()[1] = true;
    toggles->TogglePausedTimer();
    toggles->TogglePausedDeathCounter();
    EXPECT_TRUE(pause->savedDisplays->Elements()[0]);
    EXPECT_FALSE(pause->savedDisplays->Elements()[1]);
    EXPECT_FALSE(pause->savedDisplays->Elements()[2]);
    EXPECT_TRUE(settings->showTimer);
    EXPECT_FALSE(settings->showDeathCounter);
    PauseManager::Instance = nullptr;
}
} // namespace
} // namespace gametests
