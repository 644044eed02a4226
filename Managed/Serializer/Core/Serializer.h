// Serializer reads or writes one value of one type as one entry, its name included. The registry
// hands out one shared, stateless instance per type: a primitive serializer for the 17 primitive
// types, EnumSerializer<T> for enumerations and CompositeSerializer<T> for everything else.
#pragma once
#include <mutex>
#include "Managed/Serializer/DataFormats/BinaryDataReader.h"
#include "Managed/Serializer/DataFormats/DataReaderWriter.h"
#include "Managed/Serializer/DataFormats/JsonDataReader.h"
#include "Managed/Serializer/Utilities/AccessorDelegates.h"

namespace Parvex::Serialization
{

template <class T>
class TypedSerializer;

// Type objects to the one serializer made for each.
using SerializerMap = vexrt::Dictionary<vexrt::Object*, vexrt::Object*>;

#define VX_MEMBERS_Serializer(F, S, M, X) S(SerializerMap*, s_Cache, vexrt::FieldAttr::Private)
class Serializer : public vexrt::Object
{
    VX_CLASS(Serializer, vexrt::Object, "Parvex.Serialization", "Serializer", kSerializerImage,
             vexrt::TypeAttr::Public | vexrt::TypeAttr::Abstract)
    virtual vexrt::Object* ReadUntyped(IDataReader* reader) = 0;
    // A null name writes an unnamed entry.
    virtual void WriteUntyped(vexrt::String* name, vexrt::Object* value, IDataWriter* writer) = 0;
    void WriteUntyped(vexrt::Object* value, IDataWriter* writer) { WriteUntyped(nullptr, value, writer); }

    // Null type: ArgumentNullException. A generic serializer whose code this program lacks logs
    // an error and raises SerializationAbortException.
    static Serializer* Get(vexrt::Class* type);
    // InvalidCastException when the registered instance is not a TypedSerializer<T>.
    template <class T>
    static TypedSerializer<T>* Get();
    // The object type's serializer for null.
    static Serializer* GetForValue(vexrt::Object* value);

private:
    static Serializer* Create(vexrt::Class* type);
};

VX_GENERIC_DEFINITION(SerializerDefinition, "Parvex.Serialization", "Serializer`1", kSerializerImage,
                      vexrt::TypeAttr::Public | vexrt::TypeAttr::Abstract)

// The typed face of a serializer: typed callers use ReadValue/WriteValue directly, untyped ones
// go through ReadUntyped/WriteUntyped, which box or cast and land in the same operations.
template <class T>
class TypedSerializer : public Serializer
{
public:
#define VX_MEMBERS_TypedSerializer(F, S, M, X) X(vexrt::GenericInstanceOf<&SerializerDefinition, T>)
    VX_CLASS(TypedSerializer, Serializer, "Parvex.Serialization", "Serializer`1", kSerializerImage,
             vexrt::TypeAttr::Public | vexrt::TypeAttr::Abstract)
    virtual T ReadValue(IDataReader* reader) = 0;
    virtual void WriteValue(vexrt::String* name, T value, IDataWriter* writer) = 0;
    void WriteValue(T value, IDataWriter* writer) { WriteValue(nullptr, value, writer); }

