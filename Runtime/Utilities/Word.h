#pragma once
// Small text helpers shared engine-wide: byte-wise and ASCII case-insensitive
// comparisons, number parsing and printing, printf-style and positional
// formatting into core strings, splitting, trimming and hexadecimal conversion.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <string_view>
#include "Runtime/Utilities/CoreString.h"

inline char ToLowerASCII(char c) { return (c >= 'A' && c <= 'Z') ? char(c + ('a' - 'A')) : c; }
inline char ToUpperASCII(char c) { return (c >= 'a' && c <= 'z') ? char(c - ('a' - 'A')) : c; }
inline bool IsDigitASCII(char c) { return c >= '0' && c <= '9'; }
inline bool IsAlphaASCII(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// ---- comparison and search (C strings) ----
// Difference of the first unequal bytes (as unsigned), 0 when equal.
int CompareStrings(const char* a, const char* b);
int CompareCaseInsensitive(const char* a, const char* b);
// At most n bytes; stops early at the end of a.
int CompareCaseInsensitiveN(const char* a, const char* b, size_t n);
int CompareBoundedN(const char* a, const char* b, size_t n);

bool BeginsWith(const char* s, const char* prefix);
bool BeginsWithCaseInsensitive(const char* s, const char* prefix);
bool EndsWith(const char* s, size_t length, const char* suffix, size_t suffixLength);
bool EndsWithCaseInsensitive(const char* s, size_t length, const char* suffix, size_t suffixLength);
inline bool EndsWith(std::string_view s, std::string_view suffix) { return EndsWith(s.data(), s.size(), suffix.data(), suffix.size()); }
inline bool EndsWithCaseInsensitive(std::string_view s, std::string_view suffix) { return EndsWithCaseInsensitive(s.data(), s.size(), suffix.data(), suffix.size()); }

// First occurrence of pattern starting at an offset of at most limit - strlen(pattern);
// text itself for an empty pattern; null when not found.
const char* FindBounded(const char* text, const char* pattern, size_t limit);
// Index of the first byte at or after position not among the characters; npos when none.
size_t FindFirstNotOf(const core::string& text, const char* characters, size_t position);
// One or more letters followed by "://".
bool HasURLScheme(const core::string& text);

// ---- numbers from text ----
// Leading white space (9-13, 32), an optional sign, decimal digits. Values beyond the
// type's range clamp to its limits; a "-" on an unsigned parse gives 0.
int32_t ParseInt32(std::string_view text);
int64_t ParseInt64(std::string_view text);
uint32_t ParseUInt32(std::string_view text);
uint64_t ParseUInt64(std::string_view text);
// Optional sign, digits, optionally "." and digits; no exponent, no white space.
float StringToFloat(std::string_view text, size_t* consumed = nullptr);

// ---- numbers to text ----
core::string IntToString(int32_t value);
core::string UnsignedToString(uint32_t value);
core::string Int64ToString(int64_t value);
core::string UInt64ToString(uint64_t value);
core::string DoubleToString(double value);

// ---- formatting ----
// printf-style; output beyond 10239 characters is cut.
core::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
core::string FormatV(const char* format, va_list args);
// vsnprintf with the last byte forced to zero; returns min(size, reported length).
size_t FormatBounded(char* buffer, size_t size, const char* format, ...) __attribute__((format(printf, 3, 4)));
size_t FormatBoundedV(char* buffer, size_t size, const char* format, va_list args);
// "{0}".."{9}" replaced by the C-string arguments that follow, the list ended by a
// null argument; "{{" and "}}" are literal braces.
core::string FormatPositional(const char* message, ...);
core::string FormatPositionalList(const char* message, const char* const* arguments, size_t count);

core::string ConcatStrings(const char* a, const char* b);
core::string ConcatStrings(const core::string& a, const char* b);
// a, then the separator only when both sides are non-empty, then b.
core::string JoinWithSeparator(const core::string& a, const char* separator, const core::string& b);
// "Unknown", "%lld B", "%01.1f KB", "%01.1f MB" or "%01.2f GB".
core::string FormatBytes(int64_t count);

// ---- splitting and editing ----
// Calls emit(piece) for every non-empty piece between separators. maxParts 0 means
// no limit; otherwise after maxParts - 1 pieces the rest of the text is the last one.
template <typename Emit>
void SplitStringPieces(std::string_view text, char separator, size_t maxParts, Emit&& emit)
{
    if (maxParts == 1)
    {
        emit(text);
        return;
    }
    size_t pieces = 0;
    size_t start = 0;
    for (size_t i = 0; i < text.size(); ++i)
    {
        if (text[i] != separator)
            continue;
        if (i > start)
        {
            emit(text.substr(start, i - start));
            ++pieces;
        }
        start = i + 1;
        if (maxParts != 0 && pieces == maxParts - 1)
            break;
    }
    if (start < text.size())
        emit(text.substr(start));
}

// Fills a list of core strings or of string views.
template <typename List>
void SplitString(std::string_view text, char separator, List& result, size_t maxParts = 0)
{
    SplitStringPieces(text, separator, maxParts, [&result](std::string_view piece) {
        result.push_back(typename List::value_type(piece));
    });
}

// The part between the first and the last byte not among the characters.
core::string TrimCharacters(const core::string& text, const char* characters);
// Replaces every occurrence of from at or after start, in place.
void ReplaceAll(core::string& text, std::string_view from, std::string_view to, size_t start = 0);
// Copies min(n, destinationSize - 1) bytes and a terminating zero.
void CopyBoundedString(char* destination, const char* source, size_t destinationSize, size_t n);

// ---- hexadecimal ----
// Two lower-case digits per byte, no terminating zero.
void BytesToHex(const void* bytes, size_t count, char* output);
// count bytes from pairs of digits (either case).
void HexToBytes(const char* text, size_t count, void* output);

// Words needed to hold the given number of bits.
inline uint32_t BitsToWords(uint32_t bits) { return bits / 32 + (bits % 32 != 0 ? 1 : 0); }
