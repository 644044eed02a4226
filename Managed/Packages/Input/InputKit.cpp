#include "Managed/Packages/Input/InputKit.h"
#include <memory>
#include <string>
#include <vector>
#include "Host/Input/InputKit.h"
#include "Host/ManagedRuntime/CoreLib/List.h"
#include "Host/ManagedRuntime/Handles.h"
#include "Managed/Engine/Debug.h"
#include "Runtime/Application/PlayerLoopCallbackTable.h"
#include "Runtime/Misc/ModuleRegistry.h"

namespace kit = host::input::kit;

namespace InputKit
{
namespace
{
// The native sets, by the managed set's number less one. Slots are never reused: a set whose
// slot the clean-up emptied stays unusable.
std::vector<std::unique_ptr<kit::ActionSet>>& NativeSets()
{
    static std::vector<std::unique_ptr<kit::ActionSet>> sets;
    return sets;
}

std::string Utf8(const vexrt::String* text)
{
    if (!text)
        return "";
    std::string out(vexrt::StringToUTF8(text, nullptr, 0), '\0');
    vexrt::StringToUTF8(text, out.data(), out.size() + 1);
    return out;
}

kit::ActionSet& NativeOf(ActionSet* set)
{
    if (!set)
        vexrt::RaiseNullReference();
    std::vector<std::unique_ptr<kit::ActionSet>>& sets = NativeSets();
    if (set->native == 0)
    {
        sets.push_back(std::make_unique<kit::ActionSet>());
        set->native = int32_t(sets.size());
        set->actions = vexrt::List<Action*>::Create();
    }
    kit::ActionSet* native = sets.size() >= size_t(set->native) ? sets[size_t(set->native) - 1].get() : nullptr;
    if (!native)
        vexrt::Raise<vexrt::InvalidOperationException>("The input kit has been cleaned up");
    return *native;
}

kit::Action& NativeOf(Action* action)
{
    if (!action)
        vexrt::RaiseNullReference();
    return *NativeOf(action->set).Actions()[size_t(action->index)];
}

Binding* Make(const kit::Binding& native)
{
    auto* binding = vexrt::New<Binding>();
    binding->kind = native.kind;
    binding->code = native.code;
    return binding;
}

kit::Binding NativeOf(const Binding* binding) { return binding ? kit::Binding{kit::Binding::Kind(binding->kind), binding->code} : kit::Binding{}; }

// The filter of a set's listen options, asked from the kit's update.
bool AskFilter(const std::shared_ptr<vexrt::Handle<ActionSet>>& held, kit::Action& native, const kit::Binding& found)
{
    ActionSet* set = held->Get();
    BindingFilter* filter = set && set->listenOptions ? set->listenOptions->onBindingFound : nullptr;
    if (!filter)
        return true;
    const std::vector<std::unique_ptr<kit::Action>>& list = native.Set().Actions();
    for (size_t i = 0; i < list.size(); ++i)
        if (list[i].get() == &native)
            try
            {
                return filter->Invoke(set->actions->get_Item(int32_t(i)), Make(found));
            }
            catch (const vexrt::ManagedException& e)
            {
                VexalEngine::Debug::LogException(e.Get());
                return false;
            }
    return false;
}

void UpdateKit() { kit::UpdateInputKit(); }

const ModuleSpec kInputKitModuleSpec{};
} // namespace

Binding* Binding::Key(int32_t key) { return Make(kit::Binding::OfKey(key)); }
Binding* Binding::Control(int32_t controlType) { return Make(kit::Binding::OfControl(controlType)); }
vexrt::String* Binding::get_Name() { return vexrt::NewStringUTF8(kit::BindingName(NativeOf(this)).c_str()); }
bool Binding::Equals(vexrt::Object* other)
{
    Binding* binding = other && other->GetClass() == vexrt::ClassOf<Binding>() ? static_cast<Binding*>(other) : nullptr; // a sealed class
    return binding && NativeOf(binding) == NativeOf(this);
}
bool Binding::op_Equality(Binding* a, Binding* b) { return a == b || (a && b && NativeOf(a) == NativeOf(b)); }

ListenOptions* ListenOptions::Make()
{
    auto* options = vexrt::New<ListenOptions>();
    const kit::ListenOptions defaults;
    options->allowDuplicates = defaults.allowDuplicates;
    options->keepReplacedBinding = defaults.keepReplacedBinding;
    options->acceptModifierKeys = defaults.acceptModifierKeys;
    return options;
}

vexrt::String* Action::get_Name() { return vexrt::NewStringUTF8(NativeOf(this).Name().c_str()); }
void Action::AddDefaultKeyBinding(int32_t key) { NativeOf(this).AddBinding(kit::Binding::OfKey(key)); }
void Action::AddDefaultControlBinding(int32_t controlType) { NativeOf(this).AddBinding(kit::Binding::OfControl(controlType)); }
vexrt::ArrayOf<Binding*>* Action::get_Bindings()
{
    const std::vector<kit::Binding>& bindings = NativeOf(this).Bindings();
    auto* out = vexrt::ArrayOf<Binding*>::New(int32_t(bindings.size()));
    for (size_t i = 0; i < bindings.size(); ++i)
        out->Elements()[i] = Make(bindings[i]);
    return out;
}
void Action::ListenForBindingReplacing(Binding* binding) { NativeOf(this).ListenForBindingReplacing(NativeOf(binding)); }
void Action::StopListeningForBinding() { NativeOf(this).StopListening(); }
bool Action::get_IsListeningForBinding() { return NativeOf(this).IsListening(); }
float Action::get_Value() { return NativeOf(this).Value(); }
bool Action::get_IsPressed() { return NativeOf(this).IsPressed(); }
bool Action::get_WasPressed() { return NativeOf(this).WasPressed(); }
bool Action::get_WasReleased() { return NativeOf(this).WasReleased(); }

float OneAxisAction::get_Value()
{
    if (!negative || !positive)
        vexrt::RaiseNullReference();
    return positive->get_Value() - negative->get_Value();
}

Action* ActionSet::CreateAction(vexrt::String* name)
{
    kit::ActionSet& native = NativeOf(this);
    native.CreateAction(Utf8(name));
    auto* action = vexrt::New<Action>();
    action->set = this;
    action->index = actions->get_Count();
    actions->Add(action);
    return action;
}

OneAxisAction* ActionSet::CreateOneAxisAction(Action* negative, Action* positive)
{
    auto* axis = vexrt::New<OneAxisAction>();
    axis->negative = negative;
    axis->positive = positive;
    return axis;
}

TwoAxisAction* ActionSet::CreateTwoAxisAction(Action* left, Action* right, Action* down, Action* up)
{
    auto* axes = vexrt::New<TwoAxisAction>();
    axes->x = CreateOneAxisAction(left, right);
    axes->y = CreateOneAxisAction(down, up);
    return axes;
}

void ActionSet::set_ListenOptions(ListenOptions* options)
{
    kit::ActionSet& native = NativeOf(this);
    listenOptions = options;
    native.listenOptions = kit::ListenOptions();
    if (!options)
        return;
    native.listenOptions.allowDuplicates = options->allowDuplicates;
    native.listenOptions.keepReplacedBinding = options->keepReplacedBinding;
    native.listenOptions.acceptModifierKeys = options->acceptModifierKeys;
    auto held = std::make_shared<vexrt::Handle<ActionSet>>(this, vexrt::HandleType::Weak);
    native.listenOptions.filter = [held](kit::Action& action, const kit::Binding& found) { return AskFilter(held, action, found); };
}

vexrt::String* ActionSet::Save() { return vexrt::NewStringUTF8(NativeOf(this).Save().c_str()); }
void ActionSet::Load(vexrt::String* text) { NativeOf(this).Load(Utf8(text)); }

void ActiveDevice::Vibrate(float intensity) { kit::GetActiveDevice().Vibrate(intensity); }
void ActiveDevice::StopVibration() { kit::GetActiveDevice().StopVibration(); }

bool TouchManager::get_IsTouchInputInUse() { return kit::IsTouchInputInUse(); }

void StartInputKit()
{
    kit::ResetInputKit();
    GetPlayerLoopCallbacks().Slot(PlayerLoopSystem::PreUpdate_NewInputUpdate) = &UpdateKit;
}

void CleanUpInputKit()
{
    PlayerLoopUpdateFunction*& slot = GetPlayerLoopCallbacks().Slot(PlayerLoopSystem::PreUpdate_NewInputUpdate);
    if (slot == &UpdateKit)
        slot = nullptr;
    for (std::unique_ptr<kit::ActionSet>& set : NativeSets())
        set.reset();
}
} // namespace InputKit

VX_REGISTER_MODULE(InputKit)
{
    RegisterModule(
        registry, &InputKit::kInputKitModuleSpec, [] {}, &InputKit::StartInputKit, &InputKit::CleanUpInputKit);
}

VX_INPUT_KIT_SHARED_INSTANCES(VX_DESCRIBE_INSTANCE)
