// Formatters of the growable lists: the typed list and the untyped one, each one array node of
// its elements in index order. The list is made once its count is known and registered before
// its elements are read, so elements can refer back to it.
#pragma once
#include "Host/ManagedRuntime/CoreLib/ArrayList.h"
#include "Managed/Serializer/Collections/CollectionReads.h"

namespace Parvex::Serialization
{

namespace collections
{
// The loops both lists share; a failing element write is logged and the next one written.
template <class T, class ListType>
void WriteListElements(ListType* list, IDataWriter* writer)
{
    TypedSerializer<T>* elements = collections::ElementSerializer<T>();
    DebugContext* debug = DebugOf(writer);
    WriteArrayNode(writer, int64_t(list->get_Count()), [&] {
        // The count is asked again for every element, as the list may change while it is written.
        for (int32_t i = 0; i < list->get_Count(); ++i)
            Logged(debug, [&] { elements->WriteValue(list->get_Item(i), writer); });
    });
}

template <class T, class ListType, class Formatter>
void ReadListElements(ListType*& value, IDataReader* reader, Formatter* formatter)
{
    int64_t length = 0;
    if (!EnterArrayOrSkip(reader, length))
        return;
    InArray(reader, [&] {
        value = ListType::Create(int32_t(uint64_t(length)));
        formatter->RegisterReference(value, reader);
        TypedSerializer<T>* elements = collections::ElementSerializer<T>();
        ReadElements(reader, length, ElementEnd::LeftArray, [&](int32_t) { value->Add(elements->ReadValue(reader)); });
    });
}
} // namespace collections

VX_GENERIC_DEFINITION(GrowableListFormatterDefinition, "Parvex.Serialization", "GrowableListFormatter`1", kSerializerImage,
                      vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)

template <class T>
class GrowableListFormatter : public FormatterBase<vexrt::List<T>*>
{
    using ListType = vexrt::List<T>;

public:
#define VX_MEMBERS_GrowableListFormatter(F, S, M, X) X(vexrt::GenericInstanceOf<&GrowableListFormatterDefinition, T>)
    VX_CLASS(GrowableListFormatter, FormatterBase<vexrt::List<T>*>, "Parvex.Serialization", "GrowableListFormatter`1",
             kSerializerImage, vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)

protected:
    ListType* CreateUninitializedValue() override { return nullptr; }
    void WriteContents(ListType*& value, IDataWriter* writer) override { collections::WriteListElements<T>(value, writer); }
    void ReadContents(ListType*& value, IDataReader* reader) override { collections::ReadListElements<T>(value, reader, this); }
};

// The untyped list: every element carries its own type, null included.
#define VX_MEMBERS_UntypedListFormatter(F, S, M, X) M(".ctor", &UntypedListFormatter::Ctor, vexrt::MethodAttr::Public | vexrt::MethodAttr::RTSpecialName)
class UntypedListFormatter : public FormatterBase<vexrt::ArrayList*>
{
    VX_CLASS(UntypedListFormatter, FormatterBase<vexrt::ArrayList*>, "Parvex.Serialization", "UntypedListFormatter", kSerializerImage,
             vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)
    void Ctor() {}

protected:
    vexrt::ArrayList* CreateUninitializedValue() override { return nullptr; }
    void WriteContents(vexrt::ArrayList*& value, IDataWriter* writer) override { collections::WriteListElements<vexrt::Object*>(value, writer); }
    void ReadContents(vexrt::ArrayList*& value, IDataReader* reader) override { collections::ReadListElements<vexrt::Object*>(value, reader, this); }
};

} // namespace Parvex::Serialization

// Described once (Core/SharedInstances.cpp).
#define VX_LIST_FORMATTER_SHARED_INSTANCES(X) \
    X(Parvex::Serialization::TypedFormatter<vexrt::ArrayList*>) \
    X(Parvex::Serialization::FormatterBase<vexrt::ArrayList*>)
VX_LIST_FORMATTER_SHARED_INSTANCES(VX_INSTANCE_DESCRIBED_ELSEWHERE)
