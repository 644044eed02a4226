// The node-list form: serialized data kept as a list of records (name, kind, value as text),
// one per entry, instead of bytes. Engine objects whose stored data is such a list are read
// through NodeListDataReader; the writer defines the records the reader expects. Neither uses a
// stream.
#pragma once
#include "Host/ManagedRuntime/CoreLib/List.h"
#include "Managed/Serializer/DataFormats/DataReaderWriter.h"

namespace Parvex::Serialization
{

#define VX_MEMBERS_NodeListEntry(F, S, M, X) \
    F(vexrt::String*, Name, vexrt::FieldAttr::Public) \
    F(EntryType, Kind, vexrt::FieldAttr::Public) \
    F(vexrt::String*, Data, vexrt::FieldAttr::Public)
// Name is null for an unnamed value and empty for a node end, an array start or an array end.
struct NodeListEntry
{
    VX_STRUCT(NodeListEntry, "Parvex.Serialization", "NodeListEntry", kSerializerImage, vexrt::TypeAttr::Public | vexrt::TypeAttr::Serializable)
    NodeListEntry() = default;
    NodeListEntry(vexrt::String* name, EntryType kind, vexrt::String* data) : Name(name), Kind(kind), Data(data) {}
};
using NodeList = vexrt::List<NodeListEntry>;

#define VX_MEMBERS_NodeListDataWriter(F, S, M, X) \
    F(NodeList*, m_NodeList, vexrt::FieldAttr::Private) \
    M(".ctor", &NodeListDataWriter::Ctor, vexrt::MethodAttr::Public | vexrt::MethodAttr::RTSpecialName)
class NodeListDataWriter : public BaseDataWriter
{
    VX_CLASS(NodeListDataWriter, BaseDataWriter, "Parvex.Serialization", "NodeListDataWriter", kSerializerImage, vexrt::TypeAttr::Public)

    static NodeListDataWriter* Create(SerializationContext* context);
    void Ctor();

    // Made empty on the first query; null: ArgumentNullException.
    NodeList* get_Nodes();
    void set_Nodes(NodeList* nodes);
    // NotSupportedException: the records are the data.
    void set_Stream(vexrt::Stream* stream) override;
    vexrt::Stream* get_Stream() const;

    vexrt::String* DumpData() override;
    void FlushToStream() override {}
    void PrepareNewSession() override { BaseDataWriter::PrepareNewSession(); }
    // Forgets the list: the next query makes a new one.
    void Dispose() override { m_NodeList = nullptr; }

    void BeginReferenceNode(vexrt::String* name, vexrt::Class* type, int32_t id) override;
    void BeginStructNode(vexrt::String* name, vexrt::Class* type) override;
    void EndNode(vexrt::String* name) override;
    void BeginArrayNode(int64_t length) override;
    void EndArrayNode() override;
    // An array start with the element count, the elements as unnamed records, an array end.
    void WritePrimitiveArray(vexrt::Array* array) override;
    void WriteNull(vexrt::String* name) override;
    void WriteInternalReference(vexrt::String* name, int32_t id) override;
    void WriteExternalReferenceByIndex(vexrt::String* name, int32_t index) override;
    void WriteExternalReferenceByGuid(vexrt::String* name, vexrt::Guid guid) override;
    void WriteExternalReferenceByString(vexrt::String* name, vexrt::String* id) override;
    void WriteChar(vexrt::String* name, char16_t value) override;
    void WriteString(vexrt::String* name, vexrt::String* value) override;
    void WriteGuid(vexrt::String* name, vexrt::Guid value) override;
    void WriteSByte(vexrt::String* name, int8_t value) override;
    void WriteInt16(vexrt::String* name, int16_t value) override;
    void WriteInt32(vexrt::String* name, int32_t value) override;
    void WriteInt64(vexrt::String* name, int64_t value) override;
    void WriteByte(vexrt::String* name, uint8_t value) override;
    void WriteUInt16(vexrt::String* name, uint16_t value) override;
    void WriteUInt32(vexrt::String* name, uint32_t value) override;
    void WriteUInt64(vexrt::String* name, uint64_t value) override;
    void WriteDecimal(vexrt::String* name, vexrt::Decimal value) override;
    void WriteSingle(vexrt::String* name, float value) override;
    void WriteDouble(vexrt::String* name, double value) override;
    void WriteBoolean(vexrt::String* name, bool value) override;

private:
    void Append(vexrt::String* name, EntryType kind, vexrt::String* data);
};

#define VX_MEMBERS_NodeListDataReader(F, S, M, X) \
    F(NodeList*, m_NodeList, vexrt::FieldAttr::Private) \
    F(int32_t, m_Position, vexrt::FieldAttr::Private) \
    F(bool, m_HasPeek, vexrt::FieldAttr::Private) \
    F(EntryType, m_PeekedKind, vexrt::FieldAttr::Private) \
    F(vexrt::String*, m_PeekedName, vexrt::FieldAttr::Private) \
    F(vexrt::String*, m_PeekedData, vexrt::FieldAttr::Private) \
    M(".ctor", &NodeListDataReader::Ctor, vexrt::MethodAttr::Public | vexrt::MethodAttr::RTSpecialName)
class NodeListDataReader : public BaseDataReader
{
    VX_CLASS(NodeListDataReader, BaseDataReader, "Parvex.Serialization", "NodeListDataReader", kSerializerImage, vexrt::TypeAttr::Public)

