// Formatters of arrays: one array node holding the elements in index order (row-major for
// arrays of rank 2 and more, whose node begins with the dimension lengths), or, for the bulk
// element types, one primitive-array entry.
#pragma once
#include <string>
#include <vector>
#include "Managed/Serializer/Collections/CollectionReads.h"
#include "Managed/Serializer/Collections/StoredTexts.h"

namespace Parvex::Serialization
{

VX_GENERIC_DEFINITION(ArrayFormatterDefinition, "Parvex.Serialization", "ArrayFormatter`1", kSerializerImage,
                      vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed, "TElement")

template <class TElement>
class ArrayFormatter : public FormatterBase<vexrt::ArrayOf<TElement>*>
{
    using Array = vexrt::ArrayOf<TElement>;

public:
#define VX_MEMBERS_ArrayFormatter(F, S, M, X) X(vexrt::GenericInstanceOf<&ArrayFormatterDefinition, TElement>)
    VX_CLASS(ArrayFormatter, FormatterBase<vexrt::ArrayOf<TElement>*>, "Parvex.Serialization", "ArrayFormatter`1",
             kSerializerImage, vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)

protected:
    Array* CreateUninitializedValue() override { return nullptr; }
    void WriteContents(Array*& value, IDataWriter* writer) override
    {
        TypedSerializer<TElement>* elements = collections::ElementSerializer<TElement>();
        collections::WriteArrayNode(writer, int64_t(value->Length()), [&] {
            for (uint32_t i = 0; i < value->Length(); ++i)
                elements->WriteValue(value->Elements()[i], writer);
        });
    }
    // An element that fails leaves the array node open: the caller's handling takes over.
    void ReadContents(Array*& value, IDataReader* reader) override
    {
        int64_t length = 0;
        if (!collections::EnterArrayOrSkip(reader, length))
            return;
        value = Array::New(collections::CheckedCount(length));
        this->RegisterReference(value, reader);
        TypedSerializer<TElement>* elements = collections::ElementSerializer<TElement>();
        collections::ReadElements(reader, length, collections::ElementEnd::StreamEnd,
                                  [&](int32_t i) { value->Elements()[i] = elements->ReadValue(reader); });
        reader->ExitArray();
    }
};

VX_GENERIC_DEFINITION(BulkPrimitiveArrayFormatterDefinition, "Parvex.Serialization", "BulkPrimitiveArrayFormatter`1", kSerializerImage,
                      vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed, "TElement")

// Arrays of the fourteen bulk element types, written as one block.
template <class TElement>
class BulkPrimitiveArrayFormatter : public FormatterBase<vexrt::ArrayOf<TElement>*>
{
    using Array = vexrt::ArrayOf<TElement>;

public:
#define VX_MEMBERS_BulkPrimitiveArrayFormatter(F, S, M, X) X(vexrt::GenericInstanceOf<&BulkPrimitiveArrayFormatterDefinition, TElement>)
    VX_CLASS(BulkPrimitiveArrayFormatter, FormatterBase<vexrt::ArrayOf<TElement>*>, "Parvex.Serialization", "BulkPrimitiveArrayFormatter`1",
             kSerializerImage, vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)

protected:
    Array* CreateUninitializedValue() override { return nullptr; }
    void WriteContents(Array*& value, IDataWriter* writer) override { writer->WritePrimitiveArray(value); }
    void ReadContents(Array*& value, IDataReader* reader) override
    {
        if (reader->PeekEntry() != EntryType::PrimitiveArray)
        {
            reader->SkipEntry();
            return;
        }
        Array* read = nullptr;
        if (reader->ReadPrimitiveArray(read))
        {
            value = read;
            this->RegisterReference(value, reader);
        }
    }
};

namespace collections
{
// "2|3" for a 2-by-3 array.
vexrt::String* DimensionLengthsText(vexrt::Array* array);
// The lengths of the text, one per dimension; false for a wrong part count or a part that is
// no signed 32-bit number.
bool ParseDimensionLengths(vexrt::String* text, uint32_t rank, std::vector<int32_t>& lengths);
} // namespace collections

VX_GENERIC_DEFINITION(MultiRankArrayFormatterDefinition, "Parvex.Serialization", "MultiRankArrayFormatter`2", kSerializerImage,
                      vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed, "TArray", "TElement")

// Arrays of rank 2 and more: the dimension lengths entry, then the elements in row-major order.
template <class TArray, class TElement>
class MultiRankArrayFormatter : public FormatterBase<TArray>
{
    using Traits = vexrt::IsMultiArrayOf<std::remove_pointer_t<TArray>>;
    static_assert(Traits::value, "TArray is an array of rank 2 or more");
    static_assert(std::is_same_v<typename Traits::Element, TElement>, "TArray holds TElement");

public:
    // The rank of TArray.
    static constexpr uint32_t DimensionCount = Traits::kRank;
#define VX_MEMBERS_MultiRankArrayFormatter(F, S, M, X) X(vexrt::GenericInstanceOf<&MultiRankArrayFormatterDefinition, TArray, TElement>)
    VX_CLASS(MultiRankArrayFormatter, FormatterBase<TArray>, "Parvex.Serialization", "MultiRankArrayFormatter`2", kSerializerImage,
             vexrt::TypeAttr::Public | vexrt::TypeAttr::Sealed)

