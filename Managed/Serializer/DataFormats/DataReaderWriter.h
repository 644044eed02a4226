// What formatters write through and read from: the kinds of entry a reader reports, the node
// stack every reader and writer keeps, and the bases of the concrete formats (stream, context,
// and the way a reader passes over an entry it does not want).
#pragma once
#include <limits>
#include <type_traits>
#include "Host/ManagedRuntime/CoreLib/Decimal.h"
#include "Host/ManagedRuntime/CoreLib/Stream.h"
#include "Managed/Serializer/Binary/NodeInfo.h"
#include "Managed/Serializer/Config/Contexts.h"
#include "Managed/Serializer/Config/TypeBinder.h"

namespace Parvex::Serialization
{

#define VX_VALUES_EntryType(V) \
    V(Invalid, 0) \
    V(String, 1) \
    V(Guid, 2) \
    V(Integer, 3) \
    V(FloatingPoint, 4) \
    V(Boolean, 5) \
    V(Null, 6) \
    V(NodeStart, 7) \
    V(NodeEnd, 8) \
    V(InternalReference, 9) \
    V(ExternalReferenceByIndex, 10) \
    V(ExternalReferenceByGuid, 11) \
    V(ArrayStart, 12) \
    V(ArrayEnd, 13) \
    V(PrimitiveArray, 14) \
    V(StreamEnd, 15) \
    V(ExternalReferenceByString, 16)
VX_ENUM(EntryType, uint8_t, "Parvex.Serialization", "EntryType", kSerializerImage)
// The enumerator's name; "Invalid" for values outside it.
const char* EntryTypeName(EntryType kind);

// The operations every format implements, listed once: pure in the bases below and overridden
// by each format's writer and reader as VX_..._OPERATIONS(VX_DATA_OPERATION_OVERRIDE).
#define VX_DATA_WRITER_OPERATIONS(X) \
    X(void, BeginReferenceNode, (vexrt::String * name, vexrt::Class * type, int32_t id)) \
    X(void, BeginStructNode, (vexrt::String * name, vexrt::Class * type)) \
    X(void, EndNode, (vexrt::String * name)) \
    X(void, BeginArrayNode, (int64_t length)) \
    X(void, EndArrayNode, ()) \
    X(void, WritePrimitiveArray, (vexrt::Array * array)) \
    X(void, WriteNull, (vexrt::String * name)) \
    X(void, WriteInternalReference, (vexrt::String * name, int32_t id)) \
    X(void, WriteExternalReferenceByIndex, (vexrt::String * name, int32_t index)) \
    X(void, WriteExternalReferenceByGuid, (vexrt::String * name, vexrt::Guid guid)) \
    X(void, WriteExternalReferenceByString, (vexrt::String * name, vexrt::String * id)) \
    X(void, WriteChar, (vexrt::String * name, char16_t value)) \
    X(void, WriteString, (vexrt::String * name, vexrt::String * value)) \
    X(void, WriteGuid, (vexrt::String * name, vexrt::Guid value)) \
    X(void, WriteSByte, (vexrt::String * name, int8_t value)) \
    X(void, WriteInt16, (vexrt::String * name, int16_t value)) \
    X(void, WriteInt32, (vexrt::String * name, int32_t value)) \
    X(void, WriteInt64, (vexrt::String * name, int64_t value)) \
    X(void, WriteByte, (vexrt::String * name, uint8_t value)) \
    X(void, WriteUInt16, (vexrt::String * name, uint16_t value)) \
    X(void, WriteUInt32, (vexrt::String * name, uint32_t value)) \
    X(void, WriteUInt64, (vexrt::String * name, uint64_t value)) \
    X(void, WriteDecimal, (vexrt::String * name, vexrt::Decimal value)) \
    X(void, WriteSingle, (vexrt::String * name, float value)) \
    X(void, WriteDouble, (vexrt::String * name, double value)) \
    X(void, WriteBoolean, (vexrt::String * name, bool value))
#define VX_DATA_READER_OPERATIONS(X) \
    X(bool, EnterNode, (vexrt::Class * &type)) \
    X(bool, EnterArray, (int64_t & length)) \
    X(bool, ExitArray, ()) \
    X(bool, ReadPrimitiveArray, (vexrt::Class * elementType, vexrt::Array * &array)) \
    X(EntryType, PeekEntry, (vexrt::String * &name)) \
    X(bool, ReadInternalReference, (int32_t & id)) \
    X(bool, ReadExternalReferenceByIndex, (int32_t & index)) \
    X(bool, ReadExternalReferenceByGuid, (vexrt::Guid & guid)) \
    X(bool, ReadExternalReferenceByString, (vexrt::String * &id)) \
    X(bool, ReadChar, (char16_t& value)) \
    X(bool, ReadString, (vexrt::String * &value)) \
    X(bool, ReadGuid, (vexrt::Guid & value)) \
    X(bool, ReadSByte, (int8_t & value)) \
    X(bool, ReadInt16, (int16_t & value)) \
    X(bool, ReadInt32, (int32_t & value)) \
    X(bool, ReadInt64, (int64_t & value)) \
    X(bool, ReadByte, (uint8_t & value)) \
    X(bool, ReadUInt16, (uint16_t & value)) \
    X(bool, ReadUInt32, (uint32_t & value)) \
    X(bool, ReadUInt64, (uint64_t & value)) \
    X(bool, ReadDecimal, (vexrt::Decimal & value)) \
    X(bool, ReadSingle, (float& value)) \
    X(bool, ReadDouble, (double& value)) \
    X(bool, ReadBoolean, (bool& value)) \
    X(bool, ReadNull, ())
#define VX_DATA_OPERATION_PURE(R, N, P) virtual R N P = 0;
#define VX_DATA_OPERATION_OVERRIDE(R, N, P) R N P override;

class IDataReader;

// Reads the content of a node whose type the data named, as the serializers and formatters of
// that type would, so that the object exists for later internal references. False: the node is
// passed over entry by entry.
bool ReadNodeValue(IDataReader* reader, vexrt::Class* type, vexrt::Object*& value);
// Tests' stand-in for it.
extern TestHook<bool(IDataReader* reader, vexrt::Class* type, vexrt::Object*& value)> gReadNodeValueHook;

#define VX_MEMBERS_BaseDataReaderWriter(F, S, M, X) \
    F(vexrt::ArrayOf<NodeInfo>*, m_Nodes, vexrt::FieldAttr::Private) \
    F(int32_t, m_NodeCount, vexrt::FieldAttr::Private)
class BaseDataReaderWriter : public vexrt::Object
{
    VX_CLASS(BaseDataReaderWriter, vexrt::Object, "Parvex.Serialization", "BaseDataReaderWriter", kSerializerImage,
             vexrt::TypeAttr::Public | vexrt::TypeAttr::Abstract)
    static constexpr int32_t kInitialNodeCapacity = 32;

