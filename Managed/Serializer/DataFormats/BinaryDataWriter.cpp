#include "Managed/Serializer/DataFormats/BinaryDataWriter.h"
#include <algorithm>
#include <bit>
#include <cstring>
#include "Managed/Serializer/Binary/ByteConversion.h"
#include "Managed/Serializer/Utilities/Pools.h"
#include "Managed/Serializer/Utilities/ReadOnlyList.h"

namespace Parvex::Serialization
{
using namespace vexrt;

// Values are stored as they lie in memory, which is their little-endian image on these hosts.
static_assert(std::endian::native == std::endian::little);

namespace
{
using ByteBuffer = PooledBuffer<uint8_t>;

// Gives a claimed scratch buffer back however the write ends.
struct ClaimedBytes
{
    ByteBuffer* buffer;
    explicit ClaimedBytes(int32_t count) : buffer(ByteBuffer::Claim(count)) {}
    ~ClaimedBytes() { ByteBuffer::Free(buffer); }
    ArrayOf<uint8_t>* Array() const { return buffer->Array(); }
};

BinaryEntryType Unnamed(BinaryEntryType named) { return BinaryEntryType(uint8_t(named) + 1); }
} // namespace

BinaryDataWriter* BinaryDataWriter::Create(Stream* stream, SerializationContext* context)
{
    auto* writer = New<BinaryDataWriter>();
    writer->Ctor();
    writer->set_Context(context);
    if (stream)
        writer->set_Stream(stream);
    return writer;
}

void BinaryDataWriter::Ctor()
{
    m_Buffer = ArrayOf<uint8_t>::New(kBufferSize);
    m_Scratch = ArrayOf<uint8_t>::New(16);
    m_TypeIds = TypeIdMap::Create(16, TypeIdentityComparer::Instance());
    InitializeBase(nullptr, nullptr);
}

void BinaryDataWriter::EnsureBufferSpace(int32_t count)
{
    if (count > kBufferSize)
        Raise<Exception>("The binary writer was asked for more room than its buffer has.");
    if (m_Position + count > kBufferSize)
        FlushToStream();
}

bool BinaryDataWriter::TryEnsureBufferSpace(int32_t count)
{
    // What the caller then writes straight to the stream must follow the bytes already buffered.
    if (count > kBufferSize)
    {
        FlushToStream();
        return false;
    }
    if (m_Position + count > kBufferSize)
        FlushToStream();
    return true;
}

template <class T>
void BinaryDataWriter::Put(const T& value)
{
    std::memcpy(m_Buffer->Elements() + m_Position, &value, sizeof(T));
    m_Position += int32_t(sizeof(T));
}

template <class T>
void BinaryDataWriter::WriteValue(String* name, BinaryEntryType namedCode, const T& value)
{
    if (name)
    {
        // The common case in one step: a two-byte name and the value fit what is left.
        const int32_t count = name->Length();
        const int64_t whole = 1 + 5 + 2 * int64_t(count) + int64_t(sizeof(T));
        if (!PreferOneByteStrings && whole <= kBufferSize - m_Position)
        {
            // Through a local pointer: byte stores would otherwise reload the fields each time.
            uint8_t* out = m_Buffer->Elements() + m_Position;
            out[0] = uint8_t(namedCode);
            out[1] = 1;
            std::memcpy(out + 2, &count, 4);
            std::memcpy(out + 6, name->Chars(), size_t(count) * 2);
            std::memcpy(out + 6 + size_t(count) * 2, &value, sizeof(T));
            m_Position += int32_t(whole);
            return;
        }
        PutHead(name, namedCode);
        EnsureBufferSpace(int32_t(sizeof(T)));
    }
    else
    {
        EnsureBufferSpace(1 + int32_t(sizeof(T)));
        PutCode(Unnamed(namedCode));
    }
    Put(value);
}

void BinaryDataWriter::PutHead(String* name, BinaryEntryType namedCode)
{
    EnsureBufferSpace(1);
    if (name)
    {
        PutCode(namedCode);
        WriteStringValue(name);
    }
    else
        PutCode(Unnamed(namedCode));
}

void BinaryDataWriter::WriteStringValue(String* text)
{
    if (!text)
        RaiseArgumentNull("value");
    const int32_t count = text->Length();
    const char16_t* chars = text->Chars();
    bool oneByte = PreferOneByteStrings && std::all_of(chars, chars + count, [](char16_t c) { return c <= 0xFF; });
    // A string of 2^30 characters or more cannot be counted in bytes; no save holds one.
    if (count > (INT32_MAX - 5) / 2)
        Raise<OutOfMemoryException>("The string is too long for the binary format.");
    const int32_t bytes = oneByte ? count : 2 * count;
    if (TryEnsureBufferSpace(bytes + 5))
    {
        uint8_t* out = m_Buffer->Elements() + m_Position;
        out[0] = uint8_t(oneByte ? 0 : 1);
        std::memcpy(out + 1, &count, 4);
        if (oneByte)
            for (int32_t i = 0; i < count; ++i)
                out[5 + i] = uint8_t(chars[i]);
        else
            std::memcpy(out + 5, chars, size_t(bytes));
        m_Position += bytes + 5;
        return;
    }
    Stream* stream = StreamToWrite();
    stream->WriteByte(uint8_t(oneByte ? 0 : 1));
    LittleEndianConverter::PutInt32(m_Scratch, 0, count);
    stream->Write(m_Scratch, 0, 4);
    ClaimedBytes scratch(bytes);
    if (oneByte)
        for (int32_t i = 0; i < count; ++i)
            scratch.Array()->Elements()[i] = uint8_t(chars[i]);
    else
        RawMemory::EncodeString(scratch.Array(), text, true);
    stream->Write(scratch.Array(), 0, bytes);
}

void BinaryDataWriter::WriteTypeEntry(Class* type)
{
    if (!type)
    {
        EnsureBufferSpace(1);
        PutCode(BinaryEntryType::UnnamedNull);
        return;
    }
    // Elements of one type follow each other: the last type written answers without the table.
    vexrt::Object* typeObject = TypeObjectOf(type);
    int32_t id = m_LastTypeId;
    if (typeObject == m_LastType || m_TypeIds->TryGetValue(typeObject, id))
    {
        m_LastType = typeObject;
        m_LastTypeId = id;
        EnsureBufferSpace(5);
        PutCode(BinaryEntryType::TypeId);
        Put(id);
        return;
    }
    id = m_TypeIds->get_Count();
    m_TypeIds->Add(typeObject, id);
    m_LastType = typeObject;
    m_LastTypeId = id;
    EnsureBufferSpace(5);
    PutCode(BinaryEntryType::TypeName);
    Put(id);
    SerializationContext* context = get_Context();
    WriteStringValue(get_Binder()->TypeToName(type, context->get_Config()->get_DebugContext()));
}

void BinaryDataWriter::BeginReferenceNode(String* name, Class* type, int32_t id)
{
    PutHead(name, BinaryEntryType::NamedReferenceNodeStart);
    WriteTypeEntry(type);
    EnsureBufferSpace(4);
    Put(id);
    PushNode(name, id, type);
}

void BinaryDataWriter::BeginStructNode(String* name, Class* type)
{
    PutHead(name, BinaryEntryType::NamedStructNodeStart);
    WriteTypeEntry(type);
    PushNode(name, -1, type);
}

void BinaryDataWriter::EndNode(String* name)
{
    PopNode(name);
    EnsureBufferSpace(1);
    PutCode(BinaryEntryType::NodeEnd);
}

void BinaryDataWriter::BeginArrayNode(int64_t length)
{
    EnsureBufferSpace(9);
    PutCode(BinaryEntryType::ArrayStart);
    Put(length);
    PushArray();
}

void BinaryDataWriter::EndArrayNode()
{
    PopArray();
    EnsureBufferSpace(1);
    PutCode(BinaryEntryType::ArrayEnd);
}

void BinaryDataWriter::WritePrimitiveArray(Array* array)
{
    if (!array)
        RaiseArgumentNull("array");
    const Class* arrayClass = array->GetClass();
    const PrimitiveElement* element = arrayClass->arrayRank == 1 ? FindPrimitiveElement(arrayClass->elementClass) : nullptr;
    if (!element)
        Raise(CreateArgumentException(ClassOf<ArgumentException>(), "Only arrays of a primitive element type are written whole.", "array"));
    const int32_t count = int32_t(array->Length());
    EnsureBufferSpace(9);
    PutCode(BinaryEntryType::PrimitiveArray);
    Put(count);
    Put(element->size);
    if (element->type == ClassOf<uint8_t>())
    {
        FlushToStream();
        StreamToWrite()->Write(static_cast<ArrayOf<uint8_t>*>(array), 0, count);
        return;
    }
    const int64_t bytes64 = int64_t(count) * element->size;
    if (bytes64 > INT32_MAX)
        Raise<OutOfMemoryException>("The array is too large for the binary format.");
    const int32_t bytes = int32_t(bytes64);
    if (TryEnsureBufferSpace(bytes))
    {
        RawMemory::CopyBlock(array->Data(), m_Buffer->Elements() + m_Position, bytes);
        m_Position += bytes;
        return;
    }
    ClaimedBytes scratch(bytes);
    RawMemory::CopyBetweenArrays(array, scratch.Array(), bytes, 0, 0);
    StreamToWrite()->Write(scratch.Array(), 0, bytes);
}

void BinaryDataWriter::WriteNull(String* name)
{
    PutHead(name, BinaryEntryType::NamedNull);
}

void BinaryDataWriter::WriteString(String* name, String* value)
{
    if (!value)
        RaiseArgumentNull("value");
    PutHead(name, BinaryEntryType::NamedString);
    WriteStringValue(value);
}

void BinaryDataWriter::WriteExternalReferenceByString(String* name, String* id)
{
    if (!id)
        RaiseArgumentNull("id");
    PutHead(name, BinaryEntryType::NamedExternalReferenceByString);
    WriteStringValue(id);
}

void BinaryDataWriter::WriteInternalReference(String* name, int32_t id) { WriteValue(name, BinaryEntryType::NamedInternalReference, id); }
void BinaryDataWriter::WriteExternalReferenceByIndex(String* name, int32_t index)
{
    WriteValue(name, BinaryEntryType::NamedExternalReferenceByIndex, index);
}
void BinaryDataWriter::WriteExternalReferenceByGuid(String* name, Guid guid) { WriteValue(name, BinaryEntryType::NamedExternalReferenceByGuid, guid); }
void BinaryDataWriter::WriteChar(String* name, char16_t value) { WriteValue(name, BinaryEntryType::NamedChar, value); }
void BinaryDataWriter::WriteGuid(String* name, Guid value) { WriteValue(name, BinaryEntryType::NamedGuid, value); }
void BinaryDataWriter::WriteSByte(String* name, int8_t value) { WriteValue(name, BinaryEntryType::NamedSByte, value); }
void BinaryDataWriter::WriteInt16(String* name, int16_t value) { WriteValue(name, BinaryEntryType::NamedInt16, value); }
void BinaryDataWriter::WriteInt32(String* name, int32_t value) { WriteValue(name, BinaryEntryType::NamedInt32, value); }
void BinaryDataWriter::WriteInt64(String* name, int64_t value) { WriteValue(name, BinaryEntryType::NamedInt64, value); }
void BinaryDataWriter::WriteByte(String* name, uint8_t value) { WriteValue(name, BinaryEntryType::NamedByte, value); }
void BinaryDataWriter::WriteUInt16(String* name, uint16_t value) { WriteValue(name, BinaryEntryType::NamedUInt16, value); }
void BinaryDataWriter::WriteUInt32(String* name, uint32_t value) { WriteValue(name, BinaryEntryType::NamedUInt32, value); }
void BinaryDataWriter::WriteUInt64(String* name, uint64_t value) { WriteValue(name, BinaryEntryType::NamedUInt64, value); }
void BinaryDataWriter::WriteDecimal(String* name, Decimal value) { WriteValue(name, BinaryEntryType::NamedDecimal, value); }
void BinaryDataWriter::WriteSingle(String* name, float value) { WriteValue(name, BinaryEntryType::NamedSingle, value); }
void BinaryDataWriter::WriteDouble(String* name, double value) { WriteValue(name, BinaryEntryType::NamedDouble, value); }
void BinaryDataWriter::WriteBoolean(String* name, bool value) { WriteValue(name, BinaryEntryType::NamedBoolean, uint8_t(value ? 1 : 0)); }

Stream* BinaryDataWriter::StreamToWrite()
{
    if (!get_Stream())
        Raise<InvalidOperationException>("The writer has no stream.");
    return get_Stream();
}

void BinaryDataWriter::FlushToStream()
{
    if (m_Position > 0)
    {
        StreamToWrite()->Write(m_Buffer, 0, m_Position);
        m_Position = 0;
    }
    IDataWriter::FlushToStream();
}

void BinaryDataWriter::PrepareNewSession()
{
    IDataWriter::PrepareNewSession();
    m_TypeIds->Clear();
    m_LastType = nullptr;
    m_Position = 0;
}

String* BinaryDataWriter::DumpData()
{
    Stream* stream = get_Stream();
    if (!stream || !stream->get_CanRead())
        return NewStringUTF8("The binary writer's stream cannot be read, so its data cannot be dumped.");
    if (!stream->get_CanSeek())
        return NewStringUTF8("The binary writer's stream cannot seek, so its data cannot be dumped.");
    FlushToStream();
    const int64_t end = stream->get_Position();
    if (end > INT32_MAX)
        Raise<OutOfMemoryException>("The written data is too large to dump.");
    auto* bytes = ArrayOf<uint8_t>::New(int32_t(end));
    stream->set_Position(0);
    int32_t got = 0;
    while (got < int32_t(end))
    {
        int32_t n = stream->Read(bytes, got, int32_t(end) - got);
        if (n <= 0)
            break;
        got += n;
    }
    stream->set_Position(end);
    return String::Concat(NewStringUTF8("Binary data: "), LittleEndianConverter::ToHexString(bytes, true));
}

} // namespace Parvex::Serialization
