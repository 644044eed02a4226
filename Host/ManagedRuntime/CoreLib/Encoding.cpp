#include "Host/ManagedRuntime/CoreLib/Encoding.h"

namespace vexrt
{

namespace
{
[[noreturn]] void RaiseRange(const char* paramName, const char* message)
{
    Raise(CreateArgumentException(ClassOf<ArgumentOutOfRangeException>(), message, paramName));
}

void CheckRange(int64_t length, int32_t index, int32_t count, const char* indexName)
{
    if (index < 0 || count < 0)
        RaiseRange(index < 0 ? indexName : "count", "Non-negative number required.");
    if (int64_t(index) + count > length)
        RaiseRange(indexName, "Index and count must refer to a location within the buffer.");
}

// The shared instance in *slot, made once; a race makes a spare that nobody keeps.
template <class E>
Encoding* Shared(Encoding** slot, E* (*make)())
{
    Encoding* e = __atomic_load_n(slot, __ATOMIC_ACQUIRE);
    if (e)
        return e;
    Encoding* made = make();
    Encoding* expected = nullptr;
    if (__atomic_compare_exchange_n(slot, &expected, made, false, __ATOMIC_ACQ_REL, __ATOMIC_ACQUIRE))
        return made;
    return expected;
}

// One UTF-8 sequence: the code point, or U+FFFD for a maximal ill-formed subsequence.
uint32_t DecodeOne(const uint8_t* p, int32_t left, int32_t& used)
{
    uint8_t c = p[0];
    used = 1;
    if (c < 0x80)
        return c;
    int need;
    uint8_t low = 0x80, high = 0xBF;
    if (c >= 0xC2 && c <= 0xDF)
        need = 1;
    else if (c >= 0xE0 && c <= 0xEF)
    {
        need = 2;
        if (c == 0xE0)
            low = 0xA0;
        if (c == 0xED)
            high = 0x9F; // no surrogates
    }
    else if (c >= 0xF0 && c <= 0xF4)
    {
        need = 3;
        if (c == 0xF0)
            low = 0x90;
        if (c == 0xF4)
            high = 0x8F;
    }
    else
        return 0xFFFD;
    uint32_t cp = c & (0x3F >> need);
    for (int i = 1; i <= need; ++i)
    {
        if (i >= left)
        {
            used = i;
            return 0xFFFD;
        }
        uint8_t b = p[i];
        uint8_t lo = i == 1 ? low : 0x80, hi = i == 1 ? high : 0xBF;
        if (b < lo || b > hi)
        {
            used = i;
            return 0xFFFD;
        }
        cp = cp << 6 | (b & 0x3F);
    }
    used = need + 1;
    return cp;
}

// The code point at chars[i], pairing surrogates; a lone one reads U+FFFD.
uint32_t CodePointAt(const char16_t* chars, int32_t count, int32_t& i)
{
    uint32_t c = chars[i];
    if (c >= 0xD800 && c < 0xDC00 && i + 1 < count && chars[i + 1] >= 0xDC00 && chars[i + 1] < 0xE000)
        return 0x10000 + ((c - 0xD800) << 10) + (chars[++i] - 0xDC00);
    return c >= 0xD800 && c < 0xE000 ? 0xFFFD : c;
}

ArrayOf<uint8_t>* Bytes(std::initializer_list<uint8_t> bytes)
{
    auto* a = ArrayOf<uint8_t>::New(int32_t(bytes.size()));
    std::memcpy(a->Elements(), bytes.begin(), bytes.size());
    return a;
}
} // namespace

// ---- Encoding ----
Encoding* Encoding::get_UTF8()
{
    return Shared<UTF8Encoding>(&s_UTF8, [] { return UTF8Encoding::Create(true); });
}

Encoding* Encoding::get_Unicode()
{
    return Shared<UnicodeEncoding>(&s_Unicode, [] { return UnicodeEncoding::Create(true); });
}

Encoding* Encoding::get_ASCII()
{
    return Shared<ASCIIEncoding>(&s_ASCII, [] { return New<ASCIIEncoding>(); });
}

ArrayOf<uint8_t>* Encoding::GetBytes(const String* s)
{
    if (!s)
        RaiseArgumentNull("s");
    auto* bytes = ArrayOf<uint8_t>::New(ByteCount(s->Chars(), s->Length()));
    Encode(s->Chars(), s->Length(), bytes->Elements());
    return bytes;
}

ArrayOf<uint8_t>* Encoding::GetBytes(const ArrayOf<char16_t>* chars)
{
    if (!chars)
        RaiseArgumentNull("chars");
    return GetBytes(chars, 0, int32_t(chars->Length()));
}

ArrayOf<uint8_t>* Encoding::GetBytes(const ArrayOf<char16_t>* chars, int32_t index, int32_t count)
{
    if (!chars)
        RaiseArgumentNull("chars");
    CheckRange(chars->Length(), index, count, "index");
    auto* bytes = ArrayOf<uint8_t>::New(ByteCount(chars->Elements() + index, count));
    Encode(chars->Elements() + index, count, bytes->Elements());
    return bytes;
}

int32_t Encoding::GetBytes(const String* s, int32_t charIndex, int32_t charCount, ArrayOf<uint8_t>* bytes, int32_t byteIndex)
{
    if (!s)
        RaiseArgumentNull("s");
    if (!bytes)
        RaiseArgumentNull("bytes");
    CheckRange(s->Length(), charIndex, charCount, "charIndex");
    if (byteIndex < 0 || byteIndex > int32_t(bytes->Length()))
        RaiseRange("byteIndex", "Index was out of range. Must be non-negative and less than or equal to the size of the collection.");
    int32_t need = ByteCount(s->Chars() + charIndex, charCount);
    if (need > int32_t(bytes->Length()) - byteIndex)
        Raise(CreateArgumentException(ClassOf<ArgumentException>(), "The output byte buffer is too small to contain the encoded data.", "bytes"));
    return Encode(s->Chars() + charIndex, charCount, bytes->Elements() + byteIndex);
}

int32_t Encoding::GetByteCount(const String* s)
{
    if (!s)
        RaiseArgumentNull("s");
    return ByteCount(s->Chars(), s->Length());
}

String* Encoding::GetString(const ArrayOf<uint8_t>* bytes)
{
    if (!bytes)
        RaiseArgumentNull("bytes");
    return GetString(bytes, 0, int32_t(bytes->Length()));
}

String* Encoding::GetString(const ArrayOf<uint8_t>* bytes, int32_t index, int32_t count)
{
    if (!bytes)
        RaiseArgumentNull("bytes");
    CheckRange(bytes->Length(), index, count, "index");
    const uint8_t* p = bytes->Elements() + index;
    String* s = NewString(CharCount(p, count));
    Decode(p, count, s->Chars());
    return s;
}

ArrayOf<char16_t>* Encoding::GetChars(const ArrayOf<uint8_t>* bytes)
{
    if (!bytes)
        RaiseArgumentNull("bytes");
    int32_t n = int32_t(bytes->Length());
    auto* chars = ArrayOf<char16_t>::New(CharCount(bytes->Elements(), n));
    Decode(bytes->Elements(), n, chars->Elements());
    return chars;
}

int32_t Encoding::GetCharCount(const ArrayOf<uint8_t>* bytes)
{
    if (!bytes)
        RaiseArgumentNull("bytes");
    return CharCount(bytes->Elements(), int32_t(bytes->Length()));
}

// ---- UTF-8 ----
UTF8Encoding* UTF8Encoding::Create(bool emitPreamble)
{
    auto* e = New<UTF8Encoding>();
    e->m_EmitPreamble = emitPreamble;
    return e;
}

int32_t UTF8Encoding::ByteCount(const char16_t* chars, int32_t count)
{
    int64_t n = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        uint32_t cp = CodePointAt(chars, count, i);
        n += cp < 0x80 ? 1 : cp < 0x800 ? 2
                         : cp < 0x10000 ? 3
                                        : 4;
    }
    if (n > INT32_MAX)
        RaiseRange("chars", "Too many characters. The resulting number of bytes is larger than what can be returned as an int.");
    return int32_t(n);
}

