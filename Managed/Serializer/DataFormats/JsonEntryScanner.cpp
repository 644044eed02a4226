#include "Managed/Serializer/DataFormats/JsonEntryScanner.h"
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#include <string>
#include "Managed/Serializer/DataFormats/JsonFormat.h"
#include "Managed/Serializer/Utilities/TypeHelpers.h"

namespace Parvex::Serialization
{
using namespace vexrt;
namespace T = JsonTexts;

namespace
{
constexpr int32_t kNone = -1;

// What a byte is to the scan's runs: a blank outside strings, a character that goes into the
// entry as it stands outside strings, or one that does so inside them. Characters of none of
// these (delimiters, quotes, backslashes, colons, anything not ASCII) take the one-by-one way.
enum : uint8_t
{
    kBlank = 1,
    kPlain = 2,
    kStringPlain = 4,
};
struct ByteClassTable
{
    uint8_t classes[256] = {};
    constexpr ByteClassTable()
    {
        for (int32_t b = 0; b < 0x80; ++b)
        {
            const bool blank = b == ' ' || (b >= 0x09 && b <= 0x0D);
            const bool special = b == '"' || b == ':' || b == ',' || b == '{' || b == '[' || b == '}' || b == ']';
            classes[b] = uint8_t((blank ? kBlank : special ? 0
                                                           : kPlain) |
                                 (b == '"' || b == '\\' ? 0 : kStringPlain));
        }
    }
};
constexpr ByteClassTable kByteClasses;

// Where the run of bytes of a class that starts at `at` ends, sixteen bytes at a time where
// the processor can.
int32_t StringRunEnd(const uint8_t* bytes, int32_t at, int32_t end)
{
#if defined(__SSE2__)
    const __m128i quote = _mm_set1_epi8('"'), backslash = _mm_set1_epi8('\\');
    for (; at + 16 <= end; at += 16)
    {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
        // The sign bit marks the bytes beyond ASCII.
        const int32_t stops = _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_cmpeq_epi8(v, backslash)), v));
        if (stops)
            return at + __builtin_ctz(uint32_t(stops));
    }
#endif
    while (at < end && (kByteClasses.classes[bytes[at]] & kStringPlain))
        ++at;
    return at;
}

// Where a run of characters that go into an entry as they stand ends, outside strings,
// sixteen bytes at a time where the processor can.
inline __attribute__((always_inline)) int32_t PlainRunEnd(const uint8_t* bytes, int32_t at, int32_t end)
{
#if defined(__SSE2__)
    const __m128i space = _mm_set1_epi8(' '), tab = _mm_set1_epi8(0x09), span = _mm_set1_epi8(0x0D - 0x09);
    const __m128i comma = _mm_set1_epi8(','), colon = _mm_set1_epi8(':'), quote = _mm_set1_epi8('"');
    // Brackets and braces fold onto the braces by their 0x20 bit.
    const __m128i fold = _mm_set1_epi8(0x20), open = _mm_set1_epi8('{'), close = _mm_set1_epi8('}');
    for (; at + 16 <= end; at += 16)
    {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
        const __m128i control = _mm_sub_epi8(v, tab);
        const __m128i blank = _mm_or_si128(_mm_cmpeq_epi8(v, space), _mm_cmpeq_epi8(_mm_min_epu8(control, span), control));
        const __m128i folded = _mm_or_si128(v, fold);
        const __m128i marks = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(v, comma), _mm_cmpeq_epi8(v, colon)),
                                           _mm_or_si128(_mm_cmpeq_epi8(v, quote), _mm_or_si128(_mm_cmpeq_epi8(folded, open), _mm_cmpeq_epi8(folded, close))));
        // The sign bit marks the bytes beyond ASCII.
        const int32_t stops = _mm_movemask_epi8(_mm_or_si128(_mm_or_si128(blank, marks), v));
        if (stops)
            return at + __builtin_ctz(uint32_t(stops));
    }
#endif
    while (at < end && (kByteClasses.classes[bytes[at]] & kPlain))
        ++at;
    return at;
}

