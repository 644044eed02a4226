// NaN and the infinities are written as words the reader accepts back. (Set as the default
// because the pretty writer drops an explicit flags argument from its base.)
#define RAPIDJSON_WRITE_DEFAULT_FLAGS kWriteNanAndInfFlag
#include "Runtime/Serialize/TransferFunctions/JSONWrite.h"
#include <algorithm>
#include <new>
#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
typedef rapidjson::GenericStringBuffer<rapidjson::UTF8<char>, JSONPoolAllocator> ScratchTextBuffer;
typedef rapidjson::Writer<ScratchTextBuffer, rapidjson::UTF8<char>, rapidjson::UTF8<char>, JSONPoolAllocator> ScratchTextWriter;

// A text is written into the caller's stack scratch while it fits and then straight into the
// caller's string, which grows by doubling: no second buffer of the text's size beside the document.
class TextOut
{
public:
    typedef char Ch;
    TextOut(core::string& out, char* scratch, size_t scratchBytes, size_t firstHeapBytes)
        : m_Out(out), m_Scratch(scratch), m_Begin(scratch), m_Cursor(scratch), m_End(scratch + scratchBytes), m_FirstHeapBytes(firstHeapBytes)
    {
    }
    void Put(char c)
    {
        if (m_Cursor == m_End)
            Grow(1);
        *m_Cursor++ = c;
    }
    void Reserve(size_t count)
    {
        if (size_t(m_End - m_Cursor) < count)
            Grow(count);
    }
    void PutUnsafe(char c) { *m_Cursor++ = c; }
    // Room for `count` more bytes, written through the pointer returned and then handed back by
    // Commit: a local pointer, so stores of characters do not make the cursor be reloaded.
    char* Claim(size_t count)
    {
        Reserve(count);
        return m_Cursor;
    }
    void Commit(char* end) { m_Cursor = end; }
    // `count` bytes of a source at least kWordsBytes long, copied as whole words.
    static constexpr size_t kWordsBytes = 32;
    void AppendFrom(const char* source, size_t count)
    {
        char* cursor = Claim(kWordsBytes);
        std::memcpy(cursor, source, kWordsBytes);
        m_Cursor = cursor + count;
    }
    void Flush() {}
    void Finish()
    {
        const size_t used = size_t(m_Cursor - m_Begin);
        if (m_Begin == m_Scratch)
            m_Out.assign(m_Scratch, used);
        else
        {
            m_Out.resize(used);
            // Only a first size guessed far too large is given back.
            if (m_Out.capacity() > 2 * used)
                m_Out.shrink_to_fit();
        }
    }

private:
    __attribute__((noinline)) void Grow(size_t count)
    {
        const size_t used = size_t(m_Cursor - m_Begin);
        const bool inScratch = m_Begin == m_Scratch;
        const size_t capacity = std::max({inScratch ? m_FirstHeapBytes : 0, size_t(m_End - m_Begin) * 2, used + count});
        if (inScratch)
            m_Out.clear();
        m_Out.resize(capacity);
        char* begin = m_Out.data();
        if (inScratch)
            std::memcpy(begin, m_Scratch, used);
        m_Begin = begin;
        m_Cursor = begin + used;
        m_End = begin + capacity;
    }
    core::string& m_Out;
    char* m_Scratch;
    char* m_Begin;
    char* m_Cursor;
    char* m_End;
    size_t m_FirstHeapBytes;
};

// Found by argument lookup from the pretty writer, in place of its one-character-at-a-time defaults.
inline void PutReserve(TextOut& stream, size_t count) { stream.Reserve(count); }
inline void PutUnsafe(TextOut& stream, char c) { stream.PutUnsafe(c); }

