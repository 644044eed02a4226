#include "Managed/Serializer/DataFormats/NodeListDataFormat.h"
#include <limits>
#include <string>
#include "Host/ManagedRuntime/CoreLib/Number.h"
#include "Managed/Serializer/DataFormats/JsonFormat.h"
#include "Managed/Serializer/DataFormats/PrimitiveElements.h"
#include "Managed/Serializer/Utilities/TypeHelpers.h"

namespace Parvex::Serialization
{
using namespace vexrt;
namespace T = JsonTexts;

namespace
{
String* Empty() { return NewString(0); }
String* Word(const char16_t* word) { return NewString(word, int32_t(std::char_traits<char16_t>::length(word))); }
String* GuidDigits(const Guid& guid)
{
    static const char16_t kDigitsOnly[] = u"N";
    return guid.ToString(NewString(kDigitsOnly, 1));
}
template <class I>
String* Digits(I value)
{
    return Number<I>::ToString(value);
}
[[noreturn]] void RaiseNoStream() { Raise<NotSupportedException>("Node lists are kept in memory; they have no stream."); }

String* DumpRecords(NodeList* nodes, int32_t marked)
{
    std::string text = "Node list data:\n";
    const int32_t count = nodes ? nodes->get_Count() : 0;
    for (int32_t i = 0; i < count; ++i)
    {
        const NodeListEntry entry = nodes->get_Item(i);
        text += "Name: " + (entry.Name ? Utf8(entry.Name) : std::string("<null>")) + (i == marked ? "    <<<< reader position" : "") + "\n";
        text += "    Kind: " + std::to_string(int32_t(entry.Kind)) + "\n";
        text += "    Data: " + (entry.Data ? Utf8(entry.Data) : std::string("<null>")) + "\n";
    }
    return NewStringUTF8(text.c_str());
}
} // namespace

// ---- Writer ----

NodeListDataWriter* NodeListDataWriter::Create(SerializationContext* context)
{
    auto* writer = New<NodeListDataWriter>();
    writer->Ctor();
    writer->set_Context(context);
    return writer;
}

void NodeListDataWriter::Ctor() { InitializeBase(nullptr, nullptr); }

NodeList* NodeListDataWriter::get_Nodes()
{
    if (!m_NodeList)
        m_NodeList = NodeList::Create();
    return m_NodeList;
}

void NodeListDataWriter::set_Nodes(NodeList* nodes)
{
    if (!nodes)
        RaiseArgumentNull("value");
    m_NodeList = nodes;
}

void NodeListDataWriter::set_Stream(Stream*) { RaiseNoStream(); }
Stream* NodeListDataWriter::get_Stream() const { RaiseNoStream(); }

void NodeListDataWriter::Append(String* name, EntryType kind, String* data) { get_Nodes()->Add(NodeListEntry(name, kind, data)); }

void NodeListDataWriter::BeginStructNode(String* name, Class* type)
{
    SerializationContext* context = get_Context();
    Append(name, EntryType::NodeStart, type ? get_Binder()->TypeToName(type, context->get_Config()->get_DebugContext()) : Empty());
    PushNode(name, -1, type);
}

void NodeListDataWriter::BeginReferenceNode(String* name, Class* type, int32_t id)
{
    String* data = Digits(id);
    if (type)
    {
        static const char16_t kSeparator[] = {T::TypeIdSeparator, 0};
        data = String::Concat(data, NewString(kSeparator, 1), get_Binder()->TypeToName(type, get_Context()->get_Config()->get_DebugContext()));
    }
    Append(name, EntryType::NodeStart, data);
    PushNode(name, id, type);
}

void NodeListDataWriter::EndNode(String* name)
{
    PopNode(name);
    Append(Empty(), EntryType::NodeEnd, Empty());
}

void NodeListDataWriter::BeginArrayNode(int64_t length)
{
    Append(Empty(), EntryType::ArrayStart, Digits(length));
    PushArray();
}

void NodeListDataWriter::EndArrayNode()
{
    PopArray();
    Append(Empty(), EntryType::ArrayEnd, Empty());
}

void NodeListDataWriter::WritePrimitiveArray(Array* array)
{
    PrimitiveElementOf(array);
    BeginArrayNode(int64_t(array->Length()));
    WriteElements(this, array);
    EndArrayNode();
}

void NodeListDataWriter::WriteNull(String* name) { Append(name, EntryType::Null, Empty()); }
void NodeListDataWriter::WriteBoolean(String* name, bool value) { Append(name, EntryType::Boolean, Word(value ? T::TrueWord : T::FalseWord)); }
void NodeListDataWriter::WriteSByte(String* name, int8_t value) { Append(name, EntryType::Integer, Digits(value)); }
void NodeListDataWriter::WriteInt16(String* name, int16_t value) { Append(name, EntryType::Integer, Digits(value)); }
void NodeListDataWriter::WriteInt32(String* name, int32_t value) { Append(name, EntryType::Integer, Digits(value)); }
void NodeListDataWriter::WriteInt64(String* name, int64_t value) { Append(name, EntryType::Integer, Digits(value)); }
void NodeListDataWriter::WriteByte(String* name, uint8_t value) { Append(name, EntryType::Integer, Digits(value)); }
void NodeListDataWriter::WriteUInt16(String* name, uint16_t value) { Append(name, EntryType::Integer, Digits(value)); }
void NodeListDataWriter::WriteUInt32(String* name, uint32_t value) { Append(name, EntryType::Integer, Digits(value)); }
void NodeListDataWriter::WriteUInt64(String* name, uint64_t value) { Append(name, EntryType::Integer, Digits(value)); }
void NodeListDataWriter::WriteSingle(String* name, float value) { Append(name, EntryType::FloatingPoint, ExactText(value)); }
void NodeListDataWriter::WriteDouble(String* name, double value) { Append(name, EntryType::FloatingPoint, ExactText(value)); }
void NodeListDataWriter::WriteDecimal(String* name, Decimal value) { Append(name, EntryType::FloatingPoint, ExactText(value)); }
void NodeListDataWriter::WriteChar(String* name, char16_t value) { Append(name, EntryType::String, NewString(&value, 1)); }
void NodeListDataWriter::WriteString(String* name, String* value) { Append(name, EntryType::String, value); }
void NodeListDataWriter::WriteGuid(String* name, Guid value) { Append(name, EntryType::Guid, GuidDigits(value)); }
void NodeListDataWriter::WriteInternalReference(String* name, int32_t id) { Append(name, EntryType::InternalReference, Digits(id)); }
void NodeListDataWriter::WriteExternalReferenceByIndex(String* name, int32_t index)
{
    Append(name, EntryType::ExternalReferenceByIndex, Digits(index));
}
void NodeListDataWriter::WriteExternalReferenceByGuid(String* name, Guid guid) { Append(name, EntryType::ExternalReferenceByGuid, GuidDigits(guid)); }
void NodeListDataWriter::WriteExternalReferenceByString(String* name, String* id) { Append(name, EntryType::ExternalReferenceByString, id); }

String* NodeListDataWriter::DumpData() { return DumpRecords(m_NodeList, -1); }

// ---- Reader ----

NodeListDataReader* NodeListDataReader::Create(DeserializationContext* context)
{
    auto* reader = New<NodeListDataReader>();
    reader->Ctor();
    reader->set_Context(context);
    return reader;
}

void NodeListDataReader::Ctor()
{
    m_Position = -1;
    InitializeBase(nullptr, nullptr);
}

NodeList* NodeListDataReader::get_Nodes()
{
    if (!m_NodeList)
        m_NodeList = NodeList::Create();
    return m_NodeList;
}

void NodeListDataReader::set_Nodes(NodeList* nodes)
{
    if (!nodes)
        RaiseArgumentNull("value");
    m_NodeList = nodes;
}

void NodeListDataReader::set_Stream(Stream*) { RaiseNoStream(); }
Stream* NodeListDataReader::get_Stream() const { RaiseNoStream(); }

void NodeListDataReader::LogError(const std::string& message)
{
    get_Context()->get_Config()->get_DebugContext()->LogError(NewStringUTF8(message.c_str()));
}

EntryType NodeListDataReader::PeekEntry(String*& name)
{
    if (!m_HasPeek)
    {
        ++m_Position;
        m_HasPeek = true;
        if (m_NodeList && m_Position >= 0 && m_Position < m_NodeList->get_Count())
        {
            const NodeListEntry entry = m_NodeList->get_Item(m_Position);
            m_PeekedName = entry.Name;
            m_PeekedKind = entry.Kind;
            m_PeekedData = entry.Data;
        }
        else
        {
            m_PeekedName = nullptr;
            m_PeekedData = nullptr;
            m_PeekedKind = EntryType::StreamEnd;
        }
    }
    name = m_PeekedName;
    return m_PeekedKind;
}

EntryType NodeListDataReader::PeekEntry()
{
    String* name = nullptr;
    return PeekEntry(name);
}

void NodeListDataReader::ConsumePeekedEntry()
{
    if (m_HasPeek && m_PeekedKind != EntryType::StreamEnd)
        m_HasPeek = false;
}

EntryType NodeListDataReader::MoveToNextEntry()
{
    ConsumePeekedEntry();
    return PeekEntry();
}


void NodeListDataReader::StopAtNestingLimit()
{
    SuppressDataEndReport();
    m_Position = m_NodeList ? m_NodeList->get_Count() : 0;
    m_HasPeek = true;
    m_PeekedKind = EntryType::StreamEnd;
    m_PeekedName = nullptr;
    m_PeekedData = nullptr;
    LogError("The data nests nodes and arrays deeper than " + std::to_string(kMaxNestingDepth) + "; the rest is not read.");
}

bool NodeListDataReader::EnterNode(Class*& type)
{
    type = nullptr;
    if (!AcceptStart(EntryType::NodeStart))
        return false;
    int32_t id = -1;
    String* typeName = nullptr;
    String* data = m_PeekedData;
    if (data && data->Length() > 0)
    {
        int32_t bar = -1;
        for (int32_t i = 0; i < data->Length() && bar < 0; ++i)
            if (data->Chars()[i] == T::TypeIdSeparator)
                bar = i;
        if (bar < 0)
        {
            if (!Int32::TryParse(data, id))
            {
                id = -1;
                typeName = data;
            }
        }
        else
        {
            typeName = NewString(data->Chars() + bar + 1, data->Length() - bar - 1);
            String* idText = NewString(data->Chars(), bar);
            if (!ParsePermissive(idText, id))
            {
                LogError("The node id \"" + Utf8(idText) + "\" of \"" + Utf8(data) + "\" is not a number.");
                id = -1;
            }
        }
    }
    if (typeName)
        type = get_Binder()->NameToType(typeName, get_Context()->get_Config()->get_DebugContext());
    String* name = m_PeekedName;
    ConsumePeekedEntry();
    PushNode(name, id, type);
    return true;
}

bool NodeListDataReader::ExitNode()
{
    if (!SkipToEnd(EntryType::NodeEnd))
        return false;
    ConsumePeekedEntry();
    PopNode(get_CurrentNodeName());
    return true;
}

bool NodeListDataReader::EnterArray(int64_t& length)
{
    length = 0;
    if (!AcceptStart(EntryType::ArrayStart))
        return false;
    PushArray();
    int64_t count = 0;
    bool ok = true;
    if (!ParsePermissive(m_PeekedData, count))
    {
        LogError("The array length \"" + Utf8(m_PeekedData) + "\" is not a number.");
        count = 0;
    }
    else if (count < 0 || count > int64_t(m_NodeList->get_Count()) - m_Position)
    {
        // Every element is a record of its own, and formatters allocate the count they are given.
        LogError("The array length " + std::to_string(count) + " is invalid.");
        count = 0;
        ok = false;
    }
    ConsumePeekedEntry();
    length = count;
    return ok;
}

bool NodeListDataReader::ExitArray()
{
    if (!SkipToEnd(EntryType::ArrayEnd))
        return false;
    ConsumePeekedEntry();
    PopArray();
    return true;
}

bool NodeListDataReader::ReadPrimitiveArray(Class* elementType, Array*& array)
{
    array = nullptr;
    if (!VisitPrimitiveElement(elementType, [](auto) {}))
        Raise(CreateArgumentException(ClassOf<ArgumentException>(), "Only arrays of a primitive element type are read whole.", "elementType"));
    int64_t length = 0;
    if (PeekEntry() != EntryType::ArrayStart)
    {
        SkipEntry();
        return false;
    }
    if (!EnterArray(length) || length > INT32_MAX)
    {
        ExitArray();
        return false;
    }
    Array* read = nullptr;
    bool ok = ReadElements(this, elementType, int32_t(length), read);
    ok = ExitArray() && ok;
    array = ok ? read : nullptr;
    return ok;
}

template <class N>
bool NodeListDataReader::ReadNumber(N& value, const char* what)
{
    bool ok = ParsePermissive(m_PeekedData, value);
    if (!ok)
        LogError(std::string("The ") + what + " \"" + Utf8(m_PeekedData) + "\" cannot be read.");
    ConsumePeekedEntry();
    return ok;
}

bool NodeListDataReader::ReadInt64(int64_t& value)
{
    value = 0;
    return AcceptKind(EntryType::Integer) && ReadNumber(value, "integer");
}

bool NodeListDataReader::ReadUInt64(uint64_t& value)
{
    value = 0;
    return AcceptKind(EntryType::Integer) && ReadNumber(value, "integer");
}

bool NodeListDataReader::ReadSByte(int8_t& value) { return ReadNarrowed(value); }
bool NodeListDataReader::ReadInt16(int16_t& value) { return ReadNarrowed(value); }
bool NodeListDataReader::ReadInt32(int32_t& value) { return ReadNarrowed(value); }
bool NodeListDataReader::ReadByte(uint8_t& value) { return ReadNarrowed(value); }
bool NodeListDataReader::ReadUInt16(uint16_t& value) { return ReadNarrowed(value); }
bool NodeListDataReader::ReadUInt32(uint32_t& value) { return ReadNarrowed(value); }

bool NodeListDataReader::ReadSingle(float& value)
{
    value = 0;
    return AcceptKind(EntryType::FloatingPoint, EntryType::Integer) && ReadNumber(value, "number");
}
bool NodeListDataReader::ReadDouble(double& value)
{
    value = 0;
    return AcceptKind(EntryType::FloatingPoint, EntryType::Integer) && ReadNumber(value, "number");
}
bool NodeListDataReader::ReadDecimal(Decimal& value)
{
    value = Decimal::Zero();
    return AcceptKind(EntryType::FloatingPoint, EntryType::Integer) && ReadNumber(value, "number");
}

bool NodeListDataReader::ReadInternalReference(int32_t& id)
{
    id = 0;
    return AcceptKind(EntryType::InternalReference) && ReadNumber(id, "reference id");
}

bool NodeListDataReader::ReadExternalReferenceByIndex(int32_t& index)
{
    index = 0;
    return AcceptKind(EntryType::ExternalReferenceByIndex) && ReadNumber(index, "reference index");
}

bool NodeListDataReader::ReadBoolean(bool& value)
{
    value = false;
    // A record of another kind is consumed, not skipped.
    if (PeekEntry() != EntryType::Boolean)
    {
        ConsumePeekedEntry();
        return false;
    }
    value = TextEquals(m_PeekedData, T::TrueWord);
    ConsumePeekedEntry();
    return true;
}

bool NodeListDataReader::ReadString(String*& value)
{
    value = nullptr;
    if (!AcceptKind(EntryType::String))
        return false;
    value = m_PeekedData;
    ConsumePeekedEntry();
    return true;
}

bool NodeListDataReader::ReadChar(char16_t& value)
{
    value = 0;
    if (!AcceptKind(EntryType::String))
        return false;
    const bool ok = m_PeekedData && m_PeekedData->Length() == 1;
    if (ok)
        value = m_PeekedData->Chars()[0];
    else
        get_Context()->get_Config()->get_DebugContext()->LogWarning(
            String::Concat(NewStringUTF8("A character was expected, but the text \""), m_PeekedData, NewStringUTF8("\" stands there.")));
    ConsumePeekedEntry();
    return ok;
}

namespace
{
bool ParseGuid(String* data, Guid& value)
{
    bool ok = Guid::TryParse(data, value) && value != Guid::Empty();
    if (!ok)
        value = Guid::Empty();
    return ok;
}
} // namespace

bool NodeListDataReader::ReadGuid(Guid& value)
{
    value = Guid::Empty();
    if (!AcceptKind(EntryType::Guid))
        return false;
    bool ok = ParseGuid(m_PeekedData, value);
    ConsumePeekedEntry();
    return ok;
}

bool NodeListDataReader::ReadExternalReferenceByGuid(Guid& guid)
{
    guid = Guid::Empty();
    if (!AcceptKind(EntryType::ExternalReferenceByGuid))
        return false;
    bool ok = ParseGuid(m_PeekedData, guid);
    ConsumePeekedEntry();
    return ok;
}

bool NodeListDataReader::ReadExternalReferenceByString(String*& id)
{
    id = nullptr;
    if (!AcceptKind(EntryType::ExternalReferenceByString))
        return false;
    id = m_PeekedData;
    ConsumePeekedEntry();
    return true;
}

bool NodeListDataReader::ReadNull()
{
    if (!AcceptKind(EntryType::Null))
        return false;
    ConsumePeekedEntry();
    return true;
}

void NodeListDataReader::PrepareNewSession()
{
    IDataReader::PrepareNewSession();
    m_HasPeek = false;
    m_PeekedName = nullptr;
    m_PeekedData = nullptr;
    m_Position = -1;
}

void NodeListDataReader::Dispose()
{
    m_NodeList = nullptr;
    m_Position = -1;
}

String* NodeListDataReader::DumpData() { return DumpRecords(m_NodeList, m_Position); }

} // namespace Parvex::Serialization
