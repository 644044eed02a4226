// The kit's managed classes over its native core: actions read through the managed side, the
// managed filter deciding a rebinding, the saved text, and the update the start-up installs.
#include <gtest/gtest.h>
#include "Host/Input/InputKit.h"
#include "Managed/Packages/Input/ActionInputModule.h"
#include "Managed/Packages/Input/InputKit.h"
#include "Runtime/Application/PlayerLoopCallbackTable.h"

using namespace InputKit;
using host::input::GameController;
using host::input::GetKeyboard;

namespace
{
vexrt::String* Text(const char* utf8) { return vexrt::NewStringUTF8(utf8); }

std::string Utf8(const vexrt::String* text)
{
    std::string out(vexrt::StringToUTF8(text, nullptr, 0), '\0');
    vexrt::StringToUTF8(text, out.data(), out.size() + 1);
    return out;
}

class InputKitClasses : public ::testing::Test
{
protected:
    void SetUp() override
    {
        host::input::ResetInputDevices();
        StartInputKit();
    }
    void TearDown() override
    {
        CleanUpInputKit();
        host::input::ResetInputDevices();
    }
    static void Update() { GetPlayerLoopCallbacks().Slot(PlayerLoopSystem::PreUpdate_NewInputUpdate)(); }
    static void Tap(int32_t engineCode)
    {
        GetKeyboard().SetKey(engineCode, true);
        Update();
        GetKeyboard().SetKey(engineCode, false);
        Update();
    }
};

// Stops the listening on Escape and takes every other binding.
bool RejectEscape(vexrt::Object*, Action* action, Binding* found)
{
    if (Binding::op_Equality(found, Binding::Key(host::input::kit::kKeyEscape)))
    {
        action->StopListeningForBinding();
        return false;
    }
    return true;
}
} // namespace

TEST_F(InputKitClasses, ActionsReadTheDevicesThroughTheInstalledUpdate)
{
    auto pad = std::make_shared<GameController>();
    host::input::GetControllers().push_back(pad);
    ActionSet* set = ActionSet::Make();
    Action* jump = set->CreateAction(Text("jump"));
    jump->AddDefaultKeyBinding(76);
    jump->AddDefaultControlBinding(19);
    Action* left = set->CreateAction(Text("left"));
    Action* right = set->CreateAction(Text("right"));
    left->AddDefaultControlBinding(3);
    right->AddDefaultKeyBinding(84);
    OneAxisAction* horizontal = set->CreateOneAxisAction(left, right);
    TwoAxisAction* move = set->CreateTwoAxisAction(left, right, jump, jump);
    Update();

    pad->SetButton(GameController::kA, 1);
    pad->SetAxis(GameController::kLeftX, -0.5f);
    Update();
    EXPECT_TRUE(jump->get_WasPressed());
    EXPECT_FLOAT_EQ(horizontal->get_Value(), -0.5f);
    EXPECT_FLOAT_EQ(move->get_Value().x, -0.5f);
    EXPECT_FLOAT_EQ(move->get_Y(), 0.0f);
    Update();
    EXPECT_TRUE(jump->get_IsPressed());
    EXPECT_FALSE(jump->get_WasPressed());
    EXPECT_EQ(Utf8(jump->get_Name()), "jump");
    EXPECT_EQ(Utf8(jump->get_Bindings()->Elements()[1]->get_Name()), "A");
}

TEST_F(InputKitClasses, TheManagedFilterDecidesARebinding)
{
    ActionSet* set = ActionSet::Make();
    Action* jump = set->CreateAction(Text("jump"));
    jump->AddDefaultKeyBinding(85);
    jump->AddDefaultKeyBinding(76);
    ListenOptions* options = ListenOptions::Make();
    options->allowDuplicates = options->keepReplacedBinding = options->acceptModifierKeys = false;
    options->onBindingFound = BindingFilter::Create(nullptr, &RejectEscape);
    set->set_ListenOptions(options);
    EXPECT_EQ(set->get_ListenOptions(), options);

    Binding* second = jump->get_Bindings()->Elements()[1];
    jump->ListenForBindingReplacing(second);
    EXPECT_TRUE(jump->get_IsListeningForBinding());
    Tap(27);
    EXPECT_FALSE(jump->get_IsListeningForBinding());
    EXPECT_TRUE(Binding::op_Equality(jump->get_Bindings()->Elements()[1], second));

    jump->ListenForBindingReplacing(second);
    Tap(119); // W
    EXPECT_FALSE(jump->get_IsListeningForBinding());
    Binding* now = jump->get_Bindings()->Elements()[1];
    EXPECT_TRUE(Binding::op_Inequality(now, second));
    EXPECT_TRUE(now->Equals(Binding::Key(58)));
    EXPECT_FALSE(now->Equals(Binding::Control(58)));
    EXPECT_EQ(Utf8(now->get_Name()), "W");
}