inline __attribute__((always_inline)) int32_t BlankRunEnd(const uint8_t* bytes, int32_t at, int32_t end)
{
#if defined(__SSE2__)
    const __m128i space = _mm_set1_epi8(' '), tab = _mm_set1_epi8(0x09), span = _mm_set1_epi8(0x0D - 0x09);
    for (; at + 16 <= end; at += 16)
    {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(bytes + at));
        const __m128i control = _mm_sub_epi8(v, tab);
        const __m128i blank = _mm_or_si128(_mm_cmpeq_epi8(v, space), _mm_cmpeq_epi8(_mm_min_epu8(control, span), control));
        const int32_t stops = ~_mm_movemask_epi8(blank) & 0xFFFF;
        if (stops)
            return at + __builtin_ctz(uint32_t(stops));
    }
#endif
    while (at < end && (kByteClasses.classes[bytes[at]] & kBlank))
        ++at;
    return at;
}

// ASCII bytes widened into characters.
void Widen(const uint8_t* from, int32_t count, char16_t* to)
{
    int32_t k = 0;
#if defined(__SSE2__)
    const __m128i zero = _mm_setzero_si128();
    for (; k + 16 <= count; k += 16)
    {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i*>(from + k));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + k), _mm_unpacklo_epi8(v, zero));
        _mm_storeu_si128(reinterpret_cast<__m128i*>(to + k + 8), _mm_unpackhi_epi8(v, zero));
    }
#endif
    for (; k < count; ++k)
        to[k] = from[k];
}

bool IsWhiteSpace(int32_t c) { return c == ' ' || (c >= 0x09 && c <= 0x0D) || c == 0x85 || c == 0xA0 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x3000; }

// The character an escape letter stands for; -1 for letters that are not escapes.
int32_t EscapedChar(int32_t letter)
{
    switch (letter)
    {
        case 'a': return 7;
        case 'b': return 8;
        case 'f': return 12;
        case 'n': return 10;
        case 'r': return 13;
        case 't': return 9;
        case '0': return 0;
        default: return -1;
    }
}

int32_t HexValue(int32_t c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

struct Reference
{
    std::u16string_view prefix;
    EntryType kind;
};
constexpr Reference kReferences[] = {
    {T::InternalReferencePrefix, EntryType::InternalReference},
    {T::ExternalIndexPrefix, EntryType::ExternalReferenceByIndex},
    {T::ExternalGuidPrefix, EntryType::ExternalReferenceByGuid},
    {T::ExternalStringPrefix, EntryType::ExternalReferenceByString},
};
// What ClassifyValueText makes of a plain run (ASCII, no blank, quote or delimiter) that is a
// number of digits, points and a leading minus, or one of the words; Invalid for any other
// text, which that classification takes.
inline EntryType PlainValueKind(const uint8_t* text, int32_t length)
{
    auto isWord = [&](const char* word, int32_t size) {
        if (length != size)
            return false;
        for (int32_t i = 0; i < size; ++i)
            if ((text[i] | 0x20) != uint8_t(word[i]))
                return false;
        return true;
    };
    if (isWord("null", 4))
        return EntryType::Null;
    if (isWord("true", 4) || isWord("false", 5))
        return EntryType::Boolean;
    bool point = false;
    for (int32_t i = 0; i < length; ++i)
    {
        const uint8_t c = text[i];
        if (c == '.')
            point = true;
        else if (uint32_t(c - '0') > 9 && !(c == '-' && i == 0))
            return EntryType::Invalid;
    }
    return point ? EntryType::FloatingPoint : EntryType::Integer;
}

// A name that is none of the keys and prefixes classified by their name: the node's id and type
// entries, or any name without the keys' first character.
inline bool MayBeMember(const char16_t* name, int32_t length)
{
    if (name[0] != T::IdKey[0])
        return true;
    const std::u16string_view text(name, size_t(length));
    return text == T::IdKey || text == T::TypeKey;
}
} // namespace

namespace
{
// The text is the word, a lower-case ASCII one, in any case: only an ASCII letter lowers to one.
template <size_t N>
bool IsWordInAnyCase(std::u16string_view text, const char16_t (&word)[N])
{
    if (text.size() != N - 1)
        return false;
    for (size_t i = 0; i < N - 1; ++i)
        if ((text[i] | 0x20) != word[i])
            return false;
    return true;
}
} // namespace