int32_t UTF8Encoding::Encode(const char16_t* chars, int32_t count, uint8_t* out)
{
    uint8_t* o = out;
    for (int32_t i = 0; i < count; ++i)
    {
        uint32_t cp = CodePointAt(chars, count, i);
        if (cp < 0x80)
            *o++ = uint8_t(cp);
        else if (cp < 0x800)
        {
            *o++ = uint8_t(0xC0 | cp >> 6);
            *o++ = uint8_t(0x80 | (cp & 0x3F));
        }
        else if (cp < 0x10000)
        {
            *o++ = uint8_t(0xE0 | cp >> 12);
            *o++ = uint8_t(0x80 | ((cp >> 6) & 0x3F));
            *o++ = uint8_t(0x80 | (cp & 0x3F));
        }
        else
        {
            *o++ = uint8_t(0xF0 | cp >> 18);
            *o++ = uint8_t(0x80 | ((cp >> 12) & 0x3F));
            *o++ = uint8_t(0x80 | ((cp >> 6) & 0x3F));
            *o++ = uint8_t(0x80 | (cp & 0x3F));
        }
    }
    return int32_t(o - out);
}

int32_t UTF8Encoding::CharCount(const uint8_t* bytes, int32_t count)
{
    int32_t n = 0;
    for (int32_t i = 0, used; i < count; i += used)
        n += DecodeOne(bytes + i, count - i, used) > 0xFFFF ? 2 : 1;
    return n;
}

