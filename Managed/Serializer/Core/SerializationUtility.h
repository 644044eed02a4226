// Where values enter and leave the serializer: the data formats, the pooled memory stream the
// byte forms write into, the writer and reader factories, and the entry points, typed (the
// declared type picks the serializer) and untyped (the value's run-time type does). Every
// pooled object an entry point claims is back in its pool when it returns or raises.
#pragma once
#include <string>
#include "Host/ManagedRuntime/CoreLib/Stream.h"
#include "Managed/Serializer/Core/Serializer.h"
#include "Managed/Serializer/DataFormats/BinaryDataReader.h"
#include "Managed/Serializer/DataFormats/BinaryDataWriter.h"
#include "Managed/Serializer/DataFormats/JsonDataReader.h"
#include "Managed/Serializer/DataFormats/JsonDataWriter.h"

namespace VexalEngine
{
class Object;
}

namespace Parvex::Serialization
{

using EngineObjectList = vexrt::List<VexalEngine::Object*>;
class EngineObjectIndexResolver;

// A pooled engine-object index resolver on a list (null: a new one) set as a context's index
// resolver for the length of a scope; the context's own is back at its end.
class EngineObjectScope
{
public:
    EngineObjectScope(SerializationContext* context, EngineObjectList* objects);
    EngineObjectScope(DeserializationContext* context, EngineObjectList* objects);
    EngineObjectScope(const EngineObjectScope&) = delete;
    EngineObjectScope& operator=(const EngineObjectScope&) = delete;
    ~EngineObjectScope();
    // The resolver's list: the given one, with the objects met while writing appended.
    EngineObjectList* Objects() const;

private:
    EngineObjectScope(EngineObjectList* objects, vexrt::Object* previous);
    SerializationContext* m_Writing = nullptr;
    DeserializationContext* m_Reading = nullptr;
    Cache<EngineObjectIndexResolver>* m_Handle;
    vexrt::Object* m_Previous;
};

#define VX_VALUES_DataFormat(V) V(Binary, 0) V(Json, 1) V(Nodes, 2)
VX_ENUM(DataFormat, int32_t, "Parvex.Serialization", "DataFormat", kSerializerImage)
// The enumerator's name; the number for values outside it.
std::string DataFormatName(DataFormat format);

#define VX_MEMBERS_CachedMemoryStream(F, S, M, X) \
    F(vexrt::MemoryStream*, m_Stream, vexrt::FieldAttr::Private) \
    M(".ctor", &CachedMemoryStream::Ctor, vexrt::MethodAttr::Public | vexrt::MethodAttr::RTSpecialName) \
    X(vexrt::Implements<ICachedValueListener>)
// A pooled memory stream: lent empty at position 0, trimmed back to MaxCapacity when returned.
class CachedMemoryStream : public vexrt::Object
{
    VX_CLASS(CachedMemoryStream, vexrt::Object, "Parvex.Serialization", "CachedMemoryStream", kSerializerImage,
             vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)
    static constexpr int32_t InitialCapacity = 1024;
    static constexpr int32_t MaxCapacity = 32768;

    void Ctor() { m_Stream = vexrt::MemoryStream::Create(InitialCapacity); }
    // A stream a previous user closed is replaced by a new one.
    vexrt::MemoryStream* get_MemoryStream();

    static Cache<CachedMemoryStream>* Claim();
    // The bytes (none: nothing) written in, the position back at 0.
    static Cache<CachedMemoryStream>* Claim(vexrt::ArrayOf<uint8_t>* bytes);
    static Cache<CachedMemoryStream>* Claim(int32_t minimumCapacity);

