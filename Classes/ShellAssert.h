#pragma once
// The platform's assertion handler for the shell's programming errors: reports the
// failure with its file and line and carries on, as a release build does.
#include "Runtime/Utilities/TestHook.h"

void ShellAssertionFailure(const char* file, int line, const char* message);
// Tests watch the reports; empty, the reports are only printed.
extern TestHook<void(const char* file, int line, const char* message)> gShellAssertionObserverHook;

// Writes the text to the console as it stands (the shell's own progress lines).
void ShellPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
