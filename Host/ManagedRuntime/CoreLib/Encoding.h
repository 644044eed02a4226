// Text encodings of the core library (System.Text.Encoding): UTF-8, UTF-16 little-endian and
// ASCII, replacing what cannot be decoded or encoded as the platform's default encoders do.
#pragma once
#include "Host/ManagedRuntime/CoreLib/Format.h"

namespace vexrt
{

#define VX_MEMBERS_Encoding(F, S, M, X) \
    F(bool, m_EmitPreamble, FieldAttr::Private) \
    S(Encoding*, s_UTF8, FieldAttr::Private) \
    S(Encoding*, s_Unicode, FieldAttr::Private) \
    S(Encoding*, s_ASCII, FieldAttr::Private) \
    M("GetBytes", static_cast<ArrayOf<uint8_t>* (Encoding::*)(const String*)>(&Encoding::GetBytes), MethodAttr::Public | MethodAttr::Virtual) \
    M("GetString", static_cast<String* (Encoding::*)(const ArrayOf<uint8_t>*)>(&Encoding::GetString), MethodAttr::Public | MethodAttr::Virtual)
class Encoding : public Object
{
    VX_CLASS(Encoding, Object, "System.Text", "Encoding", "mscorlib.dll", TypeAttr::Public | TypeAttr::Abstract | TypeAttr::Serializable)
    // The shared instances; UTF8 and Unicode announce themselves with a preamble (byte-order mark).
    static Encoding* get_UTF8();
    static Encoding* get_Unicode();
    static Encoding* get_ASCII();

    // Byte counts of chars[0, count) and char counts of bytes[0, count).
    virtual int32_t ByteCount(const char16_t* chars, int32_t count) = 0;
    virtual int32_t Encode(const char16_t* chars, int32_t count, uint8_t* out) = 0; // out holds ByteCount bytes
    virtual int32_t CharCount(const uint8_t* bytes, int32_t count) = 0;
    virtual int32_t Decode(const uint8_t* bytes, int32_t count, char16_t* out) = 0; // out holds CharCount units
    virtual int32_t GetMaxByteCount(int32_t charCount) = 0;
    virtual ArrayOf<uint8_t>* GetPreamble() = 0;
    virtual String* get_WebName() = 0;

    // Null arguments: ArgumentNullException; ranges outside the arrays: ArgumentOutOfRangeException.
    ArrayOf<uint8_t>* GetBytes(const String* s);
    ArrayOf<uint8_t>* GetBytes(const ArrayOf<char16_t>* chars);
    ArrayOf<uint8_t>* GetBytes(const ArrayOf<char16_t>* chars, int32_t index, int32_t count);
    // Writes into bytes from byteIndex; ArgumentException when they do not fit.
    int32_t GetBytes(const String* s, int32_t charIndex, int32_t charCount, ArrayOf<uint8_t>* bytes, int32_t byteIndex);
    int32_t GetByteCount(const String* s);
    String* GetString(const ArrayOf<uint8_t>* bytes);
    String* GetString(const ArrayOf<uint8_t>* bytes, int32_t index, int32_t count);
    ArrayOf<char16_t>* GetChars(const ArrayOf<uint8_t>* bytes);
    int32_t GetCharCount(const ArrayOf<uint8_t>* bytes);
};

#define VX_MEMBERS_UTF8Encoding(F, S, M, X)
// Ill-formed input decodes to U+FFFD per maximal ill-formed subsequence; lone surrogates
// encode as U+FFFD.
class UTF8Encoding : public Encoding
{
    VX_CLASS(UTF8Encoding, Encoding, "System.Text", "UTF8Encoding", "mscorlib.dll", TypeAttr::Public | TypeAttr::Serializable)
    static UTF8Encoding* Create(bool emitPreamble = false);
    int32_t ByteCount(const char16_t* chars, int32_t count) override;
    int32_t Encode(const char16_t* chars, int32_t count, uint8_t* out) override;
    int32_t CharCount(const uint8_t* bytes, int32_t count) override;
    int32_t Decode(const uint8_t* bytes, int32_t count, char16_t* out) override;
    int32_t GetMaxByteCount(int32_t charCount) override;
    ArrayOf<uint8_t>* GetPreamble() override;
    String* get_WebName() override { return NewStringUTF8("utf-8"); }
};

#define VX_MEMBERS_UnicodeEncoding(F, S, M, X)
// UTF-16 little-endian; an odd last byte and lone surrogates decode to U+FFFD.
class UnicodeEncoding : public Encoding
{
    VX_CLASS(UnicodeEncoding, Encoding, "System.Text", "UnicodeEncoding", "mscorlib.dll", TypeAttr::Public | TypeAttr::Serializable)
    static UnicodeEncoding* Create(bool emitPreamble = true);
    int32_t ByteCount(const char16_t* chars, int32_t count) override;
    int32_t Encode(const char16_t* chars, int32_t count, uint8_t* out) override;
    int32_t CharCount(const uint8_t* bytes, int32_t count) override;
    int32_t Decode(const uint8_t* bytes, int32_t count, char16_t* out) override;
    int32_t GetMaxByteCount(int32_t charCount) override;
    ArrayOf<uint8_t>* GetPreamble() override;
    String* get_WebName() override { return NewStringUTF8("utf-16"); }
};

#define VX_MEMBERS_ASCIIEncoding(F, S, M, X)
// Seven bits; anything else encodes as '?' and decodes as U+FFFD.
class ASCIIEncoding : public Encoding
{
    VX_CLASS(ASCIIEncoding, Encoding, "System.Text", "ASCIIEncoding", "mscorlib.dll", TypeAttr::Public | TypeAttr::Serializable)
    int32_t ByteCount(const char16_t* chars, int32_t count) override;
    int32_t Encode(const char16_t* chars, int32_t count, uint8_t* out) override;
    int32_t CharCount(const uint8_t* bytes, int32_t count) override { return count; }
    int32_t Decode(const uint8_t* bytes, int32_t count, char16_t* out) override;
    int32_t GetMaxByteCount(int32_t charCount) override;
    ArrayOf<uint8_t>* GetPreamble() override { return ArrayOf<uint8_t>::New(0); }
    String* get_WebName() override { return NewStringUTF8("us-ascii"); }
};

} // namespace vexrt