EntryType ClassifyValueText(std::u16string_view text)
{
    const size_t length = text.size();
    if (length == 0)
        return EntryType::Invalid;
    if (IsWordInAnyCase(text, T::NullWord))
        return EntryType::Null;
    if (length >= 2 && text[0] == u'"' && text[length - 1] == u'"')
        return EntryType::String;
    // One pass for the tests on characters: a point or comma anywhere, a hyphen past the first
    // character (where the last hyphen then stands too).
    bool point = false, hyphen = false;
    for (size_t i = 0; i < length; ++i)
    {
        const char16_t c = text[i];
        point = point || c == u'.' || c == u',';
        hyphen = hyphen || (c == u'-' && i > 0);
    }
    if (length == 36 && hyphen)
        return EntryType::Guid;
    if (point)
        return EntryType::FloatingPoint;
    if (IsWordInAnyCase(text, T::TrueWord) || IsWordInAnyCase(text, T::FalseWord))
        return EntryType::Boolean;
    return EntryType::Integer;
}

JsonEntryScanner* JsonEntryScanner::Allocate()
{
    auto* scanner = New<JsonEntryScanner>();
    scanner->m_Buffer = ArrayOf<char16_t>::New(kInitialBufferSize);
    scanner->m_OwnBytes = ArrayOf<uint8_t>::New(kSourceBytes);
    scanner->m_Names = ArrayOf<String*>::New(kNameSlots);
    return scanner;
}

JsonEntryScanner* JsonEntryScanner::Create(Stream* stream, DeserializationContext* context)
{
    JsonEntryScanner* scanner = Allocate();
    scanner->Rebind(stream, context);
    return scanner;
}

JsonEntryScanner* JsonEntryScanner::CreateInPlace(ArrayOf<uint8_t>* bytes, DeserializationContext* context)
{
    if (!context)
        RaiseArgumentNull("context");
    JsonEntryScanner* scanner = Allocate();
    scanner->m_Context = context;
    scanner->ReadInPlace(bytes);
    return scanner;
}

void JsonEntryScanner::Rebind(Stream* stream, DeserializationContext* context)
{
    if (!stream)
        RaiseArgumentNull("stream");
    if (!context)
        RaiseArgumentNull("context");
    if (!stream->get_CanRead())
        Raise(CreateArgumentException(ClassOf<ArgumentException>(), "The stream cannot be read.", "stream"));
    m_Stream = stream;
    m_Context = context;
    Restart();
}

void JsonEntryScanner::Restart()
{
    m_Bytes = m_OwnBytes;
    m_InPlace = false;
    m_BytesAt = m_BytesEnd = 0;
    m_StreamDone = m_MarkChecked = false;
    m_BufferEnd = -1;
    m_LastBufferedChar = kNone;
    m_PendingChar = kNone;
    m_LowSurrogate = kNone;
    m_ReplayAt = m_ReplayCount = 0;
}

void JsonEntryScanner::ReadInPlace(ArrayOf<uint8_t>* bytes)
{
    if (!bytes)
        RaiseArgumentNull("bytes");
    Restart();
    m_Stream = nullptr;
    m_Bytes = bytes;
    m_InPlace = true;
    m_StreamDone = true;
    m_BytesAt = 0;
    m_BytesEnd = int32_t(bytes->Length());
    m_MarkChecked = true;
    const uint8_t* b = bytes->Elements();
    if (m_BytesEnd >= 3 && b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF)
        m_BytesAt = 3;
}

void JsonEntryScanner::Reset()
{
    // A stream that ended may have been refilled for the new run: ask it again. Bytes read in
    // place are the whole input.
    m_StreamDone = m_InPlace;
    m_PendingChar = kNone;
    m_ReplayAt = 0;
    m_ReplayCount = 0;
}

int64_t JsonEntryScanner::RemainingInputBound() const
{
    int64_t left = INT64_MAX / 2;
    if (!m_StreamDone && m_Stream->get_CanSeek())
        left = std::max<int64_t>(0, m_Stream->get_Length() - m_Stream->get_Position());
    else if (m_StreamDone)
        left = 0;
    return left + (m_BytesEnd - m_BytesAt) + m_ReplayCount + (m_PendingChar != kNone) + (m_LowSurrogate != kNone);
}

// ---- The character source: the stream's bytes as UTF-8 ----

