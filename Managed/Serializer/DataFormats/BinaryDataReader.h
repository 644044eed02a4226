// Reads the binary save format back. The first read of a run takes all remaining bytes of the
// stream into memory (a memory stream's own array is read in place); entries are walked with a
// look-ahead of one, numbers convert between widths where they fit, and data errors are
// reported through the context's debug context rather than raised: saves are untrusted input.
#pragma once
#include <array>
#include <cstring>
#include <type_traits>
#include "Managed/Serializer/DataFormats/BinaryFormat.h"
#include "Managed/Serializer/DataFormats/DataReaderWriter.h"

namespace Parvex::Serialization
{

using TypeTable = vexrt::Dictionary<int32_t, vexrt::Object*>;

#define VX_MEMBERS_BinaryDataReader(F, S, M, X) \
    F(vexrt::ArrayOf<uint8_t>*, m_ReusableBuffer, vexrt::FieldAttr::Private) \
    F(vexrt::ArrayOf<uint8_t>*, m_Buffer, vexrt::FieldAttr::Private) \
    F(int32_t, m_Position, vexrt::FieldAttr::Private) \
    F(int32_t, m_End, vexrt::FieldAttr::Private) \
    F(bool, m_HasPeek, vexrt::FieldAttr::Private) \
    F(uint8_t, m_PeekedKind, vexrt::FieldAttr::Private) \
    F(uint8_t, m_PeekedCode, vexrt::FieldAttr::Private) \
    F(vexrt::String*, m_PeekedName, vexrt::FieldAttr::Private) \
    F(int32_t, m_PeekedAt, vexrt::FieldAttr::Private) \
    F(TypeTable*, m_Types, vexrt::FieldAttr::Private) \
    F(int32_t, m_LastTypeId, vexrt::FieldAttr::Private) \
    F(vexrt::Object*, m_LastType, vexrt::FieldAttr::Private) \
    F(vexrt::ArrayOf<vexrt::String*>*, m_Names, vexrt::FieldAttr::Private) \
    F(vexrt::ArrayOf<vexrt::Object*>*, m_NameTypes, vexrt::FieldAttr::Private) \
    M(".ctor", &BinaryDataReader::Ctor, vexrt::MethodAttr::Public | vexrt::MethodAttr::RTSpecialName)
class BinaryDataReader : public IDataReader
{
    VX_CLASS(BinaryDataReader, IDataReader, "Parvex.Serialization", "BinaryDataReader", kSerializerImage,
             vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)
    static constexpr int32_t kInitialBufferSize = 102400;
    // Data up to this size keeps its array for later runs.
    static constexpr int32_t kMaxReusableBufferSize = 10485760;
    // Slots of the recent-names table (a power of two).
    static constexpr int32_t kNameSlots = 64;

    static BinaryDataReader* Create() { return Create(nullptr, nullptr); }
    static BinaryDataReader* Create(vexrt::Stream* stream, DeserializationContext* context);
    // No stream and no context yet: what the pool makes.
    void Ctor();

    vexrt::String* DumpData() override;
    VX_DATA_READER_OPERATIONS(VX_DATA_OPERATION_OVERRIDE)
    // The end standing next, the common case, inline; anything else is skipped to the end.
    bool ExitNode() override
    {
        if (!m_HasPeek && m_Position < m_End && m_Buffer->Elements()[m_Position] == uint8_t(BinaryEntryType::NodeEnd) &&
            get_NodeDepth() > 0) [[likely]]
        {
            ++m_Position;
            PopNode(nullptr);
            return true;
        }
        return SkipToNodeEnd();
    }
    using IDataReader::ReadPrimitiveArray;
    EntryType PeekEntry() override
    {
        if (!m_HasPeek)
            PeekNextCode();
        return EntryType(m_PeekedKind);
    }
    EntryType MoveToNextEntry() override;
    void PrepareNewSession() override;
    // After PrepareNewSession: this session reads the (non-empty) bytes where they are, from the
    // start, instead of the stream.
    void ReadInPlace(vexrt::ArrayOf<uint8_t>* bytes);

