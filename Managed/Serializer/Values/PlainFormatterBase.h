// The light base of the formatters of small fixed-layout values: it makes the value, registers a
// reference value under its node's id and lets the derived formatter read or write the entries.
// No node of its own, no callbacks, nothing trapped: a value costs exactly its entries.
#pragma once
#include "Managed/Serializer/Core/Formatter.h"

namespace Parvex::Serialization
{

VX_GENERIC_DEFINITION(PlainFormatterBaseDefinition, "Parvex.Serialization", "PlainFormatterBase`1", kSerializerImage,
                      vexrt::TypeAttr::Public | vexrt::TypeAttr::Abstract)

template <class T>
class PlainFormatterBase : public TypedFormatter<T>
{
    static constexpr bool kIsValue = !kIsReference<T>;

public:
#define VX_MEMBERS_PlainFormatterBase(F, S, M, X) X(vexrt::GenericInstanceOf<&PlainFormatterBaseDefinition, T>)
    VX_CLASS(PlainFormatterBase, TypedFormatter<T>, "Parvex.Serialization", "PlainFormatterBase`1", kSerializerImage,
             vexrt::TypeAttr::Public | vexrt::TypeAttr::Abstract)

    T Deserialize(BaseDataReader* reader) override
    {
        T value = NewReadTarget();
        if constexpr (!kIsValue)
            if (value)
                RegisterNodeReference(value, reader);
        Read(value, reader);
        return value;
    }
    // The formatter's own copy: what Write does to it does not reach the caller.
    void Serialize(T value, BaseDataWriter* writer) override { Write(value, writer); }


protected:
    virtual T NewReadTarget()
    {
        if constexpr (kIsValue)
            return T{};
        else
            return reinterpret_cast<T>(vexrt::NewObject(vexrt::ClassOf<T>()));
    }
    virtual void Read(T& value, BaseDataReader* reader) = 0;
    virtual void Write(T& value, BaseDataWriter* writer) = 0;
};

} // namespace Parvex::Serialization
