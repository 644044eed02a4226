#include "Managed/Serializer/DataFormats/JsonDataWriter.h"
#include <charconv>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <string>
#include "Host/ManagedRuntime/CoreLib/Encoding.h"
#include "Managed/Serializer/DataFormats/JsonFormat.h"
#include "Managed/Serializer/DataFormats/PrimitiveElements.h"
#include "Managed/Serializer/Utilities/ReadOnlyList.h"

namespace Parvex::Serialization
{
using namespace vexrt;
namespace T = JsonTexts;

namespace
{
// Entry b: the two lower-case hexadecimal digits of b, the first in the low 16 bits.
struct HexPairTable
{
    uint32_t pairs[256];
    HexPairTable()
    {
        const char* digits = "0123456789abcdef";
        for (uint32_t b = 0; b < 256; ++b)
            pairs[b] = uint32_t(uint8_t(digits[b >> 4])) | (uint32_t(uint8_t(digits[b & 15])) << 16);
    }
};
const HexPairTable kHexPairs;
constexpr char16_t kLineBreak = u'\n';

String* Key(const char16_t* text, int32_t length) { return NewString(text, length); }

// Characters as bytes, each its low byte (all the writer puts here is ASCII).
uint8_t* Narrow(const char16_t* chars, int32_t length, uint8_t* out)
{
    int32_t i = 0;
#if defined(__SSE2__)
    const __m128i low = _mm_set1_epi16(0xFF);
    for (; i + 8 <= length; i += 8)
    {
        const __m128i v = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(chars + i)), low);
        _mm_storel_epi64(reinterpret_cast<__m128i*>(out + i), _mm_packus_epi16(v, v));
    }
#endif
    for (; i < length; ++i)
        out[i] = uint8_t(chars[i]);
    return out + length;
}

// The escape letter of a character; 0 for characters that go as they are.
char16_t EscapeLetter(char16_t c)
{
    if (c > u'\\')
        return 0;
    switch (c)
    {
        case 0: return u'0';
        case 7: return u'a';
        case 8: return u'b';
        case 9: return u't';
        case 10: return u'n';
        case 12: return u'f';
        case 13: return u'r';
        case u'"': return u'"';
        case u'\\': return u'\\';
        default: return 0;
    }
}

// Bytes a character takes in a string: itself, a backslash and a letter, or a \u escape.
int32_t EscapedLength(char16_t c) { return EscapeLetter(c) ? 2 : c < 128 ? 1
                                                                         : 6; }

// \u and the character's four hexadecimal digits.
uint8_t* PutUnicodeEscape(char16_t c, uint8_t* out)
{
    const uint32_t high = kHexPairs.pairs[c >> 8], low = kHexPairs.pairs[c & 255];
    out[0] = '\\';
    out[1] = 'u';
    out[2] = uint8_t(high);
    out[3] = uint8_t(high >> 16);
    out[4] = uint8_t(low);
    out[5] = uint8_t(low >> 16);
    return out + 6;
}

uint8_t* PutEscaped(char16_t c, uint8_t* out)
{
    if (const char16_t letter = EscapeLetter(c))
    {
        out[0] = '\\';
        out[1] = uint8_t(letter);
        return out + 2;
    }
    if (c < 128)
    {
        *out = uint8_t(c);
        return out + 1;
    }
    return PutUnicodeEscape(c, out);
}

// A member name's character as JSON escapes it: a quote or backslash after a backslash, a
// control or non-ASCII character as \u and four hexadecimal digits (never the string values'
// \0 and \a, which JSON does not know), anything else as it is.
uint8_t* PutNameEscaped(char16_t c, uint8_t* out)
{
    if (c == u'"' || c == u'\\')
    {
        out[0] = '\\';
        out[1] = uint8_t(c);
        return out + 2;
    }
    if (c >= 0x20 && c < 0x7F)
    {
        *out = uint8_t(c);
        return out + 1;
    }
    return PutUnicodeEscape(c, out);
}

// Bytes a name takes escaped; names are member names, almost always printable ASCII, which
// take one byte a character and go as they are.
int64_t NameBytes(const String* name)
{
    const char16_t* chars = name->Chars();
    int64_t bytes = 0;
    for (int32_t i = 0; i < name->Length(); ++i)
        bytes += chars[i] == u'"' || chars[i] == u'\\' ? 2 : chars[i] >= 0x20 && chars[i] < 0x7F ? 1
                                                                                                 : 6;
    return bytes;
}

bool IsPlainName(const String* name) { return NameBytes(name) == name->Length(); }

