// Writes the binary save format: entries are assembled in a buffer of 102400 bytes that goes to
// the stream when full or on FlushToStream; only items larger than the buffer go to the stream
// directly, through a pooled scratch array. Type names are written once per run, then by id.
#pragma once
#include "Managed/Serializer/DataFormats/BinaryFormat.h"
#include "Managed/Serializer/DataFormats/DataReaderWriter.h"

namespace Parvex::Serialization
{

using TypeIdMap = vexrt::Dictionary<vexrt::Object*, int32_t>;

#define VX_MEMBERS_BinaryDataWriter(F, S, M, X) \
    F(vexrt::ArrayOf<uint8_t>*, m_Buffer, vexrt::FieldAttr::Private) \
    F(int32_t, m_Position, vexrt::FieldAttr::Private) \
    F(vexrt::ArrayOf<uint8_t>*, m_Scratch, vexrt::FieldAttr::Private) \
    F(TypeIdMap*, m_TypeIds, vexrt::FieldAttr::Private) \
    F(vexrt::Object*, m_LastType, vexrt::FieldAttr::Private) \
    F(int32_t, m_LastTypeId, vexrt::FieldAttr::Private) \
    F(bool, PreferOneByteStrings, vexrt::FieldAttr::Public) \
    M(".ctor", &BinaryDataWriter::Ctor, vexrt::MethodAttr::Public | vexrt::MethodAttr::RTSpecialName)
class BinaryDataWriter : public IDataWriter
{
    VX_CLASS(BinaryDataWriter, IDataWriter, "Parvex.Serialization", "BinaryDataWriter", kSerializerImage,
             vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)
    static constexpr int32_t kBufferSize = 102400;

    static BinaryDataWriter* Create() { return Create(nullptr, nullptr); }
    static BinaryDataWriter* Create(vexrt::Stream* stream, SerializationContext* context);
    // No stream and no context yet: what the pool makes.
    void Ctor();

    vexrt::String* DumpData() override;
    void FlushToStream() override;
    void PrepareNewSession() override;
    void Dispose() override { FlushToStream(); }

    // WritePrimitiveArray: ArgumentException for an element type outside the 14 primitive ones.
    // WriteExternalReferenceByString: A null id: ArgumentNullException, nothing written.
    // WriteString: A null value: ArgumentNullException, nothing written (the format has no null
    // string).
    VX_DATA_WRITER_OPERATIONS(VX_DATA_OPERATION_OVERRIDE)

    // Bytes assembled and not yet written to the stream.
    int32_t BufferedByteCount() const { return m_Position; }

private:
    // More than the buffer holds: an error (no entry of ordinary size asks for that much).
    void EnsureBufferSpace(int32_t count);
    // False when the buffer could never hold count bytes; the buffer has then been flushed.
    bool TryEnsureBufferSpace(int32_t count);
    // The code, named or unnamed, and the name if there is one.
    void PutHead(vexrt::String* name, BinaryEntryType namedCode);
    void WriteStringValue(vexrt::String* text);
    void WriteTypeEntry(vexrt::Class* type);
    // InvalidOperationException when none was given.
    vexrt::Stream* StreamToWrite();
    void PutCode(BinaryEntryType code) { m_Buffer->Elements()[m_Position++] = uint8_t(code); }
    template <class T>
    void Put(const T& value);
    template <class T>
    void WriteValue(vexrt::String* name, BinaryEntryType namedCode, const T& value);
};

} // namespace Parvex::Serialization
