#include "Managed/Serializer/Core/SerializationUtility.h"
#include <string>
#include "Managed/Engine/Debug.h"
#include "Managed/Serializer/Core/SerializationPolicies.h"
#include "Managed/Serializer/Engine/EngineObjectIndexResolver.h"

namespace Parvex::Serialization
{
using vexrt::ArrayOf;
using vexrt::MemoryStream;
using vexrt::Object;
using vexrt::Stream;

// ---- CachedMemoryStream ----

MemoryStream* CachedMemoryStream::get_MemoryStream()
{
    if (!m_Stream || !m_Stream->get_CanRead())
        m_Stream = MemoryStream::Create(InitialCapacity);
    return m_Stream;
}

void CachedMemoryStream::Empty()
{
    MemoryStream* stream = get_MemoryStream();
    stream->SetLength(0);
    stream->set_Position(0);
}

void CachedMemoryStream::OnReturnedToCache()
{
    Empty();
    if (m_Stream->get_Capacity() > MaxCapacity)
        m_Stream->set_Capacity(MaxCapacity);
}

Cache<CachedMemoryStream>* CachedMemoryStream::Claim() { return Cache<CachedMemoryStream>::Claim(); }

Cache<CachedMemoryStream>* CachedMemoryStream::Claim(ArrayOf<uint8_t>* bytes)
{
    Cache<CachedMemoryStream>* handle = Claim();
    if (bytes)
    {
        MemoryStream* stream = handle->Value()->get_MemoryStream();
        stream->Write(bytes, 0, int32_t(bytes->Length()));
        stream->set_Position(0);
    }
    return handle;
}

Cache<CachedMemoryStream>* CachedMemoryStream::Claim(int32_t minimumCapacity)
{
    Cache<CachedMemoryStream>* handle = Claim();
    MemoryStream* stream = handle->Value()->get_MemoryStream();
    if (stream->get_Capacity() < minimumCapacity)
        stream->set_Capacity(minimumCapacity);
    return handle;
}

// ---- EngineObjectScope ----

EngineObjectScope::EngineObjectScope(EngineObjectList* objects, vexrt::Object* previous)
    : m_Handle(Cache<EngineObjectIndexResolver>::Claim()), m_Previous(previous)
{
    m_Handle->Value()->SetReferencedObjects(objects);
}

EngineObjectScope::EngineObjectScope(SerializationContext* context, EngineObjectList* objects)
    : EngineObjectScope(objects, context->get_IndexReferenceResolver())
{
    m_Writing = context;
    context->set_IndexReferenceResolver(m_Handle->Value());
}

EngineObjectScope::EngineObjectScope(DeserializationContext* context, EngineObjectList* objects)
    : EngineObjectScope(objects, context->get_IndexReferenceResolver())
{
    m_Reading = context;
    context->set_IndexReferenceResolver(m_Handle->Value());
}

EngineObjectScope::~EngineObjectScope()
{
    if (m_Writing)
        m_Writing->set_IndexReferenceResolver(m_Previous);
    else
        m_Reading->set_IndexReferenceResolver(m_Previous);
    Cache<EngineObjectIndexResolver>::Release(m_Handle);
}

EngineObjectList* EngineObjectScope::Objects() const { return m_Handle->Value()->GetReferencedObjects(); }

// ---- Formats ----

std::string DataFormatName(DataFormat format)
{
    switch (format)
    {
#define VX_FORMAT_NAME(name, value) \
    case DataFormat::name: return #name;
        VX_VALUES_DataFormat(VX_FORMAT_NAME)
#undef VX_FORMAT_NAME
    }
    return std::to_string(int32_t(format));
}

namespace
{
// Node lists travel in lists, not streams: the stream factories refuse them by name, anything
// outside the enumeration by value.
bool IsUnbuilt(DataFormat format)
{
    if (format == DataFormat::Binary || format == DataFormat::Json)
        return false;
    if (format == DataFormat::Nodes)
        return true;
    vexrt::Raise<vexrt::NotImplementedException>(DataFormatName(format).c_str());
}

constexpr const char* kNoFormatEnd = "\" format: it is not supported by the serializer's entry points.";

void LogUnbuilt(const char* what, DataFormat format)
{
    VexalEngine::Debug::LogError(vexrt::NewStringUTF8((std::string("Cannot create a data ") + what + " for the \"" + DataFormatName(format) + kNoFormatEnd).c_str()));
}

[[noreturn]] void RaiseUnbuilt(const char* what, DataFormat format)
{
    vexrt::Raise<vexrt::InvalidOperationException>((std::string("No pooled data ") + what + " for the \"" + DataFormatName(format) + kNoFormatEnd).c_str());
}
} // namespace

IDataWriter* SerializationUtility::CreateWriter(Stream* stream, SerializationContext* context, DataFormat format)
{
    if (IsUnbuilt(format))
    {
        LogUnbuilt("writer", format);
        return nullptr;
    }
    if (format == DataFormat::Json)
        return JsonDataWriter::Create(stream, context, true);
    return BinaryDataWriter::Create(stream, context);
}

IDataReader* SerializationUtility::CreateReader(Stream* stream, DeserializationContext* context, DataFormat format)
{
    if (IsUnbuilt(format))
    {
        LogUnbuilt("reader", format);
        return nullptr;
    }
    if (format == DataFormat::Json)
        return JsonDataReader::Create(stream, context);
    return BinaryDataReader::Create(stream, context);
}

LentWriter SerializationUtility::GetCachedWriter(DataFormat format, Stream* stream, SerializationContext* context)
{
    if (IsUnbuilt(format))
        RaiseUnbuilt("writer", format);
    LentWriter writer = format == DataFormat::Json ? LentWriter(Cache<JsonDataWriter>::Claim()) : LentWriter(Cache<BinaryDataWriter>::Claim());
    writer->set_Stream(stream);
    writer->set_Context(context);
    writer->PrepareNewSession();
    return writer;
}

LentReader SerializationUtility::GetCachedReader(DataFormat format, Stream* stream, DeserializationContext* context)
{
    if (IsUnbuilt(format))
        RaiseUnbuilt("reader", format);
    LentReader reader = format == DataFormat::Json ? LentReader(Cache<JsonDataReader>::Claim()) : LentReader(Cache<BinaryDataReader>::Claim());
    reader->set_Stream(stream);
    reader->set_Context(context);
    reader->PrepareNewSession();
    return reader;
}

LentReader SerializationUtility::GetCachedReader(ArrayOf<uint8_t>* bytes, DeserializationContext* context)
{
    Cache<BinaryDataReader>* handle = Cache<BinaryDataReader>::Claim();
    LentReader reader(handle);
    handle->Value()->set_Context(context);
    handle->Value()->PrepareNewSession();
    handle->Value()->ReadInPlace(bytes);
    return reader;
}

LentReader SerializationUtility::GetCachedJsonReader(ArrayOf<uint8_t>* bytes, DeserializationContext* context)
{
    Cache<JsonDataReader>* handle = Cache<JsonDataReader>::Claim();
    LentReader reader(handle);
    // The stream before the context, as GetCachedReader does: a reader lent without a context
    // makes none of its own for the scan.
    handle->Value()->ReadInPlace(bytes);
    handle->Value()->set_Context(context);
    handle->Value()->PrepareNewSession();
    return reader;
}

// ---- Untyped entry points ----

void SerializationUtility::SerializeUntyped(Object* value, IDataWriter* writer)
{
    if (!writer)
        vexrt::RaiseNullReference();
    Serializer::GetForValue(value)->WriteUntyped(value, writer);
    writer->FlushToStream();
}

void SerializationUtility::SerializeUntyped(Object* value, Stream* stream, DataFormat format, SerializationContext* context)
{
    WriteToStream(stream, format, context, [&](IDataWriter* writer) { SerializeUntyped(value, writer); });
}

ArrayOf<uint8_t>* SerializationUtility::SerializeUntyped(Object* value, DataFormat format, SerializationContext* context)
{
    return WriteToBytes(format, context, [&](IDataWriter* writer) { SerializeUntyped(value, writer); });
}

Object* SerializationUtility::DeserializeUntyped(IDataReader* reader)
{
    if (!reader)
        vexrt::RaiseNullReference();
    return Serializer::Get(vexrt::ClassOf<Object*>())->ReadUntyped(reader);
}

Object* SerializationUtility::DeserializeUntyped(Stream* stream, DataFormat format, DeserializationContext* context)
{
    return ReadFromStream(stream, format, context, [](IDataReader* reader) { return DeserializeUntyped(reader); });
}

Object* SerializationUtility::DeserializeUntyped(ArrayOf<uint8_t>* bytes, DataFormat format, DeserializationContext* context)
{
    return ReadFromBytes(bytes, format, context, [](IDataReader* reader) { return DeserializeUntyped(reader); });
}

void SerializationUtility::SerializeUntyped(Object* value, IDataWriter* writer, EngineObjectList*& objects)
{
    if (!writer)
        vexrt::RaiseNullReference();
    EngineObjectScope scope(writer->get_Context(), nullptr);
    SerializeUntyped(value, writer);
    objects = scope.Objects();
}

void SerializationUtility::SerializeUntyped(Object* value, Stream* stream, DataFormat format, EngineObjectList*& objects, SerializationContext* context)
{
    WriteToStream(stream, format, context, [&](IDataWriter* writer) { SerializeUntyped(value, writer, objects); });
}

ArrayOf<uint8_t>* SerializationUtility::SerializeUntyped(Object* value, DataFormat format, EngineObjectList*& objects)
{
    return WriteToBytes(format, nullptr, [&](IDataWriter* writer) { SerializeUntyped(value, writer, objects); });
}

Object* SerializationUtility::DeserializeUntyped(IDataReader* reader, EngineObjectList* objects)
{
    if (!reader)
        vexrt::RaiseNullReference();
    EngineObjectScope scope(reader->get_Context(), objects);
    return DeserializeUntyped(reader);
}

Object* SerializationUtility::DeserializeUntyped(Stream* stream, DataFormat format, EngineObjectList* objects, DeserializationContext* context)
{
    return ReadFromStream(stream, format, context, [objects](IDataReader* reader) { return DeserializeUntyped(reader, objects); });
}

Object* SerializationUtility::DeserializeUntyped(ArrayOf<uint8_t>* bytes, DataFormat format, EngineObjectList* objects)
{
    return ReadFromBytes(bytes, format, nullptr, [objects](IDataReader* reader) { return DeserializeUntyped(reader, objects); });
}

Object* SerializationUtility::CreateCopy(Object* value)
{
    if (!value)
        return nullptr;
    vexrt::Class* type = value->GetClass();
    if (type == vexrt::ClassOf<vexrt::String*>() || type->IsValueType() || vexrt::IsSubclassOf(type, vexrt::ClassOf<VexalEngine::Object>(), false))
        return value;
    Lent<CachedMemoryStream> stream(CachedMemoryStream::Claim());
    Lent<SerializationContext> writing;
    Lent<DeserializationContext> reading;
    writing->get_Config()->set_SerializationPolicy(SerializationPolicies::AllFields());
    reading->get_Config()->set_SerializationPolicy(SerializationPolicies::AllFields());
    MemoryStream* bytes = stream->get_MemoryStream();
    EngineObjectList* objects = nullptr;
    SerializeValue<Object*>(value, bytes, DataFormat::Binary, objects, writing.Get());
    bytes->set_Position(0);
    return DeserializeValue<Object*>(bytes, DataFormat::Binary, objects, reading.Get());
}

} // namespace Parvex::Serialization