// The characters escaped as PutEscaped does one by one, eight at a time where none of them
// needs an escape (printable ASCII other than the quote and the backslash).
uint8_t* PutEscapedRun(const char16_t* chars, int32_t length, uint8_t* out)
{
    int32_t i = 0;
#if defined(__SSE2__)
    const __m128i below = _mm_set1_epi16(0x1F), above = _mm_set1_epi16(0x80);
    const __m128i quote = _mm_set1_epi16(u'"'), backslash = _mm_set1_epi16(u'\\');
    for (; i + 8 <= length; i += 8)
    {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(chars + i));
        const __m128i plain = _mm_and_si128(_mm_cmpgt_epi16(v, below), _mm_cmplt_epi16(v, above));
        const __m128i escaped = _mm_or_si128(_mm_cmpeq_epi16(v, quote), _mm_cmpeq_epi16(v, backslash));
        if (_mm_movemask_epi8(_mm_andnot_si128(escaped, plain)) == 0xFFFF)
        {
            _mm_storel_epi64(reinterpret_cast<__m128i*>(out), _mm_packus_epi16(v, v));
            out += 8;
            continue;
        }
        for (int32_t k = 0; k < 8; ++k)
            out = PutEscaped(chars[i + k], out);
    }
#endif
    for (; i < length; ++i)
        out = PutEscaped(chars[i], out);
    return out;
}

// Digits of an integer as characters, for AppendEntry.
struct IntegerText
{
    char16_t chars[24];
    int32_t length = 0;
    template <class I>
    explicit IntegerText(I value)
    {
        char bytes[24];
        auto r = std::to_chars(bytes, bytes + sizeof bytes, value);
        length = int32_t(r.ptr - bytes);
        for (int32_t i = 0; i < length; ++i)
            chars[i] = char16_t(bytes[i]);
    }
};
} // namespace

JsonDataWriter* JsonDataWriter::Create(Stream* stream, SerializationContext* context, bool indent)
{
    auto* writer = New<JsonDataWriter>();
    writer->Ctor();
    writer->set_Context(context);
    if (stream)
        writer->set_Stream(stream);
    writer->m_Indent = indent;
    return writer;
}

void JsonDataWriter::Ctor()
{
    m_TypeIds = TypeIdMap::Create(16, TypeIdentityComparer::Instance());
    m_Buffer = ArrayOf<uint8_t>::New(kBufferSize);
    InitializeBase(nullptr, nullptr);
    m_Indent = true;
    m_AtStart = true;
    m_UseTypeIds = true;
    m_IdKey = Key(T::IdKey, T::Length(T::IdKey));
    m_TypeKey = Key(T::TypeKey, T::Length(T::TypeKey));
    m_ArrayLengthKey = Key(T::ArrayLengthKey, T::Length(T::ArrayLengthKey));
    m_ArrayContentKey = Key(T::ArrayContentKey, T::Length(T::ArrayContentKey));
    m_PrimitiveArrayLengthKey = Key(T::PrimitiveArrayLengthKey, T::Length(T::PrimitiveArrayLengthKey));
    m_PrimitiveArrayTypeKey = Key(T::PrimitiveArrayTypeKey, T::Length(T::PrimitiveArrayTypeKey));
    m_PrimitiveArrayContentKey = Key(T::PrimitiveArrayContentKey, T::Length(T::PrimitiveArrayContentKey));
}

// ---- Layout ----

void JsonDataWriter::EnsureBufferSpace(int64_t count)
{
    if (count > kBufferSize)
        Raise<Exception>("The JSON writer was asked for more room than its buffer has.");
    if (m_BufferUsed + count > kBufferSize)
        FlushToStream();
}

void JsonDataWriter::BeginLine(bool noSeparator)
{
    if (m_AtStart)
    {
        m_AtStart = false;
        return;
    }
    if (!noSeparator && !m_SuppressSeparator)
    {
        EnsureBufferSpace(1);
        Put(u',');
    }
    m_SuppressSeparator = false;
    if (m_Indent)
    {
        const int64_t blanks = 4 * int64_t(get_NodeDepth());
        EnsureBufferSpace(blanks + 1);
        Put(kLineBreak);
        std::fill_n(m_Buffer->Elements() + m_BufferUsed, blanks, uint8_t(' '));
        m_BufferUsed += int32_t(blanks);
    }
}

void JsonDataWriter::AppendChars(const char16_t* chars, int32_t length)
{
    Narrow(chars, length, m_Buffer->Elements() + m_BufferUsed);
    m_BufferUsed += length;
}

