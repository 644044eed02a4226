// The save inspector's dump: one line per entry of a binary save, indented two blanks per open
// node or array, with the entry's code name, its name and its value.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace savetool
{

struct DumpResult
{
    std::string lines;  // standard output
    std::string errors; // standard error, one line each
    bool ok = true;     // no entry failed to read and no error was reported
};

// An empty file holds no save: the game reads no record from it.
inline constexpr const char* kEmptySaveError = "The data is empty: it holds no entry.\n";

// Runs on a thread attached to the managed runtime.
DumpResult DumpSave(const std::vector<uint8_t>& bytes);

// A text in double quotes with \" \\ and \uXXXX for everything outside printable ASCII.
std::string Quoted(const char16_t* chars, int32_t count);

} // namespace savetool