    vexrt::Object* ReadUntyped(IDataReader* reader) override { return ToObject(ReadValue(reader)); }
    // A value that is no T: InvalidCastException (null for a value type: NullReferenceException),
    // before anything is written.
    void WriteUntyped(vexrt::String* name, vexrt::Object* value, IDataWriter* writer) override
    {
        WriteValue(name, FromObject<T>(value), writer);
    }
    using Serializer::WriteUntyped;
};

template <class T>
TypedSerializer<T>* Serializer::Get()
{
    Serializer* found = Get(vexrt::ClassOf<T>());
    if (found && !vexrt::IsSubclassOf(found->GetClass(), vexrt::ClassOf<TypedSerializer<T>>(), false))
        RaiseCastFailure(found->GetClass(), vexrt::ClassOf<TypedSerializer<T>>());
    return static_cast<TypedSerializer<T>*>(found);
}

// Serializer::Get<T>() without the registry's lock after the first call: the registry keeps each
// serializer for the life of the process.
template <class T>
TypedSerializer<T>* SerializerOf()
{
    static TypedSerializer<T>* const serializer = Serializer::Get<T>();
    return serializer;
}

// A primitive value read as its serializer reads it, by the binary or JSON reader's direct path
// where the entry allows: the call through the serializer is spared for the values of a run.
template <class T>
T ReadPrimitive(IDataReader* reader)
{
    T value{};
    if (BinaryDataReader::TryReadExact(reader, value) || JsonDataReader::TryReadExact(reader, value))
        return value;
    return SerializerOf<T>()->ReadValue(reader);
}

// What the serializers of entries report a mismatch through.
struct EntryReports
{
    // "Expected A [or B] for entry 'name', but found C." (the name is left out when withName is
    // false), then the entry is skipped.
    static void Mismatch(IDataReader* reader, EntryType accepted, EntryType alternative, bool hasAlternative, vexrt::String* name,
                         bool withName, EntryType actual);
    static void ReadFailed(IDataReader* reader, vexrt::String* name, bool withName, EntryType kind);
    static vexrt::String* KindName(EntryType kind);
};

// A pointer-sized unsigned value: the managed UIntPtr, which has no C++ type of its own.
struct UIntPtrValue
{
    uintptr_t value;
};
inline vexrt::Class* VxClassOf(UIntPtrValue*) { return &vexrt::corlib::UIntPtr; }

// The 17 primitive serializers. Readers own range checks and width conversions; these pass
// values through unchanged.
#define VX_MEMBERS_PrimitiveSerializer(F, S, M, X)
// The 17, as (class, value type).
#define VX_PRIMITIVE_SERIALIZERS(X) \
    X(BooleanSerializer, bool) \
    X(ByteSerializer, uint8_t) \
    X(CharSerializer, char16_t) \
    X(DecimalSerializer, vexrt::Decimal) \
    X(DoubleSerializer, double) \
    X(GuidSerializer, vexrt::Guid) \
    X(Int16Serializer, int16_t) \
    X(Int32Serializer, int32_t) \
    X(Int64Serializer, int64_t) \
    X(IntPtrSerializer, void*) \
    X(SByteSerializer, int8_t) \
    X(SingleSerializer, float) \
    X(StringSerializer, vexrt::String*) \
    X(UInt16Serializer, uint16_t) \
    X(UInt32Serializer, uint32_t) \
    X(UInt64Serializer, uint64_t) \
    X(UIntPtrSerializer, Parvex::Serialization::UIntPtrValue)
// Each overrides ReadValue and WriteValue (Serializer.cpp) and holds nothing.
#define VX_PRIMITIVE_SERIALIZER(Name, T) \
    class Name : public TypedSerializer<T> \
    { \
        VX_CLASS_WITH(Name, PrimitiveSerializer, TypedSerializer<T>, "Parvex.Serialization", #Name, kSerializerImage, \
                      vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed) \
        T ReadValue(IDataReader* reader) override; \
        void WriteValue(vexrt::String* name, T value, IDataWriter* writer) override; \
        using TypedSerializer<T>::WriteValue; \
    };
VX_PRIMITIVE_SERIALIZERS(VX_PRIMITIVE_SERIALIZER)
#undef VX_PRIMITIVE_SERIALIZER

} // namespace Parvex::Serialization

// The primitives' typed base, which every unit that asks for a primitive's serializer names,
// described once (Core/SharedInstances.cpp).
#define VX_TYPED_SERIALIZER_DESCRIBED_ELSEWHERE(Name, T) VX_INSTANCE_DESCRIBED_ELSEWHERE(Parvex::Serialization::TypedSerializer<T>)
VX_PRIMITIVE_SERIALIZERS(VX_TYPED_SERIALIZER_DESCRIBED_ELSEWHERE)
VX_INSTANCE_DESCRIBED_ELSEWHERE(Parvex::Serialization::TypedSerializer<vexrt::Object*>)
