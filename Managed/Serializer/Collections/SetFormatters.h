// Formatters of collections of single elements: the hash set, and any collection class with a
// public parameterless constructor. One array node of the elements in enumeration order. They
// differ in who makes the collection and in which failing elements they survive.
#pragma once
#include "Host/ManagedRuntime/CoreLib/Dictionary.h"
#include "Managed/Serializer/Collections/CollectionReads.h"

namespace Parvex::Serialization
{

VX_GENERIC_DEFINITION(SetFormatterDefinition, "Parvex.Serialization", "SetFormatter`1", kSerializerImage,
                      vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)

// A failing element write is logged and the next written; a failing element read ends the set.
template <class T>
class SetFormatter : public FormatterBase<vexrt::HashSet<T>*>
{
    using Set = vexrt::HashSet<T>;

public:
#define VX_MEMBERS_SetFormatter(F, S, M, X) X(vexrt::GenericInstanceOf<&SetFormatterDefinition, T>)
    VX_CLASS(SetFormatter, FormatterBase<vexrt::HashSet<T>*>, "Parvex.Serialization", "SetFormatter`1", kSerializerImage,
             vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)

protected:
    Set* CreateUninitializedValue() override { return nullptr; }
    void WriteContents(Set*& value, IDataWriter* writer) override
    {
        TypedSerializer<T>* elements = collections::ElementSerializer<T>();
        DebugContext* debug = collections::DebugOf(writer);
        collections::WriteArrayNode(writer, int64_t(value->get_Count()), [&] {
            for (T element : *value)
                collections::Logged(debug, [&] { elements->WriteValue(element, writer); });
        });
    }
    void ReadContents(Set*& value, IDataReader* reader) override
    {
        int64_t length = 0;
        if (!collections::EnterArrayOrSkip(reader, length))
            return;
        collections::InArray(reader, [&] {
            value = Set::Create();
            this->RegisterReference(value, reader);
            TypedSerializer<T>* elements = collections::ElementSerializer<T>();
            collections::ReadElements(reader, length, collections::ElementEnd::LeftArray, [&](int32_t) { value->Add(elements->ReadValue(reader)); });
        });
    }
};

namespace collections
{
// Whether the type is a constructible collection class, with the element type its generic
// collection interface names. A null type: ArgumentNullException.
bool IsGenericCollection(vexrt::Class* type, vexrt::Class*& elementType);
// The two refusals of a collection formatter's set-up (ArgumentException).
[[noreturn]] void RaiseNotACollection(vexrt::Class* collection);
[[noreturn]] void RaiseOtherElementType(vexrt::Class* element, vexrt::Class* collection);
} // namespace collections

VX_GENERIC_DEFINITION(CollectionFormatterDefinition, "Parvex.Serialization", "CollectionFormatter`2", kSerializerImage,
                      vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed, "TCollection", "TElement")

// A failing element read is logged and the next read; a failing element write ends the node.
template <class TCollection, class TElement>
class CollectionFormatter : public FormatterBase<TCollection>
{
    using Interface = vexrt::ICollectionOf<TElement>;

public:
#define VX_MEMBERS_CollectionFormatter(F, S, M, X) \
    M(".ctor", &CollectionFormatter::Ctor, vexrt::MethodAttr::Public | vexrt::MethodAttr::RTSpecialName) \
    X(vexrt::GenericInstanceOf<&CollectionFormatterDefinition, TCollection, TElement>)
    VX_CLASS(CollectionFormatter, FormatterBase<TCollection>, "Parvex.Serialization", "CollectionFormatter`2", kSerializerImage,
             vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)
    // The type check runs once, as the formatter is first made.
    void Ctor()
    {
        static const bool checked = [] {
            vexrt::Class* element = nullptr;
            if (!collections::IsGenericCollection(vexrt::ClassOf<TCollection>(), element))
                collections::RaiseNotACollection(vexrt::ClassOf<TCollection>());
            if (element != vexrt::ClassOf<TElement>())
                collections::RaiseOtherElementType(vexrt::ClassOf<TElement>(), vexrt::ClassOf<TCollection>());
            return true;
        }();
        (void)checked;
    }

protected:
    TCollection CreateUninitializedValue() override
    {
        vexrt::Exception* failure = nullptr;
        vexrt::Object* made = vexrt::NewObjectWithConstructor(vexrt::ClassOf<TCollection>(), &failure);
        if (failure)
            vexrt::Raise(failure);
        return static_cast<TCollection>(made);
    }
    void WriteContents(TCollection& value, IDataWriter* writer) override
    {
        TypedSerializer<TElement>* elements = collections::ElementSerializer<TElement>();
        collections::WriteArrayNode(writer, int64_t(Interface::get_Count(value)), [&] {
            vexrt::Object* enumerator = vexrt::IEnumerableOf<TElement>::GetEnumerator(value);
            while (vexrt::IEnumerator::MoveNext(enumerator))
                elements->WriteValue(FromObject<TElement>(vexrt::IEnumerator::get_Current(enumerator)), writer);
        });
    }
    void ReadContents(TCollection& value, IDataReader* reader) override
    {
        if (reader->PeekEntry() != EntryType::ArrayStart)
        {
            reader->SkipEntry();
            return;
        }
        DebugContext* debug = collections::DebugOf(reader);
        collections::InArray(reader, [&] {
            collections::Logged(debug, [&] {
                int64_t length = 0;
                reader->EnterArray(length);
                TypedSerializer<TElement>* elements = collections::ElementSerializer<TElement>();
                collections::ReadElements(reader, length, collections::ElementEnd::LeftArray, [&](int32_t) {
                    collections::Logged(debug, [&] { Interface::Add(value, elements->ReadValue(reader)); });
                });
            });
        });
    }
};

} // namespace Parvex::Serialization
