#include "PlatformDependent/iPhonePlayer/iPhoneHardwareKeyboard.h"
#include <memory>
#include "Classes/ShellEngine.h"
#include "Classes/UI/iPhoneKeyboard.h"
#include "Host/App/RunLoop.h"
#include "Host/Input/InputDevices.h"
#include "Host/Input/InputScript.h"
#include "PlatformDependent/iPhonePlayer/iPhoneNewInput.h"
#include "Runtime/Input/GUIEventManager.h"
#include "Runtime/Input/InputEvent.h"
#include "Runtime/Input/InputManager.h"
#include "Runtime/Input/KeyCodes.h"

using namespace host::input;

// Private-use characters, as the platform's own arrow inputs are.
const char* const kKeyInputUpArrow = "\xEF\x9C\x80";
const char* const kKeyInputDownArrow = "\xEF\x9C\x81";
const char* const kKeyInputLeftArrow = "\xEF\x9C\x82";
const char* const kKeyInputRightArrow = "\xEF\x9C\x83";
const char* const kKeyInputEscape = "\x1b";

namespace
{
// The platform sends no key-up; a key is let go this long after its last repeat.
constexpr double kKeyReleaseSeconds = 0.5;

std::unique_ptr<std::vector<KeyCommand>> gCommands;
std::unique_ptr<std::map<int32_t, double>> gHeld;

double Now()
{
    // Wall-clock time jumps when the clock is set; held keys need a steady one.
    KeyboardClock* clock = gKeyboardClockHook.Resolve(nullptr);
    return clock ? clock() : host::app::GetMainRunLoop().Now();
}

std::map<int32_t, double>& Held()
{
    if (!gHeld)
        gHeld = std::make_unique<std::map<int32_t, double>>();
    return *gHeld;
}
} // namespace

TestHook<KeyboardClock> gKeyboardClockHook;

const std::vector<KeyCommand>& createKeyboard()
{
    auto list = std::make_unique<std::vector<KeyCommand>>();
    list->reserve(73 + 17 + 26 + 5 + 5);
    const std::string plain = std::string("1234567890-=qwertyuiop[]asdfghjkl;'") + "\\" + "`" + "zxcvbnm,./!@#$%^&*()_+{}:" + "\"" + "|<>?~" + " \t\r\b" + "\\";
    for (char c : plain)
        list->push_back({std::string(1, c), 0});
    for (char c : std::string("1234567890-=*+/.\r"))
        list->push_back({std::string(1, c), kModifierNumericPad});
    for (char c : std::string("QWERTYUIOPASDFGHJKLZXCVBNM"))
        list->push_back({std::string(1, c), kModifierShift});
    for (const char* input : {kKeyInputUpArrow, kKeyInputDownArrow, kKeyInputLeftArrow, kKeyInputRightArrow, kKeyInputEscape})
        list->push_back({input, 0});
    for (uint32_t flag : {kModifierCapsLock, kModifierShift, kModifierControl, kModifierAlternate, kModifierCommand})
        list->push_back({"", flag});
    gCommands = std::move(list);
    return *gCommands;
}

const std::vector<KeyCommand>* keyCommands()
{
    if (KeyboardGetStatus() == 0)
        return nullptr;
    if (!gCommands)
        createKeyboard();
    return gCommands.get();
}

bool isValidCodeForButton(int32_t code) { return code > 0 && code < 128; }

namespace
{
// The engine key code a command reports.
int32_t CodeOfCommand(const KeyCommand& command)
{
    int32_t code = command.input.empty() ? 0 : (int32_t)(int8_t)command.input[0];
    if (!isValidCodeForButton(code))
        code = 0;
    const uint32_t flags = command.modifierFlags;
    if (flags & kModifierCapsLock)
        code = KeyCodeFromName("caps lock");
    if (flags & kModifierShift)
        code = KeyCodeFromName("left shift");
    if (flags & kModifierControl)
        code = KeyCodeFromName("left ctrl");
    if (flags & kModifierAlternate)
        code = KeyCodeFromName("left alt");
    if (flags & kModifierCommand)
        code = KeyCodeFromName("left cmd");
    if ((flags & kModifierNumericPad) && command.input.size() == 1)
    {
        const char c = command.input[0];
        static const char kPadNames[] = "*+-./";
        if (c == '\r')
            code = KeyCodeFromName("enter");
        else if (c >= '0' && c <= '9')
            code = KeyCodeFromName(("[" + std::string(1, c) + "]").c_str());
        else if (c == '=')
            code = KeyCodeFromName("equals");
        else if (std::string(kPadNames).find(c) != std::string::npos)
            code = KeyCodeFromName(("[" + std::string(1, c) + "]").c_str());
    }
    const std::pair<const char*, const char*> named[] = {
        {kKeyInputUpArrow, "up"}, {kKeyInputDownArrow, "down"}, {kKeyInputRightArrow, "right"}, {kKeyInputLeftArrow, "left"}, {kKeyInputEscape, "escape"}};
    for (const auto& n : named)
        if (command.input == n.first)
            code = KeyCodeFromName(n.second);
    return code;
}
} // namespace

void handleCommand(const KeyCommand& command)
{
    iphone::SendNewInputText(command);
    const int32_t code = CodeOfCommand(command);
    std::map<int32_t, double>& held = Held();
    auto it = held.find(code);
    if (it != held.end())
    {
        it->second = Now();
        return;
    }
    ReportKeyState(code, true);
    held.emplace(code, Now());
}

void releaseCommand(const KeyCommand& command)
{
    if (!gHeld)
        return;
    const int32_t code = CodeOfCommand(command);
    if (gHeld->erase(code) != 0)
        ReportKeyState(code, false);
}

void processKeyboard()
{
    if (!gHeld || gHeld->empty())
        return;
    const double now = Now();
    std::vector<int32_t> released;
    for (const auto& entry : *gHeld)
        if (entry.second < now - kKeyReleaseSeconds)
            released.push_back(entry.first);
    for (int32_t code : released)
    {
        gHeld->erase(code);
        ReportKeyState(code, false);
    }
}

const std::map<int32_t, double>& GetHeldKeys() { return Held(); }

void ResetHardwareKeyboard()
{
    gHeld.reset();
    gCommands.reset();
}

bool IsLegacyInputManagerEnabled() { return !ShellAsk(GetShellEngine().getDisableOldInputManagerSupport, false); }

void ReportKeyState(int32_t code, bool pressed)
{
    GetKeyboard().SetKey(code, pressed);
    iphone::SendNewInputKey(code, pressed);
    ReportLegacyKeyState(code, pressed);
}

void ReportLegacyKeyState(int32_t code, bool pressed)
{
    if (IsLegacyInputManagerEnabled())
        SetKeyStateAndQueueKeyEvent(code, pressed);
}

void SetKeyStateAndQueueKeyEvent(int32_t code, bool pressed)
{
    InputManager* input = GetInputManagerPtr();
    if (input && code >= 0 && code < kKeyCodeCount)
        input->SetKeyState(code, pressed);
    InputEvent event(0);
    event.rawType = pressed ? InputEvent::kKeyDown : InputEvent::kKeyUp;
    event.keyCode = (uint16_t)code;
    if (code >= 1 && code <= 127)
    {
        const char* name = KeyCodeToKeyName(code);
        event.character = (int16_t)(name[0] != '\0' && name[1] == '\0' ? name[0] : code);
        if (pressed && input)
            input->AppendTypedCharacter(char(code));
    }
    else
        event.character = 0;
    GetGUIEventManager().QueueEvent(event);
}

int32_t KeyCodeFromName(const char* name) { return KeyNameToKeyCode(name); }
