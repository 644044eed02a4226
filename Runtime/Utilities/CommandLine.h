#pragma once
// The process arguments as the player received them, and the switches decoded
// from them at start-up (batch mode, test and automated runs, stack-trace modes).
#include "Runtime/Utilities/CoreString.h"
#include "Runtime/Utilities/DynamicArray.h"

// Stores the arguments and decodes the start-up switches.
void ParseCommandLine(int argc, const char* const* argv);

// True when some argument (the program path included) is "-" + name, ignoring ASCII case.
bool IsCommandLineFlagSet(const char* name);

// The arguments after the first "-name" (ignoring case), up to the next switch
// or the first empty argument.
dynamic_array<core::string> GetCommandLineValues(const char* name);
// The first of those values, or an empty string.
core::string GetCommandLineValue(const char* name);

// A switch is "-" followed by a byte that is not a decimal digit: "-" alone and
// negative numbers are values.
bool IsCommandLineSwitch(const char* argument);

// ASCII case-insensitive equality, for switch and key names.
bool CommandLineNamesEqual(const char* a, const char* b);

bool IsBatchmode();
void SetBatchmode(bool batchmode);
// True unless batch mode, an automated run or a test run is set.
bool IsInteractiveRun();
// This player always has a real device.
bool IsNullGraphicsDevice();