void JsonDataWriter::AppendName(String* name)
{
    Put(u'"');
    // The caller made room for the name's escaped bytes.
    if (IsPlainName(name))
        AppendChars(name->Chars(), name->Length());
    else
    {
        uint8_t* out = m_Buffer->Elements() + m_BufferUsed;
        for (int32_t i = 0; i < name->Length(); ++i)
            out = PutNameEscaped(name->Chars()[i], out);
        m_BufferUsed = int32_t(out - m_Buffer->Elements());
    }
    Put(u'"');
    Put(u':');
    if (m_Indent)
        Put(u' ');
}

uint8_t* JsonDataWriter::BeginEntryInPlace(String* name, int64_t contentBytes)
{
    // The line break, blanks, name and content all fit: no flush would come between them, so
    // they go in together.
    const int32_t blanks = m_Indent ? 4 * get_NodeDepth() : 0;
    const int64_t total = 1 + (m_Indent ? blanks + 1 : 0) + (name ? int64_t(name->Length()) + 4 : 0) + contentBytes;
    // Eight more for the blanks, which go eight at a time.
    if (m_AtStart || m_BufferUsed + total + 8 > kBufferSize || (name && !IsPlainName(name)))
        return nullptr;
    uint8_t* out = m_Buffer->Elements() + m_BufferUsed;
    if (!m_SuppressSeparator)
        *out++ = ',';
    m_SuppressSeparator = false;
    if (m_Indent)
    {
        *out++ = uint8_t(kLineBreak);
        // What lands past the blanks is written over by the entry, or lies past its end.
        for (int32_t k = 0; k < blanks; k += 8)
            std::memcpy(out + k, "        ", 8);
        out += blanks;
    }
    if (name)
    {
        *out++ = '"';
        out = Narrow(name->Chars(), name->Length(), out);
        *out++ = '"';
        *out++ = ':';
        if (m_Indent)
            *out++ = ' ';
    }
    return out;
}

void JsonDataWriter::AppendEntry(String* name, const char16_t* content, int32_t length)
{
    if (uint8_t* out = BeginEntryInPlace(name, length))
    {
        out = Narrow(content, length, out);
        m_BufferUsed = int32_t(out - m_Buffer->Elements());
        return;
    }
    BeginLine(false);
    if (name)
    {
        EnsureBufferSpace(NameBytes(name) + length + 4);
        AppendName(name);
    }
    else
        EnsureBufferSpace(length);
    AppendChars(content, length);
}

void JsonDataWriter::AppendEscaped(const char16_t* chars, int32_t length)
{
    EnsureBufferSpace(length);
    for (int32_t i = 0; i < length; ++i)
    {
        const char16_t c = chars[i];
        const int32_t escape = EscapedLength(c);
        if (escape > 1)
            EnsureBufferSpace(int64_t(length) - i + escape);
        m_BufferUsed = int32_t(PutEscaped(c, m_Buffer->Elements() + m_BufferUsed) - m_Buffer->Elements());
    }
}

void JsonDataWriter::OpenBracket(String* key)
{
    static const char16_t kOpen[] = u"[";
    AppendEntry(key, kOpen, 1);
    m_SuppressSeparator = true;
    PushArray();
}

void JsonDataWriter::Close(char16_t closing)
{
    BeginLine(true);
    EnsureBufferSpace(1);
    Put(closing);
}

// ---- Nodes and arrays ----

String* JsonDataWriter::TypeName(Class* type)
{
    TypeBinder* binder = get_Binder();
    // The default binder keeps every answer for the process, so the name a type got last stays
    // its name, and writing it again takes neither the binder's lock nor its lookup.
    const bool keeps = binder->GetClass() == ClassOf<DefaultTypeBinder>();
    if (keeps && m_TypeName && m_NamedType == TypeObjectOf(type))
        return m_TypeName;
    String* name = binder->TypeToName(type, get_Context()->get_Config()->get_DebugContext());
    if (keeps)
    {
        m_NamedType = TypeObjectOf(type);
        m_TypeName = name;
    }
    return name;
}

