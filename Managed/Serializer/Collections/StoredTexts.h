// Every text the collection formatters and the dictionary key paths put into data. Saves carry
// them: changing one makes the saves written before unreadable.
#pragma once

namespace Parvex::Serialization::StoredTexts
{
// Dictionaries: the comparer entry, and the two entries of each pair node.
inline constexpr const char* kComparerEntry = "comparer";
inline constexpr const char* kKeyEntry = "key";
inline constexpr const char* kValueEntry = "value";
// Arrays of rank 2 and more: the entry listing each dimension's length, joined by '|'.
inline constexpr const char* kDimensionLengthsEntry = "ranks";
inline constexpr char16_t kDimensionSeparator = u'|';

// Dictionary key paths: "{...}" around every key text.
inline constexpr char16_t kKeyOpen = u'{';
inline constexpr char16_t kKeyClose = u'}';
// After the opening '{': a key of a registered provider, "{#p#<identifier>:<path text>}".
inline constexpr const char16_t* kProviderMarker = u"#p#";
inline constexpr char16_t kProviderSeparator = u':';
// A key of a type without a text of its own, valid within one run: "{~tmp<n>}".
inline constexpr const char16_t* kTemporaryKeyMarker = u"{~tmp";

// The two-character tag that ends the text of a number key, before '}'.
inline constexpr const char16_t* kByteTag = u"ub";
inline constexpr const char16_t* kSByteTag = u"sb";
inline constexpr const char16_t* kUInt16Tag = u"us";
inline constexpr const char16_t* kInt16Tag = u"ss";
inline constexpr const char16_t* kUInt32Tag = u"ui";
inline constexpr const char16_t* kInt32Tag = u"si";
inline constexpr const char16_t* kUInt64Tag = u"ul";
inline constexpr const char16_t* kInt64Tag = u"sl";
inline constexpr const char16_t* kSingleTag = u"fl";
inline constexpr const char16_t* kDoubleTag = u"dl";
inline constexpr const char16_t* kDecimalTag = u"dc";
inline constexpr const char16_t* kGuidTag = u"gu";
inline constexpr const char16_t* kEnumTag = u"en";
inline constexpr const char16_t* kUInt64EnumTag = u"ue";

// The vector key providers: identifiers and the brackets around their components.
inline constexpr const char16_t* kVector2Provider = u"v2";
inline constexpr const char16_t* kVector3Provider = u"v3";
inline constexpr const char16_t* kVector4Provider = u"v4";
inline constexpr char16_t kVectorOpen = u'(';
inline constexpr char16_t kVectorClose = u')';
inline constexpr char16_t kVectorSeparator = u'|';
} // namespace Parvex::Serialization::StoredTexts
