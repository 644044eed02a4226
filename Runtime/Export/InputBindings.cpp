#include "Runtime/Export/InputBindings.h"
#include <atomic>
#include "Runtime/Export/IPlatformKeyboard.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/InputPlatform.h"
#include "Runtime/Input/KeyCodes.h"
#include "Runtime/Memory/MemoryMacros.h"

namespace
{
constexpr int32_t kFirstMouseButtonKey = 323;
constexpr uint32_t kMouseButtonCount = 7;

int32_t CheckedKeyCode(int32_t key)
{
    if (key < 0 || key >= kKeyCodeCount)
        Scripting::RaiseArgumentException("Invalid KeyCode enum.");
    return key;
}

// The button is compared unsigned, so -1 is refused too.
int32_t MouseButtonKey(int32_t button)
{
    if (uint32_t(button) >= kMouseButtonCount)
        Scripting::RaiseArgumentException("Invalid mouse button index.");
    return kFirstMouseButtonKey + button;
}

// The keyboard of a guarded call: the managed keyboard and its native handle must exist.
ScreenKeyboard& RequireKeyboard(ScriptingObjectPtr self) { return *RequireNativeHandle<ScreenKeyboard>(self); }
// The platform keyboard once one was opened, else null.
IPlatformKeyboard* OpenedKeyboard()
{
    IPlatformKeyboard* keyboard = gPlatformKeyboard.Get();
    return keyboard && keyboard->Exists() ? keyboard : nullptr;
}
std::atomic<int32_t> s_LiveKeyboards{0}; // finalisers release keyboards on their own thread
} // namespace

Slot<const ScriptInputServices> gScriptInputServices("ScriptInputServices");
Slot<IPlatformKeyboard> gPlatformKeyboard("IPlatformKeyboard");

ScreenKeyboard::ScreenKeyboard(const core::string& text, int32_t keyboardType, bool autocorrection, bool multiline, bool secure, bool alert,
                               const core::string& placeholder, int32_t characterLimit)
    : m_KeyboardType(keyboardType), m_Placeholder(placeholder), m_CharacterLimit(characterLimit)
{
    ++s_LiveKeyboards;
    if (IPlatformKeyboard* keyboard = gPlatformKeyboard.Get())
        keyboard->Open(text, keyboardType, autocorrection, multiline, secure, alert, placeholder, characterLimit);
}

ScreenKeyboard::~ScreenKeyboard() { --s_LiveKeyboards; }

int32_t ScreenKeyboard::GetLiveCount() { return s_LiveKeyboards; }

void ScreenKeyboard::SetCharacterLimit(int32_t limit)
{
    m_CharacterLimit = limit;
    if (IPlatformKeyboard* keyboard = gPlatformKeyboard.Get())
        keyboard->SetCharacterLimit(limit);
}

core::string ScreenKeyboard::GetText() const { return gPlatformKeyboard.Get() ? gPlatformKeyboard.Get()->GetText() : core::string(); }

void ScreenKeyboard::SetText(const core::string& text)
{
    if (IPlatformKeyboard* keyboard = gPlatformKeyboard.Get())
        keyboard->SetText(text);
}

bool ScreenKeyboard::IsActive() const { return OpenedKeyboard() && OpenedKeyboard()->IsActive(); }

void ScreenKeyboard::SetActive(bool active)
{
    IPlatformKeyboard* keyboard = OpenedKeyboard();
    if (!keyboard)
        return;
    if (active)
        keyboard->Show();
    else
        keyboard->LoseFocus();
}

int32_t ScreenKeyboard::GetStatus() const { return OpenedKeyboard() ? OpenedKeyboard()->GetStatus() : 2; }