bool JsonEntryScanner::FillBytes(int32_t needed)
{
    if (m_BytesEnd - m_BytesAt >= needed)
        return true;
    if (m_StreamDone)
        return false;
    const int32_t kept = m_BytesEnd - m_BytesAt;
    std::memmove(m_Bytes->Elements(), m_Bytes->Elements() + m_BytesAt, size_t(kept));
    m_BytesAt = 0;
    m_BytesEnd = kept;
    while (m_BytesEnd < needed)
    {
        int32_t n = m_Stream->Read(m_Bytes, m_BytesEnd, kSourceBytes - m_BytesEnd);
        if (n <= 0)
        {
            m_StreamDone = true;
            break;
        }
        m_BytesEnd += n;
    }
    if (!m_MarkChecked && m_BytesEnd - m_BytesAt >= 3)
    {
        m_MarkChecked = true;
        const uint8_t* b = m_Bytes->Elements() + m_BytesAt;
        if (b[0] == 0xEF && b[1] == 0xBB && b[2] == 0xBF)
        {
            m_BytesAt += 3;
            return FillBytes(needed);
        }
    }
    if (m_StreamDone)
        m_MarkChecked = true;
    return m_BytesEnd - m_BytesAt >= needed;
}

int32_t JsonEntryScanner::DecodeSourceChar()
{
    if (m_LowSurrogate != kNone)
    {
        int32_t c = m_LowSurrogate;
        m_LowSurrogate = kNone;
        return c;
    }
    if (!FillBytes(1))
        return kNone;
    const uint8_t* b = m_Bytes->Elements() + m_BytesAt;
    const uint8_t lead = b[0];
    if (lead < 0x80)
    {
        ++m_BytesAt;
        return lead;
    }
    int32_t count = lead >= 0xC2 && lead <= 0xDF ? 2 : lead >= 0xE0 && lead <= 0xEF ? 3
                                                   : lead >= 0xF0 && lead <= 0xF4   ? 4
                                                                                    : 0;
    if (count == 0 || !FillBytes(count))
    {
        ++m_BytesAt;
        return 0xFFFD;
    }
    b = m_Bytes->Elements() + m_BytesAt;
    uint32_t code = lead & (0x7F >> count);
    for (int32_t k = 1; k < count; ++k)
    {
        if ((b[k] & 0xC0) != 0x80)
        {
            ++m_BytesAt;
            return 0xFFFD;
        }
        code = (code << 6) | (b[k] & 0x3F);
    }
    const bool overlong = (count == 3 && code < 0x800) || (count == 4 && code < 0x10000);
    if (overlong || (code >= 0xD800 && code <= 0xDFFF) || code > 0x10FFFF)
    {
        ++m_BytesAt;
        return 0xFFFD;
    }
    m_BytesAt += count;
    if (code >= 0x10000)
    {
        code -= 0x10000;
        m_LowSurrogate = int32_t(0xDC00 + (code & 0x3FF));
        return int32_t(0xD800 + (code >> 10));
    }
    return int32_t(code);
}

// ---- Look-ahead: the pending character, then the replay queue, then the source ----

int32_t JsonEntryScanner::ConsumeReplayed()
{
    char16_t c = m_Replay->Elements()[m_ReplayAt];
    m_ReplayAt = (m_ReplayAt + 1) % int32_t(m_Replay->Length());
    --m_ReplayCount;
    return c;
}

void JsonEntryScanner::Replay(char16_t c)
{
    if (!m_Replay)
        m_Replay = ArrayOf<char16_t>::New(5);
    const int32_t capacity = int32_t(m_Replay->Length());
    if (m_ReplayCount == capacity)
    {
        auto* grown = ArrayOf<char16_t>::New(capacity * 2);
        for (int32_t k = 0; k < m_ReplayCount; ++k)
            grown->Elements()[k] = m_Replay->Elements()[(m_ReplayAt + k) % capacity];
        m_Replay = grown;
        m_ReplayAt = 0;
    }
    m_Replay->Elements()[(m_ReplayAt + m_ReplayCount) % int32_t(m_Replay->Length())] = c;
    ++m_ReplayCount;
}

void JsonEntryScanner::GrowBuffer()
{
    auto* grown = ArrayOf<char16_t>::New(int32_t(m_Buffer->Length()) * 2);
    std::memcpy(grown->Elements(), m_Buffer->Elements(), size_t(m_Buffer->Length()) * sizeof(char16_t));
    m_Buffer = grown;
}

