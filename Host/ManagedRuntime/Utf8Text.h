// A managed string as a std::string of UTF-8, for code that hands text to C++ libraries.
#pragma once
#include <string>
#include "Host/ManagedRuntime/Object.h"

namespace vexrt
{
// Null gives "".
inline std::string Utf8Text(const String* text)
{
    std::string out(StringToUTF8(text, nullptr, 0) + 1, '\0');
    out.resize(StringToUTF8(text, out.data(), out.size()));
    return out;
}
} // namespace vexrt