    // The binder of the reader's or writer's context; TypeBinder.Default for anything else.
    virtual TypeBinder* get_Binder() { return TypeBinder::Default(); }
    virtual void set_Binder(TypeBinder*) {}

    bool get_IsInArrayNode() const { return m_NodeCount > 0 && m_Nodes->Elements()[m_NodeCount - 1].IsArray; }
    int32_t get_NodeDepth() const { return m_NodeCount; }
    int32_t NodeCapacity() const { return m_Nodes ? int32_t(m_Nodes->Length()) : 0; }
    // NodeInfo.Empty when nothing is open.
    const NodeInfo& CurrentNode() const { return m_NodeCount > 0 ? m_Nodes->Elements()[m_NodeCount - 1] : NodeInfo::Empty(); }

    // Inline: readers push and pop a node for every value they read.
    void PushNode(const NodeInfo& node)
    {
        if (m_NodeCount >= int32_t(m_Nodes->Length())) [[unlikely]]
            GrowNodes();
        m_Nodes->Elements()[m_NodeCount++] = node;
    }
    void PushNode(vexrt::String* name, int32_t id, vexrt::Class* type) { PushNode(NodeInfo(name, id, type, false)); }
    // Inherits the enclosing node's name, id and type unless it is itself an array.
    void PushArray();
    // The name is not compared. An empty stack: InvalidOperationException.
    void PopNode(vexrt::String*)
    {
        if (m_NodeCount == 0) [[unlikely]]
            RaiseNoOpenNode();
        --m_NodeCount;
    }
    // InvalidOperationException when nothing is open or the innermost node is not an array.
    void PopArray();
    void ClearNodes() { m_NodeCount = 0; }

protected:
    void CreateNodeStack();

private:
    [[gnu::noinline]] void GrowNodes();
    [[noreturn, gnu::cold]] static void RaiseNoOpenNode();
};

#define VX_MEMBERS_IDataWriter(F, S, M, X) \
    F(vexrt::Stream*, m_Stream, vexrt::FieldAttr::Private) \
    F(SerializationContext*, m_Context, vexrt::FieldAttr::Private) \
    X(vexrt::Implements<vexrt::IDisposable>)
// The writer every formatter writes through, and the base of every format's writer (one class
// for both). The writing operations are the abstract ones; a value operation writes an unnamed
// entry when the name is null.
class IDataWriter : public BaseDataReaderWriter
{
    VX_CLASS(IDataWriter, BaseDataReaderWriter, "Parvex.Serialization", "IDataWriter", kSerializerImage,
             vexrt::TypeAttr::Public | vexrt::TypeAttr::Abstract)
    TypeBinder* get_Binder() override { return TypeBinder::OrDefault(get_Context()->get_Binder()); }
    void set_Binder(TypeBinder* binder) override { get_Context()->set_Binder(binder); }