TEST_F(InputKitClasses, SavedBindingsLoadIntoAnotherSetAndDamageChangesNothing)
{
    ActionSet* saved = ActionSet::Make();
    saved->CreateAction(Text("jump"))->AddDefaultControlBinding(22);
    ActionSet* loaded = ActionSet::Make();
    Action* jump = loaded->CreateAction(Text("jump"));
    jump->AddDefaultKeyBinding(76);
    loaded->Load(Text("not a bindings text"));
    EXPECT_TRUE(jump->get_Bindings()->Elements()[0]->Equals(Binding::Key(76)));
    loaded->Load(saved->Save());
    ASSERT_EQ(jump->get_Bindings()->Length(), 1u);
    EXPECT_TRUE(jump->get_Bindings()->Elements()[0]->Equals(Binding::Control(22)));
    EXPECT_EQ(Utf8(loaded->Save()), Utf8(saved->Save()));
}

TEST_F(InputKitClasses, TheCleanUpEmptiesTheUpdateAndRetiresTheSets)
{
    ActionSet* set = ActionSet::Make();
    Action* jump = set->CreateAction(Text("jump"));
    CleanUpInputKit();
    EXPECT_EQ(GetPlayerLoopCallbacks().Slot(PlayerLoopSystem::PreUpdate_NewInputUpdate), nullptr);
    EXPECT_THROW(jump->get_IsPressed(), vexrt::ManagedException);
    StartInputKit();
    EXPECT_NE(GetPlayerLoopCallbacks().Slot(PlayerLoopSystem::PreUpdate_NewInputUpdate), nullptr);
}

TEST_F(InputKitClasses, TheActiveControllerRumblesAndTouchesAreReported)
{
    auto pad = std::make_shared<GameController>();
    host::input::GetControllers().push_back(pad);
    pad->SetButton(GameController::kB, 1);
    ActiveDevice::Vibrate(0.5f);
    EXPECT_TRUE(pad->vibration.running);
    EXPECT_FLOAT_EQ(pad->vibration.intensity, 0.5f);
    ActiveDevice::StopVibration();
    EXPECT_FALSE(pad->vibration.running);
    TouchManager* touch = vexrt::New<TouchManager>();
    EXPECT_FALSE(touch->get_IsTouchInputInUse());
    host::input::NoteTouchInput();
    EXPECT_TRUE(touch->get_IsTouchInputInUse());
}

TEST(ActionInputModuleRepeat, AHeldMoveRepeatsAfterTheDelayAtTheRateAndAReleaseStartsAfresh)
{
    auto* module = vexrt::New<ActionInputModule>();
    module->Ctor();
    ASSERT_EQ(module->repeatDelay, 0.5f);
    ASSERT_EQ(module->repeatRate, 0.1f);
    // Times are the unscaled clock's, in seconds; true where a move event is sent.
    const std::pair<float, bool> frames[] = {{0.0f, true}, {0.3f, false}, {0.49f, false}, {0.5f, true}, {0.55f, false}, {0.6f, true}, {0.71f, true}, {0.76f, false}};
    for (const auto& [now, sent] : frames)
        EXPECT_EQ(module->MoveDue(true, now), sent) << now;
    EXPECT_FALSE(module->MoveDue(false, 0.8f));
    EXPECT_TRUE(module->MoveDue(true, 0.81f)) << "entering again sends at once";
    EXPECT_FALSE(module->MoveDue(true, 1.0f)) << "and waits the delay again";
}