    void OnReturnedToCache();
    void OnTakenFromCache() { Empty(); }

private:
    void Empty();
};

// A pooled object for the length of a scope.
template <class T>
class Lent
{
public:
    explicit Lent(Cache<T>* handle) : m_Handle(handle) {}
    Lent() : m_Handle(Cache<T>::Claim()) {}
    Lent(const Lent&) = delete;
    Lent& operator=(const Lent&) = delete;
    ~Lent() { Cache<T>::Release(m_Handle); }
    T* operator->() const { return m_Handle->Value(); }
    T* Get() const { return m_Handle->Value(); }

private:
    Cache<T>* m_Handle;
};

// A pooled writer or reader of one format, back in its pool at the end of the scope.
template <class Base>
class LentFormat
{
public:
    LentFormat(LentFormat&& other) noexcept : m_Handle(other.m_Handle), m_Release(other.m_Release), m_Value(other.m_Value)
    {
        other.m_Release = nullptr;
    }
    LentFormat& operator=(const LentFormat&) = delete;
    ~LentFormat()
    {
        if (m_Release)
            m_Release(m_Handle);
    }
    Base* operator->() const { return m_Value; }
    Base* Get() const { return m_Value; }

private:
    friend struct SerializationUtility;
    template <class Form>
    explicit LentFormat(Cache<Form>* handle)
        : m_Handle(handle), m_Release([](void* h) { Cache<Form>::Release(static_cast<Cache<Form>*>(h)); }), m_Value(handle->Value())
    {
    }
    void* m_Handle;
    void (*m_Release)(void*);
    Base* m_Value;
};
using LentWriter = LentFormat<IDataWriter>;
using LentReader = LentFormat<IDataReader>;

struct SerializationUtility
{
    // New, unpooled; the caller owns them. Nodes, whose lists no stream carries, logs an error and
    // gives null; values outside the enumeration raise NotImplementedException.
    static IDataWriter* CreateWriter(vexrt::Stream* stream, SerializationContext* context, DataFormat format);
    static IDataReader* CreateReader(vexrt::Stream* stream, DeserializationContext* context, DataFormat format);
    // Pooled, given the stream and the context (null included) and prepared for a new session.
    // Nodes raises InvalidOperationException.
    static LentWriter GetCachedWriter(DataFormat format, vexrt::Stream* stream, SerializationContext* context);
    static LentReader GetCachedReader(DataFormat format, vexrt::Stream* stream, DeserializationContext* context);
    // A pooled binary reader of the (non-empty) bytes in place, as a memory stream's own array is read.
    static LentReader GetCachedReader(vexrt::ArrayOf<uint8_t>* bytes, DeserializationContext* context);
    // A pooled JSON reader of the (non-empty) bytes in place.
    static LentReader GetCachedJsonReader(vexrt::ArrayOf<uint8_t>* bytes, DeserializationContext* context);

    // ---- Typed ----
    template <class T>
    static void SerializeValue(T value, IDataWriter* writer)
    {
        if (!writer)
            vexrt::RaiseNullReference();
        SerializerOf<T>()->WriteValue(value, writer);
        writer->FlushToStream();
    }
    template <class T>
    static void SerializeValue(T value, vexrt::Stream* stream, DataFormat format, SerializationContext* context)
    {
        WriteToStream(stream, format, context, [&](IDataWriter* writer) { SerializeValue<T>(value, writer); });
    }
    template <class T>
    static vexrt::ArrayOf<uint8_t>* SerializeValue(T value, DataFormat format, SerializationContext* context)
    {
        return WriteToBytes(format, context, [&](IDataWriter* writer) { SerializeValue<T>(value, writer); });
    }
    // The list forms: engine objects inside the value are written as indices into the out
    // list, and read back from the given one.
    template <class T>
    static void SerializeValue(T value, IDataWriter* writer, EngineObjectList*& objects)
    {
        if (!writer)
            vexrt::RaiseNullReference();
        EngineObjectScope scope(writer->get_Context(), nullptr);
        SerializeValue<T>(value, writer);
        objects = scope.Objects();
    }
    template <class T>
    static void SerializeValue(T value, vexrt::Stream* stream, DataFormat format, EngineObjectList*& objects, SerializationContext* context)
    {
        WriteToStream(stream, format, context, [&](IDataWriter* writer) { SerializeValue<T>(value, writer, objects); });
    }
    template <class T>
    static vexrt::ArrayOf<uint8_t>* SerializeValue(T value, DataFormat format, EngineObjectList*& objects, SerializationContext* context)
    {
        return WriteToBytes(format, context, [&](IDataWriter* writer) { SerializeValue<T>(value, writer, objects); });
    }
    template <class T>
    static T DeserializeValue(IDataReader* reader)
    {
        if (!reader)
            vexrt::RaiseNullReference();
        return SerializerOf<T>()->ReadValue(reader);
    }
    template <class T>
    static T DeserializeValue(IDataReader* reader, EngineObjectList* objects)
    {
        if (!reader)
            vexrt::RaiseNullReference();
        EngineObjectScope scope(reader->get_Context(), objects);
        return DeserializeValue<T>(reader);
    }
    template <class T>
    static T DeserializeValue(vexrt::Stream* stream, DataFormat format, EngineObjectList* objects, DeserializationContext* context)
    {
        return ReadFromStream(stream, format, context, [objects](IDataReader* reader) { return DeserializeValue<T>(reader, objects); });
    }
    template <class T>
    static T DeserializeValue(vexrt::ArrayOf<uint8_t>* bytes, DataFormat format, EngineObjectList* objects, DeserializationContext* context)
    {
        return ReadFromBytes(bytes, format, context, [objects](IDataReader* reader) { return DeserializeValue<T>(reader, objects); });
    }
    template <class T>
    static T DeserializeValue(vexrt::Stream* stream, DataFormat format, DeserializationContext* context)
    {
        return ReadFromStream(stream, format, context, [](IDataReader* reader) { return DeserializeValue<T>(reader); });
    }
    template <class T>
    static T DeserializeValue(vexrt::ArrayOf<uint8_t>* bytes, DataFormat format, DeserializationContext* context)
    {
        return ReadFromBytes(bytes, format, context, [](IDataReader* reader) { return DeserializeValue<T>(reader); });
    }

