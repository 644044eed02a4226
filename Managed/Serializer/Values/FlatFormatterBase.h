// The light base of the formatters of small fixed-layout values: it makes the value, registers a
// reference value under its node's id and lets the derived formatter read or write the entries.
// No node of its own, no callbacks, nothing trapped: a value costs exactly its entries.
#pragma once
#include "Managed/Serializer/Core/Formatter.h"

namespace Parvex::Serialization
{

VX_GENERIC_DEFINITION(FlatFormatterBaseDefinition, "Parvex.Serialization", "FlatFormatterBase`1", kSerializerImage,
                      vexrt::TypeAttr::Public | vexrt::TypeAttr::Abstract)

template <class T>
class FlatFormatterBase : public TypedFormatter<T>
{
    static constexpr bool kIsValue = !kIsReference<T>;

public:
#define VX_MEMBERS_FlatFormatterBase(F, S, M, X) X(vexrt::GenericInstanceOf<&FlatFormatterBaseDefinition, T>)
    VX_CLASS(FlatFormatterBase, TypedFormatter<T>, "Parvex.Serialization", "FlatFormatterBase`1", kSerializerImage,
             vexrt::TypeAttr::Public | vexrt::TypeAttr::Abstract)

    T Deserialize(IDataReader* reader) override
    {
        T value = CreateUninitializedValue();
        if constexpr (!kIsValue)
            if (value)
                RegisterNodeReference(value, reader);
        ReadContents(value, reader);
        return value;
    }
    // The formatter's own copy: what WriteContents does to it does not reach the caller.
    void Serialize(T value, IDataWriter* writer) override { WriteContents(value, writer); }
    // Only a T is written: null, which the contents could not be taken from, or a value of
    // another type writes nothing.
    void SerializeUntyped(vexrt::Object* value, IDataWriter* writer) override
    {
        if (value && vexrt::Type::IsInstanceOfType(vexrt::ClassOf<T>(), value))
            Serialize(FromObject<T>(value), writer);
    }


protected:
    virtual T CreateUninitializedValue() { return ZeroedValue<T>(); }
    virtual void ReadContents(T& value, IDataReader* reader) = 0;
    virtual void WriteContents(T& value, IDataWriter* writer) = 0;
};

} // namespace Parvex::Serialization