namespace InputBindings
{
ScriptingBool GetKeyInt(int32_t key) { return GetInputManager().GetKey(CheckedKeyCode(key)); }

ScriptingBool GetKeyString(ScriptingStringPtr name)
{
    ICallStringUTF8 text(name);
    int32_t code = KeyNameToKeyCode(text.c_str());
    if (code <= 0)
        Scripting::RaiseArgumentException("Input Key named: %s is unknown", text.c_str());
    return GetInputManager().GetKey(code);
}

ScriptingBool GetKeyDownInt(int32_t key) { return GetInputManager().GetKeyDown(CheckedKeyCode(key)); }

float GetAxis(ScriptingStringPtr axisName)
{
    ICallStringUTF8 name(axisName);
    return GetInputManager().GetAxis(name.c_str());
}
float GetAxisRaw(ScriptingStringPtr axisName)
{
    ICallStringUTF8 name(axisName);
    return GetInputManager().GetAxisRaw(name.c_str());
}
ScriptingBool GetButtonDown(ScriptingStringPtr buttonName)
{
    ICallStringUTF8 name(buttonName);
    return GetInputManager().GetButtonDown(name.c_str());
}

ScriptingBool GetMouseButton(int32_t button) { return GetInputManager().GetKey(MouseButtonKey(button)); }
ScriptingBool GetMouseButtonDown(int32_t button) { return GetInputManager().GetKeyDown(MouseButtonKey(button)); }
ScriptingBool GetMouseButtonUp(int32_t button) { return GetInputManager().GetKeyUp(MouseButtonKey(button)); }

ScriptingArrayPtr GetJoystickNames()
{
    dynamic_array<core::string> names(kMemTempAlloc);
    const ScriptInputServices& input = GetScriptInputServices();
    auto* name = input.controllerName;
    int32_t controllers = input.controllerCount && name ? input.controllerCount() : 0;
    for (int32_t i = 0; i < controllers; ++i)
        names.push_back(name(i));
    for (const core::string& name : ::GetJoystickNames().GetNames())
        names.push_back(name);
    return StringVectorToScriptingArray(names);
}

void GetTouch_Injected(int32_t index, ScriptingTouch* ret)
{
    if (index < 0 || index >= get_touchCount())
        Scripting::RaiseArgumentException("Index out of bounds.");
    auto* touch = GetScriptInputServices().touch;
    if (!touch || !touch(index, *ret))
        Scripting::RaiseArgumentException("Internal error.");
}

void get_mousePosition_Injected(Vector3f* ret)
{
    const Vector2f& position = GetInputManager().GetMousePosition();
    *ret = Vector3f(position.x, position.y, 0.0f);
}
void get_mouseScrollDelta_Injected(Vector2f* ret) { *ret = GetInputManager().GetMouseScrollDelta(); }
int32_t get_imeCompositionMode() { return GetInputManager().GetIMECompositionMode(); }
void set_imeCompositionMode(int32_t value) { GetInputManager().SetIMECompositionMode(value); }
ScriptingStringPtr get_compositionString() { return ScriptingStringFromCoreString(GetInputManager().GetCompositionString()); }
void get_compositionCursorPos_Injected(Vector2f* ret) { *ret = GetInputManager().GetCompositionCursorPos(); }
void set_compositionCursorPos_Injected(const Vector2f* value) { GetInputManager().SetCompositionCursorPos(*value); }
ScriptingBool get_mousePresent() { return 0; }
int32_t get_touchCount()
{
    auto* count = GetScriptInputServices().touchCount;
    return count ? count() : 0;
}
ScriptingBool get_touchSupported() { return 1; }
int32_t GetGyroInternal() { return 0; }
} // namespace InputBindings

namespace GyroscopeBindings
{
void attitude_Internal_Injected(int32_t, Quaternionf* ret)
{
    *ret = Quaternionf();
    if (auto* attitude = GetScriptInputServices().motionAttitude)
        attitude(*ret);
}
} // namespace GyroscopeBindings

namespace TouchScreenKeyboardBindings
{
void* TouchScreenKeyboard_InternalConstructorHelper(TouchScreenKeyboardArguments* arguments, ScriptingStringPtr text, ScriptingStringPtr textPlaceholder)
{
    ICallStringUTF8 utf8(text), placeholder(textPlaceholder);
    return VX_NEW(ScreenKeyboard, kMemInput, utf8.EnsureConverted(), arguments->keyboardType, arguments->autocorrection != 0, arguments->multiline != 0,
                  arguments->secure != 0, arguments->alert != 0, placeholder.EnsureConverted(), arguments->characterLimit);
}

void Internal_Destroy(void* ptr)
{
    ScreenKeyboard* keyboard = static_cast<ScreenKeyboard*>(ptr);
    VX_DELETE(keyboard, kMemInput);
}

ScriptingStringPtr get_text(ScriptingObjectPtr self) { return ScriptingStringFromCoreString(RequireKeyboard(self).GetText()); }

void set_text(ScriptingObjectPtr self, ScriptingStringPtr value)
{
    ScreenKeyboard& keyboard = RequireKeyboard(self);
    ICallStringUTF8 text(value);
    keyboard.SetText(text.EnsureConverted());
}

void set_hideInput(ScriptingBool value)
{
    if (IPlatformKeyboard* keyboard = gPlatformKeyboard.Get())
        keyboard->SetHideInput(ScriptingBoolToBool(value));
}

ScriptingBool get_active(ScriptingObjectPtr self) { return RequireKeyboard(self).IsActive(); }
void set_active(ScriptingObjectPtr self, ScriptingBool value) { RequireKeyboard(self).SetActive(ScriptingBoolToBool(value)); }
int32_t get_status(ScriptingObjectPtr self) { return RequireKeyboard(self).GetStatus(); }
void set_characterLimit(ScriptingObjectPtr self, int32_t value) { RequireKeyboard(self).SetCharacterLimit(value); }

void GetSelection(int32_t* start, int32_t* length)
{
    *start = 0;
    *length = 0;
    if (IPlatformKeyboard* keyboard = OpenedKeyboard())
        keyboard->GetSelection(*start, *length);
}

void SetSelection(int32_t start, int32_t length)
{
    if (IPlatformKeyboard* keyboard = OpenedKeyboard())
        keyboard->SetSelection(start, length);
}
} // namespace TouchScreenKeyboardBindings

namespace NotificationHelperBindings
{
void DestroyLocal(void* target)
{
    if (auto* destroy = GetScriptInputServices().destroyLocalNotification; target && destroy)
        destroy(target);
}
void DestroyRemote(void* target)
{
    if (auto* destroy = GetScriptInputServices().destroyRemoteNotification; target && destroy)
        destroy(target);
}
} // namespace NotificationHelperBindings
