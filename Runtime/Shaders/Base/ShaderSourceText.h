#pragma once
// Small text helpers for shader source and reflection names: the bodies of the conditional
// blocks a define opens, array parameter names, and struct-member parameter names.
#include <cstddef>
#include "Runtime/Utilities/CoreString.h"

// The bodies of every "#ifdef <name>" ... matching "#endif" block of the source, one after the
// other. With `rest`, the source outside those blocks goes there (the character right after
// each closing "#endif", normally its line break, is dropped).
core::string ExtractIfdefBlocks(const char* name, const char* source, core::string* rest = nullptr);

// Whether a reflected parameter is an array: its name ends in "[0]" (written to
// `endsWithFirstElement` when given) or its array size is above 1.
bool IsArrayParameterName(const char* name, size_t length, int arraySize, bool* endsWithFirstElement = nullptr);

// Splits "lights[2].color" (struct lights, member color, index 2) or "lightsArray.color"
// (struct lightsArray, index 0). False when the name is no struct member; true otherwise,
// and `error` says when the name could not be split (nested arrays, an unreadable index).
bool ParseStructParameterName(const char* name, core::string& structName, core::string& memberName, int& index, core::string& error);