void JsonEntryScanner::LogError(String* message) { m_Context->get_Config()->get_DebugContext()->LogError(message); }

// ---- Entries ----

// Inline in the scan: most names are found, and only a new one is made by a call.
inline __attribute__((always_inline)) String* JsonEntryScanner::NameOf(const char16_t* chars, int32_t length)
{
    if (length == 0) [[unlikely]]
        return NewString(chars, 0);
    const uint32_t slot = (uint32_t(length) * 31u + chars[0] * 7u + chars[length - 1]) & uint32_t(kNameSlots - 1);
    String*& kept = m_Names->Elements()[slot];
    if (kept && kept->Length() == length)
    {
        // Names are short: compared here, four characters at a time, rather than by a call.
        const char16_t* a = kept->Chars();
        int32_t k = 0;
        uint64_t differ = 0;
        for (; k + 4 <= length; k += 4)
        {
            uint64_t x, y;
            std::memcpy(&x, a + k, sizeof x);
            std::memcpy(&y, chars + k, sizeof y);
            differ |= x ^ y;
        }
        for (; k < length; ++k)
            differ |= uint64_t(a[k] ^ chars[k]);
        if (differ == 0) [[likely]]
            return kept;
    }
    return KeepName(kept, chars, length);
}

String* JsonEntryScanner::KeepName(String*& slot, const char16_t* chars, int32_t length)
{
    slot = NewString(chars, length);
    return slot;
}

EntryType JsonEntryScanner::ScanEntry(String*& name, String*& content)
{
    ScannedEntry entry;
    const EntryType kind = ScanEntry(entry);
    name = entry.name;
    content = entry.contentLength < 0 ? nullptr : NewString(m_Buffer->Elements() + entry.contentAt, entry.contentLength);
    return kind;
}

