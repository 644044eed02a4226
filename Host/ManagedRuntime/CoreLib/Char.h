// UTF-16 character classes and invariant case mapping of the core library.
#pragma once
#include <cstdint>

namespace vexrt
{

// Letters and case cover Latin, Greek, Cyrillic and the common CJK blocks; digits are ASCII.
struct Char
{
    static bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
    static bool IsLetter(char16_t c);
    static bool IsLetterOrDigit(char16_t c) { return IsDigit(c) || IsLetter(c); }
    static bool IsWhiteSpace(char16_t c);
    static bool IsUpper(char16_t c) { return ToLowerInvariant(c) != c; }
    static bool IsLower(char16_t c) { return ToUpperInvariant(c) != c; }
    static bool IsPunctuation(char16_t c);
    static bool IsControl(char16_t c) { return c < 0x20 || (c >= 0x7F && c < 0xA0); }
    static bool IsHighSurrogate(char16_t c) { return c >= 0xD800 && c < 0xDC00; }
    static bool IsLowSurrogate(char16_t c) { return c >= 0xDC00 && c < 0xE000; }
    static bool IsSurrogate(char16_t c) { return c >= 0xD800 && c < 0xE000; }
    static char16_t ToUpperInvariant(char16_t c);
    static char16_t ToLowerInvariant(char16_t c);
    static char16_t ToUpper(char16_t c) { return ToUpperInvariant(c); }
    static char16_t ToLower(char16_t c) { return ToLowerInvariant(c); }
    static int HexValue(char16_t c) // -1 for a non-hex character
    {
        return c >= u'0' && c <= u'9' ? c - u'0' : c >= u'a' && c <= u'f' ? c - u'a' + 10
                                               : c >= u'A' && c <= u'F'   ? c - u'A' + 10
                                                                          : -1;
    }
};

} // namespace vexrt
