#include "Managed/Serializer/Binary/ByteConversion.h"
#include <cstring>
#include <string>

namespace Parvex::Serialization
{
using namespace vexrt;

namespace
{
const Bytes* Checked(const Bytes* bytes)
{
    if (!bytes)
        RaiseNullReference();
    return bytes;
}

template <class U>
U Compose(const Bytes* bytes, int32_t position)
{
    Checked(bytes);
    if (position < 0 || int64_t(position) + int64_t(sizeof(U)) > int64_t(bytes->Length()))
        RaiseIndexOutOfRange();
    const uint8_t* p = bytes->Elements() + position;
    U value = 0;
    for (size_t k = 0; k < sizeof(U); ++k)
        value |= U(p[k]) << (8 * k);
    return value;
}

template <class U>
void Split(Bytes* bytes, int32_t position, U value)
{
    Checked(bytes);
    if (position < 0)
        RaiseIndexOutOfRange();
    for (size_t k = 0; k < sizeof(U); ++k)
    {
        if (int64_t(position) + int64_t(k) >= int64_t(bytes->Length()))
            RaiseIndexOutOfRange();
        bytes->Elements()[position + k] = uint8_t(value >> (8 * k));
    }
}

template <class T, class U>
T BitsAs(U bits)
{
    static_assert(sizeof(T) == sizeof(U));
    T value;
    std::memcpy(&value, &bits, sizeof(T));
    return value;
}

[[noreturn]] void RaiseArgument(const std::string& message)
{
    Raise<ArgumentException>(message.c_str());
}
} // namespace

int16_t LittleEndianConverter::ToInt16(const Bytes* b, int32_t p) { return int16_t(Compose<uint16_t>(b, p)); }
uint16_t LittleEndianConverter::ToUInt16(const Bytes* b, int32_t p) { return Compose<uint16_t>(b, p); }
int32_t LittleEndianConverter::ToInt32(const Bytes* b, int32_t p) { return int32_t(Compose<uint32_t>(b, p)); }
uint32_t LittleEndianConverter::ToUInt32(const Bytes* b, int32_t p) { return Compose<uint32_t>(b, p); }
int64_t LittleEndianConverter::ToInt64(const Bytes* b, int32_t p) { return int64_t(Compose<uint64_t>(b, p)); }
uint64_t LittleEndianConverter::ToUInt64(const Bytes* b, int32_t p) { return Compose<uint64_t>(b, p); }
float LittleEndianConverter::ToSingle(const Bytes* b, int32_t p) { return BitsAs<float>(Compose<uint32_t>(b, p)); }
double LittleEndianConverter::ToDouble(const Bytes* b, int32_t p) { return BitsAs<double>(Compose<uint64_t>(b, p)); }

Decimal LittleEndianConverter::ToDecimal(const Bytes* b, int32_t p)
{
    Checked(b);
    if (p < 0 || int64_t(p) + 16 > int64_t(b->Length()))
        RaiseIndexOutOfRange();
    // The image is the fields' order, copied unchanged: no check of the flags word.
    uint32_t words[4];
    for (int i = 0; i < 4; ++i)
        words[i] = Compose<uint32_t>(b, p + 4 * i);
    Decimal value;
    std::memcpy(&value, words, sizeof value);
    return value;
}

Guid LittleEndianConverter::ToGuid(const Bytes* b, int32_t p)
{
    Checked(b);
    if (p < 0 || int64_t(p) + 16 > int64_t(b->Length()))
        RaiseIndexOutOfRange();
    uint8_t image[16];
    uint32_t a = Compose<uint32_t>(b, p);
    uint16_t second = Compose<uint16_t>(b, p + 4), third = Compose<uint16_t>(b, p + 6);
    std::memcpy(image, &a, 4);
    std::memcpy(image + 4, &second, 2);
    std::memcpy(image + 6, &third, 2);
    std::memcpy(image + 8, b->Elements() + p + 8, 8);
    return Guid::FromBytes(image);
}

void LittleEndianConverter::PutInt16(Bytes* b, int32_t p, int16_t v) { Split<uint16_t>(b, p, uint16_t(v)); }
void LittleEndianConverter::PutUInt16(Bytes* b, int32_t p, uint16_t v) { Split<uint16_t>(b, p, v); }
void LittleEndianConverter::PutInt32(Bytes* b, int32_t p, int32_t v) { Split<uint32_t>(b, p, uint32_t(v)); }
void LittleEndianConverter::PutUInt32(Bytes* b, int32_t p, uint32_t v) { Split<uint32_t>(b, p, v); }
void LittleEndianConverter::PutInt64(Bytes* b, int32_t p, int64_t v) { Split<uint64_t>(b, p, uint64_t(v)); }
void LittleEndianConverter::PutUInt64(Bytes* b, int32_t p, uint64_t v) { Split<uint64_t>(b, p, v); }
void LittleEndianConverter::PutSingle(Bytes* b, int32_t p, float v) { Split<uint32_t>(b, p, BitsAs<uint32_t>(v)); }
void LittleEndianConverter::PutDouble(Bytes* b, int32_t p, double v) { Split<uint64_t>(b, p, BitsAs<uint64_t>(v)); }

void LittleEndianConverter::PutDecimal(Bytes* b, int32_t p, const Decimal& v)
{
    uint32_t words[4];
    std::memcpy(words, &v, sizeof words);
    if (p < 0)
        RaiseIndexOutOfRange();
    for (int i = 0; i < 4; ++i)
        Split<uint32_t>(b, p + 4 * i, words[i]);
}

void LittleEndianConverter::PutGuid(Bytes* b, int32_t p, const Guid& v)
{
    uint8_t image[16];
    v.ToBytes(image);
    uint32_t a;
    uint16_t second, third;
    std::memcpy(&a, image, 4);
    std::memcpy(&second, image + 4, 2);
    std::memcpy(&third, image + 6, 2);
    Split<uint32_t>(b, p, a);
    Split<uint16_t>(b, p + 4, second);
    Split<uint16_t>(b, p + 6, third);
    for (int i = 8; i < 16; ++i)
        Split<uint8_t>(b, p + i, image[i]);
}

void LittleEndianConverter::CreateHexPairTable(bool upperCase, uint32_t (&table)[256])
{
    const char* digits = upperCase ? "0123456789ABCDEF" : "0123456789abcdef";
    for (uint32_t b = 0; b < 256; ++b)
        table[b] = uint32_t(uint8_t(digits[b >> 4])) | uint32_t(uint8_t(digits[b & 15])) << 16;
}

const LittleEndianConverter::Tables& LittleEndianConverter::GetTables()
{
    static const Tables tables = [] {
        Tables t{};
        CreateHexPairTable(false, t.lowerHexPairs);
        CreateHexPairTable(true, t.upperHexPairs);
        // Both letter cases read as digits; every other code below 256 is none.
        std::memset(t.hexDigitValues, 255, sizeof t.hexDigitValues);
        for (int i = 0; i < 10; ++i)
            t.hexDigitValues['0' + i] = uint8_t(i);
        for (int i = 0; i < 6; ++i)
            t.hexDigitValues['a' + i] = t.hexDigitValues['A' + i] = uint8_t(10 + i);
        return t;
    }();
    return tables;
}

String* LittleEndianConverter::ToHexString(const Bytes* bytes, bool lowerCase)
{
    Checked(bytes);
    const Tables& t = GetTables();
    const uint32_t* pairs = lowerCase ? t.lowerHexPairs : t.upperHexPairs;
    int32_t n = int32_t(bytes->Length());
    if (n > INT32_MAX / 2)
        Raise<OutOfMemoryException>("The byte array is too long for a hexadecimal text.");
    String* text = NewString(2 * n);
    char16_t* out = text->Chars();
    for (int32_t i = 0; i < n; ++i)
    {
        uint32_t pair = pairs[bytes->Elements()[i]];
        out[2 * i] = char16_t(pair & 0xFFFF);
        out[2 * i + 1] = char16_t(pair >> 16);
    }
    return text;
}

Bytes* LittleEndianConverter::FromHexString(const String* text)
{
    if (!text)
        RaiseNullReference();
    int32_t n = text->Length();
    if (n % 2 != 0)
        RaiseArgument("A hexadecimal text must have an even number of characters.");
    const Tables& t = GetTables();
    const char16_t* chars = text->Chars();
    // Checked before allocating, so a failure drops nothing partly filled.
    for (int32_t i = 0; i < n; ++i)
    {
        char16_t c = chars[i];
        if (c >= 256 || t.hexDigitValues[c] == 255)
        {
            char unit[8];
            std::snprintf(unit, sizeof unit, "%04X", unsigned(c));
            RaiseArgument(std::string("The character U+") + unit + " at index " + std::to_string(i) + " is no hexadecimal digit.");
        }
    }
    Bytes* bytes = Bytes::New(n / 2);
    for (int32_t i = 0; i < n; i += 2)
        bytes->Elements()[i / 2] = uint8_t(t.hexDigitValues[chars[i]] << 4 | t.hexDigitValues[chars[i + 1]]);
    return bytes;
}

namespace
{
[[noreturn]] void RaiseBufferTooShort(int64_t byteCount)
{
    RaiseArgument("The buffer must hold at least " + std::to_string(byteCount) + " bytes.");
}
} // namespace

int32_t RawMemory::EncodeString(Bytes* buffer, const String* text, bool twoByte)
{
    if (!text || !buffer)
        RaiseNullReference();
    int64_t byteCount = int64_t(text->Length()) * (twoByte ? 2 : 1);
    if (int64_t(buffer->Length()) < byteCount)
        RaiseBufferTooShort(byteCount);
    uint8_t* out = buffer->Elements();
    const char16_t* chars = text->Chars();
    if (twoByte)
        for (int32_t i = 0; i < text->Length(); ++i)
        {
            out[2 * i] = uint8_t(chars[i]);
            out[2 * i + 1] = uint8_t(chars[i] >> 8);
        }
    else
        for (int32_t i = 0; i < text->Length(); ++i)
            out[i] = uint8_t(chars[i]);
    return int32_t(byteCount);
}

String* RawMemory::DecodeString(const Bytes* buffer, int32_t characterCount, bool twoByte)
{
    Checked(buffer);
    if (characterCount < 0)
        Raise<ArgumentOutOfRangeException>("The character count must not be negative.");
    int64_t byteCount = int64_t(characterCount) * (twoByte ? 2 : 1);
    if (int64_t(buffer->Length()) < byteCount)
        RaiseBufferTooShort(byteCount);
    String* text = NewString(characterCount);
    char16_t* out = text->Chars();
    const uint8_t* in = buffer->Elements();
    for (int32_t i = 0; i < characterCount; ++i)
        out[i] = twoByte ? char16_t(in[2 * i] | in[2 * i + 1] << 8) : char16_t(in[i]);
    return text;
}

void RawMemory::CopyBlock(const void* source, void* destination, int32_t byteCount)
{
    if (byteCount <= 0)
        return;
    const uint8_t* from = static_cast<const uint8_t*>(source);
    uint8_t* to = static_cast<uint8_t*>(destination);
    uint8_t* end = to + byteCount;
    while (end - to >= 32)
    {
        std::memcpy(to, from, 32);
        to += 32;
        from += 32;
    }
    while (to < end)
        *to++ = *from++;
}

void RawMemory::CopyBetweenArrays(const Array* source, Array* destination, int32_t byteCount, int32_t sourceOffset, int32_t destinationOffset)
{
    if (!source || !destination)
        RaiseNullReference();
    if (sourceOffset % 8 != 0 || destinationOffset % 8 != 0)
        RaiseArgument("Array byte offsets must be multiples of " + std::to_string(8) + ".");
    const uint8_t* from = static_cast<const uint8_t*>(source->Data()) + (sourceOffset >= 8 ? sourceOffset : 0);
    uint8_t* to = static_cast<uint8_t*>(destination->Data()) + (destinationOffset >= 8 ? destinationOffset : 0);
    if (byteCount < 1)
        return;
    int32_t words = byteCount / 8;
    std::memcpy(to, from, size_t(words) * 8);
    for (int32_t i = words * 8; i < byteCount; ++i)
        to[i] = from[i];
}

} // namespace Parvex::Serialization
