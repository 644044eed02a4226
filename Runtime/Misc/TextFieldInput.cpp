#include "Runtime/Misc/TextFieldInput.h"

Slot<bool()> gTextFieldInputFocused("TextFieldInputFocused");
