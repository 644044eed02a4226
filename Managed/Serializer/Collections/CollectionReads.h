// What every collection formatter shares: its array node written with the end always reached,
// the element loop over a stored array node with its two reports, and the serializers of the
// held types fetched once per type.
#pragma once
#include "Host/ManagedRuntime/CoreLib/Comparers.h"
#include "Managed/Serializer/Config/Contexts.h"
#include "Managed/Serializer/Config/DebugContext.h"
#include "Managed/Serializer/Core/Formatter.h"
#include "Managed/Serializer/Core/Serializer.h"

namespace Parvex::Serialization::collections
{

DebugContext* DebugOf(IDataReader* reader);
DebugContext* DebugOf(IDataWriter* writer);
bool IsAbort(const vexrt::ManagedException& e);
// The stored array ended before its count: names the elements read and the count.
void ReportShortArray(IDataReader* reader, int32_t read, int64_t length);
// Reading an element left the array node: the reader's dump ends the message.
void ReportLeftArray(IDataReader* reader);
// Counts past a 32-bit size cannot be held by the platform's collections.
int32_t CheckedCount(int64_t length);

// The serializers a container formatter keeps for the types it holds, each taken once per
// instantiation: its elements', a dictionary's keys', values' and key equality comparer's.
template <class TElement>
TypedSerializer<TElement>* ElementSerializer()
{
    return SerializerOf<TElement>();
}
template <class TKey>
TypedSerializer<TKey>* KeySerializer()
{
    return SerializerOf<TKey>();
}
template <class TValue>
TypedSerializer<TValue>* ValueSerializer()
{
    return SerializerOf<TValue>();
}
template <class TKey>
TypedSerializer<vexrt::EqualityComparer<TKey>*>* ComparerSerializer()
{
    return SerializerOf<vexrt::EqualityComparer<TKey>*>();
}

// Begins an array node of `count` entries, runs the body and ends the node on every path.
template <class Body>
void WriteArrayNode(IDataWriter* writer, int64_t count, Body body)
{
    writer->BeginArrayNode(count);
    try
    {
        body();
    }
    catch (...)
    {
        writer->EndArrayNode();
        throw;
    }
    writer->EndArrayNode();
}

// One step that hands any failure but the abort to the debug context.
template <class Step>
void Logged(DebugContext* debug, Step step)
{
    try
    {
        step();
    }
    catch (const vexrt::ManagedException& e)
    {
        if (IsAbort(e))
            throw;
        debug->LogException(e.Get());
    }
}

// How the loop notices an element that ran past the array's end.
enum class ElementEnd
{
    LeftArray, // the reader is no longer in the array node: reported, the loop stops
    StreamEnd, // the stream ended after the element: the loop stops quietly
};

// Reads up to `length` elements of the entered array node with readOne(i); stops, reporting,
// at an early end of the array. Answers how many elements were read.
template <class ReadOne>
int32_t ReadElements(IDataReader* reader, int64_t length, ElementEnd end, ReadOne readOne)
{
    int32_t i = 0;
    for (; i < length; ++i)
    {
        if (BinaryDataReader::PeekEntryOf(reader) == EntryType::ArrayEnd)
        {
            ReportShortArray(reader, i, length);
            break;
        }
        readOne(i);
        if (end == ElementEnd::StreamEnd ? BinaryDataReader::PeekEntryOf(reader) == EntryType::StreamEnd : !reader->get_IsInArrayNode())
        {
            if (end == ElementEnd::LeftArray)
                ReportLeftArray(reader);
            return i + 1;
        }
    }
    return i;
}

// Enters the array node that must come next: false (the entry skipped) when something else does.
bool EnterArrayOrSkip(IDataReader* reader, int64_t& length);

// Runs the body inside the entered array node and leaves the node on every path.
template <class Body>
void InArray(IDataReader* reader, Body body)
{
    try
    {
        body();
    }
    catch (...)
    {
        reader->ExitArray();
        throw;
    }
    reader->ExitArray();
}

} // namespace Parvex::Serialization::collections
