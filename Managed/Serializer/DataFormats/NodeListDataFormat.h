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
class NodeListDataWriter : public IDataWriter
{
    VX_CLASS(NodeListDataWriter, IDataWriter, "Parvex.Serialization", "NodeListDataWriter", kSerializerImage, vexrt::TypeAttr::Public)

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
    void PrepareNewSession() override { IDataWriter::PrepareNewSession(); }
    // Forgets the list: the next query makes a new one.
    void Dispose() override { m_NodeList = nullptr; }

    // WritePrimitiveArray: An array start with the element count, the elements as unnamed records, an
    // array end.
    VX_DATA_WRITER_OPERATIONS(VX_DATA_OPERATION_OVERRIDE)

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
class NodeListDataReader : public IDataReader
{
    VX_CLASS(NodeListDataReader, IDataReader, "Parvex.Serialization", "NodeListDataReader", kSerializerImage, vexrt::TypeAttr::Public)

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
    VX_DATA_READER_OPERATIONS(VX_DATA_OPERATION_OVERRIDE)
    bool ExitNode() override;
    using IDataReader::ReadPrimitiveArray;
    EntryType PeekEntry() override;
    EntryType MoveToNextEntry() override;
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
