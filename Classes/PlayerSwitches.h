#pragma once
// The player's switches as one table: the usage it prints and the switches it warns are unknown.
#include <string>

// The usage `-help` prints: the synopsis line, then each switch with its argument and summary.
std::string PlayerUsage();
// The synopsis line alone, "brellix [-bundle DIR] ... [engine switches...]".
std::string PlayerSynopsis();

// True for "-help", "--help" and "-h".
bool IsHelpSwitch(const char* argument);
// True when the argument is a switch (see IsCommandLineSwitch) that neither the host nor the engine
// reads. Names compare ignoring ASCII case, as the engine does.
bool IsUnknownSwitch(const char* argument);
// Writes "unknown switch NAME (ignored); -help lists the switches" to the console's error stream for
// each unknown switch, skipping the values of the host's switches that take one.
void WarnUnknownSwitches(int argc, const char* const* argv);
