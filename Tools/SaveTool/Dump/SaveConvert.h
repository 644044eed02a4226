// The save tool's conversions between the binary save format and the JSON form, entry by entry:
// every entry read is written again with the same name, kind and value.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace Parvex::Serialization
{
class BaseDataReader;
class BaseDataWriter;
} // namespace Parvex::Serialization

namespace savetool
{

struct ConvertResult
{
    std::vector<uint8_t> output; // standard output
    std::string errors;          // standard error, one line each
    bool ok = true;              // every entry was read and no error was reported
};

// Run on a thread attached to the managed runtime.
ConvertResult BinaryToJson(const std::vector<uint8_t>& bytes);
ConvertResult JsonToBinary(const std::vector<uint8_t>& text);

// Copies entries up to the end of the enclosing node or array (or of the data); false when an
// entry could not be read. Integers go to the narrowest signed width that holds them (unsigned
// beyond), other numbers as doubles: the JSON form keeps no widths.
bool CopyEntries(Parvex::Serialization::BaseDataReader* reader, Parvex::Serialization::BaseDataWriter* writer);

} // namespace savetool