    // The primitive serializers' direct path: the next entry, when the reader is a binary one
    // and the entry holds exactly a T at T's own width, read without the general accept and
    // width conversion. False leaves the entry (peeked) to the general read.
    template <class T>
    static bool TryReadExact(IDataReader* reader, T& value)
    {
        if (reader->GetClass() != vexrt::ClassOf<BinaryDataReader>())
            return false;
        auto* binary = static_cast<BinaryDataReader*>(reader);
        if constexpr (std::is_same_v<T, bool>)
        {
            uint8_t byte = 0;
            if (!binary->TakeExact(uint8_t(BinaryEntryType::NamedBoolean), byte))
                return false;
            value = byte == 1;
            return true;
        }
        else
            return binary->TakeExact(NamedCodeOf<T>(), value);
    }

    // TryReadExact of a run of values at once, each stored unnamed at its own width (a small
    // value's members): one bounds check and one position update for the run. False, nothing
    // taken, unless the whole run stands next so.
    template <class... T>
    static bool TryReadExactRun(IDataReader* reader, T&... values)
    {
        static_assert(((!std::is_same_v<T, bool>)&&...), "booleans are read one by one");
        BinaryDataReader* binary = AsBinary(reader);
        constexpr int32_t size = ((1 + int32_t(sizeof(T))) + ...);
        if (!binary || binary->m_HasPeek || binary->Remaining() < size)
            return false;
        const uint8_t* const at = binary->m_Buffer->Elements() + binary->m_Position;
        const uint8_t* code = at;
        if (!((*code == uint8_t(NamedCodeOf<T>() + 1) && (code += 1 + sizeof(T))) && ...))
            return false;
        const uint8_t* from = at + 1;
        ((std::memcpy(&values, from, sizeof(T)), from += 1 + sizeof(T)), ...);
        binary->m_Position += size;
        return true;
    }

    // EnterNode's common case inline: the next entry opens a node whose type entry repeats the
    // last type id met, and that type is `typeObject` (a System.Type). False, with nothing taken
    // but maybe the entry's peek, for anything else: EnterNode then reads it in full.
    bool TryEnterNodeOf(vexrt::Object* typeObject)
    {
        if (!m_HasPeek)
            PeekNextCode();
        const uint8_t code = m_PeekedCode;
        if (code < 1 || code > 4 || typeObject != m_LastType || m_LastTypeId < 0)
            return false;
        const int32_t idBytes = code <= 2 ? 4 : 0;
        if (Remaining() < 5 + idBytes || NestingDepth() >= kMaxNestingDepth)
            return false;
        const uint8_t* at = m_Buffer->Elements() + m_Position;
        int32_t typeId = 0, id = -1;
        std::memcpy(&typeId, at + 1, 4);
        if (at[0] != uint8_t(BinaryEntryType::TypeId) || typeId != m_LastTypeId)
            return false;
        if (idBytes)
            std::memcpy(&id, at + 5, 4);
        m_Position += 5 + idBytes;
        vexrt::String* name = m_PeekedName;
        ResetPeek();
        PushNode(NodeInfo::OfTypeObject(name, id, typeObject, false));
        return true;
    }

