// Reads the JSON form back over the entry scanner, with one entry peeked ahead: the writer's id,
// type, length and content entries become node and array structure again, values are parsed
// from their texts, and types announced with an id are remembered for the rest of the run.
// Like the binary reader it reports bad data through the context rather than raising.
#pragma once
#include "Managed/Serializer/DataFormats/BinaryDataReader.h"
#include "Managed/Serializer/DataFormats/JsonEntryScanner.h"
#include "Managed/Serializer/DataFormats/JsonFormat.h"

namespace Parvex::Serialization
{

#define VX_MEMBERS_JsonDataReader(F, S, M, X) \
    F(JsonEntryScanner*, m_Scanner, vexrt::FieldAttr::Private) \
    F(bool, m_HasPeek, vexrt::FieldAttr::Private) \
    F(uint8_t, m_PeekedKind, vexrt::FieldAttr::Private) \
    F(vexrt::String*, m_PeekedName, vexrt::FieldAttr::Private) \
    F(vexrt::String*, m_PeekedContent, vexrt::FieldAttr::Private) \
    F(int32_t, m_PeekedContentAt, vexrt::FieldAttr::Private) \
    F(int32_t, m_PeekedContentLength, vexrt::FieldAttr::Private) \
    F(bool, m_Stopped, vexrt::FieldAttr::Private) \
    F(TypeTable*, m_TypesById, vexrt::FieldAttr::Private) \
    F(vexrt::ArrayOf<vexrt::String*>*, m_BoundTypeNames, vexrt::FieldAttr::Private) \
    F(vexrt::ArrayOf<vexrt::Object*>*, m_BoundTypes, vexrt::FieldAttr::Private) \
    F(int32_t, m_NextBound, vexrt::FieldAttr::Private) \
    F(vexrt::ArrayOf<uint8_t>*, m_InPlaceBytes, vexrt::FieldAttr::Private) \
    M(".ctor", &JsonDataReader::Ctor, vexrt::MethodAttr::Public | vexrt::MethodAttr::RTSpecialName)
class JsonDataReader : public IDataReader
{
    VX_CLASS(JsonDataReader, IDataReader, "Parvex.Serialization", "JsonDataReader", kSerializerImage, vexrt::TypeAttr::Public)

    // Names bound by the default binder that the reader answers itself.
    static constexpr int32_t kBoundNames = 4;

    static JsonDataReader* Create() { return Create(nullptr, nullptr); }
    static JsonDataReader* Create(vexrt::Stream* stream, DeserializationContext* context);
    void Ctor();

    // A new scanner over the stream; the peeked entry is kept until PrepareNewSession.
    void set_Stream(vexrt::Stream* stream) override;
    // The scan reads the bytes where they stand; the reader has no stream until the next
    // set_Stream, and DumpData shows the bytes.
    void ReadInPlace(vexrt::ArrayOf<uint8_t>* bytes);

    vexrt::String* DumpData() override;
    // ReadPrimitiveArray: A null element type reads the elements as the type the data names.
    VX_DATA_READER_OPERATIONS(VX_DATA_OPERATION_OVERRIDE)
    bool ExitNode() override;
    using IDataReader::ReadPrimitiveArray;
    EntryType PeekEntry() override;
    EntryType MoveToNextEntry() override;
    // A primitive array's two entries are passed over with its elements.
    void SkipEntry() override;
    void PrepareNewSession() override;
    void Dispose() override;

    // The peeked entry's text as the scanner gave it; null when none is peeked.
    vexrt::String* PeekedContent();

    // A primitive value as the general read through the serializer would give it, without its
    // calls through the overridable operations: only on a reader of this very class, which
    // overrides none of them, and only where the entry is of the value's kind and its text
    // reads. False leaves the entry peeked for the general read, which reports what is wrong.
    template <class T>
    static bool TryReadExact(IDataReader* reader, T& value)
    {
        if constexpr (std::is_same_v<T, char16_t> || !std::is_arithmetic_v<T>)
            return false;
        else
        {
            if (reader->GetClass() != vexrt::ClassOf<JsonDataReader>())
                return false;
            auto* json = static_cast<JsonDataReader*>(reader);
            vexrt::String* name = nullptr;
            const EntryType kind = json->JsonDataReader::PeekEntry(name);
            if constexpr (std::is_same_v<T, bool>)
            {
                if (kind != EntryType::Boolean)
                    return false;
                value = TextEquals(json->Content(), JsonTexts::TrueWord);
            }
            else if constexpr (std::is_floating_point_v<T>)
            {
                T read{};
                if ((kind != EntryType::FloatingPoint && kind != EntryType::Integer) || !ParsePermissive(json->Content(), read))
                    return false;
                value = read;
            }
            else if constexpr (std::is_signed_v<T>)
            {
                int64_t wide = 0;
                if (kind != EntryType::Integer || !ParsePermissive(json->Content(), INT64_MIN, INT64_MAX, wide) || wide < std::numeric_limits<T>::min() ||
                    wide > std::numeric_limits<T>::max())
                    return false;
                value = T(wide);
            }
            else
            {
                uint64_t wide = 0;
                if (kind != EntryType::Integer || !ParsePermissive(json->Content(), wide) || wide > std::numeric_limits<T>::max())
                    return false;
                value = T(wide);
            }
            // None of these kinds ends a node or an array.
            json->ForgetPeek();
            return true;
        }
    }

protected:
    void StopAtNestingLimit() override;

private:
    void ForgetPeek() { m_HasPeek = false; }
    // The peeked content where the scanner left it: values are parsed there, and a string is
    // made of it only where one is asked for.
    std::u16string_view Content() const { return m_Scanner->ContentOf(ScannedEntry{nullptr, m_PeekedContentAt, m_PeekedContentLength}); }
    bool HasContent() const { return m_PeekedContentLength >= 0; }
    vexrt::String* ContentText();
    std::string ContentUtf8();
    // Forgets the peeked entry unless it ends a node or an array.
    void ConsumePeekedValue();
    void LogError(const std::string& message);
    bool ParseReferenceNumber(int32_t& value);
    bool ReadTypeEntry(vexrt::Class*& type, int32_t nodeId);
    // The binder's type of a type name; the default binder's answer for the name bound last is
    // kept.
    vexrt::Class* BindTypeName(std::u16string_view text);
    // Element counts beyond what the rest of the text could hold are refused.
    bool CountFits(int64_t count);
    // Past the count entry: the element type's entry when it stands there, then the content
    // entry; false, with the entry left peeked, when the content entry is missing.
    bool MoveToPrimitiveContent(vexrt::Class*& namedType);
    template <class T>
    bool ReadFloating(T& value);
};

} // namespace Parvex::Serialization
