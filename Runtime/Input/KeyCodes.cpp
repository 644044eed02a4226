#include "Runtime/Input/KeyCodes.h"
#include <cstdio>
#include <cstring>
#include <string_view>
#include "Runtime/Memory/MemoryMacros.h"
#include "Runtime/Utilities/HashMap.h"

namespace
{
struct KeyNameTable
{
    char names[kKeyCodeCount][24] = {};

    KeyNameTable()
    {
        static const struct
        {
            int32_t code;
            const char* name;
        } kNamed[] = {
            {8, "backspace"},
            {9, "tab"},
            {12, "clear"},
            {13, "return"},
            {19, "pause"},
            {27, "escape"},
            {32, "space"},
            {127, "delete"},
            {266, "[.]"},
            {267, "[/]"},
            {268, "[*]"},
            {269, "[-]"},
            {270, "[+]"},
            {271, "enter"},
            {272, "equals"},
            {273, "up"},
            {274, "down"},
            {275, "right"},
            {276, "left"},
            {277, "insert"},
            {278, "home"},
            {279, "end"},
            {280, "page up"},
            {281, "page down"},
            {300, "numlock"},
            {301, "caps lock"},
            {302, "scroll lock"},
            {303, "right shift"},
            {304, "left shift"},
            {305, "right ctrl"},
            {306, "left ctrl"},
            {307, "right alt"},
            {308, "left alt"},
            {309, "right cmd"},
            {310, "left cmd"},
            {311, "left super"},
            {312, "right super"},
            {313, "alt gr"},
            {314, "compose"},
            {315, "help"},
            {316, "print screen"},
            {317, "sys req"},
            {318, "break"},
            {319, "menu"},
            {320, "power"},
            {321, "euro"},
            {322, "undo"},
        };
        for (const auto& entry : kNamed)
            std::snprintf(names[entry.code], sizeof(names[0]), "%s", entry.name);
        for (int32_t c = 33; c <= 126; ++c)
            if (c <= 64 || c >= 91)
                names[c][0] = char(c);
        for (int32_t i = 0; i < 96; ++i)
            std::snprintf(names[160 + i], sizeof(names[0]), "world %d", i);
        for (int32_t i = 0; i < 10; ++i)
            std::snprintf(names[256 + i], sizeof(names[0]), "[%d]", i);
        for (int32_t i = 0; i < 15; ++i)
            std::snprintf(names[282 + i], sizeof(names[0]), "f%d", i + 1);
        for (int32_t i = 0; i < kMouseButtonCount; ++i)
            std::snprintf(names[kMouseButton0KeyCode + i], sizeof(names[0]), "mouse %d", i);
        for (int32_t b = 0; b < kJoystickButtonsPerRow; ++b)
            std::snprintf(names[kJoystickButton0KeyCode + b], sizeof(names[0]), "joystick button %d", b);
        for (int32_t row = 1; row < kJoystickRowCount; ++row)
            for (int32_t b = 0; b < kJoystickButtonsPerRow; ++b)
                std::snprintf(names[JoystickButtonKeyCode(row, b)], sizeof(names[0]), "joystick %d button %d", row, b);
    }
};

const KeyNameTable& GetKeyNameTable()
{
    static const KeyNameTable table;
    return table;
}

typedef core::hash_map<std::string_view, int32_t, core::hash<core::string>> KeyNameMap;
KeyNameMap* s_KeyNameToCode = nullptr;
}

const char* KeyCodeToKeyName(int32_t code)
{
    if (code < 0 || code >= kKeyCodeCount)
        return "";
    return GetKeyNameTable().names[code];
}

int32_t KeyNameToKeyCode(const char* name)
{
    if (name == nullptr || name[0] == '\0')
        return 0;
    const std::string_view key(name);
    if (s_KeyNameToCode != nullptr)
    {
        auto it = s_KeyNameToCode->find(key);
        return it == s_KeyNameToCode->end() ? 0 : it->second;
    }
    // Before the class initialisation (tools, early start-up): scan the table.
    const KeyNameTable& table = GetKeyNameTable();
    for (int32_t code = 1; code < kKeyCodeCount; ++code)
        if (key == table.names[code])
            return code;
    return 0;
}

int32_t JoystickButtonKeyCode(int32_t row, int32_t button)
{
    if (row < 0 || row >= kJoystickRowCount || button < 0 || button >= kJoystickButtonsPerRow)
        return 0;
    return kJoystickButton0KeyCode + kJoystickButtonsPerRow * row + button;
}

void InitializeKeyNameMap()
{
    if (s_KeyNameToCode != nullptr)
        return;
    s_KeyNameToCode = VX_NEW(KeyNameMap, kMemResource, kMemResource);
    const KeyNameTable& table = GetKeyNameTable();
    for (int32_t code = 0; code < kKeyCodeCount; ++code)
        if (table.names[code][0] != '\0')
            s_KeyNameToCode->insert(std::string_view(table.names[code]), code);
}

void CleanupKeyNameMap()
{
    VX_DELETE(s_KeyNameToCode, kMemResource);
    s_KeyNameToCode = nullptr;
}
