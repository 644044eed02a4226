#pragma once
// Builds text from a format with numbered or named placeholders ("{0}.{1} {2}",
// "{name,-8:X4}") and typed arguments, each carrying its own formatting function.
#include <cstdint>
#include <string_view>
#include "Runtime/Utilities/CoreString.h"

// Appends the argument found at cell, formatted by the format text after ':'.
typedef void (*FormatArgumentFunction)(core::string& output, std::string_view format, const void* cell);

struct FormatArgumentType
{
    FormatArgumentFunction format;
    const void* reserved;
};

// A constant table per call site.
struct FormatArgumentsDescriptor
{
    uint32_t count;
    uint32_t namedMask; // bit i: argument i has a name
    const FormatArgumentType* types;
};

// A named argument's cell points at this record; its value comes first, and the
// formatting function is handed the record's address.
struct NamedFormatArgument
{
    uint64_t value[3];
    const char* name;
};

// cells: one 8-byte cell per argument (an integer, a C string pointer, or for a
// named argument a pointer to its NamedFormatArgument). Result labelled TempAlloc.
core::string FormatWithPlaceholders(const char* format, const FormatArgumentsDescriptor& descriptor, const uint64_t* cells);

// Cell holds a const char*; the format text is ignored.
void FormatCStringArgument(core::string& output, std::string_view format, const void* cell);
// Cell holds an int32 in its low bytes: D, F, X/x, E/e, else general (G/g).
void FormatInt32Argument(core::string& output, std::string_view format, const void* cell);

inline constexpr FormatArgumentType kFormatCString = {FormatCStringArgument, nullptr};
inline constexpr FormatArgumentType kFormatInt32 = {FormatInt32Argument, nullptr};
