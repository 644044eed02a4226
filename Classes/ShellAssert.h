#pragma once
// The platform's assertion handler for the shell's programming errors: reports the
// failure with its file and line and carries on, as a release build does.
#include <functional>

void ShellAssertionFailure(const char* file, int line, const char* message);
// Tests watch the reports; null restores printing only.
void SetShellAssertionObserver(std::function<void(const char* file, int line, const char* message)> observer);

// Writes the text to standard output as it stands (the shell's own progress lines).
void ShellPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));
