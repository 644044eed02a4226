#include "Runtime/Input/InputEvent.h"
#include <cstring>

namespace
{
char* CopyName(const char* name)
{
    if (name == nullptr)
        return nullptr;
    const size_t length = std::strlen(name);
    char* copy = new char[length + 1];
    std::memcpy(copy, name, length + 1);
    return copy;
}
}

InputEvent::InputEvent(int32_t display)
    : rawType(kIgnore), mousePosition(), delta(), button(0), modifiers(0), pressure(0), clickCount(0), character(0), keyCode(0),
      displayIndex(display), commandName(nullptr), flag(false)
{
}

InputEvent::InputEvent(const InputEvent& other)
    : rawType(other.rawType), mousePosition(other.mousePosition), delta(other.delta), button(other.button), modifiers(other.modifiers),
      pressure(other.pressure), clickCount(other.clickCount), character(other.character), keyCode(other.keyCode),
      displayIndex(other.displayIndex), commandName(CopyName(other.commandName)), flag(other.flag)
{
}

InputEvent& InputEvent::operator=(const InputEvent& other)
{
    if (this == &other)
        return *this;
    rawType = other.rawType;
    mousePosition = other.mousePosition;
    delta = other.delta;
    button = other.button;
    modifiers = other.modifiers;
    pressure = other.pressure;
    clickCount = other.clickCount;
    character = other.character;
    keyCode = other.keyCode;
    displayIndex = other.displayIndex;
    flag = other.flag;
    SetCommandName(other.commandName);
    return *this;
}

InputEvent::~InputEvent() { delete[] commandName; }

void InputEvent::SetCommandName(const char* name)
{
    // Copy before freeing: `name` may be our own buffer.
    char* copy = CopyName(name);
    delete[] commandName;
    commandName = copy;
}