    // TryEnterNodeOf, TryReadExactRun and ExitNode's common case in one step, for a node of a
    // small value that holds nothing but its run: an unnamed node of `typeObject`, the run, the
    // node's end. What the three would take, or nothing (false) where any of them would decline.
    template <class... T>
    bool TryReadExactNodeRun(vexrt::Object* typeObject, T&... values)
    {
        static_assert(((!std::is_same_v<T, bool>)&&...), "booleans are read one by one");
        int32_t at = m_Position;
        uint8_t code = 0;
        if (m_HasPeek)
            code = m_PeekedCode;
        else if (at < m_End)
            code = m_Buffer->Elements()[at++];
        if ((code != uint8_t(BinaryEntryType::UnnamedReferenceNodeStart) && code != uint8_t(BinaryEntryType::UnnamedStructNodeStart)) ||
            typeObject != m_LastType || m_LastTypeId < 0 || NestingDepth() >= kMaxNestingDepth)
            return false;
        const int32_t idBytes = code == uint8_t(BinaryEntryType::UnnamedReferenceNodeStart) ? 4 : 0;
        constexpr int32_t runSize = ((1 + int32_t(sizeof(T))) + ...);
        if (m_End - at < 5 + idBytes + runSize + 1)
            return false;
        const uint8_t* const start = m_Buffer->Elements() + at;
        int32_t typeId = 0;
        std::memcpy(&typeId, start + 1, 4);
        const uint8_t* const run = start + 5 + idBytes;
        const uint8_t* c = run;
        if (start[0] != uint8_t(BinaryEntryType::TypeId) || typeId != m_LastTypeId ||
            !((*c == uint8_t(NamedCodeOf<T>() + 1) && (c += 1 + sizeof(T))) && ...) || *c != uint8_t(BinaryEntryType::NodeEnd))
            return false;
        const uint8_t* from = run + 1;
        ((std::memcpy(&values, from, sizeof(T)), from += 1 + sizeof(T)), ...);
        m_Position = at + 5 + idBytes + runSize + 1;
        if (m_HasPeek)
            ResetPeek();
        return true;
    }

    // PeekEntry's common case for a member inline: with nothing peeked, a named entry stored
    // under exactly the text of `name` is peeked with `name` as its name. False, nothing
    // changed, for anything else.
    bool TryPeekNamed(vexrt::String* name)
    {
        if (m_HasPeek || Remaining() < 6)
            return false;
        const uint8_t* at = m_Buffer->Elements() + m_Position;
        const uint8_t kind = kNamedEntryKinds[at[0]];
        int32_t count = 0;
        std::memcpy(&count, at + 2, 4);
        if (kind == 0 || at[1] != 1 || count <= 0 || count != name->Length() || int64_t(count) * 2 > Remaining() - 6 ||
            std::memcmp(at + 6, name->Chars(), size_t(count) * 2) != 0)
            return false;
        m_PeekedAt = m_Position;
        m_HasPeek = true;
        m_PeekedCode = at[0];
        m_PeekedKind = kind;
        m_PeekedName = name;
        m_Position += 6 + count * 2;
        return true;
    }
    // The reader when it is a binary one, else null.
    static BinaryDataReader* AsBinary(IDataReader* reader)
    {
        return reader->GetClass() == vexrt::ClassOf<BinaryDataReader>() ? static_cast<BinaryDataReader*>(reader) : nullptr;
    }
    // PeekEntry and ExitNode of any reader, the binary one's inline: element loops and value
    // nodes call them once a value.
    static EntryType PeekEntryOf(IDataReader* reader)
    {
        BinaryDataReader* binary = AsBinary(reader);
        return binary ? binary->BinaryDataReader::PeekEntry() : reader->PeekEntry();
    }
    static bool ExitNodeOf(IDataReader* reader)
    {
        BinaryDataReader* binary = AsBinary(reader);
        return binary ? binary->BinaryDataReader::ExitNode() : reader->ExitNode();
    }