    // Elements in row-major order: the last index varies fastest, as the elements are laid out.
    template <class Consumer>
    static void ForEachIndexWrite(TArray array, Consumer consume)
    {
        for (uint32_t i = 0; i < array->Length(); ++i)
            consume(array->Elements()[i]);
    }
    template <class Producer>
    static void ForEachIndexRead(TArray array, Producer produce)
    {
        for (uint32_t i = 0; i < array->Length(); ++i)
            array->Elements()[i] = produce();
    }

protected:
    TArray CreateUninitializedValue() override { return nullptr; }
    void WriteContents(TArray& value, IDataWriter* writer) override
    {
        TypedSerializer<TElement>* elements = collections::ElementSerializer<TElement>();
        collections::WriteArrayNode(writer, int64_t(value->Length()), [&] {
            writer->WriteString(vexrt::NewStringUTF8(StoredTexts::kDimensionLengthsEntry), collections::DimensionLengthsText(value));
            ForEachIndexWrite(value, [&](TElement e) { elements->WriteValue(e, writer); });
        });
    }
    void ReadContents(TArray& value, IDataReader* reader) override
    {
        value = nullptr;
        int64_t length = 0;
        if (!collections::EnterArrayOrSkip(reader, length))
            return;
        std::vector<int32_t> lengths;
        if (!ReadLengths(reader, length, lengths))
        {
            reader->ExitArray();
            return;
        }
        int32_t bounds[DimensionCount];
        std::copy(lengths.begin(), lengths.end(), bounds);
        value = std::remove_pointer_t<TArray>::New(bounds);
        this->RegisterReference(value, reader);
        TypedSerializer<TElement>* elements = collections::ElementSerializer<TElement>();
        int32_t read = 0;
        struct EndOfElements
        {
        };
        try
        {
            ForEachIndexRead(value, [&]() -> TElement {
                if (reader->PeekEntry() == EntryType::ArrayEnd)
                {
                    collections::ReportShortArray(reader, read, length);
                    throw EndOfElements{};
                }
                TElement v = elements->ReadValue(reader);
                if (!reader->get_IsInArrayNode())
                {
                    collections::ReportLeftArray(reader);
                    throw EndOfElements{};
                }
                ++read;
                return v;
            });
        }
        catch (const EndOfElements&)
        {
        }
        catch (const vexrt::ManagedException& e)
        {
            if (collections::IsAbort(e))
                throw;
            collections::DebugOf(reader)->LogException(e.Get());
        }
        reader->ExitArray();
    }

private:
    // The dimension lengths entry, checked against the rank and the stored count; nothing is logged.
    static bool ReadLengths(IDataReader* reader, int64_t length, std::vector<int32_t>& lengths)
    {
        vexrt::String* name = nullptr;
        if (reader->PeekEntry(name) != EntryType::String || !vexrt::StringEquals(name, StoredTexts::kDimensionLengthsEntry))
            return false;
        vexrt::String* text = nullptr;
        if (!reader->ReadString(text) || !collections::ParseDimensionLengths(text, DimensionCount, lengths))
            return false;
        int64_t product = lengths[0];
        for (uint32_t d = 1; d < DimensionCount; ++d)
            if (__builtin_mul_overflow(product, int64_t(lengths[d]), &product))
                return false;
        return product == length;
    }
};

} // namespace Parvex::Serialization