void JsonDataWriter::WriteTypeEntry(Class* type)
{
    if (!m_UseTypeIds)
    {
        WriteString(m_TypeKey, TypeName(type));
        return;
    }
    int32_t id = 0;
    if (m_TypeIds->TryGetValue(TypeObjectOf(type), id))
    {
        WriteInt32(m_TypeKey, id);
        return;
    }
    id = m_TypeIds->get_Count();
    m_TypeIds->Add(TypeObjectOf(type), id);
    String* name = TypeName(type);
    IntegerText digits(id);
    TextSink text;
    text.Append(digits.chars, size_t(digits.length));
    text.Append(T::TypeIdSeparator);
    text.Append(name);
    WriteStringChars(m_TypeKey, text.Data(), int32_t(text.Length()));
}

void JsonDataWriter::BeginStructNode(String* name, Class* type)
{
    static const char16_t kOpen[] = u"{";
    AppendEntry(name, kOpen, 1);
    PushNode(name, -1, type);
    m_SuppressSeparator = true;
    if (type)
        WriteTypeEntry(type);
}

void JsonDataWriter::BeginReferenceNode(String* name, Class* type, int32_t id)
{
    static const char16_t kOpen[] = u"{";
    AppendEntry(name, kOpen, 1);
    PushNode(name, id, type);
    m_SuppressSeparator = true;
    WriteInt32(m_IdKey, id);
    if (type)
        WriteTypeEntry(type);
}

void JsonDataWriter::EndNode(String* name)
{
    PopNode(name);
    Close(u'}');
}

void JsonDataWriter::BeginArrayNode(int64_t length)
{
    WriteInt64(m_ArrayLengthKey, length);
    OpenBracket(m_ArrayContentKey);
}

void JsonDataWriter::EndArrayNode()
{
    PopArray();
    Close(u']');
}

void JsonDataWriter::WritePrimitiveArray(Array* array)
{
    const Class* elementType = PrimitiveElementOf(array);
    WriteInt64(m_PrimitiveArrayLengthKey, int64_t(array->Length()));
    WriteString(m_PrimitiveArrayTypeKey, PrimitiveElementName(elementType));
    OpenBracket(m_PrimitiveArrayContentKey);
    WriteElements(this, array);
    EndArrayNode();
}

// ---- Values ----

void JsonDataWriter::WriteString(String* name, String* value)
{
    if (!value)
        RaiseArgumentNull("value");
    WriteStringChars(name, value->Chars(), value->Length());
}

void JsonDataWriter::WriteStringChars(String* name, const char16_t* chars, int32_t length)
{
    // Room for every character escaped in full: no flush would come inside the string.
    if (uint8_t* out = BeginEntryInPlace(name, 6 * int64_t(length) + 2))
    {
        *out++ = '"';
        out = PutEscapedRun(chars, length, out);
        *out++ = '"';
        m_BufferUsed = int32_t(out - m_Buffer->Elements());
        return;
    }
    BeginLine(false);
    if (name)
    {
        EnsureBufferSpace(NameBytes(name) + length + 6);
        AppendName(name);
    }
    else
        EnsureBufferSpace(int64_t(length) + 2);
    Put(u'"');
    AppendEscaped(chars, length);
    Put(u'"');
}

void JsonDataWriter::WriteChar(String* name, char16_t value) { WriteStringChars(name, &value, 1); }

template <class I>
void JsonDataWriter::WriteInteger(String* name, I value)
{
    // Twenty characters hold every 64-bit integer, its sign included.
    constexpr int32_t kDigits = 20;
    if (uint8_t* out = BeginEntryInPlace(name, kDigits))
    {
        char* digits = reinterpret_cast<char*>(out);
        m_BufferUsed = int32_t(reinterpret_cast<uint8_t*>(std::to_chars(digits, digits + kDigits, value).ptr) - m_Buffer->Elements());
        return;
    }
    IntegerText text(value);
    AppendEntry(name, text.chars, text.length);
}

void JsonDataWriter::WriteInt64(String* name, int64_t value) { WriteInteger(name, value); }
void JsonDataWriter::WriteUInt64(String* name, uint64_t value) { WriteInteger(name, value); }

void JsonDataWriter::WriteSByte(String* name, int8_t value) { WriteInt64(name, value); }
void JsonDataWriter::WriteInt16(String* name, int16_t value) { WriteInt64(name, value); }
void JsonDataWriter::WriteInt32(String* name, int32_t value) { WriteInt64(name, value); }
void JsonDataWriter::WriteByte(String* name, uint8_t value) { WriteUInt64(name, value); }
void JsonDataWriter::WriteUInt16(String* name, uint16_t value) { WriteUInt64(name, value); }
void JsonDataWriter::WriteUInt32(String* name, uint32_t value) { WriteUInt64(name, value); }
namespace
{
// The exact text of a whole number ("1", "1E+20") has no point, so it would read back as an
// integer entry: a point after the digits keeps it a floating point. NaN and the infinities
// are words the floating-point reads take as they are.
template <class F>
void FloatingText(F value, TextSink& text)
{
    ExactText(value, text);
    const char16_t* chars = text.Data();
    size_t i = text.Length() > 0 && chars[0] == u'-' ? 1 : 0;
    const size_t first = i;
    while (i < text.Length() && chars[i] >= u'0' && chars[i] <= u'9')
        ++i;
    if (i == first || (i < text.Length() && chars[i] != u'E'))
        return;
    text.Insert(i, u'0', 1);
    text.Insert(i, u'.', 1);
}
} // namespace

