// Formatters of the two small value types around other values: the optional value (the value's
// own entry, or one null entry) and the key/value pair (the key's entries, then the value's,
// with no node or name of its own).
#pragma once
#include "Host/ManagedRuntime/CoreLib/Dictionary.h"
#include "Host/ManagedRuntime/CoreLib/Nullable.h"
#include "Managed/Serializer/Collections/CollectionReads.h"

namespace Parvex::Serialization
{

VX_GENERIC_DEFINITION(NullableValueFormatterDefinition, "Parvex.Serialization", "NullableValueFormatter`1", kSerializerImage,
                      vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)

template <class T>
class NullableValueFormatter : public FormatterBase<vexrt::Nullable<T>>
{
    using Optional = vexrt::Nullable<T>;

public:
#define VX_MEMBERS_NullableValueFormatter(F, S, M, X) X(vexrt::GenericInstanceOf<&NullableValueFormatterDefinition, T>)
    VX_CLASS(NullableValueFormatter, FormatterBase<vexrt::Nullable<T>>, "Parvex.Serialization", "NullableValueFormatter`1",
             kSerializerImage, vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)

protected:
    void WriteContents(Optional& value, IDataWriter* writer) override
    {
        if (value.HasValue())
            collections::ElementSerializer<T>()->WriteValue(value.Value(), writer);
        else
            writer->WriteNull(nullptr);
    }
    // Any entry but a null one is the value's to judge.
    void ReadContents(Optional& value, IDataReader* reader) override
    {
        if (reader->PeekEntry() == EntryType::Null)
        {
            value = Optional::Empty();
            reader->ReadNull();
            return;
        }
        value = Optional::Of(collections::ElementSerializer<T>()->ReadValue(reader));
    }
};

VX_GENERIC_DEFINITION(KeyValueFormatterDefinition, "Parvex.Serialization", "KeyValueFormatter`2", kSerializerImage,
                      vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed, "TKey", "TValue")

template <class K, class V>
class KeyValueFormatter : public FormatterBase<vexrt::KeyValuePair<K, V>>
{
    using Pair = vexrt::KeyValuePair<K, V>;
    using Base = FormatterBase<Pair>;

public:
#define VX_MEMBERS_KeyValueFormatter(F, S, M, X) X(vexrt::GenericInstanceOf<&KeyValueFormatterDefinition, K, V>)
    VX_CLASS(KeyValueFormatter, Base, "Parvex.Serialization", "KeyValueFormatter`2",
             kSerializerImage, vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)

protected:
    void WriteContents(Pair& value, IDataWriter* writer) override
    {
        collections::KeySerializer<K>()->WriteValue(value.key, writer);
        collections::ValueSerializer<V>()->WriteValue(value.value, writer);
    }
    // A failing key leaves the pair as it was: the value is not read.
    void ReadContents(Pair& value, IDataReader* reader) override
    {
        K key = collections::KeySerializer<K>()->ReadValue(reader);
        V read = collections::ValueSerializer<V>()->ReadValue(reader);
        value = Pair{key, read};
    }
};

} // namespace Parvex::Serialization