// Compact text as the JSON library's writer forms it (escapes, number digits, the NaN words),
// written by one walk with no per-value frame bookkeeping.
void WriteEscaped(const char* text, size_t length, TextOut& out)
{
    static const char kHexDigits[] = "0123456789ABCDEF";
    // The escape letter of each byte, zero for bytes written as they are.
    static const char kEscape[256] = {
        'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'b', 't', 'n', 'u', 'f', 'r', 'u', 'u', //
        'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', 'u', //
        0, 0, '"', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                               //
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                                 //
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,                                 //
        0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, '\\', 0, 0, 0,                              //
    };
    char* p = out.Claim(2 + length * 6);
    *p++ = '"';
    for (size_t i = 0; i < length; ++i)
    {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        const char escape = kEscape[c];
        if (escape == 0)
        {
            *p++ = char(c);
            continue;
        }
        *p++ = '\\';
        *p++ = escape;
        if (escape == 'u')
        {
            *p++ = '0';
            *p++ = '0';
            *p++ = kHexDigits[c >> 4];
            *p++ = kHexDigits[c & 15];
        }
    }
    *p++ = '"';
    out.Commit(p);
}

// The fixed words, each padded to a whole copy.
const char kNaNWord[TextOut::kWordsBytes] = "NaN";
const char kInfinityWord[TextOut::kWordsBytes] = "Infinity";
const char kNegativeInfinityWord[TextOut::kWordsBytes] = "-Infinity";
const char kNullWord[TextOut::kWordsBytes] = "null";
const char kFalseWord[TextOut::kWordsBytes] = "false";
const char kTrueWord[TextOut::kWordsBytes] = "true";

void WriteNumber(const JSONValue& value, TextOut& out)
{
    char buffer[TextOut::kWordsBytes];
    char* end;
    if (value.IsDouble())
    {
        const double d = value.GetDouble();
        const rapidjson::internal::Double bits(d);
        if (bits.IsNan())
            return out.AppendFrom(kNaNWord, 3);
        if (bits.IsInf())
            return bits.Sign() ? out.AppendFrom(kNegativeInfinityWord, 9) : out.AppendFrom(kInfinityWord, 8);
        end = rapidjson::internal::dtoa(d, buffer, rapidjson::Writer<TextOut>::kDefaultMaxDecimalPlaces);
    }
    else if (value.IsInt64())
        end = rapidjson::internal::i64toa(value.GetInt64(), buffer);
    else
        end = rapidjson::internal::u64toa(value.GetUint64(), buffer);
    out.AppendFrom(buffer, size_t(end - buffer));
}

void WriteCompact(const JSONValue& value, TextOut& out)
{
    switch (value.GetType())
    {
        case rapidjson::kNullType:
            return out.AppendFrom(kNullWord, 4);
        case rapidjson::kFalseType:
            return out.AppendFrom(kFalseWord, 5);
        case rapidjson::kTrueType:
            return out.AppendFrom(kTrueWord, 4);
        case rapidjson::kStringType:
            return WriteEscaped(value.GetString(), value.GetStringLength(), out);
        case rapidjson::kNumberType:
            return WriteNumber(value, out);
        case rapidjson::kObjectType:
            out.Put('{');
            for (auto it = value.MemberBegin(); it != value.MemberEnd(); ++it)
            {
                if (it != value.MemberBegin())
                    out.Put(',');
                WriteEscaped(it->name.GetString(), it->name.GetStringLength(), out);
                out.Put(':');
                WriteCompact(it->value, out);
            }
            return out.Put('}');
        case rapidjson::kArrayType:
            out.Put('[');
            for (auto it = value.Begin(); it != value.End(); ++it)
            {
                if (it != value.Begin())
                    out.Put(',');
                WriteCompact(*it, out);
            }
            return out.Put(']');
    }
}

constexpr size_t kFirstNodes = 16;
// Chunks after the writer's own first one, as large as the pool's default.
constexpr size_t kLaterChunkBytes = 64 * 1024;
} // namespace

