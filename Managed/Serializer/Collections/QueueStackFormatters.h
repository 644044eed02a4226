// Formatters of the first-in-first-out queue and the last-in-first-out stack (and classes
// derived from them): one array node of the elements in the order that rebuilds the collection
// when they are added back one by one, front first for a queue, bottom first for a stack.
#pragma once
#include <mutex>
#include <vector>
#include "Host/ManagedRuntime/CoreLib/QueueStack.h"
#include "Managed/Serializer/Collections/CollectionReads.h"

namespace Parvex::Serialization
{

namespace collections
{
// The read both formatters share: the exact platform class is made with a capacity, a derived
// class with its parameterless constructor; `append` adds one element at the back or on top.
template <class TCollection, bool IsExactType, class TElement, class Formatter, class Append>
void ReadQueueOrStack(TCollection& value, IDataReader* reader, Formatter* formatter, Append append)
{
    int64_t length = 0;
    if (!EnterArrayOrSkip(reader, length))
        return;
    InArray(reader, [&] {
        using Made = std::remove_pointer_t<TCollection>;
        if constexpr (IsExactType)
            value = Made::Create(int32_t(uint64_t(length)));
        else
        {
            vexrt::Exception* failure = nullptr;
            value = static_cast<TCollection>(vexrt::NewObjectWithConstructor(vexrt::ClassOf<Made>(), &failure));
            if (failure)
                vexrt::Raise(failure);
        }
        formatter->RegisterReference(value, reader);
        TypedSerializer<TElement>* elements = collections::ElementSerializer<TElement>();
        ReadElements(reader, length, ElementEnd::LeftArray, [&](int32_t) { append(value, elements->ReadValue(reader)); });
    });
}
} // namespace collections

VX_GENERIC_DEFINITION(FifoQueueFormatterDefinition, "Parvex.Serialization", "FifoQueueFormatter`2", kSerializerImage,
                      vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed, "TQueue", "TElement")

template <class TQueue, class TElement>
class FifoQueueFormatter : public FormatterBase<TQueue>
{
public:
    // The platform queue itself, not a class derived from it.
    static constexpr bool IsExactQueueType = std::is_same_v<std::remove_pointer_t<TQueue>, vexrt::Queue<TElement>>;
#define VX_MEMBERS_FifoQueueFormatter(F, S, M, X) X(vexrt::GenericInstanceOf<&FifoQueueFormatterDefinition, TQueue, TElement>)
    VX_CLASS(FifoQueueFormatter, FormatterBase<TQueue>, "Parvex.Serialization", "FifoQueueFormatter`2", kSerializerImage,
             vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)

protected:
    TQueue CreateUninitializedValue() override { return nullptr; }
    void WriteContents(TQueue& value, IDataWriter* writer) override
    {
        TypedSerializer<TElement>* elements = collections::ElementSerializer<TElement>();
        DebugContext* debug = collections::DebugOf(writer);
        collections::WriteArrayNode(writer, int64_t(value->get_Count()), [&] {
            for (TElement element : *value)
                collections::Logged(debug, [&] { elements->WriteValue(element, writer); });
        });
    }
    void ReadContents(TQueue& value, IDataReader* reader) override
    {
        collections::ReadQueueOrStack<TQueue, IsExactQueueType, TElement>(value, reader, this,
                                                                          [](TQueue q, TElement e) { q->Enqueue(e); });
    }
};

VX_GENERIC_DEFINITION(LifoStackFormatterDefinition, "Parvex.Serialization", "LifoStackFormatter`2", kSerializerImage,
                      vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed, "TStack", "TElement")

template <class TStack, class TElement>
class LifoStackFormatter : public FormatterBase<TStack>
{
public:
    // The platform stack itself, not a class derived from it.
    static constexpr bool IsExactStackType = std::is_same_v<std::remove_pointer_t<TStack>, vexrt::Stack<TElement>>;
#define VX_MEMBERS_LifoStackFormatter(F, S, M, X) \
    S(vexrt::List<TElement>*, ReversalList, vexrt::FieldAttr::Private) \
    X(vexrt::GenericInstanceOf<&LifoStackFormatterDefinition, TStack, TElement>)
    VX_CLASS(LifoStackFormatter, FormatterBase<TStack>, "Parvex.Serialization", "LifoStackFormatter`2", kSerializerImage,
             vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)

private:
    static inline std::recursive_mutex ReversalLock;
    static inline bool s_ReversalInUse = false;

protected:
    TStack CreateUninitializedValue() override { return nullptr; }
    // The scratch list is shared by the writes of one instantiation, one thread at a time; a
    // stack written inside one of the elements takes a list of its own, as the outer write is
    // still walking the shared one.
    void WriteContents(TStack& value, IDataWriter* writer) override
    {
        TypedSerializer<TElement>* elements = collections::ElementSerializer<TElement>();
        DebugContext* debug = collections::DebugOf(writer);
        collections::WriteArrayNode(writer, int64_t(value->get_Count()), [&] {
            std::lock_guard<std::recursive_mutex> hold(ReversalLock);
            bool shared = !s_ReversalInUse;
            if (shared && !ReversalList)
                ReversalList = vexrt::List<TElement>::Create();
            vexrt::List<TElement>* scratch = shared ? ReversalList : vexrt::List<TElement>::Create(value->get_Count());
            s_ReversalInUse = true;
            try
            {
                scratch->Clear();
                for (TElement element : *value)
                    scratch->Add(element);
                for (int32_t n = scratch->get_Count() - 1; n >= 0; --n)
                    collections::Logged(debug, [&] { elements->WriteValue(scratch->get_Item(n), writer); });
            }
            catch (...)
            {
                scratch->Clear();
                s_ReversalInUse = !shared;
                throw;
            }
            // The shared list would otherwise keep the last stack's elements alive.
            scratch->Clear();
            s_ReversalInUse = !shared;
        });
    }
    void ReadContents(TStack& value, IDataReader* reader) override
    {
        collections::ReadQueueOrStack<TStack, IsExactStackType, TElement>(value, reader, this, [](TStack s, TElement e) { s->Push(e); });
    }
};

} // namespace Parvex::Serialization