int32_t UTF8Encoding::Decode(const uint8_t* bytes, int32_t count, char16_t* out)
{
    char16_t* o = out;
    for (int32_t i = 0, used; i < count; i += used)
    {
        uint32_t cp = DecodeOne(bytes + i, count - i, used);
        if (cp > 0xFFFF)
        {
            cp -= 0x10000;
            *o++ = char16_t(0xD800 + (cp >> 10));
            *o++ = char16_t(0xDC00 + (cp & 0x3FF));
        }
        else
            *o++ = char16_t(cp);
    }
    return int32_t(o - out);
}

int32_t UTF8Encoding::GetMaxByteCount(int32_t charCount)
{
    if (charCount < 0)
        RaiseRange("charCount", "Non-negative number required.");
    int64_t n = (int64_t(charCount) + 1) * 3;
    if (n > INT32_MAX)
        RaiseRange("charCount", "Too many characters. The resulting number of bytes is larger than what can be returned as an int.");
    return int32_t(n);
}

ArrayOf<uint8_t>* UTF8Encoding::GetPreamble()
{
    return m_EmitPreamble ? Bytes({0xEF, 0xBB, 0xBF}) : ArrayOf<uint8_t>::New(0);
}

// ---- UTF-16 little-endian ----
UnicodeEncoding* UnicodeEncoding::Create(bool emitPreamble)
{
    auto* e = New<UnicodeEncoding>();
    e->m_EmitPreamble = emitPreamble;
    return e;
}

int32_t UnicodeEncoding::ByteCount(const char16_t*, int32_t count)
{
    if (count > INT32_MAX / 2)
        RaiseRange("chars", "Too many characters. The resulting number of bytes is larger than what can be returned as an int.");
    return count * 2;
}

int32_t UnicodeEncoding::Encode(const char16_t* chars, int32_t count, uint8_t* out)
{
    for (int32_t i = 0; i < count; ++i)
    {
        int32_t at = i;
        uint32_t cp = CodePointAt(chars, count, at);
        // Pairs stay as they are; a lone surrogate becomes U+FFFD.
        char16_t c = cp > 0xFFFF ? chars[i] : char16_t(cp);
        out[2 * i] = uint8_t(c);
        out[2 * i + 1] = uint8_t(c >> 8);
        if (at != i)
        {
            ++i;
            out[2 * i] = uint8_t(chars[i]);
            out[2 * i + 1] = uint8_t(chars[i] >> 8);
        }
    }
    return count * 2;
}

int32_t UnicodeEncoding::CharCount(const uint8_t*, int32_t count)
{
    return count / 2 + (count & 1);
}

int32_t UnicodeEncoding::Decode(const uint8_t* bytes, int32_t count, char16_t* out)
{
    int32_t units = count / 2;
    for (int32_t i = 0; i < units; ++i)
        out[i] = char16_t(bytes[2 * i] | bytes[2 * i + 1] << 8);
    for (int32_t i = 0; i < units; ++i)
    {
        int32_t at = i;
        uint32_t cp = CodePointAt(out, units, at);
        if (cp == 0xFFFD)
            out[i] = u'\uFFFD';
        i = at;
    }
    if (count & 1)
        out[units++] = u'\uFFFD';
    return units;
}

int32_t UnicodeEncoding::GetMaxByteCount(int32_t charCount)
{
    if (charCount < 0)
        RaiseRange("charCount", "Non-negative number required.");
    int64_t n = (int64_t(charCount) + 1) * 2;
    if (n > INT32_MAX)
        RaiseRange("charCount", "Too many characters. The resulting number of bytes is larger than what can be returned as an int.");
    return int32_t(n);
}

ArrayOf<uint8_t>* UnicodeEncoding::GetPreamble()
{
    return m_EmitPreamble ? Bytes({0xFF, 0xFE}) : ArrayOf<uint8_t>::New(0);
}

// ---- ASCII ----
int32_t ASCIIEncoding::ByteCount(const char16_t* chars, int32_t count)
{
    // A surrogate pair is one character and so one '?'.
    int32_t n = 0;
    for (int32_t i = 0; i < count; ++i, ++n)
        CodePointAt(chars, count, i);
    return n;
}

int32_t ASCIIEncoding::Encode(const char16_t* chars, int32_t count, uint8_t* out)
{
    int32_t n = 0;
    for (int32_t i = 0; i < count; ++i)
    {
        uint32_t cp = CodePointAt(chars, count, i);
        out[n++] = cp < 0x80 ? uint8_t(cp) : uint8_t('?');
    }
    return n;
}

int32_t ASCIIEncoding::Decode(const uint8_t* bytes, int32_t count, char16_t* out)
{
    for (int32_t i = 0; i < count; ++i)
        out[i] = bytes[i] < 0x80 ? char16_t(bytes[i]) : u'\uFFFD';
    return count;
}

int32_t ASCIIEncoding::GetMaxByteCount(int32_t charCount)
{
    if (charCount < 0 || charCount == INT32_MAX)
        RaiseRange("charCount", "Non-negative number required.");
    return charCount + 1;
}

} // namespace vexrt