    static NodeListDataReader* Create(DeserializationContext* context);
    void Ctor();

    // A reader without a list reads as an empty one. The list is shared, never changed.
    NodeList* get_Nodes();
    void set_Nodes(NodeList* nodes);
    void set_Stream(vexrt::Stream* stream) override;
    vexrt::Stream* get_Stream() const;
    // Index of the record most recently peeked; -1 before the first.
    int32_t Position() const { return m_Position; }

    vexrt::String* DumpData() override;
    bool EnterNode(vexrt::Class*& type) override;
    bool ExitNode() override;
    bool EnterArray(int64_t& length) override;
    bool ExitArray() override;
    bool ReadPrimitiveArray(vexrt::Class* elementType, vexrt::Array*& array) override;
    using BaseDataReader::ReadPrimitiveArray;
    EntryType PeekEntry(vexrt::String*& name) override;
    EntryType PeekEntry() override;
    EntryType MoveToNextEntry() override;
    bool ReadInternalReference(int32_t& id) override;
    bool ReadExternalReferenceByIndex(int32_t& index) override;
    bool ReadExternalReferenceByGuid(vexrt::Guid& guid) override;
    bool ReadExternalReferenceByString(vexrt::String*& id) override;
    bool ReadChar(char16_t& value) override;
    bool ReadString(vexrt::String*& value) override;
    bool ReadGuid(vexrt::Guid& value) override;
    bool ReadSByte(int8_t& value) override;
    bool ReadInt16(int16_t& value) override;
    bool ReadInt32(int32_t& value) override;
    bool ReadInt64(int64_t& value) override;
    bool ReadByte(uint8_t& value) override;
    bool ReadUInt16(uint16_t& value) override;
    bool ReadUInt32(uint32_t& value) override;
    bool ReadUInt64(uint64_t& value) override;
    bool ReadDecimal(vexrt::Decimal& value) override;
    bool ReadSingle(float& value) override;
    bool ReadDouble(double& value) override;
    bool ReadBoolean(bool& value) override;
    bool ReadNull() override;
    void PrepareNewSession() override;
    void Dispose() override;

protected:
    void StopAtNestingLimit() override;

private:
    // Forgets the peeked record unless it is the end of the list.
    void ConsumePeekedEntry();
    void LogError(const std::string& message);
    template <class T>
    bool ReadNumber(T& value, const char* what);
};

} // namespace Parvex::Serialization

// Described once (Core/SharedInstances.cpp).
#define VX_NODE_LIST_SHARED_INSTANCES(X) X(Parvex::Serialization::NodeList)
VX_NODE_LIST_SHARED_INSTANCES(VX_INSTANCE_DESCRIBED_ELSEWHERE)
