#include "Managed/Serializer/Values/SelfFormatting.h"
#include "Host/ManagedRuntime/CoreLib/Reflection.h"
#include "Managed/Serializer/Utilities/TypeHelpers.h"

namespace Parvex::Serialization
{
using vexrt::Class;
using vexrt::Object;
using vexrt::String;

namespace memberbags
{
void WriteBag(vexrt::MemberBag* bag, IDataWriter* writer)
{
    DebugContext* debug = collections::DebugOf(writer);
    TypeBinder* binder = writer->get_Binder();
    collections::WriteArrayNode(writer, bag->get_MemberCount(), [&] {
        for (int32_t i = 0; i < bag->get_MemberCount(); ++i)
        {
            const vexrt::SerializationEntry& entry = bag->EntryAt(i);
            Guarded(debug, [&] {
                writer->WriteString(vexrt::NewStringUTF8(kTypeEntryName), binder->TypeToName(entry.get_ObjectType(), debug));
                Serializer::Get(entry.get_ObjectType())->WriteUntyped(entry.get_Name(), entry.get_Value(), writer);
            });
        }
    });
}

vexrt::MemberBag* ReadBag(Class* type, IDataReader* reader)
{
    if (reader->PeekEntry() != EntryType::ArrayStart)
        return nullptr;
    DebugContext* debug = collections::DebugOf(reader);
    int64_t length = 0;
    reader->EnterArray(length);
    vexrt::MemberBag* bag = nullptr;
    try
    {
        bag = vexrt::MemberBag::Create(type, reader->get_Context()->get_FormatterConverter());
        for (int64_t i = 0; i < length; ++i)
        {
            String* name = nullptr;
            EntryType kind = reader->PeekEntry(name);
            if (kind == EntryType::ArrayEnd || kind == EntryType::NodeEnd || kind == EntryType::StreamEnd)
                break;
            Class* stored = nullptr;
            if (kind == EntryType::String && name && vexrt::StringEquals(name, kTypeEntryName))
            {
                String* typeName = nullptr;
                reader->ReadString(typeName);
                stored = typeName ? reader->get_Binder()->NameToType(typeName, debug) : nullptr;
            }
            if (!stored)
            {
                reader->SkipEntry();
                continue;
            }
            String* valueName = nullptr;
            reader->PeekEntry(valueName);
            Object* value = Serializer::Get(stored)->ReadUntyped(reader);
            bag->AddValue(valueName, value);
        }
    }
    catch (...)
    {
        reader->ExitArray();
        throw;
    }
    reader->ExitArray();
    return bag;
}

void WarnNoBagConstructor(Class* type)
{
    std::string name = Utf8(TypeHelpers::FullDisplayName(type));
    DefaultLoggerHolder::DefaultLogger()->LogWarning(vexrt::NewStringUTF8(
        ("The type " + name + " stores itself in a member bag but has no constructor taking (MemberBag, StreamingContext); values of " + name +
         " are written and read member by member instead.")
            .c_str()));
}

Object* Construct(Class* type, const vexrt::MethodInfo* constructor, vexrt::MemberBag* bag, vexrt::StreamingContext context)
{
    Object* made = vexrt::NewObject(type);
    void* args[] = {bag, &context};
    vexrt::Exception* failure = nullptr;
    vexrt::InvokeMethod(constructor, made, args, &failure);
    if (failure)
        vexrt::Raise(failure);
    return made;
}
} // namespace memberbags

bool SelfFormattingLocator::TryGetFormatter(Class* type, FormatterSearchStage stage, Object*, Object*& formatter)
{
    formatter = nullptr;
    if (!type || !vexrt::IsSubclassOf(type, vexrt::ClassOf<ISelfSerializing>()))
        return false;
    if (stage == FormatterSearchStage::BeforeRegistered)
    {
        if (!vexrt::Type::IsDefined(type, vexrt::ClassOf<FormatsSelfFirstMarker>(), false))
            return false;
    }
    else if (stage != FormatterSearchStage::AfterRegistered)
        return false;
    formatter = FormatterLocator::NewFormatter(vexrt::MakeGenericType(&SelfSerializingFormatterDefinition, &type, 1));
    return true;
}

bool SelfSerializingLocator::TryGetFormatter(Class* type, FormatterSearchStage stage, Object*, Object*& formatter)
{
    formatter = nullptr;
    if (stage != FormatterSearchStage::AfterRegistered || !type || !vexrt::IsSubclassOf(type, vexrt::ClassOf<vexrt::ICustomSerializable>()))
        return false;
    formatter = FormatterLocator::NewFormatter(vexrt::MakeGenericType(&CustomSerializableFormatterDefinition, &type, 1));
    return true;
}

FormatterPriorityAttribute* FormatterPriorityAttribute::Create(int32_t priority)
{
    auto* a = vexrt::New<FormatterPriorityAttribute>();
    a->Priority = priority;
    return a;
}

GenericFormatterAttribute* GenericFormatterAttribute::Create(Class* formatterDefinition, int32_t priority)
{
    if (!formatterDefinition)
        vexrt::RaiseArgumentNull("formatterDefinition");
    if (!formatterDefinition->IsGenericDefinition())
        vexrt::Raise(vexrt::CreateArgumentException(
            vexrt::ClassOf<vexrt::ArgumentException>(),
            ("The type " + std::string(formatterDefinition->name) + " is not an open generic type definition.").c_str(), "formatterDefinition"));
    auto* a = vexrt::New<GenericFormatterAttribute>();
    a->FormatterDefinition = vexrt::TypeObjectOf(formatterDefinition);
    a->Priority = priority;
    return a;
}

} // namespace Parvex::Serialization
