// 128-bit identifiers of the core library (System.Guid): texts, byte images and random new ones.
#pragma once
#include "Host/ManagedRuntime/CoreLib/Format.h"

namespace vexrt
{

#define VX_MEMBERS_Guid(F, S, M, X) \
    F(int32_t, _a, FieldAttr::Private) \
    F(int16_t, _b, FieldAttr::Private) \
    F(int16_t, _c, FieldAttr::Private) \
    F(uint8_t, _d, FieldAttr::Private) \
    F(uint8_t, _e, FieldAttr::Private) \
    F(uint8_t, _f, FieldAttr::Private) \
    F(uint8_t, _g, FieldAttr::Private) \
    F(uint8_t, _h, FieldAttr::Private) \
    F(uint8_t, _i, FieldAttr::Private) \
    F(uint8_t, _j, FieldAttr::Private) \
    F(uint8_t, _k, FieldAttr::Private)
// The fields are the groups of the text form; on a little-endian host they are also the
// 16-byte image (first group as a 32-bit integer, the next two as 16-bit ones, then 8 bytes).
struct Guid
{
    VX_STRUCT(Guid, "System", "Guid", "mscorlib.dll", TypeAttr::Public | TypeAttr::Serializable)

    static Guid Empty() { return Guid{}; }
    static Guid NewGuid(); // random, version 4
    static Guid FromBytes(const uint8_t bytes[16]);
    static Guid FromByteArray(const ArrayOf<uint8_t>* bytes); // exactly 16 bytes, else ArgumentException
    void ToBytes(uint8_t bytes[16]) const;
    ArrayOf<uint8_t>* ToByteArray() const;

    // "D" (default) 8-4-4-4-12, "N" 32 digits, "B" in braces, "P" in parentheses, "X" hexadecimal groups.
    void FormatTo(FormatSpec specifier, TextSink& out) const;
    String* ToString(const String* format = nullptr) const;
    // Any of the forms above, surrounding white space allowed; FormatException otherwise.
    static Guid Parse(const String* s);
    static bool TryParse(const String* s, Guid& result);

    bool operator==(const Guid& o) const;
    bool Equals(const Guid& o) const { return *this == o; }
    int32_t CompareTo(const Guid& o) const; // group by group, unsigned, as the platform orders them
    int32_t GetHashCode() const { return _a ^ ((int32_t(_b) << 16) | uint16_t(_c)) ^ ((int32_t(_f) << 24) | _k); }
};
static_assert(sizeof(Guid) == 16, "guid is 16 bytes");

} // namespace vexrt