    vexrt::Stream* get_Stream() const { return m_Stream; }
    // Null: ArgumentNullException; a stream that cannot be written: ArgumentException.
    virtual void set_Stream(vexrt::Stream* stream);
    // Made with default settings on first read when none was given.
    // Inline: every value read or written asks for it.
    SerializationContext* get_Context() { return m_Context ? m_Context : (m_Context = SerializationContext::Create()); }
    void set_Context(SerializationContext* context) { m_Context = context; }
    virtual void FlushToStream();
    virtual void PrepareNewSession() { ClearNodes(); }
    virtual vexrt::String* DumpData() = 0;
    virtual void Dispose() {}

    // WritePrimitiveArray: An array of one of the primitive element types, written whole.
    VX_DATA_WRITER_OPERATIONS(VX_DATA_OPERATION_PURE)

protected:
    // What the constructors of the concrete writers run after their own fields are made.
    void InitializeBase(vexrt::Stream* stream, SerializationContext* context);
};

#define VX_MEMBERS_IDataReader(F, S, M, X) \
    F(vexrt::Stream*, m_Stream, vexrt::FieldAttr::Private) \
    F(DeserializationContext*, m_Context, vexrt::FieldAttr::Private) \
    F(int32_t, m_SkippedArrayDepth, vexrt::FieldAttr::Private) \
    F(bool, m_ReportedDataEnd, vexrt::FieldAttr::Private) \
    X(vexrt::Implements<vexrt::IDisposable>)
// The reader every formatter reads through, and the base of every format's reader (one class
// for both). Every reading operation answers success and delivers its value through the out
// argument; an entry of a kind the operation does not accept is skipped whole and the read fails.
class IDataReader : public BaseDataReaderWriter
{
    VX_CLASS(IDataReader, BaseDataReaderWriter, "Parvex.Serialization", "IDataReader", kSerializerImage,
             vexrt::TypeAttr::Public | vexrt::TypeAttr::Abstract)
    // Deeper nesting of nodes and arrays is refused, so that reading untrusted data keeps the
    // recursion bounded.
    static constexpr int32_t kMaxNestingDepth = 1024;