JSONWrite::JSONWrite(uint32_t flags) : TransferBase(flags)
{
    static_assert(sizeof(JSONDocument) <= kDocumentBytes && alignof(JSONDocument) <= 16, "the document's storage is too small");
    static_assert(sizeof(JSONPoolAllocator) <= kPoolBytes && alignof(JSONPoolAllocator) <= 16, "the pool's storage is too small");
    JSONPoolAllocator* pool = new (m_PoolStorage) JSONPoolAllocator(m_FirstChunk, kFirstChunkBytes, kLaterChunkBytes, nullptr);
    m_Document = new (m_DocumentStorage) JSONDocument(rapidjson::kObjectType, pool, 1024, nullptr);
    m_CurrentNode = m_Document;
}

JSONWrite::~JSONWrite()
{
    // Node values and the node stack live in the pool, which frees no single block.
    m_Document->~JSONDocument();
    GetAllocator().~JSONPoolAllocator();
}

JSONPoolAllocator& JSONWrite::GetAllocator() { return *std::launder(reinterpret_cast<JSONPoolAllocator*>(m_PoolStorage)); }

void JSONWrite::PushNode(const char* name, bool copyName, uint32_t metaFlags)
{
    JSONPoolAllocator& pool = GetAllocator();
    if (m_Depth == m_NodeCount)
    {
        if (m_NodeCount == m_NodeCapacity)
        {
            const size_t capacity = m_NodeCapacity == 0 ? kFirstNodes : m_NodeCapacity * 2;
            NodeEntry* nodes = static_cast<NodeEntry*>(pool.Malloc(capacity * sizeof(NodeEntry)));
            if (m_NodeCount != 0)
                std::memcpy(nodes, m_Nodes, m_NodeCount * sizeof(NodeEntry));
            m_Nodes = nodes;
            m_NodeCapacity = capacity;
        }
        m_Nodes[m_NodeCount++].value = new (pool.Malloc(sizeof(JSONValue))) JSONValue();
    }
    NodeEntry& entry = m_Nodes[m_Depth];
    entry.name = "";
    if (name != nullptr && copyName)
    {
        const size_t length = std::strlen(name);
        char* copy = static_cast<char*>(pool.Malloc(length + 1));
        std::memcpy(copy, name, length + 1);
        entry.name = copy;
    }
    else if (name != nullptr)
        entry.name = name;
    entry.metaFlags = metaFlags;
    entry.value->SetObject();
    m_CurrentNode = entry.value;
    ++m_Depth;
}

void JSONWrite::PopNode()
{
    --m_Depth;
    JSONValue& parent = m_Depth == 0 ? *m_Document : *m_Nodes[m_Depth - 1].value;
    const NodeEntry& entry = m_Nodes[m_Depth];
    AddToParent(parent, entry.name, *entry.value);
    m_CurrentNode = &parent;
}

void JSONWrite::BeginNode(const char* name) { PushNode(name, true, GetMetaFlags()); }

void JSONWrite::EndNode() { PopNode(); }

void JSONWrite::AddToParent(JSONValue& node, const char* name, JSONValue& value)
{
    JSONPoolAllocator& allocator = GetAllocator();
    if (node.IsArray())
        node.PushBack(value, allocator);
    else if (node.IsObject())
    {
        // The name is copied into the pool and referenced, not held inline in the key: a short
        // inline copy is written a byte at a time and read back whole at once, which stalls.
        const size_t length = std::strlen(name);
        char* copy = static_cast<char*>(allocator.Malloc(length + 1));
        std::memcpy(copy, name, length + 1);
        JSONValue key(rapidjson::StringRef(copy, rapidjson::SizeType(length)));
        node.AddMember(key, value, allocator);
    }
    else
    {
        LogMessageAt("Unexpected node type.", "", 0, kLogModeError);
        value.SetNull();
    }
}

bool JSONWrite::BeginMember(const char* name, uint32_t metaFlags)
{
    if (SkipsMember(metaFlags))
        return false;
    PushNode(name, false, metaFlags | GetMetaFlags());
    return true;
}

void JSONWrite::EndMember() { PopNode(); }

