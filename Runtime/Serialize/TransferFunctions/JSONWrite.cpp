// NaN and the infinities are written as words the reader accepts back. (Set as the default
// because the pretty writer drops an explicit flags argument from its base.)
#define RAPIDJSON_WRITE_DEFAULT_FLAGS kWriteNanAndInfFlag
#include "Runtime/Serialize/TransferFunctions/JSONWrite.h"
#include <new>
#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
// Short texts are written into a stack scratch; long ones into a buffer that grows in place.
typedef rapidjson::GenericStringBuffer<rapidjson::UTF8<char>, JSONPoolAllocator> ScratchTextBuffer;
typedef rapidjson::GenericStringBuffer<rapidjson::UTF8<char>, JSONEngineAllocator> HeapTextBuffer;
typedef rapidjson::Writer<ScratchTextBuffer, rapidjson::UTF8<char>, rapidjson::UTF8<char>, JSONPoolAllocator> ScratchTextWriter;

template <class TextBuffer>
void WriteText(const JSONDocument& document, TextBuffer& buffer, JSONPoolAllocator& levels, bool pretty, core::string& out)
{
    if (pretty)
    {
        rapidjson::PrettyWriter<TextBuffer, rapidjson::UTF8<char>, rapidjson::UTF8<char>, JSONPoolAllocator> writer(buffer, &levels, 32);
        writer.SetIndent(' ', 4);
        document.Accept(writer);
    }
    else
    {
        rapidjson::Writer<TextBuffer, rapidjson::UTF8<char>, rapidjson::UTF8<char>, JSONPoolAllocator> writer(buffer, &levels, 32);
        document.Accept(writer);
    }
    out.assign(buffer.GetString(), buffer.GetSize());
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
        JSONValue key(name, rapidjson::SizeType(std::strlen(name)), allocator);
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
    if ((metaFlags & kIgnoreInMetaFiles) != 0 && (m_Flags & kJSONWriteSkipIgnoredInMetaFiles) != 0)
        return false;
    PushNode(name, false, metaFlags | GetMetaFlags());
    return true;
}

void JSONWrite::EndMember() { PopNode(); }

void JSONWrite::SetVersion(int version)
{
    char text[256];
    FormatBounded(text, sizeof(text), "%d", version);
    JSONValue value(text, rapidjson::SizeType(std::strlen(text)), GetAllocator());
    AddToParent(*m_CurrentNode, "serializedVersion", value);
}

void JSONWrite::SetStringValue(const char* text) { m_CurrentNode->SetString(text, rapidjson::SizeType(std::strlen(text)), GetAllocator()); }

void JSONWrite::BeginArrayValue() { m_CurrentNode->SetArray(); }

void JSONWrite::WriteSigned32(int32_t value) { m_CurrentNode->SetInt(value); }
void JSONWrite::WriteUnsigned32(uint32_t value) { m_CurrentNode->SetUint(value); }
void JSONWrite::WriteBool(bool value) { m_CurrentNode->SetBool(value); }
void JSONWrite::WriteDouble(double value) { m_CurrentNode->SetDouble(value); }

void JSONWrite::WriteUnsigned8(uint8_t value)
{
    if ((GetMetaFlags() & kTreatIntegerValueAsBoolean) != 0)
        m_CurrentNode->SetBool(value != 0);
    else
        m_CurrentNode->SetUint(value);
}

namespace
{
void SetHex64(JSONValue& node, const void* value, JSONPoolAllocator& allocator)
{
    char text[16];
    BytesToHex(value, 8, text);
    node.SetString(text, 16, allocator);
}
} // namespace

void JSONWrite::WriteSigned64(int64_t value)
{
    if ((GetMetaFlags() & kTransferAsHex64) != 0)
        SetHex64(*m_CurrentNode, &value, GetAllocator());
    else
        m_CurrentNode->SetInt64(value);
}

void JSONWrite::WriteUnsigned64(uint64_t value)
{
    if ((GetMetaFlags() & kTransferAsHex64) != 0)
        SetHex64(*m_CurrentNode, &value, GetAllocator());
    else
        m_CurrentNode->SetUint64(value);
}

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
    // The writer's level stack (about 512 bytes) and a short text fit in this scratch.
    alignas(16) unsigned char scratch[2048];
    JSONPoolAllocator levels(scratch, sizeof(scratch), kLaterChunkBytes, nullptr);
    // The document's own size bounds a compact text closely enough to choose the buffer.
    const size_t documentBytes = const_cast<JSONWrite*>(this)->GetAllocator().Size();
    if (documentBytes <= kFirstChunkBytes)
    {
        ScratchTextBuffer buffer(&levels);
        WriteText(*m_Document, buffer, levels, pretty, out);
        return;
    }
    JSONEngineAllocator heap;
    HeapTextBuffer buffer(&heap, documentBytes);
    WriteText(*m_Document, buffer, levels, pretty, out);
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