void JsonDataWriter::WriteSingle(String* name, float value)
{
    TextSink text;
    FloatingText(value, text);
    AppendEntry(name, text.Data(), int32_t(text.Length()));
}

void JsonDataWriter::WriteDouble(String* name, double value)
{
    TextSink text;
    FloatingText(value, text);
    AppendEntry(name, text.Data(), int32_t(text.Length()));
}
void JsonDataWriter::WriteDecimal(String* name, Decimal value) { AppendEntry(name, ExactText(value)); }
void JsonDataWriter::WriteGuid(String* name, Guid value) { AppendEntry(name, value.ToString()); }

void JsonDataWriter::WriteBoolean(String* name, bool value)
{
    if (value)
        AppendEntry(name, T::TrueWord, T::Length(T::TrueWord));
    else
        AppendEntry(name, T::FalseWord, T::Length(T::FalseWord));
}

void JsonDataWriter::WriteNull(String* name) { AppendEntry(name, T::NullWord, T::Length(T::NullWord)); }

void JsonDataWriter::WriteReference(String* name, const char16_t* prefix, int32_t prefixLength, const char16_t* value, int32_t length)
{
    std::u16string content(prefix, size_t(prefixLength));
    content.push_back(u':');
    content.append(value, size_t(length));
    AppendEntry(name, content.data(), int32_t(content.size()));
}

void JsonDataWriter::WriteInternalReference(String* name, int32_t id)
{
    IntegerText text(id);
    WriteReference(name, T::InternalReferencePrefix, T::Length(T::InternalReferencePrefix), text.chars, text.length);
}

void JsonDataWriter::WriteExternalReferenceByIndex(String* name, int32_t index)
{
    IntegerText text(index);
    WriteReference(name, T::ExternalIndexPrefix, T::Length(T::ExternalIndexPrefix), text.chars, text.length);
}

void JsonDataWriter::WriteExternalReferenceByGuid(String* name, Guid guid)
{
    String* text = guid.ToString();
    WriteReference(name, T::ExternalGuidPrefix, T::Length(T::ExternalGuidPrefix), text->Chars(), text->Length());
}

void JsonDataWriter::WriteExternalReferenceByString(String* name, String* id)
{
    if (!id)
        RaiseArgumentNull("id");
    WriteReference(name, T::ExternalStringPrefix, T::Length(T::ExternalStringPrefix), id->Chars(), id->Length());
}

// ---- Runs ----

void JsonDataWriter::FlushToStream()
{
    if (m_BufferUsed > 0)
    {
        if (!get_Stream())
            Raise<InvalidOperationException>("The writer has no stream.");
        get_Stream()->Write(m_Buffer, 0, m_BufferUsed);
        m_BufferUsed = 0;
    }
    IDataWriter::FlushToStream();
}

void JsonDataWriter::PrepareNewSession()
{
    IDataWriter::PrepareNewSession();
    m_TypeIds->Clear();
    m_AtStart = true;
}

String* JsonDataWriter::DumpData()
{
    Stream* stream = get_Stream();
    if (!stream || !stream->get_CanRead())
        return NewStringUTF8("The JSON writer's stream cannot be read, so its data cannot be dumped.");
    if (!stream->get_CanSeek())
        return NewStringUTF8("The JSON writer's stream cannot seek, so its data cannot be dumped.");
    const int64_t end = stream->get_Position();
    if (end > INT32_MAX)
        Raise<OutOfMemoryException>("The written data is too large to dump.");
    auto* bytes = ArrayOf<uint8_t>::New(int32_t(end));
    stream->set_Position(0);
    stream->Read(bytes, 0, int32_t(end));
    stream->set_Position(end);
    return String::Concat(NewStringUTF8("JSON data: "), Encoding::get_UTF8()->GetString(bytes));
}

} // namespace Parvex::Serialization