void JSONWrite::AddScalarMember(const char* name, uint32_t metaFlags, ScalarKind kind, ScalarBits bits)
{
    if (SkipsMember(metaFlags))
        return;
    JSONValue value;
    SetScalar(value, kind, bits, metaFlags | GetMetaFlags(), GetAllocator());
    AddToParent(*m_CurrentNode, name != nullptr ? name : "", value);
}

void JSONWrite::AddStringMember(const char* name, uint32_t metaFlags, const char* text)
{
    if (SkipsMember(metaFlags))
        return;
    JSONValue value(text, rapidjson::SizeType(std::strlen(text)), GetAllocator());
    AddToParent(*m_CurrentNode, name != nullptr ? name : "", value);
}

void JSONWrite::SetVersion(int version)
{
    char text[256];
    FormatBounded(text, sizeof(text), "%d", version);
    JSONValue value(text, rapidjson::SizeType(std::strlen(text)), GetAllocator());
    AddToParent(*m_CurrentNode, "serializedVersion", value);
}

void JSONWrite::SetStringValue(const char* text) { m_CurrentNode->SetString(text, rapidjson::SizeType(std::strlen(text)), GetAllocator()); }

void JSONWrite::BeginArrayValue() { m_CurrentNode->SetArray(); }

void JSONWrite::SetScalar(JSONValue& node, ScalarKind kind, ScalarBits bits, uint32_t metaFlags, JSONPoolAllocator& allocator)
{
    const bool hex64 = (metaFlags & kTransferAsHex64) != 0;
    switch (kind)
    {
        case ScalarKind::kSigned32:
            node.SetInt(int32_t(bits.s));
            break;
        case ScalarKind::kUnsigned32:
            node.SetUint(uint32_t(bits.u));
            break;
        case ScalarKind::kUnsigned8:
            if ((metaFlags & kTreatIntegerValueAsBoolean) != 0)
                node.SetBool(bits.u != 0);
            else
                node.SetUint(uint32_t(bits.u));
            break;
        case ScalarKind::kBool:
            node.SetBool(bits.u != 0);
            break;
        case ScalarKind::kDouble:
            node.SetDouble(bits.d);
            break;
        case ScalarKind::kSigned64:
        case ScalarKind::kUnsigned64:
            if (hex64)
            {
                // Eight bytes of the value as they lie in memory.
                char text[16];
                BytesToHex(&bits, 8, text);
                node.SetString(text, 16, allocator);
            }
            else if (kind == ScalarKind::kSigned64)
                node.SetInt64(bits.s);
            else
                node.SetUint64(bits.u);
            break;
    }
}

void JSONWrite::WriteScalar(ScalarKind kind, ScalarBits bits) { SetScalar(*m_CurrentNode, kind, bits, GetMetaFlags(), GetAllocator()); }

void JSONWrite::WriteSigned32(int32_t value) { WriteScalar(ScalarKind::kSigned32, BitsOf(value)); }
void JSONWrite::WriteUnsigned32(uint32_t value) { WriteScalar(ScalarKind::kUnsigned32, BitsOf(value)); }
void JSONWrite::WriteUnsigned8(uint8_t value) { WriteScalar(ScalarKind::kUnsigned8, BitsOf(value)); }
void JSONWrite::WriteBool(bool value) { WriteScalar(ScalarKind::kBool, BitsOf(value)); }
void JSONWrite::WriteDouble(double value) { WriteScalar(ScalarKind::kDouble, BitsOf(value)); }
void JSONWrite::WriteSigned64(int64_t value) { WriteScalar(ScalarKind::kSigned64, BitsOf(value)); }
void JSONWrite::WriteUnsigned64(uint64_t value) { WriteScalar(ScalarKind::kUnsigned64, BitsOf(value)); }

void JSONWrite::TransferTypelessData(size_t size, const void* source)
{
    const char* name = m_TypelessName != nullptr ? m_TypelessName : "";
    m_TypelessName = nullptr;
    if (!BeginMember(name, m_TypelessMetaFlags))
        return;
    m_CurrentNode->SetArray();
    if (source != nullptr)
    {
        JSONPoolAllocator& allocator = GetAllocator();
        m_CurrentNode->Reserve(rapidjson::SizeType(size), allocator);
        const uint8_t* bytes = static_cast<const uint8_t*>(source);
        for (size_t i = 0; i < size; ++i)
            m_CurrentNode->PushBack(JSONValue(unsigned(bytes[i])), allocator);
    }
    EndMember();
}