EntryType JsonEntryScanner::ScanEntry(ScannedEntry& entry)
{
    entry = ScannedEntry();
    int32_t separator = -1;
    bool inString = false;
    // The scan state in locals, written back before anything else looks at it.
    int32_t last = -1;
    int32_t lastChar = m_LastBufferedChar;
    char16_t* buffer = m_Buffer->Elements();
    int32_t full = int32_t(m_Buffer->Length()) - 1;
    const uint8_t* bytes = m_Bytes->Elements();
    int32_t at = m_BytesAt;
    // Bytes up to here are read straight while no look-ahead or decoding stands before them.
    auto straightEnd = [this] { return m_PendingChar == kNone && m_ReplayCount == 0 && m_LowSurrogate == kNone && m_MarkChecked ? m_BytesEnd : 0; };
    int32_t straight = straightEnd();
    auto store = [&] {
        m_BytesAt = at;
        m_BufferEnd = last;
        m_LastBufferedChar = lastChar;
    };
    auto load = [&] {
        at = m_BytesAt;
        straight = straightEnd();
        buffer = m_Buffer->Elements();
        full = int32_t(m_Buffer->Length()) - 1;
    };
    auto put = [&](int32_t c) {
        if (++last >= full) [[unlikely]]
        {
            m_BufferEnd = last;
            GrowBuffer();
            buffer = m_Buffer->Elements();
            full = int32_t(m_Buffer->Length()) - 1;
        }
        buffer[last] = char16_t(c);
        lastChar = c;
    };
    auto classify = [&](int32_t hint) {
        store();
        return ClassifyBuffer(separator, hint, entry);
    };
    // A run of bytes of one class goes into the entry at once, grown first as one by one would.
    const int32_t byteCapacity = int32_t(m_Bytes->Length());
    auto putRun = [&](int32_t from, int32_t to) __attribute__((always_inline))
    {
        const int32_t count = to - from;
        while (last + count >= full)
        {
            m_BufferEnd = last;
            GrowBuffer();
            buffer = m_Buffer->Elements();
            full = int32_t(m_Buffer->Length()) - 1;
        }
        // Short runs are widened sixteen at a time where both arrays have the room: what lands
        // past the run is overwritten or never read.
        if (from + 16 <= byteCapacity && last + 17 <= full && count <= 16)
            Widen(bytes + from, 16, buffer + last + 1);
        else
            Widen(bytes + from, count, buffer + last + 1);
        last += count;
        lastChar = bytes[to - 1];
    };
    for (;;)
    {
        if (at < straight)
        {
            if (!inString)
            {
                at = BlankRunEnd(bytes, at, straight);
                // A whole string without escapes, quotes included, goes in at once.
                if (at < straight && bytes[at] == '"')
                {
                    const int32_t close = StringRunEnd(bytes, at + 1, straight);
                    if (close < straight && bytes[close] == '"')
                    {
                        // With the colon of a name when it follows at once.
                        const bool named = separator == -1 && close + 1 < straight && bytes[close + 1] == ':';
                        const bool entryStarts = last == -1;
                        putRun(at, close + (named ? 2 : 1));
                        at = close + (named ? 2 : 1);
                        if (named)
                        {
                            separator = last;
                            // The value at once, past the writer's blank: a number or word
                            // mostly, ended by its separator.
                            while (at < straight && bytes[at] == ' ')
                                ++at;
                            const int32_t run = PlainRunEnd(bytes, at, straight);
                            if (run > at)
                            {
                                const int32_t valueAt = at;
                                putRun(at, run);
                                at = run;
                                // The value's end: its separator mostly, or the node's or array's
                                // end past blanks, left for the next entry.
                                int32_t end = kNone;
                                if (at < straight && bytes[at] == ',')
                                    end = bytes[at++];
                                else
                                {
                                    at = BlankRunEnd(bytes, at, straight);
                                    if (at < straight && (bytes[at] == '}' || bytes[at] == ']'))
                                        end = bytes[at++];
                                }
                                if (end != kNone)
                                {
                                    // A member that is no key for arrays or references, with a
                                    // number or word: the kind read off the bytes.
                                    const EntryType kind = entryStarts && separator > 2 && bytes[valueAt] != T::IdKey[0] && MayBeMember(buffer + 1, separator - 2)
                                                               ? PlainValueKind(bytes + valueAt, run - valueAt)
                                                               : EntryType::Invalid;
                                    store();
                                    if (end != ',')
                                        m_PendingChar = end;
                                    if (kind == EntryType::Invalid)
                                        return ClassifyBuffer(separator, kNone, entry);
                                    entry.name = NameOf(buffer + 1, separator - 2);
                                    entry.contentAt = separator + 1;
                                    entry.contentLength = last - separator;
                                    return kind;
                                }
                            }
                        }
                        continue;
                    }
                }
            }
            // An open escape is the one-by-one way's.
            if (!inString || lastChar != '\\')
            {
                int32_t run = at;
                if (inString)
                    run = StringRunEnd(bytes, at, straight);
                else
                    run = PlainRunEnd(bytes, at, straight);
                if (run > at)
                {
                    putRun(at, run);
                    at = run;
                    // A value ended by the separator, the most common end.
                    if (!inString && at < straight && bytes[at] == ',')
                    {
                        ++at;
                        return classify(kNone);
                    }
                    continue;
                }
            }
        }
        int32_t ch;
        if (at < straight && bytes[at] < 0x80) [[likely]]
            ch = bytes[at++];
        else
        {
            store();
            const bool exhausted = InputExhausted();
            load();
            if (exhausted)
                return last == -1 ? EntryType::StreamEnd : classify(int32_t(EntryType::StreamEnd));
            ch = ConsumeChar();
            load();
        }
        if (inString)
        {
            if (lastChar == '\\')
            {
                // An open escape.
                if (ch == '\\')
                    lastChar = kNone;
                else if (ch == '"')
                    buffer[last] = char16_t(lastChar = '"');
                else if (EscapedChar(ch) >= 0)
                    buffer[last] = char16_t(lastChar = EscapedChar(ch));
                else if (ch == 'u')
                {
                    store();
                    UnicodeEscape();
                    lastChar = m_LastBufferedChar;
                    load();
                }
                else
                    put(ch);
                continue;
            }
            put(ch);
            if (ch == '"')
                inString = false;
            continue;
        }
        switch (ch)
        {
            case '"':
                put(ch);
                inString = true;
                continue;
            case ':':
                if (separator == -1)
                    separator = last + 1;
                put(ch);
                continue;
            case ',':
                if (last == -1)
                    continue;
                return classify(kNone);
            case '{':
                classify(int32_t(EntryType::NodeStart));
                return EntryType::NodeStart;
            case '[':
                classify(int32_t(EntryType::PrimitiveArray));
                return EntryType::PrimitiveArray;
            case '}':
            case ']':
                if (last == -1)
                {
                    store();
                    return ch == '}' ? EntryType::NodeEnd : EntryType::ArrayEnd;
                }
                // The end is the next entry.
                store();
                m_PendingChar = ch;
                return ClassifyBuffer(separator, kNone, entry);
            default:
                if (!IsWhiteSpace(ch))
                    put(ch);
                continue;
        }
    }
}

