// The input kit's managed classes (image "InputKit.dll"): action sets, actions and axes,
// bindings, listen options, the active device's rumble and the touch manager, over the kit's
// native core in Host/Input.
#pragma once
#include "Host/ManagedRuntime/CoreLib/List.h"
#include "Host/ManagedRuntime/Delegates.h"
#include "Host/ManagedRuntime/ManagedRuntime.h"
#include "Managed/Engine/MonoBehaviour.h"
#include "Managed/Engine/Vector.h"

namespace InputKit
{
namespace FieldAttr = vexrt::FieldAttr;
namespace MethodAttr = vexrt::MethodAttr;
namespace TypeAttr = vexrt::TypeAttr;
// The kit's references are checked, as scripts' are: a null one raises NullReferenceException.
inline constexpr bool kVxCheckedReferences = true;

// A key (kind 1, the kit's key number) or a controller control (kind 2, its control type).
#define VX_MEMBERS_Binding(F, S, M, X) \
    F(int32_t, kind, FieldAttr::Public | FieldAttr::InitOnly) \
    F(int32_t, code, FieldAttr::Public | FieldAttr::InitOnly) \
    M("Key", &Binding::Key, MethodAttr::Public | MethodAttr::Static) \
    M("Control", &Binding::Control, MethodAttr::Public | MethodAttr::Static) \
    M("get_Name", &Binding::get_Name, MethodAttr::Public | MethodAttr::SpecialName) \
    M("Equals", &Binding::Equals, MethodAttr::Public | MethodAttr::Virtual) \
    M("op_Equality", &Binding::op_Equality, MethodAttr::Public | MethodAttr::Static | MethodAttr::SpecialName) \
    M("op_Inequality", &Binding::op_Inequality, MethodAttr::Public | MethodAttr::Static | MethodAttr::SpecialName)
class Binding : public vexrt::Object
{
    VX_CLASS(Binding, vexrt::Object, "InputKit", "Binding", "InputKit.dll", TypeAttr::Public | TypeAttr::Sealed)
    // A combination of one key.
    static Binding* Key(int32_t key);
    static Binding* Control(int32_t controlType);
    vexrt::String* get_Name();
    bool Equals(vexrt::Object* other) override;
    int32_t GetHashCode() override { return kind * 1024 + code; }
    static bool op_Equality(Binding* a, Binding* b);
    static bool op_Inequality(Binding* a, Binding* b) { return !op_Equality(a, b); }
};

class Action;
// Sees each binding found while listening; may stop the listening; answers whether to take it.
using BindingFilter = vexrt::Func<bool(Action*, Binding*)>;

#define VX_MEMBERS_ListenOptions(F, S, M, X) \
    F(bool, allowDuplicates, FieldAttr::Public) \
    F(bool, keepReplacedBinding, FieldAttr::Public) \
    F(bool, acceptModifierKeys, FieldAttr::Public) \
    F(BindingFilter*, onBindingFound, FieldAttr::Public)
// How listening takes a binding: a binding another action has, added beside the replaced one,
// a modifier key alone; and the filter.
class ListenOptions : public vexrt::Object
{
    VX_CLASS(ListenOptions, vexrt::Object, "InputKit", "ListenOptions", "InputKit.dll", TypeAttr::Public)
    static ListenOptions* Make();
};

class ActionSet;
#define VX_MEMBERS_Action(F, S, M, X) \
    F(ActionSet*, set, FieldAttr::Private | FieldAttr::InitOnly) \
    F(int32_t, index, FieldAttr::Private | FieldAttr::InitOnly) \
    M("get_Name", &Action::get_Name, MethodAttr::Public | MethodAttr::SpecialName) \
    M("AddDefaultKeyBinding", &Action::AddDefaultKeyBinding, MethodAttr::Public) \
    M("AddDefaultControlBinding", &Action::AddDefaultControlBinding, MethodAttr::Public) \
    M("get_Bindings", &Action::get_Bindings, MethodAttr::Public | MethodAttr::SpecialName) \
    M("ListenForBindingReplacing", &Action::ListenForBindingReplacing, MethodAttr::Public) \
    M("StopListeningForBinding", &Action::StopListeningForBinding, MethodAttr::Public) \
    M("get_IsListeningForBinding", &Action::get_IsListeningForBinding, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_Value", &Action::get_Value, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_IsPressed", &Action::get_IsPressed, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_WasPressed", &Action::get_WasPressed, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_WasReleased", &Action::get_WasReleased, MethodAttr::Public | MethodAttr::SpecialName)
// A named action of a set: pressed, pressed this frame, its value 0..1.
class Action : public vexrt::Object
{
    VX_CLASS(Action, vexrt::Object, "InputKit", "Action", "InputKit.dll", TypeAttr::Public | TypeAttr::Sealed)
    vexrt::String* get_Name();
    void AddDefaultKeyBinding(int32_t key);
    void AddDefaultControlBinding(int32_t controlType);
    vexrt::ArrayOf<Binding*>* get_Bindings();
    void ListenForBindingReplacing(Binding* binding);
    void StopListeningForBinding();
    bool get_IsListeningForBinding();
    float get_Value();
    bool get_IsPressed();
    bool get_WasPressed();
    bool get_WasReleased();
};

#define VX_MEMBERS_OneAxisAction(F, S, M, X) \
    F(Action*, negative, FieldAttr::Private | FieldAttr::InitOnly) \
    F(Action*, positive, FieldAttr::Private | FieldAttr::InitOnly) \
    M("get_Value", &OneAxisAction::get_Value, MethodAttr::Public | MethodAttr::SpecialName)
// -1..1: the positive action's value less the negative one's.
class OneAxisAction : public vexrt::Object
{
    VX_CLASS(OneAxisAction, vexrt::Object, "InputKit", "OneAxisAction", "InputKit.dll", TypeAttr::Public | TypeAttr::Sealed)
    float get_Value();
};

#define VX_MEMBERS_TwoAxisAction(F, S, M, X) \
    F(OneAxisAction*, x, FieldAttr::Private | FieldAttr::InitOnly) \
    F(OneAxisAction*, y, FieldAttr::Private | FieldAttr::InitOnly) \
    M("get_X", &TwoAxisAction::get_X, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_Y", &TwoAxisAction::get_Y, MethodAttr::Public | MethodAttr::SpecialName) \
    M("get_Value", &TwoAxisAction::get_Value, MethodAttr::Public | MethodAttr::SpecialName)
// x from left and right, y from down and up.
class TwoAxisAction : public vexrt::Object
{
    VX_CLASS(TwoAxisAction, vexrt::Object, "InputKit", "TwoAxisAction", "InputKit.dll", TypeAttr::Public | TypeAttr::Sealed)
    float get_X() { return x->get_Value(); }
    float get_Y() { return y->get_Value(); }
    VexalEngine::Vector2 get_Value() { return {get_X(), get_Y()}; }
};

#define VX_MEMBERS_ActionSet(F, S, M, X) \
    F(int32_t, native, FieldAttr::Private | FieldAttr::NotSerialized) \
    F(vexrt::List<Action*>*, actions, FieldAttr::Private) \
    F(ListenOptions*, listenOptions, FieldAttr::Private) \
    M("CreateAction", &ActionSet::CreateAction, MethodAttr::Public) \
    M("CreateOneAxisAction", &ActionSet::CreateOneAxisAction, MethodAttr::Public) \
    M("CreateTwoAxisAction", &ActionSet::CreateTwoAxisAction, MethodAttr::Public) \
    M("get_ListenOptions", &ActionSet::get_ListenOptions, MethodAttr::Public | MethodAttr::SpecialName) \
    M("set_ListenOptions", &ActionSet::set_ListenOptions, MethodAttr::Public | MethodAttr::SpecialName) \
    M("Save", &ActionSet::Save, MethodAttr::Public) \
    M("Load", &ActionSet::Load, MethodAttr::Public)
// A set of actions the kit updates once a frame. Its native side is made on first use and
// lives until the kit's clean-up; a set used after it raises InvalidOperationException.
class ActionSet : public vexrt::Object
{
    VX_CLASS(ActionSet, vexrt::Object, "InputKit", "ActionSet", "InputKit.dll", TypeAttr::Public)
    static ActionSet* Make() { return vexrt::New<ActionSet>(); }
    Action* CreateAction(vexrt::String* name);
    OneAxisAction* CreateOneAxisAction(Action* negative, Action* positive);
    TwoAxisAction* CreateTwoAxisAction(Action* left, Action* right, Action* down, Action* up);
    ListenOptions* get_ListenOptions() { return listenOptions; }
    // The switches are read now; the filter at each binding found.
    void set_ListenOptions(ListenOptions* options);
    vexrt::String* Save();
    // A damaged text changes nothing (the kit logs a warning).
    void Load(vexrt::String* text);
};

#define VX_MEMBERS_ActiveDevice(F, S, M, X) \
    M("Vibrate", &ActiveDevice::Vibrate, MethodAttr::Public | MethodAttr::Static) \
    M("StopVibration", &ActiveDevice::StopVibration, MethodAttr::Public | MethodAttr::Static)
// The device that took the latest input: a controller rumbles; others have no motor.
class ActiveDevice : public vexrt::Object
{
    VX_CLASS(ActiveDevice, vexrt::Object, "InputKit", "ActiveDevice", "InputKit.dll", TypeAttr::Public | TypeAttr::Abstract | TypeAttr::Sealed)
    static void Vibrate(float intensity);
    static void StopVibration();
};

#define VX_MEMBERS_TouchManager(F, S, M, X) \
    M("get_IsTouchInputInUse", &TouchManager::get_IsTouchInputInUse, MethodAttr::Public | MethodAttr::SpecialName)
// Says whether the latest input came from a touch.
class TouchManager : public VexalEngine::MonoBehaviour
{
    VX_CLASS(TouchManager, VexalEngine::MonoBehaviour, "InputKit", "TouchManager", "InputKit.dll", TypeAttr::Public)
    bool get_IsTouchInputInUse();
};

// The kit's start-up and clean-up: the update before any script's, then the sets' release.
void StartInputKit();
void CleanUpInputKit();
} // namespace InputKit

// Described once (InputKit.cpp).
#define VX_INPUT_KIT_SHARED_INSTANCES(X) \
    X(vexrt::List<InputKit::Action*>)
VX_INPUT_KIT_SHARED_INSTANCES(VX_INSTANCE_DESCRIBED_ELSEWHERE)
