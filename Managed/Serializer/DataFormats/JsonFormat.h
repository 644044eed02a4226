// The JSON form's fixed words, shared by its writer, its entry scanner and its reader, and the
// permissive number parse its reader and the node-list reader use on value texts.
#pragma once
#include <cstdint>
#include "Host/ManagedRuntime/CoreLib/Decimal.h"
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
// Text comparisons of the JSON form over raw characters.
bool TextEquals(const vexrt::String* text, const char16_t* word, bool ignoreCase = false);
bool TextStartsWith(const vexrt::String* text, const char16_t* word);

// The platform's number parse with every style option: white space around, a leading or
// trailing sign, parentheses for a negative value, a point, group separators, an exponent and
// the invariant currency sign. An integer parse fails unless the text is integral and fits;
// every failed parse gives 0.
bool ParsePermissive(const vexrt::String* text, int64_t minimum, int64_t maximum, int64_t& value);
bool ParsePermissive(const vexrt::String* text, uint64_t& value);
bool ParsePermissive(const vexrt::String* text, double& value);
bool ParsePermissive(const vexrt::String* text, float& value);
bool ParsePermissive(const vexrt::String* text, vexrt::Decimal& value);
inline bool ParsePermissive(const vexrt::String* text, int32_t& value)
{
    int64_t wide = 0;
    bool ok = ParsePermissive(text, INT32_MIN, INT32_MAX, wide);
    value = int32_t(wide);
    return ok;
}
inline bool ParsePermissive(const vexrt::String* text, int64_t& value) { return ParsePermissive(text, INT64_MIN, INT64_MAX, value); }

// Shortest texts that read back as the same value; the decimal's general text.
vexrt::String* ExactText(float value);
vexrt::String* ExactText(double value);
vexrt::String* ExactText(const vexrt::Decimal& value);
} // namespace Parvex::Serialization