    // The binary code of the peeked entry, 0 when none is peeked.
    uint8_t PeekedCode() const { return m_HasPeek ? m_PeekedCode : 0; }
    // Where the peeked entry's code stands; End() for the end of the data.
    int32_t PeekedOffset() const { return m_PeekedAt; }
    // The array of this run (a memory stream's own, or the reusable one) and the read position.
    vexrt::ArrayOf<uint8_t>* CurrentBuffer() const { return m_Buffer; }
    int32_t Position() const { return m_Position; }
    int32_t End() const { return m_End; }
    int64_t DataOffset() const override { return m_Position; }

protected:
    void StopAtNestingLimit() override;

private:
    // The entry kind of each named code, 0 (Invalid) for every other code.
    static const std::array<uint8_t, 256> kNamedEntryKinds;
    void FillBuffer();
    void FillIfEmpty()
    {
        if (m_End == 0)
            FillBuffer();
    }
    int32_t Remaining() const { return m_End - m_Position; }
    void ResetPeek()
    {
        m_HasPeek = false;
        m_PeekedKind = uint8_t(EntryType::Invalid);
        m_PeekedCode = 0;
        m_PeekedName = nullptr;
    }
    // Reads the next entry's code (and name) into the peek.
    void PeekNextCode();
    bool SkipToNodeEnd();
    [[gnu::cold, gnu::noinline]] void ReportInvalidCode(uint8_t code);
    template <class T>
    bool ReadRaw(T& value);
    // The next entry's payload when it is stored exactly as a T (under the named code or the
    // unnamed one after it); false, with the entry still peeked, for anything else.
    template <class T>
    bool TakeExact(uint8_t namedCode, T& value)
    {
        if (!m_HasPeek)
        {
            // An unnamed entry (the runs of value formatters) needs no peek at all.
            if (Remaining() > int32_t(sizeof(T)) && m_Buffer->Elements()[m_Position] == uint8_t(namedCode + 1))
            {
                std::memcpy(&value, m_Buffer->Elements() + m_Position + 1, sizeof(T));
                m_Position += 1 + int32_t(sizeof(T));
                return true;
            }
            PeekNextCode();
        }
        if ((m_PeekedCode != namedCode && m_PeekedCode != namedCode + 1) || Remaining() < int32_t(sizeof(T)))
            return false;
        std::memcpy(&value, m_Buffer->Elements() + m_Position, sizeof(T));
        m_Position += int32_t(sizeof(T));
        ResetPeek();
        return true;
    }
    template <class T>
    static constexpr uint8_t NamedCodeOf()
    {
        using C = BinaryEntryType;
        if constexpr (std::is_same_v<T, int8_t>)
            return uint8_t(C::NamedSByte);
        else if constexpr (std::is_same_v<T, uint8_t>)
            return uint8_t(C::NamedByte);
        else if constexpr (std::is_same_v<T, int16_t>)
            return uint8_t(C::NamedInt16);
        else if constexpr (std::is_same_v<T, uint16_t>)
            return uint8_t(C::NamedUInt16);
        else if constexpr (std::is_same_v<T, int32_t>)
            return uint8_t(C::NamedInt32);
        else if constexpr (std::is_same_v<T, uint32_t>)
            return uint8_t(C::NamedUInt32);
        else if constexpr (std::is_same_v<T, int64_t>)
            return uint8_t(C::NamedInt64);
        else if constexpr (std::is_same_v<T, uint64_t>)
            return uint8_t(C::NamedUInt64);
        else if constexpr (std::is_same_v<T, float>)
            return uint8_t(C::NamedSingle);
        else if constexpr (std::is_same_v<T, double>)
            return uint8_t(C::NamedDouble);
        else
        {
            static_assert(std::is_same_v<T, char16_t>, "no exact binary code for this type");
            return uint8_t(C::NamedChar);
        }
    }
    bool ReadStringValue(vexrt::String*& value);
    // As ReadStringValue, answering the string of an earlier run of the same text: entry and
    // type names repeat in every record, and strings never change.
    bool ReadNameValue(vexrt::String*& value, int32_t* slot = nullptr);
    // The binder's type of a type name; the default binder's answers are kept beside the names.
    vexrt::Class* BindTypeName(vexrt::String* name, int32_t slot);
    void SkipStringValue();
    vexrt::Class* ReadTypeEntry();
    void SkipPeekedPayload();
    void Advance(int64_t count);
    // A read needs more than is left: the rest of the data reads as its end, reported.
    void RunOut();
    void LogError(const std::string& message);
    // Peeks when nothing is; an unaccepted code is skipped whole and answers false.
    bool Accept(bool (*accepts)(uint8_t code), uint8_t& code);
    // Any stored integer, as a wide value.
    bool ReadInteger(__int128& value);
    template <class T>
    bool ReadFloating(T& value);
    // A decimal image of a scale a decimal cannot have is refused with an error.
    bool AcceptDecimalImage(const vexrt::Decimal& d, int32_t offset);
};

} // namespace Parvex::Serialization
