#include "Tools/SaveTool/Dump/SaveConvert.h"
#include "Tools/SaveTool/Dump/CollectingLogger.h"
#include "Tools/SaveTool/Dump/SaveDump.h"
#include <cstring>
#include <limits>
#include <type_traits>
#include "Managed/Serializer/DataFormats/BinaryDataReader.h"
#include "Managed/Serializer/DataFormats/BinaryDataWriter.h"
#include "Managed/Serializer/DataFormats/JsonDataReader.h"
#include "Managed/Serializer/DataFormats/JsonDataWriter.h"
#include "Managed/Serializer/DataFormats/JsonFormat.h"
#include "Managed/Serializer/Utilities/TypeHelpers.h"

namespace savetool
{
using namespace vexrt;
using namespace Parvex::Serialization;

ConvertingBinder* ConvertingBinder::Create() { return New<ConvertingBinder>(); }

Class* ConvertingBinder::NameToType(String* name, DebugContext* debugContext)
{
    Class* type = TypeBinder::Default()->NameToType(name, debugContext);
    if (!type && name && debugContext)
        debugContext->LogError(NewStringUTF8(("The type \"" + Utf8(name) + "\" is not known to this tool, so the copy cannot name it.").c_str()));
    return type;
}

namespace
{
template <class Context>
Context* CollectingContext()
{
    Context* context = Context::Create();
    if constexpr (std::is_same_v<Context, DeserializationContext>)
        context->set_Binder(ConvertingBinder::Create());
    DebugContext* debug = context->get_Config()->get_DebugContext();
    debug->set_Logger(CollectingLogger());
    debug->set_LoggingPolicy(LoggingPolicy::ErrorsOnly);
    debug->set_ErrorHandlingPolicy(ErrorHandlingPolicy::Continue);
    return context;
}

// The element type a binary primitive array is copied as: its bits, by element size.
Class* ElementOfSize(int32_t size)
{
    switch (size)
    {
        case 1: return ClassOf<uint8_t>();
        case 2: return ClassOf<uint16_t>();
        case 4: return ClassOf<uint32_t>();
        case 8: return ClassOf<uint64_t>();
        case 16: return ClassOf<Guid>();
        default: return nullptr;
    }
}

bool CopyPrimitiveArray(IDataReader* reader, IDataWriter* writer)
{
    Array* array = nullptr;
    Class* elementType = nullptr;
    if (auto* binary = IsSubclassOf(reader->GetClass(), ClassOf<BinaryDataReader>(), false) ? static_cast<BinaryDataReader*>(reader) : nullptr)
    {
        // The peeked code is followed by the count and the element size.
        int32_t size = 0;
        if (binary->End() - binary->Position() >= 8)
            std::memcpy(&size, binary->CurrentBuffer()->Elements() + binary->Position() + 4, 4);
        elementType = ElementOfSize(size);
    }
    if (!elementType && !IsSubclassOf(reader->GetClass(), ClassOf<JsonDataReader>(), false))
    {
        reader->SkipEntry();
        return false;
    }
    if (!reader->ReadPrimitiveArray(elementType, array))
        return false;
    writer->WritePrimitiveArray(array);
    return true;
}

// The peeked integer is above the signed 64-bit range.
bool HoldsLargeUnsigned(IDataReader* reader)
{
    if (IsSubclassOf(reader->GetClass(), ClassOf<BinaryDataReader>(), false))
    {
        auto* binary = static_cast<BinaryDataReader*>(reader);
        uint64_t value = 0;
        const uint8_t code = binary->PeekedCode();
        if ((code != 29 && code != 30) || binary->End() - binary->Position() < 8)
            return false;
        std::memcpy(&value, binary->CurrentBuffer()->Elements() + binary->Position(), 8);
        return value > uint64_t(INT64_MAX);
    }
    uint64_t value = 0;
    return ParsePermissive(static_cast<JsonDataReader*>(reader)->PeekedContent(), value) && value > uint64_t(INT64_MAX);
}

// The peeked JSON integer entry is NaN or an infinity: the JSON form writes them as bare words,
// which read as integer entries.
bool HoldsNonFiniteWord(IDataReader* reader)
{
    if (!IsSubclassOf(reader->GetClass(), ClassOf<JsonDataReader>(), false))
        return false;
    String* text = static_cast<JsonDataReader*>(reader)->PeekedContent();
    return text && (StringEquals(text, "NaN") || StringEquals(text, "Infinity") || StringEquals(text, "-Infinity"));
}

// The peeked floating-point entry is a Single: the binary form says so by its code; the JSON
// form keeps no width, so a named member of a node whose type the tool holds is a Single when
// that type's field of the name is one.
bool IsSingle(IDataReader* reader, Class* node, String* name)
{
    if (IsSubclassOf(reader->GetClass(), ClassOf<BinaryDataReader>(), false))
    {
        const uint8_t code = static_cast<BinaryDataReader*>(reader)->PeekedCode();
        return code == uint8_t(BinaryEntryType::NamedSingle) || code == uint8_t(BinaryEntryType::UnnamedSingle);
    }
    if (!node || !name)
        return false;
    const FieldInfo* field = FindField(node, Utf8(name).c_str());
    return field && field->type.klass == ClassOf<float>();
}

bool CopyValue(IDataReader* reader, IDataWriter* writer, EntryType kind, String* name, Class* node)
{
    switch (kind)
    {
        case EntryType::Integer:
        {
            if (HoldsNonFiniteWord(reader))
                return CopyValue(reader, writer, EntryType::FloatingPoint, name, node);
            if (HoldsLargeUnsigned(reader))
            {
                uint64_t value = 0;
                if (!reader->ReadUInt64(value))
                    return false;
                writer->WriteUInt64(name, value);
                return true;
            }
            int64_t value = 0;
            if (!reader->ReadInt64(value))
                return false;
            if (value >= INT32_MIN && value <= INT32_MAX)
                writer->WriteInt32(name, int32_t(value));
            else
                writer->WriteInt64(name, value);
            return true;
        }
        case EntryType::FloatingPoint:
        {
            if (IsSingle(reader, node, name))
            {
                float value = 0;
                if (!reader->ReadSingle(value))
                    return false;
                writer->WriteSingle(name, value);
                return true;
            }
            double value = 0;
            if (!reader->ReadDouble(value))
                return false;
            writer->WriteDouble(name, value);
            return true;
        }
        case EntryType::String:
        {
            String* value = nullptr;
            if (!reader->ReadString(value))
                return false;
            writer->WriteString(name, value);
            return true;
        }
        case EntryType::Guid:
        {
            Guid value;
            if (!reader->ReadGuid(value))
                return false;
            writer->WriteGuid(name, value);
            return true;
        }
        case EntryType::Boolean:
        {
            bool value = false;
            if (!reader->ReadBoolean(value))
                return false;
            writer->WriteBoolean(name, value);
            return true;
        }
        case EntryType::Null:
            if (!reader->ReadNull())
                return false;
            writer->WriteNull(name);
            return true;
        case EntryType::InternalReference:
        {
            int32_t id = 0;
            if (!reader->ReadInternalReference(id))
                return false;
            writer->WriteInternalReference(name, id);
            return true;
        }
        case EntryType::ExternalReferenceByIndex:
        {
            int32_t index = 0;
            if (!reader->ReadExternalReferenceByIndex(index))
                return false;
            writer->WriteExternalReferenceByIndex(name, index);
            return true;
        }
        case EntryType::ExternalReferenceByGuid:
        {
            Guid guid;
            if (!reader->ReadExternalReferenceByGuid(guid))
                return false;
            writer->WriteExternalReferenceByGuid(name, guid);
            return true;
        }
        case EntryType::ExternalReferenceByString:
        {
            String* id = nullptr;
            if (!reader->ReadExternalReferenceByString(id))
                return false;
            writer->WriteExternalReferenceByString(name, id);
            return true;
        }
        case EntryType::PrimitiveArray: return CopyPrimitiveArray(reader, writer);
        default: reader->SkipEntry(); return false;
    }
}

template <class Reader, class Writer, class ReaderContext, class WriterContext>
ConvertResult Convert(const std::vector<uint8_t>& input, Reader* (*makeReader)(Stream*, ReaderContext*), Writer* (*makeWriter)(Stream*, WriterContext*))
{
    ConvertResult result;
    if (input.empty())
    {
        result.errors = kEmptySaveError;
        result.ok = false;
        return result;
    }
    CollectErrors collect(result.errors, result.ok);
    auto* bytes = ArrayOf<uint8_t>::New(int32_t(input.size()));
    std::copy(input.begin(), input.end(), bytes->Elements());
    Reader* reader = makeReader(MemoryStream::Create(bytes, false), CollectingContext<ReaderContext>());
    MemoryStream* output = MemoryStream::Create();
    Writer* writer = makeWriter(output, CollectingContext<WriterContext>());
    reader->PrepareNewSession();
    writer->PrepareNewSession();
    try
    {
        if (!CopyEntries(reader, writer, nullptr) || reader->PeekEntry() != EntryType::StreamEnd)
        {
            result.ok = false;
            result.errors += "An entry could not be read or stands where it cannot.\n";
        }
        writer->FlushToStream();
    }
    catch (const ManagedException& e)
    {
        result.ok = false;
        result.errors += Utf8(e.Get()->get_Message()) + "\n";
    }
    ArrayOf<uint8_t>* written = output->ToArray();
    result.output.assign(written->Elements(), written->Elements() + written->Length());
    return result;
}
} // namespace

bool CopyEntries(IDataReader* reader, IDataWriter* writer, Class* node)
{
    for (;;)
    {
        String* name = nullptr;
        const EntryType kind = reader->PeekEntry(name);
        switch (kind)
        {
            case EntryType::StreamEnd:
            case EntryType::NodeEnd:
            case EntryType::ArrayEnd: return true;
            case EntryType::NodeStart:
            {
                Class* type = nullptr;
                if (!reader->EnterNode(type))
                    return false;
                const int32_t id = reader->get_CurrentNodeId();
                if (id >= 0)
                    writer->BeginReferenceNode(name, type, id);
                else
                    writer->BeginStructNode(name, type);
                if (!CopyEntries(reader, writer, type) || !reader->ExitNode())
                    return false;
                writer->EndNode(name);
                break;
            }
            case EntryType::ArrayStart:
            {
                int64_t length = 0;
                if (!reader->EnterArray(length))
                    return false;
                writer->BeginArrayNode(length);
                if (!CopyEntries(reader, writer, nullptr) || !reader->ExitArray())
                    return false;
                writer->EndArrayNode();
                break;
            }
            default:
                if (!CopyValue(reader, writer, kind, name, node))
                    return false;
        }
    }
}

ConvertResult BinaryToJson(const std::vector<uint8_t>& bytes)
{
    return Convert<BinaryDataReader, JsonDataWriter, DeserializationContext, SerializationContext>(
        bytes, &BinaryDataReader::Create, [](Stream* s, SerializationContext* c) { return JsonDataWriter::Create(s, c, true); });
}

ConvertResult JsonToBinary(const std::vector<uint8_t>& text)
{
    return Convert<JsonDataReader, BinaryDataWriter, DeserializationContext, SerializationContext>(
        text, &JsonDataReader::Create, [](Stream* s, SerializationContext* c) { return BinaryDataWriter::Create(s, c); });
}

} // namespace savetool