void JSONWrite::OutputToString(core::string& out, bool pretty) const
{
    alignas(16) char text[4096];
    // A document holds several times its compact text (each value is 24 bytes, each object
    // reserves sixteen members), so an eighth of it is a close first size for a text past the
    // scratch; a text of long strings grows a few times.
    const size_t documentBytes = const_cast<JSONWrite*>(this)->GetAllocator().Size();
    TextOut stream(out, text, sizeof(text), documentBytes / 8);
    if (pretty)
    {
        // The writer's level stack (about 512 bytes) fits in this scratch.
        alignas(16) unsigned char scratch[2048];
        JSONPoolAllocator levels(scratch, sizeof(scratch), kLaterChunkBytes, nullptr);
        rapidjson::PrettyWriter<TextOut, rapidjson::UTF8<char>, rapidjson::UTF8<char>, JSONPoolAllocator> writer(stream, &levels, 32);
        writer.SetIndent(' ', 4);
        m_Document->Accept(writer);
    }
    else
        WriteCompact(*m_Document, stream);
    stream.Finish();
}

namespace
{
ScratchTextBuffer& TextBufferIn(unsigned char* storage) { return *std::launder(reinterpret_cast<ScratchTextBuffer*>(storage)); }
ScratchTextWriter& TextWriterIn(unsigned char* storage) { return *std::launder(reinterpret_cast<ScratchTextWriter*>(storage)); }
} // namespace

JSONTextWriter::JSONTextWriter()
{
    static_assert(sizeof(JSONPoolAllocator) <= kPoolBytes && sizeof(ScratchTextBuffer) <= kBufferBytes && sizeof(ScratchTextWriter) <= kWriterBytes,
                  "the text writer's storage is too small");
    JSONPoolAllocator* pool = new (m_PoolStorage) JSONPoolAllocator(m_Scratch, kScratchBytes, kLaterChunkBytes, nullptr);
    ScratchTextBuffer* buffer = new (m_BufferStorage) ScratchTextBuffer(pool);
    new (m_WriterStorage) ScratchTextWriter(*buffer, pool, 32);
}

JSONTextWriter::~JSONTextWriter()
{
    TextWriterIn(m_WriterStorage).~ScratchTextWriter();
    TextBufferIn(m_BufferStorage).~ScratchTextBuffer();
    std::launder(reinterpret_cast<JSONPoolAllocator*>(m_PoolStorage))->~JSONPoolAllocator();
}

void JSONTextWriter::StartObject() { TextWriterIn(m_WriterStorage).StartObject(); }
void JSONTextWriter::EndObject() { TextWriterIn(m_WriterStorage).EndObject(); }
void JSONTextWriter::Key(const char* name) { TextWriterIn(m_WriterStorage).Key(name, rapidjson::SizeType(std::strlen(name))); }
void JSONTextWriter::String(const char* text) { TextWriterIn(m_WriterStorage).String(text, rapidjson::SizeType(std::strlen(text))); }
void JSONTextWriter::Uint64(uint64_t value) { TextWriterIn(m_WriterStorage).Uint64(value); }

void JSONTextWriter::MembersOf(const JSONValue& object)
{
    if (!object.IsObject())
        return;
    ScratchTextWriter& writer = TextWriterIn(m_WriterStorage);
    for (auto it = object.MemberBegin(); it != object.MemberEnd(); ++it)
    {
        writer.Key(it->name.GetString(), it->name.GetStringLength());
        it->value.Accept(writer);
    }
}

void JSONTextWriter::Output(core::string& out)
{
    ScratchTextBuffer& buffer = TextBufferIn(m_BufferStorage);
    out.assign(buffer.GetString(), buffer.GetSize());
}