    TypeBinder* get_Binder() override { return TypeBinder::OrDefault(get_Context()->get_Binder()); }
    void set_Binder(TypeBinder* binder) override { get_Context()->set_Binder(binder); }

    vexrt::Stream* get_Stream() const { return m_Stream; }
    // Null: ArgumentNullException; a stream that cannot be read: ArgumentException.
    virtual void set_Stream(vexrt::Stream* stream);
    DeserializationContext* get_Context() { return m_Context ? m_Context : (m_Context = DeserializationContext::Create()); }
    void set_Context(DeserializationContext* context) { m_Context = context; }
    vexrt::String* get_CurrentNodeName() const { return CurrentNode().Name; }
    int32_t get_CurrentNodeId() const { return CurrentNode().Id; }
    virtual vexrt::String* DumpData() = 0;
    virtual void Dispose() {}

    // ReadPrimitiveArray: elementType is one of the primitive element types; the array is of that type.
    VX_DATA_READER_OPERATIONS(VX_DATA_OPERATION_PURE)
    virtual bool ExitNode() = 0;
    template <class T>
    bool ReadPrimitiveArray(vexrt::ArrayOf<T>*& array)
    {
        vexrt::Array* read = nullptr;
        bool ok = ReadPrimitiveArray(vexrt::ClassOf<T>(), read);
        array = static_cast<vexrt::ArrayOf<T>*>(read);
        return ok;
    }
    // Consumes the next entry with everything nested in it; an end of node or of array is the
    // caller's and stays.
    virtual void SkipEntry();
    virtual void PrepareNewSession()
    {
        ClearNodes();
        m_ReportedDataEnd = false;
    }
    // The data ended inside an open node or array, or where a value was expected: an error,
    // once a session, naming where the data ends, since what was read is incomplete.
    void ReportDataEnd();
    // Where the reader stands in its data, for messages; -1 for a format that does not count.
    virtual int64_t DataOffset() const { return -1; }

    // Open nodes plus the arrays SkipEntry is passing over without opening them.
    int32_t NestingDepth() const { return get_NodeDepth() + m_SkippedArrayDepth; }

    virtual EntryType PeekEntry() = 0;
    // Consumes the peeked entry (a node or array start as one entry, the stack untouched) and
    // peeks the next.
    virtual EntryType MoveToNextEntry() = 0;

protected:
    void InitializeBase(vexrt::Stream* stream, DeserializationContext* context);
    // For a reader that reads bytes where they stand, without a stream.
    void ClearStream() { m_Stream = nullptr; }
    // Peeks; an entry of another kind is skipped and answers false.
    bool AcceptKind(EntryType kind, EntryType alternative = EntryType::Invalid);
    // A node or array start of the kind that may be opened: other entries are skipped, and past
    // the nesting limit the rest of the data reads as its end.
    bool AcceptStart(EntryType kind);
    // Skips what stands before the next end of this kind (NodeEnd or ArrayEnd), dropping ends of
    // the other kind with a logged error; the end stays peeked. False at the end of the data.
    bool SkipToEnd(EntryType end);
    // The 64-bit read narrowed; a value that does not fit fails with 0, as a serializer expects.
    template <class I>
    bool ReadNarrowed(I& value)
    {
        if constexpr (std::is_signed_v<I>)
        {
            int64_t wide = 0;
            bool ok = ReadInt64(wide) && wide >= std::numeric_limits<I>::min() && wide <= std::numeric_limits<I>::max();
            value = ok ? I(wide) : I(0);
            return ok;
        }
        else
        {
            uint64_t wide = 0;
            bool ok = ReadUInt64(wide) && wide <= std::numeric_limits<I>::max();
            value = ok ? I(wide) : I(0);
            return ok;
        }
    }
    // Called when nesting would pass kMaxNestingDepth: reports it and makes the rest of the data
    // read as its end.
    virtual void StopAtNestingLimit() = 0;
    // After a report that makes the rest of the data read as its end, that end is not reported again.
    void SuppressDataEndReport() { m_ReportedDataEnd = true; }
};

} // namespace Parvex::Serialization
