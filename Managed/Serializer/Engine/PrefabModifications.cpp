// Prefab modifications as the engine stores them: one compact JSON text per record, with the
// engine objects the records name kept in a list beside the texts and referred to by index.
#include <algorithm>
#include <string>
#include <vector>
#include "Host/ManagedRuntime/CoreLib/Encoding.h"
#include "Managed/Engine/Debug.h"
#include "Managed/Serializer/Core/EngineSerializationUtility.h"
#include "Managed/Serializer/Core/Serializer.h"
#include "Managed/Serializer/DataFormats/JsonDataReader.h"
#include "Managed/Serializer/DataFormats/JsonDataWriter.h"
#include "Managed/Serializer/Utilities/EngineChecks.h"
#include "Managed/Serializer/Utilities/TypeHelpers.h"

using namespace vexrt;
using VexalEngine::Debug;

namespace Parvex::Serialization
{
namespace
{
struct ModificationKeys
{
    String* path = Keep("path");
    String* referencePaths = Keep("referencePaths");
    String* value = Keep("value");
    String* newLength = Keep("newLength");
    String* addedKeys = Keep("addedKeys");
    String* removedKeys = Keep("removedKeys");

    static String* Keep(const char* text)
    {
        String* s = NewStringUTF8(text);
        NewHandle(s, HandleType::Strong);
        return s;
    }
};
const ModificationKeys& Keys()
{
    static const ModificationKeys keys;
    return keys;
}

String* Text(const std::string& text) { return NewStringUTF8(text.c_str()); }

// By path; a value record first among records of one path, the others in any order.
bool ComesBefore(ObjectModification* a, ObjectModification* b)
{
    const int32_t byPath = String::Compare(a->Path, b->Path);
    if (byPath != 0)
        return byPath < 0;
    return a->Kind == ObjectModificationKind::Value && b->Kind != ObjectModificationKind::Value;
}

void SortInPlace(ModificationList* records)
{
    std::vector<ObjectModification*> sorted;
    for (int32_t i = 0; i < records->get_Count(); ++i)
        sorted.push_back(records->get_Item(i));
    std::stable_sort(sorted.begin(), sorted.end(), ComesBefore);
    for (int32_t i = 0; i < records->get_Count(); ++i)
        records->set_Item(i, sorted[size_t(i)]);
}

bool IsKnownKind(ObjectModificationKind kind)
{
    return kind == ObjectModificationKind::Value || kind == ObjectModificationKind::ListLength || kind == ObjectModificationKind::Dictionary;
}

void WriteRecord(ObjectModification* record, JsonDataWriter* writer)
{
    const ModificationKeys& k = Keys();
    writer->WriteString(k.path, record->Path);
    switch (record->Kind)
    {
        case ObjectModificationKind::Value:
            if (record->ReferencePaths && record->ReferencePaths->get_Count() > 0)
            {
                writer->BeginStructNode(k.referencePaths, nullptr);
                for (int32_t i = 0; i < record->ReferencePaths->get_Count(); ++i)
                    writer->WriteString(nullptr, record->ReferencePaths->get_Item(i));
                writer->EndNode(k.referencePaths);
            }
            Serializer::Get(ClassOf<Object>())->WriteUntyped(k.value, record->ModifiedValue, writer);
            break;
        case ObjectModificationKind::ListLength: writer->WriteInt32(k.newLength, record->NewLength); break;
        case ObjectModificationKind::Dictionary:
        {
            Serializer* keys = Serializer::Get(ArrayClassOf(ClassOf<Object>()));
            keys->WriteUntyped(k.addedKeys, record->AddedKeys, writer);
            keys->WriteUntyped(k.removedKeys, record->RemovedKeys, writer);
            break;
        }
    }
}

// One entry of a text into its record; entries it does not know are logged and skipped.
void ReadEntry(String* name, EntryType kind, ObjectModification* record, IDataReader* reader)
{
    const ModificationKeys& k = Keys();
    if (!name)
    {
        Debug::LogError(Text(std::string("A prefab modification holds an entry of kind ") + EntryTypeName(kind) + " without a name; it is skipped."));
        reader->SkipEntry();
    }
    else if (String::EqualsIgnoreCase(name, k.path))
        reader->ReadString(record->Path);
    else if (String::EqualsIgnoreCase(name, k.newLength))
    {
        reader->ReadInt32(record->NewLength);
        record->Kind = ObjectModificationKind::ListLength;
    }
    else if (String::EqualsIgnoreCase(name, k.referencePaths))
    {
        record->ReferencePaths = List<String*>::Create();
        Class* type = nullptr;
        if (reader->EnterNode(type)) // an entry of another kind was skipped: nothing to leave
        {
            String* ignored = nullptr;
            while (reader->PeekEntry(ignored) == EntryType::String)
            {
                String* path = nullptr;
                reader->ReadString(path);
                record->ReferencePaths->Add(path);
            }
            reader->ExitNode();
        }
    }
    else if (String::EqualsIgnoreCase(name, k.value))
    {
        record->ModifiedValue = Serializer::Get(ClassOf<Object>())->ReadUntyped(reader);
        record->Kind = ObjectModificationKind::Value;
    }
    else if (String::EqualsIgnoreCase(name, k.addedKeys) || String::EqualsIgnoreCase(name, k.removedKeys))
    {
        auto* keys = static_cast<ArrayOf<Object*>*>(Serializer::Get(ArrayClassOf(ClassOf<Object>()))->ReadUntyped(reader));
        (String::EqualsIgnoreCase(name, k.addedKeys) ? record->AddedKeys : record->RemovedKeys) = keys;
        record->Kind = ObjectModificationKind::Dictionary;
    }
    else
    {
        Debug::LogError(String::Concat(Text("A prefab modification holds an entry named '"), name, Text("', which it does not know; it is skipped.")));
        reader->SkipEntry();
    }
}
} // namespace

String* EngineSerializationUtility::StreamToText(Stream* stream)
{
    const int32_t n = int32_t(stream->get_Position());
    auto* bytes = ArrayOf<uint8_t>::New(n);
    stream->set_Position(0);
    for (int32_t read = 0; read < n;)
    {
        const int32_t got = stream->Read(bytes, read, n - read);
        if (got <= 0)
            break;
        read += got;
    }
    stream->set_Position(0);
    return Encoding::get_UTF8()->GetString(bytes);
}

TextList* EngineSerializationUtility::SerializeModifications(ModificationList* records, EngineObjectList*& objects)
{
    if (!objects)
        objects = EngineObjectList::Create();
    else if (objects->get_Count() > 0)
        objects->Clear();
    TextList* texts = TextList::Create();
    if (!records || records->get_Count() == 0)
        return texts;
    SortInPlace(records);

    Lent<SerializationContext> context;
    Lent<CachedMemoryStream> stream(CachedMemoryStream::Claim());
    IDataWriter* shared = GetSharedWriter(DataFormat::Json, stream->get_MemoryStream(), context.Get());
    if (!shared || !IsSubclassOf(shared->GetClass(), ClassOf<JsonDataWriter>()))
        Raise<InvalidCastException>("The shared writer of the JSON format is not a JSON data writer.");
    auto* writer = static_cast<JsonDataWriter*>(shared);
    writer->PrepareNewSession();
    writer->set_Indent(false);
    writer->set_UseTypeIds(false);
    EngineObjectIndexResolver::Lent resolver(objects);
    context->set_IndexReferenceResolver(resolver.Get());

    for (int32_t i = 0; i < records->get_Count(); ++i)
    {
        ObjectModification* record = records->get_Item(i);
        if (IsKnownKind(record->Kind))
        {
            writer->MarkAtStart();
            WriteRecord(record, writer);
            writer->FlushToStream();
            texts->Add(StreamToText(stream->get_MemoryStream()));
        }
        // No text may refer to an object written in another.
        context->ResetInternalReferences();
    }
    writer->Dispose();
    return texts;
}

ModificationList* EngineSerializationUtility::DeserializeModifications(TextList* texts, EngineObjectList* objects)
{
    ModificationList* records = ModificationList::Create();
    if (!texts || texts->get_Count() == 0)
        return records;
    int32_t longest = 0;
    for (int32_t i = 0; i < texts->get_Count(); ++i)
        if (String* text = texts->get_Item(i))
            longest = std::max(longest, text->Length());

    Lent<DeserializationContext> context;
    Lent<CachedMemoryStream> stream(CachedMemoryStream::Claim(longest > 0x3fffffff ? 0x7fffffff : longest * 2));
    MemoryStream* memory = stream->get_MemoryStream();
    IDataReader* shared = GetSharedReader(DataFormat::Json, memory, context.Get());
    if (!shared || !IsSubclassOf(shared->GetClass(), ClassOf<JsonDataReader>()))
        Raise<InvalidCastException>("The shared reader of the JSON format is not a JSON data reader.");
    IDataReader* reader = shared;
    EngineObjectIndexResolver::Lent resolver(objects);
    context->set_IndexReferenceResolver(resolver.Get());

    for (int32_t i = 0; i < texts->get_Count(); ++i)
    {
        String* text = texts->get_Item(i);
        ArrayOf<uint8_t>* bytes = text ? Encoding::get_UTF8()->GetBytes(text) : ArrayOf<uint8_t>::New(0);
        memory->SetLength(bytes->Length());
        memory->set_Position(0);
        memory->Write(bytes, 0, int32_t(bytes->Length()));
        memory->set_Position(0);

        auto* record = New<ObjectModification>();
        reader->PrepareNewSession();
        String* name = nullptr;
        if (reader->PeekEntry(name) == EntryType::StreamEnd)
            reader->SkipEntry();
        for (;;)
        {
            const EntryType kind = reader->PeekEntry(name);
            if (kind == EntryType::NodeEnd || kind == EntryType::ArrayEnd || kind == EntryType::StreamEnd)
                break;
            ReadEntry(name, kind, record, reader);
        }
        if (record->Path)
            records->Add(record);
    }
    reader->Dispose();
    return records;
}

void EngineSerializationUtility::ApplyModifications(VexalEngine::Object* object, TextList* modifications, EngineObjectList* objects)
{
    if (EngineObjectCheck::IsNullOrDestroyed(object))
        RaiseArgumentNull("vexalObject");
    if (!modifications || modifications->get_Count() == 0)
        return;
    ModificationList* records = DeserializeModifications(modifications, objects);
    for (int32_t i = 0; i < records->get_Count(); ++i)
    {
        ObjectModification* record = records->get_Item(i);
        try
        {
            record->Apply(object);
        }
        catch (const ManagedException& e)
        {
            Debug::Log(String::Concat(Text("The prefab modification at '"), record->Path, Text("' could not be applied:")));
            Debug::LogException(e.Get());
        }
    }
}

} // namespace Parvex::Serialization