    // ---- Untyped: writing by the value's run-time type, reading as the object type ----
    static void SerializeUntyped(vexrt::Object* value, IDataWriter* writer);
    static void SerializeUntyped(vexrt::Object* value, vexrt::Stream* stream, DataFormat format, SerializationContext* context);
    static vexrt::ArrayOf<uint8_t>* SerializeUntyped(vexrt::Object* value, DataFormat format, SerializationContext* context);
    static vexrt::Object* DeserializeUntyped(IDataReader* reader);
    static vexrt::Object* DeserializeUntyped(vexrt::Stream* stream, DataFormat format, DeserializationContext* context);
    static vexrt::Object* DeserializeUntyped(vexrt::ArrayOf<uint8_t>* bytes, DataFormat format, DeserializationContext* context);
    static void SerializeUntyped(vexrt::Object* value, IDataWriter* writer, EngineObjectList*& objects);
    static void SerializeUntyped(vexrt::Object* value, vexrt::Stream* stream, DataFormat format, EngineObjectList*& objects,
                                 SerializationContext* context);
    static vexrt::ArrayOf<uint8_t>* SerializeUntyped(vexrt::Object* value, DataFormat format, EngineObjectList*& objects);
    static vexrt::Object* DeserializeUntyped(IDataReader* reader, EngineObjectList* objects);
    static vexrt::Object* DeserializeUntyped(vexrt::Stream* stream, DataFormat format, EngineObjectList* objects, DeserializationContext* context);
    static vexrt::Object* DeserializeUntyped(vexrt::ArrayOf<uint8_t>* bytes, DataFormat format, EngineObjectList* objects);

    // A deep copy through the binary form with every field, sharing the engine objects inside;
    // null, strings, boxed values and engine objects are answered as they are.
    static vexrt::Object* CreateCopy(vexrt::Object* value);

private:
    // Runs on the writer or reader with the caller's context, or with a pooled one when none is given.
    template <class Format, class Context, class Run>
    static auto WithContext(const Format& format, Context* context, Run run)
    {
        if (context)
            return run(format.Get());
        Lent<Context> pooled;
        format->set_Context(pooled.Get());
        return run(format.Get());
    }
    // A pooled writer on the stream.
    template <class Write>
    static void WriteToStream(vexrt::Stream* stream, DataFormat format, SerializationContext* context, Write write)
    {
        LentWriter writer = GetCachedWriter(format, stream, context);
        WithContext(writer, context, write);
    }
    template <class Write>
    static vexrt::ArrayOf<uint8_t>* WriteToBytes(DataFormat format, SerializationContext* context, Write write)
    {
        Lent<CachedMemoryStream> stream(CachedMemoryStream::Claim());
        WriteToStream(stream->get_MemoryStream(), format, context, write);
        return stream->get_MemoryStream()->ToArray();
    }
    template <class Read>
    static auto ReadFromStream(vexrt::Stream* stream, DataFormat format, DeserializationContext* context, Read read)
    {
        LentReader reader = GetCachedReader(format, stream, context);
        return WithContext(reader, context, read);
    }
    template <class Read>
    static auto ReadFromBytes(vexrt::ArrayOf<uint8_t>* bytes, DataFormat format, DeserializationContext* context, Read read)
    {
        // The binary reader needs no stream of its own over bytes it can read where they are.
        if (format == DataFormat::Binary && bytes && bytes->Length() > 0)
        {
            LentReader reader = GetCachedReader(bytes, context);
            return WithContext(reader, context, read);
        }
        // So does the JSON reader: copying a large text into a pooled stream grew it past its
        // kept capacity on every call, and the scan copied it once more.
        if (format == DataFormat::Json && bytes && bytes->Length() > 0)
        {
            LentReader reader = GetCachedJsonReader(bytes, context);
            return WithContext(reader, context, read);
        }
        Lent<CachedMemoryStream> stream(CachedMemoryStream::Claim(bytes));
        return ReadFromStream(stream->get_MemoryStream(), format, context, read);
    }
};

} // namespace Parvex::Serialization

// Described once (Core/SharedInstances.cpp).
#define VX_SERIALIZATION_UTILITY_SHARED_INSTANCES(X) \
    X(Parvex::Serialization::Cache<Parvex::Serialization::SerializationContext>) \
    X(Parvex::Serialization::Cache<Parvex::Serialization::DeserializationContext>)
VX_SERIALIZATION_UTILITY_SHARED_INSTANCES(VX_INSTANCE_DESCRIBED_ELSEWHERE)
