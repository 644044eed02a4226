// Writes the serializer's JSON form: every entry becomes a name-and-value pair or a bare value,
// assembled in a buffer of 102400 bytes that goes to the stream when full or on FlushToStream.
// References, the boolean and null words and numbers go unquoted; a node carries its id and type
// as two keyed entries, an array its length and its content as two entries of the enclosing
// node. Strings escape everything outside ASCII, so the text is ASCII throughout.
#pragma once
#include "Managed/Serializer/DataFormats/BinaryDataWriter.h"

namespace Parvex::Serialization
{

#define VX_MEMBERS_JsonDataWriter(F, S, M, X) \
    F(bool, m_AtStart, vexrt::FieldAttr::Private) \
    F(bool, m_SuppressSeparator, vexrt::FieldAttr::Private) \
    F(vexrt::ArrayOf<uint8_t>*, m_Buffer, vexrt::FieldAttr::Private) \
    F(int32_t, m_BufferUsed, vexrt::FieldAttr::Private) \
    F(TypeIdMap*, m_TypeIds, vexrt::FieldAttr::Private) \
    F(bool, m_Indent, vexrt::FieldAttr::Private) \
    F(bool, m_UseTypeIds, vexrt::FieldAttr::Private) \
    F(vexrt::String*, m_IdKey, vexrt::FieldAttr::Private) \
    F(vexrt::String*, m_TypeKey, vexrt::FieldAttr::Private) \
    F(vexrt::String*, m_ArrayLengthKey, vexrt::FieldAttr::Private) \
    F(vexrt::String*, m_ArrayContentKey, vexrt::FieldAttr::Private) \
    F(vexrt::String*, m_PrimitiveArrayLengthKey, vexrt::FieldAttr::Private) \
    F(vexrt::String*, m_PrimitiveArrayTypeKey, vexrt::FieldAttr::Private) \
    F(vexrt::String*, m_PrimitiveArrayContentKey, vexrt::FieldAttr::Private) \
    F(vexrt::Object*, m_NamedType, vexrt::FieldAttr::Private) \
    F(vexrt::String*, m_TypeName, vexrt::FieldAttr::Private) \
    M(".ctor", &JsonDataWriter::Ctor, vexrt::MethodAttr::Public | vexrt::MethodAttr::RTSpecialName)
class JsonDataWriter : public IDataWriter
{
    VX_CLASS(JsonDataWriter, IDataWriter, "Parvex.Serialization", "JsonDataWriter", kSerializerImage, vexrt::TypeAttr::Public)
    static constexpr int32_t kBufferSize = 102400;

    static JsonDataWriter* Create() { return Create(nullptr, nullptr, true); }
    static JsonDataWriter* Create(vexrt::Stream* stream, SerializationContext* context, bool indent);
    // No stream and no context, indented: what the pool makes.
    void Ctor();

    bool get_Indent() const { return m_Indent; }
    void set_Indent(bool indent) { m_Indent = indent; }
    bool get_UseTypeIds() const { return m_UseTypeIds; }
    void set_UseTypeIds(bool use) { m_UseTypeIds = use; }
    // The next entry starts a new top-level sequence: no separator, no line break.
    void MarkAtStart() { m_AtStart = true; }

    vexrt::String* DumpData() override;
    void FlushToStream() override;
    // The buffer is kept: text of an unflushed earlier run goes out with the next flush.
    void PrepareNewSession() override;
    // Does not flush.
    void Dispose() override {}

    // WritePrimitiveArray: A count entry under the primitive-array length key, the element type's name,
    // then a content entry of unnamed elements in brackets. ArgumentException for an element type
    // outside the 14 primitive ones.
    // WriteExternalReferenceByString: Copied as it stands (the reader takes it back only without
    // blanks, quotes, commas, braces or brackets). A null id: ArgumentNullException, nothing written.
    // WriteString: A null value: ArgumentNullException, nothing written (the form has no null string).
    VX_DATA_WRITER_OPERATIONS(VX_DATA_OPERATION_OVERRIDE)

    int32_t BufferedByteCount() const { return m_BufferUsed; }

private:
    void BeginLine(bool noSeparator);
    void EnsureBufferSpace(int64_t count);
    void AppendEntry(vexrt::String* name, const char16_t* content, int32_t length);
    void AppendEntry(vexrt::String* name, vexrt::String* content) { AppendEntry(name, content->Chars(), content->Length()); }
    void AppendName(vexrt::String* name);
    void OpenBracket(vexrt::String* key);
    void Close(char16_t closing);
    void AppendEscaped(const char16_t* chars, int32_t length);
    void WriteStringChars(vexrt::String* name, const char16_t* chars, int32_t length);
    // Where the entry's content goes when its line and name were put in place with room for
    // contentBytes more; null when that room is not there without a flush (or at the start),
    // and nothing was put.
    uint8_t* BeginEntryInPlace(vexrt::String* name, int64_t contentBytes);
    template <class I>
    void WriteInteger(vexrt::String* name, I value);
    void AppendChars(const char16_t* chars, int32_t length);
    void Put(char16_t c) { m_Buffer->Elements()[m_BufferUsed++] = uint8_t(c); }
    void WriteTypeEntry(vexrt::Class* type);
    vexrt::String* TypeName(vexrt::Class* type);
    void WriteReference(vexrt::String* name, const char16_t* prefix, int32_t prefixLength, const char16_t* value, int32_t length);
};

} // namespace Parvex::Serialization
