#pragma once
// The hardware keyboard as the view's key commands: a table of held keys released a
// moment after their last repeated command, reported to the legacy input manager.
#include <cstdint>
#include <map>
#include <string>
#include <vector>
#include "Runtime/Utilities/TestHook.h"

// The platform's named key-command inputs.
extern const char* const kKeyInputUpArrow;
extern const char* const kKeyInputDownArrow;
extern const char* const kKeyInputLeftArrow;
extern const char* const kKeyInputRightArrow;
extern const char* const kKeyInputEscape;

struct KeyCommand
{
    std::string input;
    uint32_t modifierFlags;
    bool operator==(const KeyCommand&) const = default;
};

// Seconds on a clock that only moves forward; the main run loop's clock unless set.
typedef double KeyboardClock();
extern TestHook<KeyboardClock> gKeyboardClockHook;

const std::vector<KeyCommand>& createKeyboard();
// No commands while the on-screen keyboard is being edited (status 0).
const std::vector<KeyCommand>* keyCommands();
bool isValidCodeForButton(int32_t code);
void handleCommand(const KeyCommand& command);
// A keyboard that sends key-ups lets the command's key go at once, not 0.5 s after its last command.
void releaseCommand(const KeyCommand& command);
void processKeyboard();
// Keys held now, with the time of their latest command.
const std::map<int32_t, double>& GetHeldKeys();
void ResetHardwareKeyboard();

void ReportKeyState(int32_t code, bool pressed);
void ReportLegacyKeyState(int32_t code, bool pressed);
void SetKeyStateAndQueueKeyEvent(int32_t code, bool pressed);
int32_t KeyCodeFromName(const char* name);

// Whether the legacy input manager is on (the player setting read at start-up).
bool IsLegacyInputManagerEnabled();
