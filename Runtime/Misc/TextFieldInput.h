#pragma once
// Whether a text field holds the keyboard input now; the shell's keyboard installs the
// answer, and without it no text field ever has the input.
#include "Runtime/Utilities/Slot.h"

extern Slot<bool()> gTextFieldInputFocused;
