// NaN and the infinities are written as words the reader accepts back. (Set as the default
// because the pretty writer drops an explicit flags argument from its base.)
#define RAPIDJSON_WRITE_DEFAULT_FLAGS kWriteNanAndInfFlag
#include "Runtime/Serialize/TransferFunctions/JSONWrite.h"
#include <rapidjson/document.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Word.h"

namespace
{
typedef rapidjson::GenericStringBuffer<rapidjson::UTF8<char>, JSONEngineAllocator> JSONTextBuffer;
typedef rapidjson::Writer<JSONTextBuffer, rapidjson::UTF8<char>, rapidjson::UTF8<char>, JSONEngineAllocator> CompactWriter;
typedef rapidjson::PrettyWriter<JSONTextBuffer, rapidjson::UTF8<char>, rapidjson::UTF8<char>, JSONEngineAllocator> PrettyWriter;

// About 512 bytes of writer level stack.
constexpr size_t kWriterLevels = 32;
constexpr size_t kReservedDepth = 64;
} // namespace

JSONWrite::JSONWrite(uint32_t flags) : TransferBase(flags)
{
    m_Document = VX_NEW(JSONDocument, kMemSerialization, rapidjson::kObjectType, nullptr, 1024, nullptr);
    m_CurrentNode = m_Document;
    m_NodeValues.reserve(kReservedDepth);
    m_Nodes.reserve(kReservedDepth);
    m_MetaFlags.reserve(kReservedDepth);
    m_MetaFlags.push_back(0);
}

JSONWrite::~JSONWrite()
{
    for (JSONValue* value : m_NodeValues)
        VX_DELETE(value, kMemSerialization);
    VX_DELETE(m_Document, kMemSerialization);
}

JSONPoolAllocator& JSONWrite::GetAllocator() { return m_Document->GetAllocator(); }

JSONValue& JSONWrite::NodeValue(size_t index) { return *m_NodeValues[index]; }

void JSONWrite::PushNode(const char* name, bool copyName)
{
    if (m_Depth == m_Nodes.size())
    {
        m_Nodes.push_back(NodeEntry{nullptr, core::string(kMemSerialization), false});
        m_NodeValues.push_back(VX_NEW(JSONValue, kMemSerialization));
    }
    NodeEntry& entry = m_Nodes[m_Depth];
    entry.copied = copyName && name != nullptr;
    if (entry.copied)
        entry.copy.assign(name);
    entry.name = name != nullptr ? name : "";
    JSONValue& value = NodeValue(m_Depth);
    value.SetObject();
    m_CurrentNode = &value;
    ++m_Depth;
}

void JSONWrite::PopNode()
{
    --m_Depth;
    JSONValue& parent = m_Depth == 0 ? *m_Document : NodeValue(m_Depth - 1);
    const NodeEntry& entry = m_Nodes[m_Depth];
    AddToParent(parent, entry.copied ? entry.copy.c_str() : entry.name, NodeValue(m_Depth));
    m_CurrentNode = &parent;
}

void JSONWrite::BeginNode(const char* name) { PushNode(name, true); }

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
    m_MetaFlags.push_back(metaFlags | m_MetaFlags.back());
    PushNode(name, false);
    return true;
}

void JSONWrite::EndMember()
{
    PopNode();
    m_MetaFlags.pop_back();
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
    JSONEngineAllocator stackAllocator;
    JSONTextBuffer buffer(&stackAllocator);
    if (pretty)
    {
        PrettyWriter writer(buffer, &stackAllocator, kWriterLevels);
        writer.SetIndent(' ', 4);
        m_Document->Accept(writer);
    }
    else
    {
        CompactWriter writer(buffer, &stackAllocator, kWriterLevels);
        m_Document->Accept(writer);
    }
    out.assign(buffer.GetString(), buffer.GetSize());
}
