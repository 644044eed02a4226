#pragma once
// The classic input model's key codes 0-669 and their names ("a", "left shift",
// "joystick 3 button 7", ...), with lookups in both directions.
#include <cstdint>

enum : int32_t
{
    kKeyCodeCount = 670,
    kMouseButton0KeyCode = 323,
    kMouseButtonCount = 7,
    kJoystickButton0KeyCode = 330,
    kJoystickButtonsPerRow = 20,
    kJoystickRowCount = 17, // row 0 is any joystick
};

// The table entry below 670, else "".
const char* KeyCodeToKeyName(int32_t code);
// 0 for the empty name and for names not in the table; case-sensitive.
int32_t KeyNameToKeyCode(const char* name);
// 330 + 20 x row + button for row 0-16 and button 0-19, else 0.
int32_t JoystickButtonKeyCode(int32_t row, int32_t button);

// Build and free the name-to-code map (class init and clean-up of the input manager).
void InitializeKeyNameMap();
void CleanupKeyNameMap();
