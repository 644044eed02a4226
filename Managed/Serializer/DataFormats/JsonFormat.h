// The JSON form's fixed words, shared by its writer, its entry scanner and its reader, and the
// permissive number parse its reader and the node-list reader use on value texts.
#pragma once
#include <cstdint>
#include <string_view>
#include "Host/ManagedRuntime/CoreLib/Decimal.h"
#include "Host/ManagedRuntime/CoreLib/Format.h"
#include "Host/ManagedRuntime/ManagedRuntime.h"

namespace Parvex::Serialization::JsonTexts
{
// Keys of the entries the writer adds around nodes and arrays. Every key and prefix starts with
// '$', which the scanner relies on to pass other names by.
inline constexpr char16_t IdKey[] = u"$id";
inline constexpr char16_t TypeKey[] = u"$type";
inline constexpr char16_t ArrayLengthKey[] = u"$rlength";
inline constexpr char16_t ArrayContentKey[] = u"$rcontent";
inline constexpr char16_t PrimitiveArrayLengthKey[] = u"$plength";
inline constexpr char16_t PrimitiveArrayTypeKey[] = u"$ptype";
inline constexpr char16_t PrimitiveArrayContentKey[] = u"$pcontent";
// Reference contents: prefix, ':', the id, index, GUID or string id.
inline constexpr char16_t InternalReferencePrefix[] = u"$iref";
inline constexpr char16_t ExternalIndexPrefix[] = u"$eref";
inline constexpr char16_t ExternalGuidPrefix[] = u"$guidref";
inline constexpr char16_t ExternalStringPrefix[] = u"$strref";
inline constexpr char16_t TrueWord[] = u"true";
inline constexpr char16_t FalseWord[] = u"false";
inline constexpr char16_t NullWord[] = u"null";
inline constexpr char16_t TypeIdSeparator = u'|';

template <size_t N>
constexpr int32_t Length(const char16_t (&)[N])
{
    return int32_t(N - 1);
}
} // namespace Parvex::Serialization::JsonTexts

namespace Parvex::Serialization
{
// Text comparisons of the JSON form over raw characters; a null text equals and starts with
// nothing.
bool TextEqualsIgnoringCase(std::u16string_view text, const char16_t* word);
// Inline: the reader asks it of every entry's name.
inline bool TextEquals(std::u16string_view text, const char16_t* word, bool ignoreCase = false)
{
    return ignoreCase ? TextEqualsIgnoringCase(text, word) : text == std::u16string_view(word);
}
inline bool TextEquals(const vexrt::String* text, const char16_t* word, bool ignoreCase = false)
{
    return text && TextEquals(std::u16string_view(text->Chars(), size_t(text->Length())), word, ignoreCase);
}
bool TextStartsWith(std::u16string_view text, const char16_t* word);
inline bool TextStartsWith(const vexrt::String* text, const char16_t* word)
{
    return text && TextStartsWith(std::u16string_view(text->Chars(), size_t(text->Length())), word);
}

// The platform's number parse with every style option: white space around, a leading or
// trailing sign, parentheses for a negative value, a point, group separators, an exponent and
// the invariant currency sign. An integer parse fails unless the text is integral and fits;
// every failed parse gives 0, and a null text fails like the empty one.
bool ParsePermissive(std::u16string_view text, int64_t minimum, int64_t maximum, int64_t& value);
bool ParsePermissive(std::u16string_view text, uint64_t& value);
bool ParsePermissive(std::u16string_view text, double& value);
bool ParsePermissive(std::u16string_view text, float& value);
bool ParsePermissive(std::u16string_view text, vexrt::Decimal& value);
inline bool ParsePermissive(std::u16string_view text, int32_t& value)
{
    int64_t wide = 0;
    bool ok = ParsePermissive(text, INT32_MIN, INT32_MAX, wide);
    value = int32_t(wide);
    return ok;
}
inline bool ParsePermissive(std::u16string_view text, int64_t& value) { return ParsePermissive(text, INT64_MIN, INT64_MAX, value); }
inline std::u16string_view TextOf(const vexrt::String* text)
{
    return text ? std::u16string_view(text->Chars(), size_t(text->Length())) : std::u16string_view();
}
template <class V>
bool ParsePermissive(const vexrt::String* text, V& value)
{
    return ParsePermissive(TextOf(text), value);
}

// Shortest texts that read back as the same value; the decimal's general text.
void ExactText(float value, vexrt::TextSink& out);
void ExactText(double value, vexrt::TextSink& out);
vexrt::String* ExactText(float value);
vexrt::String* ExactText(double value);
vexrt::String* ExactText(const vexrt::Decimal& value);
} // namespace Parvex::Serialization
