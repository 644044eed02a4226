// Cuts the JSON form into entries (name, content text, kind) for the JSON reader: it reads the
// stream's UTF-8 character by character with one character of look-ahead, recognises entries by
// the characters that end them, undoes the writer's escapes and classifies each value by its
// text. Braces are not balanced here: nodes and arrays are the reader's business.
#pragma once
#include <string_view>
#include "Host/ManagedRuntime/CoreLib/Stream.h"
#include "Managed/Serializer/DataFormats/DataReaderWriter.h"

namespace Parvex::Serialization
{

// An entry as the scanner found it: the content is a span of the scanner's entry buffer, good
// until the next scan; a length of -1 stands for no content.
struct ScannedEntry
{
    vexrt::String* name = nullptr;
    int32_t contentAt = 0;
    int32_t contentLength = -1;
};

#define VX_MEMBERS_JsonEntryScanner(F, S, M, X) \
    F(vexrt::Stream*, m_Stream, vexrt::FieldAttr::Private) \
    F(vexrt::ArrayOf<uint8_t>*, m_Bytes, vexrt::FieldAttr::Private) \
    F(int32_t, m_BytesAt, vexrt::FieldAttr::Private) \
    F(int32_t, m_BytesEnd, vexrt::FieldAttr::Private) \
    F(bool, m_StreamDone, vexrt::FieldAttr::Private) \
    F(bool, m_MarkChecked, vexrt::FieldAttr::Private) \
    F(int32_t, m_LowSurrogate, vexrt::FieldAttr::Private) \
    F(int32_t, m_BufferEnd, vexrt::FieldAttr::Private) \
    F(vexrt::ArrayOf<char16_t>*, m_Buffer, vexrt::FieldAttr::Private) \
    F(int32_t, m_LastBufferedChar, vexrt::FieldAttr::Private) \
    F(int32_t, m_PendingChar, vexrt::FieldAttr::Private) \
    F(vexrt::ArrayOf<char16_t>*, m_Replay, vexrt::FieldAttr::Private) \
    F(int32_t, m_ReplayAt, vexrt::FieldAttr::Private) \
    F(int32_t, m_ReplayCount, vexrt::FieldAttr::Private) \
    F(DeserializationContext*, m_Context, vexrt::FieldAttr::Private) \
    F(vexrt::ArrayOf<vexrt::String*>*, m_Names, vexrt::FieldAttr::Private) \
    F(vexrt::ArrayOf<uint8_t>*, m_OwnBytes, vexrt::FieldAttr::Private) \
    F(bool, m_InPlace, vexrt::FieldAttr::Private) \
    X(vexrt::Implements<vexrt::IDisposable>)
class JsonEntryScanner : public vexrt::Object
{
    VX_CLASS(JsonEntryScanner, vexrt::Object, "Parvex.Serialization", "JsonEntryScanner", kSerializerImage,
             vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)
    static constexpr int32_t kInitialBufferSize = 256;
    static constexpr int32_t kSourceBytes = 1024;
    // Slots of the recent-names table (a power of two).
    static constexpr int32_t kNameSlots = 64;

    // Null stream or context: ArgumentNullException; a stream that cannot be read: ArgumentException.
    static JsonEntryScanner* Create(vexrt::Stream* stream, DeserializationContext* context);
    // A scan of the bytes where they stand (see ReadInPlace), without a stream.
    static JsonEntryScanner* CreateInPlace(vexrt::ArrayOf<uint8_t>* bytes, DeserializationContext* context);

    // The same checks as Create; the scan starts afresh over the stream, keeping the buffers.
    void Rebind(vexrt::Stream* stream, DeserializationContext* context);

    DeserializationContext* get_Context() const { return m_Context; }
    void set_Context(DeserializationContext* context) { m_Context = context; }

    // Name and content are null where the entry has none.
    EntryType ScanEntry(vexrt::String*& name, vexrt::String*& content);
    // The same scan with the content left in the entry buffer. A name that repeats comes back
    // as the same string.
    EntryType ScanEntry(ScannedEntry& entry);
    // The content of the entry scanned last.
    std::u16string_view ContentOf(const ScannedEntry& entry) const
    {
        return std::u16string_view(m_Buffer->Elements() + entry.contentAt, size_t(entry.contentLength < 0 ? 0 : entry.contentLength));
    }
    // The scan starts afresh over these bytes, read where they stand; no stream is read until
    // the next Rebind. The bytes are never written.
    void ReadInPlace(vexrt::ArrayOf<uint8_t>* bytes);
    // Forgets the look-ahead; the stream is not rewound.
    void Reset();
    void Dispose() {}

    // At most this many characters are still to come: the bound for counts read from the data.
    int64_t RemainingInputBound() const;
    // Characters the entry buffer holds room for.
    int32_t BufferCapacity() const { return int32_t(m_Buffer->Length()); }

private:
    static JsonEntryScanner* Allocate();
    void Restart();
    // -1 at the end of the input. Inline: the scan takes what its straight run of ASCII bytes
    // cannot through these.
    int32_t NextSourceChar()
    {
        // ASCII, the writer's whole output, straight from the bytes at hand.
        if (m_BytesAt < m_BytesEnd && m_LowSurrogate == -1 && m_MarkChecked)
        {
            const uint8_t byte = m_Bytes->Elements()[m_BytesAt];
            if (byte < 0x80)
            {
                ++m_BytesAt;
                return byte;
            }
        }
        return DecodeSourceChar();
    }
    int32_t DecodeSourceChar();
    int32_t ConsumeChar()
    {
        if (m_PendingChar != -1)
        {
            int32_t c = m_PendingChar;
            m_PendingChar = -1;
            return c;
        }
        return m_ReplayCount > 0 ? ConsumeReplayed() : NextSourceChar();
    }
    int32_t ConsumeReplayed();
    void GrowBuffer();
    bool InputExhausted()
    {
        if (m_PendingChar != -1 || m_ReplayCount > 0 || m_LowSurrogate != -1)
            return false;
        m_PendingChar = NextSourceChar();
        return m_PendingChar == -1;
    }
    void Replay(char16_t c);
    // Past a backslash and 'u' in a string: the four digits' character over the backslash, or
    // the characters read again as they stand after a logged error.
    void UnicodeEscape();
    EntryType ClassifyBuffer(int32_t separator, int32_t hint, ScannedEntry& entry);
    vexrt::String* NameOf(const char16_t* chars, int32_t length);
    __attribute__((noinline)) vexrt::String* KeepName(vexrt::String*& slot, const char16_t* chars, int32_t length);
    void LogError(vexrt::String* message);
    bool FillBytes(int32_t needed);
};

// The kind a value's text stands for; Invalid for the empty text.
EntryType ClassifyValueText(std::u16string_view text);

} // namespace Parvex::Serialization
