#include "Managed/Engine/TouchScreenKeyboard.h"

namespace VexalEngine
{
namespace
{
[[noreturn]] void RaiseSelectionOutOfRange()
{
    vexrt::Raise(vexrt::CreateArgumentException(vexrt::ClassOf<vexrt::ArgumentOutOfRangeException>(), "Selection is out of range.", "value"));
}
} // namespace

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

void TouchScreenKeyboard::set_selection(RangeInt value)
{
    if (value.start < 0 || value.length < 0)
        RaiseSelectionOutOfRange();
    vexrt::String* text = get_text();
    if (!text)
        vexrt::RaiseNullReference();
    // Summed wide: a start near the top of the range must not wrap past the check.
    if (int64_t(value.start) + int64_t(value.length) > int64_t(text->Length()))
        RaiseSelectionOutOfRange();
    icalls::TouchScreenKeyboard_SetSelection(value.start, value.length);
}
} // namespace VexalEngine
