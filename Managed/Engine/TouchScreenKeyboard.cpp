#include "Managed/Engine/TouchScreenKeyboard.h"

namespace VexalEngine
{
void TouchScreenKeyboard::Ctor(vexrt::String* text, TouchScreenKeyboardType keyboardType, bool autocorrection, bool multiline, bool secure, bool alert,
                               vexrt::String* textPlaceholder, int32_t characterLimit)
{
    TouchScreenKeyboard_InternalConstructorHelperArguments arguments{};
    arguments.keyboardType = uint32_t(keyboardType);
    arguments.autocorrection = autocorrection ? 1u : 0u;
    arguments.multiline = multiline ? 1u : 0u;
    arguments.secure = secure ? 1u : 0u;
    arguments.alert = alert ? 1u : 0u;
    arguments.characterLimit = characterLimit;
    m_Ptr = icalls::TouchScreenKeyboard_InternalConstructorHelper(reinterpret_cast<TouchScreenKeyboardArguments*>(&arguments), ToScripting(text),
                                                                  ToScripting(textPlaceholder));
}

TouchScreenKeyboard* TouchScreenKeyboard::Open(vexrt::String* text, TouchScreenKeyboardType keyboardType, bool autocorrection, bool multiline, bool secure,
                                               bool alert, vexrt::String* textPlaceholder, int32_t characterLimit)
{
    TouchScreenKeyboard* keyboard = vexrt::New<TouchScreenKeyboard>();
    keyboard->Ctor(text, keyboardType, autocorrection, multiline, secure, alert, textPlaceholder, characterLimit);
    return keyboard;
}
} // namespace VexalEngine