void JsonEntryScanner::UnicodeEscape()
{
    char16_t* last = m_Buffer->Elements() + m_BufferEnd;
    int32_t digits[4];
    int32_t code = 0;
    bool valid = true;
    for (int32_t& d : digits)
    {
        d = ConsumeChar();
        int32_t v = HexValue(d);
        valid = valid && v >= 0;
        code = code * 16 + (v >= 0 ? v : 0);
    }
    if (valid)
    {
        *last = char16_t(code);
        m_LastBufferedChar = code;
        return;
    }
    std::u16string taken;
    for (int32_t d : digits)
        if (d != kNone)
            taken.push_back(char16_t(d));
    const int64_t position = m_InPlace ? m_BytesAt : m_Stream->get_CanSeek() ? m_Stream->get_Position()
                                                                             : -1;
    LogError(NewStringUTF8(("Invalid \\u escape digits \"" + Utf8(NewString(taken.data(), int32_t(taken.size()))) + "\" near stream position " +
                            std::to_string(position) + ", after \"" + Utf8(NewString(m_Buffer->Elements(), m_BufferEnd + 1)) + "\".")
                               .c_str()));
    m_LastBufferedChar = kNone;
    Replay(u'u');
    for (char16_t c : taken)
        Replay(c);
}

EntryType JsonEntryScanner::ClassifyBuffer(int32_t separator, int32_t hint, ScannedEntry& entry)
{
    entry = ScannedEntry();
    const char16_t* chars = m_Buffer->Elements();
    const int32_t count = m_BufferEnd + 1;
    if (m_BufferEnd == -1)
    {
        if (hint != kNone)
            return EntryType(hint);
        LogError(NewStringUTF8("An entry without any text stands in the JSON data."));
        return EntryType::Invalid;
    }
    if (separator == -1)
    {
        entry.contentLength = count;
        // A bare value that ends the text is classified by its text like any other.
        if (hint != kNone && hint != int32_t(EntryType::StreamEnd))
            return EntryType(hint);
        return ClassifyValueText(std::u16string_view(chars, size_t(count)));
    }
    const bool quoted = chars[0] == u'"';
    const int32_t nameLength = std::min(std::max(0, quoted ? separator - 2 : separator), count);
    const std::u16string_view name(chars + (quoted ? 1 : 0), size_t(nameLength));
    // Every fixed key and prefix starts with the same character: the rest need no comparison.
    const bool nameMayBeKey = nameLength > 0 && name[0] == T::IdKey[0];
    if (nameMayBeKey)
        for (const Reference& r : kReferences)
            if (name == r.prefix)
            {
                entry.contentLength = count;
                return r.kind;
            }
    entry.name = NameOf(name.data(), nameLength);
    entry.contentAt = separator + 1;
    entry.contentLength = count - separator - 1;
    const std::u16string_view content(chars + entry.contentAt, size_t(entry.contentLength));
    if (nameMayBeKey && TextEquals(name, T::ArrayLengthKey))
        return EntryType::ArrayStart;
    if (nameMayBeKey && TextEquals(name, T::PrimitiveArrayLengthKey))
        return EntryType::PrimitiveArray;
    if (content.empty() && hint != kNone)
        return EntryType(hint);
    if (!content.empty() && content[0] == T::InternalReferencePrefix[0])
        for (const Reference& r : kReferences)
            if (content.starts_with(r.prefix))
                return r.kind;
    EntryType kind = ClassifyValueText(content);
    if (kind == EntryType::Invalid)
    {
        LogError(String::Concat(NewStringUTF8("A JSON entry with nothing to classify: \""), NewString(chars, count), NewStringUTF8("\".")));
        entry = ScannedEntry();
    }
    return kind;
}

} // namespace Parvex::Serialization
